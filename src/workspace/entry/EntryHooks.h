#pragma once
// The pickers and dialogs a document line reaches for. They live in a higher layer, which fills
// this table at start-up; an empty entry behaves as a cancelled dialog.
#include <QString>
#include <QWidget>
#include <functional>
#include <nlohmann/json.hpp>

namespace workspace {

struct EntryHooks {
    // One commodity id.
    std::function<bool(QWidget* owner, QString& id)> selectCommodity;
    // A partner; kind 0 any, 1 customer, 2 supplier.
    std::function<bool(QWidget* owner, QString& name, QString& code, QString& id, int kind)>
        selectPartner;
    // Serial numbers in stock ("serial warehouse" items, comma-separated).
    std::function<bool(QWidget* owner, const QString& commodityId, const QString& depotName,
                       QString& serialList, const QString& preselected)>
        selectSerials;
    // Batches with outbound quantities ({Data:[{SL, SN, DT, CK}]}).
    std::function<bool(QWidget* owner, const QString& commodityId, const QString& depotName,
                       nlohmann::ordered_json& batchList, const QString& batchNo, double quantity)>
        selectBatchesOut;
    // Batches in stock without quantities ({Data:[{SN, DT, CK}]}); the list's batches preselected.
    std::function<bool(QWidget* owner, const QString& commodityId, const QString& depotName,
                       nlohmann::ordered_json& batchList)>
        selectBatches;
    // Serial numbers typed in, with the line's price.
    std::function<bool(QWidget* owner, QString& serialList, QString& price, bool priceEditable)>
        inputSerials;
    // One incoming batch: production date, quantity in base units, price, batch number.
    std::function<bool(QWidget* owner, const QString& commodityId, QString& date, QString& quantity,
                       QString& price, QString& batchNo)>
        inputBatch;
};

EntryHooks& DocumentEntryHooks();

} // namespace workspace
