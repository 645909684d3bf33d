// Order_model: purchase and sales orders on the document ledger.
#include "LedgerOps.h"
#include "auth/Rights.h"

#include <algorithm>

namespace ops {

namespace {

namespace lg = store::ledger;

int OrderKindOf(const wire::Json& payload) {
    return static_cast<int>(lg::IntOf(lg::Member(lg::Member(payload, "MainData"), "o_recode")));
}

OpResult SaveOdreAllDataE(OpContext& ctx) {
    const wire::Json payload = ArgsJson(ctx);
    const wire::Json& head = lg::Member(payload, "MainData");
    DocumentSave save;
    save.kind = OrderKindOf(payload);
    // Checked first, because the rights tested later are looked up by this kind.
    if (!lg::IsOrderKind(save.kind))
        return OpResult::Fail("单据类型错误，无法保存！");
    const std::int64_t id = lg::IntOf(lg::Member(head, "o_ID"));
    save.audit = AuditRequested(payload, "o_auditing");
    save.depots = LineDepots(payload, kOrderLineKeys);
    save.partner = lg::IntOf(lg::Member(head, "o_supp_cd"));
    // A positive id means an edit: the stored kind and warehouses join the sent ones, so moving
    // lines out of a warehouse still needs access to it. A new order skips this and keeps
    // storedKind 0.
    if (id > 0 &&
        !AddStored(save, lg::ReadOrder(ctx.db, ctx.accountId, id), "o_recode", kOrderLineKeys))
        return OpResult::Fail("单据不存在，可能已被删除！");
    return CheckedSave(ctx, save, payload, lg::SaveOrder);
}

OpResult UnAuditing(OpContext& ctx) {
    const wire::Json payload = ArgsJson(ctx);
    // The id may come inside MainData or as the bare argument; the second is tried only when the
    // first is not positive.
    std::int64_t id = lg::IntOf(lg::Member(lg::Member(payload, "MainData"), "o_ID"));
    if (id <= 0)
        id = ArgsId(ctx);
    // The right and the warehouses are judged by the stored order, not by what the payload says
    // about it.
    if (const char* refusal = StoredChangeRefusal(ctx, lg::ReadOrder(ctx.db, ctx.accountId, id),
                                                  "o_recode", kOrderLineKeys, kAudit))
        return OpResult::Fail(refusal);
    const lg::Outcome o = lg::UnauditOrder(ctx.db, LedgerCaller(ctx), id, LedgerLog(ctx));
    return ChangeAnswer(ctx, o, "反审核成功");
}

OpResult ReadDataRowE(OpContext& ctx) {
    return StoredDocumentAnswer(ctx, lg::ReadOrder(ctx.db, ctx.accountId, ArgsId(ctx)), "o_recode",
                                "o_UserID", kOrderLineKeys);
}

OpResult Delodre(OpContext& ctx) {
    const std::int64_t id = ArgsId(ctx);
    if (const char* refusal = StoredChangeRefusal(ctx, lg::ReadOrder(ctx.db, ctx.accountId, id),
                                                  "o_recode", kOrderLineKeys, kDelete))
        return OpResult::Fail(refusal);
    const lg::Outcome o = lg::DeleteOrder(ctx.db, LedgerCaller(ctx), id, LedgerLog(ctx));
    // The order is gone after a success, so the reply has an empty value and a message where
    // UnAuditing goes through ChangeAnswer.
    if (!o.ok)
        return OpResult::Fail(o.message);
    return OpResult::Ok("", "删除成功");
}

// The purchase and the sales list: the kinds of the list the caller may browse.
OpResult ListOrders(OpContext& ctx, const std::vector<int>& listKinds) {
    lg::OrderListQuery q;
    std::string message;
    if (!lg::ParseOrderListQuery(ArgsJson(ctx), listKinds, q, message))
        return OpResult::Fail(message);
    // Kinds the caller may not browse are dropped without a message: with the right for 10001 but
    // not 10018, the purchase list shows 10001 alone. Only an empty remainder is refused.
    std::vector<int> kinds;
    for (int k : q.kinds)
        if (HasKindRight(ctx, k, kBrowse))
            kinds.push_back(k);
    if (kinds.empty())
        return OpResult::Fail(auth::NoRightMessage());
    q.kinds = kinds;
    q.depots = UserDepots(ctx);
    // The lambda copies q here and runs after this function has returned, so the kinds and depots
    // must be set before this line, and ctx must not be captured.
    return StreamedRows([who = LedgerCaller(ctx), q](store::Db& db, store::RowStream& rows) {
        return lg::WriteOrderList(db, who, q, rows);
    });
}

OpResult GetOdreTtlDataE(OpContext& ctx) {
    return ListOrders(ctx, {10001, 10018});
}

OpResult GetSellTtlDataE(OpContext& ctx) {
    return ListOrders(ctx, {10004, 10019});
}

OpResult SellToOder(OpContext& ctx) {
    lg::SalesToPurchaseQuery q;
    std::string message;
    if (!lg::ParseSalesToPurchaseQuery(ArgsJson(ctx), q, message))
        return OpResult::Fail(message);
    if (!HasKindRight(ctx, 10004, kBrowse))
        return OpResult::Fail(auth::NoRightMessage());
    // Limits the rows to the user's warehouses instead of refusing, since no single warehouse has
    // to match as it does in AutoOdres.
    q.depots = UserDepots(ctx);
    return OpResult::Ok(lg::SalesToPurchaseRows(ctx.db, LedgerCaller(ctx), q));
}

OpResult AutoOdres(OpContext& ctx) {
    lg::ReplenishQuery q;
    std::string message;
    if (!lg::ParseReplenishQuery(ArgsJson(ctx), q, message))
        return OpResult::Fail(message);
    if (!HasKindRight(ctx, 10001, kBrowse))
        return OpResult::Fail(auth::NoRightMessage());
    const std::vector<std::int64_t> depots = UserDepots(ctx);
    // An empty list means no limit, so it must skip the search. A user bound to {3, 5} who asks
    // for depot 4 is refused, and one bound to {-1} is refused for every real warehouse.
    if (!depots.empty() && std::find(depots.begin(), depots.end(), q.depot) == depots.end())
        return OpResult::Fail(DepotRefusal());
    // This call receives the account but not the caller, so the right and the warehouse have to be
    // settled before it.
    return OpResult::Ok(lg::ReplenishRows(ctx.db, ctx.accountId, q));
}

// The empty Right in these registrations asks for no right up front, because the kind is known
// only once the arguments or the stored order are read. Each handler must therefore do its own
// checks, and a new one added here must too.
const OpRegistrar kSave({"Order_model/saveOdreAllDataE", false, {}, SaveOdreAllDataE});
const OpRegistrar kUnAudit({"Order_model/UnAuditing", false, {}, UnAuditing});
const OpRegistrar kRead({"Order_model/readDataRowE", false, {}, ReadDataRowE});
const OpRegistrar kDel({"Order_model/delodre", false, {}, Delodre});
const OpRegistrar kOdreList({"Order_model/GetOdreTtlDataE", false, {}, GetOdreTtlDataE});
const OpRegistrar kSellList({"Order_model/GetSellTtlDataE", false, {}, GetSellTtlDataE});
const OpRegistrar kSellToOder({"Order_model/sellToOder", false, {}, SellToOder});
const OpRegistrar kAutoOdres({"Order_model/AutoOdres", false, {}, AutoOdres});

} // namespace

} // namespace ops
