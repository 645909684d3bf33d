#pragma once
// What the login needs kept between requests: verification codes, failed-login counts and the
// account-wide settings (OR_Config) with the first-run flag.
#include "Db.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace store {

struct VerifyCodeRow {
    std::string code;
    std::int64_t issuedAt = 0; // seconds since the epoch
    std::int64_t expiresAt = 0;
    int tries = 0;
};

// kind is "zc" (sign-up) or "zhmm" (password reset). One live code per number and kind.
std::optional<VerifyCodeRow> FindVerifyCode(Db& db, const std::string& mobile,
                                            const std::string& kind);
void PutVerifyCode(Db& db, const std::string& mobile, const std::string& kind,
                   const std::string& code, std::int64_t now, std::int64_t expiresAt);
void CountVerifyCodeTry(Db& db, const std::string& mobile, const std::string& kind);
// Counts one try of the live, unexpired code in the same statement that checks the limit, so
// parallel guesses can never compare more than maxTries times. Returns the code to compare
// with, or nullopt when there is no live code or its tries are used up.
std::optional<std::string> TakeVerifyCodeTry(Db& db, const std::string& mobile,
                                             const std::string& kind, int maxTries,
                                             std::int64_t now);
void DeleteVerifyCode(Db& db, const std::string& mobile, const std::string& kind);

struct LoginFailures {
    int count = 0;
    std::int64_t lastAt = 0;
};
// Keyed by the enterprise number as typed, so unknown numbers are slowed down as well.
LoginFailures FindLoginFailures(Db& db, const std::string& mobile);
void CountLoginFailure(Db& db, const std::string& mobile, std::int64_t now);
void ClearLoginFailures(Db& db, const std::string& mobile);

// Failed password checks per enterprise number and user name, shared by the login and the user
// part of every request. Counting returns the new count (one atomic statement).
LoginFailures FindPasswordFailures(Db& db, const std::string& mobile, const std::string& user);
int CountPasswordFailure(Db& db, const std::string& mobile, const std::string& user,
                         std::int64_t now);
void ClearPasswordFailures(Db& db, const std::string& mobile, const std::string& user);
// Every user of the number (a password reset by code clears them all).
void ClearPasswordFailures(Db& db, const std::string& mobile);

// Verification-code limits per number and kind; they outlive any single code.
struct VerifyCodeLimits {
    int issued = 0;            // codes handed out in the window
    std::int64_t windowAt = 0; // start of the window
    int failures = 0;          // wrong codes typed since the last right one
    std::int64_t lastFailAt = 0;
};
VerifyCodeLimits FindVerifyCodeLimits(Db& db, const std::string& mobile, const std::string& kind);
// Counts one code handed out; a window older than windowSeconds starts again. Returns the
// count in the current window.
int CountVerifyCodeIssued(Db& db, const std::string& mobile, const std::string& kind,
                          std::int64_t now, std::int64_t windowSeconds);
int CountVerifyCodeFailure(Db& db, const std::string& mobile, const std::string& kind,
                           std::int64_t now);
void ClearVerifyCodeFailures(Db& db, const std::string& mobile, const std::string& kind);

// Account settings by key (values as texts).
std::map<std::string, std::string> ReadAccountConfig(Db& db, std::int64_t accountId);
void WriteAccountConfig(Db& db, std::int64_t accountId,
                        const std::map<std::string, std::string>& values);
bool IsAccountConfigured(Db& db, std::int64_t accountId);
// Opens the books: the login answer carries the account as configured from now on.
void SetAccountConfigured(Db& db, std::int64_t accountId);

} // namespace store
