// A document of 1,000 lines on the entry frame: the time to add a line at the end and to re-sum
// the lines and footer, and the type-ahead filter over 10,000 cached commodities.
#include "BenchMemory.h"
#include "BenchStats.h"
#include "entry/EntryTestScreen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using bench::Median;

} // namespace

int main(int argc, char** argv) {
    // A platform already set in the environment is kept, so the run can also be watched on a real
    // display. The choice has to be made before the application object exists.
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    entrytest::InstallShop();
    entrytest::TFFTestEntry screen;
    screen.resize(1400, 800);
    screen.show();
    screen.ACreate(QString());
    auto* grid = screen.ASG_M;
    const QString name = QStringLiteral("商品名称");
    for (int i = 0; i < 1000; ++i) {
        // Data rows count from 1 here, so line i lives in row i + 1. A row is added only when the
        // grid does not yet reach that far.
        if (grid->LastDataRow() < i + 1)
            screen.AddGridRow();
        const int r = i + 1;
        screen.SetCells(name, r, QStringLiteral("商品%1").arg(i));
        screen.SetCells(QStringLiteral("C_ID"), r, QString::number(i + 1));
        // Quantities cycle through 1 to 7 and add up to 3,997 over the 1,000 lines; at 2.35 each
        // that makes 9392.95, a figure to hold against the footer amount printed below.
        screen.SetCells(QStringLiteral("数量"), r, QString::number(i % 7 + 1));
        screen.SetCells(QStringLiteral("单价"), r, QStringLiteral("2.35"));
        screen.SetCells(QStringLiteral("单位"), r, QStringLiteral("个"));
    }
    // Handles the events left over from the filling, so they are not charged to the first measured
    // line.
    QCoreApplication::processEvents();
    std::vector<double> add, sum;
    QElapsedTimer t;
    for (int k = 0; k < 50; ++k) {
        t.start();
        screen.AddGridRow();
        // Inside the timed span, so the layout and painting that the new line causes count too.
        QCoreApplication::processEvents();
        add.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        screen.SumGridCol();
        QCoreApplication::processEvents();
        sum.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("lines: %d\n", grid->LastDataRow());
    std::printf("add a line at the end: median %.3f ms, worst %.3f ms (target < 16 ms)\n",
                Median(add), *std::max_element(add.begin(), add.end()));
    std::printf("re-sum lines and footer: median %.3f ms, worst %.3f ms (target < 16 ms)\n",
                Median(sum), *std::max_element(sum.begin(), sum.end()));
    std::printf(
        "footer amount: %s\n",
        qPrintable(grid->Cell(screen.GetColIdx(QStringLiteral("金额")), grid->FooterRow())));

    // The type-ahead list over 10,000 cached commodities, filled from memory.
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    // The codes run from C0 to C9999 and s_QRcode from 690000000 to 690009999.
    for (int i = 0; i < 10000; ++i)
        rows.push_back({{"c_cmmid", i + 1},
                        {"s_Code", "C" + std::to_string(i)},
                        {"s_Py", "SP"},
                        {"s_Name", "商品" + std::to_string(i)},
                        {"s_QRcode", std::to_string(690000000 + i)},
                        {"c_PrVal", ""},
                        {"c_PID", 0}});
    screen.cmmdtJonsData = {{"data", rows}};
    std::vector<double> narrow, wide;
    for (int k = 0; k < 10; ++k) {
        t.start();
        // C999 fits C999 itself and C9990 to C9999, which are the 11 rows printed as a constant
        // below.
        screen.ShowTipGridBox(QPoint(2, 1), QStringLiteral("C999"), core::ttCmmdt, 0);
        narrow.push_back(t.nsecsElapsed() / 1e6);
        t.start();
        // C1 occurs in 1 + 10 + 100 + 1,000 = 1,111 codes. This call comes last in each round, so
        // the row count read after the loop belongs to the wide filter.
        screen.ShowTipGridBox(QPoint(2, 1), QStringLiteral("C1"), core::ttCmmdt, 0);
        wide.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("type-ahead over 10,000 commodities: narrow filter (%d rows) median %.3f ms, "
                "wide filter (%d rows) median %.3f ms\n",
                11, Median(narrow), screen.ASG_Tip->rowCount(), Median(wide));
    t.start();
    // The code searched for belongs to the last entry, whose c_cmmid is 10000, so a search from
    // the front would have to pass all the others.
    const QString id = screen.QRCodeToCmmdID(QStringLiteral("690009999"));
    std::printf("scan lookup over 10,000 commodities: %.3f ms (id %s)\n", t.nsecsElapsed() / 1e6,
                qPrintable(id));
    std::printf("peak resident memory: %.1f MB\n", bench::PeakMb());
    return 0;
}
