/*
 * Lists the warehouses in a grid whose links add, edit, delete, lock and unlock them, and edits a
 * single warehouse in a second dialog. A click arrives in AnchorClick with the link's name, where
 * the right is checked before anything is opened or sent. After an add or edit the cached tables
 * are synchronised and the list is read again. Delete and lock fill the grid straight from the
 * service's answer and leave the cache until refresh or close. qChanged remembers that something
 * succeeded and becomes the result of ShowDepotDlg.
 */
#include "TFDepot.h"

#include "MasterDataCommon.h"
#include "core/cache/UCacheSync.h"
#include "core/dialogs/DialogGuard.h"
#include "core/gateway/UDataServer.h"
#include "core/util/MessageSink.h"
#include "core/util/Rights.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "wire/Json.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>

namespace masterdata {

using namespace core;

namespace {

// Set only while ShowDepotDlg runs its dialog. RunDepotEditor then uses the list as parent,
// whatever owner it was given.
TFDepot* g_depotList = nullptr;

QLineEdit* LabelledEdit(QFormLayout* form, QWidget* parent, const char* name,
                        const QString& label) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    // The caption is stored on the edit as well, so code that is handed only the edit can still
    // read it.
    e->setProperty("labelText", label);
    auto* l = new QLabel(label, parent);
    l->setBuddy(e);
    form->addRow(l, e);
    return e;
}

} // namespace

TFDepot::TFDepot(QWidget* parent) : TFBase(parent) {
    btn3 = SetUpListDialog(this, "TFDepot", QStringLiteral("仓库设置"), 860, 520, "btn3");
    ASG_Tp = NewListGrid(APNL_2, "ASG_Tp", cCount);
    // The eight headings cover cNo to cValid by position. The columns after that carry data for
    // AnchorClick and get no heading.
    const char* heads[] = {"", "操作", "仓库名称", "联系电话", "地址", "状态", "说明", "库存有效"};
    for (int c = 0; c < 8; ++c)
        ASG_Tp->SetCell(c, 0, QString::fromUtf8(heads[c]));
    // Covers cNo to cState, 590 in total. cNote gets its width in SizeColumns.
    const int widths[] = {30, 80, 140, 110, 180, 50};
    for (int c = 0; c < 6; ++c)
        ASG_Tp->SetColWidth(c, widths[c]);
    ContentLayout()->addWidget(ASG_Tp, 1);
    connect(ASG_Tp, &platform::QuilloGrid::anchorClicked, this,
            [this](int row, int, const QString& href) { AnchorClick(row, href); });
    ASG_Tp->SetAnchorHint([this](int row, int, const QString& href) -> QString {
        const QString name = QLatin1Char('"') + ASG_Tp->Cell(cName, row) + QLatin1Char('"');
        if (href == QLatin1String("add"))
            return QStringLiteral("新增一个仓库");
        if (href == QLatin1String("del"))
            return QStringLiteral("删除") + name + QStringLiteral("仓库");
        if (href == QLatin1String("edt"))
            return QStringLiteral("修改") + name + QStringLiteral("仓库");
        // The link shows the present state and the hint tells what a click does: "lock" stands on
        // a locked warehouse, so its hint offers enabling. "ulck" falls through to the last
        // return.
        if (href == QLatin1String("lock"))
            return QStringLiteral("启用") + name + QStringLiteral("仓库");
        return QStringLiteral("锁定禁用") + name + QStringLiteral("仓库");
    });
    // Keys end in the same AnchorClick as the links, so rights and questions apply to them too.
    OnGridAddDeleteKeys(ASG_Tp, [this](int row, const QString& href) { AnchorClick(row, href); });
    connect(btn3, &QToolButton::clicked, this, [this] {
        // Deletions and locks so far showed the service's answer; the cache catches up first so
        // that the list does not fall back to what it held before them.
        if (qChanged)
            SyncTables(QStringLiteral("1005"));
        ReadDepots();
        SetTipText(QStringLiteral("刷新成功！"), true);
    });
}

