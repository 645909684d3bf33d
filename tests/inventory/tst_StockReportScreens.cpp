// The stock report screens on the report frame against the demo shop: the query each screen
// sends, the two-row heading, filling, footer sums and state word, red return rows, paging
// sums, print pairs and the print call, and the frame factory.
#include "cache/CacheFixture.h"

#include "app/CreateMenuFrame.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "inventory/UStockReports.h"
#include "workspace/ListHooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

#include <cmath>

using core::Json;
using workspace::TFFReport;

namespace {

// Turns a few figures into the text-ready document that initTestCase saves. qty must not be 0. The
// price is rounded to four decimals: 1 for 15 pieces gives 0.0667.
Json Payload(int kind, const std::string& state, const std::string& date, qint64 commodity,
             qint64 depot, double qty, double amount) {
    return OneLineStockDoc{.kind = kind,
                           .state = state,
                           .date = date,
                           .partnerName = "散客",
                           .commodity = commodity,
                           .depot = depot,
                           .qty = qty,
                           .amount = amount,
                           .price = std::round(amount / qty * 1e4) / 1e4}
        .payload();
}

// Reads several cells of one row in the order asked for, so that a test can compare them in one
// step with a list of expected texts.
QStringList Row(TFFReport* f, int row, const QStringList& fields) {
    QStringList out;
    for (const QString& field : fields)
        out << f->GetCells(field, row);
    return out;
}

// The text colour the grid paints a data cell with.
QColor TextColor(platform::QuilloGrid* g, int col, int row) {
    // Callers count rows with the headings, the model counts from the first data row. Under two
    // heading rows, grid row 5 is model row 3.
    const QVariant v =
        g->View()->model()->index(row - g->FirstDataRow(), col).data(Qt::ForegroundRole);
    // The colour may come as a colour or as a brush. Anything else gives an invalid QColor, which
    // is not equal to red, so an uncoloured cell passes as "not red".
    if (v.typeId() == QMetaType::QColor)
        return v.value<QColor>();
    return v.typeId() == QMetaType::QBrush ? v.value<QBrush>().color() : QColor();
}

} // namespace

// Four documents booked in initTestCase for one commodity in one warehouse give the figures
// expected later: 20 received for 120, so 6 each; 15 sold, costing 90; 2 returned, worth 12; 7
// left for 42. The slots read this stock through the screens and save nothing themselves, so their
// order doesn't matter. Tests of filling hand reply texts straight to FillReport and don't use
// these figures.
class TestStockReportScreens : public QObject {
    Q_OBJECT
    CacheFixture fx_;
    // Grows across slots; a check on it clears it first.
    QStringList messages_;
    qint64 cola = 0, depot = 0;

private slots:
    void initTestCase() {
        core::SetInfoMessageHandler([this](QWidget*, const QString& t) { messages_ << t; });
        QVERIFY2(fx_.start(), qPrintable(fx_.service.error()));
        QVERIFY(core::UpdateToClient("all", false));
        // Found by its code, since the expected texts name SP0001. std::stoll throws on an empty
        // text, so a missing row stops the test here.
        cola = std::stoll(FirstText(fx_.store(), "SELECT c_ID FROM cmmdt WHERE c_Code = 'SP0001'"));
        depot =
            std::stoll(FirstText(fx_.store(), "SELECT d_ID FROM depot WHERE d_dname = '主仓库'"));
        std::string out;
        // Four lists read side by side: entry i of each makes document i. The number is the
        // document's kind, then its quantity.
        const std::pair<int, double> moves[] = {{10002, 10}, {10002, 10}, {10005, 15}, {10006, 2}};
        const char* states[] = {"进货入库", "进货入库", "销售出库", "销售退货"};
        const char* dates[] = {"2026-05-10", "2026-05-10", "2026-05-12", "2026-05-13"};
        // The sale and the return have no amount of their own and are sent with 1. Their cost in
        // the reports doesn't come from that: 15 go out at the average of 6.
        const double amounts[] = {50, 70, 0, 0};
        // Saved in date order, so the sale of 15 finds the 20 received before it and the return
        // follows the sale.
        for (int i = 0; i < 4; ++i)
            QVERIFY(core::SaveUpAllData(Payload(moves[i].first, states[i], dates[i], cola, depot,
                                                moves[i].second, amounts[i] ? amounts[i] : 1)
                                            .dump(),
                                        out));
    }

