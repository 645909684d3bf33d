/*
 * List window whose QueryData sends the filters built by QueryText and shows the answer through
 * FillCostAdjustmentList.
 */
#pragma once
// "库存成本调整查询": the stored cost adjustments; open or delete one.
#include <workspace/TFFDocHistoryList.h>

namespace inventory {

class TFFCostAdjustmentList : public workspace::TFFDocHistoryList {
    Q_OBJECT
public:
    explicit TFFCostAdjustmentList(QWidget* parent = nullptr);

    void ACreate(const QString& sJson) override;
    void edtOneRow(int aRow) override;
    void delOneRow(int aRow) override;
    // Copying a row does nothing in this list.
    void cpOneRow(int) override {}

    QString QueryText() const;
    void QueryData();
    void FillCostAdjustmentList(const QString& answer);
    void BuildColumns();

    // Its Tag property carries the id of the picked commodity.
    QLineEdit* AEDT_Cmmdt = nullptr;
    QToolButton* AMB_Supp = nullptr;
    QComboBox* ACB_Type = nullptr;
};

} // namespace inventory
