// The commodity list filled from 100,000 cached commodities: the local answer for a category
// filter and a text filter, then the grid fill, timed together as the user waits for them.
#include "BenchMemory.h"
#include "core/cache/TSQLiteDB.h"
#include "core/cache/UReadClientData.h"
#include "masterdata/commodity/TFFCmmdtLists.h"
#include "wire/Json.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <sqlite3.h>

#include <cstdio>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("QUILLO_PROGRAM_DIR", dir.path().toUtf8());
    QApplication app(argc, argv);
    const QString path = core::LocalCachePath();
    core::TSQLiteDB::CreateDatabaseFile(path);
    constexpr int kRows = 100000;
    {
        sqlite3* db = nullptr;
        sqlite3_open(path.toUtf8().constData(), &db);
        sqlite3_exec(db,
                     "CREATE TABLE cmmdt (c_ID INTEGER PRIMARY KEY, c_PID INTEGER, c_MCode TEXT, "
                     "c_Code TEXT, c_Name TEXT, c_spec TEXT, c_Py TEXT, c_Type TEXT, c_Tag TEXT, "
                     "c_Brand TEXT, c_isDisable INTEGER, c_isPrp INTEGER, c_PrVal TEXT, c_Units "
                     "TEXT, c_Price TEXT, c_isShel INTEGER, c_isIMEI INTEGER, c_isUnt INTEGER, "
                     "c_isReDepot INTEGER, c_Fre TEXT, c_Note TEXT, c_dDepot TEXT);"
                     "CREATE INDEX cmmdt_type ON cmmdt (c_Type);",
                     nullptr, nullptr, nullptr);
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO cmmdt VALUES (?, ?, ?, ?, ?, '', ?, ?, '', '', 0, 0, '', "
                           "'个', '12.5', 0, 0, 0, 0, '0', '', '主仓库')",
                           -1, &st, nullptr);
        for (int i = 1; i <= kRows; ++i) {
            const std::string code = "C" + std::to_string(100000 + i);
            const std::string name = "商品" + std::to_string(i);
            const std::string type = "类别" + std::to_string(i % 50);
            sqlite3_bind_int(st, 1, i);
            sqlite3_bind_int(st, 2, i);
            sqlite3_bind_text(st, 3, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 4, code.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 5, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 6, ("SP" + std::to_string(i)).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 7, type.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_reset(st);
        }
        sqlite3_finalize(st);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    masterdata::TFFCmmdtLists list;
    list.resize(1200, 800);
    list.BuildLayout();
    auto run = [&](const char* what, const wire::Json& filter) {
        const wire::Json req{{"QryType", "Cmmdt_model/GetCmmdrTtlData"},
                             {"QryData", wire::DumpCompact(filter)}};
        QElapsedTimer t;
        t.start();
        std::string answer;
        bool ok = false;
        core::TryClientData(wire::DumpCompact(req), answer, ok);
        const qint64 query = t.elapsed();
        list.FillGrid(answer);
        const qint64 total = t.elapsed();
        std::printf(
            "%-28s rows %6d  query %4lld ms  fill %4lld ms  total %4lld ms (target < 100)\n", what,
            list.ASG_Tp->LastDataRow() - list.ASG_Tp->FirstDataRow() + 1, (long long)query,
            (long long)(total - query), (long long)total);
    };
    const wire::Json base{
        {"FndNm", ""}, {"CmmType", ""}, {"TagType", ""}, {"Brand", ""}, {"isEnabled", "0"}};
    wire::Json byType = base;
    byType["CmmType"] = "类别7";
    run("category (2,000 rows)", byType);
    wire::Json byText = base;
    byText["FndNm"] = "商品99";
    run("text \"商品99\"", byText);
    run("all 100,000 rows", base);
    core::FreeClientData();
    bench::PrintPeak();
    return 0;
}
