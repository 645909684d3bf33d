/*
 * Keeps unit sets, each held as one text of a base unit and auxiliary units with their factors,
 * such as 个(12:盒;144:箱). TFUnitEdit reads the sets from the service into a grid and opens
 * TFUnitsEdit from its add row. TFUnitsEdit composes a new text from its input rows and sends it,
 * and TFCmmdeDel sends the texts of the ticked sets for deletion. All three set isEdit after a
 * change; the list and the add dialog then call SyncTables when they close, while the delete
 * dialog calls it at once. The Show functions check rights before RunDialog opens a dialog.
 */
#include "TFUnitEdit.h"

#include "MasterDataCommon.h"
#include "core/cache/UCacheSync.h"
#include "core/dialogs/DialogGuard.h"
#include "core/gateway/UDataServer.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "wire/Json.h"

#include <QAction>
#include <QDoubleValidator>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace masterdata {

using namespace core;

namespace {

// The constructor decodes these numerals with fromUtf8, so the source must stay in UTF-8.
const char* const kNumbers[] = {"一", "二", "三", "四"};

// Runs one modal dialog of type Dlg and returns what ShowDialog reports. A refusal by the guard
// gives false, just as a dialog closed without OK would. The guard is declared first, so it is
// still held while the dialog is deleted.
template <typename Dlg> bool RunDialog(QWidget* owner) {
    DialogGuard<Dlg> guard;
    if (guard.refused())
        return false;
    // If the owner is destroyed while the dialog runs, it takes the dialog with it. QPointer then
    // turns null and the delete below does nothing, where a plain pointer would be deleted twice.
    QPointer<Dlg> dlg = new Dlg(owner);
    const bool ok = ShowDialog(owner, dlg);
    delete dlg.data();
    return ok;
}

} // namespace

// Cuts the text at the first bracket and puts the base name into each entry. For 个(12:盒;144:箱) the
// base is 个, the entry 12:盒 becomes ;12个/盒 and 144:箱 becomes ;144个/箱. A text without a bracket is
// a single unit and comes back unchanged.
QString UnitsShortText(const QString& unitsText) {
    const int open = unitsText.indexOf(QLatin1Char('('));
    if (open < 0)
        return unitsText;
    const QString base = unitsText.left(open);
    QString out = base;
    QString inner = unitsText.mid(open + 1);
    // The closing bracket is optional, so a text cut off at its end still gives its entries.
    if (inner.endsWith(QLatin1Char(')')))
        inner.chop(1);
    for (const QString& entry : inner.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const int colon = entry.indexOf(QLatin1Char(':'));
        out +=
            QLatin1Char(';') + entry.left(colon) + base + QLatin1Char('/') + entry.mid(colon + 1);
    }
    return out;
}

// ---- TFUnitsEdit ----

