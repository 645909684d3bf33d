// Document saves over HTTP against quillo-service: a 100-line stock-in with its stock effect
// (median of repeated saves), then 1,000 stock documents of 10 lines with the throughput.
#include "ledger/LedgerFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

long PeakKb(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_maxrss;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LedgerFixture f;
    if (!f.start()) {
        std::fprintf(stderr, "service did not start\n");
        return 1;
    }
    const qint64 depot = f.depot("主仓");
    std::vector<qint64> items;
    for (int i = 0; i < 100; ++i)
        items.push_back(f.commodity("商品" + std::to_string(i)));

    std::vector<double> times;
    for (int round = 0; round < 15; ++round) {
        std::vector<LedgerFixture::Line> lines;
        for (int i = 0; i < 100; ++i)
            lines.push_back({items[i], depot, 5.0 + i % 7, 10.0 + i});
        const Json p =
            LedgerFixture::stockPayload(round % 3 ? 10002 : 10005, 0, "2026-01-15", 0, lines);
        QElapsedTimer t;
        t.start();
        const Reply r = f.saveStock(p);
        times.push_back(t.nsecsElapsed() / 1e9);
        if (r.state != 1) {
            std::fprintf(stderr, "save failed: %s\n", r.mess.c_str());
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "100-line stock document save: median %.3f s (min %.3f, max %.3f; target < 0.3 s)\n",
        times[times.size() / 2], times.front(), times.back());

    QElapsedTimer all;
    all.start();
    const int docs = 1000;
    for (int d = 0; d < docs; ++d) {
        std::vector<LedgerFixture::Line> lines;
        for (int i = 0; i < 10; ++i)
            lines.push_back({items[(d * 10 + i) % 100], depot, 2.0, 3.0 + i});
        char date[16];
        std::snprintf(date, sizeof date, "2026-02-%02d", 1 + d % 28);
        const Reply r =
            f.saveStock(LedgerFixture::stockPayload(d % 4 == 3 ? 10005 : 10002, 0, date, 0, lines));
        if (r.state != 1) {
            std::fprintf(stderr, "save %d failed: %s\n", d, r.mess.c_str());
            return 1;
        }
    }
    const double secs = all.nsecsElapsed() / 1e9;
    std::printf("1000 stock documents of 10 lines: %.2f s, %.1f documents/s\n", secs, docs / secs);

    // One back-dated receipt that recomputes the later costs of one commodity.
    QElapsedTimer back;
    back.start();
    const Reply r = f.saveStock(
        LedgerFixture::stockPayload(10002, 0, "2026-01-01", 0, {{items[0], depot, 1.0, 99.0}}));
    std::printf("back-dated receipt recomputing later costs: %.3f s (%s)\n",
                back.nsecsElapsed() / 1e9, r.state == 1 ? "ok" : r.mess.c_str());

    f.service.stop();
    std::printf("peak resident memory: bench %ld kB, service %ld kB\n", PeakKb(RUSAGE_SELF),
                PeakKb(RUSAGE_CHILDREN));
    return 0;
}
