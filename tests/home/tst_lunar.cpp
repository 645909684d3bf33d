// Lunar dates: the samples, the leap-winter-month year, and every day of 1901-2050 against ICU.
#include "workspace/home/LunarDate.h"

#include <QTest>

#include <unicode/ucal.h>

#include <vector>

namespace {

// Month carries the same sign rule as LunarMonthOf, so the two can be compared directly, without a
// separate leap flag.
struct IcuLunar {
    int month = 0; // negative for a leap month
    int day = 0;
};

// Holds one ICU calendar handle from construction to destruction, so the day-by-day loop moves the
// same calendar instead of opening one per date.
class IcuChinese {
public:
    IcuChinese() {
        UErrorCode e = U_ZERO_ERROR;
        const UChar utc[] = {'U', 'T', 'C', 0};
        // The zone has to be UTC because at() computes its instants in UTC. Length -1 tells ICU to
        // read the zone id up to its terminating 0.
        cal_ = ucal_open(utc, -1, "zh_CN@calendar=chinese", UCAL_DEFAULT, &e);
        ok_ = U_SUCCESS(e);
    }
    ~IcuChinese() {
        if (cal_)
            ucal_close(cal_);
    }
    // Check this before at(), which hands cal_ to ICU without testing it.
    bool ok() const { return ok_; }
    IcuLunar at(const QDate& d) {
        UErrorCode e = U_ZERO_ERROR;
        // Noon UTC: the civil day, away from any day boundary.
        const double ms =
            static_cast<double>(QDate(1970, 1, 1).daysTo(d)) * 86400000.0 + 12 * 3600000.0;
        // For 1970-01-02, ms is 1 * 86400000 + 43200000 = 129600000.
        ucal_setMillis(cal_, ms, &e);
        IcuLunar r;
        // ICU counts months from 0. A leap month shares the number of the month it follows, so
        // leap sixth comes back as 5 plus the flag and ends up as -6.
        r.month = ucal_get(cal_, UCAL_MONTH, &e) + 1;
        if (ucal_get(cal_, UCAL_IS_LEAP_MONTH, &e))
            r.month = -r.month;
        r.day = ucal_get(cal_, UCAL_DATE, &e);
        return r;
    }

private:
    UCalendar* cal_ = nullptr;
    bool ok_ = false;
};

// Months whose first day ICU's approximate new moon puts one day off the published calendar:
// ICU's start, the published start, and the start of the following month.
struct Deviation {
    QDate icuStart, publishedStart, nextStart;
};

// Built on the first call and shared by InDeviation and everyDayAgainstIcu.
const std::vector<Deviation>& Deviations() {
    static const std::vector<Deviation> list = {
        {QDate(1906, 4, 24), QDate(1906, 4, 23), QDate(1906, 5, 23)},
        {QDate(1954, 2, 4), QDate(1954, 2, 3), QDate(1954, 3, 5)},
        {QDate(1955, 2, 23), QDate(1955, 2, 22), QDate(1955, 3, 24)},
        {QDate(1999, 1, 18), QDate(1999, 1, 17), QDate(1999, 2, 16)},
        {QDate(2012, 8, 18), QDate(2012, 8, 17), QDate(2012, 9, 16)},
        {QDate(2018, 11, 7), QDate(2018, 11, 8), QDate(2018, 12, 7)},
        {QDate(2027, 2, 7), QDate(2027, 2, 6), QDate(2027, 3, 8)},
        {QDate(2030, 2, 2), QDate(2030, 2, 3), QDate(2030, 3, 4)},
    };
    return list;
}

bool InDeviation(const QDate& d) {
    for (const Deviation& dev : Deviations()) {
        // The published start may lie on either side of ICU's, so the earlier one opens the range.
        // A shifted start puts every later day number of that month off by one too, so the whole
        // month is left out: for 2018 that is 11-07 to 12-06, and comparison resumes on nextStart.
        const QDate from = std::min(dev.icuStart, dev.publishedStart);
        if (d >= from && d < dev.nextStart)
            return true;
    }
    return false;
}

// Year name and animal follow the lunar year, not the civil one: 2034-01-10 still belongs to 2033.
QString LunarText(const QDate& d) {
    const std::uint32_t p = LunarDateOf(d);
    return LunarYearName(LunarYearOf(p)) + "(" + LunarAnimalName(LunarYearOf(p)) + ") " +
           LunarMonthName(p) + LunarDayName(p);
}

} // namespace

