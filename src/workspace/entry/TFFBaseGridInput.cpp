/*
 * Runs the entry screen for a document made of goods lines: title bar, document number, line grid,
 * save buttons and a type-ahead list that serves both grid cells and partner edits. The grid asks
 * this class, through callbacks set up in BuildForm, which cells may be edited, with which editor
 * and in which colours, while LineGrid holds the mapping from field names to columns. A commodity
 * reaches a line by list, picker button or scan, each ending in TipGReturn with an id; edits then
 * flow through OnEditDone into SumGridCol, and GetGridDataToJSON turns the lines into rows to
 * save. InputState must be set before UpdateZtAndClear, which derives the locks and colours from
 * it. The number generation counter ties a requested document number to the state that asked for
 * it.
 */
#include "TFFBaseGridInput.h"

#include "EntryParts.h"
#include "workspace/GridLayoutSettings.h"
#include "workspace/GridPictures.h"
#include "workspace/TFMain.h"
#include <platform/Pictures.h>

#include <core/gateway/UServiceOps.h>
#include <core/login/TUserConfig.h>
#include <core/util/MessageSink.h>
#include <core/util/SessionHost.h>
#include <core/util/UPublicFun.h>
#include <core/util/UUnits.h>
#include <wire/Envelope.h>
#include <wire/Json.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

namespace workspace {

using platform::GridEditorChoice;
using platform::GridEditorKind;

// One set of hooks is shared by the whole process and created on first use. The pickers below test
// a hook before they call it, so an unset one makes the action do nothing.
EntryHooks& DocumentEntryHooks() {
    static EntryHooks hooks;
    return hooks;
}

namespace {

using namespace workspace::entry_columns;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Text that is not a number counts as 0, so blank cells can be multiplied and summed without a
// check at each call.
double Num(const QString& s) {
    return core::IsNumberText(s.trimmed()) ? core::TextToDouble(s.trimmed()) : 0.0;
}

// Text that fails the digits test gives 0. toLongLong also gives 0 on overflow, so an overlong run
// of digits ends the same way instead of wrapping round.
qint64 Int(const QString& s) {
    return core::IsDigitsText(s) ? s.toLongLong() : 0;
}

bool IsEnter(int key) {
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The fields a line written from a serial or batch pick takes over from the line it came from.
const QStringList& CopiedFields() {
    // Quantity, amount, serial and O_ID are left out on purpose of this list's use: the callers
    // write quantity and serial for each pick, and a copied O_ID would put the same stored id on
    // two lines.
    static const QStringList f = {kName,   kSpec,       kDepot,   kUnit,    kPrice,
                                  kTax,    kShelf,      "isUnt",  "isShel", "isIMEI",
                                  "isPrp", "prpValues", "dDepot", "Units",  "UnitsB",
                                  "enUnt", "LowPrice",  "C_ID",   "OE_ID"};
    return f;
}

} // namespace

// Pictures are registered before the form is built, because BuildForm already asks for a named
// icon for the refresh button.
TFFBaseGridInput::TFFBaseGridInput(QWidget* parent) : TFFBase(parent) {
    RegisterActionPictures();
    BuildForm();
}

TFFBaseGridInput::~TFFBaseGridInput() = default;

// Creates the widgets first and connects the grid callbacks last, because those callbacks reach
// for lines_, editors_ and the list panel. A widget used by a callback has to exist before that
// final block.
void TFFBaseGridInput::BuildForm() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    auto panel = [this](const char* name, QWidget* parent) {
        auto* w = new QWidget(parent);
        w->setObjectName(QLatin1String(name));
        return w;
    };

    APNL_tip13 = panel("APNL_tip13", this);
    auto* titleLay = new QHBoxLayout(APNL_tip13);
    titleLay->setContentsMargins(8, 2, 8, 2);
    ATB_Left = new QToolButton(APNL_tip13);
    ATB_Left->setObjectName(QStringLiteral("ATB_Left"));
    ATB_Left->setText(QStringLiteral("≡"));
    MakeDocumentTitle(APNL_tip13, QStringLiteral("商品信息"), 3, CAL_4, lbl1);
    titleLay->addWidget(ATB_Left);
    titleLay->addWidget(CAL_4);
    titleLay->addWidget(lbl1);
    titleLay->addStretch(1);
    APNL_tip14 = panel("APNL_tip14", APNL_tip13);
    auto* tbLay = new QHBoxLayout(APNL_tip14);
    tbLay->setContentsMargins(0, 0, 0, 0);
    auto tool = [this](const char* name, const QString& text) {
        auto* b = new QToolButton(APNL_tip14);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        return b;
    };
    ATB_Ls = tool("ATB_Ls", QStringLiteral("历史单据"));
    ATB_Log = tool("ATB_Log", QStringLiteral("操作日志"));
    ATB_1 = tool("ATB_1", QStringLiteral("打印单据"));
    APM_PL = new QMenu(ATB_1);
    APM_PL->setObjectName(QStringLiteral("APM_PL"));
    APM_PL->addAction(QStringLiteral("打印预览"))->setObjectName(QStringLiteral("miPreview"));
    APM_PL->addAction(QStringLiteral("打印设置"))->setObjectName(QStringLiteral("miPrintSet"));
    APM_PL->addSeparator();
    APM_PL->addAction(QStringLiteral("套打设置"))->setObjectName(QStringLiteral("miOverlay"));
    ATB_1->setMenu(APM_PL);
    ATB_1->setPopupMode(QToolButton::MenuButtonPopup);
    tbLay->addWidget(ATB_Ls);
    tbLay->addWidget(ATB_Log);
    tbLay->addWidget(ATB_1);
    titleLay->addWidget(APNL_tip14);
    connect(ATB_Log, &QToolButton::clicked, this, &TFFBaseGridInput::ShowLog);
    root->addWidget(APNL_tip13);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 2, 8, 2);
    APNL_1 = panel("APNL_1", this);
    APNL_TopLeft = panel("APNL_TopLeft", this);
    APNL_4 = panel("APNL_4", this);
    for (QWidget* w : {APNL_1, APNL_TopLeft, APNL_4}) {
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        bar->addWidget(w);
    }
    bar->addStretch(1);
    root->addLayout(bar);

