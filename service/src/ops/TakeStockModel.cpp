// Storage_model: stock-taking records, the stock-taking list and the opening stock.
#include "LedgerOps.h"
#include "OpLog.h"
#include "auth/Rights.h"
#include "store/ledger/LedgerInternal.h"
#include "store/ledger/TakeStock.h"

namespace ops {

namespace {

namespace lg = store::ledger;

// Serves stock-taking records and the opening stock, each under its own right code. The two line
// listings share BookLines, which returns either the lines of a saved record or a streamed listing
// for one warehouse. Reads of a saved record go through VisibleRecord first, and rows pass a
// filter that hides costs from callers without the cost right. Saves hand the payload to the
// ledger store together with a log writer from KindLog.
constexpr int kTakeStock = 10021, kOpening = 10045;

lg::LogWriter KindLog(OpContext& ctx, const char* kindName) {
    // ctx is captured by reference and kindName as a bare pointer, so the writer may be used only
    // while the request runs and with text that outlives it, such as a literal. For the operation
    // 修改 and the kind 库存盘点 the log text reads 修改库存盘点.
    return [&ctx, kindName](int reCode, std::int64_t id, const std::string& operation,
                            const std::string& oldData) {
        WriteLog(ctx, reCode, id, kindName, operation, operation + kindName, oldData);
    };
}

// The unit cost and amount leave only with the cost right.
wire::Json WithoutCost(OpContext& ctx, wire::Json rows) {
    if (MaySeeCost(ctx) || !rows.is_array())
        return rows;
    // The values are blanked and the keys stay, so the rows keep their shape; rows without these
    // keys are left alone.
    for (wire::Json& r : rows)
        for (const char* k : {"Price", "I_Amount"})
            if (r.is_object() && r.contains(k))
                r[k] = "";
    return rows;
}

// The record when the caller may see it; the refusal in `refusal` otherwise.
std::optional<lg::TakeStockRecord> VisibleRecord(OpContext& ctx, std::int64_t id,
                                                 std::string& refusal) {
    auto r = lg::LoadTakeStock(ctx.db, ctx.accountId, id);
    if (!r) {
        refusal = "盘点单不存在，可能已被删除！";
        return std::nullopt;
    }
    // The order matters for the message: a missing record first, then another user's record, then
    // a warehouse out of the caller's reach.
    if (!lg::CanSee(LedgerCaller(ctx), r->user)) {
        refusal = "抱歉，您没有查看他人单据的权限！";
        return std::nullopt;
    }
    if (!MayUseDepots(ctx, {r->depot})) {
        refusal = DepotRefusal();
        return std::nullopt;
    }
    return r;
}

OpResult BookLines(OpContext& ctx, int kind, bool opening) {
    if (!HasKindRight(ctx, kind, kBrowse))
        return OpResult::Fail(auth::NoRightMessage());
    lg::TakeStockQuery q;
    std::string message;
    if (!lg::ParseTakeStockQuery(ArgsJson(ctx), q, message))
        return OpResult::Fail(message);
    // Only stock-taking can reopen a saved record; for the opening stock q.record is ignored and
    // the warehouse listing follows.
    if (!opening && q.record > 0) {
        std::string refusal;
        if (!VisibleRecord(ctx, q.record, refusal))
            return OpResult::Fail(refusal);
        return OpResult::Ok(
            WithoutCost(ctx, lg::TakeStockRecordLines(ctx.db, ctx.accountId, q.record)));
    }
    // A saved record brings its own warehouse, checked in VisibleRecord; a fresh listing has to
    // name one.
    if (q.depot <= 0)
        return OpResult::Fail("请选择仓库！");
    if (!MayUseDepots(ctx, {q.depot}))
        return OpResult::Fail(DepotRefusal());
    // Written while the rows are read: a warehouse may hold 100,000 commodities.
    return OpResult::Stream([account = ctx.accountId, q, opening, hide = !MaySeeCost(ctx)](
                                store::Db& db, const std::function<bool(std::string_view)>& out) {
        // The lambda holds copies of all it needs and never touches ctx. The key list is static,
        // so the pointer handed down stays valid and it is built once.
        static const store::BlankKeys kCost = {"Price", "I_Amount"};
        if (!out("["))
            return false;
        store::RowStream rows(out);
        // The chain stops at the first failure, so the closing bracket goes out only after the
        // rows are written and flushed.
        return lg::WriteTakeStockBookLines(db, account, q, opening, hide ? &kCost : nullptr,
                                           rows) &&
               rows.flush() && out("]");
    });
}

OpResult TakeStock(OpContext& ctx) {
    return BookLines(ctx, kTakeStock, false);
}

OpResult SaveTakeStock(OpContext& ctx) {
    const wire::Json payload = ArgsJson(ctx);
    // A TS_ID above 0 means a change and needs the edit right; otherwise the right to create is
    // asked for.
    const std::int64_t id = lg::IntOf(lg::Member(lg::Member(payload, "MainData"), "TS_ID"));
    if (!HasKindRight(ctx, kTakeStock, id > 0 ? kEdit : kNew))
        return OpResult::Fail(auth::NoRightMessage());
    const lg::Outcome o =
        lg::SaveTakeStock(ctx.db, LedgerCaller(ctx), payload, KindLog(ctx, "库存盘点"));
    // WithoutCost is handed on as the row filter, so that a save does not show costs the listing
    // would hide.
    return ChangeAnswer(ctx, o, "保存成功", WithoutCost);
}

OpResult GetTakeStockRow(OpContext& ctx) {
    if (!HasKindRight(ctx, kTakeStock, kBrowse))
        return OpResult::Fail(auth::NoRightMessage());
    std::string refusal;
    const std::int64_t id = ArgsId(ctx);
    // Used only as a gate here; the head itself is read by its own query below.
    if (!VisibleRecord(ctx, id, refusal))
        return OpResult::Fail(refusal);
    return OpResult::Ok(lg::TakeStockHead(ctx.db, ctx.accountId, id));
}

OpResult TakeStockList(OpContext& ctx) {
    if (!HasKindRight(ctx, kTakeStock, kBrowse))
        return OpResult::Fail(auth::NoRightMessage());
    lg::TakeStockListQuery q;
    std::string message;
    if (!lg::ParseTakeStockListQuery(ArgsJson(ctx), q, message))
        return OpResult::Fail(message);
    // There is no check per record here: the caller goes into the list writer by value along with
    // the query.
    return StreamedRows([who = LedgerCaller(ctx), q](store::Db& db, store::RowStream& rows) {
        return lg::WriteTakeStockList(db, who, q, rows);
    });
}

OpResult InitializeStock(OpContext& ctx) {
    return BookLines(ctx, kOpening, true);
}

OpResult SaveInitializeStock(OpContext& ctx) {
    // Either right is enough, as this save does not tell a first entry from a later change.
    if (!HasKindRight(ctx, kOpening, kNew) && !HasKindRight(ctx, kOpening, kEdit))
        return OpResult::Fail(auth::NoRightMessage());
    const lg::Outcome o =
        lg::SaveOpeningStock(ctx.db, LedgerCaller(ctx), ArgsJson(ctx), KindLog(ctx, "库存初始化"));
    if (!o.ok)
        return OpResult::Fail(o.message);
    return OpResult::Ok(wire::Json::array(), "保存成功");
}

const OpRegistrar kTake({"Storage_model/TakeStock", false, {}, TakeStock});
const OpRegistrar kSave({"Storage_model/SaveTakeStock", false, {}, SaveTakeStock});
const OpRegistrar kRow({"Storage_model/GetTakeStockRow", false, {}, GetTakeStockRow});
const OpRegistrar kList({"Storage_model/TakeStockList", false, {}, TakeStockList});
const OpRegistrar kInit({"Storage_model/InitializeStock", false, {}, InitializeStock});
const OpRegistrar kSaveInit({"Storage_model/SaveInitializeStock", false, {}, SaveInitializeStock});

} // namespace

} // namespace ops
