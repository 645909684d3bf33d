/*
 * Edits one permission group: its name, its note and a grid of functions with up to seven tick
 * boxes each. The constructor loads the function list, so the rows exist before SetGridData ticks
 * them from a stored group. CellChanged carries a click on to the summary boxes in row 0 and
 * column 2, and GetGroupData turns the ticks into the record SaveGroup sends. Code that changes
 * cells sets updating_ first, because each change raises itemChanged and would otherwise enter
 * CellChanged again.
 */
#include "UJrsdGroupE.h"

#include "core/cache/UCacheSync.h"
#include "core/dialogs/DialogGuard.h"
#include "core/dialogs/TFShowDlg.h"
#include "core/gateway/UDataServer.h"
#include "core/login/TUserConfig.h"
#include "core/util/Rights.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"

#include <QEvent>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>

namespace masterdata {

namespace {

const QColor kGrey(0x80, 0x80, 0x80); // 8421504
const QColor kBlue(0, 0, 255);
constexpr int kCols = 12;

// A plain cell: no box until one is given (a new item would be checkable by default).
QTableWidgetItem* PlainItem() {
    auto* it = new QTableWidgetItem;
    // Having no checkable flag is also how Ticked, SetBox and CellChanged recognise a cell without
    // a box.
    it->setFlags(Qt::ItemIsEnabled);
    return it;
}

} // namespace

TFJrsdGroupE::TFJrsdGroupE(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFJrsdGroupE"));
    setWindowTitle(QStringLiteral("权限组设置"));
    AHL_2->setText(QStringLiteral("权限组设置"));
    resize(900, 640);
    // Must be set before ReadTmpList, which decides by it whether the fifth right gets a box.
    qIsAuditing = core::UserConfig.isAuditing;
    auto* form = new QFormLayout;
    AEDT_Name = new QLineEdit(APNL_2);
    AEDT_Name->setObjectName(QStringLiteral("AEDT_Name"));
    AEDT_Name->setMaxLength(50);
    AEDT_Node = new QLineEdit(APNL_2);
    AEDT_Node->setObjectName(QStringLiteral("AEDT_Node"));
    AEDT_Node->setMaxLength(50);
    auto* nameLabel = new QLabel(QStringLiteral("*组名"), APNL_2);
    nameLabel->setBuddy(AEDT_Name);
    auto* nodeLabel = new QLabel(QStringLiteral("说明"), APNL_2);
    nodeLabel->setBuddy(AEDT_Node);
    form->addRow(nameLabel, AEDT_Name);
    form->addRow(nodeLabel, AEDT_Node);
    ContentLayout()->addLayout(form);
    ASG_1 = new QTableWidget(APNL_2);
    ASG_1->setObjectName(QStringLiteral("ASG_1"));
    ASG_1->setColumnCount(kCols);
    ASG_1->horizontalHeader()->setVisible(false);
    ASG_1->verticalHeader()->setVisible(false);
    ASG_1->setSelectionMode(QAbstractItemView::NoSelection);
    ASG_1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ContentLayout()->addWidget(ASG_1, 1);
    // Connected before the grid is filled; updating_ keeps the filling from being taken for
    // clicks.
    connect(ASG_1, &QTableWidget::itemChanged, this, &TFJrsdGroupE::CellChanged);
    ASG_1->installEventFilter(this);
    ReadTmpList();
}

// True for a full tick alone: a grey box, a cell without a box and a missing cell all give false.
// Callers add the result up as 0 or 1.
bool TFJrsdGroupE::Ticked(int row, int col) const {
    const QTableWidgetItem* it = ASG_1->item(row, col);
    return it && (it->flags() & Qt::ItemIsUserCheckable) && it->checkState() == Qt::Checked;
}

// Cells without a box are passed over, so callers can run through all seven right columns without
// testing each function.
void TFJrsdGroupE::SetBox(int row, int col, Qt::CheckState state) {
    QTableWidgetItem* it = ASG_1->item(row, col);
    if (it && (it->flags() & Qt::ItemIsUserCheckable))
        it->setCheckState(state);
    Recolor(row, col);
}

// Ticked rights turn blue; the heading boxes and the summary boxes in column 2 stay grey in any
// state. Setting the colour raises itemChanged too, so updating_ must be on here as well.
void TFJrsdGroupE::Recolor(int row, int col) {
    QTableWidgetItem* it = ASG_1->item(row, col);
    if (!it || col < 2)
        return;
    const bool twoState = col >= kFirstRight && col < kFirstRight + 7 && row > 0;
    it->setForeground(twoState && Ticked(row, col) ? kBlue : kGrey);
}

// Builds the grid from the service: row 0 is the heading and each function takes one row below it.
// If the call fails, one row without boxes or code remains, which GetGroupData skips.
void TFJrsdGroupE::ReadTmpList() {
    updating_ = true;
    ASG_1->clearSpans();
    ASG_1->setRowCount(2);
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < kCols; ++c)
            ASG_1->setItem(r, c, PlainItem());
    static const QStringList kHeads = {"", "模块", "功能"};
    for (int c = 0; c < 3; ++c)
        ASG_1->item(0, c)->setText(kHeads[c]);
    std::string answer;
    core::Json rows;
    if (core::CallService("user_mode/getJrsdGropTmpList", "", answer, true, true) &&
        core::ParseJsonArray(QString::fromStdString(answer), rows)) {
        ASG_1->setRowCount(std::max<int>(2, int(rows.size()) + 1));
        int row = 1;
        for (const core::Json& e : rows) {
            for (int c = 0; c < kCols; ++c)
                if (!ASG_1->item(row, c))
                    ASG_1->setItem(row, c, PlainItem());
            ASG_1->item(row, 0)->setText(QString::number(row));
            ASG_1->item(row, 1)->setText(core::JsonMemberText(e, QStringLiteral("re_Type")));
            QTableWidgetItem* fn = ASG_1->item(row, 2);
            fn->setText(core::JsonMemberText(e, QStringLiteral("re_name")));
            // Column 2 sums up its row, so its box needs the third, grey state; the boxes for
            // single rights have two.
            fn->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
            fn->setCheckState(Qt::Unchecked);
            QStringList labels;
            core::SplitText(core::JsonMemberText(e, QStringLiteral("re_Jrsd")), QLatin1Char(','),
                            labels);
            // The position of a label in the list decides its column, and from there its key: the
            // first label belongs to J1, the seventh to J7. Further labels are ignored.
            for (int k = 0; k < labels.size() && k < 7; ++k) {
                // Without the audit workflow this cell gets no box, so it can't be ticked and
                // counts as off.
                if (k == 4 && !qIsAuditing)
                    continue;
                QTableWidgetItem* it = ASG_1->item(row, k + kFirstRight);
                it->setText(labels[k]);
                // An empty label means the function lacks this right, so the cell stays without a
                // box.
                if (!labels[k].isEmpty()) {
                    it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                    it->setCheckState(Qt::Unchecked);
                }
            }
            ASG_1->item(row, kCodeCol)->setText(core::JsonMemberText(e, QStringLiteral("re_code")));
            for (int c = 2; c < kCols; ++c)
                Recolor(row, c);
            ++row;
        }
        // The heading boxes tick a whole column, and the one in column 2 ticks the whole grid.
        for (int c = 2; c < kFirstRight + 7; ++c) {
            QTableWidgetItem* it = ASG_1->item(0, c);
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsUserTristate);
            it->setCheckState(Qt::Unchecked);
            Recolor(0, c);
        }
        // Runs after all rows are filled, since it compares the module names of neighbouring rows.
        MergeSameCells();
    }
    for (int r = 0; r < ASG_1->rowCount(); ++r)
        for (int c = 0; c < kCols; ++c)
            if (QTableWidgetItem* it = ASG_1->item(r, c)) {
                it->setTextAlignment(
                    Qt::AlignVCenter |
                    (c >= kFirstRight && r > 0 ? Qt::AlignLeft : Qt::AlignHCenter));
            }
    SizeColumns();
    updating_ = false;
}

