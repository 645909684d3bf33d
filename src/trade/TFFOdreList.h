#pragma once
// The 进货订单 history list.
#include "OrderList.h"

namespace trade {

class TFFOdreList : public TFFOrderList {
    Q_OBJECT
public:
    explicit TFFOdreList(QWidget* parent = nullptr);
};

} // namespace trade
