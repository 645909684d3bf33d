#pragma once
// Replenishment suggestion: per commodity of one warehouse, what is on sales orders, in stock,
// on purchase orders and the minimum stock give a quantity to buy; the ticked commodities go
// to a new purchase order.
#include "workspace/UBaseGrid.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

namespace trade {

using Json = nlohmann::ordered_json;

class TFFAutoOdres : public workspace::TFFBaseGrid {
    Q_OBJECT
public:
    explicit TFFAutoOdres(QWidget* parent = nullptr);

    void ACreate(const QString& sJson) override;
    bool AClose() override;
    void TipCmmdtReturn(const QString& sVal) override;

    Json QueryObject() const;
    // "查询": false when no warehouse is chosen or the service refused.
    bool Query();
    bool FillRows(const QString& answer);
    Json HandOverRows() const;
    // "生成订单".
    bool HandOver();
    // The head box: every data row takes its state.
    void TickAll(bool on);
    void TickRow(int row, bool on);
    void BuildColumns();

    QLineEdit* AEDT_Cmmdt = nullptr;
    QComboBox* ACB_Tag = nullptr;
    QComboBox* ACB_Type = nullptr;
    QComboBox* ACB_Depot = nullptr;
    QToolButton* ATB_Find = nullptr;
    QToolButton* ATB_ToOdre = nullptr;
    QToolButton* ATB_Print = nullptr;
    QCheckBox* ACHK_Head = nullptr;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void PlaceHeadBox();
};

} // namespace trade
