/*
 * Sets up the shared InvoiceEntry screen for invoices received from suppliers; the behaviour
 * itself lies in the base class.
 */
#include "UOdresInvoice.h"

namespace finance {

namespace {

InvoiceEntryKind Kind() {
    // The values are matched to the members of InvoiceEntryKind by position, so their order must
    // follow that type.
    return {false,
            QStringLiteral("收票"),
            QStringLiteral("供应商"),
            "AEDT_Supp",
            "AMB_2",
            QStringLiteral("编号/拼音缩写"),
            2,
            "10002",
            10035,
            QStringLiteral("进货发票"),
            QStringLiteral("进货单据列表")};
}

} // namespace

TFFOdresInvoice::TFFOdresInvoice(QWidget* parent) : InvoiceEntry(parent, Kind()) {
    setObjectName(QStringLiteral("TFFOdresInvoice"));
}

} // namespace finance
