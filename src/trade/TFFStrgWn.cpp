/*
 * Passes true to the shared stock entry, where the stock-in screen passes false.
 */
#include "TFFStrgWn.h"

namespace trade {

TFFStrgWn::TFFStrgWn(QWidget* parent) : TFFStockEntry(parent, true) {
    setObjectName(QStringLiteral("TFFStrgWn"));
}

} // namespace trade
