/*
 * Gives the entry tests a working document screen with nothing behind it but memory. InstallShop
 * hooks the answers, which come from Commodities, Partners and one fixed price rule, while
 * TFFTestEntry adds the partner box, direction switch, columns, clearing and numbering to the
 * entry base. A picked partner's ID stays in partnerId and goes along with each later commodity
 * pick, so the partner has to be chosen first for its last price to count.
 */
#pragma once
// A document screen built on the entry frame, with a small shop answered in memory: three
// suppliers' worth of partners, five commodities (one with units, one with serials, one with
// batches), and a number request that the test can hold back and answer late.
#include "core/gateway/UDataServer.h"
#include "core/util/MessageSink.h"
#include "wire/Json.h"
#include "workspace/entry/TFFBaseGridInput.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <deque>

namespace entrytest {

using Json = nlohmann::ordered_json;

// Builds the columns that ACreate puts in dataCol_H. The order matters: tests read the line
// number, the links and the name as columns 0, 1 and 2, and find the others by field name.
inline Json Layout() {
    Json cols = Json::array();
    auto add = [&cols](const char* field, const char* title, int w, bool hide = false,
                       const char* align = "left") {
        cols.push_back(
            {{"field", field}, {"title", title}, {"width", w}, {"ishide", hide}, {"align", align}});
    };
    add("xh", "", 30, false, "center");
    add("操作", "操作", 50, false, "center");
    add("商品名称", "商品名称", 180);
    add("规格型号", "规格型号", 90);
    add("仓库", "仓库", 80);
    add("数量", "数量", 60, false, "right");
    add("单位", "单位", 50);
    add("单价", "单价", 70, false, "right");
    add("金额", "金额", 80, false, "right");
    add("备注", "备注", 120);
    add("序列号", "序列号", 90);
    add("生产日期", "生产日期", 90);
    add("保质期", "保质期", 60);
    for (const char* f :
         {"isUnt", "isShel", "isIMEI", "isPrp", "prpValues", "dDepot", "Units", "UnitsB", "enUnt",
          "LowPrice", "O_ID", "OE_ID", "del", "ESl", "OldSL", "OldCID", "OldDepotCd", "C_ID"})
        add(f, f, 40, true);
    add("", "", 10);
    return Json{{"ColH", cols}};
}

// The shop's rows, as the local cache would answer them.
inline Json Commodities() {
    // Entry 5 is a variant of entry 1: it has c_PID 1 and the extra c_PrVal. Their c_Py values PG
    // and PGH both begin with pg, so typing that finds two. In 个(12:箱) the base unit comes first,
    // and a box holds 12 of it.
    return Json::parse(R"J([
      {"c_ID":1,"c_Code":"A01","c_Py":"PG","c_Name":"苹果","c_spec":"一级","c_QRcode":"6901-0001",
       "c_isUnt":0,"c_isShel":0,"c_isIMEI":0,"c_isPrp":0,"c_Units":"个","c_UnitsBase":"个",
       "c_enUnt":"","c_UnitsB":"","c_npPrice":2.5,"c_dDepot":"主仓","c_Shel":"","c_PID":0},
      {"c_ID":2,"c_Code":"A02","c_Py":"XJ","c_Name":"香蕉","c_spec":"","c_QRcode":"6901-0002",
       "c_isUnt":1,"c_isShel":0,"c_isIMEI":0,"c_isPrp":0,"c_Units":"个(12:箱)","c_UnitsBase":"个",
       "c_enUnt":"箱","c_UnitsB":"","c_npPrice":1,"c_dDepot":"","c_Shel":"","c_PID":0},
      {"c_ID":3,"c_Code":"B01","c_Py":"SJ","c_Name":"手机","c_spec":"X1","c_QRcode":"6901-0003",
       "c_isUnt":0,"c_isShel":0,"c_isIMEI":1,"c_isPrp":0,"c_Units":"台","c_UnitsBase":"台",
       "c_enUnt":"","c_UnitsB":"","c_npPrice":1000,"c_dDepot":"主仓","c_Shel":"","c_PID":0},
      {"c_ID":4,"c_Code":"C01","c_Py":"NN","c_Name":"牛奶","c_spec":"","c_QRcode":"6901-0004",
       "c_isUnt":1,"c_isShel":1,"c_isIMEI":0,"c_isPrp":0,"c_Units":"盒(12:箱)","c_UnitsBase":"盒",
       "c_enUnt":"箱","c_UnitsB":"","c_npPrice":3,"c_dDepot":"主仓","c_Shel":"180","c_PID":0},
      {"c_ID":5,"c_Code":"A03","c_Py":"PGH","c_Name":"苹果","c_spec":"红","c_QRcode":"",
       "c_isUnt":0,"c_isShel":0,"c_isIMEI":0,"c_isPrp":1,"c_PrVal":"红色","c_Units":"个",
       "c_UnitsBase":"个","c_enUnt":"","c_UnitsB":"","c_npPrice":3,"c_dDepot":"主仓","c_Shel":"",
       "c_PID":1}])J");
}

