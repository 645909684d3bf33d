// The operation endpoint: decoding, dispatch, the user check and the user list.
#include "common/ServiceProcess.h"
#include "wire/Envelope.h"
#include "wire/Scrambler.h"

#include <QtTest>

using wire::Json;

namespace {

// Goes through std::string because the wire helpers take their input in that type.
wire::ReplyFacts Facts(const QByteArray& reply) {
    return wire::ReadReply(reply.toStdString());
}

// Replies are UTF-8 text with no escaped characters beyond what JSON requires.
bool IsPlainUtf8(const QByteArray& text) {
    QStringDecoder utf8(QStringConverter::Utf8);
    // decode() hands back a lazy proxy, and turning it into a QString is what runs the decoder.
    // The error state read on the next line is therefore only set once this conversion has
    // happened, so the variable has to stay although its text is not read.
    const QString decoded = utf8.decode(text);
    return !utf8.hasError() && !text.contains("\\u");
}

// One character from U+4E00 to U+9FFF is enough. The loop walks UTF-16 units, so a character
// beyond U+FFFF, such as 𠀀, arrives as two surrogates and does not count.
bool HasChinese(const std::string& s) {
    const QString q = QString::fromStdString(s);
    for (QChar c : q)
        if (c.unicode() >= 0x4E00 && c.unicode() <= 0x9FFF)
            return true;
    return false;
}

const char* kMobile = "13800138000";

} // namespace

// One service process serves the slots of this class, and Qt Test runs them in the order they are
// declared. The accounts and users come from initTestCase, so a slot that added a user to the
// first account before userListOfAccount would break its row count.
class TestServiceRequests : public QObject {
    Q_OBJECT

    ServiceProcess svc;
    // Id returned by addAccount. It comes back as UserCode in the user list and is needed to build
    // a logged-in user part.
    qint64 account = 0;

private slots:
    // The data is stored before the service starts, so addAccount and addUser do not need a
    // running service. They return the new id, or 0 when they refuse.
    void initTestCase() {
        account = svc.addAccount(kMobile, "测试商行", "管理员", "a#1");
        QVERIFY(account > 0);
        QVERIFY(svc.addUser(kMobile, "张三", "zs-pass") > 0);
        // 𠀀 lies outside the basic plane: four bytes in UTF-8 and a surrogate pair in UTF-16. It
        // shows up any step that handles only three-byte characters.
        QVERIFY(svc.addUser(kMobile, "李四𠀀", "中文密码") > 0);
        // A second account whose users must not show up in the first one's list.
        QVERIFY(svc.addAccount("13900139000", "别家", "王五", "x") > 0);
        QVERIFY2(svc.start(), qPrintable(svc.error()));
    }

    void probeAnswersOk() {
        int status = 0;
        QCOMPARE(svc.get("/index.php/ExeToPhpFunction/testconn/", {}, &status), QByteArray("ok"));
        QCOMPARE(status, 200);
    }

    void userListOfAccount() {
        const QByteArray reply = svc.call("userperm_model/getPhCodeToUserList", kMobile);
        QVERIFY(IsPlainUtf8(reply));
        const auto f = Facts(reply);
        QVERIFY(f.parsed);
        QCOMPARE(f.state, 1);
        // The list is taken from the reply as text and parsed in a second step, which is why ok is
        // checked again here.
        const auto rows = wire::ParseLenient(f.valText);
        QVERIFY(rows.ok);
        QVERIFY(rows.value.is_array());
        // Three rows: the main user created together with the account, plus the two added users.
        QCOMPARE(rows.value.size(), size_t(3));
        QStringList names;
        for (const Json& r : rows.value) {
            names << QString::fromStdString(r["US_Name"].get<std::string>());
            QCOMPARE(r["UserCode"].get<std::string>(), std::to_string(account));
            // Only a login hands out a login answer.
            QCOMPARE(r["US_Data"].get<std::string>(), std::string());
        }
        // The order counts too: main user first, then the others in the order they were added.
        QCOMPARE(names, (QStringList{"管理员", "张三", "李四𠀀"}));
    }

    void operationNameIsCaseInsensitive() {
        const auto f = Facts(svc.call("USERPERM_MODEL/GETPHCODETOUSERLIST", kMobile));
        QCOMPARE(f.state, 1);
    }

