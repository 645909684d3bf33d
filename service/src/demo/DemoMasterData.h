#pragma once
// The demo shop's master data: enough rows that every cached read of the client shows something.
#include <sqlite3.h>
#include <string>
#include <vector>

namespace demo {

struct DemoUserRow {
    long long id; // the user's id in the service's user table
    std::string name;
    bool isMain;
};

// Writes categories, units, properties, value lists, warehouses, partner groups, partners,
// commodities (plain, multi-unit, with variants, serial numbers and shelf life), last prices,
// document-number rules and help texts for the account; false when a row could not be written.
bool SeedDemoMasterData(sqlite3* db, long long account, const std::vector<DemoUserRow>& users);

} // namespace demo
