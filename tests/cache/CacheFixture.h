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
#include <sqlite3.h>

struct CacheFixture {
    ServiceProcess service{{"--demo"}};
    QTemporaryDir programDir;
    bool online = true;

    bool start() {
        if (!service.start())
            return false;
        qputenv("QUILLO_PROGRAM_DIR", programDir.path().toUtf8());
        QFile::remove(core::LocalCachePath());
        if (!QFile::copy(service.dataDir() + "/files/QOSysyem.dll", core::LocalCachePath()))
            return false;
        core::SetServiceBaseOverride(service.baseUrl());
        core::InstallCacheServices();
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
        if (!db_) {
            sqlite3_open((service.dataDir() + "/quillo.db").toUtf8().constData(), &db_);
            sqlite3_busy_timeout(db_, 5000);
        }
        return db_;
    }
    ~CacheFixture() {
        if (db_)
            sqlite3_close(db_);
    }
    static long long Count(const std::string& table, const std::string& where = "1 = 1") {
        core::TSQLiteDB db;
        auto rows = db.getQry("SELECT COUNT(*) AS n FROM " + table + " WHERE " + where);
        return rows.empty() ? -1 : rows[0]["n"].get<long long>();
    }

private:
    sqlite3* db_ = nullptr;
};
