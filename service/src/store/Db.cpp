#include "Db.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace store {

namespace {
std::atomic<std::int64_t> g_cacheKb{0}; // 0: SQLite's default
std::atomic<std::int64_t> g_writerCacheKb{0};
std::atomic<std::int64_t> g_statementKb{0}; // 0: no bound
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

} // namespace

// The writers of one database file take turns in the order they asked. Grouped, the turn
// holder writes on the file's writer connection, inside the batch transaction it finds open
// or opens; the batch ends (commits) when a holder hands on the turn and no writer waits,
// or the batch grew beyond its bounds.
struct WriteTurns {
    std::string path;
    std::mutex m;
    std::condition_variable durable; // a batch is on disk, or failed
    // Writers waiting for the turn, in the order they came; only the first is woken.
    struct Waiter {
        std::condition_variable cv;
    };
    std::deque<Waiter*> queue;
    bool held = false;
    std::uint64_t turnSerial = 0; // counts the turns taken
    int users = 0;                // open Db objects of the file, the writer not counted
    std::unique_ptr<Db> writer;
    bool batchOpen = false;
    std::uint64_t batch = 0;  // the open batch, or the last one
    std::uint64_t ended = 0;  // batches ended so far, committed or not
    std::uint64_t onDisk = 0; // every committed batch up to this one is on disk
    ino_t walFile = 0;        // the log file whose folder entry was last made durable
    std::string walPath;      // the log's real name, as the writer's connection opens it
    // The first failed sync: the kernel may have dropped the pages it could not write and a
    // later sync succeeds, so no later batch counts as on disk.
    std::string syncError;
    int syncs = 0;   // committed batches not yet synced
    int members = 0; // writes committed into the open batch
    std::chrono::steady_clock::time_point batchStart;
    struct Failure {
        std::string error;
        int waiting = 0;
    };
    std::map<std::uint64_t, Failure> failed;
    // Figures of the turns since the last report (see SetTurnStats); only the holder writes them.
    struct Figures {
        std::chrono::steady_clock::time_point began;
        std::int64_t beganCpuNs = 0;
        std::uint64_t turns = 0, commits = 0;
        double heldMs = 0, cpuMs = 0, commitMs = 0, waitMs = 0;
    } figures;
};

namespace {

// A batch ends after this many writes or this long after it began, even while writers wait:
// each waits for its batch's end before it answers.
std::atomic<int> gMaxBatchWrites{64};
std::atomic<std::int64_t> gMaxBatchAgeMs{20};

std::atomic<bool> gGroupCommit{true};

std::atomic<bool> gTurnStats{false};
constexpr std::uint64_t kTurnsPerReport = 10000;

std::int64_t ThreadCpuNs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

double MsSince(std::chrono::steady_clock::time_point from) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - from)
        .count();
}

WriteTurns& TurnsOf(const std::string& path) {
    static std::mutex m;
    static std::map<std::string, std::unique_ptr<WriteTurns>> all;
    std::lock_guard lock(m);
    auto& slot = all[path];
    if (!slot) {
        slot = std::make_unique<WriteTurns>();
        slot->path = path;
    }
    return *slot;
}

// Turns this thread holds: a transaction on a second connection of the same thread goes on.
thread_local int tlsTurnsHeld = 0;
// The grouped turn this thread holds now (its serial), 0 when none.
thread_local std::uint64_t tlsGroupedTurn = 0;

// Wakes the first waiter when the turn is free; called with the mutex held, so that a waiter
// is never woken after it left.
void WakeNext(WriteTurns& t) {
    if (!t.held && !t.queue.empty())
        t.queue.front()->cv.notify_one();
}

// A committed batch its writers wait for until it is on disk.
struct Ended {
    std::uint64_t batch = 0; // 0: nothing to wait for (none ended, or it failed)
    int members = 0;
};

