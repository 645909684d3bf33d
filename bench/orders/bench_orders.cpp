// The sales-order list and the sales-orders-to-purchase query over a shop of 20,000 sales
// orders of 5 lines (about 50 a day over 400 days, every tenth line already bought for on a
// purchase order), timed over HTTP as the screens ask: a week (the screens' default range),
// a month, and the whole history. Target: under 0.5 s for each query of a week or a month.
// Optional argument: the number of sales orders.
#include "BenchMemory.h"
#include "BenchStats.h"
#include "ledger/LedgerFixture.h"
#include "store/ledger/Ledger.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

using bench::Median;

std::string Day(int n) {
    return QDate(2025, 1, 1).addDays(n).toString("yyyy-MM-dd").toStdString();
}

// The median of five calls, with the row count of the last.
double Time(LedgerFixture& f, const char* op, const Json& q, size_t& rows) {
    std::vector<double> t;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer e;
        e.start();
        const Reply r = f.call(op, wire::DumpCompact(q));
        t.push_back(e.nsecsElapsed() / 1e9);
        if (r.state != 1) {
            std::fprintf(stderr, "%s failed: %s\n", op, r.mess.c_str());
            std::exit(1);
        }
        rows = r.val.is_array() ? r.val.size() : 0;
    }
    return Median(t);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LedgerFixture f;
    if (!f.start()) {
        std::fprintf(stderr, "service did not start: %s\n", qPrintable(f.service.error()));
        return 1;
    }
    const int orders = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const int days = 400;
    const qint64 depot = f.depot("主仓");
    const qint64 supplier = f.partner("供应商");
    std::vector<qint64> customers, items;
    for (int i = 0; i < 20; ++i)
        customers.push_back(f.partner("客户" + std::to_string(i)));
    for (int i = 0; i < 100; ++i)
        items.push_back(f.commodity("商品" + std::to_string(i)));

    // The shop's history, booked through the ledger itself (the queries are what is timed).
    QElapsedTimer fill;
    fill.start();
    {
        store::Db db(f.dbPath);
        const store::ledger::Caller who =
            store::ledger::CallerFor(db, f.account, 0, /*isMain=*/true);
        int done = 0;
        while (done < orders) {
            store::Transaction tx(db);
            for (int k = 0; k < 1000 && done < orders; ++k, ++done) {
                std::vector<LedgerFixture::OLine> lines;
                for (int i = 0; i < 5; ++i)
                    lines.push_back({items[(done * 5 + i) % items.size()], depot, 3, 30});
                const std::string date = Day(done * days / orders);
                const store::ledger::Outcome o = store::ledger::SaveOrder(
                    db, who,
                    LedgerFixture::orderPayload(10004, 0, customers[done % customers.size()], date,
                                                lines),
                    nullptr);
                if (!o.ok) {
                    std::fprintf(stderr, "order %d: %s\n", done, o.message.c_str());
                    return 1;
                }
                if (done % 2 == 0) {
                    const Json& sub = o.doc["SubData"];
                    const std::string to = std::to_string(sub[0].value("oe_ID", 0LL));
                    const store::ledger::Outcome p = store::ledger::SaveOrder(
                        db, who,
                        LedgerFixture::orderPayload(10001, 0, supplier, date,
                                                    {{lines[0].commodity, depot, 3, 15, 0, to}}),
                        nullptr);
                    if (!p.ok) {
                        std::fprintf(stderr, "purchase %d: %s\n", done, p.message.c_str());
                        return 1;
                    }
                }
            }
            tx.commit();
        }
    }
    std::printf("%d sales orders of 5 lines and %d purchase orders booked in %.1f s\n", orders,
                (orders + 1) / 2, fill.nsecsElapsed() / 1e9);

    struct Range {
        const char* name;
        int from, to;
    };
    const Range ranges[] = {{"a week", days - 7, days - 1},
                            {"a month", days - 30, days - 1},
                            {"the whole history", 0, days}};
    for (const Range& r : ranges) {
        size_t n = 0;
        const Json list = {
            {"findTxt", ""},           {"CustID", 0},        {"isEnd", "0"},
            {"sDate", Day(r.from)},    {"eDate", Day(r.to)}, {"DateType", "o_yd_date"},
            {"tblType", "10004,10019"}};
        const double tl = Time(f, "Order_model/GetSellTtlDataE", list, n);
        std::printf("sales list, %s: median %.3f s for %zu orders (target < 0.5 s)\n", r.name, tl,
                    n);
        const Json sell = {{"CmmdtID", ""},      {"IsEnd", 0},   {"SDate", Day(r.from)},
                           {"EDate", Day(r.to)}, {"o_code", ""}, {"DepotID", ""}};
        const double ts = Time(f, "Order_model/sellToOder", sell, n);
        std::printf("sellToOder, %s: median %.3f s for %zu rows (target < 0.5 s)\n", r.name, ts, n);
    }
    std::printf("peak memory: bench %.1f MB, service %.1f MB\n", bench::PeakMb(),
                bench::PeakMb(f.service.pid()));
    f.service.stop();
    return 0;
}
