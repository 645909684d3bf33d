// The lenient JSON reader and the two writers.
#include "wire/Json.h"

#include <QtTest>

using wire::Json;

// Pins what the lenient reader accepts and how values are written back. Most tests feed a text to
// ParseLenient and compare its DumpCompact form, which makes differences in blanks and quoting
// disappear. ParseLenientMembers, which keeps only named members, is held against the whole reader
// so that both accept and refuse the same texts. The writers are checked by reading their output
// back or by comparing exact bytes, including for invalid UTF-8. The tests are independent of each
// other.
class TestWireJson : public QObject {
    Q_OBJECT

private slots:
    void reads_data() {
        QTest::addColumn<QByteArray>("text");
        // An empty entry means that the text must be refused. The mark cannot clash with a result,
        // because the dump of a parsed value has at least one character.
        QTest::addColumn<QByteArray>("compact");
        QTest::newRow("standard") << QByteArray(R"({"a":1,"b":[true,null,"x"]})")
                                  << QByteArray(R"({"a":1,"b":[true,null,"x"]})");
        QTest::newRow("bare keys, blanks") << QByteArray("{ID 125, type: \"edt\"}") << QByteArray();
        QTest::newRow("bare keys")
            << QByteArray(R"({ID:125,type:"edt"})") << QByteArray(R"({"ID":125,"type":"edt"})");
        QTest::newRow("envelope form") << QByteArray(R"({userdata:"00AF", data:"0B12"})")
                                       << QByteArray(R"({"userdata":"00AF","data":"0B12"})");
        // Bare true and null become a bool and a null and 1 a number; other words become strings.
        QTest::newRow("bare word values")
            << QByteArray("{type:edt,isSell:1,ok:true,n:null}")
            << QByteArray(R"({"type":"edt","isSell":1,"ok":true,"n":null})");
        QTest::newRow("chinese bare word")
            << QByteArray("{A:商品标签}") << QByteArray(R"({"A":"商品标签"})");
        // Only words that follow JSON's number grammar become numbers. A leading zero, a bare
        // point or a missing exponent leaves text, so 0123 keeps its zero, while the eleven-digit
        // 13800138000 is a number.
        QTest::newRow("number-like words stay text")
            << QByteArray("[0123,1.,-,1e,13800138000]")
            << QByteArray(R"(["0123","1.","-","1e",13800138000])");
        // 18446744073709551615 is 2^64-1, which fits only an unsigned 64-bit integer and must not
        // be rounded through a double. 1e3 is read as floating point and so comes out as 1000.0.
        QTest::newRow("numbers") << QByteArray("[-5,2.5,1e3,18446744073709551615]")
                                 << QByteArray("[-5,2.5,1000.0,18446744073709551615]");
        QTest::newRow("nesting") << QByteArray(R"({a:{b:[{c:[]},{}]}})")
                                 << QByteArray(R"({"a":{"b":[{"c":[]},{}]}})");
        // Members stay in the order of the text and are not sorted by name.
        QTest::newRow("key order kept")
            << QByteArray("{z:1,a:2,m:3}") << QByteArray(R"({"z":1,"a":2,"m":3})");
        QTest::newRow("escapes") << QByteArray("[\"a\\\"b\\\\c\\/\\n\\u4e2d\\ud83d\\ude00\"]")
                                 << QByteArray("[\"a\\\"b\\\\c/\\n中😀\"]");
        // Half a surrogate pair has no UTF-8 form, so it becomes U+FFFD (bytes EF BF BD); the x
        // behind it is kept.
        QTest::newRow("lone surrogate replaced")
            << QByteArray(R"(["\ud800x"])") << QByteArray("[\"\xEF\xBF\xBDx\"]");
        QTest::newRow("bare word top level") << QByteArray("cust") << QByteArray(R"("cust")");
        QTest::newRow("byte-order mark")
            << QByteArray("\xEF\xBB\xBF{a:1}") << QByteArray(R"({"a":1})");
        QTest::newRow("surrounding blanks") << QByteArray(" \r\n[1] \t") << QByteArray("[1]");
    }
    void reads() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, compact);
        const wire::ParseResult r = wire::ParseLenient(text.toStdString());
        if (compact.isEmpty()) {
            QVERIFY(!r.ok); // "{ID 125}" has no colon
            return;
        }
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(QByteArray::fromStdString(wire::DumpCompact(r.value)), compact);
    }

    // Only the named members of the outermost object are kept; the rest is still read, so a
    // malformed text fails the same way, and nested objects keep all their members.
    void readsNamedMembers_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("compact");
        // The names asked for are a and c. The a inside the dropped d neither appears nor
        // overwrites the outer a.
        QTest::newRow("picked, in text order")
            << QByteArray(R"({"a":1,"b":"x","c":[2],"d":{"a":3}})")
            << QByteArray(R"({"a":1,"c":[2]})");
        // The filter stops at the outermost object: q is not a requested name, yet it stays
        // because it lies inside c.
        QTest::newRow("nested kept whole")
            << QByteArray(R"({"z":0,"c":{"a":1,"q":2}})") << QByteArray(R"({"c":{"a":1,"q":2}})");
        QTest::newRow("none named present") << QByteArray(R"({"x":1})") << QByteArray("{}");
        QTest::newRow("bare keys and words")
            << QByteArray("{a:edt,b:1}") << QByteArray(R"({"a":"edt"})");
        // Without an outermost object there is nothing to pick from, so the array comes back
        // whole, including its b.
        QTest::newRow("not an object") << QByteArray(R"([{"b":1}])") << QByteArray(R"([{"b":1}])");
        // The trailing comma sits inside x, which is not kept, and still makes the text fail.
        QTest::newRow("malformed after a dropped member")
            << QByteArray("{\"b\":1,\"x\":[1,}") << QByteArray();
    }
    void readsNamedMembers() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, compact);
        const std::vector<std::string_view> keys = {"a", "c"};
        const wire::ParseResult r = wire::ParseLenientMembers(text.toStdString(), keys);
        if (compact.isEmpty()) {
            QVERIFY(!r.ok);
            return;
        }
        QVERIFY2(r.ok, r.error.c_str());
        QCOMPARE(QByteArray::fromStdString(wire::DumpCompact(r.value)), compact);
    }

    // A dropped member is skipped without being built, yet checked as strictly as a kept one:
    // the text reads or fails exactly as the whole reader takes it.
    void dropsMembersAsStrictlyAsItReads_data() {
        QTest::addColumn<QByteArray>("dropped");
        QTest::addColumn<bool>("ok");
        QTest::newRow("nested containers") << QByteArray(R"([1,{"q":[],"r":{}},"s"])") << true;
        QTest::newRow("escapes") << QByteArray("\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\\u00e9\"") << true;
        QTest::newRow("surrogate pair") << QByteArray("\"\\ud83d\\ude00\"") << true;
        // Accepted here because the whole reader accepts it too and replaces the half pair.
        QTest::newRow("lone high surrogate") << QByteArray("\"\\ud83dx\"") << true;
        QTest::newRow("bare words") << QByteArray("[edt, -1.5e3, null]") << true;
        QTest::newRow("unterminated string") << QByteArray("\"x") << false;
        QTest::newRow("bad escape") << QByteArray("\"\\q\"") << false;
        QTest::newRow("short unicode escape") << QByteArray("\"\\u12\"") << false;
        // After a high surrogate a second escape may complete the pair, so this row checks that
        // second escape when it is cut short.
        QTest::newRow("short escape after a high surrogate")
            << QByteArray("\"\\ud83d\\u12\"") << false;
        QTest::newRow("trailing comma") << QByteArray("[1,]") << false;
        QTest::newRow("missing value") << QByteArray("{a:}") << false;
        QTest::newRow("missing colon") << QByteArray(R"({"a" 1})") << false;
        QTest::newRow("empty key") << QByteArray("{:1}") << false;
        QTest::newRow("wrong closer") << QByteArray("[1}") << false;
        // Nesting is limited somewhere between the 200 levels accepted in the next row and the 300
        // refused here. The object wrapped around the value adds one more level to both.
        QTest::newRow("too deep") << QByteArray(300, '[') + QByteArray(300, ']') << false;
        QTest::newRow("deep but allowed") << QByteArray(200, '[') + QByteArray(200, ']') << true;
    }
    void dropsMembersAsStrictlyAsItReads() {
        QFETCH(QByteArray, dropped);
        QFETCH(bool, ok);
        // The dropped value comes before a, so a is found only if the skipping ends at exactly the
        // right character.
        const std::string text = "{\"x\":" + dropped.toStdString() + ",\"a\":1}";
        // The whole reader is checked against the same expectation, which ties the two readers
        // together row by row.
        QCOMPARE(wire::ParseLenient(text).ok, ok);
        const wire::ParseResult r = wire::ParseLenientMembers(text, {"a"});
        QCOMPARE(r.ok, ok);
        if (ok)
            QCOMPARE(wire::DumpCompact(r.value), std::string(R"({"a":1})"));
        else
            QVERIFY(!r.error.empty());
    }

    void malformed_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray("");
        QTest::newRow("blanks only") << QByteArray("   ");
        QTest::newRow("unterminated object") << QByteArray("{a:1");
        QTest::newRow("unterminated string") << QByteArray("{\"a\":\"x");
        QTest::newRow("missing value") << QByteArray("{a:}");
        QTest::newRow("missing colon") << QByteArray(R"({"a" 1})");
        QTest::newRow("trailing comma") << QByteArray("[1,]");
        // One text holds one value; anything but blanks after it is an error.
        QTest::newRow("two values") << QByteArray("{} {}");
        QTest::newRow("bad escape") << QByteArray(R"(["\q"])");
        QTest::newRow("short unicode escape") << QByteArray(R"(["\u12"])");
        QTest::newRow("closing only") << QByteArray("]");
        // The blank ends the first bare word and more text follows, so the page fails as two
        // values. Without blanks it would be a single word.
        QTest::newRow("html page") << QByteArray("<html> <body>502</body> </html>");
        // Has to be refused by the depth limit; a reader that recursed once per bracket without
        // one could run out of stack.
        QTest::newRow("too deep") << QByteArray(100000, '[');
    }
    void malformed() {
        QFETCH(QByteArray, text);
        const wire::ParseResult r = wire::ParseLenient(text.toStdString());
        QVERIFY(!r.ok);
        // A refusal always comes with a text, which the callers' own checks print.
        QVERIFY(!r.error.empty());
    }

    void htmlIsAStringNotAnObject() {
        // A proxy's error page is a bare word at best, never an object.
        const auto r = wire::ParseLenient("Bad");
        QVERIFY(r.ok);
        QVERIFY(r.value.is_string());
    }

    void duplicateKeyLastWins() {
        // The later value replaces the earlier one, but the key keeps its first position, so a
        // still stands before b.
        const auto r = wire::ParseLenient("{a:1,b:2,a:3}");
        QVERIFY(r.ok);
        QCOMPARE(wire::DumpCompact(r.value), std::string(R"({"a":3,"b":2})"));
    }

    void asciiDump() {
        Json v = Json::object();
        v["mess"] = "中😀";
        QCOMPARE(wire::DumpAscii(v), std::string(R"({"mess":"\u4e2d\ud83d\ude00"})"));
        // Invalid UTF-8 is replaced, not thrown.
        v["mess"] = std::string("a\xFF");
        QCOMPARE(wire::DumpAscii(v), std::string(R"({"mess":"a\ufffd"})"));
        // The same replacement character, written here as its three UTF-8 bytes where DumpAscii
        // writes an escape.
        QCOMPARE(wire::DumpCompact(v), std::string("{\"mess\":\"a\xEF\xBF\xBD\"}"));
    }

    // Rows written cell by cell read back as the text they were written from; valid text comes
    // out as DumpCompact writes it, invalid bytes each become U+FFFD.
    void jsonStringLiteral_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("readBack");
        QTest::newRow("plain") << QByteArray("abc 123") << QByteArray("abc 123");
        // Empty text still has to give a complete literal, a pair of quotes that reads back as
        // empty.
        QTest::newRow("empty") << QByteArray() << QByteArray();
        // JSON forbids raw control characters in strings, so \x01 and \x1f, which have no short
        // escape, must be escaped as well.
        QTest::newRow("quotes, backslash, controls")
            << QByteArray("a\"b\\c\n\t\r\b\f\x01\x1f/") << QByteArray("a\"b\\c\n\t\r\b\f\x01\x1f/");
        QTest::newRow("chinese and 4-byte") << QByteArray("商品😀𠀀") << QByteArray("商品😀𠀀");
        // The literal is split because b is a hex digit and would otherwise be read as part of the
        // \xFF escape.
        QTest::newRow("lone byte") << QByteArray("a\xFF"
                                                 "b")
                                   << QByteArray("a\xEF\xBF\xBD"
                                                 "b");
        // The first two bytes of a three-byte character: each gives its own U+FFFD, so there are
        // two and not one.
        QTest::newRow("cut sequence at end")
            << QByteArray("a\xE5\x95") << QByteArray("a\xEF\xBF\xBD\xEF\xBF\xBD");
        // C0 AF is a two-byte spelling of the slash, which UTF-8 forbids, so it is replaced and
        // not read as a slash.
        QTest::newRow("overlong") << QByteArray("\xC0\xAF")
                                  << QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD");
        // These bytes would encode the surrogate U+D800, which is not allowed in UTF-8, hence
        // three replacements.
        QTest::newRow("surrogate")
            << QByteArray("\xED\xA0\x80") << QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
        // The four bytes would stand for U+110000, one past the last code point. The valid x after
        // them is kept.
        QTest::newRow("past U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80x")
            << QByteArray("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx");
    }
    void jsonStringLiteral() {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, readBack);
        std::string out;
        // Appends to the string it is given, as a row written cell by cell needs; out starts empty
        // here, so it holds just the one literal.
        wire::AppendJsonString(out, text.toStdString());
        const auto r = wire::ParseLenient(out);
        QVERIFY2(r.ok && r.value.is_string(), out.c_str());
        QCOMPARE(QByteArray::fromStdString(r.value.get<std::string>()), readBack);
        // Strict readers take it too (the client's streaming readers are strict).
        QVERIFY(!Json::parse(out, nullptr, false).is_discarded());
        // True only for the rows with valid text; for those the writer has to match DumpCompact
        // byte for byte.
        if (text == readBack)
            QCOMPARE(out, wire::DumpCompact(Json(text.toStdString())));
    }

    void valueText_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QByteArray>("text");
        // A string gives its bare content, without the quotes its JSON form has.
        QTest::newRow("string") << QByteArray(R"("abc")") << QByteArray("abc");
        QTest::newRow("null") << QByteArray("null") << QByteArray("");
        QTest::newRow("number") << QByteArray("12") << QByteArray("12");
        // Containers come out in compact standard form, so the bare key gains quotes.
        QTest::newRow("object") << QByteArray("{a:[1,\"x\"]}") << QByteArray(R"({"a":[1,"x"]})");
        QTest::newRow("bool") << QByteArray("true") << QByteArray("true");
    }
    void valueText() {
        QFETCH(QByteArray, json);
        QFETCH(QByteArray, text);
        const auto r = wire::ParseLenient(json.toStdString());
        QVERIFY(r.ok);
        QCOMPARE(QByteArray::fromStdString(wire::ValueText(r.value)), text);
        // A default-constructed Json is null and so gives empty text, the same as a null that was
        // read.
        QCOMPARE(wire::ValueText(Json()), std::string());
    }
};

// Needs only a QCoreApplication, as nothing here touches a window.
QTEST_GUILESS_MAIN(TestWireJson)
#include "tst_wire_json.moc"
