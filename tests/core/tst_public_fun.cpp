// Text, number, date and list helpers: normal cases, fall-backs and exact texts.
#include "core/gateway/HostInfo.h"
#include "core/util/UPublicFun.h"

#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <unicode/ucnv.h>

using namespace core;

// Feeds plain values to the helper functions and compares exact results, mostly from data tables.
// The whole class runs under German number settings, so a helper that followed the locale would
// read or write a decimal comma and fail. Many rows hold edge cases in which similar helpers
// differ on purpose, such as zero, blanks or a trailing comma. The tests of files and the input
// method restore what they changed before they end.
class TestPublicFun : public QObject {
    Q_OBJECT
private slots:
    // German writes 2,5 for 2.5. QLocale covers Qt's conversions and setlocale those of the C
    // library, so both are switched before the first test.
    void initTestCase() {
        // Data numbers must not follow the user's locale.
        QLocale::setDefault(QLocale(QLocale::German));
        setlocale(LC_NUMERIC, "de_DE.UTF-8");
    }

    void checks_data() {
        // The first column names the function to call, so one table can serve four checks.
        QTest::addColumn<QString>("fn");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("expected");
        QTest::newRow("digits") << "digits"
                                << "0123" << true;
        // An empty text is not accepted as digits, although it contains no wrong character.
        QTest::newRow("digits empty") << "digits"
                                      << "" << false;
        // Blanks are not trimmed here, unlike in the mobile check further down.
        QTest::newRow("digits blank") << "digits"
                                      << " 1" << false;
        QTest::newRow("digits minus") << "digits"
                                      << "-1" << false;
        QTest::newRow("num plain") << "number"
                                   << "12.5" << true;
        QTest::newRow("num neg") << "number"
                                 << "-3" << true;
        // The number check looks at the form and not at a value: a dot alone passes, and so does a
        // trailing dot.
        QTest::newRow("num dot alone") << "number"
                                       << "." << true;
        QTest::newRow("num trailing dot") << "number"
                                          << "1." << true;
        // A minus needs something after it, may stand once, and may stand only in front.
        QTest::newRow("num minus alone") << "number"
                                         << "-" << false;
        QTest::newRow("num two minus") << "number"
                                       << "--1" << false;
        QTest::newRow("num inner minus") << "number"
                                         << "1-2" << false;
        QTest::newRow("num two dots") << "number"
                                      << "1.2.3" << false;
        QTest::newRow("num comma") << "number"
                                   << "1,5" << false;
        QTest::newRow("num empty") << "number"
                                   << "" << false;
        // Exponents are refused, so 1e5 does not pass as 100000.
        QTest::newRow("num exp") << "number"
                                 << "1e5" << false;
        QTest::newRow("date") << "date"
                              << "2019-03-05" << true;
        // Month and day may be one digit long.
        QTest::newRow("date short parts") << "date"
                                          << "2019-3-5" << true;
        // The day has to exist in the calendar; the right pattern alone is not enough.
        QTest::newRow("date feb 30") << "date"
                                     << "2019-02-30" << false;
        QTest::newRow("date zeros") << "date"
                                    << "0000-00-00" << false;
        QTest::newRow("date slash") << "date"
                                    << "2019/03/05" << false;
        QTest::newRow("date empty") << "date"
                                    << "" << false;
        QTest::newRow("mobile") << "mobile"
                                << "13812345678" << true;
        // Outer blanks are ignored before the eleven digits are checked.
        QTest::newRow("mobile blanks") << "mobile"
                                       << "  19912345678 " << true;
        // The second digit counts too: 13 and 19 pass in the rows above, 12 does not.
        QTest::newRow("mobile second 2") << "mobile"
                                         << "12812345678" << false;
        QTest::newRow("mobile ten") << "mobile"
                                    << "1381234567" << false;
        QTest::newRow("mobile twelve") << "mobile"
                                       << "138123456789" << false;
        QTest::newRow("mobile letter") << "mobile"
                                       << "1381234567a" << false;
    }
    void checks() {
        QFETCH(QString, fn);
        QFETCH(QString, text);
        QFETCH(bool, expected);
        bool r = false;
        // An fn text other than the first three falls through to the mobile check, so a new kind
        // of row needs its own branch.
        if (fn == "digits")
            r = IsDigitsText(text);
        else if (fn == "number")
            r = IsNumberText(text);
        else if (fn == "date")
            r = IsDateText(text);
        else
            r = IsMobileNo(text);
        QCOMPARE(r, expected);
    }

