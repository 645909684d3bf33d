#pragma once
// Operation-log entries filled from the caller of an operation.
#include "OpRegistry.h"
#include "store/OperationLog.h"

#include <string>

namespace ops {

// An entry for the record (reCode, dataId) with the caller's user, name and computer filled in;
// oldData is the record before the change (empty for a new record).
store::OperationLogEntry LogEntryFor(const OpContext& ctx, int reCode, std::int64_t dataId,
                                     const std::string& kindName, const std::string& operation,
                                     const std::string& description = {},
                                     const std::string& oldData = {});

// Writes the entry; call inside the transaction of the change.
void WriteLog(const OpContext& ctx, int reCode, std::int64_t dataId, const std::string& kindName,
              const std::string& operation, const std::string& description = {},
              const std::string& oldData = {});

} // namespace ops