TFUnitsEdit::TFUnitsEdit(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFUnitsEdit"));
    setWindowTitle(QStringLiteral("计量单位设置"));
    AHL_2->setText(windowTitle());
    AHL_Hint->hide();
    btn1->setText(QStringLiteral("确定(F12)"));
    auto* box = new QWidget(APNL_2);
    auto* lay = new QGridLayout(box);
    auto* l = new QLabel(QStringLiteral("计量单位："), box);
    AEDT_1_1 = new QLineEdit(box);
    AEDT_1_1->setObjectName(QStringLiteral("AEDT_1_1"));
    AEDT_1_1->setPlaceholderText(QStringLiteral("销售或库存的最小单位"));
    AEDT_1_1->setProperty("labelText", QStringLiteral("计量单位"));
    AEDT_1_1->setMaxLength(8);
    l->setBuddy(AEDT_1_1);
    lay->addWidget(l, 0, 0);
    lay->addWidget(AEDT_1_1, 0, 1);
    btn3 = new QToolButton(box);
    btn3->setObjectName(QStringLiteral("btn3"));
    btn3->setText(QStringLiteral("+"));
    btn3->setToolTip(QStringLiteral("增加辅助单位"));
    lay->addWidget(btn3, 0, 4);
    // The key filter sits on the base field and on both fields of each auxiliary row, so
    // eventFilter sees +, = and - before they are typed.
    AEDT_1_1->installEventFilter(this);
    for (int i = 0; i < 4; ++i) {
        auto* nl =
            new QLabel(QStringLiteral("辅助单位%1：").arg(QString::fromUtf8(kNumbers[i])), box);
        nl->setObjectName(QStringLiteral("lbl_%1").arg(i + 2));
        names[i] = new QLineEdit(box);
        names[i]->setObjectName(QStringLiteral("AEDT_%1_1").arg(i + 2));
        names[i]->setMaxLength(8);
        factors[i] = new QLineEdit(QStringLiteral("0"), box);
        factors[i]->setObjectName(QStringLiteral("AEDT_%1_2").arg(i + 2));
        // Up to four decimals, without exponents. The C locale fixes the decimal sign as a point,
        // whatever the system's settings are.
        auto* v = new QDoubleValidator(0, 1e9, 4, factors[i]);
        v->setNotation(QDoubleValidator::StandardNotation);
        v->setLocale(QLocale::c());
        factors[i]->setValidator(v);
        suffixes[i] = new QLabel(box);
        dels[i] = new QToolButton(box);
        dels[i]->setObjectName(QStringLiteral("btn_%1").arg(i + 1));
        dels[i]->setText(QStringLiteral("×"));
        dels[i]->setToolTip(QStringLiteral("删除此辅助计量单位"));
        lay->addWidget(nl, i + 1, 0);
        lay->addWidget(names[i], i + 1, 1);
        lay->addWidget(new QLabel(QStringLiteral("="), box), i + 1, 2);
        lay->addWidget(factors[i], i + 1, 3);
        lay->addWidget(suffixes[i], i + 1, 4);
        lay->addWidget(dels[i], i + 1, 5);
        names[i]->installEventFilter(this);
        factors[i]->installEventFilter(this);
        nl->setProperty("unitRow", i);
        connect(dels[i], &QToolButton::clicked, this, [this, i] { DeleteRow(i); });
    }
    ContentLayout()->addWidget(box, 1);
    connect(btn3, &QToolButton::clicked, this, [this] { AddRow(); });
    // Each row reads as name = factor base, so the label behind every factor must follow the base
    // name as it is typed.
    connect(AEDT_1_1, &QLineEdit::textChanged, this, [this](const QString& t) {
        for (QLabel* s : suffixes)
            s->setText(QLatin1Char(' ') + t);
    });
    // The action belongs to the dialog, not to btn1, so F12 works from whichever field has the
    // focus. It also bypasses the button's disabled state, which btn1Click therefore tests itself.
    auto* f12 = new QAction(this);
    f12->setShortcut(Qt::Key_F12);
    addAction(f12);
    connect(f12, &QAction::triggered, this, [this] { btn1Click(); });
}

// Shows or hides one auxiliary row. Callers keep the shown rows together at the top, and
// VisibleRows relies on that.
void TFUnitsEdit::ShowRow(int r, bool show) {
    names[r]->setVisible(show);
    factors[r]->setVisible(show);
    suffixes[r]->setVisible(show);
    dels[r]->setVisible(show);
    // The caption and the equals sign are not kept in members, so they are looked up by their grid
    // position. Row 0 of the layout holds the base unit, hence r + 1.
    if (auto* lay = qobject_cast<QGridLayout*>(names[r]->parentWidget()->layout()))
        for (int c : {0, 2})
            if (QLayoutItem* it = lay->itemAtPosition(r + 1, c); it && it->widget())
                it->widget()->setVisible(show);
}

// Counts the shown auxiliary rows. As they have no gaps, the count is also the index of the first
// hidden row. isVisibleTo ignores whether the dialog itself is on screen, so the count is right
// even before it appears.
int TFUnitsEdit::VisibleRows() const {
    int n = 0;
    for (QLineEdit* e : names)
        n += e->isVisibleTo(const_cast<TFUnitsEdit*>(this)) ? 1 : 0;
    return n;
}

void TFUnitsEdit::FitHeight() {
    adjustSize();
}

// Starts with the base field alone: the four rows are emptied before they are hidden, so AddRow
// later opens a blank one.
void TFUnitsEdit::FormShow() {
    TFBase::FormShow();
    AEDT_1_1->clear();
    for (int i = 0; i < 4; ++i) {
        names[i]->clear();
        factors[i]->setText(QStringLiteral("0"));
        ShowRow(i, false);
    }
    btn3->setEnabled(true);
    FitHeight();
    AEDT_1_1->setFocus();
}

// Several sets can be saved in one session, so the table sync waits for the close and runs once,
// if at least one save succeeded.
void TFUnitsEdit::FormClose() {
    if (isEdit)
        SyncTables(QStringLiteral("1038"));
    TFBase::FormClose();
}

void TFUnitsEdit::AddRow() {
    const int n = VisibleRows();
    if (n >= 4)
        return;
    ShowRow(n, true);
    names[n]->setFocus();
    // Opening the fourth row (n is 3) disables the button; DeleteRow enables it again.
    btn3->setEnabled(n + 1 < 4);
    FitHeight();
}

