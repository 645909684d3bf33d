#pragma once
// The shelf-life count of one stock-taking line: the commodity's batches in the warehouse with
// their book quantity; the user types the counted quantity per batch and may add batches that
// are not on the book. Exchanges one TakeStockCountResult object.
#include "TFCountListPD.h"

#include <functional>

class QPushButton;
namespace platform {
class QuilloGrid;
class GridEditors;
} // namespace platform

namespace inventory {

class TFShelListPD : public TFCountListPD {
    Q_OBJECT
public:
    explicit TFShelListPD(QWidget* parent = nullptr);

    QString qCmmdtID;

    QWidget* APNL_5 = nullptr;
    QPushButton* ATB_btn2 = nullptr; // 新增保质期批号
    platform::QuilloGrid* ASG_Tp = nullptr;
    platform::GridEditors* Editors() const { return editors_; }

    // The book batches of an answer of "Storage_model/getIMEICommdtList".
    void LoadBookBatches(const QString& answer);
    // The earlier gain and loss of qData; false when the lists do not fit together.
    bool RestoreBatchCounts();
    // Sets the counted quantity of a row ("" = not counted) and recomputes its difference.
    void SetCounted(int row, const QString& counted);
    // A batch from the batch entry: a held one asks before its counted quantity is replaced.
    void AddBatch(const QString& batchNo, const QString& date, const QString& quantity);
    // "新增保质期批号".
    void NewBatchClick();
    // What OK writes into qData; false (and a message) when no row has a difference.
    bool CollectCounts();

    // The batch entry; tests replace it. (owner, commodity id, in-out date, quantity, price,
    // batch number), true on OK.
    using BatchInput =
        std::function<bool(QWidget*, const QString&, QString&, QString&, QString&, QString&)>;
    static BatchInput& BatchEntry();

protected:
    bool AcceptCounts() override;
    void FormShow() override;

private:
    bool ApplyBatchList(const QString& batches, const QString& pairs, int sign);
    void ApplyBatchCount(const QString& batch, const QString& pair, int sign);
    void Recompute(int row);
    int FreeRow();
    void NumberRows();

    platform::GridEditors* editors_ = nullptr;
};

bool ShowShelListPD(QWidget* owner, nlohmann::ordered_json& data);

} // namespace inventory
