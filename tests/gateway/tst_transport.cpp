// The gateway against a peer on loopback that misbehaves on purpose: the probe, the failure
// texts of the transport, the waiting loop (input blocked, painting and timers going on,
// nesting), the local answers and the asynchronous call.
#include "FakeHttp.h"
#include "GatewayTestHost.h"
#include "core/dialogs/TFProgress.h"
#include "core/gateway/BodyPipe.h"
#include "core/gateway/ClientSettings.h"
#include "core/gateway/UDataServer.h"
#include "core/gateway/UPingServerConn.h"

#include "wire/Json.h"
#include "wire/Scrambler.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <memory>

namespace {

// The tests compare these texts exactly: the first when the probes find no service, the second
// when a post cannot connect, the third when its reply does not come in time.
const QString kOffline = QStringLiteral("网络断开，请检查网络是否通畅！部分功能受限");
const QString kSendFail = QStringLiteral("网络连接失败！");
const QString kRecvFail = QStringLiteral("接收失败，网络延时严重，如有下载工具在运行，请关闭！！");

// Turns a posted form field back into plain text, with the same key the gateway uses for requests.
std::string Unscramble(const QString& hex) {
    return wire::XorHexCodeUtf8(hex.toStdString(), core::RequestKey().toStdString(), false);
}

// A well-behaved fake service: "ok" on the probe, a fixed reply on the endpoint.
FakeHttp::Handler Service(QByteArray reply, int postDelayMs = 0) {
    // The reply and the delay are captured by value, since the handler outlives this function's
    // arguments. The delay holds back the posts but not the probe, so a test can have a service
    // that is online and still slow to answer a call.
    return [reply, postDelayMs](const FakeRequest& r) {
        if (r.path.contains("testconn"))
            return FakeResponse{"ok"};
        return FakeResponse{reply, postDelayMs};
    };
}

} // namespace

// The tests share one session host and one window, and the gateway's settings are global. init()
// and cleanup() therefore run around each test, and around each row of the tests with data, to
// keep one from disturbing the next.
class TestTransport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void probeBody_data();
    void probeBody();
    void probeStopsAtFirstSuccess();
    void probeUnreachableMakesElevenProbes();
    void quietProbeReportsNothing();
    void silentPeerProbesKeepWindowAlive();

    void postFailureTexts_data();
    void postFailureTexts();
    void httpErrorStatusStillHandsOverBody();
    void streamedReplyWaitsForItsReader();

    void callServiceOffline();
    void requestFieldsCarrySessionAndRequest();
    void userDataFromLoggedInSession();
    void callServiceData();
    void transportFailureGivesNetworkError();

    void waitBlocksInputButKeepsPaintingAndTimers();
    void waitWithoutProgressShowsNoPanel();
    void nestedCallsComplete();
    void modalMessageDuringWaitStillGetsInput();

    void localAnswerComesFirst();
    void asyncCallDeliversReply();
    void asyncCallOfflineNeverCallsBack();
    void asyncCallSkipsLocalAnswers();
    void asyncCallDroppedWithItsContext();
    void postJsonAsyncEnvelopes();

    void runWithProgressHandsDataOver();
    void sharedProgressShowsInOwner();

private:
    // The address belongs to a peer that ends with its test, so cleanup() takes the override away
    // again.
    void UseBase(const QString& base) { core::SetServiceBaseOverride(base); }
    // Gives the gateway its session data and window, and records each reported probe result in
    // states as a pair of online flag and time in milliseconds.
    TestSessionHost host_;
    QWidget* window_ = nullptr;
};

void TestTransport::initTestCase() {
    // The gateway is given the address of a member, which lives as long as the test object does.
    core::RegisterSessionHost(&host_);
    window_ = new QWidget;
    window_->setObjectName("TFMain");
    window_->resize(800, 600);
    // The window has to be shown, because a child such as the progress panel counts as visible
    // only while its window is.
    window_->show();
    host_.window = window_;
}

void TestTransport::init() {
    // Small user data that requestFieldsCarrySessionAndRequest expects to find unchanged in the
    // post. A test that needs a full login replaces it.
    host_.data = core::Json::parse(R"({"Login":"1"})");
    host_.states.clear();
    // The count runs on across calls, so exact expectations such as 1 or 11 hold only when it
    // starts from zero.
    core::ResetProbeCount();
    core::ResetTimeoutsForTest();
    core::SetLocalAnswerHook({});
}