    // The query of every screen: keys in order, QryType last, values as the screen sends them.
    void queryTexts_data() {
        QTest::addColumn<int>("menu");
        // The expected text with two gaps: %1 takes the commodity's id and %2 the warehouse's,
        // both known only at run time.
        QTest::addColumn<QString>("query");
        // The balance sends the commodity as a bare number under CmmID; the other screens send it
        // as quoted text under CmmdtID.
        QTest::newRow("balance")
            << int(core::mtDepotBalance)
            << "{\"CmmID\":%1,\"CmmType\":\"\\\"生鲜\\\"\",\"sDate\":\"2026-05-"
               "10\",\"CmmTag\":\"热销\",\"Deptcd\":\"%2\",\"QryType\":\"DepotBalance\"}";
        // The end date is not ticked at first, so eDate repeats the start date and the query
        // covers one day.
        QTest::newRow("movements")
            << int(core::mtReceiveAndDispatch)
            << "{\"CmmdtID\":\"%1\",\"sDate\":\"2026-05-10\",\"eDate\":\"2026-05-10\",\"CmmType\":"
               "\"\\\"生鲜\\\"\",\"CmmTag\":\"热销\",\"DepotID\":\"%2\","
               "\"QryType\":\"ReceiveAndDispatch\"}";
        QTest::newRow("batches")
            << int(core::mtShel)
            << "{\"CmmdtID\":\"%1\",\"sDate\":\"2026-05-10\",\"eDate\":\"2026-05-10\",\"CmmType\":"
               "\"\\\"生鲜\\\"\",\"CmmTag\":\"热销\",\"DepotID\":\"%2\","
               "\"IMEIPc\":\"B1\",\"QryType\":\"ShelDetailed\"}";
        // What is held is asked for as of one day, so there is a start date and no eDate.
        QTest::newRow("batches held") << int(core::mtShelSurplus)
                                      << "{\"CmmdtID\":\"%1\",\"sDate\":\"2026-05-10\",\"CmmType\":"
                                         "\"\\\"生鲜\\\"\",\"CmmTag\":\"热销\","
                                         "\"DepotID\":\"%2\",\"QryType\":\"ShelDetailedSum\"}";
        // Serials held are asked for without any date, although the test sets one on the screen.
        QTest::newRow("serials held")
            << int(core::mtIMEISurplus)
            << "{\"CmmdtID\":\"%1\",\"CmmType\":\"\\\"生鲜\\\"\",\"CmmTag\":"
               "\"热销\",\"DepotID\":\"%2\",\"QryType\":\"IMEIDetailedSum\"}";
    }
    void queryTexts() {
        QFETCH(int, menu);
        QFETCH(QString, query);
        std::unique_ptr<workspace::TFFBase> base(
            app::CreateMenuFrame(nullptr, core::TMenuType(menu)));
        // The factory returns the general base; the cast gives null if the menu entry didn't lead
        // to a report screen.
        auto* f = dynamic_cast<TFFReport*>(base.get());
        QVERIFY(f);
        f->ACreate({});
        // The id sent in the query is taken from this property. The text set next is what the user
        // sees and doesn't appear in the query.
        f->AEDT_Cmmdt->setProperty("Tag", int(cola));
        f->AEDT_Cmmdt->setText("可乐");
        f->ACB_Type->setCurrentIndex(f->ACB_Type->findText("生鲜"));
        // findText gives -1 for a missing entry and 0 is the first one, so this shows that the
        // category was really found and chosen.
        QVERIFY(f->ACB_Type->currentIndex() > 0);
        f->ACB_Tag->setCurrentIndex(f->ACB_Tag->findText("热销"));
        f->ACB_Depot->setCurrentIndex(f->ACB_Depot->findText("主仓库"));
        f->ADT_S->setDate(QDate(2026, 5, 10));
        // Screens without a batch box have a null pointer here. The typed quote mark is dropped:
        // the query carries B1.
        if (f->AEDT_IMEIPc)
            f->AEDT_IMEIPc->setText("B1'");
        // Compared as text and not as parsed JSON, so the order of keys and the quoting are tested
        // too.
        QCOMPARE(f->QueryText(), query.arg(cola).arg(depot));
        // A one-row heading titles the number column as well.
        if (f->ASG_Tp->FixedRows() == 1)
            QCOMPARE(f->ASG_Tp->Cell(0, 0), QString("序"));
        // Null on screens that have no end date.
        if (f->ADT_E) {
            // The end date's tick box is the user's: ticked by hand, the end date is sent.
            f->show();
            // The tick box is a child of the date box and is found by its object name. The screen
            // was shown first, as isVisible is false inside a hidden window.
            auto* box = f->ADT_E->findChild<QCheckBox*>("ADT_EChk");
            QVERIFY(box);
            QVERIFY(box->isVisible());
            QTest::mouseClick(box, Qt::LeftButton);
            // Two days after the start date, so the value can't be mistaken for the start date
            // repeated in eDate.
            f->ADT_E->setDate(QDate(2026, 5, 12));
            QVERIFY2(f->QueryText().contains("\"eDate\":\"2026-05-12\""),
                     qPrintable(f->QueryText()));
            f->hide();
        }
        f->AClose();
    }

