// Home_mode: what the main window asks of the service for itself.
#include "OpRegistry.h"
#include "store/Messages.h"

namespace ops {

namespace {

// The number of messages the caller has not read yet, as text.
OpResult GetQQWRead(OpContext& ctx) {
    return OpResult::Ok(
        std::to_string(store::CountUnreadMessages(ctx.db, ctx.accountId, ctx.userId)));
}

const OpRegistrar kGetQQWRead({"Home_mode/GetQQWRead", false, {}, GetQQWRead});

} // namespace

} // namespace ops
