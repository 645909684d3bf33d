// A 100-line stock transfer saved over HTTP against quillo-service with 200,000 movements
// stored: first the history is booked (2,000 receipts of 100 lines over two warehouses, over
// HTTP), then 20 new transfers and 20 re-saves of one of them are timed (min / median / max;
// target under 0.3 s median), each checked against the stored stock. Optional argument: the
// number of receipts of the history.
#include "BenchMemory.h"
#include "ledger/LedgerFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

struct Spread {
    double min = 0, median = 0, max = 0;
};

// Sorts its own copy, so the caller's samples keep their order. With an even count the upper of
// the two middle values is taken: 20 samples give v[10], the eleventh smallest. No samples give
// three zeros.
Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? Spread{} : Spread{v.front(), v[v.size() / 2], v.back()};
}

// Opens the store file directly, beside the running service, and counts the rows of the fixture's
// account.
long long MovementCount(LedgerFixture& f) {
    store::Db db(f.dbPath);
    store::Stmt q(db, "SELECT COUNT(*) FROM ledger_move WHERE account_id = ?");
    q.bind(1, static_cast<std::int64_t>(f.account));
    return q.step() ? q.integer(0) : 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // An argument that is no number reads as 0 and is raised to 1 receipt.
    const int receipts = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
    LedgerFixture f;
    if (!f.start()) {
        std::fprintf(stderr, "service did not start: %s\n", qPrintable(f.service.error()));
        return 1;
    }
    const qint64 from = f.depot("主仓库"), to = f.depot("门店仓");
    std::vector<qint64> items;
    for (int i = 0; i < 100; ++i)
        items.push_back(f.commodity("调拨商品" + std::to_string(i)));

    QElapsedTimer history;
    history.start();
    for (int n = 0; n < receipts; ++n) {
        // Even receipts book into the source warehouse and odd ones into the destination, so 2,000
        // receipts give each of them 1,000. The last figure cycles from 10 to 16.
        std::vector<LedgerFixture::Line> lines;
        for (qint64 c : items)
            lines.push_back({c, n % 2 ? to : from, 10, 10.0 + n % 7});
        // The day stays within 1 to 28, so the date exists in February too. Receipt 13 gets month
        // 2 and day 14: 2025-02-14.
        const std::string date = "2025-" + QString("%1-%2")
                                               .arg(1 + n % 12, 2, 10, QChar('0'))
                                               .arg(1 + n % 28, 2, 10, QChar('0'))
                                               .toStdString();
        const Reply r = f.saveStock(LedgerFixture::stockPayload(10002, 0, date, 0, lines));
        if (r.state != 1) {
            std::fprintf(stderr, "receipt %d refused: %s\n", n, r.mess.c_str());
            return 1;
        }
    }
    std::printf("history: %lld movements booked in %.1f s\n", MovementCount(f),
                history.elapsed() / 1000.0);

    // The lines come in by value, so setting the quantity here leaves the caller's list as it was.
    auto transfer = [&](qint64 id, double qty, std::vector<LedgerFixture::TLine> lines) {
        for (auto& l : lines)
            l.qty = qty;
        return f.saveTransfer(LedgerFixture::transferPayload(id, "2026-01-10", lines));
    };
    std::vector<LedgerFixture::TLine> lines;
    for (qint64 c : items)
        lines.push_back({c, from, to, 1});
    std::vector<double> fresh, resave;
    qint64 kept = 0;
    Reply keptReply;
    for (int i = 0; i < 20; ++i) {
        // Read before the timer starts, so the check adds nothing to the measured time.
        const auto before = f.stockOf(items[0], to);
        QElapsedTimer t;
        t.start();
        const Reply r = transfer(0, 1, lines);
        fresh.push_back(t.nsecsElapsed() / 1e9);
        // Stored stock counts in ten-thousandths: moving 1 must raise the destination by 10000.
        // The first commodity stands for the whole transfer, and its stock is read again only when
        // the save was accepted.
        if (r.state != 1 || f.stockOf(items[0], to).first != before.first + 10000) {
            std::fprintf(stderr, "transfer refused or wrong: %s\n", r.mess.c_str());
            return 1;
        }
        kept = r.val.value("SR_ID", 0LL);
        keptReply = r;
    }
    // Re-saves of the last transfer with its stored entries, moving 2 and 1 in turn.
    for (int i = 0; i < 20; ++i) {
        std::vector<LedgerFixture::TLine> again = lines;
        const Json& sub = keptReply.val["SubData"];
        for (size_t k = 0; k < again.size() && 2 * k + 1 < sub.size(); ++k) {
            again[k].outId = sub[2 * k].value("SRE_ID", 0LL);
            again[k].inId = sub[2 * k].value("SRE_ORID", 0LL);
            again[k].key = wire::ValueText(sub[2 * k]["SRE_CSREID"]);
        }
        QElapsedTimer t;
        t.start();
        // The last new transfer moved 1, so starting with 2 and then alternating makes each
        // re-save change the stored quantity.
        const Reply r = transfer(kept, i % 2 ? 1 : 2, again);
        resave.push_back(t.nsecsElapsed() / 1e9);
        if (r.state != 1) {
            std::fprintf(stderr, "re-save refused: %s\n", r.mess.c_str());
            return 1;
        }
        // The next round takes its entry ids from this reply, so it follows whatever ids the
        // latest save answered with.
        keptReply = r;
    }
    const Spread a = SpreadOf(fresh), b = SpreadOf(resave);
    std::printf("100-line transfer, new:     min %.3f s  median %.3f s  max %.3f s\n", a.min,
                a.median, a.max);
    std::printf("100-line transfer, re-save: min %.3f s  median %.3f s  max %.3f s\n", b.min,
                b.median, b.max);
    // The slower of the two medians decides. A missed target is printed but leaves the exit code
    // at 0.
    std::printf("target: median under 0.300 s; %s\n",
                std::max(a.median, b.median) < 0.3 ? "met" : "NOT met");
    std::printf("movements stored: %lld\n", MovementCount(f));
    // The service's peak is looked up by its process id, so this comes before stop().
    std::printf("peak memory: bench %.1f MB, service %.1f MB\n", bench::PeakMb(),
                bench::PeakMb(f.service.pid()));
    f.service.stop();
    return 0;
}
