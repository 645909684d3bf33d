// XorHexCode and TextToHex2 against hand-computed vectors.
#include "wire/Scrambler.h"

#include <QtTest>

namespace {
// The scrambler works on std::u16string, while the test tables and failure messages use QString. U
// and Q cross that border unit for unit, so surrogate halves and U+FFFF arrive unchanged.
std::u16string U(const QString& s) {
    return s.toStdU16String();
}
QString Q(const std::u16string& s) {
    return QString::fromStdU16String(s);
}
} // namespace

// QtTest runs a slot once for each row that its partner ending in _data adds, so a new vector
// needs a new row and no new code.
class TestWireScrambler : public QObject {
    Q_OBJECT

private slots:
    // Digits are upper case, with no fixed width per unit: at least two, more when the value needs
    // them. "731" is 0x37, 0x33, 0x31 and gives 373331. The encoding key passes through the same
    // form, so these widths decide where its bytes are cut.
    void textToHex2_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("hex");
        QTest::newRow("ascii") << "731"
                               << "373331";
        // Without the leading zero, the single digit would shift the digit pairs of whatever
        // follows it.
        QTest::newRow("control below 16 gets two digits") << QString(QChar(5)) << "05";
        QTest::newRow("three digits") << QString(QChar(0x101)) << "101";
        QTest::newRow("chinese") << "中"
                                 << "4E2D";
        QTest::newRow("empty") << ""
                               << "";
    }
    void textToHex2() {
        QFETCH(QString, text);
        QFETCH(QString, hex);
        QCOMPARE(Q(wire::TextToHex2(U(text))), hex);
    }

    // One UTF-16 unit is XORed with one key byte and written as four upper-case digits. For the
    // first row, 'A' is 0x41 and the key byte '7' is 0x37, which gives 0x76, written 0076.
    void encodeVectors_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("hex");
        // A^37 B^33 C^31 D^37 E^33: the key bytes are used 0, 1, 2, 0, 1.
        QTest::newRow("five units, three-byte key") << "ABCDE"
                                                    << "731"
                                                    << "00760071007200730076";
        QTest::newRow("text equal to the key") << "731"
                                               << "731"
                                               << "000000000000";
        // Only the low byte changes: 4E2D ^ 37 = 4E1A.
        QTest::newRow("chinese") << "中"
                                 << "731"
                                 << "4E1A";
        // An astral character is two units: D83D ^ 37, DE00 ^ 33.
        QTest::newRow("astral") << QString::fromUtf8("😀") << "731"
                                << "D80ADE33";
        // A key character above 255 gives its bytes: 4E, 2D.
        QTest::newRow("chinese key") << "AB"
                                     << "中"
                                     << "000F006F";
        // Three hex digits "101": the odd digit is dropped, one key byte 10.
        QTest::newRow("odd key digits") << "A" << QString(QChar(0x101)) << "0051";
        // The text is shorter than the key, so just the first key byte counts: 61 ^ 71 = 10.
        QTest::newRow("cached-answer key") << "a"
                                           << "qsky"
                                           << "0010";
        QTest::newRow("empty text") << ""
                                    << "731"
                                    << "";
        // An empty key gives empty output and still reports success, so the flag does not tell it
        // apart from an empty text.
        QTest::newRow("empty key") << "abc"
                                   << ""
                                   << "";
    }
    void encodeVectors() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, hex);
        // Starts false so that a call which leaves the flag unwritten fails below.
        bool ok = false;
        QCOMPARE(Q(wire::XorHexCode(U(text), U(key), true, &ok)), hex);
        QVERIFY(ok);
        // Guards the table as well: four digits per unit, where size() counts UTF-16 units. The
        // astral row therefore needs eight digits for its one visible character.
        QCOMPARE(hex.size(), key.isEmpty() ? 0 : text.size() * 4);
    }

    // Decoding reads groups of four digits in either case. A short tail is no error, but a
    // character that is not a hex digit fails the whole text.
    void decodeVectors_data() {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("text");
        QTest::newRow("upper case") << "00760071007200730076"
                                    << "731" << true << "ABCDE";
        QTest::newRow("lower case") << "4e1a"
                                    << "731" << true << "中";
        // "ABCDE": only "ABCD" is read, ABCD ^ 37 = ABFA.
        QTest::newRow("left-over ignored") << "ABCDE"
                                           << "731" << true << QString(QChar(0xABFA));
        QTest::newRow("shorter than a group") << "ABC"
                                              << "731" << true << "";
        // The first group alone would decode to "A" (76 ^ 37 = 41), yet the bad digit in the
        // second group leaves the result empty. No partial text comes back.
        QTest::newRow("not hex") << "0076G071"
                                 << "731" << false << "";
        // The blank fills a place in a full group of four, so it is refused and not skipped.
        QTest::newRow("blank inside") << "00 6"
                                      << "731" << false << "";
        QTest::newRow("empty key") << "0076"
                                   << "" << true << "";
    }
    void decodeVectors() {
        QFETCH(QString, hex);
        QFETCH(QString, key);
        QFETCH(bool, ok);
        QFETCH(QString, text);
        // Starts as the opposite of what is expected, so a flag that is not written fails for both
        // outcomes.
        bool gotOk = !ok;
        QCOMPARE(Q(wire::XorHexCode(U(hex), U(key), false, &gotOk)), text);
        QCOMPARE(gotOk, ok);
    }

    void roundTrips_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("json request") << "{\"QryType\":\"a/b\",\"QryData\":\"{\\\"x\\\":1}\"}"
                                      << "731";
        QTest::newRow("chinese") << "管理员，测试商行（一店）"
                                 << "731";
        QTest::newRow("astral and mixed") << QString::fromUtf8("𠀀a😀中\n\t") << "20261221";
        QTest::newRow("empty") << ""
                               << "qsky";
        // These units have low bytes FF, 00 and FF. The XOR must stay inside the low byte: 0100 ^
        // 73 gives 0173 and FFFF ^ 6B gives FF94.
        QTest::newRow("high low bytes") << QString::fromUtf16(u"\u00FF\u0100\uFFFF") << "qsky";
    }
    void roundTrips() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        const std::u16string enc = wire::XorHexCode(U(text), U(key), true);
        for (char16_t c : enc)
            QVERIFY((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'));
        // XOR with the same key bytes undoes itself, so decoding needs the same key in the same
        // order and nothing else.
        QCOMPARE(Q(wire::XorHexCode(enc, U(key), false)), text);
        // The UTF-8 form agrees with the UTF-16 one.
        const std::string enc8 = wire::XorHexCodeUtf8(text.toStdString(), key.toStdString(), true);
        // The encoded form is plain ASCII, so the two variants must match digit for digit although
        // their inputs are encoded differently.
        QCOMPARE(QString::fromStdString(enc8), Q(enc));
        QCOMPARE(QString::fromStdString(wire::XorHexCodeUtf8(enc8, key.toStdString(), false)),
                 text);
    }

    // Malformed input is replaced and not rejected. A cut sequence gives one U+FFFD for each
    // leftover byte, while the overlong form and the encoded surrogate give one for the whole
    // sequence.
    void utf8Conversion_data() {
        QTest::addColumn<QByteArray>("utf8");
        QTest::addColumn<QString>("expected");
        QTest::newRow("astral") << QByteArray("\xF0\x9F\x98\x80") << QString::fromUtf8("😀");
        QTest::newRow("truncated sequence") << QByteArray("a\xE4\xB8") << QString("a\uFFFD\uFFFD");
        QTest::newRow("overlong") << QByteArray("\xC0\xAF") << QString("\uFFFD");
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << QString("\uFFFD");
    }
    void utf8Conversion() {
        // The input column is a QByteArray because a QString could not carry malformed UTF-8 to
        // the function unchanged.
        QFETCH(QByteArray, utf8);
        QFETCH(QString, expected);
        QCOMPARE(Q(wire::Utf8ToUtf16(utf8.toStdString())), expected);
    }
};

QTEST_GUILESS_MAIN(TestWireScrambler)
#include "tst_wire_scrambler.moc"
