/*
 * Runs the entry screen for other receipts and other payments, where one check box decides the
 * kind and with it the labels, number request, category list and saved code. ACreate restores the
 * kind, builds the columns and fills the combos before AReadData. Edits come through the grid
 * delegate, which marks the document dirty and sums again. SaveNow turns the lines into JSON and
 * LoadFinanceDoc does the reverse. The hidden FE_ID cell tells a stored line from a new one, and
 * the hidden del cell marks a stored line for removal.
 */
#include "UFinanceOther.h"

#include <core/cache/ParameterIni.h>
#include <core/dialogs/UFTipBox.h>
#include <core/gateway/UDataServer.h>
#include <core/gateway/UServiceOps.h>
#include <core/login/TUserConfig.h>
#include <core/util/MessageSink.h>
#include <core/util/SessionHost.h>
#include <core/util/TMenuType.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>
#include <masterdata/TFBasicin.h>
#include <workspace/UPrintGrid.h>
#include <workspace/entry/EntryParts.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace finance {

namespace {

const QString kIncomeList = QStringLiteral("其它收入类别");
const QString kExpenseList = QStringLiteral("其他支出类别");

QString Money2(double v) {
    return core::FloatToTextMax(2, v);
}

} // namespace

TFFFinanceOther::TFFFinanceOther(QWidget* parent) : TFFFinanceDoc(parent) {
    BuildLayout();
}

TFFFinanceOther::~TFFFinanceOther() = default;

// Runs once, from the constructor. Widgets are created first and wired afterwards, because the
// delegate and the connections need ASG_M and the toolbar buttons to exist. Accounts, staff and
// categories are not fetched here; that waits for ACreate.
void TFFFinanceOther::BuildLayout() {
    auto* root = new QVBoxLayout(this);
    QAction* preview = AddToolBar(root, QStringLiteral("打印单据"), true);

    APNL_BMain = NewDocPanel(root);
    auto* main = new QVBoxLayout(APNL_BMain);
    ACHK_IsIO = new QCheckBox(QStringLiteral("其它付款单"), APNL_BMain);
    ACHK_IsIO->setObjectName(QStringLiteral("ACHK_IsIO"));
    AddTitleRow(main, APNL_BMain, QString(), {ACHK_IsIO});

    auto* head = new QGridLayout;
    auto label = [&](const QString& text, QWidget* buddy, int row, int col) {
        return AddGridField(head, APNL_BMain, text, buddy, row, col);
    };
    NewPartnerEdit(APNL_BMain);
    lblSupp = label(QStringLiteral("供应商"), AEDT_Supp, 0, 0);
    NewDocDate(APNL_BMain);
    label(QStringLiteral("日期"), ADT_S, 0, 2);
    ACB_User = new QComboBox(APNL_BMain);
    ACB_User->setObjectName(QStringLiteral("ACB_User"));
    // Lets eventFilter catch Enter in this combo and move on to the first line.
    ACB_User->installEventFilter(this);
    label(QStringLiteral("经手人"), ACB_User, 0, 4);
    ACB_JSFS = new QComboBox(APNL_BMain);
    ACB_JSFS->setObjectName(QStringLiteral("ACB_JSFS"));
    label(QStringLiteral("账户"), ACB_JSFS, 0, 6);
    NewNumberEdit(APNL_BMain);
    label(QStringLiteral("单据编号："), AEDT_DH, 0, 8);
    main->addLayout(head);

    auto* gridHead = new QHBoxLayout;
    gridHead->addStretch();
    AMB_Type = new QToolButton(APNL_BMain);
    AMB_Type->setObjectName(QStringLiteral("AMB_Type"));
    AMB_Type->setText(QStringLiteral("类别管理"));
    AMB_Type->setToolTip(QStringLiteral("类别管理"));
    gridHead->addWidget(AMB_Type);
    main->addLayout(gridHead);
    ASG_M = NewLineGrid(APNL_BMain, "ASG_M", 1, true);
    main->addWidget(ASG_M, 1);
    AddAuditStamp(ASG_M);

    auto* bottom = new QHBoxLayout;
    NewNote(APNL_BMain);
    bottom->addWidget(MMO_1, 2);
    lblYF =
        AddMoneyField(bottom, APNL_BMain, AEDT_YF, "AEDT_YF", QStringLiteral("总付款金额"), true);
    main->addLayout(bottom);

    AddSaveButtons(root);

    // The view's current delegate is passed in before setItemDelegate replaces it, so it has to be
    // read at this point.
    auto* d = new FinanceCellDelegate(ASG_M->View()->itemDelegate(), ASG_M);
    // The category column gets a non-null string even when no list was fetched, while other
    // columns get a null one. This keeps "a list with nothing in it" distinct from "no list at
    // all".
    d->listOf = [this](int col) -> QString {
        if (col == ASG_M->FieldCol(QStringLiteral("类别")))
            return qDownList.isNull() ? QStringLiteral("") : qDownList;
        return QString();
    };
    d->kindOf = [this](int col) { return col == ASG_M->FieldCol(QStringLiteral("金额")) ? 1 : 0; };
    // The total is refreshed before the cursor moves. The delegate counts rows from the first body
    // row, so FixedRows is added to get the grid row: with one fixed row, view row 0 is grid row
    // 1.
    d->edited = [this](int col, int viewRow) {
        qDirty = true;
        SumFinanceJe();
        MoveNext(col, viewRow + ASG_M->FixedRows());
    };
    ASG_M->View()->setItemDelegate(d);
    ASG_M->SetEditableTest([this](int c, int r) { return LineEditable(c, r); });
    connect(ASG_M, &QuilloGrid::anchorClicked, this,
            [this](int row, int, const QString& href) { LineAnchor(row, href); });
    SetLineHints(ASG_M);

    ConnectCommonButtons();
    connect(AMB_Type, &QToolButton::clicked, this, &TFFFinanceOther::ManageTypes);
    connect(ATB_btn3, &QToolButton::clicked, this, &TFFFinanceOther::NewDocClick);
    connect(ATB_1, &QToolButton::clicked, this, [this] { PrintFinanceDoc(false); });
    connect(preview, &QAction::triggered, this, [this] { PrintFinanceDoc(true); });
    connect(ATB_Ls, &QToolButton::clicked, this,
            [] { core::SessionHost().OpenMenuItem(core::mtFinanceOtherList, QString()); });
}

