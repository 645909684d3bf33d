#include "Db.h"

#include <atomic>
#include <ctime>
#include <sqlite3.h>

namespace store {

namespace {
std::atomic<std::int64_t> g_cacheKb{0}; // 0: SQLite's default
} // namespace

void ConfigureMemory(std::int64_t cacheKbPerConnection, std::int64_t softHeapLimitBytes) {
    g_cacheKb = cacheKbPerConnection > 0 ? cacheKbPerConnection : 0;
    if (softHeapLimitBytes > 0)
        sqlite3_soft_heap_limit64(softHeapLimitBytes);
}

Db::Db(const std::string& path) {
    const int rc = sqlite3_open_v2(
        path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, 10000);
    sqlite3_extended_result_codes(db_, 1);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA foreign_keys=ON");
    if (const std::int64_t kb = g_cacheKb.load(); kb > 0)
        exec("PRAGMA cache_size=-" + std::to_string(kb));
}

Db::~Db() {
    for (auto& [sql, stmt] : idle_)
        sqlite3_finalize(stmt);
    if (db_)
        sqlite3_close_v2(db_);
}

namespace {
// Enough for every fixed statement of the service; texts built per query beyond it are not kept.
constexpr std::size_t kMaxIdleStatements = 256;
} // namespace

sqlite3_stmt* Db::takeStatement(const std::string& sql) {
    const auto it = idle_.find(sql);
    if (it != idle_.end()) {
        sqlite3_stmt* s = it->second;
        idle_.erase(it);
        return s;
    }
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr) !=
        SQLITE_OK) {
        sqlite3_finalize(s);
        throw StoreError(lastError());
    }
    return s;
}

void Db::putBack(std::string sql, sqlite3_stmt* stmt) {
    // Reset releases the statement's read of the database; the bindings go with it.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (idle_.size() >= kMaxIdleStatements || idle_.count(sql)) {
        sqlite3_finalize(stmt);
        return;
    }
    idle_.emplace(std::move(sql), stmt);
}

void Db::exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        const std::string msg = err ? err : lastError();
        sqlite3_free(err);
        throw StoreError(msg);
    }
}

int Db::changes() const {
    return sqlite3_changes(db_);
}

std::string Db::lastError() const {
    return db_ ? sqlite3_errmsg(db_) : "no database";
}

Stmt::Stmt(Db& db, const std::string& sql) : db_(db), sql_(sql) {
    stmt_ = db.takeStatement(sql_);
}

Stmt::~Stmt() {
    if (stmt_)
        db_.putBack(std::move(sql_), stmt_);
}

Stmt& Stmt::bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        throw StoreError(db_.lastError());
    return *this;
}

Stmt& Stmt::bind(int index, const std::string& value) {
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        throw StoreError(db_.lastError());
    return *this;
}

Stmt& Stmt::bindNull(int index) {
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        throw StoreError(db_.lastError());
    return *this;
}

bool Stmt::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    throw StoreError(db_.lastError());
}

void Stmt::run() {
    while (step()) {
    }
}

void Stmt::reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::int64_t Stmt::integer(int column) const {
    return sqlite3_column_int64(stmt_, column);
}

std::string Stmt::text(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string();
}

bool Stmt::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(Db& db) : db_(db) {
    // Inside an open transaction this one becomes a savepoint, so that a larger unit of work
    // (the demo shop) can hold several smaller ones and still commit all or nothing.
    nested_ = sqlite3_get_autocommit(db_.handle()) == 0;
    db_.exec(nested_ ? "SAVEPOINT quillo_tx" : "BEGIN IMMEDIATE");
}

Transaction::~Transaction() {
    if (!done_) {
        try {
            if (nested_)
                db_.exec("ROLLBACK TO quillo_tx; RELEASE quillo_tx");
            else
                db_.exec("ROLLBACK");
        } catch (...) {
        }
    }
}

void Transaction::commit() {
    db_.exec(nested_ ? "RELEASE quillo_tx" : "COMMIT");
    done_ = true;
}

bool Db::inTransaction() const {
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

Db& ThreadDb(const std::string& path) {
    struct Slot {
        std::string path;
        std::unique_ptr<Db> db;
    };
    thread_local Slot slot;
    if (!slot.db || slot.path != path) {
        slot.db.reset();
        slot.db = std::make_unique<Db>(path);
        slot.path = path;
    } else if (slot.db->inTransaction()) {
        try {
            slot.db->exec("ROLLBACK");
        } catch (...) {
            slot.db.reset();
            slot.db = std::make_unique<Db>(path);
        }
    }
    return *slot.db;
}

std::string NowText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

} // namespace store
