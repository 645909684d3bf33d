#include "LedgerOps.h"

#include "OpLog.h"
#include "auth/Rights.h"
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

namespace {

constexpr int kUsersTable = 1041;

std::int64_t PositiveId(const std::string& text) {
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    return ec == std::errc() && end == text.data() + text.size() && id > 0 ? id : 0;
}

} // namespace

// The warehouses the user is limited to; empty when the user may see every warehouse.
std::vector<std::int64_t> UserDepots(OpContext& ctx) {
    std::vector<std::int64_t> ids;
    if (ctx.isMain)
        return ids;
    const wire::Json user = store::ReadCacheRow(ctx.db.handle(), ctx.accountId, kUsersTable,
                                                std::to_string(ctx.userId));
    const std::string list =
        user.is_object() ? wire::ValueText(user.value("US_Depot", wire::Json(""))) : std::string();
    if (list.empty() || list == "all")
        return ids;
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        if (comma == std::string::npos)
            comma = list.size();
        std::string item = list.substr(start, comma - start);
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        if (const std::int64_t id = PositiveId(item))
            ids.push_back(id);
        start = comma + 1;
    }
    if (ids.empty())
        ids.push_back(-1); // a list of nothing sees nothing
    return ids;
}

} // namespace ops
