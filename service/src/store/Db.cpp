#include "Db.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <sqlite3.h>

namespace store {

namespace {
std::atomic<std::int64_t> g_cacheKb{0}; // 0: SQLite's default
// False once a background checkpointer copies the log back: writers then never do it inside
// their transaction.
std::atomic<bool> g_autoCheckpoint{true};

std::atomic<std::int64_t> gWriteWaitMs{10000};

bool IsBusy(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

[[noreturn]] void Fail(sqlite3* db, int rc) {
    const std::string msg = db ? sqlite3_errmsg(db) : "no database";
    if (IsBusy(rc))
        throw StoreBusy(msg);
    throw StoreError(msg);
}

// The writers of one database file take turns in the order they asked.
struct WriteTurns {
    std::mutex m;
    std::condition_variable changed;
    std::deque<std::uint64_t> queue;
    std::uint64_t nextTicket = 0;
    bool held = false;
};

WriteTurns& TurnsOf(const std::string& path) {
    static std::mutex m;
    static std::map<std::string, std::unique_ptr<WriteTurns>> all;
    std::lock_guard lock(m);
    auto& slot = all[path];
    if (!slot)
        slot = std::make_unique<WriteTurns>();
    return *slot;
}

// Turns this thread holds: a transaction on a second connection of the same thread goes on.
thread_local int tlsTurnsHeld = 0;

bool TakeTurn(WriteTurns& t) {
    std::unique_lock lock(t.m);
    const std::uint64_t me = t.nextTicket++;
    t.queue.push_back(me);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(gWriteWaitMs.load());
    const bool got =
        t.changed.wait_until(lock, deadline, [&] { return !t.held && t.queue.front() == me; });
    if (!got) {
        t.queue.erase(std::find(t.queue.begin(), t.queue.end(), me));
        t.changed.notify_all();
        return false;
    }
    t.queue.pop_front();
    t.held = true;
    return true;
}

void GiveTurn(WriteTurns& t) {
    {
        std::lock_guard lock(t.m);
        t.held = false;
    }
    t.changed.notify_all();
}

} // namespace

void ConfigureMemory(std::int64_t cacheKbPerConnection, std::int64_t softHeapLimitBytes) {
    g_cacheKb = cacheKbPerConnection > 0 ? cacheKbPerConnection : 0;
    if (softHeapLimitBytes > 0)
        sqlite3_soft_heap_limit64(softHeapLimitBytes);
}

void SetStoreWriteWait(std::chrono::milliseconds wait) {
    gWriteWaitMs = std::max<std::int64_t>(wait.count(), 1);
}

Db::Db(const std::string& path) : path_(path) {
    const int rc = sqlite3_open_v2(
        path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open " + path + ": " + msg);
    }
    sqlite3_busy_timeout(db_, static_cast<int>(gWriteWaitMs.load()));
    sqlite3_extended_result_codes(db_, 1);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA foreign_keys=ON");
    if (const std::int64_t kb = g_cacheKb.load(); kb > 0)
        exec("PRAGMA cache_size=-" + std::to_string(kb));
    if (!g_autoCheckpoint) {
        exec("PRAGMA wal_autocheckpoint=0");
        // A writer that starts the log over cuts its file back to this.
        exec("PRAGMA journal_size_limit=" + std::to_string(16 << 20));
    }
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
    const int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(s);
        Fail(db_, rc);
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
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        const std::string msg = err ? err : lastError();
        sqlite3_free(err);
        if (IsBusy(rc))
            throw StoreBusy(msg);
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
    Fail(db_.handle(), rc);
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

std::string_view Stmt::view(int column) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string_view(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)))
             : std::string_view();
}

bool Stmt::isNull(int column) const {
    return sqlite3_column_type(stmt_, column) == SQLITE_NULL;
}

Transaction::Transaction(Db& db) : db_(db) {
    // Inside an open transaction this one becomes a savepoint, so that a larger unit of work
    // (the demo shop) can hold several smaller ones and still commit all or nothing.
    nested_ = sqlite3_get_autocommit(db_.handle()) == 0;
    if (!nested_ && tlsTurnsHeld == 0) {
        if (!TakeTurn(TurnsOf(db_.path_)))
            throw StoreBusy("store busy: no write turn in time");
        turn_ = true;
        ++tlsTurnsHeld;
    }
    try {
        db_.exec(nested_ ? "SAVEPOINT quillo_tx" : "BEGIN IMMEDIATE");
    } catch (...) {
        if (turn_) {
            --tlsTurnsHeld;
            GiveTurn(TurnsOf(db_.path_));
        }
        throw;
    }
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
    if (turn_) {
        --tlsTurnsHeld;
        GiveTurn(TurnsOf(db_.path_));
    }
}

