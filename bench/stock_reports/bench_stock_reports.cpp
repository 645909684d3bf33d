// The stock balance of all commodities and the summary over a month with 1,000, 10,000 and
// 100,000 commodities and twice as many stock movements in the store (written straight into the
// ledger's tables), asked over HTTP as the client asks: the headline is the time until the whole
// reply has arrived (min / median / max of five), with the reply's size and the service's peak
// memory; the client reads the rows while they arrive (bench_grid times that). The same reports
// computed in process (no reply written) follow for comparison. Optional argument: one commodity
// count instead of the three.
#include "BenchMemory.h"
#include "ledger/LedgerFixture.h"
#include "store/StockReports.h"
#include "wire/Envelope.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Run times in seconds, as the callers fill it; the zeros hold only until SpreadOf returns a
// value.
struct Spread {
    double min = 0, median = 0, max = 0;
};

// Takes its own copy, so sorting leaves the caller's run order alone. The vector must not be
// empty, since front() and back() are read unconditionally. With five runs the median is the
// element at index 2; an even count would give the upper of the two middle values.
Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// Writes everything in one transaction, in a fixed order: commodities, then documents with their
// movements, then the stock summed up from those movements. RunSize calls it before any report is
// asked.
void Fill(LedgerFixture& f, int commodities, qint64 depot) {
    // Two movements per commodity, ten to a document: 1,000 commodities give 2,000 movements in
    // 200 documents.
    const int moves = commodities * 2, perDoc = 10;
    QElapsedTimer t;
    t.start();
    store::Db db(f.dbPath);
    store::Transaction tx(db);
    const std::int64_t account = f.account;
    LedgerFixture::insertCommodities(db, account, commodities);
    store::Stmt d(db,
                  "INSERT INTO ledger_doc (account_id, doc_id, family, recode, series, "
                  "code, doc_date, head, user_id, amount) VALUES (?, ?, 'stock', ?, ?, ?, ?, ?, "
                  "?, ?)");
    store::Stmt m(db, "INSERT INTO ledger_move (account_id, line_id, doc_id, commodity_id, "
                      "depot_id, move_date, qty, cost, at_average) VALUES (?, ?, ?, ?, ?, ?, "
                      "?, ?, ?)");
    for (int i = 0; i < moves; ++i) {
        const int doc = i / perDoc;
        // Receipts first for every commodity, issues of part of it later.
        const bool issue = i >= moves / 2;
        // Integer arithmetic spreads each half over days 1 to 28, which exist in every month. With
        // 2,000 movements, i = 1000 gives 1 + 0 = 1 and i = 1999 gives 1 + 999 * 28 / 1000 = 28.
        // The receipts land in May and the issues in June.
        const int day = issue ? 1 + (i - moves / 2) * 28 / (moves / 2) : 1 + i * 28 / (moves / 2);
        char date[16];
        std::snprintf(date, sizeof date, "2026-%02d-%02d", issue ? 6 : 5, day);
        // The first of every ten movements also writes the document row, so that row is in place
        // before the movements that carry its id.
        if (i % perDoc == 0) {
            d.reset();
            const int kind = issue ? 10005 : 10002;
            d.bind(1, std::int64_t(account)).bind(2, std::int64_t(1 + doc)).bind(3, kind);
            // A head as saves store it, for the document list.
            const Json head = {{"SR_State", issue ? "销售出库" : "进货入库"},
                               {"SR_SuppNm", "往来单位" + std::to_string(doc % 300)},
                               {"SR_DeptNm", ",主仓,"},
                               {"SR_Cmmdts", "商品" + std::to_string(i % commodities) + "等10种"},
                               {"SR_Node", "备注"},
                               {"SR_StaffID", 0},
                               {"SR_Disj", 0},
                               {"SR_Fre", 0},
                               {"SR_OderCd", ""}};
            d.bind(4, kind).bind(5, "D" + std::to_string(doc)).bind(6, date);
            d.bind(7, wire::DumpCompact(head)).bind(8, std::int64_t(account));
            // For a receipt this equals its ten lines: each costs 50,000 * 3 = 150,000, together
            // 1,500,000.
            d.bind(9, std::int64_t(150000) * perDoc).run();
        }
        // A receipt adds 50,000 and an issue takes 20,000, so each commodity ends at 30,000 and
        // never goes below zero on the way.
        const std::int64_t qty = (issue ? -2 : 5) * 10000LL;
        m.reset();
        m.bind(1, std::int64_t(account)).bind(2, std::int64_t(1 + i));
        // The modulo pairs the halves: with 1,000 commodities, movements 0 and 1000 both belong to
        // commodity 1000000, one as its receipt and one as its issue.
        m.bind(3, std::int64_t(1 + doc)).bind(4, std::int64_t(1000000 + (i % commodities)));
        m.bind(5, std::int64_t(depot));
        m.bind(6, date).bind(7, qty).bind(8, qty * 3).bind(9, issue ? 1 : 0).run();
    }
    // The stock held, as the saves' recomputation leaves it.
    store::Stmt st(db, "INSERT INTO ledger_stock (account_id, commodity_id, depot_id, qty, value) "
                       "SELECT account_id, commodity_id, depot_id, SUM(qty), SUM(cost) FROM "
                       "ledger_move WHERE account_id = ? GROUP BY commodity_id, depot_id");
    // Has to run after the last movement, as it sums what is in the table by then. With a single
    // depot each commodity gets one row, quantity 30,000 and value 90,000.
    st.bind(1, account).run();
    tx.commit();
    std::printf("store filled: %d commodities, %d movements in %.1f s\n", commodities, moves,
                t.nsecsElapsed() / 1e9);
}

