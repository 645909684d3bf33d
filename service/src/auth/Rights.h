#pragma once
// The rights of a permission group as the service enforces them: the group's RightsList (a JSON
// array of {ReCode, J1..J7}); the main account has every right.
#include "ops/OpRegistry.h"
#include "store/Db.h"

#include <cstdint>
#include <string>

namespace auth {

// The refusal text the client shows for a missing right.
const char* NoRightMessage();

// Whether a RightsList text grants flag J<flag> for reCode. A malformed list grants nothing.
bool RightsListGrants(const std::string& rightsJson, int reCode, int flag);

// Whether the user may call an operation that needs `right`.
bool UserHasRight(store::Db& db, std::int64_t accountId, std::int64_t userId, bool isMain,
                  const ops::Right& right);

} // namespace auth