// Runs after a failed test too. That matters for the hook above all: it may hold references to
// locals of a test that has already returned.
void TestTransport::cleanup() {
    core::SetServiceBaseOverride({});
    core::ResetTimeoutsForTest();
    core::SetLocalAnswerHook({});
}

// A reply far larger than the pipe's mark, whose transfer ends while the reader is still busy:
// the rest reaches the reader as it asks for it, never all at once, and arrives whole.
void TestTransport::streamedReplyWaitsForItsReader() {
    QByteArray big;
    // The text runs "0,1,2," and so on, with a number that keeps growing, so a piece that is lost,
    // repeated or out of place shows up in the final comparison.
    for (int i = 0; big.size() < 12 * 1024 * 1024; ++i)
        big += QByteArray::number(i) + ',';
    FakeHttp peer;
    peer.SetHandler(Service(big));
    UseBase(peer.Base());
    core::BodyPipe pipe;
    core::HttpCall* call = core::HttpCall::PostFormStream(core::ServiceEndpoint(), {"a=1"},
                                                          core::PostTimeouts(), &pipe);
    // The callback may run on the reader's thread. invokeMethod with the call as its context then
    // queues Drain() to the thread the call lives in, so the call is not touched from two threads.
    pipe.SetOnDrained([call] { QMetaObject::invokeMethod(call, [call] { call->Drain(); }); });
    std::atomic<size_t> most{0};
    std::string got;
    // The reader fills got and most by reference. The test reads got only after the thread has
    // finished, which is why a plain string is enough.
    std::unique_ptr<QThread> reader(QThread::create([&] {
        QThread::msleep(500); // the transfer ends meanwhile
        for (;;) {
            // Measured before each pull, when the queue is at its fullest from the reader's point
            // of view.
            most = std::max<size_t>(most, pipe.Queued());
            const std::string piece = pipe.Pull();
            // An empty piece is the end of the stream, not a pause.
            if (piece.empty())
                break;
            got += piece;
            QThread::usleep(200);
        }
    }));
    reader->start();
    // The test thread has to keep its events running here, since the transfer and the queued
    // Drain() calls depend on them. A bare wait() would leave the reader waiting for data that
    // never comes.
    core::WaitWithProgress(
        reader.get(), SIGNAL(finished()), [&reader] { return reader->isFinished(); }, false);
    reader->wait();
    QVERIFY(call->IsDone());
    QCOMPARE(call->failure(), core::HttpCall::fkNone);
    QVERIFY(!pipe.Failed());
    QCOMPARE(got.size(), size_t(big.size()));
    QVERIFY(got == big.toStdString());
    // The queue may pass the mark by up to 512 KiB, as a block that has already arrived is still
    // taken in. Without the brake, much of the 12 MiB could pile up while the reader sleeps.
    QVERIFY2(most <= core::BodyPipe::kHighWater + 512 * 1024, std::to_string(most).c_str());
    // Deleted only once the reader is done, because the pipe's callback still holds this pointer.
    delete call;
}

// Only the exact two bytes "ok" mean online. Other case, a blank or a line break makes the service
// count as offline.
void TestTransport::probeBody_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("online");
    QTest::newRow("ok") << QByteArray("ok") << true;
    QTest::newRow("ok and line break") << QByteArray("ok\n") << false;
    QTest::newRow("capitals") << QByteArray("OK") << false;
    QTest::newRow("leading blank") << QByteArray(" ok") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestTransport::probeBody() {
    QFETCH(QByteArray, body);
    QFETCH(bool, online);
    FakeHttp peer;
    peer.SetHandler([body](const FakeRequest&) { return FakeResponse{body}; });
    UseBase(peer.Base());
    QCOMPARE(core::TestConn(), online);
    // One request even for a wrong body: TestConn() does not try again by itself. The repeats
    // belong to CheckServerConn().
    QCOMPARE(peer.Requests().size(), size_t(1));
    QCOMPARE(peer.Requests()[0].method, QByteArray("GET"));
    QCOMPARE(peer.Requests()[0].path, QByteArray("/index.php/ExeToPhpFunction/testconn/"));
}