// Hides cValid and everything after it, then gives the width left over to cNote. With a grid 864
// wide and the starting widths, avail is 860 and cNote gets 860 - 590 = 270, or 253 once there are
// more than 18 rows. If the other columns already fill the grid, cNote keeps its width.
void TFDepot::SizeColumns() {
    for (int c = cValid; c < cCount; ++c)
        ASG_Tp->SetColHidden(c, true);
    int used = 0;
    for (int c = 0; c <= cState; ++c)
        used += ASG_Tp->ColWidth(c);
    const int avail = ASG_Tp->width() - 4;
    if (used < avail)
        ASG_Tp->SetColWidth(cNote, avail - used - (ASG_Tp->RowCount() > 18 ? 17 : 0));
}

void TFDepot::resizeEvent(QResizeEvent* e) {
    TFBase::resizeEvent(e);
    SizeColumns();
}

void TFDepot::FormShow() {
    TFBase::FormShow();
    SizeColumns();
    ReadDepots();
}

// A failed call leaves the rows on screen as they were.
void TFDepot::ReadDepots() {
    std::string result;
    if (CallService("Cmmdt_model/GetDepotTable", std::string(), result, true, true))
        FillGrid(result);
}

// Rebuilds the grid from a JSON array: headings in row 0, one row per warehouse, then a row with
// just the add link. Three warehouses give five rows, with the add link in row 4. An empty array
// still gives the add row, in row 1, while an answer that is no array leaves one blank row without
// links.
void TFDepot::FillGrid(const std::string& answer) {
    const Json rows = ParseReply(answer);
    ASG_Tp->BeginUpdate();
    // The add row of the previous fill is merged. It must be split first, or a longer list would
    // put a warehouse into the merged cells.
    ASG_Tp->SplitAllCells();
    ASG_Tp->SetRowCount(2);
    ASG_Tp->ClearNormalCells();
    if (rows.is_array()) {
        ASG_Tp->SetRowCount(int(rows.size()) + 2);
        int r = 1;
        for (const Json& d : rows) {
            ASG_Tp->SetCell(cNo, r, QString::number(r));
            ASG_Tp->SetCell(cAct, r,
                            CenterLinks({Link(QStringLiteral("add"), QStringLiteral("addx")),
                                         Link(QStringLiteral("edt"), QStringLiteral("edtx")),
                                         Link(QStringLiteral("del"), QStringLiteral("delx"))}));
            ASG_Tp->SetCell(cName, r, JField(d, "d_dname"));
            ASG_Tp->SetCell(cTel, r, JField(d, "d_dtel"));
            ASG_Tp->SetCell(cAddr, r, JField(d, "d_dadd"));
            // State "1" means locked and gets the "lock" link; any other value gets "ulck".
            const bool locked = JField(d, "d_dstate") == QLatin1String("1");
            ASG_Tp->SetCell(
                cState, r,
                CenterLinks({locked ? Link(QStringLiteral("lock"), QStringLiteral("lockx"))
                                    : Link(QStringLiteral("ulck"), QStringLiteral("ulckx"))}));
            ASG_Tp->SetCell(cNote, r, JField(d, "d_node"));
            // The ID and the type are read back by AnchorClick, so they are kept as the service
            // sent them.
            ASG_Tp->SetCell(cId, r, JField(d, "d_ID"));
            ASG_Tp->SetCell(cDState, r, JField(d, "d_dstate"));
            ASG_Tp->SetCell(cType, r, JField(d, "d_type"));
            ++r;
        }
        // r now stands one past the last warehouse. This row gets no ID, which is how AnchorClick
        // tells it from a warehouse.
        ASG_Tp->SetCell(cAct, r,
                        CenterLinks({Link(QStringLiteral("add"), QStringLiteral("add"),
                                          QStringLiteral("新增仓库"))}));
        // Spans cAct to cNote, 6 - 1 + 1 = 6 columns.
        ASG_Tp->MergeCells(cAct, r, cNote - cAct + 1, 1);
    }
    ASG_Tp->EndUpdate();
    SizeColumns();
}

