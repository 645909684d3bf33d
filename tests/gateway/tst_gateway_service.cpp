// The gateway against a running quillo-service on a free loopback port.
#include "GatewayTestHost.h"
#include "common/ServiceProcess.h"
#include "core/gateway/ClientSettings.h"
#include "core/gateway/UDataServer.h"
#include "core/gateway/UPingServerConn.h"

#include "wire/Json.h"

#include <QApplication>
#include <QNetworkAccessManager>
#include <QtTest>

namespace {
// The expected rows depend on this number: initTestCase creates an account and two more users
// under it, and kOp is called with it.
const std::string kMobile = "13800138000";
const std::string kOp = "userperm_model/getPhCodeToUserList";
} // namespace

class TestGatewayService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void roundTripListsTheAccountsUsers();
    void serviceRefusalIsShownAndFails();
    void asyncRoundTrip();
    void serviceDownGivesOfflineMessageAndNoCallback();

private:
    ServiceProcess svc_;
    TestSessionHost host_;
    // QTEST_MAIN creates the application object before the test object, which a QWidget member
    // needs.
    QWidget window_;
};

void TestGatewayService::initTestCase() {
    core::RegisterSessionHost(&host_);
    host_.window = &window_;
    QVERIFY(svc_.addAccount(QString::fromStdString(kMobile), "测试商行", "管理员", "a#1") > 0);
    QVERIFY(svc_.addUser(QString::fromStdString(kMobile), "张三", "zs") > 0);
    QVERIFY(svc_.addUser(QString::fromStdString(kMobile), "李四", "ls") > 0);
    // A second account with its own administrator; its name must not turn up in the first
    // account's list.
    QVERIFY(svc_.addAccount("13900139000", "别家", "王五", "x") > 0);
    QVERIFY2(svc_.start(), qPrintable(svc_.error()));
    // The base address is taken after start(), once the service is running.
    core::SetServiceBaseOverride(svc_.baseUrl());
}

// Qt Test runs this before every test function, so probe counts and states cover the calls of one
// test only.
void TestGatewayService::init() {
    host_.data = core::Json::parse(R"({"Login":"1"})");
    host_.states.clear();
    core::ResetProbeCount();
}

void TestGatewayService::cleanupTestCase() {
    core::NetworkManager()->clearConnectionCache();
    svc_.stop();
    core::SetServiceBaseOverride({});
    // host_ is a member of this object, so the gateway must let go of it before the object is
    // destroyed.
    core::RegisterSessionHost(nullptr);
}

void TestGatewayService::roundTripListsTheAccountsUsers() {
    MessageRecorder rec;
    std::string result;
    QVERIFY(core::CallService(kOp, kMobile, result, true, true));
    const auto rows = wire::ParseLenient(result);
    QVERIFY2(rows.ok && rows.value.is_array(), result.c_str());
    QStringList names;
    for (const auto& r : rows.value)
        names << QString::fromStdString(wire::ValueText(r["US_Name"]));
    // Sorting makes the comparison independent of the order in which the service lists the rows.
    names.sort();
    QCOMPARE(names, (QStringList{"张三", "李四", "管理员"}));
    QVERIFY(rec.messages.empty());
    // A call that gets through costs one probe and reports one online state; compare the count in
    // serviceDownGivesOfflineMessageAndNoCallback.
    QCOMPARE(core::ProbeCount(), 1);
    QCOMPARE(host_.states.size(), size_t(1));
    QVERIFY(host_.states[0].first);

    core::Json data;
    // The same request through CallServiceData, where the rows are found under Data: two added
    // users and the administrator make three.
    QVERIFY(core::CallServiceData(kOp, kMobile, data));
    QCOMPARE(data["Data"].size(), size_t(3));
}

void TestGatewayService::serviceRefusalIsShownAndFails() {
    MessageRecorder rec;
    std::string result = "keep";
    // No account was added under this number. The refusal must be shown although both flags are
    // false.
    QVERIFY(!core::CallService(kOp, "13000000000", result, false, false));
    QCOMPARE(rec.messages.size(), size_t(1));
    QVERIFY(!rec.messages[0].text.isEmpty());
    QVERIFY(result != "keep"); // val is handed over on failure too
}

void TestGatewayService::asyncRoundTrip() {
    std::string reply;
    int calls = 0;
    // The call returns false even though the request is on its way; the outcome comes only through
    // the callback.
    QVERIFY(!core::CallServiceAsync(kOp, kMobile, [&](const std::string& d, bool state) {
        // A failing QVERIFY returns from the lambda alone, so the count and the reply are stored
        // before it.
        ++calls;
        reply = d;
        QVERIFY(state);
    }));
    // Runs the event loop until the callback has fired, for at most ten seconds.
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 10000);
    std::string val;
    // The callback receives the raw reply, so val still has to be taken out of it.
    QVERIFY(core::ParseReply(nullptr, reply, val, false));
    QCOMPARE(wire::ParseLenient(val).value.size(), size_t(3));
}

void TestGatewayService::serviceDownGivesOfflineMessageAndNoCallback() {
    // Our keep-alive connection would hold the service's shutdown up.
    core::NetworkManager()->clearConnectionCache();
    svc_.stop();
    MessageRecorder rec;
    std::string result = "keep";
    QVERIFY(!core::CallService(kOp, kMobile, result, true, true));
    // No reply came, so result keeps its old content, unlike after a refusal by the service.
    QCOMPARE(result, std::string("keep"));
    QCOMPARE(rec.Texts(), QStringList{"网络断开，请检查网络是否通畅！部分功能受限"});
    QCOMPARE(core::ProbeCount(), 11);
    QVERIFY(!host_.states.back().first);

    rec.messages.clear();
    int calls = 0;
    QVERIFY(!core::CallServiceAsync(kOp, kMobile, [&](const std::string&, bool) { ++calls; }));
    // Keeps the event loop running for a while, so that a late callback or message would be
    // noticed.
    QTest::qWait(300);
    QCOMPARE(calls, 0);
    QVERIFY(rec.messages.empty());

    // Back up on the same port: the next call goes through again.
    QVERIFY2(svc_.start(), qPrintable(svc_.error()));
    QVERIFY(core::CallService(kOp, kMobile, result, false, false));
}

QTEST_MAIN(TestGatewayService)
#include "tst_gateway_service.moc"
