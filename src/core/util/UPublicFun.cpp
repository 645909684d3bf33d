/*
 * Turns the text form of numbers, dates and comma lists into values and back, and also builds HTML
 * fragments and pinyin initials, switches the input method and appends to a daily log. Strict
 * private readers decide whether a text is a number or a date; the public functions build on them
 * and answer unreadable input with a fallback, such as zero, 1900-01-01 or the text unchanged.
 * Rounding is done on decimal digits rather than in binary. Pinyin goes from Unicode to GB2312
 * bytes and then pair by pair to letters. State survives between calls in two places: the input
 * method slot shared by CloseIme and RestoreIme, and the per-thread transliteration cache.
 */
#include "UPublicFun.h"

#include "ProgramFolder.h"
#include "core/gateway/HostInfo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QInputMethod>
#include <QPointer>
#include <QRegularExpression>
#include <QSysInfo>

#include <unicode/translit.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>

namespace core {

int ChooseInt(bool cond, int ifTrue, int ifFalse) {
    return cond ? ifTrue : ifFalse;
}
double ChooseFloat(bool cond, double ifTrue, double ifFalse) {
    return cond ? ifTrue : ifFalse;
}
QString ChooseStr(bool cond, const QString& ifTrue, const QString& ifFalse) {
    return cond ? ifTrue : ifFalse;
}
QString ChooseStrAlt(bool cond, const QString& ifTrue, const QString& ifFalse) {
    return cond ? ifTrue : ifFalse;
}

// Accepts ASCII 0-9 alone, so full-width digits, signs and blanks fail, and so does an empty text.
// There is no length limit: callers that convert the text must still handle overflow.
bool IsDigitsText(const QString& text) {
    if (text.isEmpty())
        return false;
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

namespace {

// Shared by the UTF-16 and UTF-8 overloads through the accessor at. Takes an optional leading
// minus, digits and at most one point; a plus sign, an exponent or a blank fails. "5.", ".5" and
// even a lone "." pass, so a true result does not prove that there is a digit.
template <typename Text, typename Char> bool IsNumberChars(const Text& text, Char at) {
    const auto size = text.size();
    if (size == 0 || (size == 1 && at(0) == '-'))
        return false;
    int dots = 0;
    for (decltype(text.size()) i = 0; i < size; ++i) {
        const char16_t c = at(i);
        if (c == '-') {
            if (i != 0)
                return false;
        } else if (c == '.') {
            if (++dots > 1)
                return false;
        } else if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

bool IsNumberText(const QString& text) {
    return IsNumberChars(text, [&](qsizetype i) { return text[i].unicode(); });
}

bool IsNumberText(std::string_view utf8) {
    // A byte of a longer character is never a digit, a dot or a sign.
    return IsNumberChars(utf8, [&](size_t i) { return char16_t(uchar(utf8[i])); });
}

namespace {

// y-m-d with 1-4 digit year (two digits count in this century's window), 1-2 digit month and
// day, separated by "-"; the whole trimmed text must be the date.
bool ParseDate(const QString& text, QDate* out) {
    // Empty pieces are kept by the split, so a leading minus or a doubled "-" gives more than
    // three parts and is refused.
    const QString t = text.trimmed();
    const QStringList parts = t.split(QLatin1Char('-'));
    if (parts.size() != 3)
        return false;
    for (int i = 0; i < 3; ++i) {
        // The length limits also keep toInt below from overflowing.
        if (!IsDigitsText(parts[i]) || parts[i].size() > (i == 0 ? 4 : 2))
            return false;
    }
    int y = parts[0].toInt();
    // Two-digit window: "49-1-2" is read as 2049 and "50-1-2" as 1950. A three-digit year is taken
    // literally.
    if (parts[0].size() <= 2)
        y += (y < 50) ? 2000 : 1900;
    // QDate checks the calendar, so 2023-2-29 is refused here although its parts have the right
    // shape.
    const QDate d(y, parts[1].toInt(), parts[2].toInt());
    if (!d.isValid() || y < 1)
        return false;
    // out is written on success alone, and null means that the caller wants just the yes or no.
    if (out)
        *out = d;
    return true;
}

// A date, optionally followed by a blank or "T" and a time h:m[:s[.zzz]].
bool ParseDateTime(const QString& text, QDateTime* out) {
    const QString t = text.trimmed();
    static const QRegularExpression re(
        QStringLiteral("^([0-9]{1,4}-[0-9]{1,2}-[0-9]{1,2})(?:[ T]+([0-9]{1,2}):([0-9]{1,2})"
                       "(?::([0-9]{1,2})(?:\\.([0-9]{1,3}))?)?)?$"));
    const auto m = re.match(t);
    if (!m.hasMatch())
        return false;
    QDate d;
    if (!ParseDate(m.captured(1), &d))
        return false;
    QTime tm(0, 0);
    // The time groups are optional as a whole, so an empty hour means that no time was given.
    // Missing seconds and milliseconds count as 0, and an hour such as 24 fails in isValid.
    if (m.capturedLength(2) > 0) {
        tm = QTime(m.captured(2).toInt(), m.captured(3).toInt(),
                   m.capturedLength(4) ? m.captured(4).toInt() : 0,
                   m.capturedLength(5) ? m.captured(5).toInt() : 0);
        if (!tm.isValid())
            return false;
    }
    // UTC has no daylight saving gaps, so each wall-clock time that was read stays valid and
    // unshifted.
    if (out)
        *out = QDateTime(d, tm, Qt::UTC);
    return true;
}

// Decimal digits of |value| reduced to 15 significant digits: digits without a point and the
// position of the point (number of integer digits, may be <= 0).
struct Decimal {
    bool negative = false;
    QByteArray digits; // no leading zeros except for zero itself
    int pointPos = 1;
};

Decimal ToDecimal15(double value) {
    Decimal d;
    // NaN and infinity become a plain zero here, so the layout code in FixedText meets digits and
    // nothing else.
    if (!std::isfinite(value) || value == 0.0) {
        d.digits = "0";
        return d;
    }
    char buf[64] = {};
    // to_chars never follows the process locale: d.dddddddddddddde±XX
    std::to_chars(buf, buf + sizeof buf - 1, value, std::chars_format::scientific, 14);
    const char* p = buf;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    QByteArray digits;
    while (*p && *p != 'e') {
        if (*p != '.')
            digits.append(*p);
        ++p;
    }
    const int exp = (*p == 'e') ? std::atoi(p + 1) : 0;
    d.digits = digits;
    // The scientific form has one integer digit at exponent 0, hence the plus one: 12.5 is
    // 1.25e+01, which gives pointPos 2.
    d.pointPos = exp + 1;
    return d;
}

// Rounds half away from zero to n decimals and returns the C-locale text with exactly n decimals
// (n <= 0: no point).
QString FixedText(double value, int n) {
    if (n < 0)
        n = 0;
    if (n > 15)
        n = 15;
    Decimal d = ToDecimal15(value);
    // Lay the digits out as integer part and fraction part.
    QByteArray intPart, frac;
    // Values below 0.1 need zeros between the point and the first digit: 0.05 has pointPos -1, so
    // one zero goes in front of its digits.
    if (d.pointPos <= 0) {
        intPart = "0";
        frac = QByteArray(-d.pointPos, '0') + d.digits;
    } else if (d.pointPos >= d.digits.size()) {
        intPart = d.digits + QByteArray(d.pointPos - d.digits.size(), '0');
    } else {
        intPart = d.digits.left(d.pointPos);
        frac = d.digits.mid(d.pointPos);
    }
    // Must be read before the fraction is cut to n digits, as the deciding digit is the first one
    // cut off.
    bool roundUp = frac.size() > n && frac[n] >= '5';
    frac = frac.left(n);
    if (frac.size() < n)
        frac += QByteArray(n - frac.size(), '0');
    // Integer and fraction digits are joined so that a carry can run across the point.
    QByteArray all = intPart + frac;
    if (roundUp) {
        int i = all.size() - 1;
        while (i >= 0) {
            if (all[i] == '9') {
                all[i] = '0';
                --i;
            } else {
                all[i] = char(all[i] + 1);
                break;
            }
        }
        // The carry ran past the first digit: 9.995 with n = 2 turns "999" into "000", and the
        // added 1 makes "1000", which splits into "10.00".
        if (i < 0)
            all.prepend('1');
    }
    QByteArray ip = all.left(all.size() - n);
    const QByteArray fp = all.right(n);
    while (ip.size() > 1 && ip[0] == '0')
        ip.remove(0, 1);
    if (ip.isEmpty())
        ip = "0";
    // The sign is decided after rounding, so -0.004 with two decimals gives "0.00" and not
    // "-0.00".
    bool zero = true;
    for (char c : all)
        if (c != '0')
            zero = false;
    QByteArray out;
    if (d.negative && !zero)
        out.append('-');
    out += ip;
    if (n > 0)
        out += '.' + fp;
    return QString::fromLatin1(out);
}

// A C-locale number text ("-1.", ".5" included) to its value; 0 when it does not read.
double CText(const QString& text) {
    QByteArray b = text.toLatin1();
    // The minus is taken off first so that "-.5" can get its leading zero like ".5" does, and is
    // applied again at the end.
    const bool neg = b.startsWith('-');
    if (neg)
        b.remove(0, 1);
    if (b.startsWith('.'))
        b.prepend('0');
    if (b.endsWith('.'))
        b.chop(1);
    double v = 0.0;
    // from_chars ignores the process locale, so the point is the decimal sign on every machine. A
    // value out of range is reported as an error and ends as 0.
    const auto r = std::from_chars(b.constData(), b.constData() + b.size(), v);
    if (r.ec != std::errc() || !std::isfinite(v))
        return 0.0;
    return neg ? -v : v;
}

QString TrimFraction(QString s) {
    // Zeros are cut only when there is a point; otherwise "100" would shrink to "1". "2.50"
    // becomes "2.5" and "3.00" becomes "3".
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

} // namespace

bool IsDateText(const QString& text) {
    return ParseDate(text, nullptr);
}

// Eleven digits starting with 13 to 19, surrounding blanks allowed. This checks the form, not
// whether the number is in use.
bool IsMobileNo(const QString& text) {
    const QString t = text.trimmed();
    if (t.size() != 11 || !IsDigitsText(t))
        return false;
    return t[0] == QLatin1Char('1') && t[1] >= QLatin1Char('3') && t[1] <= QLatin1Char('9');
}

bool IntInArray(int value, std::initializer_list<int> list) {
    for (int v : list)
        if (v == value)
            return true;
    return false;
}
bool IntInArray(int value, const QList<int>& list) {
    return list.contains(value);
}

// Rounds in decimal text and reads the text back, so 1.005 at two decimals gives 1.01 where binary
// arithmetic would tend to give 1. A negative decimals counts as 0 and more than 15 as 15, by the
// limits in FixedText.
double RoundHalfAway(double value, int decimals) {
    if (!std::isfinite(value))
        return 0.0;
    return CText(FixedText(value, decimals));
}

// The text is not trimmed: " 5" is not a number here and gives 0, unlike in TextToInt.
double TextToDouble(const QString& text) {
    if (!IsNumberText(text))
        return 0.0;
    // IsNumberText lets "." and "-." through. Without this check "-." would come back as negative
    // zero.
    bool digit = false;
    for (QChar c : text)
        if (c.isDigit())
            digit = true;
    if (!digit)
        return 0.0;
    return CText(text);
}

// Unsigned whole numbers only: a minus sign, a point or a value beyond the int range gives 0,
// which callers cannot tell from a real zero.
int TextToInt(const QString& text) {
    const QString t = text.trimmed();
    if (!IsDigitsText(t))
        return 0;
    bool ok = false;
    const int v = t.toInt(&ok);
    return ok ? v : 0;
}

// A zero counts as missing, so "0" with def 5 gives 5. The text is not trimmed, so " 7" gives def
// as well.
int TextToIntDef(const QString& text, int def) {
    if (!IsDigitsText(text))
        return def;
    bool ok = false;
    const int v = text.toInt(&ok);
    return (ok && v != 0) ? v : def;
}

double RoundFloatTo(int decimals, double value) {
    return RoundHalfAway(value, decimals);
}

// decimals is an upper limit: with 4, the value 2.5 gives "2.5" and 1.23456 gives "1.2346".
QString FloatToTextMax(int decimals, double value) {
    return TrimFraction(FixedText(value, decimals));
}

// Blank is decided on the rounded text, so 0.00004 with four decimals is blank too.
QString FloatToTextMaxBlank(int decimals, double value) {
    const QString s = FloatToTextMax(decimals, value);
    return s == QLatin1String("0") ? QString() : s;
}

// An exact zero is the short "0" whatever decimals says, while a small value that rounds to zero
// keeps its places: 0.001 with two decimals gives "0.00".
QString FloatToTextFixed(int decimals, double value) {
    if (value == 0.0 || !std::isfinite(value))
        return QStringLiteral("0");
    return FixedText(value, decimals < 0 ? 0 : decimals);
}

QString IntToTextBlank(int value) {
    return value == 0 ? QString() : QString::number(value);
}

// Pads to n + 1 characters, not n: 7 with n = 3 gives "0007" and 123 gives "0123". A longer number
// is left as it is.
QString IntToTextZeroPad(int value, int n) {
    QString s = QString::number(value);
    if (s.size() <= n)
        s = QString(n + 1 - s.size(), QLatin1Char('0')) + s;
    return s;
}

QString BoolToFlagStr(bool value) {
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Numbers are tried first and lose extra decimals and leading zeros: "12.50000" shows as "12.5",
// "007" as "7", and a zero as blank. "2024-3-5" shows as "24-03-05", and anything else passes
// through.
QString FormatCellText(const QString& raw) {
    if (IsNumberText(raw))
        return FloatToTextMaxBlank(4, TextToDouble(raw));
    // Must come before the date test, because 1900-01-01 is a valid date and would show as
    // "00-01-01".
    if (raw == QLatin1String("0000-00-00") || raw == QLatin1String("1900-01-01"))
        return QString();
    QDate d;
    if (ParseDate(raw, &d))
        return d.toString(QStringLiteral("yy-MM-dd"));
    return raw;
}

DateSettings GetDateSettings() {
    return DateSettings{};
}

QDate NoDate() {
    return QDate(1900, 1, 1);
}

QDate TextToDate(const QString& text) {
    QDate d;
    return ParseDate(text, &d) ? d : NoDate();
}

QString DateToText(const QDate& date) {
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}
QString DateToTextMD(const QDate& date) {
    return date.toString(QStringLiteral("MM-dd"));
}

// Text that is not a date comes back unchanged, so the result is not sure to be in MM-dd form.
QString DateTextToMD(const QString& text) {
    QDate d;
    return ParseDate(text, &d) ? DateToTextMD(d) : text;
}

QString DateTextOrBlank(const QString& text) {
    if (text == QLatin1String("1900-01-01") || text == QLatin1String("0000-00-00"))
        return QString();
    return text;
}

// Drops the time and writes the date in full: "24-3-5 8:05" becomes "2024-03-05". Unreadable text
// is returned as it came, so nothing the user typed is lost.
QString NormalizeDateText(const QString& text) {
    if (text.isEmpty())
        return QString();
    QDateTime dt;
    if (!ParseDateTime(text, &dt))
        return text;
    return DateToText(dt.date());
}

// start is an input and an output: an unreadable one is overwritten, and end gets the same
// 1900-01-01 without days added. A readable start keeps its spelling, while end is written as
// yyyy-MM-dd. Negative days count back.
void DateTextAddDays(QString& start, int days, QString& end) {
    QDate d;
    if (!ParseDate(start, &d)) {
        start = QStringLiteral("1900-01-01");
        end = start;
        return;
    }
    end = DateToText(d.addDays(days));
}

qint64 DateTimeToUnixMs(const QDateTime& value) {
    if (!value.isValid())
        return 0;
    // Wall-clock value taken as is: no time-zone shift.
    const QDateTime asUtc(value.date(), value.time(), Qt::UTC);
    const qint64 ms = asUtc.toMSecsSinceEpoch();
    // Moments before 1970 become 0, the same answer as for an invalid value; this includes the
    // 1900-01-01 of NoDate.
    return ms < 0 ? 0 : ms;
}

// Drops one empty piece at the end, so "a,b," gives two items, while inner ones stay: "a,,b" gives
// three. text must not refer to an entry of list, because the list is cleared before the text is
// read.
void SplitByChar(const QString& text, QChar sep, QStringList& list) {
    list.clear();
    if (text.isEmpty())
        return;
    list = text.split(sep);
    if (!list.isEmpty() && list.last().isEmpty())
        list.removeLast();
}

void SplitText(const QString& text, QChar sep, QStringList& list) {
    SplitByChar(text, sep, list);
}

int CountListItems(const QString& commaList) {
    QStringList l;
    SplitText(commaList, QLatin1Char(','), l);
    return int(l.size());
}

// Reads a list in which blanks separate items as well as commas, and quotes protect both: a
// b,"c,d" gives three items, a and b and c,d. Unlike SplitText, a comma that ends the text adds an
// empty item.
QStringList DelimitedItems(const QString& text) {
    QStringList out;
    const int n = int(text.size());
    // Blanks are the codes 1 to 32, so tabs and line breaks separate items too.
    auto blank = [&](int i) { return i < n && text[i].unicode() >= 1 && text[i].unicode() <= 32; };
    int p = 0;
    while (blank(p))
        ++p;
    while (p < n) {
        QString s;
        if (text[p] == QLatin1Char('"')) {
            ++p;
            while (p < n) {
                if (text[p] == QLatin1Char('"')) {
                    // Two quotes inside a quoted item stand for one quote character; a single one
                    // closes the item. An item whose closing quote is absent runs to the end of
                    // the text.
                    if (p + 1 < n && text[p + 1] == QLatin1Char('"')) {
                        s += QLatin1Char('"');
                        p += 2;
                        continue;
                    }
                    ++p;
                    break;
                }
                s += text[p++];
            }
        } else {
            const int start = p;
            while (p < n && text[p].unicode() > 32 && text[p] != QLatin1Char(','))
                ++p;
            s = text.mid(start, p - start);
        }
        out << s;
        while (blank(p))
            ++p;
        if (p < n && text[p] == QLatin1Char(',')) {
            // With no text after the comma the outer loop ends, so the empty last item has to be
            // added here.
            if (p + 1 >= n)
                out << QString();
            do {
                ++p;
            } while (blank(p));
        }
    }
    return out;
}

// Zero-based position of the first match, ignoring case, or -1. The list is parsed by
// DelimitedItems on each call, so an entry with blanks must be quoted to count as one.
int IndexInList(const QString& item, const QString& listText) {
    const QStringList l = DelimitedItems(listText);
    for (int i = 0; i < l.size(); ++i)
        if (l[i].compare(item, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

bool IsInList(const QString& item, const QString& listText) {
    return IndexInList(item, listText) >= 0;
}

QString ListItemAt(int n, const QString& listText) {
    const QStringList l = DelimitedItems(listText);
    return (n >= 0 && n < l.size()) ? l[n] : QString();
}

// The list is compared item by item, not by substring, so "12" is still added to "123". Case is
// ignored, and the spelling already in the list wins.
QString AddToCommaList(const QString& list, const QString& item) {
    if (item.isEmpty())
        return list;
    if (list.isEmpty())
        return item;
    QStringList pieces;
    SplitText(list, QLatin1Char(','), pieces);
    for (const QString& p : pieces)
        if (p.compare(item, Qt::CaseInsensitive) == 0)
            return list;
    return list + QLatin1Char(',') + item;
}

void AddUniqueItems(const QString& commaList, QStringList& list) {
    QStringList pieces;
    SplitText(commaList, QLatin1Char(','), pieces);
    // The check runs against the growing list, so repeats within commaList collapse as well:
    // "a,A,b" adds a and b.
    for (const QString& p : pieces)
        if (!list.contains(p, Qt::CaseInsensitive))
            list << p;
}

QString AppendListItem(const QString& list, const QString& item, bool quoted, const QString& sep) {
    QString out = list;
    if (!out.isEmpty())
        out += sep;
    out += quoted ? QLatin1Char('"') + item + QLatin1Char('"') : item;
    return out;
}

QString JoinWithComma(const QStringList& list) {
    return list.join(QLatin1Char(','));
}

// Each comma becomes quote, comma, quote, and the outer pair closes the ends. An empty list
// therefore gives one pair of quotes, not an empty text.
QString QuoteCommaList(const QString& commaList) {
    QString s = commaList;
    s.replace(QLatin1String(","), QLatin1String("\",\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Replaces the lines by one line with all combinations. "a,b" and "1,2" with joiner "-" give
// "a-1,a-2,b-1,b-2". Fewer than two lines are left untouched and give false.
bool CrossJoinLists(QStringList& lines, const QString& joiner) {
    if (lines.size() < 2)
        return false;
    // Each round folds the first two lines into one and goes on with the next, so a line without
    // items empties the whole result.
    while (lines.size() >= 2) {
        QStringList a, b, joined;
        SplitText(lines[0], QLatin1Char(','), a);
        SplitText(lines[1], QLatin1Char(','), b);
        for (const QString& x : a)
            for (const QString& y : b)
                joined << x + joiner + y;
        lines[0] = joined.join(QLatin1Char(','));
        lines.removeAt(1);
    }
    return true;
}

// Cuts at the first occurrence: "a=b=c" gives "a" on the left and "b=c" on the right. When ch is
// absent, the whole text counts as the left side and the right side is empty.
QString CutAtChar(const QString& text, QChar ch, bool left) {
    if (text.isEmpty())
        return QString();
    const int i = int(text.indexOf(ch));
    if (i < 0)
        return left ? text : QString();
    return left ? text.left(i) : text.mid(i + 1);
}

// Counts what follows the first character of the match: ":" in "abc:12" is at index 3 of 6
// characters and gives 2. An absent or empty sub gives 0, as does a match on the last character.
int LengthAfter(const QString& sub, const QString& text) {
    const int i = sub.isEmpty() ? -1 : int(text.indexOf(sub));
    if (i < 0)
        return 0;
    return int(text.size()) - (i + 1);
}

QString TrimLastChar(const QString& text, QChar ch) {
    if (!text.isEmpty() && text.back() == ch)
        return text.left(text.size() - 1);
    return text;
}

// Takes at most one ch from each end. The end is cut first, so a text that is just ch becomes
// empty without a second removal.
QString TrimCharBoth(const QString& text, QChar ch) {
    QString s = TrimLastChar(text, ch);
    if (!s.isEmpty() && s.front() == ch)
        s.remove(0, 1);
    return s;
}

QString TrimOrDefault(const QString& text, const QString& def) {
    const QString t = text.trimmed();
    return t.isEmpty() ? def : t;
}

QString DropSpecialChars(const QString& text, QChar keep) {
    static const QString special = QStringLiteral("!\"#$%&'*,-/<>@[\\]^{|}~");
    auto dropped = [&](QChar c) {
        // A carriage return goes even when keep names it, while a line feed stays. A null keep
        // means no exception.
        return c == QLatin1Char('\r') || (special.contains(c) && !(keep != QChar() && c == keep));
    };
    // Most cells have nothing to drop: hand back the same (shared) text then.
    if (std::none_of(text.begin(), text.end(), dropped))
        return text;
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!dropped(c))
            out += c;
    return out;
}

QString DropColons(const QString& text) {
    QString s = text;
    s.remove(QLatin1Char(':'));
    // The full-width colon used in Chinese text.
    s.remove(QChar(0xFF1A));
    return s;
}

QString DropQuotes(const QString& text) {
    QString s = text;
    // Must come before the single quotes are removed: an empty quoted item leaves together with
    // its comma, so "a","","b" gives a,b. In the other order its comma would stay behind.
    s.remove(QStringLiteral(",\"\""));
    s.remove(QLatin1Char('"'));
    s.remove(QLatin1Char('\''));
    return s;
}

QString ReplaceNoSpace(const QString& text, const QString& oldText, const QString& newText) {
    QString s = text;
    // Replacing an empty text would insert newText between all characters.
    if (!oldText.isEmpty())
        s.replace(oldText, newText);
    // Blanks are removed after the replacement, so oldText may contain blanks and still match,
    // while blanks in newText are removed too. The second removal takes the full-width space.
    s.remove(QLatin1Char(' '));
    s.remove(QChar(0x3000));
    return s;
}

QByteArray ToAnsiText(const QString& text) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("GBK", &err);
    if (U_FAILURE(err) || !cnv)
        return text.toLatin1();
    const std::u16string src(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
    // GBK needs at most two bytes for a UTF-16 unit, so the result fits without a first call to
    // measure it.
    QByteArray out(int(text.size()) * 2 + 4, '\0');
    err = U_ZERO_ERROR;
    const int32_t len =
        ucnv_fromUChars(cnv, out.data(), int32_t(out.size()),
                        reinterpret_cast<const UChar*>(src.data()), int32_t(src.size()), &err);
    ucnv_close(cnv);
    if (U_FAILURE(err))
        return text.toLatin1();
    out.resize(len);
    return out;
}

namespace {
QString FromAnsi(const QByteArray& bytes) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("GBK", &err);
    if (U_FAILURE(err) || !cnv)
        return QString::fromLatin1(bytes);
    // Decoding gives no more UTF-16 units than there are bytes, so this size is enough.
    std::u16string out(size_t(bytes.size()) + 2, u'\0');
    err = U_ZERO_ERROR;
    const int32_t len =
        ucnv_toUChars(cnv, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                      bytes.constData(), int32_t(bytes.size()), &err);
    ucnv_close(cnv);
    if (U_FAILURE(err))
        return QString::fromLatin1(bytes);
    return QString::fromUtf16(out.data(), len);
}
} // namespace

// With linkChar each piece is read as target, linkChar, caption and becomes a link; without it the
// piece is formatted like a table cell, so a zero shows as blank. A negative align joins the
// pieces with line breaks, 1 to 3 wrap each in its own aligned paragraph, and 0 joins them
// directly.
QString HtmlLines(const QString& text, const QString& sep, QChar linkChar, int align) {
    QStringList pieces = sep.isEmpty() ? QStringList{text} : text.split(sep);
    if (text.isEmpty())
        pieces.clear();
    QStringList entries;
    for (const QString& p : pieces) {
        QString e;
        if (linkChar != QChar()) {
            // Both values go into one arg call, so a "%2" inside the target is not taken for the
            // caption's place.
            e = QStringLiteral("<A href=\"%1\">%2</A>")
                    .arg(CutAtChar(p, linkChar, true), CutAtChar(p, linkChar, false));
        } else {
            e = FormatCellText(p);
        }
        if (align == 1)
            e = QStringLiteral("<P align=\"left\">") + e + QStringLiteral("</P>");
        else if (align == 2)
            e = QStringLiteral("<P align=\"center\">") + e + QStringLiteral("</P>");
        else if (align == 3)
            e = QStringLiteral("<P align=\"right\">") + e + QStringLiteral("</P>");
        entries << e;
    }
    return entries.join(align < 0 ? QStringLiteral("<BR>") : QString());
}

QString HtmlColorLines(const QString& text, const QString& color, const QString& prefix,
                       const QString& suffix, const QString& sep) {
    if (text.isEmpty())
        return QString();
    const QString open = QStringLiteral("<FONT color=\"%1\">").arg(color);
    QString body = text;
    // The colour is closed and reopened around each line break, so every line stands in its own
    // font element. prefix is repeated on each line, suffix follows the last one alone.
    if (!sep.isEmpty())
        body.replace(sep, QStringLiteral("</FONT><BR>") + open + prefix);
    return open + prefix + body + suffix + QStringLiteral("</FONT>");
}

QString HtmlCenterLink(const QString& caption, const QString& target) {
    return QStringLiteral("<P align=\"center\"><A href=\"%1\">%2</A></P>").arg(target, caption);
}

QString HtmlRedText(const QString& text, bool bold) {
    const QString f = QStringLiteral("<FONT color=\"#FF0000\">") + text + QStringLiteral("</FONT>");
    return bold ? QStringLiteral("<B>") + f + QStringLiteral("</B>") : f;
}

// Pinyin initials from the GB2312 code: level 1 is ordered by pinyin, so a table of range starts
// gives the initial; level 2 is ordered by radical, and its initials come from ICU's Han to Latin
// transliteration of the character (one transliterator per thread, results cached).
namespace {

struct PyRange {
    quint16 start;
    char initial;
};
// Must stay in ascending order, because PyInitialOfChar keeps the last range whose start is not
// above the code. No pinyin syllable begins with I, U or V, so these letters are absent. A change
// to a start must be matched in IsSplitRow.
constexpr PyRange kLevel1[] = {
    {0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'}, {0xB7A2, 'F'},
    {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'}, {0xC0AC, 'L'}, {0xC2E8, 'M'},
    {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'}, {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'},
    {0xCBFA, 'T'}, {0xCDDA, 'W'}, {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'}};

// Lead bytes whose row is shared by two initials: only there is the trail byte checked.
bool IsSplitRow(unsigned char lead) {
    switch (lead) {
    case 0xB0:
    case 0xB2:
    case 0xB4:
    case 0xB6:
    case 0xB7:
    case 0xB8:
    case 0xB9:
    case 0xBB:
    case 0xBF:
    case 0xC0:
    case 0xC2:
    case 0xC4:
    case 0xC5:
    case 0xC6:
    case 0xC8:
    case 0xCB:
    case 0xCD:
    case 0xCE:
    case 0xD1:
    case 0xD4:
        return true;
    default:
        return false;
    }
}

QChar TransliteratedInitial(char32_t cp) {
    // Empty results are cached as well, so a character without a reading is not transliterated
    // again.
    thread_local QHash<char32_t, QChar> cache;
    const auto it = cache.constFind(cp);
    if (it != cache.constEnd())
        return *it;
    thread_local std::unique_ptr<icu::Transliterator> tr;
    // Creation is attempted once per thread. If ICU lacks the rules, tr stays null and each lookup
    // gives an empty initial.
    thread_local bool tried = false;
    if (!tried) {
        tried = true;
        UErrorCode e = U_ZERO_ERROR;
        tr.reset(icu::Transliterator::createInstance("Han-Latin; Latin-ASCII", UTRANS_FORWARD, e));
        if (U_FAILURE(e))
            tr.reset();
    }
    QChar result;
    if (tr) {
        icu::UnicodeString s = icu::UnicodeString(static_cast<UChar32>(cp));
        tr->transliterate(s);
        for (int32_t i = 0; i < s.length(); ++i) {
            const UChar c = s.charAt(i);
            if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
                result = QChar(c).toUpper();
                break;
            }
            // Leading blanks are skipped, but any other character ends the search, so a character
            // ICU left unconverted has no initial.
            if (c != u' ')
                break;
        }
    }
    cache.insert(cp, result);
    return result;
}

// GB2312 through ICU's converter; characters it cannot take are left out.
QByteArray ToGb2312(const QString& text) {
    UErrorCode err = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open("GB2312", &err);
    if (U_FAILURE(err) || !cnv)
        return {};
    // Without this callback ICU would put in a substitute character, which would then show up in
    // the pinyin code.
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &err);
    QByteArray out(int(text.size()) * 2 + 4, '\0');
    err = U_ZERO_ERROR;
    const int32_t len =
        ucnv_fromUChars(cnv, out.data(), int32_t(out.size()),
                        reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()), &err);
    ucnv_close(cnv);
    if (U_FAILURE(err))
        return {};
    out.resize(len);
    return out;
}

} // namespace

QChar PyInitialOfChar(unsigned char lead, unsigned char trail) {
    const bool trailOk = trail >= 0xA1 && trail <= 0xFE;
    if (lead >= 0xB0 && lead <= 0xD7) {
        // In a row with two initials the trail byte decides, so a bad one gives no answer. In
        // other rows the lead byte settles it: 0xB1 gives B whatever follows.
        if (IsSplitRow(lead) && !trailOk)
            return QChar();
        const quint16 code = quint16((lead << 8) | trail);
        // An exception to the table, which would answer C for this code because the C range starts
        // at 0xB2C1.
        if (code == 0xB2CE)
            return QLatin1Char('S');
        char initial = 'A';
        for (const PyRange& r : kLevel1)
            if (code >= r.start)
                initial = r.initial;
        return QLatin1Char(initial);
    }
    if (lead >= 0xD8 && lead <= 0xF7 && trailOk) {
        QByteArray pair;
        pair.append(char(lead));
        pair.append(char(trail));
        const QString u = FromAnsi(pair);
        // When decoding falls back to Latin-1 the pair becomes two characters, and this check
        // turns it away.
        if (u.size() == 1)
            return TransliteratedInitial(u[0].unicode());
    }
    return QChar();
}

// Bytes below 0xA0 are copied with their case unchanged. A higher byte takes the next one as its
// partner, and a pair without an initial, such as a full-width sign, leaves nothing. A high byte
// at the very end has no partner and is copied.
QByteArray PyInitialsOfAnsi(const QByteArray& gbkText) {
    QByteArray out;
    const int n = int(gbkText.size());
    for (int i = 0; i < n; ++i) {
        const auto b = static_cast<unsigned char>(gbkText[i]);
        if (b >= 0xA0 && i + 1 < n) {
            const QChar c = PyInitialOfChar(b, static_cast<unsigned char>(gbkText[i + 1]));
            if (c != QChar())
                out.append(char(c.unicode()));
            ++i;
            continue;
        }
        out.append(char(b));
    }
    return out;
}

// Uses GB2312 rather than GBK because the ranges follow its ordering; characters outside it are
// skipped by the converter.
QString PyInitialsOf(const QString& text) {
    return QString::fromLatin1(PyInitialsOfAnsi(ToGb2312(text.trimmed())));
}

QString PyCodeOf(const QString& name) {
    return PyInitialsOf(DropSpecialChars(name));
}

namespace {
// One slot for the whole program, so CloseIme and RestoreIme work as a pair and do not nest: a
// second close replaces what the first one remembered. The QPointer becomes null when the widget
// is destroyed, and RestoreIme then does nothing.
QPointer<QWidget> g_imeWidget;
bool g_imeWasEnabled = false;
} // namespace

void CloseIme(QWidget* window) {
    if (!window)
        return;
    g_imeWidget = window;
    g_imeWasEnabled = window->testAttribute(Qt::WA_InputMethodEnabled);
    if (g_imeWasEnabled) {
        window->setAttribute(Qt::WA_InputMethodEnabled, false);
        // The attribute alone does not reach a running input method; update makes it ask the focus
        // object again.
        if (QGuiApplication::inputMethod())
            QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    }
}

void RestoreIme() {
    if (!g_imeWidget)
        return;
    // A widget that had input methods off before CloseIme stays off.
    if (g_imeWasEnabled) {
        g_imeWidget->setAttribute(Qt::WA_InputMethodEnabled, true);
        if (QGuiApplication::inputMethod())
            QGuiApplication::inputMethod()->update(Qt::ImEnabled);
    }
    g_imeWidget = nullptr;
    g_imeWasEnabled = false;
}

// The gateway's host facts are the one source, so the login arguments and the user part agree.
QString GetLocalIP() {
    return QString::fromStdString(HostLocalIp());
}

QString GetComputerNameText() {
    return QString::fromStdString(HostComputerName());
}

QString DayLogPath(const QDate& day) {
    // yyyy-MM-dd holds no path separator, so the file lies directly in the program folder.
    return ProgramFolder() + QLatin1Char('/') + day.toString(GetDateSettings().shortDateFormat) +
           QStringLiteral(".log");
}

QString DayLogStamp(const QDateTime& at) {
    return QLatin1Char('[') + at.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) +
           QStringLiteral("] ");
}

// Writes UTF-16 with the low byte first on every machine, so a log keeps one encoding. No byte
// order mark is added, and out keeps what it already holds.
void AppendDayLogText(QByteArray& out, const QString& text) {
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return;
    }
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
}

QByteArray DayLogLineBytes(const QString& text) {
    QByteArray bytes;
    // Stamp, text and line end are joined before encoding, so WriteDayLog can hand the line over
    // in one write.
    AppendDayLogText(bytes,
                     DayLogStamp(QDateTime::currentDateTime()) + text + QStringLiteral("\r\n"));
    return bytes;
}

// The path is worked out per call, so a program left running moves to a new file on the next day.
// If the file cannot be opened the line is dropped and the caller is not told.
void WriteDayLog(const QString& text) {
    const QString path = DayLogPath(QDate::currentDate());
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // Text mode is left out on purpose of the encoding: a line end translation would insert single
    // bytes and break the two-byte units after it.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    f.write(DayLogLineBytes(text));
    f.close();
}

} // namespace core