// Joins neighbouring rows of the same module into one tall cell. The loop runs one row past the
// end so that the last run is closed too. With A, A, A, B in rows 1 to 4, r = 4 spans rows 1 to 3,
// and r = 5 closes B, which needs no span.
void TFJrsdGroupE::MergeSameCells() {
    const int last = ASG_1->rowCount() - 1;
    int start = 1;
    for (int r = 2; r <= last + 1; ++r) {
        const bool same = r <= last && ASG_1->item(r, 1) && ASG_1->item(start, 1) &&
                          ASG_1->item(r, 1)->text() == ASG_1->item(start, 1)->text();
        if (same)
            continue;
        if (r - start >= 2)
            ASG_1->setSpan(start, 1, r - start, 1);
        start = r;
    }
}

void TFJrsdGroupE::SizeColumns() {
    ASG_1->setColumnWidth(0, 35);
    ASG_1->setColumnWidth(1, 100);
    ASG_1->setColumnWidth(2, 160);
    const int d = ASG_1->rowCount() > 18 ? 20 : 1;
    // The seven right columns share the rest equally: a grid 900 wide with few rows leaves 900 -
    // 300 = 600, so 85 each. Below 40 they stop shrinking.
    const int w = std::max(40, (ASG_1->width() - 4 - 35 - 100 - 160 - d) / 7);
    for (int c = kFirstRight; c < kFirstRight + 7; ++c)
        ASG_1->setColumnWidth(c, w);
    ASG_1->setColumnHidden(kCodeCol, true);
    // Without the audit workflow the spare column takes the audit column's place.
    ASG_1->setColumnWidth(kFirstRight + 4, qIsAuditing ? w : 0);
    ASG_1->setColumnHidden(kFirstRight + 4, !qIsAuditing);
    ASG_1->setColumnWidth(11, qIsAuditing ? 0 : w);
    ASG_1->setColumnHidden(11, qIsAuditing);
}

