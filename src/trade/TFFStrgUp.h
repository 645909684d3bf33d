#pragma once
// Purchase stock-in (and its return, other stock-in, stock-taking gain, stock-in of an order).
#include "StockEntry.h"

namespace trade {

class TFFStrgUp : public TFFStockEntry {
    Q_OBJECT
public:
    explicit TFFStrgUp(QWidget* parent = nullptr);
};

} // namespace trade
