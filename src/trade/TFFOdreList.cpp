/*
 * Passes false to the shared order list, where the sales order list passes true.
 */
#include "TFFOdreList.h"

namespace trade {

TFFOdreList::TFFOdreList(QWidget* parent) : TFFOrderList(parent, false) {
    setObjectName(QStringLiteral("TFFOdreList"));
}

} // namespace trade
