#pragma once
#include "StockDocList.h"

namespace trade {

// The stock-out list: sales stock-out and returns, or other stock-out and stock-count losses.
class TFFStrgWnList : public TFFStockDocList {
    Q_OBJECT
public:
    explicit TFFStrgWnList(QWidget* parent = nullptr) : TFFStockDocList(parent, true) {}
};

} // namespace trade
