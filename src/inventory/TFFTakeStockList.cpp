/*
 * Fills a list of saved stock counts from the service and opens the record or document behind a
 * row. ACreate prepares the filters and column heads; Query then collects the filter values
 * through QueryObject, sends them as one JSON object and passes the answer to FillTakeStockList.
 * The fill writes record members into the columns of the same name, so column keys and member
 * names have to agree. The ids travel with the rows, in zero-width columns and as link targets,
 * and edtOneRow and AnchorOther take them from there.
 */
#include "TFFTakeStockList.h"

#include "core/gateway/UServiceOps.h"
#include "core/util/TMenuType.h"
#include "core/util/UColumnDef.h"
#include "core/util/UControlFun.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "platform/QuilloGrid.h"
#include "wire/Json.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace inventory {

TFFTakeStockList::TFFTakeStockList(QWidget* parent) : TFFDocHistoryList(parent) {
    setObjectName(QStringLiteral("TFFTakeStockList"));
    CAL_4->setText(QStringLiteral("盘点历史查询"));
    APNL_5Cpt->setText(QStringLiteral("盘点历史列表"));
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    AddDateFilter(QStringLiteral("日期"));
    AEDT_Cmmdt = AddPickFilter(QStringLiteral("AEDT_Cmmdt"), QStringLiteral("商品"),
                               QStringLiteral("商品编号/缩写/规格"));
    AMB_Supp = core::NamedToolButton("AMB_Supp", QStringLiteral("…"), p);
    bar->addWidget(AMB_Supp);
    connect(AMB_Supp, &QToolButton::clicked, this, [this] { CmmdeSelClick(AEDT_Cmmdt); });
    ACB_Depot = new QComboBox(p);
    ACB_Depot->setObjectName(QStringLiteral("ACB_Depot"));
    ACB_Depot->setEditable(true);
    AddField(QStringLiteral("仓库"), ACB_Depot);
    ACB_Type = new QComboBox(p);
    ACB_Type->setObjectName(QStringLiteral("ACB_Type"));
    AddField(QStringLiteral("类别"), ACB_Type);
    AddQueryButton([this] { Query(); });
    bar->addStretch();
    QueryOnEnter(ACB_Depot);
}

void TFFTakeStockList::BuildColumns() {
    using A = core::ColAlign;
    // The keys other than A, fun and ST are member names of the service's records, and the fill
    // finds its cells through them. Renaming one here leaves its column without data. The three id
    // columns have width 0 but must stay, since edtOneRow reads TS_ID from the grid.
    static const core::ColumnSpec defs[] = {
        {"A", "序", 30, A::Center, false},          {"fun", "操作", 60, A::Center, false},
        {"TS_Date", "日期", 100, A::Center, false}, {"d_dname", "仓库", 100, A::Center, false},
        {"YDH", "盘盈单号", 130, A::Center, false}, {"KDH", "盘亏单号", 130, A::Right, false},
        {"ST", "盘点结果", 150, A::Left, false},    {"TS_ID", "TS_ID", 0, A::Center, true},
        {"KID", "KID", 0, A::Center, true},         {"YID", "YID", 0, A::Center, true},
    };
    dataCol_H = Json::object();
    dataCol_H["ColH"] = core::ColumnDefs(defs);
    GridHeadCpt_N(0);
}

void TFFTakeStockList::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    ACHK_FY->setChecked(false);
    ACHK_FY->setVisible(false);
    APNL_Bttm->setVisible(false);
    StartDates();
    readDepot(ACB_Depot, true);
    ACB_Depot->setCurrentIndex(0);
    core::FillTypeSelect(ACB_Type, true);
    // The blank entry is appended after the types, so count() - 1 selects it and the list starts
    // without a type filter.
    core::ComboAddItem(ACB_Type, QString(), QString());
    ACB_Type->setCurrentIndex(ACB_Type->count() - 1);
    BuildColumns();
}

void TFFTakeStockList::TipCmmdtReturn(const QString& sVal) {
    // Text that is not a number becomes 0 here, which QueryObject treats as no goods chosen.
    AEDT_Cmmdt->setProperty("Tag", sVal.toLongLong());
}

Json TFFTakeStockList::QueryObject() const {
    Json q = Json::object();
    // Clearing the field does not reset its Tag, so the text is tested first. With Tag 57 and an
    // empty field cid is 0 and CmmdtID goes out as an empty string; with text in the field it goes
    // out as "57".
    const qint64 cid =
        AEDT_Cmmdt->text().trimmed().isEmpty() ? 0 : AEDT_Cmmdt->property("Tag").toLongLong();
    q["CmmdtID"] = cid > 0 ? std::to_string(cid) : std::string();
    PutDates(q);
    const QString type = core::ComboSelValue(ACB_Type);
    q["CmmType"] = type.isEmpty() ? std::string() : core::QuoteCommaList(type).toStdString();
    q["DepotID"] = core::ComboSelValue(ACB_Depot).toStdString();
    return q;
}

