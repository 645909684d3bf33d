// The stock document lists and the purchase and sales report screens against the demo shop:
// the queries they send, rows with their links and marks, the return rows, the computed cells,
// the sales state words, the ranking's two modes and the links that open documents.
#include "cache/CacheFixture.h"
#include "common/TestDoubles.h"

#include "app/CreateMenuFrame.h"
#include "core/gateway/UServiceOps.h"
#include "core/login/TUserConfig.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/TMenuType.h"
#include "trade/TFFStrgUpList.h"
#include "trade/TFFStrgWnList.h"
#include "trade/UOrderReports.h"
#include "workspace/ListHooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using core::Json;
using workspace::TFFReport;

namespace {

// Checks the stock document lists and the report screens in two ways: with rows from the service
// after a click on the query button, and with JSON handed straight to FillData or FillReport where
// exact numbers matter. initTestCase saves five small stock documents that the whole run shares.
// Screens are built through the menu's own factory, so each menu type must also give the right
// class. The recording host holds the session's rights and notes which documents the links open.
// Cell texts, text colours and query objects are then compared with the expected values.
QColor TextColor(platform::QuilloGrid* g, int col, int row) {
    // The model counts from 0 at the first data row while the grid counts its header rows too, so
    // the difference is taken off.
    const QVariant v =
        g->View()->model()->index(row - g->FirstDataRow(), col).data(Qt::ForegroundRole);
    // The model may give the foreground as a colour or as a brush. With neither, the result is an
    // invalid colour, which is not equal to red.
    if (v.typeId() == QMetaType::QColor)
        return v.value<QColor>();
    return v.typeId() == QMetaType::QBrush ? v.value<QBrush>().color() : QColor();
}

} // namespace

// There is no reset between tests: documents, messages and session values carry over, so a test
// that changes one of them puts it back or clears it first.
class TestOrderReportScreens : public QObject {
    Q_OBJECT
    RecordingHost host_;
    CacheFixture fx_;
    QStringList messages_;
    // The reply to the next question; the delete test sets it to No and back to Yes.
    bool answerYes_ = true;
    // Ids of the commodity and the warehouse that save() puts into each document, so they must be
    // looked up before the first save.
    qint64 cola = 0, depot = 0;
    std::string today;

    // Returns the new document's id, or 0 when the save is refused or the reply is not an object,
    // so the result can be checked directly. A payment other than 0 also names the account it is
    // paid from.
    qint64 save(int kind, const std::string& state, const std::string& code, double qty,
                double amount, bool audit, double paym = 0) {
        const Json p = OneLineStockDoc{.kind = kind,
                                       .state = state,
                                       .date = today,
                                       .code = code,
                                       .partnerName = "散客",
                                       .commodity = cola,
                                       .depot = depot,
                                       .qty = qty,
                                       .amount = amount,
                                       .paym = paym,
                                       .account = paym ? "1 现金" : "",
                                       .audit = audit}
                           .payload();
        std::string out;
        if (!core::SaveUpAllData(p.dump(), out))
            return 0;
        // Stays null when the reply cannot be parsed, and the object check then leads to 0.
        Json r;
        core::ParseJsonText(QString::fromStdString(out), r);
        return r.is_object() ? r.value("SR_ID", 0LL) : 0;
    }

    template <class T> std::unique_ptr<T> open(core::TMenuType mt, const QString& param = {}) {
        // The factory's result is held by a smart pointer until its type is known, so a screen of
        // the wrong class is deleted and the caller gets null.
        std::unique_ptr<workspace::TFFBase> base(app::CreateMenuFrame(nullptr, mt));
        auto* f = dynamic_cast<T*>(base.get());
        if (!f)
            return nullptr;
        // Released only after the cast has succeeded. From here the typed pointer takes over, and
        // the screen must have one owner.
        base.release();
        f->resize(1600, 700);
        f->ACreate(param);
        return std::unique_ptr<T>(f);
    }