    void summaryHeadingFillSumsAndPrint() {
        inventory::TFFReceiveAndDispatchSum f;
        f.resize(1500, 600);
        f.ACreate({});
        QCOMPARE(f.CAL_4->text(), QString("收发汇总表"));
        // The frame is not on screen yet, so isVisible would be false; isVisibleTo asks whether
        // the box would show once the frame does.
        QVERIFY(f.ACHK_1->isVisibleTo(&f));
        auto* g = f.ASG_Tp;
        // Two heading rows, one empty data row and the footer.
        QCOMPARE(g->FixedRows(), 2);
        QCOMPARE(g->RowCount(), 4);
        // Run before and after a query, because filling the grid must leave the heading as it was.
        // Cell takes the column first, then the row.
        auto checkHeading = [&] {
            for (const char* group : {"期初", "入库", "出库", "结存"}) {
                const int c = f.GetFildColIdx(QString(group) + "数量");
                QCOMPARE(g->Cell(c, 0), QString(group));
                // A group title covers three columns: it is read from the first, at c, and the
                // third, at c + 2, must belong to the same merged cell.
                QVERIFY(g->IsMergedCell(c + 2, 0));
            }
            const int unit = f.GetFildColIdx("单位");
            // A column outside the groups has its title in both heading rows, merged downwards.
            QCOMPARE(g->Cell(unit, 0), QString("单位"));
            QCOMPARE(g->Cell(unit, 1), QString("单位"));
            QVERIFY(g->IsMergedCell(unit, 1));
            QCOMPARE(g->Cell(f.GetFildColIdx("成本调整"), 0), QString("成本调整"));
            // The lower heading row shows a shorter title than the field's name, which is still
            // the one used to find the column.
            QCOMPARE(g->Cell(f.GetFildColIdx("入库单价"), 1), QString("入单价"));
        };
        checkHeading();

        messages_.clear();
        // Before a query there is nothing to print, so the click gives a message.
        f.PrintClick();
        QCOMPARE(messages_, QStringList{"查询单据，有数据后才可以进行打印！"});

        f.AEDT_Cmmdt->setProperty("Tag", int(cola));
        f.AEDT_Cmmdt->setText("可乐");
        // Starting on the 11th puts both receipts into the opening stock: 20 for 120.
        f.ADT_S->setDate(QDate(2026, 5, 11));
        f.ADT_E->setDate(QDate(2026, 5, 13));
        // Setting a date doesn't count as choosing it; the tick is needed for the end date to
        // apply.
        core::SetDateEditChecked(f.ADT_E, true);
        QTest::mouseClick(f.ATB_btn2, Qt::LeftButton);
        checkHeading();
        QCOMPARE(g->RowCount(), 4);
        QCOMPARE(g->Cell(0, 2), QString("1"));
        // Out are 15 sold less 2 returned, 13 at 6 = 78. That leaves 20 - 13 = 7 and 120 - 78 =
        // 42. Nothing came in during these days, and the zero is shown as an empty cell.
        QCOMPARE(Row(&f, 2,
                     {"商品编号", "仓库", "期初数量", "期初金额", "入库数量", "出库数量",
                      "出库金额", "结存数量", "结存金额"}),
                 QStringList({"SP0001", "主仓库", "20", "120", "", "13", "78", "7", "42"}));
        // Row 3 is the footer, below two heading rows and one data row. With a single row its sum
        // equals that row's value.
        QCOMPARE(g->Cell(f.GetFildColIdx("结存金额"), 3), QString("42"));
        QCOMPARE(g->Cell(2, 3), QString("合计"));
        QVERIFY(f.property("stateText").toString().contains("1</FONT>个库存出入汇总"));

        Json printed;
        // The hook receives the print call in place of the preview, and the test keeps the heading
        // data passed to it.
        workspace::SetPrintGridHook([&](QWidget*, platform::QuilloGrid*, const Json&,
                                        const Json& hf, bool) { printed = hf; });
        f.PrintClick();
        // Removed at once, since the lambda refers to the local variable printed.
        workspace::SetPrintGridHook({});
        QCOMPARE(printed["报表"].get<std::string>(), std::string("收发汇总表.grf"));
        // Names the commodity alone, the one filter set on this screen besides the dates.
        QCOMPARE(printed["上左"], Json({{"商品", "可乐"}}));
        QCOMPARE(printed["上右"], Json({{"日期", "2026-05-11"}, {"至", "2026-05-13"}}));

        // An unticked end date asks for the one day, and "至" prints the start date.
        core::SetDateEditChecked(f.ADT_E, false);
        // The 12th has the sale but not the return of the 13th, so the quantity out is 15 here and
        // not 13.
        f.ADT_S->setDate(QDate(2026, 5, 12));
        QTest::mouseClick(f.ATB_btn2, Qt::LeftButton);
        QCOMPARE(f.qQryWhere["上右"]["至"].get<std::string>(), std::string("2026-05-12"));
        QCOMPARE(f.GetCells("出库数量", 2), QString("15"));

        // For a picture of the screen; the variable gives the full file name. The commodity filter
        // is emptied and the range widened so that more rows show.
        if (const QByteArray shot = qgetenv("QUILLO_SCREENSHOT"); !shot.isEmpty()) {
            f.ADT_S->setDate(QDate(2026, 5, 10));
            core::SetDateEditChecked(f.ADT_E, true);
            f.AEDT_Cmmdt->setProperty("Tag", 0);
            f.AEDT_Cmmdt->clear();
            QTest::mouseClick(f.ATB_btn2, Qt::LeftButton);
            // Narrower name and category columns so that all four groups fit the picture.
            f.SetColWidth("商品名称", 110);
            f.SetColWidth("规格型号", 60);
            f.resize(1590, 420);
            f.show();
            // Gives the window time to be laid out and painted before it is grabbed.
            QTest::qWait(300);
            f.grab().save(QString::fromUtf8(shot));
        }
        f.AClose();
    }

