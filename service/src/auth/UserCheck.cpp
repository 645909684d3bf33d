#include "UserCheck.h"

#include "Passwords.h"
#include "VerifiedParts.h"
#include "ops/LoginAnswer.h"
#include "store/Accounts.h"
#include "store/LoginStore.h"
#include "wire/Scrambler.h"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include <cerrno>
#include <cstdlib>

namespace auth {

namespace {

// M.US_ID as a number or a text holding one; 0 when it is neither.
std::int64_t AccountIdOf(const wire::Json& v) {
    if (v.is_number_integer())
        return v.get<std::int64_t>();
    if (!v.is_string())
        return 0;
    const std::string& s = v.get_ref<const std::string&>();
    if (s.empty())
        return 0;
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(s.c_str(), &end, 10);
    return (errno == 0 && *end == '\0' && n > 0) ? n : 0;
}

} // namespace

CheckedUser CheckUserPart(store::Db& db, const wire::Json& userPart,
                          const service::ServiceSettings& settings) {
    CheckedUser r;
    if (!userPart.is_object() || !userPart.contains("S"))
        return r;
    r.outcome = CheckedUser::Outcome::Refused;
    const wire::Json& s = userPart["S"];
    const wire::Json* m = userPart.contains("M") ? &userPart["M"] : nullptr;
    if (!s.is_object() || !m || !m->is_object())
        return r;
    const auto name = s.find("US_Name");
    const auto pass = s.find("US_PASS");
    const auto account = m->find("US_ID");
    if (name == s.end() || !name->is_string() || pass == s.end() || !pass->is_string() ||
        account == m->end())
        return r;
    const std::int64_t accountId = AccountIdOf(*account);
    if (accountId <= 0)
        return r;
    bool ok = true;
    const std::string plain =
        wire::XorHexCodeUtf8(pass->get<std::string>(), settings.cachedAnswerKey(), false, &ok);
    if (!ok)
        return r;
    const auto acc = store::FindAccount(db, accountId);
    if (!acc || acc->state != 1)
        return r;
    const std::string userName = name->get<std::string>();
    const auto user = store::FindUser(db, accountId, userName);
    const auto loggedIn = [&] {
        r.outcome = CheckedUser::Outcome::LoggedIn;
        r.accountId = accountId;
        r.userId = user->id;
        r.isMain = user->isMain;
        r.userName = user->name;
        return r;
    };
    if (user && user->state == 1 &&
        VerifiedParts::instance().contains(user->id, user->passHash, plain))
        return loggedIn();
    // A miss costs a full hash and counts against the same limit as the login, so a password
    // cannot be guessed through any operation faster than through the login.
    PasswordAttempt attempt(db, acc->mobile, userName, ops::NowSeconds(settings), settings);
    if (!attempt.allowed())
        return r;
    if (!user || user->state != 1 || !VerifyPassword(user->passHash, plain))
        return r;
    attempt.matched();
    VerifiedParts::instance().remember(user->id, user->passHash, plain);
    return loggedIn();
}

std::string ScrambleSessionPassword(const std::string& password,
                                    const service::ServiceSettings& settings) {
    return wire::XorHexCodeUtf8(password, settings.cachedAnswerKey(), true);
}

std::string HashWithSettings(const std::string& password,
                             const service::ServiceSettings& settings) {
    return HashPassword(password, static_cast<std::uint64_t>(settings.number("pwhash_opslimit", 2)),
                        static_cast<std::size_t>(settings.number("pwhash_memlimit", 19922944)));
}

bool NeedsRehash(const std::string& hash, const service::ServiceSettings& settings) {
    const auto ops = std::max<unsigned long long>(
        static_cast<unsigned long long>(settings.number("pwhash_opslimit", 2)),
        crypto_pwhash_OPSLIMIT_MIN);
    const auto mem = std::max<std::size_t>(
        static_cast<std::size_t>(settings.number("pwhash_memlimit", 19922944)),
        crypto_pwhash_MEMLIMIT_MIN);
    return crypto_pwhash_str_needs_rehash(hash.c_str(), ops, mem) != 0;
}

std::int64_t FailureWait(int count, std::int64_t lastAt, std::int64_t now,
                         const service::ServiceSettings& settings, const std::string& prefix) {
    const std::int64_t free = settings.number(prefix + "_fail_free", 5);
    if (count < free)
        return 0;
    const std::int64_t base = std::max<std::int64_t>(settings.number(prefix + "_fail_delay", 2), 0);
    const std::int64_t cap = settings.number(prefix + "_fail_delay_max", 300);
    const int steps = static_cast<int>(std::min<std::int64_t>(count - free, 20));
    const std::int64_t wait = std::min(cap, base << steps);
    const std::int64_t left = lastAt + wait - now;
    return left > 0 ? left : 0;
}

namespace {

// Checks under way per number and user, in this process.
struct AttemptsUnderWay {
    std::mutex m;
    std::condition_variable changed;
    std::map<std::string, int> running;
};

AttemptsUnderWay& UnderWay() {
    static AttemptsUnderWay a;
    return a;
}

} // namespace

PasswordAttempt::PasswordAttempt(store::Db& db, const std::string& mobile, const std::string& user,
                                 std::int64_t now, const service::ServiceSettings& settings)
    : db_(db), mobile_(mobile), user_(user), key_(mobile + '\n' + user), now_(now) {
    const std::int64_t free = std::max<std::int64_t>(settings.number("login_fail_free", 5), 1);
    AttemptsUnderWay& u = UnderWay();
    std::unique_lock lock(u.m);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
        // The count is read under the same lock that admits the check.
        const store::LoginFailures f = store::FindPasswordFailures(db_, mobile_, user_);
        if (FailureWait(f.count, f.lastAt, now_, settings, "login") > 0)
            return;
        int& running = u.running[key_];
        if (f.count + running < free || (f.count >= free && running == 0)) {
            ++running;
            allowed_ = true;
            return;
        }
        if (u.changed.wait_until(lock, giveUp) == std::cv_status::timeout)
            return;
    }
}

