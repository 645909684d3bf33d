#pragma once
// The purchase invoices received, with edit and delete links per row.
#include "InvoiceList.h"

namespace finance {

class TFFOdresInvoiceList : public InvoiceList {
public:
    explicit TFFOdresInvoiceList(QWidget* parent = nullptr)
        : InvoiceList(parent, Variant::Purchase) {
        setObjectName(QStringLiteral("TFFOdresInvoiceList"));
    }
};

} // namespace finance
