/*
 * Shows the list of sales or purchase orders, one of the two per instance, chosen by the sales
 * flag given to the constructor. The constructor builds the filter bar and buttons, and ACreate
 * then sets the dates and columns. A search runs from Query, which gets its request from
 * QueryObject, sends it to the sales or purchase service and passes the reply to FillRows.
 * FillRows matches reply members to grid columns by field name, so the column table in
 * BuildColumns and the reply keys must agree. The row actions read the order id back from the
 * hidden o_ID cell and open the order screen or delete the order.
 */
#include "OrderList.h"

#include "core/gateway/UServiceOps.h"
#include "core/login/TUserConfig.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/SessionHost.h"
#include "core/util/TMenuType.h"
#include "core/util/UColumnDef.h"
#include "core/util/UControlFun.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "platform/QuilloGrid.h"
#include "wire/Json.h"
#include "workspace/TFFDocHistoryList.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace trade {

namespace {

QString Centre(const QString& html) {
    return QStringLiteral("<P align=\"center\">") + html + QStringLiteral("</P>");
}

QString Picture(const char* name) {
    return Centre(QStringLiteral("<IMG src=\"%1\">").arg(QLatin1String(name)));
}

// QueryObject picks the entry by the Tag of ATB_DateType: 0 takes the first, 1 the second and any
// other value the third. The order must stay in step with the three labels given to BindKindMenu
// in the constructor, or a search filters on a different date than the button shows.
const char* const kDateFields[] = {"o_yd_date", "o_dh_date", "o_acdh_date"};

} // namespace

TFFOrderList::TFFOrderList(QWidget* parent, bool sales) : TFFBaseGrid(parent), sales_(sales) {
    CAL_4->setText(sales ? QStringLiteral("销售订单查询") : QStringLiteral("进货订单查询"));
    APNL_5Cpt->setText(sales ? QStringLiteral("销售订单列表") : QStringLiteral("进货订单列表"));
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    // The partner's id is kept in the Tag property of this field, apart from the visible text.
    // TipSuppReturn and TipCustReturn both write that Tag, so QueryObject needs no branch for the
    // two kinds.
    AEDT_Partner = AddPickFilter(sales ? QStringLiteral("AEDT_Cust") : QStringLiteral("AEDT_Supp"),
                                 sales ? QStringLiteral("客户") : QStringLiteral("供应商"),
                                 sales ? QStringLiteral("客户编码/名称/缩写")
                                       : QStringLiteral("供应商编码/名称/缩写"));

    ATB_DateType = NewToolButton("ATB_DateType", QString());
    BindKindMenu(ATB_DateType,
                 sales ? QStringList{QStringLiteral("订货日期"), QStringLiteral("发货日期"),
                                     QStringLiteral("实发日期")}
                       : QStringList{QStringLiteral("订货日期"), QStringLiteral("到货日期"),
                                     QStringLiteral("实到日期")});
    bar->addWidget(ATB_DateType);
    ADT_S = NewDateEdit("ADT_S");
    bar->addWidget(ADT_S);
    ADT_E = NewDateEdit("ADT_E");
    AddField(QStringLiteral("至"), ADT_E);
    ATB_Dates = core::NamedToolButton("ATB_Dates", QStringLiteral("本日"), p);
    BindDatePresets(ATB_Dates, ADT_S, ADT_E);
    bar->addWidget(ATB_Dates);
    ATB_Find = core::NamedToolButton("ATB_Find", QStringLiteral("查询"), p);
    bar->addWidget(ATB_Find);
    bar->addStretch();
    // Enter in the end date starts the search through eventFilter, while the start date is handed
    // to the base class with BindInput.
    ADT_E->installEventFilter(this);
    BindInput(ADT_S);

    QHBoxLayout* tools = ButtonLayout();
    ATB_New = core::NamedToolButton("ATB_New", QStringLiteral("新增订单"), this);
    ATB_Print = NewPrintButton("ATB_Print", QStringLiteral("打印"), this);
    tools->addWidget(ATB_New);
    tools->addWidget(ATB_Print);

    connect(ATB_Find, &QToolButton::clicked, this, [this] { Query(); });
    connect(ATB_New, &QToolButton::clicked, this, [this] {
        // The empty parameter opens the order screen without an order, whereas OpenOrder passes an
        // id and a type to the same menu item.
        core::SessionHost().OpenMenuItem(sales_ ? core::mtSell : core::mtOdre, QString());
    });
    connect(ASG_Tp, &platform::QuilloGrid::anchorClicked, this, &TFFOrderList::StockLinkClicked);
}