    void movementsRunningBalanceAndReturnsInRed() {
        inventory::TFFReceiveAndDispatch f;
        f.ACreate({});
        f.AEDT_Cmmdt->setProperty("Tag", int(cola));
        f.ADT_S->setDate(QDate(2026, 5, 10));
        f.ADT_E->setDate(QDate(2026, 5, 13));
        core::SetDateEditChecked(f.ADT_E, true);
        // Enter in the warehouse box runs the query.
        f.ACB_Depot->setFocus();
        QTest::keyClick(f.ACB_Depot, Qt::Key_Return);
        auto* g = f.ASG_Tp;
        // Two heading rows, the four documents booked at the start and the footer.
        QCOMPARE(g->RowCount(), 2 + 4 + 1);
        // Row 5 is the last movement. A return counts as a negative quantity out, -2 for -12, and
        // the running balance goes 10, 20, 5, 7.
        QCOMPARE(Row(&f, 5, {"单据类型", "出库数量", "出库金额", "结存数量", "结存金额"}),
                 QStringList({"销售退货", "-2", "-12", "7", "42"}));
        QCOMPARE(TextColor(g, 1, 5), QColor(Qt::red));
        // Row 4 is the sale, checked so that a grid painted red throughout would fail.
        QVERIFY(TextColor(g, 1, 4) != QColor(Qt::red));
        const int footer = g->RowCount() - 1;
        // 50 + 70 received. The quantity out on the next line is 15 - 2, as the return's minus
        // counts in the sum.
        QCOMPARE(g->Cell(f.GetFildColIdx("入库金额"), footer), QString("120"));
        QCOMPARE(g->Cell(f.GetFildColIdx("出库数量"), footer), QString("13"));
        QVERIFY(f.property("stateText").toString().contains("4</FONT>个库存出入明细"));
        f.AClose();
    }

