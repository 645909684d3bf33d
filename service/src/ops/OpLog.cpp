/*
 * Fills operation-log entries from the caller's context and appends them to the store through the
 * request's own connection, which is what lets an entry share the transaction of the change it
 * records.
 */
#include "OpLog.h"

namespace ops {

namespace {

// Reads a key from section S of the user part; a missing section or key gives an empty text, so an
// incomplete session does not stop the log entry.
std::string UserText(const wire::Json& user, const char* key) {
    if (!user.is_object() || !user.contains("S") || !user["S"].is_object())
        return {};
    const wire::Json& s = user["S"];
    if (!s.contains(key))
        return {};
    const wire::Json& v = s[key];
    // get would throw on a value that is not a string, so a number such as 7 is logged as its JSON
    // text "7".
    return v.is_string() ? v.get<std::string>() : v.dump();
}

} // namespace

store::OperationLogEntry LogEntryFor(const OpContext& ctx, int reCode, std::int64_t dataId,
                                     const std::string& kindName, const std::string& operation,
                                     const std::string& description, const std::string& oldData) {
    store::OperationLogEntry e;
    e.accountId = ctx.accountId;
    e.reCode = reCode;
    e.dataId = dataId;
    e.kindName = kindName;
    e.operation = operation;
    e.userId = ctx.userId;
    e.userName = UserText(ctx.user, "US_Name");
    // The computer name is the client's word; it is only ever stored and shown as text.
    e.machineName = UserText(ctx.user, "LocalName");
    e.description = description;
    e.oldData = oldData;
    return e;
}

void WriteLog(const OpContext& ctx, int reCode, std::int64_t dataId, const std::string& kindName,
              const std::string& operation, const std::string& description,
              const std::string& oldData) {
    store::AppendOperationLog(
        ctx.db, LogEntryFor(ctx, reCode, dataId, kindName, operation, description, oldData));
}

} // namespace ops
