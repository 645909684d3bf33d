/*
 * Runs a stock count: it queries the book stock, takes counted quantities or serial and batch
 * lists, saves them as one record and turns the differences into a gain or a loss document.
 * UpdateGridData fetches rows and ReadGridData fills the grid, both for a query and for the reply
 * of a save. The grid cells are the working data, hidden columns included; saving and document
 * building read them back. qAID names the stored record, qDeptcd its warehouse, qChanged marks
 * unsaved counts and qReadOnly a record that already has a document. MakeDocument saves pending
 * counts before it reads the rows.
 */
#include "TFFTakeStock.h"

#include "TFIMEIListPD.h"
#include "TFShelListPD.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "core/util/TMenuType.h"
#include "core/util/UColumnDef.h"
#include "core/util/UControlFun.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "platform/QuilloGrid.h"
#include "platform/grid/GridEditors.h"
#include "wire/Json.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace inventory {

namespace {

const QString kCounted = QStringLiteral("S_Qty");
const QString kDiff = QStringLiteral("I_YK");
const QString kSerials = QStringLiteral("序列号");
const QString kBatches = QStringLiteral("保质期");
// Asked wherever a count in progress would be lost: on loading a record, on a new query and on a
// restart.
const QString kUnchanged = QStringLiteral("确定要放弃本次修改，重新查询数据吗？");

// Cells that hold numbers as the service sends them; every other key is shown as it stands.
bool IsNumberKey(const QString& key) {
    return key == QLatin1String("I_Qty") || key == QLatin1String("S_Qty") ||
           key == QLatin1String("I_YK") || key == QLatin1String("Price") ||
           key == QLatin1String("I_Amount");
}

// A gain and a loss list as coloured lines, the gain first.
QString ColouredLists(const QString& gain, const QString& loss) {
    // The list is escaped before the markup is added, so characters such as < in a code show as
    // text and cannot break the cell's HTML.
    const QString g = core::HtmlColorLines(gain.toHtmlEscaped(), QStringLiteral("#0080C0"),
                                           QStringLiteral("+"), QString(), QStringLiteral(","));
    const QString l = core::HtmlColorLines(loss.toHtmlEscaped(), QStringLiteral("#FF0000"),
                                           QStringLiteral("-"), QString(), QStringLiteral(","));
    // The line break is placed just between two filled lists; with one side empty, the other is
    // returned alone.
    if (g.isEmpty() || l.isEmpty())
        return g + l;
    return g + QStringLiteral("<BR>") + l;
}

// The summary of a serial or batch count shown as HTML (it holds line breaks).
QString SummaryCell(const QString& text) {
    return text.isEmpty() ? text : QStringLiteral("<FONT>") + text + QStringLiteral("</FONT>");
}

// Undoes SummaryCell before a save. The opening tag has 6 characters and the closing one 7, hence
// 13: a cell of 15 characters, <FONT>ab</FONT>, gives mid(6, 2), which is "ab". Plain numbers pass
// through unchanged.
QString SummaryText(const QString& cell) {
    if (cell.startsWith(QLatin1String("<FONT>")) && cell.endsWith(QLatin1String("</FONT>")))
        return cell.mid(6, cell.size() - 13);
    return cell;
}

} // namespace

// Returns a reference to one shared, changeable pair of functions, so a caller can replace the
// dialogs for the whole process. CountLine treats an empty entry like a cancelled dialog.
CountDialogs& TakeStockCountDialogs() {
    static CountDialogs d{&ShowIMEIListPD, &ShowShelListPD};
    return d;
}