inline Json PickerRowsOf(const Json& rows, bool commodities) {
    Json out = Json::array();
    // Optional keys go through value() with a default, so partners get an empty c_PrVal and c_PID
    // 0. The barcode is read for commodities only, because indexing a const Json with a key it
    // lacks is undefined.
    for (const Json& r : rows)
        out.push_back({{"c_cmmid", r["c_ID"]},
                       {"s_Code", r["c_Code"]},
                       {"s_Py", r["c_Py"]},
                       {"s_Name", r["c_Name"]},
                       {"s_Taxrate", 0},
                       {"s_QRcode", commodities ? r["c_QRcode"] : Json("")},
                       {"c_PrVal", r.value("c_PrVal", Json(""))},
                       {"c_PID", r.value("c_PID", Json(0))}});
    return out;
}

inline Json Partners() {
    return Json::parse(R"J([
      {"c_ID":11,"c_Code":"S01","c_Py":"GYSJ","c_Name":"供应商甲"},
      {"c_ID":12,"c_Code":"S02","c_Py":"GYSY","c_Name":"供应商乙"},
      {"c_ID":13,"c_Code":"S03","c_Py":"HDGS","c_Name":"华东公司"}])J");
}

// Answers the screen's requests in memory; nothing goes to the network.
inline void InstallShop(int* lookups = nullptr) {
    // The hook keeps the pointer, so the counter has to live until another hook replaces this one.
    // Partner and commodity lists are counted alike.
    core::SetLocalAnswerHook([lookups](const std::string& req, std::string& result, bool& success) {
        const Json r = wire::ParseLenient(req).value;
        const std::string op = wire::ValueText(r.value("QryType", Json("")));
        const std::string args = wire::ValueText(r.value("QryData", Json("")));
        success = true;
        if (op == "Cust_model/getsuppjson") {
            if (lookups)
                ++*lookups;
            result = wire::DumpCompact(args == "cmmdt" ? PickerRowsOf(Commodities(), true)
                                                       : PickerRowsOf(Partners(), false));
        } else if (op == "Cmmdt_model/readcmmdtE") {
            // Fails unless a commodity has the requested ID, compared as text.
            success = false;
            for (const Json& c : Commodities())
                if (wire::ValueText(c["c_ID"]) == args) {
                    result = wire::DumpCompact(c);
                    success = true;
                }
        } else if (op == "Storage_model/getOrderprice") {
            const Json a = wire::ParseLenient(args).value;
            // Supplier 12 last bought bananas at 10 a piece.
            result = wire::ValueText(a["SuppID"]) == "12" && wire::ValueText(a["CmmdtID"]) == "2"
                         ? "10"
                         : "0";
        } else {
            // Other requests fail, among them getNewPBHR, so a new document gets no number unless
            // a test supplies the reply through held.
            success = false;
        }
        return true;
    });
}

