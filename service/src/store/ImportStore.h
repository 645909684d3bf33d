#pragma once
// A whole commodity workbook stored at once: categories, brands, tags, properties, warehouses,
// unit sets, then the commodities with their variants. Call inside one transaction; on a refusal
// the caller rolls back, so nothing of the workbook stays.
#include "store/Db.h"
#include "wire/Json.h"

#include <cstdint>
#include <functional>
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

// The same over a payload cut into parts: each part holds some of the rows ("cmmdt"), and any
// part may carry the side lists. `load(i, &part)` reads part i (0-based) and returns "" or the
// refusal; parts are read twice (side lists first, then rows), one at a time, so memory stays
// bounded by a part.
using ImportPartLoader = std::function<std::string(int index, wire::Json* part)>;
std::string ImportCommodityParts(Db& db, std::int64_t account, int parts,
                                 const ImportPartLoader& load, CommodityImportResult* result);

// Whether an account's commodity (main row) already carries the name.
bool CommodityNameTaken(Db& db, std::int64_t account, const std::string& name);

// ---- Staged imports: parts that each fit one request, committed together at the last ----
// An import id the client made: 8 to 64 letters, digits or "-".
bool ValidImportId(const std::string& id);
// Keeps part `part` (1-based) of `parts`; a part sent again replaces the earlier one. Starting
// part 1 drops what an earlier run of the same id left and stages older than a day. Refused
// above the limits of an import's size.
std::string StageImportPart(Db& db, std::int64_t account, const std::string& importId, int part,
                            int parts, const std::string& body);
// The staged text of a part; false when it is missing.
bool StagedImportPart(Db& db, std::int64_t account, const std::string& importId, int part,
                      std::string* body);
void DropStagedImport(Db& db, std::int64_t account, const std::string& importId);
// What became of an import: "" unknown, "running" while it is being stored, "done:<count>"
// once stored, "failed:<message>" when refused.
std::string ImportState(Db& db, std::int64_t account, const std::string& importId);
void SetImportState(Db& db, std::int64_t account, const std::string& importId,
                    const std::string& state);

} // namespace store
