#pragma once
// Units of measure of a commodity (its UnitsText: "base(12:box;6:pack)") and the last purchase
// and selling prices for a partner.
#include <QString>
#include <QStringList>

namespace core {

QString GetBaseUnit(const QString& unitsText);
QStringList GetUnitNames(const QString& unitsText);
QStringList GetUnitItems(const QString& unitsText);
QString GetUnitNamesText(const QString& unitsText);
QString GetUnitRatesText(const QString& unitsText);
QString GetUnitRatesShort(const QString& unitsText);
QString GetUnitsInfoText(const QString& unitsTextList);
QString DivideText(const QString& a, const QString& b);

// Conversions of x for a unit given by its exact name.
double MulUnitRate(const QString& unit, const QString& unitsText, double x);
double MulUnitRateChk(const QString& unit, const QString& unitsText, double x);
double DivUnitRate(const QString& unit, const QString& unitsText, double x);
double DivUnitRateB(const QString& unit, const QString& unitsText, double x);
double MulUnitPriceRate(const QString& unit, const QString& unitsText, const QString& priceRatios,
                        double x);
double DivUnitPriceRate(const QString& unit, const QString& unitsText, const QString& priceRatios,
                        double x);

// "0" when the supplier is "0" or the lookup fails.
QString GetLastOrderPrice(const QString& cmmdtId, const QString& suppId);
QString GetLastSellPrice(const QString& cmmdtId, const QString& custId);

} // namespace core
