// Stock-taking over HTTP as the client asks: the book lines of a warehouse with 100,000
// commodities and 200,000 stock movements (written straight into the store), and a count of
// 1,000 lines saved. The headline is the time until the whole reply has arrived (min / median /
// max of five), with the service's peak memory. Optional argument: the commodity count.
#include "BenchMemory.h"
#include "ledger/LedgerFixture.h"
#include "store/ledger/TakeStock.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Fill numbers its commodities upwards from here, and the saved count further down names the first
// 1,000 of the same ids.
constexpr std::int64_t kFirstId = 1000000;

// Commodities and two movements each (a receipt and an issue of part of it).
void Fill(LedgerFixture& f, int commodities, qint64 depot) {
    QElapsedTimer t;
    t.start();
    store::Db db(f.dbPath);
    // One transaction spans all the inserts, which spares a commit for each row; nothing is kept
    // unless commit() is reached.
    store::Transaction tx(db);
    const std::int64_t account = f.account;
    store::Stmt c(db, "INSERT INTO cmmdt (c_ID, c_Code, c_Name, c_Type, c_UnitsBase, UserCode) "
                      "VALUES (?, ?, ?, ?, '个', ?)");
    store::Stmt m(db, "INSERT INTO ledger_move (account_id, line_id, doc_id, commodity_id, "
                      "depot_id, move_date, qty, cost, at_average, own_cost) VALUES (?, ?, ?, ?, "
                      "?, ?, ?, ?, ?, ?)");
    std::int64_t line = 0;
    for (int i = 0; i < commodities; ++i) {
        const std::int64_t id = kFirstId + i;
        // Both statements are prepared once and used again for each row, so they are reset before
        // new values are bound.
        c.reset();
        c.bind(1, id).bind(2, "C" + std::to_string(i)).bind(3, "商品" + std::to_string(i));
        c.bind(4, "类别" + std::to_string(i % 40)).bind(5, account).run();
        // The two movements leave 50000 - 20000 = 30000 of each commodity in stock.
        for (const auto& [date, qty] :
             {std::pair<const char*, std::int64_t>{"2026-05-01", 50000}, {"2026-06-01", -20000}}) {
            m.reset();
            ++line;
            m.bind(1, account).bind(2, line).bind(3, 1 + line / 10).bind(4, id);
            m.bind(5, std::int64_t(depot)).bind(6, std::string(date)).bind(7, qty);
            // The cost is three times the quantity and keeps its sign: 150000 for the receipt,
            // -60000 for the issue. The issue sets at_average to 1 and has an own_cost of 0; the
            // receipt has 0 there and its full cost.
            m.bind(8, std::int64_t(qty * 3)).bind(9, qty < 0 ? 1 : 0);
            m.bind(10, std::int64_t(qty > 0 ? qty * 3 : 0)).run();
        }
    }
    tx.commit();
    std::printf("store filled: %d commodities, %lld movements in %.1f s\n", commodities,
                static_cast<long long>(line), t.nsecsElapsed() / 1e9);
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

// Needs at least one value, because front() and back() of an empty vector are undefined. The
// callers pass five samples, so the median is v[2], the third smallest.
Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // At least 1,000 commodities are stored, because the count saved at the end names that many;
    // an argument of 50 still fills 1,000.
    const int commodities = argc > 1 ? std::max(1000, std::atoi(argv[1])) : 100000;
    LedgerFixture f;
    if (!f.start()) {
        std::fprintf(stderr, "service did not start\n");
        return 1;
    }
    // The warehouse has to exist before the store is filled, as its id goes into each movement.
    const qint64 depot = f.depot("主仓");
    Fill(f, commodities, depot);

    // The date asked for lies after both movement dates, 2026-05-01 and 2026-06-01.
    const Json query = {{"CmmdtID", ""},
                        {"SDate", "2026-06-30"},
                        {"CmmType", ""},
                        {"DepotID", std::to_string(depot)},
                        {"TSEID", 0}};
    std::vector<double> times;
    size_t rows = 0, bytes = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        const QByteArray body =
            f.service.call("Storage_model/TakeStock", wire::DumpCompact(query), f.part);
        // The time is taken as soon as the body is back, so parsing the reply below is left out of
        // it.
        times.push_back(t.nsecsElapsed() / 1e9);
        const Reply r = LedgerFixture::parse(body);
        if (r.state != 1) {
            std::fprintf(stderr, "TakeStock failed: %s\n", r.mess.c_str());
            return 1;
        }
        // Both figures are overwritten in each round; the ones printed belong to the last reply.
        rows = r.val.size();
        bytes = body.size();
    }
    Spread s = SpreadOf(times);
    std::printf("book lines of %d commodities over HTTP, the whole reply received: min %.3f s, "
                "median %.3f s, max %.3f s (target < 0.5 s); %zu rows, %.1f MB\n",
                commodities, s.min, s.median, s.max, rows, bytes / 1e6);

    // The same lines written in process (no HTTP), for comparison.
    {
        store::Db db(f.dbPath);
        store::ledger::TakeStockQuery q;
        std::string message;
        // The query is parsed once, ahead of the timed rounds, so they measure the reading and
        // writing of the lines alone.
        store::ledger::ParseTakeStockQuery(query, q, message);
        times.clear();
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            // The sink drops the text it is handed, so no transport or storage of the reply enters
            // the figure.
            const std::function<bool(std::string_view)> sink = [](std::string_view) {
                return true;
            };
            store::RowStream rows(sink);
            store::ledger::WriteTakeStockBookLines(db, f.account, q, false, nullptr, rows);
            // Flushed before the clock is read, so that the cost of handing on the remaining text
            // is counted too.
            rows.flush();
            times.push_back(t.nsecsElapsed() / 1e9);
        }
        s = SpreadOf(times);
        std::printf("  the same written in process: min %.3f s, median %.3f s, max %.3f s\n", s.min,
                    s.median, s.max);
    }

    // A count of 1,000 lines, each a new record.
    Json lines = Json::array();
    // The counted quantities go as text and cycle from "0" to "6", so every seventh line, starting
    // with the first, counts nothing on the shelf.
    for (int i = 0; i < 1000; ++i)
        lines.push_back({{"TSE_CID", kFirstId + i},
                         {"TSE_Deptcd", depot},
                         {"TSE_PQty", std::to_string(i % 7)},
                         {"TSE_YKQty", ""},
                         {"TSE_ID", 0}});
    const Json count = {
        {"MainData", {{"TS_ID", 0}, {"TS_Date", "2026-06-30"}, {"TS_Deptcd", depot}}},
        {"SubData", lines}};
    // Written to text once, before the timer, and sent unchanged in all five rounds.
    const std::string countText = wire::DumpCompact(count);
    times.clear();
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        // Unlike the book lines above, the timed span here includes parsing the reply.
        const Reply r =
            LedgerFixture::parse(f.service.call("Storage_model/SaveTakeStock", countText, f.part));
        times.push_back(t.nsecsElapsed() / 1e9);
        // An accepted save must also answer with one entry for each of the 1,000 lines sent.
        if (r.state != 1 || r.val.size() != 1000) {
            std::fprintf(stderr, "SaveTakeStock failed: %s\n", r.mess.c_str());
            return 1;
        }
    }
    s = SpreadOf(times);
    std::printf("a count of 1,000 lines saved over HTTP: min %.3f s, median %.3f s, max %.3f s "
                "(target < 0.5 s)\n",
                s.min, s.median, s.max);
    // Taken while the service still runs, since the figure is looked up by its process id.
    const double servicePeak = bench::PeakMb(f.service.pid());
    f.service.stop();
    std::printf("peak resident memory: service %.1f MB, bench %.1f MB\n", servicePeak,
                bench::PeakMb());
    return 0;
}
