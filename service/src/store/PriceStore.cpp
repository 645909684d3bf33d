#include "PriceStore.h"

#include "CacheStore.h"

namespace store {

namespace {

// One scaled decimal from a fixed query with three integer parameters; false without a row.
bool ScaledValue(Db& db, const std::string& sql, std::int64_t a, std::int64_t b, std::int64_t c,
                 int count, long long& value) {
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

} // namespace store
