#pragma once
// Stock-taking records and opening stock. A record holds the book and counted stock of one
// warehouse and moves nothing; its gain and loss are booked by ordinary stock-in and stock-out
// documents that name it. Opening stock is one movement per commodity and warehouse, dated at
// the account's start date, that a later save replaces.
#include "Ledger.h"

#include <cstdint>
#include <string>
#include <vector>

namespace store::ledger {

// The book query of the count and opening-stock screens.
struct TakeStockQuery {
    std::int64_t commodity = 0; // 0 = all
    std::string date;           // "yyyy-mm-dd": the book stock at the end of that day
    std::vector<std::string> categories;
    std::int64_t depot = 0;
    std::int64_t record = 0; // > 0: the lines of a stored record
};
bool ParseTakeStockQuery(const Json& args, TakeStockQuery& out, std::string& message);

// Per commodity of the account (filters applied), its book quantity and average unit cost in
// the warehouse at the query's date, also for commodities without stock; in the line form of
// the count screen. `opening`: in the opening-stock form (I_Qty and I_Amount of the commodity's
// opening entry, 0 when it has none). Written while they are read (between the array's
// brackets), the keys of `blank` as ""; false when the receiver stopped taking them.
bool WriteTakeStockBookLines(Db& db, std::int64_t account, const TakeStockQuery& query,
                             bool opening, const BlankKeys* blank, RowStream& rows);

struct TakeStockRecord {
    std::int64_t id = 0;
    std::string date;
    std::int64_t depot = 0;
    std::int64_t user = 0;
    std::int64_t gainDoc = 0;
    std::int64_t lossDoc = 0;
};
// Null when the account has no such record.
std::optional<TakeStockRecord> LoadTakeStock(Db& db, std::int64_t account, std::int64_t id);
// The stored lines in the line form of the count screen.
Json TakeStockRecordLines(Db& db, std::int64_t account, std::int64_t id);
// {TS_ID, TS_Date, TS_Deptcd, TS_YID, TS_KID, YDH, KDH}; null when none.
Json TakeStockHead(Db& db, std::int64_t account, std::int64_t id);

// Creates or replaces a record and its lines ({MainData, SubData} as the screen sends them).
// Counted and difference quantities are derived here, the book from the ledger. On success
// `docId` is the record id and `doc` its lines.
Outcome SaveTakeStock(Db& db, const Caller& who, const Json& payload, const LogWriter& log);

struct TakeStockListQuery {
    std::int64_t commodity = 0;
    std::string fromDate, toDate; // empty = open
    std::vector<std::string> categories;
    std::int64_t depot = 0;
};
bool ParseTakeStockListQuery(const Json& args, TakeStockListQuery& out, std::string& message);
Json ListTakeStock(Db& db, const Caller& who, const TakeStockListQuery& query);
bool WriteTakeStockList(Db& db, const Caller& who, const TakeStockListQuery& query,
                        RowStream& rows);

// Inside a stock document's save: `tsId` > 0 links the document (gain for 10002, loss for
// 10005) to that record of the lines' warehouse; any earlier link of the document is dropped
// first. Empty on success, else the refusal.
std::string LinkTakeStock(Db& db, std::int64_t account, std::int64_t docId, int kind,
                          std::int64_t tsId, const std::vector<std::int64_t>& lineDepots);
// Drops the links of a deleted document.
void UnlinkTakeStock(Db& db, std::int64_t account, std::int64_t docId);

// Opening stock: each row {MinDate, I_CmID, I_Deptcd, I_Qty, I_Amount} replaces the opening
// entry of its commodity and warehouse; later costs are recomputed. All or nothing.
Outcome SaveOpeningStock(Db& db, const Caller& who, const Json& rows, const LogWriter& log);

} // namespace store::ledger
