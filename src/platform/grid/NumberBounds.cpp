/*
 * Judges a number while it is typed: first its shape, then its decimals, then its size against the
 * range, the last done on digits and integers instead of a converted double.
 */
#include "NumberBounds.h"

#include <QRegularExpression>

namespace platform {

BoundedNumberValidator::BoundedNumberValidator(NumberRange range, QObject* parent)
    : QValidator(parent), range_(range) {}

QValidator::State BoundedNumberValidator::validate(QString& input, int&) const {
    static const QRegularExpression shape(QStringLiteral("^[-+]?([0-9]*)(\\.([0-9]*))?$"));
    const QRegularExpressionMatch m = shape.match(input);
    if (!m.hasMatch())
        return Invalid;
    const QString whole = m.captured(1);
    QString frac = m.captured(3);
    if (range_.decimals >= 0 && frac.size() > range_.decimals)
        return Invalid;
    // A lone sign, a lone point or an empty text may still grow into a number.
    if (whole.isEmpty() && frac.isEmpty())
        return Intermediate;
    if (range_.maxAbs > 0) {
        // Compared as integers, so that 1000000000.0001 is beyond 10^9 however doubles round.
        QString digits = whole;
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        // Fifteen digits fit a 64-bit integer, so the conversion cannot overflow; leading zeros
        // were removed so they do not count.
        if (digits.size() > 15)
            return Invalid;
        const qint64 w = digits.isEmpty() ? 0 : digits.toLongLong();
        const auto max = static_cast<qint64>(range_.maxAbs);
        // Trailing zeros add nothing: at a bound of 10^9, 1000000000.00 is accepted.
        while (frac.endsWith(QLatin1Char('0')))
            frac.chop(1);
        if (w > max || (w == max && !frac.isEmpty()))
            return Invalid;
    }
    return Acceptable;
}

} // namespace platform