    // Filling from reply texts: properties in brackets, unknown keys, empty replies, bad text.
    void fillFromReplies() {
        inventory::TFFUIMEISurplus f;
        f.ACreate({});
        // Three rows for three cases: with c_isPrp at 1 the property follows the name in brackets,
        // with 1 and no property the brackets are empty, and with 0 the property is ignored. The
        // unknown key is passed over and a warehouse of 0 is shown empty.
        f.FillReport("[{\"商品名称\":\"手机\",\"c_isPrp\":1,\"属性\":\"黑色\",\"序列号\":\"S1\","
                     "\"数量\":1,\"未知\":\"x\"},\n                         "
                     "{\"商品名称\":\"耳机\",\"c_isPrp\":1,\"数量\":1},\n                         "
                     "{\"商品名称\":\"线\",\"c_isPrp\":0,\"属性\":\"白\",\"数量\":1,\"仓库\":0}]");
        const int r = f.ASG_Tp->FirstDataRow();
        QCOMPARE(f.GetCells("商品名称", r), QString("手机[黑色]"));
        QCOMPARE(f.GetCells("商品名称", r + 1), QString("耳机[]"));
        QCOMPARE(f.GetCells("商品名称", r + 2), QString("线"));
        QCOMPARE(f.GetCells("仓库", r + 2), QString());
        QCOMPARE(f.ASG_Tp->Cell(f.GetFildColIdx("数量"), f.ASG_Tp->RowCount() - 1), QString("3"));
        // Text that can't be parsed leaves the grid as it was: the next check still finds the
        // first serial number.
        f.FillReport("not json");
        QCOMPARE(f.GetCells("序列号", r), QString("S1"));
        f.FillReport("[]");
        // One heading row, one blank data row and the footer.
        QCOMPARE(f.ASG_Tp->RowCount(), 3);
        QVERIFY(f.property("stateText").toString().contains("0</FONT>个结余记录"));

        // The serial balance totals the first page only; without paging, every row.
        Json rows = Json::array();
        // Each row has a quantity of 1, so the footer sum tells how many rows were counted: 10 for
        // one page, 25 for all.
        for (int i = 0; i < 25; ++i)
            rows.push_back({{"序列号", "S" + std::to_string(i)}, {"数量", 1}});
        const int qtyCol = f.GetFildColIdx("数量");
        f.ACHK_FY->setChecked(true);
        f.ACB_RowNum->setEditText("10");
        f.FillReport(QString::fromStdString(rows.dump()));
        QCOMPARE(f.PageSize(), 10);
        QCOMPARE(f.ASG_Tp->Cell(qtyCol, f.ASG_Tp->RowCount() - 1), QString("10"));
        f.ACHK_FY->setChecked(false);
        // The same rows are filled in again after the change of paging, so that the total is
        // worked out anew.
        f.FillReport(QString::fromStdString(rows.dump()));
        QCOMPARE(f.ASG_Tp->Cell(qtyCol, f.ASG_Tp->RowCount() - 1), QString("25"));
        f.AClose();
    }

