/*
 * Loads the account parameters into a grid, lets their values be edited and sends the whole list
 * back as one JSON object. Hidden columns carry each row's choices, key, loaded value and kind:
 * ValueDelegate picks the editor from choices and kind, and SettingsObject builds the saved form
 * from key, choices and shown text. For rows with choices, ConfigShownValue turns a position into
 * text and ConfigSavedValue turns it back. FormShow loads the grid, and btn1Click must close an
 * open editor before it reads the cells.
 */
#include "TFConfigB.h"

#include "TUserConfig.h"
#include "core/dialogs/DialogGuard.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/SessionHost.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"

#include "platform/QuilloGrid.h"
#include "wire/Json.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QVBoxLayout>

namespace core {

namespace {

// The constructor hides everything from cChoices up to cCount, so a visible column has to stand
// before cChoices.
enum Col { cNo = 0, cCaption, cValue, cChoices, cKey, cLoaded, cKind, cCount };

// The contains test is needed: on a const Json, operator[] with a missing key is undefined
// behaviour.
QString Field(const Json& row, const char* key) {
    return row.is_object() && row.contains(key) ? QString::fromStdString(wire::ValueText(row[key]))
                                                : QString();
}

// Cells that cannot be edited keep a light grey.
class FixedCellDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The fill comes first so that the text and the selection are painted over it.
        p->fillRect(option.rect, QColor(0xF9, 0xF9, 0xF9));
        QStyledItemDelegate::paint(p, option, index);
    }
};

// The value column: a list of the row's choices, a decimal editor, or plain text.
class ValueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                          const QModelIndex& index) const override {
        // The choices are read from the hidden cell of the same row, so one delegate can offer a
        // different list in each row.
        const QString choices = index.siblingAtColumn(cChoices).data(Qt::EditRole).toString();
        if (!choices.isEmpty()) {
            auto* combo = new QComboBox(parent);
            combo->setObjectName(QStringLiteral("valueChoice"));
            combo->addItems(DelimitedItems(choices));
            return combo;
        }
        auto* edit = new QLineEdit(parent);
        edit->setObjectName(QStringLiteral("valueEdit"));
        // The pattern takes "-12.5" and ".5", and also an empty text, so a cell can be cleared.
        if (index.siblingAtColumn(cKind).data(Qt::EditRole).toString() == QLatin1String("2"))
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("-?\\d*(\\.\\d*)?")), edit));
        return edit;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override {
        const QString v = index.data(Qt::EditRole).toString();
        // A text that is not in the list gives -1 from findText, which leaves the combo with
        // nothing selected.
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setCurrentIndex(combo->findText(v));
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(v);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override {
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            model->setData(index, combo->currentText(), Qt::EditRole);
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            model->setData(index, edit->text(), Qt::EditRole);
    }
};

} // namespace

// With choices, CON_Value is a position counted from 0: for the items "No" and "Yes", "1" shows
// "Yes", while "2", "-1" or a text that is no number shows an empty cell.
QString ConfigShownValue(const Json& row) {
    const QString value = Field(row, "CON_Value");
    const QString choices = Field(row, "CON_SelVal");
    if (!choices.isEmpty()) {
        const QStringList items = DelimitedItems(choices);
        bool ok = false;
        const int i = value.trimmed().toInt(&ok);
        return ok && i >= 0 && i < items.size() ? items[i] : QString();
    }
    // Only the part before the first bracket is shown: "Main[12]" becomes "Main", and a value
    // without a bracket stays whole.
    if (Field(row, "CON_OGID") == QLatin1String("1")) {
        const int cut = value.indexOf(QLatin1Char('['));
        return cut < 0 ? value : value.left(cut);
    }
    return value;
}

// Splits the choices with DelimitedItems just as ConfigShownValue does, so the positions agree:
// "Yes" out of "No" and "Yes" gives "1". If an item is repeated, the first position is saved.
QString ConfigSavedValue(const QString& shown, const QString& choices) {
    if (choices.isEmpty())
        return shown;
    return QString::number(DelimitedItems(choices).indexOf(shown));
}

TFConfigB::TFConfigB(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFConfigB"));
    setWindowTitle(QStringLiteral("参数设置"));
    resize(794, 572);
    AHL_2->setText(QStringLiteral("<B>参数设置</B><BR>本账户的基础参数，修改后点击“确定”保存"));
    AHL_Hint->hide();
    APC_1 = new QTabWidget(APNL_2);
    APC_1->setObjectName(QStringLiteral("APC_1"));
    APG_Sys = new QWidget;
    APG_Sys->setObjectName(QStringLiteral("APG_Sys"));
    APC_1->addTab(APG_Sys, QStringLiteral("系统"));
    auto* lay = new QVBoxLayout(APG_Sys);
    lbl_Head = new QLabel(QStringLiteral("基础参数设置"), APG_Sys);
    lbl_Head->setObjectName(QStringLiteral("lbl_Head"));
    lbl_Notice = new QLabel(APG_Sys);
    lbl_Notice->setObjectName(QStringLiteral("lbl_Notice"));
    lbl_Notice->setTextFormat(Qt::RichText);
    lbl_Notice->setWordWrap(true);
    lbl_Notice->setText(
        QStringLiteral("<FONT color=\"#0080FF\">只能在使用前进行设置，一旦录入数据将不能"
                       "改变</FONT>。请谨慎设置参数，参数的不同直接影响核算或操作"
                       "方式的变化"));
    ASG_1 = new platform::QuilloGrid(APG_Sys);
    ASG_1->setObjectName(QStringLiteral("ASG_1"));
    ASG_1->SetColCount(cCount);
    ASG_1->SetFixedRows(1);
    ASG_1->SetRowCount(1);
    ASG_1->SetColWidth(cNo, 40);
    ASG_1->SetColWidth(cCaption, 260);
    for (int c = cChoices; c < cCount; ++c)
        ASG_1->SetColHidden(c, true);
    ASG_1->SetColEditable(cValue, true);
    ASG_1->SetColAlignment(cNo, Qt::AlignCenter);
    // With all triggers on, merely moving to a value cell opens its editor.
    ASG_1->View()->setEditTriggers(QAbstractItemView::AllEditTriggers);
    ASG_1->View()->setSelectionBehavior(QAbstractItemView::SelectItems);
    // The view does not take ownership of a delegate, so the grid is made the parent and deletes
    // all three.
    ASG_1->View()->setItemDelegateForColumn(cNo, new FixedCellDelegate(ASG_1));
    ASG_1->View()->setItemDelegateForColumn(cCaption, new FixedCellDelegate(ASG_1));
    ASG_1->View()->setItemDelegateForColumn(cValue, new ValueDelegate(ASG_1));
    lay->addWidget(lbl_Head);
    lay->addWidget(lbl_Notice);
    lay->addWidget(ASG_1, 1);
    ContentLayout()->addWidget(APC_1, 1);
}

