#pragma once
// The users screen's side of the store: a user's settings and state, the person part of a user
// (a partner row marked as a user), and the permission groups with their synchronised rows.
#include "Accounts.h"
#include "Db.h"
#include "wire/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace store {

// Writes name, group, department, state and the settings of the row (never the password, never
// whether it is the main account) and its synchronised row. False when there is no such user.
// Throws StoreError when the name is taken by another user of the account.
bool UpdateUser(Db& db, const UserRow& user);
bool SetUserState(Db& db, std::int64_t accountId, std::int64_t userId, int state);
// Removes the user and its synchronised row; its person part is voided, not removed, so that
// documents that name it still show it.
bool DeleteUser(Db& db, std::int64_t accountId, std::int64_t userId);

// The person part: the account's partner row with CU_IsUser 1 and CU_UserID = the user.
// Null when there is none.
wire::Json FindUserPerson(Db& db, std::int64_t accountId, std::int64_t userId);
// Writes the person keys (CU_Name, CU_Sex, CU_CnttTelA, CU_Address, CU_Py) of `person` into the
// user's partner row, creating it when missing; returns its CU_ID.
std::int64_t SaveUserPerson(Db& db, std::int64_t accountId, std::int64_t userId,
                            const wire::Json& person);

std::vector<GroupRow> ListGroups(Db& db, std::int64_t accountId);
std::int64_t CountGroupUsers(Db& db, std::int64_t accountId, std::int64_t groupId);
// Changes a stored group (and its synchronised row); false when there is none.
bool UpdateGroup(Db& db, const GroupRow& group);
bool DeleteGroup(Db& db, std::int64_t accountId, std::int64_t groupId);
// The id of the account's group of that name other than exceptId, 0 when none.
std::int64_t GroupIdByName(Db& db, std::int64_t accountId, const std::string& name,
                           std::int64_t exceptId);

} // namespace store
