// The cash and bank report over 200,000 money movements in four accounts, and the sales ranked
// by gross profit over 100,000 commodities and 200,000 sales lines (both written straight into
// the ledger's tables), computed in process and asked over HTTP as the client asks.
#include "../BenchMemory.h"
#include "BenchStats.h"
#include "ledger/LedgerFixture.h"
#include "store/FinanceReports.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Rows as the service writes them to the reply, counted by their objects' opening braces.
size_t WrittenRows(store::Db& db, std::int64_t account, store::reports::FinanceReportKind kind,
                   const store::reports::FinanceReportFilter& filter) {
    // Braces are summed over the pieces, so it makes no difference where a row is split between
    // two of them. The sum equals the number of rows as long as each row is one flat object and no
    // text value holds a brace.
    size_t rows = 0;
    store::reports::WriteFinanceReport(db, account, kind, filter, [&rows](std::string_view piece) {
        rows += size_t(std::count(piece.begin(), piece.end(), '{'));
        return true;
    });
    return rows;
}

using bench::Median;

// "min / median / max" of the runs.
std::string Spread(const std::vector<double>& v) {
    // Needs at least one figure, since the smallest and largest are read through iterators that an
    // empty vector doesn't have; both callers in main pass five. A text longer than the buffer is
    // cut off by snprintf, not written past its end.
    char text[64];
    std::snprintf(text, sizeof text, "%.3f / %.3f / %.3f s", *std::min_element(v.begin(), v.end()),
                  Median(v), *std::max_element(v.begin(), v.end()));
    return text;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LedgerFixture f;
    if (!f.start()) {
        std::fprintf(stderr, "service did not start\n");
        return 1;
    }
    const int moves = 200000;
    // The leading digit matters: the cash row stores just that one character as its account, while
    // the document's head carries the whole text. Both rows of a movement must therefore come from
    // the same entry.
    const char* accounts[] = {"1 现金", "2 工商银行", "3 微信", "4 支付宝"};
    {
        // The block gives the seeding its own connection, which is closed again before the timed
        // runs open theirs.
        store::Db db(f.dbPath);
        // One transaction spans all 400,000 inserts, a document and a cash row per movement, so
        // they are committed together at the end and not one by one.
        store::Transaction tx(db);
        const std::int64_t account = f.account;
        store::Stmt d(db, "INSERT INTO ledger_doc (account_id, doc_id, family, recode, series, "
                          "code, doc_date, partner_id, head) VALUES (?, ?, 'stock', ?, ?, ?, ?, "
                          "?, ?)");
        store::Stmt c(db, "INSERT INTO ledger_cash (account_id, doc_id, cash_account, move_date, "
                          "amount) VALUES (?, ?, ?, ?, ?)");
        for (int i = 0; i < moves; ++i) {
            // Two of every three movements bring money in: i = 0 goes out, 1 and 2 come in, 3 goes
            // out again. The document's kind and the sign of the amount both follow from this.
            const bool in = i % 3 != 0;
            const int kind = in ? 10005 : 10002;
            char date[16];
            // Spreads the movements evenly over twelve months in ascending order: i = 0 gives
            // month 1, i = 100000 gives 1 + 6 = 7 and i = 199999 gives 1 + 11 = 12. Days stop at
            // 28, so the date exists in every month.
            std::snprintf(date, sizeof date, "2026-%02d-%02d", 1 + i * 12 / moves, 1 + i % 28);
            const char* acc = accounts[i % 4];
            d.reset();
            d.bind(1, account).bind(2, std::int64_t(1 + i)).bind(3, kind).bind(4, kind);
            d.bind(5, "D" + std::to_string(i)).bind(6, date).bind(7, std::int64_t(1 + i % 500));
            // The JSON is joined by hand without escaping, which holds as long as no account name
            // contains a quote or a backslash.
            d.bind(8, std::string("{\"SR_Account\":\"") + acc +
                          "\",\"SR_StaffID\":0,\"SR_Node\":\"\"}")
                .run();
            c.reset();
            // The same doc_id as the document above ties the cash row to it; acc[0] is a plain
            // ASCII digit, so taking one byte doesn't split a Chinese character.
            c.bind(1, account).bind(2, std::int64_t(1 + i)).bind(3, std::string(1, acc[0]));
            // Amounts are stored as integers multiplied by 10,000: i = 0 goes out as -100 * 10000
            // = -1000000, i = 1 comes in as 101 * 10000 = 1010000.
            c.bind(4, date).bind(5, std::int64_t((in ? 1 : -1) * (100 + i % 900) * 10000LL)).run();
        }
        // Has to come before the runs: they read through other connections, the service's among
        // them, which don't see uncommitted rows.
        tx.commit();
    }
    store::reports::FinanceReportFilter filter;
    std::vector<double> inProcess, overHttp;
    size_t rows = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        // Opened inside the timed span, so each in-process figure includes the cost of a new
        // connection.
        store::Db db(f.dbPath);
        rows = WrittenRows(db, f.account, store::reports::FinanceReportKind::CashBank, filter);
        // elapsed() counts whole milliseconds, so the three decimals printed by Spread are the
        // full resolution.
        inProcess.push_back(t.elapsed() / 1000.0);
        t.restart();
        // Until the whole reply has arrived; the client reads its rows while they arrive.
        const QByteArray body =
            f.service.call("Storage_model/getstoragereportE",
                           wire::DumpCompact(Json{{"CustID", 0},
                                                  {"sDate", ""},
                                                  {"eDate", ""},
                                                  {"Account", ""},
                                                  {"UserID", ""},
                                                  {"QryType", "AccountsCashBank"}}),
                           f.part);
        // Taken before the reply is parsed, which keeps this bench's own JSON work out of the
        // figure.
        overHttp.push_back(t.elapsed() / 1000.0);
        const Reply r = LedgerFixture::parse(body);
        if (r.state != 1)
            std::fprintf(stderr, "report refused: %s\n", r.mess.c_str());
    }
    std::printf(
        "现金银行报表 over %d movements: %zu rows, in process %s, over HTTP until the reply "
        "has arrived %s (min / median / max of 5; target 0.5 s)\n",
        moves, rows, Spread(inProcess).c_str(), Spread(overHttp).c_str());

    // 20,000 sales documents of 10 lines each over 100,000 commodities, a fee on every tenth.
    const int commodities = 100000, docs = 20000, perDoc = 10;
    {
        store::Db db(f.dbPath);
        store::Transaction tx(db);
        const std::int64_t account = f.account;
        store::Stmt c(db, "INSERT INTO cmmdt (UserCode, c_ID, c_Code, c_Name, c_Type, c_UnitsBase) "
                          "VALUES (?, ?, ?, ?, ?, '个')");
        for (int i = 0; i < commodities; ++i) {
            c.reset();
            // Commodity ids start at 1000000, documents below at 3000000 and lines above 5000000,
            // so the new documents can't collide with ids 1 to 200000 of the cash movements.
            c.bind(1, account).bind(2, std::int64_t(1000000 + i)).bind(3, "C" + std::to_string(i));
            c.bind(4, "商品" + std::to_string(i)).bind(5, "类" + std::to_string(i % 50)).run();
        }
        store::Stmt d(db, "INSERT INTO ledger_doc (account_id, doc_id, family, recode, series, "
                          "code, doc_date, partner_id, amount, head) VALUES (?, ?, 'stock', 10005, "
                          "10005, ?, '2026-06-01', ?, ?, ?)");
        store::Stmt l(db, "INSERT INTO ledger_line (account_id, line_id, doc_id, seq, "
                          "commodity_id, depot_id, qty, amount, body) VALUES (?, ?, ?, ?, ?, 1, "
                          "?, ?, ?)");
        store::Stmt m(db, "INSERT INTO ledger_move (account_id, line_id, doc_id, commodity_id, "
                          "depot_id, move_date, qty, cost, at_average, own_cost) VALUES (?, ?, ?, "
                          "?, 1, '2026-06-01', ?, ?, 1, 0)");
        // Raised before each use, so the lines run from 5000001 to 5200000 and never repeat across
        // documents.
        std::int64_t line = 5000000;
        for (int i = 0; i < docs; ++i) {
            const std::int64_t doc = 3000000 + i;
            const bool fee = i % 10 == 0;
            d.reset();
            d.bind(1, account).bind(2, doc).bind(3, "XS" + std::to_string(i));
            // The document's amount is the sum of its lines: 10 lines of 50 make 500, stored as
            // 5000000.
            d.bind(4, std::int64_t(1 + i % 500)).bind(5, std::int64_t(perDoc * 50 * 10000LL));
            // The fee in the head matches its lines: 10 on the document is 1 on each of its ten
            // lines. Change perDoc and one of the two has to follow.
            d.bind(6, std::string(fee ? "{\"SR_Fre\":10}" : "{\"SR_Fre\":0}")).run();
            for (int k = 0; k < perDoc; ++k) {
                ++line;
                // i * perDoc + k runs from 0 to 199999, so the remainder passes over all
                // commodities twice and each is sold on two lines. Commodity 1000000, for example,
                // is on the first line of document 0 and of document 10000.
                const std::int64_t commodity = 1000000 + (i * perDoc + k) % commodities;
                l.reset();
                l.bind(1, account).bind(2, line).bind(3, doc).bind(4, k + 1).bind(5, commodity);
                l.bind(6, std::int64_t(2 * 10000)).bind(7, std::int64_t(50 * 10000));
                l.bind(8, std::string(fee ? "{\"SRE_Fre\":1}" : "{}")).run();
                m.reset();
                m.bind(1, account).bind(2, line).bind(3, doc).bind(4, commodity);
                // The movement shares the line's id and carries its quantity with the opposite
                // sign: 2 sold is stored as 20000 on the line and -20000 here, with a negative
                // cost beside it.
                m.bind(5, std::int64_t(-2 * 10000)).bind(6, std::int64_t(-30 * 10000)).run();
            }
        }
        tx.commit();
    }
    store::reports::FinanceReportFilter ranking;
    std::vector<double> rankIn, rankHttp;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        store::Db db(f.dbPath);
        // Reuses rows, which is possible because the first report's count has already been
        // printed.
        rows = WrittenRows(db, f.account, store::reports::FinanceReportKind::SellRanking, ranking);
        rankIn.push_back(t.elapsed() / 1000.0);
        t.restart();
        const QByteArray body =
            f.service.call("Storage_model/getstoragereportE",
                           wire::DumpCompact(Json{{"sDate", "2026-06-01"},
                                                  {"eDate", ""},
                                                  {"CmmID", 0},
                                                  {"CmmType", "\"\""},
                                                  {"CmmTag", ""},
                                                  {"TypeIdx", 0},
                                                  {"QryType", "SellRankingLR"}}),
                           f.part);
        rankHttp.push_back(t.elapsed() / 1000.0);
        const Reply r = LedgerFixture::parse(body);
        if (r.state != 1)
            std::fprintf(stderr, "ranking refused: %s\n", r.mess.c_str());
    }
    std::printf("销售排行(利润) over %d commodities and %d sales lines: %zu rows, in process %s, "
                "over HTTP until the reply has arrived %s (min / median / max of 5; target 1 s)\n",
                commodities, docs * perDoc, rows, Spread(rankIn).c_str(), Spread(rankHttp).c_str());
    // Read while the fixture still keeps the service running. The peaks cover the whole run, so
    // the bench's own figure includes filling the tables.
    std::printf("peak resident memory: service %.1f MB, bench %.1f MB\n",
                bench::PeakMb(f.service.pid()), bench::PeakMb());
    // A refused report or a missed target is only printed; the exit code tells no more than that
    // the service started and the bench reached its end.
    return 0;
}