void TFDepot::AnchorClick(int row, const QString& href) {
    // Copied before any branch runs, because a refill rewrites the cells.
    const QString id = ASG_Tp->Cell(cId, row);
    const QString name = ASG_Tp->Cell(cName, row);
    if (href == QLatin1String("add")) {
        // Adding needs no ID and so works from the last row too. The other branches stop when the
        // ID is empty.
        if (!HasAnyRight("10038", "J2"))
            return;
        if (NewDepotDlg(this)) {
            // The sync has to come before the read, or the list could show the state before the
            // save.
            SyncTables(QStringLiteral("1005"));
            ReadDepots();
            qChanged = isEdit = true;
        }
    } else if (href == QLatin1String("edt")) {
        if (!HasAnyRight("10038", "J3") || id.isEmpty())
            return;
        if (EditDepotDlg(this, id, name, ASG_Tp->Cell(cAddr, row), ASG_Tp->Cell(cTel, row),
                         ASG_Tp->Cell(cNote, row), ASG_Tp->Cell(cType, row))) {
            // A rename reaches the commodities that name it as their default warehouse.
            SyncTables(QStringLiteral("1005,1002"));
            ReadDepots();
            qChanged = isEdit = true;
        }
    } else if (href == QLatin1String("del")) {
        if (!HasAnyRight("10038", "J4") || id.isEmpty())
            return;
        if (!ShowAskMess(this,
                         QStringLiteral("确定要删除仓库\"") + name + QStringLiteral("\"吗？")))
            return;
        Json body{{"dpNM", S(name)}, {"dpID", S(id)}};
        std::string result;
        if (CallService("Cmmdt_model/delDepotR", wire::DumpCompact(body), result, true, true)) {
            SetTipText(name + QStringLiteral("已成功删除！"), true);
            // The answer to a deletion is the remaining list, so no second read is needed.
            FillGrid(result);
            qChanged = isEdit = true;
        }
    } else if (href == QLatin1String("lock") || href == QLatin1String("ulck")) {
        if (!HasAnyRight("10038", "J3,J4") || id.isEmpty())
            return;
        if (!ShowAskMess(this, QStringLiteral("确定要改变仓库的锁定状态吗？")))
            return;
        Json body{
            {"dpLk", href == QLatin1String("lock") ? 0 : 1}, {"dpID", S(id)}, {"dpNm", S(name)}};
        std::string result;
        if (CallService("Cmmdt_model/endiDepot", wire::DumpCompact(body), result, true, true)) {
            FillGrid(result);
            qChanged = isEdit = true;
        }
    }
}

void TFDepot::btn2Click() {
    TFBase::btn2Click();
    // Closing counts as OK once anything was changed, since each change has already been saved by
    // then.
    isEdit = qChanged;
    SetModalResult(qChanged ? mrOk : mrClose);
}

void TFDepot::FormClose() {
    // The list showed the service's answers; the cache follows now.
    if (qChanged)
        SyncTables(QStringLiteral("1005"));
    TFBase::FormClose();
}

TFDepotEdit::TFDepotEdit(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFDepotEdit"));
    resize(460, 330);
    AHL_Hint->setText(QStringLiteral(
        "可以将一些返修、残次品、待返厂的单独建立一个仓库，并设成不参与库存核算..."));
    auto* box = new QWidget(APNL_2);
    auto* form = new QFormLayout(box);
    AEDT_Name = LabelledEdit(form, box, "AEDT_Name", QStringLiteral("*仓库名称："));
    AEDT_Tel = LabelledEdit(form, box, "AEDT_Tel", QStringLiteral("仓库电话："));
    AEDT_Add = LabelledEdit(form, box, "AEDT_Add", QStringLiteral("仓库地址："));
    AEDT_Node = LabelledEdit(form, box, "AEDT_Node", QStringLiteral("仓库备注："));
    ACBB_Type = new QComboBox(box);
    ACBB_Type->setObjectName(QStringLiteral("ACBB_Type"));
    ACBB_Type->addItems({QStringLiteral("参与库存核算"), QStringLiteral("不参与核算")});
    ACBB_Type->hide(); // kept as handed in: not offered for editing
    ContentLayout()->addWidget(box, 1);
    connect(AEDT_Node, &QLineEdit::returnPressed, this, [this] { btn1Click(); });
}

void TFDepotEdit::FormShow() {
    TFBase::FormShow();
    setWindowTitle(qIsNew ? QStringLiteral("新建库房") : QStringLiteral("库房信息修改"));
    AHL_2->setText(windowTitle());
    // Any type other than 1 selects the first entry. The box is hidden, yet SaveDepot sends its
    // position, so this is what carries the type through an edit.
    ACBB_Type->setCurrentIndex(qType == 1 ? 1 : 0);
    AEDT_Name->setFocus();
}

