/*
 * Assembles the JSON answer of a login, and reads the announced client build, the local database
 * version and the service clock from the settings. BuildLoginAnswer combines the user row with the
 * group, document rule, warehouse scope and person record into section S, and puts the account's
 * state and configuration into section M. It does not check the password, so the caller must have
 * done that first.
 */
#include "LoginAnswer.h"

#include "AccountConfig.h"
#include "UserRules.h"
#include "auth/UserCheck.h"
#include "release/ClientRelease.h"
#include "store/CacheTables.h"
#include "store/HomeStore.h"
#include "store/LoginStore.h"
#include "store/UserStore.h"

#include <ctime>

namespace ops {

std::int64_t AnnouncedClientBuild(const service::ServiceSettings& settings) {
    // "published": the build scripts/publish last put into the data folder.
    if (settings.text("client_build") == "published")
        return service::ConfiguredClientBuild(settings);
    // Any text other than exactly "published" ends here, with 114 as the fallback.
    return settings.number("client_build", 114);
}

std::int64_t AnnouncedLocalDbVersion(const service::ServiceSettings& settings) {
    // By default the version of the file this service generates.
    return settings.number("local_db_version", store::LocalDatabaseVersion());
}

std::int64_t NowSeconds(const service::ServiceSettings& settings) {
    // The offset is in seconds: 3600 makes callers see a time one hour ahead.
    return static_cast<std::int64_t>(std::time(nullptr)) + settings.number("clock_offset", 0);
}

wire::Json BuildLoginAnswer(store::Db& db, const service::ServiceSettings& settings,
                            const store::AccountRow& account, const store::UserRow& user,
                            const std::string& password) {
    using wire::Json;
    const char* flag = user.isMain ? "1" : "0";
    // Stays an empty array for a main user, a missing group or rights text that is not a JSON
    // array, so UG_List is an array in every case.
    Json rights = Json::array();
    std::string groupName = user.isMain ? "管理员" : "";
    if (!user.isMain && user.groupId > 0) {
        if (const auto g = store::FindGroup(db, account.id, user.groupId)) {
            groupName = g->name;
            wire::ParseResult r = wire::ParseLenient(g->rights);
            if (r.ok && r.value.is_array())
                rights = r.value;
        }
    }

    // Everything the client enforces for this user comes from the stored user and group.
    const DocumentRule rule = DocumentRuleOf(user.ckdj, user.editDj, user.isMain);
    const Json person = store::FindUserPerson(db, account.id, user.id);
    // The fallback covers a missing person record or key only; a key that is present wins, even
    // with an empty value.
    auto personText = [&](const char* key, const std::string& fallback) {
        return person.is_object() && person.contains(key) ? wire::ValueText(person[key]) : fallback;
    };
    Json s = Json::object();
    s["US_Name"] = user.name;
    s["US_PASS"] = auth::ScrambleSessionPassword(password, settings);
    s["US_ID"] = std::to_string(user.id);
    s["US_Dept"] = user.dept;
    s["US_Depot"] = DepotText(DepotScopeOf(user.depot, user.isMain));
    s["US_JS"] = store::UserBoard(db, account.id, user.id).value_or(user.isMain ? "老板" : "销售");
    s["US_IsMain"] = flag;
    s["US_PrCB"] = SessionFlag(user.prCB == 1);
    s["US_PrXS"] = SessionFlag(user.prXS == 1);
    s["US_PrPf"] = SessionFlag(user.prPf == 1);
    s["US_PrVip"] = SessionFlag(user.prVip == 1);
    s["US_PrLow"] = SessionFlag(user.prLow == 1);
    s["US_CKDJ"] = SessionFlag(rule.seeOthers);
    s["US_EditDj"] = SessionFlag(rule.editOthers);
    s["US_CustID"] = personText("CU_ID", "0");
    s["CU_Name"] = personText("CU_Name", user.name);
    s["UG_List"] = rights;
    s["UG_Name"] = groupName;
    s["MESSTip"] = "0";

    Json m = Json::object();
    // The account's id under the same key that carries the user's id in S.
    m["US_ID"] = std::to_string(account.id);
    m["exe"] = AnnouncedClientBuild(settings);
    m["QOSysyem"] = AnnouncedLocalDbVersion(settings);
    m["US_CuttName"] = account.company;
    m["US_State"] = account.state;
    // Every state other than 1 is shown as disabled.
    m["US_StateTxt"] = account.state == 1 ? "正式账户" : "已停用";
    m["OR_Config"] = AccountConfigText(db, account.id);
    // Keeps at most the first ten characters, the date of a text like "2024-01-31 08:00:00"; an
    // empty text stays empty.
    m["OR_Date"] = account.created.substr(0, 10);
    m["OR_ISConfig"] = store::IsAccountConfigured(db, account.id) ? 1 : 0;
    m["LongTime"] = settings.text("account_long_time", "长期");

    Json answer = Json::object();
    answer["S"] = std::move(s);
    answer["M"] = std::move(m);
    return answer;
}

} // namespace ops