    // Looks for part of a cell because numbers can be wrapped in link markup. It returns the first
    // match or -1, so the text sought must not occur in an earlier row.
    static int RowOf(workspace::TFFBaseGrid* f, const QString& field, const QString& text) {
        for (int r = f->ASG_Tp->FirstDataRow(); r <= f->ASG_Tp->LastDataRow(); ++r)
            if (f->GetCells(field, r).contains(text))
                return r;
        return -1;
    }

private slots:
    void initTestCase() {
        core::RegisterSessionHost(&host_);
        core::SetInfoMessageHandler([this](QWidget*, const QString& t) { messages_ << t; });
        core::SetAskMessageHandler([this](QWidget*, const QString& t) {
            // Questions go into the same list as messages, which lets a test check what was asked.
            messages_ << t;
            return answerYes_;
        });
        QVERIFY2(fx_.start(), qPrintable(fx_.service.error()));
        // The cost-price right shows the money columns.
        host_.data["S"]["US_PrCB"] = "1";
        host_.data["S"]["US_IsMain"] = "1";
        QVERIFY(core::UpdateToClient("all", false));
        // stoll throws on empty text, so a missing commodity or warehouse stops the run here.
        cola = std::stoll(FirstText(fx_.store(), "SELECT c_ID FROM cmmdt WHERE c_Code = 'SP0001'"));
        depot =
            std::stoll(FirstText(fx_.store(), "SELECT d_ID FROM depot WHERE d_dname = '主仓库'"));
        today = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
        // Each document has its part: one open and unpaid, one audited and fully paid, one return,
        // one of another stock-in type and one to be deleted.
        QVERIFY(save(10002, "进货入库", "T-IN", 10, 50, false));
        QVERIFY(save(10002, "进货入库", "T-AUD", 4, 28, true, 28));
        QVERIFY(save(10003, "进货入库", "T-RET", 1, 5, false));
        QVERIFY(save(10002, "其它入库", "T-OTH", 2, 8, false));
        QVERIFY(save(10002, "进货入库", "T-DEL", 1, 3, false));
    }

    // Pictures for the documentation when asked for (run under a display).
    static void Shot(QWidget* w, const char* name) {
        // QtTest runs slots without parameters, so this one is not taken for a test although it
        // stands among them. Without the folder variable it does nothing.
        const QString dir = qEnvironmentVariable("QUILLO_SHOT_DIR");
        if (!dir.isEmpty())
            w->grab().save(dir + "/" + name);
    }

    void stockListQueryByMode_data() {
        QTest::addColumn<QString>("param");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("states");
        // Without a parameter the list covers trading documents; "1" in the next row switches it
        // to the other stock-in types.
        QTest::newRow("trading") << ""
                                 << "进货入库查询"
                                 << "\"订单入库\",\"进货入库\"";
        QTest::newRow("other") << "1"
                               << "其它入库查询"
                               << "\"其它入库\",\"盘盈入库\"";
    }
    void stockListQueryByMode() {
        QFETCH(QString, param);
        auto f = open<trade::TFFStrgUpList>(core::mtStrgUpList, param);
        QVERIFY(f);
        QFETCH(QString, caption);
        QCOMPARE(f->CAL_4->text(), caption);
        Json q;
        core::ParseJsonText(f->QueryText(), q);
        QFETCH(QString, states);
        // The states are sent as one text of quoted words joined by commas, not as a JSON list.
        QCOMPARE(QString::fromStdString(q["SR_State"].get<std::string>()), states);
        QCOMPARE(q["eDate"].get<std::string>(), std::string());
        QCOMPARE(q["tblType"].get<std::string>(), std::string("10002,10003"));
        // Entry 0 stands for all states of the mode. A later entry narrows the query to that one
        // word, quoted in the same way.
        f->ACB_Type->setCurrentIndex(1);
        core::ParseJsonText(f->QueryText(), q);
        QCOMPARE(q["SR_State"].get<std::string>(),
                 ("\"" + f->ACB_Type->itemText(1) + "\"").toStdString());
        f->AClose();
    }