    APNL_BMain = panel("APNL_BMain", this);
    auto* body = new QVBoxLayout(APNL_BMain);
    body->setContentsMargins(8, 0, 8, 0);
    body->setSpacing(4);
    APNL_Top = panel("APNL_Top", APNL_BMain);
    auto* topLay = new QHBoxLayout(APNL_Top);
    topLay->setContentsMargins(0, 4, 8, 4);
    topLay->addStretch(1);
    auto* dhLabel = new QLabel(QStringLiteral("单号："), APNL_Top);
    dhLabel->setObjectName(QStringLiteral("lblDH"));
    AEDT_DH = new QLineEdit(APNL_Top);
    AEDT_DH->setObjectName(QStringLiteral("AEDT_DH"));
    AEDT_DH->setReadOnly(true);
    AEDT_DH->setMaxLength(30);
    AEDT_DH->setMinimumWidth(180);
    // setText raises textChanged again, but the second pass finds the text already in upper case
    // and stops, so this recurses once at most.
    connect(AEDT_DH, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (t != t.toUpper())
            AEDT_DH->setText(t.toUpper());
    });
    dhLabel->setBuddy(AEDT_DH);
    topLay->addWidget(dhLabel);
    topLay->addWidget(AEDT_DH);
    body->addWidget(APNL_Top);

    APNL_Grid = panel("APNL_Grid", APNL_BMain);
    auto* gridLay = new QVBoxLayout(APNL_Grid);
    gridLay->setContentsMargins(0, 0, 0, 0);
    ASG_M = new QuilloGrid(APNL_Grid);
    ASG_M->setObjectName(QStringLiteral("ASG_M"));
    ASG_M->SetTag(3);
    ASG_M->SetFixedRows(1);
    ASG_M->SetFloatingFooterVisible(true);
    ASG_M->SetDefaultRowHeight(30);
    gridLay->addWidget(ASG_M);
    body->addWidget(APNL_Grid, 1);

    // The scan switch, the picker button, the refresh button and the audit stamp are children of
    // the grid without a layout. AutoLastColWidth, SetCmmdtBtn and SetAuditing place them by hand,
    // so a change of grid geometry has to reach those methods.
    ACHK_SM = new QCheckBox(QStringLiteral("手录"), ASG_M);
    ACHK_SM->setObjectName(QStringLiteral("ACHK_SM"));
    ACHK_SM->setToolTip(QStringLiteral("切换扫描枪或手动录入的状态"));
    ACHK_SM->setFocusPolicy(Qt::NoFocus);
    // In scan mode OnEditChange no longer refreshes the list, so one left open would show matches
    // for old text. It is closed on each switch.
    connect(ACHK_SM, &QCheckBox::toggled, this, [this](bool on) {
        ACHK_SM->setText(on ? QStringLiteral("扫码") : QStringLiteral("手录"));
        closeTip();
    });
    AMB_Cmmdt = new QToolButton(ASG_M);
    AMB_Cmmdt->setObjectName(QStringLiteral("AMB_Cmmdt"));
    AMB_Cmmdt->setText(QStringLiteral("..."));
    AMB_Cmmdt->setToolTip(QStringLiteral("选择商品"));
    AMB_Cmmdt->setFocusPolicy(Qt::NoFocus);
    AMB_Cmmdt->hide();
    // The row comes from the button's Tag, which SetCmmdtBtn stored when it placed the button.
    // After a pick the open editor is dropped without keeping its text, and the name cell is made
    // current because TipDataToGrid fills the current row.
    connect(AMB_Cmmdt, &QToolButton::clicked, this, [this] {
        const int row = AMB_Cmmdt->property("Tag").toInt();
        QString id;
        auto& pick = DocumentEntryHooks().selectCommodity;
        if (!pick || !pick(this, id) || id.isEmpty())
            return;
        editors_->CloseEditor(false);
        editors_->SetCurrentCell(GetColIdx(kName), row);
        TipGReturn(id);
    });
    AMB_MRefresh = new QToolButton(ASG_M);
    AMB_MRefresh->setObjectName(QStringLiteral("AMB_MRefresh"));
    AMB_MRefresh->setIcon(platform::NamedIcon(QStringLiteral("sx")));
    AMB_MRefresh->setToolTip(QStringLiteral("刷新（重新读取单据数据）"));
    AMB_MRefresh->setFocusPolicy(Qt::NoFocus);
    // Empties the three cached lists, so the next search loads its list again through TipList.
    connect(AMB_MRefresh, &QToolButton::clicked, this, [this] { ClearTipData(core::ttAll); });
    img_auditing = new QLabel(QStringLiteral("已审核"), ASG_M);
    img_auditing->setObjectName(QStringLiteral("img_auditing"));
    img_auditing->setStyleSheet(QStringLiteral(
        "color:#D00000;border:3px solid #D00000;border-radius:8px;padding:6px;font-size:20px;"));
    img_auditing->adjustSize();
    img_auditing->hide();

    APNL_Bttm = panel("APNL_Bttm", APNL_BMain);
    auto* bl = new QHBoxLayout(APNL_Bttm);
    bl->setContentsMargins(0, 4, 0, 4);
    APNL_BttmL1 = panel("APNL_BttmL1", APNL_Bttm);
    APNL_BttmL3 = panel("APNL_BttmL3", APNL_Bttm);
    APNL_BttmL2 = panel("APNL_BttmL2", APNL_Bttm);
    for (QWidget* w : {APNL_BttmL1, APNL_BttmL2}) {
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
    }
    auto* l3 = new QHBoxLayout(APNL_BttmL3);
    l3->setContentsMargins(0, 0, 0, 0);
    AGB_OkAndNew = new QPushButton(QStringLiteral("保存及新增"), APNL_BttmL3);
    AGB_OkAndNew->setObjectName(QStringLiteral("AGB_OkAndNew"));
    AGB_Ok = new QPushButton(QStringLiteral("保存"), APNL_BttmL3);
    AGB_Ok->setObjectName(QStringLiteral("AGB_Ok"));
    l3->addWidget(AGB_OkAndNew);
    l3->addWidget(AGB_Ok);
    bl->addWidget(APNL_BttmL1, 1);
    bl->addWidget(APNL_BttmL2);
    bl->addWidget(APNL_BttmL3);
    body->addWidget(APNL_Bttm);
    APNL_Bttm2 = panel("APNL_Bttm2", APNL_BMain);
    auto* b2 = new QHBoxLayout(APNL_Bttm2);
    b2->setContentsMargins(0, 0, 0, 4);
    body->addWidget(APNL_Bttm2);
    root->addWidget(APNL_BMain, 1);

    // The type-ahead list: never takes the focus from the cell or edit being typed in.
    APNL_Tip = panel("APNL_Tip", this);
    APNL_Tip->setFixedSize(293, 462);
    APNL_Tip->setAutoFillBackground(true);
    APNL_Tip->setStyleSheet(QStringLiteral("#APNL_Tip{border:1px solid #347BB6;}"));
    auto* tl = new QVBoxLayout(APNL_Tip);
    tl->setContentsMargins(1, 1, 1, 1);
    tl->setSpacing(0);
    SHD_Tip = new QLabel(QStringLiteral("——> 商品信息 <——"), APNL_Tip);
    SHD_Tip->setObjectName(QStringLiteral("SHD_Tip"));
    SHD_Tip->setAlignment(Qt::AlignCenter);
    // Column 0 holds the visible text, hidden column 1 the id and hidden column 2 the plain name.
    // FillTip writes them in this order and TakeTip reads them back by the same numbers.
    ASG_Tip = new QTableWidget(1, 3, APNL_Tip);
    ASG_Tip->setObjectName(QStringLiteral("ASG_Tip"));
    ASG_Tip->horizontalHeader()->hide();
    ASG_Tip->verticalHeader()->hide();
    ASG_Tip->verticalHeader()->setDefaultSectionSize(30);
    ASG_Tip->setSelectionBehavior(QAbstractItemView::SelectRows);
    ASG_Tip->setSelectionMode(QAbstractItemView::SingleSelection);
    ASG_Tip->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ASG_Tip->setFocusPolicy(Qt::NoFocus);
    ASG_Tip->setColumnHidden(1, true);
    ASG_Tip->setColumnHidden(2, true);
    ASG_Tip->horizontalHeader()->setStretchLastSection(false);
    connect(ASG_Tip, &QTableWidget::cellDoubleClicked, this, [this](int r, int) {
        ASG_Tip->setCurrentCell(r, 0);
        TakeTip();
    });
    SHD_TipL = new QLabel(APNL_Tip);
    SHD_TipL->setObjectName(QStringLiteral("SHD_TipL"));
    SHD_TipL->setFixedHeight(6);
    tl->addWidget(SHD_Tip);
    tl->addWidget(ASG_Tip, 1);
    tl->addWidget(SHD_TipL);
    APNL_Tip->hide();
    // Closes the list after 5 seconds without input. Typing in a partner edit or using a list key
    // restarts the timer, while typing in a grid cell stops it, so a list below a cell stays open
    // while the user types.
    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(5000);
    tmr1->setSingleShot(true);
    connect(tmr1, &QTimer::timeout, this, &TFFBaseGridInput::closeTip);

    // The order matters: LineGrid takes the editors object, and the callbacks set after it look up
    // field names through lines_.
    editors_ = new platform::GridEditors(ASG_M);
    lines_ = std::make_unique<LineGrid>(ASG_M, editors_);
    ASG_M->SetEditableTest([this](int c, int r) { return CanEditCell(c, r); });
    editors_->SetEditorProvider([this](int c, int r) { return EditorType(c, r); });
    editors_->SetEditTextProvider(
        [this](int c, int r, const QString& cell) { return EditText(c, r, cell); });
    editors_->SetStyleProvider([this](int c, int r) { return CellColor(c, r); });
    editors_->SetKeyHook(
        [this](int c, int r, QKeyEvent* ev, GridEditorKind k) { return GridKey(c, r, ev, k); });
    connect(editors_, &platform::GridEditors::editDone, this, &TFFBaseGridInput::OnEditDone);
    connect(editors_, &platform::GridEditors::editChanged, this, &TFFBaseGridInput::OnEditChange);
    connect(editors_, &platform::GridEditors::cellChanging, this,
            &TFFBaseGridInput::OnCellChanging);
    connect(ASG_M, &QuilloGrid::anchorClicked, this, &TFFBaseGridInput::OnAnchor);
    connect(ASG_M, &QuilloGrid::cellClicked, this, &TFFBaseGridInput::OnClickCell);
    // Handles the one link kind that LineLinkHint is not asked about here; other links get their
    // hint from there.
    ASG_M->SetAnchorHint([](int, int, const QString& href) -> QString {
        if (href == QLatin1String("zh"))
            return QStringLiteral("订单转换商品");
        return LineLinkHint(href);
    });
    // Setting the last column's width resizes a header section and so comes back here. The zero
    // timer lets the header finish its own resize first, and AutoLastColWidth ends the cycle by
    // writing a width only when it differs.
    connect(ASG_M->Heading(), &QHeaderView::sectionResized, this,
            [this] { QTimer::singleShot(0, this, [this] { AutoLastColWidth(); }); });
    APNL_Grid->installEventFilter(this);
    // Leaving the line grid recomputes every line amount.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Compares the old and new focus owners, so moves between the grid and its own editors
        // count as staying inside. A null widget, as when the application loses focus, counts as
        // outside.
        auto inGrid = [this](QWidget* w) { return w && (w == ASG_M || ASG_M->isAncestorOf(w)); };
        if (!inGrid(old) && inGrid(now))
            core::CloseIme(window());
        // Focus that goes into the type-ahead list does not count as leaving the grid, since the
        // cell is still being filled. On a real exit the input method is restored and the amounts
        // are recomputed.
        if (inGrid(old) && !inGrid(now) && !(now && APNL_Tip->isAncestorOf(now))) {
            core::RestoreIme();
            SumAllCol();
        }
    });
}

// ---- TFFBase slots ----

void TFFBaseGridInput::ACreate(const QString&) {
    // Brings back the scan mode saved by AClose under the same key, which is built from the class
    // name.
    ACHK_SM->setChecked(GridLayoutSettings::ReadBool(GridLayoutSettings::QRcodePKey(ClassName())));
    SetInputMinDate();
    InputState = core::isInsert;
    SetAuditing(false);
    qIsIO = false;
    qCID = QStringLiteral("0");
    qTSID = QStringLiteral("0");
    // The list heading repeats the document title, so it has to be set after CAL_4 and lbl1 have
    // their text.
    SHD_Tip->setText(CAL_4->text() + QLatin1Char(' ') + lbl1->text());
    if (LeftMenuImgIdx == 0)
        SHD_Tip->setStyleSheet(QStringLiteral("background:#347BB6;color:white;"));
    ASG_Tip->setColumnWidth(0, ASG_Tip->width());
}

bool TFFBaseGridInput::AClose() {
    WriteColW_NB();
    GridLayoutSettings::Write(GridLayoutSettings::QRcodePKey(ClassName()), ACHK_SM->isChecked());
    // Raising the generation makes a number reply that is still under way arrive with an old value
    // and be dropped.
    ++numberGeneration_;
    return true;
}

void TFFBaseGridInput::AShow() {
    AutoLastColWidth();
}

QString TFFBaseGridInput::SetPAlg(const QString& htmlStr, const QString&) {
    return CenteredHtml(htmlStr);
}

QString TFFBaseGridInput::GetHtmlBtn(core::THtmlBtn btnType) {
    return DocumentLinkHtml(btnType);
}

// Columns come before rows: ClearGridRows blanks the cells of the columns that exist at that
// moment and then adds lines to them.
void TFFBaseGridInput::SetGridHeadCpt_N() {
    ClearGrid();
    AutoLastColWidth();
    ClearGridRows();
}

// Rebuilds the columns from dataCol_H. The open editor is dropped first, because the column it
// belongs to may be gone afterwards.
void TFFBaseGridInput::ClearGrid() {
    editors_->CloseEditor(false);
    ClearGridB(ASG_M, dataCol_H, dataCol_H_Idx, 2);
    // Hands the new layout to LineGrid. GetColIdx reads its answers from there, so the alignment
    // loops below must come after this call; fields absent from the layout give a negative index
    // and are skipped.
    lines_->SetColumns(dataCol_H);
    // Numbers right-aligned (the footer too), texts left-aligned, whatever the layout says.
    for (const QString& f : {kQty, kPrice, kAmount, kTax, kFeeShare})
        if (const int c = GetColIdx(f); c >= 0)
            ASG_M->SetColAlignment(c, Qt::AlignRight);
    for (const QString& f : {kName, kSpec, kNote})
        if (const int c = GetColIdx(f); c >= 0)
            ASG_M->SetColAlignment(c, Qt::AlignLeft);
    editors_->ApplyStyle();
}

