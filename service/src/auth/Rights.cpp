#include "Rights.h"

#include "store/Accounts.h"
#include "wire/Json.h"

namespace auth {

const char* NoRightMessage() {
    return "抱歉，您没有操作的权限，请联系管理员！";
}

bool RightsListGrants(const std::string& rightsJson, int reCode, int flag) {
    if (flag < 1 || flag > 7)
        return false;
    const wire::ParseResult parsed = wire::ParseLenient(rightsJson);
    if (!parsed.ok || !parsed.value.is_array())
        return false;
    const std::string code = std::to_string(reCode);
    const std::string key = "J" + std::to_string(flag);
    for (const wire::Json& e : parsed.value) {
        if (!e.is_object() || !e.contains("ReCode") || wire::ValueText(e["ReCode"]) != code)
            continue;
        const auto f = e.find(key);
        if (f == e.end())
            continue;
        if ((f->is_boolean() && f->get<bool>()) || (f->is_number() && f->get<double>() == 1) ||
            (f->is_string() && (*f == "1" || *f == "true")))
            return true;
    }
    return false;
}

bool UserHasRight(store::Db& db, std::int64_t accountId, std::int64_t userId, bool isMain,
                  const ops::Right& right) {
    if (right.reCode == 0 || isMain)
        return true;
    const auto user = store::FindUserById(db, accountId, userId);
    if (!user || user->groupId == 0)
        return false;
    const auto group = store::FindGroup(db, accountId, user->groupId);
    if (!group)
        return false;
    if (right.anyFlags == 0)
        return RightsListGrants(group->rights, right.reCode, right.flag);
    for (int f = 1; f <= 7; ++f)
        if ((right.anyFlags & (1u << f)) && RightsListGrants(group->rights, right.reCode, f))
            return true;
    return false;
}

} // namespace auth
