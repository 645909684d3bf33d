/*
 * Reads the packed units text of a commodity, such as "瓶(12:箱;6:包)", and converts quantities or
 * prices between its base unit and the extra units in the brackets. The name and rate texts are
 * built from GetBaseUnit and ExtraItems, while the public conversions all end in Convert, which
 * takes the factor from LookUp and, for prices, a percentage from Ratio. Nothing is kept between
 * calls, so the text is parsed afresh each time. The last-price functions stand apart and ask the
 * service.
 */
#include "UUnits.h"

#include "UPublicFun.h"
#include "core/gateway/UServiceOps.h"
#include "wire/Json.h"

namespace core {

namespace {

// The extra-unit items ("12:箱") in text order; empty for a base unit alone.
QStringList ExtraItems(const QString& unitsText) {
    const int open = unitsText.indexOf(QLatin1Char('('));
    if (open < 0)
        return {};
    QString inner = unitsText.mid(open + 1);
    // The last closing bracket ends the list; without one, the rest of the text counts as items.
    // Empty pieces are dropped and take no position, so "(12:箱;;6:包)" still puts 包 second.
    const int close = inner.lastIndexOf(QLatin1Char(')'));
    if (close >= 0)
        inner = inner.left(close);
    QStringList items;
    for (const QString& piece : inner.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        items << piece.trimmed();
    return items;
}

QString ItemName(const QString& item) {
    const int colon = item.indexOf(QLatin1Char(':'));
    return colon < 0 ? item : item.mid(colon + 1);
}

QString ItemFactor(const QString& item) {
    const int colon = item.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : item.left(colon);
}

// The position and factor of a unit, for the common rules of the conversions.
struct UnitLookup {
    // Only Found carries a position and factor taken from the text; Unknown means the text has
    // extra units but not this one.
    enum Kind { Unchanged, Unknown, Found } kind = Unchanged;
    // Index into the price ratios: 0 belongs to the base unit, extra units count from 1.
    int position = 0;
    double factor = 1.0;
};

UnitLookup LookUp(const QString& unit, const QString& unitsText) {
    const QStringList extras = ExtraItems(unitsText);
    // Without extra units any name counts as unchanged, even one that differs from the base.
    if (extras.isEmpty() || unit == GetBaseUnit(unitsText))
        return {};
    for (int i = 0; i < extras.size(); ++i) {
        if (ItemName(extras[i]) == unit)
            return {UnitLookup::Found, i + 1, TextToDouble(ItemFactor(extras[i]))};
    }
    return {UnitLookup::Unknown, 0, 1.0};
}

// A position past the end of the list gives 0, which makes Convert return 0 as well.
double Ratio(const QString& priceRatios, int position) {
    const QStringList parts = priceRatios.split(QLatin1Char(','));
    if (position >= parts.size())
        return 0.0;
    return TextToDouble(parts[position].trimmed());
}

// Multiplying by the factor goes from the extra unit to the base, dividing goes back. With
// "瓶(12:箱)", 2 箱 give 24 and 24 瓶 give 2. Ratios "100,90" lower the factor of 箱 to 12 * 90 / 100 =
// 10.8, so multiplying 2 gives 21.6.
double Convert(const QString& unit, const QString& unitsText, double x, bool multiply,
               const QString* priceRatios) {
    const UnitLookup u = LookUp(unit, unitsText);
    if (u.kind == UnitLookup::Unchanged)
        return x;
    if (u.kind == UnitLookup::Unknown)
        return 1.0;
    // Leaving here on a zero factor, and below on a zero ratio, keeps the division from ever
    // seeing a zero divisor.
    if (u.factor == 0.0)
        return 0.0;
    double factor = u.factor;
    if (priceRatios) {
        const double ratio = Ratio(*priceRatios, u.position);
        if (ratio == 0.0)
            return 0.0;
        factor *= ratio / 100.0;
    }
    return multiply ? x * factor : x / factor;
}

// The partner travels as SuppID in both directions, also when it is a customer.
QString LastPrice(bool sell, const QString& cmmdtId, const QString& partnerId) {
    wire::Json arg = wire::Json::object();
    arg["SuppID"] = partnerId.toStdString();
    arg["CmmdtID"] = cmmdtId.toStdString();
    std::string result;
    const std::string args = wire::DumpCompact(arg);
    const bool ok = sell ? GetSellPrice(args, result) : GetOrderPrice(args, result);
    return ok ? FormatCellText(QString::fromStdString(result)) : QStringLiteral("0");
}

} // namespace

QString GetBaseUnit(const QString& unitsText) {
    const int open = unitsText.indexOf(QLatin1Char('('));
    return open < 0 ? unitsText : unitsText.left(open);
}

QStringList GetUnitNames(const QString& unitsText) {
    QStringList names{GetBaseUnit(unitsText)};
    for (const QString& item : ExtraItems(unitsText))
        names << ItemName(item);
    return names;
}

QStringList GetUnitItems(const QString& unitsText) {
    QStringList items{GetBaseUnit(unitsText)};
    items << ExtraItems(unitsText);
    return items;
}

QString GetUnitNamesText(const QString& unitsText) {
    return GetUnitNames(unitsText).join(QLatin1Char(','));
}

// One line for each extra unit, parted by a carriage return: "瓶(12:箱)" gives "1箱 = 12 瓶".
QString GetUnitRatesText(const QString& unitsText) {
    const QString base = GetBaseUnit(unitsText);
    QStringList lines;
    for (const QString& item : ExtraItems(unitsText))
        lines << QStringLiteral("1") + ItemName(item) + QStringLiteral(" = ") + ItemFactor(item) +
                     QLatin1Char(' ') + base;
    return lines.join(QLatin1Char('\r'));
}

// The base comes first, then each rate: "瓶(12:箱;6:包)" gives "瓶;12瓶/箱;6瓶/包".
QString GetUnitRatesShort(const QString& unitsText) {
    const QString base = GetBaseUnit(unitsText);
    QString text = base;
    for (const QString& item : ExtraItems(unitsText))
        text += QLatin1Char(';') + ItemFactor(item) + base + QLatin1Char('/') + ItemName(item);
    return text;
}

QString GetUnitsInfoText(const QString& unitsTextList) {
    QString list;
    QStringList values;
    SplitText(unitsTextList, QLatin1Char(','), values);
    for (const QString& u : values)
        list = AddToCommaList(list, u + QLatin1Char(' ') + GetUnitRatesShort(u));
    return list;
}

// A zero on either side gives "0", which also covers division by zero; 1 by 3 gives
// "0.3333333333".
QString DivideText(const QString& a, const QString& b) {
    const double x = TextToDouble(a);
    const double y = TextToDouble(b);
    if (x == 0.0 || y == 0.0)
        return QStringLiteral("0");
    return FloatToTextMax(10, x / y);
}

double MulUnitRate(const QString& unit, const QString& unitsText, double x) {
    return Convert(unit, unitsText, x, true, nullptr);
}
double MulUnitRateChk(const QString& unit, const QString& unitsText, double x) {
    return Convert(unit, unitsText, x, true, nullptr);
}
double DivUnitRate(const QString& unit, const QString& unitsText, double x) {
    return Convert(unit, unitsText, x, false, nullptr);
}
double DivUnitRateB(const QString& unit, const QString& unitsText, double x) {
    return Convert(unit, unitsText, x, false, nullptr);
}
double MulUnitPriceRate(const QString& unit, const QString& unitsText, const QString& priceRatios,
                        double x) {
    return Convert(unit, unitsText, x, true, &priceRatios);
}
double DivUnitPriceRate(const QString& unit, const QString& unitsText, const QString& priceRatios,
                        double x) {
    return Convert(unit, unitsText, x, false, &priceRatios);
}

QString GetLastOrderPrice(const QString& cmmdtId, const QString& suppId) {
    if (suppId == QLatin1String("0"))
        return QStringLiteral("0");
    return LastPrice(false, cmmdtId, suppId);
}

QString GetLastSellPrice(const QString& cmmdtId, const QString& custId) {
    return LastPrice(true, cmmdtId, custId);
}

} // namespace core
