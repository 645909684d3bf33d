/*
 * Passes true to the shared order list, where the purchase list passes false.
 */
#include "TFFSellList.h"

namespace trade {

TFFSellList::TFFSellList(QWidget* parent) : TFFOrderList(parent, true) {
    setObjectName(QStringLiteral("TFFSellList"));
}

} // namespace trade