// ---- frame contract ----

void TFFFinanceOther::ACreate(const QString& sJson) {
    // The kind has to be known first, because ApplyIOKind below chooses labels and categories by
    // it. Without a stored value the default 0 selects the payment kind.
    SetIOKindSilently(core::ReadIniBool(ClassName() + QStringLiteral("IsIO"), 0));
    InputState = core::isInsert;
    img_auditing->hide();
    APNL_BttmL2->setVisible(core::UserConfig.isAuditing);
    ADT_S->setDate(QDate::currentDate());
    qCID = QStringLiteral("0");
    // Must come before AReadData, which may fill lines by column name. It ends in
    // ClearFinanceGrid, so the screen starts with blank lines, a zero total and qDirty off.
    SetGridColCpation();
    std::string accounts;
    core::ComboClearItems(ACB_JSFS);
    if (core::GetBasicInAccount(accounts))
        core::ComboLoadPairs(ACB_JSFS, QString::fromStdString(accounts), false);
    core::ComboClearItems(ACB_User);
    core::FillUserCombo(ACB_User, false);
    ApplyIOKind();
    AReadData(sJson);
}

bool TFFFinanceOther::AClose() {
    core::ComboClearItems(ACB_User);
    core::ComboClearItems(ACB_JSFS);
    core::CloseTipBox(qTipBox);
    WriteColW_NB();
    SaveIOKindIni();
    return true;
}

void TFFFinanceOther::SaveIOKindIni() {
    // The key has to stay the same as the one ACreate reads, or the last used kind is not
    // restored.
    core::WriteIniBool(ClassName() + QStringLiteral("IsIO"), IsReceipt(), 0);
}