    void stockListRowsLinksAndMarks() {
        auto f = open<trade::TFFStrgUpList>(core::mtStrgUpList);
        QTest::mouseClick(f->ATB_btn2, Qt::LeftButton);
        auto* g = f->ASG_Tp;
        const int plain = RowOf(f.get(), "SR_Code", "T-IN");
        const int audited = RowOf(f.get(), "SR_Code", "T-AUD");
        const int back = RowOf(f.get(), "SR_Code", "T-RET");
        // A real row lies below the header, so its number is above 0; -1 would mean the document
        // was not found.
        QVERIFY(plain > 0 && audited > 0 && back > 0);
        // The document of another type is in the store but must not come up in the trading list.
        QCOMPARE(RowOf(f.get(), "SR_Code", "T-OTH"), -1);
        QVERIFY(f->GetCells("B", plain).contains("href=\"del\""));
        QVERIFY(!f->GetCells("B", audited).contains("href=\"del\""));
        QVERIFY(f->GetCells("B", audited).contains("href=\"edt\""));
        QCOMPARE(f->GetCells("SR_DeptNm", plain), QString("主仓库"));
        // Returns are told apart by red text; the same column of a normal row is checked below to
        // show that red is not the general colour.
        QCOMPARE(TextColor(g, 2, back), QColor(Qt::red));
        QVERIFY(f->GetCells("SR_State", back).contains("src=\"th\""));
        QVERIFY(TextColor(g, 2, plain) != QColor(Qt::red));
        // Four of the five documents count: the normal, the audited, the return and the one still
        // to be deleted. The other type stays out.
        QVERIFY(f->property("stateText").toString().contains("4</FONT>个进货入库"));
        // Without the end date the header holds the start date alone.
        QCOMPARE(f->qQryWhere["上右"].size(), size_t(1));
        QVERIFY(f->qQryWhere["上右"].contains("入库日期"));

        Shot(f.get(), "stock-in-list.png");
        host_.opened.clear();
        f->edtOneRow(plain);
        QCOMPARE(host_.opened.size(), 1);
        QCOMPARE(host_.opened[0].first, int(core::mtStrgUp));
        // The parameter is built from the row's own id cell, so the link opens the document the
        // row shows.
        QCOMPARE(host_.opened[0].second,
                 QString("{ID:%1,type:\"edt\"}").arg(f->GetCells("SR_ID", plain)));

        // Deleting asks first; No keeps the row, Yes removes it and the document.
        const int gone = RowOf(f.get(), "SR_Code", "T-DEL");
        answerYes_ = false;
        f->delOneRow(gone);
        // After No the document must stand in the very same row, not just somewhere in the list.
        QCOMPARE(RowOf(f.get(), "SR_Code", "T-DEL"), gone);
        answerYes_ = true;
        // Dropped so that the first entry below is the question of this second attempt.
        messages_.clear();
        f->delOneRow(gone);
        QCOMPARE(messages_.value(0), QString("确认要删除该入库单吗？"));
        QCOMPARE(RowOf(f.get(), "SR_Code", "T-DEL"), -1);
        // The store is read directly, because a row missing from the grid would not prove that the
        // document is gone.
        QCOMPARE(FirstText(fx_.store(), "SELECT COUNT(*) FROM ledger_doc WHERE code = 'T-DEL'"),
                 std::string("0"));
        // An audited document stays: the service refuses and the row is kept.
        messages_.clear();
        // The row is looked up again, as the deletion above may have moved it.
        f->delOneRow(RowOf(f.get(), "SR_Code", "T-AUD"));
        QVERIFY(RowOf(f.get(), "SR_Code", "T-AUD") > 0);
        QVERIFY(messages_.join(';').contains("已审核"));
        f->AClose();
    }

