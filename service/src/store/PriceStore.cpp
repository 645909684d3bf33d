/*
 * Looks up and records the latest purchase and selling price of a commodity for a partner in
 * t_ItemPrice, one row holding both prices. LastItemPrice reads the pair's newest row and falls
 * back to the commodity's own price in cmmdt; SetLastItemPrice updates that same newest row or
 * adds one. Prices are integers scaled by 10^4 in the tables and decimal text towards the callers
 * that read them.
 */
#include "PriceStore.h"

#include "CacheStore.h"
#include "Schema.h"

namespace store {

namespace {

// Every line of a save with a partner looks its last price up by commodity and partner: without
// this index each look read all of the account's prices.
const MigrationRegistrar kPricePairIndex(
    {"price_store",
     1,
     {"CREATE INDEX IF NOT EXISTS ix_t_ItemPrice_pair ON t_ItemPrice (UserCode, IP_CmID, "
      "IP_SuppID, UpdateDate)"}});

// One scaled decimal from a fixed query with three integer parameters; false without a row.
bool ScaledValue(Db& db, const std::string& sql, std::int64_t a, std::int64_t b, std::int64_t c,
                 int count, long long& value) {
    // The third value is bound only if the query has a third placeholder. A NULL price reads as 0
    // and still counts as found; false means there was no row at all.
    Stmt q(db, sql);
    q.bind(1, a).bind(2, b);
    if (count > 2)
        q.bind(3, c);
    if (!q.step())
        return false;
    value = q.isNull(0) ? 0 : q.integer(0);
    return true;
}

} // namespace

std::string LastItemPrice(Db& db, std::int64_t account, std::int64_t commodity,
                          std::int64_t partner, bool buy) {
    long long scaled = 0;
    // Partner 0 goes straight to the commodity's price. Otherwise the descending order puts the
    // pair's newest row first, and only that row is read.
    if (partner != 0 &&
        ScaledValue(db,
                    buy ? "SELECT IP_CG_LatestPrice FROM t_ItemPrice WHERE UserCode = ? AND "
                          "IP_CmID = ? AND IP_SuppID = ? ORDER BY UpdateDate DESC"
                        : "SELECT IP_XS_LatestPrice FROM t_ItemPrice WHERE UserCode = ? AND "
                          "IP_CmID = ? AND IP_SuppID = ? ORDER BY UpdateDate DESC",
                    account, commodity, partner, 3, scaled))
        return DecimalText(scaled);
    if (ScaledValue(db,
                    buy ? "SELECT c_npPrice FROM cmmdt WHERE UserCode = ? AND c_ID = ?"
                        : "SELECT c_Price FROM cmmdt WHERE UserCode = ? AND c_ID = ?",
                    account, commodity, 0, 2, scaled))
        return DecimalText(scaled);
    return "0";
}

void SetLastItemPrice(Db& db, std::int64_t account, std::int64_t commodity, std::int64_t partner,
                      bool buy, long long scaledPrice) {
    // A price without a real commodity and partner has no pair to belong to and is quietly not
    // recorded.
    if (commodity <= 0 || partner <= 0)
        return;
    // Uses the same order as LastItemPrice, so if a pair has several rows, the one updated is the
    // one that is read back.
    Stmt find(db, "SELECT IP_ID FROM t_ItemPrice WHERE UserCode = ? AND IP_CmID = ? AND "
                  "IP_SuppID = ? ORDER BY UpdateDate DESC");
    find.bind(1, static_cast<std::int64_t>(account)).bind(2, commodity).bind(3, partner);
    if (find.step()) {
        const std::int64_t id = find.integer(0);
        Stmt up(db, buy ? "UPDATE t_ItemPrice SET IP_CG_LatestPrice = ?, UpdateDate = ? WHERE "
                          "UserCode = ? AND IP_ID = ?"
                        : "UPDATE t_ItemPrice SET IP_XS_LatestPrice = ?, UpdateDate = ? WHERE "
                          "UserCode = ? AND IP_ID = ?");
        // The UPDATE takes the scaled integer directly, so 12.5 is bound as 125000, whereas the
        // new row below goes through the upsert as decimal text. The fresh UpdateDate also keeps
        // this row first in the order.
        up.bind(1, static_cast<std::int64_t>(scaledPrice)).bind(2, NowStamp());
        up.bind(3, static_cast<std::int64_t>(account)).bind(4, id).run();
        return;
    }
    // The pair has no row yet, so no IP_ID is given. The price of the other direction starts at 0.
    Json row = Json::object();
    row["IP_CmID"] = commodity;
    row["IP_SuppID"] = partner;
    row["IP_CG_LatestPrice"] = buy ? DecimalText(scaledPrice) : std::string("0");
    row["IP_XS_LatestPrice"] = buy ? std::string("0") : DecimalText(scaledPrice);
    if (UpsertCacheRow(db.handle(), account, 1013, row).empty())
        throw StoreError("t_ItemPrice: " + db.lastError());
}

} // namespace store