bool TFJrsdGroupE::eventFilter(QObject* watched, QEvent* event) {
    // The right columns share what the grid's width leaves.
    if (watched == ASG_1 && event->type() == QEvent::Resize)
        SizeColumns();
    return TFBase::eventFilter(watched, event);
}

// Sets the box in column 2 from the row's seven rights: seven ticks give a full tick, one to six
// give grey and none clears it.
void TFJrsdGroupE::UpdateRowCheck(int row) {
    int ticked = 0;
    for (int c = kFirstRight; c < kFirstRight + 7; ++c)
        ticked += Ticked(row, c);
    SetBox(row, 2, ticked == 7 ? Qt::Checked : ticked > 0 ? Qt::PartiallyChecked : Qt::Unchecked);
}

// The same for a column's heading box, measured against all function rows: with 10 rows, 10 ticks
// are full and 4 are grey. The test for rows > 0 keeps a grid without functions from counting as
// full.
void TFJrsdGroupE::UpdateColCheck(int col) {
    int ticked = 0;
    const int rows = ASG_1->rowCount() - 1;
    for (int r = 1; r <= rows; ++r)
        ticked += Ticked(r, col);
    SetBox(0, col,
           rows > 0 && ticked == rows ? Qt::Checked
           : ticked > 0               ? Qt::PartiallyChecked
                                      : Qt::Unchecked);
}

// Spreads a click through the grid. A box in row 0 sets its column, one in column 2 sets its row,
// and the corner where they meet sets everything. A single right only has the summaries of its row
// and column counted again.
void TFJrsdGroupE::CellChanged(QTableWidgetItem* item) {
    if (updating_ || !item || !(item->flags() & Qt::ItemIsUserCheckable))
        return;
    // The changes made below raise itemChanged again; this flag makes those calls return at once,
    // and it has to be cleared at the end or later clicks would be ignored.
    updating_ = true;
    const int row = item->row(), col = item->column();
    // A tri-state box that is ticked or grey after the click counts as ticked.
    const Qt::CheckState state = item->checkState() == Qt::Unchecked ? Qt::Unchecked : Qt::Checked;
    const int last = ASG_1->rowCount() - 1;
    if (row == 0 && col == 2) {
        SetBox(0, 2, state);
        for (int c = kFirstRight; c < kFirstRight + 7; ++c) {
            SetBox(0, c, state);
            for (int r = 1; r <= last; ++r)
                SetBox(r, c, state);
        }
        for (int r = 1; r <= last; ++r)
            SetBox(r, 2, state);
    } else if (row == 0) {
        SetBox(0, col, state);
        for (int r = 1; r <= last; ++r) {
            SetBox(r, col, state);
            UpdateRowCheck(r);
        }
    } else if (col == 2) {
        SetBox(row, 2, state);
        for (int c = kFirstRight; c < kFirstRight + 7; ++c)
            SetBox(row, c, state);
        // Counted after the seven boxes are set, so the summary shows the ticks the row really
        // holds.
        UpdateRowCheck(row);
        for (int c = kFirstRight; c < kFirstRight + 7; ++c)
            UpdateColCheck(c);
    } else {
        Recolor(row, col);
        UpdateRowCheck(row);
        UpdateColCheck(col);
    }
    updating_ = false;
}

