/*
 * Sets open receivable, payable and prepayment documents off against each other, or moves them to
 * another partner, using an upper grid and, for four of the six kinds, a lower one. The chosen
 * kind's row in kKinds decides the labels, the visible controls and the code sent. Choosing a
 * partner leads to QueryClick, which fetches the open items and fills the grids; ticks and edits
 * feed SumHXJe, and SaveNow checks the totals before sending. LoadFinanceDoc brings a stored
 * document back through the same FillHXGrid, with the saved amounts laid over the rows.
 */
#include "UWriteOff.h"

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
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace finance {

namespace {

// Shown in an empty grid and also the marker ShowsEmptyState compares with, so the text in the
// grid and this constant must stay identical.
const QString kNoItems = QStringLiteral("目前还没有要核销的单据哦！");
const QString kAmount = QStringLiteral("本次核销金额");
const QString kTick = QStringLiteral("选");

struct KindText {
    const char* text;
    // PartnerKey and PickPartner search the label for 客户 to decide between customers and
    // suppliers, so a customer label must contain that word: 转出客户 does, 转出供应商 does not.
    const char* labelA;
    const char* labelB; // null: field B hidden
    const char* upper;
    const char* lower; // null: the lower grid hidden
    // Sent as W_ReCode and returned by KindCode. The four offsetting kinds share 10026, so this
    // code alone cannot tell them apart; the index sent as W_TypeIdx does.
    int reCode;
};

// The kinds in the order of the combo; the index is the kind sent.
const KindText kKinds[] = {
    {"预收冲应收", "客户", nullptr, "预收单据：", "应收单据：", 10026},
    {"预付冲应付", "供应商", nullptr, "预付单据：", "应付单据：", 10026},
    {"应收冲应付", "客户", "供应商", "客户应收单据：", "供应商应付单据：", 10026},
    {"应付冲应收", "供应商", "客户", "供应商应付单据：", "客户应收单据：", 10026},
    {"应收转应收", "转出客户", "转入客户", "客户应收单据：", nullptr, 10029},
    {"应付转应付", "转出供应商", "转入供应商", "供应商应付单据：", nullptr, 10028},
};

// The grid heading: the words 预收, 预付, 应收 and 应付 coloured.
QString HeadingHtml(const char* text) {
    QString t = QString::fromUtf8(text);
    // The four words do not overlap and the inserted markup contains none of them, so the order of
    // replacement does not matter. In 客户应收单据： only 应收 is coloured.
    for (const char* w : {"预收", "预付", "应收", "应付"}) {
        const QString word = QString::fromUtf8(w);
        t.replace(word,
                  QStringLiteral("<font color=\"#0080C0\">") + word + QStringLiteral("</font>"));
    }
    return QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;") + t;
}

QString Q(const Json& obj, const char* key) {
    return ReplyText(obj, key);
}

// Amounts as cents: the two totals are compared without binary fractions.
long long Cents(double v) {
    // Rounding after scaling drops the binary tail: 0.1 + 0.2 gives slightly more than 30 and
    // becomes 30, the same as 0.3, while 99.99 gives 9999 and 100 gives 10000.
    return std::llround(v * 100);
}

} // namespace

TFFWriteOff::TFFWriteOff(QWidget* parent) : TFFFinanceDoc(parent) {
    BuildLayout();
}

TFFWriteOff::~TFFWriteOff() = default;

void TFFWriteOff::BuildLayout() {
    auto* root = new QVBoxLayout(this);
    QAction* preview = AddToolBar(root, QStringLiteral("打印"), true);

    APNL_BMain = NewDocPanel(root);
    auto* main = new QVBoxLayout(APNL_BMain);
    AddTitleRow(main, APNL_BMain, QString());

    auto* head = new QHBoxLayout;
    auto labelled = [&](const QString& text, QWidget* w) {
        auto* l = new QLabel(text, APNL_BMain);
        l->setBuddy(w);
        head->addWidget(l);
        head->addWidget(w);
        return l;
    };
    NewNumberEdit(APNL_BMain);
    AEDT_DH->setMaxLength(30);
    labelled(QStringLiteral("单据编号"), AEDT_DH);
    NewDocDate(APNL_BMain);
    BindInput(ADT_S); // Enter moves on
    labelled(QStringLiteral("日期"), ADT_S);
    ACB_Type = new QComboBox(APNL_BMain);
    ACB_Type->setObjectName(QStringLiteral("ACB_Type"));
    for (const KindText& k : kKinds)
        ACB_Type->addItem(QString::fromUtf8(k.text));
    labelled(QStringLiteral("单据类型"), ACB_Type);
    // Creates one partner group of label, edit and button. The pointers come in by reference, so
    // the members themselves are set here; the label stays empty until SetTypeLayout knows the
    // kind.
    auto partner = [&](QLabel*& l, QLineEdit*& e, QToolButton*& b, const char* en, const char* bn) {
        e = new QLineEdit(APNL_BMain);
        e->setObjectName(QLatin1String(en));
        e->setPlaceholderText(QStringLiteral("编号/拼音缩写"));
        // Tag holds the id of the chosen partner, and 0 means the text has not been matched to
        // one. QueryClick sends this id, not the text.
        e->setProperty("Tag", 0);
        e->installEventFilter(this);
        l = labelled(QString(), e);
        b = new QToolButton(APNL_BMain);
        b->setObjectName(QLatin1String(bn));
        b->setText(QStringLiteral("…"));
        b->setToolTip(QStringLiteral("选择"));
        head->addWidget(b);
    };
    partner(lblA, AEDT_SuppA, AMB_SuppA, "AEDT_SuppA", "AMB_SuppA");
    partner(lblB, AEDT_SuppB, AMB_SuppB, "AEDT_SuppB", "AMB_SuppB");
    ATB_Qry = new QToolButton(APNL_BMain);
    ATB_Qry->setObjectName(QStringLiteral("ATB_Qry"));
    ATB_Qry->setText(QStringLiteral("查询"));
    head->addSpacing(4);
    head->addWidget(ATB_Qry);
    head->addStretch();
    main->addLayout(head);

    auto gridHead = [&](QWidget* parent, QVBoxLayout* into, QLabel*& title, const char* tName,
                        QLabel*& sum, const char* sName) {
        auto* row = new QHBoxLayout;
        title = new QLabel(parent);
        title->setObjectName(QLatin1String(tName));
        title->setTextFormat(Qt::RichText);
        sum = new QLabel(parent);
        sum->setObjectName(QLatin1String(sName));
        sum->setTextFormat(Qt::RichText);
        row->addWidget(title);
        row->addStretch();
        row->addWidget(sum);
        into->addLayout(row);
    };
    gridHead(APNL_BMain, main, AHL_A, "AHL_A", AHL_Top, "AHL_Top");
    ASG_Top = NewLineGrid(APNL_BMain, "ASG_Top", 1, false);
    main->addWidget(ASG_Top, 1);
    APNL_M = new QWidget(APNL_BMain);
    APNL_M->setObjectName(QStringLiteral("APNL_M"));
    auto* lower = new QVBoxLayout(APNL_M);
    lower->setContentsMargins(0, 0, 0, 0);
    gridHead(APNL_M, lower, AHL_B, "AHL_B", AHL_MJE, "AHL_MJE");
    ASG_M = NewLineGrid(APNL_M, "ASG_M", 2, false);
    lower->addWidget(ASG_M, 1);
    main->addWidget(APNL_M, 1);
    AddAuditStamp(ASG_Top);

    NewNote(APNL_BMain);
    main->addWidget(MMO_1);

    AddSaveButtons(root);

    for (QuilloGrid* g : {ASG_Top, ASG_M}) {
        auto* d = new FinanceCellDelegate(g->View()->itemDelegate(), g);
        d->kindOf = [g](int col) { return col == g->FieldCol(kAmount) ? 1 : 0; };
        d->edited = [this, g](int, int) { EditFinished(g); };
        g->View()->setItemDelegate(d);
        // Enter in the amount editor goes on to the next row's amount.
        connect(d, &QAbstractItemDelegate::closeEditor, this,
                [this, g](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                    // Qt's delegates send SubmitModelCache when Enter commits. Escape, Tab and a
                    // loss of focus arrive with other hints and must not open the next row.
                    if (hint != QAbstractItemDelegate::SubmitModelCache)
                        return;
                    const int row = g->CurrentRow();
                    // The editor is still closing while this signal runs, so the next one is
                    // opened from the event loop. The row is captured first because the current
                    // row may have changed by then.
                    QTimer::singleShot(0, this,
                                       [this, g, row] { EnterFrom(g, g->FieldCol(kAmount), row); });
                });
        g->SetEditableTest([this, g](int c, int r) { return Editable(g, c, r); });
        connect(g, &QuilloGrid::checkBoxClicked, this,
                [this, g](int c, int r, bool on) { TickChanged(g, c, r, on); });
        g->View()->installEventFilter(this);
    }

    ConnectCommonButtons();
    // Connected only after the combo was filled: adding the first item moves the index from -1 to
    // 0, which would run this handler and overwrite the stored kind before ACreate reads it.
    connect(ACB_Type, &QComboBox::currentIndexChanged, this, [this] {
        SetTypeLayout();
        SaveTypeIni();
    });
    connect(AMB_SuppA, &QToolButton::clicked, this, [this] { PickPartner(true); });
    connect(AMB_SuppB, &QToolButton::clicked, this, [this] { PickPartner(false); });
    connect(ATB_Qry, &QToolButton::clicked, this, &TFFWriteOff::QueryClick);
    connect(ATB_btn3, &QToolButton::clicked, this, &TFFWriteOff::NewDocClick);
    connect(ATB_1, &QToolButton::clicked, this, [this] { PrintHX(false); });
    connect(preview, &QAction::triggered, this, [this] { PrintHX(true); });
    connect(ATB_Ls, &QToolButton::clicked, this,
            [] { core::SessionHost().OpenMenuItem(core::mtWriteOffList, QString()); });
}

// ---- frame contract ----

void TFFWriteOff::ACreate(const QString& sJson) {
    // The stored kind comes first, since SetTypeLayout reads the combo. InputState and qCID are
    // set before SetGridColCpation, which reaches ShowInputState by way of ClearHXGrids. AReadData
    // is last, so it meets a screen that is already laid out.
    LoadTypeIni();
    InputState = core::isInsert;
    img_auditing->hide();
    ADT_S->setDate(QDate::currentDate());
    qCID = QStringLiteral("0");
    APNL_BMain->setStyleSheet(
        QStringLiteral("#APNL_BMain{border:1px solid #D0D0D0;border-radius:11px}"));
    SetGridColCpation();
    SetTypeLayout();
    ShowInputState();
    AReadData(sJson);
}

bool TFFWriteOff::AClose() {
    return true;
}

int TFFWriteOff::TypeIdx() const {
    // The combo gives -1 when nothing is selected. Clamping keeps the index into kKinds within 0
    // to 5, so -1 counts as kind 0.
    return qBound(0, ACB_Type->currentIndex(), int(std::size(kKinds)) - 1);
}

bool TFFWriteOff::HasLower() const {
    return kKinds[TypeIdx()].lower != nullptr;
}

bool TFFWriteOff::HasPartnerB() const {
    return kKinds[TypeIdx()].labelB != nullptr;
}

QString TFFWriteOff::KindCode() const {
    return QString::number(kKinds[TypeIdx()].reCode);
}

QuilloGrid* TFFWriteOff::DataGrid() const {
    return ASG_Top;
}

void TFFWriteOff::LoadTypeIni() {
    const int k = core::ReadIniInteger(ClassName() + QStringLiteral("1Type"), 0);
    // Blocked so that restoring the kind does not run the change handler, which would write the
    // setting back; ACreate calls SetTypeLayout itself. A stored number outside the list, such as
    // 9, falls back to 0.
    const QSignalBlocker block(ACB_Type);
    ACB_Type->setCurrentIndex(k >= 0 && k < ACB_Type->count() ? k : 0);
}

void TFFWriteOff::SaveTypeIni() {
    WriteColW_NB();
    core::WriteIniInteger(ClassName() + QStringLiteral("1Type"), TypeIdx(), 0);
}

// Applies the selected kind's row to the screen. The partners are cleared in the edits and in
// qCustL and qCustR, so SaveNow refuses until a query or a load sets them again. Code that fills
// the partner fields has to do so after this call.
void TFFWriteOff::SetTypeLayout() {
    const KindText& k = kKinds[TypeIdx()];
    CAL_4->setText(QString::fromUtf8(k.text));
    for (QLineEdit* e : {AEDT_SuppA, AEDT_SuppB}) {
        e->clear();
        e->setProperty("Tag", 0);
    }
    qCustL = qCustR = 0;
    lblA->setText(QString::fromUtf8(k.labelA));
    lblB->setText(k.labelB ? QString::fromUtf8(k.labelB) : QString());
    for (QWidget* w : {static_cast<QWidget*>(lblB), static_cast<QWidget*>(AEDT_SuppB),
                       static_cast<QWidget*>(AMB_SuppB)})
        w->setVisible(k.labelB != nullptr);
    AHL_A->setText(HeadingHtml(k.upper));
    AHL_B->setText(k.lower ? HeadingHtml(k.lower) : QString());
    APNL_M->setVisible(k.lower != nullptr);
    FitLastColumn(ASG_Top);
    FitLastColumn(ASG_M);
}

void TFFWriteOff::ShowInputState() {
    ShowCommonState(ASG_Top);
    APNL_BttmL2->setVisible(core::UserConfig.isAuditing);
    // Kind, partners and query are open only while a new document is being entered; in other
    // states they are locked, as the rows belong to that kind and those partners.
    const bool head = InputState == core::isInsert;
    for (QWidget* w : {static_cast<QWidget*>(ACB_Type), static_cast<QWidget*>(AMB_SuppA),
                       static_cast<QWidget*>(AMB_SuppB), static_cast<QWidget*>(ATB_Qry)})
        w->setEnabled(head);
    AEDT_SuppA->setReadOnly(!head);
    AEDT_SuppB->setReadOnly(!head);
}

void TFFWriteOff::RequestNewNo() {
    core::GetNewNoWriteOff(NumberAnswer());
}

bool TFFWriteOff::ReadStored(const std::string& id, std::string& reply) {
    return core::GetCustFinanceTipHXDataRow(id, reply);
}

// ---- grids ----

void TFFWriteOff::SetGridColCpation() {
    // The field names double as the keys of the service's rows: FillHXGrid writes a value only
    // where a column of that name exists, so renaming one here leaves its cells blank.
    Json cols = {{"ColH", Json::array()}};
    Json* c = &cols["ColH"];
    core::AddColumnDef(c, QStringLiteral("A"), QString(), QStringLiteral("center"), 1, 30);
    core::AddColumnDef(c, kTick, kTick, QStringLiteral("center"), 1, 25);
    core::AddColumnDef(c, QStringLiteral("单据编号"), QStringLiteral("单据编号"),
                       QStringLiteral("center"), 1, 200);
    core::AddColumnDef(c, QStringLiteral("业务类型"), QStringLiteral("业务类型"),
                       QStringLiteral("center"), 1, 90);
    core::AddColumnDef(c, QStringLiteral("单据日期"), QStringLiteral("单据日期"),
                       QStringLiteral("center"), 1, 90);
    for (const char* f : {"单据金额", "已核销金额", "未核销金额"})
        core::AddColumnDef(c, QString::fromUtf8(f), QString::fromUtf8(f), QStringLiteral("right"),
                           1, 90);
    core::AddColumnDef(c, kAmount, kAmount, QStringLiteral("right"), 1, 110);
    // ReCode and SRID have width 0 but are needed: GetHXRows reads them to build what is sent on
    // save.
    core::AddColumnDef(c, QStringLiteral("ReCode"), QStringLiteral("ReCode"), QString(), 1, 0,
                       true);
    core::AddColumnDef(c, QStringLiteral("SRID"), QStringLiteral("SRID"), QString(), 1, 0, true);
    core::AddColumnDef(c, QStringLiteral("B"), QString(), QString(), 1, 10);
    dataCol_H_Top = cols;
    dataCol_H_Bottom = cols;
    ClearHXGrids();
}

// Empties both grids with their colours and totals. It also runs ShowInputState, so a caller that
// starts a new document sets InputState and qCID before calling it.
void TFFWriteOff::ClearHXGrids() {
    ClearGridB(ASG_Top, dataCol_H_Top, dataCol_H_Idx_Top, 2);
    ClearGridB(ASG_M, dataCol_H_Bottom, dataCol_H_Idx_Bottom, 2);
    for (QuilloGrid* g : {ASG_Top, ASG_M}) {
        g->ClearRowColors();
        g->UnfitRowHeights();
        FitLastColumn(g);
    }
    // Reset by hand because FillHXGrid returns before summing when a list is empty; without this
    // an empty query would keep the previous totals.
    qTopJe = qMJe = 0;
    AHL_Top->setText(TotalLabel(0));
    AHL_MJE->setText(TotalLabel(0));
    ShowInputState();
    img_auditing->hide();
}

QString TFFWriteOff::TotalLabel(double v) const {
    return QStringLiteral("合计金额： <b><font color=\"#0080C0\">") + core::FloatToTextMax(2, v) +
           QStringLiteral("</font></b>元");
}

bool TFFWriteOff::ShowsEmptyState(QuilloGrid* g) const {
    // The empty message sits in a data cell, so that row has to be told apart from real items;
    // Editable and GetHXRows both ask here.
    return g->Cell(1, g->FirstDataRow()) == kNoItems;
}

bool TFFWriteOff::Editable(QuilloGrid* g, int col, int row) const {
    if (qIsReadOnly || ShowsEmptyState(g) || row < 1 || row >= g->RowCount())
        return false;
    // A row without a document number is not an item, so neither its tick nor its amount can be
    // changed. The heading, row 0, was refused above.
    if (g->CellByField(QStringLiteral("单据编号"), row).isEmpty())
        return false;
    return col == g->FieldCol(kAmount) || col == g->FieldCol(kTick);
}

void TFFWriteOff::ShowOpenItems(const std::string& reply) {
    // Cleared before parsing, so an unreadable reply leaves empty grids rather than the items of
    // an earlier query. The null passed below marks fresh items, with nothing ticked.
    ClearHXGrids();
    Json a;
    if (!core::ParseJsonText(QString::fromStdString(reply), a) || !a.is_object())
        return;
    if (a.contains("TopData") && a["TopData"].is_array())
        FillHXGrid(ASG_Top, a["TopData"], nullptr);
    if (a.contains("MData") && a["MData"].is_array())
        FillHXGrid(ASG_M, a["MData"], nullptr);
}

// Fills a grid from service rows; with saved given, it also ticks the rows and restores the
// amounts of this document. Row 0 is the heading, so three items make four rows, numbered 1 to 3
// in column 0.
void TFFWriteOff::FillHXGrid(QuilloGrid* g, const Json& rows, const Json* saved) {
    if (rows.empty()) {
        SetGridEmptyState_(g, kNoItems);
        FitLastColumn(g);
        return;
    }
    g->BeginUpdate();
    g->SetRowCount(1 + int(rows.size()));
    const int tick = g->FieldCol(kTick);
    // IsAct is not part of the saved list itself: LoadFinanceDoc adds it from W_IsAccounting
    // before calling here.
    const bool booked = saved && saved->is_object() && Q(*saved, "IsAct") == QLatin1String("1");
    int row = 1;
    for (const Json& e : rows) {
        g->SetCell(0, row, QString::number(row));
        g->AddCheckBox(tick, row, false);
        if (e.is_object())
            for (const auto& [k, v] : e.items()) {
                const QString field = QString::fromStdString(k);
                const int col = g->FieldCol(field);
                // Keys with no column are skipped, and so is a value for the tick column, which
                // holds the check box added above.
                if (col < 0 || field == kTick)
                    continue;
                const QString text = QString::fromStdString(wire::ValueText(v));
                // SRID and ReCode bypass the cell formatting because GetHXRows reads them back as
                // identifiers.
                g->SetCell(col, row,
                           field == QLatin1String("SRID") || field == QLatin1String("ReCode")
                               ? text
                               : core::FormatCellText(text));
            }
        if (saved && saved->is_object()) {
            g->SetCheckBoxState(tick, row, true);
            double open = core::TextToDouble(Q(e, "未核销金额"));
            double done = core::TextToDouble(Q(e, "已核销金额"));
            // The amount is stored under the row's SRID, with the key GetHXRows writes: SRID 57 is
            // looked up as HXJE_57. A row missing from the saved list gets 0.
            const std::string key = "HXJE_" + Q(e, "SRID").toStdString();
            const double self =
                saved->contains(key)
                    ? core::TextToDouble(QString::fromStdString(wire::ValueText((*saved)[key])))
                    : 0;
            // The service booked this document already: show the amounts as before it.
            if (booked) {
                // If the service reports 30 settled and 70 open, and 20 of the 30 came from this
                // document, the row shows 10 settled, 90 open and 20 for this time.
                open += self;
                done -= self;
            }
            g->SetCellByField(QStringLiteral("已核销金额"), row, core::FloatToTextFixed(2, done));
            g->SetCellByField(QStringLiteral("未核销金额"), row, core::FloatToTextFixed(2, open));
            g->SetCellByField(kAmount, row, core::FloatToTextFixed(2, self));
            g->SetRowColor(row, QColor(), QColor(Qt::red));
        }
        ++row;
    }
    g->EndUpdate();
    SumHXJe();
    FitLastColumn(g);
}

// Only ticked rows count, so an amount in an unticked row does not reach the total. Both grids are
// summed on each call, whichever one changed.
void TFFWriteOff::SumHXJe() {
    for (QuilloGrid* g : {ASG_Top, ASG_M}) {
        const int tick = g->FieldCol(kTick);
        double s = 0;
        for (int r = 1; r < g->RowCount(); ++r)
            if (g->HasCheckBox(tick, r) && g->CheckBoxState(tick, r))
                s += core::TextToDouble(g->CellByField(kAmount, r));
        (g == ASG_Top ? qTopJe : qMJe) = s;
        (g == ASG_Top ? AHL_Top : AHL_MJE)->setText(TotalLabel(s));
    }
}

void TFFWriteOff::OpenAmountEditor(QuilloGrid* g, int row) {
    if (!g->isVisible() || !Editable(g, g->FieldCol(kAmount), row))
        return;
    g->SetCurrentRow(row);
    // The view is asked for its row after SetCurrentRow instead of using the grid's number
    // directly, as the two need not be equal.
    const int vr = g->View()->currentIndex().row();
    g->View()->edit(g->View()->model()->index(vr, g->FieldCol(kAmount)));
}

void TFFWriteOff::TickChanged(QuilloGrid* g, int col, int row, bool checked) {
    if (col != g->FieldCol(kTick) || row < 1 || row >= g->RowCount())
        return;
    // The box has already flipped when this runs, so a click on a locked row is undone by setting
    // the opposite state.
    if (!Editable(g, col, row)) {
        g->SetCheckBoxState(col, row, !checked);
        return;
    }
    if (checked) {
        // A tick proposes settling the whole open amount: 70 open puts 70 into the cell, and the
        // editor then opens on it so that it can be changed.
        g->SetCellByField(kAmount, row, g->CellByField(QStringLiteral("未核销金额"), row));
        g->SetRowColor(row, QColor(), QColor(Qt::red));
        qDirty = true;
        SumHXJe();
        OpenAmountEditor(g, row);
        return;
    }
    if (!g->CellByField(kAmount, row).isEmpty()) {
        // Unticking discards the amount, so the user is asked first; on refusal the box is ticked
        // again and amount, colour and totals stay as they were.
        if (!core::ShowAskMess(this,
                               QStringLiteral("本行已经录入“本次核销金额”，确定要取消吗？"))) {
            g->SetCheckBoxState(col, row, true);
            return;
        }
        g->SetCellByField(kAmount, row, QString());
    }
    g->SetRowColor(row, QColor(), QColor());
    qDirty = true;
    SumHXJe();
}

void TFFWriteOff::EditFinished(QuilloGrid* g) {
    const int tick = g->FieldCol(kTick);
    for (int r = 1; r < g->RowCount(); ++r) {
        if (!g->HasCheckBox(tick, r))
            continue;
        // The tick follows the amount here. Any text counts, even 0.00: such a row stays ticked,
        // and GetHXRows then reports it as incomplete. Emptying the cell unticks the row.
        const bool on = !g->CellByField(kAmount, r).isEmpty();
        g->SetCheckBoxState(tick, r, on);
        g->SetRowColor(r, QColor(), on ? QColor(Qt::red) : QColor());
    }
    qDirty = true;
    SumHXJe();
}

// Enter between the tick and amount columns opens that row's amount; from the amount it goes one
// row down. On the last row nothing opens, and a next row that Editable refuses is not skipped.
void TFFWriteOff::EnterFrom(QuilloGrid* g, int col, int row) {
    const int amount = g->FieldCol(kAmount);
    if (col > g->FieldCol(kTick) && col < amount)
        OpenAmountEditor(g, row);
    else if (col == amount && row + 1 < g->RowCount())
        OpenAmountEditor(g, row + 1);
    FitLastColumn(g);
}

// The filler column spans what the grid leaves, whatever the tab's size.
void TFFWriteOff::resizeEvent(QResizeEvent* e) {
    TFFFinanceDoc::resizeEvent(e);
    FitLastColumn(ASG_Top);
    FitLastColumn(ASG_M);
}

void TFFWriteOff::showEvent(QShowEvent* e) {
    TFFFinanceDoc::showEvent(e);
    // Fitted again from the event loop, when the layout has had its turn; during showEvent the
    // grids may still have their old widths.
    QTimer::singleShot(0, this, [this] {
        FitLastColumn(ASG_Top);
        FitLastColumn(ASG_M);
    });
}

bool TFFWriteOff::eventFilter(QObject* obj, QEvent* ev) {
    for (QLineEdit* e : {AEDT_SuppA, AEDT_SuppB}) {
        if (obj != e)
            continue;
        // The press goes to the tip box, while the search waits for the release, when the edit
        // already contains the typed character. Neither event is consumed here, so both go on to
        // the base filter.
        if (ev->type() == QEvent::KeyPress)
            core::TipBoxKey(qTipBox, static_cast<QKeyEvent*>(ev)->key());
        else if (ev->type() == QEvent::KeyRelease)
            PartnerKey(e, static_cast<QKeyEvent*>(ev)->key());
        else if (ev->type() == QEvent::FocusOut)
            core::CloseTipBox(qTipBox);
    }
    for (QuilloGrid* g : {ASG_Top, ASG_M})
        if (obj == g->View() && ev->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(ev)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                const QModelIndex at = g->View()->currentIndex();
                EnterFrom(g, at.column(), g->CurrentRow());
                return true;
            }
        }
    return TFFFinanceDoc::eventFilter(obj, ev);
}

