/*
 * Shows property categories in the left grid and the values of the selected category in the right
 * one. ShowList builds the left grid from a server reply and keeps each category's comma-separated
 * values in a hidden column, from which ShowValues builds the right grid. Clicked links go to
 * TypeAnchor and ValueAnchor, which check the rights, change the data and show a fresh list. A
 * change sets isEdit, so that FormClose calls SyncTables. TFPrEditAdd saves one category and value
 * pair at a time and stays open for more.
 */
#include "TFPrEdit.h"

#include "MasterDataCommon.h"
#include "core/cache/UCacheSync.h"
#include "core/dialogs/DialogGuard.h"
#include "core/gateway/UDataServer.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "wire/Json.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace masterdata {

using namespace core;

TFPrEdit::TFPrEdit(QWidget* parent) : TFBase(parent) {
    btn3 = SetUpListDialog(this, "TFPrEdit", QStringLiteral("商品属性设置"), 620, 520, "btn3");
    auto* row = new QWidget(APNL_2);
    auto* lay = new QHBoxLayout(row);
    auto* left = new QWidget(row);
    auto* ll = new QVBoxLayout(left);
    ll->setContentsMargins(0, 0, 0, 0);
    ASG_Type = NewListGrid(left, "ASG_Type", 4);
    ASG_Type->SetColWidth(0, 30);
    ASG_Type->SetColWidth(1, 35);
    ASG_Type->SetColWidth(2, 180);
    ASG_Type->SetColHidden(3, true);
    AMB_btn4 = new QToolButton(left);
    AMB_btn4->setObjectName(QStringLiteral("AMB_btn4"));
    AMB_btn4->setText(QStringLiteral("新建属性类别"));
    AMB_btn4->setToolTip(QStringLiteral("新建属性类别"));
    ll->addWidget(ASG_Type, 1);
    ll->addWidget(AMB_btn4);
    ASG_Tp = NewListGrid(row, "ASG_Tp", 4);
    ASG_Tp->SetColWidth(0, 30);
    ASG_Tp->SetColWidth(1, 200);
    ASG_Tp->SetColWidth(2, 35);
    ASG_Tp->SetColHidden(3, true);
    lay->addWidget(left, 1);
    lay->addWidget(ASG_Tp, 1);
    ContentLayout()->addWidget(row, 1);
    auto hint = [](int, int, const QString& href) {
        return href == QLatin1String("del") ? QStringLiteral("删除") : QStringLiteral("新增");
    };
    ASG_Type->SetAnchorHint(hint);
    ASG_Tp->SetAnchorHint(hint);
    connect(ASG_Type, &platform::QuilloGrid::anchorClicked, this,
            [this](int r, int, const QString& href) { TypeAnchor(r, href); });
    connect(ASG_Tp, &platform::QuilloGrid::anchorClicked, this,
            [this](int r, int, const QString& href) { ValueAnchor(r, href); });
    // Qt sends this signal only when the current row changes, so ShowList calls ShowValues itself
    // to cover a row number that stays the same.
    connect(ASG_Type->View()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { ShowValues(ASG_Type->CurrentRow()); });
    connect(AMB_btn4, &QToolButton::clicked, this,
            [this] { TypeAnchor(-1, QStringLiteral("add")); });
    connect(btn3, &QToolButton::clicked, this, [this] {
        SyncTables(QStringLiteral("1004"));
        ReadList();
        SetTipText(QStringLiteral("刷新成功！"), true);
    });
}

void TFPrEdit::FormShow() {
    TFBase::FormShow();
    ReadList();
}

// A delete does not sync by itself and relies on this; an add has synced already and does so again
// here.
void TFPrEdit::FormClose() {
    if (isEdit)
        SyncTables(QStringLiteral("1004"));
    TFBase::FormClose();
}

void TFPrEdit::ReadList() {
    std::string result;
    if (CallService("Cmmdt_model/GetPrER", std::string(), result, true, true))
        ShowList(result);
}