// The public counters record calls of the overrides: sums for SumRowJe, cleared for CleaAll.
// partnerId is text, and "0" stands for no partner.
class TFFTestEntry : public workspace::TFFBaseGridInput {
    Q_OBJECT
public:
    QLineEdit* AEDT_Supp = nullptr;
    QCheckBox* ACHK_IsIO = nullptr;
    QString partnerId = QStringLiteral("0");
    int sums = 0;
    int cleared = 0;
    int serialMode = 1; // 0 entry, 1 pick from stock
    // Number requests held back by the test; empty sender means the service.
    std::deque<core::TSecondEvent>* held = nullptr;

    explicit TFFTestEntry(QWidget* parent = nullptr) : TFFBaseGridInput(parent) {
        setObjectName(QStringLiteral("TFFTestEntry"));
        AEDT_Supp = new QLineEdit(APNL_Top);
        AEDT_Supp->setObjectName(QStringLiteral("AEDT_Supp"));
        static_cast<QHBoxLayout*>(APNL_Top->layout())->insertWidget(0, AEDT_Supp);
        ACHK_IsIO = new QCheckBox(QStringLiteral("采购"), APNL_1);
        ACHK_IsIO->setObjectName(QStringLiteral("ACHK_IsIO"));
        ACHK_IsIO->setChecked(true);
        ACHK_IsIO->setProperty("onText", QStringLiteral("采购"));
        ACHK_IsIO->setProperty("offText", QStringLiteral("退货"));
        APNL_1->layout()->addWidget(ACHK_IsIO);
        // setChecked doesn't emit clicked, so code can put the box back after a refusal without
        // starting the question again.
        connect(ACHK_IsIO, &QCheckBox::clicked, this, [this] { IsIOStateChanged(ACHK_IsIO); });
        BindPartnerEdit(AEDT_Supp);
        // One button editor serves both dialogs: lines with isIMEI 1 go to the serial numbers,
        // other lines to the batches, each in the mode held in serialMode.
        connect(Editors(), &platform::GridEditors::buttonClicked, this, [this](int, int row) {
            if (GetCells(QStringLiteral("isIMEI"), row) == QLatin1String("1"))
                setIMEI(row, serialMode);
            else
                setShel(row, serialMode);
        });
    }

    void ACreate(const QString& sJson) override {
        TFFBaseGridInput::ACreate(sJson);
        CAL_4->setText(QStringLiteral("采购入库单"));
        // The columns are stored before SetGridHeadCpt_N, which takes no arguments. The state is
        // applied last, once the grid has its columns and warehouses.
        dataCol_H = Layout();
        SetGridHeadCpt_N();
        SetDepotList(QStringLiteral("1 主仓,2 二仓"));
        UpdateZtAndClear(ACHK_IsIO);
    }
    void CleaAll() override {
        ++cleared;
        AEDT_Supp->clear();
        partnerId = QStringLiteral("0");
        ClearGridRows();
        // Summing after the rows are cleared keeps the old document's total out of the footer.
        SumGridCol();
    }
    void setDh() override {
        TFFBaseGridInput::setDh();
        // RequestNewNo hands over the completion callback, and this function starts the request
        // with it. With held set, the callback is queued instead and the test calls it when it
        // likes.
        RequestNewNo([this](core::TSecondEvent done) {
            if (held) {
                held->push_back(std::move(done));
                return false;
            }
            // OnIdx follows the direction: 10002 for a purchase, 10003 once qIsIO is set for a
            // return.
            Json req = {
                {"tblID", "1016"}, {"FidName", "SR_Code"}, {"OnIdx", qIsIO ? "10003" : "10002"}};
            return core::CallServiceAsync("public_model/getNewPBHR", wire::DumpCompact(req),
                                          std::move(done));
        });
    }
    void TipEReturn(const QString& sVal) override {
        partnerId = sVal;
        SetFocusToGrid();
    }
    void TipGReturn(const QString& sVal) override {
        // The cursor moves on only if TipDataToGrid reports success. partnerId lets the price
        // depend on the supplier: for 12, bananas at 10 a piece become 120 for a box of 12.
        if (TipDataToGrid(sVal, partnerId, nullptr))
            MoveNextCol(GetColIdx(QStringLiteral("商品名称")),
                        GetColIdx(QStringLiteral("商品名称")));
    }
    void SumRowJe() override { ++sums; }
};

} // namespace entrytest
