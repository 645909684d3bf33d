#pragma once
// A whole commodity workbook stored at once: categories, brands, tags, properties, warehouses,
// unit sets, then the commodities with their variants. Call inside one transaction; on a refusal
// the caller rolls back, so nothing of the workbook stays.
#include "store/Db.h"
#include "wire/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace store {

// One record the import created, for the operation log.
struct ImportedRecord {
    enum Kind { Category, UnitSet, Warehouse, Commodity } kind;
    std::int64_t id = 0;
    std::string name;
};

struct CommodityImportResult {
    std::vector<ImportedRecord> created;
    int commodities = 0;
};

// The payload {cmmdt:[...], Type:[{cmmdtTypeNm, parentTypeNm, typeLvl}], Brands, Tags, CmmPR,
// Depot (comma lists), Units:[{Units, ...}]}. Returns "" on success, the refusal otherwise.
std::string ImportCommodities(Db& db, std::int64_t account, const wire::Json& payload,
                              CommodityImportResult* result);

// Whether an account's commodity (main row) already carries the name.
bool CommodityNameTaken(Db& db, std::int64_t account, const std::string& name);

} // namespace store