void TestTransport::probeStopsAtFirstSuccess() {
    FakeHttp peer;
    int n = 0;
    // Third probe answers, and slowly enough that its time is recognisable.
    peer.SetHandler([&n](const FakeRequest&) {
        // Probes 1 and 2 get "busy" and fail. Probe 3 gets "ok" after 150 ms, which ends the
        // series at a count of 3.
        ++n;
        return n < 3 ? FakeResponse{"busy"} : FakeResponse{"ok", 150};
    });
    UseBase(peer.Base());
    QVERIFY(core::CheckServerConn());
    QCOMPARE(core::ProbeCount(), 3);
    // The host hears of the whole series once, not once for each probe.
    QCOMPARE(host_.states.size(), size_t(1));
    QCOMPARE(host_.states[0].first, true);
    // The bound leaves 10 ms of tolerance for timers. The quick first two probes could not have
    // given such a time, so the successful probe's time is in it.
    QVERIFY2(host_.states[0].second >= 140.0, qPrintable(QString::number(host_.states[0].second)));
}

void TestTransport::probeUnreachableMakesElevenProbes() {
    // Nobody listens on this port, so the connections are refused and the probes do not have to
    // run into their limits.
    UseBase(QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort()));
    QVERIFY(!core::CheckServerConn());
    QCOMPARE(core::ProbeCount(), 11);
    // Eleven failed probes still give a single offline report.
    QCOMPARE(host_.states.size(), size_t(1));
    QCOMPARE(host_.states[0].first, false);
    QVERIFY(host_.states[0].second >= 0.0);
}

void TestTransport::quietProbeReportsNothing() {
    FakeHttp peer;
    UseBase(peer.Base());
    // Quiet mode changes what is reported, not what is done: the probe still runs and its result
    // is returned, but the host's state is left alone.
    QVERIFY(core::CheckServerConn(true));
    QVERIFY(host_.states.empty());
}

void TestTransport::silentPeerProbesKeepWindowAlive() {
    // A peer that takes the connection and never answers: each probe ends at its response
    // limit, and the window keeps running its timers meanwhile.
    FakeHttp peer;
    peer.SetHandler([](const FakeRequest&) { return FakeResponse{"ok", 60000}; });
    UseBase(peer.Base());
    // The second pair holds the probe's limits, here 100 ms for the response. Eleven probes then
    // take about 1.1 s, far below the 20 s allowed further down.
    core::SetTimeoutsForTest({2000, 2000}, {2000, 100});
    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&ticks] { ++ticks; });
    ticker.start(10);
    QElapsedTimer t;
    t.start();
    QVERIFY(!core::CheckServerConn());
    QCOMPARE(core::ProbeCount(), 11);
    QVERIFY(t.elapsed() < 20000);
    // With a tick every 10 ms, about a hundred are possible. More than 11 shows that the timer
    // also fires within the probes and not just once between one and the next.
    QVERIFY(ticks > 11);
    QCOMPARE(host_.states.size(), size_t(1));
    QVERIFY(!host_.states[0].first);
    QVERIFY(host_.states[0].second >= 90.0); // the last probe's own time
}

void TestTransport::postFailureTexts_data() {
    QTest::addColumn<int>("kind"); // 0 refused, 1 reply too slow, 2 peer hangs up after sending
    QTest::addColumn<QString>("text");
    QTest::newRow("cannot connect") << 0 << kSendFail;
    QTest::newRow("reply too slow") << 1 << kRecvFail;
}

// Both rows use the same peer, which answers after 5 s. For kind 0 the address leads to a closed
// port instead, and the peer is not asked.
void TestTransport::postFailureTexts() {
    QFETCH(int, kind);
    QFETCH(QString, text);
    FakeHttp peer;
    peer.SetHandler([](const FakeRequest&) { return FakeResponse{"late", 5000}; });
    const QString url =
        kind == 0 ? QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedPort()) : peer.Base() + "/x";
    // The reply limit of 300 ms lies well under the peer's 5000 ms, so the slow row must end by
    // the limit.
    core::SetTimeoutsForTest({2000, 300}, {2000, 300});
    // Created before the post, so that the message shown during it is recorded and can be
    // compared.
    MessageRecorder rec;
    QElapsedTimer t;
    t.start();
    const std::string body = core::HttpPost(url, {"userdata=AB", "data=CD"});
    QVERIFY(body.empty());
    QCOMPARE(rec.Texts(), QStringList{text});
    QVERIFY(t.elapsed() < 4000); // the shortened limit bound it, not the peer
}

