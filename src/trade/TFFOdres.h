#pragma once
// The purchase order screen: the order body it shares with the sales order, and the pre-fills
// from sales-order lines and from replenishment suggestions.
#include "OrderEntry.h"

namespace trade {

class TFFOdres : public TFFOrderEntry {
    Q_OBJECT
public:
    explicit TFFOdres(QWidget* parent = nullptr);

    void ToStrgUpClick();

    // The merged source lines of a pre-fill, one per commodity with the grid row it went to.
    Json OdreData;

protected:
    bool ReadHandOver(const QString& type, const Json& param) override;
    void DropSources() override;

private:
    void FillLinesFromOdreData();
    void PrefillSell(const Json& data);
    void PrefillAuto(const Json& data);
    Json ReadCommodities(const QStringList& ids);
};

} // namespace trade
