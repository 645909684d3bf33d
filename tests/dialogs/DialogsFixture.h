#pragma once
// A running service with one shop, its local database file in a temporary program folder, and
// real logins through the gateway.
#include "common/ServiceProcess.h"
#include "core/cache/TSQLiteDB.h"
#include "core/cache/UReadClientData.h"
#include "core/gateway/ClientSettings.h"
#include "core/gateway/UDataServer.h"
#include "core/login/LoginCache.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "wire/Json.h"
#include "wire/Scrambler.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace dialogs_test {

inline const QString kMobile = QStringLiteral("13922223333");
inline const QString kMain = QStringLiteral("管理员");
inline const QString kMainPass = QStringLiteral("abc123");

struct Shop {
    QTemporaryDir programDir;
    std::unique_ptr<ServiceProcess> svc;
    QStringList messages;

    // Starts the service with the shop and its extra users, fetches the local database file.
    bool start(const QList<QPair<QString, QString>>& users) {
        if (!programDir.isValid())
            return false;
        qputenv("QUILLO_PROGRAM_DIR", programDir.path().toUtf8());
        svc = std::make_unique<ServiceProcess>();
        if (!svc->addAccount(kMobile, QStringLiteral("测试商店"), kMain, kMainPass))
            return false;
        for (const auto& u : users)
            if (!svc->addUser(kMobile, u.first, u.second))
                return false;
        if (!svc->start())
            return false;
        core::SetServiceBaseOverride(svc->baseUrl());
        int status = 0;
        const QByteArray file = svc->get(QStringLiteral("/data/QOSysyem.dll"), {}, &status);
        QFile out(programDir.filePath(QStringLiteral("QOSysyem.dll")));
        if (status != 200 || file.isEmpty() || !out.open(QIODevice::WriteOnly))
            return false;
        out.write(file);
        out.close();
        core::InstallCacheServices();
        core::SetInfoMessageHandler([this](QWidget*, const QString& t) { messages << t; });
        return true;
    }

    // Logs in through the gateway; the answer becomes the session and is cached for offline
    // logins as the login dialog does.
    bool login(const QString& user, const QString& pass, core::Json* answerOut = nullptr) {
        core::SessionHost().SetUserData(core::Json{{"Login", "1"}});
        core::Json args = core::Json::object();
        args["CnttPh"] = kMobile.toStdString();
        args["UserPh"] = user.toStdString();
        args["PassTx"] = pass.toStdString();
        args["LocalIp"] = "127.0.0.1";
        args["LocalName"] = "test";
        std::string result;
        if (!core::CallService("userperm_model/logintosys", wire::DumpCompact(args), result, false,
                               false))
            return false;
        wire::ParseResult r = wire::ParseLenient(result);
        if (!r.ok || !r.value.is_object())
            return false;
        core::SessionHost().SetUserData(r.value);
        if (answerOut)
            *answerOut = r.value;
        core::TSQLiteDB db;
        return core::CacheLoginAnswer(
            db, kMobile, user,
            QString::fromStdString(core::SessionHost().GetUserDataStr("M", "US_ID")), r.value,
            pass);
    }

    // Whether the service takes these credentials, without touching the session.
    bool serviceAccepts(const QString& user, const QString& pass) {
        core::Json args{{"CnttPh", kMobile.toStdString()},
                        {"UserPh", user.toStdString()},
                        {"PassTx", pass.toStdString()}};
        const QByteArray reply = svc->call("userperm_model/logintosys", wire::DumpCompact(args));
        wire::ParseResult r = wire::ParseLenient(reply.toStdString());
        return r.ok && r.value.is_object() &&
               wire::ValueText(r.value.value("state", core::Json())) == "1";
    }

    // Requests of one operation the service has logged so far.
    int requestsOf(const QString& op) const { return svc->log().count(QStringLiteral("op=") + op); }
};

inline std::string Scrambled(const QString& pass) {
    return wire::XorHexCodeUtf8(pass.toStdString(), core::CachedAnswerKey().toStdString(), true);
}

} // namespace dialogs_test
