/*
 * Edits, saves, loads and prints a document that moves money between accounts, one transfer per
 * grid line. The constructor builds the widgets; ACreate then sets the columns, fills the lists
 * and reads the document. In storage a transfer is two rows, code 10032 for the account it leaves
 * and 10033 for the one it enters: SaveNow splits a line into this pair and LoadFinanceDoc joins
 * it again. FEID_L and FEID_R keep the ids of the pair in hidden columns, so a later save can name
 * the same rows. Edits set qDirty, and qIsReadOnly blocks changes to the lines.
 */
#include "UTransferAccounts.h"

#include <core/cache/ParameterIni.h>
#include <core/gateway/UDataServer.h>
#include <core/gateway/UServiceOps.h>
#include <core/login/TUserConfig.h>
#include <core/util/MessageSink.h>
#include <core/util/SessionHost.h>
#include <core/util/TMenuType.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>
#include <workspace/UPrintGrid.h>
#include <workspace/entry/EntryParts.h>

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace finance {

namespace {

const QString kTitle = QStringLiteral("资金转账单");

} // namespace

TFFTransferAccounts::TFFTransferAccounts(QWidget* parent) : TFFFinanceDoc(parent) {
    BuildLayout();
}

TFFTransferAccounts::~TFFTransferAccounts() = default;

// Runs in the constructor, before SetGridColCpation has defined any column. The callbacks below
// therefore look up columns by name when they are called, not here.
void TFFTransferAccounts::BuildLayout() {
    auto* root = new QVBoxLayout(this);
    QAction* preview = AddToolBar(root, QStringLiteral("打印单据"), true);

    APNL_BMain = NewDocPanel(root);
    auto* main = new QVBoxLayout(APNL_BMain);
    AddTitleRow(main, APNL_BMain, kTitle);
    CAL_4->setText(kTitle);

    auto* head = new QGridLayout;
    auto label = [&](const QString& text, QWidget* buddy, int col) {
        AddGridField(head, APNL_BMain, text, buddy, 0, col);
    };
    NewDocDate(APNL_BMain);
    ADT_S->installEventFilter(this);
    label(QStringLiteral("日期"), ADT_S, 0);
    ACB_User = new QComboBox(APNL_BMain);
    ACB_User->setObjectName(QStringLiteral("ACB_User"));
    ACB_User->installEventFilter(this);
    label(QStringLiteral("经手人"), ACB_User, 2);
    // A field takes two grid columns, label and widget: the date has 0 and 1, the staff box 2 and
    // 3. Column 4 takes the spare width and pushes the number to the right edge.
    head->setColumnStretch(4, 1);
    NewNumberEdit(APNL_BMain);
    AEDT_DH->setMaxLength(30);
    label(QStringLiteral("单据编号"), AEDT_DH, 5);
    main->addLayout(head);

    ASG_M = NewLineGrid(APNL_BMain, "ASG_M", 3, true);
    main->addWidget(ASG_M, 1);
    AddAuditStamp(ASG_M);

    auto* bottom = new QHBoxLayout;
    NewNote(APNL_BMain);
    bottom->addWidget(MMO_1, 2);
    AddMoneyField(bottom, APNL_BMain, AEDT_YF, "AEDT_YF", QStringLiteral("总金额"), true);
    main->addLayout(bottom);

    AddSaveButtons(root);

    auto* d = new FinanceCellDelegate(ASG_M->View()->itemDelegate(), ASG_M);
    // Three results are kept apart: a filled list, an empty but non-null text for a list column
    // whose list did not load, and a null text for a column without a list.
    d->listOf = [this](int col) -> QString {
        if (col == ASG_M->FieldCol(QStringLiteral("转出账户")) ||
            col == ASG_M->FieldCol(QStringLiteral("转入账户")))
            return qAccList.isNull() ? QStringLiteral("") : qAccList;
        if (col == ASG_M->FieldCol(QStringLiteral("结算方式")))
            return aDAccList.isNull() ? QStringLiteral("") : aDAccList;
        return QString();
    };
    // The amount is kind 1, the settlement number kind 2, and the other columns are 0.
    d->kindOf = [this](int col) {
        if (col == ASG_M->FieldCol(QStringLiteral("金额")))
            return 1;
        return col == ASG_M->FieldCol(QStringLiteral("结算单号")) ? 2 : 0;
    };
    // The total and the red marks are refreshed before the focus moves on. The view counts rows
    // without the fixed ones, so with one fixed row, view row 0 is grid row 1.
    d->edited = [this](int col, int viewRow) {
        qDirty = true;
        SumTransferJe();
        MarkSameAccounts();
        MoveNext(col, viewRow + ASG_M->FixedRows());
    };
    ASG_M->View()->setItemDelegate(d);
    ASG_M->SetEditableTest([this](int c, int r) { return LineEditable(c, r); });
    connect(ASG_M, &QuilloGrid::anchorClicked, this, [this](int row, int, const QString& href) {
        // Links in the heading or the total row are ignored, and so are clicks while the document
        // is read-only.
        if (qIsReadOnly || row < 1 || row > LastLine())
            return;
        // A new line is appended at the end, whichever row was clicked, while del removes the
        // clicked row itself.
        if (href == QLatin1String("add"))
            AddGridRow();
        else if (href == QLatin1String("del"))
            DelTransferLine(row);
        // DelTransferLine does not add up the amounts itself, so the total is refreshed here.
        SumTransferJe();
    });
    SetLineHints(ASG_M);

    ConnectCommonButtons();
    connect(ATB_btn3, &QToolButton::clicked, this, &TFFTransferAccounts::NewDocClick);
    connect(ATB_1, &QToolButton::clicked, this, [this] { PrintTransferDoc(false); });
    connect(preview, &QAction::triggered, this, [this] { PrintTransferDoc(true); });
    connect(ATB_Ls, &QToolButton::clicked, this,
            [] { core::SessionHost().OpenMenuItem(core::mtTransferAccountsList, QString()); });
}

// ---- frame contract ----

void TFFTransferAccounts::ACreate(const QString& sJson) {
    // The screen starts out as a new document dated today, and AReadData comes last because it may
    // fill the widgets prepared here.
    InputState = core::isInsert;
    img_auditing->hide();
    APNL_BttmL2->setVisible(core::UserConfig.isAuditing);
    ADT_S->setDate(QDate::currentDate());
    qCID = QStringLiteral("0");
    // Must run before a document is read: LoadFinanceDoc writes cells by field name and needs the
    // columns. It also leaves a blank grid.
    SetGridColCpation();
    // Emptied before filling, so opening the screen again does not list the staff twice.
    core::ComboClearItems(ACB_User);
    core::FillUserCombo(ACB_User, false);
    LoadAccountLists();
    AReadData(sJson);
}

bool TFFTransferAccounts::AClose() {
    core::ComboClearItems(ACB_User);
    WriteColW_NB();
    QStringList widths;
    for (int c = 0; c < ASG_M->ColCount(); ++c)
        widths << QString::number(ASG_M->ColWidth(c));
    // The widths are saved as one text such as "30,60,150", in column order, under a key made of
    // the class name, the grid's Tag and ColW.
    core::WriteIniString(ClassName() + QString::number(ASG_M->Tag()) + QStringLiteral("ColW"),
                         widths.join(QLatin1Char(',')), 0);
    return true;
}

void TFFTransferAccounts::LoadAccountLists() {
    std::string r;
    Json a;
    // The reply is an array with the accounts first and the settlement methods second. A missing
    // element gives a null list, while a failed call or a reply that is no array keeps the lists
    // already held.
    if (core::ReadAccAndDList(r) && core::ParseJsonText(QString::fromStdString(r), a) &&
        a.is_array()) {
        qAccList = a.size() > 0 ? QString::fromStdString(wire::ValueText(a[0])) : QString();
        aDAccList = a.size() > 1 ? QString::fromStdString(wire::ValueText(a[1])) : QString();
    }
}

bool TFFTransferAccounts::eventFilter(QObject* obj, QEvent* ev) {
    if (ev->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(ev)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter walks through the head of the document: from the date to the staff box, and
            // from there into the first account column of the grid.
            if (obj == ADT_S) {
                SetFocusTo(ACB_User);
                return true;
            }
            // Without a line there is no cell to go to, so the key is left to the base class.
            if (obj == ACB_User && LastLine() >= 1) {
                QChar enter(13);
                SetFocusToGridBase(ASG_M, enter, ASG_M->FieldCol(QStringLiteral("转出账户")));
                return true;
            }
        }
    }
    return TFFFinanceDoc::eventFilter(obj, ev);
}