void Transaction::commit() {
    db_.exec(nested_ ? "RELEASE quillo_tx" : "COMMIT");
    done_ = true;
}

ReadSnapshot::ReadSnapshot(Db& db) : db_(db) {
    // Inside a transaction the reads see its state anyway.
    if (!db_.inTransaction()) {
        db_.exec("BEGIN");
        open_ = true;
    }
}

ReadSnapshot::~ReadSnapshot() {
    try {
        end();
    } catch (...) {
    }
}

void ReadSnapshot::end() {
    if (!open_)
        return;
    open_ = false;
    db_.exec("COMMIT");
}

bool Db::inTransaction() const {
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

namespace {

struct ThreadSlot {
    std::string path;
    std::unique_ptr<Db> db;
};
thread_local ThreadSlot tlsSlot;

// Connections handed back between requests, by path, the last one handed back on top: the next
// request takes the one that ran last, whose statements are compiled and whose page cache is
// still current (another connection's write empties it), instead of a worker's own that sat
// idle while others wrote.
struct IdleConnections {
    std::mutex m;
    std::map<std::string, std::deque<std::unique_ptr<Db>>> byPath;
};

// Beyond these the longest idle is closed, so that a burst of requests leaves no more schemas,
// statements and page caches behind (all of SQLite's memory shares one soft limit, and caches
// stop growing once it is passed).
constexpr std::size_t kMaxIdleConnections = 32;

IdleConnections& Idle() {
    static IdleConnections idle;
    return idle;
}

} // namespace

Db& ThreadDb(const std::string& path) {
    ThreadSlot& slot = tlsSlot;
    if (slot.db && slot.path != path)
        slot.db.reset();
    if (!slot.db) {
        {
            IdleConnections& idle = Idle();
            std::lock_guard lock(idle.m);
            auto& stack = idle.byPath[path];
            if (!stack.empty()) {
                slot.db = std::move(stack.back());
                stack.pop_back();
            }
        }
        if (!slot.db)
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

void ReleaseThreadDb() {
    ThreadSlot& slot = tlsSlot;
    if (!slot.db)
        return;
    if (slot.db->inTransaction()) {
        try {
            slot.db->exec("ROLLBACK");
        } catch (...) {
            slot.db.reset();
            return;
        }
    }
    std::unique_ptr<Db> closing;
    IdleConnections& idle = Idle();
    {
        std::lock_guard lock(idle.m);
        auto& stack = idle.byPath[slot.path];
        stack.push_back(std::move(slot.db));
        if (stack.size() > kMaxIdleConnections) {
            closing = std::move(stack.front());
            stack.pop_front();
        }
    }
}

WalCheckpointer::WalCheckpointer(const std::string& path, std::chrono::milliseconds interval,
                                 std::int64_t restartFrames)
    : path_(path), interval_(std::max(interval, std::chrono::milliseconds(10))),
      restartFrames_(std::max<std::int64_t>(restartFrames, 1)) {
    g_autoCheckpoint = false;
    db_ = std::make_unique<Db>(path);
    thread_ = std::thread([this] { loop(); });
}

WalCheckpointer::~WalCheckpointer() {
    {
        std::lock_guard lock(m_);
        stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
    g_autoCheckpoint = true;
}

void WalCheckpointer::loop() {
    std::unique_lock lock(m_);
    while (!wake_.wait_for(lock, interval_, [this] { return stop_; })) {
        lock.unlock();
        runOnce();
        lock.lock();
    }
}

void WalCheckpointer::runOnce() {
    // Passive: copies what no reader still needs, while writers and readers go on.
    int logFrames = 0, copied = 0;
    sqlite3_wal_checkpoint_v2(db_->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames,
                              &copied);
    if (logFrames < restartFrames_)
        return;
    // Under steady writes some reader always still reads an older part of the log, so the log
    // would only grow, and every read with it. Between two writes, with the writers' turn held,
    // the readers of older parts finish soon; then the whole log is copied and the next writer
    // starts it over. A reader that takes longer only puts this off to the next round.
    WriteTurns& turns = TurnsOf(path_);
    if (!TakeTurn(turns))
        return;
    sqlite3_busy_timeout(db_->handle(), kRestartWaitMs);
    sqlite3_wal_checkpoint_v2(db_->handle(), nullptr, SQLITE_CHECKPOINT_RESTART, &logFrames,
                              &copied);
    sqlite3_busy_timeout(db_->handle(), static_cast<int>(gWriteWaitMs.load()));
    GiveTurn(turns);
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
