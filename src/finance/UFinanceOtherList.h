#pragma once
// The other receipt and payment list: other receipts and payments found by partner, dates and
// number.
#include "FinanceDocList.h"

namespace finance {

class TFFFinanceOtherList : public TFFFinanceDocList {
    Q_OBJECT
public:
    explicit TFFFinanceOtherList(QWidget* parent = nullptr);
};

} // namespace finance
