// userperm_model: login, verification codes, sign-up and password reset.
#include "Log.h"
#include "LoginAnswer.h"
#include "MasterDataOps.h"
#include "OpRegistry.h"
#include "auth/Passwords.h"
#include "auth/UserCheck.h"
#include "auth/VerifiedParts.h"
#include "store/Accounts.h"
#include "store/LoginStore.h"

#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace ops {

namespace {

using wire::Json;

const char* kBadLogin = "用户名或密码错误！！";

// Input that is not a JSON object becomes an empty object, so it is refused by the field checks of
// each caller rather than here.
Json Args(const std::string& text) {
    wire::ParseResult r = wire::ParseLenient(text);
    return r.ok && r.value.is_object() ? r.value : Json::object();
}

// The length is tested first, which makes reading s[0] and s[1] valid. The number must have 11
// digits and start with 1 followed by 3 to 9.
bool IsMobileNo(const std::string& s) {
    if (s.size() != 11 || s[0] != '1' || s[1] < '3' || s[1] > '9')
        return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks the limit on failed attempts, then the account, user and password, and last the state of
// the account. Only someone who knows the password learns that the account is suspended.
OpResult LoginToSys(OpContext& ctx) {
    const Json a = Args(ctx.args);
    const std::string mobile = ArgText(a, "CnttPh");
    const std::string name = ArgText(a, "UserPh");
    const std::string pass = ArgText(a, "PassTx");
    if (mobile.empty() || name.empty() || pass.empty())
        return OpResult::Fail(kBadLogin);
    auth::PasswordAttempt attempt(ctx.db, mobile, name, NowSeconds(ctx.settings), ctx.settings);
    if (!attempt.allowed())
        return OpResult::Fail("登录失败次数过多，请稍后再试！");

    const auto account = store::FindAccountByMobile(ctx.db, mobile);
    auto user = account ? store::FindUser(ctx.db, account->id, name) : std::nullopt;
    // An unknown account, an unknown user, a locked user and a wrong password all get the same
    // text, so the reply does not tell which of them it was. State 1 is the normal one.
    if (!account || !user || user->state != 1 || !auth::VerifyPassword(user->passHash, pass)) {
        service::LogLine("login refused for account " + mobile);
        return OpResult::Fail(kBadLogin);
    }
    attempt.matched();
    if (account->state != 1)
        return OpResult::Fail("该企业账号已停用，请与客服联系！");
    // A hash made with a lower cost than today's settings is replaced while the password is known.
    if (auth::NeedsRehash(user->passHash, ctx.settings)) {
        // A failed rehash does not stop the login: the old hash stays valid and in use. The row in
        // memory changes only after the store has accepted the new hash, so both hold the same
        // value for the steps below.
        const std::string hash = auth::HashWithSettings(pass, ctx.settings);
        if (!hash.empty() && store::SetUserPassword(ctx.db, account->id, user->id, hash))
            user->passHash = hash;
    }
    // Must follow the rehash, because it is given the hash that is now stored.
    auth::VerifiedParts::instance().remember(user->id, user->passHash, pass);
    return OpResult::Ok(BuildLoginAnswer(ctx.db, ctx.settings, *account, *user, pass));
}

// Both digests have the fixed length crypto_generichash_BYTES, so texts of different length can be
// compared over the same number of bytes.
bool SameCode(const std::string& a, const std::string& b) {
    // Compare digests: constant time whatever the lengths.
    unsigned char da[crypto_generichash_BYTES], db[crypto_generichash_BYTES];
    crypto_generichash(da, sizeof da, reinterpret_cast<const unsigned char*>(a.data()), a.size(),
                       nullptr, 0);
    crypto_generichash(db, sizeof db, reinterpret_cast<const unsigned char*>(b.data()), b.size(),
                       nullptr, 0);
    // sodium_memcmp answers 0 for equal, hence the comparison with 0.
    return sodium_memcmp(da, db, sizeof da) == 0;
}

// "" when the typed code is the live one for this number and kind (it is used up then).
// Wrong codes count per number and kind across codes, with a growing wait, so asking for a fresh
// code never restarts the guessing.
std::string TakeVerifyCode(OpContext& ctx, const std::string& mobile, const std::string& kind,
                           const std::string& typed) {
    const std::int64_t now = NowSeconds(ctx.settings);
    const store::VerifyCodeLimits limits = store::FindVerifyCodeLimits(ctx.db, mobile, kind);
    // An early refusal without opening a write. The same test is repeated inside the transaction
    // below, because another request may have counted a failure in between.
    if (auth::FailureWait(limits.failures, limits.lastFailAt, now, ctx.settings, "vcode") > 0)
        return "验证码错误次数过多，请稍后再试！";
    const auto row = store::FindVerifyCode(ctx.db, mobile, kind);
    if (!row || typed.empty())
        return "验证码无效，请重新获取验证码！";
    // The second of expiry still counts as valid: a code issued at 1000 with the default 300
    // seconds is accepted at 1300 and deleted at 1301.
    if (now > row->expiresAt) {
        store::DeleteVerifyCode(ctx.db, mobile, kind);
        return "验证码已过期，请重新获取验证码！";
    }
    std::optional<std::string> code;
    {
        // The wait is read, the try taken and the attempt counted in one write, before the
        // comparison: simultaneous guesses compare no more codes than the limits let through.
        store::Transaction tx(ctx.db);
        const store::VerifyCodeLimits held = store::FindVerifyCodeLimits(ctx.db, mobile, kind);
        if (auth::FailureWait(held.failures, held.lastFailAt, now, ctx.settings, "vcode") > 0)
            return "验证码错误次数过多，请稍后再试！";
        // Yields the stored code while tries are left, 3 by default, and nothing once they are
        // used up.
        code = store::TakeVerifyCodeTry(
            ctx.db, mobile, kind, static_cast<int>(ctx.settings.number("vcode_max_tries", 3)), now);
        if (!code) {
            // The spent code is removed, and the commit before the return makes that last. The
            // user then has to ask for a new code.
            store::DeleteVerifyCode(ctx.db, mobile, kind);
            tx.commit();
            return "验证码错误次数过多，请重新获取验证码！";
        }
        // Each try is booked as a failure in advance. A correct code clears the count again at the
        // end; a wrong one needs no further write.
        store::CountVerifyCodeFailure(ctx.db, mobile, kind, now);
        tx.commit();
    }
    if (!SameCode(*code, typed))
        return "验证码错误，请重新填写验证码！";
    // Deleting the code on success makes it usable once. Clearing the failures undoes the one
    // counted above together with the earlier ones.
    store::DeleteVerifyCode(ctx.db, mobile, kind);
    store::ClearVerifyCodeFailures(ctx.db, mobile, kind);
    return {};
}

// Appends "time mobile kind code" to the outbox (setting vcode_outbox, by default
// vcode-outbox.txt in the data folder), readable by the service's user only.
bool SendVerifyCode(const service::ServiceSettings& settings, const std::string& mobile,
                    const std::string& kind, const std::string& code) {
    std::string path = settings.text("vcode_outbox");
    if (path.empty())
        path = settings.text("data_dir", ".") + "/vcode-outbox.txt";
    // O_APPEND puts each line at the end even when several requests write at once. The mode 0600
    // takes effect only when this call creates the file; an existing file keeps its own mode.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const std::string line = store::NowText() + " " + mobile + " " + kind + " " + code + "\n";
    // The line goes out in a single write, and a short write counts as a failure.
    const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    // close stands first in the condition so that the descriptor is released even when the write
    // failed.
    return ::close(fd) == 0 && ok;
}

// Issues a code for one purpose: RegUserData redeems kind "zc", UpdateUserPass redeems "zhmm". The
// first needs a number without an account, the second a number with one.
OpResult GetVCode(OpContext& ctx) {
    const Json a = Args(ctx.args);
    const std::string kind = ArgText(a, "A");
    const std::string mobile = ArgText(a, "PhCode");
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
    // While a code is stored, a new one has to wait for the gap. With the default 60 seconds, a
    // code issued at 1000 blocks a request at 1059 and lets one at 1060 through.
    if (const auto live = store::FindVerifyCode(ctx.db, mobile, kind)) {
        const std::int64_t gap = ctx.settings.number("vcode_resend_seconds", 60);
        if (now - live->issuedAt < gap)
            return OpResult::Fail("验证码已发送，请稍后再获取！");
    }
    // With the default limit of 5, a returned count of 5 still passes and 6 is refused.
    if (store::CountVerifyCodeIssued(ctx.db, mobile, kind, now,
                                     ctx.settings.number("vcode_window_seconds", 3600)) >
        ctx.settings.number("vcode_per_window", 5))
        return OpResult::Fail("获取验证码过于频繁，请稍后再试！");
    // Room for six digits and the terminating zero. The padding keeps leading zeros, so 42 is sent
    // and stored as 000042.
    char code[8];
    std::snprintf(code, sizeof code, "%06u", randombytes_uniform(1000000));
    // No SMS gateway here: the code goes to the outbox file, never into the reply or the log.
    if (!SendVerifyCode(ctx.settings, mobile, kind, code))
        return OpResult::Fail("验证码发送失败，请稍后重试！");
    // Stored only after the sending succeeded, so a failed delivery leaves no new code behind and
    // does not start the resend gap.
    store::PutVerifyCode(ctx.db, mobile, kind, code, now,
                         now + ctx.settings.number("vcode_ttl_seconds", 300));
    service::LogLine("verification code sent for " + mobile + " (" + kind + ")");
    if (ctx.settings.text("demo_mode") == "1")
        return OpResult::Ok("", "演示环境：验证码已写入服务数据目录的 vcode-outbox.txt。");
    return OpResult::Ok("", "验证码已发送，请注意查收短信！");
}

// Creates an account whose main user is logged in by the same reply. The code is taken after all
// the field checks, so a mistyped number or an empty password does not use it up.
OpResult RegUserData(OpContext& ctx) {
    const Json a = Args(ctx.args);
    const std::string mobile = ArgText(a, "CnttPh");
    const std::string referrer = ArgText(a, "RPh");
    const std::string code = ArgText(a, "VCode");
    if (!IsMobileNo(mobile))
        return OpResult::Fail("手机格式错误，请检查一下！");
    if (!referrer.empty() && !IsMobileNo(referrer))
        return OpResult::Fail("推荐人手机号码格式错误！");
    if (store::FindAccountByMobile(ctx.db, mobile))
        return OpResult::Fail("该手机号码已注册，请直接登录！");
    const std::string pass = ArgText(a, "PassTx");
    if (pass.empty())
        return OpResult::Fail("请输入密码！");
    const std::string why = TakeVerifyCode(ctx, mobile, "zc", code);
    if (!why.empty())
        return OpResult::Fail(why);
    // The first password is the one typed at sign-up, never the code: the code travels through
    // hands (an outbox, a message) that the password must not.
    const std::string hash = auth::HashWithSettings(pass, ctx.settings);
    if (hash.empty())
        return OpResult::Fail("注册失败，请稍后重试！");
    // The mobile number also serves as the first company name. CreateAccount looks the number up
    // again in its own transaction and throws if another sign-up has taken it since the check
    // above.
    const std::int64_t id = store::CreateAccount(ctx.db, mobile, mobile, "管理员", hash, referrer);
    const auto account = store::FindAccount(ctx.db, id);
    const auto user = store::FindMainUser(ctx.db, id);
    if (!account || !user)
        return OpResult::Fail("注册失败，请稍后重试！");
    service::LogLine("account " + mobile + " signed up");
    return OpResult::Ok(BuildLoginAnswer(ctx.db, ctx.settings, *account, *user, pass),
                        "注册成功！用户名为“管理员”。");
}

// Resets the main user's password only, since the code proves control of the account's mobile
// number and not of any other user's login.
OpResult UpdateUserPass(OpContext& ctx) {
    const Json a = Args(ctx.args);
    const std::string mobile = ArgText(a, "CnttPh");
    const std::string pass = ArgText(a, "NewPass");
    const std::string code = ArgText(a, "VCode");
    if (!IsMobileNo(mobile))
        return OpResult::Fail("手机格式错误，请检查一下！");
    if (pass.empty())
        return OpResult::Fail("请输入新密码！");
    // Looked up before the code is taken, so no try is spent on a number without an account or
    // main user.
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
    // Reached only once the new hash is stored; a failed reset leaves the counted login failures
    // as they were.
    store::ClearPasswordFailures(ctx.db, mobile);
    return OpResult::Ok("", "密码修改成功，请使用新密码登录！");
}

const OpRegistrar kLogin({"userperm_model/logintosys", true, {}, LoginToSys});
const OpRegistrar kVCode({"userperm_model/getVCode", true, {}, GetVCode});
const OpRegistrar kReg({"userperm_model/RegUserData", true, {}, RegUserData});
const OpRegistrar kResetPass({"userperm_model/UpdateUserPass", true, {}, UpdateUserPass});

} // namespace

} // namespace ops
