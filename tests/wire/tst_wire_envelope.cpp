// The request envelope, the form fields and the reading of replies.
#include "wire/Envelope.h"
#include "wire/Scrambler.h"

#include <QtTest>

using wire::Json;

// Pins the texts that client and service exchange, in both directions. A request is built from an
// operation and its arguments, scrambled with a key and carried in an envelope or as form fields;
// DecodeRequest undoes this and returns the operation, the arguments and the user object. A reply
// goes from BuildReply to ReadReply, which copes with states and values of several types. The
// tests share no state and need no order.
class TestWireEnvelope : public QObject {
    Q_OBJECT

private slots:
    // QryData is a string that contains JSON, not a nested object, so its quotes come out escaped
    // and the receiver has to parse it a second time. The Chinese key stays as plain UTF-8.
    void serviceRequestKeepsArgsAsText() {
        const std::string req =
            wire::BuildServiceRequest("Order_model/GetOdreTtlDataE", R"({"ID":5,"名":"甲"})");
        QCOMPARE(req, std::string("{\"QryType\":\"Order_model/GetOdreTtlDataE\",\"QryData\":"
                                  "\"{\\\"ID\\\":5,\\\"名\\\":\\\"甲\\\"}\"}"));
    }

    void envelopeShape() {
        // The keys are bare and a blank follows the comma, which a strict JSON parser refuses; the
        // exact text is fixed here.
        QCOMPARE(wire::BuildEnvelope("0A1B", "FF00"),
                 std::string(R"({userdata:"0A1B", data:"FF00"})"));
        // The transport reads it back with the lenient reader.
        const auto r = wire::ParseLenient(wire::BuildEnvelope("0A1B", "FF00"));
        QVERIFY(r.ok);
        QCOMPARE(r.value["userdata"].get<std::string>(), std::string("0A1B"));
        QCOMPARE(r.value["data"].get<std::string>(), std::string("FF00"));
    }

    void formRoundTrip() {
        // The values contain the characters that have a meaning in a form body (blank, +, &, =,
        // %), a multi-byte character, and an empty field that must not get lost.
        const std::map<std::string, std::string> fields{
            {"userdata", "00760071"}, {"data", "a b+c&d=e%中"}, {"empty", ""}};
        const std::string body = wire::EncodeForm(fields);
        QVERIFY(body.find(' ') == std::string::npos);
        const auto back = wire::ParseForm(body);
        QVERIFY(back);
        // Both sides are sorted maps, so the order of the fields in the body does not affect the
        // comparison.
        QCOMPARE(*back, fields);
    }