// Ends the open batch: commits it, or tells its writers that it failed. Only the turn's holder
// calls it, outside the mutex. The writer's commit writes the log without waiting for the disk:
// SyncBatch does that after the turn is handed on, so the next batch need not wait for it.
Ended EndBatch(WriteTurns& t) {
    const bool timed = gTurnStats.load(std::memory_order_relaxed);
    const auto began =
        timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    std::string error;
    sqlite3* w = t.writer->handle();
    if (sqlite3_get_autocommit(w) == 0) {
        try {
            t.writer->exec("COMMIT");
        } catch (const std::exception& e) {
            error = e.what();
        }
        if (sqlite3_get_autocommit(w) == 0)
            sqlite3_exec(w, "ROLLBACK", nullptr, nullptr, nullptr);
    } else {
        // SQLite rolled the whole transaction back after an error of one of its writes.
        error = "the shared write transaction was rolled back";
    }
    if (timed) {
        ++t.figures.commits;
        t.figures.commitMs += MsSince(began);
    }
    Ended out;
    {
        std::lock_guard lock(t.m);
        t.batchOpen = false;
        ++t.ended;
        if (!error.empty() && t.members > 0)
            t.failed[t.batch] = {error, t.members};
        if (error.empty()) {
            out = {t.batch, t.members};
            ++t.syncs; // counted from here, so the writer is not closed before its sync
        }
        t.members = 0;
    }
    if (!error.empty())
        t.durable.notify_all();
    return out;
}

// fsync of a file by path; an empty text on success.
std::string SyncPath(const std::string& path, ino_t* inode = nullptr) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "cannot open " + path + ": " + std::strerror(errno);
    struct stat st {};
    if (inode && ::fstat(fd, &st) == 0)
        *inode = st.st_ino;
    const int rc = ::fsync(fd);
    const int err = errno;
    ::close(fd);
    return rc == 0 ? std::string() : "cannot sync " + path + ": " + std::strerror(err);
}

// Puts a committed batch on disk, after its turn; its writers are answered then. One sync of
// the log covers every batch committed before it began, so batches that end while another
// syncs are answered by whichever sync covers them. Syncs only this batch: a batch that grew
// meanwhile is ended by its own writers (see AwaitBatch).
void SyncBatch(WriteTurns& t, Ended e) {
    if (e.batch == 0)
        return;
    std::string wal, error;
    {
        std::lock_guard lock(t.m);
        wal = t.walPath;
        error = t.syncError;
    }
    ino_t inode = 0;
    if (error.empty())
        error = wal.empty() ? std::string("no write-ahead log to sync") : SyncPath(wal, &inode);
    bool newFile = false;
    if (error.empty()) {
        std::lock_guard lock(t.m);
        newFile = inode != t.walFile;
    }
    if (error.empty() && newFile) {
        // A log file made since: its folder entry must survive too.
        const auto slash = wal.rfind('/');
        error = SyncPath(slash == std::string::npos ? "." : wal.substr(0, slash + 1));
    }
    std::unique_ptr<Db> writer;
    {
        std::lock_guard lock(t.m);
        --t.syncs;
        if (!error.empty() && t.syncError.empty())
            t.syncError = error;
        if (t.syncError.empty()) {
            t.onDisk = std::max(t.onDisk, e.batch);
            if (newFile)
                t.walFile = inode;
        }
        // The last user of the file left while this sync ran.
        if (t.users == 0 && t.syncs == 0 && !t.held && !t.batchOpen)
            writer = std::move(t.writer);
    }
    t.durable.notify_all();
}

// Ends the open batch as the turn's holder, hands the turn on and syncs the batch. `lock` is
// held on entry and released on return.
void EndAndSync(WriteTurns& t, std::unique_lock<std::mutex>& lock) {
    t.held = true;
    lock.unlock();
    const Ended e = EndBatch(t);
    lock.lock();
    t.held = false;
    WakeNext(t);
    lock.unlock();
    SyncBatch(t, e);
}

bool TakeTurn(WriteTurns& t) {
    const bool timed = gTurnStats.load(std::memory_order_relaxed);
    const auto asked =
        timed ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point();
    std::unique_lock lock(t.m);
    WriteTurns::Waiter me;
    t.queue.push_back(&me);
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(gWriteWaitMs.load());
    const bool got =
        me.cv.wait_until(lock, deadline, [&] { return !t.held && t.queue.front() == &me; });
    if (!got) {
        t.queue.erase(std::find(t.queue.begin(), t.queue.end(), &me));
        // The last holder left the batch open for the writers that waited; when none is left,
        // it must still end.
        if (!t.held && t.queue.empty() && t.batchOpen) {
            EndAndSync(t, lock);
            return false;
        }
        WakeNext(t);
        return false;
    }
    t.queue.pop_front();
    t.held = true;
    ++t.turnSerial;
    if (timed) {
        t.figures.began = std::chrono::steady_clock::now();
        t.figures.beganCpuNs = ThreadCpuNs();
        t.figures.waitMs +=
            std::chrono::duration<double, std::milli>(t.figures.began - asked).count();
    }
    return true;
}

