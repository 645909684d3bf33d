#pragma once
// The offset list: saved offsets found by partner (either side), dates and number.
#include "FinanceDocList.h"

namespace finance {

class TFFWriteOffList : public TFFFinanceDocList {
    Q_OBJECT
public:
    explicit TFFWriteOffList(QWidget* parent = nullptr);
};

} // namespace finance
