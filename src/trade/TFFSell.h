#pragma once
// The sales order screen: the order body it shares with the purchase order, on the customer
// side, with the sales price rules and the hand-over to a sales stock-out.
#include "OrderEntry.h"

namespace trade {

class TFFSell : public TFFOrderEntry {
    Q_OBJECT
public:
    explicit TFFSell(QWidget* parent = nullptr);
};

} // namespace trade
