// The stock balance of all commodities and the summary over a month, with 100,000 commodities
// and 200,000 stock movements in the store (written straight into the ledger's tables), asked
// over HTTP as the client asks and computed in process.
#include "ledger/LedgerFixture.h"
#include "store/StockReports.h"
#include "wire/Envelope.h"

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

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LedgerFixture f;
    if (!f.start()) {
        std::fprintf(stderr, "service did not start\n");
        return 1;
    }
    const int commodities = 100000, moves = 200000, perDoc = 10;
    const qint64 depot = f.depot("主仓");
    {
        QElapsedTimer t;
        t.start();
        store::Db db(f.dbPath);
        store::Transaction tx(db);
        const std::int64_t account = f.account;
        store::Stmt c(db, "INSERT INTO cmmdt (c_ID, c_Code, c_Name, c_Type, c_Tag, c_UnitsBase, "
                          "UserCode) VALUES (?, ?, ?, ?, ?, '个', ?)");
        for (int i = 0; i < commodities; ++i) {
            c.reset();
            c.bind(1, std::int64_t(1000000 + i)).bind(2, "C" + std::to_string(i));
            c.bind(3, "商品" + std::to_string(i)).bind(4, "类别" + std::to_string(i % 40));
            c.bind(5, i % 5 == 0 ? "热销" : "").bind(6, account).run();
        }
        store::Stmt d(db, "INSERT INTO ledger_doc (account_id, doc_id, family, recode, series, "
                          "code, doc_date, head) VALUES (?, ?, 'stock', ?, ?, ?, ?, '{}')");
        store::Stmt m(db, "INSERT INTO ledger_move (account_id, line_id, doc_id, commodity_id, "
                          "depot_id, move_date, qty, cost, at_average) VALUES (?, ?, ?, ?, ?, ?, "
                          "?, ?, ?)");
        for (int i = 0; i < moves; ++i) {
            const int doc = i / perDoc;
            // Receipts first for every commodity, issues of part of it later.
            const bool issue = i >= moves / 2;
            const int day =
                issue ? 1 + (i - moves / 2) * 28 / (moves / 2) : 1 + i * 28 / (moves / 2);
            char date[16];
            std::snprintf(date, sizeof date, "2026-%02d-%02d", issue ? 6 : 5, day);
            if (i % perDoc == 0) {
                d.reset();
                const int kind = issue ? 10005 : 10002;
                d.bind(1, std::int64_t(account)).bind(2, std::int64_t(1 + doc)).bind(3, kind);
                d.bind(4, kind).bind(5, "D" + std::to_string(doc)).bind(6, date).run();
            }
            const std::int64_t qty = (issue ? -2 : 5) * 10000LL;
            m.reset();
            m.bind(1, std::int64_t(account)).bind(2, std::int64_t(1 + i));
            m.bind(3, std::int64_t(1 + doc)).bind(4, std::int64_t(1000000 + (i % commodities)));
            m.bind(5, std::int64_t(depot));
            m.bind(6, date).bind(7, qty).bind(8, qty * 3).bind(9, issue ? 1 : 0).run();
        }
        tx.commit();
        std::printf("store filled: %d commodities, %d movements in %.1f s\n", commodities, moves,
                    t.nsecsElapsed() / 1e9);
    }

    auto http = [&](const char* what, const Json& q, double target) {
        std::vector<double> times, received;
        size_t rows = 0, bytes = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            const QByteArray body =
                f.service.call("Storage_model/getstoragereportE", wire::DumpCompact(q), f.part);
            received.push_back(t.nsecsElapsed() / 1e9);
            const Reply r = LedgerFixture::parse(body);
            times.push_back(t.nsecsElapsed() / 1e9);
            if (r.state != 1) {
                std::fprintf(stderr, "%s failed: %s\n", what, r.mess.c_str());
                std::exit(1);
            }
            rows = r.val.size();
            bytes = body.size();
        }
        std::printf("%s over HTTP: reply received in %.3f s (median, %.1f MB), parsed as JSON "
                    "by %.3f s; %zu rows (target < %.1f s)\n",
                    what, Median(received), bytes / 1e6, Median(times), rows, target);
    };
    const Json balance = {{"CmmID", 0},   {"CmmType", "\"\""}, {"sDate", "2026-06-30"},
                          {"CmmTag", ""}, {"Deptcd", ""},      {"QryType", "DepotBalance"}};
    const Json summary = {{"CmmdtID", ""},
                          {"sDate", "2026-06-01"},
                          {"eDate", "2026-06-30"},
                          {"CmmType", "\"\""},
                          {"CmmTag", ""},
                          {"DepotID", ""},
                          {"QryType", "ReceiveAndDispatchSum"}};
    http("balance of all commodities", balance, 0.5);
    http("summary over a month", summary, 1.0);

    // The same computed in process (no HTTP, no reply text).
    {
        store::Db db(f.dbPath);
        for (const auto& [what, kind, q] :
             {std::tuple{"balance", store::reports::StockReportKind::Balance, balance},
              std::tuple{"summary", store::reports::StockReportKind::Summary, summary}}) {
            store::reports::StockReportFilter filter;
            std::string message;
            store::reports::ParseStockReportQuery(q, kind, filter, message);
            std::vector<double> times;
            for (int i = 0; i < 5; ++i) {
                QElapsedTimer t;
                t.start();
                const Json rows = store::reports::StockReport(db, f.account, kind, filter);
                times.push_back(t.nsecsElapsed() / 1e9);
            }
            // The reply envelope the service writes around the rows (the wire's encoding).
            const Json rows = store::reports::StockReport(db, f.account, kind, filter);
            QElapsedTimer e;
            e.start();
            const std::string reply = wire::BuildReply(rows, 1, "", std::nullopt);
            std::printf("%s in process: median %.3f s; its reply envelope: %.3f s, %.1f MB\n", what,
                        Median(times), e.nsecsElapsed() / 1e9, reply.size() / 1e6);
        }
    }
    f.service.stop();
    std::printf("peak resident memory: bench %ld kB, service %ld kB\n", PeakKb(RUSAGE_SELF),
                PeakKb(RUSAGE_CHILDREN));
    return 0;
}
