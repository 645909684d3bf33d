// userlog_model: the operation log of the caller's account.
#include "OpRegistry.h"
#include "store/OperationLog.h"

namespace ops {

namespace {

std::string ArgText(const wire::Json& obj, const char* key) {
    if (!obj.is_object() || !obj.contains(key))
        return {};
    return wire::ValueText(obj[key]);
}

// A filter number: empty is "any" (0); anything that is not a whole number refuses the query.
bool FilterNumber(const std::string& text, std::int64_t& out) {
    out = 0;
    if (text.empty())
        return true;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    try {
        out = std::stoll(text);
    } catch (...) {
        return false;
    }
    return true;
}

// {ReCode, DataID, UserID, sDate, eDate, loTp} -> the matching entries, oldest first.
OpResult GetUserLog(OpContext& ctx) {
    const auto parsed = wire::ParseLenient(ctx.args);
    if (!parsed.ok || !parsed.value.is_object())
        return OpResult::Fail("查询条件不正确");
    const wire::Json& f = parsed.value;
    store::OperationLogQuery q;
    q.accountId = ctx.accountId;
    std::int64_t reCode = 0;
    if (!FilterNumber(ArgText(f, "ReCode"), reCode) ||
        !FilterNumber(ArgText(f, "DataID"), q.dataId) ||
        !FilterNumber(ArgText(f, "UserID"), q.userId))
        return OpResult::Fail("查询条件不正确");
    q.reCode = static_cast<int>(reCode);
    q.fromDate = ArgText(f, "sDate");
    q.toDate = ArgText(f, "eDate");
    q.operation = ArgText(f, "loTp");
    wire::Json rows = wire::Json::array();
    for (const store::OperationLogEntry& e : store::ReadOperationLog(ctx.db, q))
        rows.push_back({{"LO_ReCode", e.reCode},
                        {"LO_DataID", e.dataId},
                        {"re_name", e.kindName},
                        {"LO_Tp", e.operation},
                        {"LO_UserName", e.userName},
                        {"LO_MachineName", e.machineName},
                        {"LO_Date", e.date},
                        {"LO_Description", e.description},
                        {"LO_OLDDATA", e.oldData}});
    return OpResult::Ok(rows);
}

const OpRegistrar kGetUserLog({"userlog_model/GetUserLog", false, {}, GetUserLog});

} // namespace

} // namespace ops