// ---- state ----

void TFFTransferAccounts::ShowInputState() {
    ShowCommonState(ASG_M);
}

void TFFTransferAccounts::RequestNewNo() {
    core::GetNewNoTransferAccounts(NumberAnswer());
}

bool TFFTransferAccounts::ReadStored(const std::string& id, std::string& reply) {
    return core::ReadFinanceAccountsDataRow(id, reply);
}

void TFFTransferAccounts::UnAuditFinanceDoc() {
    // Without an id there is nothing to send. After a successful call the document is read again,
    // so the screen shows the stored state; after a failure it stays as it is.
    if (qCID.trimmed().isEmpty())
        return;
    const Json arg = {{"SRID", qCID.trimmed().toStdString()}, {"ISDelete", false}};
    std::string r;
    if (core::CallService("Storage_model/saveUnUpAllData", wire::DumpCompact(arg), r, true, true)) {
        ReadFinanceDoc();
        ShowInputState();
    }
}

// ---- grid ----

void TFFTransferAccounts::SetGridColCpation() {
    // The column order carries meaning. Column 0 holds the line number, which SaveNow reads by
    // index, and LineEditable treats what lies between 操作 and B as input.
    dataCol_H = {{"ColH", Json::array()}};
    Json* t = &dataCol_H["ColH"];
    core::AddColumnDef(t, QStringLiteral("A"), QString(), QStringLiteral("center"), 1, 30);
    core::AddColumnDef(t, QStringLiteral("操作"), QStringLiteral("操作"), QStringLiteral("center"),
                       1, 60);
    // These names are plain char strings in UTF-8, so they need fromUtf8 to match the
    // QStringLiteral names used in the lookups.
    for (const char* f : {"转出账户", "转入账户"})
        core::AddColumnDef(t, QString::fromUtf8(f), QString::fromUtf8(f), QStringLiteral("left"), 1,
                           150);
    core::AddColumnDef(t, QStringLiteral("金额"), QStringLiteral("金额"), QStringLiteral("right"),
                       1, 80);
    for (const char* f : {"结算方式", "结算单号"})
        core::AddColumnDef(t, QString::fromUtf8(f), QString::fromUtf8(f), QStringLiteral("center"),
                           1, 110);
    core::AddColumnDef(t, QStringLiteral("备注"), QStringLiteral("备注"), QStringLiteral("left"), 1,
                       300);
    // Hidden columns for the ids of the stored pair: FEID_L for the outgoing row and FEID_R for
    // the incoming one.
    core::AddColumnDef(t, QStringLiteral("FEID_L"), QString(), QString(), 1, 10, true);
    core::AddColumnDef(t, QStringLiteral("FEID_R"), QString(), QString(), 1, 10, true);
    core::AddColumnDef(t, QStringLiteral("B"), QString(), QStringLiteral("center"), 1, 10);
    ClearTransferGrid();
}

