#pragma once
// An invoice issued to a customer against its sales stock-outs.
#include "InvoiceEntry.h"

namespace finance {

class TFFSellInvoice : public InvoiceEntry {
    Q_OBJECT
public:
    explicit TFFSellInvoice(QWidget* parent = nullptr);
};

} // namespace finance
