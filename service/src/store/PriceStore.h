#pragma once
// The last prices of a commodity for a partner, as the client's cached last-price table holds
// them, with the commodity's own price as the fall-back.
#include "Db.h"

#include <cstdint>
#include <string>

namespace store {

// The account's last purchase (buy) or selling price of commodity for partner as decimal text.
// Without a last price for that pair (or with partner 0): the commodity's purchase or retail
// price; "0" when the commodity is unknown.
std::string LastItemPrice(Db& db, std::int64_t account, std::int64_t commodity,
                          std::int64_t partner, bool buy);

// Records the last purchase (buy) or selling price per base unit (scaled by 10^4) of a
// commodity for a partner, stamped so that clients synchronise it. Call inside the transaction
// of the document that sets it.
void SetLastItemPrice(Db& db, std::int64_t account, std::int64_t commodity, std::int64_t partner,
                      bool buy, long long scaledPrice);

} // namespace store
