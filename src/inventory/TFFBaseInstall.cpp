/*
 * Runs the entry screen that assembles one item from parts or, with qIsIO false, takes an item
 * apart. ASG_Top holds the item in row 1 and ASG_M the part lines above a totals row; both share
 * one column set, and their cells are reached by field name. A commodity from the pick button, tip
 * box, scanner or template passes through TipPGReturn or TipSGReturn into TipDataToGrid. SaveData
 * gathers the screen through BuildPayload, and readDataTo shows stored documents and replies.
 * InputState drives the editing rules, so it is set before UpdateZtAndClear.
 */
#include "TFFBaseInstall.h"
#include "core/util/UControlFun.h"

#include <core/dialogs/UFTipBox.h>
#include <core/gateway/UServiceOps.h>
#include <core/login/TUserConfig.h>
#include <core/util/MessageSink.h>
#include <core/util/SessionHost.h>
#include <core/util/UColumnDef.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>
#include <core/util/UUnits.h>
#include <masterdata/TFBasicin.h>
#include <platform/grid/GridEditors.h>
#include <wire/Json.h>
#include <workspace/GridLayoutSettings.h>
#include <workspace/UPrintGrid.h>
#include <workspace/entry/EntryHooks.h>
#include <workspace/entry/EntryParts.h>
#include <workspace/guide/TFSelTemplet.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace inventory {

using workspace::LineText;

using platform::GridEditorChoice;
using platform::GridEditorKind;
using platform::QuilloGrid;
using workspace::Json;
using namespace workspace::entry_columns;

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Text that IsNumberText rejects counts as 0, so a caller cannot tell a bad entry from a real
// zero. Code that needs an entry to be present tests the cell text itself instead.
double Num(const QString& s) {
    return core::IsNumberText(s.trimmed()) ? core::TextToDouble(s.trimmed()) : 0.0;
}

QToolButton* Tool(QWidget* p, const char* name, const QString& text) {
    auto* b = new QToolButton(p);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    return b;
}

// Qt returns an empty text for an invalid date, so such a date is sent as an empty value.
QString DateText(const QDate& d) {
    return d.toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// qIsIO is set in the initializer list because BuildForm already chooses the title by it. The
// lists and the document itself are loaded later, in ACreate.
TFFBaseInstall::TFFBaseInstall(QWidget* parent, bool isIO) : TFFBase(parent), qIsIO(isIO) {
    BuildForm();
}

void TFFBaseInstall::BuildForm() {
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    root->addLayout(top);
    workspace::MakeDocumentTitle(this, qIsIO ? QStringLiteral("组装单") : QStringLiteral("拆卸单"),
                                 4, CAL_4, lbl1);
    // This hint is only the first text of lbl1: UpdateZtAndClear replaces it with the state of the
    // document.
    lbl1->setText(QStringLiteral("您可以将多个库存零部件，组装成一个独立的商品"));
    ATB_Left = Tool(this, "ATB_Left", QString());
    top->addWidget(ATB_Left);
    top->addWidget(CAL_4);
    top->addWidget(lbl1);
    top->addStretch();
    ATB_Ls = Tool(this, "ATB_Ls", QStringLiteral("历史单据"));
    ATB_Log = Tool(this, "ATB_Log", QStringLiteral("操作日志"));
    ATB_1 = Tool(this, "ATB_1", QStringLiteral("打印单据"));
    auto* printMenu = new QMenu(ATB_1);
    QAction* preview = printMenu->addAction(QStringLiteral("打印预览"));
    preview->setObjectName(QStringLiteral("MenuItem3"));
    ATB_1->setMenu(printMenu);
    // With MenuButtonPopup the button itself prints and only its arrow opens the menu holding the
    // preview entry.
    ATB_1->setPopupMode(QToolButton::MenuButtonPopup);
    ATB_2 = Tool(this, "ATB_2", QStringLiteral("模板库"));
    ATB_3 = Tool(this, "ATB_3", QStringLiteral("存为模板"));
    ATB_btn3 = Tool(this, "ATB_btn3", QStringLiteral("新建单据"));
    for (QToolButton* b : {ATB_Ls, ATB_Log, ATB_1, ATB_2, ATB_3, ATB_btn3})
        top->addWidget(b);
    connect(ATB_Ls, &QToolButton::clicked, this, [this] {
        core::SessionHost().OpenMenuItem(qIsIO ? core::mtInstallList : core::mtDismantleList, {});
    });
    connect(ATB_1, &QToolButton::clicked, this, [this] { PrintDoc(false); });
    connect(preview, &QAction::triggered, this, [this] { PrintDoc(true); });
    connect(ATB_2, &QToolButton::clicked, this, &TFFBaseInstall::LoadTemplate);
    connect(ATB_3, &QToolButton::clicked, this, &TFFBaseInstall::SaveAsTemplate);
    connect(ATB_btn3, &QToolButton::clicked, this, [this] { NewDocument(true); });

    APNL_BMain = new QWidget(this);
    APNL_BMain->setObjectName(QStringLiteral("APNL_BMain"));
    root->addWidget(APNL_BMain, 1);
    auto* body = new QVBoxLayout(APNL_BMain);
    auto* head = new QHBoxLayout;
    body->addLayout(head);
    auto label = [](QWidget* p, QHBoxLayout* l, const QString& caption, QWidget* buddy) {
        auto* lb = new QLabel(caption, p);
        lb->setBuddy(buddy);
        l->addWidget(lb);
        l->addWidget(buddy);
    };
    AEDT_DH = new QLineEdit(APNL_BMain);
    AEDT_DH->setObjectName(QStringLiteral("AEDT_DH"));
    AEDT_DH->setReadOnly(true);
    AEDT_DH->setMaxLength(30);
    AEDT_DH->setText(QStringLiteral("- - - -"));
    label(APNL_BMain, head, QStringLiteral("单据编号"), AEDT_DH);
    ADT_Yd = core::NamedDateBox("ADT_Yd", APNL_BMain);
    label(APNL_BMain, head, QStringLiteral("日期"), ADT_Yd);
    ACB_User = new QComboBox(APNL_BMain);
    ACB_User->setObjectName(QStringLiteral("ACB_User"));
    label(APNL_BMain, head, QStringLiteral("经手人"), ACB_User);
    head->addStretch();

    // Builds one grid together with its two helpers, which are returned through the reference
    // parameters. Both helpers are children of the grid, so their positions count from its corner
    // and they are destroyed with it. The tag is 1 for the item and 2 for the parts.
    auto makeGrid = [&](const char* name, int tag, const char* scanName, const char* pickName,
                        QCheckBox*& scan, QToolButton*& pick) {
        auto* g = new QuilloGrid(APNL_BMain);
        g->setObjectName(QString::fromLatin1(name));
        g->SetTag(tag);
        scan = new QCheckBox(QStringLiteral("手录"), g);
        scan->setObjectName(QString::fromLatin1(scanName));
        // The check box is also the receiver, so the connection ends with it. The caption follows
        // the state, including when ACreate restores the stored setting.
        connect(scan, &QCheckBox::toggled, scan, [scan](bool on) {
            scan->setText(on ? QStringLiteral("扫码") : QStringLiteral("手录"));
        });
        pick = Tool(g, pickName, QStringLiteral("..."));
        pick->setToolTip(QStringLiteral("选择商品"));
        // Hidden until SetCmmdtBtn finds a name cell that may be edited and places the button
        // beside it.
        pick->hide();
        return g;
    };
    ASG_Top = makeGrid("ASG_Top", 1, "ACHK_Top", "AMB_Top", ACHK_Top, AMB_Top);
    ASG_Top->setFixedHeight(90);
    body->addWidget(ASG_Top);
    auto* depotBar = new QHBoxLayout;
    body->addLayout(depotBar);
    ACB_Depot = new QComboBox(APNL_BMain);
    ACB_Depot->setObjectName(QStringLiteral("ACB_Depot"));
    label(APNL_BMain, depotBar, QStringLiteral("仓库"), ACB_Depot);
    depotBar->addStretch();
    ASG_M = makeGrid("ASG_M", 2, "ACHK_SM", "AMB_Cmmdt", ACHK_SM, AMB_Cmmdt);
    ASG_M->SetFloatingFooterVisible(true);
    body->addWidget(ASG_M, 1);
    img_auditing = new QLabel(ASG_M);
    img_auditing->setObjectName(QStringLiteral("img_auditing"));
    img_auditing->setPixmap(QuilloGrid::RegisteredPicture(QStringLiteral("sh")));
    // Words stand in for the stamp when no picture is registered under this name, so an audited
    // document is still marked.
    img_auditing->setText(img_auditing->pixmap().isNull() ? QStringLiteral("已审核") : QString());
    img_auditing->setStyleSheet(QStringLiteral("color:#00BF00;font-weight:bold;"));
    img_auditing->hide();
    // The hook is tested before the call because an empty function object would throw. The id is
    // passed on only when the hook returns true, so leaving the picker without a choice changes
    // nothing.
    connect(AMB_Top, &QToolButton::clicked, this, [this] {
        QString id;
        auto& hook = workspace::DocumentEntryHooks().selectCommodity;
        if (hook && hook(this, id))
            TipPGReturn(id);
    });
    connect(AMB_Cmmdt, &QToolButton::clicked, this, [this] {
        QString id;
        auto& hook = workspace::DocumentEntryHooks().selectCommodity;
        if (hook && hook(this, id))
            TipSGReturn(id);
    });

    auto* bottom = new QHBoxLayout;
    body->addLayout(bottom);
    AEDT_Fre = new QLineEdit(APNL_BMain);
    AEDT_Fre->setObjectName(QStringLiteral("AEDT_Fre"));
    // At most 30 characters of a number with two decimals.
    AEDT_Fre->setMaxLength(30);
    AEDT_Fre->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("\\d*(\\.\\d{0,2})?")), AEDT_Fre));
    AEDT_Fre->setPlaceholderText(QStringLiteral("(%)"));
    AEDT_Fre->setText(QStringLiteral("0"));
    label(APNL_BMain, bottom, QStringLiteral("组装费用"), AEDT_Fre);
    ACB_Frend = new QComboBox(APNL_BMain);
    ACB_Frend->setObjectName(QStringLiteral("ACB_Frend"));
    ACB_Frend->setEditable(true);
    label(APNL_BMain, bottom, QStringLiteral("费用说明"), ACB_Frend);
    AMB_2 = Tool(APNL_BMain, "AMB_2", QStringLiteral("..."));
    AMB_2->setToolTip(QStringLiteral("费用说明整理"));
    bottom->addWidget(AMB_2);
    ACB_JSFS = new QComboBox(APNL_BMain);
    ACB_JSFS->setObjectName(QStringLiteral("ACB_JSFS"));
    label(APNL_BMain, bottom, QStringLiteral("结算账户"), ACB_JSFS);
    AMB_1 = Tool(APNL_BMain, "AMB_1", QStringLiteral("..."));
    AMB_1->setToolTip(QStringLiteral("付款账户整理"));
    bottom->addWidget(AMB_1);
    // Each button gets its own copy of the list name through the capture, because the loop
    // variables are gone when the click comes. SetFrend reloads both combo boxes, whichever of the
    // two lists was edited.
    for (auto [button, list] :
         {std::pair{AMB_1, "结算账户"}, std::pair{AMB_2, "装配及组装单费用说明"}})
        connect(button, &QToolButton::clicked, this, [this, list = QString::fromUtf8(list)] {
            if (masterdata::ShowBasicinDlg(this, list))
                SetFrend();
        });
    MMO_1 = new QPlainTextEdit(APNL_BMain);
    MMO_1->setObjectName(QStringLiteral("MMO_1"));
    MMO_1->setFixedHeight(48);
    BindMemo(MMO_1);
    body->addWidget(MMO_1);
    auto* buttons = new QHBoxLayout;
    body->addLayout(buttons);
    AHL_ShowMess = new QLabel(APNL_BMain);
    AHL_ShowMess->setObjectName(QStringLiteral("AHL_ShowMess"));
    AHL_ShowMess->hide();
    buttons->addWidget(AHL_ShowMess);
    buttons->addStretch();
    APNL_BttmL2 = new QWidget(APNL_BMain);
    APNL_BttmL2->setObjectName(QStringLiteral("APNL_BttmL2"));
    auto* auditBox = new QHBoxLayout(APNL_BttmL2);
    auditBox->setContentsMargins(0, 0, 0, 0);
    AGB_Auditing = new QPushButton(QStringLiteral("审核"), APNL_BttmL2);
    AGB_Auditing->setObjectName(QStringLiteral("AGB_Auditing"));
    AGB_Auditing->setProperty("Tag", 0);
    auditBox->addWidget(AGB_Auditing);
    buttons->addWidget(APNL_BttmL2);
    AGB_OkAndNew = new QPushButton(QStringLiteral("保存及新增"), APNL_BMain);
    AGB_OkAndNew->setObjectName(QStringLiteral("AGB_OkAndNew"));
    AGB_Ok = new QPushButton(QStringLiteral("保存"), APNL_BMain);
    AGB_Ok->setObjectName(QStringLiteral("AGB_Ok"));
    buttons->addWidget(AGB_OkAndNew);
    buttons->addWidget(AGB_Ok);
    connect(AGB_Ok, &QPushButton::clicked, this, [this] {
        if (AGB_Ok->isEnabled())
            SaveData(false, false);
    });
    connect(AGB_OkAndNew, &QPushButton::clicked, this, [this] {
        if (AGB_OkAndNew->isEnabled())
            SaveData(true, false);
    });
    // The caption supplies the words of the question, but the Tag decides the action: 0 saves and
    // audits, anything else takes the audit back. The two have to be changed together, as
    // readDataTo, CleaAll and AReadData do.
    connect(AGB_Auditing, &QPushButton::clicked, this, [this] {
        if (!core::ShowAskMess(this, QStringLiteral("确定要") + AGB_Auditing->text() +
                                         QStringLiteral("本单据吗？")))
            return;
        if (AGB_Auditing->property("Tag").toInt() == 0)
            SaveData(false, true);
        else
            UnAudit();
    });
    tmr2 = new QTimer(this);
    tmr2->setObjectName(QStringLiteral("tmr2"));
    tmr2->setInterval(600);
    // ShowTip starts flashI at 0 with the text visible. The ticks for 0 to 9 toggle the label ten
    // times, and the eleventh clears it and stops the timer, so a message lasts 11 times 600 ms,
    // about 6.6 seconds.
    connect(tmr2, &QTimer::timeout, this, [this] {
        if (flashI <= 9) {
            AHL_ShowMess->setVisible(!AHL_ShowMess->isVisible());
        } else {
            AHL_ShowMess->clear();
            AHL_ShowMess->hide();
            tmr2->stop();
        }
        ++flashI;
    });

    // The editors come first because each LineGrid is given its grid's editors. BindGrid then
    // connects to the same objects, while its callbacks reach the lines through LinesOf only when
    // they run.
    topEditors_ = new platform::GridEditors(ASG_Top);
    partEditors_ = new platform::GridEditors(ASG_M);
    topLines_ = std::make_unique<workspace::LineGrid>(ASG_Top, topEditors_);
    partLines_ = std::make_unique<workspace::LineGrid>(ASG_M, partEditors_);
    BindGrid(ASG_Top, topEditors_);
    BindGrid(ASG_M, partEditors_);
    // eventFilter handles Enter in the three combo boxes and focus changes in the two grid views.
    // A widget missing here never reaches those branches.
    for (QWidget* w : std::initializer_list<QWidget*>{ACB_Depot, ACB_User, ACB_JSFS,
                                                      ASG_Top->View(), ASG_M->View()})
        w->installEventFilter(this);
}