// ---- partners and the query ----

void TFFWriteOff::PartnerKey(QLineEdit* edit, int key) {
    if (edit->isReadOnly())
        return;
    // Remembers the side for the answer that comes later: TipCustReturn and TipSuppReturn receive
    // only an id, and PartnerChosen reads this flag to find the edit.
    qIsLeftOrRight = edit == AEDT_SuppA;
    // Another key may change the text, so the id chosen before no longer holds. Enter and the up
    // and down keys leave it in place.
    if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Up && key != Qt::Key_Down)
        edit->setProperty("Tag", 0);
    const QString label = (edit == AEDT_SuppA ? lblA : lblB)->text();
    const bool customer = label.contains(QStringLiteral("客户"));
    core::ShowTipForEdit(
        qTipBox, this, edit, customer ? core::ttCust : core::ttSupp, key, CAL_4->text(),
        [this, customer](const QString& id) { customer ? TipCustReturn(id) : TipSuppReturn(id); });
}

void TFFWriteOff::TipCustReturn(const QString& sVal) {
    PartnerChosen(sVal);
}

void TFFWriteOff::TipSuppReturn(const QString& sVal) {
    PartnerChosen(sVal);
}

void TFFWriteOff::PartnerChosen(const QString& id) {
    if (id.trimmed().isEmpty())
        return;
    QLineEdit* edit = qIsLeftOrRight ? AEDT_SuppA : AEDT_SuppB;
    edit->setProperty("Tag", id.toInt());
    // With two partners the first choice only moves on to the second edit; choosing the second, or
    // the single one, starts the query at once.
    if (qIsLeftOrRight && HasPartnerB())
        SetFocusTo(AEDT_SuppB);
    else
        QueryClick();
}

