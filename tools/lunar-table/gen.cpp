// Development tool: prints the lunar table of src/workspace/home/LunarDate.cpp.
// Build: g++ -O1 gen.cpp -o gen $(pkg-config --cflags --libs icu-i18n icu-uc)
// Month starts come from ICU; each is checked against a new moon computed with a
// standard analytic lunar theory, in Beijing time (local mean time before 1929).
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <unicode/ucal.h>
#include <vector>
// Opened by main before lunarAtDay uses it, with the zone UTC, so that day numbers convert without
// an offset.
static UCalendar* chn;
static UCalendar* greg;
static const double DAY = 86400000.0;
// January and February count as months 10 and 11 of the year before, which puts the leap day at
// the end of the counting year. For 1970-01-01 a is 1, yy 6769 and mm 10; jdn becomes 2440588 and
// the result 0.
static long dayNum(int y, int m, int d) { // days since 1970-01-01
    int a = (14 - m) / 12;
    long yy = y + 4800 - a;
    int mm = m + 12 * a - 3;
    long jdn = d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045;
    return jdn - 2440588;
}
// The inverse of dayNum, splitting the days into centuries, years and months that start in March.
// For dn 0 it finds b 67, dd 69 and mm 10, which gives 1970-01-01 again.
static void civil(long dn, int& y, int& m, int& d) {
    long jdn = dn + 2440588;
    long a = jdn + 32044;
    long b = (4 * a + 3) / 146097;
    long c = a - 146097 * b / 4;
    long dd = (4 * c + 3) / 1461;
    long e = c - 1461 * dd / 4;
    long mm = (5 * e + 2) / 153;
    d = e - (153 * mm + 2) / 5 + 1;
    m = mm + 3 - 12 * (mm / 10);
    y = 100 * b + dd - 4800 + mm / 10;
}
struct L {
    int month, leap, day;
};
static L lunarAtDay(long dn) {
    UErrorCode e = U_ZERO_ERROR;
    // Four hours after midnight UTC is noon at UTC+8, so the moment lies on the same date in both
    // zones.
    ucal_setMillis(chn, (dn * DAY) + 4 * 3600000.0, &e);
    // ICU counts months from 0, the table from 1.
    return {ucal_get(chn, UCAL_MONTH, &e) + 1, ucal_get(chn, UCAL_IS_LEAP_MONTH, &e),
            ucal_get(chn, UCAL_DATE, &e)};
}
static double rad(double x) {
    return x * M_PI / 180.0;
}
// Gives the Julian date of new moon number k, with k = 0 in January 2000. Only whole values of k
// mean a new moon. The result is in dynamical time, so the caller has to subtract deltaT to get
// universal time.
static double newMoonJDE(double k) {
    double T = k / 1236.85, T2 = T * T, T3 = T2 * T, T4 = T3 * T;
    double jde =
        2451550.09766 + 29.530588861 * k + 0.00015437 * T2 - 0.000000150 * T3 + 0.00000000073 * T4;
    // Scales the terms containing M, the sun's anomaly, for the slowly changing eccentricity of
    // the earth's orbit.
    double E = 1 - 0.002516 * T - 0.0000074 * T2;
    double M = rad(2.5534 + 29.10535670 * k - 0.0000014 * T2 - 0.00000011 * T3);
    double Mp =
        rad(201.5643 + 385.81693528 * k + 0.0107582 * T2 + 0.00001238 * T3 - 0.000000058 * T4);
    double F =
        rad(160.7108 + 390.67050284 * k - 0.0016118 * T2 - 0.00000227 * T3 + 0.000000011 * T4);
    double O = rad(124.7746 - 1.56375588 * k + 0.0020672 * T2 + 0.00000215 * T3);
    double c = -0.40720 * sin(Mp) + 0.17241 * E * sin(M) + 0.01608 * sin(2 * Mp) +
               0.01039 * sin(2 * F) + 0.00739 * E * sin(Mp - M) - 0.00514 * E * sin(Mp + M) +
               0.00208 * E * E * sin(2 * M) - 0.00111 * sin(Mp - 2 * F) -
               0.00057 * sin(Mp + 2 * F) + 0.00056 * E * sin(2 * Mp + M) - 0.00042 * sin(3 * Mp) +
               0.00042 * E * sin(M + 2 * F) + 0.00038 * E * sin(M - 2 * F) -
               0.00024 * E * sin(2 * Mp - M) - 0.00017 * sin(O) - 0.00007 * sin(Mp + 2 * M) +
               0.00004 * sin(2 * Mp - 2 * F) + 0.00004 * sin(3 * M) +
               0.00003 * sin(Mp + M - 2 * F) + 0.00003 * sin(2 * Mp + 2 * F) -
               0.00003 * sin(Mp + M + 2 * F) + 0.00003 * sin(Mp - M + 2 * F) -
               0.00002 * sin(Mp - M - 2 * F) - 0.00002 * sin(3 * Mp + M) + 0.00002 * sin(4 * Mp);
    // Further small corrections: the angles are in degrees, their sizes in co are in days.
    double A[14] = {299.77 + 0.107408 * k - 0.009173 * T2,
                    251.88 + 0.016321 * k,
                    251.83 + 26.651886 * k,
                    349.42 + 36.412478 * k,
                    84.66 + 18.206239 * k,
                    141.74 + 53.303771 * k,
                    207.14 + 2.453732 * k,
                    154.84 + 7.306860 * k,
                    34.52 + 27.261239 * k,
                    207.19 + 0.121824 * k,
                    291.34 + 1.844379 * k,
                    161.72 + 24.198154 * k,
                    239.56 + 25.513099 * k,
                    331.55 + 3.592518 * k};
    double co[14] = {0.000325, 0.000165, 0.000164, 0.000126, 0.000110, 0.000062, 0.000060,
                     0.000056, 0.000047, 0.000042, 0.000040, 0.000037, 0.000035, 0.000023};
    for (int i = 0; i < 14; i++)
        c += co[i] * sin(rad(A[i]));
    return jde + c;
}
// The branches are tested in ascending order, and each measures t from its own base year.
// Neighbouring fits meet closely: at 2050 the last two both give about 93 seconds.
static double deltaT(double y) { // seconds, published polynomial fits (rough)
    if (y < 1920) {
        double t = y - 1900;
        return -2.79 + 1.494119 * t - 0.0598939 * t * t + 0.0061966 * t * t * t -
               0.000197 * t * t * t * t;
    }
    if (y < 1941) {
        double t = y - 1920;
        return 21.20 + 0.84493 * t - 0.076100 * t * t + 0.0020936 * t * t * t;
    }
    if (y < 1961) {
        double t = y - 1950;
        return 29.07 + 0.407 * t - t * t / 233 + t * t * t / 2547;
    }
    if (y < 1986) {
        double t = y - 1975;
        return 45.45 + 1.067 * t - t * t / 260 - t * t * t / 718;
    }
    if (y < 2005) {
        double t = y - 2000;
        return 63.86 + 0.3345 * t - 0.060374 * t * t + 0.0017275 * t * t * t +
               0.000651814 * t * t * t * t + 0.00002373599 * t * t * t * t * t;
    }
    if (y < 2050) {
        double t = y - 2000;
        return 62.92 + 0.32217 * t + 0.005589 * t * t;
    }
    return -20 + 32 * ((y - 1820) / 100) * ((y - 1820) / 100) - 0.5628 * (2150 - y);
}
// Collects the month starts, corrects them, then prints. The correction has to come first because
// lengths are differences of neighbouring starts: moving one start changes two months.
int main() {
    UErrorCode e = U_ZERO_ERROR;
    const UChar z[] = {'U', 'T', 'C', 0};
    chn = ucal_open(z, -1, "zh_CN@calendar=chinese", UCAL_DEFAULT, &e);
    greg = ucal_open(z, -1, "en", UCAL_GREGORIAN, &e);
    // ICU month starts over the range
    struct S {
        long dn;
        int month, leap;
    };
    std::vector<S> starts;
    // The range is wider than the years printed. 1901 needs the month already running on 1
    // January, and 2050 needs 16 further starts, which reach into 2051.
    for (long dn = dayNum(1900, 10, 1); dn <= dayNum(2052, 3, 1); dn++) {
        L l = lunarAtDay(dn);
        if (l.day == 1)
            starts.push_back({dn, l.month, l.leap});
    }
    // correct each start by the computed new moon
    int fixed = 0;
    for (auto& s : starts) {
        int y, m, d;
        civil(s.dn, y, m, d);
        // The middle of the month as a fraction of the year: February gives y + 0.125.
        double yr = y + (m - 0.5) / 12;
        // An estimate from about 12.3685 new moons a year; it can miss by one, so the loop below
        // tries two on either side.
        double k = std::round((yr - 2000) * 12.3685);
        double best = 1e9;
        long bestDn = s.dn;
        for (double kk = k - 2; kk <= k + 2; kk++) {
            double jd = newMoonJDE(kk) - deltaT(yr) / 86400.0;
            double off = (yr < 1929) ? (7.0 + 45.0 / 60 + 40.0 / 3600) / 24.0 : 8.0 / 24.0;
            // Julian days begin at noon, so half a day is added to count from midnight, then the
            // local offset. A new moon at 2451550.26 with 8 hours gives 2451551.09, day 10963,
            // which is 2000-01-07.
            long dn = (long)std::floor(jd + 0.5 + off) - 2440588;
            // The candidate nearest to the ICU start wins. Only the day is corrected; month number
            // and leap mark stay as ICU gave them.
            if (labs(dn - s.dn) < std::fabs(best)) {
                best = labs(dn - s.dn);
                bestDn = dn;
            }
        }
        if (bestDn != s.dn) {
            // Reports go to stderr, so that stdout holds nothing but the table.
            fprintf(stderr, "ICU start %d-%02d-%02d (month %d%s) -> ", y, m, d, s.month,
                    s.leap ? " leap" : "");
            int y2, m2, d2;
            civil(bestDn, y2, m2, d2);
            fprintf(stderr, "%d-%02d-%02d\n", y2, m2, d2);
            s.dn = bestDn;
            fixed++;
        }
    }
    fprintf(stderr, "fixed %d\n", fixed);
    for (int y = 1901; y <= 2050; y++) {
        long j1 = dayNum(y, 1, 1);
        size_t i = 0;
        // Finds the month that contains 1 January. The search ends because the starts begin before
        // 1901 and run past 2050.
        while (!(starts[i].dn <= j1 && starts[i + 1].dn > j1))
            i++;
        // The low bits hold the lunar day of 1 January, at most 30, which leaves the top bit free
        // to mark month 12. If month 12 began on 30 December, the day is 3 and the byte 0x83.
        int b0 = (starts[i].month == 12 ? 0x80 : 0) | (int)(j1 - starts[i].dn + 1);
        unsigned mask = 0;
        int leapAfter = 0;
        for (int n = 0; n < 16; n++) {
            long len = starts[i + n + 1].dn - starts[i + n].dn;
            // The first month takes the highest bit, so a year starting with a 30-day month has
            // 0x80 set in the first mask byte; a 29-day month leaves its bit at 0.
            if (len == 30)
                mask |= 1u << (15 - n);
            else if (len != 29)
                fprintf(stderr, "bad len\n");
            // A leap month carries the number of the month it repeats, so 4 means that it follows
            // month 4. The first one found is kept, and 0 means none.
            if (n < 15 && starts[i + n + 1].leap && !leapAfter)
                leapAfter = starts[i + n + 1].month;
        }
        printf("    0x%02X, 0x%02X, 0x%02X, 0x%02X, // %d\n", b0, (mask >> 8) & 0xFF, mask & 0xFF,
               leapAfter, y);
    }
}