QString TFFOrderList::Word() const {
    return sales_ ? QStringLiteral("销售订单") : QStringLiteral("进货订单");
}

void TFFOrderList::BuildColumns() {
    const bool s = sales_;
    // The purchase list shows money only to users who may see cost prices.
    const bool money = s || core::HasPriceRight(QStringLiteral("成本价"));
    struct C {
        const char* field;
        QString title;
        int width;
        const char* align;
        bool hidden;
    };
    // The field names serve as column keys for SetCells and GetFildColIdx and equal the member
    // names of the reply. A and B are filled by FillRows itself with the row number and the action
    // links. Hidden columns still have to exist, because o_ID is read back by the row actions.
    const std::vector<C> defs = {
        {"A", QStringLiteral("序"), 30, "center", false},
        {"B", QStringLiteral("操作"), 80, "center", false},
        {"o_code", QStringLiteral("订单编号"), 120, "center", false},
        {"o_supp_nm", s ? QStringLiteral("客户") : QStringLiteral("供应商"), 200, "left", false},
        {"o_yd_date", QStringLiteral("订货日期"), 90, "center", false},
        {"o_dh_date", s ? QStringLiteral("发货日期") : QStringLiteral("交货日期"), 90, "center",
         false},
        {"o_state", QStringLiteral("订单状态"), 70, "center", false},
        {"o_acdh_date", s ? QStringLiteral("实发日期") : QStringLiteral("实到日期"), 90, "center",
         false},
        {"o_isimport", s ? QStringLiteral("销售") : QStringLiteral("进货"), 60, "center", false},
        {"o_cmmdt", QStringLiteral("订单商品"), 180, "left", false},
        {"o_amount", s ? QStringLiteral("应收") : QStringLiteral("应付"), 60, "right", !money},
        {"o_deposit", QStringLiteral("定金"), 60, "right", !money},
        {"o_depotNm", QStringLiteral("仓库"), 60, "left", false},
        {"o_auditing", QStringLiteral("审核"), 60, "center", !core::UserConfig.isAuditing},
        {"o_tostrg_cd", s ? QStringLiteral("出库单号") : QStringLiteral("入库单号"), 120, "center",
         false},
        {"o_node", QStringLiteral("备注"), 100, "left", false},
        {"o_supp_cd", s ? QStringLiteral("客户编号") : QStringLiteral("供应商编号"), 60, "center",
         true},
        {"o_recode", QStringLiteral("o_recode"), 60, "center", true},
        {"o_ID", QStringLiteral("o_ID"), 60, "center", true},
    };
    dataCol_H = Json::object();
    Json cols = Json::array();
    int i = 0;
    for (const C& c : defs)
        core::AddColumnDef(&cols, QString::fromLatin1(c.field), c.title,
                           QString::fromLatin1(c.align), i++, c.width, c.hidden);
    dataCol_H["ColH"] = cols;
    GridHeadCpt_N(0);
    // The indexes follow from the position in the table above, so they are looked up after the
    // header is built and again on each rebuild.
    qIDCol = GetFildColIdx(QStringLiteral("o_ID"));
    qReCodeCol = GetFildColIdx(QStringLiteral("o_recode"));
}

void TFFOrderList::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    const QDate today = AccountToday();
    ADT_S->setDate(today);
    ADT_E->setDate(today);
    // With the end date unticked, QueryObject sends an empty eDate, so a first search has today as
    // its start and no end date.
    core::SetDateEditChecked(ADT_E, false);
    BuildColumns();
}

bool TFFOrderList::AClose() {
    TFFBaseGrid::AClose();
    return true;
}

void TFFOrderList::TipSuppReturn(const QString& sVal) {
    AEDT_Partner->setProperty("Tag", sVal.toLongLong());
}

void TFFOrderList::TipCustReturn(const QString& sVal) {
    AEDT_Partner->setProperty("Tag", sVal.toLongLong());
}

