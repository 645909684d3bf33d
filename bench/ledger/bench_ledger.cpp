// Document saves over HTTP against quillo-service: a 100-line stock-in with its stock effect
// (median of repeated saves), 1,000 stock documents of 10 lines with the throughput, then
// 10,000 documents booked through the ledger directly and one back-dated receipt over HTTP that
// recomputes the later costs. A trivial operation gives the cost of a request itself.
#include "ledger/LedgerFixture.h"
#include "store/ledger/Ledger.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
        std::snprintf(date, sizeof date, "2026-02-%02d", 1 + d * 28 / docs);
        const Reply r =
            f.saveStock(LedgerFixture::stockPayload(d % 4 == 3 ? 10005 : 10002, 0, date, 0, lines));
        if (r.state != 1) {
            std::fprintf(stderr, "save %d failed: %s\n", d, r.mess.c_str());
            return 1;
        }
    }
    const double secs = all.nsecsElapsed() / 1e9;
    std::printf("1000 stock documents of 10 lines: %.2f s, %.1f documents/s\n", secs, docs / secs);

    // The cost of a request that does no ledger work (login check, envelope, connection).
    std::vector<double> base;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer t;
        t.start();
        f.call("public_model/getNewPBHR", "{\"tblID\":\"1016\",\"FidName\":\"SR_Code\","
                                          "\"OnIdx\":\"10002\"}");
        base.push_back(t.nsecsElapsed() / 1e9);
    }
    std::sort(base.begin(), base.end());
    std::printf("request without ledger work: median %.3f s\n", base[base.size() / 2]);

    // 10,000 more documents of 10 lines, booked through the ledger in this process.
    {
        store::Db db(f.dbPath);
        store::ledger::Caller who;
        who.account = f.account;
        who.isMain = true;
        QElapsedTimer t;
        t.start();
        const int many = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
        for (int d = 0; d < many; ++d) {
            std::vector<LedgerFixture::Line> lines;
            for (int i = 0; i < 10; ++i)
                lines.push_back({items[(d * 10 + i) % 100], depot, 2.0, 3.0 + i});
            char date[16];
            // Entered in date order, as a shop enters them.
            std::snprintf(date, sizeof date, "2026-%02d-%02d", 3 + d / 1120, 1 + d / 40 % 28);
            const auto o = store::ledger::SaveStockDocument(
                db, who, LedgerFixture::stockPayload(d % 4 == 3 ? 10005 : 10002, 0, date, 0, lines),
                {});
            if (!o.ok) {
                std::fprintf(stderr, "booking %d failed: %s\n", d, o.message.c_str());
                return 1;
            }
        }
        const double secs = t.nsecsElapsed() / 1e9;
        std::printf("%d stock documents of 10 lines booked in the ledger: %.2f s, %.0f "
                    "documents/s\n",
                    many, secs, many / secs);
    }

    // One back-dated receipt that recomputes the later costs of one commodity.
    QElapsedTimer back;
    back.start();
    const Reply r = f.saveStock(
        LedgerFixture::stockPayload(10002, 0, "2026-01-01", 0, {{items[0], depot, 1.0, 99.0}}));
    std::printf("back-dated receipt recomputing about 1,100 later movements: %.3f s (%s)\n",
                back.nsecsElapsed() / 1e9, r.state == 1 ? "ok" : r.mess.c_str());

    f.service.stop();
    std::printf("peak resident memory: bench %ld kB, service %ld kB\n", PeakKb(RUSAGE_SELF),
                PeakKb(RUSAGE_CHILDREN));
    return 0;
}