// Rebuilds the left grid from an object whose data array holds nm, the category name, and val, its
// values. It serves ReadList and both deletes, as the server answers those with the new list. Any
// other reply leaves just the heading and the link row.
void TFPrEdit::ShowList(const std::string& answer) {
    const int selected = ASG_Type->CurrentRow();
    ASG_Type->BeginUpdate();
    ASG_Type->SplitAllCells();
    ASG_Type->SetRowCount(2);
    ASG_Type->ClearNormalCells();
    ASG_Type->SetCell(2, 0, QStringLiteral("属性类别"));
    qDataArr = ParseReply(answer);
    // The tests come in this order because reading a missing key of a non-const JSON object adds
    // it, and reading a key of a JSON array throws.
    const bool hasList =
        qDataArr.is_object() && qDataArr.contains("data") && qDataArr["data"].is_array();
    int r = 1;
    if (hasList) {
        const Json& data = qDataArr["data"];
        // One row more than heading and data holds the add link: 3 categories give 5 rows, with
        // the link in row 4.
        ASG_Type->SetRowCount(int(data.size()) + 2);
        for (const Json& c : data) {
            ASG_Type->SetCell(0, r, QString::number(r));
            ASG_Type->SetCell(1, r,
                              CenterLinks({Link(QStringLiteral("del"), QStringLiteral("del"))}));
            ASG_Type->SetCell(2, r, JField(c, "nm"));
            ASG_Type->SetCell(3, r, JField(c, "val"));
            ++r;
        }
    }
    ASG_Type->SetCell(1, r,
                      Link(QStringLiteral("add"),
                           hasList ? QStringLiteral("add") : QStringLiteral("addx"),
                           QStringLiteral("新增属性类别")));
    ASG_Type->MergeCells(1, r, 2, 1);
    ASG_Type->EndUpdate();
    // Keeps the selected row number if it still holds a category. With row 3 selected, a new list
    // of three gives r = 4 and keeps it, while a list of two gives r = 3 and falls back to row 1.
    const int pick = selected >= 1 && selected < r ? selected : 1;
    ASG_Type->SetCurrentRow(pick);
    ShowValues(pick);
}

void TFPrEdit::ShowValues(int typeRow) {
    const QString name = ASG_Type->Cell(2, typeRow);
    // Empty parts are dropped, so "red,,blue," gives the two values red and blue.
    const QStringList values =
        ASG_Type->Cell(3, typeRow).split(QLatin1Char(','), Qt::SkipEmptyParts);
    ASG_Tp->BeginUpdate();
    ASG_Tp->SplitAllCells();
    ASG_Tp->SetRowCount(2);
    ASG_Tp->ClearNormalCells();
    // The category name sits in a hidden cell of the heading, where ValueAnchor finds it for an
    // add; the link row itself carries no category.
    ASG_Tp->SetCell(3, 0, name);
    if (values.isEmpty()) {
        ASG_Tp->SetCell(1, 0, QStringLiteral("属性值"));
        ASG_Tp->SetCell(1, 1, QStringLiteral("请选择左侧属性类别！！"));
        if (!name.isEmpty()) {
            ASG_Tp->SetRowCount(3);
            ASG_Tp->SetCell(
                1, 2,
                Link(QStringLiteral("add"), QStringLiteral("add"), QStringLiteral("新增属性值")));
        }
    } else {
        ASG_Tp->SetCell(1, 0, QLatin1Char('"') + name + QStringLiteral("\"属性值"));
        ASG_Tp->SetRowCount(int(values.size()) + 2);
        int r = 1;
        for (const QString& v : values) {
            ASG_Tp->SetCell(0, r, QString::number(r));
            ASG_Tp->SetCell(1, r, v);
            ASG_Tp->SetCell(2, r,
                            CenterLinks({Link(QStringLiteral("del"), QStringLiteral("del"))}));
            ASG_Tp->SetCell(3, r, name);
            ++r;
        }
        ASG_Tp->SetCell(
            1, r, Link(QStringLiteral("add"), QStringLiteral("add"), QStringLiteral("新增属性值")));
    }
    ASG_Tp->EndUpdate();
}