bool TFFFinanceOther::eventFilter(QObject* obj, QEvent* ev) {
    // Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter, so both are
    // tested. Returning true keeps the combo from handling the key as well.
    if (obj == ACB_User && ev->type() == QEvent::KeyPress &&
        (static_cast<QKeyEvent*>(ev)->key() == Qt::Key_Return ||
         static_cast<QKeyEvent*>(ev)->key() == Qt::Key_Enter)) {
        QChar key(13);
        SetFocusToGridBase(ASG_M, key, ASG_M->FieldCol(QStringLiteral("类别")));
        return true;
    }
    return TFFFinanceDoc::eventFilter(obj, ev);
}

// ---- kind and state ----

QString TFFFinanceOther::KindCode() const {
    // SaveNow holds the same two codes as numbers and LoadFinanceDoc compares against 10030, so
    // the three places have to change together.
    return IsReceipt() ? QStringLiteral("10030") : QStringLiteral("10031");
}

QuilloGrid* TFFFinanceOther::DataGrid() const {
    return ASG_M;
}

void TFFFinanceOther::ShowIOKind(bool receipt) {
    const QString title = receipt ? QStringLiteral("其它收款单") : QStringLiteral("其它付款单");
    ACHK_IsIO->setText(title);
    // PrintFinanceDoc takes its heading from this label, so the text set here also appears on
    // paper.
    CAL_4->setText(title);
    lblSupp->setText(receipt ? QStringLiteral("客户") : QStringLiteral("供应商"));
    lblYF->setText(receipt ? QStringLiteral("总收款金额") : QStringLiteral("总付款金额"));
}

void TFFFinanceOther::KindSwitched() {
    // The cached categories belong to the previous kind. FillTypeCombo, reached through
    // ApplyIOKind, skips the request while the cache holds text, so it has to be emptied first.
    // The lines go too, as their categories came from that list.
    qDownList.clear();
    ClearFinanceGrid();
    ApplyIOKind();
}

void TFFFinanceOther::ApplyIOKind() {
    ShowInputState();
    ShowIOKind(IsReceipt());
    FillTypeCombo();
}

void TFFFinanceOther::ShowInputState() {
    ShowCommonState(ASG_M);
    ACB_JSFS->setEnabled(!qIsReadOnly);
    AMB_Type->setEnabled(!qIsReadOnly);
}

void TFFFinanceOther::RequestNewNo() {
    // The flag is the reverse of IsReceipt: a payment asks with true, a receipt with false.
    core::GetNewNoFinanceOther(!IsReceipt(), NumberAnswer());
}

void TFFFinanceOther::TipCustReturn(const QString&) {
    SetFocusTo(ADT_S);
}

void TFFFinanceOther::TipSuppReturn(const QString&) {
    SetFocusTo(ADT_S);
}

// ---- categories ----

void TFFFinanceOther::FillTypeCombo() {
    // Asks the server only while the cache is empty. A failed request leaves it empty, so the next
    // call tries again.
    if (qDownList.isEmpty()) {
        std::string r;
        if (IsReceipt() ? core::GetBasicInIncomeType(r) : core::GetBasicInExpenseType(r))
            qDownList = QString::fromStdString(r);
    }
}

void TFFFinanceOther::ManageTypes() {
    if (!masterdata::ShowBasicinDlg(this, IsReceipt() ? kIncomeList : kExpenseList))
        return;
    // The dialog changed the list: fetch it again so new categories can be picked.
    qDownList.clear();
    FillTypeCombo();
}

// ---- grid ----

void TFFFinanceOther::SetGridColCpation() {
    // Column order matters: LineEditable takes everything from 类别 up to the column before B as the
    // entry range. A new entry column belongs between those two, and a hidden helper column there
    // is kept out by its hidden flag.
    dataCol_H = {{"ColH", Json::array()}};
    Json* t = &dataCol_H["ColH"];
    core::AddColumnDef(t, QStringLiteral("A"), QString(), QStringLiteral("center"), 1, 30);
    core::AddColumnDef(t, QStringLiteral("操作"), QStringLiteral("操作"), QStringLiteral("center"),
                       1, 60);
    core::AddColumnDef(t, QStringLiteral("类别"), QStringLiteral("类别"), QStringLiteral("center"),
                       1, 150);
    core::AddColumnDef(t, QStringLiteral("摘要"), QStringLiteral("说明/摘要"),
                       QStringLiteral("left"), 1, 200);
    core::AddColumnDef(t, QStringLiteral("金额"), QStringLiteral("金额"), QStringLiteral("right"),
                       1, 80);
    core::AddColumnDef(t, QStringLiteral("备注"), QStringLiteral("备注"), QStringLiteral("left"), 1,
                       400);
    core::AddColumnDef(t, QStringLiteral("FE_ID"), QStringLiteral("FE_ID"), QString(), 1, 0, true);
    core::AddColumnDef(t, QStringLiteral("del"), QString(), QString(), 1, 0, true);
    core::AddColumnDef(t, QStringLiteral("B"), QString(), QString(), 1, 10);
    ClearFinanceGrid();
}

