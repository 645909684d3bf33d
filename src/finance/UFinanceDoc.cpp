/*
 * Carries a finance document from opening to saving, audit and printing for the screens derived
 * from TFFFinanceDoc, and gives them common controls and line-grid steps. Opening parameters set
 * qCID and InputState, a stored document is read and passed to LoadFinanceDoc, and ShowCommonState
 * then locks or frees the controls. Saving goes through RunSave and SendFinanceDoc, after which
 * the reply is loaded or a new document is started. A qCID of "0" stands for a document not yet
 * stored, and numberRequest_ ties a document number to its latest request. The controls must exist
 * before ConnectCommonButtons and ShowCommonState use them.
 */
#include "UFinanceDoc.h"
#include "core/util/UControlFun.h"

#include <core/dialogs/UFTipBox.h>
#include <core/gateway/UDataServer.h>
#include <core/gateway/UServiceOps.h>
#include <core/util/MessageSink.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>
#include <wire/Json.h>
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
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace finance {

// Gives an empty text also when obj is no object, so callers can compare the result without
// checking the reply's shape first.
QString ReplyText(const Json& obj, const char* key) {
    if (!obj.is_object() || !obj.contains(key))
        return {};
    return QString::fromStdString(wire::ValueText(obj[key]));
}

// base_ is only borrowed and never deleted here, so the grid's own delegate has to outlive this
// one.
void FinanceCellDelegate::paint(QPainter* p, const QStyleOptionViewItem& o,
                                const QModelIndex& i) const {
    base_->paint(p, o, i);
}
QSize FinanceCellDelegate::sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const {
    return base_->sizeHint(o, i);
}
QWidget* FinanceCellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& o,
                                           const QModelIndex& i) const {
    // A null list means a plain edit, while an empty but non-null one still gives a combo box with
    // just the blank entry. "A, B,,C" becomes blank, "A", "B" and "C".
    const QString list = listOf ? listOf(i.column()) : QString();
    if (!list.isNull()) {
        auto* c = new QComboBox(parent);
        c->addItem(QString());
        for (const QString& piece : list.split(QLatin1Char(','), Qt::SkipEmptyParts))
            c->addItem(piece.trimmed());
        return c;
    }
    auto* e = new QLineEdit(parent);
    if (kindOf && kindOf(i.column()) == 1) {
        // Standard notation refuses input such as "1e5". No range is set, so negative amounts can
        // be typed. The editor owns the validator and takes it along when it closes.
        auto* v = new QDoubleValidator(e);
        v->setNotation(QDoubleValidator::StandardNotation);
        e->setValidator(v);
    }
    return e;
}
void FinanceCellDelegate::setEditorData(QWidget* editor, const QModelIndex& i) const {
    const QString text = i.data(Qt::EditRole).toString();
    if (auto* c = qobject_cast<QComboBox*>(editor)) {
        // findText gives -1 for a text that is not in the list; the blank entry that createEditor
        // put at 0 is selected then.
        const int at = c->findText(text);
        c->setCurrentIndex(at < 0 ? 0 : at);
    } else if (auto* e = qobject_cast<QLineEdit*>(editor)) {
        // A decimal cell holding zero opens empty, so the user types the amount without first
        // deleting the 0.
        e->setText(kindOf && kindOf(i.column()) == 1 && core::TextToDouble(text) == 0 ? QString()
                                                                                      : text);
    }
}
void FinanceCellDelegate::setModelData(QWidget* editor, QAbstractItemModel* m,
                                       const QModelIndex& i) const {
    QString text;
    if (auto* c = qobject_cast<QComboBox*>(editor))
        text = c->currentText();
    else if (auto* e = qobject_cast<QLineEdit*>(editor))
        text = e->text();
    if (kindOf && kindOf(i.column()) == 2)
        text = text.toUpper();
    m->setData(i, text, Qt::EditRole);
    // Called after setData, so the handler already reads the new value from the model. It runs on
    // each commit, even if the text did not change, and gets the view's row.
    if (edited)
        edited(i.column(), i.row());
}

TFFFinanceDoc::TFFFinanceDoc(QWidget* parent) : workspace::TFFBase(parent) {}

TFFFinanceDoc::~TFFFinanceDoc() = default;