void TFFTransferAccounts::ClearTransferGrid() {
    // Gives six blank lines and a zero total. Date, staff, number and note are not touched here.
    // qDirty is reset after the lines are in place, so a blank grid does not count as edited.
    ResetLineGrid(ASG_M);
    for (int i = 0; i < 6; ++i)
        AddGridRow();
    FitLastColumn(ASG_M);
    AEDT_YF->setText(QStringLiteral("0"));
    qDirty = false;
    ShowInputState();
}

// Transfer lines run from 1 to this value. The total row below them is not included, so loops over
// the lines do not meet it.
int TFFTransferAccounts::LastLine() const {
    return LastLineOf(ASG_M);
}

void TFFTransferAccounts::AddGridRow() {
    AppendLine(ASG_M);
}

bool TFFTransferAccounts::LineEditable(int col, int row) const {
    if (qIsReadOnly || row < 1 || row > LastLine())
        return false;
    // The id columns lie inside this range as well, and the hidden test is what keeps them from
    // being edited.
    return col > ASG_M->FieldCol(QStringLiteral("操作")) &&
           col < ASG_M->FieldCol(QStringLiteral("B")) && !ASG_M->IsColHidden(col);
}

void TFFTransferAccounts::MarkSameAccounts() {
    // Into the account it comes from: allowed, but shown so it is seen.
    for (int r = 1; r <= LastLine(); ++r) {
        const QString in = ASG_M->CellByField(QStringLiteral("转入账户"), r).trimmed();
        const bool same =
            !in.isEmpty() && in == ASG_M->CellByField(QStringLiteral("转出账户"), r).trimmed();
        // Rows whose accounts differ get an invalid colour, which takes away a red mark left from
        // before the accounts were changed. Two blank accounts are not marked.
        ASG_M->SetRowColor(r, QColor(), same ? QColor(Qt::red) : QColor());
    }
}