TFFTakeStock::TFFTakeStock(QWidget* parent) : TFFBaseGrid(parent) {
    setObjectName(QStringLiteral("TFFTakeStock"));
    CAL_4->setText(QStringLiteral("库存盘点"));
    APNL_5Cpt->setText(QStringLiteral("库存盘点列表"));
    QHBoxLayout* bar = FilterLayout();
    QWidget* p = APNL_4;
    ADT_S = NewDateEdit("ADT_S");
    AddField(QStringLiteral("日期"), ADT_S);
    ACB_Depot = new QComboBox(p);
    ACB_Depot->setObjectName(QStringLiteral("ACB_Depot"));
    ACB_Depot->setEditable(true);
    ACB_Depot->setMinimumWidth(120);
    AddField(QStringLiteral("仓库"), ACB_Depot);
    AEDT_Cmmdt = AddPickFilter(QStringLiteral("AEDT_Cmmdt"), QStringLiteral("商品"),
                               QStringLiteral("商品编号/缩写/规格"));
    AMB_Supp = core::NamedToolButton("AMB_Supp", QStringLiteral("…"), p);
    bar->addWidget(AMB_Supp);
    connect(AMB_Supp, &QToolButton::clicked, this, [this] { CmmdeSelClick(AEDT_Cmmdt); });
    ACB_Type = new QComboBox(p);
    ACB_Type->setObjectName(QStringLiteral("ACB_Type"));
    AddField(QStringLiteral("类别"), ACB_Type);
    ATB_btn2 = core::NamedToolButton("ATB_btn2", QStringLiteral("查询库存"), p);
    bar->addWidget(ATB_btn2);
    AMB_1 = core::NamedToolButton("AMB_1", QStringLiteral("表格核算方式说明"), p);
    bar->addWidget(AMB_1);
    bar->addStretch();
    // Lets eventFilter see the Enter key in the warehouse box and start the query from there.
    ACB_Depot->installEventFilter(this);

    APNL_3 = new QWidget(this);
    APNL_3->setObjectName(QStringLiteral("APNL_3"));
    auto* act = new QHBoxLayout(APNL_3);
    act->setContentsMargins(0, 0, 0, 0);
    lbl2 = new QLabel(APNL_3);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    lbl2->setStyleSheet(QStringLiteral("color: gray; font-style: italic;"));
    lbl2->setVisible(false);
    ATB_1 = core::NamedToolButton("ATB_1", QStringLiteral("保存盘点单"), APNL_3);
    ATB_4 = core::NamedToolButton("ATB_4", QStringLiteral("生成盘盈单"), APNL_3);
    ATB_5 = core::NamedToolButton("ATB_5", QStringLiteral("生成盘亏单"), APNL_3);
    ATB_6 = core::NamedToolButton("ATB_6", QStringLiteral("重新搜索"), APNL_3);
    ATB_2 = core::NamedToolButton("ATB_2", QStringLiteral("打印单据"), APNL_3);
    auto* printMenu = new QMenu(ATB_2);
    printMenu->setObjectName(QStringLiteral("APM_PL"));
    printMenu->addAction(QStringLiteral("打印预览"), this, [this] { PrintViewClick(); });
    printMenu->addAction(QStringLiteral("打印设置"));
    printMenu->addAction(QStringLiteral("套打设置"));
    ATB_2->setMenu(printMenu);
    // In this mode a click on the button itself prints, and just its arrow opens the menu.
    ATB_2->setPopupMode(QToolButton::MenuButtonPopup);
    act->addWidget(lbl2);
    for (QToolButton* b : {ATB_1, ATB_4, ATB_5, ATB_6, ATB_2})
        act->addWidget(b);
    ButtonLayout()->addWidget(APNL_3);

    connect(ATB_btn2, &QToolButton::clicked, this, [this] { UpdateGridData(); });
    connect(AMB_1, &QToolButton::clicked, this, [this] { ShowHelp(); });
    connect(ATB_1, &QToolButton::clicked, this, [this] { SaveTakeStockData(); });
    connect(ATB_4, &QToolButton::clicked, this, [this] { MakeDocument(true); });
    connect(ATB_5, &QToolButton::clicked, this, [this] { MakeDocument(false); });
    connect(ATB_6, &QToolButton::clicked, this, [this] { Research(); });
    connect(ATB_2, &QToolButton::clicked, this, [this] { PrintClick(); });

    editors_ = new platform::GridEditors(ASG_Tp);
    // CellEditable is the one rule for what may be changed; EditorOf asks it again before it
    // offers an editor.
    ASG_Tp->SetEditableTest([this](int c, int r) { return CellEditable(c, r); });
    editors_->SetEditorProvider([this](int c, int r) { return EditorOf(c, r); });
    editors_->SetStyleProvider([this](int c, int r) { return StyleOf(c, r); });
    editors_->SetKeyHook([this](int c, int r, QKeyEvent* ev, platform::GridEditorKind) {
        return GridKey(c, r, ev);
    });
    connect(editors_, &platform::GridEditors::editChanged, this,
            [this](int c, int r, const QString& t) { EditChanged(c, r, t); });
    connect(editors_, &platform::GridEditors::editDone, this,
            [this](int c, int r) { EditDone(c, r); });
    // EditorOf gives a button to tracked lines alone, so this signal leads to the serial or batch
    // dialog.
    connect(editors_, &platform::GridEditors::buttonClicked, this,
            [this](int, int r) { CountLine(r); });
    // Ticking or clearing a line changes what SaveTakeStockData would send, so it counts as an
    // unsaved change even when no quantity was edited.
    connect(ASG_Tp, &platform::QuilloGrid::checkBoxClicked, this, [this](int col, int, bool) {
        if (col == 1)
            MarkChanged(true);
    });
}