// Saves a new or an existing warehouse through the same service call. The modal result is set only
// on success, so a rejected input or a failed call keeps the dialog open with the typed text.
bool TFDepotEdit::SaveDepot() {
    // Written back first, so that the check below judges the cleaned name and the user sees it.
    // CheckEditInput returns true when the input is not acceptable.
    AEDT_Name->setText(DropSpecialChars(AEDT_Name->text()));
    if (CheckEditInput(this, AEDT_Name))
        return false;
    // A new warehouse is sent with ID 0, an edited one with its own.
    Json body{{"d_ID", TextToInt(qID)},
              {"d_dname", S(AEDT_Name->text().trimmed())},
              {"d_dtel", S(DropSpecialChars(AEDT_Tel->text()))},
              {"d_dadd", S(DropSpecialChars(AEDT_Add->text()))},
              {"d_node", S(DropSpecialChars(AEDT_Node->text()))},
              {"d_type", ACBB_Type->currentIndex()}};
    std::string result;
    if (!CallService("Cmmdt_model/addDepot", wire::DumpCompact(body), result, true, true))
        return false;
    isEdit = true;
    SetModalResult(mrOk);
    return true;
}

void TFDepotEdit::btn1Click() {
    TFBase::btn1Click();
    // Enter in AEDT_Node calls this directly, not through the button, so the disabled state has to
    // be tested here.
    if (!btn1->isEnabled())
        return;
    const QString caption = SaveBtn(btn1);
    SaveDepot();
    // Runs whether or not the save worked, so the button can be used for another try.
    HfSaveBtn(btn1, caption);
}

void TFDepotEdit::btn2Click() {
    TFBase::btn2Click();
    SetModalResult(mrClose);
}

bool ShowDepotDlg(QWidget* owner) {
    if (!HasAnyRight("10038", "J2,J3,J4,J5"))
        return false;
    DialogGuard<TFDepot> guard;
    if (guard.refused())
        return false;
    QPointer<TFDepot> dlg = new TFDepot(owner);
    g_depotList = dlg;
    ShowDialog(owner, dlg);
    // Tells whether data changed, not how the dialog was closed. It is read before the delete and
    // is false if the dialog is already gone.
    const bool changed = dlg && dlg->qChanged;
    // Cleared before the delete, so that no later editor takes a dead list as its parent.
    g_depotList = nullptr;
    delete dlg.data();
    return changed;
}

namespace {

// All texts share one type, so the compiler will not notice a swap: address comes before tel here,
// while the form shows tel first.
bool RunDepotEditor(QWidget* owner, bool isNew, const QString& id, const QString& name,
                    const QString& address, const QString& tel, const QString& note,
                    const QString& type) {
    DialogGuard<TFDepotEdit> guard;
    if (guard.refused())
        return false;
    QWidget* host = g_depotList ? static_cast<QWidget*>(g_depotList) : owner;
    QPointer<TFDepotEdit> dlg = new TFDepotEdit(host);
    // Everything is handed over before ShowDialog, because FormShow takes the title from qIsNew
    // and the box position from qType.
    dlg->qIsNew = isNew;
    dlg->qID = id;
    dlg->AEDT_Name->setText(name);
    dlg->AEDT_Add->setText(address);
    dlg->AEDT_Tel->setText(tel);
    dlg->AEDT_Node->setText(note);
    dlg->qType = TextToInt(type);
    const bool ok = ShowDialog(host, dlg);
    delete dlg.data();
    return ok;
}

} // namespace

bool NewDepotDlg(QWidget* owner) {
    if (!HasAnyRight("10038", "J2"))
        return false;
    return RunDepotEditor(owner, true, QStringLiteral("0"), {}, {}, {}, {}, QStringLiteral("0"));
}

bool EditDepotDlg(QWidget* owner, const QString& id, const QString& name, const QString& address,
                  const QString& tel, const QString& note, const QString& type) {
    if (!HasAnyRight("10038", "J3"))
        return false;
    return RunDepotEditor(owner, false, id, name, address, tel, note, type);
}

} // namespace masterdata