    void parseForm_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("count");
        QTest::newRow("plus is blank") << QByteArray("a=x+y&b=1") << true << 2;
        // An empty body is a valid form without fields, which is different from a body that is no
        // form at all.
        QTest::newRow("empty body") << QByteArray("") << true << 0;
        // Empty parts between ampersands are skipped and not counted, leaving a=1 alone.
        QTest::newRow("stray ampersands") << QByteArray("&&a=1&") << true << 1;
        // This text has no equals sign, so it is refused and not taken as a field without a value.
        // That tells a JSON body from a form.
        QTest::newRow("json body") << QByteArray(R"({"userdata":"1"})") << false << 0;
        QTest::newRow("plain words") << QByteArray("hello world") << false << 0;
        // An escape needs two hex digits; a single bad or cut one makes the whole body fail.
        QTest::newRow("bad escape") << QByteArray("a=%zz") << false << 0;
        QTest::newRow("cut escape") << QByteArray("a=%4") << false << 0;
    }
    void parseForm() {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(int, count);
        const auto f = wire::ParseForm(body.toStdString());
        QCOMPARE(f.has_value(), ok);
        // Compared only on success, as an empty optional must not be dereferenced.
        if (ok)
            QCOMPARE(int(f->size()), count);
    }

    void decodeRequest() {
        const std::string user = R"({"Login":"1"})";
        const std::string data =
            wire::BuildServiceRequest("userperm_model/getVCode", R"({"A":"zc","PhCode":"138"})");
        // Both fields are scrambled separately with the same key that DecodeRequest is given.
        const auto r = wire::DecodeRequest(wire::XorHexCodeUtf8(user, "731", true),
                                           wire::XorHexCodeUtf8(data, "731", true), "731");
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(r.op, std::string("userperm_model/getVCode"));
        // The arguments come back as the text that was put in, while the user field is returned
        // parsed and is dumped again for the comparison.
        QCOMPARE(r.args, std::string(R"({"A":"zc","PhCode":"138"})"));
        QCOMPARE(wire::DumpCompact(r.user), user);
    }

    void decodeRequestFailures_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("data");
        QTest::addColumn<bool>("scramble");
        // This row and the next are passed unscrambled, so they fail before there is any JSON to
        // read.
        QTest::newRow("empty fields") << ""
                                      << "" << false;
        QTest::newRow("not hex") << "XYZW"
                                 << "XYZW" << false;
        // From here on the fields are scrambled correctly and the fault lies in the decoded text.
        // The other field is well formed in each row, so only one thing can cause the failure.
        QTest::newRow("user not json") << "{Login"
                                       << R"({"QryType":"a","QryData":""})" << true;
        QTest::newRow("user not object") << "[1]"
                                         << R"({"QryType":"a","QryData":""})" << true;
        QTest::newRow("no QryType") << R"({"Login":"1"})"
                                    << R"({"QryData":""})" << true;
        // A number is not converted to the text "5"; the operation has to be a string.
        QTest::newRow("QryType not text") << R"({"Login":"1"})"
                                          << R"({"QryType":5,"QryData":""})" << true;
        // A missing QryData is an error and is not treated as empty arguments.
        QTest::newRow("no QryData") << R"({"Login":"1"})"
                                    << R"({"QryType":"a/b"})" << true;
    }
    void decodeRequestFailures() {
        QFETCH(QString, user);
        QFETCH(QString, data);
        QFETCH(bool, scramble);
        auto s = [&](const QString& t) {
            return scramble ? wire::XorHexCodeUtf8(t.toStdString(), "731", true) : t.toStdString();
        };
        const auto r = wire::DecodeRequest(s(user), s(data), "731");
        QVERIFY(!r.ok);
        QVERIFY(!r.error.empty());
    }

    // Replies are UTF-8: a Chinese character takes its three bytes, not a six-byte escape.
    void replyIsUtf8AndReadsBack() {
        const std::string reply = wire::BuildReply(Json::array({"中"}), 1, "保存成功", Json(3));
        QVERIFY(reply.find("\\u") == std::string::npos);
        QVERIFY(reply.find("保存成功") != std::string::npos);
        const auto f = wire::ReadReply(reply);
        QVERIFY(f.parsed);
        QCOMPARE(f.state, 1);
        // A value that is not a string is handed on as compact JSON text, here the array with its
        // brackets and quotes.
        QCOMPARE(f.valText, std::string(R"(["中"])"));
        QCOMPARE(f.mess, std::string("保存成功"));
        QVERIFY(f.hasMessTip);
        // The tip was passed as the number 3 and is read back as text.
        QCOMPARE(f.messTipText, std::string("3"));
    }

    void readReply_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<int>("state");
        QTest::addColumn<QByteArray>("val");
        QTest::addColumn<QByteArray>("mess");
        QTest::newRow("number state") << QByteArray(R"({"val":"x","state":1,"mess":""})") << true
                                      << 1 << QByteArray("x") << QByteArray("");
        // A state sent as text is converted when it is a number, so "2" gives 2.
        QTest::newRow("text state") << QByteArray(R"({"val":"x","state":"2"})") << true << 2
                                    << QByteArray("x") << QByteArray("");
        QTest::newRow("negative") << QByteArray(R"({"state":-1,"mess":"错"})") << true << -1
                                  << QByteArray("") << QByteArray("错");
        // A missing or unusable state gives 0 and the reply still counts as parsed, so parsed
        // alone does not say that a state was sent.
        QTest::newRow("missing state")
            << QByteArray(R"({"val":"x"})") << true << 0 << QByteArray("x") << QByteArray("");
        QTest::newRow("non-numeric state")
            << QByteArray(R"({"state":"ok"})") << true << 0 << QByteArray("") << QByteArray("");
        // A bool does not count as a number: true gives 0, not 1.
        QTest::newRow("bool state")
            << QByteArray(R"({"state":true})") << true << 0 << QByteArray("") << QByteArray("");
        QTest::newRow("object val") << QByteArray(R"({"val":{"a":[1]},"state":1})") << true << 1
                                    << QByteArray(R"({"a":[1]})") << QByteArray("");
        QTest::newRow("number val") << QByteArray(R"({"val":12.5,"state":1})") << true << 1
                                    << QByteArray("12.5") << QByteArray("");
        QTest::newRow("null val") << QByteArray(R"({"val":null,"state":1})") << true << 1
                                  << QByteArray("") << QByteArray("");
        QTest::newRow("bare keys")
            << QByteArray("{val:abc,state:1}") << true << 1 << QByteArray("abc") << QByteArray("");
        QTest::newRow("empty") << QByteArray("") << false << 0 << QByteArray("") << QByteArray("");
        QTest::newRow("array") << QByteArray("[1]") << false << 0 << QByteArray("")
                               << QByteArray("");
        // The lenient reader takes this as one bare word, hence a string. Like the array above, it
        // is not an object and so not a reply.
        QTest::newRow("html") << QByteArray("<html>") << false << 0 << QByteArray("")
                              << QByteArray("");
    }
    void readReply() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, parsed);
        QFETCH(int, state);
        QFETCH(QByteArray, val);
        QFETCH(QByteArray, mess);
        const auto f = wire::ReadReply(reply.toStdString());
        QCOMPARE(f.parsed, parsed);
        QCOMPARE(f.state, state);
        QCOMPARE(QByteArray::fromStdString(f.valText), val);
        QCOMPARE(QByteArray::fromStdString(f.mess), mess);
        // None of the rows has a tip, so the flag must stay false in the parsed and the refused
        // cases alike.
        QVERIFY(!f.hasMessTip);
    }
};

// No widgets are involved, so a QCoreApplication is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestWireEnvelope)
#include "tst_wire_envelope.moc"
