// Cmmdt_model: the unit sets commodities are counted in.
#include "MasterDataOps.h"
#include "OpLog.h"
#include "store/MasterLists.h"

namespace ops {

namespace {

constexpr int kUnitCode = 10039;
const char* const kKind = "计量单位";

OpResult GetCmmdUnitQ(OpContext& ctx) {
    return OpResult::Ok(store::UnitSetRows(ctx.db, ctx.accountId));
}

// One units text.
OpResult AddUnit(OpContext& ctx) {
    // The unit dialog opens for any of these rights, and adding is all it does.
    if (!HasAnyFlag(ctx, kUnitCode, {1, 2, 3, 4, 5}))
        return NoRight();
    store::Transaction tx(ctx.db);
    std::int64_t id = 0;
    if (std::string e = store::AddUnitSet(ctx.db, ctx.accountId, ctx.args, &id); !e.empty())
        return OpResult::Fail(e);
    WriteLog(ctx, kUnitCode, id, kKind, "新增", "新增计量单位：" + store::TrimText(ctx.args));
    tx.commit();
    return OpResult::Ok("1");
}

// A comma list of units texts; each text keeps its commas out (the store refuses them).
OpResult DelUnit(OpContext& ctx) {
    store::Transaction tx(ctx.db);
    std::vector<std::int64_t> ids;
    const auto sets = store::SplitText(ctx.args, ',');
    if (std::string e = store::DeleteUnitSets(ctx.db, ctx.accountId, sets, &ids); !e.empty())
        return OpResult::Fail(e);
    for (std::size_t i = 0, j = 0; i < sets.size() && j < ids.size(); ++i)
        if (!sets[i].empty())
            WriteLog(ctx, kUnitCode, ids[j++], kKind, "删除", "删除计量单位", sets[i]);
    tx.commit();
    return OpResult::Ok(store::UnitSetRows(ctx.db, ctx.accountId));
}

const OpRegistrar kGetUnits({"Cmmdt_model/GetCmmdUnitQ", false, {}, GetCmmdUnitQ});
const OpRegistrar kAddUnit({"Cmmdt_model/addunit", false, {}, AddUnit});
const OpRegistrar kDelUnit({"Cmmdt_model/delunit", false, {kUnitCode, 4}, DelUnit});

} // namespace

} // namespace ops
