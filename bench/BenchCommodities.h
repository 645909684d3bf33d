/*
 * Creates the database file and its cmmdt table, then runs one prepared INSERT per row inside a
 * single transaction, so the whole fill costs one commit instead of one per row.
 */
#pragma once
// A local cache of `rows` commodities (ids 1.., codes C100001.., 50 categories), written
// straight into SQLite so the benchmarks time only the screens reading it.
#include "core/cache/TSQLiteDB.h"

#include <QString>
#include <sqlite3.h>

#include <string>

namespace bench {

inline void SeedCommodityCache(const QString& path, int rows) {
    core::TSQLiteDB::CreateDatabaseFile(path);
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE cmmdt (c_ID INTEGER PRIMARY KEY, c_PID INTEGER, c_MCode TEXT, "
                 "c_Code TEXT, c_Name TEXT, c_spec TEXT, c_Py TEXT, c_Type TEXT, c_Tag TEXT, "
                 "c_Brand TEXT, c_isDisable INTEGER, c_isPrp INTEGER, c_PrVal TEXT, c_Units "
                 "TEXT, c_Price TEXT, c_isShel INTEGER, c_isIMEI INTEGER, c_isUnt INTEGER, "
                 "c_isReDepot INTEGER, c_Fre TEXT, c_Note TEXT, c_dDepot TEXT);",
                 nullptr, nullptr, nullptr);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    // The INSERT names no columns, so its 22 values must follow the order of the CREATE TABLE
    // above. The seven placeholders fill c_ID, c_PID, c_MCode, c_Code, c_Name, c_Py and c_Type.
    sqlite3_prepare_v2(db,
                       "INSERT INTO cmmdt VALUES (?, ?, ?, ?, ?, '', ?, ?, '', '', 0, 0, '', "
                       "'个', '12.5', 0, 0, 0, 0, '0', '', '主仓库')",
                       -1, &st, nullptr);
    for (int i = 1; i <= rows; ++i) {
        const std::string code = "C" + std::to_string(100000 + i);
        const std::string name = "商品" + std::to_string(i);
        // The remainder runs from 0 to 49, so 100,000 rows give 2,000 for each type.
        const std::string type = "类别" + std::to_string(i % 50);
        const std::string model = "SP" + std::to_string(i);
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_int(st, 2, i);
        sqlite3_bind_text(st, 3, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 4, code.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 5, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 6, model.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 7, type.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        // SQLite refuses new bindings on a statement that is still being stepped, so the reset has
        // to come before the next round.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

} // namespace bench