    // A row of another user shows no links to a user who may not change others' documents.
    void othersRowsWithoutLinks() {
        auto f = open<trade::TFFStrgWnList>(core::mtStrgWnList);
        // The weaker rights hold while FillData runs, since the links are made there. They are put
        // back before the checks, because a failed check leaves the function at once.
        host_.data["S"]["US_IsMain"] = "0";
        host_.data["S"]["US_ID"] = "5";
        // The first row belongs to user 99 and is a return, the second belongs to the session's
        // user 5 and is a normal document.
        f->FillData("[{\"SR_ID\":1,\"SR_Code\":\"A\",\"SR_UserID\":99,\"SR_ReCode\":\"10006\"},"
                    "{\"SR_ID\":2,\"SR_Code\":\"B\",\"SR_UserID\":5,\"SR_ReCode\":\"10005\"}]");
        host_.data["S"]["US_IsMain"] = "1";
        host_.data["S"].erase("US_ID");
        const int r = f->ASG_Tp->FirstDataRow();
        QCOMPARE(f->GetCells("B", r), QString());
        QVERIFY(f->GetCells("B", r + 1).contains("href=\"del\""));
        // The colour does not depend on the right: the other user's return is red even though its
        // links are missing.
        QCOMPARE(TextColor(f->ASG_Tp, 2, r), QColor(Qt::red));
        QCOMPARE(f->CAL_4->text(), QString("销售出库查询"));
    }

    void otherListOpensInOtherMode() {
        auto f = open<trade::TFFStrgUpList>(core::mtOtherStrgUpList, "1");
        QTest::mouseClick(f->ATB_btn2, Qt::LeftButton);
        const int row = RowOf(f.get(), "SR_Code", "T-OTH");
        QVERIFY(row > 0);
        host_.opened.clear();
        f->cpOneRow(row);
        // The list's mode travels with the link as isSell:1, so that the document opens in the
        // same mode.
        QCOMPARE(host_.opened.value(0).second,
                 QString("{ID:%1,type:\"cp\",isSell:1}").arg(f->GetCells("SR_ID", row)));
        f->AClose();
    }

    // The sales tracking shows the service's purchase state words in sales words.
    void salesStateWords_data() {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("shown");
        QTest::newRow("part") << "部分到货"
                              << "部分发货";
        QTest::newRow("none") << "未到货"
                              << "未发货";
        // A missing state counts as nothing shipped yet and gets the same words as the service's
        // own term for it.
        QTest::newRow("empty") << ""
                               << "未发货";
        QTest::newRow("all") << "全部到货"
                             << "全部发货";
    }
    void salesStateWords() {
        QFETCH(QString, state);
        auto f = open<TFFReport>(core::mtSellTrack);
        // The row is handed in directly, so the translation is tested without needing orders in
        // each of these states.
        f->FillReport(
            QString("[{\"订单编号\":\"S1\",\"状态\":\"%1\",\"o_ID\":7,\"单据类型\":10004}]")
                .arg(state));
        QFETCH(QString, shown);
        QCOMPARE(f->GetCells("状态", f->ASG_Tp->FirstDataRow()), shown);
    }

