#pragma once
// A thin SQLite wrapper: outside values only ever go in as bound parameters.
// Failures throw StoreError; the request dispatcher catches it.
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Db;

class Stmt {
public:
    Stmt(Db& db, const std::string& sql);
    ~Stmt();
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    // Parameters count from 1, as in SQLite.
    Stmt& bind(int index, std::int64_t value);
    Stmt& bind(int index, int value) { return bind(index, static_cast<std::int64_t>(value)); }
    Stmt& bind(int index, const std::string& value);
    Stmt& bind(int index, const char* value) { return bind(index, std::string(value)); }
    Stmt& bindNull(int index);

    // True while a row is available.
    bool step();
    // Runs a statement that returns no rows.
    void run();
    void reset();

    std::int64_t integer(int column) const;
    std::string text(int column) const;
    bool isNull(int column) const;

private:
    Db& db_;
    std::string sql_;
    sqlite3_stmt* stmt_ = nullptr;
};

class Db {
public:
    // Opens (creating when missing) the file with WAL and a busy timeout.
    explicit Db(const std::string& path);
    ~Db();
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    // Fixed SQL from the code only.
    void exec(const std::string& sql);
    sqlite3* handle() const { return db_; }
    std::string lastError() const;
    // Rows changed by the last statement.
    int changes() const;
    // True while a transaction is open on this connection.
    bool inTransaction() const;

private:
    friend class Stmt;
    // Prepared statements at rest, by SQL text: a statement is compiled once per connection
    // and reused, which matters where a save runs the same few statements for every line.
    sqlite3_stmt* takeStatement(const std::string& sql);
    void putBack(std::string sql, sqlite3_stmt* stmt);

    sqlite3* db_ = nullptr;
    std::unordered_map<std::string, sqlite3_stmt*> idle_;
};

// Commits when commit() was called, rolls back otherwise.
class Transaction {
public:
    explicit Transaction(Db& db);
    ~Transaction();
    void commit();

private:
    Db& db_;
    bool done_ = false;
    bool nested_ = false;
};

// This thread's connection to the store at path, opened at first use and kept for the thread's
// life: opening costs a schema read and closing a checkpoint, too much for every request.
// A transaction left open by a failed request is rolled back before the connection is handed out.
Db& ThreadDb(const std::string& path);

// Memory of every connection opened after the call: the page cache of each (in KiB) and a soft
// limit on all of SQLite's memory together, beyond which caches reuse their pages instead of
// growing. The service has a connection per worker, so an unbounded cache grows with them.
void ConfigureMemory(std::int64_t cacheKbPerConnection, std::int64_t softHeapLimitBytes);

// Now as "yyyy-MM-dd hh:mm:ss" in local time: the form the client shows and compares.
std::string NowText();

} // namespace store
