#pragma once
// Sales stock-out (and its return, other stock-out, stock-taking loss, stock-out of an order).
#include "StockEntry.h"

namespace trade {

class TFFStrgWn : public TFFStockEntry {
    Q_OBJECT
public:
    explicit TFFStrgWn(QWidget* parent = nullptr);
};

} // namespace trade
