// user_mode: the logged-in user's own password.
#include "LoginAnswer.h"
#include "OpRegistry.h"
#include "auth/Passwords.h"
#include "auth/UserCheck.h"
#include "store/Accounts.h"

namespace ops {

namespace {

// The account and user ids come from the context, not from the arguments, so a caller can change
// only his own password. The old one must match the stored hash before a new hash is made.
OpResult UpdatePass(OpContext& ctx) {
    wire::ParseResult r = wire::ParseLenient(ctx.args);
    if (!r.ok || !r.value.is_object())
        return OpResult::Fail("请求无效！");
    const std::string oldPass = wire::ValueText(r.value.value("OldPass", wire::Json()));
    const std::string newPass = wire::ValueText(r.value.value("NewPass", wire::Json()));
    if (oldPass.empty() || newPass.empty())
        return OpResult::Fail("请输入密码！");
    const auto user = store::FindUserById(ctx.db, ctx.accountId, ctx.userId);
    if (!user || !auth::VerifyPassword(user->passHash, oldPass))
        return OpResult::Fail("原密码输入有误，请重新输入！");
    // HashWithSettings reports failure with an empty string. It is tested first, so an empty hash
    // never reaches the users table; SetUserPassword then answers false when no row matched.
    const std::string hash = auth::HashWithSettings(newPass, ctx.settings);
    if (hash.empty() || !store::SetUserPassword(ctx.db, ctx.accountId, ctx.userId, hash))
        return OpResult::Fail("密码修改失败，请稍后重试！");
    return OpResult::Ok("", "密码修改成功！");
}

const OpRegistrar kUpdatePass({"user_mode/UpdatePass", false, {}, UpdatePass});

} // namespace

} // namespace ops
