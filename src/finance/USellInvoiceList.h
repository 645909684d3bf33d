#pragma once
// The sales invoices issued, with edit and delete links per row.
#include "InvoiceList.h"

namespace finance {

class TFFSellInvoiceList : public InvoiceList {
public:
    explicit TFFSellInvoiceList(QWidget* parent = nullptr) : InvoiceList(parent, Variant::Sales) {
        setObjectName(QStringLiteral("TFFSellInvoiceList"));
    }
};

} // namespace finance