// The first two columns must stay at positions 0 and 1, because the row number and the check box
// are addressed by index elsewhere. The other cells are found by key, and the keys match the
// member names of the service's rows. The hidden columns carry ids, flags and code lists that
// saving needs, so none can be dropped just because it is not seen.
void TFFTakeStock::ReadHeadData() {
    using A = core::ColAlign;
    static const core::ColumnSpec defs[] = {
        {"A", "序", 30, A::Center, false},           {"B", "选", 30, A::Center, false},
        {"DeptNm", "仓库", 100, A::Center, false},   {"C_PM", "商品名称", 200, A::Left, false},
        {"c_spec", "规格", 100, A::Center, false},   {"JXGL", "精细管理", 100, A::Center, false},
        {"I_Qty", "库存数量", 88, A::Right, false},  {"c_UnitsBase", "单位", 45, A::Center, false},
        {"S_Qty", "实际数量", 100, A::Right, false}, {"I_YK", "盘盈亏数量", 140, A::Right, false},
        {"序列号", "序列号", 120, A::Left, true},    {"保质期", "生产日期", 150, A::Left, true},
        {"YIMEI", "YIMEI", 0, A::Right, true},       {"YShel", "YShel", 0, A::Right, true},
        {"KIMEI", "KIMEI", 0, A::Right, true},       {"KShel", "KShel", 0, A::Right, true},
        {"c_Shel", "c_Shel", 0, A::Right, true},     {"c_isIMEI", "c_isIMEI", 0, A::Right, true},
        {"c_isShel", "c_isShel", 0, A::Right, true}, {"c_isUnt", "c_isUnt", 0, A::Right, true},
        {"c_Units", "c_Units", 0, A::Right, true},   {"c_UnitsB", "c_UnitsB", 0, A::Right, true},
        {"I_Deptcd", "DID", 0, A::Center, true},     {"c_ID", "c_ID", 0, A::Center, true},
        {"TSE_ID", "TSE_ID", 0, A::Center, true},    {"Price", "Price", 0, A::Center, true},
    };
    dataCol_H = Json::object();
    dataCol_H["ColH"] = core::ColumnDefs(defs);
    GridHeadCpt_N(0);
    editors_->ApplyStyle();
}

// Selects the first warehouse if there is one. The blank category is appended last and selected,
// so a query starts without a category filter.
void TFFTakeStock::FillFilterCombos() {
    readDepot(ACB_Depot, false);
    ACB_Depot->setCurrentIndex(ACB_Depot->count() > 0 ? 0 : -1);
    core::FillTypeSelect(ACB_Type, true);
    core::ComboAddItem(ACB_Type, QString(), QString());
    ACB_Type->setCurrentIndex(ACB_Type->count() - 1);
}

// The combos and columns have to be ready before AReadData, which may query at once for a stored
// record. The action bar is hidden before that call too, because a successful load shows it again.
void TFFTakeStock::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    ACHK_FY->setChecked(false);
    ACHK_FY->setVisible(false);
    APNL_Bttm->setVisible(false);
    ADT_S->setDate(AccountToday());
    FillFilterCombos();
    ReadHeadData();
    ShowActionBar(false);
    AReadData(sJson);
}

// Opens a stored record when the text holds an ID above 0; any other text leaves the form as it
// is.
void TFFTakeStock::AReadData(const QString& sJson) {
    const wire::ParseResult r = wire::ParseLenient(sJson.toStdString());
    if (!r.ok || !r.value.is_object())
        return;
    const qint64 id = core::JsonMemberText(r.value, QStringLiteral("ID")).toLongLong();
    if (id <= 0)
        return;
    if (!MayDropCounts(kUnchanged))
        return;
    qAID = QString::number(id);
    // While this flag is set, UpdateGridData keeps qAID and asks nothing, since the question was
    // already put above. It must be cleared afterwards, or a later user query would reload this
    // record.
    qSysRead = true;
    UpdateGridData();
    qSysRead = false;
}

bool TFFTakeStock::AClose() {
    TFFBaseGrid::AClose();
    return true;
}

// Text that is no number becomes 0, which QueryObject sends as no item filter.
void TFFTakeStock::TipCmmdtReturn(const QString& sVal) {
    AEDT_Cmmdt->setProperty("Tag", sVal.toLongLong());
}

// Returns true at once when nothing is unsaved; otherwise the user's answer decides.
bool TFFTakeStock::MayDropCounts(const QString& question) {
    if (!qChanged)
        return true;
    return core::ShowAskMess(this, question);
}

// An unset item or category travels as an empty string, while TSEID is a number and is 0 for a new
// count. The item's Tag is used only while its box holds text, so erasing the text removes the
// filter although the Tag remains.
Json TFFTakeStock::QueryObject() const {
    Json q = Json::object();
    const qint64 cid =
        AEDT_Cmmdt->text().trimmed().isEmpty() ? 0 : AEDT_Cmmdt->property("Tag").toLongLong();
    q["CmmdtID"] = cid > 0 ? std::to_string(cid) : std::string();
    q["SDate"] = ADT_S->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    const QString type = core::ComboSelValue(ACB_Type);
    q["CmmType"] = type.isEmpty() ? std::string() : core::QuoteCommaList(type).toStdString();
    q["DepotID"] = core::ComboSelValue(ACB_Depot).toStdString();
    q["TSEID"] = qAID.trimmed().toLongLong();
    return q;
}