void TFFFinanceOther::ClearFinanceGrid() {
    ResetLineGrid(ASG_M);
    // Six lines are added to what ResetLineGrid leaves, each through AppendLine.
    for (int i = 0; i < 6; ++i)
        AddGridRow();
    FitLastColumn(ASG_M);
    AEDT_YF->setText(QStringLiteral("0"));
    // Cleared after the grid is filled, so that preparing blank lines does not count as unsaved
    // input.
    qDirty = false;
    ShowInputState();
}

int TFFFinanceOther::LastLine() const {
    return LastLineOf(ASG_M);
}

bool TFFFinanceOther::IsLine(int row) const {
    // Row 0 is the header and the row after LastLine is the footer with the total; neither may be
    // edited, deleted or restored as a line.
    return row >= 1 && row <= LastLine();
}

void TFFFinanceOther::AddGridRow() {
    AppendLine(ASG_M);
}

bool TFFFinanceOther::LineEditable(int col, int row) const {
    if (qIsReadOnly || !IsLine(row))
        return false;
    const int first = ASG_M->FieldCol(QStringLiteral("类别"));
    // B closes the entry range. FE_ID and del also lie before it, and the IsColHidden test below
    // excludes them.
    const int last = ASG_M->FieldCol(QStringLiteral("B")) - 1;
    if (col < first || col > last || ASG_M->IsColHidden(col))
        return false;
    if (ASG_M->CellByField(QStringLiteral("del"), row) == QLatin1String("DEL"))
        return false;
    // A stored line has a non-zero FE_ID. Its category is locked, while its description, amount
    // and remark can still be changed.
    const bool saved = core::TextToDouble(ASG_M->CellByField(QStringLiteral("FE_ID"), row)) != 0;
    return !(saved && col == first);
}

void TFFFinanceOther::MoveNext(int col, int row) {
    // 类别 -> 摘要 -> 金额 -> 备注, then 类别 of the next line.
    MoveToNextField(ASG_M, col, row, {"类别", "摘要", "金额", "备注"}, "类别");
}

void TFFFinanceOther::SumFinanceJe() {
    const int amount = ASG_M->FieldCol(QStringLiteral("金额"));
    if (amount < 0)
        return;
    double s = 0;
    // Lines marked DEL stay in the grid but do not count. With 10.5, 20.25 and a deleted 5, the
    // sum is 30.75.
    for (int r = 1; r <= LastLine(); ++r)
        if (ASG_M->CellByField(QStringLiteral("del"), r) != QLatin1String("DEL"))
            s += core::TextToDouble(ASG_M->Cell(amount, r));
    const QString text = Money2(core::RoundFloatTo(2, s));
    AEDT_YF->setText(text);
    // The footer is the last row, one below LastLine, so writing the total there does not feed
    // into the next sum.
    ASG_M->SetCell(amount, ASG_M->RowCount() - 1, text);
}

void TFFFinanceOther::LineAnchor(int row, const QString& href) {
    // Link clicks do not pass through LineEditable, so the read-only state and the row range are
    // checked again here.
    if (qIsReadOnly || !IsLine(row))
        return;
    if (href == QLatin1String("add"))
        AddGridRow();
    else if (href == QLatin1String("del"))
        DeleteLine(row);
    else if (href == QLatin1String("hf"))
        RestoreLine(row);
}

