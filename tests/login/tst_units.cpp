/*
 * Pins down the unit and price arithmetic and the text forms built from a unit text such as
 * 个(12:箱;6:包), where the base name comes first and each bracketed entry gives a factor and a unit
 * name. The functions are called directly with small literals, so no service is needed. The last
 * test also installs a local-answer hook, a global that has to be taken out again when the test
 * ends.
 */
#include "core/gateway/UDataServer.h"
#include "core/util/UUnits.h"

#include <QtTest>

using namespace core;

class TstUnits : public QObject {
    Q_OBJECT
private slots:
    // With the unit text of conversions(), 箱 has factor 12: 24 * 12 = 288 and 24 / 12 = 2. The
    // base unit counts as factor 1, so 5 stays 5.
    void conversions_data() {
        QTest::addColumn<QString>("unit");
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("mul");
        QTest::addColumn<double>("div");
        QTest::newRow("extra") << "箱" << 24.0 << 288.0 << 2.0;
        QTest::newRow("base") << "个" << 5.0 << 5.0 << 5.0;
        // A unit missing from the list yields 1 whatever x is. When the text holds a base unit
        // alone, baseAloneLeavesValue expects x back instead.
        QTest::newRow("unknown") << "吨" << 5.0 << 1.0 << 1.0;
        QTest::newRow("second extra") << "包" << 12.0 << 72.0 << 2.0;
        // A zero factor gives 0 for the division too, not infinity.
        QTest::newRow("zero factor") << "盒" << 3.0 << 0.0 << 0.0;
    }
    void conversions() {
        QFETCH(QString, unit);
        QFETCH(double, x);
        QFETCH(double, mul);
        QFETCH(double, div);
        const QString units = QStringLiteral("个(12:箱;6:包;0:盒)");
        QCOMPARE(MulUnitRate(unit, units, x), mul);
        QCOMPARE(DivUnitRate(unit, units, x), div);
    }
    void baseAloneLeavesValue() {
        QCOMPARE(MulUnitRate(QStringLiteral("吨"), QStringLiteral("个"), 7.0), 7.0);
    }
    void priceRates() {
        const QString units = QStringLiteral("个(12:箱)");
        // The second percentage belongs to 箱: 10 * 12 * 90 / 100 = 108.
        QCOMPARE(MulUnitPriceRate(QStringLiteral("箱"), units, QStringLiteral("100,90"), 10.0),
                 108.0);
        // No percentage for 箱 gives 0, as does a zero percentage when dividing.
        QCOMPARE(MulUnitPriceRate(QStringLiteral("箱"), units, QStringLiteral("100"), 10.0), 0.0);
        QCOMPARE(DivUnitPriceRate(QStringLiteral("箱"), units, QStringLiteral("100,0"), 10.0), 0.0);
        // 60 / 12 = 5, and 5 / 0.5 = 10.
        QCOMPARE(DivUnitPriceRate(QStringLiteral("箱"), units, QStringLiteral("100,50"), 60.0),
                 10.0);
    }
    void texts() {
        const QString units = QStringLiteral("个(12:箱;6:包)");
        QCOMPARE(GetBaseUnit(units), QStringLiteral("个"));
        QCOMPARE(GetUnitNamesText(units), QStringLiteral("个,箱,包"));
        QCOMPARE(GetUnitItems(units), (QStringList{"个", "12:箱", "6:包"}));
        QCOMPARE(GetUnitRatesShort(QStringLiteral("个(12:箱)")), QStringLiteral("个;12个/箱"));
        QCOMPARE(GetUnitRatesShort(QStringLiteral("个")), QStringLiteral("个"));
        QCOMPARE(GetUnitRatesText(units), QStringLiteral("1箱 = 12 个\r1包 = 6 个"));
        QCOMPARE(GetUnitRatesText(QStringLiteral("个")), QString());
        // The repeated 个(12:箱) is listed once.
        QCOMPARE(GetUnitsInfoText(QStringLiteral("个(12:箱),个(12:箱),斤")),
                 QStringLiteral("个(12:箱) 个;12个/箱,斤 斤"));
    }
    void divideText() {
        QCOMPARE(DivideText(QStringLiteral("1"), QStringLiteral("3")),
                 QStringLiteral("0.3333333333"));
        QCOMPARE(DivideText(QStringLiteral("0"), QStringLiteral("3")), QStringLiteral("0"));
        QCOMPARE(DivideText(QStringLiteral("5"), QStringLiteral("")), QStringLiteral("0"));
    }
    void lastOrderPriceForSupplierZeroMakesNoCall() {
        // Every request meets the local-answer hook first, so the hook sees any call made.
        int calls = 0;
        SetLocalAnswerHook([&calls](const std::string&, std::string& result, bool& ok) {
            ++calls;
            result = "12.5";
            ok = true;
            return true;
        });
        // The hook would answer 12.5, so "0" can only come from the function itself.
        QCOMPARE(GetLastOrderPrice(QStringLiteral("5"), QStringLiteral("0")), QStringLiteral("0"));
        QCOMPARE(calls, 0);
        // The hook does see the call for a real supplier (so the count above means something).
        QCOMPARE(GetLastOrderPrice(QStringLiteral("5"), QStringLiteral("7")),
                 QStringLiteral("12.5"));
        QCOMPARE(calls, 1);
        // The lambda refers to the local counter, so it must not stay installed after this
        // function.
        SetLocalAnswerHook({});
    }
};

QTEST_MAIN(TstUnits)
#include "tst_units.moc"