// Serves both the user's query and the loading of a record, told apart by qSysRead. Returns false
// when the user declines, the warehouse input is refused or the service call fails.
bool TFFTakeStock::UpdateGridData() {
    // Commits an open edit first, so that its change is already in qChanged when the question
    // below is decided.
    editors_->CloseEditor(true);
    if (!qSysRead) {
        if (qAID.toLongLong() > 0) {
            if (!core::ShowAskMess(this, QStringLiteral("真的要重新进行库存盘点吗？")))
                return false;
        } else if (!MayDropCounts(kUnchanged)) {
            return false;
        }
        if (core::CheckComboInput(this, ACB_Depot))
            return false;
        // A user query starts a new count. Without this, QueryObject would send the old id and the
        // stored record would come back instead of fresh stock.
        qAID.clear();
    }
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        ReadHeadData();
    const Json q = QueryObject();
    std::string answer;
    if (!core::TakeStock(wire::DumpCompact(q), answer))
        return false;
    // ReadGridData only ever shows these two columns, so they are hidden before each query;
    // otherwise they would stay visible after a result with no tracked lines.
    SetColHide(kSerials, true);
    SetColHide(kBatches, true);
    // Remembers the warehouse the rows were queried for. Saving and document building use this
    // value, not the box.
    qDeptcd = core::ComboSelValue(ACB_Depot);
    ReadGridData(QString::fromStdString(answer));
    // Built after ReadGridData, because loading a stored record can switch the warehouse box and
    // the printed conditions should name the record's warehouse.
    qQryWhere = Json::object();
    qQryWhere["上左"] =
        core::JsonRecsToObj({core::MakeJsonRec(QStringLiteral("仓库"), ACB_Depot->currentText()),
                             core::MakeJsonRec(QStringLiteral("商品"), AEDT_Cmmdt->text())});
    qQryWhere["上右"] = core::JsonRecsToObj(
        {core::MakeJsonRec(QStringLiteral("类别"), ACB_Type->currentText()),
         core::MakeJsonRec(QStringLiteral("日期"), QString::fromStdString(q["SDate"]))});
    return true;
}

bool TFFTakeStock::IsTrackedLine(int row) const {
    return GetCells(QStringLiteral("c_isIMEI"), row) == QLatin1String("1") ||
           GetCells(QStringLiteral("c_isShel"), row) == QLatin1String("1");
}

// Replaces all rows with the reply of a query or a save and resets the state that goes with them.
// A reply that is not an array returns before anything is changed here.
void TFFTakeStock::ReadGridData(const QString& answer) {
    Json rows;
    if (!core::ParseJsonArray(answer, rows) || !rows.is_array())
        return;
    editors_->CloseEditor(false);
    ASG_Tp->BeginUpdate();
    ASG_Tp->RemoveAllCheckBoxes();
    // At least one row is kept. After an empty reply it has no item id and no check box, so
    // editing, saving and document building pass over it.
    ResetDataRows(std::max<int>(1, int(rows.size())));
    const int first = ASG_Tp->FirstDataRow();
    int row = first;
    QString depot;
    for (const Json& e : rows) {
        ASG_Tp->SetCell(0, row, QString::number(row - first + 1));
        ASG_Tp->AddCheckBox(1, row, false);
        if (e.is_object())
            for (auto it = e.begin(); it != e.end(); ++it) {
                const QString key = QString::fromStdString(it.key());
                const QString text = core::JsonText(it.value());
                SetCells(key, row,
                         core::GridPlainText(IsNumberKey(key) ? core::FormatCellText(text) : text));
            }
        // Each row can name the record; the last non-empty ID wins, while the warehouse comes from
        // the first row that has one. After the first save this is how the form learns its new
        // record id.
        const QString id = core::JsonMemberText(e, QStringLiteral("ID"));
        if (!id.isEmpty())
            qAID = id;
        if (depot.isEmpty())
            depot = core::JsonMemberText(e, QStringLiteral("I_Deptcd"));
        const bool imei = GetCells(QStringLiteral("c_isIMEI"), row) == QLatin1String("1");
        const bool shelf = GetCells(QStringLiteral("c_isShel"), row) == QLatin1String("1");
        if (imei || shelf) {
            SetColHide(kSerials, false);
            // A tracked line takes no typed quantity: its cell shows a fixed caption, and the
            // count is made in a dialog opened from it.
            SetCells(kCounted, row, QStringLiteral("选择"));
            SetCells(kSerials, row,
                     ColouredLists(GetCells(QStringLiteral("YIMEI"), row),
                                   GetCells(QStringLiteral("KIMEI"), row)));
            // The summary replaces the text set in the loop above, because it can hold line breaks
            // that must be shown as HTML rather than plain text.
            SetCells(kDiff, row, SummaryCell(core::JsonMemberText(e, QStringLiteral("I_YK"))));
        }
        // An item tracked both ways is treated as a serial item, the same precedence as in
        // CountLine, so its batch cell is left alone.
        if (shelf && !imei) {
            SetColHide(kBatches, false);
            SetCells(kBatches, row,
                     ColouredLists(GetCells(QStringLiteral("YShel"), row),
                                   GetCells(QStringLiteral("KShel"), row)));
        }
        // A line that arrives with a difference is ticked, so saving a loaded record again
        // includes its counted lines.
        ASG_Tp->SetCheckBoxState(1, row, !GetCells(kDiff, row).isEmpty());
        ASG_Tp->FitRowHeight(row);
        ++row;
    }
    ASG_Tp->EndUpdate();
    // A stored record names its warehouse: the box follows, so that a re-save and the
    // documents name the record's warehouse.
    if (qAID.toLongLong() > 0 && !depot.isEmpty()) {
        core::ComboSelectValue(ACB_Depot, depot);
        qDeptcd = depot;
    }
    qChanged = false;
    qReadOnly = false;
    if (qAID.toLongLong() > 0) {
        std::string head;
        if (core::GetTakeStockRow(qAID.toStdString(), head)) {
            const wire::ParseResult h = wire::ParseLenient(head);
            if (h.ok && h.value.is_object())
                qReadOnly =
                    core::JsonMemberText(h.value, QStringLiteral("TS_YID")).toLongLong() > 0 ||
                    core::JsonMemberText(h.value, QStringLiteral("TS_KID")).toLongLong() > 0;
        }
    }
    ApplyReadOnly();
    ShowActionBar(true);
    CheckDataK();
    setStateTxt(QStringLiteral("库存商品"));
}

