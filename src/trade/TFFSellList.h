#pragma once
// The 销售订单 history list.
#include "OrderList.h"

namespace trade {

class TFFSellList : public TFFOrderList {
    Q_OBJECT
public:
    explicit TFFSellList(QWidget* parent = nullptr);
};

} // namespace trade