// The holder's turn is over: its figures count, and every so many turns they are reported.
void CountTurn(WriteTurns& t) {
    WriteTurns::Figures& f = t.figures;
    if (f.beganCpuNs == 0)
        return;
    ++f.turns;
    f.heldMs += MsSince(f.began);
    f.cpuMs += static_cast<double>(ThreadCpuNs() - f.beganCpuNs) / 1e6;
    f.beganCpuNs = 0;
    if (f.turns < kTurnsPerReport)
        return;
    const double n = static_cast<double>(f.turns);
    std::fprintf(stderr,
                 "write turns: %llu, held %.3f ms (cpu %.3f ms) each, waited %.2f ms each; "
                 "%llu commits of %.3f ms\n",
                 static_cast<unsigned long long>(f.turns), f.heldMs / n, f.cpuMs / n, f.waitMs / n,
                 static_cast<unsigned long long>(f.commits),
                 f.commits ? f.commitMs / static_cast<double>(f.commits) : 0.0);
    f = WriteTurns::Figures{};
}

// Hands the turn on; a member's work went into the open batch. The batch ends here unless
// another writer waits to join it and it is still within its bounds. Returns the batch.
std::uint64_t GiveTurn(WriteTurns& t, bool member = false) {
    if (gTurnStats.load(std::memory_order_relaxed))
        CountTurn(t);
    std::unique_lock lock(t.m);
    const std::uint64_t batch = t.batch;
    if (member)
        ++t.members;
    const auto age = std::chrono::steady_clock::now() - t.batchStart;
    // While a batch before it syncs, the open batch waits for that sync to end instead of
    // starting one of its own: writers that come meanwhile join it, and one sync covers them;
    // its writers end it then (see AwaitBatch). With no writer in it, none would.
    const bool end =
        t.batchOpen && ((t.queue.empty() && (t.syncs == 0 || t.members == 0)) ||
                        t.members >= gMaxBatchWrites.load() ||
                        age >= std::chrono::milliseconds(gMaxBatchAgeMs.load()) ||
                        !t.syncError.empty() || sqlite3_get_autocommit(t.writer->handle()) != 0);
    Ended e;
    if (end) {
        lock.unlock();
        e = EndBatch(t);
        lock.lock();
    }
    t.held = false;
    WakeNext(t);
    lock.unlock();
    SyncBatch(t, e);
    return batch;
}

// Waits until the batch is on disk; the error when its transaction was not committed or a
// sync failed. A batch left open while an earlier one synced is ended here by one of its
// writers, once the turn is free and no writer waits to join it.
std::string AwaitBatch(WriteTurns& t, std::uint64_t batch) {
    std::unique_lock lock(t.m);
    const auto mayEnd = [&] {
        return t.batchOpen && t.batch == batch && !t.held && t.queue.empty() &&
               (t.syncs == 0 || !t.syncError.empty());
    };
    for (;;) {
        t.durable.wait(lock, [&] {
            return t.onDisk >= batch || t.failed.count(batch) > 0 || !t.syncError.empty() ||
                   mayEnd();
        });
        if (const auto it = t.failed.find(batch); it != t.failed.end()) {
            std::string error = it->second.error;
            if (--it->second.waiting <= 0)
                t.failed.erase(it);
            return error;
        }
        if (t.onDisk >= batch)
            return {};
        if (!mayEnd())
            return t.syncError; // not empty: whoever holds or takes the turn ends the batch
        EndAndSync(t, lock);
        lock.lock();
    }
}

} // namespace

// One write's savepoint journal held in memory at most (one writer at a time).
constexpr int kSavepointJournalBytes = 16 << 20;

