// The cash and bank report over 200,000 money movements in four accounts (written straight into
// the ledger's tables), computed in process and asked over HTTP as the client asks.
#include "ledger/LedgerFixture.h"
#include "store/FinanceReports.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

namespace {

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
    const int moves = 200000;
    const char* accounts[] = {"1 现金", "2 工商银行", "3 微信", "4 支付宝"};
    {
        store::Db db(f.dbPath);
        store::Transaction tx(db);
        const std::int64_t account = f.account;
        store::Stmt d(db, "INSERT INTO ledger_doc (account_id, doc_id, family, recode, series, "
                          "code, doc_date, partner_id, head) VALUES (?, ?, 'stock', ?, ?, ?, ?, "
                          "?, ?)");
        store::Stmt c(db, "INSERT INTO ledger_cash (account_id, doc_id, cash_account, move_date, "
                          "amount) VALUES (?, ?, ?, ?, ?)");
        for (int i = 0; i < moves; ++i) {
            const bool in = i % 3 != 0;
            const int kind = in ? 10005 : 10002;
            char date[16];
            std::snprintf(date, sizeof date, "2026-%02d-%02d", 1 + i * 12 / moves, 1 + i % 28);
            const char* acc = accounts[i % 4];
            d.reset();
            d.bind(1, account).bind(2, std::int64_t(1 + i)).bind(3, kind).bind(4, kind);
            d.bind(5, "D" + std::to_string(i)).bind(6, date).bind(7, std::int64_t(1 + i % 500));
            d.bind(8, std::string("{\"SR_Account\":\"") + acc +
                          "\",\"SR_StaffID\":0,\"SR_Node\":\"\"}")
                .run();
            c.reset();
            c.bind(1, account).bind(2, std::int64_t(1 + i)).bind(3, std::string(1, acc[0]));
            c.bind(4, date).bind(5, std::int64_t((in ? 1 : -1) * (100 + i % 900) * 10000LL)).run();
        }
        tx.commit();
    }
    store::reports::FinanceReportFilter filter;
    std::vector<double> inProcess, overHttp;
    size_t rows = 0;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        store::Db db(f.dbPath);
        rows = store::reports::CashBankReport(db, f.account, filter).size();
        inProcess.push_back(t.elapsed() / 1000.0);
        t.restart();
        const Reply r = f.call("Storage_model/getstoragereportE",
                               wire::DumpCompact(Json{{"CustID", 0},
                                                      {"sDate", ""},
                                                      {"eDate", ""},
                                                      {"Account", ""},
                                                      {"UserID", ""},
                                                      {"QryType", "AccountsCashBank"}}));
        overHttp.push_back(t.elapsed() / 1000.0);
        if (r.state != 1)
            std::fprintf(stderr, "report refused: %s\n", r.mess.c_str());
    }
    std::printf("现金银行报表 over %d movements: %zu rows, in process %.3f s, over HTTP %.3f s "
                "(median of 5; target 0.5 s)\n",
                moves, rows, Median(inProcess), Median(overHttp));
    return 0;
}
