// userperm_model: login, verification codes, sign-up and password reset.
#include "Log.h"
#include "LoginAnswer.h"
#include "OpRegistry.h"
#include "auth/Passwords.h"
#include "auth/UserCheck.h"
#include "store/Accounts.h"
#include "store/LoginStore.h"

#include <sodium.h>

#include <algorithm>
#include <cstdio>

namespace ops {

namespace {

using wire::Json;

const char* kBadLogin = "用户名或密码错误！！";

Json Args(const std::string& text) {
    wire::ParseResult r = wire::ParseLenient(text);
    return r.ok && r.value.is_object() ? r.value : Json::object();
}

std::string Field(const Json& o, const char* key) {
    const auto it = o.find(key);
    return it == o.end() ? std::string() : wire::ValueText(*it);
}

bool IsMobileNo(const std::string& s) {
    if (s.size() != 11 || s[0] != '1' || s[1] < '3' || s[1] > '9')
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Seconds a further attempt has to wait after repeated failures; 0 when it may go on.
std::int64_t LoginWait(OpContext& ctx, const std::string& mobile, std::int64_t now) {
    const store::LoginFailures f = store::FindLoginFailures(ctx.db, mobile);
    const std::int64_t free = ctx.settings.number("login_fail_free", 5);
    if (f.count < free)
        return 0;
    const std::int64_t base = ctx.settings.number("login_fail_delay", 2);
    const std::int64_t cap = ctx.settings.number("login_fail_delay_max", 300);
    const int steps = static_cast<int>(std::min<std::int64_t>(f.count - free, 20));
    const std::int64_t wait = std::min(cap, base << steps);
    const std::int64_t left = f.lastAt + wait - now;
    return left > 0 ? left : 0;
}

OpResult LoginToSys(OpContext& ctx) {
    const Json a = Args(ctx.args);
    const std::string mobile = Field(a, "CnttPh");
    const std::string name = Field(a, "UserPh");
    const std::string pass = Field(a, "PassTx");
    if (mobile.empty() || name.empty() || pass.empty())
        return OpResult::Fail(kBadLogin);
    const std::int64_t now = NowSeconds(ctx.settings);
    if (LoginWait(ctx, mobile, now) > 0)
        return OpResult::Fail("登录失败次数过多，请稍后再试！");

    const auto account = store::FindAccountByMobile(ctx.db, mobile);
    const auto user = account ? store::FindUser(ctx.db, account->id, name) : std::nullopt;
    if (!account || !user || user->state != 1 || !auth::VerifyPassword(user->passHash, pass)) {
        store::CountLoginFailure(ctx.db, mobile, now);
        service::LogLine("login refused for account " + mobile);
        return OpResult::Fail(kBadLogin);
    }
    if (account->state != 1)
        return OpResult::Fail("该企业账号已停用，请与客服联系！");
    store::ClearLoginFailures(ctx.db, mobile);
    return OpResult::Ok(BuildLoginAnswer(ctx.db, ctx.settings, *account, *user, pass));
}

// "" when the typed code is the live one for this number and kind (it is used up then).
std::string TakeVerifyCode(OpContext& ctx, const std::string& mobile, const std::string& kind,
                           const std::string& typed) {
    const auto row = store::FindVerifyCode(ctx.db, mobile, kind);
    if (!row || typed.empty())
        return "验证码无效，请重新获取验证码！";
    if (NowSeconds(ctx.settings) > row->expiresAt) {
        store::DeleteVerifyCode(ctx.db, mobile, kind);
        return "验证码已过期，请重新获取验证码！";
    }
    if (row->tries >= ctx.settings.number("vcode_max_tries", 5)) {
        store::DeleteVerifyCode(ctx.db, mobile, kind);
        return "验证码错误次数过多，请重新获取验证码！";
    }
    if (sodium_memcmp(row->code.data(), typed.data(), std::min(row->code.size(), typed.size())) !=
            0 ||
        row->code.size() != typed.size()) {
        store::CountVerifyCodeTry(ctx.db, mobile, kind);
        return "验证码错误，请重新填写验证码！";
    }
    store::DeleteVerifyCode(ctx.db, mobile, kind);
    return {};
}

OpResult GetVCode(OpContext& ctx) {
    const Json a = Args(ctx.args);
    const std::string kind = Field(a, "A");
    const std::string mobile = Field(a, "PhCode");
    if (kind != "zc" && kind != "zhmm")
        return OpResult::Fail("请求无效！");
    if (!IsMobileNo(mobile))
        return OpResult::Fail("手机格式错误，请检查一下！");
    const auto account = store::FindAccountByMobile(ctx.db, mobile);
    if (kind == "zc" && account)
        return OpResult::Fail("该手机号码已注册，请直接登录！");
    if (kind == "zhmm" && !account)
        return OpResult::Fail("该手机号码未注册！");
    const std::int64_t now = NowSeconds(ctx.settings);
    if (const auto live = store::FindVerifyCode(ctx.db, mobile, kind)) {
        const std::int64_t gap = ctx.settings.number("vcode_resend_seconds", 60);
        if (now - live->issuedAt < gap)
            return OpResult::Fail("验证码已发送，请稍后再获取！");
    }
    char code[8];
    std::snprintf(code, sizeof code, "%06u", randombytes_uniform(1000000));
    store::PutVerifyCode(ctx.db, mobile, kind, code, now,
                         now + ctx.settings.number("vcode_ttl_seconds", 300));
    // No SMS gateway here: the code goes to the service's log, never into the reply.
    service::LogLine("verification code for " + mobile + " (" + kind + "): " + code);
    if (ctx.settings.text("demo_mode") == "1")
        return OpResult::Ok("", "演示环境：验证码已写入服务日志。");
    return OpResult::Ok("", "验证码已发送，请注意查收短信！");
}

OpResult RegUserData(OpContext& ctx) {
    const Json a = Args(ctx.args);
    const std::string mobile = Field(a, "CnttPh");
    const std::string referrer = Field(a, "RPh");
    const std::string code = Field(a, "VCode");
    if (!IsMobileNo(mobile))
        return OpResult::Fail("手机格式错误，请检查一下！");
    if (!referrer.empty() && !IsMobileNo(referrer))
        return OpResult::Fail("推荐人手机号码格式错误！");
    if (store::FindAccountByMobile(ctx.db, mobile))
        return OpResult::Fail("该手机号码已注册，请直接登录！");
    const std::string why = TakeVerifyCode(ctx, mobile, "zc", code);
    if (!why.empty())
        return OpResult::Fail(why);
    // The first password is the code just received; the reply says so.
    const std::string hash = auth::HashWithSettings(code, ctx.settings);
    if (hash.empty())
        return OpResult::Fail("注册失败，请稍后重试！");
    const std::int64_t id = store::CreateAccount(ctx.db, mobile, mobile, "管理员", hash, referrer);
    const auto account = store::FindAccount(ctx.db, id);
    const auto user = store::FindMainUser(ctx.db, id);
    if (!account || !user)
        return OpResult::Fail("注册失败，请稍后重试！");
    service::LogLine("account " + mobile + " signed up");
    return OpResult::Ok(BuildLoginAnswer(ctx.db, ctx.settings, *account, *user, code),
                        "注册成功！用户名为“管理员”，初始密码为短信验证码，请及时修改密码。");
}

OpResult UpdateUserPass(OpContext& ctx) {
    const Json a = Args(ctx.args);
    const std::string mobile = Field(a, "CnttPh");
    const std::string pass = Field(a, "NewPass");
    const std::string code = Field(a, "VCode");
    if (!IsMobileNo(mobile))
        return OpResult::Fail("手机格式错误，请检查一下！");
    if (pass.empty())
        return OpResult::Fail("请输入新密码！");
    const auto account = store::FindAccountByMobile(ctx.db, mobile);
    const auto user = account ? store::FindMainUser(ctx.db, account->id) : std::nullopt;
    if (!account || !user)
        return OpResult::Fail("该手机号码未注册！");
    const std::string why = TakeVerifyCode(ctx, mobile, "zhmm", code);
    if (!why.empty())
        return OpResult::Fail(why);
    const std::string hash = auth::HashWithSettings(pass, ctx.settings);
    if (hash.empty() || !store::SetUserPassword(ctx.db, account->id, user->id, hash))
        return OpResult::Fail("密码修改失败，请稍后重试！");
    store::ClearLoginFailures(ctx.db, mobile);
    return OpResult::Ok("", "密码修改成功，请使用新密码登录！");
}

const OpRegistrar kLogin({"userperm_model/logintosys", true, {}, LoginToSys});
const OpRegistrar kVCode({"userperm_model/getVCode", true, {}, GetVCode});
const OpRegistrar kReg({"userperm_model/RegUserData", true, {}, RegUserData});
const OpRegistrar kResetPass({"userperm_model/UpdateUserPass", true, {}, UpdateUserPass});

} // namespace

} // namespace ops
