/*
 * Finds the digit run inside a serial number and counts it upwards as text, leaving the characters
 * around it alone. DetectSerialRun proposes 1-based inclusive bounds, which GenerateSerials checks
 * again before using them.
 */
#include "SerialRun.h"

#include "core/util/UPublicFun.h"

#include <QDate>

namespace masterdata {

void DetectSerialRun(const QString& base, int& start, int& end) {
    const int n = int(base.size());
    int last = -1;
    // "AB012X" gives start 3 and end 5. Only ASCII digits count, because isDigit also accepts
    // digits of other scripts.
    for (int i = n - 1; i >= 0; --i)
        if (base[i].isDigit() && base[i].unicode() < 0x80) {
            last = i;
            break;
        }
    if (last < 0) {
        start = 1;
        end = std::max(1, n);
        return;
    }
    int first = last;
    while (first > 0 && base[first - 1].isDigit() && base[first - 1].unicode() < 0x80)
        --first;
    start = first + 1;
    end = last + 1;
}

namespace {

// The decimal digit text plus one; "999" gives "1000".
QString Increment(QString digits) {
    // Carries from the right: "199" turns both nines into 0, then 1 into 2, giving "200".
    for (int i = int(digits.size()) - 1; i >= 0; --i) {
        if (digits[i] != QLatin1Char('9')) {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
        digits[i] = QLatin1Char('0');
    }
    return QLatin1Char('1') + digits;
}

} // namespace

bool GenerateSerials(const QString& base, int start, int end, int count, QStringList& out) {
    out.clear();
    if (start < 1 || end < start || end > base.size())
        return false;
    const QString run = base.mid(start - 1, end - start + 1);
    if (!core::IsDigitsText(run))
        return false;
    // With base "A98X", run 2..3 and count 3, the results are "A98X", "A99X" and "A100X".
    const QString before = base.left(start - 1);
    const QString after = base.mid(end);
    out << base;
    QString value = run;
    for (int i = 1; i < count; ++i) {
        value = Increment(value);
        out << before + value + after;
    }
    return true;
}

QString SystemBatchNo(const QString& dateYmd, const QString& commodityId) {
    const QDate d = core::TextToDate(dateYmd);
    return d.toString(QStringLiteral("yyyyMMdd")) + commodityId;
}

} // namespace masterdata
