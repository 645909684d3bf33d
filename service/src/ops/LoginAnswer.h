#pragma once
// The login answer (the client's session): section S for the user, M for the account.
#include "ServiceSettings.h"
#include "store/Accounts.h"
#include "wire/Json.h"

#include <cstdint>
#include <string>

namespace ops {

// The build number of the newest client and the version of the local database file, as the
// service announces them (settings "client_build" and "local_db_version").
std::int64_t AnnouncedClientBuild(const service::ServiceSettings& settings);
std::int64_t AnnouncedLocalDbVersion(const service::ServiceSettings& settings);

// password is the one just checked: S.US_PASS carries it scrambled for later requests.
wire::Json BuildLoginAnswer(store::Db& db, const service::ServiceSettings& settings,
                            const store::AccountRow& account, const store::UserRow& user,
                            const std::string& password);

// Seconds since the epoch; the settings key "clock_offset" shifts it for tests of expiry.
std::int64_t NowSeconds(const service::ServiceSettings& settings);

} // namespace ops