// A reply with status 503 is still a reply. HttpPost() hands its body to the caller and shows no
// message, unlike a refused or late connection.
void TestTransport::httpErrorStatusStillHandsOverBody() {
    FakeHttp peer;
    peer.SetHandler([](const FakeRequest&) { return FakeResponse{"busy", 0, 503}; });
    MessageRecorder rec;
    QCOMPARE(core::HttpPost(peer.Base() + "/x", {"a=1"}), std::string("busy"));
    QVERIFY(rec.messages.empty());
}

void TestTransport::callServiceOffline() {
    UseBase(QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort()));
    MessageRecorder rec;
    // A value the service would not send. Finding it unchanged afterwards shows that a failed call
    // leaves the caller's result alone.
    std::string result = "keep";
    QVERIFY(!core::CallService("Order_model/GetOdreTtlDataE", "{}", result, false, false));
    QCOMPARE(result, std::string("keep"));
    // The offline text appears although both flags are false; they do not silence it.
    QCOMPARE(rec.Texts(), QStringList{kOffline});
    // No owner is passed in, so the message falls back to the session host's window.
    QCOMPARE(rec.messages[0].owner, window_);
    QCOMPARE(core::ProbeCount(), 11);
    QCOMPARE(host_.states.size(), size_t(1));
    QCOMPARE(host_.states[0].first, false);
}

void TestTransport::requestFieldsCarrySessionAndRequest() {
    FakeHttp peer;
    peer.SetHandler(Service(R"({"val":"done","state":1})"));
    UseBase(peer.Base());
    std::string result;
    // '&', '=' and '+' have a meaning in a form body, and the name is not ASCII. Coded as hex
    // digits, the arguments come through without disturbing the fields.
    const std::string args = R"({"ID":12,"名称":"a&b=c+d"})";
    QVERIFY(core::CallService("Order_model/GetOdreTtlDataE", args, result));
    QCOMPARE(result, std::string("done"));
    // One successful probe goes ahead of the post.
    QCOMPARE(peer.CountPath("testconn"), 1);
    const FakeRequest& post = peer.Requests().back();
    QCOMPARE(post.method, QByteArray("POST"));
    QCOMPARE(post.path, QByteArray("/index.php/ExeToPhpFunction/executeData"));
    const auto fields = post.Fields();
    QCOMPARE(fields.size(), size_t(2));
    const QString user = fields.at("userdata");
    const QString data = fields.at("data");
    QVERIFY(QRegularExpression("^[0-9A-F]+$").match(user).hasMatch());
    QVERIFY(QRegularExpression("^[0-9A-F]+$").match(data).hasMatch());
    QCOMPARE(Unscramble(user), std::string(R"({"Login":"1"})"));
    const auto request = wire::ParseLenient(Unscramble(data));
    QVERIFY(request.ok);
    QCOMPARE(request.value["QryType"].get<std::string>(),
             std::string("Order_model/GetOdreTtlDataE"));
    // The arguments travel as a string inside the request and not as a nested object, so they
    // arrive byte for byte as the caller wrote them.
    QCOMPARE(request.value["QryData"].get<std::string>(), args);
}

void TestTransport::userDataFromLoggedInSession() {
    // Holds more than may be sent: US_JS, MESSTip and exe are there to show that they are left
    // out.
    host_.data = core::Json::parse(
        R"({"S":{"US_Name":"张三","US_PASS":"0A0B","US_JS":"x","MESSTip":"0"},"M":{"US_ID":1001,"exe":114}})");
    const auto user = wire::ParseLenient(core::BuildUserData());
    QVERIFY(user.ok);
    const auto& v = user.value;
    QCOMPARE(v.size(), size_t(2));
    // Two entries kept from the session, US_Name and US_PASS, plus the added LocalIp and LocalName
    // make four.
    QCOMPARE(v["S"].size(), size_t(4));
    QCOMPARE(v["S"]["US_Name"].get<std::string>(), std::string("张三"));
    QCOMPARE(v["S"]["US_PASS"].get<std::string>(), std::string("0A0B"));
    QVERIFY(v["S"].contains("LocalIp") && v["S"].contains("LocalName"));
    QCOMPARE(v["M"].size(), size_t(1));
    // dump() would give quotes around a string, so this also shows that the id stays a number.
    QCOMPARE(v["M"]["US_ID"].dump(), std::string("1001"));
}