// Fills the form from the list's request, which holds ID, name, node and, in data, the rights as
// JSON text. A request that is no JSON object, such as the empty one for a new group, leaves the
// form blank and qGroupID empty. If data can't be read, the name, note and ID stand but no box is
// ticked.
void TFJrsdGroupE::SetGridData(const QString& request) {
    core::Json req;
    if (!core::ParseJsonText(request, req) || !req.is_object())
        return;
    AEDT_Name->setText(core::JsonMemberText(req, QStringLiteral("name")));
    AEDT_Node->setText(core::JsonMemberText(req, QStringLiteral("node")));
    qGroupID = core::JsonMemberText(req, QStringLiteral("ID"));
    core::Json rights;
    if (!core::ParseJsonArray(core::JsonMemberText(req, QStringLiteral("data")), rights))
        return;
    updating_ = true;
    for (const core::Json& e : rights) {
        const QString code = core::JsonMemberText(e, QStringLiteral("ReCode"));
        for (int r = 1; r < ASG_1->rowCount(); ++r) {
            // Rights are matched by the hidden code, not by row order. A stored code with no row
            // in the grid is passed over, and functions the group does not mention stay unticked.
            if (!ASG_1->item(r, kCodeCol) || ASG_1->item(r, kCodeCol)->text() != code)
                continue;
            for (int k = 0; k < 7; ++k) {
                const auto f = e.find("J" + std::to_string(k + 1));
                // Only a JSON true ticks the box; a missing key, a number or a text counts as off.
                const bool on = f != e.end() && f->is_boolean() && f->get<bool>();
                SetBox(r, k + kFirstRight, on ? Qt::Checked : Qt::Unchecked);
            }
            UpdateRowCheck(r);
            break;
        }
    }
    // The columns are counted once, after all rows have their ticks.
    for (int c = kFirstRight; c < kFirstRight + 7; ++c)
        UpdateColCheck(c);
    updating_ = false;
}

// Builds the record to save. Each function with a code gives one entry with its code as a number
// and J1 to J7 as booleans, false included; cells without a box give false. An empty UG_ID stands
// for a new group.
QString TFJrsdGroupE::GetGroupData() const {
    core::Json list = core::Json::array();
    for (int r = 1; r < ASG_1->rowCount(); ++r) {
        const QTableWidgetItem* code = ASG_1->item(r, kCodeCol);
        if (!code || code->text().isEmpty())
            continue;
        core::Json e = {{"ReCode", code->text().toLongLong()}};
        for (int k = 0; k < 7; ++k)
            e["J" + std::to_string(k + 1)] = Ticked(r, k + kFirstRight);
        list.push_back(std::move(e));
    }
    const core::Json g = {{"UG_ID", qGroupID.toStdString()},
                          {"UG_Name", core::DropSpecialChars(AEDT_Name->text()).toStdString()},
                          {"UG_Node", core::DropSpecialChars(AEDT_Node->text()).toStdString()},
                          {"UG_Type", 0},
                          {"UG_List", list}};
    return QString::fromStdString(g.dump());
}

// A refused name (CheckEditInput gives true) or a failed call returns false, and the tables are
// synced only after the service has accepted the record.
bool TFJrsdGroupE::SaveGroup() {
    const QString record = GetGroupData();
    if (core::CheckEditInput(this, AEDT_Name))
        return false;
    std::string answer;
    if (!core::CallService("user_mode/saveJrsdGrop", record.toStdString(), answer, true, true))
        return false;
    core::SyncTables(QStringLiteral("1044"));
    return true;
}

void TFJrsdGroupE::btn1Click() {
    TFBase::btn1Click();
    if (!btn1->isEnabled())
        return;
    const QString caption = SaveBtn(btn1);
    const bool saved = SaveGroup();
    // The button is restored before the result is looked at, so after a failure the dialog stays
    // open, ready for another try with its input intact.
    HfSaveBtn(btn1, caption);
    if (saved) {
        isEdit = true;
        SetModalResult(core::mrOk);
    }
}

void TFJrsdGroupE::btn2Click() {
    TFBase::btn2Click();
    isEdit = false;
    SetModalResult(core::mrClose);
}

// Opens the editor for a new group, given an empty request, or for the one described in it. The
// form must be filled before ShowDialog, which returns only when the dialog has closed.
bool ShowJrsdGroupEDlg(QWidget* owner, const QString& request) {
    if (!core::HasAnyRight("10048", "J2,J3,J4"))
        return false;
    core::DialogGuard<TFJrsdGroupE> guard;
    if (guard.refused())
        return false;
    QPointer<TFJrsdGroupE> dlg = new TFJrsdGroupE(nullptr);
    dlg->SetGridData(request);
    const bool ok = core::ShowDialog(owner, dlg);
    delete dlg.data();
    return ok;
}

} // namespace masterdata
