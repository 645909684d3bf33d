/*
 * Takes the opening quantity and cost of each commodity in one warehouse and sends them to the
 * service as opening stock. UpdateGridData asks the service for the warehouse's lines and fills
 * the grid. While the user types, EditChanged and EditDone keep a line's tick, price and amount in
 * step, and GridKey moves the entry on. SaveOpeningStock then sends the lines that OpeningRows
 * collects. Lines for which IsTrackedLine holds can be seen, but their price and amount stay
 * locked and they are left out of the save.
 */
#include "TFFDepotInitia.h"

#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "core/util/UColumnDef.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "platform/QuilloGrid.h"
#include "platform/grid/GridEditors.h"
#include "wire/Json.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

#include <cmath>

namespace inventory {

namespace {

const QString kQty = QStringLiteral("I_Qty");
const QString kPrice = QStringLiteral("Price");
const QString kAmount = QStringLiteral("I_Amount");

} // namespace

TFFDepotInitia::TFFDepotInitia(QWidget* parent) : TFFTakeStock(parent) {
    setObjectName(QStringLiteral("TFFDepotInitia"));
    CAL_4->setText(QStringLiteral("库存初始化"));
    APNL_5Cpt->setText(QStringLiteral("库存初始化列表"));
    AL_Hint = new QLabel(
        QStringLiteral(
            "序列号与保质期商品请在入库中录入，请先选择仓库然后点击查询按钮来设置期初库存！"),
        APNL_4);
    AL_Hint->setObjectName(QStringLiteral("AL_Hint"));
    // The hint goes in before the layout's last item, so that item keeps its place at the end.
    FilterLayout()->insertWidget(FilterLayout()->count() - 1, AL_Hint);
    lbl2->setText(QStringLiteral("请在最后一列填写实际的库存数量"));
    lbl2->setVisible(true);
    ATB_1->setText(QStringLiteral("保存初始化数据"));
    for (QToolButton* b : {ATB_2, ATB_4, ATB_5})
        b->setVisible(false);
    // Drops the clicked connections from this button to this object first; one left in place would
    // run on the same click as SaveOpeningStock.
    disconnect(ATB_1, &QToolButton::clicked, this, nullptr);
    connect(ATB_1, &QToolButton::clicked, this, [this] { SaveOpeningStock(); });
}

// The zero-width columns carry values that other methods read by field name: c_ID marks a row that
// holds a commodity, and I_Deptcd goes back to the service with the save. Renaming a field here
// breaks those reads.
void TFFDepotInitia::ReadHeadData() {
    using A = core::ColAlign;
    static const core::ColumnSpec defs[] = {
        {"A", "序", 30, A::Center, false},           {"B", "选", 30, A::Center, false},
        {"DeptNm", "仓库", 100, A::Center, false},   {"C_PM", "商品名称", 300, A::Left, false},
        {"c_spec", "规格", 100, A::Center, false},   {"JXGL", "精细管理", 100, A::Center, false},
        {"I_Qty", "库存数量", 88, A::Right, false},  {"c_UnitsBase", "单位", 45, A::Center, false},
        {"Price", "库存单价", 100, A::Right, false}, {"I_Amount", "库存金额", 100, A::Right, false},
        {"序列号", "序列号", 100, A::Left, true},    {"保质期", "保质期", 100, A::Left, true},
        {"YIMEI", "YIMEI", 0, A::Right, true},       {"YShel", "YShel", 0, A::Right, true},
        {"KIMEI", "KIMEI", 0, A::Right, true},       {"KShel", "KShel", 0, A::Right, true},
        {"c_isIMEI", "c_isIMEI", 0, A::Right, true}, {"c_isShel", "c_isShel", 0, A::Right, true},
        {"I_Deptcd", "DID", 0, A::Center, true},     {"c_ID", "c_ID", 0, A::Center, true},
        {"TSE_ID", "TSE_ID", 0, A::Center, true},
    };
    dataCol_H = Json::object();
    dataCol_H["ColH"] = core::ColumnDefs(defs);
    GridHeadCpt_N(0);
    editors_->ApplyStyle();
}

// The grid is refilled only after the service has answered, so a declined question, a failed
// warehouse check or a failed call returns false with the old lines still standing.
bool TFFDepotInitia::UpdateGridData() {
    editors_->CloseEditor(true);
    if (qSysRead) {
        if (!core::ShowAskMess(this, QStringLiteral("当前数据还没有保存，是否放弃重新开始？")))
            return false;
        qAID.clear();
    }
    if (core::CheckComboInput(this, ACB_Depot))
        return false;
    if (!dataCol_H.is_object() || !dataCol_H.contains("ColH"))
        ReadHeadData();
    qAID.clear();
    std::string answer;
    if (!core::InitializeStock(wire::DumpCompact(QueryObject()), answer))
        return false;
    // Taken only after the call has succeeded, so the remembered warehouse belongs to the list
    // about to be shown.
    qDeptcd = core::ComboSelValue(ACB_Depot);
    ReadGridData(QString::fromStdString(answer));
    qAID.clear();
    // From here on, another query asks before it replaces the list.
    qSysRead = true;
    return true;
}

bool TFFDepotInitia::CellEditable(int col, int row) const {
    if (!ASG_Tp->IsDataRow(row) || GetCells(QStringLiteral("c_ID"), row).isEmpty())
        return false;
    if (col == 1)
        return ASG_Tp->HasCheckBox(1, row);
    if (col == GetFildColIdx(kQty))
        return true;
    // Serial and shelf-life goods have no plain opening quantity or cost.
    return !IsTrackedLine(row) && (col == GetFildColIdx(kPrice) || col == GetFildColIdx(kAmount));
}

// Column 1 passes CellEditable but holds a check box, so it gets the default choice and no editor.
// On a tracked line the quantity opens through a button instead of a number field.
platform::GridEditorChoice TFFDepotInitia::EditorOf(int col, int row) const {
    platform::GridEditorChoice e;
    if (col == 1 || !CellEditable(col, row))
        return e;
    if (col == GetFildColIdx(kQty) && IsTrackedLine(row)) {
        e.kind = platform::GridEditorKind::Button;
        return e;
    }
    e.kind = platform::GridEditorKind::Number;
    e.range = col == GetFildColIdx(kAmount)  ? platform::kAmountRange
              : col == GetFildColIdx(kPrice) ? platform::kPriceRange
                                             : platform::kQtyRange;
    return e;
}

platform::GridCellStyle TFFDepotInitia::StyleOf(int col, int row) const {
    platform::GridCellStyle st;
    if (ASG_Tp->IsDataRow(row) && (col == GetFildColIdx(kQty) || col == GetFildColIdx(kPrice)))
        st.background = QColor(255, 255, 230);
    return st;
}

// The tick follows the quantity while it is being typed: any text but blanks sets it, even 0, and
// emptying the cell takes it off.
void TFFDepotInitia::EditChanged(int col, int row, const QString& text) {
    if (col == GetFildColIdx(kQty) && !IsTrackedLine(row))
        ASG_Tp->SetCheckBoxState(1, row, !text.trimmed().isEmpty());
}

// Keeps price and amount consistent with the quantity. With quantity 3, a price of 0.333 gives
// 0.999, shown as the amount 1; a typed amount of 10 gives the price 3.3333 and itself stays 10.
void TFFDepotInitia::EditDone(int col, int row) {
    if (!ASG_Tp->IsDataRow(row) || IsTrackedLine(row))
        return;
    const QString qty = GetCells(kQty, row).trimmed();
    const QString price = GetCells(kPrice, row).trimmed();
    ASG_Tp->SetCheckBoxState(1, row, !qty.isEmpty());
    if (col == GetFildColIdx(kAmount)) {
        // A typed amount stays; the unit cost follows it.
        const QString amount = GetCells(kAmount, row).trimmed();
        const double q = core::TextToDouble(qty);
        // An empty or zero quantity cannot be divided by. A blank price then becomes 0, because
        // OpeningRows skips a line whose price is blank.
        if (!amount.isEmpty() && q != 0)
            SetCells(kPrice, row, core::FloatToTextMax(4, core::TextToDouble(amount) / q));
        else if (!amount.isEmpty() && price.isEmpty())
            SetCells(kPrice, row, QStringLiteral("0"));
    } else if (col == GetFildColIdx(kQty) || col == GetFildColIdx(kPrice)) {
        // Zero is a valid opening cost: the amount shows it rather than a blank.
        const double amount = core::TextToDouble(qty) * core::TextToDouble(price);
        SetCells(kAmount, row,
                 qty.isEmpty() || price.isEmpty()
                     ? QString()
                     : core::FloatToTextMax(2, std::round(amount * 100) / 100));
    }
    MarkChanged(true);
}

bool TFFDepotInitia::GridKey(int col, int row, QKeyEvent* ev) {
    if (ev->type() != QEvent::KeyPress)
        return false;
    const int k = ev->key();
    if (k != Qt::Key_Return && k != Qt::Key_Enter && k != Qt::Key_Tab)
        return false;
    // A quantity that opens through a button keeps the key for its own editor.
    if (editors_->IsEditing() && editors_->EditKind() == platform::GridEditorKind::Button)
        return false;
    const int qty = GetFildColIdx(kQty), price = GetFildColIdx(kPrice),
              amount = GetFildColIdx(kAmount);
    // Entry runs from quantity to price and then to the next line's quantity; the amount is not
    // visited, since EditDone works it out. A locked price is passed over.
    if (col == qty && CellEditable(price, row)) {
        editors_->EditCell(price, row);
        return true;
    }
    if (col == qty || col == price || col == amount) {
        const int next = row + 1;
        if (next <= ASG_Tp->LastDataRow() && !GetCells(QStringLiteral("c_ID"), next).isEmpty())
            editors_->EditCell(qty, next);
        else
            editors_->CloseEditor(true);
        return true;
    }
    return false;
}

Json TFFDepotInitia::OpeningRows() const {
    QDate start = core::TextToDate(
        QString::fromStdString(core::SessionHost().GetUserDataStr("M", "OR_Date")));
    // Without a valid start date in the session, the date box of the screen stands in.
    if (!start.isValid())
        start = ADT_S->date();
    const std::string minDate = start.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    Json rows = Json::array();
    for (int r = ASG_Tp->FirstDataRow(); r <= ASG_Tp->LastDataRow(); ++r) {
        if (!ASG_Tp->HasCheckBox(1, r) || !ASG_Tp->CheckBoxState(1, r) || IsTrackedLine(r))
            continue;
        const QString qty = GetCells(kQty, r).trimmed(), price = GetCells(kPrice, r).trimmed(),
                      amount = GetCells(kAmount, r).trimmed();
        // A ticked line with any of these cells blank is skipped without a message. The text 0 is
        // not blank, so a zero cost is sent.
        if (qty.isEmpty() || price.isEmpty() || amount.isEmpty() ||
            GetCells(QStringLiteral("c_ID"), r).isEmpty())
            continue;
        // The price has to be filled but is not sent; the service gets quantity and amount, so a
        // typed amount arrives without the rounding of its price.
        rows.push_back({{"MinDate", minDate},
                        {"I_CmID", GetCells(QStringLiteral("c_ID"), r).toLongLong()},
                        {"I_Deptcd", GetCells(QStringLiteral("I_Deptcd"), r).toLongLong()},
                        {"I_Qty", core::TextToDouble(qty)},
                        {"I_Amount", core::TextToDouble(amount)}});
    }
    return rows;
}

bool TFFDepotInitia::SaveOpeningStock() {
    // The cell's position is read before the editor closes. EditDone is then run by hand so that
    // the tick, price and amount match the last typed text before the rows are collected.
    if (editors_->IsEditing()) {
        const int c = editors_->EditCol(), r = editors_->EditRow();
        editors_->CloseEditor(true);
        EditDone(c, r);
    }
    const Json rows = OpeningRows();
    if (rows.empty()) {
        core::ShowInfoMess(this, QStringLiteral("请输入期初数据！"));
        return false;
    }
    const QString cpt = SaveBtn(ATB_1);
    std::string answer;
    const bool ok = core::SaveInitializeStock(wire::DumpCompact(rows), answer);
    HfSaveBtn(ATB_1, cpt);
    // After a failed save the change mark is left as it was, so the entries still count as
    // unsaved.
    if (ok)
        MarkChanged(false);
    return ok;
}

} // namespace inventory
