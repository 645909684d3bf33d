// The reply check: success, the value handed back, which messages show, and MESSTip.
#include "GatewayTestHost.h"
#include "core/gateway/UDataServer.h"

#include <QApplication>
#include <QtTest>

// Runs ParseReply on literal replies, with no service involved. Only the session host is
// registered, because the MESSTip tests read the result from it.
class TestParseReply : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { core::RegisterSessionHost(&host_); }
    void cleanupTestCase() { core::RegisterSessionHost(nullptr); }

    void replies_data();
    void replies();
    void messTipGoesIntoSession();
    void messTipNeverAddsAKey();
    void messageGoesOverTheGivenOwner();

private:
    TestSessionHost host_;
};

// Each row gives a reply and the showMsg flag, then the expected return value, the text handed
// back and the messages shown.
void TestParseReply::replies_data() {
    QTest::addColumn<QString>("reply");
    QTest::addColumn<bool>("showMsg");
    QTest::addColumn<bool>("expected");
    QTest::addColumn<QString>("val");
    QTest::addColumn<QStringList>("messages");

    // Must equal the text that out starts with in replies(). A row expecting it says that
    // ParseReply leaves val untouched.
    const QString keep = QStringLiteral("<unchanged>");
    const QString netErr = QStringLiteral("网络出错，请稍后重试！");

    // This row and the next use the same reply, so the message can only depend on showMsg.
    QTest::newRow("state 1, mess hidden")
        << R"({"val":"7","state":1,"mess":"保存成功"})" << false << true << "7" << QStringList{};
    QTest::newRow("state 1, mess shown") << R"({"val":"7","state":1,"mess":"保存成功"})" << true
                                         << true << "7" << QStringList{"保存成功"};
    // A failure shows its message even with showMsg false, and val is handed over all the same.
    QTest::newRow("state 0 shows mess anyway, val still set")
        << R"({"val":"x","state":0,"mess":"单号重复"})" << false << false << "x"
        << QStringList{"单号重复"};
    // Success is not tied to the number 1: the text "2" passes too, while 0, -1, a missing state
    // and a word all fail in the rows below.
    QTest::newRow("state as text 2")
        << R"({"val":"a","state":"2"})" << false << true << "a" << QStringList{};
    QTest::newRow("state as text 0")
        << R"({"val":"a","state":"0"})" << false << false << "a" << QStringList{};
    QTest::newRow("state -1") << R"({"val":"a","state":-1})" << false << false << "a"
                              << QStringList{};
    // showMsg is on, yet without a mess there is nothing to show, not even the network error.
    QTest::newRow("state missing") << R"({"val":"a"})" << true << false << "a" << QStringList{};
    QTest::newRow("state not numeric")
        << R"({"val":"a","state":"yes"})" << false << false << "a" << QStringList{};
    QTest::newRow("empty mess shows nothing on failure")
        << R"({"val":"","state":0,"mess":""})" << true << false << "" << QStringList{};
    QTest::newRow("val missing gives empty text")
        << R"({"state":1})" << false << true << "" << QStringList{};
    // Objects and arrays come back as compact JSON with Chinese characters kept as they are, so a
    // caller can parse val again.
    QTest::newRow("val object as JSON text") << R"({"val":{"a":1,"b":"中"},"state":1})" << false
                                             << true << R"({"a":1,"b":"中"})" << QStringList{};
    QTest::newRow("val array as JSON text") << R"({"val":[{"id":1},{"id":2}],"state":1})" << false
                                            << true << R"([{"id":1},{"id":2}])" << QStringList{};
    QTest::newRow("val number as text")
        << R"({"val":12,"state":1})" << false << true << "12" << QStringList{};
    QTest::newRow("val null as empty text")
        << R"({"val":null,"state":1})" << false << true << "" << QStringList{};
    // In a raw string the backslashes reach the parser, so this row tests the decoding of JSON
    // escapes.
    QTest::newRow("escaped service text")
        << R"({"val":"\u5546\u54c1","state":1,"mess":"\u6210\u529f"})" << true << true << "商品"
        << QStringList{"成功"};
    // The message must display literally, so "<" arrives as "&lt;" and "&" as "&amp;".
    QTest::newRow("service text is escaped, not markup")
        << R"({"val":"","state":0,"mess":"数量<0，请检查 & <B>"})" << false << false << ""
        << QStringList{"数量&lt;0，请检查 &amp; &lt;B&gt;"};
    // From here on the reply is not valid JSON: val stays untouched, the call fails, and the
    // network error appears only when showMsg is set.
    QTest::newRow("empty reply, quiet") << "" << false << false << keep << QStringList{};
    QTest::newRow("empty reply, shown") << "" << true << false << keep << QStringList{netErr};
    QTest::newRow("not JSON, shown")
        << "<html>502</html>" << true << false << keep << QStringList{netErr};
    QTest::newRow("truncated JSON, quiet")
        << R"({"val":"a","sta)" << false << false << keep << QStringList{};
}

void TestParseReply::replies() {
    QFETCH(QString, reply);
    QFETCH(bool, showMsg);
    QFETCH(bool, expected);
    QFETCH(QString, val);
    QFETCH(QStringList, messages);

    // Created for each row, so messages from an earlier row cannot leak into the comparison.
    MessageRecorder rec;
    std::string out = "<unchanged>";
    const bool ok = core::ParseReply(nullptr, reply.toStdString(), out, showMsg);
    QCOMPARE(ok, expected);
    QCOMPARE(QString::fromStdString(out), val);
    QCOMPARE(rec.Texts(), messages);
}

void TestParseReply::messTipGoesIntoSession() {
    // MESSTip has to be present at the start, as the test host changes existing keys only.
    host_.data = core::Json::parse(R"({"S":{"US_Name":"a","MESSTip":"0"},"M":{}})");
    MessageRecorder rec;
    std::string val;
    QVERIFY(core::ParseReply(nullptr, R"({"val":"","state":1,"MESSTip":5})", val, false));
    // The reply carried the number 5, and the session hands it back as text.
    QCOMPARE(host_.GetUserDataStr("S", "MESSTip"), std::string("5"));
    // Written on a failed call too.
    QVERIFY(!core::ParseReply(nullptr, R"({"state":0,"MESSTip":"新消息"})", val, false));
    QCOMPARE(host_.GetUserDataStr("S", "MESSTip"), std::string("新消息"));
    // A reply without the key leaves it alone.
    QVERIFY(core::ParseReply(nullptr, R"({"state":1})", val, false));
    QCOMPARE(host_.GetUserDataStr("S", "MESSTip"), std::string("新消息"));
}

void TestParseReply::messTipNeverAddsAKey() {
    host_.data = core::Json::parse(R"({"Login":"1"})");
    std::string val;
    QVERIFY(core::ParseReply(nullptr, R"({"state":1,"MESSTip":3})", val, false));
    // The whole session is compared as text, so an added section or key would show up anywhere in
    // it.
    QCOMPARE(host_.data.dump(), std::string(R"({"Login":"1"})"));
}

// The other tests pass a null owner; here the widget given to ParseReply must reach the message
// handler unchanged.
void TestParseReply::messageGoesOverTheGivenOwner() {
    QWidget owner;
    MessageRecorder rec;
    std::string val;
    QVERIFY(!core::ParseReply(&owner, R"({"state":0,"mess":"无权限"})", val, false));
    QCOMPARE(rec.messages.size(), size_t(1));
    QCOMPARE(rec.messages[0].owner, &owner);
}

QTEST_MAIN(TestParseReply)
#include "tst_parsereply.moc"
