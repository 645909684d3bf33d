#pragma once
// The newest client build the service announces to a login (M.exe in the login answer).
#include "ServiceSettings.h"

#include <cstdint>
#include <string>

namespace service {

// Where scripts/publish writes the number of the build it put into files/.
inline constexpr char kPublishedBuildFile[] = "exe.build";

// Setting client_build: missing, empty or 0 announces nothing (0); a positive number announces
// that build; "published" announces the number in <dataDir>/files/exe.build (0 while there is
// none or it is not a positive number).
std::int64_t ConfiguredClientBuild(const ServiceSettings& settings, const std::string& dataDir);

// The same with the data folder from the setting data_dir, which the service sets at start.
std::int64_t ConfiguredClientBuild(const ServiceSettings& settings);

} // namespace service