// ---- cells by name ----

QString TFFBaseGridInput::GetCells(const QString& tName, int iRow) const {
    return lines_->Cell(tName, iRow);
}

void TFFBaseGridInput::SetCells(const QString& tName, int iRow, const QString& value) {
    lines_->SetCell(tName, iRow, value);
}

int TFFBaseGridInput::GetColIdx(const QString& fildNm) const {
    return lines_->Col(fildNm);
}

// A field without a column answers false here, so callers may ask about columns that the layout
// lacks.
bool TFFBaseGridInput::ISCellsEdit(const QString& tName, int iRow) const {
    const int c = GetColIdx(tName);
    return c >= 0 && CanEditCell(c, iRow);
}

int TFFBaseGridInput::SetGridColShow(const QString& sColCpt, bool isShow) {
    return SetColShow(ASG_M, sColCpt, isShow);
}

void TFFBaseGridInput::SetAddComment(const QString& sColCpt, const QString& tipTxt, int aRow) {
    lines_->SetHint(sColCpt, aRow, tipTxt);
}

QString TFFBaseGridInput::FieldName(int col) const {
    return lines_->Field(col);
}

int TFFBaseGridInput::FirstLine() const {
    return ASG_M->FirstDataRow();
}

int TFFBaseGridInput::LastLine() const {
    return ASG_M->LastDataRow();
}

// ---- editing rules ----

bool TFFBaseGridInput::CanEditCell(int col, int row) const {
    // The one place that decides whether a cell may be edited. The grid, the grey background and
    // the picker button all ask here, so a new rule takes effect in all three together.
    if (qIsReadOnly || !ASG_M->IsDataRow(row))
        return false;
    const QString f = FieldName(col);
    static const QStringList editable = {kName, kDepot, kQty, kUnit, kPrice, kAmount, kTax, kNote};
    if (!editable.contains(f))
        return false;
    // The unit can be changed when the commodity's isUnt flag is exactly "1"; a blank flag locks
    // it.
    if (f == kUnit && GetCells("isUnt", row) != QLatin1String("1"))
        return false;
    if (lines_->IsDeleted(row))
        return false;
    // A line that carries an OE_ID keeps the commodity and depot it came with, while its quantity,
    // price and note stay open to editing.
    if ((f == kName || f == kDepot) && !GetCells("OE_ID", row).isEmpty())
        return false;
    // The commodity of a stored line is fixed. Putting another one there means deleting the line
    // and adding a new one.
    if (f == kName && lines_->IsStored(row))
        return false;
    return true;
}

// Gives the grid an editor for each field that CanEditCell allows. Quantity and unit depend on the
// line's own data, so LineGrid chooses those; fields not named here keep the default kind.
GridEditorChoice TFFBaseGridInput::EditorType(int col, int row) const {
    GridEditorChoice s;
    const QString f = FieldName(col);
    if (f == kName || f == kNote) {
        s.kind = GridEditorKind::Plain;
    } else if (f == kQty) {
        s = lines_->QtyEditor(row);
    } else if (f == kPrice || f == kAmount || f == kTax) {
        s.kind = GridEditorKind::Number;
        // The service refuses what lies beyond these; refused here as it is typed.
        if (f == kPrice)
            s.range = platform::kPriceRange;
        else if (f == kAmount)
            s.range = platform::kAmountRange;
    } else if (f == kDepot) {
        s.kind = GridEditorKind::List;
        // Depots are offered once the line has a commodity. The empty first entry lets the user
        // take the depot off again.
        if (!GetCells("C_ID", row).isEmpty()) {
            s.items << QString();
            for (const QString& d : DepotList.split(QLatin1Char(','), Qt::SkipEmptyParts))
                s.items << d;
        }
    } else if (f == kUnit) {
        s = lines_->UnitEditor(row);
    }
    return s;
}

// Number cells open on a freshly formatted value with up to 10 decimals, not on the raw cell text.
// Text that is not a number is therefore edited as if it were 0.
QString TFFBaseGridInput::EditText(int col, int, const QString& cell) const {
    static const QStringList numeric = {kQty, kPrice, kAmount, kTax, kFeeShare};
    if (numeric.contains(FieldName(col)))
        return core::FloatToTextMaxBlank(10, Num(cell));
    return cell;
}

// Builds the style in layers, later ones over earlier ones. Columns 0 and 1 never turn grey, and
// column 0 is red while the document is in return mode.
platform::GridCellStyle TFFBaseGridInput::CellColor(int col, int row) const {
    platform::GridCellStyle s;
    if (!ASG_M->IsDataRow(row))
        return s;
    if (qIsIO && col == 0)
        s.text = QColor(0xFF, 0, 0);
    if (col > 1 && !CanEditCell(col, row))
        s.background = QColor(0xF9, 0xF9, 0xF9);
    // Applied last, so the look of a deleted line can override the colours set above.
    if (lines_->IsDeleted(row))
        SetDeletedStyle(s);
    return s;
}

// ---- keyboard ----

bool TFFBaseGridInput::GridKey(int col, int row, QKeyEvent* ev, GridEditorKind kind) {
    // Decides what the grid does with a key: true means the key is used up here, false leaves it
    // to the grid or the editor. The open list comes first, then Enter, then the plus and minus
    // shortcuts.
    const int key = ev->key();
    // IsEditOrGrid tells who owns the shared list. When a partner edit owns it, the list keys are
    // handled in eventFilter and must not be taken here.
    const bool tipOpen = APNL_Tip->isVisible() && !IsEditOrGrid;
    if (!GetIsQRCode() && tipOpen &&
        (IsEnter(key) || key == Qt::Key_Space || key == Qt::Key_Up || key == Qt::Key_Down)) {
        KeyToMove(key);
        return true;
    }
    if (!ASG_M->IsDataRow(row))
        return false;
    const int nameCol = GetColIdx(kName);
    if (IsEnter(key)) {
        // In scan mode Enter ends a scan: the text is taken out of the cell and looked up. An
        // unknown code gives an empty id, which TipGReturn still receives.
        if (GetIsQRCode()) {
            TipGReturn(QRCodeToCmmdID(lines_->TakeScannedCode(row)));
            return true;
        }
        // Enter moves on when the line already has a commodity, after the typed value has been
        // stored. On a line without one, or left of the name column, the key goes back to the
        // grid.
        if (!GetCells("C_ID", row).isEmpty() && col >= nameCol) {
            editors_->CloseEditor(true);
            MoveNextCol(col, nameCol);
            return true;
        }
        return false;
    }
    const QString t = ev->text();
    if (col > 0 &&
        (t == QLatin1String("+") || t == QLatin1String("=") || t == QLatin1String("-"))) {
        // Inside a number editor the sign belongs to the number; in the editor of a text
        // column and in scan mode the key is part of what is typed ("6901-0004", "A-1", "2-3").
        if (kind == GridEditorKind::Number || kind == GridEditorKind::Button)
            return false;
        const QString f = FieldName(col);
        const bool typingText =
            kind != GridEditorKind::None && (f == kName || f == kSpec || f == kNote);
        if (GetIsQRCode() || typingText)
            return false;
        // The shortcut is swallowed in a read-only document, so it neither changes the lines nor
        // reaches the grid as typed text.
        if (qIsReadOnly)
            return true;
        // Minus deletes the current line; plus and equals add one and open its name cell. The open
        // editor is stored before the new line is added, so the value being typed is kept.
        if (t == QLatin1String("-")) {
            delGridRow(row);
        } else {
            editors_->CloseEditor(true);
            AddGridRow();
            editors_->EditCell(nameCol, LastLine());
        }
        return true;
    }
    return false;
}

// Walks Enter through name, specification, depot, quantity, price, amount and note, then to the
// next line. Unit leads to price as well; a field outside this chain has no successor, so the cell
// stays where it is. The depot step is skipped when the depot is already filled or locked.
void TFFBaseGridInput::MoveNextCol(int ACol, int AFristEditCol) {
    const int row = ASG_M->CurrentRow() >= 0 ? ASG_M->CurrentRow() : FirstLine();
    const QString f = FieldName(ACol);
    QString next;
    if (f == kName)
        next = kSpec;
    else if (f == kSpec)
        next = (!GetCells(kDepot, row).isEmpty() || !ISCellsEdit(kDepot, row)) ? kQty : kDepot;
    else if (f == kDepot)
        next = kQty;
    else if (f == kQty || f == kUnit)
        next = kPrice;
    else if (f == kPrice)
        next = kAmount;
    else if (f == kAmount)
        next = kNote;
    // On the last line a new one is added first, so that row + 1 is there to be edited.
    if (f == kNote) {
        if (row == LastLine())
            AddGridRow();
        editors_->EditCell(AFristEditCol, row + 1);
    } else if (!next.isEmpty()) {
        const int c = GetColIdx(next);
        // A cell that refuses an editor, such as the specification, is still made current, so the
        // next Enter continues from it.
        if (c >= 0 && !editors_->EditCell(c, row))
            editors_->SetCurrentCell(c, row);
    }
    AutoLastColWidth();
}

// Opens the name cell of the first line without a commodity, searching from aRow downwards, and
// adds a line when none is found. Lines above aRow are not looked at, and a row before the first
// line is raised to it.
void TFFBaseGridInput::MoveNextKRow(int aRow) {
    const int nameCol = GetColIdx(kName);
    for (int r = std::max(aRow, FirstLine()); r <= LastLine(); ++r) {
        if (GetCells("C_ID", r).isEmpty()) {
            editors_->EditCell(nameCol, r);
            return;
        }
    }
    AddGridRow();
    editors_->EditCell(nameCol, LastLine());
}

// Puts the cursor where the next commodity goes: the first line with an empty name, or the first
// line when none is empty. The view gets the focus before the cell editor is opened.
void TFFBaseGridInput::SetFocusToGrid() {
    const int nameCol = GetColIdx(kName);
    int row = FirstLine();
    if (ASG_M->RowCount() >= 3)
        for (int r = FirstLine(); r <= LastLine(); ++r)
            if (GetCells(kName, r).isEmpty()) {
                row = r;
                break;
            }
    ASG_M->View()->setFocus(Qt::OtherFocusReason);
    editors_->EditCell(nameCol, row);
}

