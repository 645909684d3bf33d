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
    p.partners = Count(db, "SELECT COUNT(*) FROM t_customer WHERE UserCode = ?", accountId);
    p.depots = Count(db, "SELECT COUNT(*) FROM depot WHERE UserCode = ?", accountId);
    p.categories = Count(db, "SELECT COUNT(*) FROM cmmdttype WHERE UserCode = ?", accountId);
    p.units = Count(db, "SELECT COUNT(*) FROM cmmdtunit WHERE UserCode = ?", accountId);
    p.commodities = Count(db, "SELECT COUNT(*) FROM cmmdt WHERE UserCode = ?", accountId);
    p.stockLines =
        Count(db, "SELECT COUNT(*) FROM ledger_stock WHERE account_id = ? AND qty <> 0", accountId);
    return p;
}

} // namespace store