class TestLunar : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this first, then calls samples() once per row.
    void samples_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<int>("year");
        QTest::addColumn<int>("month");
        QTest::addColumn<int>("day");
        QTest::newRow("2018-01-01") << QDate(2018, 1, 1) << 2017 << 11 << 15;
        QTest::newRow("2018-02-16 new year") << QDate(2018, 2, 16) << 2018 << 1 << 1;
        QTest::newRow("2017-07-23 leap sixth") << QDate(2017, 7, 23) << 2017 << -6 << 1;
        // The first day in the table's range already belongs to lunar year 1900, so a result can
        // name a year before 1901.
        QTest::newRow("1901-01-01") << QDate(1901, 1, 1) << 1900 << 11 << 11;
        QTest::newRow("2034-01-10 leap winter month") << QDate(2034, 1, 10) << 2033 << -11 << 20;
        // This row and the three below are published month starts that ICU puts a day off, so the
        // ICU comparison skips them.
        QTest::newRow("2018-11-08 tenth month") << QDate(2018, 11, 8) << 2018 << 10 << 1;
        QTest::newRow("2027-02-06 new year") << QDate(2027, 2, 6) << 2027 << 1 << 1;
        QTest::newRow("2030-02-03 new year") << QDate(2030, 2, 3) << 2030 << 1 << 1;
        QTest::newRow("1954-02-03 new year") << QDate(1954, 2, 3) << 1954 << 1 << 1;
    }
    void samples() {
        QFETCH(QDate, date);
        QFETCH(int, year);
        QFETCH(int, month);
        QFETCH(int, day);
        const std::uint32_t p = LunarDateOf(date);
        QCOMPARE(LunarYearOf(p), year);
        QCOMPARE(LunarMonthOf(p), month);
        QCOMPARE(LunarDayOf(p), day);
    }

    // Zero is the answer for no lunar date, and an invalid QDate gives it as well.
    void outsideTheTableIsZero() {
        QCOMPARE(LunarDate(1900, 6, 1), 0u);
        QCOMPARE(LunarDate(2051, 1, 1), 0u);
        QCOMPARE(LunarDateOf(QDate()), 0u);
    }

    void names() {
        QCOMPARE(LunarText(QDate(2018, 5, 24)), QStringLiteral("戊戌(戌狗) 四月初十"));
        QCOMPARE(LunarText(QDate(2034, 1, 10)), QStringLiteral("癸丑(丑牛) 闰冬月二十"));
        QCOMPARE(LunarText(QDate(2017, 7, 23)), QStringLiteral("丁酉(酉鸡) 闰六月初一"));
        QCOMPARE(LunarDayName(LunarDate(2018, 2, 15)), QStringLiteral("三十"));
        // The first month began on 02-16, so 03-07 is day 20 and 03-08 day 21, where the spelling
        // changes from 二十 to 廿.
        QCOMPARE(LunarDayName(LunarDate(2018, 3, 7)), QStringLiteral("二十"));
        QCOMPARE(LunarDayName(LunarDate(2018, 3, 8)), QStringLiteral("廿一"));
        QCOMPARE(LunarMonthName(LunarDate(2019, 1, 20)), QStringLiteral("腊月"));
    }

    // The index starts at 1. 2020-03-01 is 31 + 29 + 1 = 61, but 1900 was no leap year, so the
    // same date there gives 60.
    void dayOfYear() {
        QCOMPARE(DayOfYearIndex(2018, 1, 1), 1);
        QCOMPARE(DayOfYearIndex(2020, 3, 1), 61);
        QCOMPARE(DayOfYearIndex(1900, 3, 1), 60);
        QCOMPARE(DayOfYearIndex(2000, 12, 31), 366);
    }

    // Every day of the table's range against ICU, but for the months listed as deviations,
    // where the published first day is checked instead.
    void everyDayAgainstIcu() {
        IcuChinese icu;
        QVERIFY(icu.ok());
        int checked = 0;
        for (QDate d(1901, 1, 1); d <= QDate(2050, 12, 31); d = d.addDays(1)) {
            if (InDeviation(d))
                continue;
            const std::uint32_t p = LunarDateOf(d);
            const IcuLunar want = icu.at(d);
            // Month and day are compared here; the lunar year is covered by samples().
            if (LunarMonthOf(p) != want.month || LunarDayOf(p) != want.day)
                QFAIL(qPrintable(QStringLiteral("%1: table %2/%3, ICU %4/%5")
                                     .arg(d.toString(Qt::ISODate))
                                     .arg(LunarMonthOf(p))
                                     .arg(LunarDayOf(p))
                                     .arg(want.month)
                                     .arg(want.day)));
            ++checked;
        }
        // Guards against a loop that skips too much: the range has 54787 days, and the eight
        // deviating months take out 30 each, leaving 54547.
        QVERIFY(checked > 54000);
        for (const Deviation& dev : Deviations()) {
            const std::uint32_t p = LunarDateOf(dev.publishedStart);
            QCOMPARE(LunarDayOf(p), 1);
            // ICU is asked on its own start date, because on an earlier published start it would
            // still report the previous month.
            QCOMPARE(LunarMonthOf(p), icu.at(dev.icuStart).month);
            QCOMPARE(LunarDayOf(LunarDateOf(dev.nextStart)), 1);
        }
    }
};

QTEST_GUILESS_MAIN(TestLunar)
#include "tst_lunar.moc"