    void trackingQueryAndReturnRows() {
        auto f = open<TFFReport>(core::mtOdresTrack);
        Json q;
        core::ParseJsonText(f->QueryText(), q);
        // The empty word in the list lets orders without a state through, beside those not or only
        // partly arrived.
        QCOMPARE(q["State"].get<std::string>(), std::string("\"未到货\",\"\",\"部分到货\""));
        QCOMPARE(q["DateType"].get<std::string>(), std::string("o_yd_date"));
        QVERIFY(!q.contains("QryType"));
        // The state boxes are found by object name because the common report class is used here,
        // not one with members for them.
        f->findChild<QCheckBox*>("ACHK_W")->setChecked(false);
        f->findChild<QCheckBox*>("ACHK_B")->setChecked(false);
        f->findChild<QCheckBox*>("ACHK_Q")->setChecked(true);
        core::ParseJsonText(f->QueryText(), q);
        QCOMPARE(q["State"].get<std::string>(), std::string("\"全部到货\""));
        f->FillReport(
            "[{\"订单编号\":\"P1\",\"商品编号\":\"00123\",\"数量\":10,\"金额\":50,\"o_ID\":5,"
            "\"单据类型\":10001},{\"订单编号\":\"P2\",\"数量\":2,\"金额\":8,\"o_ID\":6,"
            "\"单据类型\":10018}]");
        const int r0 = f->ASG_Tp->FirstDataRow();
        // The code must stay text; read as a number, 00123 would lose its leading zeros.
        QCOMPARE(f->GetCells("商品编号", r0), QString("00123"));
        // Kind 10018 is a return. Its 2 arrives positive and the screen turns the sign.
        QCOMPARE(f->GetCells("数量", r0 + 1), QString("-2"));
        QCOMPARE(TextColor(f->ASG_Tp, 3, r0 + 1), QColor(Qt::red));
        // The footer adds the signed amounts: 50 - 8 = 42, where 58 would mean the return was
        // counted as a purchase.
        QCOMPARE(f->ASG_Tp->Cell(f->GetFildColIdx("金额"), f->ASG_Tp->RowCount() - 1),
                 QString("42"));
        // The number opens its order.
        host_.opened.clear();
        // The click carries the order's id as link target, not the number shown in the cell.
        emit f->ASG_Tp->anchorClicked(r0, f->GetFildColIdx("订单编号"), "5");
        QCOMPARE(host_.opened.value(0).first, int(core::mtOdre));
        QCOMPARE(host_.opened.value(0).second, QString("{ID:5,type:\"edt\"}"));
    }

    void summaryUnitPriceAndCount() {
        auto f = open<TFFReport>(core::mtOdresSum);
        f->FillReport("[{\"商品编号\":\"A1\",\"进货数量\":5,\"进货金额\":23,\"备注\":\"2\"},"
                      "{\"商品编号\":\"A2\",\"进货数量\":3,\"进货金额\":500,\"备注\":\"1\"},"
                      "{\"商品编号\":\"A3\",\"进货数量\":0,\"进货金额\":0,\"备注\":\"1\"}]");
        const int r = f->ASG_Tp->FirstDataRow();
        // The price is computed from the row: 23 / 5 = 4.6, and 500 / 3 is rounded to 166.67.
        QCOMPARE(f->GetCells("进货单价", r), QString("4.6"));
        QCOMPARE(f->GetCells("备注", r), QString("共入库2笔"));
        QCOMPARE(f->GetCells("进货单价", r + 1), QString("166.67"));
        // With a quantity of 0 there is no price to compute, and the cell stays empty rather than
        // showing 0.
        QCOMPARE(f->GetCells("进货单价", r + 2), QString());
        auto s = open<TFFReport>(core::mtSellSumCust);
        s->FillReport("[{\"进货数量\":2,\"进货金额\":10,\"备注\":\"3\"}]");
        // The sales summary uses the same field names as the purchase one; the menu type decides
        // the wording around the count.
        QCOMPARE(s->GetCells("备注", s->ASG_Tp->FirstDataRow()), QString("共销售3笔"));
    }

