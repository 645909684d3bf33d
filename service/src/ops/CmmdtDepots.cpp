// Cmmdt_model: the account's warehouses.
#include "MasterDataOps.h"
#include "OpLog.h"
#include "store/Depots.h"
#include "store/MasterLists.h"

namespace ops {

namespace {

// Used both for the rights asked for and for the log entries. The flags that go with it here are 2
// to add, 3 to change, 4 to delete, and 3 or 4 to lock or enable.
constexpr int kDepotCode = 10038;
const char* const kKind = "仓库";

OpResult GetDepotTable(OpContext& ctx) {
    return OpResult::Ok(store::DepotRows(ctx.db, ctx.accountId));
}

// A WarehouseRecord: d_ID 0 adds, another id changes that warehouse.
OpResult AddDepot(OpContext& ctx) {
    const wire::Json args = ArgsObject(ctx);
    store::DepotInput in;
    in.id = WholeOf(ArgText(args, "d_ID"));
    // The flag depends on the id, so the arguments have to be read before the right is checked.
    if (!HasAnyFlag(ctx, kDepotCode, {in.id == 0 ? 2 : 3}))
        return NoRight();
    in.name = ArgText(args, "d_dname");
    in.tel = ArgText(args, "d_dtel");
    in.address = ArgText(args, "d_dadd");
    in.note = ArgText(args, "d_node");
    const std::string type = store::TrimText(ArgText(args, "d_type"));
    // A blank type counts as 0, and "0" and "1" stand for themselves. Other text, such as "2",
    // reaches SaveDepot as -1.
    in.type = type.empty() ? 0 : (type == "0" ? 0 : (type == "1" ? 1 : -1));
    store::Transaction tx(ctx.db);
    // Read before the save, so that the log entry holds the warehouse as it was; a new one has no
    // earlier state.
    const std::string old = in.id ? store::DepotJson(ctx.db, ctx.accountId, in.id) : "";
    std::int64_t id = 0;
    if (std::string e = store::SaveDepot(ctx.db, ctx.accountId, in, &id); !e.empty())
        return OpResult::Fail(e);
    // Logs the id that SaveDepot filled in, because in.id is still 0 for a new warehouse.
    WriteLog(ctx, kDepotCode, id, kKind, in.id ? "修改" : "新增",
             (in.id ? "修改仓库：" : "新增仓库：") + store::TrimText(in.name), old);
    tx.commit();
    return OpResult::Ok("1");
}

// {"dpNM", "dpID"}: the id decides; the name is only the client's label.
OpResult DelDepotR(OpContext& ctx) {
    const wire::Json args = ArgsObject(ctx);
    const std::int64_t id = WholeOf(ArgText(args, "dpID"));
    store::Transaction tx(ctx.db);
    // Must come before the delete, while the row can still be read for the log.
    const std::string old = store::DepotJson(ctx.db, ctx.accountId, id);
    if (std::string e = store::DeleteDepot(ctx.db, ctx.accountId, id); !e.empty())
        return OpResult::Fail(e);
    WriteLog(ctx, kDepotCode, id, kKind, "删除", "删除仓库", old);
    tx.commit();
    return OpResult::Ok(store::DepotRows(ctx.db, ctx.accountId));
}

// {"dpLk": 0 enables, 1 locks, "dpID", "dpNm"}
OpResult EndiDepot(OpContext& ctx) {
    if (!HasAnyFlag(ctx, kDepotCode, {3, 4}))
        return NoRight();
    const wire::Json args = ArgsObject(ctx);
    const std::int64_t id = WholeOf(ArgText(args, "dpID"));
    const std::string lock = store::TrimText(ArgText(args, "dpLk"));
    // A blank state is refused here, unlike the blank type in AddDepot, so a missing dpLk never
    // enables or locks a warehouse.
    if (lock != "0" && lock != "1")
        return OpResult::Fail("锁定状态不正确！");
    store::Transaction tx(ctx.db);
    const std::string old = store::DepotJson(ctx.db, ctx.accountId, id);
    if (std::string e = store::SetDepotLocked(ctx.db, ctx.accountId, id, lock == "1"); !e.empty())
        return OpResult::Fail(e);
    WriteLog(ctx, kDepotCode, id, kKind, lock == "1" ? "锁定" : "启用",
             lock == "1" ? "锁定禁用仓库" : "启用仓库", old);
    tx.commit();
    // Read after the change, so the answer lists the warehouse in its new state.
    return OpResult::Ok(store::DepotRows(ctx.db, ctx.accountId));
}

const OpRegistrar kGetDepots({"Cmmdt_model/GetDepotTable", false, {}, GetDepotTable});
const OpRegistrar kAddDepot({"Cmmdt_model/addDepot", false, {}, AddDepot});
// The right is named here because it is one fixed flag, and DelDepotR has no check of its own.
// AddDepot and EndiDepot check inside, as one picks its flag by id and the other accepts either of
// two.
const OpRegistrar kDelDepot({"Cmmdt_model/delDepotR", false, {kDepotCode, 4}, DelDepotR});
const OpRegistrar kEndiDepot({"Cmmdt_model/endiDepot", false, {}, EndiDepot});

} // namespace

} // namespace ops
