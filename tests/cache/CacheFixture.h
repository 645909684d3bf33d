/*
 * Starts a service process, gives the client its own copy of the database file that process
 * serves, and signs a session in, so that cache code runs against real data. CacheFixture::start()
 * must succeed before the other members are of use; after it, client reads go through the local
 * copy while store() reaches the service's database directly. Changes made through store()
 * therefore do not touch the local copy by themselves. OneLineStockDoc builds the JSON for a
 * document to save, and FirstText reads single values back from a raw handle.
 */
#pragma once
// A running service with the demo shop, a program folder holding the local database file it
// serves, and a session of the demo's main user.
#include "common/ServiceProcess.h"

#include "core/cache/TSQLiteDB.h"
#include "core/cache/UCacheSync.h"
#include "core/cache/UReadClientData.h"
#include "core/gateway/ClientSettings.h"
#include "core/gateway/UDataServer.h"
#include "core/login/LoginCache.h"
#include "core/util/SessionHost.h"
#include "store/CacheStore.h"
#include "wire/Scrambler.h"

#include <QFile>
#include <QTemporaryDir>
#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <string>

// The first column of the first row `sql` gives, as text; "" when there is none.
inline std::string FirstText(sqlite3* db, const std::string& sql) {
    // Stays null when the prepare fails; sqlite3_finalize accepts null, so one exit serves every
    // case. A failed statement, no row and an SQL NULL all give "".
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
        out = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    return out;
}

// A stock document of one line as an entry screen sends it to be saved.
struct OneLineStockDoc {
    int kind = 10002;
    std::string state = "进货入库";
    std::string date;
    std::string code;
    long long partner = 0;
    std::string partnerName;
    long long commodity = 0, depot = 0;
    double qty = 1, amount = 0;
    double price = -1; // below 0: amount / qty
    double paym = 0;
    std::string account;
    bool audit = false;

    nlohmann::ordered_json payload() const {
        using Json = nlohmann::ordered_json;
        // The kind goes out as text, while the ids and amounts stay numbers.
        Json head = {{"SR_ReCode", std::to_string(kind)},
                     {"SR_ID", 0},
                     {"SR_Code", code},
                     {"SR_SuppID", partner},
                     {"SR_SuppNm", partnerName},
                     {"SR_Date", date},
                     {"SR_State", state},
                     {"SR_Disj", 0},
                     {"SR_Fre", 0},
                     {"SR_Deposit", 0},
                     {"SR_Paym", paym},
                     {"SR_Account", account}};
        // With price left at -1, amount 30 and qty 4 send 7.5; qty must not be 0 then. A price of
        // 0 is sent as 0.
        Json line = {{"SRE_CmID", commodity}, {"SRE_CDeptcd", depot},
                     {"SRE_Qty", qty},        {"SRE_CostQty", qty},
                     {"SRE_Amount", amount},  {"SRE_Price", price < 0 ? amount / qty : price},
                     {"SRE_Fre", 0},          {"SRE_ID", 0}};
        // Json::array keeps the single line inside an array.
        return {{"MainData", head}, {"SubData", Json::array({line})}, {"IsAuditing", audit}};
    }
};

struct CacheFixture {
    ServiceProcess service{{"--demo"}};
    QTemporaryDir programDir;
    bool online = true;

    bool start() {
        if (!service.start())
            return false;
        qputenv("QUILLO_PROGRAM_DIR", programDir.path().toUtf8());
        // QFile::copy does not overwrite, so a file left at this path would make the start fail.
        QFile::remove(core::LocalCachePath());
        if (!QFile::copy(service.dataDir() + "/files/QOSysyem.dll", core::LocalCachePath()))
            return false;
        core::SetServiceBaseOverride(service.baseUrl());
        core::InstallCacheServices();
        // The second hook reads `online` at each call, so a test can switch it after start(). It
        // holds this fixture's address and must not run once the fixture is gone.
        core::SetCacheServiceHooks({[](const std::string& op, const std::string& args,
                                       std::string& result, bool showMsg, bool showProgress) {
                                        return core::CallService(op, args, result, showMsg,
                                                                 showProgress);
                                    },
                                    [this] { return online; }});
        LoginAs("1");
        return true;
    }
    static void LoginAs(const std::string& account) {
        const std::string pass =
            wire::XorHexCodeUtf8("123456", core::CachedAnswerKey().toStdString(), true);
        // As the login answer of the main account: every warehouse.
        core::SessionHost().SetUserData(
            {{"S", {{"US_Name", "管理员"}, {"US_PASS", pass}, {"US_Depot", "all"}}},
             {"M", {{"US_ID", account}}}});
    }
    // The service's own store, for changing rows behind the client's back.
    sqlite3* store() {
        // Opened on first use and shared by later calls; the fixture closes the handle, callers
        // must not.
        if (!db_) {
            sqlite3_open((service.dataDir() + "/quillo.db").toUtf8().constData(), &db_);
            // The service process may hold a lock on the same file: wait up to 5 seconds instead
            // of failing at once.
            sqlite3_busy_timeout(db_, 5000);
        }
        return db_;
    }
    ~CacheFixture() {
        if (db_)
            sqlite3_close(db_);
    }
    // Both arguments enter the SQL as they stand, so callers quote their own values. -1 means the
    // query gave no row, which differs from 0 for an empty table.
    static long long Count(const std::string& table, const std::string& where = "1 = 1") {
        core::TSQLiteDB db;
        auto rows = db.getQry("SELECT COUNT(*) AS n FROM " + table + " WHERE " + where);
        return rows.empty() ? -1 : rows[0]["n"].get<long long>();
    }

private:
    sqlite3* db_ = nullptr;
};