// Builds the request from the filter bar. For example, a sales list with no partner, the second
// date kind and the end date unticked sends CustID 0, DateType o_dh_date, an empty eDate and
// tblType 10004,10019.
Json TFFOrderList::QueryObject() const {
    const int kind = ATB_DateType->property("Tag").toInt();
    Json q = Json::object();
    q["findTxt"] = "";
    // The text decides first: clearing the field gives 0 even though the Tag still holds the
    // partner picked before.
    q["CustID"] =
        AEDT_Partner->text().trimmed().isEmpty() ? 0 : AEDT_Partner->property("Tag").toLongLong();
    q["isEnd"] = "0";
    q["sDate"] = core::DateToText(ADT_S->date()).toStdString();
    q["eDate"] = core::DateEditChecked(ADT_E) ? core::DateToText(ADT_E->date()).toStdString() : "";
    q["DateType"] = kDateFields[kind == 0 ? 0 : kind == 1 ? 1 : 2];
    // The second code of each pair is the one FillRows treats as a return, so a change here must
    // be repeated in returnKind there.
    q["tblType"] = sales_ ? "10004,10019" : "10001,10018";
    return q;
}

bool TFFOrderList::Query() {
    // FillRows addresses cells by column name, so the columns must be there even when a search
    // runs before ACreate has built them.
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildColumns();
    const Json q = QueryObject();
    std::string answer;
    const std::string text = wire::DumpCompact(q);
    if (!(sales_ ? core::GetSellTtlData(text, answer) : core::GetOdreTtlData(text, answer)))
        return false;
    Json rows;
    // Parsed here only as a check; FillRows parses the text again. A failed request or an
    // unreadable answer thus leaves both the shown rows and qQryWhere as they were.
    if (!core::ParseJsonArray(QString::fromStdString(answer), rows))
        return false;
    qQryWhere = Json::object();
    qQryWhere["上左"] = core::JsonRecsToObj({core::MakeJsonRec(
        sales_ ? QStringLiteral("客户") : QStringLiteral("供应商"), AEDT_Partner->text())});
    // The dates come from the request and not from the controls, so an unticked end date appears
    // as empty text here too.
    qQryWhere["上右"] = core::JsonRecsToObj(
        {core::MakeJsonRec(ATB_DateType->text(), QString::fromStdString(q["sDate"])),
         core::MakeJsonRec(QStringLiteral("至"), QString::fromStdString(q["eDate"]))});
    return FillRows(QString::fromStdString(answer));
}