// Removes row r by moving the rows below it up one place and hiding the last shown one. With three
// rows and r = 0, row 1 goes to 0, row 2 goes to 1 and row 2 is cleared and hidden. The user is
// asked first if the row has a name.
void TFUnitsEdit::DeleteRow(int r) {
    const int n = VisibleRows();
    if (r < 0 || r >= n)
        return;
    if (!names[r]->text().isEmpty() && !ShowAskMess(this, QStringLiteral("确定要删除一行吗？")))
        return;
    for (int i = r; i + 1 < n; ++i) {
        names[i]->setText(names[i + 1]->text());
        factors[i]->setText(factors[i + 1]->text());
    }
    names[n - 1]->clear();
    factors[n - 1]->setText(QStringLiteral("0"));
    ShowRow(n - 1, false);
    btn3->setEnabled(true);
    // The focus goes to the row that moved into the gap, or else to the row above, or to the base
    // field when no row is left.
    if (r < n - 1)
        names[r]->setFocus();
    else if (r > 0)
        names[r - 1]->setFocus();
    else
        AEDT_1_1->setFocus();
    FitHeight();
}

// Turns + and = into a new row and - into the deletion of the row that has the focus. These keys
// are consumed, so they do not reach the text; with four rows open, + is swallowed without effect.
bool TFUnitsEdit::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const QString t = static_cast<QKeyEvent*>(event)->text();
        if (t == QLatin1String("+") || t == QLatin1String("=")) {
            AddRow();
            return true;
        }
        if (t == QLatin1String("-")) {
            for (int i = 0; i < 4; ++i)
                if (watched == names[i] || watched == factors[i]) {
                    DeleteRow(i);
                    return true;
                }
            // The base unit cannot be deleted, so here the minus is just dropped.
            if (watched == AEDT_1_1)
                return true;
        }
    }
    return TFBase::eventFilter(watched, event);
}

// Checks the input, composes the text and sends it. The first faulty row stops the save with one
// message naming what it lacks, and nothing is sent. Hidden rows are not read.
bool TFUnitsEdit::Save() {
    // The base name is cleaned like the auxiliary names, whether or not they follow.
    AEDT_1_1->setText(DropSpecialChars(AEDT_1_1->text()).trimmed());
    // CheckEditInput returns true when the input is refused.
    if (CheckEditInput(this, AEDT_1_1))
        return false;
    QStringList parts;
    const int n = VisibleRows();
    for (int i = 0; i < n; ++i) {
        names[i]->setText(DropSpecialChars(names[i]->text()).trimmed());
        factors[i]->setText(DropSpecialChars(factors[i]->text()).trimmed());
        QStringList missing;
        const QString no = QString::number(i + 1);
        if (names[i]->text().isEmpty())
            missing << QStringLiteral("辅助单位") + no + QStringLiteral("忘输入单位名称啦！");
        if (factors[i]->text().isEmpty() || TextToDouble(factors[i]->text()) == 0)
            missing << QStringLiteral("辅助单位") + no +
                           QStringLiteral("忘输入换算关系啦！不能为0");
        if (!missing.isEmpty()) {
            ShowInfoMess(this, missing.join(QLatin1Char('\n')));
            return false;
        }
        // The factor comes before the name, the order UnitsShortText takes apart: 12 and 盒 give
        // 12:盒.
        parts << factors[i]->text() + QLatin1Char(':') + names[i]->text();
    }
    // Without auxiliary rows the text is the bare base name and has no brackets.
    QString text = AEDT_1_1->text();
    if (!parts.isEmpty())
        text += QLatin1Char('(') + parts.join(QLatin1Char(';')) + QLatin1Char(')');
    std::string result;
    if (!CallService("Cmmdt_model/addunit", S(text), result, true, true))
        return false;
    SetTipText(QStringLiteral("保存成功！您可以输入下一个计量单位，或点击关闭"), true);
    // The fields are emptied for the next set, but the auxiliary rows stay open.
    AEDT_1_1->clear();
    for (int i = 0; i < 4; ++i) {
        names[i]->clear();
        factors[i]->setText(QStringLiteral("0"));
    }
    isEdit = true;
    AEDT_1_1->setFocus();
    return true;
}

// Saves and leaves the dialog open for another set, so Save's result is not needed here. SaveBtn
// and HfSaveBtn frame the call: the caption returned by the first must go back to the second,
// whether or not the save worked.
void TFUnitsEdit::btn1Click() {
    TFBase::btn1Click();
    if (!btn1->isEnabled())
        return;
    const QString caption = SaveBtn(btn1);
    Save();
    HfSaveBtn(btn1, caption);
}

