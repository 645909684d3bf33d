// A 100-line account transfer saved over HTTP against quillo-service (median of repeated saves,
// new documents and resaves of the whole line set; target under 0.3 s), the account balances
// checked after every round.
#include "BenchStats.h"
#include "ledger/LedgerFixture.h"
#include "store/ledger/Ledger.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

using bench::Median;

// Builds 100 lines as 200 rows, the paying and the receiving side of line i standing at 2i and 2i
// + 1. For a resave, oldSub supplies the FE_ID found at the same position, so the service has to
// return the rows in the order sent. A null oldSub leaves each id at 0.
Json Transfer(qint64 id, const Json& oldSub) {
    Json sub = Json::array();
    for (int i = 0; i < 100; ++i) {
        Json out = {{"FE_Account", i % 2 ? "1 现金" : "2 银行"},
                    {"FE_Amount", 10 + i},
                    {"FE_Smm", ""},
                    {"FE_Node", "备注"},
                    {"FE_Auditing", 0},
                    {"FE_ReCode", 10032},
                    {"FE_Type", std::to_string(i + 1)},
                    {"FE_AccountD", "转账"},
                    {"FE_DCode", "B1"},
                    {"FE_ID", oldSub.is_array() && oldSub.size() > size_t(2 * i)
                                  ? oldSub[2 * i].value("FE_ID", 0LL)
                                  : 0LL}};
        // The copy keeps the amount and FE_Type equal on both sides of a line; only the account,
        // FE_ReCode and FE_ID differ.
        Json in = out;
        in["FE_Account"] = i % 2 ? "2 银行" : "3 农行";
        in["FE_ReCode"] = 10033;
        in["FE_ID"] = oldSub.is_array() && oldSub.size() > size_t(2 * i + 1)
                          ? oldSub[2 * i + 1].value("FE_ID", 0LL)
                          : 0LL;
        sub.push_back(out);
        sub.push_back(in);
    }
    Json head = {{"F_ReCode", 10032}, {"F_ID", id},     {"F_code", ""},   {"F_date", "2026-12-22"},
                 {"F_HXList", ""},    {"F_CustID", 0},  {"F_StaffID", 0}, {"F_Amount", 0},
                 {"F_Node", "bench"}, {"F_Auditing", 0}};
    return {{"MainData", head}, {"SubData", sub}, {"IsAuditing", false}};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LedgerFixture f;
    if (!f.start()) {
        std::fprintf(stderr, "service did not start: %s\n", qPrintable(f.service.error()));
        return 1;
    }
    std::vector<double> times;
    for (int round = 0; round < 10; ++round) {
        QElapsedTimer t;
        t.start();
        // An id of 0 and no old rows make this a new document. Building the JSON text is part of
        // the measured time.
        Reply r = f.call("finance_model/insertFnncM", wire::DumpCompact(Transfer(0, Json())));
        if (r.state != 1) {
            std::fprintf(stderr, "save failed: %s\n", r.mess.c_str());
            return 1;
        }
        times.push_back(t.nsecsElapsed() / 1e9);
        const qint64 id = r.val["MainData"].value("F_ID", 0LL);
        t.restart();
        // Saves the same document again under its new id, with the row ids from the first answer.
        r = f.call("finance_model/insertFnncM", wire::DumpCompact(Transfer(id, r.val["SubData"])));
        if (r.state != 1) {
            std::fprintf(stderr, "resave failed: %s\n", r.mess.c_str());
            return 1;
        }
        times.push_back(t.nsecsElapsed() / 1e9);
        // Opened anew in each round, after both saves have been answered.
        store::Db db(f.dbPath);
        // Odd lines move cash into the bank, even lines the bank into the second bank.
        const long long cash = store::ledger::SettlementAccountBalance(db, f.account, "1");
        // The 50 odd lines pay out 10 + i each, 500 + 2,500 = 3,000 per document, and balances are
        // stored times 10,000. After round 0 the cash must be at -30,000,000; a resave that
        // counted the document twice would double that.
        if (cash != -(round + 1) * 3000LL * 10000) {
            std::fprintf(stderr, "cash balance wrong after round %d: %lld\n", round, cash);
            return 1;
        }
    }
    const double median = Median(times);
    std::printf("100-line account transfer saved over HTTP: median %.3f s (target under 0.3 s)\n",
                median);
    f.service.stop();
    // Returns 2 for a missed target, while 1 stands for a failed save or a wrong balance.
    return median < 0.3 ? 0 : 2;
}
