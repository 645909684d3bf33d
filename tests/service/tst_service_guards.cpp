// In-process checks of the service's guards: remembered verified parts, the growing waits,
// the one-statement count of code tries, nested transactions, the one-transaction demo shop and
// which waiting connection goes first when the connections reach their bound.
#include "DemoShop.h"
#include "auth/Passwords.h"
#include "auth/UserCheck.h"
#include "auth/VerifiedParts.h"
#include "http/ConnectionGuard.h"
#include "store/Accounts.h"
#include "store/LoginStore.h"
#include "store/MasterLists.h"
#include "store/Schema.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <unistd.h>

using Clock = auth::VerifiedParts::Clock;
using namespace std::chrono_literals;

class TestServiceGuards : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    int dbCount = 0;

    std::string freshDb() {
        const std::string path = dir.filePath(QString("s%1.db").arg(++dbCount)).toStdString();
        store::Db db(path);
        store::ApplyMigrations(db);
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(auth::InitCrypto()); }

    void verifiedPartsRemember() {
        auth::VerifiedParts parts;
        parts.configure(3, 60s);
        const auto t0 = Clock::now();
        QVERIFY(!parts.contains(1, "hash-a", "pw", t0));
        parts.remember(1, "hash-a", "pw", t0);
        QVERIFY(parts.contains(1, "hash-a", "pw", t0 + 1s));
        // Another password, another stored hash (a changed password) or another user misses.
        QVERIFY(!parts.contains(1, "hash-a", "pw2", t0));
        QVERIFY(!parts.contains(1, "hash-b", "pw", t0));
        QVERIFY(!parts.contains(2, "hash-a", "pw", t0));
        // No mixing of where one field ends and the next begins.
        parts.remember(3, "ab", "c", t0);
        QVERIFY(!parts.contains(3, "a", "bc", t0));
        // Entries expire, and hits do not extend them.
        QVERIFY(!parts.contains(1, "hash-a", "pw", t0 + 61s));
        QCOMPARE(parts.size(), size_t(0));
    }

    void verifiedPartsStayBounded() {
        auth::VerifiedParts parts;
        parts.configure(3, 60s);
        const auto t0 = Clock::now();
        for (int i = 0; i < 10; ++i)
            parts.remember(i, "h", "p", t0 + std::chrono::milliseconds(i));
        QCOMPARE(parts.size(), size_t(3));
        QVERIFY(parts.contains(9, "h", "p", t0 + 1s));
        QVERIFY(!parts.contains(0, "h", "p", t0 + 1s)); // the oldest went first
        parts.configure(0, 60s);
        parts.remember(1, "h", "p", t0);
        QCOMPARE(parts.size(), size_t(0));
    }

    void failureWaits_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("sinceLast");
        QTest::addColumn<int>("wait");
        // free 3, delay 2 s doubling, at most 10 s
        QTest::newRow("under the free tries") << 2 << 0 << 0;
        QTest::newRow("first wait") << 3 << 0 << 2;
        QTest::newRow("first wait partly over") << 3 << 1 << 1;
        QTest::newRow("first wait over") << 3 << 2 << 0;
        QTest::newRow("doubling") << 5 << 0 << 8;
        QTest::newRow("capped") << 9 << 0 << 10;
        QTest::newRow("huge counts stay capped") << 100000 << 0 << 10;
    }

    void failureWaits() {
        QFETCH(int, count);
        QFETCH(int, sinceLast);
        QFETCH(int, wait);
        service::ServiceSettings s;
        s.set("x_fail_free", "3");
        s.set("x_fail_delay", "2");
        s.set("x_fail_delay_max", "10");
        QCOMPARE(auth::FailureWait(count, 1000, 1000 + sinceLast, s, "x"), std::int64_t(wait));
    }

    // Parallel guesses on their own connections: never more comparisons than allowed tries.
    void codeTriesCountedInOneStatement() {
        const std::string path = freshDb();
        {
            store::Db db(path);
            store::PutVerifyCode(db, "13800138000", "zhmm", "123456", 100, 1000);
        }
        std::atomic<int> handedOut{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 16; ++i)
            threads.emplace_back([&] {
                store::Db db(path);
                for (int k = 0; k < 5; ++k)
                    if (store::TakeVerifyCodeTry(db, "13800138000", "zhmm", 5, 200))
                        ++handedOut;
            });
        for (auto& t : threads)
            t.join();
        QCOMPARE(handedOut.load(), 5);
        store::Db db(path);
        store::PutVerifyCode(db, "13800138000", "zhmm", "123456", 100, 1000);
        QVERIFY(!store::TakeVerifyCodeTry(db, "13800138000", "zhmm", 5, 1001)); // expired
    }

    void nestedTransactionsCommitTogether() {
        const std::string path = freshDb();
        store::Db db(path);
        db.exec("CREATE TABLE t (v INTEGER)");
        {
            store::Transaction outer(db);
            {
                store::Transaction inner(db);
                db.exec("INSERT INTO t VALUES (1)");
                inner.commit();
            }
            {
                store::Transaction dropped(db);
                db.exec("INSERT INTO t VALUES (2)");
            }
            QVERIFY(db.inTransaction());
        } // outer never committed
        QVERIFY(!db.inTransaction());
        store::Stmt q(db, "SELECT COUNT(*) FROM t");
        QVERIFY(q.step());
        QCOMPARE(q.integer(0), std::int64_t(0));
    }

    // A connection handed back at the end of a request goes to the next request of another
    // thread (the last one handed back first), with what the failed request left open rolled
    // back; two requests at once never share one.
    void handedBackConnectionIsReused() {
        const std::string path = freshDb();
        store::Db* first = nullptr;
        std::thread([&] {
            store::Db& db = store::ThreadDb(path);
            first = &db;
            db.exec("CREATE TABLE t (x INTEGER)");
            db.exec("BEGIN");
            db.exec("INSERT INTO t VALUES (1)");
            store::ReleaseThreadDb();
        }).join();
        store::Db* second = nullptr;
        store::Db* other = nullptr;
        std::int64_t rows = -1;
        bool open = true;
        std::thread([&] {
            store::Db& db = store::ThreadDb(path);
            second = &db;
            open = db.inTransaction();
            store::Stmt q(db, "SELECT COUNT(*) FROM t");
            rows = q.step() ? q.integer(0) : -1;
            std::thread([&] { other = &store::ThreadDb(path); }).join();
        }).join();
        QCOMPARE(second, first);
        QVERIFY(!open);
        QCOMPARE(rows, std::int64_t(0));
        QVERIFY(other != nullptr && other != second);
    }

    // A worker's connection keeps compiled statements up to its budget and compiles the rest
    // each time; unbounded, the same work keeps them all.
    void keptStatementsStayWithinBudget() {
        const std::string path = freshDb();
        auto keptAfterManyStatements = [&](std::int64_t budgetKb) {
            store::ConfigureMemory(0, 0, 0, budgetKb);
            store::Db db(path);
            for (int i = 0; i < 200; ++i) {
                store::Stmt q(db, "SELECT " + std::to_string(i) + " + length(?)");
                q.bind(1, "x");
                if (!q.step() || q.integer(0) != i + 1)
                    return -1;
            }
            int used = 0, high = 0;
            sqlite3_db_status(db.handle(), SQLITE_DBSTATUS_STMT_USED, &used, &high, 0);
            return used;
        };
        const int bounded = keptAfterManyStatements(16);
        const int unbounded = keptAfterManyStatements(0);
        QVERIFY(bounded >= 0 && unbounded >= 0);
        QVERIFY2(bounded <= 16 << 10, qPrintable(QString::number(bounded)));
        QVERIFY2(unbounded > 4 * bounded, qPrintable(QString::number(unbounded)));
    }

    // Writes that queue behind a long one share its batch: a write that fails in it rolls back
    // alone and the others are stored; one that makes SQLite drop the whole transaction fails
    // the writes already in it, which are then refused rather than reported stored.
    void groupCommitIsolatesFailures_data() {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("othersOk");
        QTest::addColumn<int>("batches");
        QTest::newRow("left without commit") << QString("drop") << QString("ABD") << true << 1;
        QTest::newRow("statement refused") << QString("duplicate") << QString("ABD") << true << 1;
        QTest::newRow("error thrown after a write")
            << QString("throw") << QString("ABD") << true << 1;
        QTest::newRow("whole transaction dropped")
            << QString("rollback") << QString("D") << false << 2;
    }
    void groupCommitIsolatesFailures() {
        QFETCH(QString, failure);
        QFETCH(QString, stored);
        QFETCH(bool, othersOk);
        QFETCH(int, batches);
        const std::string path = freshDb();
        {
            store::Db db(path);
            db.exec("CREATE TABLE t (v TEXT PRIMARY KEY)");
            db.exec("CREATE TRIGGER drop_all BEFORE INSERT ON t WHEN NEW.v = 'X' BEGIN "
                    "SELECT RAISE(ROLLBACK, 'dropped'); END");
            db.exec("INSERT INTO t VALUES ('Z')");
        }
        store::SetGroupCommitBounds(64, std::chrono::milliseconds(10000));
        const std::uint64_t before = store::WriteBatchesEnded(path);
        auto insert = [](store::Db& db, const char* v) {
            store::Stmt(db, "INSERT INTO t VALUES (?)").bind(1, v).run();
        };
        // 1 stored, 0 refused.
        auto write = [&](const char* v, std::atomic<int>& result, std::chrono::milliseconds hold) {
            store::Db db(path);
            try {
                store::Transaction tx(db);
                insert(db, v);
                std::this_thread::sleep_for(hold);
                tx.commit();
                result = 1;
            } catch (const store::StoreError&) {
                result = 0;
            }
        };
        // A holds the turn while B, C and D queue in this order behind it: all four go into
        // one batch, which ends when D hands on with nobody waiting.
        std::atomic<int> a{-1}, b{-1}, d{-1};
        std::thread ta(write, "A", std::ref(a), 300ms);
        std::this_thread::sleep_for(50ms);
        std::thread tb(write, "B", std::ref(b), 0ms);
        std::this_thread::sleep_for(50ms);
        std::thread tc([&] {
            store::Db db(path);
            try {
                store::Transaction tx(db);
                insert(db, "C");
                if (failure == "duplicate")
                    insert(db, "Z");
                else if (failure == "throw")
                    throw std::runtime_error("refused");
                else if (failure == "rollback")
                    insert(db, "X");
            } catch (const std::exception&) {
            }
        });
        std::this_thread::sleep_for(50ms);
        std::thread td(write, "D", std::ref(d), 0ms);
        for (std::thread* t : {&ta, &tb, &tc, &td})
            t->join();
        store::SetGroupCommitBounds(64, std::chrono::milliseconds(40));
        QCOMPARE(a.load(), othersOk ? 1 : 0);
        QCOMPARE(b.load(), othersOk ? 1 : 0);
        QCOMPARE(d.load(), 1);
        QCOMPARE(static_cast<int>(store::WriteBatchesEnded(path) - before), batches);
        store::Db db(path);
        store::Stmt q(db, "SELECT group_concat(v, '') FROM (SELECT v FROM t WHERE v <> 'Z' "
                          "ORDER BY v)");
        QVERIFY(q.step());
        QCOMPARE(QString::fromStdString(q.text(0)), stored);
    }

    // A database reached through a link keeps its log beside the target: grouped writes sync
    // that log, are answered, and later writes still go on.
    void groupCommitThroughLink() {
        const std::string target = freshDb();
        const std::string link = dir.filePath("linked.db").toStdString();
        QCOMPARE(::symlink(target.c_str(), link.c_str()), 0);
        {
            store::Db db(link);
            db.exec("CREATE TABLE t (v INTEGER)");
            for (int i = 0; i < 3; ++i) {
                store::Transaction tx(db);
                store::Stmt(db, "INSERT INTO t VALUES (?)").bind(1, i).run();
                tx.commit();
            }
            QVERIFY(QFile::exists(QString::fromStdString(target + "-wal")));
            QVERIFY(!QFile::exists(QString::fromStdString(link + "-wal")));
        }
        store::Db db(target);
        store::Stmt q(db, "SELECT count(*) FROM t");
        QVERIFY(q.step());
        QCOMPARE(q.integer(0), std::int64_t{3});
    }

    // A seeding that fails half-way leaves nothing, so the next start seeds again; every user
    // has a salt of its own.
    void demoShopAllOrNothing() {
        const std::string path = freshDb();
        service::ServiceSettings s;
        s.set("pwhash_memlimit", "65536");
        s.set("pwhash_opslimit", "1");
        store::Db db(path);
        // The last step fails.
        db.exec("CREATE TRIGGER fail_setup BEFORE INSERT ON account_setup BEGIN "
                "SELECT RAISE(ABORT, 'stopped'); END");
        QVERIFY_THROWS_EXCEPTION(std::exception, service::SeedDemoShopIfEmpty(db, s));
        QVERIFY(!db.inTransaction());
        QVERIFY(!store::HasAnyAccount(db));
        db.exec("DROP TRIGGER fail_setup");
        QVERIFY(service::SeedDemoShopIfEmpty(db, s));
        const auto acc = store::FindAccountByMobile(db, "13800138000");
        QVERIFY(acc);
        const auto users = store::ListUsers(db, acc->id);
        QVERIFY(users.size() >= 4);
        std::set<std::string> hashes;
        for (const auto& u : users) {
            QVERIFY(auth::VerifyPassword(u.passHash, "123456"));
            hashes.insert(u.passHash);
        }
        QCOMPARE(hashes.size(), users.size());
    }

    // The demo T-shirt names its properties as the editor writes them ("/"), so the in-use
    // guards see them.
    void demoShopPropertiesAreGuarded() {
        const std::string path = freshDb();
        service::ServiceSettings s;
        s.set("pwhash_memlimit", "65536");
        s.set("pwhash_opslimit", "1");
        store::Db db(path);
        QVERIFY(service::SeedDemoShopIfEmpty(db, s));
        const auto acc = store::FindAccountByMobile(db, "13800138000");
        QVERIFY(acc);
        QVERIFY(!store::DeletePropertyValue(db, acc->id, "颜色", "黑色", nullptr).empty());
        QVERIFY(!store::DeletePropertyCategory(db, acc->id, "颜色", nullptr, nullptr).empty());
        QVERIFY(!store::DeletePropertyCategory(db, acc->id, "尺码", nullptr, nullptr).empty());
        // A value no variant uses may go.
        QVERIFY(store::DeletePropertyValue(db, acc->id, "颜色", "红色", nullptr).empty());
    }

    // Which waiting connection gives way to another: the refused, the silent and the late
    // first, then the merely young; never a kept-alive client's request nor a body at the rate.
    void evictionRanks_data() {
        QTest::addColumn<int>("served");
        QTest::addColumn<int>("ageMs");      // since connect or the last reply
        QTest::addColumn<QByteArray>("buf"); // what arrived
        QTest::addColumn<int>("bodyMs");     // since the headers ended; -1 = headers unfinished
        QTest::addColumn<int>("drainMs");    // since it was refused; -1 = not refused
        QTest::addColumn<int>("rank");
        QTest::addColumn<int>("requestMs"); // since its first byte; -1 = since connect or reply
        const QByteArray head = "POST / HTTP/1.1\r\nContent-Length: 9000\r\n\r\n";
        QTest::newRow("new, silent")
            << 0 << 10 << QByteArray() << -1 << -1 << int(service::kEvictFreshSilent) << -1;
        QTest::newRow("new, silent too long")
            << 0 << 600 << QByteArray() << -1 << -1 << int(service::kEvictStaleSilent) << -1;
        QTest::newRow("kept alive, between requests")
            << 3 << 1500 << QByteArray() << -1 << -1 << int(service::kEvictBetweenRequests) << -1;
        QTest::newRow("new, headers arriving") << 0 << 100 << QByteArray("POST / HT") << -1 << -1
                                               << int(service::kEvictFreshRequest) << -1;
        QTest::newRow("new, headers trickling")
            << 0 << 900 << QByteArray("POST / HT") << -1 << -1 << int(service::kEvictLate) << -1;
        QTest::newRow("kept alive, next headers arriving")
            << 2 << 100 << QByteArray("POST / HT") << -1 << -1 << int(service::kEvictNever) << -1;
        QTest::newRow("new, body just begun")
            << 0 << 100 << head << 100 << -1 << int(service::kEvictFreshRequest) << -1;
        QTest::newRow("kept alive, body just begun")
            << 2 << 100 << head << 100 << -1 << int(service::kEvictNever) << -1;
        QTest::newRow("body below the rate") << 0 << 2000 << head + QByteArray(100, 'x') << 2000
                                             << -1 << int(service::kEvictLate) << -1;
        QTest::newRow("body at the rate") << 0 << 2000 << head + QByteArray(3000, 'x') << 2000 << -1
                                          << int(service::kEvictNever) << -1;
        QTest::newRow("refused just now")
            << 0 << 100 << QByteArray() << -1 << 50 << int(service::kEvictFreshSilent) << -1;
        QTest::newRow("refused a while ago")
            << 0 << 900 << QByteArray() << -1 << 600 << int(service::kEvictRefused) << -1;
        // Quiet for a while, then headers in two pieces: judged from the request's first byte.
        QTest::newRow("kept alive, headers split after a pause")
            << 2 << 2000 << QByteArray("POST / HT") << -1 << -1 << int(service::kEvictNever) << 50;
        QTest::newRow("new, headers begun late, just now")
            << 0 << 900 << QByteArray("POST / HT") << -1 << -1 << int(service::kEvictFreshRequest)
            << 50;
    }

    void evictionRanks() {
        QFETCH(int, served);
        QFETCH(int, ageMs);
        QFETCH(QByteArray, buf);
        QFETCH(int, bodyMs);
        QFETCH(int, drainMs);
        QFETCH(int, rank);
        QFETCH(int, requestMs);
        const service::GuardLimits limits; // 250 ms of grace, 1 KB a second
        const auto now = std::chrono::steady_clock::now();
        service::GuardedConnection c;
        c.served = served;
        c.since = c.progress = now - std::chrono::milliseconds(ageMs);
        c.requestStart = requestMs < 0 ? c.since : now - std::chrono::milliseconds(requestMs);
        c.buf = buf.toStdString();
        if (bodyMs >= 0) {
            c.headerEnd = c.buf.find("\r\n\r\n") + 4;
            c.bodyLength = 9000;
            c.bodyStart = now - std::chrono::milliseconds(bodyMs);
        }
        if (drainMs >= 0) {
            c.draining = true;
            c.drainSince = now - std::chrono::milliseconds(drainMs);
        }
        QCOMPARE(int(service::RankForEviction(limits, c, now)), rank);
    }
};

QTEST_GUILESS_MAIN(TestServiceGuards)
#include "tst_service_guards.moc"