// ---- TFCmmdeDel ----

TFCmmdeDel::TFCmmdeDel(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFCmmdeDel"));
    setWindowTitle(QStringLiteral("计量单位删除"));
    AHL_2->setText(windowTitle());
    resize(360, 420);
    AHL_Hint->hide();
    btn1->hide();
    auto* box = new QWidget(APNL_2);
    auto* lay = new QVBoxLayout(box);
    lay->addWidget(new QLabel(QStringLiteral("计量单位："), box));
    ACEDT_PrNm = new QListWidget(box);
    ACEDT_PrNm->setObjectName(QStringLiteral("ACEDT_PrNm"));
    lay->addWidget(ACEDT_PrNm, 1);
    ContentLayout()->addWidget(box, 1);
    btn_Del = new QPushButton(QStringLiteral("删除"), APNL_1);
    btn_Del->setObjectName(QStringLiteral("btn_Del"));
    if (auto* bar = qobject_cast<QHBoxLayout*>(APNL_1->layout()))
        bar->insertWidget(bar->indexOf(btn2), btn_Del);
    connect(btn_Del, &QPushButton::clicked, this, [this] { DeleteTicked(); });
    // Lets Enter in the list start the deletion; eventFilter consumes the key.
    ACEDT_PrNm->installEventFilter(this);
}

bool TFCmmdeDel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ACEDT_PrNm && event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            DeleteTicked();
            return true;
        }
    }
    return TFBase::eventFilter(watched, event);
}

// Reloads the list at each showing, with every box empty. After a failed call or a reply that is
// no array the list stays empty.
void TFCmmdeDel::FormShow() {
    TFBase::FormShow();
    ACEDT_PrNm->clear();
    std::string result;
    if (!CallService("Cmmdt_model/GetCmmdUnitQ", std::string(), result, true, true))
        return;
    const Json rows = ParseReply(result);
    if (!rows.is_array())
        return;
    for (const Json& r : rows) {
        auto* it = new QListWidgetItem(JField(r, "cu_Unt"), ACEDT_PrNm);
        // The item text is the raw units text, since DeleteTicked sends it back as the key of the
        // set.
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(Qt::Unchecked);
    }
}

// Joins the ticked texts with commas, as in 个,盒, and deletes them in one call. If the user
// declines or the call fails, the dialog stays open with its ticks; success closes it with OK.
void TFCmmdeDel::DeleteTicked() {
    QStringList ticked;
    for (int i = 0; i < ACEDT_PrNm->count(); ++i)
        if (ACEDT_PrNm->item(i)->checkState() == Qt::Checked)
            ticked << ACEDT_PrNm->item(i)->text();
    if (ticked.isEmpty()) {
        SetTipText(QStringLiteral("请先选择要删除的计量单位！"), false);
        return;
    }
    const QString list = ticked.join(QLatin1Char(','));
    if (!ShowAskMess(this, QStringLiteral("确定要删除‘") + list + QStringLiteral("’计量单位吗？")))
        return;
    std::string result;
    if (!CallService("Cmmdt_model/delunit", S(list), result, true, true))
        return;
    SyncTables(QStringLiteral("1038"));
    isEdit = true;
    SetModalResult(mrOk);
}

// ---- TFUnitEdit ----

TFUnitEdit::TFUnitEdit(QWidget* parent) : TFBase(parent) {
    AMB_btn3 =
        SetUpListDialog(this, "TFUnitEdit", QStringLiteral("计量单位"), 480, 520, "AMB_btn3");
    ASG_1 = NewListGrid(APNL_2, "ASG_1", cCount);
    ASG_1->SetCell(cAct, 0, QStringLiteral("操作"));
    ASG_1->SetCell(cShort, 0, QStringLiteral("计量单位"));
    ASG_1->SetColWidth(cNo, 35);
    ASG_1->SetColWidth(cAct, 45);
    ASG_1->SetColWidth(cKind, 80);
    // The hidden column keeps the raw text, which the service needs for a deletion; the user sees
    // the short form.
    ASG_1->SetColHidden(cText, true);
    ContentLayout()->addWidget(ASG_1, 1);
    connect(ASG_1, &platform::QuilloGrid::anchorClicked, this,
            [this](int row, int, const QString& href) { AnchorClick(row, href); });
    ASG_1->SetAnchorHint([](int, int, const QString& href) {
        return href == QLatin1String("add") ? QStringLiteral("表末尾新增一行")
                                            : QStringLiteral("删除本行");
    });
    // The keyboard goes through AnchorClick as well, so it meets the same rights check and
    // question as a click.
    OnGridAddDeleteKeys(ASG_1, [this](int row, const QString& href) { AnchorClick(row, href); });
    connect(AMB_btn3, &QToolButton::clicked, this, [this] { ReadUnits(); });
}

