/*
 * Lists sales-order lines next to the purchase orders made for them, takes a quantity and an
 * amount to buy, and opens a new purchase order with the ticked lines. Query sends the filters and
 * FillRows rebuilds the grid from the answer. A sales line with several purchase orders fills
 * several neighbouring rows with the same oe_ID; ticking, key handling and the hand-over work on
 * the first of them. HandOver passes the ticked lines as menu parameter text, which the purchase
 * order's sell pre-fill reads.
 */
#include "TFFSellToOdres.h"

#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "core/util/TMenuType.h"
#include "core/util/UColumnDef.h"
#include "core/util/UControlFun.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "core/util/UUnits.h"
#include "platform/QuilloGrid.h"
#include "platform/grid/GridEditors.h"
#include "wire/Json.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace trade {

namespace {

// The two input columns. FillRows blanks them, so what they hold was entered or ticked on this
// screen.
const QString kQty = QStringLiteral("InputSl");
const QString kAmount = QStringLiteral("InputJE");
// The quantity still to buy. A line where this cell is empty gets no check box and no editor.
const QString kToBuy = QStringLiteral("s_SumSYCGSL");
// The quantities of a line, in base units from the service, shown in the line's unit.
const char* const kQuantities[] = {"s_SumKCSL", "SumSl",    "s_SumSL",    "s_SumESL",
                                   "SumESl",    "s_SumSSL", "s_SumSYCGSL"};

// Each entry is a title with the first and last column it spans. The spans rely on the column
// order in BuildColumns: a column moved across a border changes its group.
std::vector<workspace::HeadGroup> Groups() {
    return {{QStringLiteral("销售订单"), QStringLiteral("o_code"), QStringLiteral("o_dh_date")},
            {QStringLiteral("进货订单"), QStringLiteral("s_INDate_O"), QStringLiteral("s_SumESL")},
            {QStringLiteral("销售出库数量"), QStringLiteral("SumESl"), QStringLiteral("s_SumSSL")},
            {QStringLiteral("本次采购(请录入数据)"), QStringLiteral("s_SumSYCGSL"),
             QStringLiteral("InputJE")}};
}

} // namespace

