// The grid with 100,000 rows as a list screen uses it: filling it (through to the first paint)
// with rows held compactly (cell by cell with "cells" as the third argument)
// and turning every page of 10 rows with a paint after each turn. Prints the worst single step
// on the UI thread (the target is one frame, 16 ms), the number of steps over a frame, the
// totals and the peak resident memory.
#include "BenchMemory.h"

#include <workspace/TFFBase.h>

#include <QApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {
class TFFBench : public workspace::TFFBase {};

constexpr double kFrameMs = 16.0;
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int cols = 12;
    const int pageRows = argc > 2 ? std::atoi(argv[2]) : 10;

    TFFBench frame;
    frame.resize(1200, 800);
    auto* grid = new platform::QuilloGrid(&frame);
    grid->resize(1200, 800);
    grid->SetFloatingFooterVisible(true);
    workspace::Json layout = {{"ColH", workspace::Json::array()}};
    for (int c = 0; c < cols; ++c)
        layout["ColH"].push_back(
            {{"field", "f" + std::to_string(c)}, {"title", "列"}, {"width", 90}});
    frame.ClearGridB(grid, layout, frame.dataCol_H_Idx, 2);
    frame.show();
    app.processEvents();

    // The rows as a list screen gets them: built off the UI thread into the compact form (the
    // texts of all cells in one buffer); "cells" as a third argument fills cell by cell instead.
    const bool byCell = argc > 3 && std::string(argv[3]) == "cells";
    QElapsedTimer t;
    t.start();
    auto data = std::make_shared<platform::GridRows>(cols);
    data->Reserve(rows, qsizetype(rows) * 90);
    const QString links = QStringLiteral("<A href=\"edt\">编辑</A> <A href=\"del\">删除</A>");
    char buf[32];
    for (int r = 1; r <= rows && !byCell; ++r) {
        data->Add(QLatin1StringView(buf, std::snprintf(buf, sizeof buf, "%d", r)));
        data->Add(links);
        for (int c = 2; c < cols; ++c)
            data->Add(QLatin1StringView(buf, std::snprintf(buf, sizeof buf, "%d", r * c)));
    }
    const double prepareMs = t.nsecsElapsed() / 1e6;

    // Fill: the rows go in, the first page paints.
    t.restart();
    if (byCell) {
        grid->BeginUpdate();
        grid->SetRowCount(1 + rows + 1);
        for (int r = 1; r <= rows; ++r) {
            grid->SetCell(0, r, QString::number(r));
            grid->SetCell(1, r, links);
            for (int c = 2; c < cols; ++c)
                grid->SetCell(c, r, QString::number(r * c));
        }
        grid->EndUpdate();
    } else {
        grid->SetDataRows(std::move(data));
    }
    grid->View()->viewport()->repaint();
    const double fillMs = t.nsecsElapsed() / 1e6;

    t.restart();
    frame.GetGridPageNum(grid, pageRows);
    grid->View()->viewport()->repaint();
    const double pagesMs = t.nsecsElapsed() / 1e6;

    // Every page turn is one step: hide the other rows, then paint the page.
    std::vector<double> steps;
    steps.reserve(frame.qPageNum);
    QElapsedTimer all;
    all.start();
    for (int p = 1; p <= frame.qPageNum; ++p) {
        QElapsedTimer s;
        s.start();
        frame.SetGridPage(grid, p, 1);
        grid->View()->viewport()->repaint();
        steps.push_back(s.nsecsElapsed() / 1e6);
    }
    const double pageAllMs = all.nsecsElapsed() / 1e6;
    const long over =
        std::count_if(steps.begin(), steps.end(), [](double s) { return s > kFrameMs; });
    const double worstPage = steps.empty() ? 0 : *std::max_element(steps.begin(), steps.end());
    std::sort(steps.begin(), steps.end());

    std::printf("rows %d, columns %d (one with two links per row)\n", rows, cols);
    if (!byCell)
        std::printf("rows built in the compact form (off the UI thread in a screen): %.1f ms\n",
                    prepareMs);
    std::printf("fill %s through the first paint: %.1f ms\n",
                byCell ? "cell by cell" : "with the compact rows", fillMs);
    std::printf("count pages (%d of %d rows): %.1f ms\n", frame.qPageNum, pageRows, pagesMs);
    std::printf("page turns with a paint each: %.1f ms in all, median %.3f ms, worst %.3f ms, "
                "%ld of %zu over %.0f ms\n",
                pageAllMs, steps.empty() ? 0 : steps[steps.size() / 2], worstPage, over,
                steps.size(), kFrameMs);
    std::printf("worst single step on the UI thread: %.1f ms (target under %.0f ms)\n",
                std::max({fillMs, pagesMs, worstPage}), kFrameMs);
    bench::PrintPeak();
    return 0;
}
