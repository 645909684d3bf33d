// A full synchronisation after a login against a quillo-service of the build that holds 10,000,
// 100,000 and 300,000 commodities (each in a process of its own, so each peak is its own): time,
// the client's resident memory after it and at its peak, and the service's peak; then a
// yardstick (a bare load of all columns of the same rows, parse apart) and the median local
// lookups by code and by pinyin. With a number as argument, only that many commodities.
#include "BenchMemory.h"
#include "common/ServiceProcess.h"
#include "core/cache/TSQLiteDB.h"
#include "core/cache/UCacheSync.h"
#include "core/cache/UReadClientData.h"
#include "core/gateway/ClientSettings.h"
#include "core/gateway/UDataServer.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "store/CacheStore.h"
#include "wire/Json.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <vector>

namespace {

// Set by main from its argument before anything is seeded. The seeding, the lookup keys and the
// exit status all depend on it.
int kRows = 100000;

// Rows of a payload table as bindable values, read with one SAX pass (no tree).
struct Value {
    // Tells which member holds the value: i serves integers and booleans, d doubles and s strings.
    // A default Value is therefore a null.
    char kind = 'n'; // n(ull) i(nteger) d(ouble) s(tring) b(ool)
    long long i = 0;
    double d = 0;
    std::string s;
};
// Column names come from the first row only and later rows are kept by position, so each row has
// to list its fields in the same order.
struct Rows {
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
};

// Finds the table by nesting depth alone. In {"cmmdt":[{"c_ID":1}]} the key cmmdt at depth 1 sets
// inTable_, the array raises the depth to 2, the row object opens at 3, and the 1 is then stored
// as an integer.
class RowsSax : public nlohmann::json_sax<core::Json> {
public:
    RowsSax(const std::string& table, Rows& out) : table_(table), out_(out) {}
    bool null() override { return put(Value{}); }
    bool boolean(bool v) override { return put(Make('b', v ? 1 : 0)); }
    bool number_integer(number_integer_t v) override { return put(Make('i', v)); }
    // The parser reports non-negative integers here and negative ones through number_integer, so
    // both end up as the same kind.
    bool number_unsigned(number_unsigned_t v) override { return put(Make('i', (long long)v)); }
    bool number_float(number_float_t v, const string_t&) override {
        Value x = Make('d', 0);
        x.d = v;
        return put(std::move(x));
    }
    // The parser passes its text by non-const reference, so it can be moved out instead of copied.
    bool string(string_t& v) override {
        Value x = Make('s', 0);
        x.s = std::move(v);
        return put(std::move(x));
    }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override {
        ++depth_;
        // Starts a row only inside the chosen table; other tables are walked over without being
        // stored.
        if (depth_ == 3 && inTable_) {
            out_.rows.emplace_back();
        }
        return true;
    }
    bool key(string_t& k) override {
        // Each key at depth 1 switches the selection on or off, so leaving the chosen table needs
        // no step of its own.
        if (depth_ == 1)
            inTable_ = k == table_;
        // The row was added when its object opened, so a size of 1 means the first row is still
        // being read.
        if (depth_ == 3 && inTable_ && out_.rows.size() == 1)
            out_.columns.push_back(k);
        return true;
    }
    bool end_object() override {
        --depth_;
        return true;
    }
    bool start_array(std::size_t) override {
        ++depth_;
        return true;
    }
    bool end_array() override {
        --depth_;
        return true;
    }
    // Returning false stops the parse; the rows stored until then stay in out_.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    static Value Make(char kind, long long i) {
        Value v;
        v.kind = kind;
        v.i = i;
        return v;
    }
    // Keeps a value only when it stands directly in a row of the chosen table. It returns true for
    // the rest as well, because false would end the parse.
    bool put(Value v) {
        if (depth_ == 3 && inTable_)
            out_.rows.back().push_back(std::move(v));
        return true;
    }
    std::string table_;
    // Filled in place, so the caller's Rows must outlive the parse.
    Rows& out_;
    int depth_ = 0; // inside the payload object 1, in a table's array 2, in a row 3
    bool inTable_ = false;
};