// Builds the filter bar, the buttons and the editor hooks. Columns, dates and the tick of the
// filter box come later in ACreate.
TFFSellToOdres::TFFSellToOdres(QWidget* parent) : TFFBaseGrid(parent) {
    setObjectName(QStringLiteral("TFFSellToOdres"));
    CAL_4->setText(QStringLiteral("以销转进订单"));
    APNL_5Cpt->setText(QStringLiteral("以销转进订单列表"));
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    AEDT_Cmmdt = AddPickFilter(QStringLiteral("AEDT_Cmmdt"), QStringLiteral("商品"),
                               QStringLiteral("商品编号/规格/缩写"));
    AMB_Cmmdt = core::NamedToolButton("AMB_Cmmdt", QStringLiteral("…"), p);
    bar->addWidget(AMB_Cmmdt);
    connect(AMB_Cmmdt, &QToolButton::clicked, this, [this] { CmmdeSelClick(AEDT_Cmmdt); });
    AEDT_Code = new QLineEdit(p);
    AEDT_Code->setObjectName(QStringLiteral("AEDT_Code"));
    AddField(QStringLiteral("订单号"), AEDT_Code);
    ADT_S = NewDateEdit("ADT_S");
    AddField(QStringLiteral("日期"), ADT_S);
    ADT_E = NewDateEdit("ADT_E");
    AddField(QStringLiteral("至"), ADT_E);
    ATB_Dates = core::NamedToolButton("ATB_Dates", QStringLiteral("本日"), p);
    BindDatePresets(ATB_Dates, ADT_S, ADT_E);
    bar->addWidget(ATB_Dates);
    ACHK_1->setText(QStringLiteral(" 忽略有足够库存的销售订单"));
    bar->addWidget(ACHK_1);
    ATB_Find = core::NamedToolButton("ATB_Find", QStringLiteral("查询"), p);
    bar->addWidget(ATB_Find);
    bar->addStretch();
    // These three fields send their keys through eventFilter, which leads Enter from one to the
    // next.
    for (QWidget* w : {static_cast<QWidget*>(ADT_S), static_cast<QWidget*>(ADT_E),
                       static_cast<QWidget*>(AEDT_Code)})
        w->installEventFilter(this);

    QHBoxLayout* tools = ButtonLayout();
    ATB_ToOdre = core::NamedToolButton("ATB_ToOdre", QStringLiteral("转进货订单"), this);
    ATB_Print = NewPrintButton("ATB_Print", QStringLiteral("打印"), this);
    ATB_Help = core::NamedToolButton("ATB_Help", QStringLiteral("表格核算方式说明"), this);
    for (QToolButton* b : {ATB_ToOdre, ATB_Print, ATB_Help})
        tools->addWidget(b);

    connect(ATB_Find, &QToolButton::clicked, this, [this] { Query(); });
    connect(ATB_ToOdre, &QToolButton::clicked, this, [this] { HandOver(); });
    connect(ATB_Help, &QToolButton::clicked, this, [this] { ShowHelp(); });
    connect(ASG_Tp, &platform::QuilloGrid::anchorClicked, this, &TFFSellToOdres::LinkClicked);
    connect(ASG_Tp, &platform::QuilloGrid::checkBoxClicked, this,
            [this](int col, int row, bool on) {
                if (col == 1)
                    TickRow(row, on);
            });

    // Must exist before BuildColumns runs, since that ends by calling ApplyStyle on it.
    editors_ = new platform::GridEditors(ASG_Tp);
    ASG_Tp->SetEditableTest([this](int c, int r) { return Editable(c, r); });
    // Editable also accepts column 1, so that its check box can be used; that column must not get
    // a number editor.
    editors_->SetEditorProvider([this](int c, int r) {
        platform::GridEditorChoice e;
        if (Editable(c, r) && c != 1)
            e.kind = platform::GridEditorKind::Number;
        return e;
    });
    // The light yellow marks both input columns in data rows, including lines that cannot be
    // edited. Columns are looked up by name at each call, because the hooks are set before any
    // column exists.
    editors_->SetStyleProvider([this](int c, int r) {
        platform::GridCellStyle st;
        if (ASG_Tp->IsDataRow(r) && (c == GetFildColIdx(kQty) || c == GetFildColIdx(kAmount)))
            st.background = QColor(0xFF, 0xFF, 0xE0);
        return st;
    });
    editors_->SetKeyHook([this](int c, int r, QKeyEvent* ev, platform::GridEditorKind) {
        return GridKey(c, r, ev);
    });
    // Typing a quantity ticks the line; emptying it unticks the line.
    connect(editors_, &platform::GridEditors::editChanged, this,
            [this](int col, int row, const QString& text) {
                if (col != GetFildColIdx(kQty))
                    return;
                // The box sits on the first row of a merged line. Its state is set directly and
                // not through TickRow, which would close the open editor and replace the typed
                // text with the suggested quantity. A text of blanks counts as empty.
                const int top = LineTop(row);
                if (ASG_Tp->HasCheckBox(1, top))
                    ASG_Tp->SetCheckBoxState(1, top, !text.trimmed().isEmpty());
            });
}

// The keys are the member names of the service's answer, which lets FillRows copy values by name.
// The number and the check box must stay columns 0 and 1, as other methods use these indexes
// directly. The id columns at the end are hidden but needed for merging, links and the hand-over.
void TFFSellToOdres::BuildColumns() {
    using A = core::ColAlign;
    static const core::ColumnSpec defs[] = {
        {"A", "序", 30, A::Center, false},
        {"B", "选", 30, A::Center, false},
        {"c_Pm", "商品", 200, A::Left, false},
        {"s_SumKCSL", "库存", 55, A::Right, false},
        {"oe_Unit", "单位", 40, A::Center, false},
        {"o_code", "销订单号", 120, A::Center, false},
        {"SumSl", "销数量", 55, A::Right, false},
        {"o_yd_date", "订单日期", 80, A::Center, false},
        {"o_dh_date", "交货日期", 80, A::Center, false},
        {"s_INDate_O", "进货日期", 80, A::Center, false},
        {"s_Code", "进订单号", 120, A::Center, false},
        {"s_SumSL", "进数量", 55, A::Right, false},
        {"s_SumESL", "入库", 55, A::Right, false},
        {"SumESl", "出库", 55, A::Right, false},
        {"s_SumSSL", "未出", 55, A::Right, false},
        {"s_SumSYCGSL", "待进", 55, A::Right, false},
        {"InputSl", "数量", 65, A::Right, false},
        {"InputJE", "金额", 80, A::Right, false},
        {"oe_CmmdtID", "oe_CmmdtID", 10, A::Center, true},
        {"oe_Units", "oe_Units", 10, A::Center, true},
        {"o_ID", "o_ID", 10, A::Center, true},
        {"oe_ID", "oe_ID", 10, A::Center, true},
        {"TMID", "TMID", 10, A::Center, true},
    };
    dataCol_H = Json::object();
    dataCol_H["ColH"] = core::ColumnDefs(defs);
    GridHeadCpt_N(1);
    MergeHeadGroups(Groups());
    editors_->ApplyStyle();
}

