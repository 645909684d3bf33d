/*
 * Passes true to the shared order body, where the purchase order passes false.
 */
#include "TFFSell.h"

namespace trade {

TFFSell::TFFSell(QWidget* parent) : TFFOrderEntry(parent, true) {
    setObjectName(QStringLiteral("TFFSell"));
}

} // namespace trade
