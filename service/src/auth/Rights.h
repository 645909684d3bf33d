#pragma once
// The rights of a permission group as the service enforces them: the group's RightsList (a JSON
// array of {ReCode, J1..J7}); the main account has every right.
#include "ops/OpRegistry.h"
#include "store/Db.h"

#include <cstdint>
#include <set>
#include <string>
#include <utility>

namespace auth {

// The refusal text the client shows for a missing right.
const char* NoRightMessage();

// Whether a RightsList text grants flag J<flag> for reCode. A malformed list grants nothing.
bool RightsListGrants(const std::string& rightsJson, int reCode, int flag);

// Every (code, flag) a RightsList text grants; nothing for a malformed list.
std::set<std::pair<int, int>> GrantedRights(const std::string& rightsJson);
// The rights of the user's group; every right when the user is the main account (all = true).
struct HeldRights {
    bool all = false;
    std::set<std::pair<int, int>> rights;
    bool holds(const std::set<std::pair<int, int>>& wanted) const;
};
HeldRights RightsOfUser(store::Db& db, std::int64_t accountId, std::int64_t userId, bool isMain);

// Whether the user may call an operation that needs `right`.
bool UserHasRight(store::Db& db, std::int64_t accountId, std::int64_t userId, bool isMain,
                  const ops::Right& right);

} // namespace auth