void TFFFinanceOther::DeleteLine(int row) {
    // Closes an open cell editor before rows move, so that its text cannot land in a different
    // line.
    ASG_M->CloseEditor();
    const bool saved = core::TextToDouble(ASG_M->CellByField(QStringLiteral("FE_ID"), row)) != 0;
    // A stored line is only marked, because SaveNow must still send its FE_ID with DEL for the
    // server to remove it. A new line is unknown to the server and is simply dropped. If marking
    // does not go through, nothing else changes.
    if (saved) {
        if (!MarkStoredLineDeleted(ASG_M, row))
            return;
    } else {
        DropLine(ASG_M, row);
    }
    qDirty = true;
    RenumberLines(ASG_M);
    SumFinanceJe();
}

void TFFFinanceOther::RestoreLine(int row) {
    if (!RestoreStoredLine(ASG_M, row))
        return;
    // No renumbering is needed, since a marked line kept its place; only the total changes.
    qDirty = true;
    SumFinanceJe();
}

// ---- saving and loading ----

bool TFFFinanceOther::SaveFinanceDoc(bool andNew, bool audit) {
    // RunSave surrounds the actual work in SaveNow, and the button it passes is not needed here.
    return RunSave(andNew, audit, [&](QPushButton*) { return SaveNow(andNew, audit); });
}

bool TFFFinanceOther::SaveNow(bool andNew, bool audit) {
    if (core::CheckComboInput(this, ACB_JSFS) || core::CheckComboInput(this, ACB_User))
        return false;
    // The editor is closed before the cells are read, so a value still being typed is included in
    // the sum and in the rows.
    ASG_M->CloseEditor();
    SumFinanceJe();
    // A Tag of 0 means no partner is chosen. Typed text without a partner is removed, so the
    // screen agrees with the F_CustID of 0 that is sent.
    if (AEDT_Supp->property("Tag").toInt() == 0)
        AEDT_Supp->clear();
    // Account value and name are joined by a space, as in "3 Cash". LoadFinanceDoc takes the part
    // before the first space to select the account again, so the value itself must not contain
    // one.
    const QString account =
        core::ComboSelValue(ACB_JSFS) + QStringLiteral(" ") + ACB_JSFS->currentText();
    const int kind = IsReceipt() ? 10030 : 10031;
    Json rows = Json::array();
    QStringList incomplete, categories;
    double total = 0;
    for (int r = 1; r <= LastLine(); ++r) {
        const QString category = ASG_M->CellByField(QStringLiteral("类别"), r).trimmed();
        const double amount = core::TextToDouble(ASG_M->CellByField(QStringLiteral("金额"), r));
        const bool del = ASG_M->CellByField(QStringLiteral("del"), r) == QLatin1String("DEL");
        // A line needs both a category and an amount above zero to be sent. With neither it counts
        // as blank and is skipped; with just one, its row number goes into the incomplete list.
        if (amount > 0 && !category.isEmpty()) {
            rows.push_back(
                {{"FE_Account", account.toStdString()},
                 {"FE_Amount", amount},
                 {"FE_Type", category.toStdString()},
                 {"FE_Smm", core::DropSpecialChars(ASG_M->CellByField(QStringLiteral("摘要"), r))
                                .toStdString()},
                 {"FE_Node", ASG_M->CellByField(QStringLiteral("备注"), r).toStdString()},
                 {"FE_Auditing", audit ? 1 : 0},
                 {"FE_ReCode", kind},
                 {"FE_ID", ASG_M->CellByField(QStringLiteral("FE_ID"), r).toLongLong()},
                 {"DEL", del ? "DEL" : ""}});
            // Deleted lines are sent but stay out of the head. With a new line of 100 and a stored
            // line of 40 marked DEL, two rows go out and F_Amount is 100.
            if (!del) {
                total += amount;
                if (!categories.contains(category))
                    categories << category;
            }
        } else if (amount <= 0 && category.isEmpty()) {
            continue;
        } else {
            incomplete << QString::number(r);
        }
    }
    if (!CheckLinesToSave(incomplete, rows.empty()))
        return false;
    Json head = DocHead(QString::number(kind).toStdString(), audit);
    head["F_CustID"] = AEDT_Supp->property("Tag").toInt();
    // The head's summary is built from the distinct categories in line order: lines in A, B and A
    // give "A,B".
    head["F_Smm"] = categories.join(QLatin1Char(',')).toStdString();
    head["F_Amount"] = core::RoundFloatTo(2, total);
    head["F_Account"] = account.toStdString();
    // The callback resets the kind code and the lines; when it runs is up to SendFinanceDoc.
    return SendFinanceDoc(head, rows, audit, andNew, [this] {
        qReCode.clear();
        ClearFinanceGrid();
    });
}