void TFFTakeStock::ApplyReadOnly() {
    ATB_1->setEnabled(!qReadOnly);
}

// Rows without an item id are placeholders and stay closed. In a real row just the check box and
// the counted quantity can be changed, and neither in a read-only record.
bool TFFTakeStock::CellEditable(int col, int row) const {
    if (qReadOnly || !ASG_Tp->IsDataRow(row) || GetCells(QStringLiteral("c_ID"), row).isEmpty())
        return false;
    return (col == 1 && ASG_Tp->HasCheckBox(1, row)) || col == GetFildColIdx(kCounted);
}

// A default choice is returned for cells that cannot be edited. Tracked lines get a button, the
// others a number field limited to kQtyRange.
platform::GridEditorChoice TFFTakeStock::EditorOf(int col, int row) const {
    platform::GridEditorChoice e;
    if (col != GetFildColIdx(kCounted) || !CellEditable(col, row))
        return e;
    if (IsTrackedLine(row)) {
        e.kind = platform::GridEditorKind::Button;
    } else {
        e.kind = platform::GridEditorKind::Number;
        e.range = platform::kQtyRange;
    }
    return e;
}

platform::GridCellStyle TFFTakeStock::StyleOf(int col, int row) const {
    platform::GridCellStyle st;
    if (!ASG_Tp->IsDataRow(row))
        return st;
    if (col == GetFildColIdx(kCounted))
        st.background = QColor(255, 255, 230);
    if (col == GetFildColIdx(kDiff) && core::TextToDouble(GetCells(kDiff, row)) < 0)
        st.text = QColor(Qt::red);
    return st;
}

// Follows the text while it is being typed, so the tick shows at once; the difference is worked
// out later in EditDone.
void TFFTakeStock::EditChanged(int col, int row, const QString& text) {
    if (col != GetFildColIdx(kCounted) || IsTrackedLine(row))
        return;
    ASG_Tp->SetCheckBoxState(1, row, !text.trimmed().isEmpty());
}

// Works out the difference as counted minus book quantity: 7 counted against 10 in stock gives -3,
// which StyleOf paints red. An emptied cell clears both the difference and the tick, so the line
// counts as not counted rather than as zero.
void TFFTakeStock::EditDone(int col, int row) {
    if (col != GetFildColIdx(kCounted) || IsTrackedLine(row) || !ASG_Tp->IsDataRow(row))
        return;
    const QString counted = GetCells(kCounted, row).trimmed();
    ASG_Tp->SetCheckBoxState(1, row, !counted.isEmpty());
    const QString before = GetCells(kDiff, row);
    const QString diff =
        counted.isEmpty() ? QString()
                          : core::FloatToTextMaxBlank(
                                10, core::TextToDouble(counted) -
                                        core::TextToDouble(GetCells(QStringLiteral("I_Qty"), row)));
    SetCells(kDiff, row, diff);
    // Leaving a cell without a new result is no change, so walking through the rows with Enter
    // does not raise the discard question.
    if (diff != before)
        MarkChanged(true);
}

// Makes Enter and Tab move down the counted column, for entering one quantity after another.
// Returning true consumes the key; false leaves it to the grid.
bool TFFTakeStock::GridKey(int col, int row, QKeyEvent* ev) {
    if (ev->type() != QEvent::KeyPress || col != GetFildColIdx(kCounted))
        return false;
    const int k = ev->key();
    if (k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Tab)
        return false;
    // On a tracked line the key must reach the button, otherwise the dialog could not be opened
    // from the keyboard.
    if (editors_->IsEditing() && editors_->EditKind() == platform::GridEditorKind::Button)
        return false;
    const int next = row + 1;
    // Below the last item the edit is committed and closed instead of moving on to a placeholder
    // row.
    if (next <= ASG_Tp->LastDataRow() && !GetCells(QStringLiteral("c_ID"), next).isEmpty())
        editors_->EditCell(col, next);
    else
        editors_->CloseEditor(true);
    return true;
}