// The right is checked first and the question comes last, so nobody is asked about a delete that
// cannot go ahead. An href other than del or add, such as addx, has no effect.
void TFPrEdit::TypeAnchor(int row, const QString& href) {
    if (href == QLatin1String("del")) {
        if (!HasAnyRight("10036", "J4"))
            return;
        const QString name = ASG_Type->Cell(2, row);
        if (name.isEmpty() || !ShowAskMess(this, QStringLiteral("确定要删除\"") + name +
                                                     QStringLiteral("\"类别及所含属性吗")))
            return;
        std::string result;
        // The name goes as plain text, not JSON, and the reply is the new list, so ReadList is not
        // needed.
        if (CallService("Cmmdt_model/delPrVTodata", S(name), result, true, true)) {
            ShowList(result);
            isEdit = true;
            SetTipText(QStringLiteral("删除成功！"), true);
        }
    } else if (href == QLatin1String("add")) {
        if (!HasAnyRight("10036", "J2,J3"))
            return;
        if (NewPrCategoryDlg(this)) {
            SyncTables(QStringLiteral("1004"));
            ReadList();
            isEdit = true;
            SetTipText(QStringLiteral("新建属性成功！"), true);
        }
    }
}

void TFPrEdit::ValueAnchor(int row, const QString& href) {
    if (href == QLatin1String("del")) {
        if (!HasAnyRight("10036", "J4"))
            return;
        const QString cat = ASG_Tp->Cell(3, row), value = ASG_Tp->Cell(1, row);
        if (cat.isEmpty() || value.isEmpty() ||
            !ShowAskMess(this,
                         QStringLiteral("确定要删除\"") + value + QStringLiteral("\"商品属性吗")))
            return;
        std::string result;
        // Category and value travel joined by a hyphen: Color and Red go as Color-Red.
        if (CallService("Cmmdt_model/delPrTodata", S(cat + QLatin1Char('-') + value), result, true,
                        true)) {
            ShowList(result);
            isEdit = true;
            SetTipText(QStringLiteral("删除成功！"), true);
        }
    } else if (href == QLatin1String("add")) {
        if (!HasAnyRight("10036", "J2,J3"))
            return;
        const QString cat = ASG_Tp->Cell(3, 0);
        if (!cat.isEmpty() && NewPrValueDlg(this, cat)) {
            SyncTables(QStringLiteral("1004"));
            ReadList();
            isEdit = true;
            SetTipText(QStringLiteral("新建属性成功！"), true);
        }
    }
}

TFPrEditAdd::TFPrEditAdd(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFPrEditAdd"));
    setWindowTitle(QStringLiteral("新增属性"));
    AHL_2->setText(windowTitle());
    resize(420, 240);
    AHL_Hint->hide();
    auto* box = new QWidget(APNL_2);
    auto* form = new QFormLayout(box);
    lbl_Title = new QLabel(box);
    lbl_Title->setObjectName(QStringLiteral("lbl_Title"));
    form->addRow(lbl_Title);
    AEDT_1 = new QLineEdit(box);
    AEDT_1->setObjectName(QStringLiteral("AEDT_1"));
    AEDT_1->setPlaceholderText(QStringLiteral("必填项"));
    AEDT_1->setProperty("labelText", QStringLiteral("属性类别"));
    AEDT_2 = new QLineEdit(box);
    AEDT_2->setObjectName(QStringLiteral("AEDT_2"));
    AEDT_2->setPlaceholderText(QStringLiteral("必填项"));
    AEDT_2->setProperty("labelText", QStringLiteral("属性名称"));
    form->addRow(QStringLiteral("属性类别："), AEDT_1);
    form->addRow(QStringLiteral("属性名称："), AEDT_2);
    ContentLayout()->addWidget(box, 1);
    connect(AEDT_2, &QLineEdit::returnPressed, this, [this] { btn1->setFocus(); });
}

