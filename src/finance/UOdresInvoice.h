#pragma once
// An invoice received from a supplier against its purchase stock-ins.
#include "InvoiceEntry.h"

namespace finance {

class TFFOdresInvoice : public InvoiceEntry {
    Q_OBJECT
public:
    explicit TFFOdresInvoice(QWidget* parent = nullptr);
};

} // namespace finance