// Call it once, after AddToolBar and AddSaveButtons have created the buttons; a second call would
// make each click act twice. Only the slider may be missing. The new, history and print buttons
// are not wired here.
void TFFFinanceDoc::ConnectCommonButtons() {
    if (ACHK_IsIO)
        connect(ACHK_IsIO, &QCheckBox::toggled, this, &TFFFinanceDoc::IOKindToggled);
    connect(AGB_Ok, &QPushButton::clicked, this, [this] { SaveFinanceDoc(false, false); });
    connect(AGB_OkAndNew, &QPushButton::clicked, this, [this] { SaveFinanceDoc(true, false); });
    connect(AGB_Auditing, &QPushButton::clicked, this, &TFFFinanceDoc::AuditClick);
    connect(ATB_Log, &QToolButton::clicked, this, &TFFFinanceDoc::ShowLog);
}

QAction* TFFFinanceDoc::AddToolBar(QVBoxLayout* root, const QString& printCaption,
                                   bool previewMenu) {
    auto* tools = new QHBoxLayout;
    // Takes the member pointer by reference, so the button is created and stored in the field in
    // one step.
    auto tool = [&](QToolButton*& b, const char* name, const QString& text) {
        b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        tools->addWidget(b);
    };
    tool(ATB_btn3, "ATB_btn3", QStringLiteral("新建单据"));
    tool(ATB_Ls, "ATB_Ls", QStringLiteral("历史单据"));
    tool(ATB_1, "ATB_1", printCaption);
    tool(ATB_Log, "ATB_Log", QStringLiteral("操作日志"));
    QAction* preview = nullptr;
    if (previewMenu) {
        auto* printMenu = new QMenu(ATB_1);
        preview = printMenu->addAction(QStringLiteral("打印预览"));
        preview->setObjectName(QStringLiteral("MenuItem3"));
        ATB_1->setMenu(printMenu);
        // With this mode a click on the button itself still sends clicked, and only the arrow
        // beside it opens the menu.
        ATB_1->setPopupMode(QToolButton::MenuButtonPopup);
    }
    tools->addStretch();
    root->addLayout(tools);
    return preview;
}

void TFFFinanceDoc::AddSaveButtons(QVBoxLayout* root) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    AGB_Ok = new QPushButton(QStringLiteral("保存"), this);
    AGB_Ok->setObjectName(QStringLiteral("AGB_Ok"));
    AGB_OkAndNew = new QPushButton(QStringLiteral("保存及新增"), this);
    AGB_OkAndNew->setObjectName(QStringLiteral("AGB_OkAndNew"));
    APNL_BttmL2 = new QWidget(this);
    APNL_BttmL2->setObjectName(QStringLiteral("APNL_BttmL2"));
    auto* al = new QHBoxLayout(APNL_BttmL2);
    al->setContentsMargins(0, 0, 0, 0);
    AGB_Auditing = new QPushButton(QStringLiteral("审核"), APNL_BttmL2);
    AGB_Auditing->setObjectName(QStringLiteral("AGB_Auditing"));
    // The Tag is what AuditClick goes by: 0 means a click audits, 1 means it takes the audit back.
    AGB_Auditing->setProperty("Tag", 0);
    al->addWidget(AGB_Auditing);
    buttons->addWidget(AGB_Ok);
    buttons->addWidget(AGB_OkAndNew);
    buttons->addWidget(APNL_BttmL2);
    root->addLayout(buttons);
}

// Blank or unreadable parameters leave the screen exactly as it is, without even a state refresh.
void TFFFinanceDoc::AReadData(const QString& sJson) {
    if (sJson.trimmed().isEmpty())
        return;
    Json p;
    if (!core::ParseJsonText(sJson, p) || !p.is_object())
        return;
    // Only an edit names the document on screen: anything else starts a new one.
    if (ReplyText(p, "type") == QLatin1String("edt")) {
        qCID = ReplyText(p, "ID").trimmed();
        if (qCID.isEmpty())
            qCID = QStringLiteral("0");
        // Set before reading, because the load may replace it: ShowLoadedAudit makes it isAuditing
        // for an audited document, and ReplyObject goes back to isInsert when nothing was found.
        // The ShowInputState below then shows whichever state is left.
        InputState = core::isEdit;
        ReadFinanceDoc();
    } else {
        qCID = QStringLiteral("0");
        InputState = core::isInsert;
    }
    ShowInputState();
}

