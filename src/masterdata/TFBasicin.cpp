/*
 * Edits one named list of values as grid rows and stores it as a single comma-joined text.
 * LoadList splits the service's text into rows when the dialog is shown, AddRow and DeleteRow
 * change the rows on screen, and Save sends what Items collects from them. Nothing reaches the
 * service before Save. The links in column 1 also decide whether a row can be edited, so code that
 * creates or empties a row must write them.
 */
#include "TFBasicin.h"

#include "MasterDataCommon.h"
#include "core/cache/UCacheSync.h"
#include "core/dialogs/DialogGuard.h"
#include "core/gateway/UDataServer.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/UPublicFun.h"
#include "wire/Json.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace masterdata {

using namespace core;

namespace {

QString RowLinks() {
    return CenterLinks({Link(QStringLiteral("add"), QStringLiteral("add")),
                        Link(QStringLiteral("del"), QStringLiteral("del"))});
}

} // namespace

TFBasicin::TFBasicin(const QString& keyName, QWidget* parent) : TFBase(parent), qKeyName(keyName) {
    setObjectName(QStringLiteral("TFBasicin"));
    setWindowTitle(keyName + QStringLiteral("设置"));
    AHL_2->setText(windowTitle());
    resize(380, 480);
    AHL_Hint->hide();
    lbl_Title = new QLabel(keyName + QStringLiteral("设置"), APNL_2);
    lbl_Title->setObjectName(QStringLiteral("lbl_Title"));
    ASG_1 = NewListGrid(APNL_2, "ASG_1", 3);
    ASG_1->SetCell(1, 0, QStringLiteral("操作"));
    ASG_1->SetCell(2, 0, QStringLiteral("项目"));
    ASG_1->SetColWidth(0, 23);
    ASG_1->SetColWidth(1, 82);
    ASG_1->SetColWidth(2, 240);
    // A row without links is not editable, which applies to the blank row left when LoadList gets
    // no reply.
    ASG_1->SetEditableTest([this](int col, int row) {
        return col == 2 && row >= 1 && !ASG_1->Cell(1, row).isEmpty();
    });
    ASG_1->View()->setEditTriggers(QAbstractItemView::AllEditTriggers);
    ContentLayout()->addWidget(lbl_Title);
    ContentLayout()->addWidget(ASG_1, 1);
    ASG_1->SetAnchorHint([](int, int, const QString& href) {
        return href == QLatin1String("add") ? QStringLiteral("表末尾新增一行")
                                            : QStringLiteral("删除本行");
    });
    connect(ASG_1, &platform::QuilloGrid::anchorClicked, this,
            [this](int row, int, const QString& href) {
                if (href == QLatin1String("add"))
                    AddRow();
                else if (href == QLatin1String("del"))
                    DeleteRow(row);
            });
    OnGridKeys(ASG_1, [this](QKeyEvent* e) {
        const int row = ASG_1->CurrentRow();
        if (row < 1)
            return false;
        if (e->text() == QLatin1String("+") || e->text() == QLatin1String("=")) {
            // The key is consumed even when the current item is blank, so no second blank row is
            // started and the sign does not reach the grid.
            if (!ASG_1->Cell(2, row).trimmed().isEmpty())
                AddRow();
            return true;
        }
        if (e->text() == QLatin1String("-")) {
            DeleteRow(row);
            return true;
        }
        // Enter walks down the list: it opens the next item, and on a filled last row it moves to
        // the OK button. On a blank last row it stays put.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            if (row < ASG_1->LastDataRow())
                EditItem(row + 1);
            else if (!ASG_1->Cell(2, row).trimmed().isEmpty())
                btn1->setFocus();
            return true;
        }
        return false;
    });
}

void TFBasicin::EditItem(int row) {
    ASG_1->SetCurrentRow(row);
    // The view's model leaves out the heading, so grid row 1 is model row 0.
    const QModelIndex i = ASG_1->View()->model()->index(row - ASG_1->FirstDataRow(), 2);
    ASG_1->View()->setCurrentIndex(i);
    ASG_1->View()->setFocus();
    ASG_1->View()->edit(i);
}

void TFBasicin::RenumberRows() {
    // The number shown equals the grid row, so it has to be rewritten after each insertion or
    // removal.
    for (int r = ASG_1->FirstDataRow(); r <= ASG_1->LastDataRow(); ++r)
        ASG_1->SetCell(0, r, QString::number(r));
}