void TestTransport::callServiceData() {
    FakeHttp peer;
    QByteArray reply;
    // reply is captured by reference, so each new assignment below changes what the same peer
    // answers next.
    peer.SetHandler([&reply](const FakeRequest& r) {
        return r.path.contains("testconn") ? FakeResponse{"ok"} : FakeResponse{reply};
    });
    UseBase(peer.Base());
    MessageRecorder rec;
    core::Json data;
    reply = R"({"val":[{"id":1}],"state":1})";
    QVERIFY(core::CallServiceData("m/a", "", data));
    // A bare array is wrapped under "Data", so callers get an object to work with.
    QCOMPARE(data.dump(), std::string(R"({"Data":[{"id":1}]})"));
    // The service reports success here and in the next case, but an empty value and a JSON text
    // that breaks off give no data, so the call fails.
    reply = R"({"val":"","state":1})";
    QVERIFY(!core::CallServiceData("m/a", "", data));
    reply = R"({"val":"[1,","state":1})";
    QVERIFY(!core::CallServiceData("m/a", "", data));
}

void TestTransport::transportFailureGivesNetworkError() {
    // The probe answers, the post does not come back in time.
    FakeHttp peer;
    peer.SetHandler(Service(R"({"val":"x","state":1})", 5000));
    UseBase(peer.Base());
    // The first pair holds the limits for posts, the second those for probes. Only the post is cut
    // short, at 300 ms against a reply after 5000 ms, so the call gets past the probe and fails
    // afterwards.
    core::SetTimeoutsForTest({2000, 300}, {2000, 2000});
    MessageRecorder rec;
    std::string result = "keep";
    QVERIFY(!core::CallService("m/a", "", result, true, false));
    QCOMPARE(result, std::string("keep"));
    // The order matters: the transport speaks first, then the gateway adds its own text because
    // the fourth argument asks for it.
    QCOMPARE(rec.Texts(), (QStringList{kRecvFail, QStringLiteral("网络出错，请稍后重试！")}));
    rec.messages.clear();
    QVERIFY(!core::CallService("m/a", "", result, false, false));
    QCOMPARE(rec.Texts(), QStringList{kRecvFail}); // the gateway's own text stays quiet
}

void TestTransport::waitBlocksInputButKeepsPaintingAndTimers() {
    FakeHttp peer;
    // 600 ms leaves room for many ticks of 20 ms while the post is waiting.
    peer.SetHandler(Service(R"({"val":"slow","state":1})", 600));
    UseBase(peer.Base());

    QPushButton* button = new QPushButton("保存", window_);
    button->setGeometry(10, 10, 80, 30);
    button->show();
    int clicks = 0;
    connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });

    int ticks = 0;
    bool panelSeen = false;
    bool clickedDuringWait = false;
    // -1 stands for no angle seen yet. The first tick that finds the panel turning stores its
    // angle and later ticks compare with it.
    int angleAtFirst = -1;
    bool angleMoved = false;
    QTimer ticker;
    // Runs inside the waiting loop of CallService(). That it runs at all shows that timers go on
    // while input is blocked.
    connect(&ticker, &QTimer::timeout, this, [&] {
        ++ticks;
        // Looked up on each tick, since the panel may not exist before the wait first shows it.
        auto* panel = window_->findChild<core::TFProgress*>("TFProgress");
        if (panel && panel->isVisible() && panel->IsTurning()) {
            panelSeen = true;
            if (angleAtFirst < 0)
                angleAtFirst = panel->Angle();
            else if (panel->Angle() != angleAtFirst)
                angleMoved = true;
            // The panel sits over the owner's centre.
            QCOMPARE(panel->geometry().center(), window_->rect().center());
            if (!clickedDuringWait) {
                // A second click on "save" while the first save waits.
                clickedDuringWait = true;
                // Mouse and keyboard are both tried, as the space key would press the button too.
                // Neither may raise clicks while the call waits.
                QTest::mouseClick(button, Qt::LeftButton);
                QTest::keyClick(button, Qt::Key_Space);
            }
        }
    });
    ticker.start(20);

    std::string result;
    QVERIFY(core::CallService("m/save", "{}", result, false, true));
    // Stopped before the checks, so that no later tick alters the values or clicks again.
    ticker.stop();
    QCOMPARE(result, std::string("slow"));
    QVERIFY(clickedDuringWait);
    QCOMPARE(clicks, 0);
    QVERIFY(ticks > 2);
    QVERIFY(panelSeen);
    QVERIFY(angleMoved);
    // The block has to end with the wait, or the whole program would stay deaf to input.
    QVERIFY(!core::InputBlock::Active());
    auto* panel = window_->findChild<core::TFProgress*>("TFProgress");
    // The panel may be kept for the next call, so it is enough that it is hidden.
    QVERIFY(!panel || !panel->isVisible());

    // Input works again after the call.
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
    // The window is shared by all tests, so the button is taken out of it again.
    delete button;
}