// Each grid remembers its own scan mode under the class name plus QRcodeP1 or QRcodeP2. ACreate
// reads the keys and AClose writes them, so a changed suffix loses the stored choice.
QString TFFBaseInstall::ScanKey(int grid) const {
    return ClassName() + (grid == 1 ? QStringLiteral("QRcodeP1") : QStringLiteral("QRcodeP2"));
}

// The order matters. The warehouse, account and user lists are filled before AReadData because a
// stored document selects its entries by value in them. The columns are set before it too, since
// lines are written by field name.
void TFFBaseInstall::ACreate(const QString& sJson) {
    ACHK_Top->setChecked(workspace::GridLayoutSettings::ReadBool(ScanKey(1)));
    ACHK_SM->setChecked(workspace::GridLayoutSettings::ReadBool(ScanKey(2)));
    std::string depots;
    ACB_Depot->clear();
    if (core::GetCmmdDepot(depots))
        core::ComboLoadPairs(ACB_Depot, Q(depots), false);
    else
        ACB_Depot->addItem(QString());
    SetInputMinDate();
    InputState = core::isInsert;
    SetAuditing(false);
    ADT_Yd->setDate(QDate::currentDate());
    SetFrend();
    core::FillUserCombo(ACB_User, false);
    qCID = QStringLiteral("0");
    isSys = false;
    SetGridColCpation();
    AReadData(sJson);
}

// Reloads the settlement accounts and the fee descriptions, both at start and after either list
// was edited. The description is editable and may hold a text that is in no list, so it is saved
// before clear() and put back at the end.
void TFFBaseInstall::SetFrend() {
    std::string text;
    ACB_JSFS->clear();
    if (core::GetBasicInAccount(text))
        core::ComboLoadPairs(ACB_JSFS, Q(text), false);
    const QString kept = ACB_Frend->currentText();
    ACB_Frend->clear();
    text.clear();
    if (core::GetBasicInAssemblyFee(text))
        for (const QString& item : Q(text).split(QLatin1Char(','), Qt::SkipEmptyParts))
            ACB_Frend->addItem(item);
    ACB_Frend->setCurrentText(kept);
}

// Defines the columns for both grids and leaves both empty, which is why CleaAll uses it to start
// a blank document.
void TFFBaseInstall::SetGridColCpation() {
    struct Col {
        const char* field;
        const char* title;
        int width;
        core::ColAlign align;
        bool hidden;
    };
    using A = core::ColAlign;
    // The first member of each entry is the key by which Cell and SetCell find the column, while
    // the second is only the heading. A changed key has to be changed wherever that field is read
    // or written.
    std::vector<Col> cols = {{"A", "", 30, A::Center, false},
                             {"操作", "操作", 60, A::Center, false},
                             {"商品名称", "商品名称", 300, A::Left, false},
                             {"规格型号", "规格型号", 80, A::Left, false},
                             {"仓库", "仓库", 120, A::Center, false},
                             {"数量", "数量", 80, A::Right, false},
                             {"单位", "单位", 45, A::Center, false},
                             {"成本单价", "成本单价", 80, A::Right, false},
                             {"成本金额", "成本金额", 80, A::Right, false},
                             {"备注", "备注", 400, A::Left, false}};
    for (const char* f : {"isUnt", "isShel", "isPrp", "isIMEI"})
        cols.push_back({f, f, 10, A::Center, true});
    // The serial, production date and shelf life columns start hidden. SetColShow reveals them
    // once a line needs them, and UpdateGridHideCol keeps that in step afterwards.
    cols.push_back({"序列号", "序列号", 80, A::Center, true});
    for (const char* f : {"生产日期", "保质期"})
        cols.push_back({f, f, 80, A::Center, true});
    // These hidden columns carry the state of a line that the user does not see: its units, its
    // stored id in O_ID, the "del" mark, and the Old_ values as loaded, which GetSaveRowData sends
    // back with the line.
    for (const char* f : {"prpValues", "dDepot", "Units", "UnitsB", "enUnt", "del", "OE_ID", "O_ID",
                          "C_ID", "Old_CID", "Old_DID", "Old_IMEI", "Old_Qty", "Old_Amount"})
        cols.push_back({f, f, 10, A::Center, true});
    cols.push_back({"B", "", 10, A::Center, false});
    Json list = Json::array();
    for (const Col& c : cols)
        list.push_back(core::NewColumnDefA(QString::fromUtf8(c.field), QString::fromUtf8(c.title),
                                           c.align, 1, c.width, c.hidden, 1));
    dataCol_H_Top = Json::object();
    dataCol_H_Top["ColH"] = list;
    ClearGridB(ASG_Top, dataCol_H_Top, dataCol_H_Idx_Top, 2);
    dataCol_H_Bottom = dataCol_H_Top;
    ClearGridB(ASG_M, dataCol_H_Bottom, dataCol_H_Idx_Bottom, 2);
    // The line objects learn the columns before SetGridHeadCpt_N runs, because that method already
    // writes cells by field name.
    topLines_->SetColumns(dataCol_H_Top);
    partLines_->SetColumns(dataCol_H_Bottom);
    // Both grids hold the one column set: cells are found through one index.
    dataCol_H = dataCol_H_Top;
    dataCol_H_Idx = dataCol_H_Idx_Top;
    topEditors_->ApplyStyle();
    partEditors_->ApplyStyle();
    SetGridHeadCpt_N(ASG_Top);
    SetGridHeadCpt_N(ASG_M);
}

// Puts a grid into its empty starting form. The item grid has two rows, the heading and the single
// item line. The parts grid starts with heading, one line and totals row, and six further calls
// leave seven lines to type in.
void TFFBaseInstall::SetGridHeadCpt_N(QuilloGrid* grid) {
    grid->BeginUpdate();
    if (grid == ASG_Top) {
        grid->SetRowCount(2);
        ClearLine(grid, 1);
        // The item line shows an inert marker in place of the add and delete links, since there is
        // exactly one item.
        SetCell(grid, kOperation(), 1, workspace::CenteredHtml(QStringLiteral("......")));
        grid->SetCell(0, 1, QStringLiteral("*"));
        AMB_Top->hide();
    } else {
        grid->SetRowCount(3);
        ClearLine(grid, 1);
        grid->SetCell(NameCol(), 2, QStringLiteral("小计"));
        for (int i = 0; i < 6; ++i)
            AddGridRow();
        AMB_Cmmdt->hide();
    }
    grid->EndUpdate();
}

