/*
 * Sets up the shared InvoiceEntry screen for invoices issued to customers; the behaviour itself
 * lies in the base class.
 */
#include "USellInvoice.h"

namespace finance {

namespace {

InvoiceEntryKind Kind() {
    // The values are matched to the members of InvoiceEntryKind by position, so their order must
    // follow that type.
    return {true,
            QStringLiteral("开票"),
            QStringLiteral("客户"),
            "AEDT_Cust",
            "AMB_Supp",
            QStringLiteral("客户编号/拼音缩写"),
            1,
            "10005",
            10034,
            QStringLiteral("销售开票"),
            QStringLiteral("销售单据列表")};
}

} // namespace

TFFSellInvoice::TFFSellInvoice(QWidget* parent) : InvoiceEntry(parent, Kind()) {
    setObjectName(QStringLiteral("TFFSellInvoice"));
}

} // namespace finance
