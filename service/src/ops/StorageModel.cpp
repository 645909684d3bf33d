// Storage_model: purchase stock-in and sales stock-out documents on the document ledger.
#include "InstallOps.h"
#include "LedgerOps.h"
#include "auth/Rights.h"

namespace ops {

namespace {

namespace lg = store::ledger;

OpResult SaveUpAllData(OpContext& ctx) {
    const wire::Json payload = ArgsJson(ctx);
    const wire::Json& head = lg::Member(payload, "MainData");
    DocumentSave save;
    save.kind = static_cast<int>(lg::IntOf(lg::Member(head, "SR_ReCode")));
    // The kind in the sent head picks the path. Transfers and assembly documents leave here for
    // their own save functions, which take the payload whole and build their own DocumentSave;
    // what remains must be a stock kind.
    if (save.kind == lg::kStockTransferKind)
        return SaveStockTransferOp(ctx, payload);
    if (lg::IsInstallKind(save.kind))
        return SaveInstallDocument(ctx, payload);
    if (!lg::IsStockKind(save.kind))
        return OpResult::Fail("单据类型错误，无法保存！");
    const std::int64_t id = lg::IntOf(lg::Member(head, "SR_ID"));
    save.audit = AuditRequested(payload, "SR_Auditing");
    save.depots = LineDepots(payload, kStockLineKeys);
    save.partner = lg::IntOf(lg::Member(head, "SR_SuppID"));
    // For an existing id the stored document joins the sent one in `save`, so CheckedSave gets
    // both. A new document has no id above 0 and skips this.
    if (id > 0 && !AddStored(save, lg::ReadStockDocument(ctx.db, ctx.accountId, id), "SR_ReCode",
                             kStockLineKeys))
        return OpResult::Fail("单据不存在，可能已被删除！");
    return CheckedSave(ctx, save, payload, lg::SaveStockDocument, CostScoped);
}

OpResult ReadSRDataE(OpContext& ctx) {
    return StoredDocumentAnswer(ctx, lg::ReadStockDocument(ctx.db, ctx.accountId, ArgsId(ctx)),
                                "SR_ReCode", "SR_UserID", kStockLineKeys, CostScoped);
}

// Documents share one id space: an id that is no stock document may be an account transfer,
// and only a transfer is undone here, never another finance kind.
OpResult UndoTransfer(OpContext& ctx, std::int64_t id, bool isDelete) {
    const wire::Json stored = lg::ReadFinanceDocument(ctx.db, ctx.accountId, id);
    const int kind =
        stored.is_null() ? 0 : static_cast<int>(lg::IntOf(stored["MainData"]["F_ReCode"]));
    // A missing document has kind 0 here. It and any finance document that is no transfer get the
    // same answer, so the caller cannot tell them apart.
    if (!lg::IsTransferKind(kind))
        return OpResult::Fail("单据不存在，可能已被删除！");
    if (!HasKindRight(ctx, kind, isDelete ? kDelete : kAudit))
        return OpResult::Fail(auth::NoRightMessage());
    const lg::Caller who = LedgerCaller(ctx);
    const lg::Outcome o = isDelete ? lg::DeleteFinanceDocument(ctx.db, who, id, LedgerLog(ctx))
                                   : lg::UnauditFinanceDocument(ctx.db, who, id, LedgerLog(ctx));
    return ChangeAnswer(ctx, o, isDelete ? "删除成功" : "反审核成功");
}

OpResult SaveUnUpAllData(OpContext& ctx) {
    const wire::Json args = ArgsJson(ctx);
    const std::int64_t id = lg::IntOf(lg::Member(args, "SRID"));
    // true, 1 and the text "true" all mean delete. Any other value undoes the audit and keeps the
    // document.
    const wire::Json& del = lg::Member(args, "ISDelete");
    const bool isDelete =
        del == true || lg::IntOf(del) == 1 || lg::TextOf(args, "ISDelete") == "true";
    // The request carries an id but no kind, so the readers are tried in turn: assembly documents,
    // then stock documents, then account transfers as the last resort. Each path checks the rights
    // for the kind it finds.
    if (IsInstallDocument(ctx, id))
        return UndoInstallDocument(ctx, id, isDelete);
    const wire::Json stored = lg::ReadStockDocument(ctx.db, ctx.accountId, id);
    if (stored.is_null())
        return UndoTransfer(ctx, id, isDelete);
    const int kind = static_cast<int>(lg::IntOf(stored["SR_ReCode"]));
    // ReadStockDocument can also return these two kinds, but they have ledger functions of their
    // own. UndoStockMovesOp reads the document again with the matching reader and does its own
    // right check.
    if (kind == lg::kStockTransferKind || kind == lg::kCostAdjustmentKind)
        return UndoStockMovesOp(ctx, id, kind, isDelete);
    // Null means allowed. The kind and the warehouses come from the stored document, so nothing in
    // the request can change what is checked.
    if (const char* refusal = ChangeRefusal(ctx, kind, isDelete ? kDelete : kAudit,
                                            LineDepots(stored, kStockLineKeys)))
        return OpResult::Fail(refusal);
    const lg::Caller who = LedgerCaller(ctx);
    const lg::Outcome o = isDelete ? lg::DeleteStockDocument(ctx.db, who, id, LedgerLog(ctx))
                                   : lg::UnauditStockDocument(ctx.db, who, id, LedgerLog(ctx));
    return ChangeAnswer(ctx, o, isDelete ? "删除成功" : "反审核成功", CostScoped);
}

OpResult GetTableDataE(OpContext& ctx) {
    lg::StockListQuery q;
    std::string message;
    if (!lg::ParseStockListQuery(ArgsJson(ctx), q, message))
        return OpResult::Fail(message);
    // Every kind asked for needs the browse right. A query for 10002 and 10005 by a user who may
    // browse only 10002 is refused as a whole, not cut down to the permitted kind.
    for (int kind : q.kinds)
        if (!HasKindRight(ctx, kind, kBrowse))
            return OpResult::Fail(auth::NoRightMessage());
    // Written while the rows are read: the whole filtered list, never held as a tree.
    return OpResult::Stream([who = LedgerCaller(ctx), q = std::move(q)](
                                store::Db& db, const std::function<bool(std::string_view)>& out) {
        // A false from out or from the writer stops the output at that point, without the closing
        // bracket, and is passed on as the callback's result.
        if (!out("["))
            return false;
        store::RowStream rows(out);
        return lg::WriteStockDocumentList(db, who, q, rows) && rows.flush() && out("]");
    });
}

// These operations are registered without a right because the right depends on the document kind,
// which is known only once a handler has read the request or the stored document.
const OpRegistrar kSave({"Storage_model/saveUpAllData", false, {}, SaveUpAllData});
const OpRegistrar kRead({"Storage_model/readSRDataE", false, {}, ReadSRDataE});
const OpRegistrar kUndo({"Storage_model/saveUnUpAllData", false, {}, SaveUnUpAllData});
const OpRegistrar kList({"Storage_model/getTableDataE", false, {}, GetTableDataE});

} // namespace

} // namespace ops