namespace {

// SQLite holds a savepoint journal in pieces of its spill bound, so each write takes one block
// of that size and frees it when its savepoint ends. Blocks that large are mapped and unmapped
// each time: a page fault for every page the journal touches, and an unmap that interrupts
// every core the service runs on. One freed block is kept for the next write instead.
sqlite3_mem_methods gSystemMemory{};
std::atomic<void*> gSpareJournalBlock{nullptr};

// Up to a page over: an allocator that reports usable sizes rounds a mapped block up.
bool JournalBlockSize(int bytes) {
    return bytes >= kSavepointJournalBytes && bytes <= kSavepointJournalBytes + 4096;
}

void* KeepingMalloc(int bytes) {
    if (JournalBlockSize(bytes))
        if (void* p = gSpareJournalBlock.exchange(nullptr)) {
            if (gSystemMemory.xSize(p) >= bytes)
                return p;
            gSystemMemory.xFree(p);
        }
    return gSystemMemory.xMalloc(bytes);
}

void KeepingFree(void* p) {
    if (p && JournalBlockSize(gSystemMemory.xSize(p))) {
        void* none = nullptr;
        if (gSpareJournalBlock.compare_exchange_strong(none, p))
            return;
    }
    gSystemMemory.xFree(p);
}

// Before SQLite starts only; once started it keeps the allocator it has.
void KeepJournalBlocks() {
    static bool installed = false;
    if (installed || sqlite3_config(SQLITE_CONFIG_GETMALLOC, &gSystemMemory) != SQLITE_OK)
        return;
    sqlite3_mem_methods keeping = gSystemMemory;
    keeping.xMalloc = KeepingMalloc;
    keeping.xFree = KeepingFree;
    installed = sqlite3_config(SQLITE_CONFIG_MALLOC, &keeping) == SQLITE_OK;
}

} // namespace

void ConfigureMemory(std::int64_t cacheKbPerConnection, std::int64_t softHeapLimitBytes,
                     std::int64_t writerCacheKb, std::int64_t statementKb) {
    g_cacheKb = cacheKbPerConnection > 0 ? cacheKbPerConnection : 0;
    g_statementKb = statementKb > 0 ? statementKb : 0;
    g_writerCacheKb = writerCacheKb > 0 ? writerCacheKb : 0;
    // Each write is a savepoint of its batch, so the original of every page it changes goes to
    // the savepoint's journal first. Held in memory up to this size, that is a copy; past it
    // (SQLite's default is 64 KB, less than a 100-line save) a write call per page.
    sqlite3_config(SQLITE_CONFIG_STMTJRNL_SPILL, kSavepointJournalBytes);
    KeepJournalBlocks();
    if (softHeapLimitBytes > 0)
        sqlite3_soft_heap_limit64(softHeapLimitBytes);
    else
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
}

void SetStoreWriteWait(std::chrono::milliseconds wait) {
    gWriteWaitMs = std::max<std::int64_t>(wait.count(), 1);
}

void SetGroupCommit(bool on) {
    gGroupCommit = on;
}

void SetTurnStats(bool on) {
    gTurnStats = on;
}

void SetGroupCommitBounds(int writes, std::chrono::milliseconds age) {
    gMaxBatchWrites = std::max(writes, 1);
    gMaxBatchAgeMs = std::max<std::int64_t>(age.count(), 0);
}

std::uint64_t WriteBatchesEnded(const std::string& path) {
    WriteTurns& t = TurnsOf(path);
    std::lock_guard lock(t.m);
    return t.ended;
}

Db::Db(const std::string& path) : path_(path) {
    open();
    if (const std::int64_t kb = g_statementKb.load(); kb > 0)
        own_.keepBytes = static_cast<std::size_t>(kb) << 10;
    WriteTurns& t = TurnsOf(path_);
    std::lock_guard lock(t.m);
    ++t.users;
    counted_ = true;
}

Db::Db(const std::string& path, WriterTag) : path_(path) {
    open(/*shared=*/true);
    // Its pages stay valid from one write to the next: no other connection writes the file.
    if (const std::int64_t kb = g_writerCacheKb.load(); kb > 0)
        exec("PRAGMA cache_size=-" + std::to_string(kb));
    // A commit writes the log but does not wait for the disk: SyncBatch does, outside the
    // writers' turn, before any writer of the batch is answered. Readers may see a batch before
    // it is on disk; only its writers wait for the sync. Checkpoints still sync the log before
    // copying it back, and the database after.
    exec("PRAGMA synchronous=NORMAL");
}