// The date lies after the last movement on 28 June, so receipts and issues both fall before it.
const Json kBalance = {{"CmmID", 0},   {"CmmType", "\"\""}, {"sDate", "2026-06-30"},
                       {"CmmTag", ""}, {"Deptcd", ""},      {"QryType", "DepotBalance"}};
// The range is June alone: the May receipts lie before it and the issues inside it.
const Json kSummary = {{"CmmdtID", ""},
                       {"sDate", "2026-06-01"},
                       {"eDate", "2026-06-30"},
                       {"CmmType", "\"\""},
                       {"CmmTag", ""},
                       {"DepotID", ""},
                       {"QryType", "ReceiveAndDispatchSum"}};

// Each size gets a fixture of its own, filled once. Returns 1 if the service does not start, which
// main turns into the exit status.
int RunSize(int commodities) {
    LedgerFixture f;
    if (!f.start()) {
        std::fprintf(stderr, "service did not start\n");
        return 1;
    }
    Fill(f, commodities, f.depot("主仓"));
    // Sends the same query five times and prints the spread. The target is only printed beside the
    // result; missing it does not fail the run.
    auto http = [&](const char* what, const Json& q, double target,
                    const char* op = "Storage_model/getstoragereportE") {
        std::vector<double> times, parsed;
        size_t rows = 0, bytes = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            const QByteArray body = f.service.call(op, wire::DumpCompact(q), f.part);
            // Taken before parsing, so the headline covers the call alone.
            times.push_back(t.nsecsElapsed() / 1e9);
            const Reply r = LedgerFixture::parse(body);
            // The timer keeps running, so the parse time is the difference: 0.5 s now less 0.4 s
            // for the call gives 0.1 s.
            parsed.push_back(t.nsecsElapsed() / 1e9 - times.back());
            // Any state but 1 ends the whole program, so a failed reply never enters the figures.
            if (r.state != 1) {
                std::fprintf(stderr, "%s failed: %s\n", what, r.mess.c_str());
                std::exit(1);
            }
            rows = r.val.size();
            bytes = body.size();
        }
        const Spread s = SpreadOf(times);
        std::printf(
            "  %s over HTTP, the whole reply received: min %.3f s, median %.3f s, max "
            "%.3f s (target at 100,000 commodities < %.1f s); %zu rows, %.1f MB, %.0f bytes a row; "
            "then parsed whole as a tree by this bench: median %.3f s\n",
            what, s.min, s.median, s.max, target, rows, bytes / 1e6,
            rows ? double(bytes) / double(rows) : 0.0, SpreadOf(parsed).median);
    };
    std::printf("%d commodities:\n", commodities);
    http("balance of all commodities", kBalance, 0.5);
    http("summary over a month", kSummary, 1.0);
    const Json list = {{"findTxt", ""},
                       {"sDate", ""},
                       {"eDate", ""},
                       {"DateType", "SR_Date"},
                       {"SR_State", ""},
                       {"SR_DeptNm", ""},
                       {"tblType", "10002,10003,10005,10006"}};
    char what[64];
    // Two movements per commodity at ten per document make a fifth as many documents: 200 for
    // 1,000 commodities.
    std::snprintf(what, sizeof what, "stock-document list (%d documents)", commodities / 5);
    http(what, list, 0.3, "Storage_model/getTableDataE");
    // Read while the service is still running and before the in-process reports, so it covers the
    // HTTP requests above.
    const double servicePeak = bench::PeakMb(f.service.pid());

    // The same computed in process (no HTTP, no reply text).
    store::Db db(f.dbPath);
    for (const auto& [what, kind, q] :
         {std::tuple{"balance", store::reports::StockReportKind::Balance, kBalance},
          std::tuple{"summary", store::reports::StockReportKind::Summary, kSummary}}) {
        // The query is turned into a filter once, outside the timed loop.
        store::reports::StockReportFilter filter;
        std::string message;
        store::reports::ParseStockReportQuery(q, kind, filter, message);
        std::vector<double> times;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            size_t bytes = 0;
            // The callback only counts each piece and lets it go, so no whole reply is built up in
            // this process.
            store::reports::WriteStockReport(db, f.account, kind, filter,
                                             [&bytes](std::string_view piece) {
                                                 bytes += piece.size();
                                                 return true;
                                             });
            times.push_back(t.nsecsElapsed() / 1e9);
        }
        const Spread s = SpreadOf(times);
        std::printf("  %s written in process: min %.3f s, median %.3f s, max %.3f s\n", what, s.min,
                    s.median, s.max);
    }
    f.service.stop();
    std::printf("  peak resident memory: service %.1f MB, bench %.1f MB\n", servicePeak,
                bench::PeakMb());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and max lifts that and negative counts to 1,
    // which keeps the divisions and modulo in Fill away from zero.
    if (argc > 1)
        return RunSize(std::max(1, std::atoi(argv[1])));
    // Smallest first, stopping at the first size that fails.
    for (const int n : {1000, 10000, 100000})
        if (RunSize(n) != 0)
            return 1;
    return 0;
}