QString TFFFinanceDoc::GetHtmlBtn(core::THtmlBtn btnType) {
    return core::HtmlBtnLink(btnType);
}

// The second argument is ignored here; it is present only because the overridden method has it.
QString TFFFinanceDoc::SetPAlg(const QString& htmlStr, const QString&) {
    return QStringLiteral("<P align=\"center\">") + htmlStr + QStringLiteral("</P>");
}

// A screen without a slider always counts as payment.
bool TFFFinanceDoc::IsReceipt() const {
    return ACHK_IsIO && ACHK_IsIO->isChecked();
}

void TFFFinanceDoc::SetIOKindSilently(bool receipt) {
    if (!ACHK_IsIO)
        return;
    // setChecked sends toggled at once, which would lead back into IOKindToggled. The flag makes
    // that call return, and the captions are then set explicitly, also when the box already had
    // this value.
    switching_ = true;
    ACHK_IsIO->setChecked(receipt);
    switching_ = false;
    ShowIOKind(receipt);
}

// The box has already changed when this runs, so a refusal must turn it back: switching to receipt
// gives on = true, and answering no sets it to false again. KindSwitched is reached only after the
// change is accepted or when there was no data to lose.
void TFFFinanceDoc::IOKindToggled(bool on) {
    if (switching_)
        return;
    if (CheckGridIsData(DataGrid()) &&
        !core::ShowAskMess(this, QStringLiteral("已经录入数据！是否放弃并切换收付款类别！"))) {
        SetIOKindSilently(!on);
        return;
    }
    SetIOKindSilently(on);
    KindSwitched();
}

void TFFFinanceDoc::ShowCommonState(QWidget* stampGrid) {
    // Both arrays are indexed by InputState, so their order has to follow the values of that enum:
    // new, edit, audited, read-only. A further state needs an entry in each.
    static const char* texts[] = {"{新增状态}", "{编辑修改状态}", "{审核状态}", "{浏览状态}"};
    static const char* colors[] = {"#0080C0", "#804040", "#00BF00", "#00BF00"};
    lbl1->setText(QString::fromUtf8(texts[InputState]));
    lbl1->setStyleSheet(QStringLiteral("color:%1").arg(QLatin1String(colors[InputState])));
    // Derived from InputState here, so after changing the state this method has to run before
    // qIsReadOnly can be relied on.
    qIsReadOnly = InputState == core::isAuditing || InputState == core::isReadOnly;
    if (ACHK_IsIO)
        ACHK_IsIO->setEnabled(InputState == core::isInsert);
    AGB_Ok->setEnabled(!qIsReadOnly);
    AGB_OkAndNew->setEnabled(!qIsReadOnly);
    // The partner and the slider can be changed only on a new document; once it is stored they are
    // fixed, even while the rest is editable.
    if (AEDT_Supp)
        AEDT_Supp->setReadOnly(InputState != core::isInsert);
    img_auditing->setVisible(qIsReadOnly);
    // The stamp goes 20 pixels from the lower right corner: a grid 800 wide and a stamp 120 wide
    // give x = 660. In a grid too small for it, qMax keeps it at 0 instead of a negative position.
    if (qIsReadOnly && stampGrid)
        img_auditing->move(qMax(0, stampGrid->width() - img_auditing->sizeHint().width() - 20),
                           qMax(0, stampGrid->height() - img_auditing->sizeHint().height() - 20));
    ADT_S->setEnabled(!qIsReadOnly);
    if (ACB_User)
        ACB_User->setEnabled(!qIsReadOnly);
    MMO_1->setReadOnly(qIsReadOnly);
    if (InputState != core::isInsert)
        ++numberRequest_; // a stored document keeps its number
    // Each pass in the insert state asks for a number again, and the new request makes answers to
    // earlier ones void. The audit button is reset here as the document before may have left it on
    // un-audit.
    if (InputState == core::isInsert) {
        RequestNewNo();
        AGB_Auditing->setText(QStringLiteral("审核"));
        AGB_Auditing->setProperty("Tag", 0);
    }
}

