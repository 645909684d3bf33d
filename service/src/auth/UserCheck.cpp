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

// Checks under way of one number and user. Attempts of other users never wait on this lock,
// though each reads and writes the store under it.
struct AttemptSlot {
    std::mutex m;
    std::condition_variable changed;
    int running = 0;
    int users = 0; // attempts holding this slot; guarded by the table's lock
};

namespace {

struct AttemptSlots {
    std::mutex m;
    std::map<std::string, AttemptSlot> byKey;
};

AttemptSlots& Slots() {
    static AttemptSlots a;
    return a;
}

AttemptSlot& TakeSlot(const std::string& key) {
    AttemptSlots& all = Slots();
    std::lock_guard lock(all.m);
    AttemptSlot& slot = all.byKey[key];
    ++slot.users;
    return slot;
}

void GiveSlot(const std::string& key) {
    AttemptSlots& all = Slots();
    std::lock_guard lock(all.m);
    const auto it = all.byKey.find(key);
    if (it != all.byKey.end() && --it->second.users <= 0)
        all.byKey.erase(it);
}

} // namespace

PasswordAttempt::PasswordAttempt(store::Db& db, const std::string& mobile, const std::string& user,
                                 std::int64_t now, const service::ServiceSettings& settings)
    : db_(db), mobile_(mobile), user_(user), key_(mobile + '\n' + user), now_(now),
      slot_(&TakeSlot(key_)) {
    const std::int64_t free = std::max<std::int64_t>(settings.number("login_fail_free", 5), 1);
    std::unique_lock lock(slot_->m);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // A finished check wakes one waiter, which wakes the next as long as there is room (or the
    // answer is a refusal): waking them all at once (a hundred machines of one user logging in)
    // had them all read the count in turn under this lock for each check that ended.
    for (;;) {
        // The count is read under the same lock that admits the check. A store error ends the
        // attempt here: the destructor will not run, so the slot is given back and the wake-up
        // passed on before it leaves.
        store::LoginFailures f;
        try {
            f = store::FindPasswordFailures(db_, mobile_, user_);
        } catch (...) {
            slot_->changed.notify_one();
            lock.unlock();
            GiveSlot(key_);
            throw;
        }
        if (FailureWait(f.count, f.lastAt, now_, settings, "login") > 0) {
            slot_->changed.notify_one();
            return;
        }
        if (f.count + slot_->running < free || (f.count >= free && slot_->running == 0)) {
            ++slot_->running;
            allowed_ = true;
            if (f.count + slot_->running < free)
                slot_->changed.notify_one();
            return;
        }
        if (slot_->changed.wait_until(lock, giveUp) == std::cv_status::timeout) {
            slot_->changed.notify_one();
            return;
        }
    }
}

void PasswordAttempt::matched() {
    if (!allowed_ || done_)
        return;
    done_ = true;
    // Most logins follow no failure: a read spares them a write and its wait for the disk.
    if (store::FindPasswordFailures(db_, mobile_, user_).count > 0)
        store::ClearPasswordFailures(db_, mobile_, user_);
    {
        std::lock_guard lock(slot_->m);
        --slot_->running;
    }
    slot_->changed.notify_one();
}

PasswordAttempt::~PasswordAttempt() {
    if (allowed_ && !done_) {
        {
            std::lock_guard lock(slot_->m);
            // Counted before the check gives up its place, so no waiting check reads a stale
            // count.
            try {
                store::CountPasswordFailure(db_, mobile_, user_, now_);
            } catch (...) {
            }
            --slot_->running;
        }
        slot_->changed.notify_one();
    }
    GiveSlot(key_);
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