void TFFTransferAccounts::MoveNext(int col, int row) {
    MoveToNextField(ASG_M, col, row,
                    {"转出账户", "转入账户", "金额", "结算方式", "结算单号", "备注"}, "转入账户");
}

void TFFTransferAccounts::SumTransferJe() {
    const int amount = ASG_M->FieldCol(QStringLiteral("金额"));
    // The column is not found while the grid has no columns yet, and then there is nothing to add
    // up.
    if (amount < 0)
        return;
    double s = 0;
    for (int r = 1; r <= LastLine(); ++r)
        s += core::TextToDouble(ASG_M->Cell(amount, r));
    // Rounded once, after adding, so binary remainders do not show: 0.1 + 0.2 appears as 0.3.
    const QString text = core::FloatToTextMax(2, core::RoundFloatTo(2, s));
    AEDT_YF->setText(text);
    // The last grid row is the total row, so the sum appears there as well as in the total box.
    ASG_M->SetCell(amount, ASG_M->RowCount() - 1, text);
}

void TFFTransferAccounts::DelTransferLine(int row) {
    // The editor is closed first, because it belongs to a cell whose row may disappear or move up.
    ASG_M->CloseEditor();
    DropLine(ASG_M, row);
    qDirty = true;
    // The lines below have moved up by one, so the numbers in column 0 are written anew. SaveNow
    // sends them as FE_Type.
    RenumberLines(ASG_M);
    MarkSameAccounts();
}

// ---- saving and loading ----

bool TFFTransferAccounts::SaveFinanceDoc(bool andNew, bool audit) {
    return RunSave(andNew, audit, [&](QPushButton*) { return SaveNow(andNew, audit); });
}

bool TFFTransferAccounts::SaveNow(bool andNew, bool audit) {
    // A true result means that the staff choice is not acceptable, and the save stops before the
    // grid is read.
    if (core::CheckComboInput(this, ACB_User))
        return false;
    // Closing the editor brings text still being typed into its cell; without this the save would
    // read the old value.
    ASG_M->CloseEditor();
    SumTransferJe();
    Json rows = Json::array();
    QStringList incomplete, accounts;
    double total = 0;
    for (int r = 1; r <= LastLine(); ++r) {
        const QString from = ASG_M->CellByField(QStringLiteral("转出账户"), r).trimmed();
        const QString to = ASG_M->CellByField(QStringLiteral("转入账户"), r).trimmed();
        const double amount = core::TextToDouble(ASG_M->CellByField(QStringLiteral("金额"), r));
        // A line is saved only with a positive amount and both accounts. A transfer of 500 from A
        // to B gives two rows of 500, A with code 10032 and B with 10033.
        if (amount > 0 && !from.isEmpty() && !to.isEmpty()) {
            Json out = {
                {"FE_Account", from.toStdString()},
                {"FE_Amount", amount},
                {"FE_Smm", ""},
                {"FE_Node", ASG_M->CellByField(QStringLiteral("备注"), r).toStdString()},
                {"FE_Auditing", audit ? 1 : 0},
                {"FE_ReCode", 10032},
                {"FE_Type", ASG_M->Cell(0, r).toStdString()},
                {"FE_AccountD", ASG_M->CellByField(QStringLiteral("结算方式"), r).toStdString()},
                {"FE_DCode", ASG_M->CellByField(QStringLiteral("结算单号"), r).toStdString()},
                {"FE_ID", ASG_M->CellByField(QStringLiteral("FEID_L"), r).toLongLong()}};
            // The incoming row is a copy, so amount, note and settlement data agree in both. Only
            // the account, the code and the row id differ.
            Json in = out;
            in["FE_Account"] = to.toStdString();
            in["FE_ReCode"] = 10033;
            in["FE_ID"] = ASG_M->CellByField(QStringLiteral("FEID_R"), r).toLongLong();
            rows.push_back(std::move(out));
            rows.push_back(std::move(in));
            // An account is listed once, in order of first use: A to B and A to C give "A,B,C" for
            // the head.
            for (const QString& a : {from, to})
                if (!accounts.contains(a))
                    accounts << a;
            // Added once per line and not per stored row, so the 500 from A to B counts as 500 in
            // F_Amount, not 1000.
            total += amount;
        } else if (amount > 0 || !from.isEmpty() || !to.isEmpty()) {
            // A half-filled line is noted by its number for the check below. A line with neither
            // account nor a positive amount is passed over as blank.
            incomplete << QString::number(r);
        }
    }
    // Comes before the head is built, so a refused document sends nothing to the service.
    if (!CheckLinesToSave(incomplete, rows.empty()))
        return false;
    const std::string list = accounts.join(QLatin1Char(',')).toStdString();
    Json head = DocHead(10032, audit);
    head["F_Smm"] = list;
    head["F_Amount"] = core::RoundFloatTo(2, total);
    head["F_Account"] = list;
    // The next save creates a new document, so the screen says so.
    return SendFinanceDoc(head, rows, audit, andNew, [this] {
        qReCode.clear();
        ClearTransferGrid();
    });
}