    void paymentRates() {
        auto f = open<TFFReport>(core::mtOdresPayment);
        // Unlike the document lists above, this report starts with an end date, so its range is
        // closed on both sides.
        QVERIFY(core::DateEditChecked(f->ADT_E));
        // Six days back and today included make a range of seven days.
        QCOMPARE(f->ADT_S->date(), QDate::currentDate().addDays(-6));
        f->FillReport(
            "[{\"单据编号\":\"A\",\"应付金额\":200,\"应付余额\":50,\"recode\":10002,\"SR_ID\":1},"
            "{\"单据编号\":\"B\",\"应付金额\":200,\"应付余额\":200,\"recode\":10002,\"SR_ID\":2},"
            "{\"单据编号\":\"C\",\"应付金额\":28,\"应付余额\":0,\"备注\":\"2.00\",\"recode\":10002,"
            "\"SR_ID\":3},"
            "{\"单据编号\":\"D\",\"应付金额\":5,\"应付余额\":5,\"recode\":10003,\"SR_ID\":4}]");
        const int r = f->ASG_Tp->FirstDataRow();
        // The rate is the paid part of the amount due: (200 - 50) / 200 = 75 %. With the whole 200
        // still owed it is 0 %.
        QCOMPARE(f->GetCells("付款率", r), QString("75%"));
        QCOMPARE(f->GetCells("付款率", r + 1), QString("0%"));
        QCOMPARE(f->GetCells("付款率", r + 2), QString("100%"));
        // A number in the remark is money paid beyond the amount due, and the screen puts the
        // explaining words before it.
        QCOMPARE(f->GetCells("备注", r + 2), QString("超额付款转预付：2.00"));
        QCOMPARE(f->GetCells("应付金额", r + 3), QString("-5"));
        // Nothing of the return has been settled, so the changed sign of the amount must not
        // disturb the rate.
        QCOMPARE(f->GetCells("付款率", r + 3), QString("0%"));
        const int foot = f->ASG_Tp->RowCount() - 1;
        QCOMPARE(f->ASG_Tp->Cell(f->GetFildColIdx("供应商"), foot), QString("合计"));
        // 200 + 200 + 28 - 5 = 423: the return lowers the sum.
        QCOMPARE(f->ASG_Tp->Cell(f->GetFildColIdx("应付金额"), foot), QString("423"));

        // Without the cost-price right the amounts and the rate made of them are not there.
        host_.data["S"]["US_PrCB"] = "0";
        auto plain = open<TFFReport>(core::mtOdresPayment);
        // The right is given back before the columns are checked. They are still missing, so the
        // screen decides on them while it opens.
        host_.data["S"]["US_PrCB"] = "1";
        for (const char* field : {"单据金额", "应付金额", "本次付款", "付款率"})
            QCOMPARE(plain->GetFildColIdx(field), -1);
        // The open balance does not hang on that right and keeps its column.
        QVERIFY(plain->GetFildColIdx("应付余额") >= 0);
    }

    void rankingModes() {
        auto f = open<trade::TFFSellRanking>(core::mtSellRanking);
        QVERIFY(f->AEDT_Cmmdt->isVisibleTo(f.get()));
        QVERIFY(!f->AEDT_Partner->isVisibleTo(f.get()));
        QCOMPARE(f->LBL_Type->text(), QString("商品类别"));
        // Both boxes get an id on purpose, although one of them is hidden, to show that the query
        // takes just the visible one.
        f->AEDT_Cmmdt->setProperty("Tag", 42);
        f->AEDT_Partner->setProperty("Tag", 7);
        Json q;
        core::ParseJsonText(f->QueryText(), q);
        QCOMPARE(q["CmmdtID"].get<int>(), 42);
        QCOMPARE(q["CustID"].get<int>(), 0);
        QCOMPARE(q["QryType"].get<int>(), 0);
        QVERIFY(f->GetFildColIdx("数量") >= 0);

        // Changing the mode swaps the filter box, the labels and the grid's columns, so column
        // positions must be looked up again afterwards.
        f->ACB_Qry->setCurrentIndex(1);
        QVERIFY(!f->AEDT_Cmmdt->isVisibleTo(f.get()));
        QVERIFY(f->AEDT_Partner->isVisibleTo(f.get()));
        QCOMPARE(f->LBL_Type->text(), QString("客户类别"));
        QCOMPARE(f->LBL_Tag->text(), QString("圈子"));
        QVERIFY(f->GetFildColIdx("客户名称") >= 0);
        QCOMPARE(f->GetFildColIdx("数量"), -1);
        core::ParseJsonText(f->QueryText(), q);
        // The commodity left in the hidden box does not filter the customer ranking.
        QCOMPARE(q["CmmdtID"].get<int>(), 0);
        QCOMPARE(q["CustID"].get<int>(), 7);
        QCOMPARE(q["QryType"].get<int>(), 1);
        // The hidden box is ignored by the query but not emptied, so its choice is still there
        // when the user switches back.
        QCOMPARE(f->AEDT_Cmmdt->property("Tag").toInt(), 42);
        QTest::mouseClick(f->ATB_btn2, Qt::LeftButton);
        QVERIFY(f->qQryWhere["上左"].contains("统计方式"));
    }