// Keeps quantity, price and amount consistent after an edit. An amount typed by hand is turned
// into a price first, because SumGridCol then recomputes the amount from quantity × price.
void TFFBaseGridInput::OnEditDone(int col, int row) {
    const QString f = FieldName(col);
    if (f == kAmount) {
        const double qty = Num(GetCells(kQty, row));
        // With a quantity of 0 no price can be derived, so the price stays as it was.
        if (qty != 0) {
            const double amount = core::RoundHalfAway(Num(GetCells(kAmount, row)), 2);
            // As many decimals as it takes for quantity × price to give the amount typed.
            const double exact = amount / qty;
            // Example with quantity 3 and amount 10: 3.33 × 3 gives 9.99, so two decimals are not
            // enough, while 3.333 × 3 gives 9.999, which rounds to 10. The price becomes 3.333.
            // The search stops at 10 decimals even without an exact hit.
            int d = 2;
            while (d < 10 && core::RoundHalfAway(core::RoundHalfAway(exact, d) * qty, 2) != amount)
                ++d;
            SetCells(kPrice, row, core::FloatToTextMaxBlank(d, exact));
        }
    }
    if (f == kAmount || f == kPrice || f == kQty)
        SumGridCol();
}

// Typing in the name column searches the commodities. In scan mode nothing happens until Enter,
// because the text is a code that is still coming in.
void TFFBaseGridInput::OnEditChange(int col, int row, const QString& text) {
    if (col == GetColIdx(kName) && !GetIsQRCode())
        ShowTipGridBox(QPoint(col, row), text, core::ttCmmdt, 0);
}

// The list belongs to the cell in AGridRC, so moving to another cell closes it and moving to that
// same cell does not. The picker button follows to the target cell, or hides if that cell may not
// have one.
void TFFBaseGridInput::OnCellChanging(int, int, int toCol, int toRow) {
    if (APNL_Tip->isVisible() && !(toCol == AGridRC.x() && toRow == AGridRC.y()))
        closeTip();
    SetCmmdtBtn(toCol, toRow);
}

void TFFBaseGridInput::OnClickCell(int col, int row) {
    SumGridCol();
    if (ASG_M->IsDataRow(row) && col != 1)
        editors_->EditCell(col, row, true);
}

// Carries out the links of the action column: add a line, delete this one, or bring back a deleted
// one. A read-only document ignores them, and so are links with another target.
void TFFBaseGridInput::OnAnchor(int row, int, const QString& href) {
    if (qIsReadOnly || !ASG_M->IsDataRow(row))
        return;
    if (href == QLatin1String("add"))
        AddGridRow();
    else if (href == QLatin1String("del"))
        delGridRow(row);
    else if (href == QLatin1String("hf"))
        hfGridRow(row);
}

// Stores the value still being typed and then brings the totals up to date, so that code which
// reads the cells afterwards sees the latest input.
void TFFBaseGridInput::EndGridEdit() {
    editors_->CloseEditor(true);
    SumGridCol();
}

// ---- lines ----

void TFFBaseGridInput::AddGridRow() {
    // The picker button is hidden after a line is added, as it was placed for the earlier grid
    // state; it returns when a name cell becomes current. LineGrid may refuse the line, and then
    // nothing changes.
    if (lines_->AddLine())
        HideCmmdeBtn();
}

// Deletes through LineGrid, which reports whether anything happened and whether the row is really
// gone. A line marked "DEL" remains in the grid, is left out of the totals by SumGridCol, and can
// be brought back by hfGridRow.
void TFFBaseGridInput::delGridRow(int aRow) {
    if (qIsReadOnly)
        return;
    // Has to be worked out before the deletion, since LastLine changes once the row is gone.
    const bool wasLast = aRow == LastLine();
    const LineGrid::Removal done = lines_->DeleteLine(aRow, this);
    if (done == LineGrid::Removal::None)
        return;
    // When the bottom row has gone, editing continues in the new last line instead of at a row
    // that no longer exists.
    if (done == LineGrid::Removal::Removed && wasLast)
        editors_->EditCell(GetColIdx(kName), LastLine());
    SumGridCol();
    HideCmmdeBtn();
    ASG_M->View()->viewport()->update();
}

// Undoes a deletion mark. The totals are recomputed because the line counts again, and the repaint
// takes its deleted look away.
void TFFBaseGridInput::hfGridRow(int aRow) {
    if (qIsReadOnly || !lines_->RestoreLine(aRow, this))
        return;
    SumGridCol();
    ASG_M->View()->viewport()->update();
}

// Puts the rows into the grid from the first line on and adds lines as needed. A skipped row uses
// no line, so the filled lines have no gaps; lines below the last filled one are not touched.
void TFFBaseGridInput::FillLines(const Json& rows,
                                 const std::function<void(int row, const Json& r)>& fill,
                                 const std::function<bool(const Json& r)>& skip) {
    int row = FirstLine();
    if (rows.is_array())
        for (const Json& r : rows) {
            if (skip && skip(r))
                continue;
            if (row > LastLine())
                AddGridRow();
            fill(row, r);
            ++row;
        }
    // Leaves room for the next entry. A grid of 7 lines given 8 rows gets an eighth line in the
    // loop and a ninth, blank one here.
    if (row > LastLine())
        AddGridRow();
}

// Writes the fields that a stored line brings along. Name, depot, quantity, price and amount are
// not written here, so the code that calls this has to supply them.
void TFFBaseGridInput::FillStoredLineCells(int row, const Json& r, const QString& depotId) {
    auto text = [&r](const char* key) { return LineText(r, key); };
    SetCells(QStringLiteral("操作"), row, LineGrid::LinksHtml(false));
    SetCells(kSpec, row, text("c_spec"));
    SetCells(kUnit, row, text("SRE_CmUnt"));
    SetCells(kNote, row, text("SRE_Node"));
    // Two source values go into two cells each: c_ID to C_ID and old_CID, SRE_IMEI to the serial
    // and Old_IMEI. The user may change the first cell of a pair while the second keeps the stored
    // value. The names pass through fromUtf8 because one of them is not ASCII.
    static const std::pair<const char*, const char*> kCells[] = {
        {"isUnt", "c_isUnt"},     {"isShel", "SRE_isShel"}, {"isPrp", "c_isPrp"},
        {"isIMEI", "SRE_isIMEI"}, {"序列号", "SRE_IMEI"},   {"prpValues", "c_prpValues"},
        {"dDepot", "c_dDepot"},   {"Units", "c_Units"},     {"UnitsB", "c_UnitsB"},
        {"enUnt", "c_enUnt"},     {"old_CID", "c_ID"},      {"Old_IMEI", "SRE_IMEI"},
        {"C_ID", "c_ID"}};
    for (const auto& [cell, key] : kCells)
        SetCells(QString::fromUtf8(cell), row, text(key));
    SetCells(QStringLiteral("old_DID"), row, depotId);
    SetCells(QStringLiteral("Old_Qty"), row,
             core::FloatToTextMax(10, core::TextToDouble(text("SRE_CostQty").trimmed())));
    // A copy is saved as a new document: its lines keep no stored id.
    SetCells(QStringLiteral("O_ID"), row, qIsCopy ? QString() : text("SRE_ID"));
}

// Translates the stored audit flag into a screen state. The flag is read as a number and rounded,
// so "1" and "1.0" both mean audited.
void TFFBaseGridInput::ShowStoredAudit(const Json& doc, QPushButton* auditButton, QCheckBox* achk) {
    const QString flag = LineText(doc, "SR_Auditing").trimmed();
    const bool audited = std::llround(core::TextToDouble(flag)) == 1;
    // Set before UpdateZtAndClear below, which reads it to lock or unlock the screen. The button
    // shows the action it offers, not the current state, so an audited document offers to take the
    // audit back.
    InputState = audited ? core::isAuditing : core::isEdit;
    auditButton->setProperty("Tag", audited ? 1 : 0);
    auditButton->setText(audited ? QStringLiteral("反审核") : QStringLiteral("审核"));
    UpdateZtAndClear(achk);
}

// Resets the lines to seven blank ones when all six additions succeed. Unsaved editor text is
// dropped, and hints are removed because they describe the old lines.
void TFFBaseGridInput::ClearGridRows() {
    editors_->CloseEditor(false);
    ASG_M->BeginUpdate();
    ASG_M->SetRowCount(ASG_M->FixedRows() + 2);
    // Shrinking the grid keeps the first line with its old contents, so its cells, hidden ones
    // included, are blanked one by one.
    for (int c = 0; c < ASG_M->ColCount(); ++c)
        ASG_M->SetCell(c, FirstLine(), QString());
    ASG_M->RemoveAllHints();
    ASG_M->EndUpdate();
    // Every line is as high as the added ones, the reused first line too.
    ASG_M->View()->setRowHeight(0, ASG_M->DefaultRowHeight());
    for (int i = 0; i < 6; ++i)
        AddGridRow();
}

// Joins equal lines and returns a row whose name is blank, adding one if there is none, so the
// caller can go on filling there. The open editor is stored first, because the comparison works on
// cell texts.
int TFFBaseGridInput::mergeRows() {
    editors_->CloseEditor(true);
    const int nameCol = GetColIdx(kName);
    const int last = ASG_M->ColCount() - 2;
    const int qtyCol = GetColIdx(kQty);
    const int amountCol = GetColIdx(kAmount);
    // Two lines are equal when every column from the name to the last but one matches, except
    // quantity and amount. Hidden fields count too, so a different unit, price, depot or serial
    // keeps lines apart.
    auto same = [&](int a, int b) {
        for (int c = nameCol; c <= last; ++c)
            if (c != qtyCol && c != amountCol && ASG_M->Cell(c, a) != ASG_M->Cell(c, b))
                return false;
        return true;
    };
    ASG_M->BeginUpdate();
    // Every pair: a later line equal to an earlier one goes into the earlier one.
    for (int r = LastLine(); r > FirstLine(); --r) {
        // Going upwards means that removing row r does not shift the rows still to be visited.
        // With A×2, B×1, A×3, the third line finds the first one, which becomes A×5, and the third
        // is removed. Lines without a name are not compared.
        if (ASG_M->Cell(nameCol, r).isEmpty())
            continue;
        for (int up = FirstLine(); up < r; ++up) {
            if (!same(up, r))
                continue;
            const double q = Num(GetCells(kQty, up)) + Num(GetCells(kQty, r));
            SetCells(kQty, up, core::FloatToTextMaxBlank(2, q));
            SumRowCol(up);
            ASG_M->RemoveRows(r, 1);
            break;
        }
    }
    ASG_M->EndUpdate();
    lines_->Renumber();
    SumGridCol();
    for (int r = FirstLine(); r <= LastLine(); ++r)
        if (ASG_M->Cell(nameCol, r).isEmpty())
            return r;
    AddGridRow();
    return LastLine();
}

