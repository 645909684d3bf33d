/*
 * Turns a stored user row into a set of powers and compares two such sets. PowersOf combines the
 * group's rights, the price flags, the document rule and the warehouse scope; Covers then tests
 * whether one set contains another. For a main user the rights and prices are not filled up, so a
 * reader must test `main` first, as Covers does.
 */
#include "UserRules.h"

#include "auth/Rights.h"

#include <algorithm>
#include <charconv>

namespace ops {

DocumentRule DocumentRuleOf(int storedCkdj, int storedEditDj, bool isMain) {
    DocumentRule r;
    r.seeOthers = isMain || storedCkdj == 0;
    r.editOthers = isMain || storedEditDj == 0;
    return r;
}

std::string SessionFlag(bool allowed) {
    return allowed ? "1" : "0";
}

bool DepotScope::allows(std::int64_t depotId) const {
    return all || std::find(ids.begin(), ids.end(), depotId) != ids.end();
}

DepotScope DepotScopeOf(const std::string& stored, bool isMain) {
    DepotScope s;
    if (isMain || stored == "all") {
        s.all = true;
        return s;
    }
    // Entries that are not usable ids are dropped without an error: " 3,0,3,x,7" gives 3 and 7,
    // since 0 is not positive, the second 3 is a duplicate and x is no number.
    size_t start = 0;
    while (start < stored.size()) {
        size_t comma = stored.find(',', start);
        if (comma == std::string::npos)
            comma = stored.size();
        std::string item = stored.substr(start, comma - start);
        item.erase(0, item.find_first_not_of(' '));
        item.erase(item.find_last_not_of(' ') + 1);
        std::int64_t id = 0;
        const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), id);
        // Comparing `end` with the end of the item refuses trailing text such as "7a", which
        // from_chars alone would read as 7.
        if (ec == std::errc() && end == item.data() + item.size() && id > 0 &&
            std::find(s.ids.begin(), s.ids.end(), id) == s.ids.end())
            s.ids.push_back(id);
        start = comma + 1;
    }
    return s;
}

std::string DepotText(const DepotScope& scope) {
    if (scope.all)
        return "all";
    std::string out;
    for (std::int64_t id : scope.ids)
        out += (out.empty() ? "" : ",") + std::to_string(id);
    return out;
}

UserPowers PowersOf(store::Db& db, const store::UserRow& user) {
    UserPowers p;
    p.main = user.isMain;
    if (user.groupId > 0)
        if (const auto group = store::FindGroup(db, user.accountId, user.groupId))
            p.rights = auth::GrantedRights(group->rights);
    // The order must match UserPowers::prices, because Covers compares the flags by index.
    const int prices[5] = {user.prCB, user.prXS, user.prPf, user.prVip, user.prLow};
    for (int i = 0; i < 5; ++i)
        p.prices[i] = prices[i] == 1 ? 1 : 0;
    p.documents = DocumentRuleOf(user.ckdj, user.editDj, user.isMain);
    p.depots = DepotScopeOf(user.depot, user.isMain);
    return p;
}

bool Covers(const UserPowers& holder, const UserPowers& other) {
    if (holder.main)
        return true;
    if (other.main)
        return false;
    for (const auto& r : other.rights)
        if (!holder.rights.count(r))
            return false;
    for (int i = 0; i < 5; ++i)
        if (other.prices[i] > holder.prices[i])
            return false;
    if ((other.documents.seeOthers && !holder.documents.seeOthers) ||
        (other.documents.editOthers && !holder.documents.editOthers))
        return false;
    if (holder.depots.all)
        return true;
    // "all" includes warehouses added later, so a list of ids cannot cover it, however long.
    if (other.depots.all)
        return false;
    for (std::int64_t d : other.depots.ids)
        if (!holder.depots.allows(d))
            return false;
    return true;
}

} // namespace ops
