#include "UFinance.h"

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
#include <masterdata/TFCustList.h>
#include <workspace/UPrintGrid.h>
#include <workspace/entry/EntryParts.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <set>

namespace finance {

namespace {

const QString kNoDocs = QStringLiteral("目前还没有要核销的单据哦！");

QString Q(const Json& obj, const char* key) {
    return ReplyText(obj, key);
}

QString Money2(double v) {
    return core::FloatToTextMax(2, v);
}

} // namespace

TFFFinance::TFFFinance(QWidget* parent) : TFFFinanceDoc(parent) {
    BuildLayout();
}

TFFFinance::~TFFFinance() = default;

void TFFFinance::BuildLayout() {
    auto* root = new QVBoxLayout(this);
    AddToolBar(root, QStringLiteral("打印单据"), false);

    APNL_BMain = NewDocPanel(root);
    auto* main = new QVBoxLayout(APNL_BMain);
    ACHK_IsIO = new QCheckBox(QStringLiteral("付款单"), APNL_BMain);
    ACHK_IsIO->setObjectName(QStringLiteral("ACHK_IsIO"));
    lbl2 = new QLabel(QStringLiteral("<-收付款切换"), APNL_BMain);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    AddTitleRow(main, APNL_BMain, QString(), {ACHK_IsIO, lbl2});

    auto* head = new QGridLayout;
    auto label = [&](const QString& text, QWidget* buddy, int row, int col) {
        return AddGridField(head, APNL_BMain, text, buddy, row, col);
    };
    NewNumberEdit(APNL_BMain);
    label(QStringLiteral("单据编号"), AEDT_DH, 0, 0);
    NewPartnerEdit(APNL_BMain);
    AMB_Supp = new QToolButton(APNL_BMain);
    AMB_Supp->setObjectName(QStringLiteral("AMB_Supp"));
    AMB_Supp->setText(QStringLiteral("…"));
    AMB_Supp->setToolTip(QStringLiteral("选择供应商"));
    lblSupp = label(QStringLiteral("供应商"), AEDT_Supp, 0, 2);
    head->addWidget(AMB_Supp, 0, 4);
    NewDocDate(APNL_BMain);
    label(QStringLiteral("日期"), ADT_S, 0, 5);
    ACB_User = new QComboBox(APNL_BMain);
    ACB_User->setObjectName(QStringLiteral("ACB_User"));
    label(QStringLiteral("经手人"), ACB_User, 0, 7);
    main->addLayout(head);

    auto gridHead = [&](QLabel*& title, const char* tName, const QString& text, QLabel*& sum,
                        const char* sName) {
        auto* row = new QHBoxLayout;
        title = new QLabel(text, APNL_BMain);
        title->setObjectName(QLatin1String(tName));
        sum = new QLabel(APNL_BMain);
        sum->setObjectName(QLatin1String(sName));
        row->addWidget(title);
        row->addStretch();
        row->addWidget(sum);
        main->addLayout(row);
    };
    gridHead(AHL_4, "AHL_4", QStringLiteral("结算信息："), AHL_Top, "AHL_Top");
    ASG_Top = NewLineGrid(APNL_BMain, "ASG_Top", 1, false);
    main->addWidget(ASG_Top, 2);
    gridHead(AHL_2, "AHL_2", QStringLiteral("待结算的单据："), AHL_MJE, "AHL_MJE");
    ASG_M = NewLineGrid(APNL_BMain, "ASG_M", 2, true);
    main->addWidget(ASG_M, 3);
    AddAuditStamp(ASG_M);

    auto* bottom = new QHBoxLayout;
    NewNote(APNL_BMain);
    bottom->addWidget(MMO_1, 2);
    auto money = [&](QLineEdit*& e, const char* name, const QString& text, bool ro) {
        return AddMoneyField(bottom, APNL_BMain, e, name, text, ro);
    };
    money(AEDT_Fre, "AEDT_Fre", QStringLiteral("折扣金额"), false);
    auto* v = new QDoubleValidator(0, 1e12, 2, AEDT_Fre);
    v->setNotation(QDoubleValidator::StandardNotation);
    AEDT_Fre->setValidator(v);
    lblYS = money(AEDT_YS, "AEDT_YS", QStringLiteral("本次预收"), true);
    lblYS->setObjectName(QStringLiteral("lblYS"));
    money(AEDT_YE, "AEDT_YE", QStringLiteral("总余额"), true);
    main->addLayout(bottom);

    AddSaveButtons(root);

    // Editors and the hooks of the two grids.
    for (QuilloGrid* g : {ASG_Top, ASG_M}) {
        auto* d = new FinanceCellDelegate(g->View()->itemDelegate(), g);
        d->listOf = [this, g](int col) -> QString {
            if (g != ASG_Top)
                return QString();
            if (col == ASG_Top->FieldCol(QStringLiteral("结算账户")))
                return qAccList.isNull() ? QStringLiteral("") : qAccList;
            if (col == ASG_Top->FieldCol(QStringLiteral("结算方式")))
                return aDAccList.isNull() ? QStringLiteral("") : aDAccList;
            return QString();
        };
        d->kindOf = [g](int col) {
            if (col == g->FieldCol(QStringLiteral("结算金额")) ||
                col == g->FieldCol(QStringLiteral("本次核销金额")))
                return 1;
            return col == g->FieldCol(QStringLiteral("结算单号")) ? 2 : 0;
        };
        d->edited = [this, g](int, int) { EditFinished(g); };
        g->View()->setItemDelegate(d);
    }
    ASG_Top->SetEditableTest([this](int c, int r) { return SettleEditable(c, r); });
    ASG_M->SetEditableTest([this](int c, int r) { return OpenDocsEditable(c, r); });
    connect(ASG_Top, &QuilloGrid::anchorClicked, this,
            [this](int row, int, const QString& href) { SettleAnchor(row, href); });
    connect(ASG_M, &QuilloGrid::checkBoxClicked, this, &TFFFinance::OpenDocsCheck);
    SetLineHints(ASG_Top);

    ConnectCommonButtons();
    connect(AMB_Supp, &QToolButton::clicked, this, &TFFFinance::PickPartner);
    connect(ATB_btn3, &QToolButton::clicked, this, &TFFFinance::NewDocClick);
    connect(ATB_1, &QToolButton::clicked, this, [this] { PrintFinanceDoc(false); });
    connect(ATB_Ls, &QToolButton::clicked, this,
            [] { core::SessionHost().OpenMenuItem(core::mtFinanceList, QString()); });
}

// ---- frame contract ----

void TFFFinance::ACreate(const QString& sJson) {
    SetIOKindSilently(core::ReadIniBool(ClassName() + QStringLiteral("IsIO"), 0));
    img_auditing->hide();
    APNL_BttmL2->setVisible(core::UserConfig.isAuditing);
    ADT_S->setDate(QDate::currentDate());
    qCID = QStringLiteral("0");
    SetGridColCpation();
    ReadAccountLists();
    core::ComboClearItems(ACB_User);
    core::FillUserCombo(ACB_User, false);
    InputState = core::isInsert;
    ApplyIOKind();
    AReadData(sJson);
}

bool TFFFinance::AClose() {
    workspace::TFFBase::AClose();
    core::ComboClearItems(ACB_User);
    return true;
}

// ---- kind, state, numbers ----

QString TFFFinance::KindCode() const {
    return IsReceipt() ? QStringLiteral("10012") : QStringLiteral("10011");
}

QuilloGrid* TFFFinance::DataGrid() const {
    return ASG_Top;
}

void TFFFinance::ShowIOKind(bool receipt) {
    ACHK_IsIO->setText(receipt ? QStringLiteral("收款单") : QStringLiteral("付款单"));
    CAL_4->setText(receipt ? QStringLiteral("收款单") : QStringLiteral("付款单"));
    lblSupp->setText(receipt ? QStringLiteral("客户") : QStringLiteral("供应商"));
    lblYS->setText(AdvanceLabel());
    AMB_Supp->setToolTip(receipt ? QStringLiteral("选择客户") : QStringLiteral("选择供应商"));
}

void TFFFinance::KindSwitched() {
    ApplyIOKind();
}

void TFFFinance::ApplyIOKind() {
    ShowInputState();
    SetIOKindSilently(IsReceipt());
    AEDT_Supp->clear();
    AEDT_Supp->setProperty("Tag", 0);
    SetGridColCpation();
}

void TFFFinance::ShowInputState() {
    ShowCommonState(ASG_M);
    AMB_Supp->setEnabled(InputState == core::isInsert);
    AEDT_Fre->setReadOnly(qIsReadOnly);
}

void TFFFinance::RequestNewNo() {
    core::GetNewNoFinance(IsReceipt(), NumberAnswer());
}

void TFFFinance::ReadAccountLists() {
    std::string r;
    Json a;
    if (core::ReadAccAndDList(r) && core::ParseJsonText(QString::fromStdString(r), a) &&
        a.is_array()) {
        qAccList = a.size() > 0 ? QString::fromStdString(wire::ValueText(a[0])) : QString();
        aDAccList = a.size() > 1 ? QString::fromStdString(wire::ValueText(a[1])) : QString();
    }
}

// ---- grids ----

void TFFFinance::SetGridColCpation() {
    dataCol_H_Top = {{"ColH", Json::array()}};
    Json* t = &dataCol_H_Top["ColH"];
    core::AddColumnDef(t, QStringLiteral("A"), QString(), QStringLiteral("center"), 1, 30);
    core::AddColumnDef(t, QStringLiteral("操作"), QStringLiteral("操作"), QStringLiteral("center"),
                       1, 60);
    core::AddColumnDef(t, QStringLiteral("结算账户"), QStringLiteral("结算账户"),
                       QStringLiteral("left"), 1, 200);
    core::AddColumnDef(t, QStringLiteral("结算金额"), QStringLiteral("结算金额"),
                       QStringLiteral("right"), 1, 80);
    core::AddColumnDef(t, QStringLiteral("结算方式"), QStringLiteral("对方结算方式"),
                       QStringLiteral("left"), 1, 200);
    core::AddColumnDef(t, QStringLiteral("结算单号"), QStringLiteral("结算单号"),
                       QStringLiteral("left"), 1, 200);
    core::AddColumnDef(t, QStringLiteral("备注"), QStringLiteral("备注"), QStringLiteral("left"), 1,
                       400);
    core::AddColumnDef(t, QStringLiteral("FE_ID"), QStringLiteral("FE_ID"), QString(), 1, 0, true);
    core::AddColumnDef(t, QStringLiteral("del"), QString(), QString(), 1, 0, true);
    core::AddColumnDef(t, QStringLiteral("B"), QString(), QString(), 1, 10);
    dataCol_H_Bottom = {{"ColH", Json::array()}};
    Json* b = &dataCol_H_Bottom["ColH"];
    core::AddColumnDef(b, QStringLiteral("A"), QString(), QStringLiteral("center"), 1, 30);
    core::AddColumnDef(b, QStringLiteral("选"), QStringLiteral("选"), QStringLiteral("center"), 1,
                       25);
    core::AddColumnDef(b, QStringLiteral("单据编号"), QStringLiteral("单据编号"),
                       QStringLiteral("center"), 1, 200);
    core::AddColumnDef(b, QStringLiteral("业务类型"), QStringLiteral("业务类型"),
                       QStringLiteral("center"), 1, 90);
    core::AddColumnDef(b, QStringLiteral("单据日期"), QStringLiteral("单据日期"),
                       QStringLiteral("center"), 1, 90);
    for (const char* f : {"单据金额", "已核销金额", "未核销金额"})
        core::AddColumnDef(b, QString::fromUtf8(f), QString::fromUtf8(f), QStringLiteral("right"),
                           1, 90);
    core::AddColumnDef(b, QStringLiteral("本次核销金额"), QStringLiteral("本次核销金额"),
                       QStringLiteral("right"), 1, 110);
    core::AddColumnDef(b, QStringLiteral("CF_ID"), QString(), QString(), 1, 0, true);
    core::AddColumnDef(b, QStringLiteral("B"), QString(), QString(), 1, 10);
    ClearFinanceGrids();
}

void TFFFinance::ClearFinanceGrids() {
    ClearGridB(ASG_Top, dataCol_H_Top, dataCol_H_Idx_Top, 2);
    ClearGridB(ASG_M, dataCol_H_Bottom, dataCol_H_Idx_Bottom, 2);
    ASG_Top->SetRowCount(2);
    ASG_Top->ClearRowColors();
    ASG_M->ClearRowColors();
    for (int i = 0; i < 4; ++i)
        AddGridRow();
    // The rebuild fitted the first row to its empty cells: every data row is 30 pixels high.
    ASG_Top->UnfitRowHeights();
    ASG_M->UnfitRowHeights();
    FitLastColumns();
    AHL_Top->setText(TotalLabel(0));
    AHL_MJE->setText(TotalLabel(0));
    AFinJe = qSumJETop = 0;
    AEDT_YS->setText(QStringLiteral("0"));
    AEDT_YE->setText(QStringLiteral("0"));
    ShowInputState();
    img_auditing->hide();
}

void TFFFinance::AddGridRow() {
    const int op = ASG_Top->FieldCol(QStringLiteral("操作"));
    if (!ASG_Top->Cell(op, 1).isEmpty())
        ASG_Top->SetRowCount(ASG_Top->RowCount() + 1);
    ASG_Top->SetCell(op, ASG_Top->RowCount() - 1, LineLinks());
    RenumberSettle();
}

void TFFFinance::RenumberSettle() {
    for (int r = 1; r < ASG_Top->RowCount(); ++r)
        ASG_Top->SetCell(0, r, QString::number(r));
}

void TFFFinance::FitLastColumns() {
    FitLastColumn(ASG_Top);
    FitLastColumn(ASG_M);
}

QString TFFFinance::TotalLabel(double v) const {
    return QStringLiteral("合计金额： <b><font color=\"#0080C0\">") + Money2(v) +
           QStringLiteral("</font></b>元");
}

bool TFFFinance::IsSettleRow(int row) const {
    return row >= 1 && row < ASG_Top->RowCount();
}

bool TFFFinance::SettleEditable(int col, int row) const {
    if (qIsReadOnly || !IsSettleRow(row))
        return false;
    const int first = ASG_Top->FieldCol(QStringLiteral("结算账户"));
    const int last = ASG_Top->FieldCol(QStringLiteral("B")) - 1;
    if (col < first || col > last || ASG_Top->IsColHidden(col))
        return false;
    if (ASG_Top->CellByField(QStringLiteral("del"), row) == QLatin1String("DEL"))
        return false;
    const bool saved = core::TextToDouble(ASG_Top->CellByField(QStringLiteral("FE_ID"), row)) != 0;
    return !(saved && col == first);
}

bool TFFFinance::OpenDocsEmpty() const {
    return ASG_M->Cell(1, ASG_M->FirstDataRow()) == kNoDocs;
}

int TFFFinance::LastOpenDocRow() const {
    return ASG_M->RowCount() - 2;
}

bool TFFFinance::OpenDocsEditable(int col, int row) const {
    if (qIsReadOnly || OpenDocsEmpty() || row < 1 || row > LastOpenDocRow())
        return false;
    if (ASG_M->CellByField(QStringLiteral("CF_ID"), row).isEmpty())
        return false;
    return col == ASG_M->FieldCol(QStringLiteral("本次核销金额"));
}

void TFFFinance::ShowOpenDocuments(const std::string& reply) {
    Json a;
    if (!core::ParseJsonText(QString::fromStdString(reply), a) || !a.is_array())
        return;
    ClearGridB(ASG_M, dataCol_H_Bottom, dataCol_H_Idx_Bottom, 2);
    ASG_M->ClearRowColors();
    if (a.empty()) {
        SetGridEmptyState_(ASG_M, kNoDocs);
    } else {
        ASG_M->UnfitRowHeights();
        ASG_M->SetRowCount(1 + int(a.size()) + 1);
        ASG_M->SetCell(2, ASG_M->RowCount() - 1, QStringLiteral("合计"));
        const int tick = ASG_M->FieldCol(QStringLiteral("选"));
        int row = 1;
        for (const Json& e : a) {
            ASG_M->SetCell(0, row, QString::number(row));
            ASG_M->AddCheckBox(tick, row, false);
            if (e.is_object())
                for (const auto& [k, v] : e.items()) {
                    const QString field = QString::fromStdString(k);
                    if (ASG_M->FieldCol(field) >= 0 && field != QLatin1String("选"))
                        ASG_M->SetCellByField(
                            field, row,
                            field == QLatin1String("CF_ID")
                                ? QString::fromStdString(wire::ValueText(v))
                                : core::FormatCellText(QString::fromStdString(wire::ValueText(v))));
                }
            ++row;
        }
    }
    SumFinanceJe(nullptr);
    FitLastColumns();
}

void TFFFinance::TipCustReturn(const QString& sVal) {
    if (sVal.trimmed().isEmpty())
        return;
    const Json q = {{"CU_ID", sVal.toStdString()}, {"ReCode", "10005,10006"}, {"CReCode", "10049"}};
    std::string r;
    if (core::GetCustFinance(wire::DumpCompact(q), r)) {
        ShowOpenDocuments(r);
        SetFocusTo(ADT_S);
    }
}

void TFFFinance::TipSuppReturn(const QString& sVal) {
    if (sVal.trimmed().isEmpty())
        return;
    const Json q = {{"CU_ID", sVal.toStdString()}, {"ReCode", "10002,10003"}, {"CReCode", "10050"}};
    std::string r;
    if (core::GetCustFinance(wire::DumpCompact(q), r)) {
        ShowOpenDocuments(r);
        SetFocusTo(ADT_S);
    }
}

void TFFFinance::PickPartner() {
    QString name, code, id;
    if (!masterdata::SelectCustDlg(this, name, code, id, IsReceipt() ? 1 : 2))
        return;
    AEDT_Supp->setProperty("Tag", id.toInt());
    AEDT_Supp->setText(name);
    IsReceipt() ? TipCustReturn(id) : TipSuppReturn(id);
}

void TFFFinance::OpenDocsCheck(int col, int row, bool checked) {
    if (col != ASG_M->FieldCol(QStringLiteral("选")) || row < 1 || row > LastOpenDocRow())
        return;
    if (qIsReadOnly) {
        ASG_M->SetCheckBoxState(col, row, !checked);
        return;
    }
    const QString amountField = QStringLiteral("本次核销金额");
    if (checked) {
        ASG_M->SetCellByField(amountField, row,
                              ASG_M->CellByField(QStringLiteral("未核销金额"), row));
        ASG_M->SetRowColor(row, QColor(), QColor(Qt::red));
        SumFinanceJe(ASG_M);
        if (ASG_M->isVisible()) {
            ASG_M->SetCurrentRow(row);
            const int vr = ASG_M->View()->currentIndex().row();
            ASG_M->View()->edit(ASG_M->View()->model()->index(vr, ASG_M->FieldCol(amountField)));
        }
        return;
    }
    if (!ASG_M->CellByField(amountField, row).isEmpty()) {
        if (!core::ShowAskMess(this,
                               QStringLiteral("本行已经录入“本次核销金额”，确定要取消吗？"))) {
            ASG_M->SetCheckBoxState(col, row, true);
            return;
        }
        ASG_M->SetCellByField(amountField, row, QString());
    }
    ASG_M->SetRowColor(row, QColor(), QColor());
    SumFinanceJe(ASG_M);
}

void TFFFinance::EditFinished(QuilloGrid* grid) {
    if (grid == ASG_M) {
        const int tick = ASG_M->FieldCol(QStringLiteral("选"));
        for (int r = 1; r <= LastOpenDocRow(); ++r) {
            if (!ASG_M->HasCheckBox(tick, r))
                continue;
            const bool on = !ASG_M->CellByField(QStringLiteral("本次核销金额"), r).isEmpty();
            ASG_M->SetCheckBoxState(tick, r, on);
            ASG_M->SetRowColor(r, QColor(), on ? QColor(Qt::red) : QColor());
        }
    }
    SumFinanceJe(grid);
}

void TFFFinance::PutWriteOffTotal(double s) {
    const int acc = ASG_Top->FieldCol(QStringLiteral("结算账户"));
    for (int r = 2; r < ASG_Top->RowCount(); ++r)
        if (!ASG_Top->Cell(acc, r).trimmed().isEmpty())
            return;
    ASG_Top->SetCellByField(QStringLiteral("结算金额"), 1, s == 0 ? QString() : Money2(s));
}

void TFFFinance::SumFinanceJe(QuilloGrid* grid) {
    const int tick = ASG_M->FieldCol(QStringLiteral("选"));
    double s = 0, docs = 0, done = 0, open = 0;
    const bool hasDocs = !OpenDocsEmpty();
    for (int r = 1; hasDocs && r <= LastOpenDocRow(); ++r) {
        if (ASG_M->HasCheckBox(tick, r) && ASG_M->CheckBoxState(tick, r))
            s += core::TextToDouble(ASG_M->CellByField(QStringLiteral("本次核销金额"), r));
        docs += core::TextToDouble(ASG_M->CellByField(QStringLiteral("单据金额"), r));
        done += core::TextToDouble(ASG_M->CellByField(QStringLiteral("已核销金额"), r));
        open += core::TextToDouble(ASG_M->CellByField(QStringLiteral("未核销金额"), r));
    }
    if (grid && grid != ASG_Top)
        PutWriteOffTotal(s);
    AHL_MJE->setText(TotalLabel(s));
    const int foot = ASG_M->RowCount() - 1;
    if (hasDocs && foot > 1) {
        ASG_M->SetCellByField(QStringLiteral("本次核销金额"), foot, Money2(s));
        ASG_M->SetCellByField(QStringLiteral("单据金额"), foot, Money2(docs));
        ASG_M->SetCellByField(QStringLiteral("已核销金额"), foot, Money2(done));
        ASG_M->SetCellByField(QStringLiteral("未核销金额"), foot, Money2(open));
    }
    AFinJe = 0;
    // A stored line marked "DEL" is dropped by the save: it counts for nothing here either.
    for (int r = 1; r < ASG_Top->RowCount(); ++r)
        if (ASG_Top->CellByField(QStringLiteral("del"), r) != QLatin1String("DEL"))
            AFinJe += core::TextToDouble(ASG_Top->CellByField(QStringLiteral("结算金额"), r));
    AHL_Top->setText(TotalLabel(AFinJe));
    qSumJETop = AFinJe;
    const double d = core::TextToDouble(AEDT_Fre->text());
    AEDT_YE->setText(open > s ? Money2(open - s) : QStringLiteral("0"));
    AEDT_YS->setText(AFinJe + d > s ? Money2(AFinJe + d - s) : QStringLiteral("0"));
}

// ---- settlement row actions ----

void TFFFinance::SettleAnchor(int row, const QString& href) {
    if (qIsReadOnly || !IsSettleRow(row))
        return;
    if (href == QLatin1String("add"))
        AddGridRow();
    else if (href == QLatin1String("del"))
        DeleteSettleRow(row);
    else if (href == QLatin1String("hf"))
        RestoreSettleRow(row);
}

void TFFFinance::DeleteSettleRow(int row) {
    const bool saved = core::TextToDouble(ASG_Top->CellByField(QStringLiteral("FE_ID"), row)) != 0;
    if (saved) {
        if (!MarkStoredLineDeleted(ASG_Top, row))
            return;
    } else if (ASG_Top->RowCount() <= 2) {
        for (int c = 2; c < ASG_Top->ColCount(); ++c)
            ASG_Top->SetCell(c, row, QString());
        ASG_Top->SetCell(ASG_Top->FieldCol(QStringLiteral("操作")), row, LineLinks());
    } else {
        ASG_Top->RemoveRows(row, 1);
    }
    RenumberSettle();
    SumFinanceJe(nullptr);
}

void TFFFinance::RestoreSettleRow(int row) {
    if (RestoreStoredLine(ASG_Top, row))
        SumFinanceJe(nullptr);
}

// ---- saving ----

bool TFFFinance::SaveFinanceDoc(bool andNew, bool audit) {
    return RunSave(andNew, audit, [&](QPushButton*) { return SaveNow(andNew, audit); });
}

bool TFFFinance::SaveNow(bool andNew, bool audit) {
    ASG_Top->CloseEditor();
    ASG_M->CloseEditor();
    SumFinanceJe(nullptr);
    if (AEDT_Supp->property("Tag").toInt() == 0)
        AEDT_Supp->clear();
    if (core::CheckEditInput(this, AEDT_Supp, QString()))
        return false;
    if (core::CheckComboInput(this, ACB_User))
        return false;

    // The open documents written off.
    Json hx = Json::object();
    QStringList ids, codes, invalid;
    int count = 0;
    double total = 0;
    const int tick = ASG_M->FieldCol(QStringLiteral("选"));
    for (int r = 1; !OpenDocsEmpty() && r <= LastOpenDocRow(); ++r) {
        if (!ASG_M->HasCheckBox(tick, r) || !ASG_M->CheckBoxState(tick, r))
            continue;
        const QString amountText = ASG_M->CellByField(QStringLiteral("本次核销金额"), r).trimmed();
        const double amount = core::TextToDouble(amountText);
        if (amount <= 0) {
            invalid << QString::number(r);
            continue;
        }
        const double open = core::TextToDouble(ASG_M->CellByField(QStringLiteral("未核销金额"), r));
        if (core::RoundFloatTo(2, amount) > core::RoundFloatTo(2, open) + 1e-9) {
            core::ShowInfoMess(this,
                               QStringLiteral("下表中，第") + QString::number(r) +
                                   QStringLiteral("行的本次核销金额超过了未核销金额，不能保存！"));
            return false;
        }
        const QString id = ASG_M->CellByField(QStringLiteral("CF_ID"), r);
        hx["FEID_" + id.toStdString()] = amountText.toStdString();
        if (!ids.contains(id))
            ids << id;
        const QString code = ASG_M->CellByField(QStringLiteral("单据编号"), r);
        if (!codes.contains(code))
            codes << code;
        total += amount;
        ++count;
    }
    if (count == 0) {
        core::ShowInfoMess(this, QStringLiteral("要在下表选择要核销的单据啊！！"));
        return false;
    }
    const QString smm = codes.join(QLatin1Char(',')).left(12) + QStringLiteral("...") +
                        QString::number(count) + QStringLiteral("笔");
    if (!invalid.isEmpty() &&
        !core::ShowAskMess(this, QStringLiteral("下表中，第") +
                                     core::HtmlRedText(invalid.join(QLatin1Char(',')), true) +
                                     QStringLiteral("行被选择，但金额无效，还继续保存其他行吗？")))
        return false;

    // Settlement rows.
    Json rows = Json::array();
    QStringList incomplete;
    const QString kind = IsReceipt() ? QStringLiteral("10012") : QStringLiteral("10011");
    double money = 0;
    for (int r = 1; r < ASG_Top->RowCount(); ++r) {
        const QString account = ASG_Top->CellByField(QStringLiteral("结算账户"), r).trimmed();
        const double amount =
            core::TextToDouble(ASG_Top->CellByField(QStringLiteral("结算金额"), r));
        const bool del = ASG_Top->CellByField(QStringLiteral("del"), r) == QLatin1String("DEL");
        if (amount > 0 && !account.isEmpty()) {
            rows.push_back(
                {{"FE_Account", account.toStdString()},
                 {"FE_Amount", amount},
                 {"FE_AccountD", ASG_Top->CellByField(QStringLiteral("结算方式"), r).toStdString()},
                 {"FE_DCode", ASG_Top->CellByField(QStringLiteral("结算单号"), r).toStdString()},
                 // The note goes as typed: commas stay text.
                 {"FE_Node", ASG_Top->CellByField(QStringLiteral("备注"), r).toStdString()},
                 {"FE_Auditing", audit ? 1 : 0},
                 {"FE_ReCode", kind.toInt()},
                 {"FE_ID", ASG_Top->CellByField(QStringLiteral("FE_ID"), r).toLongLong()},
                 {"DEL", del ? "DEL" : ""}});
            if (!del)
                money += amount;
        } else if (amount <= 0 && account.isEmpty()) {
            continue;
        } else {
            incomplete << QString::number(r);
        }
    }
    if (rows.empty()) {
        core::ShowInfoMess(this, QStringLiteral("要在上表录入收付款数据啊！！"));
        return false;
    }
    if (!incomplete.isEmpty() &&
        !core::ShowAskMess(this, QStringLiteral("上表中，第") +
                                     core::HtmlRedText(incomplete.join(QLatin1Char(',')), true) +
                                     QStringLiteral("行信息不完整不能保存，还继续保存其他行吗？")))
        return false;
    const double disj = core::TextToDouble(AEDT_Fre->text());
    if (core::RoundFloatTo(2, total) > core::RoundFloatTo(2, money + disj) + 1e-9) {
        core::ShowInfoMess(this,
                           QStringLiteral("核销金额合计超过了结算金额与折扣金额之和，不能保存！"));
        return false;
    }

    Json head = DocHead(kind.toStdString(), audit);
    head["F_HXList"] = wire::DumpCompact(hx);
    head["F_SRIDList"] = ids.join(QLatin1Char(',')).toStdString();
    head["F_CustID"] = AEDT_Supp->property("Tag").toInt();
    head["F_Smm"] = smm.toStdString();
    head["F_Deposit"] = core::TextToDouble(AEDT_YS->text());
    head["F_Disj"] = disj;
    head["F_Amount"] = qSumJETop;
    // After it a real new document: state, label, number and partner field as for a new one.
    return SendFinanceDoc(head, rows, audit, andNew, [this] { ClearFinanceGrids(); });
}

// ---- loading ----

void TFFFinance::LoadFinanceDoc(const std::string& reply) {
    ClearFinanceGrids();
    Json a;
    if (!ReplyObject(reply, a))
        return;
    const Json& m = a["MainData"];
    qCID = Q(m, "F_ID");
    qReCode = Q(m, "F_ReCode");
    AEDT_DH->setText(Q(m, "F_code"));
    AEDT_Supp->setText(Q(m, "F_CustNm"));
    AEDT_Supp->setProperty("Tag", Q(m, "F_CustID").toInt());
    ADT_S->setDate(QDate::fromString(Q(m, "F_date").left(10), QStringLiteral("yyyy-MM-dd")));
    AEDT_Fre->setText(Money2(core::TextToDouble(Q(m, "F_Disj"))));
    AEDT_YS->setText(Money2(core::TextToDouble(Q(m, "F_Deposit"))));
    Json hx;
    core::ParseJsonText(Q(m, "F_HXList"), hx);
    const bool accounted = Q(m, "F_IsAccounting") == QLatin1String("1");
    core::ComboSelectValue(ACB_User, Q(m, "F_StaffID"));
    SetNodeTxt(MMO_1, Q(m, "F_Node"));
    SetIOKindSilently(qReCode == QLatin1String("10012"));
    if (a.contains("SubData") && a["SubData"].is_array()) {
        int row = 1;
        ASG_Top->SetRowCount(1 + int(qMax<size_t>(1, a["SubData"].size())));
        for (const Json& e : a["SubData"]) {
            ASG_Top->SetCell(ASG_Top->FieldCol(QStringLiteral("操作")), row, LineLinks());
            ASG_Top->SetCellByField(QStringLiteral("结算账户"), row, Q(e, "FE_Account"));
            ASG_Top->SetCellByField(
                QStringLiteral("结算金额"), row,
                core::FloatToTextMaxBlank(2, core::TextToDouble(Q(e, "FE_Amount"))));
            ASG_Top->SetCellByField(QStringLiteral("结算方式"), row, Q(e, "FE_AccountD"));
            ASG_Top->SetCellByField(QStringLiteral("结算单号"), row, Q(e, "FE_DCode"));
            ASG_Top->SetCellByField(QStringLiteral("备注"), row, Q(e, "FE_Node"));
            ASG_Top->SetCellByField(QStringLiteral("FE_ID"), row, Q(e, "FE_ID"));
            ASG_Top->SetRowColor(row, QColor(), SavedLineColor());
            ++row;
        }
        RenumberSettle();
        // A reply without CFData has no open documents.
        const Json cf =
            a.contains("CFData") && a["CFData"].is_array() ? a["CFData"] : Json::array();
        ASG_M->SetRowCount(1 + int(cf.size()) + 1);
        if (cf.empty()) {
            ASG_M->SetRowCount(3);
            ASG_M->SetCell(2, 2, QStringLiteral("合计"));
        } else {
            ASG_M->SetCell(2, ASG_M->RowCount() - 1, QStringLiteral("合计"));
        }
        const int tick = ASG_M->FieldCol(QStringLiteral("选"));
        row = 1;
        for (const Json& e : cf) {
            const std::string key = "FEID_" + Q(e, "CF_ID").toStdString();
            const double w =
                hx.is_object() && hx.contains(key)
                    ? core::TextToDouble(QString::fromStdString(wire::ValueText(hx[key])))
                    : 0;
            double doneAmt = core::TextToDouble(Q(e, "已核销金额"));
            double open = core::TextToDouble(Q(e, "未核销金额"));
            if (accounted) {
                doneAmt -= w;
                open += w;
            }
            ASG_M->SetCell(0, row, QString::number(row));
            ASG_M->AddCheckBox(tick, row, true);
            ASG_M->SetCellByField(QStringLiteral("单据编号"), row, Q(e, "单据编号"));
            ASG_M->SetCellByField(QStringLiteral("业务类型"), row, Q(e, "业务类型"));
            ASG_M->SetCellByField(QStringLiteral("单据日期"), row, Q(e, "单据日期"));
            ASG_M->SetCellByField(QStringLiteral("单据金额"), row,
                                  Money2(core::TextToDouble(Q(e, "单据金额"))));
            ASG_M->SetCellByField(QStringLiteral("已核销金额"), row,
                                  core::FloatToTextFixed(2, doneAmt));
            ASG_M->SetCellByField(QStringLiteral("未核销金额"), row,
                                  core::FloatToTextFixed(2, open));
            ASG_M->SetCellByField(QStringLiteral("本次核销金额"), row,
                                  core::FloatToTextFixed(2, w));
            ASG_M->SetCellByField(QStringLiteral("CF_ID"), row, Q(e, "CF_ID"));
            ASG_M->SetRowColor(row, QColor(), QColor(Qt::red));
            ++row;
        }
        SumFinanceJe(nullptr);
        AddGridRow();
        FitLastColumns();
    }
    ShowLoadedAudit(Q(m, "F_Auditing") == QLatin1String("1"));
}

// ---- audit, new, print, log ----

void TFFFinance::NewDocClick() {
    if (!MayDiscard(QStringLiteral("已经录入数据！是否放弃并新建单据！")))
        return;
    InputState = core::isInsert;
    qCID = QStringLiteral("0");
    ClearFinanceGrids(); // shows the state, which asks for a number
    const QString id = QString::number(AEDT_Supp->property("Tag").toInt());
    IsReceipt() ? TipCustReturn(id) : TipSuppReturn(id);
}

void TFFFinance::PrintFinanceDoc(bool preview) {
    const QString id = qCID.trimmed();
    if (id.isEmpty() || id == QLatin1String("0")) {
        core::ShowInfoMess(this, QStringLiteral("保存单据后才可以进行打印！"));
        return;
    }
    // Printed through the template named by the title, like every other document.
    PrmHFData() = Json::object();
    const QString title = CAL_4->text();
    AddFileToPrint(title, title);
    AddPrm(QStringLiteral("空行"), QStringLiteral("是"));
    AddPrm(QStringLiteral("表尾高"), 0.6); // the line of the clerk, then the lower lines
    AddPrm(QStringLiteral("单号"), QStringLiteral("单号：") + AEDT_DH->text());
    auto pairs = [](std::initializer_list<std::pair<QString, QString>> list) {
        Json o = Json::object();
        for (const auto& [k, v] : list)
            if (!k.isEmpty() && !v.trimmed().isEmpty())
                o[k.toStdString()] = v.toStdString();
        return o;
    };
    AddPrm(QStringLiteral("上左"), pairs({{lblSupp->text(), AEDT_Supp->text()},
                                          {QStringLiteral("经手人"), ACB_User->currentText()}}));
    AddPrm(QStringLiteral("上右"),
           pairs({{QStringLiteral("日期"), ADT_S->date().toString(QStringLiteral("yyyy-MM-dd"))}}));
    AddPrm(QStringLiteral("下一"), pairs({{QStringLiteral("备注"), GetNodeTxt(MMO_1)}}));
    // The money of the head goes on the second lower line.
    AddPrm(QStringLiteral("下二"), pairs({{QStringLiteral("结算金额"), Money2(AFinJe)},
                                          {QStringLiteral("折扣金额"), AEDT_Fre->text()},
                                          {AdvanceLabel(), AEDT_YS->text()},
                                          {QStringLiteral("总余额"), AEDT_YE->text()}}));
    AddGridRowToPrint(1, ASG_M->RowCount() - 1, -1);
    workspace::PrintGrid(ASG_M, dataCol_H_Bottom, PrmHFData(), preview, this);
}

QString TFFFinance::AdvanceLabel() const {
    return IsReceipt() ? QStringLiteral("本次预收") : QStringLiteral("本次预付");
}

} // namespace finance
