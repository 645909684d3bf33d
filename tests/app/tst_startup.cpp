// The client's real start path against a running quillo-service with the demo shop: windows,
// services, the login dialog driven offscreen, the first synchronisation and the local answers.
#include "StartUp.h"
#include "common/ServiceProcess.h"
#include "core/cache/ParameterIni.h"
#include "core/cache/TSQLiteDB.h"
#include "core/gateway/ClientSettings.h"
#include "core/gateway/UDataServer.h"
#include "core/login/LoginCache.h"
#include "core/login/TUserConfig.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "core/util/UPublicFun.h"
#include "core/util/UUnits.h"
#include "wire/Json.h"
#include "wire/Scrambler.h"
#include "workspace/TFMain.h"
#include "workspace/home/TFFHome.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QTimer>
#include <QtTest>

class TstStartUp : public QObject {
    Q_OBJECT
    QTemporaryDir programDir;
    ServiceProcess service{{"--demo", "--set", "demo_mode=1"}};
    QStringList messages;

    static long long Count(const std::string& table, const std::string& where = "1 = 1") {
        core::TSQLiteDB db;
        const auto rows = db.getQry("SELECT COUNT(*) AS n FROM " + table + " WHERE " + where);
        return rows.empty() ? -1 : rows[0]["n"].get<long long>();
    }
    int ServiceCalls(const QString& op) const {
        return service.log().count(QStringLiteral("op=") + op + QLatin1Char(' '));
    }

private slots:
    void initTestCase() {
        QVERIFY(programDir.isValid());
        qputenv("QUILLO_PROGRAM_DIR", programDir.path().toUtf8());
        QVERIFY2(service.start(), qPrintable(service.error()));
        core::SetServiceBaseOverride(service.baseUrl());
    }

