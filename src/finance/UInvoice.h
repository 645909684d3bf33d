#pragma once
// The invoice statement: invoices received or issued, listed only.
#include "InvoiceList.h"

namespace finance {

class TFFInvoice : public InvoiceList {
public:
    explicit TFFInvoice(QWidget* parent = nullptr) : InvoiceList(parent, Variant::Statement) {
        setObjectName(QStringLiteral("TFFInvoice"));
    }
};

} // namespace finance