void TestTransport::waitWithoutProgressShowsNoPanel() {
    FakeHttp peer;
    peer.SetHandler(Service(R"({"val":"","state":1})", 300));
    UseBase(peer.Base());
    bool panelSeen = false;
    bool blocked = false;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        // Both flags stay set once they are true, so a state that lasts for a single tick still
        // counts.
        blocked = blocked || core::InputBlock::Active();
        for (auto* p : window_->findChildren<core::TFProgress*>())
            panelSeen = panelSeen || p->isVisible();
    });
    ticker.start(20);
    std::string result;
    QVERIFY(core::CallService("m/a", "", result, false, false));
    QVERIFY(!panelSeen);
    // Leaving out the panel does not leave out the block: input is held back during a silent wait
    // as well.
    QVERIFY(blocked);
}

void TestTransport::nestedCallsComplete() {
    FakeHttp peer;
    peer.SetHandler([](const FakeRequest& r) {
        if (r.path.contains("testconn"))
            return FakeResponse{"ok"};
        // Both calls post to the same address, so the handler has to decode the request to tell
        // them apart.
        const auto req = wire::ParseLenient(Unscramble(r.Fields()["data"]));
        const std::string op = req.value["QryType"].get<std::string>();
        if (op == "m/outer")
            return FakeResponse{R"({"val":"outer","state":1})", 600};
        return FakeResponse{R"({"val":"inner","state":1})"};
    });
    UseBase(peer.Base());
    std::string inner;
    bool innerOk = false;
    bool innerDoneFirst = false;
    std::string outer;
    // Fires at 100 ms, while the outer call still waits for its 600 ms reply, so the inner call
    // runs its own wait within the outer one.
    QTimer::singleShot(100, this, [&] {
        innerOk = core::CallService("m/inner", "", inner, false, true);
        // outer is filled when its call ends. Still empty here, it shows that the inner call came
        // back first.
        innerDoneFirst = outer.empty();
    });
    QVERIFY(core::CallService("m/outer", "", outer, false, true));
    QCOMPARE(outer, std::string("outer"));
    QVERIFY(innerOk);
    QVERIFY(innerDoneFirst);
    QCOMPARE(inner, std::string("inner"));
    // Checked after both waits: the end of the inner one must not leave the block standing, nor
    // may the outer one forget to lift it.
    QVERIFY(!core::InputBlock::Active());
}

