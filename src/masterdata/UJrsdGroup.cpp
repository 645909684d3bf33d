/*
 * Lists the permission groups in a grid and starts adding, editing and deleting from links in its
 * cells. ReadGroupList loads the groups and keeps each one's rights and ID in two hidden columns.
 * AnchorClick checks the right for the link, then passes those cells to the group editor or sends
 * the ID for deletion, and reads the list again after a change. Each change is stored at once, so
 * the dialog's own buttons merely set how it closed.
 */
#include "UJrsdGroup.h"

#include "UJrsdGroupE.h"
#include "core/cache/UCacheSync.h"
#include "core/dialogs/DialogGuard.h"
#include "core/dialogs/TFShowDlg.h"
#include "core/gateway/UDataServer.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/UColumnDef.h"
#include "core/util/UJsonFun.h"
#include "platform/QuilloGrid.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace masterdata {

TFJrsdGroup::TFJrsdGroup(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFJrsdGroup"));
    setWindowTitle(QStringLiteral("权限组"));
    AHL_2->setText(QStringLiteral("权限组"));
    resize(640, 460);
    ASG_1 = new platform::QuilloGrid(APNL_2);
    ASG_1->setObjectName(QStringLiteral("ASG_1"));
    // Columns 4 and 5 have no heading because SizeColumns hides them; they carry the rights text
    // and the group ID for AnchorClick.
    ASG_1->SetColCount(6);
    ASG_1->SetFixedRows(1);
    ASG_1->SetRowCount(2);
    const QStringList heads = {"", "操作", "名称", "说明", "", ""};
    for (int c = 0; c < 6; ++c)
        ASG_1->SetCell(c, 0, heads[c]);
    ContentLayout()->addWidget(ASG_1, 1);
    connect(ASG_1, &platform::QuilloGrid::anchorClicked, this, &TFJrsdGroup::AnchorClick);
}

void TFJrsdGroup::FormShow() {
    TFBase::FormShow();
    SizeColumns();
    ReadGroupList();
}

void TFJrsdGroup::SizeColumns() {
    ASG_1->SetColWidth(0, 35);
    ASG_1->SetColWidth(1, 80);
    ASG_1->SetColWidth(2, 160);
    ASG_1->SetColWidth(4, 0);
    ASG_1->SetColHidden(4, true);
    ASG_1->SetColWidth(5, 0);
    ASG_1->SetColHidden(5, true);
    // Column 3 takes the rest of the width, at least 60: a grid 640 wide gives 640 - 275 - 1 =
    // 364. Above 18 rows, 18 is kept back for the scroll bar.
    const int d = ASG_1->RowCount() > 18 ? 18 : 1;
    ASG_1->SetColWidth(3, std::max(60, ASG_1->width() - 35 - 80 - 160 - d));
}

// Cuts the grid back to the heading and one blank row, then grows it as groups arrive. Three
// groups fill rows 1 to 3 and the add row becomes row 4. If the call or the parsing fails, the
// blank row stays and there is no add row.
void TFJrsdGroup::ReadGroupList() {
    ASG_1->BeginUpdate();
    ASG_1->SplitAllCells();
    ASG_1->SetRowCount(2);
    for (int c = 0; c < 6; ++c)
        ASG_1->SetCell(c, 1, QString());
    std::string answer;
    core::Json rows;
    if (core::CallService("user_mode/getJrsdGropList", "", answer, true, true) &&
        core::ParseJsonArray(QString::fromStdString(answer), rows)) {
        int row = 1;
        for (const core::Json& g : rows) {
            // Row 1 exists already, so the first group needs no insertion.
            if (row >= ASG_1->RowCount())
                ASG_1->InsertRows(ASG_1->RowCount(), 1);
            ASG_1->SetCell(0, row, QString::number(row));
            ASG_1->SetCell(
                1, row,
                SetPAlg(GetHtmlBtn(core::htEdit) + QStringLiteral(" ") + GetHtmlBtn(core::htDel)));
            ASG_1->SetCell(2, row, core::JsonMemberText(g, QStringLiteral("UG_Name")));
            ASG_1->SetCell(3, row, core::JsonMemberText(g, QStringLiteral("UG_Node")));
            ASG_1->SetCell(4, row, core::JsonMemberText(g, QStringLiteral("UG_List")));
            ASG_1->SetCell(5, row, core::JsonMemberText(g, QStringLiteral("UG_ID")));
            ++row;
        }
        if (!rows.empty() || row == 1) {
            // The empty list keeps its one empty row; the add row follows it.
            const int addRow = rows.empty() ? 2 : row;
            ASG_1->InsertRows(ASG_1->RowCount(), 1);
            ASG_1->SetCell(1, addRow, SetPAlg(QStringLiteral("<A href=\"add\">新增权限组</A>")));
            ASG_1->MergeCells(1, addRow, 3, 1);
        }
    }
    // Outside the condition, so BeginUpdate is matched after a failed call too.
    ASG_1->EndUpdate();
}

void TFJrsdGroup::AnchorClick(int row, int, const QString& href) {
    if (href == QLatin1String("add")) {
        if (!core::HasAnyRight("10048", "J2"))
            return;
        // An empty request leaves the editor blank for a new group. The editor syncs the tables
        // itself when it saves, so only the list is read again here.
        if (ShowJrsdGroupEDlg(this, QString()))
            ReadGroupList();
    } else if (href == QLatin1String("edt")) {
        if (!core::HasAnyRight("10048", "J3"))
            return;
        // The editor is filled from the cells, without another service call. The rights stay JSON
        // text inside the request, so SetGridData has to parse twice.
        const core::Json req = {{"ID", ASG_1->Cell(5, row).toStdString()},
                                {"data", ASG_1->Cell(4, row).toStdString()},
                                {"name", ASG_1->Cell(2, row).toStdString()},
                                {"node", ASG_1->Cell(3, row).toStdString()}};
        if (ShowJrsdGroupEDlg(this, QString::fromStdString(req.dump())))
            ReadGroupList();
    } else if (href == QLatin1String("del")) {
        if (!core::HasAnyRight("10048", "J4"))
            return;
        const QString id = ASG_1->Cell(5, row);
        // A row without an ID, such as the blank one, is left before the question is asked.
        if (id.isEmpty() || !core::ShowAskMess(this, QStringLiteral("确定要删除本权限组吗！")))
            return;
        std::string answer;
        if (!core::CallService("user_mode/DeleteJrsdGrop", id.toStdString(), answer, true, true))
            return;
        core::SyncTables(QStringLiteral("1044"));
        ReadGroupList();
    }
}

// Both buttons only report a result: OK saves nothing more, and closing undoes no group that was
// already changed.
void TFJrsdGroup::btn1Click() {
    TFBase::btn1Click();
    isEdit = true;
    SetModalResult(core::mrOk);
}

void TFJrsdGroup::btn2Click() {
    TFBase::btn2Click();
    isEdit = false;
    SetModalResult(core::mrClose);
}

// Any one of the three rights opens the list; each link then asks for its own. The dialog has no
// parent, so it is deleted here after it closes, and QPointer covers the case that it is gone by
// then.
bool ShowJrsdGroupDlg(QWidget* owner) {
    if (!core::HasAnyRight("10048", "J2,J3,J4"))
        return false;
    core::DialogGuard<TFJrsdGroup> guard;
    if (guard.refused())
        return false;
    QPointer<TFJrsdGroup> dlg = new TFJrsdGroup(nullptr);
    const bool ok = core::ShowDialog(owner, dlg);
    delete dlg.data();
    return ok;
}

} // namespace masterdata