QString TFFBaseInstall::kOperation() {
    return QStringLiteral("操作");
}

QString TFFBaseInstall::FieldOf(int col) const {
    // Both grids hold the one column set.
    return partLines_->Field(col);
}

int TFFBaseInstall::NameCol() const {
    return partLines_->Col(kName);
}

// Any grid other than ASG_Top is answered with the part lines, so callers should pass only one of
// the two.
workspace::LineGrid& TFFBaseInstall::LinesOf(QuilloGrid* grid) const {
    return grid == ASG_Top ? *topLines_ : *partLines_;
}

QString TFFBaseInstall::Cell(QuilloGrid* grid, const QString& field, int row) const {
    return LinesOf(grid).Cell(field, row);
}

void TFFBaseInstall::SetCell(QuilloGrid* grid, const QString& field, int row,
                             const QString& value) {
    LinesOf(grid).SetCell(field, row, value);
}

// Part lines run from 1 to this row, with the totals row below. Loops ask again after inserting or
// removing lines because the number moves.
int TFFBaseInstall::LastPartLine() const {
    return partLines_->LastLine();
}

void TFFBaseInstall::ClearLine(QuilloGrid* grid, int row) {
    LinesOf(grid).ClearLine(row);
}

void TFFBaseInstall::AddGridRow() {
    // The footer is the last row; a new line goes in before it.
    partLines_->AddLine();
    // The button was placed for a cell position, which may belong to another line after the rows
    // have shifted.
    AMB_Cmmdt->hide();
}

// Any result other than None has changed the lines, so the totals are worked out again. With None
// the pick button and the totals stay as they are.
void TFFBaseInstall::delGridRow(int row) {
    if (partLines_->DeleteLine(row, this) == workspace::LineGrid::Removal::None)
        return;
    SumParts();
    AMB_Cmmdt->hide();
}

// SumParts leaves deleted lines out, so a restored line has to be added back into the totals.
void TFFBaseInstall::hfGridRow(int row) {
    if (partLines_->RestoreLine(row, this))
        SumParts();
}

QString TFFBaseInstall::SetPAlg(const QString& htmlStr, const QString&) {
    return workspace::CenteredHtml(htmlStr);
}

QString TFFBaseInstall::GetHtmlBtn(core::THtmlBtn btnType) {
    return workspace::DocumentLinkHtml(btnType);
}

// ---- grids -------------------------------------------------------------------------------------

bool TFFBaseInstall::CanEdit(QuilloGrid* grid, int col, int row) const {
    // Decides for each cell whether typing is allowed; the editors and the grey background both
    // follow it. Headings, the totals row, deleted lines and audited documents refuse everything.
    // What passes here depends on the field, and a field not named below, such as the cost, is not
    // typed in.
    if (qIsReadOnly || !grid->IsDataRow(row) || (grid == ASG_M && row > LastPartLine()))
        return false;
    const workspace::LineGrid& lines = LinesOf(grid);
    if (lines.IsDeleted(row))
        return false;
    const QString field = FieldOf(col);
    // A stored line keeps its commodity. To change it the user deletes the line and enters
    // another.
    if (field == kName)
        return !lines.IsStored(row);
    if (field == kQty || field == kNote)
        return true;
    if (field == kUnit)
        return Cell(grid, "isUnt", row) == QLatin1String("1");
    // An outgoing serial or batch line gets its warehouse from the picked serials or batches, in
    // setIMEI and setShel. Typing another one would separate the line from the stock chosen for
    // it.
    if (field == kDepot)
        return !IsOutgoing(grid) ||
               (!LinesOf(grid).IsSerialLine(row) && !LinesOf(grid).IsBatchLine(row));
    return false;
}

// Connects one grid and its editors to the rules of this screen. Every callback captures the grid,
// so the same code serves the item and the parts and asks LinesOf for the right lines.
void TFFBaseInstall::BindGrid(QuilloGrid* grid, platform::GridEditors* editors) {
    grid->SetEditableTest([this, grid](int col, int row) { return CanEdit(grid, col, row); });
    editors->SetEditorProvider([this, grid](int col, int row) {
        GridEditorChoice c;
        const int name = NameCol();
        if (col == name || col == GetColIdxB(grid, kNote)) {
            c.kind = GridEditorKind::Plain;
        } else if (col == GetColIdxB(grid, kQty)) {
            c = LinesOf(grid).QtyEditor(row);
        } else if (col == GetColIdxB(grid, kDepot)) {
            // The warehouse list is offered only once the line has a commodity. Its texts come
            // from ACB_Depot because GetSaveRowData later finds the id by looking the text up in
            // that same box.
            if (!Cell(grid, "C_ID", row).isEmpty()) {
                c.kind = GridEditorKind::List;
                for (int i = 0; i < ACB_Depot->count(); ++i)
                    c.items << ACB_Depot->itemText(i);
            }
        } else if (col == GetColIdxB(grid, kUnit)) {
            c = LinesOf(grid).UnitEditor(row);
        }
        return c;
    });
    editors->SetEditTextProvider([this, grid](int col, int, const QString& cell) {
        if (col == GetColIdxB(grid, kQty))
            return core::FloatToTextMaxBlank(10, Num(cell));
        return cell;
    });
    editors->SetStyleProvider([this, grid](int col, int row) {
        platform::GridCellStyle s;
        if (!grid->IsDataRow(row) || (grid == ASG_M && row > LastPartLine()))
            return s;
        if (!CanEdit(grid, col, row))
            s.background = QColor(0xF9, 0xF9, 0xF9);
        // A filled O_ID other than 0 marks a line that is already stored. It is drawn in its own
        // colour, and the deleted look is added only to such lines.
        const QString oid = Cell(grid, "O_ID", row);
        if (!oid.isEmpty() && oid != QLatin1String("0")) {
            s.text = QColor(0x00, 0x84, 0xC4);
            if (LinesOf(grid).IsDeleted(row))
                workspace::SetDeletedStyle(s);
        }
        // This comes last so that quantity, serial and cost of a serial line take this colour even
        // when the line is stored and was coloured just above.
        if (LinesOf(grid).IsSerialLine(row) &&
            (col == GetColIdxB(grid, kQty) || col == GetColIdxB(grid, kSerial) ||
             col == GetColIdxB(grid, "成本金额") || col == GetColIdxB(grid, "成本单价")))
            s.text = QColor(0x00, 0x80, 0xFF);
        return s;
    });
    editors->SetKeyHook([this, grid](int col, int row, QKeyEvent* ev, GridEditorKind) {
        return GridKey(grid, col, row, ev);
    });
    connect(editors, &platform::GridEditors::editDone, this,
            [this, grid](int col, int row) { OnEditDone(grid, col, row); });
    connect(editors, &platform::GridEditors::editChanged, this,
            [this, grid](int col, int row, const QString& text) {
                // Suggestions are shown only for typing in the name column. In scan mode the text
                // is a code that Enter resolves, and while isSys is set a template is filling the
                // cells.
                const QCheckBox* scan = grid == ASG_Top ? ACHK_Top : ACHK_SM;
                if (col != NameCol() || scan->isChecked() || isSys)
                    return;
                core::ShowTipForGrid(
                    qTipBox, this, grid, col, row, text, core::ttCmmdt, CAL_4->text(),
                    [this, grid](const QString& id) { ChooseCommodity(grid, id); });
            });
    // Kind 1 picks serials or batches from stock for the grid that gives goods out; kind 0 enters
    // them for the grid that takes goods in. A line that is not a serial line is treated as a
    // batch line.
    connect(editors, &platform::GridEditors::buttonClicked, this, [this, grid](int, int row) {
        if (LinesOf(grid).IsSerialLine(row))
            setIMEI(grid, row, IsOutgoing(grid) ? 1 : 0);
        else
            setShel(grid, row, IsOutgoing(grid) ? 1 : 0);
    });
    // The suggestions belong to the cell being left, so they close first. The pick button then
    // follows to the new cell or disappears.
    connect(editors, &platform::GridEditors::cellChanging, this,
            [this, grid](int, int, int toCol, int toRow) {
                core::CloseTipBox(qTipBox);
                SetCmmdtBtn(grid, toCol, toRow);
            });
    connect(grid, &QuilloGrid::anchorClicked, this,
            [this, grid](int row, int, const QString& href) { OnAnchor(grid, row, href); });
    grid->SetAnchorHint([](int, int, const QString& href) {
        return href == QLatin1String("zb") ? QStringLiteral("......")
                                           : workspace::LineLinkHint(href);
    });
}

void TFFBaseInstall::ChooseCommodity(QuilloGrid* grid, const QString& id) {
    if (grid == ASG_Top)
        TipPGReturn(id);
    else
        TipSGReturn(id);
}

