// userlog_model: the operation log of the caller's account.
#include "LedgerOps.h"
#include "MasterDataOps.h"
#include "OpRegistry.h"
#include "auth/Rights.h"
#include "store/OperationLog.h"
#include "store/StockReports.h"

namespace ops {

namespace {

// A filter number: empty is "any" (0); anything that is not a whole number refuses the query.
bool FilterNumber(const std::string& text, std::int64_t& out) {
    out = 0;
    if (text.empty())
        return true;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    try {
        out = std::stoll(text);
    } catch (...) {
        return false;
    }
    return true;
}

namespace lg = store::ledger;

// Whether the rights hold any of browse, new, edit, delete or audit of the kind: what it takes to
// work with a record of that kind, and so to read its history.
bool WorksWith(const auth::HeldRights& held, int reCode) {
    for (int f = 1; f <= 5; ++f)
        if (held.holds({{reCode, f}}))
            return true;
    return false;
}

// The old version of a document as the caller may see it: none when he may not see the document
// (another user's, or in a warehouse he is not bound to), without cost figures unless he may.
std::string ScopedOldData(const OpContext& ctx, const lg::Caller& who, int reCode,
                          const std::string& oldData, bool seeCost) {
    const bool stock = lg::IsStockKind(reCode), order = lg::IsOrderKind(reCode);
    if ((!stock && !order && !lg::IsFinanceKind(reCode)) || oldData.empty())
        return oldData;
    const wire::ParseResult parsed = wire::ParseLenient(oldData);
    if (!parsed.ok || !parsed.value.is_object())
        return {};
    wire::Json doc = parsed.value;
    const wire::Json& main = lg::Member(doc, "MainData");
    const wire::Json& head = main.is_object() ? main : doc;
    const char* ownerKey = stock ? "SR_UserID" : order ? "o_UserID" : "F_UserID";
    const std::int64_t owner = lg::IntOf(lg::Member(head, ownerKey));
    if (!who.isMain && !who.seeOthers && owner != ctx.userId)
        return {};
    if ((stock || order) &&
        !DepotsWithin(who.depots, LineDepots(doc, stock ? kStockLineKeys : kOrderLineKeys)))
        return {};
    if (seeCost)
        return oldData;
    store::reports::BlankCostFigures(doc);
    return wire::DumpCompact(doc);
}

// {ReCode, DataID, UserID, sDate, eDate, loTp} -> the matching entries, oldest first. A caller
// sees the entries of the kinds he works with only.
OpResult GetUserLog(OpContext& ctx) {
    const auto parsed = wire::ParseLenient(ctx.args);
    if (!parsed.ok || !parsed.value.is_object())
        return OpResult::Fail("查询条件不正确");
    const wire::Json& f = parsed.value;
    store::OperationLogQuery q;
    q.accountId = ctx.accountId;
    std::int64_t reCode = 0;
    if (!FilterNumber(ArgText(f, "ReCode"), reCode) ||
        !FilterNumber(ArgText(f, "DataID"), q.dataId) ||
        !FilterNumber(ArgText(f, "UserID"), q.userId))
        return OpResult::Fail("查询条件不正确");
    q.reCode = static_cast<int>(reCode);
    q.fromDate = ArgText(f, "sDate");
    q.toDate = ArgText(f, "eDate");
    q.operation = ArgText(f, "loTp");
    const auth::HeldRights held = auth::RightsOfUser(ctx.db, ctx.accountId, ctx.userId, ctx.isMain);
    if (q.reCode != 0 && !WorksWith(held, q.reCode))
        return OpResult::Fail(auth::NoRightMessage());
    const bool seeCost = MaySeeCost(ctx);
    const lg::Caller who = LedgerCaller(ctx);
    wire::Json rows = wire::Json::array();
    for (const store::OperationLogEntry& e : store::ReadOperationLog(ctx.db, q)) {
        if (!WorksWith(held, e.reCode))
            continue;
        rows.push_back({{"LO_ReCode", e.reCode},
                        {"LO_DataID", e.dataId},
                        {"re_name", e.kindName},
                        {"LO_Tp", e.operation},
                        {"LO_UserName", e.userName},
                        {"LO_MachineName", e.machineName},
                        {"LO_Date", e.date},
                        {"LO_Description", e.description},
                        {"LO_OLDDATA", ScopedOldData(ctx, who, e.reCode, e.oldData, seeCost)}});
    }
    return OpResult::Ok(rows);
}

const OpRegistrar kGetUserLog({"userlog_model/GetUserLog", false, {}, GetUserLog});

} // namespace

} // namespace ops