    // A reply of over a megabyte is read in pieces on several threads: every cell, the row
    // numbers, the red rows and the footer sum as when the same rows come in replies read whole.
    void longReplyReadInPieces() {
        inventory::TFFDepotBalance f;
        f.ACreate({});
        // 12000 rows make the reply long enough to be split; four replies of 3000 rows stay below
        // that size.
        constexpr int kRows = 12000, kChunk = 3000;
        std::vector<std::string> rows;
        for (int i = 0; i < kRows; ++i) {
            // The values are chosen to upset a careless split: codes hold a quote, brackets and
            // braces inside the text, quantities are now a number and now a text, and the
            // different divisors keep neighbouring rows from looking alike.
            Json r = {{"商品名称", "商品" + std::to_string(i)},
                      {"商品编号", "C\"[" + std::to_string(i) + "]},{"},
                      {"数量", i % 5 == 0 ? Json(std::to_string(i % 9)) : Json(i % 7)},
                      {"成本", i % 11},
                      {"仓库", i % 3 ? "主仓" : "分仓"},
                      {"IsReturn", i % 13 == 0 ? 1 : 0}};
            if (i % 4 == 0) {
                r["c_isPrp"] = 1;
                r["属性"] = "红色" + std::to_string(i % 3);
            }
            rows.push_back(r.dump());
        }
        // Joins rows from up to but not including to. The separator goes before each row but the
        // first, so there is no trailing comma.
        auto arrayOf = [&](int from, int to) {
            std::string t = "[";
            for (int i = from; i < to; ++i)
                t += (i > from ? ",\n " : "") + rows[size_t(i)];
            return t + "]";
        };
        const std::string whole = arrayOf(0, kRows);
        // Must exceed 1,048,576 bytes, or the test would pass without the reading in pieces ever
        // taking place.
        QVERIFY(whole.size() > (1 << 20));
        auto* g = f.ASG_Tp;
        const int cols = g->ColCount();
        // The counter runs on for the whole program, so the rows of this fill are the difference
        // from its earlier value.
        const std::uint64_t before = workspace::ReportRowsReadInPieces();
        f.FillReport(QString::fromStdString(whole));
        QCOMPARE(workspace::ReportRowsReadInPieces() - before, std::uint64_t(kRows));
        const int first = g->FirstDataRow();
        QCOMPARE(g->LastDataRow() - first + 1, kRows);
        QStringList cells;
        std::vector<bool> red;
        // Copied out now, because the fills below replace the contents of the same grid. The cells
        // lie in one flat list: column c of row r is at r * cols + c.
        for (int r = first; r < first + kRows; ++r) {
            for (int c = 0; c < cols; ++c)
                cells << g->Cell(c, r);
            red.push_back(TextColor(g, 1, r) == QColor(Qt::red));
        }
        // Every thirteenth row from 0 is a return, up to row 11999. That makes 924, which is 12000
        // / 13 rounded up.
        QCOMPARE(std::count(red.begin(), red.end(), true), (kRows + 12) / 13);
        const int costCol = f.GetFildColIdx("成本");
        const QString total = g->Cell(costCol, g->RowCount() - 1);
        double sum = 0;
        for (int from = 0; from < kRows; from += kChunk) {
            const std::string part = arrayOf(from, from + kChunk);
            // The reverse guard: a part this long would be split too and could not serve as the
            // standard for comparison.
            QVERIFY(part.size() < (1 << 20));
            f.FillReport(QString::fromStdString(part));
            for (int r = 0; r < kChunk; ++r) {
                for (int c = 0; c < cols; ++c) {
                    // The row number starts at 1 again in each reply, so it is worked out here:
                    // the first row of the second reply must have been 3001 in the long one.
                    const QString expected =
                        c == 0 ? QString::number(from + r + 1) : g->Cell(c, first + r);
                    QCOMPARE(cells[(from + r) * cols + c], expected);
                }
                QCOMPARE(red[size_t(from + r)], TextColor(g, 1, first + r) == QColor(Qt::red));
            }
            // The costs are whole numbers, so adding the four footers is exact and can be compared
            // without a tolerance.
            sum += g->Cell(costCol, g->RowCount() - 1).toDouble();
        }
        QCOMPARE(total.toDouble(), sum);
        // Two empty footers would also be equal; this rules that out.
        QVERIFY(sum > 0);
        f.AClose();
    }