// Shows the picker button in a name cell that may be edited and hides it everywhere else. It also
// hides when the cell has no valid rectangle, as there is nowhere to put it.
void TFFBaseGridInput::SetCmmdtBtn(int aCol, int aRow) {
    if (aCol != GetColIdx(kName) || aCol < 0 || !CanEditCell(aCol, aRow) || qIsReadOnly) {
        HideCmmdeBtn();
        return;
    }
    const QRect r = ASG_M->CellRect(aCol, aRow);
    if (!r.isValid()) {
        HideCmmdeBtn();
        return;
    }
    // The button is a square 6 pixels lower than the cell but at least 16: a cell 30 high gets a
    // button of 24. The Tag set below tells the click handler which row it belongs to.
    const int s = std::max(16, r.height() - 6);
    AMB_Cmmdt->setGeometry(r.right() - s - 2, r.top() + (r.height() - s) / 2, s, s);
    AMB_Cmmdt->setProperty("Tag", aRow);
    AMB_Cmmdt->show();
    AMB_Cmmdt->raise();
}

void TFFBaseGridInput::HideCmmdeBtn() {
    AMB_Cmmdt->hide();
}

// Gives the last column the width that the other visible columns leave over, then places the
// widgets that float on the grid. It runs after resizes, so it has to give the same result when
// called again.
void TFFBaseGridInput::AutoLastColWidth() {
    const int n = ASG_M->ColCount();
    if (n < 2)
        return;
    int used = 0;
    for (int c = 0; c < n - 1; ++c)
        if (!ASG_M->IsColHidden(c))
            used += ASG_M->ColWidth(c);
    int room = ASG_M->View()->viewport()->width() + 0;
    if (room <= 0)
        room = ASG_M->width();
    // Estimates the height of the rows at 30 pixels each: 20 rows give 590, which is more than a
    // grid 500 high, and 18 pixels of width are then held back.
    if (ASG_M->RowCount() * 30 - 10 > ASG_M->height())
        room -= 18;
    const int w = std::max(0, room - used);
    // Writing the width raises sectionResized, which schedules this method again. The comparison
    // ends that cycle, because the second run finds the width already right.
    if (ASG_M->ColWidth(n - 1) != w)
        ASG_M->SetColWidth(n - 1, w);
    const int w0 = ASG_M->IsColHidden(0) ? 0 : ASG_M->ColWidth(0);
    const int w1 = ASG_M->IsColHidden(1) ? 0 : ASG_M->ColWidth(1);
    const int hh = std::max(20, ASG_M->Heading()->height());
    ACHK_SM->adjustSize();
    // The scan switch sits just right of the first two columns, the refresh button in the middle
    // of column 0, and the stamp in the lower right corner. Hidden columns count as width 0.
    ACHK_SM->move(w0 + w1 + 4, (hh - ACHK_SM->height()) / 2);
    ACHK_SM->raise();
    AMB_MRefresh->setGeometry(std::max(0, (w0 - 20) / 2), (hh - 20) / 2, 20, 20);
    AMB_MRefresh->raise();
    img_auditing->move(ASG_M->width() - img_auditing->width() - 20,
                       ASG_M->height() - img_auditing->height() - 20);
}

// Hides columns that no line needs, judged by the commodities on all lines. It does not show a
// column again; that is left to the code that sets the layout.
void TFFBaseGridInput::UpdateGridHideCol() {
    const LineGrid::Tracked t = lines_->TrackedLines();
    const bool shel = t.batch, imei = t.serial;
    if (!shel) {
        SetGridColShow(kProdDate, false);
        SetGridColShow(kShelf, false);
    }
    // The same column holds serial numbers and batch numbers, so it may go when neither kind is
    // present.
    if (!imei && !shel)
        SetGridColShow(kSerial, false);
}

// Watches the grid panel for resizes and the partner edits for keys and focus. The edits are
// recognised by the property set in BindPartnerEdit, so one filter serves any number of them.
bool TFFBaseGridInput::eventFilter(QObject* obj, QEvent* ev) {
    if (obj == APNL_Grid && ev->type() == QEvent::Resize)
        QTimer::singleShot(0, this, [this] { AutoLastColWidth(); });
    if (auto* edit = qobject_cast<QLineEdit*>(obj);
        edit && edit->property("partnerEdit").toBool()) {
        if (ev->type() == QEvent::KeyPress) {
            // List keys are taken from the edit when the open list belongs to this very edit;
            // otherwise space, arrows and Enter keep their normal meaning. When the focus leaves,
            // the list goes with it, and a click in the list does not count because the list takes
            // no focus.
            const int key = static_cast<QKeyEvent*>(ev)->key();
            if (APNL_Tip->isVisible() && IsEditOrGrid && AEdit == edit &&
                (IsEnter(key) || key == Qt::Key_Space || key == Qt::Key_Up || key == Qt::Key_Down))
                return KeyToMove(key);
        } else if (ev->type() == QEvent::FocusIn) {
            core::CloseIme(window());
        } else if (ev->type() == QEvent::FocusOut) {
            core::RestoreIme();
            if (IsEditOrGrid)
                closeTip();
        }
    }
    return TFFBase::eventFilter(obj, ev);
}

void TFFBaseGridInput::resizeEvent(QResizeEvent* ev) {
    TFFBase::resizeEvent(ev);
    AutoLastColWidth();
}

// ---- type-ahead ----

void TFFBaseGridInput::BindPartnerEdit(QLineEdit* edit) {
    if (!edit)
        return;
    edit->setProperty("partnerEdit", true);
    edit->installEventFilter(this);
    // textEdited is raised by typing and not by setText, so writing a chosen name into the edit
    // does not open the list again. The object name selects the list and is read at each
    // keystroke.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] {
        ShowTipEditBox(
            edit, edit->objectName() == QLatin1String("AEDT_Cust") ? core::ttCust : core::ttSupp, 0,
            0);
    });
}

// Loads a partner or commodity list on first use and keeps it wrapped as an object with a "data"
// array. The presence of "data" is what marks a list as loaded.
Json& TFFBaseGridInput::TipList(TTipType type) {
    Json& slot = type == core::ttSupp   ? suppJonsData
                 : type == core::ttCust ? custJonsData
                                        : cmmdtJonsData;
    if (slot.is_object() && slot.contains("data"))
        return slot;
    std::string text;
    const bool ok = type == core::ttSupp   ? core::GetSuppJsonSupp(text)
                    : type == core::ttCust ? core::GetSuppJsonCust(text)
                                           : core::GetSuppJsonCmmdt(text);
    const wire::ParseResult r = wire::ParseLenient(text);
    // A failed call, unreadable text or a reply that is not an array leaves an empty object, so a
    // temporary failure is not remembered as an empty list.
    if (ok && r.ok && r.value.is_array())
        slot = Json{{"data", r.value}};
    else
        slot = Json::object(); // loaded again next time
    return slot;
}

// Keeps the searchable form of each list, with texts already in upper case, so that a keystroke
// costs comparisons and no JSON reading. The returned reference points into the index and its
// contents change when the index is rebuilt.
const std::vector<TFFBaseGridInput::TipEntry>& TFFBaseGridInput::TipRows(TTipType type) {
    TipIndex& idx = tipIndex_[type == core::ttSupp ? 0 : type == core::ttCust ? 1 : 2];
    const Json& list = TipList(type);
    const Json* data = list.contains("data") && list["data"].is_array() ? &list["data"] : nullptr;
    const void* source = data && !data->empty() ? static_cast<const void*>(&(*data)[0]) : nullptr;
    const size_t size = data ? data->size() : 0;
    // The index counts as current when the list has the same first element address and the same
    // size as at the last build.
    if (idx.source == source && idx.size == size)
        return idx.rows;
    idx.source = source;
    idx.size = size;
    idx.rows.clear();
    if (!data)
        return idx.rows;
    idx.rows.reserve(size);
    for (const Json& e : *data) {
        TipEntry t;
        t.id = LineText(e, "c_cmmid");
        t.name = LineText(e, "s_Name");
        QString pid = LineText(e, "c_PID").trimmed();
        if (pid.isEmpty())
            pid = QStringLiteral("0");
        // A row whose c_PID is set and differs from its own id shows its property value as well:
        // id 12 with c_PID 5, name "Tea" and c_PrVal "red" appears as "Tea[red]". The plain name
        // is kept apart for the edit.
        t.shown = (pid != QLatin1String("0") && pid != t.id)
                      ? t.name + QLatin1Char('[') + LineText(e, "c_PrVal") + QLatin1Char(']')
                      : t.name;
        t.code = LineText(e, "s_Code");
        t.upCode = t.code.toUpper();
        t.upPy = LineText(e, "s_Py").toUpper();
        t.upName = t.name.toUpper();
        // Scan codes are compared after the same cleaning as the scanned text.
        t.scanCode = ScanCodeKey(LineText(e, "s_QRcode"));
        idx.rows.push_back(std::move(t));
    }
    return idx.rows;
}

// An empty object has no "data", which makes TipList load that list again at its next use. ttAll
// empties all three.
void TFFBaseGridInput::ClearTipData(TTipType tipType) {
    if (tipType == core::ttSupp || tipType == core::ttAll)
        suppJonsData = Json::object();
    if (tipType == core::ttCust || tipType == core::ttAll)
        custJonsData = Json::object();
    if (tipType == core::ttCmmdt || tipType == core::ttAll)
        cmmdtJonsData = Json::object();
}

// Takes a position in the coordinates of this screen and keeps the list within its width: in a
// screen 800 wide, a list of 300 asked for at 650 moves to 500. The inner max keeps the clamp
// bounds in order when the list is wider than the screen.
void TFFBaseGridInput::PlaceTip(const QPoint& topLeft, int width) {
    APNL_Tip->setFixedWidth(width);
    ASG_Tip->setColumnWidth(0, width - 4);
    QPoint p = topLeft;
    p.setX(std::clamp(p.x(), 0, std::max(0, this->width() - width)));
    APNL_Tip->move(p);
    APNL_Tip->show();
    APNL_Tip->raise();
}