// A key press goes to the open pick box, whereas the search waits for the release, when the edit
// already contains the typed character. Events are only watched and still go on to the base class.
bool TFFFinanceDoc::eventFilter(QObject* obj, QEvent* ev) {
    if (AEDT_Supp && obj == AEDT_Supp) {
        if (ev->type() == QEvent::KeyPress)
            core::TipBoxKey(qTipBox, static_cast<QKeyEvent*>(ev)->key());
        else if (ev->type() == QEvent::KeyRelease)
            PartnerKeyUp(static_cast<QKeyEvent*>(ev)->key());
        else if (ev->type() == QEvent::FocusOut)
            core::CloseTipBox(qTipBox);
    }
    return workspace::TFFBase::eventFilter(obj, ev);
}

void TFFFinanceDoc::PartnerKeyUp(int key) {
    if (AEDT_Supp->isReadOnly())
        return;
    // Kept by the callback, so a pick goes to the partner kind whose list was opened, whatever the
    // slider shows by then.
    const bool receipt = IsReceipt();
    core::ShowTipForEdit(
        qTipBox, this, AEDT_Supp, receipt ? core::ttCust : core::ttSupp, key, CAL_4->text(),
        [this, receipt](const QString& id) { receipt ? TipCustReturn(id) : TipSuppReturn(id); });
}

std::function<void(const std::string&, bool)> TFFFinanceDoc::NumberAnswer() {
    // The answer may arrive after the tab was closed.
    QPointer<TFFFinanceDoc> self(this);
    // Making the handler already counts as a request. With the counter at 4 the handler holds 5;
    // once a later request or a loaded document raises it to 6, the answer for 5 is dropped.
    const int request = ++numberRequest_;
    return [self, request](const std::string& d, bool s) {
        if (self && self->numberRequest_ == request)
            self->GetDh(d, s);
    };
}

// If the reply cannot be parsed, the number on screen stays as it was. The flag is not used.
void TFFFinanceDoc::GetDh(const std::string& data, bool) {
    std::string val;
    if (core::ParseReply(this, data, val, false))
        AEDT_DH->setText(QString::fromStdString(val));
}

bool TFFFinanceDoc::RunSave(bool andNew, bool audit,
                            const std::function<bool(QPushButton*)>& body) {
    QPushButton* pressed = audit ? AGB_Auditing : (andNew ? AGB_OkAndNew : AGB_Ok);
    // A save button that is disabled refuses the save even when called from code, as from
    // ReadyToPrint. The audit path skips that check and is held back only by busy_.
    if (busy_ || (!audit && !pressed->isEnabled()))
        return false;
    // Set before body runs, because body may open a question box, and its event loop could let a
    // second save start.
    busy_ = true;
    const QString caption = SaveBtn(pressed);
    // Read after SaveBtn has prepared the button, so a different text later on can only come from
    // what happened during body.
    const QString busyCaption = pressed->text();
    const bool ok = body(pressed);
    // A save through "审核" loads the document audited, which captions the button "反审核":
    // that caption stays.
    HfSaveBtn(pressed, pressed->text() == busyCaption ? caption : pressed->text());
    busy_ = false;
    return ok;
}

// Does nothing for a document that was never stored. When the read fails, LoadFinanceDoc is not
// called and the screen keeps its present content.
void TFFFinanceDoc::ReadFinanceDoc() {
    const QString id = qCID.trimmed();
    if (id.isEmpty() || id == QLatin1String("0"))
        return;
    std::string r;
    if (ReadStored(id.toStdString(), r))
        LoadFinanceDoc(r);
}

bool TFFFinanceDoc::ReadStored(const std::string& id, std::string& reply) {
    return core::ReadFinanceDataRow(id, reply);
}

bool TFFFinanceDoc::ReadyToPrint() {
    const QString id = qCID.trimmed();
    if (id.isEmpty() || id == QLatin1String("0")) {
        core::ShowInfoMess(this, QStringLiteral("保存单据后才可以进行打印！"));
        return false;
    }
    // A read-only document prints at once whatever qDirty says, since it could not be saved
    // anyway.
    if (!qDirty || qIsReadOnly)
        return true;
    if (!core::ShowAskMess(this, QStringLiteral("单据已修改，要先保存才能打印，是否保存？")))
        return false;
    // A successful save is not enough: qDirty must be cleared too, or the print would differ from
    // what is on screen.
    return SaveFinanceDoc(false, false) && !qDirty;
}