void TestTransport::modalMessageDuringWaitStillGetsInput() {
    // A nested call's failure message (a modal box) must stay answerable under the outer wait.
    FakeHttp peer;
    peer.SetHandler(Service(R"({"val":"","state":1})", 500));
    UseBase(peer.Base());
    core::SetInfoMessageHandler([](QWidget* owner, const QString& text) {
        QDialog box(owner);
        auto* ok = new QPushButton("确定", &box);
        connect(ok, &QPushButton::clicked, &box, &QDialog::accept);
        // The click comes about 150 ms into the test, well before the outer reply at 500 ms, so
        // the box is answered while the outer wait is still on.
        QTimer::singleShot(50, &box, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
        // If the block swallowed the click, exec() would not return. This ends it as rejected
        // after 3 s, and the test fails instead of hanging.
        QTimer::singleShot(3000, &box, &QDialog::reject);
        QCOMPARE(box.exec(), int(QDialog::Accepted));
    });
    QTimer::singleShot(100, this, [] { core::ShowInfoMess(nullptr, "嵌套"); });
    std::string result;
    QVERIFY(core::CallService("m/a", "", result, false, true));
    // cleanup() does not reset this handler, so the test does it itself.
    core::SetInfoMessageHandler({});
}

void TestTransport::localAnswerComesFirst() {
    FakeHttp peer;
    peer.SetHandler(Service(R"({"val":"remote","state":1})"));
    UseBase(peer.Base());
    MessageRecorder rec;
    std::string seen;
    // The hook sees the request as plain JSON. Returning false passes it on to the service;
    // returning true settles it, with success as the outcome of the call.
    core::SetLocalAnswerHook([&seen](const std::string& req, std::string& result, bool& success) {
        seen = req;
        const auto r = wire::ParseLenient(req);
        if (r.value["QryType"].get<std::string>() != "UpdateOrderPrice")
            return false;
        result = "local";
        success = true;
        return true;
    });
    std::string result;
    QVERIFY(core::CallService("UpdateOrderPrice", "", result, false, false));
    QCOMPARE(result, std::string("local"));
    // A local answer needs no service: neither a probe nor a post is made, so it also works
    // offline.
    QCOMPARE(core::ProbeCount(), 0);
    QVERIFY(peer.Requests().empty());
    QVERIFY(rec.messages.empty());
    QVERIFY(wire::ParseLenient(seen).value["QryType"] == "UpdateOrderPrice");

    // A declined request goes on to the service.
    QVERIFY(core::CallService("m/other", "", result, false, false));
    QCOMPARE(result, std::string("remote"));
    QCOMPARE(core::ProbeCount(), 1);

    // A local answer that throws is a failed call.
    core::SetLocalAnswerHook([](const std::string&, std::string&, bool&) -> bool {
        throw std::runtime_error("db locked");
    });
    // The exception stops at the gateway, and the caller sees an ordinary false.
    QVERIFY(!core::CallService("m/other", "", result, false, false));
}

void TestTransport::asyncCallDeliversReply() {
    FakeHttp peer;
    peer.SetHandler(Service(R"({"val":"No001","state":1})", 100));
    UseBase(peer.Base());
    int calls = 0;
    std::string got;
    bool state = false;
    // The return value is false although the request goes out well. The outcome comes through the
    // callback alone.
    QVERIFY(
        !core::CallServiceAsync("Order_model/getNewNo", "{}", [&](const std::string& d, bool s) {
            ++calls;
            got = d;
            state = s;
        }));
    QCOMPARE(calls, 0); // never before the caller has returned
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
    QVERIFY(state);
    std::string val;
    // The callback receives the reply as the service sent it. ParseReply() is still needed to get
    // the value out of its envelope.
    QVERIFY(core::ParseReply(nullptr, got, val, false));
    QCOMPARE(val, std::string("No001"));
    QCOMPARE(host_.states.size(), size_t(1));
}

void TestTransport::asyncCallOfflineNeverCallsBack() {
    UseBase(QStringLiteral("http://127.0.0.1:%1").arg(ClosedPort()));
    MessageRecorder rec;
    int calls = 0;
    // A caller must not count on the callback: offline, nothing is posted, nothing is called and
    // no message is shown. The host's state is the only sign.
    QVERIFY(!core::CallServiceAsync("m/a", "", [&](const std::string&, bool) { ++calls; }));
    // Time with events running, in which a late callback would have shown itself.
    QTest::qWait(300);
    QCOMPARE(calls, 0);
    QVERIFY(rec.messages.empty());
    QCOMPARE(core::ProbeCount(), 11);
    QCOMPARE(host_.states.size(), size_t(1));
    QCOMPARE(host_.states[0].first, false);
}

void TestTransport::asyncCallSkipsLocalAnswers() {
    FakeHttp peer;
    peer.SetHandler(Service(R"({"val":"remote","state":1})"));
    UseBase(peer.Base());
    bool asked = false;
    // Would claim any request if it were asked, so a real reply from the peer proves that it was
    // passed by.
    core::SetLocalAnswerHook([&asked](const std::string&, std::string&, bool&) {
        asked = true;
        return true;
    });
    std::string got;
    core::CallServiceAsync("UpdateOrderPrice", "", [&](const std::string& d, bool) { got = d; });
    QTRY_VERIFY_WITH_TIMEOUT(!got.empty(), 5000);
    QVERIFY(!asked);
}

void TestTransport::asyncCallDroppedWithItsContext() {
    FakeHttp peer;
    peer.SetHandler(Service(R"({"val":"x","state":1})", 200));
    UseBase(peer.Base());
    auto* context = new QObject;
    int calls = 0;
    core::CallServiceAsync(
        "m/a", "", [&](const std::string&, bool) { ++calls; }, context);
    // The context goes while the reply is still 200 ms away. Waiting 600 ms gives the reply time
    // to arrive and find nobody to call.
    delete context;
    QTest::qWait(600);
    QCOMPARE(calls, 0);
}

void TestTransport::postJsonAsyncEnvelopes() {
    FakeHttp peer;
    // Sends the request body back in brackets, so the reply itself shows which form was posted.
    peer.SetHandler([](const FakeRequest& r) { return FakeResponse{"[" + r.body + "]"}; });
    int calls = 0;
    std::string got = "none";
    auto onDone = [&](const std::string& d, bool) {
        ++calls;
        got = d;
    };
    // Empty, blank and unreadable input is dropped before anything is sent, and the callback stays
    // silent too.
    core::PostJsonAsync(peer.Base() + "/x", "", onDone);
    core::PostJsonAsync(peer.Base() + "/x", "  ", onDone);
    core::PostJsonAsync(peer.Base() + "/x", "{not json", onDone);
    QTest::qWait(200);
    QCOMPARE(calls, 0);
    QVERIFY(peer.Requests().empty());

    core::PostJsonAsync(peer.Base() + "/x", "{}", onDone);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 1, 5000);
    QCOMPARE(got, std::string("[]")); // an empty form
    QCOMPARE(peer.Requests().size(), size_t(1));

    // The keys have no quotes, which strict JSON forbids, yet the text is accepted and each member
    // becomes a form field.
    core::PostJsonAsync(peer.Base() + "/x", "{userdata:\"0A\", data:\"0B\"}", onDone);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 2, 5000);
    const auto fields = peer.Requests().back().Fields();
    QCOMPARE(fields.at("userdata"), QString("0A"));
    QCOMPARE(fields.at("data"), QString("0B"));

    // A failed post still calls back, with an empty reply after the transport's message.
    MessageRecorder rec;
    core::PostJsonAsync(QStringLiteral("http://127.0.0.1:%1/x").arg(ClosedPort()), "{}", onDone);
    QTRY_COMPARE_WITH_TIMEOUT(calls, 3, 5000);
    // got held the previous reply, so the empty string shows that the callback really delivered
    // one.
    QCOMPARE(got, std::string());
    QCOMPARE(rec.Texts(), QStringList{kSendFail});
}

