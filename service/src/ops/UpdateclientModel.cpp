// updateclient_model: what a client's cache synchronisation receives.
#include "OpRegistry.h"
#include "store/CacheStore.h"

namespace ops {

namespace {

// The argument is the stamps array [{TableID, LastDate}]; the answer holds, per table asked
// for, the account's rows changed at or after the stamp (an empty array when none). It is
// written while the rows are read: a whole table never sits in memory.
OpResult SynchroData(OpContext& ctx) {
    wire::ParseResult p = wire::ParseLenient(ctx.args);
    if (!p.ok || !p.value.is_array())
        return OpResult::Fail("同步参数有误！");
    return OpResult::Stream([account = ctx.accountId, stamps = std::move(p.value)](
                                store::Db& db, const std::function<bool(std::string_view)>& out) {
        return store::WriteSyncPayload(db.handle(), account, stamps, out);
    });
}

const OpRegistrar kSynchroData({"updateclient_model/synchrodata", false, {}, SynchroData});

} // namespace

} // namespace ops
