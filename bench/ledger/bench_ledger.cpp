// Stock documents saved over HTTP against quillo-service by a user logged in through the login
// operation, as the client sends them:
//  - a 100-line purchase stock-in with its stock effect (median of repeated saves; target under
//    0.3 s), checked against the stored stock after every save;
//  - 10,000 stock documents of 10 lines booked in date order (the time per thousand shows
//    whether a save slows down as the ledger grows);
//  - one back-dated receipt that recomputes the later issue costs of its commodity.
// A request that does no ledger work gives the cost of the request itself. Optional argument:
// the number of documents of the second step.
#include "BenchMemory.h"
#include "ledger/LedgerFixture.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double CpuSeconds() {
    return static_cast<double>(std::clock()) / CLOCKS_PER_SEC;
}

// Logs in through the login operation and returns the user part the client sends with every
// request afterwards (name, session password, account), or "" on failure.
std::string LogIn(LedgerFixture& f, const std::string& mobile, const std::string& user,
                  const std::string& password) {
    const Reply r =
        f.call("userperm_model/logintosys",
               wire::DumpCompact(Json{{"CnttPh", mobile}, {"UserPh", user}, {"PassTx", password}}));
    if (r.state != 1 || !r.val.is_object() || !r.val.contains("S") || !r.val.contains("M"))
        return {};
    Json part = Json::object();
    part["S"] = {{"US_Name", r.val["S"].value("US_Name", std::string())},
                 {"US_PASS", r.val["S"].value("US_PASS", std::string())},
                 {"LocalIp", "127.0.0.1"},
                 {"LocalName", "bench"}};
    part["M"] = {{"US_ID", r.val["M"].value("US_ID", std::string())}};
    return wire::DumpCompact(part);
}

long long MovementCount(LedgerFixture& f, qint64 commodity, qint64 depot) {
    store::Db db(f.dbPath);
    store::Stmt q(db, "SELECT COUNT(*) FROM ledger_move WHERE account_id = ? AND commodity_id = "
                      "? AND depot_id = ?");
    q.bind(1, static_cast<std::int64_t>(f.account)).bind(2, static_cast<std::int64_t>(commodity));
    q.bind(3, static_cast<std::int64_t>(depot));
    return q.step() ? q.integer(0) : 0;
}

LedgerFixture::Line L(qint64 c, qint64 d, double qty, double amount) {
    return {c, d, qty, amount, {}, {}};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    LedgerFixture f;
    if (!f.start()) {
        std::fprintf(stderr, "service did not start: %s\n", qPrintable(f.service.error()));
        return 1;
    }
    f.part = LogIn(f, "13900000001", "老板", "boss");
    if (f.part.empty()) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    const qint64 depot = f.depot("主仓");
    std::vector<qint64> items;
    for (int i = 0; i < 100; ++i)
        items.push_back(f.commodity("商品" + std::to_string(i)));

    // 1. The 100-line stock-in.
    std::vector<double> times;
    long long expected0 = 0;
    for (int round = 0; round < 15; ++round) {
        std::vector<LedgerFixture::Line> lines;
        for (int i = 0; i < 100; ++i)
            lines.push_back(L(items[i], depot, 5.0 + i % 7, 10.0 + i));
        expected0 += 5 * 10000LL;
        const Json p = LedgerFixture::stockPayload(10002, 0, "2026-01-15", 0, lines);
        QElapsedTimer t;
        t.start();
        const Reply r = f.saveStock(p);
        times.push_back(t.nsecsElapsed() / 1e9);
        if (r.state != 1) {
            std::fprintf(stderr, "save failed: %s\n", r.mess.c_str());
            return 1;
        }
        if (f.stockOf(items[0], depot).first != expected0) {
            std::fprintf(stderr, "stock of the first commodity is wrong after round %d\n", round);
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("100-line stock-in saved over HTTP (stock checked after each): median %.3f s "
                "(min %.3f, max %.3f; target < 0.3 s)\n",
                Median(times), times.front(), times.back());

    // The cost of a request that does no ledger work (login check, envelope, connection).
    std::vector<double> base;
    for (int i = 0; i < 15; ++i) {
        QElapsedTimer t;
        t.start();
        f.call("public_model/getNewPBHR", "{\"tblID\":\"1016\",\"FidName\":\"SR_Code\","
                                          "\"OnIdx\":\"10002\"}");
        base.push_back(t.nsecsElapsed() / 1e9);
    }
    std::printf("request without ledger work: median %.4f s\n", Median(base));

    // 2. 10,000 documents of 10 lines, three receipts to one sale, entered in date order.
    const int many = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    {
        QElapsedTimer all, part;
        all.start();
        part.start();
        const double cpu0 = CpuSeconds();
        for (int d = 0; d < many; ++d) {
            std::vector<LedgerFixture::Line> lines;
            for (int i = 0; i < 10; ++i)
                lines.push_back(L(items[(d * 10 + i) % 100], depot, 2.0, 3.0 + i));
            char date[16];
            std::snprintf(date, sizeof date, "2026-%02d-%02d", 2 + d * 10 / many,
                          1 + d * 280 / many % 28);
            const Reply r = f.saveStock(
                LedgerFixture::stockPayload(d % 4 == 3 ? 10005 : 10002, 0, date, 0, lines));
            if (r.state != 1) {
                std::fprintf(stderr, "save %d failed: %s\n", d, r.mess.c_str());
                return 1;
            }
            if ((d + 1) % 1000 == 0) {
                std::printf("  documents %5d..%5d: %.2f s\n", d - 998, d + 1,
                            part.nsecsElapsed() / 1e9);
                std::fflush(stdout);
                part.restart();
            }
        }
        const double secs = all.nsecsElapsed() / 1e9;
        std::printf("%d stock documents of 10 lines booked over HTTP: %.2f s, %.0f documents/s "
                    "(bench process CPU %.2f s)\n",
                    many, secs, many / secs, CpuSeconds() - cpu0);
    }

    // 3. One back-dated receipt before everything else of the first commodity: every later
    // issue of it is costed again.
    const long long later = MovementCount(f, items[0], depot);
    QElapsedTimer back;
    back.start();
    const Reply r = f.saveStock(
        LedgerFixture::stockPayload(10002, 0, "2026-01-01", 0, {L(items[0], depot, 1.0, 99.0)}));
    const double backSecs = back.nsecsElapsed() / 1e9;
    if (r.state != 1) {
        std::fprintf(stderr, "back-dated receipt failed: %s\n", r.mess.c_str());
        return 1;
    }
    std::printf("back-dated receipt recomputing %lld later movements: %.3f s\n", later, backSecs);

    const double servicePeak = bench::PeakMb(f.service.pid());
    std::printf("peak resident memory: bench %.1f MB, service %.1f MB\n", bench::PeakMb(),
                servicePeak);
    f.service.stop();
    return 0;
}
