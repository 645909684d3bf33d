// updateclient_model: what a client's cache synchronisation receives.
#include "OpRegistry.h"
#include "store/CacheStore.h"

namespace ops {

namespace {

// The argument is the stamps array [{TableID, LastDate}]; the answer holds, per table asked
// for, the account's rows changed at or after the stamp (an empty array when none).
OpResult SynchroData(OpContext& ctx) {
    wire::ParseResult p = wire::ParseLenient(ctx.args);
    if (!p.ok || !p.value.is_array())
        return OpResult::Fail("同步参数有误！");
    return OpResult::Ok(store::BuildSyncPayload(ctx.db.handle(), ctx.accountId, p.value));
}

const OpRegistrar kSynchroData({"updateclient_model/synchrodata", false, {}, SynchroData});

} // namespace

} // namespace ops