// Replaces the grid rows with the orders of the reply. The reply is checked before BeginUpdate, so
// the early return cannot leave the grid in an open update. An empty array is valid and gives an
// empty list.
bool TFFOrderList::FillRows(const QString& answer) {
    Json rows;
    if (!core::ParseJsonArray(answer, rows) || !rows.is_array())
        return false;
    // This remembers a row position, not an order. If row 5 was current and the new list ends at
    // row 3, the selection is not restored.
    const int keep = ASG_Tp->CurrentRow();
    ASG_Tp->BeginUpdate();
    // Row colours belong to the previous orders; without this a red return row could pass its
    // colour to a different order.
    ASG_Tp->ClearRowColors();
    ResetDataRows(int(rows.size()), false);
    const int first = ASG_Tp->FirstDataRow();
    const int returnKind = sales_ ? 10019 : 10018;
    int row = first;
    for (const Json& e : rows) {
        auto t = [&](const char* k) { return core::JsonMemberText(e, QString::fromLatin1(k)); };
        SetCells(QStringLiteral("A"), row, QString::number(row - first + 1));
        // First every member is written as plain formatted text under its own name. The cells set
        // below overwrite some of these, so they have to come after this loop.
        if (e.is_object())
            for (auto it = e.begin(); it != e.end(); ++it)
                SetCells(QString::fromStdString(it.key()), row,
                         core::GridPlainText(core::FormatCellText(core::JsonText(it.value()))));
        const bool audited = t("o_auditing") == QLatin1String("1");
        const bool sent = sales_ && t("o_issend") == QLatin1String("1");
        QString links = GetHtmlBtn(core::htEdit) + GetHtmlBtn(core::htCopy);
        // The delete link is left out for audited orders, and on the sales list also for those
        // with o_issend 1. The purchase list ignores o_issend.
        if (!audited && !sent)
            links += GetHtmlBtn(core::htDel);
        SetCells(QStringLiteral("B"), row, SetPAlg(links, t("o_UserID")));
        SetCells(QStringLiteral("o_auditing"), row, audited ? Picture("sh") : QString());
        // On the sales list a row with o_recode 10019 gets the picture and the red colour, and one
        // with 10004 shows the plain word.
        const bool isReturn = t("o_recode").toInt() == returnKind;
        SetCells(QStringLiteral("o_isimport"), row,
                 isReturn ? Picture("th")
                          : (sales_ ? QStringLiteral("销售") : QStringLiteral("进货")));
        if (isReturn)
            ASG_Tp->SetRowColor(row, QColor(), QColor(Qt::red));
        // The two placeholder dates stand for no date and are shown as an empty cell.
        const QString dh = t("o_dh_date");
        SetCells(QStringLiteral("o_dh_date"), row,
                 dh == QLatin1String("0000-00-00") || dh == QLatin1String("1900-01-01") ? QString()
                                                                                        : dh);
        SetCells(QStringLiteral("o_depotNm"), row,
                 core::GridPlainText(workspace::TFFDocHistoryList::TrimCommas(t("o_depotNm"))));
        // "id code" pairs: one link per stock document.
        SetCells(QStringLiteral("o_tostrg_cd"), row,
                 core::HtmlLines(t("o_tostrg_cd"), QStringLiteral(","), QLatin1Char(' '), -1));
        // Written again from the raw member because the loop above sent it through FormatCellText,
        // and the row actions need the id exactly as it came.
        SetCells(QStringLiteral("o_ID"), row, t("o_ID"));
        ASG_Tp->FitRowHeight(row);
        ++row;
    }
    ASG_Tp->EndUpdate();
    if (keep >= first && keep <= ASG_Tp->LastDataRow())
        ASG_Tp->SetCurrentRow(keep);
    SetGridPageAll(1, 1);
    setStateTxt(Word());
    return true;
}

// Opens the order of a grid row, with type telling the order screen what to do. Copying order 57
// passes {ID:57,type:"cp"}. A row without an id is only selected.
void TFFOrderList::OpenOrder(int row, const char* type) {
    ASG_Tp->SetCurrentRow(row);
    const QString id = GetCells(QStringLiteral("o_ID"), row);
    if (id.isEmpty())
        return;
    core::SessionHost().OpenMenuItem(
        sales_ ? core::mtSell : core::mtOdre,
        QStringLiteral("{ID:%1,type:\"%2\"}").arg(id, QLatin1String(type)));
}

void TFFOrderList::edtOneRow(int aRow) {
    OpenOrder(aRow, "edt");
}

void TFFOrderList::cpOneRow(int aRow) {
    OpenOrder(aRow, "cp");
}

// Both kinds of order are deleted through the same service call. The row leaves the grid only
// after that call succeeds, so a refusal or a failure keeps it visible, and the list is not
// queried again.
void TFFOrderList::delOneRow(int aRow) {
    ASG_Tp->SetCurrentRow(aRow);
    const QString id = GetCells(QStringLiteral("o_ID"), aRow);
    if (id.isEmpty() || !core::ShowAskMess(this, QStringLiteral("确认要删除该订单吗？")))
        return;
    std::string answer;
    if (!core::DelOdre(id.toStdString(), answer))
        return;
    delGridRow(aRow);
    setStateTxt(Word());
}

void TFFOrderList::StockLinkClicked(int row, int col, const QString& href) {
    // The signal comes for links in any column, so the action links in B must be turned away here.
    // The href of a stock link is the document's id and goes into the parameter unchanged.
    if (col != GetFildColIdx(QStringLiteral("o_tostrg_cd")) || href.isEmpty())
        return;
    ASG_Tp->SetCurrentRow(row);
    core::SessionHost().OpenMenuItem(sales_ ? core::mtStrgWn : core::mtStrgUp,
                                     QStringLiteral("{ID:%1,type:\"edt\"}").arg(href));
}

bool TFFOrderList::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == ADT_E && core::IsEnterKeyPress(ev)) {
        Query();
        // Returning true ends the handling of this key press; all other events go on to the base
        // class.
        return true;
    }
    return TFFBaseGrid::eventFilter(obj, ev);
}

} // namespace trade