// Counts a tracked line in a dialog. The hidden lists of the row go in through data, the dialog
// changes that object, and the cells are written back only after it was accepted. Returns false
// for an untracked or locked line and for a cancelled dialog.
bool TFFTakeStock::CountLine(int row) {
    const QString cid = GetCells(QStringLiteral("c_ID"), row);
    if (cid.isEmpty() || qReadOnly)
        return false;
    const bool imei = GetCells(QStringLiteral("c_isIMEI"), row) == QLatin1String("1");
    const bool shelf = GetCells(QStringLiteral("c_isShel"), row) == QLatin1String("1");
    if (!imei && !shelf)
        return false;
    auto cell = [&](const char* f) { return GetCells(QString::fromLatin1(f), row).toStdString(); };
    Json data = {{"CID", cid.toStdString()},
                 {"DID", cell("I_Deptcd")},
                 {"ADDVle", cell("YIMEI")},
                 {"ADDBVle", cell("YShel")},
                 {"ADDNUM", 0},
                 {"ADDCpt", ""},
                 {"ADDBCpt", ""},
                 {"RDCVle", cell("KIMEI")},
                 {"RDCBVle", cell("KShel")},
                 {"RDCNUM", 0},
                 {"RDCCpt", ""},
                 {"RDCBCpt", ""},
                 {"Price", cell("Price")}};
    // Serial tracking takes precedence when a line has both flags.
    const CountDialog& dlg =
        imei ? TakeStockCountDialogs().serials : TakeStockCountDialogs().batches;
    editors_->CloseEditor(false);
    if (!dlg || !dlg(this, data)) {
        // After a cancel the tick is set again from the difference that is still in the row, so an
        // earlier count stays selected.
        ASG_Tp->SetCheckBoxState(1, row, !GetCells(kDiff, row).isEmpty());
        return false;
    }
    auto text = [&](const char* k) { return core::JsonMemberText(data, QString::fromLatin1(k)); };
    const QString unit = GetCells(QStringLiteral("c_UnitsBase"), row);
    QString summary;
    // Only non-zero sides enter the summary. A gain of 2 and no loss gives one line with 2 and the
    // unit; with both, a line break separates them.
    if (core::TextToDouble(text("ADDNUM")) != 0)
        summary = QStringLiteral("盘盈：") + text("ADDNUM") + unit + QStringLiteral("；");
    if (core::TextToDouble(text("RDCNUM")) != 0)
        summary += (summary.isEmpty() ? QString() : QStringLiteral("<Br>")) +
                   QStringLiteral("盘亏：") + text("RDCNUM") + unit + QStringLiteral("；");
    auto joined = [](const QString& a, const QString& b) {
        return a.isEmpty() ? b : (b.isEmpty() ? a : a + QStringLiteral("<Br>") + b);
    };
    SetCells(kDiff, row, SummaryCell(summary));
    SetCells(kSerials, row, joined(text("ADDCpt"), text("RDCCpt")));
    SetCells(QStringLiteral("YIMEI"), row, text("ADDVle"));
    SetCells(QStringLiteral("KIMEI"), row, text("RDCVle"));
    if (imei) {
        // The pair lists are emptied for serial items, since GetYKRowData would otherwise take
        // quantities from them instead of 1 per serial.
        SetCells(QStringLiteral("YShel"), row, QString());
        SetCells(QStringLiteral("KShel"), row, QString());
        SetCells(QStringLiteral("Price"), row, text("Price"));
    } else {
        SetColHide(kBatches, false);
        SetCells(kBatches, row, joined(text("ADDBCpt"), text("RDCBCpt")));
        SetCells(QStringLiteral("YShel"), row, text("ADDBVle"));
        SetCells(QStringLiteral("KShel"), row, text("RDCBVle"));
    }
    SetColHide(kSerials, false);
    ASG_Tp->FitRowHeight(row);
    // An accepted dialog without gain or loss unticks the line, and the save then leaves it out.
    ASG_Tp->SetCheckBoxState(1, row, !summary.isEmpty());
    MarkChanged(true);
    return true;
}

// Sends the ticked lines as one record and refills the grid from the reply, which also clears
// qChanged and brings the ids the service assigned. Returns false for a locked record, for no
// usable line and for a failed call; the entered counts stay in the grid then.
bool TFFTakeStock::SaveTakeStockData() {
    editors_->CloseEditor(true);
    if (qReadOnly) {
        core::ShowInfoMess(this, QStringLiteral("该盘点单已经生成了盈亏单据，不能再修改！"));
        return false;
    }
    Json lines = Json::array();
    const qint64 id = qAID.trimmed().toLongLong();
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r) {
        // A line needs a tick, a difference and an item id together. Unticking a counted line is
        // therefore the way to keep it out of the record.
        if (!ASG_Tp->HasCheckBox(1, r) || !ASG_Tp->CheckBoxState(1, r) ||
            GetCells(kDiff, r).isEmpty() || GetCells(QStringLiteral("c_ID"), r).isEmpty())
            continue;
        auto s = [&](const char* f) { return GetCells(QString::fromLatin1(f), r); };
        Json o = Json::object();
        o["TSE_SysQty"] = core::TextToDouble(s("I_Qty"));
        o["TSE_SysPrice"] = core::TextToDouble(s("Price"));
        o["TSE_PQty"] = s("S_Qty").toStdString();
        // The display wrapper is removed so that the stored text is the bare summary; ReadGridData
        // adds it again on loading.
        o["TSE_YKQty"] = SummaryText(s("I_YK")).toStdString();
        o["TSE_CID"] = s("c_ID").toLongLong();
        o["TSE_ID"] = s("TSE_ID").toLongLong();
        o["TSE_Deptcd"] = s("I_Deptcd").toLongLong();
        o["TSE_TSID"] = id;
        for (const char* k : {"KIMEI", "KShel", "YIMEI", "YShel"})
            o[std::string("TSE_") + k] = s(k).toStdString();
        lines.push_back(std::move(o));
    }
    if (lines.empty()) {
        core::ShowInfoMess(this, QStringLiteral("请输入盘点数据！"));
        return false;
    }
    const Json payload = {
        {"MainData",
         {{"TS_ID", id},
          {"TS_Date", ADT_S->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString()},
          {"TS_Deptcd", qDeptcd.toLongLong()}}},
        {"SubData", lines}};
    const QString cpt = SaveBtn(ATB_1);
    std::string answer;
    const bool ok = core::SaveTakeStock(wire::DumpCompact(payload), answer);
    // Runs before the result is tested, so the button gets its caption back after a failed save as
    // well.
    HfSaveBtn(ATB_1, cpt);
    if (!ok)
        return false;
    ReadGridData(QString::fromStdString(answer));
    return true;
}

