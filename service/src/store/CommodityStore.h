#pragma once
// Commodities: one main row (c_PID = c_ID) plus one row per property variant (c_PID = the main
// row's id), all in the synchronised table 1002. Every write re-stamps the rows it touches and
// deletions go through the deletion log, so clients follow.
// Functions that change something return "" on success and the refusal message otherwise.
#include "store/Db.h"
#include "wire/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace store {

// The list filter {FndNm, CmmType, TagType, Brand, isEnabled, aIdList}, parsed once and used by
// every query of the list and its export.
struct CommodityFilter {
    std::string text;               // code, name, size and model or pinyin code contains it
    std::vector<std::string> types; // category names (any of them)
    std::string tag;                // one tag item
    std::string brand;
    bool includeDisabled = false;
    std::vector<std::int64_t> ids;
};
CommodityFilter ParseCommodityFilter(const std::string& text);

// Rows that meet the filter, ordered by code; mainOnly drops the variant rows.
wire::Json CommodityRows(Db& db, std::int64_t account, const CommodityFilter& f, bool mainOnly);

// The next free commodity code after the newest one (its trailing digits plus one, width kept).
std::string NextCommodityCode(Db& db, std::int64_t account);
// Whether a main row of the account already carries the code.
bool CommodityCodeTaken(Db& db, std::int64_t account, const std::string& code);

// The main row with prpValues (its variants by id), or null.
wire::Json ReadCommodity(Db& db, std::int64_t account, std::int64_t id);

// Saves a commodity and its variants (body of the editor's save); call inside a transaction.
// *savedId receives the main row's id, *oldRecord the record before the change ("" when new).
std::string SaveCommodity(Db& db, std::int64_t account, const wire::Json& body,
                          std::int64_t* savedId, std::string* oldRecord);

// Disables, enables or deletes main rows with their variants; call inside a transaction.
enum class CommodityState { Disable, Enable, Delete };
std::string SetCommodityState(Db& db, std::int64_t account, std::int64_t id, CommodityState s,
                              std::string* oldRecord);

// Recounts the usage (document lines) of a commodity and its variants; the main row's count.
std::int64_t RecountCommodityUsage(Db& db, std::int64_t account, std::int64_t id);

// One entry of a batch price change: percentages per price column (absent = unchanged).
struct PriceChange {
    std::int64_t id = 0;
    std::vector<std::pair<std::string, std::string>> percents; // column, percentage text
};
// Checks a percentage: a number above 0 and at most 1000.
bool ValidPricePercent(const std::string& text);
// Applies the change to the main row and all its variants, rounding to cents.
std::string ApplyPriceChange(Db& db, std::int64_t account, const PriceChange& change,
                             std::string* oldRecord);

} // namespace store
