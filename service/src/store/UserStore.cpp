/*
 * Changes users and groups in their SQL tables and keeps the synchronised cache rows in step with
 * them. Each of the update and delete functions opens a transaction, changes the table, leaves
 * without committing when no row matched, then writes or deletes the cache row and commits last. A
 * failed cache write throws before the commit. The person part of a user has no table here: it
 * lives only as a partner cache row, tied to the user by CU_IsUser and CU_UserID.
 */
#include "UserStore.h"

#include "CacheStore.h"
#include "Schema.h"

namespace store {

namespace {

// These select the row set in the cache functions, so each must go with the key of its own kind:
// CU_ID for partners, the user's id for users, UG_ID for groups.
constexpr int kPartners = 1021;
constexpr int kUsers = 1041;
constexpr int kGroups = 1044;

// Defaults keep what users made before these settings existed could do; the main account
// starts with every price and may change every document.
const MigrationRegistrar
    kUserProfiles({"user_profiles",
                   1,
                   {
                       "ALTER TABLE users ADD COLUMN dept VARCHAR(100) NOT NULL DEFAULT ''",
                       "ALTER TABLE users ADD COLUMN ckdj INTEGER NOT NULL DEFAULT 0",
                       "ALTER TABLE users ADD COLUMN edit_dj INTEGER NOT NULL DEFAULT 1",
                       "ALTER TABLE users ADD COLUMN pr_cb INTEGER NOT NULL DEFAULT 0",
                       "ALTER TABLE users ADD COLUMN pr_xs INTEGER NOT NULL DEFAULT 1",
                       "ALTER TABLE users ADD COLUMN pr_pf INTEGER NOT NULL DEFAULT 1",
                       "ALTER TABLE users ADD COLUMN pr_vip INTEGER NOT NULL DEFAULT 1",
                       "ALTER TABLE users ADD COLUMN pr_low INTEGER NOT NULL DEFAULT 0",
                       "ALTER TABLE users ADD COLUMN user_mid INTEGER NOT NULL DEFAULT 0",
                       "ALTER TABLE users ADD COLUMN depot VARCHAR(4000) NOT NULL DEFAULT 'all'",
                       "UPDATE users SET pr_cb = 1, pr_low = 1, edit_dj = 0 WHERE is_main = 1",
                       "ALTER TABLE user_groups ADD COLUMN node VARCHAR(200) NOT NULL DEFAULT ''",
                   }});

// Call this inside the transaction that changes user_groups: an empty key from the upsert means
// failure, and the throw then skips the caller's commit, so the table does not move ahead of the
// synchronised row.
void PublishGroup(Db& db, const GroupRow& g) {
    const wire::Json row = {{"UG_ID", g.id},
                            {"UG_Name", g.name},
                            {"UG_Type", "0"},
                            {"UG_Node", g.node},
                            {"UG_List", g.rights}};
    if (UpsertCacheRow(db.handle(), g.accountId, kGroups, row).empty())
        throw StoreError("group row not written: " + db.lastError());
}

} // namespace

bool UpdateUser(Db& db, const UserRow& u) {
    Transaction tx(db);
    // A match with the user's own id is allowed, since saving without a rename finds the user
    // itself. The check runs in the same transaction as the update.
    if (const auto other = FindUser(db, u.accountId, u.name); other && other->id != u.id)
        throw StoreError("user name taken");
    Stmt up(db, "UPDATE users SET name = ?, group_id = ?, dept = ?, state = ?, ckdj = ?, "
                "edit_dj = ?, pr_cb = ?, pr_xs = ?, pr_pf = ?, pr_vip = ?, pr_low = ?, "
                "user_mid = ?, depot = ?, phone = ?, updated = ? WHERE account_id = ? AND id = ?");
    up.bind(1, u.name)
        .bind(2, u.groupId)
        .bind(3, u.dept)
        .bind(4, u.state)
        .bind(5, u.ckdj)
        .bind(6, u.editDj)
        .bind(7, u.prCB)
        .bind(8, u.prXS)
        .bind(9, u.prPf)
        .bind(10, u.prVip)
        .bind(11, u.prLow)
        .bind(12, u.userMid)
        .bind(13, u.depot)
        .bind(14, u.phone)
        .bind(15, NowText())
        .bind(16, u.accountId)
        .bind(17, u.id)
        .run();
    // No match on account and id: leave before anything is published.
    if (db.changes() == 0)
        return false;
    // The row is read back instead of publishing u, because the UPDATE leaves out some columns,
    // such as the main account flag, and u need not hold their stored values.
    if (const auto stored = FindUserById(db, u.accountId, u.id))
        PublishUserRow(db, *stored);
    tx.commit();
    return true;
}

// Follows the same order as UpdateUser but touches only the state and the update time, so a caller
// needs no full UserRow and cannot overwrite other settings.
bool SetUserState(Db& db, std::int64_t accountId, std::int64_t userId, int state) {
    Transaction tx(db);
    Stmt up(db, "UPDATE users SET state = ?, updated = ? WHERE account_id = ? AND id = ?");
    up.bind(1, state).bind(2, NowText()).bind(3, accountId).bind(4, userId).run();
    if (db.changes() == 0)
        return false;
    if (const auto stored = FindUserById(db, accountId, userId))
        PublishUserRow(db, *stored);
    tx.commit();
    return true;
}

bool DeleteUser(Db& db, std::int64_t accountId, std::int64_t userId) {
    Transaction tx(db);
    Stmt del(db, "DELETE FROM users WHERE account_id = ? AND id = ?");
    del.bind(1, accountId).bind(2, userId).run();
    if (db.changes() == 0)
        return false;
    // Cache rows are addressed by their key as text, hence the conversion of the id.
    DeleteCacheRow(db.handle(), accountId, kUsers, std::to_string(userId));
    // The person row is found through CU_UserID, not through the users table, so it can still be
    // looked up after the user is deleted. A user without a person part skips this step.
    wire::Json person = FindUserPerson(db, accountId, userId);
    if (person.is_object()) {
        // Only the key and the disabled flag are sent. SaveUserPerson sets the same flag back to
        // 0.
        const wire::Json row = {{"CU_ID", person["CU_ID"]}, {"CU_isDisable", 1}};
        if (UpsertCacheRow(db.handle(), accountId, kPartners, row).empty())
            throw StoreError("person row not written: " + db.lastError());
    }
    tx.commit();
    return true;
}

// Should several partner rows point to the same user, the first by CU_ID is taken. Callers test
// the result with is_object, which is false for the null returned when nothing is found.
wire::Json FindUserPerson(Db& db, std::int64_t accountId, std::int64_t userId) {
    wire::Json rows =
        CacheRowsWhere(db.handle(), accountId, kPartners, "CU_IsUser = 1 AND CU_UserID = ?",
                       {std::to_string(userId)}, "CU_ID");
    if (!rows.is_array() || rows.empty())
        return wire::Json();
    return rows[0];
}

std::int64_t SaveUserPerson(Db& db, std::int64_t accountId, std::int64_t userId,
                            const wire::Json& person) {
    wire::Json row = wire::Json::object();
    const wire::Json stored = FindUserPerson(db, accountId, userId);
    if (stored.is_object()) {
        // Reusing the stored key makes the upsert address the existing row. The code and the user
        // link are not sent again.
        row["CU_ID"] = stored["CU_ID"];
    } else {
        // A new person gets a code made from the user's id, for example YG12 for user 12. The two
        // link fields below are what FindUserPerson searches by; without them the next save would
        // create a second row.
        row["CU_Code"] = "YG" + std::to_string(userId);
        row["CU_IsUser"] = 1;
        row["CU_UserID"] = userId;
    }
    row["CU_isDisable"] = 0;
    for (const char* key : {"CU_Name", "CU_Sex", "CU_CnttTelA", "CU_Address", "CU_Py"}) {
        const auto it = person.find(key);
        // A key missing from person is written as empty text, so the caller must pass all five
        // values and not only the changed ones.
        row[key] = it == person.end() ? std::string() : wire::ValueText(*it);
    }
    const std::string key = UpsertCacheRow(db.handle(), accountId, kPartners, row);
    if (key.empty())
        throw StoreError("person row not written: " + db.lastError());
    // The upsert returns the key as text; stoll throws if it is not a number.
    return std::stoll(key);
}

std::vector<GroupRow> ListGroups(Db& db, std::int64_t accountId) {
    // GroupOf reads the columns by the order of kGroupColumns, so the two must change together.
    Stmt q(db, std::string("SELECT ") + kGroupColumns +
                   " FROM user_groups WHERE account_id = ? ORDER BY id");
    q.bind(1, accountId);
    std::vector<GroupRow> out;
    while (q.step())
        out.push_back(GroupOf(q));
    return out;
}

std::int64_t CountGroupUsers(Db& db, std::int64_t accountId, std::int64_t groupId) {
    Stmt q(db, "SELECT COUNT(*) FROM users WHERE account_id = ? AND group_id = ?");
    q.bind(1, accountId).bind(2, groupId);
    return q.step() ? q.integer(0) : 0;
}

bool UpdateGroup(Db& db, const GroupRow& g) {
    Transaction tx(db);
    Stmt up(db, "UPDATE user_groups SET name = ?, node = ?, rights = ?, updated = ? WHERE "
                "account_id = ? AND id = ?");
    up.bind(1, g.name)
        .bind(2, g.node)
        .bind(3, g.rights)
        .bind(4, NowText())
        .bind(5, g.accountId)
        .bind(6, g.id)
        .run();
    if (db.changes() == 0)
        return false;
    // g can be published directly, unlike a user: its id was just matched, and the name, node and
    // rights were just written from it.
    PublishGroup(db, g);
    tx.commit();
    return true;
}

// Users still assigned to the group do not stop the deletion here; CountGroupUsers gives their
// number.
bool DeleteGroup(Db& db, std::int64_t accountId, std::int64_t groupId) {
    Transaction tx(db);
    Stmt del(db, "DELETE FROM user_groups WHERE account_id = ? AND id = ?");
    del.bind(1, accountId).bind(2, groupId).run();
    if (db.changes() == 0)
        return false;
    DeleteCacheRow(db.handle(), accountId, kGroups, std::to_string(groupId));
    tx.commit();
    return true;
}

// Passing the id of the group being edited as exceptId keeps its own name from counting as a
// duplicate.
std::int64_t GroupIdByName(Db& db, std::int64_t accountId, const std::string& name,
                           std::int64_t exceptId) {
    Stmt q(db, "SELECT id FROM user_groups WHERE account_id = ? AND name = ? AND id <> ?");
    q.bind(1, accountId).bind(2, name).bind(3, exceptId);
    return q.step() ? q.integer(0) : 0;
}

} // namespace store
