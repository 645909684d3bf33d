#pragma once
// A thin SQLite wrapper: outside values only ever go in as bound parameters.
// Failures throw StoreError; the request dispatcher catches it.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace store {

class StoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The store stayed locked by other writers beyond the wait: nothing of the work was stored.
class StoreBusy : public StoreError {
public:
    using StoreError::StoreError;
};

// How long a write waits for its turn (and SQLite for its lock) before StoreBusy; default 10 s.
void SetStoreWriteWait(std::chrono::milliseconds wait);

// Group commit (on by default): the writes of the service's threads run one after another on
// one writer connection inside a shared transaction, each in a savepoint of its own, and the
// transaction commits once no writer waits (or it grew large or old): one sync to disk for
// the lot. A write that fails rolls back its own savepoint alone; each writer returns from
// commit() only once its work is durable. Off: each write commits on its own connection.
void SetGroupCommit(bool on);
// A batch ends after `writes` writes or `age` after it began even while writers still wait;
// defaults 64 and 40 ms.
void SetGroupCommitBounds(int writes, std::chrono::milliseconds age);
// Off by default. On, every 10,000 write turns stderr gets how long each held the turn (wall
// and the holder's CPU), how long each waited for it, and how long each batch's commit took.
void SetTurnStats(bool on);
// Batches of the file ended so far (committed or not).
std::uint64_t WriteBatchesEnded(const std::string& path);

class Db;
class Transaction;

// One SQLite connection and its prepared statements at rest, by SQL text, with the memory they
// hold: beyond keepBytes a statement is finalized after use instead of kept.
struct DbConn {
    sqlite3* handle = nullptr;
    struct Kept {
        sqlite3_stmt* stmt = nullptr;
        std::size_t bytes = 0;
    };
    std::unordered_map<std::string, Kept> idle;
    std::size_t keptBytes = 0;
    std::size_t keepBytes = SIZE_MAX;
};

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
    // The same text without a copy, valid until the statement steps or resets.
    std::string_view view(int column) const;
    bool isNull(int column) const;

private:
    // Prepares the statement; a write outside any transaction takes a write turn of its own
    // (grouped: on the writer), which ends when the statement is done.
    void acquire();
    void finishAlone();
    Db* db_;
    std::unique_ptr<Transaction> alone_;
    DbConn* conn_ = nullptr;
    // The write turn this statement was made in, when made on the shared writer connection:
    // once that turn is over it is finalized instead of kept, since another thread uses the
    // writer's statements then.
    std::uint64_t turn_ = 0;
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
    // The connection statements run on now: during a grouped write, the shared writer's.
    sqlite3* handle() const { return active_->handle; }
    std::string lastError() const;
    // Rows changed by the last statement.
    int changes() const;
    // True while a transaction is open on this connection.
    bool inTransaction() const;
    // Hands this connection's cached pages back (its prepared statements stay): between
    // requests a worker's cache would go stale with the next write anyway.
    void releaseMemory();

private:
    friend class Stmt;
    friend class Transaction;
    friend class WalCheckpointer;
    friend struct WriteTurns;
    struct WriterTag {};
    // The shared writer connection of a file: not counted among the file's users.
    Db(const std::string& path, WriterTag);
    // `shared`: the connection may be used by more than one thread in turn (the writer's),
    // so SQLite guards each call with its mutex.
    void open(bool shared = false);

    // Prepared statements at rest (DbConn::idle): a statement is compiled once per connection
    // and reused, which matters where a save runs the same few statements for every line.
    DbConn own_;
    DbConn* active_ = &own_;
    // Rows changed by a write that ran alone on the writer, until the next write here.
    int aloneChanges_ = -1;
    std::string path_;
    bool counted_ = false;
};

// Commits when commit() was called, rolls back otherwise. An outermost transaction first waits
// for its turn among the service's writers of the same file, in the order they came, so a
// write never fails on a lock while others write; beyond the wait it throws StoreBusy.
// Grouped (see SetGroupCommit), commit() returns once the work is on disk and throws
// StoreError when the shared transaction could not be committed (nothing of it is stored).
class Transaction {
public:
    explicit Transaction(Db& db);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit();

private:
    void endTurn(bool member);
    Db& db_;
    bool done_ = false;
    bool nested_ = false;
    bool turn_ = false;
    bool grouped_ = false;
    std::uint64_t batch_ = 0;
};

// Reads of several statements from one state of the store, without a write turn; end() (or
// leaving the scope) lets the store go on without this reader.
class ReadSnapshot {
public:
    explicit ReadSnapshot(Db& db);
    ~ReadSnapshot();
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;
    void end();

private:
    Db& db_;
    bool open_ = false;
};

// This thread's connection to the store at path, opened at first use and kept until
// ReleaseThreadDb: opening costs a schema read and closing a checkpoint, too much for every
// request. A transaction left open by a failed request is rolled back before the connection is
// handed out.
Db& ThreadDb(const std::string& path);
// Hands this thread's connection back at the end of a request, for the next request of any
// thread (the one handed back last goes first). A thread that never calls it keeps its own.
void ReleaseThreadDb();

// Memory of every connection opened after the call: the page cache of each (in KiB), the
// larger one of the shared writer, and a soft limit on all of SQLite's memory together, beyond
// which caches reuse their pages instead of growing. The service has a connection per worker,
// so an unbounded cache grows with them. Without a soft limit (0) SQLite keeps no count of its
// memory, whose one lock every allocation of every thread would otherwise take; called
// before the first connection opens.
// Each connection but the writer also keeps compiled statements of at most statementKb KiB (0:
// no bound): every worker's connection in time compiles every statement of the service.
// A write's savepoint journal stays in memory up to 16 MiB.
void ConfigureMemory(std::int64_t cacheKbPerConnection, std::int64_t softHeapLimitBytes,
                     std::int64_t writerCacheKb = 0, std::int64_t statementKb = 0);

// Copies the write-ahead log back into the database file in the background, every interval,
// while it lives; connections opened meanwhile leave that work to it instead of doing it at the
// end of a write. A writer starts the log over once all of it is copied and no reader still
// reads from it.
class WalCheckpointer {
public:
    // Beyond restartFrames pages in the log, the writers wait a moment for it to start over.
    WalCheckpointer(const std::string& path, std::chrono::milliseconds interval,
                    std::int64_t restartFrames);
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

private:
    void loop();
    void runOnce();
    // How long the writers wait at most for the readers of the log's older part.
    static constexpr int kRestartWaitMs = 100;
    std::string path_;
    std::chrono::milliseconds interval_;
    std::int64_t restartFrames_;
    std::unique_ptr<Db> db_;
    std::mutex m_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread thread_;
};

// Now as "yyyy-MM-dd hh:mm:ss" in local time: the form the client shows and compares.
std::string NowText();

} // namespace store
