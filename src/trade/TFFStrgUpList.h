#pragma once
#include "StockDocList.h"

namespace trade {

// The stock-in list: purchase stock-in and returns, or other stock-in and stock-count gains.
class TFFStrgUpList : public TFFStockDocList {
    Q_OBJECT
public:
    explicit TFFStrgUpList(QWidget* parent = nullptr) : TFFStockDocList(parent, false) {}
};

} // namespace trade
