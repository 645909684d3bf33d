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
void DeleteVerifyCode(Db& db, const std::string& mobile, const std::string& kind);

struct LoginFailures {
    int count = 0;
    std::int64_t lastAt = 0;
};
// Keyed by the enterprise number as typed, so unknown numbers are slowed down as well.
LoginFailures FindLoginFailures(Db& db, const std::string& mobile);
void CountLoginFailure(Db& db, const std::string& mobile, std::int64_t now);
void ClearLoginFailures(Db& db, const std::string& mobile);

// Account settings by key (values as texts).
std::map<std::string, std::string> ReadAccountConfig(Db& db, std::int64_t accountId);
void WriteAccountConfig(Db& db, std::int64_t accountId,
                        const std::map<std::string, std::string>& values);
bool IsAccountConfigured(Db& db, std::int64_t accountId);

} // namespace store