bool TFConfigB::LoadData() {
    // An open editor is closed before the row under it is removed.
    ASG_1->CloseEditor();
    ASG_1->SetRowCount(1);
    Json data;
    // In an object without "Data", operator[] adds a null, which then fails the array test.
    if (!GetUserConfigAll(data) || !data["Data"].is_array())
        return false;
    const Json& rows = data["Data"];
    ASG_1->BeginUpdate();
    // The extra row is the fixed heading, so an empty list still leaves one row.
    ASG_1->SetRowCount(1 + int(rows.size()));
    int r = ASG_1->FirstDataRow();
    for (const Json& row : rows) {
        ASG_1->SetCell(cNo, r, QString::number(r));
        ASG_1->SetCell(cCaption, r, GridPlainText(Field(row, "CON_KeyName")));
        ASG_1->SetCell(cValue, r, ConfigShownValue(row));
        ASG_1->SetCell(cChoices, r, Field(row, "CON_SelVal"));
        ASG_1->SetCell(cKey, r, Field(row, "CON_Key"));
        ASG_1->SetCell(cLoaded, r, Field(row, "CON_Value"));
        ASG_1->SetCell(cKind, r, Field(row, "CON_B"));
        ++r;
    }
    ASG_1->EndUpdate();
    FitValueColumn();
    if (!rows.empty()) {
        ASG_1->SetCurrentRow(ASG_1->FirstDataRow());
        // The view's model counts data rows from 0 without the heading, whereas ASG_1 counts them
        // from FirstDataRow().
        const QModelIndex first = ASG_1->View()->model()->index(0, cValue);
        ASG_1->View()->setCurrentIndex(first);
        ASG_1->View()->setFocus();
        // AllEditTriggers includes the change of the current cell, so the editor may already be
        // open; it is opened here only if it is not.
        if (!ASG_1->View()->indexWidget(first))
            ASG_1->View()->edit(first);
    }
    return true;
}

// Sends each row, changed or not, with its value as a string. If two rows share a key, the later
// one overwrites the earlier.
Json TFConfigB::SettingsObject() const {
    Json o = Json::object();
    for (int r = ASG_1->FirstDataRow(); r <= ASG_1->LastDataRow(); ++r)
        o[ASG_1->Cell(cKey, r).toStdString()] =
            ConfigSavedValue(ASG_1->Cell(cValue, r), ASG_1->Cell(cChoices, r)).toStdString();
    return o;
}

// Gives the value column what the other two visible columns leave: a grid 700 wide with columns of
// 40 and 260 leaves 398. A width of zero or less, as in a very narrow grid, keeps the old setting.
void TFConfigB::FitValueColumn() {
    const int w = ASG_1->width() - ASG_1->ColWidth(cNo) - ASG_1->ColWidth(cCaption) - 2;
    if (w > 0)
        ASG_1->SetColWidth(cValue, w);
}

void TFConfigB::resizeEvent(QResizeEvent* e) {
    TFBase::resizeEvent(e);
    FitValueColumn();
}

void TFConfigB::FormShow() {
    TFBase::FormShow();
    LoadData();
}

void TFConfigB::btn1Click() {
    TFBase::btn1Click();
    // Commits a cell being edited.
    btn1->setFocus();
    ASG_1->CloseEditor();
    // The cells are read only after the editor is closed, or the value still being typed would be
    // left out.
    const std::string text = wire::DumpCompact(SettingsObject());
    std::string result;
    if (!SaveUserConfigAll(text, result))
        return;
    // The session gets the very text that was sent, and only after the service took it. On failure
    // the dialog stays open with the entries.
    SessionHost().SetUserDataStr("M", "OR_Config", text);
    LoadUserConfig();
    isEdit = true;
    SetModalResult(mrOk);
}

void TFConfigB::btn2Click() {
    TFBase::btn2Click();
    SetModalResult(mrClose);
}

bool ShowConfigB(QWidget* owner) {
    if (SessionHost().IsDemo()) {
        ShowInfoMess(SessionHost().MainWindow(), QStringLiteral("演示账号不能完成此操作！"));
        return false;
    }
    if (!CheckAnyRight("10045", "J1,J2,J3,J4,J5"))
        return false;
    DialogGuard<TFConfigB> guard;
    if (guard.refused())
        return false;
    // The dialog can be destroyed along with its owner while it is shown. The QPointer is then
    // null and the delete does nothing.
    QPointer<TFConfigB> dlg = new TFConfigB(owner);
    const bool ok = ShowDialog(owner, dlg);
    delete dlg.data();
    return ok;
}

} // namespace core