void TFFFinanceOther::LoadFinanceDoc(const std::string& reply) {
    Json a;
    // A reply that cannot be read as an object leaves the screen as it was.
    if (!ReplyObject(reply, a))
        return;
    const Json& m = a["MainData"];
    qCID = ReplyText(m, "F_ID");
    qReCode = ReplyText(m, "F_ReCode");
    AEDT_DH->setText(ReplyText(m, "F_code"));
    AEDT_Supp->setText(ReplyText(m, "F_CustNm"));
    AEDT_Supp->setProperty("Tag", ReplyText(m, "F_CustID").toInt());
    ADT_S->setDate(
        QDate::fromString(ReplyText(m, "F_date").left(10), QStringLiteral("yyyy-MM-dd")));
    SetNodeTxt(MMO_1, ReplyText(m, "F_Node"));
    core::ComboSelectValue(ACB_User, ReplyText(m, "F_StaffID"));
    core::ComboSelectValue(ACB_JSFS, ReplyText(m, "F_Account").section(QLatin1Char(' '), 0, 0));
    const bool receipt = qReCode == QLatin1String("10030");
    // Compared before SetIOKindSilently, while IsReceipt still gives the old kind. Afterwards the
    // difference would be gone and categories of the wrong kind would stay cached.
    if (receipt != IsReceipt())
        qDownList.clear();
    SetIOKindSilently(receipt);
    FillTypeCombo();
    if (a.contains("SubData") && a["SubData"].is_array()) {
        ResetLineGrid(ASG_M);
        bool first = true;
        for (const Json& e : a["SubData"]) {
            // The first record uses the line that ResetLineGrid leaves, and later ones are
            // inserted just above the footer. Three records therefore need two inserts, and
            // LastLine is the row to fill each time.
            if (!first)
                ASG_M->InsertRows(ASG_M->RowCount() - 1, 1);
            first = false;
            const int row = LastLine();
            ASG_M->SetCell(ASG_M->FieldCol(QStringLiteral("操作")), row, LineLinks());
            ASG_M->SetCellByField(QStringLiteral("类别"), row, ReplyText(e, "FE_Type"));
            ASG_M->SetCellByField(QStringLiteral("摘要"), row, ReplyText(e, "FE_Smm"));
            ASG_M->SetCellByField(
                QStringLiteral("金额"), row,
                core::FloatToTextMaxBlank(2, core::TextToDouble(ReplyText(e, "FE_Amount"))));
            ASG_M->SetCellByField(QStringLiteral("备注"), row, ReplyText(e, "FE_Node"));
            ASG_M->SetCellByField(QStringLiteral("FE_ID"), row, ReplyText(e, "FE_ID"));
            ASG_M->SetRowColor(row, QColor(), SavedLineColor());
        }
        RenumberLines(ASG_M);
        SumFinanceJe();
        // Leaves one blank line below the stored ones for further input.
        AddGridRow();
        FitLastColumn(ASG_M);
    }
    // Filling the fields is not a user edit, so the flag is cleared once everything is in place.
    qDirty = false;
    ShowLoadedAudit(ReplyText(m, "F_Auditing") == QLatin1String("1"));
}

// ---- new, print ----

void TFFFinanceOther::NewDocClick() {
    // The lines are cleared only if StartNewDocument agrees; otherwise the current document stays.
    if (StartNewDocument())
        ClearFinanceGrid();
}

void TFFFinanceOther::PrintFinanceDoc(bool preview) {
    if (!ReadyToPrint())
        return;
    StartDocPrint(CAL_4->text());
    PrintDateAndStaff();
    // Starts below the header row and passes the footer's index as the other bound.
    AddGridRowToPrint(1, ASG_M->RowCount() - 1, ASG_M->FieldCol(QStringLiteral("FE_ID")));
    workspace::PrintGrid(ASG_M, dataCol_H, PrmHFData(), preview, this);
}

} // namespace finance
