#pragma once
// Stock cost adjustment "库存成本调整单": each line changes the stock value of a commodity in a
// warehouse (of one serial or batch for tracked goods) by its amount, without moving quantity.
#include <workspace/entry/TFFBaseGridInput.h>

class QDateEdit;
class QPlainTextEdit;

namespace inventory {

using Json = nlohmann::ordered_json;

class TFFCostAdjustment : public workspace::TFFBaseGridInput {
    Q_OBJECT
public:
    explicit TFFCostAdjustment(QWidget* parent = nullptr);

    void ACreate(const QString& sJson) override;
    void AReadData(const QString& sJson) override;
    bool AClose() override;
    void CleaAll() override;
    void setDh() override;
    void TipEReturn(const QString&) override {}
    void TipGReturn(const QString& sVal) override;
    void SumRowJe() override {}
    void MoveNextCol(int ACol, int AFristEditCol) override;

    bool ShowReply(const Json& doc);
    bool SaveCostAdjustment(bool andNew, bool audit);
    void Audit();
    bool BuildCostRows(bool audit, Json& rows, QString& depots, QString& summary, double& total);
    void PickCostSerials(int row);
    void PickCostBatches(int row);
    // The footer total of 调整金额 over the complete lines not marked deleted.
    double SumAdjustments();

    QComboBox* ACB_Depot = nullptr;
    QDateEdit* ADT_Yd = nullptr;
    QPlainTextEdit* MMO_1 = nullptr;
    QComboBox* ACB_User = nullptr;
    QPushButton* AGB_Auditing = nullptr;

private:
    Json Columns() const;
    QString FieldAt(int col) const;
    bool CanEdit(int col, int row) const;
    platform::GridEditorChoice Editor(int col, int row) const;
    void FillLine(int row, const Json& r);
    void SyncDepotIds();
    // The row for the k-th picked item: the line itself, else a copy inserted below it.
    int PickRow(int row, int k);
};

} // namespace inventory