// On false the screen has already been turned into a new document, so the caller must stop and not
// read a. The state is shown before the message, so the controls behind the box already match it.
bool TFFFinanceDoc::ReplyObject(const std::string& reply, Json& a) {
    if (core::ParseJsonText(QString::fromStdString(reply), a) && a.is_object() &&
        a.contains("MainData")) {
        ++numberRequest_; // a number still on its way is not this document's
        return true;
    }
    qCID = QStringLiteral("0");
    InputState = core::isInsert;
    ShowInputState();
    core::ShowInfoMess(this, QStringLiteral("没有找到单据数据，可能已被删除！请刷新后重试"));
    return false;
}

void TFFFinanceDoc::ShowLoadedAudit(bool audited) {
    // ShowInputState needs the new state, so this comes first. The caption and Tag set below
    // survive that call, because ShowCommonState resets them only for a new document.
    InputState = audited ? core::isAuditing : core::isEdit;
    AGB_Auditing->setText(audited ? QStringLiteral("反审核") : QStringLiteral("审核"));
    AGB_Auditing->setProperty("Tag", audited ? 1 : 0);
    ShowInputState();
}

bool TFFFinanceDoc::MayDiscard(const QString& question) {
    return !CheckGridIsData(DataGrid()) || core::ShowAskMess(this, question);
}

void TFFFinanceDoc::AuditClick() {
    // The question takes its verb from the button's caption, so one handler serves both audit and
    // un-audit; caption and Tag must therefore change together.
    if (!core::ShowAskMess(this, QStringLiteral("确定要") + AGB_Auditing->text() +
                                     QStringLiteral("本单据吗？")))
        return;
    if (AGB_Auditing->property("Tag").toInt() == 0)
        SaveFinanceDoc(false, true);
    else
        UnAuditFinanceDoc();
}

void TFFFinanceDoc::UnAuditFinanceDoc() {
    if (qCID.trimmed().isEmpty())
        return;
    std::string r;
    // Only a successful call reads the document again, so the screen takes its state from the
    // stored data rather than from an assumption. After a failure it stays audited.
    if (core::CallService("finance_model/UnAuditingFnnc", qCID.toStdString(), r, true, true)) {
        ReadFinanceDoc();
        ShowInputState();
    }
}

void TFFFinanceDoc::ShowLog() {
    const QString id = qCID.trimmed();
    if (id.isEmpty() || id == QLatin1String("0")) {
        core::ShowInfoMess(this, QStringLiteral("保存单据后才可以查看操作日志！"));
        return;
    }
    // The document's own kind code goes first; the slider's code is used only while qReCode is
    // empty, as StartNewDocument leaves it.
    core::ShowLogFor(this, qReCode.isEmpty() ? KindCode() : qReCode, id, QString(), QString());
}

} // namespace finance

namespace finance {

QWidget* TFFFinanceDoc::NewDocPanel(QVBoxLayout* root) {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("APNL_BMain"));
    root->addWidget(panel, 1);
    return panel;
}

void TFFFinanceDoc::AddTitleRow(QVBoxLayout* main, QWidget* panel, const QString& title,
                                const QList<QWidget*>& lead) {
    auto* titleRow = new QHBoxLayout;
    // Has to run before the rows below are filled, as it provides CAL_4 and lbl1. The stretches on
    // both sides centre the title in the space right of the lead widgets, not in the whole panel.
    workspace::MakeDocumentTitle(panel, title, 8, CAL_4, lbl1);
    for (QWidget* w : lead)
        titleRow->addWidget(w);
    titleRow->addStretch();
    titleRow->addWidget(CAL_4);
    titleRow->addWidget(lbl1);
    titleRow->addStretch();
    main->addLayout(titleRow);
}

void TFFFinanceDoc::NewDocDate(QWidget* panel) {
    ADT_S = core::NamedDateBox("ADT_S", panel, QDate::currentDate());
}