// Stops at the first line that fits and tells the user when there is none. Tracked lines are
// recognised by their code list, because their difference cell holds a summary instead of a
// number.
bool TFFTakeStock::CheckYKData(bool gain) {
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r) {
        if (GetCells(QStringLiteral("c_ID"), r).isEmpty())
            continue;
        const double diff = core::TextToDouble(GetCells(kDiff, r));
        if (gain ? (diff > 0 || !GetCells(QStringLiteral("YIMEI"), r).isEmpty())
                 : (diff < 0 || !GetCells(QStringLiteral("KIMEI"), r).isEmpty()))
            return true;
    }
    core::ShowInfoMess(this, gain ? QStringLiteral("没有要生成的盘盈数据！")
                                  : QStringLiteral("没有要生成的盘亏数据！"));
    return false;
}

// Turns the counted lines into document rows for code 10002 (gain) or 10005 (loss). Lines of the
// other direction are skipped, and each serial or batch entry becomes a row of its own. It reads
// all lines with a matching difference, ticked or not.
bool TFFTakeStock::GetYKRowData(Json& rows, int code) {
    const bool gain = code == 10002;
    rows = Json::array();
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r) {
        auto s = [&](const char* f) { return GetCells(QString::fromLatin1(f), r); };
        const QString codes = gain ? s("YIMEI") : s("KIMEI");
        const QString pairs = gain ? s("YShel") : s("KShel");
        // The sign is turned for a loss so that quantities are positive in both documents: a
        // difference of -3 gives 3 for a loss, and for a gain it stays -3 and the line is skipped.
        // A code list gives 1, the quantity of a single entry.
        double qty = !codes.isEmpty() ? 1 : core::TextToDouble(s("I_YK")) * (gain ? 1 : -1);
        if (qty <= 0 || s("c_ID").isEmpty())
            continue;
        const double price = core::TextToDouble(s("Price"));
        Json base = Json::object();
        base["oe_CmmdtID"] = s("c_ID").toLongLong();
        base["oe_depotCd"] = s("I_Deptcd").toLongLong();
        base["oe_Unit"] = core::DropSpecialChars(s("c_UnitsBase")).toStdString();
        base["oe_Units"] = s("c_Units").toStdString();
        base["oe_SL"] = qty;
        base["oe_BSL"] = qty;
        base["oe_BUnit"] = s("c_UnitsBase").toStdString();
        base["oe_DJ"] = price;
        base["oe_JE"] = qty * price;
        for (const char* k : {"oe_Taxrate", "oe_ESl", "oe_OldSL"})
            base[k] = 0;
        base["oe_Node"] = "";
        base["oe_IsDell"] = "";
        for (const char* k : {"oe_ID", "oe_OldCID", "oe_OldDepotCd"})
            base[k] = 0;
        base["oe_recode"] = code;
        base["oe_depotNM"] = s("DeptNm").toStdString();
        base["oe_CmmdtNM"] = s("C_PM").toStdString();
        base["oe_CmmdtSP"] = s("c_spec").toStdString();
        base["oe_CmmdtSH"] = s("c_Shel").toStdString();
        base["oe_CmIsUnt"] = s("c_isUnt").toStdString();
        base["oe_CmIsShe"] = s("c_isShel").toStdString();
        base["oe_CmIsIme"] = s("c_isIMEI").toStdString();
        base["oe_CUnitsB"] = s("c_UnitsB").toStdString();
        const QStringList entries = CommaEntries(codes);
        const QStringList pairList = CommaEntries(pairs);
        // A line without codes yields one row with the full quantity: 3 pieces at a price of 2
        // give an amount of 6.
        if (entries.isEmpty()) {
            Json o = base;
            o["IMEI"] = "";
            o["Shel"] = "";
            rows.push_back(std::move(o));
            continue;
        }
        // Entries and pairs belong together by position, so both lists must keep their order. An
        // entry without a pair keeps the quantity 1 from the base row.
        for (int i = 0; i < entries.size(); ++i) {
            Json o = base;
            o["IMEI"] = entries[i].toStdString();
            o["Shel"] = "";
            if (i < pairList.size()) {
                const QString pair = pairList[i];
                // A pair is split at its first blank into the batch text and its quantity. "X 5"
                // at a price of 2 sets Shel to X, the quantity to 5 and the amount to 10,
                // replacing the values copied from the base row.
                const int blank = pair.indexOf(QLatin1Char(' '));
                const double n = blank < 0 ? 0 : core::TextToDouble(pair.mid(blank + 1).trimmed());
                o["oe_SL"] = n;
                o["oe_BSL"] = n;
                o["oe_JE"] = price * n;
                o["Shel"] = (blank < 0 ? pair : pair.left(blank)).toStdString();
            }
            rows.push_back(std::move(o));
        }
    }
    if (rows.empty()) {
        core::ShowInfoMess(this, QStringLiteral("一行有效数据都没有录入，转换不了啊！！"));
        return false;
    }
    return true;
}

