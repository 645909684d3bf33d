#pragma once
// The account transfer list: saved transfers found by dates, number and staff, one line per
// transfer pair.
#include "FinanceDocList.h"

namespace finance {

class TFFTransferAccountsList : public TFFFinanceDocList {
    Q_OBJECT
public:
    explicit TFFTransferAccountsList(QWidget* parent = nullptr);
};

} // namespace finance