void TFFFinanceDoc::NewNumberEdit(QWidget* panel) {
    AEDT_DH = new QLineEdit(panel);
    AEDT_DH->setObjectName(QStringLiteral("AEDT_DH"));
    AEDT_DH->setReadOnly(true);
}

void TFFFinanceDoc::NewPartnerEdit(QWidget* panel) {
    AEDT_Supp = new QLineEdit(panel);
    AEDT_Supp->setObjectName(QStringLiteral("AEDT_Supp"));
    AEDT_Supp->setPlaceholderText(QStringLiteral("编号/拼音缩写"));
    AEDT_Supp->setProperty("Tag", 0);
    // Routes the box's keys and focus changes to eventFilter; without it, typing would open no
    // pick list.
    AEDT_Supp->installEventFilter(this);
}

QLabel* TFFFinanceDoc::AddMoneyField(QHBoxLayout* row, QWidget* panel, QLineEdit*& edit,
                                     const char* name, const QString& caption, bool readOnly) {
    edit = new QLineEdit(QStringLiteral("0"), panel);
    edit->setObjectName(QLatin1String(name));
    edit->setReadOnly(readOnly);
    edit->setAlignment(Qt::AlignRight);
    auto* l = new QLabel(caption, panel);
    l->setBuddy(edit);
    row->addWidget(l);
    row->addWidget(edit);
    return l;
}

// Each pair takes two columns, the label at col and its field at col + 1, so a pair at 0 is
// followed by one at 2.
QLabel* TFFFinanceDoc::AddGridField(QGridLayout* head, QWidget* panel, const QString& text,
                                    QWidget* field, int row, int col) {
    auto* l = new QLabel(text, panel);
    l->setBuddy(field);
    head->addWidget(l, row, col);
    head->addWidget(field, row, col + 1);
    return l;
}

bool TFFFinanceDoc::CheckLinesToSave(const QStringList& incomplete, bool noLine) {
    if (!incomplete.isEmpty() &&
        !core::ShowAskMess(this, QStringLiteral("第") +
                                     core::HtmlRedText(incomplete.join(QLatin1Char(',')), true) +
                                     QStringLiteral("行数据不完整，还继续保存其他行吗？")))
        return false;
    if (noLine) {
        core::ShowInfoMess(this, QStringLiteral("一行有效数据都没有录入，保存不了啊！！"));
        return false;
    }
    return true;
}

// Resets only the document's identity and state and hides the stamp. The caller still has to empty
// its controls and call ShowInputState, which brings the new number.
bool TFFFinanceDoc::StartNewDocument() {
    if (!MayDiscard(QStringLiteral("已经录入数据！是否放弃并新建单据！")))
        return false;
    InputState = core::isInsert;
    qCID = QStringLiteral("0");
    qReCode.clear();
    img_auditing->hide();
    return true;
}

void TFFFinanceDoc::StartDocPrint(const QString& title) {
    // Starts from an empty object, so values from an earlier print do not stay in it.
    PrmHFData() = Json::object();
    AddFileToPrint(title, title);
    AddPrm(QStringLiteral("空行"), QStringLiteral("是"));
    AddPrm(QStringLiteral("单号"), QStringLiteral("单号：") + AEDT_DH->text());
}

void TFFFinanceDoc::PrintDateAndStaff() {
    AddPrm(QStringLiteral("上左"),
           Json{{"日期", ADT_S->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString()}});
    AddPrm(QStringLiteral("上右"), Json{{"经手人", ACB_User->currentText().toStdString()}});
}

QColor TFFFinanceDoc::SavedLineColor() {
    return QColor(0x00, 0x84, 0xC4);
}

// An FE_ID of 0 or blank means the line was never stored, and it is left untouched for the caller
// to handle. A stored line stays in the grid with its FE_ID, and its links are replaced by the one
// that undoes the deletion.
bool TFFFinanceDoc::MarkStoredLineDeleted(QuilloGrid* grid, int row) {
    if (core::TextToDouble(grid->CellByField(QStringLiteral("FE_ID"), row)) == 0)
        return false;
    if (!core::ShowAskMess(this, QStringLiteral("确认要删除此行吗？")))
        return false;
    grid->SetCellByField(QStringLiteral("del"), row, QStringLiteral("DEL"));
    grid->SetCellByField(QStringLiteral("操作"), row,
                         SetPAlg(core::HtmlBtnLink(core::htNoDel), QStringLiteral("-1")));
    grid->SetRowColor(row, QColor(), QColor(Qt::red));
    return true;
}

