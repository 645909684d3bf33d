#pragma once
// The receipt and payment list: receipts and payments found by partner, dates, staff, settlement
// account and number, one line per settlement row in the account columns.
#include "FinanceDocList.h"

namespace finance {

class TFFFinanceList : public TFFFinanceDocList {
    Q_OBJECT
public:
    explicit TFFFinanceList(QWidget* parent = nullptr);
};

} // namespace finance
