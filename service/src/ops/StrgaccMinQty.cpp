// strgacc_model: the minimum stock of each commodity per warehouse.
#include "LedgerOps.h"
#include "MasterDataOps.h"
#include "OpLog.h"
#include "store/CacheStore.h"
#include "store/Depots.h"
#include "store/MasterLists.h"

namespace ops {

namespace {

// Reads and saves minimum stock per commodity and warehouse. Both handlers pass the same gates in
// the same order: a right on kMinCode, a query that parses, then access to the queried warehouse.
// A save also checks the warehouse of each row it was sent, writes the rows and their log entries
// in one transaction, and answers with the same listing the read gives.
constexpr int kMinCode = 10056;
const char* const kKind = "最低库存";

// {"Deptcd", "CmmType", "TagType"}
OpResult GetCmmdrDeptcdMin(OpContext& ctx) {
    if (!HasAnyFlag(ctx, kMinCode, {2, 3, 4}))
        return NoRight();
    store::MinQtyQuery q;
    std::string error;
    if (!store::ParseMinQtyQuery(ctx.db, ctx.accountId, ctx.args, &q, &error))
        return OpResult::Fail(error);
    if (!MayUseDepots(ctx, {q.depotId}))
        return OpResult::Fail(DepotRefusal());
    return OpResult::Ok(store::MinQtyRows(ctx.db, ctx.accountId, q));
}

// {"Data": [{I_CmID, I_ID, I_MinOty, I_Deptcd}], "findTxt": the query's JSON text}. The answer
// re-runs that query as the service parses it.
OpResult SaveDeptcdMin(OpContext& ctx) {
    if (!HasAnyFlag(ctx, kMinCode, {2, 3, 4}))
        return NoRight();
    const wire::Json args = ArgsObject(ctx);
    store::MinQtyQuery q;
    std::string error;
    if (!store::ParseMinQtyQuery(ctx.db, ctx.accountId, ArgText(args, "findTxt"), &q, &error))
        return OpResult::Fail(error);
    if (!MayUseDepots(ctx, {q.depotId}))
        return OpResult::Fail(DepotRefusal());
    const auto data = args.find("Data");
    if (data == args.end() || !data->is_array() || data->empty())
        return OpResult::Fail("请录入有效的最低库存数据！");
    std::vector<store::MinQtyEntry> entries;
    for (const wire::Json& row : *data) {
        if (!row.is_object())
            return OpResult::Fail("请录入有效的最低库存数据！");
        store::MinQtyEntry e;
        e.commodityId = WholeOf(ArgText(row, "I_CmID"));
        e.depotId = WholeOf(ArgText(row, "I_Deptcd"));
        // Nothing has been written yet, so one unreadable number refuses the whole save and is
        // quoted back to the user.
        if (!store::ParseDecimal(ArgText(row, "I_MinOty"), &e.scaled))
            return OpResult::Fail("最低库存“" + ArgText(row, "I_MinOty") + "”不是数字！");
        entries.push_back(e);
    }
    // The rows name their own warehouses, which need not be the one in findTxt, so the check on
    // q.depotId does not cover them.
    std::vector<std::int64_t> depots;
    for (const store::MinQtyEntry& e : entries)
        depots.push_back(e.depotId);
    if (!MayUseDepots(ctx, depots))
        return OpResult::Fail(DepotRefusal());
    store::Transaction tx(ctx.db);
    std::vector<std::int64_t> ids;
    // A non-empty text is the error; returning here skips tx.commit().
    if (std::string e = store::SaveMinQty(ctx.db, ctx.accountId, entries, &ids); !e.empty())
        return OpResult::Fail(e);
    // ids[i] is logged with the values of entries[i], so SaveMinQty has to fill ids in the order
    // of entries.
    for (std::size_t i = 0; i < ids.size(); ++i)
        WriteLog(ctx, kMinCode, ids[i], kKind, "修改",
                 "商品" + std::to_string(entries[i].commodityId) + "，仓库" +
                     std::to_string(entries[i].depotId) + "，最低库存" +
                     store::DecimalText(entries[i].scaled));
    tx.commit();
    return OpResult::Ok(store::MinQtyRows(ctx.db, ctx.accountId, q));
}

const OpRegistrar kGetMin({"strgacc_model/GetCmmdrDeptcdMin", false, {}, GetCmmdrDeptcdMin});
const OpRegistrar kSaveMin({"Strgacc_model/SaveDeptcdMin", false, {}, SaveDeptcdMin});

} // namespace

} // namespace ops