bool TFFFinanceDoc::RestoreStoredLine(QuilloGrid* grid, int row) {
    if (core::TextToDouble(grid->CellByField(QStringLiteral("FE_ID"), row)) == 0)
        return false;
    if (!core::ShowAskMess(this, QStringLiteral("确认要恢复此行吗？")))
        return false;
    // Takes back all three marks of MarkStoredLineDeleted: the del field, the link and the colour.
    // Leaving one would make the line look or save as deleted.
    grid->SetCellByField(QStringLiteral("del"), row, QString());
    grid->SetCellByField(QStringLiteral("操作"), row, LineLinks());
    grid->SetRowColor(row, QColor(), SavedLineColor());
    return true;
}

// A new document sends F_ID 0, since qCID is "0" then. The blank and zero entries keep the set of
// keys complete for screens that do not fill them.
Json TFFFinanceDoc::DocHead(const Json& reCode, bool audit) const {
    return {{"F_ReCode", reCode},
            {"F_ID", qCID.toLongLong()},
            {"F_code", AEDT_DH->text().toStdString()},
            {"F_date", ADT_S->date().toString(QStringLiteral("yyyy-MM-dd")).toStdString()},
            {"F_HXList", ""},
            {"F_SRIDList", ""},
            {"F_CustID", 0},
            {"F_StaffID", core::ComboSelValue(ACB_User).toLongLong()},
            {"F_Count", 0},
            {"F_Smm", ""},
            {"F_Deposit", 0},
            {"F_Disj", 0},
            {"F_Amount", 0},
            {"F_Node", GetNodeTxt(MMO_1).toStdString()},
            {"F_Auditing", audit ? 1 : 0}};
}

bool TFFFinanceDoc::SendFinanceDoc(const Json& head, const Json& rows, bool audit, bool andNew,
                                   const std::function<void()>& startNew) {
    Json payload = {{"MainData", head}, {"SubData", rows}, {"IsAuditing", audit}};
    std::string result;
    // After a failure nothing on screen has changed, so the user can correct the data and save
    // again.
    if (!core::InsertFnncM(wire::DumpCompact(payload), result))
        return false;
    if (andNew) {
        // Even after a loaded document: the next one is new.
        qCID = QStringLiteral("0");
        InputState = core::isInsert;
        // Called after the reset above, so whatever it shows or requests already belongs to an
        // unsaved document.
        startNew();
    } else {
        // The reply to the save takes the same path as a document that was opened, so the screen
        // shows what was stored and not what was typed.
        LoadFinanceDoc(result);
    }
    return true;
}

QuilloGrid* TFFFinanceDoc::NewLineGrid(QWidget* parent, const char* name, int tag, bool footer) {
    auto* g = new QuilloGrid(parent);
    g->setObjectName(QLatin1String(name));
    g->SetTag(tag);
    // Row 0 holds the headings, which is why the lines start at 1 in the helpers below.
    g->SetFixedRows(1);
    if (footer)
        g->SetFloatingFooterVisible(true);
    g->SetDefaultRowHeight(30);
    return g;
}

void TFFFinanceDoc::AddAuditStamp(QuilloGrid* grid) {
    // A child of the grid, so the position ShowCommonState works out from the grid's size is
    // relative to the grid.
    img_auditing = new QLabel(QStringLiteral("已审核"), grid);
    img_auditing->setObjectName(QStringLiteral("img_auditing"));
    img_auditing->setStyleSheet(
        QStringLiteral("color:#FF0000;border:2px solid #FF0000;font-size:18pt;padding:4px"));
    img_auditing->hide();
}

void TFFFinanceDoc::NewNote(QWidget* parent) {
    MMO_1 = new QPlainTextEdit(parent);
    MMO_1->setObjectName(QStringLiteral("MMO_1"));
    MMO_1->setMaximumHeight(60);
    BindMemo(MMO_1);
    SetModeEmptyText(MMO_1);
}