void Db::open(bool shared) {
    sqlite3*& db_ = own_.handle;
    // Any other connection serves one thread at a time (a worker's own, handed on only through
    // the idle list's lock): a mutex around every call, each column read of a long list
    // included, would only cost time.
    const int rc = sqlite3_open_v2(path_.c_str(), &db_,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE |
                                       (shared ? SQLITE_OPEN_FULLMUTEX : SQLITE_OPEN_NOMUTEX),
                                   nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw StoreError("cannot open " + path_ + ": " + msg);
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
    for (auto& [sql, kept] : own_.idle)
        sqlite3_finalize(kept.stmt);
    if (own_.handle)
        sqlite3_close_v2(own_.handle);
    if (!counted_)
        return;
    // The last user of the file closes its writer connection too.
    WriteTurns& t = TurnsOf(path_);
    std::unique_ptr<Db> writer;
    {
        std::lock_guard lock(t.m);
        if (--t.users == 0 && !t.held && !t.batchOpen && t.syncs == 0)
            writer = std::move(t.writer);
    }
}

namespace {
// Enough for every fixed statement of the service; texts built per query beyond it are not kept.
constexpr std::size_t kMaxIdleStatements = 256;

sqlite3_stmt* TakeStatement(DbConn& c, const std::string& sql) {
    const auto it = c.idle.find(sql);
    if (it != c.idle.end()) {
        sqlite3_stmt* s = it->second.stmt;
        c.keptBytes -= it->second.bytes;
        c.idle.erase(it);
        return s;
    }
    sqlite3_stmt* s = nullptr;
    const int rc =
        sqlite3_prepare_v2(c.handle, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(s);
        Fail(c.handle, rc);
    }
    return s;
}

void PutBack(DbConn& c, std::string sql, sqlite3_stmt* stmt, bool keep) {
    // Reset releases the statement's read of the database; the bindings go with it.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // Measuring a statement walks all of it as if freeing it: done only where a bound needs it
    // (not on the writer, whose turn it would lengthen).
    const auto bytes =
        c.keepBytes == SIZE_MAX
            ? std::size_t{0}
            : static_cast<std::size_t>(sqlite3_stmt_status(stmt, SQLITE_STMTSTATUS_MEMUSED, 0));
    if (!keep || c.idle.size() >= kMaxIdleStatements || c.keptBytes + bytes > c.keepBytes ||
        c.idle.count(sql)) {
        sqlite3_finalize(stmt);
        return;
    }
    c.keptBytes += bytes;
    c.idle.emplace(std::move(sql), DbConn::Kept{stmt, bytes});
}
} // namespace

void Db::exec(const std::string& sql) {
    sqlite3* db_ = handle();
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
    if (aloneChanges_ >= 0 && active_ == &own_)
        return aloneChanges_;
    return sqlite3_changes(handle());
}

std::string Db::lastError() const {
    return handle() ? sqlite3_errmsg(handle()) : "no database";
}

Stmt::Stmt(Db& db, const std::string& sql) : db_(&db), sql_(sql) {
    acquire();
}

void Stmt::acquire() {
    Db& db = *db_;
    conn_ = db.active_;
    turn_ = 0;
    if (gGroupCommit && conn_ == &db.own_ && tlsTurnsHeld == 0 &&
        sqlite3_get_autocommit(conn_->handle) != 0) {
        // Grouped, the writer holds the write lock nearly all the time under load; a write
        // of its own on this connection would wait for a gap and time out.
        sqlite3_stmt* probe = TakeStatement(*conn_, sql_);
        const bool writes = sqlite3_stmt_readonly(probe) == 0;
        PutBack(*conn_, sql_, probe, true);
        if (writes) {
            alone_ = std::make_unique<Transaction>(db);
            conn_ = db.active_;
        }
    }
    if (conn_ != &db.own_)
        turn_ = tlsGroupedTurn;
    try {
        stmt_ = TakeStatement(*conn_, sql_);
    } catch (...) {
        alone_.reset();
        throw;
    }
}

// The write is done: it is committed (and durable) as a statement outside a transaction is.
void Stmt::finishAlone() {
    db_->aloneChanges_ = sqlite3_changes(conn_->handle);
    PutBack(*conn_, sql_, stmt_, true);
    stmt_ = nullptr;
    std::unique_ptr<Transaction> tx = std::move(alone_);
    tx->commit();
}

Stmt::~Stmt() {
    if (stmt_)
        PutBack(*conn_, std::move(sql_), stmt_, turn_ == 0 || turn_ == tlsGroupedTurn);
    if (alone_) {
        try {
            alone_->commit();
        } catch (...) {
        }
    }
}

Stmt& Stmt::bind(int index, std::int64_t value) {
    if (!stmt_)
        acquire();
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK)
        throw StoreError(sqlite3_errmsg(conn_->handle));
    return *this;
}

Stmt& Stmt::bind(int index, const std::string& value) {
    if (!stmt_)
        acquire();
    if (sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK)
        throw StoreError(sqlite3_errmsg(conn_->handle));
    return *this;
}

Stmt& Stmt::bindNull(int index) {
    if (!stmt_)
        acquire();
    if (sqlite3_bind_null(stmt_, index) != SQLITE_OK)
        throw StoreError(sqlite3_errmsg(conn_->handle));
    return *this;
}