    void textToNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("dbl");
        QTest::addColumn<int>("asInt");
        QTest::addColumn<int>("asIntDef"); // default 1
        QTest::newRow("plain") << "12" << 12.0 << 12 << 12;
        // TextToIntDef gives its default for a zero as well, not just for text it cannot read.
        QTest::newRow("zero") << "0" << 0.0 << 0 << 1;
        // The three readers treat blanks differently: TextToInt skips them and gives 5,
        // TextToDouble gives 0, and TextToIntDef falls back to 1.
        QTest::newRow("blank in front") << " 5" << 0.0 << 5 << 1;
        QTest::newRow("blanks around") << " 5 " << 0.0 << 5 << 1;
        // The integer readers accept no sign: -5 becomes 0 or the default, while TextToDouble
        // keeps it.
        QTest::newRow("negative") << "-5" << -5.0 << 0 << 1;
        // A decimal is not cut down to 2; the integer readers treat it as unreadable.
        QTest::newRow("decimal") << "2.5" << 2.5 << 0 << 1;
        QTest::newRow("dot alone") << "." << 0.0 << 0 << 1;
        QTest::newRow("trailing dot") << "3." << 3.0 << 0 << 1;
        QTest::newRow("garbage") << "abc" << 0.0 << 0 << 1;
        QTest::newRow("empty") << "" << 0.0 << 0 << 1;
        // The value is beyond the largest 32-bit integer, 2147483647. It gives 0 or the default
        // instead of wrapping round, and the double still holds it exactly.
        QTest::newRow("int overflow") << "99999999999" << 99999999999.0 << 0 << 1;
    }
    void textToNumber() {
        QFETCH(QString, text);
        QFETCH(double, dbl);
        QFETCH(int, asInt);
        QFETCH(int, asIntDef);
        QCOMPARE(TextToDouble(text), dbl);
        QCOMPARE(TextToInt(text), asInt);
        QCOMPARE(TextToIntDef(text, 1), asIntDef);
    }

    void floatTexts_data() {
        QTest::addColumn<int>("n");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("maxText");
        QTest::addColumn<QString>("maxBlank");
        QTest::addColumn<QString>("fixed");
        // The first two forms drop trailing zeros, and the fixed form keeps as many decimals as
        // asked for.
        QTest::newRow("2.50") << 2 << 2.50 << "2.5"
                              << "2.5"
                              << "2.50";
        // An exact zero is "0" even in the fixed form, and blank in the blank form. Compare the
        // row for 0.001, where the fixed form gives "0.00".
        QTest::newRow("zero") << 2 << 0.0 << "0"
                              << ""
                              << "0";
        // 2.675 is stored as a double slightly below that value, so rounding the stored value
        // directly would give 2.67. The helpers have to round the decimal number the user sees.
        QTest::newRow("half up") << 2 << 2.675 << "2.68"
                                 << "2.68"
                                 << "2.68";
        QTest::newRow("half away neg") << 2 << -2.675 << "-2.68"
                                       << "-2.68"
                                       << "-2.68";
        // Halves go away from zero. Rounding to the nearest even number would give 0 here and for
        // -0.5.
        QTest::newRow("half 0.5") << 0 << 0.5 << "1"
                                  << "1"
                                  << "1";
        QTest::newRow("neg half") << 0 << -0.5 << "-1"
                                  << "-1"
                                  << "-1";
        // Another value stored slightly too low, this time with zeros between the point and the
        // rounded digit.
        QTest::newRow("1.005") << 2 << 1.005 << "1.01"
                               << "1.01"
                               << "1.01";
        // The carry runs through all the digits and adds one in front: 9.999 becomes 10.
        QTest::newRow("carry") << 2 << 9.999 << "10"
                               << "10"
                               << "10.00";
        // The value is not zero but rounds to zero, so the blank form is blank while the fixed
        // form keeps its decimals.
        QTest::newRow("tiny to zero") << 2 << 0.001 << "0"
                                      << ""
                                      << "0.00";
        // A negative value that rounds to zero loses its sign; "-0" or "-0.00" must not appear.
        QTest::newRow("tiny neg") << 2 << -0.001 << "0"
                                  << ""
                                  << "0.00";
        // The sum is 0.30000000000000004 as a double, and rounding to four decimals removes the
        // tail.
        QTest::newRow("noise") << 4 << 0.1 + 0.2 << "0.3"
                               << "0.3"
                               << "0.3000";
        QTest::newRow("leading zero") << 3 << 0.25 << "0.25"
                                      << "0.25"
                                      << "0.250";
        // .125 is stored exactly, so this is a true half, rounded up to .13.
        QTest::newRow("large") << 2 << 123456789.125 << "123456789.13"
                               << "123456789.13"
                               << "123456789.13";
        // A negative number of decimals acts like 0 and does not round to tens, which would give
        // 0.
        QTest::newRow("neg decimals") << -1 << 2.4 << "2"
                                      << "2"
                                      << "2";
    }
    void floatTexts() {
        QFETCH(int, n);
        QFETCH(double, value);
        QFETCH(QString, maxText);
        QFETCH(QString, maxBlank);
        QFETCH(QString, fixed);
        QCOMPARE(FloatToTextMax(n, value), maxText);
        QCOMPARE(FloatToTextMaxBlank(n, value), maxBlank);
        QCOMPARE(FloatToTextFixed(n, value), fixed);
    }

    void rounding() {
        QCOMPARE(RoundFloatTo(2, 2.675), 2.68);
        QCOMPARE(RoundFloatTo(2, -2.675), -2.68);
        // Rounding halves to even would give 2 here and -2 in the next check.
        QCOMPARE(RoundFloatTo(0, 2.5), 3.0);
        QCOMPARE(RoundFloatTo(0, -2.5), -3.0);
        QCOMPARE(RoundFloatTo(1, 0.05), 0.1);
        // The value comes first and the decimals second, the reverse of RoundFloatTo. A value that
        // is not a number becomes 0.
        QCOMPARE(RoundHalfAway(qQNaN(), 2), 0.0);
    }

    void intTexts() {
        QCOMPARE(IntToTextBlank(0), QString());
        QCOMPARE(IntToTextBlank(-4), QString("-4"));
        // The result is one character longer than the width passed: 7 with 3 gives four
        // characters.
        QCOMPARE(IntToTextZeroPad(7, 3), QString("0007"));
        QCOMPARE(IntToTextZeroPad(123, 3), QString("0123"));
        QCOMPARE(IntToTextZeroPad(1234, 3), QString("1234"));
        // Longer numbers are not cut.
        QCOMPARE(IntToTextZeroPad(12345, 3), QString("12345"));
        QCOMPARE(BoolToFlagStr(true), QString("1"));
        QCOMPARE(BoolToFlagStr(false), QString("0"));
        QCOMPARE(ChooseStr(false, "a", "b"), QString("b"));
        QVERIFY(IntInArray(3, {1, 2, 3}));
        QVERIFY(!IntInArray(4, {1, 2, 3}));
    }

    void formatCellText_data() {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("shown");
        QTest::newRow("number") << "12.30000"
                                << "12.3";
        // A zero cell stays blank, however many decimals it was sent with.
        QTest::newRow("zero") << "0"
                              << "";
        QTest::newRow("zero decimals") << "0.00"
                                       << "";
        // Numbers are rounded to at most four decimals, and trailing zeros go, as in the 12.30000
        // row.
        QTest::newRow("four decimals") << "1.23456"
                                       << "1.2346";
        // A plain date is shortened to a two-digit year.
        QTest::newRow("date") << "2019-03-05"
                              << "19-03-05";
        // 1900-01-01 and 0000-00-00 both stand for "no date" and show as blank.
        QTest::newRow("no date 1900") << "1900-01-01"
                                      << "";
        QTest::newRow("no date zeros") << "0000-00-00"
                                       << "";
        QTest::newRow("word") << "abc"
                              << "abc";
        // A date with a time is neither a number nor a plain date, so it passes through unchanged.
        QTest::newRow("date time") << "2019-03-05 10:00:00"
                                   << "2019-03-05 10:00:00";
        QTest::newRow("empty") << ""
                               << "";
    }
    void formatCellText() {
        QFETCH(QString, raw);
        QFETCH(QString, shown);
        QCOMPARE(FormatCellText(raw), shown);
    }

    void dates() {
        QCOMPARE(TextToDate("2019-03-05"), QDate(2019, 3, 5));
        // Unreadable text becomes 1900-01-01, the same date that DateTextOrBlank turns into an
        // empty text.
        QCOMPARE(TextToDate("junk"), QDate(1900, 1, 1));
        QCOMPARE(TextToDate(""), QDate(1900, 1, 1));
        QCOMPARE(DateToText(QDate(2019, 3, 5)), QString("2019-03-05"));
        QCOMPARE(DateToTextMD(QDate(2019, 3, 5)), QString("03-05"));
        QCOMPARE(DateTextToMD("2019-03-05"), QString("03-05"));
        // Text that is no date is returned as it came, so nothing is lost on display.
        QCOMPARE(DateTextToMD("junk"), QString("junk"));
        QCOMPARE(DateTextOrBlank("1900-01-01"), QString());
        QCOMPARE(DateTextOrBlank("0000-00-00"), QString());
        QCOMPARE(DateTextOrBlank("2019-03-05"), QString("2019-03-05"));
        // The time is cut off and the short parts are padded, so 2019-3-5 becomes 2019-03-05. The
        // letter T in the next check separates the time just as a blank does.
        QCOMPARE(NormalizeDateText("2019-3-5 12:30:01"), QString("2019-03-05"));
        QCOMPARE(NormalizeDateText("2019-03-05T08:00"), QString("2019-03-05"));
        QCOMPARE(NormalizeDateText(""), QString());
        QCOMPARE(NormalizeDateText("soon"), QString("soon"));
        QCOMPARE(GetDateSettings().shortDateFormat, QString("yyyy-MM-dd"));
        QCOMPARE(GetDateSettings().dateSeparator, QChar('-'));
    }

    void addDays_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<int>("days");
        QTest::addColumn<QString>("startAfter");
        QTest::addColumn<QString>("end");
        QTest::newRow("month end") << "2019-01-31" << 1 << "2019-01-31"
                                   << "2019-02-01";
        // 2020 is a leap year, so the day after 28 February is the 29th.
        QTest::newRow("leap") << "2020-02-28" << 1 << "2020-02-28"
                              << "2020-02-29";
        QTest::newRow("back") << "2019-03-01" << -1 << "2019-03-01"
                              << "2019-02-28";
        // A start that is no date is replaced by 1900-01-01. The end gets the same date, so the
        // three days are not added.
        QTest::newRow("not a date") << "x" << 3 << "1900-01-01"
                                    << "1900-01-01";
    }
    void addDays() {
        QFETCH(QString, start);
        QFETCH(int, days);
        QFETCH(QString, startAfter);
        QFETCH(QString, end);
        // The placeholder would remain if the end were not written for some input.
        QString e = "untouched";
        // The start is passed by reference and may be rewritten, which is why the table has a
        // column for its later value.
        DateTextAddDays(start, days, e);
        QCOMPARE(start, startAfter);
        QCOMPARE(e, end);
    }

    void unixMs() {
        // One second after the start of 1970 on the local clock has to give 1000, so no zone
        // offset may enter the result.
        QCOMPARE(DateTimeToUnixMs(QDateTime(QDate(1970, 1, 1), QTime(0, 0, 1), Qt::LocalTime)),
                 qint64(1000));
        // 5 March 2019 is 17960 days after 1 January 1970, and 17960 times 86400000 is this
        // number. The clock reading counts as it stands, with no shift for the zone.
        QCOMPARE(DateTimeToUnixMs(QDateTime(QDate(2019, 3, 5), QTime(0, 0), Qt::LocalTime)),
                 qint64(1551744000000));
        // Times before 1970 give 0 rather than a negative number, and an invalid time gives 0 too.
        QCOMPARE(DateTimeToUnixMs(QDateTime(QDate(1960, 1, 1), QTime(0, 0))), qint64(0));
        QCOMPARE(DateTimeToUnixMs(QDateTime()), qint64(0));
    }

    void splitText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("items");
        // Empty items at the start and in the middle are kept, but the one after the last comma is
        // not, so there are four items and not five.
        QTest::newRow("edges") << ",a,,b," << QStringList{"", "a", "", "b"};
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("one") << "a" << QStringList{"a"};
        QTest::newRow("not trimmed") << " a , b" << QStringList{" a ", " b"};
        // By the same rule a single comma yields one empty item.
        QTest::newRow("only comma") << "," << QStringList{""};
    }
    void splitText() {
        QFETCH(QString, text);
        QFETCH(QStringList, items);
        // The old entry shows whether the list is cleared before it is filled.
        QStringList l{"stale"};
        SplitText(text, ',', l);
        QCOMPARE(l, items);
        // CountListItems has to follow the same rule about the last comma as SplitText.
        QCOMPARE(CountListItems(text), int(items.size()));
    }

    void delimitedLists() {
        // In these lists a blank separates items just like a comma, so "a b,c" has three.
        QCOMPARE(IndexInList("b", "a b,c"), 1);
        // Case is ignored in the search.
        QCOMPARE(IndexInList("C", "a b,c"), 2);
        QCOMPARE(IndexInList("x", "a b,c"), -1);
        // Quotes keep the blank inside the item, so the list has two items.
        QCOMPARE(IndexInList("a b", "\"a b\",c"), 0);
        QCOMPARE(IndexInList("", "a,,b"), 1);
        QVERIFY(IsInList("A", "a,b"));
        QVERIFY(!IsInList("z", ""));
        QCOMPARE(ListItemAt(2, "a b,c"), QString("c"));
        // Index 3 is one past the end. Out-of-range and negative indexes give an empty text, which
        // an existing empty item gives too.
        QCOMPARE(ListItemAt(3, "a b,c"), QString());
        QCOMPARE(ListItemAt(-1, "a"), QString());
        // Here the last comma does open another empty item, unlike in SplitText, so the two
        // splitters are not interchangeable.
        QCOMPARE(DelimitedItems("a,"), (QStringList{"a", ""}));
        QCOMPARE(DelimitedItems("  a , b  "), (QStringList{"a", "b"}));
        // A doubled quote inside quotes stands for one quote character.
        QCOMPARE(DelimitedItems("\"x\"\"y\",z"), (QStringList{"x\"y", "z"}));
        // A quote that is never closed runs to the end of the text.
        QCOMPARE(DelimitedItems("\"open"), (QStringList{"open"}));
    }

    void commaLists() {
        // An item that differs only in case counts as present, and the spelling already in the
        // list stays.
        QCOMPARE(AddToCommaList("A,b", "a"), QString("A,b"));
        QCOMPARE(AddToCommaList("A,b", "c"), QString("A,b,c"));
        QCOMPARE(AddToCommaList("", "c"), QString("c"));
        // Adding an empty item leaves the list alone, without a stray comma.
        QCOMPARE(AddToCommaList("A", ""), QString("A"));
        // No separator is written in front of the first item.
        QCOMPARE(AppendListItem("", "x", true), QString("\"x\""));
        QCOMPARE(AppendListItem("a", "x", false, ";"), QString("a;x"));
        QCOMPARE(QuoteCommaList("a,b"), QString("\"a\",\"b\""));
        // Quoting an empty list gives one quoted empty item, not an empty text.
        QCOMPARE(QuoteCommaList(""), QString("\"\""));
        QCOMPARE(JoinWithComma({"a", "b"}), QString("a,b"));
        QStringList l{"A"};
        // "a" is taken as the existing "A". The first b is added, and the second then finds it
        // there.
        AddUniqueItems("a,b,b", l);
        QCOMPARE(l, (QStringList{"A", "b"}));
    }

    void crossJoin() {
        QStringList one{"a,b"};
        // A single line has nothing to be combined with, so the result is false and the list is
        // not touched.
        QVERIFY(!CrossJoinLists(one, "/"));
        QCOMPARE(one, QStringList{"a,b"});
        // 2 x 2 x 1 gives four combinations. The first line varies slowest, and all of them
        // replace the list as one comma-separated entry.
        QStringList lines{"红,蓝", "S,M", "1"};
        QVERIFY(CrossJoinLists(lines, "_"));
        QCOMPARE(lines, QStringList{"红_S_1,红_M_1,蓝_S_1,蓝_M_1"});
    }

    void cutsAndTrims() {
        // True takes the part before the character and false the part after it.
        QCOMPARE(CutAtChar("10013:x", ':', true), QString("10013"));
        QCOMPARE(CutAtChar("10013:x", ':', false), QString("x"));
        // Without the character the whole text counts as the part before, so the part after is
        // empty.
        QCOMPARE(CutAtChar("10013", ':', true), QString("10013"));
        QCOMPARE(CutAtChar("10013", ':', false), QString());
        QCOMPARE(CutAtChar("", ':', true), QString());
        // Counts the characters behind the dot: "345" gives 3, and a text without a dot gives 0.
        QCOMPARE(LengthAfter(".", "12.345"), 3);
        QCOMPARE(LengthAfter(".", "12"), 0);
        QCOMPARE(TrimLastChar("a,b,", ','), QString("a,b"));
        QCOMPARE(TrimLastChar("a", ','), QString("a"));
        QCOMPARE(TrimCharBoth(",a,", ','), QString("a"));
        // The default replaces a text that is empty after trimming; other texts come back trimmed.
        QCOMPARE(TrimOrDefault("  ", "d"), QString("d"));
        QCOMPARE(TrimOrDefault(" x ", "d"), QString("x"));
    }

    void cleaning() {
        // The second argument is a character to spare: the hyphen stays while the slash goes.
        QCOMPARE(DropSpecialChars("a-b/c", '-'), QString("a-bc"));
        // The carriage return is dropped with the other special characters, but the line feed
        // stays.
        QCOMPARE(DropSpecialChars("a!\"#$%&'*,-/<>@[\\]^{|}~b\r\n"), QString("ab\n"));
        QCOMPARE(DropSpecialChars("价格(元).x_y+z"), QString("价格(元).x_y+z"));
        // Both the full-width and the ASCII colon are removed.
        QCOMPARE(DropColons("名称：:"), QString("名称"));
        QCOMPARE(DropQuotes("a,\"\"b\"c'd"), QString("abcd"));
        // The ordinary blank and the full-width one, U+3000, are removed, and the hyphen is
        // replaced.
        QCOMPARE(ReplaceNoSpace("a b\u3000c-d", "-", "+"), QString("abc+d"));
        // The literal is split because A is a hexadecimal digit and would otherwise be read as
        // part of the escape before it.
        QCOMPARE(ToAnsiText("中A"), QByteArray("\xD6\xD0"
                                               "A"));
    }

    void html() {
        // The bar separates lines, and the colon separates the link target in front from the shown
        // text behind it.
        QCOMPARE(HtmlLines("a:1|b:2", "|", ':', 2),
                 QString("<P align=\"center\"><A href=\"a\">1</A></P>"
                         "<P align=\"center\"><A href=\"b\">2</A></P>"));
        // A line that is a number loses its trailing zeros, so 1.50 becomes 1.5.
        QCOMPARE(HtmlLines("1.50|x", "|", QChar(), -1), QString("1.5<BR>x"));
        QCOMPARE(HtmlLines("a|b", "|", QChar(), 0), QString("ab"));
        // No text gives no markup at all, not an empty coloured line.
        QCOMPARE(HtmlColorLines("", "#FF0000", "-", "", "|"), QString());
        // The prefix goes in front of each line, but the suffix is added after the last one only.
        QCOMPARE(
            HtmlColorLines("a|b", "#FF0000", "-", "!", "|"),
            QString("<FONT color=\"#FF0000\">-a</FONT><BR><FONT color=\"#FF0000\">-b!</FONT>"));
        QCOMPARE(HtmlCenterLink("打开", "open"),
                 QString("<P align=\"center\"><A href=\"open\">打开</A></P>"));
        QCOMPARE(HtmlRedText("x", true), QString("<B><FONT color=\"#FF0000\">x</FONT></B>"));
        QCOMPARE(HtmlRedText("x", false), QString("<FONT color=\"#FF0000\">x</FONT>"));
    }

    void pinyin_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("code");
        // Letters and digits are kept as they are, and lower case is not raised.
        QTest::newRow("ascii") << "AB12cd"
                               << "AB12cd";
        QTest::newRow("chinese") << "中国"
                                 << "ZG";
        // Chinese characters turn into initials, while Latin text and the inner blank stay in
        // place.
        QTest::newRow("mixed") << "华为P30手机 64G"
                               << "HWP30SJ 64G";
        QTest::newRow("specials dropped") << "可口-可乐/330ml"
                                          << "KKKL330ml";
        // Full-width punctuation has no initial and leaves no gap.
        QTest::newRow("full-width punct") << "苹果，香蕉"
                                          << "PGXJ";
        QTest::newRow("trimmed") << "  大米  "
                                 << "DM";
        QTest::newRow("empty") << ""
                               << "";
    }
    void pinyin() {
        QFETCH(QString, name);
        QFETCH(QString, code);
        QCOMPARE(PyCodeOf(name), code);
    }

    void pinyinAnsi() {
        // 中 = D6D0 (level 1), 啊 = B0A1 (first of level 1), 亍 = D8A1 (level 2)
        QCOMPARE(PyInitialOfChar(0xD6, 0xD0), QChar('Z'));
        QCOMPARE(PyInitialOfChar(0xB0, 0xA1), QChar('A'));
        QCOMPARE(PyInitialOfChar(0xD8, 0xA1), QChar('C'));
        // The symbol row lies before the first Chinese character, B0A1, so there is no initial.
        QCOMPARE(PyInitialOfChar(0xA1, 0xA1), QChar()); // symbol row
        // The trail byte counts only in rows shared by two initials.
        QCOMPARE(PyInitialOfChar(0xD6, 0x20), QChar('Z'));
        // D4 is shared: codes up to D4D0 are Y and those from D4D1 are Z, so the trail byte has to
        // be valid here.
        QCOMPARE(PyInitialOfChar(0xD4, 0x20), QChar());
        QCOMPARE(PyInitialOfChar(0xD8, 0x20), QChar()); // level 2 checks it always
        // F8 lies behind the last row of level 2, F7.
        QCOMPARE(PyInitialOfChar(0xF8, 0xA1), QChar());
        // A byte that is not part of a pair is copied to the result. The literal is split because
        // 1 would otherwise extend the hexadecimal escape.
        QCOMPARE(PyInitialsOfAnsi(QByteArray("\xD6\xD0"
                                             "1")),
                 QByteArray("Z1"));
    }

    // Every code of GB2312 level 1 against the table of range starts and its one exception,
    // both byte-wise and through the text path the search codes take.
    void pinyinWholeLevel1() {
        struct Start {
            int code;
            char initial;
        };
        // A range runs up to the code before the next start, so B has the codes from B0C5 to B2C0.
        // The last entry has no initial: it gives Z its end and stops the outer loop. I, U and V
        // are absent because no pinyin syllable begins with them.
        const Start starts[] = {{0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'},
                                {0xB6EA, 'E'}, {0xB7A2, 'F'}, {0xB8C1, 'G'}, {0xB9FE, 'H'},
                                {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
                                {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'},
                                {0xC8BB, 'R'}, {0xC8F6, 'S'}, {0xCBFA, 'T'}, {0xCDDA, 'W'},
                                {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'}, {0xD7FF, 0}};
        UErrorCode err = U_ZERO_ERROR;
        UConverter* gb = ucnv_open("GB2312", &err);
        QVERIFY(gb && U_SUCCESS(err));
        // With this callback an unmapped pair is reported as an error. The default would put in a
        // substitute character, which would then be tested as if it were real.
        ucnv_setToUCallBack(gb, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &err);
        int viaText = 0, mismatches = 0;
        QString firstMismatch;
        // Stopping at the entry without an initial also keeps the read of k + 1 inside the array.
        for (int k = 0; starts[k].initial; ++k) {
            for (int code = starts[k].code; code < starts[k + 1].code; ++code) {
                const int lead = code >> 8, trail = code & 0xFF;
                // Counting upwards also passes numbers that are no GB2312 codes, such as B100 to
                // B1A0; these are skipped.
                if (trail < 0xA1 || trail > 0xFE)
                    continue;
                // B2CE, the character 参, lies in the C range but is expected as S.
                const QChar want = QLatin1Char(code == 0xB2CE ? 'S' : starts[k].initial);
                QChar got = PyInitialOfChar(uchar(lead), uchar(trail));
                const char pair[2] = {char(lead), char(trail)};
                UChar u[4];
                // ICU functions do nothing when they are handed an earlier error, so the code is
                // reset for each pair.
                err = U_ZERO_ERROR;
                const int32_t n = ucnv_toUChars(gb, u, 4, pair, 2, &err);
                // An unmapped pair leaves ch empty, so it is checked by bytes only.
                const QString ch = U_SUCCESS(err) && n == 1 ? QString(QChar(u[0])) : QString();
                if (!ch.isEmpty()) {
                    ++viaText;
                    const QString code2 = PyInitialsOf(ch);
                    // When the text path disagrees, its first letter, or ? for an empty result,
                    // takes the place of got in the comparison below.
                    if (code2 != QString(want))
                        got = code2.isEmpty() ? QChar('?') : code2[0];
                }
                // All mismatches are counted, but the text is kept for the first one only, since
                // the counter is still 0 just then.
                if (got != want && mismatches++ == 0)
                    firstMismatch = QString::number(code, 16) + " " + ch + " " + got;
            }
        }
        // Closed before the checks, because a failing check returns from the function at once.
        ucnv_close(gb);
        QVERIFY2(mismatches == 0, qPrintable(firstMismatch));
        // Rows B0 to D6 are 39 rows of 94 codes, which is 3666; with the 89 assigned codes of D7
        // that makes 3755. This keeps the test from passing when the converter maps little or
        // nothing.
        QVERIFY(viaText >= 3755); // the converter may map the five unassigned codes of D7 too
        // The exception has to reach the full code as well: 长 gives C and 参 gives S.
        QCOMPARE(PyCodeOf(QString::fromUtf8("长参")), QString("CS"));
    }

    void dayLog() {
        QTemporaryDir dir;
        // The log goes to the program folder, so it is redirected before the first line is
        // written.
        qputenv("QUILLO_PROGRAM_DIR", dir.path().toUtf8());
        WriteDayLog("写入 1");
        WriteDayLog("second");
        QFile f(DayLogPath(QDate::currentDate()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The raw bytes are read because the log is UTF-16, which a text-mode read would not show
        // as it is.
        const QByteArray raw = f.readAll();
        QVERIFY(!raw.startsWith("\xFF\xFE")); // no byte-order mark
        // A UTF-16 unit takes two bytes, so the number of units is half the number of bytes.
        const QString text =
            QString::fromUtf16(reinterpret_cast<const char16_t*>(raw.constData()), raw.size() / 2);
        // Each line ends with a line break, so a plain split would add an empty part at the end.
        const QStringList lines = text.split("\r\n", Qt::SkipEmptyParts);
        // Two lines show that the second call appended to the file instead of replacing it.
        QCOMPARE(lines.size(), 2);
        // The time of day is not known in advance, so only the date at the start and the text at
        // the end are compared.
        QVERIFY(lines[0].startsWith("[" + QDate::currentDate().toString("yyyy-MM-dd")));
        QVERIFY(lines[0].endsWith("] 写入 1"));
        QVERIFY(lines[1].endsWith("] second"));
        // A folder that cannot be written: swallowed.
        qputenv("QUILLO_PROGRAM_DIR", "/proc/quillo-no-such-dir");
        // The test passes this point only if the failed write raises no exception.
        WriteDayLog("lost");
        // Later tests must not find the variable pointing to a folder that does not exist.
        qunsetenv("QUILLO_PROGRAM_DIR");
    }

    void inputMethodOffAndBack() {
        QLineEdit code;
        // A line edit starts with the input method enabled, so the change below comes from
        // CloseIme.
        QVERIFY(code.testAttribute(Qt::WA_InputMethodEnabled));
        // CloseIme remembers the widget it switched off, since RestoreIme takes no argument and
        // still has to find it.
        CloseIme(&code);
        QVERIFY(!code.testAttribute(Qt::WA_InputMethodEnabled));
        RestoreIme();
        QVERIFY(code.testAttribute(Qt::WA_InputMethodEnabled));
        RestoreIme(); // nothing remembered: nothing happens
        // Without a widget the call has to return quietly.
        CloseIme(nullptr);
    }

    void system() {
        // One source for the host facts, so the login and the user part agree.
        QCOMPARE(GetLocalIP().toStdString(), HostLocalIp());
        // Only agreement is tested, because the actual name depends on the computer that runs the
        // test.
        QCOMPARE(GetComputerNameText().toStdString(), HostComputerName());
        // The two names are equal, so the limit of 15 characters holds for HostComputerName on
        // this computer as well.
        QVERIFY(GetComputerNameText().size() <= 15);
    }
};

QTEST_MAIN(TestPublicFun)
#include "tst_public_fun.moc"
