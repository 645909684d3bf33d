#include "GuideStore.h"

namespace store {

namespace {

std::int64_t Count(Db& db, const char* sql, std::int64_t accountId) {
    Stmt q(db, sql);
    q.bind(1, accountId);
    return q.step() ? q.integer(0) : 0;
}

} // namespace

SetupProgress ReadSetupProgress(Db& db, std::int64_t accountId) {
    SetupProgress p;
    p.settingsSaved =
        Count(db, "SELECT COUNT(*) FROM account_config WHERE account_id = ?", accountId) > 0;
    p.users =
        Count(db, "SELECT COUNT(*) FROM users WHERE account_id = ? AND is_main = 0", accountId);
    // Partners proper: the person rows of the account's users (CU_IsUser 1) are staff.
    p.partners = Count(db,
                       "SELECT COUNT(*) FROM t_customer WHERE UserCode = ? AND "
                       "COALESCE(CU_IsUser, 0) <> 1",
                       accountId);
    p.depots = Count(db, "SELECT COUNT(*) FROM depot WHERE UserCode = ?", accountId);
    p.categories = Count(db, "SELECT COUNT(*) FROM cmmdttype WHERE UserCode = ?", accountId);
    p.units = Count(db, "SELECT COUNT(*) FROM cmmdtunit WHERE UserCode = ?", accountId);
    p.commodities = Count(db, "SELECT COUNT(*) FROM cmmdt WHERE UserCode = ?", accountId);
    // Opening stock is its own document kind (the right code of 库存初始化); a stock-in of any
    // other kind is not the opening stock.
    p.stockLines = Count(
        db, "SELECT COUNT(*) FROM ledger_doc WHERE account_id = ? AND recode = 10045", accountId);
    return p;
}

} // namespace store