// Returns true when the key has been used up and false to leave it to the editor. The tests run in
// a fixed order: function keys, then an open suggestion box, then Enter for a scanned code, then
// Enter to move on.
bool TFFBaseInstall::GridKey(QuilloGrid* grid, int col, int row, QKeyEvent* ev) {
    const int key = ev->key();
    if (ev->type() != QEvent::KeyPress)
        return false;
    switch (key) {
    case Qt::Key_F1:
        SetFocusTo(ADT_Yd);
        return true;
    case Qt::Key_F2:
        SetFocusTo(ASG_Top->View());
        return true;
    case Qt::Key_F3:
        SetFocusTo(ASG_M->View());
        return true;
    case Qt::Key_F4:
        SetFocusTo(ACB_Depot);
        return true;
    case Qt::Key_F5:
        SetFocusTo(MMO_1);
        return true;
    case Qt::Key_F6:
        SetFocusTo(AEDT_Fre);
        return true;
    case Qt::Key_F7:
        SetFocusTo(ACB_Frend);
        return true;
    case Qt::Key_F8:
        SetFocusTo(ACB_JSFS);
        return true;
    // click() does nothing on a disabled button, so these keys cannot save a document that
    // UpdateZtAndClear has made read-only.
    case Qt::Key_F11:
        AGB_OkAndNew->click();
        return true;
    case Qt::Key_F12:
        AGB_Ok->click();
        return true;
    default:
        break;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // While suggestions are visible these keys steer the list and do not reach the cell. They are
    // translated to the numbers TipBoxKey takes: 13 for Enter, 32 for Space, 38 for Up and 40 for
    // Down.
    if (qTipBox && qTipBox->isVisible() &&
        (enter || key == Qt::Key_Space || key == Qt::Key_Up || key == Qt::Key_Down)) {
        core::TipBoxKey(qTipBox, enter                  ? 13
                                 : key == Qt::Key_Space ? 32
                                 : key == Qt::Key_Up    ? 38
                                                        : 40);
        return true;
    }
    if (!enter)
        return false;
    platform::GridEditors* editors = grid == ASG_Top ? topEditors_ : partEditors_;
    const QCheckBox* scan = grid == ASG_Top ? ACHK_Top : ACHK_SM;
    // In scan mode Enter on the name cell ends a scan. A code that matches nothing yields an empty
    // id, and TipPGReturn or TipSGReturn then reports that the commodity was not found.
    if (scan->isChecked() && col == NameCol()) {
        ChooseCommodity(grid, QRCodeToCmmdID(LinesOf(grid).TakeScannedCode(row)));
        return true;
    }
    if (col > NameCol() && !Cell(grid, "C_ID", row).isEmpty()) {
        // The editor is closed with its text accepted before moving, so the value just typed is in
        // the cell when the next editor opens.
        editors->CloseEditor(true);
        MoveNextCol(grid, col, NameCol());
        return true;
    }
    return false;
}

// Moves through a line in working order: name, warehouse, quantity, note, then the next line. The
// warehouse is visited only when it is still empty, so a line whose warehouse was filled with the
// commodity goes straight from name to quantity.
void TFFBaseInstall::MoveNextCol(QuilloGrid* grid, int col, int firstCol) {
    platform::GridEditors* editors = grid == ASG_Top ? topEditors_ : partEditors_;
    // The editor's row is preferred, and the grid's own current row serves when no editor position
    // is known.
    const int row = editors->CurrentRow() >= 0 ? editors->CurrentRow() : grid->CurrentRow();
    const QString field = FieldOf(col);
    if (field == kName) {
        editors->EditCell(GetColIdxB(grid, Cell(grid, kDepot, row).isEmpty() ? kDepot : kQty), row);
    } else if (field == kDepot) {
        editors->EditCell(GetColIdxB(grid, kQty), row);
    } else if (field == kQty) {
        editors->EditCell(GetColIdxB(grid, kNote), row);
    } else if (field == kNote) {
        // The item has only one line, so its note leads on to the first part line.
        if (grid == ASG_Top) {
            SetFocusTo(ASG_M->View());
            partEditors_->EditCell(firstCol, 1);
        } else {
            // A line is added first when this is the last one; otherwise row + 1 would be the
            // totals row.
            if (row >= LastPartLine())
                AddGridRow();
            partEditors_->EditCell(firstCol, row + 1);
        }
    }
}

void TFFBaseInstall::SetCmmdtBtn(QuilloGrid* grid, int col, int row) {
    QToolButton* pick = grid == ASG_Top ? AMB_Top : AMB_Cmmdt;
    if (col != NameCol() || qIsReadOnly || !CanEdit(grid, col, row)) {
        pick->hide();
        return;
    }
    const QRect r = grid->CellRect(col, row);
    // Without a valid rectangle there is no place to put the button, so it is hidden.
    if (!r.isValid()) {
        pick->hide();
        return;
    }
    pick->setProperty("Tag", row);
    pick->setFixedSize(r.height(), r.height());
    // QRect::right() is the last column inside the cell, so adding 1 puts the button just outside
    // it. A cell starting at 90 with a width of 300 has right() 389, and the button stands at 390.
    pick->move(r.right() + 1, r.top());
    pick->show();
    pick->raise();
}

void TFFBaseInstall::OnAnchor(QuilloGrid* grid, int row, const QString& href) {
    // The item line's links never act on part lines.
    if (qIsReadOnly || grid != ASG_M)
        return;
    if (href == QLatin1String("add"))
        AddGridRow();
    else if (href == QLatin1String("del"))
        delGridRow(row);
    else if (href == QLatin1String("hf"))
        hfGridRow(row);
}

// Carries the cost of the parts over to the item when a part quantity is finished. Other columns,
// and edits in the item grid, end here. Parts costing 120 in all for an item quantity of 4 give a
// unit cost of 30. The fee is not included; GetSaveRowData adds it when saving.
void TFFBaseInstall::OnEditDone(QuilloGrid* grid, int col, int row) {
    if (grid != ASG_M || col != GetColIdxB(grid, kQty))
        return;
    // The item's cost follows the parts' costs as the screen knows them.
    double total = 0;
    for (int r = 1; r <= LastPartLine(); ++r)
        if (!Cell(ASG_M, "C_ID", r).isEmpty())
            total += Num(Cell(ASG_M, "成本金额", r));
    SetCell(ASG_Top, "成本金额", 1, core::FloatToTextMaxBlank(2, total));
    const double qty = Num(Cell(ASG_Top, kQty, 1));
    // The unit cost stays blank while the item has no quantity, which also avoids dividing by
    // zero.
    SetCell(ASG_Top, "成本单价", 1,
            qty == 0 ? QString() : core::FloatToTextMaxBlank(5, total / qty));
    SumParts();
    Q_UNUSED(row);
}

// ---- commodities ------------------------------------------------------------------------------

QString TFFBaseInstall::QRCodeToCmmdID(const QString& code) {
    // The commodity list is read at the first scan and kept for later ones. The service sends a
    // bare array, so it is wrapped under "data", and the presence of that key marks the list as
    // loaded. A failed read or parse returns an empty id and stores nothing, so the next scan
    // tries again.
    if (!cmmdtJonsData.contains("data")) {
        std::string text;
        if (!core::GetSuppJsonCmmdt(text)) {
            core::CloseTipBox(qTipBox);
            return {};
        }
        const wire::ParseResult pr = wire::ParseLenient("{\"data\":" + text + "}");
        if (!pr.ok || !pr.value["data"].is_array()) {
            core::CloseTipBox(qTipBox);
            return {};
        }
        cmmdtJonsData = pr.value;
    }
    return workspace::CommodityIdOfScanCode(cmmdtJonsData, code);
}

// True means the commodity is already there and the user has been told, so the caller must stop.
// skipRow leaves out the line being filled, which allows choosing the same commodity again on its
// own line; -1 leaves out no line.
bool TFFBaseInstall::IsCmmdIDFromGrid(QuilloGrid* grid, const QString& id, int skipRow) {
    if (LinesOf(grid).FindCommodity(id, skipRow) < 0)
        return false;
    core::ShowInfoMess(this, QStringLiteral("不能重复输入物品！！"));
    SetFocusTo(ASG_M->View());
    return true;
}

// Puts the chosen commodity on the item line. It is refused when it is already one of the parts,
// since an item cannot be built from itself. The result tells LoadTemplateRows whether to go on
// filling the line.
bool TFFBaseInstall::TipPGReturn(const QString& id) {
    if (id.isEmpty()) {
        core::ShowInfoMess(this, QStringLiteral("没有找到该商品！"));
        return false;
    }
    if (IsCmmdIDFromGrid(ASG_M, id, -1))
        return false;
    // TipDataToGrid writes to the grid's current row, so row 1 has to be current before the call.
    ASG_Top->SetCurrentRow(1);
    if (!TipDataToGrid(ASG_Top, id))
        return false;
    // While a template is loading the cursor must not jump from cell to cell or open editors.
    if (!isSys)
        MoveNextCol(ASG_Top, NameCol(), NameCol());
    return true;
}

// The counterpart of TipPGReturn for the current part line. It checks against the item first and
// then against the other part lines, passing its own row so that the line does not collide with
// itself.
bool TFFBaseInstall::TipSGReturn(const QString& id) {
    if (id.isEmpty()) {
        core::ShowInfoMess(this, QStringLiteral("没有找到该商品！"));
        return false;
    }
    const int row = ASG_M->CurrentRow();
    if (Cell(ASG_Top, "C_ID", 1) == id) {
        core::ShowInfoMess(this, QStringLiteral("不能重复输入物品！！"));
        return false;
    }
    if (IsCmmdIDFromGrid(ASG_M, id, row))
        return false;
    ASG_M->SetCurrentRow(row);
    if (!TipDataToGrid(ASG_M, id))
        return false;
    if (row <= LastPartLine() && !isSys)
        MoveNextCol(ASG_M, NameCol(), NameCol());
    return true;
}

// Fills the grid's current line from the commodity's data. The line is cleared before the read, so
// nothing of the previous commodity, such as its serials or stored id, can survive on it. A
// current row that is not a line is refused, which protects the heading and the totals row.
bool TFFBaseInstall::TipDataToGrid(QuilloGrid* grid, const QString& id) {
    workspace::LineGrid& lines = LinesOf(grid);
    const int row = grid->CurrentRow();
    if (!lines.IsLine(row))
        return false;
    lines.ClearLine(row);
    Json c;
    // A failed read leaves the line empty, without a stray id.
    if (!workspace::ReadCommodityJson(id, c))
        return false;
    grid->BeginUpdate();
    lines.FillFromCommodity(row, id, c, workspace::LineDepot(ACB_Depot, LineText(c, "c_dDepot")));
    // The item line keeps its inert marker: its links could only ever act on part lines.
    if (grid == ASG_M && Cell(grid, kOperation(), row).isEmpty())
        lines.SetLinks(row, false);
    grid->EndUpdate();
    const int qtyCol = GetColIdxB(grid, kQty);
    // A tracked line reveals the columns it needs, and the question marks in the hint show that
    // its serials or batch are still to be given. The serial test comes first and decides when
    // both would apply.
    if (LinesOf(grid).IsSerialLine(row)) {
        SetColShow(grid, kSerial, true);
        grid->SetHint(qtyCol, row, QStringLiteral("序列号:??"));
    } else if (LinesOf(grid).IsBatchLine(row)) {
        SetColShow(grid, kProdDate, true);
        SetColShow(grid, kShelf, true);
        grid->SetHint(qtyCol, row, QStringLiteral("批号:??"));
    }
    // The reveal above only adds columns. This looks at all lines again, so a column disappears
    // once the last line needing it has been replaced.
    UpdateGridHideCol(grid);
    return true;
}

void TFFBaseInstall::UpdateGridHideCol(QuilloGrid* grid) {
    const workspace::LineGrid::Tracked t = LinesOf(grid).TrackedLines();
    SetColShow(grid, kSerial, t.serial);
    SetColShow(grid, kProdDate, t.batch);
    SetColShow(grid, kShelf, t.batch);
}

// Fetches the serials of one line. Kind 0 lets the user enter them, kind 1 selects them for the
// line's commodity and warehouse. An absent hook or a cancelled dialog returns before anything is
// written, so the line keeps its earlier serials.
void TFFBaseInstall::setIMEI(QuilloGrid* grid, int line, int kind) {
    workspace::EntryHooks& hooks = workspace::DocumentEntryHooks();
    QString list = Cell(grid, kSerial, line);
    if (kind == 0) {
        QString price;
        if (!hooks.inputSerials || !hooks.inputSerials(this, list, price, false))
            return;
    } else {
        QString picked;
        if (!hooks.selectSerials ||
            !hooks.selectSerials(this, Cell(grid, "C_ID", line), Cell(grid, kDepot, line), picked,
                                 QString()))
            return;
        list = picked;
    }
    QString serials;
    for (const workspace::SerialPick& pick : workspace::SplitSerialPick(list, true)) {
        serials = core::AddToCommaList(serials, pick.serial);
        // A line has one warehouse, so when the picked serials name several the last one stays.
        if (kind == 1 && !pick.depot.isEmpty())
            SetCell(grid, kDepot, line, pick.depot);
    }
    grid->SetHint(GetColIdxB(grid, kQty), line,
                  serials.isEmpty() ? QStringLiteral("序列号:???")
                                    : QStringLiteral("序列号:") + serials);
    SetCell(grid, kSerial, line, serials);
    // The quantity of a serial line is always the number of its serials: A1,A2,A3 gives 3.
    SetCell(grid, kQty, line, QString::number(core::CountListItems(serials)));
    // Values set by code do not pass through an editor, so the cost update that normally follows
    // an edit is called by hand. For the item line it returns at once.
    OnEditDone(grid, GetColIdxB(grid, kQty), line);
}

void TFFBaseInstall::setShel(QuilloGrid* grid, int line, int kind) {
    workspace::EntryHooks& hooks = workspace::DocumentEntryHooks();
    // Kind 0 describes one incoming batch. The production date cell keeps date and quantity joined
    // by a blank, so the part before the first blank goes into the dialog as the date.
    if (kind == 0) {
        const QString pair = Cell(grid, kProdDate, line);
        QString date = pair.section(QLatin1Char(' '), 0, 0), qty = Cell(grid, kQty, line),
                price = Cell(grid, "成本单价", line), batch = Cell(grid, kSerial, line);
        if (!hooks.inputBatch ||
            !hooks.inputBatch(this, Cell(grid, "C_ID", line), date, qty, price, batch))
            return;
        // Written in the same form, date, blank, quantity, that GridDataToJsonstr later takes
        // apart.
        SetCell(grid, kProdDate, line, date + ' ' + qty);
        SetCell(grid, kQty, line, qty);
        SetCell(grid, "成本单价", line, price);
        SetCell(grid, kSerial, line, batch);
        grid->SetHint(GetColIdxB(grid, kQty), line, QStringLiteral("系统批号:") + batch);
        return;
    }
    Json picked;
    if (!hooks.selectBatchesOut ||
        !hooks.selectBatchesOut(this, Cell(grid, "C_ID", line), QString(), picked,
                                Cell(grid, kSerial, line), Num(Cell(grid, kQty, line))))
        return;
    // Two parallel lists are built, batch numbers in one and date with quantity in the other.
    // Their order and length must match because saving pairs them by position. Batches of 5 and 7
    // give two entries in each list and a line quantity of 12.
    QStringList sn, dt;
    double total = 0;
    QString depot;
    for (const workspace::BatchPick& b : workspace::ReadBatchPick(picked)) {
        sn << b.batch;
        dt << b.date + ' ' + b.qty;
        total += Num(b.qty);
        depot = b.depot;
    }
    SetCell(grid, kSerial, line, sn.join(QLatin1Char(',')));
    SetCell(grid, kProdDate, line, dt.join(QLatin1Char(',')));
    SetCell(grid, kQty, line, core::FloatToTextMax(2, total));
    // A pick without a warehouse leaves the line's own one in place. Otherwise the last batch
    // decides.
    if (!depot.isEmpty())
        SetCell(grid, kDepot, line, depot);
    partLines_->Renumber();
}

// Writes quantity and cost totals into the last row. BuildPayload reads the document's amount back
// from that row, so this has to run after any change of the lines and before a payload is built.
void TFFBaseInstall::SumParts() {
    double qty = 0, amount = 0;
    for (int r = 1; r <= LastPartLine(); ++r) {
        // A line marked "DEL" goes away with the save, so it is no part of the total.
        if (Cell(ASG_M, "C_ID", r).isEmpty() || partLines_->IsDeleted(r))
            continue;
        qty += Num(Cell(ASG_M, kQty, r));
        amount += Num(Cell(ASG_M, "成本金额", r));
    }
    const int footer = ASG_M->RowCount() - 1;
    SetCell(ASG_M, kQty, footer, workspace::FooterTotalText(qty));
    SetCell(ASG_M, "成本金额", footer, workspace::FooterTotalText(amount));
}

// ---- states ------------------------------------------------------------------------------------

void TFFBaseInstall::AReadData(const QString& sJson) {
    // An empty text starts a new document. Otherwise it names an id and what to do with it: "edt"
    // opens the document for editing, "cp" takes its content for a new one, and any other word
    // also starts a new document. A missing id becomes "0", which readData treats as nothing
    // stored.
    if (sJson.trimmed().isEmpty()) {
        InputState = core::isInsert;
    } else {
        Json p;
        core::ParseJsonText(sJson, p);
        qCID = LineText(p, "ID").isEmpty() ? QStringLiteral("0") : LineText(p, "ID");
        qIsCopy = false;
        const QString type = LineText(p, "type");
        if (type == QLatin1String("edt")) {
            InputState = core::isEdit;
            readData();
        } else if (type == QLatin1String("cp")) {
            // Set before reading, because readRowData looks at it and leaves O_ID empty for a
            // copy.
            qIsCopy = true;
            readData();
            // The id is reset only after the read: readData needs the source's id, and readDataTo
            // sets it again from the reply. The state is put back for the same reason, as loading
            // has made it an edit or audited state.
            qCID = QStringLiteral("0");
            InputState = core::isInsert;
            // A copy is a new document: its audit button starts over and its stored values go.
            AGB_Auditing->setText(QStringLiteral("审核"));
            AGB_Auditing->setProperty("Tag", 0);
            // The item grid has a single line, so its loop ends at 1. Without this clearing, the
            // save would send the source document's ids and old values along with the copy.
            for (QuilloGrid* g : {ASG_Top, ASG_M})
                for (int r = 1; r <= (g == ASG_M ? LastPartLine() : 1); ++r)
                    for (const char* f :
                         {"O_ID", "Old_CID", "Old_DID", "Old_IMEI", "Old_Qty", "Old_Amount", "del"})
                        SetCell(g, QString::fromLatin1(f), r, QString());
        } else {
            InputState = core::isInsert;
        }
    }
    // For a new document or a copy this also requests a fresh number, which replaces the one
    // loaded from the source.
    UpdateZtAndClear();
}

// Derives caption, colour, read-only flag, save buttons and stamp from InputState, so callers set
// that member first. It clears no input, despite its name. Only an audited document becomes
// read-only; any state not listed is treated as new.
void TFFBaseInstall::UpdateZtAndClear() {
    QString text, colour;
    bool readOnly = false;
    switch (InputState) {
    case core::isEdit:
        text = QStringLiteral("{编辑修改状态}");
        colour = QStringLiteral("#804040");
        break;
    case core::isAuditing:
        text = QStringLiteral("{审核状态}");
        colour = QStringLiteral("#00BF00");
        readOnly = true;
        break;
    default:
        text = QStringLiteral("{新增状态}");
        colour = QStringLiteral("#0080C0");
        break;
    }
    lbl1->setText(text);
    lbl1->setStyleSheet(QStringLiteral("color:%1;").arg(colour));
    qIsReadOnly = readOnly;
    AGB_Ok->setEnabled(!readOnly);
    AGB_OkAndNew->setEnabled(!readOnly);
    SetAuditing(InputState == core::isAuditing);
    // Only a new document needs a number. A stored one keeps the number that came with it.
    if (InputState == core::isInsert)
        setDh();
}

// Two separate questions are answered here: the user's settings decide whether the audit button is
// offered, and isShow decides whether the stamp is visible.
void TFFBaseInstall::SetAuditing(bool isShow) {
    APNL_BttmL2->setVisible(core::UserConfig.isAuditing);
    img_auditing->setVisible(isShow);
    PlaceAuditStamp();
}

// Keeps the stamp 20 pixels from the right and lower edges of the grid. With a grid 800 wide and a
// stamp 100 wide it stands at 680. It is not part of a layout, so resizeEvent has to place it
// again.
void TFFBaseInstall::PlaceAuditStamp() {
    img_auditing->adjustSize();
    img_auditing->move(ASG_M->width() - img_auditing->width() - 20,
                       ASG_M->height() - img_auditing->height() - 20);
    img_auditing->raise();
}

void TFFBaseInstall::resizeEvent(QResizeEvent* ev) {
    TFFBase::resizeEvent(ev);
    PlaceAuditStamp();
    // The scan boxes lie over the heading row, just right of the first two columns. With the
    // starting widths of 30 and 60 that is 94 pixels from the left.
    ACHK_Top->move(ASG_Top->ColWidth(0) + ASG_Top->ColWidth(1) + 4, 2);
    ACHK_SM->move(ASG_M->ColWidth(0) + ASG_M->ColWidth(1) + 4, 2);
}

// Requests a document number and fills it in when the reply comes, which may be after the screen
// has gone; the QPointer then stops the callback. Each request also takes a new generation, so if
// a second starts before the first is answered, the first reply carries 1 against a current 2 and
// is dropped.
void TFFBaseInstall::setDh() {
    const quint64 generation = ++numberGeneration_;
    QPointer<TFFBaseInstall> self(this);
    core::GetNewNoInstall(qIsIO, [self, generation](const std::string& data, bool state) {
        if (!self || generation != self->numberGeneration_ || !state)
            return;
        std::string val;
        if (core::ParseReply(nullptr, data, val, false))
            self->AEDT_DH->setText(Q(val));
    });
}

// Empties both grids and returns the screen to the new state. The state is set before
// UpdateZtAndClear, which unlocks the buttons and asks for a number. Callers reset qCID
// themselves; otherwise the next save would still carry the old document's id.
void TFFBaseInstall::CleaAll() {
    SetGridColCpation();
    InputState = core::isInsert;
    AGB_Auditing->setText(QStringLiteral("审核"));
    AGB_Auditing->setProperty("Tag", 0);
    UpdateZtAndClear();
}

// An id of "0" marks a document that is not stored yet. Declining the question leaves the current
// document untouched, and with ask false no question is put.
void TFFBaseInstall::NewDocument(bool ask) {
    if (ask && !core::ShowAskMess(this, QStringLiteral("确认要放弃本次修改，新建一张空白单据吗？")))
        return;
    qCID = QStringLiteral("0");
    qIsCopy = false;
    CleaAll();
}

// Counter and timer both start over, so a second message shown while the first still blinks gets
// its full time.
void TFFBaseInstall::ShowTip(const QString& text, bool ok) {
    flashI = 0;
    AHL_ShowMess->setText(text);
    AHL_ShowMess->setStyleSheet(ok ? QStringLiteral("color:#8080FF;")
                                   : QStringLiteral("color:red;"));
    AHL_ShowMess->show();
    tmr2->start();
}

bool TFFBaseInstall::AClose() {
    core::CloseTipBox(qTipBox);
    WriteColW_NB();
    workspace::GridLayoutSettings::Write(ScanKey(1), ACHK_Top->isChecked());
    workspace::GridLayoutSettings::Write(ScanKey(2), ACHK_SM->isChecked());
    // The pointer is set to null after the delete because GridKey tests it before asking whether
    // the box is visible.
    delete qTipBox;
    qTipBox = nullptr;
    return true;
}

void TFFBaseInstall::AShow() {
    ATB_Left->setProperty("ImageIndex", LeftMenuImgIdx);
}

bool TFFBaseInstall::eventFilter(QObject* obj, QEvent* ev) {
    if (ev->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(ev)->key();
        const bool enter = k == Qt::Key_Return || k == Qt::Key_Enter;
        // Enter leads through the form by hand: from the user to the item grid, from the warehouse
        // to the parts, and from the account to the save-and-new button.
        if (enter && obj == ACB_Depot) {
            SetFocusTo(ASG_M->View());
            return true;
        }
        if (enter && obj == ACB_User) {
            SetFocusTo(ASG_Top->View());
            return true;
        }
        if (enter && obj == ACB_JSFS) {
            SetFocusTo(AGB_OkAndNew);
            return true;
        }
    }
    // Input method changes are tied to the grid views gaining and losing focus. Neither branch
    // returns, so the base class still receives both events.
    if (ev->type() == QEvent::FocusIn && (obj == ASG_Top->View() || obj == ASG_M->View()))
        core::CloseIme(window());
    if (ev->type() == QEvent::FocusOut && (obj == ASG_Top->View() || obj == ASG_M->View()))
        core::RestoreIme();
    return TFFBase::eventFilter(obj, ev);
}

// ---- storage -----------------------------------------------------------------------------------

void TFFBaseInstall::readData() {
    // A document without a stored id has nothing to read. A failed read changes nothing on the
    // screen either.
    if (qCID.trimmed().isEmpty() || qCID.trimmed() == QLatin1String("0"))
        return;
    std::string text;
    if (core::ReadInstaOrDismData(qCID.trimmed().toStdString(), text))
        readDataTo(Q(text));
}

// Shows a stored document from its text, whether it was just opened or is the reply to a save or
// to a withdrawn audit. A text that is no object falls back to a blank new document. A reply
// without a SubData array sets only the head fields and leaves lines and state alone.
void TFFBaseInstall::readDataTo(const QString& text) {
    Json d;
    if (!core::ParseJsonText(text, d) || !d.is_object()) {
        core::ShowInfoMess(this, QStringLiteral("没有找到单据数据，可能已被删除！请刷新后重试"));
        qIsCopy = false;
        qCID = QStringLiteral("0");
        InputState = core::isInsert;
        UpdateZtAndClear();
        return;
    }
    // Taking the id from the reply matters after a first save: the next save then carries this id
    // and no longer 0.
    qCID = LineText(d, "SR_ID");
    AEDT_DH->setText(LineText(d, "SR_Code"));
    ADT_Yd->setDate(core::TextToDate(LineText(d, "SR_Date")));
    core::ComboSelectValue(ACB_Depot, LineText(d, "SR_DepotID"));
    core::ComboSelectValue(ACB_User, LineText(d, "SR_StaffID"));
    SetNodeTxt(MMO_1, LineText(d, "SR_Node"));
    AEDT_Fre->setText(core::FloatToTextMax(2, Num(LineText(d, "SR_Fre"))));
    setCommboxValueOn(ACB_Frend, LineText(d, "SR_Frend"));
    // The account is stored as id, blank, name, as BuildPayload writes it, so the part before the
    // first blank selects the entry.
    core::ComboSelectValue(ACB_JSFS, LineText(d, "SR_Account").section(QLatin1Char(' '), 0, 0));
    if (d["SubData"].is_array()) {
        // The row code that marks the item depends on the direction: 10002 for assembly, 10005 for
        // dismantling. The other rows are parts. GridDataToJsonstr writes the same codes, so both
        // places have to agree.
        const int headKind = qIsIO ? 10002 : 10005;
        const Json& sub = d["SubData"];
        ASG_M->BeginUpdate();
        // More rows than needed are set up and the surplus is cut afterwards. One item and four
        // parts give 5 elements and 8 rows; four lines are filled, so two rows are removed from
        // row 5 on. That leaves heading, four lines and totals row.
        ASG_M->SetRowCount(int(sub.size()) + 1 + 2);
        for (int r = 1; r < ASG_M->RowCount() - 1; ++r)
            ClearLine(ASG_M, r);
        ClearLine(ASG_Top, 1);
        int line = 0;
        for (const Json& e : sub) {
            if (LineText(e, "SRE_ReCode").toInt() == headKind)
                readRowData(ASG_Top, e, 1);
            else
                readRowData(ASG_M, e, ++line);
        }
        // At least one line is kept, so a document without parts still has a place to type in, and
        // that line gets its links below.
        const int keep = std::max(line, 1);
        ASG_M->RemoveRows(keep + 1, ASG_M->RowCount() - 2 - keep);
        ASG_M->SetCell(NameCol(), ASG_M->RowCount() - 1, QStringLiteral("小计"));
        if (line == 0)
            partLines_->SetLinks(1, false);
        ASG_M->EndUpdate();
        // The item line carries no links once loaded: they would act on part lines.
        SetCell(ASG_Top, kOperation(), 1, workspace::CenteredHtml(QStringLiteral("......")));
        // The totals come after the surplus rows are gone, because SumParts writes into whichever
        // row is last.
        SumParts();
        if (line > 0)
            AddGridRow();
        const bool audited = LineText(d, "SR_Auditing") == QLatin1String("1");
        // The state, the button's caption and its Tag are set together before UpdateZtAndClear
        // turns the state into what may be edited.
        InputState = audited ? core::isAuditing : core::isEdit;
        AGB_Auditing->setText(audited ? QStringLiteral("反审核") : QStringLiteral("审核"));
        AGB_Auditing->setProperty("Tag", audited ? 1 : 0);
        UpdateGridHideCol(ASG_Top);
        UpdateGridHideCol(ASG_M);
        UpdateZtAndClear();
    }
}

// Writes one stored row into a line. The visible cells may be rounded, while the Old_ cells keep
// the loaded values with up to ten decimals for the next save.
void TFFBaseInstall::readRowData(QuilloGrid* grid, const Json& e, int line) {
    if (grid == ASG_M)
        partLines_->SetLinks(line, false);
    grid->SetCell(0, line, grid == ASG_Top ? QStringLiteral("*") : QString::number(line));
    QString name = LineText(e, "c_Name");
    if (LineText(e, "c_isPrp") == QLatin1String("1"))
        name += '[' + LineText(e, "c_PrVal") + ']';
    SetCell(grid, kName, line, name);
    SetCell(grid, kSpec, line, LineText(e, "c_spec"));
    SetCell(grid, kProdDate, line, LineText(e, "SHEL"));
    SetCell(grid, kShelf, line, LineText(e, "c_Shel"));
    SetCell(grid, kDepot, line, core::ComboTextOfValue(ACB_Depot, LineText(e, "SRE_CDeptcd")));
    SetCell(grid, kUnit, line, LineText(e, "SRE_CmUnt"));
    const double qty = Num(LineText(e, "Qty")), amount = Num(LineText(e, "Amount"));
    SetCell(grid, kQty, line, core::FloatToTextMax(4, qty));
    SetCell(grid, "成本金额", line, core::FloatToTextMax(2, amount));
    // The unit cost is worked out from the stored amount: 50 for a quantity of 4 shows 12.5. A
    // quantity that is not above zero shows 0.
    SetCell(grid, "成本单价", line, core::FloatToTextMax(2, qty > 0 ? amount / qty : 0));
    SetCell(grid, kNote, line, LineText(e, "SRE_Node"));
    // Each pair names a cell and the reply field that fills it. c_ID goes into both C_ID and
    // Old_CID, which start equal and differ only if the line's commodity changes later.
    for (auto [cell, key] : {std::pair{"isUnt", "c_isUnt"}, std::pair{"isShel", "c_isShel"},
                             std::pair{"isPrp", "c_isPrp"}, std::pair{"isIMEI", "c_isIMEI"},
                             std::pair{"dDepot", "c_dDepot"}, std::pair{"Units", "c_Units"},
                             std::pair{"UnitsB", "c_UnitsB"}, std::pair{"Old_CID", "c_ID"},
                             std::pair{"Old_DID", "SRE_CDeptcd"}, std::pair{"Old_IMEI", "IMEI"},
                             std::pair{"C_ID", "c_ID"}})
        SetCell(grid, QString::fromLatin1(cell), line, LineText(e, key));
    SetCell(grid, kSerial, line, LineText(e, "IMEI"));
    SetCell(grid, "Old_Qty", line, core::FloatToTextMax(10, qty));
    SetCell(grid, "Old_Amount", line, core::FloatToTextMax(10, amount));
    // An empty O_ID makes a copied line count as new, so its name can be edited and saving does
    // not point at the source's row.
    SetCell(grid, "O_ID", line, qIsCopy ? QString() : LineText(e, "ID"));
}

// Turns one line into the row sent to the service. The fee is passed only for the item line; parts
// get 0. It raises SRE_BAmount but not SRE_Amount. If an amount is 230, the fee 10 and MulUnitRate
// yields 24, SRE_BAmount is 240 and SRE_BPrice is 10.
Json TFFBaseInstall::GetSaveRowData(QuilloGrid* grid, int line, double fee) const {
    const QString unit = core::DropSpecialChars(Cell(grid, kUnit, line));
    const QString units = Cell(grid, "Units", line);
    const double qty = Num(Cell(grid, kQty, line));
    const double amount = Num(Cell(grid, "成本金额", line));
    const double bqty = core::MulUnitRate(unit, units, qty);
    const QString bamount = core::FloatToTextMax(10, amount + fee);
    Json r = Json::object();
    r["SRE_CmID"] = Cell(grid, "C_ID", line).toLongLong();
    r["SRE_CDeptcd"] = core::ComboValueOfText(ACB_Depot, Cell(grid, kDepot, line)).toStdString();
    r["SRE_CDeptNm"] = Cell(grid, kDepot, line).toStdString();
    r["SRE_CmUnt"] = unit.toStdString();
    r["SRE_CmUns"] = units.toStdString();
    r["SRE_CmUntb"] = Cell(grid, "UnitsB", line).toStdString();
    r["SRE_Qty"] = qty;
    r["SRE_Price"] = Num(Cell(grid, "成本单价", line));
    r["SRE_Amount"] = amount;
    r["SRE_Fre"] = fee;
    r["SRE_BQty"] = bqty;
    r["SRE_BPrice"] = Num(core::DivideText(bamount, core::FloatToTextMax(10, bqty)));
    r["SRE_BAmount"] = Num(bamount);
    r["SRE_CostQty"] = bqty;
    r["SRE_Tax"] = 0;
    r["SRE_Node"] = Cell(grid, kNote, line).toStdString();
    r["SRE_CmShel"] = core::TextToInt(Cell(grid, kShelf, line));
    r["SRE_ShSDate"] = "";
    r["SRE_ShEDate"] = "";
    r["SRE_isShel"] = core::TextToInt(Cell(grid, "isShel", line));
    r["SRE_isIMEI"] = core::TextToInt(Cell(grid, "isIMEI", line));
    r["SRE_IMEI"] = Cell(grid, kSerial, line).toStdString();
    r["SRE_SuppID"] = 0;
    r["SRE_SuppNm"] = "";
    r["SRE_Date"] = DateText(ADT_Yd->date()).toStdString();
    r["SRE_OEID"] = 0;
    r["SRE_OEReCode"] = 0;
    r["SRE_ID"] = core::TextToInt(Cell(grid, "O_ID", line));
    // A deleted line is sent like the others, and this mark tells it apart. The Old_ values go
    // along so that the row states what the line held when it was loaded.
    r["SRE_IsDell"] = Cell(grid, "del", line).toStdString();
    r["SRE_Old_CID"] = Cell(grid, "Old_CID", line).toStdString();
    r["SRE_Old_DID"] = Cell(grid, "Old_DID", line).toStdString();
    r["SRE_Old_IMEI"] = Cell(grid, "Old_IMEI", line).toStdString();
    const QString oq = Cell(grid, "Old_Qty", line), oa = Cell(grid, "Old_Amount", line);
    // A new line has no old values, and "0" is sent in place of an empty text.
    r["SRE_Old_Qty"] = (oq.isEmpty() ? QStringLiteral("0") : oq).toStdString();
    r["SRE_Old_Amount"] = (oa.isEmpty() ? QStringLiteral("0") : oa).toStdString();
    r["SRE_Old_Date"] = "";
    return r;
}

// Collects the item and the part lines into one list of rows, along with the document's summary
// and warehouse list. False means the save must stop, either because something is missing or
// because the user declined. Nothing on screen is changed.
bool TFFBaseInstall::GridDataToJsonstr(QString& summary, QString& depots, bool isAdtg, Json& rows) {
    rows = Json::array();
    const int headCode = qIsIO ? 10002 : 10005, partCode = qIsIO ? 10005 : 10002;
    const double fee = Num(AEDT_Fre->text());
    // Rows of one line: one per serial or batch, else the line's own.
    auto split = [&](QuilloGrid* grid, int line, Json row, bool isHead, Json& out) {
        const QString name = Cell(grid, kName, line);
        const QStringList list =
            Cell(grid, kSerial, line).split(QLatin1Char(','), Qt::SkipEmptyParts);
        const QStringList pairs =
            Cell(grid, kProdDate, line).split(QLatin1Char(','), Qt::SkipEmptyParts);
        // A serial line is never also handled as a batch line. A line that is neither goes out as
        // the single row it came in as.
        const bool imei = LinesOf(grid).IsSerialLine(line);
        const bool shel = !imei && LinesOf(grid).IsBatchLine(line);
        if (!imei && !shel) {
            out.push_back(row);
            return true;
        }
        if (imei && list.isEmpty()) {
            core::ShowInfoMess(this, isHead ? QStringLiteral("组合件“") + name +
                                                  QStringLiteral("”需要选择序列号！！")
                                            : QStringLiteral("第%1行“").arg(line) + name +
                                                  QStringLiteral("”需要选择序列号！！"));
            return false;
        }
        // Batch numbers and date entries are paired by position in the loop below, so unequal
        // counts would read past the end of pairs.
        if (shel && (pairs.isEmpty() || pairs.size() != list.size())) {
            core::ShowInfoMess(this, isHead ? QStringLiteral("组合件“") + name +
                                                  QStringLiteral("”需要选择生产日期,或选择有误！！")
                                            : QStringLiteral("第%1行“").arg(line) + name +
                                                  QStringLiteral("”需要选择生产日期！！"));
            return false;
        }
        // One row goes out per serial or batch. A serial line A1,A2 becomes two rows of quantity
        // 1; a batch line with entries of 5 and 7 becomes two rows with these quantities.
        for (int i = 0; i < list.size(); ++i) {
            Json r = row;
            r["SRE_IMEI"] = list[i].toStdString();
            double q = 1;
            if (shel) {
                // An entry reads date, blank, quantity. The date is the start of the shelf life,
                // and adding the line's shelf days gives the end date.
                QString start = pairs[i].trimmed().section(QLatin1Char(' '), 0, 0), end;
                core::DateTextAddDays(start, core::TextToInt(Cell(grid, kShelf, line)), end);
                r["SRE_ShSDate"] = start.toStdString();
                r["SRE_ShEDate"] = end.toStdString();
                q = Num(pairs[i].trimmed().section(QLatin1Char(' '), 1, 1));
            }
            r["SRE_Qty"] = q;
            r["SRE_BQty"] =
                core::MulUnitRate(Q(wire::ValueText(r["SRE_CmUnt"])), Cell(grid, "Units", line), q);
            r["SRE_CostQty"] = q;
            if (isHead)
                r["SRE_BPrice"] = 0;
            out.push_back(r);
        }
        return true;
    };
    // The item must be complete, including its warehouse, before the parts are looked at.
    // BuildTemplateRows asks for less, since a template does not need a warehouse.
    for (const char* f : {"仓库", "单位", "数量", "C_ID"})
        if (Cell(ASG_Top, QString::fromUtf8(f), 1).isEmpty()) {
            core::ShowInfoMess(this, QStringLiteral("请输入组合件商品！！"));
            return false;
        }
    Json headRows = Json::array(), partRows = Json::array();
    Json head = GetSaveRowData(ASG_Top, 1, fee);
    head["SRE_ReCode"] = headCode;
    head["SRE_Auditing"] = isAdtg ? 1 : 0;
    if (!split(ASG_Top, 1, head, true, headRows))
        return false;
    QString depotList = Cell(ASG_Top, kDepot, 1);
    QStringList skipped;
    int live = 0;
    for (int line = 1; line <= LastPartLine(); ++line) {
        // Lines without a commodity are the spare ones for typing and are passed over without a
        // word.
        if (Cell(ASG_M, "C_ID", line).isEmpty())
            continue;
        // An incomplete line does not stop the save by itself. Its number is noted, the line is
        // left out, and ConfirmLinesToSave gets the list before anything is sent.
        if (Cell(ASG_M, kDepot, line).isEmpty() || Cell(ASG_M, kUnit, line).isEmpty() ||
            Cell(ASG_M, kQty, line).isEmpty()) {
            skipped << QString::number(line);
            continue;
        }
        Json row = GetSaveRowData(ASG_M, line, 0);
        row["SRE_ReCode"] = partCode;
        row["SRE_Auditing"] = isAdtg ? 1 : 0;
        if (!split(ASG_M, line, row, false, partRows))
            return false;
        depotList = core::AddToCommaList(depotList, Cell(ASG_M, kDepot, line));
        // Deleted lines are sent so that the service learns of them, but they do not count as
        // parts of the document.
        if (!partLines_->IsDeleted(line))
            ++live;
    }
    // The warehouse list is enclosed in commas, so X and Y become ",X,Y,". The summary is the
    // first 12 characters of the item's name followed by the number of live parts.
    depots = ',' + depotList + ',';
    summary = Cell(ASG_Top, kName, 1).left(12) + QStringLiteral("...") + QString::number(live) +
              QStringLiteral("项");
    if (!workspace::ConfirmLinesToSave(this, skipped, live))
        return false;
    // The rows that leave stock come first.
    const Json& first = qIsIO ? partRows : headRows;
    const Json& second = qIsIO ? headRows : partRows;
    for (const Json& r : first)
        rows.push_back(r);
    for (const Json& r : second)
        rows.push_back(r);
    return true;
}

// Checks the input and assembles the whole document without sending it. Both editors are closed
// first so that a value still being typed reaches its cell. The totals are then refreshed, because
// the document's amount is taken from the totals row further down.
bool TFFBaseInstall::BuildPayload(bool isAdtg, Json& payload) {
    topEditors_->CloseEditor(true);
    partEditors_->CloseEditor(true);
    SumParts();
    // A true answer from CheckComboInput ends the save here, before any rows are built.
    if (core::CheckComboInput(this, ACB_User))
        return false;
    // Any fee other than nothing needs its description.
    if (Num(AEDT_Fre->text()) != 0 && core::CheckComboInput(this, ACB_Frend))
        return false;
    QString summary, depots;
    Json rows;
    if (!GridDataToJsonstr(summary, depots, isAdtg, rows))
        return false;
    Json m = Json::object();
    m["SR_ReCode"] = qIsIO ? 10022 : 10023;
    // This is 0 for a new document or a copy, and the stored id otherwise.
    m["SR_ID"] = qCID.toLongLong();
    m["SR_Code"] = AEDT_DH->text().toStdString();
    m["SR_OderID"] = 0;
    m["SR_OderCd"] = "";
    m["SR_OReCode"] = 0;
    m["SR_SuppID"] = 0;
    m["SR_SuppNm"] = "";
    m["SR_Date"] = DateText(ADT_Yd->date()).toStdString();
    m["SR_DepotID"] = ACB_Depot->currentData().toString().toLongLong();
    m["SR_DeptNm"] = depots.toStdString();
    m["SR_State"] = qIsIO ? "组装单" : "拆卸单";
    m["SR_StaffID"] = core::ComboSelValue(ACB_User).toLongLong();
    m["SR_Cmmdts"] = summary.toStdString();
    // The last row is the totals row that SumParts has just written.
    m["SR_CmmDtAmount"] = Num(Cell(ASG_M, "成本金额", ASG_M->RowCount() - 1));
    for (const char* k : {"SR_Disr", "SR_Disj", "SR_Dism", "SR_Amount", "SR_Deposit"})
        m[k] = 0;
    m["SR_Fre"] = Num(AEDT_Fre->text());
    m["SR_Frend"] = core::DropSpecialChars(ACB_Frend->currentText()).toStdString();
    m["SR_Paym"] = 0;
    // Id and name are joined by a blank, and readDataTo splits them at the first blank. With no
    // account chosen, trimming leaves an empty text.
    m["SR_Account"] = (core::ComboSelValue(ACB_JSFS) + ' ' + core::ComboSelText(ACB_JSFS))
                          .trimmed()
                          .toStdString();
    m["SR_Node"] = core::DropSpecialChars(GetNodeTxt(MMO_1)).toStdString();
    m["SR_Auditing"] = isAdtg ? 1 : 0;
    m["SR_TSID"] = 0;
    payload = Json::object();
    payload["MainData"] = m;
    payload["SubData"] = rows;
    payload["IsAuditing"] = isAdtg;
    payload["SR_TSID"] = 0;
    return true;
}

// Saves the document, with isAdtg also auditing it. A failure at any point leaves the user's input
// on the screen. After success the screen either starts a blank document or loads the reply, which
// brings in the ids of newly stored lines.
bool TFFBaseInstall::SaveData(bool isNew, bool isAdtg) {
    Json payload;
    if (!BuildPayload(isAdtg, payload))
        return false;
    // Saving with audit passes isNew as false, so it uses the plain save button for its progress
    // display.
    QPushButton* pressed = isNew ? AGB_OkAndNew : AGB_Ok;
    const QString caption = SaveBtn(pressed);
    std::string reply;
    const bool ok = core::SaveUpAllData(payload.dump(), reply);
    // The button is restored before the result is tested, so it also comes back after a failed
    // save.
    HfSaveBtn(pressed, caption);
    if (!ok)
        return false;
    if (isNew) {
        qCID = QStringLiteral("0");
        qIsCopy = false;
        CleaAll();
        ShowTip(QStringLiteral("保存成功，请继续录入下张单据..."), true);
    } else {
        qIsCopy = false;
        readDataTo(Q(reply));
        ShowTip(QStringLiteral("保存成功，您可继续修改本单据..."), true);
    }
    return true;
}

void TFFBaseInstall::UnAudit() {
    // A document never stored has nothing to take back.
    if (qCID.trimmed().isEmpty() || qCID.trimmed() == QLatin1String("0"))
        return;
    std::string reply;
    if (!core::SaveUnUpAllData(qCID.trimmed().toStdString(), reply))
        return;
    // The reply is the stored document itself and not a copy, so readRowData has to keep the line
    // ids.
    qIsCopy = false;
    readDataTo(Q(reply));
}

// ---- templates and printing --------------------------------------------------------------------

bool TFFBaseInstall::BuildTemplateRows(QString& rows) {
    // rows holds a valid empty list from the start, whichever way the method ends. A template
    // keeps one row per line and does not split serials or batches. It needs no warehouse, and the
    // user confirms left-out lines as when saving.
    rows = QStringLiteral("[]");
    const int headCode = qIsIO ? 10002 : 10005, partCode = qIsIO ? 10005 : 10002;
    for (const char* f : {"单位", "数量", "C_ID"})
        if (Cell(ASG_Top, QString::fromUtf8(f), 1).isEmpty()) {
            core::ShowInfoMess(this, QStringLiteral("请输入组合件商品！！"));
            return false;
        }
    Json list = Json::array();
    Json head = GetSaveRowData(ASG_Top, 1, Num(AEDT_Fre->text()));
    head["SRE_ReCode"] = headCode;
    head["SRE_Auditing"] = 0;
    list.push_back(head);
    QStringList skipped;
    int counted = 0;
    for (int line = 1; line <= LastPartLine(); ++line) {
        if (Cell(ASG_M, "C_ID", line).isEmpty())
            continue;
        // A line the user deleted is no part of the bill of parts.
        if (partLines_->IsDeleted(line))
            continue;
        if (Cell(ASG_M, kUnit, line).isEmpty() || Cell(ASG_M, kQty, line).isEmpty()) {
            skipped << QString::number(line);
            continue;
        }
        Json row = GetSaveRowData(ASG_M, line, 0);
        row["SRE_ReCode"] = partCode;
        row["SRE_Auditing"] = 0;
        list.push_back(row);
        ++counted;
    }
    if (!workspace::ConfirmLinesToSave(this, skipped, counted))
        return false;
    rows = Q(list.dump());
    return true;
}

void TFFBaseInstall::SaveAsTemplate() {
    QString name;
    if (!core::InputTextDlg(window(), QStringLiteral("模板名称"),
                            qIsIO ? QStringLiteral("新增组装模板") : QStringLiteral("新增拆卸模板"),
                            name))
        return;
    QString rows;
    if (!BuildTemplateRows(rows))
        return;
    // TM_Sub holds the rows as a text, not as nested data, and LoadTemplateRows parses such a text
    // again. TM_Type is 1 for assembly and 0 for dismantling.
    Json t = Json::object();
    t["TM_Sub"] = rows.toStdString();
    t["TM_Type"] = qIsIO ? 1 : 0;
    t["TM_Name"] = name.toStdString();
    t["TM_MainPM"] = Cell(ASG_Top, kName, 1).toStdString();
    std::string reply;
    core::SaveTempletData(t.dump(), reply);
}

void TFFBaseInstall::LoadTemplate() {
    QString lines;
    if (!workspace::ShowSelTemplet(this, qIsIO, lines))
        return;
    LoadTemplateRows(lines);
}

// Replaces the part lines, and the item if the template has one, with the template's rows. Each
// commodity is read afresh through the same path as a choice by hand, so duplicates are refused
// here too. A text that is not a list leaves the screen as it was.
void TFFBaseInstall::LoadTemplateRows(const QString& text) {
    Json wrapped;
    if (!core::ParseJsonText(QStringLiteral("{\"SubData\":") + text + '}', wrapped) ||
        !wrapped["SubData"].is_array())
        return;
    const Json& sub = wrapped["SubData"];
    const int headKind = qIsIO ? 10002 : 10005;
    // Keeps suggestions and cursor jumps quiet during loading. It must be cleared at the end, so a
    // return may not be added between here and that point.
    isSys = true;
    // The stored part lines the template replaces are deleted with the next save.
    Json replaced = Json::array();
    // The stored lines are copied out now because the grid is wiped just below. Lines without an
    // O_ID were never stored and can simply vanish.
    for (int r = 1; r <= LastPartLine(); ++r)
        if (!Cell(ASG_M, "O_ID", r).isEmpty())
            replaced.push_back(GetSaveRowData(ASG_M, r, 0));
    ASG_M->BeginUpdate();
    // One row per element plus heading and totals row. An item with three parts gives 6 rows, of
    // which three lines are filled, so one spare line is cut after the loop.
    ASG_M->SetRowCount(int(sub.size()) + 1 + 1);
    for (int r = 1; r < ASG_M->RowCount() - 1; ++r) {
        ClearLine(ASG_M, r);
        SetCell(ASG_M, kOperation(), r, QString());
    }
    ASG_M->SetCell(NameCol(), ASG_M->RowCount() - 1, QStringLiteral("小计"));
    ASG_M->EndUpdate();
    int line = 0;
    for (const Json& e : sub) {
        const QString id = LineText(e, "SRE_CmID");
        QuilloGrid* grid = nullptr;
        int row = 1;
        bool ok = false;
        if (LineText(e, "SRE_ReCode").toInt() == headKind) {
            grid = ASG_Top;
            ok = TipPGReturn(id);
        } else {
            grid = ASG_M;
            row = ++line;
            // TipSGReturn works on the current row, so the grid and its editors are both moved to
            // the line before the call.
            ASG_M->SetCurrentRow(row);
            partEditors_->SetCurrentCell(NameCol(), row);
            ok = TipSGReturn(id);
        }
        if (grid == ASG_M)
            partLines_->SetLinks(row, false);
        if (!ok) {
            // A refused line stays empty, not half filled.
            ClearLine(grid, row);
            continue;
        }
        // The template's warehouse, quantity and note go in after the commodity, overwriting what
        // TipDataToGrid put there.
        SetCell(grid, kDepot, row, core::ComboTextOfValue(ACB_Depot, LineText(e, "SRE_CDeptcd")));
        SetCell(grid, kQty, row, core::FloatToTextMax(4, Num(LineText(e, "SRE_Qty"))));
        SetCell(grid, kNote, row, LineText(e, "SRE_Node"));
    }
    // Lines beyond the template's fill the spare rows.
    ASG_M->RemoveRows(line + 1, std::max(0, LastPartLine() - line));
    // The replaced stored lines go with the save as deleted.
    for (const Json& r : replaced) {
        // The replaced lines follow only now, so the duplicate check could not meet a commodity
        // that is in both the old lines and the template. A line is inserted before the totals
        // row: 5 rows become 6, and the new line is row 4.
        ASG_M->InsertRows(ASG_M->RowCount() - 1, 1);
        const int row = ASG_M->RowCount() - 2;
        // Warehouse, unit and quantity are filled although the line is deleted, because
        // GridDataToJsonstr leaves out lines lacking one of them, and the deletion would then not
        // be sent. O_ID names the stored row.
        SetCell(ASG_M, "C_ID", row, LineText(r, "SRE_CmID"));
        SetCell(ASG_M, kName, row, QString());
        SetCell(ASG_M, kDepot, row, Q(wire::ValueText(r["SRE_CDeptNm"])));
        SetCell(ASG_M, kUnit, row, LineText(r, "SRE_CmUnt"));
        SetCell(ASG_M, kQty, row, LineText(r, "SRE_Qty"));
        SetCell(ASG_M, "O_ID", row, LineText(r, "SRE_ID"));
        SetCell(ASG_M, "del", row, workspace::LineGrid::kDel());
        partLines_->SetLinks(row, true);
    }
    isSys = false;
    // The totals leave out the replaced lines because they already carry the mark. The spare line
    // goes in last, and the lines are then renumbered.
    SumParts();
    AddGridRow();
    partLines_->Renumber();
}

// Printing needs a stored id, though the values printed are those now on the screen. The print
// settings start empty each time, so nothing remains from an earlier print.
void TFFBaseInstall::PrintDoc(bool preview) {
    if (qCID.trimmed().isEmpty() || qCID.trimmed() == QLatin1String("0")) {
        core::ShowInfoMess(this, QStringLiteral("保存单据后才可以进行打印！"));
        return;
    }
    qPrmHFData = Json::object();
    AddFileToPrint(CAL_4->text(), CAL_4->text());
    AddPrm(QStringLiteral("空行"), QStringLiteral("是"));
    AddPrm(QStringLiteral("单号"), QStringLiteral("单号：") + AEDT_DH->text());
    const QString item =
        Cell(ASG_Top, kName, 1) + QStringLiteral("  仓库:") + Cell(ASG_Top, kDepot, 1) +
        QStringLiteral("  数量:") + Cell(ASG_Top, kQty, 1) + Cell(ASG_Top, kUnit, 1) +
        QStringLiteral("  单价:") + Cell(ASG_Top, "成本单价", 1) + QStringLiteral("元") +
        QStringLiteral("  金额:") + Cell(ASG_Top, "成本金额", 1) + QStringLiteral("元");
    AddPrm(QStringLiteral("上左"),
           core::JsonRecsToObj({core::MakeJsonRec(QStringLiteral("组合件"), item)}));
    AddPrm(QStringLiteral("上右"),
           core::JsonRecsToObj({GetPrmTJT(ADT_Yd, QStringLiteral("日期")),
                                GetPrmTJT(ACB_User, QStringLiteral("经手人"))}));
    AddPrm(QStringLiteral("下一"),
           core::JsonRecsToObj({core::MakeJsonRec(QStringLiteral("备注"), GetNodeTxt(MMO_1))}));
    AddPrm(QStringLiteral("下二"),
           core::JsonRecsToObj({GetPrmTJT(AEDT_Fre, QStringLiteral("组装费用")),
                                GetPrmTJT(ACB_Frend, QStringLiteral("费用说明")),
                                GetPrmTJT(ACB_JSFS, QStringLiteral("结算账户"))}));
    AddGridRowToPrint(1, ASG_M->RowCount() - 1, GetColIdxB(ASG_M, "O_ID"));
    workspace::PrintGrid(ASG_M, dataCol_H_Bottom, qPrmHFData, preview, this);
}

} // namespace inventory