void TFFWriteOff::PickPartner(bool sideA) {
    qIsLeftOrRight = sideA;
    QLineEdit* edit = sideA ? AEDT_SuppA : AEDT_SuppB;
    const bool customer = (sideA ? lblA : lblB)->text().contains(QStringLiteral("客户"));
    QString name, code, id;
    // Cancelling leaves text and id as they were. The last argument is 1 for a customer and 2 for
    // a supplier, decided by the same label test as in PartnerKey.
    if (!masterdata::SelectCustDlg(this, name, code, id, customer ? 1 : 2))
        return;
    edit->setText(name);
    edit->setProperty("Tag", id.toInt());
    if (sideA && HasPartnerB())
        SetFocusTo(AEDT_SuppB);
    else
        QueryClick();
}

void TFFWriteOff::QueryClick() {
    if (core::CheckEditInput(this, AEDT_SuppA))
        return;
    if (HasPartnerB() && core::CheckEditInput(this, AEDT_SuppB))
        return;
    const int a = AEDT_SuppA->property("Tag").toInt();
    const int b = HasPartnerB() ? AEDT_SuppB->property("Tag").toInt() : 0;
    // The two transfer kinds are the ones without a lower grid, and both pick two partners of the
    // same sort, so 12 to 12 is refused. For 应收冲应付 a customer 12 and a supplier 12 pass.
    if (!HasLower() && a == b) {
        core::ShowInfoMess(this, QStringLiteral("\"") + lblA->text() + QStringLiteral("\"与\"") +
                                     lblB->text() + QStringLiteral("\"不能相同啊！"));
        return;
    }
    const Json q = {{"CUID_A", a}, {"CUID_B", b}, {"TypeIdx", TypeIdx()}, {"isAB", qIsLeftOrRight}};
    std::string r;
    if (!core::GetCustFinanceTipHXData(wire::DumpCompact(q), r))
        return;
    // Stored only after the service answered, so the ids saved later belong to the items in the
    // grids; after a failed query the earlier ids and rows remain together.
    qCustL = a;
    qCustR = b;
    ShowOpenItems(r);
    SetFocusTo(ADT_S);
}