// Opens or refreshes the list below a partner edit and makes that edit its owner. An empty edit
// closes the list instead of listing everything.
void TFFBaseGridInput::ShowTipEditBox(QLineEdit* edit, TTipType tipType, int key, int selColValue) {
    if (!edit)
        return;
    // Typed text is not a chosen partner, so the id from an earlier choice is cleared until
    // TakeTip or a picker sets a new one.
    edit->setProperty("Tag", 0);
    if (!IsEditOrGrid) {
        ASG_Tip->setRowCount(1);
        ASG_Tip->clearContents();
    }
    IsEditOrGrid = true;
    AEdit = edit;
    tipType_ = tipType;
    ASelColValue = selColValue;
    if (edit->text().isEmpty()) {
        closeTip();
        return;
    }
    tmr1->start();
    // An arrow key must not refill the list, because FillTip would put the selection back on the
    // first row.
    if (key == Qt::Key_Up || key == Qt::Key_Down)
        return;
    const QPoint below = edit->mapTo(this, QPoint(0, edit->height() + 3));
    PlaceTip(below, std::max(300, edit->width()));
    FillTip(tipType, edit->text());
}

void TFFBaseGridInput::ShowTipGridBox(QPoint gridRC, const QString& value, TTipType tipType,
                                      int selColValue) {
    // As soon as the name is edited the line loses its commodity, so changed text cannot be saved
    // under the old id: GetGridDataToJSON leaves out lines without a C_ID.
    SetCells("C_ID", gridRC.y(), QString());
    IsEditOrGrid = false;
    AGridRC = gridRC;
    AEdit = nullptr;
    tipType_ = tipType;
    ASelColValue = selColValue;
    if (value.isEmpty()) {
        closeTip();
        return;
    }
    tmr1->stop();
    const QRect cell = ASG_M->CellRect(gridRC.x(), gridRC.y());
    const QPoint at = ASG_M->mapTo(this, QPoint(cell.left(), cell.bottom() + 3));
    PlaceTip(at, std::max(200, ASG_M->ColWidth(gridRC.x())));
    FillTip(tipType, value);
}

// Filters the index by the typed text, found anywhere in code, phonetic key or name. The table
// keeps at least one row, so without a match a blank row stays selected and choosing it gives an
// empty id.
void TFFBaseGridInput::FillTip(TTipType type, const QString& text) {
    if (type != core::ttSupp && type != core::ttCust && type != core::ttCmmdt) {
        closeTip();
        return;
    }
    const std::vector<TipEntry>& rows = TipRows(type);
    const QString up = text.toUpper();
    ASG_Tip->setUpdatesEnabled(false);
    ASG_Tip->clearContents();
    ASG_Tip->setRowCount(1);
    int n = 0;
    for (const TipEntry& t : rows) {
        // The first three tests compare upper case with upper case. The last one compares the
        // typed text as it is, which also finds the property value shown in brackets.
        if (!(t.upCode.contains(up) || t.upPy.contains(up) || t.upName.contains(up) ||
              t.shown.contains(text)))
            continue;
        // The table starts with one row, so the first match uses it and a row is inserted from the
        // second match on.
        if (n > 0)
            ASG_Tip->insertRow(n);
        ASG_Tip->setItem(n, 0, new QTableWidgetItem(t.code + QLatin1Char(' ') + t.shown));
        ASG_Tip->setItem(n, 1, new QTableWidgetItem(t.id));
        ASG_Tip->setItem(n, 2, new QTableWidgetItem(t.name));
        ++n;
    }
    ASG_Tip->setCurrentCell(0, 0);
    ASG_Tip->setUpdatesEnabled(true);
}

// Hides the list unless it holds the focus itself. The timer is stopped too, so it cannot fire
// later for a list that has been opened again.
void TFFBaseGridInput::closeTip() {
    if (APNL_Tip->hasFocus() || ASG_Tip->hasFocus())
        return;
    APNL_Tip->hide();
    tmr1->stop();
}

// Moves through the open list or takes its selected row, for cells and edits alike. It returns
// false when the list is closed or the key is not one of its own, so the key can go on.
bool TFFBaseGridInput::KeyToMove(int key) {
    if (!APNL_Tip->isVisible())
        return false;
    tmr1->start();
    const int n = ASG_Tip->rowCount();
    int r = ASG_Tip->currentRow();
    if (IsEnter(key) || key == Qt::Key_Space) {
        TakeTip();
        return true;
    }
    // The selection wraps at both ends: in a list of 3, Up on row 0 goes to row 2 and Down on row
    // 2 goes to row 0. Without a selection, Up starts at the end and Down at the top.
    if (key == Qt::Key_Up) {
        ASG_Tip->setCurrentCell(r <= 0 ? n - 1 : r - 1, 0);
        return true;
    }
    if (key == Qt::Key_Down) {
        ASG_Tip->setCurrentCell(r < 0 || r >= n - 1 ? 0 : r + 1, 0);
        return true;
    }
    return false;
}

// Hands the selected row to whoever owns the list: TipEReturn for an edit, TipGReturn for a grid
// cell. Without a selection it takes row 0.
void TFFBaseGridInput::TakeTip() {
    const int r = std::max(0, ASG_Tip->currentRow());
    auto text = [this, r](int c) {
        QTableWidgetItem* it = ASG_Tip->item(r, c);
        return it ? it->text() : QString();
    };
    // The texts are copied out before the callbacks run, since those may change or clear the list.
    const QString id = text(1), name = text(2);
    APNL_Tip->hide();
    tmr1->stop();
    if (IsEditOrGrid) {
        if (!AEdit)
            return;
        AEdit->setText(name);
        AEdit->setProperty("Tag", id.toInt());
        AEdit->setCursorPosition(int(name.size()));
        TipEReturn(id);
    } else {
        // The search text in the cell editor is dropped, not stored, because the commodity's own
        // name replaces it. The cell that opened the list is made current again, as TipDataToGrid
        // fills the current row.
        editors_->CloseEditor(false);
        editors_->SetCurrentCell(AGridRC.x(), AGridRC.y());
        TipGReturn(id);
    }
}

void TFFBaseGridInput::selSupp(QLineEdit* edit) {
    QString name, code, id;
    auto& pick = DocumentEntryHooks().selectPartner;
    if (!edit || !pick || !pick(this, name, code, id, 2))
        return;
    // Stores the id behind the text, where typing later clears it in ShowTipEditBox. setText does
    // not raise textEdited, so the id set here survives the next step.
    edit->setProperty("Tag", id.toInt());
    edit->setText(name);
    TipEReturn(id);
}

void TFFBaseGridInput::selCust(QLineEdit* edit) {
    QString name, code, id;
    auto& pick = DocumentEntryHooks().selectPartner;
    if (!edit || !pick || !pick(this, name, code, id, 1))
        return;
    edit->setProperty("Tag", id.toInt());
    edit->setText(name);
    TipEReturn(id);
}

bool TFFBaseGridInput::GetIsQRCode() const {
    return ACHK_SM->isChecked();
}

QString TFFBaseGridInput::QRCodeToCmmdID(const QString& qrCode) {
    const std::vector<TipEntry>& rows = TipRows(core::ttCmmdt);
    ASG_Tip->clearContents();
    ASG_Tip->setRowCount(1);
    // Both sides cleaned alike, so a code stored with a separator still matches its scan.
    const QString code = ScanCodeKey(qrCode);
    // Stops an empty scan before the loop, where it would match the first commodity that has no
    // scan code.
    if (code.isEmpty())
        return {};
    for (const TipEntry& t : rows)
        if (t.scanCode == code)
            return t.id;
    return {};
}

// Replaces the current line with the commodity cid. It returns false without a current line or
// when the commodity cannot be read; in the second case the line has already been cleared. Totals
// are not recomputed here.
bool TFFBaseGridInput::TipDataToGrid(const QString& cid, const QString& custId,
                                     QComboBox* depotComBox) {
    const int row = ASG_M->CurrentRow();
    if (!ASG_M->IsDataRow(row))
        return false;
    lines_->ClearLine(row);
    ASG_M->SetCell(0, row, QString::number(row - FirstLine() + 1));
    lines_->SetLinks(row, false);
    Json c;
    if (!ReadCommodityJson(cid, c))
        return false;
    const QString units = LineText(c, "c_Units");
    const QString unit = CommodityLineUnit(c);
    // The last price for this partner comes first, with "0" standing in for a missing partner id.
    // When that price is blank, zero or no number, c_npPrice from the commodity is used.
    QString price = core::GetLastOrderPrice(cid, custId.isEmpty() ? QStringLiteral("0") : custId);
    if (price.isEmpty() || Num(price) == 0)
        price = core::FloatToTextMax(4, Num(LineText(c, "c_npPrice")));
    ASG_M->BeginUpdate();
    lines_->FillFromCommodity(row, cid, c, getDepotTxt(depotComBox, LineText(c, "c_dDepot")));
    // The price found is per base unit and is converted to the line's unit: at 2.5 a piece and 12
    // pieces to a box, a line in boxes gets 30.
    SetCells(kPrice, row, core::FloatToTextMaxBlank(2, core::MulUnitRate(unit, units, Num(price))));
    ASG_M->EndUpdate();
    UpdateGridHideCol();
    return true;
}

// One reply feeds both the combo box, which keeps the codes, and DepotList, which keeps the names
// for the depot cells. Calling this before lines are edited gives those cells their choices.
void TFFBaseGridInput::readDepot(QComboBox* depotCB) {
    std::string text;
    core::GetCmmdDepot(text);
    core::ComboLoadPairs(depotCB, Q(text), true);
    SetDepotList(Q(text));
}

// Reduces "code name" items to names: "1 North,2 South" becomes "North,South". The cut is at the
// first space, so a name may contain spaces itself.
void TFFBaseGridInput::SetDepotList(const QString& depotStr) {
    QStringList names;
    for (const QString& item : depotStr.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const int sp = int(item.indexOf(QLatin1Char(' ')));
        names << (sp < 0 ? QString() : item.mid(sp + 1));
    }
    DepotList = names.join(QLatin1Char(','));
}

// Without a combo box the commodity's default depot is used if it is in DepotList, and a blank
// otherwise, so a line does not start with a depot that the list cannot offer.
QString TFFBaseGridInput::getDepotTxt(QComboBox* depotCB, const QString& defaultDepot) const {
    if (!depotCB)
        return DepotList.split(QLatin1Char(',')).contains(defaultDepot) ? defaultDepot : QString();
    return LineDepot(depotCB, defaultDepot);
}

