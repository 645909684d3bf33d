// Time to fill the grid with 100,000 rows and to page through them 50 at a time.
#include <workspace/TFFBase.h>

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {
class TFFBench : public workspace::TFFBase {};
} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const int cols = 12;
    const int pageRows = 50;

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

    QElapsedTimer t;
    t.start();
    grid->BeginUpdate();
    grid->SetRowCount(1 + rows + 1);
    for (int r = 1; r <= rows; ++r) {
        grid->SetCell(0, r, QString::number(r));
        grid->SetCell(1, r, QStringLiteral("<A href=\"edt\">编辑</A>"));
        for (int c = 2; c < cols; ++c)
            grid->SetCell(c, r, QString::number(r * c));
    }
    grid->EndUpdate();
    app.processEvents();
    const qint64 fillMs = t.elapsed();

    t.restart();
    frame.GetGridPageNum(grid, pageRows);
    const qint64 pagesMs = t.elapsed();

    t.restart();
    for (int p = 1; p <= frame.qPageNum; ++p) {
        frame.SetGridPage(grid, p, 1);
        if (p % 200 == 0)
            app.processEvents(); // paint now and then, as a user paging would
    }
    app.processEvents();
    const qint64 pageAllMs = t.elapsed();

    std::printf("rows %d, columns %d\n", rows, cols);
    std::printf("fill: %lld ms\n", static_cast<long long>(fillMs));
    std::printf("count pages (%d of %d rows): %lld ms\n", frame.qPageNum, pageRows,
                static_cast<long long>(pagesMs));
    std::printf("page through all: %lld ms (%.3f ms per page)\n", static_cast<long long>(pageAllMs),
                frame.qPageNum ? double(pageAllMs) / frame.qPageNum : 0.0);
    return 0;
}
