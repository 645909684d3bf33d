#pragma once
// The service's rows of the synchronised master-data tables, their deletion log, the rows a
// client's synchronisation receives, and the local database file handed to clients.
#include "store/CacheTables.h"
#include "wire/Json.h"

#include <functional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace store {

using wire::Json;

// The statements that create the synchronised tables and their indexes in the store.
std::vector<std::string> CacheTableStatements();

// Creates the synchronised tables and their indexes when missing.
bool EnsureCacheTables(sqlite3* db, std::string* error = nullptr);

// Writes one row of an account. `row` maps column names to values (decimals as text or
// numbers); unknown keys are ignored. For a table with store-assigned ids, a row whose id names
// an existing row of the account updates it, any other row is inserted with a new id. Returns
// the row's key value as text, "" on failure. Stamps UpdateDate.
std::string UpsertCacheRow(sqlite3* db, long long account, int code, const Json& row);

// Deletes the account's row whose row key equals `key` and logs the deletion for clients.
// False when no such row exists or the store failed.
bool DeleteCacheRow(sqlite3* db, long long account, int code, const std::string& key);

// One row of the account by its row key, in client form; null when there is none.
Json ReadCacheRow(sqlite3* db, long long account, int code, const std::string& key);

// The account's rows of one table changed at or after `since` (all rows when empty), in the
// form clients receive them.
Json CacheRowsSince(sqlite3* db, long long account, int code, const std::string& since);

// The account's rows of one table that meet a condition, in client form. `where` and `orderBy`
// are fixed texts of the store's code with `?` marks; `args` are bound to the marks in order.
Json CacheRowsWhere(sqlite3* db, long long account, int code, const std::string& where,
                    const std::vector<std::string>& args, const std::string& orderBy);

// The synchronisation answer for a stamps array [{TableID, LastDate}]: one array per known
// table asked for (empty when nothing changed). Unknown codes are skipped.
Json BuildSyncPayload(sqlite3* db, long long account, const Json& stamps);
// The same answer written as JSON text (UTF-8) to `out` piece by piece while the rows are
// read, so that no table is ever held whole. False when the store or `out` failed.
constexpr size_t kSyncChunkBytes = 64 * 1024;
bool WriteSyncPayload(sqlite3* db, long long account, const Json& stamps,
                      const std::function<bool(std::string_view)>& out);

// Writes the clients' local database file (every synchronised table with its key, plus the
// tables the client keeps itself) through a temporary file moved into place.
bool WriteLocalDatabaseFile(const std::string& path, std::string* error = nullptr);

// True when the file is missing, or is a local database file older than LocalDatabaseVersion();
// any other file in its place is the operator's own and is kept.
bool LocalDatabaseFileNeedsWrite(const std::string& path);

// Decimal text <-> value scaled by 10^4, rounded half away from zero.
bool ParseDecimal(const std::string& text, long long* scaled);
std::string DecimalText(long long scaled);
// DecimalText with at least two decimals: prices as screens show them.
std::string MoneyText(long long scaled);

} // namespace store