void TFFSellToOdres::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    // One list without pages: the lines of one order stay together.
    ACHK_FY->setChecked(false);
    ACHK_FY->setVisible(false);
    APNL_Bttm->setVisible(false);
    const QDate today = AccountToday();
    // Six days back plus today makes a period of seven days: on the 10th it starts on the 4th.
    ADT_S->setDate(today.addDays(-6));
    ADT_E->setDate(today);
    // QueryObject uses the end date only while this tick is set.
    core::SetDateEditChecked(ADT_E, true);
    ACHK_1->setVisible(true);
    ACHK_1->setChecked(true);
    BuildColumns();
}

// Closing goes ahead whatever the base class returns.
bool TFFSellToOdres::AClose() {
    TFFBaseGrid::AClose();
    return true;
}

// The picked commodity's id is kept as a property of the edit field, where QueryObject finds it.
// Text that is no number gives 0.
void TFFSellToOdres::TipCmmdtReturn(const QString& sVal) {
    AEDT_Cmmdt->setProperty("Tag", sVal.toLongLong());
}

Json TFFSellToOdres::QueryObject() const {
    // Clearing the text drops the commodity filter even though the id of the last pick is still in
    // the property.
    const qint64 cid =
        AEDT_Cmmdt->text().trimmed().isEmpty() ? 0 : AEDT_Cmmdt->property("Tag").toLongLong();
    Json q = Json::object();
    q["CmmdtID"] = core::IntToTextBlank(int(cid)).toStdString();
    q["IsEnd"] = ACHK_1->isChecked() ? 1 : 0;
    q["SDate"] = core::DateToText(ADT_S->date()).toStdString();
    // With the end date unticked the start date is sent twice, so the query covers that single
    // day.
    q["EDate"] = core::DateToText(core::DateEditChecked(ADT_E) ? ADT_E->date() : ADT_S->date())
                     .toStdString();
    q["o_code"] = core::DropSpecialChars(AEDT_Code->text()).toStdString();
    q["DepotID"] = "";
    return q;
}

bool TFFSellToOdres::Query() {
    // Lets Query work when ACreate has not built the columns yet.
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        BuildColumns();
    const Json q = QueryObject();
    std::string answer;
    if (!core::SellToOdre(wire::DumpCompact(q), answer))
        return false;
    // Parsed here as a check only; FillRows parses again. A bad answer returns before qQryWhere
    // and the rows change, so the two keep matching.
    Json rows;
    if (!core::ParseJsonArray(QString::fromStdString(answer), rows))
        return false;
    // The filter texts behind the rows now shown. The dates come from q rather than from the
    // fields, so an unticked end date appears as the start date that was really sent.
    qQryWhere = Json::object();
    qQryWhere["上左"] =
        core::JsonRecsToObj({core::MakeJsonRec(QStringLiteral("商品"), AEDT_Cmmdt->text()),
                             core::MakeJsonRec(QStringLiteral("单号"), AEDT_Code->text())});
    qQryWhere["上右"] = core::JsonRecsToObj(
        {core::MakeJsonRec(QStringLiteral("日期"), QString::fromStdString(q["SDate"])),
         core::MakeJsonRec(QStringLiteral("至"), QString::fromStdString(q["EDate"]))});
    return FillRows(QString::fromStdString(answer));
}