    void factoryOpensTheSevenScreens_data() {
        QTest::addColumn<int>("menu");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("title");
        // Two heading rows for the movements and their summary, whose columns stand in groups, and
        // one for the other five screens.
        QTest::addColumn<int>("headRows");
        QTest::newRow("43") << int(core::mtDepotBalance) << "TFFDepotBalance"
                            << "库存余额表" << 1;
        QTest::newRow("44") << int(core::mtReceiveAndDispatch) << "TFFReceiveAndDispatch"
                            << "收发明细表" << 2;
        QTest::newRow("45") << int(core::mtReceiveAndDispatchSum) << "TFFReceiveAndDispatchSum"
                            << "收发汇总表" << 2;
        QTest::newRow("46") << int(core::mtShel) << "TFFShel"
                            << "保质期出入明细" << 1;
        QTest::newRow("47") << int(core::mtShelSurplus) << "TFFShelSurplus"
                            << "保质期结余" << 1;
        QTest::newRow("48") << int(core::mtIMEIList) << "TFFIMEIList"
                            << "序列号出入明细" << 1;
        QTest::newRow("49") << int(core::mtIMEISurplus) << "TFFUIMEISurplus"
                            << "序列号结余" << 1;
    }
    void factoryOpensTheSevenScreens() {
        QFETCH(int, menu);
        QFETCH(QString, cls);
        QFETCH(QString, title);
        QFETCH(int, headRows);
        std::unique_ptr<workspace::TFFBase> f(app::CreateMenuFrame(nullptr, core::TMenuType(menu)));
        QVERIFY(f);
        // Compares the class's own name, so that two menu entries leading to the same screen would
        // be noticed.
        QCOMPARE(f->ClassName(), cls);
        auto* r = dynamic_cast<TFFReport*>(f.get());
        QVERIFY(r);
        r->ACreate({});
        QCOMPARE(r->CAL_4->text(), title);
        QCOMPARE(r->ASG_Tp->FixedRows(), headRows);
        QCOMPARE(r->GetFildColIdx("A"), 0);
        // More than the first entry, so warehouses have been loaded into the box.
        QVERIFY(r->ACB_Depot->count() > 1);
        // The first entry is empty, which leaves a way to choose no tag.
        QCOMPARE(r->ACB_Tag->itemText(0), QString());
        // Every screen's query runs against the service.
        messages_.clear();
        r->QueryReport();
        // A complaint during the query would have gone to messages_, so an empty list means that
        // it went through. The texts are the failure output.
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(';')));
        // The print heading is prepared by the query even when no filter is set.
        QVERIFY(r->qQryWhere.contains("上左"));
        r->AClose();
    }

    // Runs after the last test and clears the service address override, so that none is left set
    // when the program ends.
    void cleanupTestCase() { core::SetServiceBaseOverride({}); }
};

QTEST_MAIN(TestStockReportScreens)
#include "tst_StockReportScreens.moc"
