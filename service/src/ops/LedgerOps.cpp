#include "LedgerOps.h"

#include "OpLog.h"
#include "UserRules.h"
#include "auth/Rights.h"
#include "store/Accounts.h"
#include "store/CacheStore.h"

#include <charconv>

namespace ops {

store::ledger::Caller LedgerCaller(OpContext& ctx) {
    return store::ledger::CallerFor(ctx.db, ctx.accountId, ctx.userId, ctx.isMain);
}

bool HasKindRight(OpContext& ctx, int reCode, int flag) {
    return auth::UserHasRight(ctx.db, ctx.accountId, ctx.userId, ctx.isMain, Right{reCode, flag});
}

store::ledger::LogWriter LedgerLog(OpContext& ctx) {
    return [&ctx](int reCode, std::int64_t docId, const std::string& operation,
                  const std::string& oldData) {
        const std::string kind = store::ledger::KindName(reCode);
        WriteLog(ctx, reCode, docId, kind, operation, operation + kind, oldData);
    };
}

wire::Json ArgsJson(const OpContext& ctx) {
    wire::ParseResult r = wire::ParseLenient(ctx.args);
    return r.ok ? r.value : wire::Json();
}

std::int64_t ArgsId(const OpContext& ctx) {
    std::string t = ctx.args;
    const auto b = t.find_first_not_of(" \t\r\n\"");
    const auto e = t.find_last_not_of(" \t\r\n\"");
    if (b == std::string::npos)
        return 0;
    t = t.substr(b, e - b + 1);
    std::int64_t id = 0;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), id);
    return ec == std::errc() && p == t.data() + t.size() && id > 0 ? id : 0;
}

// The warehouses the user is limited to; empty when the user may see every warehouse.
std::vector<std::int64_t> UserDepots(OpContext& ctx) {
    // The stored user decides: "all" is every warehouse, "" none (see DepotScopeOf).
    const auto user = store::FindUserById(ctx.db, ctx.accountId, ctx.userId);
    const DepotScope scope = DepotScopeOf(user ? user->depot : std::string(), ctx.isMain);
    if (scope.all)
        return {};
    std::vector<std::int64_t> ids = scope.ids;
    if (ids.empty())
        ids.push_back(-1); // a list of nothing sees nothing
    return ids;
}

} // namespace ops
