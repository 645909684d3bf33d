// public_model: the named value lists screens offer in their boxes.
#include "MasterDataOps.h"
#include "OpLog.h"
#include "store/MasterLists.h"

namespace ops {

namespace {

constexpr int kBasicInCode = 10041;

OpResult GetBasicInText(OpContext& ctx) {
    return OpResult::Ok(store::BasicInText(ctx.db, ctx.accountId, store::TrimText(ctx.args)));
}

// {"KeyName", "KeyValue"}: the whole list replaces the stored one.
OpResult SetBasicIn(OpContext& ctx) {
    // 10041 is the 基础信息 (basic information) entry of the rights template.
    if (!HasAnyFlag(ctx, kBasicInCode, {1, 2, 3, 4, 5}))
        return NoRight();
    const wire::Json args = ArgsObject(ctx);
    const std::string key = store::TrimText(ArgText(args, "KeyName"));
    // Opened before the old text is read, so that the old value, the write and the log entry
    // belong to one transaction. A refused value returns before commit() is reached.
    store::Transaction tx(ctx.db);
    const std::string old = store::BasicInText(ctx.db, ctx.accountId, key);
    std::string stored;
    // An empty result means success. `stored` receives the text that was kept, which the log entry
    // then records next to the old one.
    if (std::string e =
            store::SetBasicIn(ctx.db, ctx.accountId, key, ArgText(args, "KeyValue"), &stored);
        !e.empty())
        return OpResult::Fail(e);
    WriteLog(ctx, kBasicInCode, 0, key, "修改", stored, old);
    tx.commit();
    return OpResult::Ok("1");
}

const OpRegistrar kGetBasicIn({"public_model/GetBasicInText", false, {}, GetBasicInText});
const OpRegistrar kSetBasicIn({"public_model/SetBasicIn", false, {}, SetBasicIn});

} // namespace

} // namespace ops