    void demoLoginFromAnEmptyProgramFolder() {
        app::ClientWindows windows;
        QVERIFY(app::CreateClientWindows(windows));
        QVERIFY(windows.main && !windows.main->isVisible());
        // Titles stay as set: no display name for the window system to append.
        QCOMPARE(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
        QCOMPARE(&core::SessionHost(), static_cast<core::ISessionHost*>(windows.main.get()));
        // Recorders in place of the message box the start-up installed.
        core::SetInfoMessageHandler([this](QWidget*, const QString& t) { messages << t; });
        core::SetAskMessageHandler([this](QWidget*, const QString& t) {
            messages << t;
            return false;
        });

        // Click "演示账号" once the login dialog shows; give up (close it) after a while.
        bool clicked = false;
        QTimer driver;
        driver.setInterval(20);
        QElapsedTimer waited;
        waited.start();
        connect(&driver, &QTimer::timeout, this, [&] {
            QWidget* m = QApplication::activeModalWidget();
            if (!m || m->objectName() != QLatin1String("TFLogin") || !m->isVisible())
                return;
            if (!clicked) {
                clicked = true;
                auto* demo = m->findChild<QLabel*>(QStringLiteral("AHL_7"));
                if (demo)
                    emit demo->linkActivated(QStringLiteral("#"));
            } else if (waited.elapsed() > 120000) {
                static_cast<QDialog*>(m)->reject();
            }
        });
        driver.start();
        const bool loggedIn = app::LoginAndShow(windows);
        driver.stop();
        QVERIFY2(loggedIn, qPrintable(messages.join('|')));
        QVERIFY(clicked);
        QVERIFY(messages.isEmpty());

        // The main window runs with the demo session.
        QVERIFY(windows.main->isVisible());
        QCOMPARE(windows.main->GetUserDataStr("S", "US_Name"), QStringLiteral("管理员"));
        // The home desktop fills the first tab.
        QTRY_VERIFY_WITH_TIMEOUT(windows.main->findChild<workspace::TFFHome*>(), 10000);
        {
            auto* home = windows.main->findChild<workspace::TFFHome*>();
            QTRY_VERIFY(home->isVisible());
            QCOMPARE(home->parentWidget()->layout()->indexOf(home) >= 0, true);
            QCOMPARE(home->size(), home->parentWidget()->size());
        }
        const std::string account = core::SessionHost().GetUserDataStr("M", "US_ID");
        QVERIFY(!account.empty());

        // The local database file was fetched and synchronised for this account.
        QVERIFY(QFile::exists(programDir.filePath("QOSysyem.dll")));
        QVERIFY(Count("cmmdt") >= 50);
        QCOMPARE(Count("cmmdt"), Count("cmmdt", "UserCode = " + account));
        QVERIFY(Count("depot") > 0);
        // Commodities name their default warehouse and, with several units, the units that
        // documents take, so a line filled from one is complete.
        QCOMPARE(Count("cmmdt", "c_dDepot <> '' AND c_dDepot NOT IN (SELECT d_dname FROM depot)"),
                 0);
        QVERIFY(Count("cmmdt", "c_dDepot = '主仓库'") > 0);
        QCOMPARE(Count("cmmdt", "c_isUnt = 1 AND (c_enUnt = '' OR c_outUnt = '')"), 0);
        {
            core::TSQLiteDB db;
            bool hasOwner = false;
            QString owner;
            QVERIFY(core::ReadCacheOwner(db, hasOwner, owner));
            QVERIFY(hasOwner);
            QCOMPARE(owner.toStdString(), account);
            // The answer is cached under the enterprise account, without a password.
            auto row =
                db.getRow("c_user", core::SqlFilter("US_Cntt = ? AND US_Name = ?",
                                                    core::Json::array({"13800138000", "管理员"})));
            QVERIFY(row);
            const std::string plain = wire::XorHexCodeUtf8(
                wire::ValueText((*row)["US_Data"]), core::CachedAnswerKey().toStdString(), false);
            QVERIFY(plain.find("\"M\"") != std::string::npos);
            QVERIFY(plain.find("US_PASS") == std::string::npos);
            QVERIFY(wire::ValueText((*row)["US_PassHash"]).rfind("$argon2", 0) == 0);
        }
        // A demo login is not remembered.
        QCOMPARE(core::ReadIniString(QStringLiteral("cnttname"), 1), QString());

        // A read of the client function list is answered from the cache, not by the service.
        const int before = ServiceCalls(QStringLiteral("Cust_model/getsuppjson"));
        std::string result;
        QVERIFY(core::CallService("Cust_model/getsuppjson", "supp", result, false, false));
        QVERIFY2(QString::fromStdString(result).contains(QStringLiteral("杭州饮品批发公司")),
                 result.c_str());
        QCOMPARE(ServiceCalls(QStringLiteral("Cust_model/getsuppjson")), before);
        // Operations outside the list still go to the service.
        QVERIFY(ServiceCalls(QStringLiteral("updateclient_model/synchrodata")) >= 1);

        // Last prices: a complete request is answered from the cache, one without a partner by
        // the service, both with the commodity's own price when no document set one.
        std::string cm, supp, npPrice, price;
        {
            core::TSQLiteDB db;
            auto row = db.getRow("t_ItemPrice", core::SqlFilter("IP_CG_LatestPrice = ?",
                                                                core::Json::array({"1.9"})));
            QVERIFY(row);
            cm = wire::ValueText((*row)["IP_CmID"]);
            supp = wire::ValueText((*row)["IP_SuppID"]);
            auto c = db.getRow("cmmdt", core::SqlFilter("c_ID = ?", core::Json::array({cm})));
            QVERIFY(c);
            npPrice = wire::ValueText((*c)["c_npPrice"]);
            price = wire::ValueText((*c)["c_Price"]);
        }
        const auto q = [](const std::string& s) { return QString::fromStdString(s); };
        const int priceCalls = ServiceCalls(QStringLiteral("Storage_model/getOrderprice")) +
                               ServiceCalls(QStringLiteral("Storage_model/getSellprice"));
        QCOMPARE(core::GetLastOrderPrice(q(cm), q(supp)), QStringLiteral("1.9"));
        QCOMPARE(core::GetLastOrderPrice(q(cm), QStringLiteral("999999")),
                 core::FormatCellText(q(npPrice)));
        QCOMPARE(ServiceCalls(QStringLiteral("Storage_model/getOrderprice")) +
                     ServiceCalls(QStringLiteral("Storage_model/getSellprice")),
                 priceCalls);
        QCOMPARE(core::GetLastSellPrice(q(cm), QString()), core::FormatCellText(q(price)));
        QCOMPARE(core::GetLastOrderPrice(q(cm), QString()), core::FormatCellText(q(npPrice)));
        QCOMPARE(core::GetLastSellPrice(QStringLiteral("999999"), QString()), QString());
        // The service writes its log line after the reply: wait for it.
        QTRY_COMPARE_WITH_TIMEOUT(ServiceCalls(QStringLiteral("Storage_model/getSellprice")), 2,
                                  5000);
        QVERIFY2(messages.isEmpty(), qPrintable(messages.join('|')));

        // The account configuration came with the session.
        QCOMPARE(QString::fromStdString(core::UserConfig.PermGroup.value("Cntt", "")),
                 windows.main->GetUserDataStr("M", "US_CuttName"));
        // The user menu's dialogs are wired, and both refuse the demo account.
        messages.clear();
        windows.main->APM_PL->findChild<QAction*>("miChangePass")->trigger();
        windows.main->APM_PL->findChild<QAction*>("miSettings")->trigger();
        QCOMPARE(messages, QStringList(2, QStringLiteral("演示账号不能完成此操作！")));
    }
};

QTEST_MAIN(TstStartUp)
#include "tst_startup.moc"
