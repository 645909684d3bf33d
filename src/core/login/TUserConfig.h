#pragma once
// The account configuration the client itself reads (auditing, the enterprise's name, address and
// telephone for printed heads), rebuilt from the session's M.OR_Config.
#include <QString>
#include <nlohmann/json.hpp>

namespace core {

using Json = nlohmann::ordered_json;

struct TUserConfig {
    int SystemID = 0;
    int UserID = 0;
    QString LongTime;
    bool isAuditing = false;
    QString AccountingType;
    Json PermGroup = Json::object(); // {"Cntt", "Add", "Tel"}
};

extern TUserConfig UserConfig;

// Fills config from a session; false (config unchanged) when M.OR_Config is not an object text.
bool LoadUserConfigFrom(const Json& session, TUserConfig& config);
// Rebuilds UserConfig from the current session.
void LoadUserConfig();

} // namespace core
