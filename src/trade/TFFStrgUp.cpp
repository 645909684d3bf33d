/*
 * Passes false to the shared stock entry, where the stock-out screen passes true.
 */
#include "TFFStrgUp.h"

namespace trade {

TFFStrgUp::TFFStrgUp(QWidget* parent) : TFFStockEntry(parent, false) {
    setObjectName(QStringLiteral("TFFStrgUp"));
}

} // namespace trade