void TestTransport::runWithProgressHandsDataOver() {
    std::string got;
    bool blocked = false;
    // The work runs before RunWithProgress() returns, so it may capture locals by reference. Input
    // is blocked while it runs, as in a wait for the network.
    QVERIFY(core::RunWithProgress("rows", [&](const std::string& d) {
        got = d;
        blocked = core::InputBlock::Active();
    }));
    QCOMPARE(got, std::string("rows"));
    QVERIFY(blocked);
}

void TestTransport::sharedProgressShowsInOwner() {
    core::ShowProgressCentered();
    core::TFProgress* p = core::SharedProgress();
    // The session host's window takes the panel as long as no login dialog is set.
    QCOMPARE(p->parentWidget(), window_);
    QVERIFY(p->isVisible());
    QVERIFY(p->IsTurning());
    QCOMPARE(p->size(), QSize(160, 160));
    QCOMPARE(p->geometry().center(), window_->rect().center());
    // The panel must not take the focus from the field the user was typing in.
    QVERIFY(!p->hasFocus());
    // Moves into the login dialog while one exists.
    QWidget login;
    login.resize(400, 300);
    login.show();
    core::SetLoginDialog(&login);
    core::ShowProgressCentered();
    // The same panel object moves to the new parent; p stays valid and no second panel is made.
    QCOMPARE(p->parentWidget(), &login);
    core::HideProgress();
    QVERIFY(!p->isVisible());
    QVERIFY(!p->IsTurning());
    core::SetLoginDialog(nullptr);
    // The panel is now a child of login, and Qt deletes children with their parent. Moving it back
    // keeps the shared panel alive when login is destroyed at the end of this function.
    p->SetOwner(window_); // before the login dialog goes away
}

QTEST_MAIN(TestTransport)
#include "tst_transport.moc"
