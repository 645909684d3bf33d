// userperm_model: the users of an account and their logins.
#include "OpRegistry.h"
#include "store/Accounts.h"

namespace ops {

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n'))
        --e;
    return s.substr(b, e - b);
}

// The argument is the enterprise number; the answer is the login dialog's c_user rows.
// US_Data stays empty: a login answer is handed out only by a login.
OpResult GetPhCodeToUserList(OpContext& ctx) {
    const std::string mobile = Trim(ctx.args);
    if (mobile.empty())
        return OpResult::Fail("请输入企业账号！");
    const auto account = store::FindAccountByMobile(ctx.db, mobile);
    if (!account || account->state != 1)
        return OpResult::Fail("企业账号不存在，请检查后重新输入！");
    wire::Json rows = wire::Json::array();
    for (const store::UserRow& u : store::ListUsers(ctx.db, account->id)) {
        if (u.state != 1)
            continue;
        wire::Json row = wire::Json::object();
        row["US_Name"] = u.name;
        row["UserCode"] = std::to_string(account->id);
        row["US_Data"] = "";
        rows.push_back(std::move(row));
    }
    return OpResult::Ok(std::move(rows));
}

const OpRegistrar
    kGetPhCodeToUserList({"userperm_model/getPhCodeToUserList", true, {}, GetPhCodeToUserList});

} // namespace

} // namespace ops
