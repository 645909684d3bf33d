/*
 * Rebuilds the typed configuration from the session JSON. The text in M.OR_Config is itself JSON
 * and is parsed a second time, while the user id, LongTime and contact name come straight from M.
 * LoadUserConfig passes the current session to LoadUserConfigFrom, which fills the shared
 * UserConfig.
 */
#include "TUserConfig.h"

#include "core/util/SessionHost.h"
#include "core/util/UPublicFun.h"
#include "wire/Json.h"

namespace core {

TUserConfig UserConfig;

namespace {

std::string Member(const Json& obj, const char* section, const char* key) {
    if (!obj.is_object() || !obj.contains(section) || !obj[section].is_object())
        return {};
    const Json& s = obj[section];
    return s.contains(key) ? wire::ValueText(s[key]) : std::string();
}

std::string ConfigValue(const Json& config, const char* key) {
    return config.contains(key) ? wire::ValueText(config[key]) : std::string();
}

bool AllDigits(const std::string& s) {
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

bool LoadUserConfigFrom(const Json& session, TUserConfig& config) {
    const wire::ParseResult parsed = wire::ParseLenient(Member(session, "M", "OR_Config"));
    // Leaves before the first write, so a failed load keeps the values that config already had.
    if (!parsed.ok || !parsed.value.is_object())
        return false;
    const Json& c = parsed.value;
    // A missing or unreadable "101" reads as 0: documents go through auditing.
    config.isAuditing = TextToInt(QString::fromStdString(ConfigValue(c, "101"))) == 0;
    config.SystemID = 0;
    const std::string usId = Member(session, "M", "US_ID");
    // An id with other characters, such as "A12", gives 0, and so does a digit string too large
    // for an int, because toInt returns 0 on overflow.
    config.UserID = AllDigits(usId) ? QString::fromStdString(usId).toInt() : 0;
    config.LongTime = QString::fromStdString(Member(session, "M", "LongTime"));
    Json group = Json::object();
    group["Cntt"] = Member(session, "M", "US_CuttName");
    group["Add"] = ConfigValue(c, "106");
    group["Tel"] = ConfigValue(c, "107");
    config.PermGroup = std::move(group);
    return true;
}

void LoadUserConfig() {
    LoadUserConfigFrom(SessionHost().UserData(), UserConfig);
}

} // namespace core
