#pragma once
// What the beginner's guide reports for an account: how far each setup step has come, read
// from what the account actually holds.
#include "Db.h"

#include <cstdint>

namespace store {

struct SetupProgress {
    bool settingsSaved = false;   // the account settings were saved once
    std::int64_t users = 0;       // users besides the main user
    std::int64_t partners = 0;    // suppliers and customers
    std::int64_t depots = 0;      // warehouses
    std::int64_t categories = 0;  // commodity categories
    std::int64_t units = 0;       // units of measure
    std::int64_t commodities = 0; // commodities
    std::int64_t stockLines = 0;  // commodity and warehouse pairs holding stock
};

SetupProgress ReadSetupProgress(Db& db, std::int64_t accountId);

} // namespace store
