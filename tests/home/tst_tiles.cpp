// The home tiles: counters, charts, messages, key figures and the greeting.
#include "workspace/home/HomeTiles.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

using workspace::Json;

// Each test builds its own tile, feeds it JSON through SetDataMy and reads the result back through
// the tile's accessors. Where a tile is filled twice, the second fill has to replace what the
// first one left.
class TestTiles : public QObject {
    Q_OBJECT

private slots:
    // A counter takes an array of exactly six texts. One too few, one too many and an object must
    // each give the empty look.
    void counterEmptyLook_data() {
        QTest::addColumn<QString>("data");
        QTest::newRow("five texts") << R"(["a","b","1","元","1"])";
        QTest::newRow("seven texts") << R"(["a","b","1","元","1","f","g"])";
        QTest::newRow("not an array") << R"({"a":1})";
    }
    void counterEmptyLook() {
        QFETCH(QString, data);
        workspace::TFTopPnl tile;
        // The tile is filled properly first, so the checks below also prove that bad data resets
        // the title, amount, foot and background instead of leaving the old ones.
        const Json full = Json::parse(R"(["本月销售","较上月","12.50","元","1","脚注"])");
        tile.SetDataMy(&full);
        QCOMPARE(tile.Background(), QStringLiteral("红"));
        const Json j = Json::parse(data.toStdString());
        tile.SetDataMy(&j);
        QCOMPARE(tile.TitleHtml(), QStringLiteral("<P align=\"center\">空</P>"));
        // The empty amount is 0.00, split like any decimal amount, with an empty unit.
        QCOMPARE(tile.AmountHtml(),
                 QStringLiteral("<P align=\"right\"><FONT size=\"20\">0</FONT>.00<FONT "
                                "color=\"#C0C0C0\"></FONT></P>"));
        QCOMPARE(tile.FootHtml(), QStringLiteral("<IMG src=\"右\"> ……"));
        QCOMPARE(tile.Background(), QStringLiteral("蓝"));
    }

