/*
 * Decides what a user may do from the rights text of the user's permission group. GrantedRights
 * turns that text into (code, flag) pairs, and the other checks build on it. The user and group
 * are read from the store on each call, so a changed group takes effect at the next check. The
 * main account passes without a lookup.
 */
#include "Rights.h"

#include "store/Accounts.h"
#include "wire/Json.h"

#include <charconv>

namespace auth {

const char* NoRightMessage() {
    return "抱歉，您没有操作的权限，请联系管理员！";
}

namespace {

bool FlagSet(const wire::Json& e, const std::string& key) {
    const auto f = e.find(key);
    if (f == e.end())
        return false;
    // A flag may arrive as true, the number 1, or the text "1" or "true"; anything else, such as 2
    // or "yes", leaves it unset.
    return (f->is_boolean() && f->get<bool>()) || (f->is_number() && f->get<double>() == 1) ||
           (f->is_string() && (*f == "1" || *f == "true"));
}

} // namespace

bool RightsListGrants(const std::string& rightsJson, int reCode, int flag) {
    if (flag < 1 || flag > 7)
        return false;
    // Parses the whole list on each call; to test many rights, take the set from GrantedRights
    // once.
    return GrantedRights(rightsJson).count({reCode, flag}) > 0;
}

std::set<std::pair<int, int>> GrantedRights(const std::string& rightsJson) {
    std::set<std::pair<int, int>> out;
    const wire::ParseResult parsed = wire::ParseLenient(rightsJson);
    if (!parsed.ok || !parsed.value.is_array())
        return out;
    for (const wire::Json& e : parsed.value) {
        if (!e.is_object() || !e.contains("ReCode"))
            continue;
        const std::string code = wire::ValueText(e["ReCode"]);
        int reCode = 0;
        const auto [end, ec] = std::from_chars(code.data(), code.data() + code.size(), reCode);
        // The code must be a positive number with nothing after it: "12" passes, while "12a", "0"
        // and "-3" skip the entry and leave the rest of the list in use.
        if (ec != std::errc() || end != code.data() + code.size() || reCode <= 0)
            continue;
        for (int f = 1; f <= 7; ++f)
            if (FlagSet(e, "J" + std::to_string(f)))
                out.insert({reCode, f});
    }
    return out;
}

bool HeldRights::holds(const std::set<std::pair<int, int>>& wanted) const {
    if (all)
        return true;
    // Every wanted pair must be held, so an empty set is always granted.
    for (const auto& r : wanted)
        if (!rights.count(r))
            return false;
    return true;
}

HeldRights RightsOfUser(store::Db& db, std::int64_t accountId, std::int64_t userId, bool isMain) {
    HeldRights h;
    h.all = isMain;
    if (isMain)
        return h;
    const auto user = store::FindUserById(db, accountId, userId);
    // No user or no group (id 0) leaves the set empty, which means no rights.
    if (!user || user->groupId == 0)
        return h;
    if (const auto group = store::FindGroup(db, accountId, user->groupId))
        h.rights = GrantedRights(group->rights);
    return h;
}

bool UserHasRight(store::Db& db, std::int64_t accountId, std::int64_t userId, bool isMain,
                  const ops::Right& right) {
    // Code 0 marks an operation that needs no right; it passes before the user is looked up.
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
    // Bit f of anyFlags stands for J<f>, and one match is enough: 10 (binary 1010) accepts J1 or
    // J3. Bit 0 is ignored, and right.flag is not consulted here.
    for (int f = 1; f <= 7; ++f)
        if ((right.anyFlags & (1u << f)) && RightsListGrants(group->rights, right.reCode, f))
            return true;
    return false;
}

} // namespace auth