// ---- saving ----

bool TFFWriteOff::SaveFinanceDoc(bool andNew, bool audit) {
    return RunSave(andNew, audit, [&](QPushButton*) { return SaveNow(andNew, audit); });
}

// Collects the rows to save: ids gets the SRIDs without duplicates, list the JSON objects joined
// by commas with no enclosing brackets. False stops the save, because the user declined or no row
// was usable.
bool TFFWriteOff::GetHXRows(QuilloGrid* g, QString& ids, QString& list) {
    ids.clear();
    list.clear();
    QStringList idList, objects, incomplete;
    const int tick = g->FieldCol(kTick);
    for (int r = 1; !ShowsEmptyState(g) && r < g->RowCount(); ++r) {
        const bool on = g->HasCheckBox(tick, r) && g->CheckBoxState(tick, r);
        const double amount = core::TextToDouble(g->CellByField(kAmount, r));
        // A row needs both a tick and an amount above zero. With neither it is skipped; with just
        // one, such as a tick and 0, its number goes into the question below.
        if (on && amount > 0) {
            const QString id = g->CellByField(QStringLiteral("SRID"), r).trimmed();
            if (!id.isEmpty() && !idList.contains(id))
                idList << id;
            // For SRID 57 and amount 20 the object has the keys ReCode_57 and HXJE_57, the latter
            // holding 20.
            const Json o = {{"ReCode_" + id.toStdString(),
                             g->CellByField(QStringLiteral("ReCode"), r).toStdString()},
                            {"HXJE_" + id.toStdString(), amount}};
            objects << QString::fromStdString(wire::DumpCompact(o));
        } else if (on || amount > 0) {
            incomplete << QString::number(r);
        }
    }
    if (!incomplete.isEmpty() &&
        !core::ShowAskMess(this, QStringLiteral("第") +
                                     core::HtmlRedText(incomplete.join(QLatin1Char(',')), true) +
                                     QStringLiteral("行信息不完整不能保存，还继续保存其他行吗？")))
        return false;
    if (objects.isEmpty()) {
        core::ShowInfoMess(this, QStringLiteral("一行有效数据都没有录入，保存不了啊！！"));
        return false;
    }
    ids = idList.join(QLatin1Char(','));
    list = objects.join(QLatin1Char(','));
    return true;
}

