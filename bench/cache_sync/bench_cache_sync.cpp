// Synchronising 100,000 commodities into an empty cache against a bare SQLite bulk load of the
// same rows, and the median local lookup by code and by pinyin among them.
#include "core/cache/TSQLiteDB.h"
#include "core/cache/UCacheSync.h"
#include "core/util/SessionHost.h"
#include "store/CacheStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <sqlite3.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = 100000;
    QTemporaryDir dir;
    qputenv("QUILLO_PROGRAM_DIR", dir.path().toUtf8());

    sqlite3* service = nullptr;
    sqlite3_open(":memory:", &service);
    store::EnsureCacheTables(service);
    sqlite3_exec(service, "BEGIN", nullptr, nullptr, nullptr);
    for (int i = 1; i <= n; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "SP%06d", i);
        store::UpsertCacheRow(service, 1, 1002,
                              {{"c_PID", i},
                               {"c_Code", code},
                               {"c_MCode", code},
                               {"c_Name", "商品" + std::to_string(i)},
                               {"c_Py", "SP" + std::to_string(i)},
                               {"c_Price", "9.9"},
                               {"c_Units", "个"}});
    }
    sqlite3_exec(service, "COMMIT", nullptr, nullptr, nullptr);
    const std::string payload =
        store::BuildSyncPayload(service, 1,
                                core::Json::array({{{"TableID", "1002"}, {"LastDate", ""}},
                                                   {{"TableID", "1048"}, {"LastDate", ""}}}))
            .dump();

    // Bare bulk load: one prepared insert, one transaction.
    const QString barePath = dir.filePath("bare.dll");
    store::WriteLocalDatabaseFile(barePath.toStdString());
    QElapsedTimer t;
    t.start();
    {
        const core::Json rows = core::Json::parse(payload)["cmmdt"];
        sqlite3* db = nullptr;
        sqlite3_open(barePath.toUtf8().constData(), &db);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT OR REPLACE INTO cmmdt (c_ID, c_PID, c_Code, c_Name, c_Py, "
                           "c_Price, UserCode, UpdateDate) VALUES (?,?,?,?,?,?,?,?)",
                           -1, &st, nullptr);
        for (const auto& r : rows) {
            sqlite3_bind_int64(st, 1, r["c_ID"].get<long long>());
            sqlite3_bind_int64(st, 2, r["c_PID"].get<long long>());
            for (int k = 0; k < 4; ++k) {
                static const char* cols[] = {"c_Code", "c_Name", "c_Py", "c_Price"};
                const std::string v = r[cols[k]].get<std::string>();
                sqlite3_bind_text(st, 3 + k, v.c_str(), -1, SQLITE_TRANSIENT);
            }
            sqlite3_bind_int64(st, 7, 1);
            const std::string u = r["UpdateDate"].get<std::string>();
            sqlite3_bind_text(st, 8, u.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const double bareMs = t.nsecsElapsed() / 1e6;

    // The client's synchronisation, with the service's answer handed over in place.
    store::WriteLocalDatabaseFile(core::LocalCachePath().toStdString());
    core::SessionHost().SetUserData({{"M", {{"US_ID", "1"}}}});
    core::SetCacheServiceHooks(
        {[&payload](const std::string&, const std::string&, std::string& result, bool, bool) {
             result = payload;
             return true;
         },
         [] { return true; }});
    t.restart();
    const bool ok = core::UpdateToClient("1002", false);
    const double syncMs = t.nsecsElapsed() / 1e6;

    core::TSQLiteDB db;
    auto median = [&db](const char* where, auto key) {
        std::vector<double> times;
        for (int i = 0; i < 1001; ++i) {
            QElapsedTimer q;
            q.start();
            db.getRow("cmmdt",
                      core::SqlFilter(where, core::Json::array({key(i * 97 % 100000 + 1)})));
            times.push_back(q.nsecsElapsed() / 1e3);
        }
        std::nth_element(times.begin(), times.begin() + 500, times.end());
        return times[500];
    };
    const double byCode = median("c_Code = ?", [](int i) {
        char c[16];
        std::snprintf(c, sizeof c, "SP%06d", i);
        return std::string(c);
    });
    const double byPy = median("c_Py = ?", [](int i) { return "SP" + std::to_string(i); });

    std::printf("rows: %d (sync %s)\n", n, ok ? "ok" : "FAILED");
    std::printf("synchronisation: %.1f ms\nbare bulk load:  %.1f ms\nratio:           %.2f\n",
                syncMs, bareMs, bareMs > 0 ? syncMs / bareMs : 0.0);
    std::printf("median lookup by code:   %.1f us\nmedian lookup by pinyin: %.1f us\n", byCode,
                byPy);
    sqlite3_close(service);
    return ok ? 0 : 1;
}
