#pragma once
// The sales price rules the sales order and the sales stock-out share.
#include <QString>
#include <nlohmann/json.hpp>

namespace trade {

// The selling unit of a commodity: its default selling unit for a multi-unit commodity, else
// the unit the line has.
QString SalesUnit(const nlohmann::ordered_json& cmmdt, const QString& lineUnit);
// The default selling price in `unit` (at most 2 decimals): the last price sold to the
// customer, else the commodity price the customer's price type names.
QString SalesLinePrice(const nlohmann::ordered_json& cmmdt, const QString& cid,
                       const QString& custId, const QString& priceType, const QString& unit);
// Whether a line's price per base unit lies below the commodity's minimum selling price; a
// zero price counts as below when `zeroRefused`. A minimum of 0 is none.
bool BelowLowPrice(double lowPrice, double amount, double baseQty, bool zeroRefused);

} // namespace trade