// Wraps the rows in a document head that is blank apart from type, date, warehouse and the record
// id. TS_ID links the document to this count, so it must be read after the save.
bool TFFTakeStock::GetYKOrderData(Json& data, int code) {
    Json rows;
    if (!GetYKRowData(rows, code))
        return false;
    if (rows.empty()) {
        core::ShowInfoMess(this, QStringLiteral("要有订单货品才算订单哦！"));
        return false;
    }
    Json h = Json::object();
    h["o_ID"] = 0;
    h["o_code"] = "";
    h["o_recode"] = code;
    h["o_supp_cd"] = 0;
    h["o_supp_nm"] = "";
    h["o_yd_date"] = ADT_S->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    h["o_dh_date"] = "";
    h["o_isimport"] = 0;
    h["o_cmmdt"] = "";
    for (const char* k : {"o_dism", "o_disr", "o_disj", "o_amount", "o_deposit", "o_account"})
        h[k] = 0;
    h["o_node"] = "";
    h["o_depotCd"] = qDeptcd.toStdString();
    h["o_depotNm"] = "";
    h["o_auditing"] = 0;
    h["TS_ID"] = qAID.trimmed().toLongLong();
    data = {{"MainData", h}, {"SubData", rows}};
    return true;
}

// Opens a gain or loss document filled from the count. The order matters: check that there is
// something to book, save, make sure the document does not exist yet, then read the rows. Nothing
// is booked here; the opened form receives the data.
bool TFFTakeStock::MakeDocument(bool gain) {
    // Commits the open cell first, so that its quantity is part of both the check and the save.
    editors_->CloseEditor(true);
    if (!CheckYKData(gain))
        return false;
    // The documents must match the saved record: a new or changed count is saved first.
    const QString id = qAID.trimmed().isEmpty() ? QStringLiteral("0") : qAID.trimmed();
    if ((id == QLatin1String("0") || qChanged) && !SaveTakeStockData())
        return false;
    if (qAID.trimmed().toLongLong() > 0) {
        // The head is read from the service again rather than taken from the form, as the document
        // may have been made elsewhere since the record was loaded.
        std::string head;
        if (!core::GetTakeStockRow(qAID.trimmed().toStdString(), head))
            return false;
        const wire::ParseResult h = wire::ParseLenient(head);
        if (h.ok && h.value.is_object()) {
            const char* key = gain ? "TS_YID" : "TS_KID";
            if (core::JsonMemberText(h.value, QString::fromLatin1(key)).toLongLong() > 0) {
                core::ShowInfoMess(this, gain ? QStringLiteral("已经生成了盘盈单，不能重复！")
                                              : QStringLiteral("已经生成了盘亏单，不能重复！"));
                return false;
            }
        }
    }
    Json data;
    if (!GetYKOrderData(data, gain ? 10002 : 10005))
        return false;
    if (!data.is_object()) {
        core::ShowInfoMess(this, QStringLiteral("数据有误，请检查！"));
        return false;
    }
    // The member names outside Data are unquoted, so the receiver needs a lenient parser such as
    // the one AReadData uses.
    core::SessionHost().OpenMenuItem(gain ? core::mtStrgUp : core::mtStrgWn,
                                     QStringLiteral("{ID:0,type:\"TakeStock\",Data:") +
                                         QString::fromStdString(wire::DumpCompact(data)) +
                                         QLatin1Char('}'));
    return true;
}

// Starts over after a question that is asked even when nothing was changed. The open edit is
// dropped, not committed, since its row is about to go.
bool TFFTakeStock::Research() {
    if (!core::ShowAskMess(this, kUnchanged))
        return false;
    editors_->CloseEditor(false);
    ShowActionBar(false);
    ClearGrid();
    // Clearing the id and the flags makes the next query a new count that asks no further question
    // and can be saved.
    qAID.clear();
    qChanged = false;
    qReadOnly = false;
    ApplyReadOnly();
    return true;
}

// Filter bar and action bar replace each other, so the filters cannot be changed while counted
// rows are shown. Focus is set only once the form is visible, as ACreate also calls this during
// setup.
void TFFTakeStock::ShowActionBar(bool show) {
    APNL_4->setVisible(!show);
    APNL_3->setVisible(show);
    if (!show && isVisible())
        AEDT_Cmmdt->setFocus();
}

// Enter in the warehouse box runs the query and is consumed, so the combo box does not handle it
// as well.
bool TFFTakeStock::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == ACB_Depot && core::IsEnterKeyPress(ev)) {
        UpdateGridData();
        return true;
    }
    return TFFBaseGrid::eventFilter(obj, ev);
}

} // namespace inventory
