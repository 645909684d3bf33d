#pragma once
// The one road into a local SQLite file (the cache file QOSysyem.dll by default). One instance is
// one connection used by one thread for one task. The file is opened read-write and never
// created here: a missing file is an error the caller handles (CreateDatabaseFile makes a new one
// on purpose). Every value goes in as a bound parameter; table names come from the code, column
// names of written data only when the table's column catalogue lists them.
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace core {

using Json = nlohmann::ordered_json;

// A condition over a table's columns written by the code ("cid = ? AND name = ?") with its
// values, bound in order. An empty condition means every row.
struct SqlFilter {
    std::string sql;
    Json args = Json::array();
    SqlFilter() = default;
    SqlFilter(const char* s) : sql(s) {}
    SqlFilter(std::string s, Json a = Json::array()) : sql(std::move(s)), args(std::move(a)) {}
};

// The program folder's cache file.
QString LocalCachePath();

class TSQLiteDB {
public:
    // Opens path read-write in normal locking mode with a busy timeout; never creates it.
    // unlocked: the connection takes no mutex of its own on each call (no two threads may then
    // use it at the same time, which the rule above already says).
    explicit TSQLiteDB(const QString& path = LocalCachePath(), int busyTimeoutMs = 5000,
                       bool unlocked = false);
    ~TSQLiteDB();
    TSQLiteDB(const TSQLiteDB&) = delete;
    TSQLiteDB& operator=(const TSQLiteDB&) = delete;

    // Makes a new, empty database file (for the service-made cache file and for tests); false
    // when the file already exists or cannot be made.
    static bool CreateDatabaseFile(const QString& path);

    bool IsOpen() const { return conn != nullptr; }
    const std::string& LastError() const { return m_error; }

    // Transactions on this connection; false on failure (also when not open).
    bool StartTransaction();
    bool PostTransaction();
    bool RollbackTransaction();

    // A read statement with bound values: an array of row objects (column name or alias as key;
    // integers and reals as numbers, texts as texts, NULL as ""; columns without a name left
    // out). Any failure gives the empty array.
    Json getQry(const std::string& sSql, const Json& args = Json::array());
    // The same read, without building JSON: each row's values in column order as the texts
    // getQry's values read as (NULL as "", numbers as JSON writes them), valid during the call.
    // False on failure (rows handed before it stay handed).
    bool eachRow(const std::string& sSql, const Json& args,
                 const std::function<void(const std::vector<std::string_view>&)>& row);
    // The first row of FldList ("*" for all) of the table, filtered; none when no row or failure.
    std::optional<Json> getRow(const std::string& TabelName, const SqlFilter& Where = {},
                               const std::string& FldList = "*");
    Json getRows(const std::string& TabelName, const SqlFilter& Where = {},
                 const std::string& FldList = "*", const std::string& ORDER = {});

    // One row from the keys of Data that name columns (a TEXT column takes the value as text,
    // another column the value as it stands and 0 for an empty one). No such key: nothing
    // written, true. False when the statement failed (the row is not written).
    bool insertData(const std::string& TabelName, const Json& Data);
    bool UpdateData(const std::string& TabelName, const SqlFilter& Where, const Json& Data);
    // UpdateData when a row matches, else insertData.
    bool InsertOrUpdate(const std::string& TabelName, const SqlFilter& Where, const Json& Data);
    // False on failure (the caller decides).
    bool deleteData(const std::string& TabelName, const SqlFilter& Where = {});
    // In one transaction, for each key (a table name): empties the table, then inserts the rows
    // of its array. Commits, or rolls back everything and returns false on any failure.
    bool UpdateData_batch(const Json& Data);
    // Inserts each row or replaces the row with the same primary key, inside the caller's
    // transaction. Stops at the first failure and returns false; the caller rolls back.
    bool InsertOrUpdate_batch(const std::string& TabelName, const Json& Data);

    // Receives one line per statement of InsertOrUpdate_batch (statement and values).
    void SetStatementLog(std::function<void(const std::string&)> log) { m_log = std::move(log); }

    // The column catalogue: name -> declared type, in table order; empty for a missing table.
    std::vector<std::pair<std::string, std::string>> Columns(const std::string& TabelName);

private:
    struct Bound {
        std::string column;
        Json value;
        bool text = false;
    };
    std::vector<Bound> KeptColumns(const std::string& table, const Json& data);
    bool Exec(const std::string& sql, const Json& args);
    bool Exec(const std::string& sql, const std::vector<Bound>& values, const Json& extra);
    sqlite3_stmt* Prepare(const std::string& sql);
    bool BindAll(sqlite3_stmt* st, const std::vector<Bound>& values, const Json& extra);
    bool Step(sqlite3_stmt* st);

    sqlite3* conn = nullptr;
    std::string m_error;
    std::function<void(const std::string&)> m_log;
};

} // namespace core