    // A report screen asks the service and shows the return line with its minus.
    void detailsFromTheService() {
        auto f = open<TFFReport>(core::mtOdreDetails);
        QTest::mouseClick(f->ATB_btn2, Qt::LeftButton);
        const int back = RowOf(f.get(), "进货单号", "T-RET");
        QVERIFY(back > 0);
        // The document was saved with quantity 1; the minus comes from its kind.
        QCOMPARE(f->GetCells("数量", back), QString("-1"));
        QCOMPARE(f->GetCells("单据类别", back), QString("进货入库"));
        QVERIFY(f->GetCells("进货单号", back).contains("<A href="));
        QVERIFY(RowOf(f.get(), "进货单号", "T-AUD") > 0);
        Json printed;
        // The hook takes the place of printing and writes into a local variable by reference, so
        // it has to be removed again before this function ends.
        workspace::SetPrintGridHook([&](QWidget*, platform::QuilloGrid*, const Json&,
                                        const Json& hf, bool) { printed = hf; });
        f->PrintClick();
        workspace::SetPrintGridHook({});
        QCOMPARE(printed["报表"].get<std::string>(), std::string("进货明细表.grf"));
        QVERIFY(printed["上右"].contains("入库日期"));
        // With no end date chosen, the printed header has a start date and no second date beside
        // it.
        QVERIFY(!printed["上右"].contains("至"));
    }

    // The payment state of today's documents as the service computes it.
    void paymentFromTheService() {
        auto f = open<TFFReport>(core::mtOdresPayment);
        // Fully paid documents are left out while this box is ticked, and the first half of the
        // test needs the paid one.
        f->findChild<QCheckBox*>("ACHK_2")->setChecked(false);
        QTest::mouseClick(f->ATB_btn2, Qt::LeftButton);
        const int open = RowOf(f.get(), "单据编号", "T-IN"),
                  paid = RowOf(f.get(), "单据编号", "T-AUD");
        QVERIFY(open > 0 && paid > 0);
        QCOMPARE(f->GetCells("应付余额", open), QString("50"));
        QCOMPARE(f->GetCells("付款率", open), QString("0%"));
        // A balance of 0 is shown as an empty cell, while the rate beside it still reads 100 % for
        // 28 paid of 28.
        QCOMPARE(f->GetCells("应付余额", paid), QString());
        QCOMPARE(f->GetCells("付款率", paid), QString("100%"));
        Shot(f.get(), "purchase-payment-report.png");
        // Ignoring fully paid documents drops the paid one.
        f->findChild<QCheckBox*>("ACHK_2")->setChecked(true);
        // Ticking the box does not refresh the list in this test; the new query does.
        QTest::mouseClick(f->ATB_btn2, Qt::LeftButton);
        QCOMPARE(RowOf(f.get(), "单据编号", "T-AUD"), -1);
        QVERIFY(RowOf(f.get(), "单据编号", "T-IN") > 0);
    }

    void otherListTemplatesMayPrint() {
        // Both template names must be known to IsListedTemplet, under exactly these spellings.
        for (const char* name : {"其它入库查询.grf", "其它出库查询.grf"})
            QVERIFY2(core::IsListedTemplet(name), name);
    }

    // The session was given a pointer to a member of this object, so it is taken back before the
    // object is destroyed.
    void cleanupTestCase() { core::RegisterSessionHost(nullptr); }
};

QTEST_MAIN(TestOrderReportScreens)
#include "tst_order_report_screens.moc"