// Call this before showing the dialog. True lets the user type a new category; false fixes the
// given one in a disabled field. btn1Click calls it again to go from the first mode to the second.
void TFPrEditAdd::SetMode(bool newCategory, const QString& category) {
    isPrOrNode = newCategory;
    AEDT_1->setEnabled(newCategory);
    if (!newCategory)
        AEDT_1->setText(category);
    lbl_Title->setText(newCategory ? QStringLiteral("新建属性类别及属性")
                                   : QStringLiteral("在 \"") + category +
                                         QStringLiteral("\" 属性类别中新建属性"));
}

// A disabled field cannot take the focus, so with a fixed category the cursor starts in the value.
void TFPrEditAdd::FormShow() {
    TFBase::FormShow();
    (isPrOrNode ? AEDT_1 : AEDT_2)->setFocus();
}

void TFPrEditAdd::btn1Click() {
    TFBase::btn1Click();
    if (!btn1->isEnabled())
        return;
    const QString caption = SaveBtn(btn1);
    // The filtered text is put back in the fields, so the checks and the request use what the user
    // sees, and an entry of nothing but dropped characters counts as empty.
    AEDT_1->setText(DropSpecialChars(AEDT_1->text()).trimmed());
    AEDT_2->setText(DropSpecialChars(AEDT_2->text()).trimmed());
    if (!CheckEditInput(this, AEDT_1) && !CheckEditInput(this, AEDT_2)) {
        Json body = Json::object();
        body["nPr"] = S(AEDT_1->text());
        body["nPrv"] = S(AEDT_2->text());
        std::string result;
        const bool ok =
            CallService("Cmmdt_model/aePrTodata", wire::DumpCompact(body), result, true, true);
        // A reply of -1 counts as a failure even when the call itself succeeded.
        if (ok && result != "-1") {
            isEdit = true;
            // After Color with Red is saved, the category is locked to Color, and the next entry,
            // say Blue, joins it without retyping.
            if (isPrOrNode)
                SetMode(false, AEDT_1->text());
            SetTipText(QStringLiteral("保存成功，您可以继续新建属性，也可以关闭"), true);
            AEDT_2->clear();
            AEDT_2->setFocus();
        } else {
            (isPrOrNode ? AEDT_1 : AEDT_2)->setFocus();
        }
    }
    HfSaveBtn(btn1, caption);
}

namespace {

// The guard is declared first and so is released after the dialog is deleted. If the dialog has
// gone already, for instance with its owner, QPointer is null and the delete does nothing.
bool RunPrAdd(QWidget* owner, bool newCategory, const QString& category) {
    DialogGuard<TFPrEditAdd> guard;
    if (guard.refused())
        return false;
    QPointer<TFPrEditAdd> dlg = new TFPrEditAdd(owner);
    dlg->SetMode(newCategory, category);
    const bool ok = ShowDialog(owner, dlg);
    delete dlg.data();
    return ok;
}

} // namespace

// Any of the four codes opens the dialog, while each action checks its own: J5 alone shows the
// lists but can neither add nor delete.
bool ShowPrEditDlg(QWidget* owner) {
    if (!HasAnyRight("10036", "J2,J3,J4,J5"))
        return false;
    DialogGuard<TFPrEdit> guard;
    if (guard.refused())
        return false;
    QPointer<TFPrEdit> dlg = new TFPrEdit(owner);
    const bool ok = ShowDialog(owner, dlg);
    delete dlg.data();
    return ok;
}

bool NewPrCategoryDlg(QWidget* owner) {
    if (!HasAnyRight("10036", "J2,J3"))
        return false;
    return RunPrAdd(owner, true, {});
}

// An empty category is refused, since SetMode would lock an empty field. Rights are checked here
// too, so the rule holds for callers that have not tested them.
bool NewPrValueDlg(QWidget* owner, const QString& category) {
    if (category.isEmpty() || !HasAnyRight("10036", "J2,J3"))
        return false;
    return RunPrAdd(owner, false, category);
}

} // namespace masterdata