bool Stmt::step() {
    if (!stmt_)
        acquire();
    if (!alone_ && sqlite3_stmt_readonly(stmt_) == 0)
        db_->aloneChanges_ = -1;
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE) {
        if (alone_)
            finishAlone();
        return false;
    }
    if (!alone_)
        Fail(conn_->handle, rc);
    // A failed statement outside a transaction leaves nothing behind.
    const std::string msg = sqlite3_errmsg(conn_->handle);
    PutBack(*conn_, sql_, stmt_, true);
    stmt_ = nullptr;
    alone_.reset();
    if (IsBusy(rc))
        throw StoreBusy(msg);
    throw StoreError(msg);
}

void Stmt::run() {
    while (step()) {
    }
}

void Stmt::reset() {
    if (!stmt_)
        return;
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
        WriteTurns& t = TurnsOf(db_.path_);
        if (!TakeTurn(t))
            throw StoreBusy("store busy: no write turn in time");
        turn_ = true;
        ++tlsTurnsHeld;
        if (gGroupCommit) {
            try {
                {
                    std::lock_guard lock(t.m);
                    if (!t.syncError.empty())
                        throw StoreError(t.syncError);
                }
                // Only the holder of the turn touches the writer and the open batch.
                if (!t.writer) {
                    t.writer.reset(new Db(db_.path_, Db::WriterTag{}));
                    // The log's own name: a link to the database has its log beside the target.
                    const char* wal =
                        sqlite3_filename_wal(sqlite3_db_filename(t.writer->handle(), "main"));
                    std::lock_guard lock(t.m);
                    t.walPath = wal ? wal : "";
                }
                if (!t.batchOpen) {
                    sqlite3_busy_timeout(t.writer->handle(), static_cast<int>(gWriteWaitMs.load()));
                    t.writer->exec("BEGIN IMMEDIATE");
                    std::lock_guard lock(t.m);
                    t.batchOpen = true;
                    ++t.batch;
                    t.members = 0;
                    t.batchStart = std::chrono::steady_clock::now();
                }
                t.writer->exec("SAVEPOINT quillo_save");
            } catch (...) {
                endTurn(false);
                throw;
            }
            grouped_ = true;
            tlsGroupedTurn = t.turnSerial;
            db_.active_ = &t.writer->own_;
            return;
        }
    }
    try {
        db_.exec(nested_ ? "SAVEPOINT quillo_tx" : "BEGIN IMMEDIATE");
    } catch (...) {
        if (turn_)
            endTurn(false);
        throw;
    }
}

void Transaction::endTurn(bool member) {
    WriteTurns& t = TurnsOf(db_.path_);
    db_.active_ = &db_.own_;
    tlsGroupedTurn = 0;
    --tlsTurnsHeld;
    turn_ = false;
    batch_ = GiveTurn(t, member);
}

Transaction::~Transaction() {
    if (!done_) {
        try {
            if (nested_)
                db_.exec("ROLLBACK TO quillo_tx; RELEASE quillo_tx");
            else if (grouped_) {
                // Only this write goes; the others of the batch stay. When SQLite already
                // rolled the whole transaction back, the batch ends as failed.
                if (db_.inTransaction())
                    db_.exec("ROLLBACK TO quillo_save; RELEASE quillo_save");
            } else
                db_.exec("ROLLBACK");
        } catch (...) {
        }
    }
    if (turn_)
        endTurn(false);
}

void Transaction::commit() {
    if (!grouped_) {
        db_.exec(nested_ ? "RELEASE quillo_tx" : "COMMIT");
        done_ = true;
        return;
    }
    if (!db_.inTransaction())
        throw StoreError("the shared write transaction was rolled back");
    db_.exec("RELEASE quillo_save");
    done_ = true;
    endTurn(true);
    // Answered only once the work is on disk.
    if (const std::string error = AwaitBatch(TurnsOf(db_.path_), batch_); !error.empty())
        throw StoreError(error);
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

void Db::releaseMemory() {
    if (own_.handle && sqlite3_get_autocommit(own_.handle) != 0)
        sqlite3_db_release_memory(own_.handle);
}

bool Db::inTransaction() const {
    return handle() && sqlite3_get_autocommit(handle()) == 0;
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
    // A batch left open for the writers behind this turn ends first: it holds the write lock.
    if (turns.batchOpen)
        SyncBatch(turns, EndBatch(turns));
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
