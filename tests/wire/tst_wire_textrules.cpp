// The text rules the client's checks and the service share: by character, never by byte.
#include "wire/TextRules.h"

#include <QtTest>

class TestWireTextRules : public QObject {
    Q_OBJECT

private slots:
    // An amount may carry a currency sign in front, a unit behind, outer blanks, full-width digits
    // and correct thousands commas. The third column is what remains: ASCII digits, point and
    // minus sign.
    void amounts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("plain");
        QTest::newRow("plain") << "12.50" << true << "12.50";
        QTest::newRow("thousands") << "1,200.00" << true << "1200.00";
        QTest::newRow("millions") << "1,234,567" << true << "1234567";
        QTest::newRow("yen sign") << "¥12.50" << true << "12.50";
        QTest::newRow("full-width yen") << "￥ 8" << true << "8";
        QTest::newRow("unit after") << "12.50元" << true << "12.50";
        QTest::newRow("full-width digits") << "１２．５" << true << "12.5";
        QTest::newRow("full-width blank around") << "　3.4　" << true << "3.4";
        QTest::newRow("negative") << "-3" << true << "-3";
        // Empty text is accepted and stays empty, so a true result alone does not mean that a
        // number is there.
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("text") << "abc" << false << "";
        // A comma must be followed by a group of three digits. Here only two stand before the
        // point, so the text is refused and not read as 120.
        QTest::newRow("bad grouping") << "1,20.00" << false << "";
        QTest::newRow("comma after point") << "1.200,00" << false << "";
        QTest::newRow("two points") << "1.2.3" << false << "";
        // A sign is taken off at the edge of the text. Between digits it makes the text
        // unreadable, so 12 and 5 are not joined to 125.
        QTest::newRow("sign inside") << "12¥5" << false << "";
        QTest::newRow("chinese number") << "十二" << false << "";
        QTest::newRow("bare point") << "." << false << "";
    }
    void amounts() {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QString, plain);
        // Filled beforehand to show that a refusal also writes the output: the refused rows expect
        // it empty, not "untouched".
        std::string out = "untouched";
        QCOMPARE(wire::ReadAmountText(text.toStdString(), &out), ok);
        QCOMPARE(QString::fromStdString(out), plain);
    }

    // Blanks are the space, the tab and the ideographic space U+3000. They go from both ends, and
    // those inside the text stay.
    void blanksAndCharacters() {
        QCOMPARE(wire::TrimBlanks("　饮料　 "), std::string("饮料"));
        QCOMPARE(wire::TrimBlanks(" \t主仓库\u3000"), std::string("主仓库"));
        QCOMPARE(wire::TrimBlanks("　"), std::string());
        QCOMPARE(wire::TrimBlanks("a　b"), std::string("a　b"));
        // Six characters in ten UTF-8 bytes: the two Chinese ones take three bytes each and the
        // four ASCII ones a single byte.
        QCOMPARE(wire::CharCount("副(2:对)"), std::size_t(6));
        QCOMPARE(wire::CharCount("\xE5\x89"), std::size_t(2)); // a cut character counts per byte
        // "副" shares a byte (0x89) with "）": a byte test would find a separator in it.
        QVERIFY(!wire::HasAnyChar("副", "（）"));
        QVERIFY(wire::HasAnyChar("箱）", "（）"));
        QVERIFY(wire::HasAnyChar("a,b", ","));
    }

    // Every Chinese unit name of the common range passes, whatever its bytes.
    void unitNamesByCharacter() {
        // Refusals are counted, not stopped at the first, so a failure shows how widespread the
        // problem is.
        int refused = 0;
        for (char32_t c = 0x4E00; c < 0x9FA5; ++c) {
            std::string name;
            // Builds the three-byte UTF-8 form by hand. For 副, U+526F, the parts are 5, 09 and 2F,
            // which give E5 89 AF.
            name += char(0xE0 | (c >> 12));
            name += char(0x80 | ((c >> 6) & 0x3F));
            name += char(0x80 | (c & 0x3F));
            refused += !wire::UnitNameError(name).empty();
        }
        QCOMPARE(refused, 0);
    }

    // Rows name the rule to apply in their first column, so four checks share one table. A row
    // says whether the text passes, not which message a refusal gives.
    void rules_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("code") << "code"
                              << "A001" << true;
        QTest::newRow("13-digit barcode as code") << "code"
                                                  << "6901234567890" << false;
        QTest::newRow("chinese code") << "code"
                                      << "货号01" << false;
        QTest::newRow("empty code") << "code"
                                    << "" << false;
        // Thirty characters are ninety bytes here, so a limit counted in bytes would refuse this
        // row. Together with the next row it places the limit from 30 to 34 characters.
        QTest::newRow("30 characters") << "name" << QString(30, QChar(0x5546)) << true;
        QTest::newRow("35 characters") << "name" << QString(35, QChar(0x5546)) << false;
        QTest::newRow("unit 副") << "unit"
                                 << "副" << true;
        QTest::newRow("unit with brackets") << "unit"
                                            << "副（对）" << false;
        QTest::newRow("unit 9 characters") << "unit"
                                           << "一二三四五六七八九" << false;
        QTest::newRow("property value") << "property"
                                        << "XL" << true;
        // The colon is refused in both its ASCII and its full-width form, so a change to the
        // separator set must cover the two together.
        QTest::newRow("property colon") << "property"
                                        << "10:1" << false;
        QTest::newRow("property full-width colon") << "property"
                                                   << "10：1" << false;
        QTest::newRow("property slash") << "property"
                                        << "红/黑" << false;
    }
    void rules() {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(bool, ok);
        const std::string t = text.toStdString();
        // The checks return an error text that is empty when the input is accepted. The last
        // branch takes any kind not named before it, so a misspelt kind would be tested as a
        // property.
        const std::string e = kind == "code"   ? wire::CommodityCodeError(t)
                              : kind == "name" ? wire::CommodityNameError(t)
                              : kind == "unit" ? wire::UnitNameError(t)
                                               : wire::PropertyTextError(t);
        QCOMPARE(e.empty(), ok);
    }
};

QTEST_APPLESS_MAIN(TestWireTextRules)
#include "tst_wire_textrules.moc"