void PasswordAttempt::matched() {
    if (!allowed_ || done_)
        return;
    done_ = true;
    store::ClearPasswordFailures(db_, mobile_, user_);
    AttemptsUnderWay& u = UnderWay();
    {
        std::lock_guard lock(u.m);
        if (--u.running[key_] <= 0)
            u.running.erase(key_);
    }
    u.changed.notify_all();
}

PasswordAttempt::~PasswordAttempt() {
    if (!allowed_ || done_)
        return;
    AttemptsUnderWay& u = UnderWay();
    {
        std::lock_guard lock(u.m);
        // Counted before the check gives up its place, so no waiting check reads a stale count.
        try {
            store::CountPasswordFailure(db_, mobile_, user_, now_);
        } catch (...) {
        }
        if (--u.running[key_] <= 0)
            u.running.erase(key_);
    }
    u.changed.notify_all();
}

std::int64_t PasswordWait(store::Db& db, const std::string& mobile, const std::string& user,
                          std::int64_t now, const service::ServiceSettings& settings) {
    const store::LoginFailures f = store::FindPasswordFailures(db, mobile, user);
    return FailureWait(f.count, f.lastAt, now, settings, "login");
}

void ConfigureVerifiedParts(const service::ServiceSettings& settings) {
    SetConcurrentHashes(static_cast<int>(settings.number("pwhash_concurrency", 2)));
    VerifiedParts::instance().configure(static_cast<std::size_t>(std::max<std::int64_t>(
                                            settings.number("verified_cache_size", 4096), 0)),
                                        std::chrono::seconds(std::max<std::int64_t>(
                                            settings.number("verified_cache_seconds", 300), 1)));
}

} // namespace auth