void TFFFinanceDoc::SetLineHints(QuilloGrid* grid) {
    grid->SetAnchorHint([](int, int, const QString& href) -> QString {
        const QString hint = workspace::LineLinkHint(href);
        return hint.isEmpty() ? QStringLiteral("......") : hint;
    });
}

// AppendLine also reads these links as a sign: a last line whose links cell is empty counts as
// free.
QString TFFFinanceDoc::LineLinks() {
    return QStringLiteral("<P align=\"center\">") + core::HtmlBtnLink(core::htAdd) +
           QStringLiteral(" ") + core::HtmlBtnLink(core::htDel) + QStringLiteral("</P>");
}

// Hidden columns take no room: with a view 900 wide and shown columns of 50, 100 and 300, the last
// one gets 450. If the others already fill the view it shrinks to 0.
void TFFFinanceDoc::FitLastColumn(QuilloGrid* g) {
    int used = 0;
    for (int c = 0; c + 1 < g->ColCount(); ++c)
        if (!g->IsColHidden(c))
            used += g->ColWidth(c);
    if (g->ColCount() > 0)
        g->SetColWidth(g->ColCount() - 1, qMax(0, g->View()->viewport()->width() - used));
}

int TFFFinanceDoc::LastLineOf(const QuilloGrid* grid) {
    return grid->RowCount() - 2;
}

void TFFFinanceDoc::RenumberLines(QuilloGrid* grid) {
    for (int r = 1; r <= LastLineOf(grid); ++r)
        grid->SetCell(0, r, QString::number(r));
}

void TFFFinanceDoc::AppendLine(QuilloGrid* grid) {
    const int op = grid->FieldCol(QStringLiteral("操作"));
    if (!grid->Cell(op, LastLineOf(grid)).isEmpty())
        grid->InsertRows(grid->RowCount() - 1, 1);
    grid->SetCell(op, LastLineOf(grid), LineLinks());
    RenumberLines(grid);
}

// The grid never falls below one line. Columns 0 and 1 are kept when the only line is emptied, and
// the links are written again in case the loop blanked them. After a removal the numbers in column
// 0 have a gap until RenumberLines runs.
void TFFFinanceDoc::DropLine(QuilloGrid* grid, int row) {
    if (LastLineOf(grid) <= 1) {
        for (int c = 2; c < grid->ColCount(); ++c)
            grid->SetCell(c, row, QString());
        grid->SetCell(grid->FieldCol(QStringLiteral("操作")), row, LineLinks());
    } else {
        grid->RemoveRows(row, 1);
    }
}

// With the order A, B, C, a move from B goes to C on the same line, and from C to wrap on the next
// line. Nothing happens on the last field of the last line, or when col is not in the order.
void TFFFinanceDoc::MoveToNextField(QuilloGrid* grid, int col, int row,
                                    const std::vector<const char*>& order, const char* wrap) {
    int at = -1;
    for (size_t i = 0; i < order.size(); ++i)
        if (grid->FieldCol(QString::fromUtf8(order[i])) == col)
            at = int(i);
    if (at < 0)
        return;
    int nextRow = row, nextCol = -1;
    if (at + 1 < int(order.size())) {
        nextCol = grid->FieldCol(QString::fromUtf8(order[at + 1]));
    } else if (row < LastLineOf(grid)) {
        nextRow = row + 1;
        nextCol = grid->FieldCol(QString::fromUtf8(wrap));
    }
    if (nextCol < 0)
        return;
    // The row is selected through the grid first and then read back from the view, because the
    // model index needs the view's row, which can differ from the grid's.
    grid->SetCurrentRow(nextRow);
    const QModelIndex idx =
        grid->View()->model()->index(grid->View()->currentIndex().row(), nextCol);
    if (idx.isValid())
        grid->View()->setCurrentIndex(idx);
}

void TFFFinanceDoc::ResetLineGrid(QuilloGrid* grid) {
    ClearGridB(grid, dataCol_H, dataCol_H_Idx, 2);
    // Without this, the colours of stored or deleted lines would stay on the rows and tint the new
    // document's lines.
    grid->ClearRowColors();
    grid->SetCell(2, grid->RowCount() - 1, QStringLiteral("合计"));
}

} // namespace finance
