#pragma once
// Warehouses (a synchronised table) and the minimum stock per commodity and warehouse.
// Functions that change something return "" on success and the refusal message otherwise.
#include "store/Db.h"
#include "wire/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace store {

struct DepotInput {
    std::int64_t id = 0; // 0 adds
    std::string name, tel, address, note;
    int type = 0; // 0 takes part in stock accounting, 1 does not
};

// The account's warehouses as the warehouse dialog lists them, in the order they were added.
wire::Json DepotRows(Db& db, std::int64_t account);
// One warehouse as JSON text ("" when the account has none with that id).
std::string DepotJson(Db& db, std::int64_t account, std::int64_t id);
std::string SaveDepot(Db& db, std::int64_t account, const DepotInput& in, std::int64_t* savedId);
// Refused while DepotInUse holds.
std::string DeleteDepot(Db& db, std::int64_t account, std::int64_t id);
std::string SetDepotLocked(Db& db, std::int64_t account, std::int64_t id, bool locked);

// Why a warehouse cannot be deleted, "" when nothing refers to it: a commodity's default
// warehouse, stock held in it, or a stored document that names it.
std::string DepotInUse(Db& db, std::int64_t account, std::int64_t depotId,
                       const std::string& depotName);

// The minimum-stock query, parsed from its JSON text.
struct MinQtyQuery {
    std::int64_t depotId = 0;
    std::vector<std::string> categories; // empty: any
    std::string tag;                     // empty: any
};
// False with a message when the text is no query of an existing warehouse of the account.
bool ParseMinQtyQuery(Db& db, std::int64_t account, const std::string& text, MinQtyQuery* q,
                      std::string* error);
// One row per stock-keeping commodity (plain commodities and variants) that the filter takes.
wire::Json MinQtyRows(Db& db, std::int64_t account, const MinQtyQuery& q);

struct MinQtyEntry {
    std::int64_t commodityId = 0;
    std::int64_t depotId = 0;
    long long scaled = 0; // the minimum, scaled by 10^4
};
// Checks every entry (commodity and warehouse of the account, a minimum of 0 or more) before
// storing any; returns the ids of the records written.
std::string SaveMinQty(Db& db, std::int64_t account, const std::vector<MinQtyEntry>& entries,
                       std::vector<std::int64_t>* recordIds);

} // namespace store
