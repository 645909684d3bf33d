// The offset query for a customer with 10,000 open documents, and the receipt list over a store
// of 100,000 finance documents (a month's receipts, and every receipt of one customer), both over
// HTTP against quillo-service; median of repeated calls, targets under 0.5 s.
#include "BenchMemory.h"
#include "BenchStats.h"
#include "ledger/LedgerFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

using bench::Median;

// Counts days from 2024-01-01, which is day 0: 300 gives 2024-10-27 and 330 gives 2024-11-26. The
// ISO form makes text order the same as date order.
std::string Day(int n) {
    const QDate d = QDate(2024, 1, 1).addDays(n);
    return d.toString("yyyy-MM-dd").toStdString();
}

// Stored rows written straight into the store: what many saves would leave behind.
void Fill(LedgerFixture& f, qint64 heavy, const std::vector<qint64>& others) {
    store::Db db(f.dbPath);
    store::Transaction tx(db);
    const std::int64_t acc = f.account;
    // Runs on through both loops, so the finance documents start at 1010000, right after the last
    // stock document.
    std::int64_t id = 1000000;
    for (int i = 0; i < 10000; ++i, ++id) {
        store::Stmt d(db, "INSERT INTO ledger_doc (account_id, doc_id, family, recode, series, "
                          "code, doc_date, partner_id, user_id, head) VALUES (?, ?, 'stock', "
                          "10005, 10005, ?, ?, ?, 0, '{}')");
        d.bind(1, acc).bind(2, id).bind(3, "XC" + std::to_string(id)).bind(4, Day(i % 700));
        d.bind(5, static_cast<std::int64_t>(heavy)).run();
        // Each open item shares its id, partner and date with the document just written. With
        // settled at 0 all 10,000 remain open for the offset query.
        store::Stmt o(db, "INSERT INTO ledger_open_item (account_id, item_id, partner_id, kind, "
                          "direction, recode, doc_date, amount, settled) VALUES (?, ?, ?, "
                          "'receivable', 1, 10005, ?, ?, 0)");
        o.bind(1, acc).bind(2, id).bind(3, static_cast<std::int64_t>(heavy)).bind(4, Day(i % 700));
        o.bind(5, std::int64_t(1000000 + i)).run();
    }
    for (int i = 0; i < 100000; ++i, ++id) {
        // Deals the receipts out in turn; with the 50 partners main passes, each gets 2,000. The
        // list must not be empty, since its size is the divisor.
        const std::int64_t partner = others[i % others.size()];
        const std::string code = "SK" + std::to_string(id);
        const Json head = {{"F_ReCode", "10012"}, {"F_code", code},  {"F_StaffID", 0},
                           {"F_Disj", 0},         {"F_WriteOff", 0}, {"F_Node", "备注"}};
        store::Stmt d(db, "INSERT INTO ledger_doc (account_id, doc_id, family, recode, series, "
                          "code, doc_date, partner_id, user_id, amount, deposit, head) VALUES "
                          "(?, ?, 'finance', 10012, 10012, ?, ?, ?, 0, ?, ?, ?)");
        // One hundred documents share a day, so the 100,000 cover days 0 to 999.
        d.bind(1, acc).bind(2, id).bind(3, code).bind(4, Day(i / 100)).bind(5, partner);
        d.bind(6, std::int64_t(500000)).bind(7, std::int64_t(500000));
        d.bind(8, wire::DumpCompact(head)).run();
        store::Stmt e(db, "INSERT INTO ledger_fin_entry (account_id, entry_id, doc_id, seq, "
                          "recode, cash_account, move_date, amount, body) VALUES (?, ?, ?, 1, "
                          "10012, '1', ?, 500000, ?)");
        // The offset of 5,000,000 puts the entry ids at 6010000 and above, well clear of the
        // document ids, which end at 1109999.
        e.bind(1, acc).bind(2, id + 5000000).bind(3, id).bind(4, Day(i / 100));
        // FE_Amount 50 is the stored 500000 divided by 10,000, so the body agrees with the amount
        // columns of the entry and its document.
        e.bind(5, std::string(R"({"FE_Account":"1 现金","FE_Amount":50,"FE_AccountD":"现金"})"))
            .run();
    }
    tx.commit();
}

// Returns the median of five calls in seconds and leaves the row count of the last good answer in
// rows. A failed call returns 1e9, which is over any target and so makes main end with 2.
double Time(LedgerFixture& f, const std::string& op, const Json& args, size_t& rows) {
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer t;
        t.start();
        const Reply r = f.call(op, wire::DumpCompact(args));
        times.push_back(t.nsecsElapsed() / 1e9);
        if (r.state != 1) {
            std::fprintf(stderr, "%s failed: %s\n", op.c_str(), r.mess.c_str());
            return 1e9;
        }
        // The two operations may answer in different shapes: an object with the rows under MData,
        // or the rows themselves.
        rows = r.val.is_object() && r.val.contains("MData") ? r.val["MData"].size() : r.val.size();
    }
    return Median(times);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LedgerFixture f;
    if (!f.start()) {
        std::fprintf(stderr, "service did not start: %s\n", qPrintable(f.service.error()));
        return 1;
    }
    const qint64 heavy = f.partner("大客户");
    std::vector<qint64> others;
    for (int i = 0; i < 50; ++i)
        others.push_back(f.partner("客户" + std::to_string(i)));
    Fill(f, heavy, others);

    // Shared by the three measurements and overwritten by each, so every result is printed before
    // the next one starts.
    size_t rows = 0;
    const double tips =
        Time(f, "financehx_r_model/GetCustFinanceTipHXData",
             {{"CUID_A", heavy}, {"CUID_B", 0}, {"TypeIdx", 0}, {"isAB", true}}, rows);
    std::printf("offset query, customer with %zu open documents: median %.3f s (target 0.5 s)\n",
                rows, tips);
    // Both list queries differ only in partner and dates; the rest of the request stays fixed.
    const auto list = [&](qint64 partner, const std::string& from, const std::string& to) {
        return Json{{"CustID", partner},       {"sDate", from}, {"eDate", to},
                    {"Account", ""},           {"UserID", ""},  {"Code", ""},
                    {"tblType", "10011,10012"}};
    };
    const double month =
        Time(f, "Storage_model/readFinanceDataList", list(0, Day(300), Day(330)), rows);
    std::printf("receipt list, one month of 100,000 documents (%zu rows): median %.3f s "
                "(target 0.5 s)\n",
                rows, month);
    const double one =
        Time(f, "Storage_model/readFinanceDataList", list(others[7], Day(0), ""), rows);
    std::printf("receipt list, one customer of 100,000 documents (%zu rows): median %.3f s "
                "(target 0.5 s)\n",
                rows, one);
    // The service must still be running here, as its peak is read from /proc by process id.
    std::printf("peak resident memory: service %.1f MB, bench %.1f MB\n",
                bench::PeakMb(f.service.pid()), bench::PeakMb());
    f.service.stop();
    // All three medians must meet the target for a 0; a start that failed has already returned 1.
    return tips < 0.5 && month < 0.5 && one < 0.5 ? 0 : 2;
}