bool TFFWriteOff::SaveNow(bool andNew, bool audit) {
    // Editors are closed and the totals worked out again before any check, so the comparison uses
    // the amounts in the cells and not sums left from an earlier change.
    ASG_Top->CloseEditor();
    ASG_M->CloseEditor();
    SumHXJe();
    // A kind with one partner sends 0 for the right side, whatever an earlier query or document
    // left there.
    if (!HasPartnerB())
        qCustR = 0;
    const auto invalid = [this](QLabel* l) {
        core::ShowInfoMess(this, QStringLiteral("\"") + l->text() +
                                     QStringLiteral("\"无效，请检查或重新输入！"));
        return false;
    };
    // The ids come from the last successful query or load, so a name merely typed into a fresh
    // screen is refused.
    if (qCustL == 0)
        return invalid(lblA);
    if (HasPartnerB() && qCustR == 0)
        return invalid(lblB);
    if (!(qTopJe > 0)) {
        core::ShowInfoMess(this, QStringLiteral("核销金额不能为0，请检查或重新输入！"));
        return false;
    }
    // Compared in cents: 0.10 + 0.20 is 0.30, 100 is not 99.99.
    if (HasLower() && Cents(qTopJe) != Cents(qMJe)) {
        core::ShowInfoMess(this, QStringLiteral("上下核销金额必须相等，请检查或重新输入！"));
        return false;
    }
    QString idsL, listL, idsR, listR;
    if (!GetHXRows(ASG_Top, idsL, listL))
        return false;
    if (idsL.isEmpty()) {
        core::ShowInfoMess(this, QStringLiteral("请选择填写上表核销数据哦！"));
        return false;
    }
    if (HasLower()) {
        if (!GetHXRows(ASG_M, idsR, listR))
            return false;
        if (idsR.isEmpty()) {
            core::ShowInfoMess(this, QStringLiteral("请选择填写下表核销数据哦！"));
            return false;
        }
    }
    const KindText& k = kKinds[TypeIdx()];
    bool digits = false;
    // An empty or non-numeric qCID goes out as 0, the same value a new document has.
    const long long id = qCID.trimmed().toLongLong(&digits);
    Json head = {{"W_ReCode", k.reCode},
                 {"W_ID", digits ? id : 0},
                 {"W_Code", AEDT_DH->text().toStdString()},
                 {"W_CustID_L", qCustL},
                 {"W_CustID_R", qCustR},
                 {"W_TypeIdx", TypeIdx()},
                 {"W_TypeTxt", k.text},
                 {"W_Auditing", audit},
                 {"W_Date", ADT_S->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString()},
                 {"W_Node", GetNodeTxt(MMO_1).toStdString()},
                 {"W_IDs_L", idsL.toStdString()},
                 {"W_IDs_R", idsR.toStdString()},
                 {"W_HXList_L", listL.toStdString()},
                 {"W_HXList_R", listR.toStdString()},
                 {"W_Amount", qTopJe}};
    const Json payload = {{"MainData", head}, {"IsAuditing", audit}};
    std::string result;
    if (!core::SaveWriteOffData(wire::DumpCompact(payload), result))
        return false;
    // Reached only when the service call succeeded; on failure the method has already returned,
    // with the entries and qDirty untouched.
    qDirty = false;
    if (andNew) {
        // A new document in every respect: state, label and number.
        qCID = QStringLiteral("0");
        InputState = core::isInsert;
        ClearHXGrids();
    } else {
        // The reply to the save is read like a stored document, so it must contain W_ID; otherwise
        // the screen reports the document as not found.
        LoadFinanceDoc(result);
    }
    return true;
}