bool TFFSellToOdres::FillRows(const QString& answer) {
    Json rows;
    if (!core::ParseJsonArray(answer, rows) || !rows.is_array())
        return false;
    // An open editor belongs to a row that is about to be replaced, so it goes first.
    editors_->CloseEditor(false);
    ASG_Tp->BeginUpdate();
    // Later steps use HasCheckBox to tell which lines can be bought; a box left from the last
    // answer would make a wrong row count.
    ASG_Tp->RemoveAllCheckBoxes();
    // An empty answer still keeps one data row; its blank cells fail the test in Editable.
    ResetDataRows(std::max<int>(1, int(rows.size())));
    MergeHeadGroups(Groups());
    const int first = ASG_Tp->FirstDataRow();
    int row = first;
    for (const Json& e : rows) {
        auto t = [&](const char* k) { return core::JsonMemberText(e, QString::fromLatin1(k)); };
        ASG_Tp->SetCell(0, row, QString::number(row - first + 1));
        // First every member is copied as plain text. The steps below then overwrite some of these
        // cells, so they have to come after this loop.
        if (e.is_object())
            for (auto it = e.begin(); it != e.end(); ++it)
                SetCells(QString::fromStdString(it.key()), row,
                         core::GridPlainText(core::FormatCellText(core::JsonText(it.value()))));
        const QString unit = t("oe_Unit"), units = t("oe_Units");
        // With 12 pieces to a box, 24 pieces show as 2 and 10 pieces as 0.83. TickRow copies the
        // shown text, so this rounding to two decimals carries over into the quantity to buy.
        for (const char* f : kQuantities)
            SetCells(QString::fromLatin1(f), row,
                     core::FloatToTextMaxBlank(
                         2, core::DivUnitRate(unit, units, core::TextToDouble(t(f)))));
        // A dash instead of a box marks a line with nothing left to buy. Without a box it cannot
        // be ticked and HandOverRows passes over it.
        if (!GetCells(kToBuy, row).isEmpty())
            ASG_Tp->AddCheckBox(1, row, false);
        else
            ASG_Tp->SetCell(1, row, QStringLiteral("-"));
        // The link target is the order's id and the text its number; LinkClicked gets the id back
        // as href.
        SetCells(QStringLiteral("o_code"), row,
                 QStringLiteral("<A href=\"%1\">%2</A>").arg(t("o_ID"), t("o_code")));
        if (!t("s_Code").isEmpty())
            SetCells(QStringLiteral("s_Code"), row,
                     QStringLiteral("<A href=\"%1\">%2</A>").arg(t("TMID"), t("s_Code")));
        // Blanked after the copy above, so a member of the same name in the answer cannot appear
        // as user input.
        SetCells(kQty, row, QString());
        SetCells(kAmount, row, QString());
        ++row;
    }
    ASG_Tp->EndUpdate();
    // One line over its purchase orders: the sales-order cells merge, those of each purchase
    // order stay apart.
    mergeRowS(QStringLiteral("oe_ID"), QString(),
              QStringLiteral("s_INDate_O,s_Code,s_SumSL,s_SumESL"));
    CheckDataK();
    setStateTxt(QStringLiteral("订单"));
    ASG_Tp->setFocus();
    // Typing can start at once, provided the first line has something to buy.
    if (!rows.empty() && Editable(GetFildColIdx(kQty), first))
        editors_->EditCell(GetFildColIdx(kQty), first);
    return true;
}

// Walks up while the row above has the same oe_ID. With ids 7, 7, 8 the second row leads to the
// first and the third stays. This works only as long as the rows of one sales line are neighbours.
int TFFSellToOdres::LineTop(int row) const {
    const int id = GetFildColIdx(QStringLiteral("oe_ID"));
    while (row > ASG_Tp->FirstDataRow() && ASG_Tp->Cell(id, row - 1) == ASG_Tp->Cell(id, row))
        --row;
    return row;
}

// Allows the check box, quantity and amount, and these only on a row with a commodity name and a
// quantity still to buy.
bool TFFSellToOdres::Editable(int col, int row) const {
    if (!ASG_Tp->IsDataRow(row))
        return false;
    if (col != 1 && col != GetFildColIdx(kQty) && col != GetFildColIdx(kAmount))
        return false;
    return !GetCells(QStringLiteral("c_Pm"), row).isEmpty() && !GetCells(kToBuy, row).isEmpty();
}

// Ticking suggests the whole open quantity, replacing what was typed, and opens the editor on it.
// Unticking leaves the quantity in its cell; that does no harm to the hand-over, which goes by the
// box.
void TFFSellToOdres::TickRow(int row, bool on) {
    row = LineTop(row);
    if (!ASG_Tp->HasCheckBox(1, row))
        return;
    // An open editor writes its text back when it closes: close it before the cell changes.
    editors_->CloseEditor(true);
    ASG_Tp->SetCheckBoxState(1, row, on);
    if (!on)
        return;
    SetCells(kQty, row, GetCells(kToBuy, row));
    editors_->EditCell(GetFildColIdx(kQty), row);
}

