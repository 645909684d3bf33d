#pragma once
// The check of the user part that every request carries.
#include "ServiceSettings.h"
#include "store/Db.h"
#include "wire/Json.h"

#include <cstdint>
#include <string>

namespace auth {

struct CheckedUser {
    enum class Outcome {
        LoggedIn,    // a valid user of the account
        NotLoggedIn, // a part without "S" (before a login)
        Refused,     // names a user, but not a valid one
    };
    Outcome outcome = Outcome::NotLoggedIn;
    std::int64_t accountId = 0;
    std::int64_t userId = 0;
    bool isMain = false;
    std::string userName;
};

// {"S":{US_Name, US_PASS, ...}, "M":{US_ID}}: US_PASS is the session's password, scrambled
// with the cached-answer key; it is unscrambled and checked against the stored hash.
CheckedUser CheckUserPart(store::Db& db, const wire::Json& userPart,
                          const service::ServiceSettings& settings);

// What the service puts into a login answer's S.US_PASS.
std::string ScrambleSessionPassword(const std::string& password,
                                    const service::ServiceSettings& settings);

std::string HashWithSettings(const std::string& password, const service::ServiceSettings& settings);
// Whether a stored hash was made with a lower cost than the settings ask for now.
bool NeedsRehash(const std::string& hash, const service::ServiceSettings& settings);

struct AttemptSlot;

// One password check of a number and user. While it is under way it holds one of the free
// attempts, so simultaneous checks never compare more passwords than the failures so far still
// allow: the others wait for the outcome (a match frees the way, failures make them refuse).
// The login and every user part share the count. Unless matched() is called, the check counts
// as a failure when it ends.
class PasswordAttempt {
public:
    PasswordAttempt(store::Db& db, const std::string& mobile, const std::string& user,
                    std::int64_t now, const service::ServiceSettings& settings);
    ~PasswordAttempt();
    PasswordAttempt(const PasswordAttempt&) = delete;
    PasswordAttempt& operator=(const PasswordAttempt&) = delete;

    // False when the check has to wait after repeated failures: compare nothing then.
    bool allowed() const { return allowed_; }
    // The password matched: the failures are cleared.
    void matched();

private:
    store::Db& db_;
    std::string mobile_, user_, key_;
    std::int64_t now_;
    bool allowed_ = false;
    bool done_ = false;
    AttemptSlot* slot_;
};

// Seconds a password check of this number and user has to wait now; 0 when it may go on.
std::int64_t PasswordWait(store::Db& db, const std::string& mobile, const std::string& user,
                          std::int64_t now, const service::ServiceSettings& settings);
// The wait after `count` failures, the last at lastAt (also used for verification codes, with
// the setting names starting with prefix).
std::int64_t FailureWait(int count, std::int64_t lastAt, std::int64_t now,
                         const service::ServiceSettings& settings, const std::string& prefix);

// Applies the verified-part cache settings (verified_cache_size, verified_cache_seconds).
void ConfigureVerifiedParts(const service::ServiceSettings& settings);

} // namespace auth