// ---- loading ----

void TFFWriteOff::LoadFinanceDoc(const std::string& reply) {
    Json a;
    if (!core::ParseJsonText(QString::fromStdString(reply), a) || !a.is_object() ||
        !a.contains("W_ID")) {
        // Without W_ID the document counts as missing. The id falls back to 0 and the state to
        // insert, so a later save does not carry the id of a document shown before.
        qCID = QStringLiteral("0");
        InputState = core::isInsert;
        ShowInputState();
        core::ShowInfoMess(this, QStringLiteral("没有找到单据数据，可能已被删除！请刷新后重试"));
        return;
    }
    ++numberRequest_; // a number still on its way is not this document's
    qCID = Q(a, "W_ID");
    qReCode = Q(a, "W_ReCode");
    const int kind = Q(a, "W_TypeIdx").toInt();
    if (kind >= 0 && kind < ACB_Type->count()) {
        // Applying the kind clears the partner fields, so it comes before they are filled. The
        // combo signals only a real change, hence the direct call for an equal index; a kind
        // outside the list leaves the selection alone.
        if (kind == ACB_Type->currentIndex())
            SetTypeLayout(); // the change handler would not run
        ACB_Type->setCurrentIndex(kind);
    }
    AEDT_DH->setText(Q(a, "W_Code"));
    const QDate d = QDate::fromString(Q(a, "W_Date").left(10), QStringLiteral("yyyy-MM-dd"));
    // A missing or unreadable date becomes 1900-01-01, not today's date.
    ADT_S->setDate(d.isValid() ? d : QDate(1900, 1, 1));
    AEDT_SuppA->setText(Q(a, "W_CustNM_L"));
    AEDT_SuppA->setProperty("Tag", Q(a, "W_CustID_L").toInt());
    AEDT_SuppB->setText(Q(a, "W_CustNM_R"));
    AEDT_SuppB->setProperty("Tag", Q(a, "W_CustID_R").toInt());
    qCustL = Q(a, "W_CustID_L").toInt();
    qCustR = Q(a, "W_CustID_R").toInt();
    SetNodeTxt(MMO_1, Q(a, "W_Node"));
    ClearHXGrids();
    // Turns a stored list into the lookup object FillHXGrid expects and adds the booked flag. If
    // the text does not parse to an object, null is passed on instead and the rows appear
    // unticked.
    const auto savedOf = [&](const char* key, Json& saved) {
        if (!core::ParseJsonText(Q(a, key), saved) || !saved.is_object())
            return false;
        saved["IsAct"] = Q(a, "W_IsAccounting").toStdString();
        return true;
    };
    Json upper, lower;
    const bool hasUpper = savedOf("W_HXList_L", upper);
    if (a.contains("TopData") && a["TopData"].is_array())
        FillHXGrid(ASG_Top, a["TopData"], hasUpper ? &upper : nullptr);
    // Kinds without a lower grid save an empty right list, so the lower rows are filled only when
    // that list has text.
    if (!Q(a, "W_HXList_R").isEmpty() && a.contains("MData") && a["MData"].is_array())
        FillHXGrid(ASG_M, a["MData"], savedOf("W_HXList_R", lower) ? &lower : nullptr);
    FitLastColumn(ASG_Top);
    FitLastColumn(ASG_M);
    qDirty = false;
    ShowLoadedAudit(Q(a, "W_Auditing") == QLatin1String("1"));
}