// Gives the unit column what the fixed columns leave, but at least 80. A width of 480 gives 480 -
// 164 = 316, or 299 with more than 18 rows, when 17 is kept back for the scroll bar.
void TFUnitEdit::SizeColumns() {
    ASG_1->SetColWidth(
        cShort, qMax(80, ASG_1->width() - 35 - 45 - 80 - 4 - (ASG_1->RowCount() > 18 ? 17 : 0)));
}

void TFUnitEdit::resizeEvent(QResizeEvent* e) {
    TFBase::resizeEvent(e);
    SizeColumns();
}

void TFUnitEdit::FormShow() {
    TFBase::FormShow();
    ReadUnits();
}

void TFUnitEdit::FormClose() {
    if (isEdit)
        SyncTables(QStringLiteral("1038"));
    TFBase::FormClose();
}

void TFUnitEdit::ReadUnits() {
    std::string result;
    if (CallService("Cmmdt_model/GetCmmdUnitQ", std::string(), result, true, true))
        FillGrid(result);
}

// Rebuilds the grid from a reply holding the list of sets; a reply that is no array leaves the old
// rows in place. Three sets need five rows: the heading, rows 1 to 3 and the add row 4.
void TFUnitEdit::FillGrid(const std::string& answer) {
    const Json rows = ParseReply(answer);
    if (!rows.is_array())
        return;
    ASG_1->BeginUpdate();
    // The add row's merged cells must be split first, because that row moves when the number of
    // sets changes.
    ASG_1->SplitAllCells();
    ASG_1->SetRowCount(int(rows.size()) + 2);
    ASG_1->ClearNormalCells();
    int r = 1;
    for (const Json& row : rows) {
        const QString text = JField(row, "cu_Unt");
        ASG_1->SetCell(cNo, r, QString::number(r));
        ASG_1->SetCell(cAct, r, CenterLinks({Link(QStringLiteral("del"), QStringLiteral("del"))}));
        ASG_1->SetCell(cShort, r, UnitsShortText(text));
        ASG_1->SetCell(cKind, r,
                       JField(row, "cu_isUnt") == QLatin1String("0") ? QStringLiteral("一个单位")
                                                                     : QStringLiteral("多个单位"));
        ASG_1->SetCell(cText, r, text);
        ++r;
    }
    ASG_1->SetCell(
        cAct, r,
        Link(QStringLiteral("add"), QStringLiteral("add"), QStringLiteral("新增计量单位")));
    ASG_1->MergeCells(cAct, r, 3, 1);
    ASG_1->EndUpdate();
    // Runs last, as the width depends on the new row count.
    SizeColumns();
}

// Handles the links of the grid. Adding leaves the rights check to ShowUnitsEditDlg; deleting
// checks for J4 here.
void TFUnitEdit::AnchorClick(int row, const QString& href) {
    if (href == QLatin1String("add")) {
        if (ShowUnitsEditDlg(this)) {
            ReadUnits();
            isEdit = true;
        }
        return;
    }
    if (href != QLatin1String("del") || !HasAnyRight("10039", "J4"))
        return;
    const QString text = ASG_1->Cell(cText, row);
    // FillGrid writes this column for sets alone, so a delete key on the add row ends here.
    if (text.isEmpty())
        return;
    if (!ShowAskMess(this, QStringLiteral("确定要删除“") + ASG_1->Cell(cShort, row) +
                               QStringLiteral("”吗")))
        return;
    std::string result;
    if (CallService("Cmmdt_model/delunit", S(text), result, true, true)) {
        // The reply to a deletion is itself taken as the new list, so no second read follows.
        FillGrid(result);
        isEdit = true;
    }
}

// One of the listed rights is enough to open the dialog. False can mean a missing right, a refusal
// by the guard or a close without OK.
bool ShowUnitsEditDlg(QWidget* owner) {
    if (!HasAnyRight("10039", "J1,J2,J3,J4,J5"))
        return false;
    return RunDialog<TFUnitsEdit>(owner);
}

bool ShowCmmdeDelDlg(QWidget* owner) {
    if (!HasAnyRight("10039", "J4"))
        return false;
    return RunDialog<TFCmmdeDel>(owner);
}

bool ShowUnitEditDlg(QWidget* owner) {
    if (!HasAnyRight("10039", "J1,J2,J3,J4,J5"))
        return false;
    return RunDialog<TFUnitEdit>(owner);
}

} // namespace masterdata
