#pragma once
// Stock cost adjustment "库存成本调整单": each line changes the stock value of a commodity in a
// warehouse (of one serial or batch for tracked goods) by its amount, without moving quantity.
#include "TFFDepotDocEntry.h"

namespace inventory {

class TFFCostAdjustment : public TFFDepotDocEntry {
    Q_OBJECT
public:
    explicit TFFCostAdjustment(QWidget* parent = nullptr);

    void ACreate(const QString& sJson) override;
    bool AClose() override;
    void CleaAll() override;
    void setDh() override;
    void TipGReturn(const QString& sVal) override;
    void MoveNextCol(int ACol, int AFristEditCol) override;

    bool ShowReply(const Json& doc) override;
    bool SaveCostAdjustment(bool andNew, bool audit);
    bool BuildCostRows(bool audit, Json& rows, QString& depots, QString& summary, double& total);
    void PickCostSerials(int row);
    void PickCostBatches(int row);
    // The footer total of 调整金额 over the complete lines not marked deleted.
    double SumAdjustments();

protected:
    bool SaveDocument(bool andNew, bool audit) override {
        return SaveCostAdjustment(andNew, audit);
    }
    bool ReadStored(const std::string& id, std::string& text) override;
    bool UnAuditStored(const std::string& id, std::string& result) override;
    void FillLine(int row, const Json& r) override;

private:
    Json Columns() const;
    QString FieldAt(int col) const;
    bool CanEdit(int col, int row) const;
    platform::GridEditorChoice Editor(int col, int row) const;
    void SyncDepotIds();
    // The row for the k-th picked item: the line itself, else a copy inserted below it.
    int PickRow(int row, int k);
};

} // namespace inventory
