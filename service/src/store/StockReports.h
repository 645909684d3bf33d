#pragma once
// The stock reports, computed from the ledger's stored movements: balances at a date, the
// movements with their running balance, the summary over a period, and the batches and serial
// numbers that came in and went out or are held. Every filter is a bound value.
#include "store/Db.h"
#include "wire/Json.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace store::reports {

class Query;

enum class StockReportKind {
    Balance,         // "DepotBalance"
    Movements,       // "ReceiveAndDispatch"
    Summary,         // "ReceiveAndDispatchSum"
    BatchMovements,  // "ShelDetailed"
    BatchHeld,       // "ShelDetailedSum"
    SerialMovements, // "IMEIDetailed"
    SerialHeld,      // "IMEIDetailedSum"
};

// False for a kind name outside the stock reports.
bool StockReportKindOf(const std::string& qryType, StockReportKind& kind);

struct StockReportFilter {
    std::int64_t commodity = 0;              // 0 = all
    bool commodityUnknown = false;           // a commodity text that names no id: nothing matches
    std::vector<std::string> categories;     // empty = all
    std::string tag;                         // empty = all
    std::int64_t depot = 0;                  // 0 = all the caller may see
    bool depotUnknown = false;               // a warehouse text that names no id: nothing matches
    std::vector<std::int64_t> allowedDepots; // empty = every warehouse
    std::string fromDate, toDate;            // "yyyy-mm-dd"
    std::string code;                        // batch or serial text, matched as a part
    std::string today;                       // "yyyy-mm-dd", for the remaining shelf-life days
    bool hideCost = false;                   // the caller may not see cost figures
};

// Blanks, wherever they stand in the value, the figures that tell a cost: unit costs, cost
// amounts and stock values of documents and reports.
void BlankCostFigures(wire::Json& value);
// The keys of those figures, for rows written as text.
const std::set<std::string, std::less<>>& CostKeys();

// Adds the stock movements as `m` to a query's FROM: for one commodity (> 0) read through the
// cost chain's indexes.
void MovesFrom(Query& q, std::int64_t account, std::int64_t commodity);

// Reads the query as the screens send it; false with a message when a date is malformed.
// Values that cannot name anything (a commodity or warehouse that is not a number) make the
// report find nothing rather than fail.
bool ParseStockReportQuery(const wire::Json& args, StockReportKind kind, StockReportFilter& out,
                           std::string& message);

// The rows of one report as a JSON array of row objects keyed by column field.
wire::Json StockReport(Db& db, std::int64_t account, StockReportKind kind,
                       const StockReportFilter& filter);
// The same rows written as the JSON array text while they are read (a large report never sits
// in memory as a tree); false when writing failed.
bool WriteStockReport(Db& db, std::int64_t account, StockReportKind kind,
                      const StockReportFilter& filter,
                      const std::function<bool(std::string_view)>& out);

// The quoted comma list of categories ("\"a\",\"b\"" or "\"\""): the names without quotes,
// empty names dropped.
std::vector<std::string> QuotedListItems(const std::string& text);

// The day `days` after a "yyyy-mm-dd" date, and the days from one date to another; empty / 0
// for a malformed date.
std::string AddDays(const std::string& date, int days);
int DaysBetween(const std::string& from, const std::string& to);

} // namespace store::reports
