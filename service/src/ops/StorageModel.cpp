// Storage_model: purchase stock-in and sales stock-out documents on the document ledger.
#include "LedgerOps.h"
#include "auth/Rights.h"

namespace ops {

namespace {

namespace lg = store::ledger;

constexpr int kBrowse = 1, kNew = 2, kEdit = 3, kDelete = 4, kAudit = 5;

OpResult SaveUpAllData(OpContext& ctx) {
    const wire::Json payload = ArgsJson(ctx);
    const wire::Json& head = lg::Member(payload, "MainData");
    const int kind = static_cast<int>(lg::IntOf(lg::Member(head, "SR_ReCode")));
    if (!lg::IsStockKind(kind))
        return OpResult::Fail("单据类型错误，无法保存！");
    const bool isNew = lg::IntOf(lg::Member(head, "SR_ID")) <= 0;
    const bool audit = lg::Member(payload, "IsAuditing") == true;
    if (!HasKindRight(ctx, kind, isNew ? kNew : kEdit) ||
        (audit && !HasKindRight(ctx, kind, kAudit)))
        return OpResult::Fail(auth::NoRightMessage());
    const lg::Outcome o = lg::SaveStockDocument(ctx.db, LedgerCaller(ctx), payload, LedgerLog(ctx));
    if (!o.ok)
        return OpResult::Fail(o.message);
    return OpResult::Ok(o.doc, "保存成功");
}

OpResult ReadSRDataE(OpContext& ctx) {
    const wire::Json stored = lg::ReadStockDocument(ctx.db, ctx.accountId, ArgsId(ctx));
    if (stored.is_null())
        return OpResult::Ok(wire::Json());
    if (!HasKindRight(ctx, static_cast<int>(lg::IntOf(stored["SR_ReCode"])), kBrowse))
        return OpResult::Fail(auth::NoRightMessage());
    const lg::Caller who = LedgerCaller(ctx);
    if (!who.isMain && !who.seeOthers && lg::IntOf(stored["SR_UserID"]) != ctx.userId)
        return OpResult::Fail("抱歉，您没有查看他人单据的权限！");
    return OpResult::Ok(stored);
}

OpResult SaveUnUpAllData(OpContext& ctx) {
    const wire::Json args = ArgsJson(ctx);
    const std::int64_t id = lg::IntOf(lg::Member(args, "SRID"));
    const wire::Json& del = lg::Member(args, "ISDelete");
    const bool isDelete =
        del == true || lg::IntOf(del) == 1 || lg::TextOf(args, "ISDelete") == "true";
    const wire::Json stored = lg::ReadStockDocument(ctx.db, ctx.accountId, id);
    if (stored.is_null())
        return OpResult::Fail("单据不存在，可能已被删除！");
    const int kind = static_cast<int>(lg::IntOf(stored["SR_ReCode"]));
    if (!HasKindRight(ctx, kind, isDelete ? kDelete : kAudit))
        return OpResult::Fail(auth::NoRightMessage());
    const lg::Caller who = LedgerCaller(ctx);
    const lg::Outcome o = isDelete ? lg::DeleteStockDocument(ctx.db, who, id, LedgerLog(ctx))
                                   : lg::UnauditStockDocument(ctx.db, who, id, LedgerLog(ctx));
    if (!o.ok)
        return OpResult::Fail(o.message);
    return OpResult::Ok(o.doc, isDelete ? "删除成功" : "反审核成功");
}

OpResult GetTableDataE(OpContext& ctx) {
    lg::StockListQuery q;
    std::string message;
    if (!lg::ParseStockListQuery(ArgsJson(ctx), q, message))
        return OpResult::Fail(message);
    for (int kind : q.kinds)
        if (!HasKindRight(ctx, kind, kBrowse))
            return OpResult::Fail(auth::NoRightMessage());
    q.allowedDepots = UserDepots(ctx);
    return OpResult::Stream([who = LedgerCaller(ctx), q = std::move(q)](
                                store::Db& db, const std::function<bool(std::string_view)>& out) {
        return lg::WriteStockDocumentList(db, who, q, out);
    });
}

const OpRegistrar kSave({"Storage_model/saveUpAllData", false, {}, SaveUpAllData});
const OpRegistrar kRead({"Storage_model/readSRDataE", false, {}, ReadSRDataE});
const OpRegistrar kUndo({"Storage_model/saveUnUpAllData", false, {}, SaveUnUpAllData});
const OpRegistrar kList({"Storage_model/getTableDataE", false, {}, GetTableDataE});

} // namespace

} // namespace ops
