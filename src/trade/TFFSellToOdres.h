#pragma once
// Sales orders to purchase order: the open sales-order lines beside the purchase orders already
// made for them; the user enters what to buy now per line and hands the ticked lines to a new
// purchase order.
#include "workspace/UBaseGrid.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QToolButton;

namespace platform {
class GridEditors;
}

namespace trade {

using Json = nlohmann::ordered_json;

class TFFSellToOdres : public workspace::TFFBaseGrid {
    Q_OBJECT
public:
    explicit TFFSellToOdres(QWidget* parent = nullptr);

    void ACreate(const QString& sJson) override;
    bool AClose() override;
    void TipCmmdtReturn(const QString& sVal) override;

    Json QueryObject() const;
    // "查询": false when the service refused (the rows stay as they were).
    bool Query();
    bool FillRows(const QString& answer);
    // The ticked lines as the purchase order's hand-over rows (one per sales-order line).
    Json HandOverRows() const;
    // "转进货订单".
    bool HandOver();
    // Ticks or unticks a line as the check box does.
    void TickRow(int row, bool on);
    void BuildColumns();
    platform::GridEditors* Editors() const { return editors_; }

    QLineEdit* AEDT_Cmmdt = nullptr;
    QToolButton* AMB_Cmmdt = nullptr;
    QLineEdit* AEDT_Code = nullptr;
    QDateEdit* ADT_S = nullptr;
    QDateEdit* ADT_E = nullptr;
    QToolButton* ATB_Dates = nullptr;
    QToolButton* ATB_Find = nullptr;
    QToolButton* ATB_ToOdre = nullptr;
    QToolButton* ATB_Print = nullptr;
    QToolButton* ATB_Help = nullptr;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    bool Editable(int col, int row) const;
    bool GridKey(int col, int row, QKeyEvent* ev);
    void LinkClicked(int row, int col, const QString& href);
    // The first row of the line that holds `row` (merged rows share one line).
    int LineTop(int row) const;

    platform::GridEditors* editors_ = nullptr;
};

} // namespace trade