bool TFFBaseGridInput::IsIMEI(const QString& cmmdtId, const QString& strIMEI, int notRow) const {
    return lines_->HasSerial(cmmdtId, strIMEI, notRow);
}

// Inserts a row after the given one and copies the shared fields into it. srcRow must not lie
// below the insertion point, because the insertion would shift it before it is read. Line numbers
// are left to the caller's Renumber.
int TFFBaseGridInput::InsertCopyBelow(int srcRow, int after) {
    ASG_M->InsertRows(after + 1, 1);
    const int row = after + 1;
    for (const QString& f : CopiedFields())
        if (GetColIdx(f) >= 0)
            SetCells(f, row, GetCells(f, srcRow));
    lines_->SetLinks(row, false);
    return row;
}

// Spreads serial numbers over lines, one serial and a quantity of 1 per line. With iType 0 the
// user enters the serials and a price; otherwise they are selected for the commodity and depot,
// and the price stays as copied.
void TFFBaseGridInput::setIMEI(int aRow, int iType) {
    if (qIsReadOnly || !ASG_M->IsDataRow(aRow))
        return;
    // Stores a value still being typed before the cells are read and rows are inserted.
    editors_->CloseEditor(true);
    const QString cid = GetCells("C_ID", aRow);
    const QString depot = GetCells(kDepot, aRow);
    QString price = GetCells(kPrice, aRow);
    const QString old = GetCells(kSerial, aRow);
    QString list = old;
    auto& hooks = DocumentEntryHooks();
    if (iType == 0) {
        if (!hooks.inputSerials || !hooks.inputSerials(this, list, price, true))
            return;
    } else {
        if (!hooks.selectSerials || !hooks.selectSerials(this, cid, depot, list, QString()))
            return;
    }
    QStringList dups;
    int written = 0, at = aRow;
    // A line that already has a serial is exempt from the check for its first pick, so confirming
    // the same serial again is not reported as a duplicate; -1 exempts no row.
    const int notRow = old.isEmpty() ? -1 : aRow;
    ASG_M->BeginUpdate();
    for (const SerialPick& pick : SplitSerialPick(list, iType == 1)) {
        const QString& serial = pick.serial;
        const QString wh = pick.depot.isEmpty() ? depot : pick.depot;
        if (IsIMEI(cid, serial, written == 0 ? notRow : aRow)) {
            dups << serial;
            continue;
        }
        // The first serial goes into the line itself, later ones each below the one before. Three
        // serials entered on row 3 fill rows 3, 4 and 5 in the order given.
        const int row = written == 0 ? aRow : (at = InsertCopyBelow(aRow, at));
        SetCells(kSerial, row, serial);
        SetCells(kDepot, row, wh);
        SetCells(kQty, row, QStringLiteral("1"));
        // The price from the input dialog replaces the line's price. As the quantity is 1, the
        // amount equals the price.
        if (iType == 0) {
            SetCells(kPrice, row, price);
            SetCells(kAmount, row, price);
        }
        SetAddComment(kQty, QStringLiteral("序列号:") + serial, row);
        ++written;
    }
    ASG_M->EndUpdate();
    // Moving on may add a line, so the numbering follows it and covers that line as well.
    if (written > 0) {
        MoveNextKRow(aRow);
        lines_->Renumber();
        SumGridCol();
    }
    if (!dups.isEmpty()) {
        core::ShowInfoMess(this, dups.join(QLatin1Char(',')) +
                                     QStringLiteral("序列号商品已经录入，请修改该行！"));
        ASG_M->View()->setFocus();
        if (written == 0)
            editors_->EditCell(GetColIdx(kQty), aRow);
    }
}

// Assigns batches to a line. With iType 0 one batch is entered and stays on this line; otherwise
// each selected batch gets a line of its own, the first reusing aRow.
void TFFBaseGridInput::setShel(int aRow, int iType) {
    if (qIsReadOnly || !ASG_M->IsDataRow(aRow))
        return;
    editors_->CloseEditor(true);
    const QString cid = GetCells("C_ID", aRow);
    QString date = GetCells(kProdDate, aRow);
    const QString unit = GetCells(kUnit, aRow);
    const QString units = GetCells("Units", aRow);
    // The dialogs count in base units. With 12 pieces to a box, 2 boxes are offered as 24; if 30
    // comes back, the line shows 2.5 boxes.
    const double baseQty = core::MulUnitRate(unit, units, Num(GetCells(kQty, aRow)));
    QString price = GetCells(kPrice, aRow);
    QString batch = GetCells(kSerial, aRow);
    const QString depot = GetCells(kDepot, aRow);
    auto& hooks = DocumentEntryHooks();
    if (iType == 0) {
        QString qty = core::FloatToTextMax(4, baseQty);
        if (!hooks.inputBatch || !hooks.inputBatch(this, cid, date, qty, price, batch))
            return;
        SetCells(kProdDate, aRow, date);
        // The dialog works in base units; the line keeps its own unit.
        SetCells(kQty, aRow,
                 core::FloatToTextMaxBlank(4, core::DivUnitRate(unit, units, Num(qty))));
        SetCells(kPrice, aRow, price);
        SetCells(kSerial, aRow, batch);
        SetAddComment(kQty, QStringLiteral("系统批号:") + batch, aRow);
        SumGridCol();
        return;
    }
    Json picked = Json::object();
    if (!hooks.selectBatchesOut ||
        !hooks.selectBatchesOut(this, cid, depot, picked, batch, baseQty))
        return;
    if (!picked.is_object() || !picked.contains("Data") || !picked["Data"].is_array())
        return;
    QStringList dups;
    int written = 0, at = aRow;
    const int notRow = batch.isEmpty() ? -1 : aRow;
    ASG_M->BeginUpdate();
    // Each batch keeps its own date, depot and quantity, with the line's depot used when the pick
    // names none. Quantities arrive in base units here as well and are divided back to the line's
    // unit.
    for (const BatchPick& b : ReadBatchPick(picked)) {
        if (IsIMEI(cid, b.batch, written == 0 ? notRow : aRow)) {
            dups << b.date;
            continue;
        }
        const int row = written == 0 ? aRow : (at = InsertCopyBelow(aRow, at));
        SetAddComment(kQty, QStringLiteral("系统批号:") + b.batch, row);
        SetCells(kSerial, row, b.batch);
        SetCells(kProdDate, row, b.date);
        SetCells(kDepot, row, b.depot.isEmpty() ? depot : b.depot);
        SetCells(kQty, row,
                 core::FloatToTextMaxBlank(4, core::DivUnitRate(unit, units, Num(b.qty))));
        ++written;
    }
    ASG_M->EndUpdate();
    if (written > 0) {
        lines_->Renumber();
        MoveNextKRow(aRow);
    }
    SumGridCol();
    if (!dups.isEmpty()) {
        core::ShowInfoMess(this,
                           dups.join(QLatin1Char(',')) +
                               QStringLiteral("批号商品已经录入，如需增减，请修改该行数量！"));
        ASG_M->View()->setFocus();
        if (written == 0)
            editors_->EditCell(GetColIdx(kQty), aRow);
    }
}

// ---- state and numbering ----

bool TFFBaseGridInput::NewAndClear() {
    // Asks before unsaved input is thrown away; a refusal returns false and leaves the document as
    // it is. NewAndClear_ does the same work without asking.
    if (!core::ShowAskMess(this, QStringLiteral("确认要放弃本次修改，新建一张空白订单吗？")))
        return false;
    return NewAndClear_();
}

// Resets the document id and number before CleaAll, so the code that clears the screen already
// sees a new document.
bool TFFBaseGridInput::NewAndClear_() {
    qCID = QStringLiteral("0");
    setDh();
    CleaAll();
    return true;
}

void TFFBaseGridInput::ANewClick() {
    NewAndClear();
}

// Clears the number and also makes replies to earlier requests out of date; otherwise a late one
// would fill the field again.
void TFFBaseGridInput::setDh() {
    ++numberGeneration_;
    AEDT_DH->clear();
}

void TFFBaseGridInput::RequestNewNo(const std::function<bool(core::TSecondEvent)>& send) {
    // Each request remembers the counter value it was sent with. If request 5 is under way and
    // setDh raises the counter to 6, reply 5 no longer matches and the new document keeps its
    // empty number.
    const quint64 generation = ++numberGeneration_;
    QPointer<TFFBaseGridInput> self(this);
    send([self, generation](const std::string& data, bool state) {
        // A reply for a closed screen, or for a state or document left since, is dropped.
        if (!self || self->numberGeneration_ != generation)
            return;
        self->GetDh(data, state);
    });
}

// The number is taken when the reply could be read and reports a state above 0. In other cases the
// field keeps what it shows.
void TFFBaseGridInput::GetDh(const std::string& data, bool) {
    const wire::ReplyFacts facts = wire::ReadReply(data);
    if (facts.parsed && facts.state > 0)
        AEDT_DH->setText(Q(facts.valText));
}

// An unchecked switch means return mode. A screen without a switch passes null and is never in
// return mode.
bool TFFBaseGridInput::IsReturnSide(const QCheckBox* achk) {
    return achk && !achk->isChecked();
}

// Applies InputState to the whole screen: caption, buttons, edit lock and stamp. It raises the
// number generation, so a request for a new number has to be sent after this call or its reply is
// dropped.
void TFFBaseGridInput::UpdateZtAndClear(QCheckBox* achk) {
    ++numberGeneration_;
    qIsIO = IsReturnSide(achk);
    struct Look {
        const char* text;
        const char* color;
        bool enabled;
    };
    // Indexed by the numeric value of InputState, so the rows must stay in the order of that enum,
    // and a new state needs a row here.
    static const Look looks[] = {{"{新增状态}", "#0080C0", true},
                                 {"{编辑修改状态}", "#804040", true},
                                 {"{审核状态}", "#00BF00", false},
                                 {"{浏览状态}", "#00BF00", false}};
    const Look& l = looks[int(InputState)];
    lbl1->setText(QString::fromUtf8(l.text));
    lbl1->setStyleSheet(QStringLiteral("color:%1;").arg(QLatin1String(l.color)));
    // The direction can be switched on a new document; once the document exists the switch is
    // locked.
    if (achk)
        achk->setEnabled(InputState == core::isInsert);
    AGB_Ok->setEnabled(l.enabled);
    AGB_OkAndNew->setEnabled(l.enabled);
    // Locks the document and drops an open editor without storing it, so no half-typed value gets
    // in after the lock.
    if (InputState == core::isAuditing || InputState == core::isReadOnly) {
        qIsReadOnly = true;
        editors_->CloseEditor(false);
        SetAuditing(true);
    } else {
        qIsReadOnly = false;
        SetAuditing(false);
        // A new document starts without a number, while an edited one keeps the number it was
        // loaded with.
        if (InputState == core::isInsert)
            setDh();
    }
    HideCmmdeBtn();
    ApplyDirectionColours();
}

