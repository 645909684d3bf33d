#pragma once
// Enterprise accounts, permission groups, users and id sequences.
#include "Db.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace store {

struct AccountRow {
    std::int64_t id = 0;
    std::string mobile; // the enterprise number the users log in with
    std::string company;
    std::string referrer;
    std::string created;
    int state = 1; // 1 = active
};

struct UserRow {
    std::int64_t accountId = 0;
    std::int64_t id = 0;
    std::string name;
    std::string passHash; // crypto_pwhash_str form
    std::int64_t groupId = 0;
    bool isMain = false;
    std::string phone;
    int state = 1; // 1 = active, 0 = locked
    std::string created;
    std::string updated;
    // The settings of the users screen, stored as its editor writes them.
    std::string dept;
    int ckdj = 0;   // 0 = may see other users' documents
    int editDj = 1; // 0 = may change or delete other users' documents
    int prCB = 0, prXS = 1, prPf = 1, prVip = 1, prLow = 0; // 1 = may see that price
    int userMid = 0;                                        // 1 = mobile number bound
    std::string depot = "all"; // "all", or a comma list of warehouse ids ("" = none)
};

struct GroupRow {
    std::int64_t accountId = 0;
    std::int64_t id = 0;
    std::string name;
    std::string rights; // RightsList as JSON text
    std::string updated;
    std::string node; // the group's note
};

// Next value of a named sequence; account 0 holds the global ones ("account", "user").
// Call inside a transaction.
std::int64_t NextSequenceValue(Db& db, std::int64_t accountId, const std::string& name);
// Takes `count` (at least 1) consecutive values of the sequence at once; returns the first.
std::int64_t NextSequenceValues(Db& db, std::int64_t accountId, const std::string& name,
                                std::int64_t count);

std::optional<AccountRow> FindAccountByMobile(Db& db, const std::string& mobile);
std::optional<AccountRow> FindAccount(Db& db, std::int64_t accountId);
bool HasAnyAccount(Db& db);

// Creates the account with its main user in one transaction; returns the account id.
// Throws StoreError when the mobile number is taken.
std::int64_t CreateAccount(Db& db, const std::string& mobile, const std::string& company,
                           const std::string& mainUserName, const std::string& passHash,
                           const std::string& referrer = {});

// Returns the new user's id. Throws StoreError when the name is taken within the account.
std::int64_t AddUser(Db& db, std::int64_t accountId, const std::string& name,
                     const std::string& passHash, std::int64_t groupId = 0, bool isMain = false,
                     const std::string& phone = {});

std::optional<UserRow> FindUser(Db& db, std::int64_t accountId, const std::string& name);
std::optional<UserRow> FindUserById(Db& db, std::int64_t accountId, std::int64_t userId);
std::optional<UserRow> FindMainUser(Db& db, std::int64_t accountId);
std::vector<UserRow> ListUsers(Db& db, std::int64_t accountId);
bool SetUserPassword(Db& db, std::int64_t accountId, std::int64_t userId,
                     const std::string& passHash);

// Writes the user's row of the synchronised user table (never the password), so that clients
// receive users made outside the operations too.
void PublishUserRow(Db& db, const UserRow& user);

// Also writes the group's row of the synchronised group table, whose id it shares.
std::int64_t AddGroup(Db& db, std::int64_t accountId, const std::string& name,
                      const std::string& rightsJson, const std::string& node = {});
std::optional<GroupRow> FindGroup(Db& db, std::int64_t accountId, std::int64_t groupId);
// The columns a group is read from, in the order GroupOf reads them.
inline constexpr const char* kGroupColumns = "account_id, id, name, rights, updated, node";
GroupRow GroupOf(const Stmt& q);

} // namespace store
