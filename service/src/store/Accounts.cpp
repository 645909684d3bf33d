/*
 * Stores accounts, their users and user groups, and hands out ids from counters in the sequences
 * table. Creating one runs in a single transaction that draws the id and inserts the row; a new
 * account or group also gets its synchronised row there, so neither exists without the other. The
 * lookups share column lists that the read functions decode by position, and answer nullopt when
 * no row matches. Creation reports a refusal by throwing StoreError.
 */
#include "Accounts.h"

#include <algorithm>

#include "CacheStore.h"
#include "Schema.h"

namespace store {

namespace {

// Names are unique within one account only, so two accounts may each have a user or group of the
// same name. Version 1 has no dept, price flag, depot or node columns; the queries below name them
// and so need a schema that has them as well.
const MigrationRegistrar kAccountsSchema({"accounts",
                                          1,
                                          {
                                              "CREATE TABLE sequences ("
                                              " account_id BIGINT NOT NULL,"
                                              " name VARCHAR(64) NOT NULL,"
                                              " value BIGINT NOT NULL,"
                                              " PRIMARY KEY (account_id, name))",
                                              "CREATE TABLE accounts ("
                                              " id BIGINT NOT NULL PRIMARY KEY,"
                                              " mobile VARCHAR(32) NOT NULL UNIQUE,"
                                              " company VARCHAR(200) NOT NULL,"
                                              " referrer VARCHAR(32) NOT NULL DEFAULT '',"
                                              " state INTEGER NOT NULL DEFAULT 1,"
                                              " created VARCHAR(19) NOT NULL)",
                                              "CREATE TABLE user_groups ("
                                              " account_id BIGINT NOT NULL,"
                                              " id BIGINT NOT NULL,"
                                              " name VARCHAR(100) NOT NULL,"
                                              " rights TEXT NOT NULL,"
                                              " updated VARCHAR(19) NOT NULL,"
                                              " PRIMARY KEY (account_id, id),"
                                              " UNIQUE (account_id, name))",
                                              "CREATE TABLE users ("
                                              " account_id BIGINT NOT NULL,"
                                              " id BIGINT NOT NULL,"
                                              " name VARCHAR(100) NOT NULL,"
                                              " pass_hash VARCHAR(255) NOT NULL,"
                                              " group_id BIGINT NOT NULL DEFAULT 0,"
                                              " is_main INTEGER NOT NULL DEFAULT 0,"
                                              " phone VARCHAR(32) NOT NULL DEFAULT '',"
                                              " state INTEGER NOT NULL DEFAULT 1,"
                                              " created VARCHAR(19) NOT NULL,"
                                              " updated VARCHAR(19) NOT NULL,"
                                              " PRIMARY KEY (account_id, id),"
                                              " UNIQUE (account_id, name))",
                                          }});

// ReadUser takes the columns by position. A new column goes at the end here and gets the next
// index there; a change in the middle shifts every field after it.
const char* kUserColumns =
    "account_id, id, name, pass_hash, group_id, is_main, phone, state, created, updated, dept, "
    "ckdj, edit_dj, pr_cb, pr_xs, pr_pf, pr_vip, pr_low, user_mid, depot";

UserRow ReadUser(const Stmt& q) {
    UserRow u;
    u.accountId = q.integer(0);
    u.id = q.integer(1);
    u.name = q.text(2);
    u.passHash = q.text(3);
    u.groupId = q.integer(4);
    u.isMain = q.integer(5) != 0;
    u.phone = q.text(6);
    u.state = static_cast<int>(q.integer(7));
    u.created = q.text(8);
    u.updated = q.text(9);
    u.dept = q.text(10);
    u.ckdj = static_cast<int>(q.integer(11));
    u.editDj = static_cast<int>(q.integer(12));
    u.prCB = static_cast<int>(q.integer(13));
    u.prXS = static_cast<int>(q.integer(14));
    u.prPf = static_cast<int>(q.integer(15));
    u.prVip = static_cast<int>(q.integer(16));
    u.prLow = static_cast<int>(q.integer(17));
    u.userMid = static_cast<int>(q.integer(18));
    u.depot = q.text(19);
    return u;
}

// Follows the order of kAccountColumns.
AccountRow ReadAccount(const Stmt& q) {
    AccountRow a;
    a.id = q.integer(0);
    a.mobile = q.text(1);
    a.company = q.text(2);
    a.referrer = q.text(3);
    a.state = static_cast<int>(q.integer(4));
    a.created = q.text(5);
    return a;
}

const char* kAccountColumns = "id, mobile, company, referrer, state, created";

// Needs an open transaction, which both callers provide, so that the check of the name, the new id
// and the insert belong together.
std::int64_t InsertUser(Db& db, std::int64_t accountId, const std::string& name,
                        const std::string& passHash, std::int64_t groupId, bool isMain,
                        const std::string& phone) {
    // Gives a clear error before the UNIQUE constraint on account and name would refuse the
    // insert.
    if (FindUser(db, accountId, name))
        throw StoreError("user name taken");
    // The counter is kept under account 0, so user ids are unique across all accounts and not just
    // within one. The login relies on this when it remembers a verified password by user id alone.
    const std::int64_t id = NextSequenceValue(db, 0, "user");
    const std::string now = NowText();
    // The main account starts with every price and may change every document.
    Stmt ins(db, "INSERT INTO users (account_id, id, name, pass_hash, group_id, is_main, phone, "
                 "state, created, updated, pr_cb, pr_low, edit_dj) VALUES (?, ?, ?, ?, ?, ?, ?, "
                 "1, ?, ?, ?, ?, ?)");
    // edit_dj is stored the other way round: 0 permits changing other users' documents, so the
    // main user gets 0 and the others 1. Columns not named in the insert take their table
    // defaults.
    ins.bind(1, accountId)
        .bind(2, id)
        .bind(3, name)
        .bind(4, passHash)
        .bind(5, groupId)
        .bind(6, isMain ? 1 : 0)
        .bind(7, phone)
        .bind(8, now)
        .bind(9, now)
        .bind(10, isMain ? 1 : 0)
        .bind(11, isMain ? 1 : 0)
        .bind(12, isMain ? 0 : 1)
        .run();
    return id;
}

} // namespace

std::int64_t NextSequenceValue(Db& db, std::int64_t accountId, const std::string& name) {
    return NextSequenceValues(db, accountId, name, 1);
}

// Reserves `count` consecutive values and returns the first. With a stored value of 10 and a count
// of 3 the row becomes 13 and the result is 13 - 3 + 1 = 11, so the caller owns 11, 12 and 13.
std::int64_t NextSequenceValues(Db& db, std::int64_t accountId, const std::string& name,
                                std::int64_t count) {
    // Zero or a negative count is treated as 1, so the counter never stands still or runs
    // backwards.
    count = std::max<std::int64_t>(count, 1);
    if (!db.inTransaction()) {
        // Alone, the read after the update must be part of the same write.
        Transaction tx(db);
        // The call repeats itself once; now inside a transaction, it skips this branch and does
        // the work below.
        const std::int64_t first = NextSequenceValues(db, accountId, name, count);
        tx.commit();
        return first;
    }
    {
        // The values of a whole save at once. No RETURNING: SQLite builds a temporary table
        // for its rows, which cost more than the read after the update.
        Stmt up(db, "UPDATE sequences SET value = value + ? WHERE account_id = ? AND name = ?");
        up.bind(1, count).bind(2, accountId).bind(3, name).run();
        // No changed row means that this counter does not exist yet. The number of changes has to
        // be read before another statement writes.
        if (db.changes() > 0) {
            Stmt q(db, "SELECT value FROM sequences WHERE account_id = ? AND name = ?");
            q.bind(1, accountId).bind(2, name);
            if (q.step())
                return q.integer(0) - count + 1;
        }
    }
    // First use of the name: the row starts at `count` and the caller gets the values from 1 to
    // `count`. For a count of 3 that is 1, 2 and 3, and the next call starts at 4.
    Stmt ins(db, "INSERT INTO sequences (account_id, name, value) VALUES (?, ?, ?)");
    ins.bind(1, accountId).bind(2, name).bind(3, count).run();
    return 1;
}

std::optional<AccountRow> FindAccountByMobile(Db& db, const std::string& mobile) {
    Stmt q(db, std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE mobile = ?");
    q.bind(1, mobile);
    if (!q.step())
        return std::nullopt;
    return ReadAccount(q);
}

std::optional<AccountRow> FindAccount(Db& db, std::int64_t accountId) {
    Stmt q(db, std::string("SELECT ") + kAccountColumns + " FROM accounts WHERE id = ?");
    q.bind(1, accountId);
    if (!q.step())
        return std::nullopt;
    return ReadAccount(q);
}

bool HasAnyAccount(Db& db) {
    Stmt q(db, "SELECT COUNT(*) FROM accounts");
    return q.step() && q.integer(0) > 0;
}

// Makes the account and its main user together. An exception on the way leaves before the commit,
// so no account is stored without a user who can log in.
std::int64_t CreateAccount(Db& db, const std::string& mobile, const std::string& company,
                           const std::string& mainUserName, const std::string& passHash,
                           const std::string& referrer) {
    Transaction tx(db);
    if (FindAccountByMobile(db, mobile))
        throw StoreError("account exists");
    // Account ids come from a counter under account 0, as the account itself does not exist yet.
    const std::int64_t id = NextSequenceValue(db, 0, "account");
    Stmt ins(db, "INSERT INTO accounts (id, mobile, company, referrer, state, created) VALUES "
                 "(?, ?, ?, ?, 1, ?)");
    ins.bind(1, id).bind(2, mobile).bind(3, company).bind(4, referrer).bind(5, NowText()).run();
    InsertUser(db, id, mainUserName, passHash, 0, true, mobile);
    // However the account was made, its main user is part of the user synchronisation.
    if (const auto main = FindMainUser(db, id))
        PublishUserRow(db, *main);
    tx.commit();
    return id;
}

// Adds a user to an existing account. Unlike CreateAccount it does not publish the synchronised
// row.
std::int64_t AddUser(Db& db, std::int64_t accountId, const std::string& name,
                     const std::string& passHash, std::int64_t groupId, bool isMain,
                     const std::string& phone) {
    Transaction tx(db);
    // The users table declares no foreign key to accounts, so this check is what keeps out a user
    // of an unknown account.
    if (!FindAccount(db, accountId))
        throw StoreError("no such account");
    const std::int64_t id = InsertUser(db, accountId, name, passHash, groupId, isMain, phone);
    tx.commit();
    return id;
}

std::optional<UserRow> FindUser(Db& db, std::int64_t accountId, const std::string& name) {
    Stmt q(db,
           std::string("SELECT ") + kUserColumns + " FROM users WHERE account_id = ? AND name = ?");
    q.bind(1, accountId).bind(2, name);
    if (!q.step())
        return std::nullopt;
    return ReadUser(q);
}

// Both ids are part of the condition, so a user id from another account finds nothing.
std::optional<UserRow> FindUserById(Db& db, std::int64_t accountId, std::int64_t userId) {
    Stmt q(db,
           std::string("SELECT ") + kUserColumns + " FROM users WHERE account_id = ? AND id = ?");
    q.bind(1, accountId).bind(2, userId);
    if (!q.step())
        return std::nullopt;
    return ReadUser(q);
}

// Takes the lowest id should several users be marked as main, which AddUser does not prevent.
std::optional<UserRow> FindMainUser(Db& db, std::int64_t accountId) {
    Stmt q(db, std::string("SELECT ") + kUserColumns +
                   " FROM users WHERE account_id = ? AND is_main = 1 ORDER BY id");
    q.bind(1, accountId);
    if (!q.step())
        return std::nullopt;
    return ReadUser(q);
}

// Includes locked users; a caller that wants only active ones has to test the state itself. An
// account without users gives an empty list.
std::vector<UserRow> ListUsers(Db& db, std::int64_t accountId) {
    Stmt q(db,
           std::string("SELECT ") + kUserColumns + " FROM users WHERE account_id = ? ORDER BY id");
    q.bind(1, accountId);
    std::vector<UserRow> out;
    while (q.step())
        out.push_back(ReadUser(q));
    return out;
}

// Stores the hash as given, so the caller must have hashed the password and ruled out an empty
// result. The answer is false when the account has no such user.
bool SetUserPassword(Db& db, std::int64_t accountId, std::int64_t userId,
                     const std::string& passHash) {
    Stmt up(db, "UPDATE users SET pass_hash = ?, updated = ? WHERE account_id = ? AND id = ?");
    up.bind(1, passHash).bind(2, NowText()).bind(3, accountId).bind(4, userId).run();
    return db.changes() > 0;
}

// Writes the row that clients synchronise. The state is turned round on the way: 1 in the users
// table becomes 0, and any other value becomes 1.
void PublishUserRow(Db& db, const UserRow& user) {
    // US_State as the users screen shows it: 0 normal, 1 locked.
    const wire::Json row = {{"US_ID", user.id},
                            {"US_Name", user.name},
                            {"US_IsMain", user.isMain ? 1 : 0},
                            {"US_GropID", user.groupId},
                            {"US_State", user.state == 1 ? 0 : 1},
                            {"US_StateTxt", user.state == 1 ? "正常" : "锁定"},
                            {"US_Dept", user.dept},
                            {"US_Depot", user.depot}};
    // An empty key means that the row was not written. The exception then keeps a surrounding
    // transaction, such as the one in CreateAccount, from reaching its commit.
    if (UpsertCacheRow(db.handle(), user.accountId, 1041, row).empty())
        throw StoreError("user row not written: " + db.lastError());
}

// Writes the group twice in one transaction: as a synchronised row for the clients and in
// user_groups, from which FindGroup supplies the rights.
std::int64_t AddGroup(Db& db, std::int64_t accountId, const std::string& name,
                      const std::string& rightsJson, const std::string& node) {
    Transaction tx(db);
    // The synchronised row hands out the id, so that clients and the store name a group alike.
    const wire::Json row = {
        {"UG_Name", name}, {"UG_Type", "0"}, {"UG_Node", node}, {"UG_List", rightsJson}};
    const std::string key = UpsertCacheRow(db.handle(), accountId, 1044, row);
    // An empty key becomes 0 and is refused below, before anything goes into user_groups. stoll
    // throws on a key that does not start with a number, which also leaves before the commit.
    const std::int64_t id = key.empty() ? 0 : std::stoll(key);
    if (id <= 0)
        throw StoreError("group row not written: " + db.lastError());
    Stmt ins(db, "INSERT INTO user_groups (account_id, id, name, rights, updated, node) VALUES "
                 "(?, ?, ?, ?, ?, ?)");
    ins.bind(1, accountId)
        .bind(2, id)
        .bind(3, name)
        .bind(4, rightsJson)
        .bind(5, NowText())
        .bind(6, node)
        .run();
    tx.commit();
    return id;
}

std::optional<GroupRow> FindGroup(Db& db, std::int64_t accountId, std::int64_t groupId) {
    Stmt q(db, std::string("SELECT ") + kGroupColumns +
                   " FROM user_groups WHERE account_id = ? AND id = ?");
    q.bind(1, accountId).bind(2, groupId);
    if (!q.step())
        return std::nullopt;
    return GroupOf(q);
}

// Reads by position, so the statement must select account_id, id, name, rights, updated and node
// in this order, as FindGroup does through kGroupColumns.
GroupRow GroupOf(const Stmt& q) {
    GroupRow g;
    g.accountId = q.integer(0);
    g.id = q.integer(1);
    g.name = q.text(2);
    g.rights = q.text(3);
    g.updated = q.text(4);
    g.node = q.text(5);
    return g;
}

} // namespace store