void TFFTransferAccounts::LoadFinanceDoc(const std::string& reply) {
    Json a;
    // A reply that is no usable object leaves the screen as it was.
    if (!ReplyObject(reply, a))
        return;
    const Json& m = a["MainData"];
    qCID = ReplyText(m, "F_ID");
    qReCode = ReplyText(m, "F_ReCode");
    AEDT_DH->setText(ReplyText(m, "F_code"));
    // Ten characters cover yyyy-MM-dd and cut off a time part. An unreadable date is shown as the
    // first day of 1900, not passed off as today.
    const QDate date =
        QDate::fromString(ReplyText(m, "F_date").left(10), QStringLiteral("yyyy-MM-dd"));
    ADT_S->setDate(date.isValid() ? date : QDate(1900, 1, 1));
    core::ComboSelectValue(ACB_User, ReplyText(m, "F_StaffID"));
    SetNodeTxt(MMO_1, ReplyText(m, "F_Node"));
    ResetLineGrid(ASG_M);
    if (a.contains("SubData") && a["SubData"].is_array()) {
        for (const Json& e : a["SubData"]) {
            // Only the outgoing rows make lines. They also carry the other half of the pair, the
            // target account in ZR and its row id in FEID_R, so reading the 10033 rows too would
            // show each transfer twice.
            if (ReplyText(e, "FE_ReCode") != QLatin1String("10032"))
                continue;
            AddGridRow();
            // The line just appended is the last one, so its number is where the cells go.
            const int row = LastLine();
            ASG_M->SetCellByField(QStringLiteral("转出账户"), row, ReplyText(e, "FE_Account"));
            ASG_M->SetCellByField(QStringLiteral("转入账户"), row, ReplyText(e, "ZR"));
            ASG_M->SetCellByField(
                QStringLiteral("金额"), row,
                core::FloatToTextMaxBlank(2, core::TextToDouble(ReplyText(e, "FE_Amount"))));
            ASG_M->SetCellByField(QStringLiteral("结算方式"), row, ReplyText(e, "FE_AccountD"));
            ASG_M->SetCellByField(QStringLiteral("结算单号"), row, ReplyText(e, "FE_DCode"));
            ASG_M->SetCellByField(QStringLiteral("备注"), row, ReplyText(e, "FE_Node"));
            ASG_M->SetCellByField(QStringLiteral("FEID_L"), row, ReplyText(e, "FE_ID"));
            ASG_M->SetCellByField(QStringLiteral("FEID_R"), row, ReplyText(e, "FEID_R"));
        }
    }
    SumTransferJe();
    // One blank line is added after the stored ones, ready for a further transfer.
    AddGridRow();
    MarkSameAccounts();
    FitLastColumn(ASG_M);
    // Reset after the cells are filled, since loading is not an edit by the user.
    qDirty = false;
    // An F_Auditing value of 1 means audited. This comes last, when the document is complete on
    // the screen.
    ShowLoadedAudit(ReplyText(m, "F_Auditing") == QLatin1String("1"));
}

// ---- new, print ----

void TFFTransferAccounts::NewDocClick() {
    // The grid is cleared only if the base class agrees to start a new document; otherwise the
    // present lines stay.
    if (StartNewDocument())
        ClearTransferGrid();
}

void TFFTransferAccounts::PrintTransferDoc(bool preview) {
    if (!ReadyToPrint())
        return;
    StartDocPrint(kTitle);
    PrintDateAndStaff();
    // The last grid row is the total row, and it is handed over separately, starting from the
    // first account column.
    AddGridRowToPrint(1, ASG_M->RowCount() - 1, ASG_M->FieldCol(QStringLiteral("转出账户")));
    // Comes last, because PrmHFData passes on what the calls above have gathered. The preview flag
    // is the only difference between the print button and the preview entry.
    workspace::PrintGrid(ASG_M, dataCol_H, PrmHFData(), preview, this);
}

} // namespace finance