    void counterAmountSplit_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("html");
        // The whole part goes into the large font and the rest, point included, stays outside it:
        // 1234.5 becomes 1234 and .5. A whole amount gets no added .00.
        QTest::newRow("whole") << "1234"
                               << "<P align=\"right\"><FONT size=\"20\">1234</FONT><FONT "
                                  "color=\"#C0C0C0\">元</FONT></P>";
        QTest::newRow("decimal") << "1234.5"
                                 << "<P align=\"right\"><FONT size=\"20\">1234</FONT>.5<FONT "
                                    "color=\"#C0C0C0\">元</FONT></P>";
    }
    void counterAmountSplit() {
        QFETCH(QString, amount);
        QFETCH(QString, html);
        workspace::TFTopPnl tile;
        // Code 255 is the downward trend, which gives the green background and the down arrow. The
        // four-character title is broken after its second character.
        Json j = Json::array({"本月销售", "较上月", amount.toStdString(), "元", "255", "注"});
        tile.SetDataMy(&j);
        QCOMPARE(tile.AmountHtml(), html);
        QCOMPARE(tile.TitleHtml(), QStringLiteral("<P align=\"center\">本月<BR>销售</P>"));
        QCOMPARE(tile.Background(), QStringLiteral("绿"));
        QCOMPARE(tile.ArrowHtml(), QStringLiteral("<IMG src=\"下\">"));
    }

    // Trend codes reach the tile as text inside the array or as a number through SetUpDown. Code 1
    // is red, and a text such as "1a" is not read as its leading 1 but falls back to the blue
    // level look.
    void counterTrendCodes() {
        workspace::TFTopPnl tile;
        Json up = Json::array({"ab", "c", "1", "元", "1", ""});
        tile.SetDataMy(&up);
        QCOMPARE(tile.Background(), QStringLiteral("红"));
        tile.SetUpDown(7); // unknown codes change nothing
        QCOMPARE(tile.Background(), QStringLiteral("红"));
        Json text = Json::array({"ab", "c", "1", "元", "1a", ""});
        tile.SetDataMy(&text); // not all digits: level
        QCOMPARE(tile.Background(), QStringLiteral("蓝"));
    }

    void lineOfThreeValues() {
        workspace::TFChtPnl tile;
        const Json d = Json::parse(
            R"({"type":"line","data":[3,6,9],"labels":["1日","2日","3日"],"leble":"销售"})");
        tile.SetDataMy(&d);
        QVERIFY(!tile.IsPie());
        QCOMPARE(tile.ValuePoints().size(), 3);
        // With three values every average point stays at 0. The state is still worked out from the
        // real average.
        for (const QPointF& p : tile.AveragePoints())
            QCOMPARE(p.y(), 0.0);
        // Average of the three (6) is below the last value (9): down.
        QCOMPARE(tile.State(), int(workspace::ttDown));
        QCOMPARE(tile.LatestHtml(), QStringLiteral("<IMG src=\"右\">最新9.00"));
        QCOMPARE(tile.RightHtml(), QStringLiteral("<P align=\"right\"><IMG src=\"上\">最大9.00  "
                                                  "<IMG src=\"下\">最小3.00</P>"));
        QCOMPARE(tile.TitleText(), QStringLiteral("销售"));
    }

    // Today's point is the last one: its date label lies inside the axis like the others.
    void everyPointKeepsItsDateLabel() {
        workspace::TFChtPnl tile;
        const Json d = Json::parse(R"({"type":"line","data":[1,2,3,4,5,6,7],
            "labels":["12-21","12-22","12-23","12-24","12-25","12-26","12-27"]})");
        tile.SetDataMy(&d);
        auto* view = tile.findChild<QChartView*>("lineChart");
        QVERIFY(view);
        // value(0) yields null when there is no horizontal axis, so the test fails on the check
        // below rather than crashing.
        auto* ax = qobject_cast<QCategoryAxis*>(view->chart()->axes(Qt::Horizontal).value(0));
        QVERIFY(ax);
        const QStringList labels = ax->categoriesLabels();
        QCOMPARE(labels.size(), 7);
        for (const QString& l : labels) {
            // A category spans from its start value to its end value, and both ends have to lie
            // within the axis range. The small tolerance absorbs floating-point rounding.
            QVERIFY2(ax->startValue(l) >= ax->min() - 1e-9, qPrintable(l));
            QVERIFY2(ax->endValue(l) <= ax->max() + 1e-9, qPrintable(l));
        }
        // The points sit inside the range, one per category.
        for (const QPointF& p : tile.ValuePoints())
            QVERIFY(p.x() > ax->min() && p.x() < ax->max());
    }

    // A chart tile as wide as the home desktop gives it at 1400 px keeps the maximum and the
    // minimum of large figures on its one footer line.
    void footerKeepsTheMinimum() {
        workspace::TFChtPnl tile;
        tile.resize(430, 220);
        const Json d = Json::parse(R"({"type":"line","data":[1234567.89,-98765.43,5000],
            "labels":["a","b","c"],"leble":"应付日走势"})");
        tile.SetDataMy(&d);
        tile.show();
        // Widths are settled only once the shown window has been laid out, so the event loop has
        // to run before they are measured.
        QTest::qWait(20);
        auto* right = tile.findChild<QWidget*>("lblRight");
        QVERIFY(right);
        // Checks the size hint first, because the width checks below mean little if the hint
        // leaves out the picture. 5000.00 is the last value in the data, and 12 pixels are allowed
        // for the arrow.
        auto* latest = tile.findChild<QWidget*>("lblLatest");
        // The measure counts the arrow picture as well as the words.
        QVERIFY(latest->sizeHint().width() >=
                QFontMetrics(latest->font()).horizontalAdvance("最新5000.00") + 12);
        QVERIFY(latest->width() >= latest->sizeHint().width());
        // A label narrower than its hint would cut off its end, which is where the minimum stands.
        QVERIFY2(right->width() >= right->sizeHint().width(),
                 qPrintable(QString("%1 < %2").arg(right->width()).arg(right->sizeHint().width())));
    }

    void shortLineIgnoresEarlierFill() {
        workspace::TFChtPnl tile;
        // Four values are needed to see a real average: the point at index 3 is 90. They also
        // leave large numbers behind for the next fill to ignore.
        const Json big =
            Json::parse(R"({"type":"line","data":[90,90,90,90],"labels":["a","b","c","d"]})");
        tile.SetDataMy(&big);
        QCOMPARE(tile.AveragePoints().at(3).y(), 90.0);
        // If the earlier 90s were still counted, the average would be (3 + 90 + 90) / 3 = 61,
        // above 3, and the state would turn the other way.
        const Json one = Json::parse(R"({"type":"line","data":[3],"labels":["a"]})");
        tile.SetDataMy(&one);
        // (3 + 0 + 0) / 3 = 1 is below 3: down, whatever came before.
        QCOMPARE(tile.State(), int(workspace::ttDown));
    }

    void pieSlicesFollowShorterArray() {
        workspace::TFChtPnl tile;
        // Four labels but three values: the label without a value gets no slice.
        const Json d = Json::parse(
            R"({"type":"pie","data":[1,2,3],"labels":["a","b","c","d"],"leble":"构成","sm":"说明"})");
        tile.SetDataMy(&d);
        QVERIFY(tile.IsPie());
        QCOMPARE(tile.PieSliceCount(), 3);
        QVERIFY(!tile.AverageLegendVisible());
        QCOMPARE(tile.FootHtml(), QStringLiteral("<IMG src=\"右\"> 说明"));
        // The same tile is filled again with empty arrays, so the three old slices must go and the
        // maximum must read 0 instead of failing on an empty list.
        const Json none = Json::parse(R"({"type":"pie","data":[],"labels":[]})");
        tile.SetDataMy(&none);
        QCOMPARE(tile.PieSliceCount(), 0);
        QVERIFY(tile.RightHtml().contains(QStringLiteral("最大0")));
    }

    // A null pointer is accepted as no data. The chart then still holds one placeholder point at
    // height 1.
    void emptyChart() {
        workspace::TFChtPnl tile;
        tile.SetDataMy(nullptr);
        QVERIFY(tile.IsEmpty());
        QCOMPARE(tile.TitleText(), QStringLiteral("空"));
        QCOMPARE(tile.ValuePoints().size(), 1);
        QCOMPARE(tile.ValuePoints().at(0).y(), 1.0);
        QCOMPARE(tile.LatestHtml(), QStringLiteral("……"));
    }

    void messagesGrowTheArea() {
        // Declared before the tile so that it is destroyed after it. The other way round, the
        // parent would delete a child that lives on the stack.
        QWidget area;
        workspace::TFChtCrPnl tile(&area);
        // aFr names the widget whose height the tile adjusts to fit its messages.
        tile.aFr = &area;
        tile.SetDataMy(Json::parse(R"(["a","","c"])"), Json::parse(R"(["x"])"));
        QCOMPARE(tile.LeftList()->count(), 3);
        QCOMPARE(tile.LeftList()->item(1)->text(), QStringLiteral("空"));
        // Both lists follow the longer one: the right list holds one message but gets the height
        // for three rows, 3 * 23 + 2 = 71. The area adds 24 and becomes 95.
        QCOMPARE(tile.RightList()->height(), 3 * 23 + 2);
        QCOMPARE(area.height(), 3 * 23 + 2 + 24);
    }

    void keyFiguresHideThemselves() {
        workspace::TFRightDwPnl tile;
        // The markup around the first figure must be gone when it is shown: the cell reads 1200.00
        // without the bold tags.
        tile.SetDataMy(Json::parse(R"({"库存总额":"<b>1200.00</b>","客户数":"12"})"));
        QCOMPARE(tile.List()->topLevelItemCount(), 2);
        QCOMPARE(tile.List()->topLevelItem(0)->text(1), QStringLiteral("---"));
        tile.ToggleButton()->click();
        QCOMPARE(tile.ToggleButton()->text(), QStringLiteral("隐藏"));
        QCOMPARE(tile.List()->topLevelItem(0)->text(1), QStringLiteral("1200.00"));
        // The hide timer runs only while the figures are visible, for 30000 ms, or half a minute.
        // Hiding them by hand has to stop it.
        QVERIFY(tile.HideTimer()->isActive());
        QCOMPARE(tile.HideTimer()->interval(), 30000);
        tile.ToggleButton()->click();
        QCOMPARE(tile.ToggleButton()->text(), QStringLiteral("显示"));
        QVERIFY(!tile.HideTimer()->isActive());
    }

    // Several rows sit on the edges between greetings: 3 and 4 differ, as do 10, 11 and 12, and 20
    // and 21.
    void greeting_data() {
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("text");
        QTest::newRow("3") << 3 << "凌晨了，充足的睡眠很重要！";
        QTest::newRow("4") << 4 << "天都快亮了，该休息一会了！";
        QTest::newRow("7") << 7 << "早上好，祝您一天工作顺利！";
        QTest::newRow("10") << 10 << "上午好，祝您工作愉快！";
        QTest::newRow("11") << 11 << "中午好，该吃午饭了！";
        QTest::newRow("12") << 12 << "午安，中午休息一会很必要！";
        QTest::newRow("15") << 15 << "下午好，祝您工作愉快！";
        QTest::newRow("20") << 20 << "傍晚了，祝您晚上有个好心情！";
        QTest::newRow("21") << 21 << "晚安，忙碌一天该休息啦！";
    }
    void greeting() {
        QFETCH(int, hour);
        QFETCH(QString, text);
        QCOMPARE(workspace::TFRightTopPnl::GreetingFor(hour), text);
    }

    void greetingWithLunarDate() {
        workspace::TFRightTopPnl tile;
        // A fixed clock makes the text repeatable: hour 9 picks the morning greeting, and the date
        // is one whose lunar name the lunar tests check too. UpdateDate then renders again from
        // that clock.
        tile.SetClock([] { return QDateTime(QDate(2018, 5, 24), QTime(9, 0)); });
        tile.UpdateDate();
        QCOMPARE(tile.Html(),
                 QStringLiteral("<FONT size=\"12\"><SHAD>上午好，祝您工作愉快！</SHAD></FONT><BR>"
                                "<FONT color=\"#a6e5ed\">2018年05月24日<BR>"
                                "戊戌(戌狗) 四月初十</FONT>"));
    }
};

// Widgets need a QApplication, which this macro creates; the guiless variant would not do.
QTEST_MAIN(TestTiles)
#include "tst_tiles.moc"
