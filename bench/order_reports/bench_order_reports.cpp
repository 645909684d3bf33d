// The purchase detail and the purchase summary per commodity over a month, and the stock-in
// list over a month, with 100,000 stock-in documents of 200,000 lines over ten months in the
// store (written straight into the ledger's tables), asked over HTTP as the client asks.
#include "BenchStats.h"
#include "ledger/LedgerFixture.h"
#include "store/OrderReports.h"
#include "wire/Envelope.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace {

// Fills the store's ledger tables through prepared statements inside one transaction, then times
// three queries against it, each five times, and prints the medians. The first pass goes through
// the running service over HTTP and parses the reply. The second opens the same database file in
// this process and writes the two reports to a sink that only counts bytes, so the difference
// shows what transport and parsing cost. The fill has to be committed before the first request,
// and the service stopped before the memory figures are read.
long PeakKb(int who) {
    rusage u{};
    getrusage(who, &u);
    // On Linux this is in kilobytes. For RUSAGE_CHILDREN it is the peak of the largest child that
    // has ended and been waited for, not a sum over children.
    return u.ru_maxrss;
}

using bench::Median;

} // namespace

// Returns 1 when the service does not start or an HTTP query fails. The targets are only printed
// beside the medians and do not change the exit code.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LedgerFixture f;
    if (!f.start()) {
        std::fprintf(stderr, "service did not start\n");
        return 1;
    }
    const int commodities = 5000, partners = 300, docs = 100000, perDoc = 2;
    const qint64 depot = f.depot("主仓");
    {
        QElapsedTimer t;
        t.start();
        store::Db db(f.dbPath);
        // One transaction spans the whole fill, so the 100,000 documents cost a single commit and
        // no other connection sees a half-filled ledger.
        store::Transaction tx(db);
        const std::int64_t account = f.account;
        LedgerFixture::insertCommodities(db, account, commodities);
        store::Stmt p(db, "INSERT INTO t_customer (CU_ID, CU_Name, CU_Type, UserCode) VALUES (?, "
                          "?, ?, ?)");
        // Partner ids run from 2000000 to 2000299. The documents below pick theirs with the same
        // base and i % partners, so both places have to change together.
        for (int i = 0; i < partners; ++i) {
            p.reset();
            p.bind(1, std::int64_t(2000000 + i)).bind(2, "供应商" + std::to_string(i));
            p.bind(3, i % 2 ? "批发商" : "厂家").bind(4, account).run();
        }
        store::Stmt d(db,
                      "INSERT INTO ledger_doc (account_id, doc_id, family, recode, series, "
                      "code, doc_date, partner_id, user_id, save_date, amount, state, "
                      "staff_id, head) VALUES (?, ?, 'stock', ?, ?, ?, ?, ?, 1, ?, ?, ?, ?, ?)");
        store::Stmt l(db, "INSERT INTO ledger_line (account_id, line_id, doc_id, seq, "
                          "commodity_id, depot_id, qty, amount, body) VALUES (?, ?, ?, ?, ?, ?, "
                          "?, ?, '{}')");
        store::Stmt m(db, "INSERT INTO ledger_move (account_id, line_id, doc_id, commodity_id, "
                          "depot_id, move_date, qty, cost, at_average) VALUES (?, ?, ?, ?, ?, ?, "
                          "?, ?, 0)");
        std::int64_t line = 0;
        for (int i = 0; i < docs; ++i) {
            // Ten months of 28 days, in date order; one document in twenty is a return.
            const int month = 1 + i * 10 / docs, day = 1 + (i % (docs / 10)) * 28 / (docs / 10);
            char date[16];
            std::snprintf(date, sizeof date, "2026-%02d-%02d", month, day);
            const int kind = i % 20 == 0 ? 10003 : 10002;
            // The document's amount is the sum of its lines: perDoc * 150000 = 300000 for two
            // lines of 150000.
            const std::int64_t partner = 2000000 + i % partners, amount = perDoc * 150000;
            const std::string code = "JH" + std::to_string(100000 + i);
            const std::string head = "{\"SR_SuppNm\":\"供应商\",\"SR_DeptNm\":\",主仓,\","
                                     "\"SR_Cmmdts\":\"商品\",\"SR_Disj\":0,\"SR_Fre\":0,"
                                     "\"SR_CmmDtAmount\":30,\"SR_Node\":\"\"}";
            d.reset();
            // The statement has two literals among its columns, so bind numbers lag behind column
            // positions: recode is the fourth column but bind 3, and save_date, after the literal
            // user_id, is the tenth column but bind 8.
            d.bind(1, account).bind(2, std::int64_t(1 + i)).bind(3, kind).bind(4, kind);
            d.bind(5, code).bind(6, date).bind(7, partner).bind(8, std::string(date) + " 10:00:00");
            d.bind(9, amount).bind(10, "进货入库").bind(11, std::int64_t(0)).bind(12, head).run();
            for (int k = 0; k < perDoc; ++k) {
                ++line;
                // Lines walk through the commodities in turn and start again after 2,500
                // documents. A month of 10,000 documents has 20,000 lines, so each commodity
                // appears four times in it.
                const std::int64_t commodity = 1000000 + (i * perDoc + k) % commodities;
                l.reset();
                l.bind(1, account).bind(2, line).bind(3, std::int64_t(1 + i)).bind(4, k + 1);
                l.bind(5, commodity)
                    .bind(6, std::int64_t(depot))
                    .bind(7, std::int64_t(50000))
                    .bind(8, std::int64_t(150000));
                l.run();
                m.reset();
                m.bind(1, account).bind(2, line).bind(3, std::int64_t(1 + i)).bind(4, commodity);
                m.bind(5, std::int64_t(depot)).bind(6, date);
                // The line keeps a positive quantity for both kinds; the direction is in the move,
                // where a return (10003) gets negative quantity and cost.
                const std::int64_t sign = kind == 10002 ? 1 : -1;
                m.bind(7, sign * 50000).bind(8, sign * 150000);
                m.run();
            }
        }
        // The service reads through its own connection, so the rows must be committed before the
        // first request.
        tx.commit();
        std::printf("store filled: %d documents, %lld stock lines in %.1f s\n", docs,
                    static_cast<long long>(line), t.nsecsElapsed() / 1e9);
    }

    auto http = [&](const char* what, const char* op, const std::string& args, double target) {
        std::vector<double> times;
        size_t rows = 0, bytes = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            // The clock covers the call and the parsing of its reply. Row and byte counts are
            // taken from the last of the five calls.
            const QByteArray body = f.service.call(op, args, f.part);
            const Reply r = LedgerFixture::parse(body);
            times.push_back(t.nsecsElapsed() / 1e9);
            if (r.state != 1) {
                std::fprintf(stderr, "%s failed: %s\n", what, r.mess.c_str());
                std::exit(1);
            }
            rows = r.val.size();
            bytes = body.size();
        }
        std::printf("%s: median %.3f s over HTTP, reply parsed (%.1f MB, %zu rows; target < "
                    "%.1f s)\n",
                    what, Median(times), bytes / 1e6, rows, target);
    };
    auto report = [](const char* kind, const Json& filter) {
        // The filter is dumped to text first and then placed as a string in "data", so it travels
        // as JSON inside JSON.
        return wire::DumpCompact(Json{{"data", wire::DumpCompact(filter)}, {"QryType", kind}});
    };
    // June matches the documents with i from 50000 to 59999, a tenth of the store.
    const Json month = {{"CmmdtID", 0},
                        {"CustID", 0},
                        {"O_Code", ""},
                        {"sDate", "2026-06-01"},
                        {"eDate", "2026-06-30"},
                        {"DateType", "SR.SR_Date"},
                        {"tblType", "10002,10003"},
                        {"depotCd", ""},
                        {"CustType", ""}};
    Json sum = month;
    sum.erase("O_Code");
    sum.erase("CustType");
    sum["CmmdtType"] = "";
    sum["CmmTag"] = "";
    http("进货明细表 over a month", "public_model/getOdreQryE", report("OdreDetails", month), 1.0);
    http("进货汇总表(商品) over a month", "public_model/getOdreQryE", report("OdresSum", sum), 1.0);
    const Json list = {{"findTxt", ""},         {"CustID", 0},
                       {"sDate", "2026-06-01"}, {"eDate", "2026-06-30"},
                       {"DateType", "SR_Date"}, {"SR_State", "\"订单入库\",\"进货入库\""},
                       {"SR_DeptNm", ""},       {"tblType", "10002,10003"}};
    http("进货入库查询 over a month of 100,000 documents", "Storage_model/getTableDataE",
         wire::DumpCompact(list), 0.5);
    // The rows computed in process (no HTTP, no reply text), what the service itself spends.
    {
        store::Db db(f.dbPath);
        namespace rp = store::reports;
        for (const auto& [what, kind, q] :
             {std::tuple{"进货明细表", rp::OrderReportKind::Details, month},
              std::tuple{"进货汇总表(商品)", rp::OrderReportKind::Sum, sum}}) {
            rp::OrderReportFilter filter;
            std::string message;
            // The filter is parsed once, before the clock starts, so the in-process median covers
            // only the writing of the report.
            rp::ParseOrderReportQuery(q, kind, filter, message);
            std::vector<double> times;
            for (int i = 0; i < 5; ++i) {
                QElapsedTimer t;
                t.start();
                std::size_t bytes = 0;
                // The sink adds up the size of each piece and returns true, so the bench never
                // holds the whole text.
                rp::WriteOrderReport(db, f.account, kind, filter, [&](std::string_view piece) {
                    bytes += piece.size();
                    return true;
                });
                times.push_back(t.nsecsElapsed() / 1e9);
            }
            std::printf("%s written in process: median %.3f s\n", what, Median(times));
        }
    }
    // RUSAGE_CHILDREN counts only children that have ended and been waited for, so the service's
    // peak can be read only after it has stopped.
    f.service.stop();
    std::printf("peak resident memory: bench %ld kB, service %ld kB\n", PeakKb(RUSAGE_SELF),
                PeakKb(RUSAGE_CHILDREN));
    return 0;
}
