// The two screens that show 100,000 rows, timed as they fill after "查询" through to the first
// paint of the grid: the commodity list from the local cache, and the stock balance screen from
// a reply of 100,000 rows (served by a stand-in on a thread of this process, so the figure is
// the client's share; bench_stock_reports times the service's). A heartbeat timer on the UI
// thread marks every turn of the event loop: the longest gap is the longest UI step (target
// under 50 ms), the whole the time until the screen is complete (target under 300 ms). Five
// runs each: min / median / max, then the peak resident memory.
#include "BenchCommodities.h"
#include "BenchMemory.h"
#include "core/cache/UReadClientData.h"
#include "core/gateway/ClientSettings.h"
#include "core/util/MessageSink.h"
#include "inventory/UStockReports.h"
#include "masterdata/commodity/TFFCmmdtLists.h"
#include "wire/Envelope.h"
#include "wire/Json.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <httplib.h>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kRows = 100000;

struct Run {
    double completeMs = 0, worstStepMs = 0;
};

// Runs fill() with a heartbeat on the UI thread, then paints the grid once.
Run Measure(const std::function<void()>& fill, platform::QuilloGrid* grid) {
    QElapsedTimer clock;
    std::vector<qint64> marks;
    marks.reserve(100000);
    QTimer beat;
    beat.setTimerType(Qt::PreciseTimer);
    beat.setInterval(1);
    QObject::connect(&beat, &QTimer::timeout, [&] { marks.push_back(clock.nsecsElapsed()); });
    beat.start();
    clock.start();
    marks.push_back(0);
    fill();
    grid->View()->viewport()->repaint();
    marks.push_back(clock.nsecsElapsed());
    beat.stop();
    Run r;
    r.completeMs = marks.back() / 1e6;
    for (size_t i = 1; i < marks.size(); ++i)
        r.worstStepMs = std::max(r.worstStepMs, (marks[i] - marks[i - 1]) / 1e6);
    return r;
}

void Print(const char* what, std::vector<Run> runs, int rows) {
    auto spread = [&](auto field) {
        std::vector<double> v;
        for (const Run& r : runs)
            v.push_back(field(r));
        std::sort(v.begin(), v.end());
        return std::tuple{v.front(), v[v.size() / 2], v.back()};
    };
    const auto [c0, c1, c2] = spread([](const Run& r) { return r.completeMs; });
    const auto [s0, s1, s2] = spread([](const Run& r) { return r.worstStepMs; });
    std::printf("%s, %d rows:\n  complete through the first paint: min %.1f ms, median %.1f ms, "
                "max %.1f ms (target < 300)\n  longest UI step: min %.1f ms, median %.1f ms, "
                "max %.1f ms (target < 50)\n",
                what, rows, c0, c1, c2, s0, s1, s2);
}

// The balance rows as the service writes them.
std::string BalanceRows() {
    wire::Json rows = wire::Json::array();
    for (int i = 0; i < kRows; ++i)
        rows.push_back({{"商品类别", "类别" + std::to_string(i % 40)},
                        {"商品编号", "C" + std::to_string(i)},
                        {"商品名称", "商品" + std::to_string(i)},
                        {"规格型号", ""},
                        {"单位", "个"},
                        {"c_isPrp", 0},
                        {"属性", ""},
                        {"仓库", "主仓"},
                        {"数量", 3 + i % 7},
                        {"单位成本", 2.5 + (i % 4) * 0.25},
                        {"成本", (3 + i % 7) * (2.5 + (i % 4) * 0.25)},
                        {"FID", 1000000 + i}});
    return wire::DumpCompact(rows);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("QUILLO_PROGRAM_DIR", dir.path().toUtf8());
    QApplication app(argc, argv);
    core::SetInfoMessageHandler([](QWidget*, const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });

    // 1. The commodity list's "查询" over the cache.
    bench::SeedCommodityCache(core::LocalCachePath(), kRows);
    core::InstallCacheServices();
    {
        masterdata::TFFCmmdtLists list;
        list.resize(1200, 800);
        list.show();
        list.BuildLayout();
        app.processEvents();
        list.Query(); // the cache file gets the list's indexes on its first read
        std::vector<Run> runs;
        for (int i = 0; i < 5; ++i)
            runs.push_back(Measure([&] { list.Query(); }, list.ASG_Tp));
        Print("commodity list \"查询\" from the cache", runs,
              list.ASG_Tp->LastDataRow() - list.ASG_Tp->FirstDataRow() + 1);
    }
    core::FreeClientData();

    // 2. The stock balance screen: the reply read while it arrives, and the same rows from a
    // reply text already received.
    const std::string rows = BalanceRows();
    const std::string reply = "{\"val\":" + rows + ",\"state\":1,\"mess\":\"\"}";
    httplib::Server stub;
    stub.set_tcp_nodelay(true);
    stub.Get("/index.php/ExeToPhpFunction/testconn/",
             [](const httplib::Request&, httplib::Response& res) {
                 res.set_content("ok", "text/html");
             });
    stub.Post("/index.php/ExeToPhpFunction/executeData",
              [&reply](const httplib::Request& req, httplib::Response& res) {
                  const auto form = wire::ParseForm(req.body);
                  std::string op;
                  if (form && form->count("userdata") && form->count("data"))
                      op = wire::DecodeRequest(form->at("userdata"), form->at("data"), "731").op;
                  if (op == "Storage_model/getstoragereportE")
                      res.set_content(reply, "application/json; charset=utf-8");
                  else
                      res.set_content(R"({"val":"","state":1,"mess":""})", "application/json");
              });
    const int port = stub.bind_to_any_port("127.0.0.1");
    std::thread serve([&stub] { stub.listen_after_bind(); });
    core::SetServiceBaseOverride(QStringLiteral("http://127.0.0.1:%1").arg(port));
    {
        inventory::TFFDepotBalance screen;
        screen.resize(1200, 800);
        screen.show();
        screen.ACreate({});
        app.processEvents();
        std::vector<Run> streamed, fromText;
        for (int i = 0; i < 5; ++i)
            streamed.push_back(Measure([&] { screen.QueryReport(); }, screen.ASG_Tp));
        const int shown = screen.ASG_Tp->LastDataRow() - screen.ASG_Tp->FirstDataRow() + 1;
        Print("stock balance \"查询\", reply read while it arrives", streamed, shown);
        const QString text = QString::fromStdString(rows);
        for (int i = 0; i < 5; ++i)
            fromText.push_back(Measure([&] { screen.FillReport(text); }, screen.ASG_Tp));
        Print("stock balance filled from a reply text", fromText, shown);
        screen.AClose();
    }
    stub.stop();
    serve.join();
    bench::PrintPeak();
    return 0;
}