void TFBasicin::FormShow() {
    TFBase::FormShow();
    LoadList();
}

void TFBasicin::LoadList() {
    ASG_1->CloseEditor();
    // Shrinking to one data row before clearing drops the rows of an earlier load.
    ASG_1->SetRowCount(2);
    ASG_1->ClearNormalCells();
    std::string result;
    if (CallService("public_model/GetBasicInText", S(qKeyName), result, true, true)) {
        // Written before the loop so that an empty list still offers one editable row.
        ASG_1->SetCell(1, 1, RowLinks());
        int r = 1;
        for (const QString& item : Q(result).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            if (r > 1)
                ASG_1->SetRowCount(r + 1);
            ASG_1->SetCell(1, r, RowLinks());
            ASG_1->SetCell(2, r, item);
            ++r;
        }
    }
    RenumberRows();
    EditItem(ASG_1->LastDataRow());
}

void TFBasicin::AddRow() {
    int row = 1;
    // A list whose first item is blank reuses row 1 instead of growing. Otherwise the new row goes
    // below the last one.
    if (!ASG_1->Cell(2, 1).isEmpty()) {
        row = ASG_1->LastDataRow() + 1;
        ASG_1->SetRowCount(row + 1);
    }
    ASG_1->SetCell(1, row, RowLinks());
    RenumberRows();
    EditItem(row);
}

void TFBasicin::DeleteRow(int row) {
    if (row < 1 || row > ASG_1->LastDataRow())
        return;
    // The open editor is closed first so that the test below reads the cell and not a half-typed
    // value.
    ASG_1->CloseEditor();
    if (!ASG_1->Cell(2, row).isEmpty() && !ShowAskMess(this, QStringLiteral("确认要删除此行吗？")))
        return;
    // The last remaining row is emptied rather than removed, so there is still a row to type into
    // and its links stay.
    if (ASG_1->LastDataRow() == 1) {
        ASG_1->SetCell(2, 1, QString());
        ASG_1->SetCell(1, 1, RowLinks());
    } else {
        ASG_1->RemoveRows(row, 1);
    }
    RenumberRows();
    // The row that moved up takes the focus. After deleting the last of 5 rows, qMin(5, 4) selects
    // row 4.
    EditItem(qMin(row, ASG_1->LastDataRow()));
}

QStringList TFBasicin::Items() const {
    QStringList items;
    for (int r = ASG_1->FirstDataRow(); r <= ASG_1->LastDataRow(); ++r) {
        // Items are compared after cleaning and trimming, so "A" and " A " count as one, and the
        // first occurrence keeps its place in the order.
        const QString item = DropSpecialChars(ASG_1->Cell(2, r)).trimmed();
        if (!item.isEmpty() && !items.contains(item))
            items << item;
    }
    return items;
}

bool TFBasicin::Save() {
    // Commits the item still being typed, since Items reads the cells only.
    ASG_1->CloseEditor();
    Json body{{"KeyName", S(qKeyName)}, {"KeyValue", S(Items().join(QLatin1Char(',')))}};
    std::string result;
    if (!CallService("public_model/SetBasicIn", wire::DumpCompact(body), result, true, true))
        return false;
    SyncTables(QStringLiteral("1001"));
    isEdit = true;
    SetModalResult(mrOk);
    return true;
}

void TFBasicin::btn1Click() {
    TFBase::btn1Click();
    if (!btn1->isEnabled())
        return;
    const QString caption = SaveBtn(btn1);
    Save();
    // A successful Save ends the dialog through its modal result, so the button is restored only
    // while the dialog is still on screen.
    if (isVisible())
        HfSaveBtn(btn1, caption);
}

bool ShowBasicinDlg(QWidget* owner, const QString& keyName) {
    if (!HasAnyRight("10041", "J1,J2,J3,J4,J5"))
        return false;
    DialogGuard<TFBasicin> guard;
    if (guard.refused())
        return false;
    // The QPointer turns null if the dialog is destroyed while it is shown, which makes the later
    // delete harmless.
    QPointer<TFBasicin> dlg = new TFBasicin(keyName, owner);
    const bool ok = ShowDialog(owner, dlg);
    delete dlg.data();
    return ok;
}

} // namespace masterdata
