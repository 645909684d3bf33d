#pragma once
// What the document operations share: the caller's document flags, the right checks by kind
// and the log writer of the ledger.
#include "OpRegistry.h"
#include "store/ledger/Ledger.h"

#include <string>
#include <vector>

namespace ops {

// The caller as the ledger sees it.
store::ledger::Caller LedgerCaller(OpContext& ctx);
// Whether the caller holds flag J<flag> of the kind.
bool HasKindRight(OpContext& ctx, int reCode, int flag);
// Writes the operation log entry of a ledger change in its transaction.
store::ledger::LogWriter LedgerLog(OpContext& ctx);
// The argument as JSON (null when it is not JSON) and as a positive id (0 when none).
wire::Json ArgsJson(const OpContext& ctx);
std::int64_t ArgsId(const OpContext& ctx);
// The warehouses (d_ID) the user is limited to; empty when the user may see every warehouse,
// {-1} when the user's list names none.
std::vector<std::int64_t> UserDepots(OpContext& ctx);

} // namespace ops
