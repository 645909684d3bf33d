// The documents of one customer for a sales invoice (Storage_model/GetInvoiceData) over HTTP
// against quillo-service: 10,000 stock-outs of the partner, half of them partly invoiced, among
// other partners' documents (median of repeated queries; target under 0.5 s).
#include "../BenchMemory.h"
#include "ledger/LedgerFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LedgerFixture f;
    if (!f.start()) {
        std::fprintf(stderr, "service did not start: %s\n", qPrintable(f.service.error()));
        return 1;
    }
    const qint64 customer = f.partner("大客户");
    const qint64 other = f.partner("其他客户");
    // The documents are written straight into the store: saving 20,000 of them one by one
    // would time the stock-out save, not the query.
    {
        // Opens the database file directly while the service is running. The block ends both the
        // transaction and this connection before the first query is timed.
        store::Db db(f.dbPath);
        store::Transaction tx(db);
        for (int i = 0; i < 20000; ++i) {
            // Even numbers go to the customer and odd ones to the other partner, 10,000 each.
            const bool mine = i % 2 == 0;
            const std::int64_t id = 1000000 + i;
            char date[11];
            // Days stop at 28, so the date exists in each month: i = 27 gives month 1 + 13 % 12 =
            // 2 and day 28, hence 2026-02-28. The ten characters and the terminator fill the
            // buffer exactly.
            std::snprintf(date, sizeof date, "2026-%02d-%02d", 1 + (i / 2) % 12, 1 + i % 28);
            store::Stmt d(db, "INSERT INTO ledger_doc (account_id, doc_id, family, recode, series, "
                              "code, doc_date, partner_id, user_id, amount, head) VALUES (?, ?, "
                              "'stock', 10005, 10005, ?, ?, ?, 0, ?, '{}')");
            d.bind(1, std::int64_t(f.account)).bind(2, id).bind(3, "XS" + std::to_string(id));
            d.bind(4, std::string(date)).bind(5, std::int64_t(mine ? customer : other));
            d.bind(6, std::int64_t(100 + i % 900) * 10000).run();
            // Every fourth document is 5,000 in all, half of the customer's. The allocated 50
            // stays below the smallest document amount of 100, so none of them is fully invoiced.
            if (mine && i % 4 == 0) {
                store::Stmt a(db, "INSERT INTO ledger_invoice_alloc (account_id, invoice_id, "
                                  "doc_id, seq, amount) VALUES (?, ?, ?, 1, ?)");
                a.bind(1, std::int64_t(f.account)).bind(2, std::int64_t(i + 1)).bind(3, id);
                a.bind(4, std::int64_t(50) * 10000).run();
            }
        }
        tx.commit();
    }
    const Json q = {{"CustID", customer}, {"sDate", "2026-01-01"}, {"eDate", ""},
                    {"Code", ""},         {"IsDone", 1},           {"tblType", "10005"}};
    std::vector<double> times;
    for (int round = 0; round < 7; ++round) {
        QElapsedTimer t;
        t.start();
        const Reply r = f.call("Storage_model/GetInvoiceData", wire::DumpCompact(q));
        times.push_back(t.nsecsElapsed() / 1e9);
        // Checked outside the timed span. Exactly 10,000 rows must come back, so an answer that
        // drops partly invoiced documents or includes the other partner's ends the run.
        if (r.state != 1 || !r.val.is_array() || r.val.size() != 10000) {
            std::fprintf(stderr, "query failed: %s (%zu rows)\n", r.mess.c_str(),
                         r.val.is_array() ? r.val.size() : size_t(0));
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    std::printf("GetInvoiceData over 10,000 documents of a partner: median %.3f s (target under "
                "0.5 s)\n",
                median);
    // Read before the service stops, because its /proc entry disappears with the process.
    std::printf("peak resident memory: bench %.1f MB, service %.1f MB\n", bench::PeakMb(),
                bench::PeakMb(f.service.pid()));
    f.service.stop();
    // A missed target gives 2, which sets it apart from the 1 of a failed start or query.
    return median < 0.5 ? 0 : 2;
}