// Enter and Tab go from quantity to amount and then to the quantity of the next sales line. True
// means the key is used up; other keys and events return false.
bool TFFSellToOdres::GridKey(int col, int row, QKeyEvent* ev) {
    if (ev->type() != QEvent::KeyPress)
        return false;
    const int k = ev->key();
    if (k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Tab)
        return false;
    const int qty = GetFildColIdx(kQty), amount = GetFildColIdx(kAmount);
    // In a merged line the input cells of the first row count, so the moves start from there.
    row = LineTop(row);
    if (col < qty) {
        editors_->EditCell(qty, row);
        return true;
    }
    if (col == qty) {
        editors_->EditCell(amount, row);
        return true;
    }
    if (col == amount) {
        // Rows with the same oe_ID are further purchase orders of this line, so the search runs on
        // to the first different id. If that line has nothing to buy, the editor closes and no
        // later line is tried.
        const int id = GetFildColIdx(QStringLiteral("oe_ID"));
        for (int r = row + 1; r <= ASG_Tp->LastDataRow(); ++r)
            if (ASG_Tp->Cell(id, r) != ASG_Tp->Cell(id, row)) {
                if (Editable(qty, r))
                    editors_->EditCell(qty, r);
                else
                    editors_->CloseEditor(true);
                return true;
            }
        // This was the last line, so there is nowhere to go on to.
        editors_->CloseEditor(true);
        return true;
    }
    return false;
}

Json TFFSellToOdres::HandOverRows() const {
    Json out = Json::array();
    const int id = GetFildColIdx(QStringLiteral("oe_ID"));
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r) {
        // The following rows of a merged line have a box too; without this skip one sales line
        // could be handed over more than once.
        if (r > ASG_Tp->FirstDataRow() && ASG_Tp->Cell(id, r) == ASG_Tp->Cell(id, r - 1))
            continue;
        if (!ASG_Tp->HasCheckBox(1, r) || !ASG_Tp->CheckBoxState(1, r))
            continue;
        auto s = [&](const char* f) { return GetCells(QString::fromLatin1(f), r).toStdString(); };
        Json o = Json::object();
        o["oe_ID"] = s("oe_ID");
        o["oe_CmmdtID"] = s("oe_CmmdtID");
        o["o_ID"] = s("o_ID");
        o["oe_Unit"] = s("oe_Unit");
        o["InputSl"] = core::TextToDouble(GetCells(kQty, r));
        o["InputJE"] = core::TextToDouble(GetCells(kAmount, r));
        o["oe_Units"] = s("oe_Units");
        // The pre-fill carries this type along, and because it is not empty the purchase line
        // records its oe_ID in Sell_OEID.
        o["oe_ToType"] = "10004";
        out.push_back(std::move(o));
    }
    return out;
}

// False when nothing is ticked; the user then gets a message and no screen opens.
bool TFFSellToOdres::HandOver() {
    // A number still in the editor has to reach its cell before the rows are collected.
    editors_->CloseEditor(true);
    const Json rows = HandOverRows();
    if (rows.empty()) {
        core::ShowInfoMess(this,
                           QStringLiteral("选择或输入至少一条销售订单数据后，再转进货订单吧！"));
        return false;
    }
    // The double braces make an object with one member Data. Set into the outer Data member below,
    // it gives the two levels that ReadHandOver and PrefillSell unpack.
    const Json data = {{"Data", rows}};
    core::SessionHost().OpenMenuItem(
        core::mtOdre, QStringLiteral("{ID:0,type:\"sell\",Data:") +
                          QString::fromStdString(wire::DumpCompact(data)) + QLatin1Char('}'));
    return true;
}

// The clicked column decides the target: the sales number opens the sales order, the purchase
// number the purchase order. An empty href does nothing, not even move the current row.
void TFFSellToOdres::LinkClicked(int row, int col, const QString& href) {
    if (href.isEmpty())
        return;
    if (col == GetFildColIdx(QStringLiteral("o_code")))
        core::SessionHost().OpenMenuItem(core::mtSell,
                                         QStringLiteral("{ID:%1,type:\"edt\"}").arg(href));
    else if (col == GetFildColIdx(QStringLiteral("s_Code")))
        core::SessionHost().OpenMenuItem(core::mtOdre,
                                         QStringLiteral("{ID:%1,type:\"edt\"}").arg(href));
    ASG_Tp->SetCurrentRow(row);
}

// Enter leads from start date to end date to order number, and there runs the query. These presses
// end here; all other events go on to the base class.
bool TFFSellToOdres::eventFilter(QObject* obj, QEvent* ev) {
    if (ev->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(ev)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            if (obj == ADT_S) {
                ADT_E->setFocus();
                return true;
            }
            if (obj == ADT_E) {
                AEDT_Code->setFocus();
                return true;
            }
            if (obj == AEDT_Code) {
                Query();
                return true;
            }
        }
    }
    return TFFBaseGrid::eventFilter(obj, ev);
}

} // namespace trade
