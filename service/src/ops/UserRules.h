#pragma once
// What a stored user's settings mean, defined once: the document rules the ledger enforces and
// the session keys the client reads, and the warehouses the user may use.
#include "store/Accounts.h"
#include "store/Db.h"

#include <set>
#include <utility>

#include <cstdint>
#include <string>
#include <vector>

namespace ops {

// US_CKDJ and US_EditDj are stored as the users screen writes them: 0 when the tick "see" or
// "change or delete other users' documents" is set. The session and the ledger use "may".
struct DocumentRule {
    bool seeOthers = false;
    bool editOthers = false;
};
DocumentRule DocumentRuleOf(int storedCkdj, int storedEditDj, bool isMain);
// Session S.US_CKDJ and S.US_EditDj: "1" when the user may see / change others' documents.
std::string SessionFlag(bool allowed);

// The warehouses of a stored US_Depot: "all" means every warehouse (also later ones), ""
// means none, else the listed ids. The main account may use every warehouse.
struct DepotScope {
    bool all = false;
    std::vector<std::int64_t> ids;
    bool allows(std::int64_t depotId) const;
};
DepotScope DepotScopeOf(const std::string& storedDepot, bool isMain);
// The stored form: "all", or the whole positive ids of the list, each once, in list order.
std::string DepotText(const DepotScope& scope);

// All a user may do: the group's rights, the price flags, the document rules and the warehouses.
// The main account holds everything.
struct UserPowers {
    bool main = false;
    std::set<std::pair<int, int>> rights; // (code, flag)
    int prices[5] = {0, 0, 0, 0, 0};      // cost, retail, wholesale, VIP, lowest
    DocumentRule documents;
    DepotScope depots;
};
UserPowers PowersOf(store::Db& db, const store::UserRow& user);
// Whether `holder` holds every power of `other`: nobody hands out, or acts on a user with, more
// than he holds himself.
bool Covers(const UserPowers& holder, const UserPowers& other);

} // namespace ops