bool TFFTakeStockList::Query() {
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildColumns();
    const Json q = QueryObject();
    std::string answer;
    // Leaving here keeps both the rows and qQryWhere of the previous query, so the two still
    // belong together.
    if (!core::GetTakeStockList(wire::DumpCompact(q), answer))
        return false;
    qQryWhere = Json::object();
    qQryWhere["上左"] =
        core::JsonRecsToObj({core::MakeJsonRec(QStringLiteral("仓库"), ACB_Depot->currentText()),
                             core::MakeJsonRec(QStringLiteral("商品"), AEDT_Cmmdt->text())});
    // q is const, so operator[] cannot add a missing key. PutDates must have stored sDate and
    // eDate, both as strings, before this point.
    qQryWhere["上右"] = core::JsonRecsToObj(
        {core::MakeJsonRec(QStringLiteral("类别"), ACB_Type->currentText()),
         core::MakeJsonRec(QStringLiteral("日期"), QString::fromStdString(q["sDate"])),
         core::MakeJsonRec(QStringLiteral("至"), QString::fromStdString(q["eDate"]))});
    return FillTakeStockList(QString::fromStdString(answer));
}

bool TFFTakeStockList::FillTakeStockList(const QString& answer) {
    Json rows;
    if (!core::ParseJsonArray(answer, rows) || !rows.is_array())
        return false;
    ASG_Tp->BeginUpdate();
    // At least one data row is kept, so an empty answer leaves a blank row. Its TS_ID is empty,
    // which edtOneRow relies on to ignore it.
    ResetDataRows(std::max<int>(1, int(rows.size())));
    const int first = ASG_Tp->FirstDataRow();
    int row = first;
    for (const Json& e : rows) {
        auto t = [&](const char* k) { return core::JsonMemberText(e, QString::fromLatin1(k)); };
        ASG_Tp->SetCell(0, row, QString::number(row - first + 1));
        // This pass has to come before the cells below: it also writes the plain YDH and KDH
        // numbers, which are then replaced by links. Run later, it would overwrite those links.
        if (e.is_object())
            for (auto it = e.begin(); it != e.end(); ++it)
                SetCells(QString::fromStdString(it.key()), row,
                         core::GridPlainText(core::JsonText(it.value())));
        const QString gain = t("YDH"), loss = t("KDH");
        // No operation deletes a record, so the list offers none.
        SetCells(QStringLiteral("fun"), row, SetPAlg(GetHtmlBtn(core::htEdit), t("TS_UserID")));
        // One document number is enough for the record to count as processed. A count with gains
        // only shows a YDH link and an empty KDH cell.
        if (!gain.isEmpty() || !loss.isEmpty()) {
            SetCells(QStringLiteral("ST"), row, QStringLiteral("已经生成盈亏单据"));
            // The visible text is the document number, escaped because the cell holds HTML, while
            // the link target is the document's id. AnchorOther gets that id as href.
            SetCells(QStringLiteral("YDH"), row,
                     gain.isEmpty() ? QString()
                                    : core::HtmlCenterLink(gain.toHtmlEscaped(), t("YID")));
            SetCells(QStringLiteral("KDH"), row,
                     loss.isEmpty() ? QString()
                                    : core::HtmlCenterLink(loss.toHtmlEscaped(), t("KID")));
        } else {
            SetCells(QStringLiteral("ST"), row, QStringLiteral("还未生成盈亏单据"));
        }
        ++row;
    }
    ASG_Tp->EndUpdate();
    CheckDataK();
    setStateTxt(QStringLiteral("盘点"));
    return true;
}

void TFFTakeStockList::edtOneRow(int aRow) {
    const QString id = GetCells(QStringLiteral("TS_ID"), aRow);
    // A row without a record has no id and opens nothing.
    if (!id.isEmpty())
        OpenDoc(core::mtTakeStock, id, QStringLiteral("edt"));
}

void TFFTakeStockList::AnchorOther(int aRow, int aCol, const QString& href) {
    // toLongLong gives 0 for text that is not a number, so an empty, zero or malformed id stops
    // here.
    if (href.isEmpty() || href.toLongLong() <= 0)
        return;
    // The clicked column decides the kind of document: a gain opens as stock-in, a loss as
    // stock-out. Looking the column up by key keeps this right when the columns are reordered.
    if (aCol == GetFildColIdx(QStringLiteral("YDH")))
        OpenDoc(core::mtStrgUp, href, QStringLiteral("edt"));
    else if (aCol == GetFildColIdx(QStringLiteral("KDH")))
        OpenDoc(core::mtStrgWn, href, QStringLiteral("edt"));
    ASG_Tp->SetCurrentRow(aRow);
}

} // namespace inventory