void TFFWriteOff::UnAuditFinanceDoc() {
    if (qCID.trimmed().isEmpty())
        return;
    std::string r;
    if (core::CallService("financehx_model/UnAuditingWriteOff", qCID.toStdString(), r, true,
                          true)) {
        // Read again once the service has agreed, so the screen follows the stored document and
        // not a state assumed here.
        ReadFinanceDoc();
        ShowInputState();
    }
}

// ---- new, print ----

void TFFWriteOff::NewDocClick() {
    InputState = core::isInsert;
    img_auditing->hide();
    // With 0 here the next save no longer carries the id of the document shown before.
    qCID = QStringLiteral("0");
    core::CloseTipBox(qTipBox);
    ClearHXGrids(); // shows the state, which asks for a number
}

void TFFWriteOff::PrintHX(bool preview) {
    if (!ReadyToPrint())
        return;
    const QString title = CAL_4->text();
    StartDocPrint(title);
    // The screen labels serve as keys, so the kind 应收转应收 passes 转出客户 and 转入客户 with their names. An
    // empty partner is left out, and so is the second one when the kind has none.
    Json left = Json::object();
    left["单据类型"] = title.toStdString();
    if (!AEDT_SuppA->text().trimmed().isEmpty())
        left[lblA->text().toStdString()] = AEDT_SuppA->text().toStdString();
    if (HasPartnerB() && !AEDT_SuppB->text().trimmed().isEmpty())
        left[lblB->text().toStdString()] = AEDT_SuppB->text().toStdString();
    AddPrm(QStringLiteral("上左"), left);
    AddPrm(QStringLiteral("上右"),
           Json{{"日期", ADT_S->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString()}});
    const QString note = GetNodeTxt(MMO_1);
    // An empty note gives an empty object, so the 备注 label is not passed without text.
    AddPrm(QStringLiteral("下一"),
           note.isEmpty() ? Json::object() : Json{{"备注", note.toStdString()}});
    AddGridRowToPrint(1, ASG_M->RowCount() - 1, -1);
    workspace::PrintGridNone(PrmHFData(), dataCol_H_Top,
                             preview ? QStringLiteral("preview") : QString());
}

} // namespace finance
