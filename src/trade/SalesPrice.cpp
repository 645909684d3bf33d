/*
 * Settles the unit, the proposed price and the minimum-price check of a sales line from the
 * commodity's JSON record. SalesUnit has to run first, because SalesLinePrice works out the price
 * for the unit it is handed. BelowLowPrice stands apart and compares per base unit, whatever unit
 * the line was sold in.
 */
#include "SalesPrice.h"

#include "core/util/UPublicFun.h"
#include "core/util/UUnits.h"
#include "wire/Json.h"
#include "workspace/entry/LineGrid.h"

#include <QStringList>

namespace trade {

using workspace::LineText;

QString SalesUnit(const nlohmann::ordered_json& c, const QString& lineUnit) {
    if (LineText(c, "c_isUnt") == QLatin1String("1") && !LineText(c, "c_outUnt").isEmpty())
        return LineText(c, "c_outUnt");
    return lineUnit;
}

QString SalesLinePrice(const nlohmann::ordered_json& c, const QString& cid, const QString& custId,
                       const QString& priceType, const QString& unit) {
    QString price = core::GetLastSellPrice(cid, custId).trimmed();
    if (price.isEmpty() || price == QLatin1String("0")) {
        const int pos = int(QStringList{QStringLiteral("零售价"), QStringLiteral("批发价"),
                                        QStringLiteral("VIP会员价"), QStringLiteral("网价")}
                                .indexOf(priceType));
        // A price type that is not in the list gives -1 and ends at c_Price, just as the first
        // entry does.
        const char* key = pos == 1   ? "c_wPrice"
                          : pos == 2 ? "c_vipPrice"
                          : pos == 3 ? "c_openPrice"
                                     : "c_Price";
        price = LineText(c, key);
    }
    return core::FloatToTextMaxBlank(2, core::MulUnitPriceRate(unit, LineText(c, "c_Units"),
                                                               LineText(c, "c_UnitsB"),
                                                               core::TextToDouble(price)));
}

bool BelowLowPrice(double lowPrice, double amount, double baseQty, bool zeroRefused) {
    if (lowPrice <= 0)
        return false;
    // An amount of 50 over 10 base units is 5, below a minimum of 6. A zero quantity gives price 0
    // instead of a division by zero, so `zeroRefused` decides it.
    const double price = baseQty == 0 ? 0 : amount / baseQty;
    if (price == 0)
        return zeroRefused;
    // The 1e-9 margin lets a price equal to the minimum pass despite rounding in the division.
    return price < lowPrice - 1e-9;
}

} // namespace trade