// Fills the service's database before the service runs. An empty result from UpsertCacheRow counts
// as success; the first other result ends the loop, rolls the whole batch back and makes the
// function return false.
bool SeedCommodities(const QString& dbPath, long long account) {
    sqlite3* db = nullptr;
    if (sqlite3_open(dbPath.toUtf8().constData(), &db) != SQLITE_OK)
        return false;
    store::EnsureCacheTables(db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    bool ok = true;
    for (int i = 1; i <= kRows && ok; ++i) {
        // Pads to at least six digits, so 42 becomes SP000042. The lookup by code in main builds
        // its keys with the same format, and the two must stay alike or the lookups find nothing.
        char code[16];
        std::snprintf(code, sizeof code, "SP%06d", i);
        // c_Py holds the unpadded number (SP42), which the pinyin lookup in main rebuilds, and
        // c_PID cycles through 1 to 20. The yardstick's request sends the same 1002 as a TableID.
        ok = !store::UpsertCacheRow(db, account, 1002,
                                    {{"c_PID", 1 + i % 20},
                                     {"c_Code", code},
                                     {"c_MCode", code},
                                     {"c_Name", "商品" + std::to_string(i)},
                                     {"c_spec", "规格" + std::to_string(i % 7)},
                                     {"c_Py", "SP" + std::to_string(i)},
                                     {"c_Type", "日用品"},
                                     {"c_Brand", "品牌"},
                                     {"c_npPrice", "5.5"},
                                     {"c_Price", "9.9"},
                                     {"c_wPrice", "8.8"},
                                     {"c_vipPrice", "9.5"},
                                     {"c_Units", "个"},
                                     {"c_UnitsBase", "个"},
                                     {"c_Note", "备注"}})
                  .empty();
    }
    sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return ok;
}

// Returns the milliseconds for opening, inserting, committing and closing. The file is made before
// the timer starts, so its creation is not counted.
double BareLoad(const QString& path, const Rows& rows) {
    store::WriteLocalDatabaseFile(path.toStdString());
    QElapsedTimer t;
    t.start();
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    // Builds the statement from the parsed columns: c_ID and c_Code give INSERT OR REPLACE INTO
    // cmmdt ("c_ID", "c_Code") VALUES (?,?). The quotes let a column name be an SQL keyword.
    std::string sql = "INSERT OR REPLACE INTO cmmdt (";
    for (size_t c = 0; c < rows.columns.size(); ++c)
        sql += (c ? ", \"" : "\"") + rows.columns[c] + "\"";
    sql += ") VALUES (";
    for (size_t c = 0; c < rows.columns.size(); ++c)
        sql += c ? ",?" : "?";
    sql += ")";
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    for (const auto& r : rows.rows) {
        for (size_t c = 0; c < r.size(); ++c) {
            const Value& v = r[c];
            // SQLite numbers its parameters from 1, the row's values from 0.
            const int k = int(c + 1);
            switch (v.kind) {
            case 'i':
            case 'b':
                sqlite3_bind_int64(st, k, v.i);
                break;
            case 'd':
                sqlite3_bind_double(st, k, v.d);
                break;
            case 's':
                // SQLITE_STATIC makes SQLite use the text without copying it. This holds because
                // the caller's rows stay unchanged until the statement is finalized.
                sqlite3_bind_text(st, k, v.s.data(), int(v.s.size()), SQLITE_STATIC);
                break;
            default:
                sqlite3_bind_null(st, k);
            }
        }
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    // Read after the close, so the commit and the close both count.
    return t.nsecsElapsed() / 1e6;
}

} // namespace

// Starts this same executable once per size, with the number as its argument. A failing size makes
// the final status 1, but the remaining sizes still run.
int RunEach(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    for (const int n : {10000, 100000, 300000}) {
        std::printf("=== %d commodities ===\n", n);
        // The child writes to the same output; without the flush a buffered heading could appear
        // after the child's lines.
        std::fflush(stdout);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::number(n)});
        // The -1 waits without a limit, where the default would give up after 30 seconds.
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            status = 1;
    }
    return status;
}