void TFFBaseGridInput::ApplyDirectionColours() {
    // Return mode draws the head row (and, through the cell colours, the line numbers) in red.
    QPalette p = ASG_M->Heading()->palette();
    p.setColor(QPalette::ButtonText,
               qIsIO ? QColor(0xFF, 0, 0) : QApplication::palette().color(QPalette::ButtonText));
    ASG_M->Heading()->setPalette(p);
    ASG_M->Heading()->viewport()->update();
    ASG_M->View()->viewport()->update();
}

// Whether the audit panel is visible depends on the user's settings and not on isShow. The stamp
// and the state of the three panels follow isShow, and the stamp is raised so that the grid's
// other children do not cover it.
void TFFBaseGridInput::SetAuditing(bool isShow) {
    APNL_BttmL2->setVisible(core::UserConfig.isAuditing);
    img_auditing->setVisible(isShow);
    SetAuditingState_(APNL_Top, isShow);
    SetAuditingState_(APNL_Bttm, isShow);
    SetAuditingState_(APNL_BttmL1, isShow);
    img_auditing->move(ASG_M->width() - img_auditing->width() - 20,
                       ASG_M->height() - img_auditing->height() - 20);
    img_auditing->raise();
}

void TFFBaseGridInput::IsIOStateChanged(QCheckBox* achk) {
    if (!achk)
        return;
    const bool nowOn = achk->isChecked();
    // The caption of the position switched to.
    const QString target = achk->property(nowOn ? "onText" : "offText").toString();
    if (!core::ShowAskMess(this, QStringLiteral("确定要切换至\"") + target +
                                     QStringLiteral("\"状态吗？"))) {
        // Setting the switch back would raise its signal and ask again, so its signals are blocked
        // while the old position is restored.
        const QSignalBlocker block(achk);
        achk->setChecked(!nowOn);
        return;
    }
    // An accepted switch starts an empty document, because lines entered for one direction are not
    // carried over to the other. The colours come last, when qIsIO has its new value.
    qIsIO = IsReturnSide(achk);
    qCID = QStringLiteral("0");
    CleaAll();
    ApplyDirectionColours();
}

void TFFBaseGridInput::ShowLog() {
    if (!qReCode.isEmpty() && !qCID.isEmpty())
        core::ShowLogFor(this, qReCode, qCID, QString(), QString());
}

void TFFBaseGridInput::SetTipText(const QString& messTxt, bool) {
    // The message appears in the main window; when the session has no main window of this type,
    // nothing is shown.
    if (auto* main = qobject_cast<TFMain*>(core::SessionHost().MainWindow()))
        main->ShowTipMess(messTxt, QString(), QStringLiteral("提示"));
}

void TFFBaseGridInput::SetUser(QComboBox* accb) {
    core::FillUserCombo(accb, false);
}

void TFFBaseGridInput::SetACC(QComboBox* accb) {
    std::string text;
    core::GetBasicInAccount(text);
    core::ComboLoadPairs(accb, Q(text), false);
}

// ---- sums and line data ----

void TFFBaseGridInput::SumRowCol(int aRow) {
    // Recomputes the amount of one line from quantity × price with at most two decimals. The cell
    // is written when its text changes, which spares a repaint.
    const int qty = GetColIdx(kQty), price = GetColIdx(kPrice), amount = GetColIdx(kAmount);
    if (amount < 0)
        return;
    const double v = Num(ASG_M->Cell(qty, aRow)) * Num(ASG_M->Cell(price, aRow));
    const QString text = core::FloatToTextMaxBlank(2, v);
    if (ASG_M->Cell(amount, aRow) != text)
        ASG_M->SetCell(amount, aRow, text);
}

// Refreshes the amounts of all lines, including those without a commodity, but leaves the footer
// alone. SumGridCol is the one that updates the totals.
void TFFBaseGridInput::SumAllCol() {
    if (GetColIdx(kAmount) < 0)
        return;
    for (int r = FirstLine(); r <= LastLine(); ++r)
        SumRowCol(r);
}

// Recomputes the amounts of lines that have a commodity and writes the amount and fee totals into
// the footer. It is the common last step after changes to quantity, price or lines.
void TFFBaseGridInput::SumGridCol() {
    const int amountCol = GetColIdx(kAmount);
    // The flag keeps a call that arrives while cells are being written from starting a second
    // pass.
    if (summing_ || amountCol < 0)
        return;
    summing_ = true;
    const int qtyCol = GetColIdx(kQty), priceCol = GetColIdx(kPrice), feeCol = GetColIdx(kFee);
    const int cidCol = GetColIdx(QStringLiteral("C_ID")), delCol = GetColIdx(QStringLiteral("del"));
    double amount = 0, fee = 0;
    // Cells are written one by one and only when they change, so the view repaints only them.
    for (int r = FirstLine(); r <= LastLine(); ++r) {
        if (ASG_M->Cell(cidCol, r).isEmpty())
            continue;
        // The totals add the rounded amounts, so the footer agrees with what the lines show: three
        // lines of 1 × 0.004 each count as 0 and not together as 0.01.
        const QString text = core::FloatToTextMaxBlank(2, Num(ASG_M->Cell(qtyCol, r)) *
                                                              Num(ASG_M->Cell(priceCol, r)));
        if (ASG_M->Cell(amountCol, r) != text)
            ASG_M->SetCell(amountCol, r, text);
        // A line marked for deletion no longer counts.
        if (delCol >= 0 && ASG_M->Cell(delCol, r) == QLatin1String("DEL"))
            continue;
        amount += Num(text);
        if (feeCol >= 0)
            fee += Num(ASG_M->Cell(feeCol, r));
    }
    const int footer = ASG_M->FooterRow();
    if (footer >= 0) {
        ASG_M->SetCell(amountCol, footer, FooterTotalText(amount));
        if (feeCol >= 0)
            ASG_M->SetCell(feeCol, footer, FooterTotalText(fee));
    }
    // Cleared before SumRowJe is called, so that method can itself trigger a new sum.
    summing_ = false;
    SumRowJe();
}

// Totals one column by field name into the footer. Cells that hold no number count as 0, and
// nothing happens when the column or the footer is absent.
void TFFBaseGridInput::SumCol(const QString& colName) {
    const int c = GetColIdx(colName);
    const int footer = ASG_M->FooterRow();
    if (c < 0 || footer < 0)
        return;
    double t = 0;
    for (int r = FirstLine(); r <= LastLine(); ++r)
        t += Num(ASG_M->Cell(c, r));
    ASG_M->SetCell(c, footer, core::FloatToTextMaxBlank(2, t));
}

// Turns the lines into the rows sent for saving. A null value means the grid has no lines at all;
// an empty array means that none was complete. It reads the cells, so an open editor should be
// stored through EndGridEdit first.
Json TFFBaseGridInput::GetGridDataToJSON(int recode) {
    if (LastLine() < FirstLine())
        return Json();
    Json rows = Json::array();
    // A line is sent when all of these cells are filled. This is how the blank lines kept for
    // further entry stay out of the result.
    static const QStringList required = {kName, kUnit, kQty, kPrice, "C_ID", "O_ID", kAmount};
    for (int r = FirstLine(); r <= LastLine(); ++r) {
        bool complete = true;
        for (const QString& f : required)
            complete = complete && !GetCells(f, r).isEmpty();
        if (!complete)
            continue;
        auto s = [this, r](const QString& f) { return GetCells(f, r).toStdString(); };
        auto n = [this, r](const QString& f) { return Num(GetCells(f, r)); };
        auto i = [this, r](const QString& f) { return Int(GetCells(f, r)); };
        const QString units = GetCells("Units", r);
        // The unit is stripped of special characters before it serves as the key for the unit rate
        // below and as the saved unit, so both use the same text.
        const QString unit = core::DropSpecialChars(GetCells(kUnit, r));
        Json o = Json::object();
        o["oe_CmmdtID"] = i("C_ID");
        o["oe_CmmdtNM"] = s(kName);
        o["oe_CmSP"] = s(kSpec);
        o["oe_CmShel"] = s(kShelf);
        o["oe_CmisUnt"] = s("isUnt");
        o["oe_CmisShel"] = s("isShel");
        o["oe_CmisIMEI"] = s("isIMEI");
        o["oe_CmprpValues"] = s("prpValues");
        o["oe_CmUnitsB"] = s("UnitsB");
        o["oe_enUnt"] = s("enUnt");
        o["oe_LowPrice"] = s("LowPrice");
        o["oe_depotNM"] = s(kDepot);
        o["oe_depotCd"] = 0;
        o["oe_Unit"] = unit.toStdString();
        o["oe_Units"] = units.toStdString();
        o["oe_SL"] = n(kQty);
        // The quantity is sent twice, as entered and in base units: 2 boxes of 12 pieces give
        // oe_SL 2 and oe_BSL 24, with the base unit's name in oe_BUnit.
        o["oe_BSL"] = core::MulUnitRate(unit, units, n(kQty));
        o["oe_BUnit"] = core::GetBaseUnit(units).toStdString();
        o["oe_DJ"] = n(kPrice);
        o["oe_JE"] = n(kAmount);
        o["oe_Taxrate"] = n(kTax);
        o["oe_Node"] = s(kNote);
        o["oe_ID"] = i("O_ID");
        // A line marked as deleted is still sent with its mark, so the deletion of a stored line
        // travels with the saved rows.
        o["oe_IsDell"] = s("del");
        o["oe_recode"] = recode;
        o["oe_ESl"] = n("ESl");
        o["oe_OldSL"] = n("OldSL");
        o["oe_OldCID"] = i("OldCID");
        o["oe_OldDepotCd"] = i("OldDepotCd");
        o["oe_ToID"] = "";
        o["oe_ToType"] = "";
        rows.push_back(std::move(o));
    }
    return rows;
}

} // namespace workspace
