#pragma once
// The assembly and dismantling documents behind the shared stock operations.
#include "OpRegistry.h"

namespace ops {

// Storage_model/saveUpAllData for 10022 and 10023.
OpResult SaveInstallDocument(OpContext& ctx, const wire::Json& payload);
// Storage_model/saveUnUpAllData for a stored assembly or dismantling document; a failure with
// "单据不存在" when the id is none.
OpResult UndoInstallDocument(OpContext& ctx, std::int64_t id, bool isDelete);
// Whether the id names a stored assembly or dismantling document of the account.
bool IsInstallDocument(OpContext& ctx, std::int64_t id);

} // namespace ops