    // This number has no account. The refusal must still be a well-formed reply with a message,
    // not an empty body.
    void userListOfUnknownAccountFails() {
        const auto f = Facts(svc.call("userperm_model/getPhCodeToUserList", "13000000000"));
        QVERIFY(f.parsed);
        QCOMPARE(f.state, 0);
        QVERIFY(HasChinese(f.mess));
    }

    void malformedRequests_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("contentType");
        // Valid parts coded with 731, the key the service accepts when none is set. Most rows pair
        // one of them with a single broken part, so that the failure has one cause.
        const std::string goodUser = wire::XorHexCodeUtf8(R"({"Login":"1"})", "731", true);
        const std::string goodData = wire::XorHexCodeUtf8(
            wire::BuildServiceRequest("userperm_model/getPhCodeToUserList", kMobile), "731", true);
        auto form = [](const std::string& u, const std::string& d) {
            return QByteArray::fromStdString(wire::EncodeForm({{"userdata", u}, {"data", d}}));
        };
        const QByteArray formType = "application/x-www-form-urlencoded";
        QTest::newRow("empty body") << QByteArray() << formType;
        QTest::newRow("no data field")
            << QByteArray::fromStdString(wire::EncodeForm({{"userdata", goodUser}})) << formType;
        QTest::newRow("not a form")
            << QByteArray(R"({"userdata":"00", "data":"00"})") << QByteArray("application/json");
        // %G1 has a character that is no hex digit, and the last % has no digits after it.
        QTest::newRow("bad percent escape") << QByteArray("userdata=%G1&data=%") << formType;
        // The four bad characters stand before an otherwise valid part, so a decoder that merely
        // skipped them would let the request through.
        QTest::newRow("bad hex") << form("ZZZZ" + goodUser, goodData) << formType;
        // Three digits leave the second byte half finished.
        QTest::newRow("odd hex only") << form("123", goodData) << formType;
        QTest::newRow("data not json")
            << form(goodUser, wire::XorHexCodeUtf8("not json at all {", "731", true)) << formType;
        QTest::newRow("no QryType")
            << form(goodUser, wire::XorHexCodeUtf8(R"({"QryData":"x"})", "731", true)) << formType;
        // Both parts are well formed but coded with 999, so decoding them with 731 does not give
        // back the JSON.
        QTest::newRow("wrong key")
            << form(wire::XorHexCodeUtf8(R"({"Login":"1"})", "999", true),
                    wire::XorHexCodeUtf8(wire::BuildServiceRequest("a/b", ""), "999", true))
            << formType;
        // Decoding succeeds here. The request fails only because no operation has this name.
        QTest::newRow("unknown op")
            << form(goodUser, wire::XorHexCodeUtf8(
                                  wire::BuildServiceRequest("nomodel/nomethod", "{}"), "731", true))
            << formType;
    }

    void malformedRequests() {
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, contentType);
        int status = 0;
        const QByteArray reply = svc.post(body, contentType, &status);
        // A refused request is still HTTP 200; the failure is told by state 0 and the message in
        // the body.
        QCOMPARE(status, 200);
        QVERIFY(IsPlainUtf8(reply));
        const auto f = Facts(reply);
        QVERIFY2(f.parsed, reply.constData());
        QCOMPARE(f.state, 0);
        QVERIFY2(HasChinese(f.mess), reply.constData());
        // The service is still there.
        QCOMPARE(svc.get("/index.php/ExeToPhpFunction/testconn/"), QByteArray("ok"));
    }

    // The client sends its form as text/html; a large url-encoded body must not be cut off.
    void formReadWhateverContentType_data() {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("padding");
        QTest::newRow("text/html") << QByteArray("text/html") << 0;
        QTest::newRow("none") << QByteArray() << 0;
        // The padding is 100000 spaces behind the mobile number, inside the coded data. State 1
        // therefore needs the whole body to arrive and the trailing spaces to be ignored when the
        // account is looked up.
        QTest::newRow("large urlencoded")
            << QByteArray("application/x-www-form-urlencoded") << 100000;
    }

    void formReadWhateverContentType() {
        QFETCH(QByteArray, contentType);
        QFETCH(int, padding);
        const std::string u = wire::XorHexCodeUtf8(R"({"Login":"1"})", "731", true);
        const std::string d = wire::XorHexCodeUtf8(
            wire::BuildServiceRequest("userperm_model/getPhCodeToUserList",
                                      std::string(kMobile) + std::string(padding, ' ')),
            "731", true);
        const QByteArray body =
            QByteArray::fromStdString(wire::EncodeForm({{"userdata", u}, {"data", d}}));
        const auto f = Facts(svc.post(body, contentType));
        QCOMPARE(f.state, 1);
    }

    void multipartFormIsRead() {
        const std::string u = wire::XorHexCodeUtf8(R"({"Login":"1"})", "731", true);
        const std::string d = wire::XorHexCodeUtf8(
            wire::BuildServiceRequest("userperm_model/getPhCodeToUserList", kMobile), "731", true);
        // Each part opens with two dashes and the boundary, a blank line ends its headers, and two
        // more dashes close the form. The boundary must match the one in the content type below.
        // The coded values go in without percent encoding.
        const QByteArray body =
            "--XyZ\r\nContent-Disposition: form-data; name=\"userdata\"\r\n\r\n" +
            QByteArray::fromStdString(u) +
            "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"data\"\r\n\r\n" +
            QByteArray::fromStdString(d) + "\r\n--XyZ--\r\n";
        const auto f = Facts(svc.post(body, "multipart/form-data; boundary=XyZ"));
        QCOMPARE(f.state, 1);
    }

    // The three refusals are a mobile number already in use, a user name already taken within the
    // account, and a user for a number that has no account. The service is running meanwhile.
    void adminCommandRefusesDuplicates() {
        QCOMPARE(svc.addAccount(kMobile, "重复", "某人", "p"), qint64(0));
        QCOMPARE(svc.addUser(kMobile, "张三", "p"), qint64(0));
        QCOMPARE(svc.addUser("13000000001", "无主", "p"), qint64(0));
    }

    // The request key is a setting: service.conf first, then --set over it.
    void requestKeyFromSettings() {
        // A separate process with its own data folder, so its key does not affect the shared
        // service.
        ServiceProcess other({"--set", "request_key=123"});
        {
            // The inner block closes the file, and so flushes it, before the commands below start
            // and may read it.
            QFile conf(other.dataDir() + "/service.conf");
            QVERIFY(conf.open(QIODevice::WriteOnly));
            conf.write("# test\nrequest_key = 555\n");
        }
        QVERIFY(other.addAccount(kMobile, "店", "甲", "p") > 0);
        QVERIFY2(other.start(), qPrintable(other.error()));
        const auto withSet = Facts(
            other.call("userperm_model/getPhCodeToUserList", kMobile, R"({"Login":"1"})", "123"));
        QCOMPARE(withSet.state, 1);
        // The key from --set replaces the one in the file: 555 is refused, not accepted as a
        // second key. The same holds for 731 below.
        const auto withConf = Facts(
            other.call("userperm_model/getPhCodeToUserList", kMobile, R"({"Login":"1"})", "555"));
        QCOMPARE(withConf.state, 0);
        const auto withDefault = Facts(
            other.call("userperm_model/getPhCodeToUserList", kMobile, R"({"Login":"1"})", "731"));
        QCOMPARE(withDefault.state, 0);
    }

    void logPartsWithoutSecrets() {
        svc.call("userperm_model/getPhCodeToUserList", kMobile,
                 ServiceProcess::loggedInPart("张三", "zs-pass", account));
        const QString log = svc.log();
        // Shows that the log really has content; an empty log would pass the two absence checks
        // that follow.
        QVERIFY(log.contains("op=userperm_model/getPhCodeToUserList state=1"));
        QVERIFY(!log.contains("zs-pass"));
        // The password must not appear in its coded form either, here the one made with the key
        // qsky.
        QVERIFY(
            !log.contains(QString::fromStdString(wire::XorHexCodeUtf8("zs-pass", "qsky", true))));
    }
};

QTEST_GUILESS_MAIN(TestServiceRequests)
#include "tst_service_requests.moc"