int main(int argc, char** argv) {
    if (argc < 2)
        return RunEach(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1, which also keeps the remainder by
    // kRows in the lookups defined.
    kRows = std::max(1, std::atoi(argv[1]));
    // Qt picks its platform plugin while the application object is constructed, so this has to be
    // set first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("QUILLO_PROGRAM_DIR", dir.path().toUtf8());

    ServiceProcess svc;
    const qint64 account = svc.addAccount("13800138000", "测试商行", "管理员", "a#1");
    // The order of these tests matters: the rows carry the account's id, so the account comes
    // first, and the database is filled before the service starts on it. The first failure skips
    // the rest.
    if (account <= 0 || !SeedCommodities(svc.dataDir() + "/quillo.db", account) || !svc.start()) {
        std::fprintf(stderr, "service did not start: %s\n", qPrintable(svc.error()));
        return 1;
    }
    core::SetServiceBaseOverride(svc.baseUrl());
    int messages = 0;
    // Messages are counted as well as printed, because a single one makes the run fail at the end.
    core::SetInfoMessageHandler([&messages](QWidget*, const QString& text) {
        ++messages;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });
    store::WriteLocalDatabaseFile(core::LocalCachePath().toStdString());
    core::InstallCacheServices();

    // Log in as the login dialog does; the answer becomes the session.
    core::SessionHost().SetUserData(core::Json::parse(R"({"Login":"1"})"));
    std::string answer;
    const bool loggedIn = core::CallService(
        "userperm_model/logintosys",
        core::Json({{"CnttPh", "13800138000"}, {"UserPh", "管理员"}, {"PassTx", "a#1"}}).dump(),
        answer, false, false);
    const wire::ParseResult session = wire::ParseLenient(answer);
    if (!loggedIn || !session.ok) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    core::SessionHost().SetUserData(session.value);

    // Taken after the login and all set-up, so the growth until clientAfter belongs to the
    // synchronisation.
    const double clientBefore = bench::ResidentMb();
    QElapsedTimer t;
    t.start();
    const bool ok = core::UpdateToClient(QStringLiteral("all"), false);
    const double syncMs = t.nsecsElapsed() / 1e6;
    // Runs after the time is taken, so pending events do not count towards syncMs.
    app.processEvents();
    const double clientAfter = bench::ResidentMb();
    // A process's peak never falls, so it is read here, before the yardstick's payload and rows
    // can raise it.
    const double clientPeak = bench::PeakMb();
    const double servicePeak = bench::PeakMb(svc.pid());
    const double serviceAfter = bench::ResidentMb(svc.pid());

    core::TSQLiteDB db;
    const core::Json count = db.getQry("SELECT COUNT(*) AS n FROM cmmdt");
    const long long cached = count.empty() ? 0 : count[0].value("n", 0LL);

    // Times 1,001 lookups in microseconds. The step of 97 spreads the keys while the remainder
    // keeps them within 1 to kRows: with 10,000 rows, i = 1 asks for 98 and i = 104 for 10088 %
    // 10000 + 1 = 89.
    auto median = [&db](const char* where, auto key) {
        std::vector<double> times;
        for (int i = 0; i < 1001; ++i) {
            QElapsedTimer q;
            q.start();
            db.getRow("cmmdt",
                      core::SqlFilter(where, core::Json::array({key(i * 97 % kRows + 1)})));
            times.push_back(q.nsecsElapsed() / 1e3);
        }
        // Puts the median in place without sorting the rest; with 1,001 values it is the one at
        // index 500.
        std::nth_element(times.begin(), times.begin() + 500, times.end());
        return times[500];
    };
    const double byCode = median("c_Code = ?", [](int i) {
        char c[16];
        std::snprintf(c, sizeof c, "SP%06d", i);
        return std::string(c);
    });
    const double byPy = median("c_Py = ?", [](int i) { return "SP" + std::to_string(i); });

    // Yardstick: the same rows fetched once more, parsed in one pass, then loaded bare.
    std::string payload;
    core::GetCacheServiceHooks().call(
        "updateclient_model/synchrodata",
        R"([{"TableID":"1002","LastDate":""},{"TableID":"1048","LastDate":""}])", payload, false,
        false);
    Rows rows;
    t.restart();
    {
        RowsSax sax("cmmdt", rows);
        core::Json::sax_parse(payload, &sax);
    }
    const double parseMs = t.nsecsElapsed() / 1e6;
    // clear alone keeps the buffer, so shrink_to_fit asks for it to be released before the load.
    // The parsed rows own their strings and do not need the payload.
    payload.clear();
    payload.shrink_to_fit();
    const double bareMs = BareLoad(dir.filePath("bare.db"), rows);

    std::printf("commodities on the service: %d, in the cache after the sync: %lld (sync %s)\n",
                kRows, cached, ok ? "ok" : "FAILED");
    std::printf("synchronisation (call, transfer, parse, write, commit): %.1f ms\n", syncMs);
    std::printf("yardstick: parse %.1f ms + bare load of %zu columns %.1f ms\n", parseMs,
                rows.columns.size(), bareMs);
    std::printf("ratio to the bare load:            %.2f\n", bareMs > 0 ? syncMs / bareMs : 0.0);
    std::printf("ratio to parse plus bare load:     %.2f\n",
                parseMs + bareMs > 0 ? syncMs / (parseMs + bareMs) : 0.0);
    std::printf("client resident: %.1f MB before, %.1f MB after the sync, peak %.1f MB "
                "(target under 200 MB)\n",
                clientBefore, clientAfter, clientPeak);
    std::printf("service resident: peak %.1f MB, %.1f MB after (target under 150 MB)\n",
                servicePeak, serviceAfter);
    std::printf("median lookup by code:   %.1f us\nmedian lookup by pinyin: %.1f us\n", byCode,
                byPy);
    bench::PrintPeak("client, yardstick included");
    svc.stop();
    // Success needs a good sync, the full row count in the cache and no message. The times and
    // memory targets are only printed and do not affect the status.
    return ok && cached == kRows && messages == 0 ? 0 : 1;
}
