// Storage_model: stock transfers between warehouses and stock cost adjustments, with their
// history lists, on the document ledger.
#include "LedgerOps.h"
#include "auth/Rights.h"
#include "store/StockReports.h"

#include <algorithm>

namespace ops {

namespace {

namespace lg = store::ledger;

// Every warehouse a transfer names: both entries' warehouses, the targets the out-entries name
// and the head's two.
std::vector<std::int64_t> TransferDepots(const wire::Json& doc) {
    std::vector<std::int64_t> out = LineDepots(doc, kStockLineKeys);
    const wire::Json& main = lg::Member(doc, "MainData");
    // A sent payload keeps its head under MainData, while a stored document has the head fields at
    // the top level. Falling back to doc lets one function serve both.
    const wire::Json& head = main.is_object() ? main : doc;
    auto add = [&](std::int64_t d) {
        // Leaves out ids of 0 or below and those already listed.
        if (d > 0 && std::find(out.begin(), out.end(), d) == out.end())
            out.push_back(d);
    };
    add(lg::IntOf(lg::Member(head, "SR_CDepotIDTo")));
    // Rows marked DEL are passed over, so their target is not added. With {1} from LineDepots,
    // head target 2 and rows to 2, 3 and a deleted one to 4, the result is {1, 2, 3}.
    if (const wire::Json& rows = lg::Member(doc, "SubData"); rows.is_array())
        for (const wire::Json& row : rows)
            if (row.is_object() && lg::TextOf(row, "SRE_IsDell") != "DEL")
                add(lg::IntOf(lg::Member(row, "SRE_CDeptcdTo")));
    return out;
}

using Reader = wire::Json (*)(store::Db&, std::int64_t, std::int64_t);

// The stored document of the kind, when the caller may see it; a failure when not.
bool ReadOwn(OpContext& ctx, std::int64_t id, Reader read, wire::Json& stored, OpResult& fail) {
    stored = read(ctx.db, ctx.accountId, id);
    if (stored.is_null()) {
        // A missing document is answered as a success with a null value; only a refused one is a
        // failure. `fail` is meant to be returned as it is whenever the result is false.
        fail = OpResult::Ok(wire::Json());
        return false;
    }
    const int kind = static_cast<int>(lg::IntOf(stored["SR_ReCode"]));
    if (const char* refusal =
            ReadRefusal(ctx, kind, lg::IntOf(stored["SR_UserID"]), TransferDepots(stored))) {
        fail = OpResult::Fail(refusal);
        return false;
    }
    return true;
}

OpResult SaveMoves(OpContext& ctx, const wire::Json& payload, int kind) {
    const wire::Json& head = lg::Member(payload, "MainData");
    DocumentSave save;
    save.kind = kind;
    save.audit = AuditRequested(payload, "SR_Auditing");
    save.depots = TransferDepots(payload);
    const std::int64_t id = lg::IntOf(lg::Member(head, "SR_ID"));
    if (id > 0) {
        // The stored kind is looked up before the document because it decides whether the reader
        // chosen below fits. 0 means there is no such document, and a different kind is refused so
        // that a transfer cannot be saved over a cost adjustment or the reverse.
        save.storedKind = lg::StoredStockKind(ctx.db, ctx.accountId, id);
        if (save.storedKind == 0)
            return OpResult::Fail("单据不存在，可能已被删除！");
        if (save.storedKind != kind)
            return OpResult::Fail("单据类型错误，无法保存！");
        const wire::Json stored = kind == lg::kStockTransferKind
                                      ? lg::ReadStockTransfer(ctx.db, ctx.accountId, id)
                                      : lg::ReadCostAdjustment(ctx.db, ctx.accountId, id);
        // The warehouses of the stored version count as well as the sent ones. Changing a transfer
        // from 1→2 into 1→3 adds 1 and 2 to the 1 and 3 already there, so warehouse 2, which the
        // edit gives up, is still passed to CheckedSave. Repeats are not removed here.
        for (std::int64_t d : TransferDepots(stored))
            save.depots.push_back(d);
    }
    return CheckedSave(ctx, save, payload,
                       kind == lg::kStockTransferKind ? lg::SaveStockTransfer
                                                      : lg::SaveCostAdjustment,
                       CostScoped);
}

OpResult ReadSRDataE_DB(OpContext& ctx) {
    wire::Json stored;
    OpResult fail;
    // ReadOwn has already done the right check and prepared the answer, so a false result needs
    // nothing more than returning it.
    if (!ReadOwn(ctx, ArgsId(ctx), lg::ReadStockTransfer, stored, fail))
        return fail;
    return OpResult::Ok(CostScoped(ctx, stored));
}

OpResult ReadSRDataSE_DB(OpContext& ctx) {
    lg::TransferListQuery q;
    std::string message;
    if (!lg::ParseTransferListQuery(ArgsJson(ctx), q, message))
        return OpResult::Fail(message);
    if (!HasKindRight(ctx, lg::kStockTransferKind, kBrowse))
        return OpResult::Fail(auth::NoRightMessage());
    // The callback only writes rows into the stream it is handed; who and q are copies, so it does
    // not depend on ctx.
    return StreamedRows([who = LedgerCaller(ctx), q](store::Db& db, store::RowStream& rows) {
        return lg::WriteStockTransferList(db, who, q, rows);
    });
}

OpResult CostAdjustment(OpContext& ctx) {
    const wire::Json payload = ArgsJson(ctx);
    // SaveMoves takes the kind from its caller and does not read it from the payload, so the
    // payload's own code has to be compared here first.
    if (lg::IntOf(lg::Member(lg::Member(payload, "MainData"), "SR_ReCode")) !=
        lg::kCostAdjustmentKind)
        return OpResult::Fail("单据类型错误，无法保存！");
    return SaveMoves(ctx, payload, lg::kCostAdjustmentKind);
}

OpResult UnCostAdjustment(OpContext& ctx) {
    const std::int64_t id = ArgsId(ctx);
    // UndoStockMovesOp relies on the kind it is given to choose the ledger functions, so the
    // stored kind must be confirmed before the call. An id of another kind is answered like a
    // missing one.
    if (lg::StoredStockKind(ctx.db, ctx.accountId, id) != lg::kCostAdjustmentKind)
        return OpResult::Fail("单据不存在，可能已被删除！");
    return UndoStockMovesOp(ctx, id, lg::kCostAdjustmentKind, false);
}

OpResult DelCostAdjustment(OpContext& ctx) {
    const std::int64_t id = ArgsId(ctx);
    // The same check as for undoing an audit; the true passed below turns the undo into a delete.
    if (lg::StoredStockKind(ctx.db, ctx.accountId, id) != lg::kCostAdjustmentKind)
        return OpResult::Fail("单据不存在，可能已被删除！");
    return UndoStockMovesOp(ctx, id, lg::kCostAdjustmentKind, true);
}

OpResult CostAdjustmentData(OpContext& ctx) {
    lg::CostAdjustmentListQuery q;
    std::string message;
    if (!lg::ParseCostAdjustmentListQuery(ArgsJson(ctx), q, message))
        return OpResult::Fail(message);
    if (!HasKindRight(ctx, lg::kCostAdjustmentKind, kBrowse))
        return OpResult::Fail(auth::NoRightMessage());
    return StreamedRows([who = LedgerCaller(ctx), q,
                         hide = !MaySeeCost(ctx)](store::Db& db, store::RowStream& rows) {
        // Names the columns the row stream should blank; nullptr leaves the costs in. The right
        // behind `hide` is settled before streaming starts, while ctx is still at hand.
        rows.blank = hide ? &store::reports::CostKeys() : nullptr;
        return lg::WriteCostAdjustmentList(db, who, q, rows);
    });
}

// Only reading and listing are registered for transfers. They are saved and undone through
// saveUpAllData and saveUnUpAllData, which call the two functions at the end of this namespace,
// while cost adjustments have operations of their own.
const OpRegistrar kReadTransfer({"Storage_model/readSRDataE_DB", false, {}, ReadSRDataE_DB});
const OpRegistrar kListTransfers({"Storage_model/readSRDataSE_DB", false, {}, ReadSRDataSE_DB});
const OpRegistrar kSaveAdjustment({"Storage_model/CostAdjustment", false, {}, CostAdjustment});
const OpRegistrar
    kUnauditAdjustment({"Storage_model/UnCostAdjustment", false, {}, UnCostAdjustment});
const OpRegistrar
    kDeleteAdjustment({"Storage_model/DelCostAdjustment", false, {}, DelCostAdjustment});
const OpRegistrar
    kListAdjustments({"Storage_model/CostAdjustmentData", false, {}, CostAdjustmentData});

} // namespace

// saveUpAllData calls this after finding the transfer kind in the head, so the kind is fixed here
// and not read again.
OpResult SaveStockTransferOp(OpContext& ctx, const wire::Json& payload) {
    return SaveMoves(ctx, payload, lg::kStockTransferKind);
}

OpResult UndoStockMovesOp(OpContext& ctx, std::int64_t id, int kind, bool isDelete) {
    // Any kind other than a transfer is handled as a cost adjustment, so callers must pass one of
    // these two and nothing else.
    const bool transfer = kind == lg::kStockTransferKind;
    Reader read = transfer ? lg::ReadStockTransfer : lg::ReadCostAdjustment;
    const wire::Json stored = read(ctx.db, ctx.accountId, id);
    if (stored.is_null())
        return OpResult::Fail("单据不存在，可能已被删除！");
    // Null means allowed. The warehouses are those of the stored document, the targets of its rows
    // included, so both ends of a transfer are checked before anything changes.
    if (const char* refusal =
            ChangeRefusal(ctx, kind, isDelete ? kDelete : kAudit, TransferDepots(stored)))
        return OpResult::Fail(refusal);
    const lg::Caller who = LedgerCaller(ctx);
    lg::Outcome o;
    // The reader, the delete and the audit undo must all belong to the same kind, which is why
    // each choice hangs on the one `transfer` flag.
    if (isDelete)
        o = transfer ? lg::DeleteStockTransfer(ctx.db, who, id, LedgerLog(ctx))
                     : lg::DeleteCostAdjustment(ctx.db, who, id, LedgerLog(ctx));
    else
        o = transfer ? lg::UnauditStockTransfer(ctx.db, who, id, LedgerLog(ctx))
                     : lg::UnauditCostAdjustment(ctx.db, who, id, LedgerLog(ctx));
    return ChangeAnswer(ctx, o, isDelete ? "删除成功" : "反审核成功", CostScoped);
}

} // namespace ops
