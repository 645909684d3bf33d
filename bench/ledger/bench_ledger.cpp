// Stock documents saved over HTTP against quillo-service by a user logged in through the login
// operation, as the client sends them:
//  - a 100-line purchase stock-in with its stock effect, checked against the stored stock after
//    every save: over a raw socket (the service's share, loopback included) and through the
//    client's gateway (CallService: the whole a user waits for; the difference is the client's
//    share), each with no earlier movement and after 1,000 earlier saves of the same
//    commodities (min / median / max; target under 30 ms through the gateway, flat over the
//    history), then the pages ten more saves wrote to the log, by table and index. The same
//    saves of other commodities warm the service first, and each figure waits for the disk;
//  - 10,000 stock documents of 10 lines booked in date order (the time per thousand shows
//    whether a save slows down as the ledger grows);
//  - one back-dated receipt that recomputes the later issue costs of its commodity.
// A request that does no ledger work gives the cost of the request itself. Optional argument:
// the number of documents of the second step.
#include "BenchMemory.h"
#include "BenchStats.h"
#include "core/gateway/ClientSettings.h"
#include "core/gateway/UDataServer.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "ledger/LedgerFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <unistd.h>

namespace {

using bench::Median;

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

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

// Saves of the 100-line stock-in, timed over a raw socket and through the client's gateway.
struct SaveTimes {
    std::vector<double> raw, gateway;
    double serviceCpuMs = 0; // the service's CPU over the raw saves
};

bool TimeSaves(LedgerFixture& f, httplib::Client& raw, const std::vector<qint64>& items,
               qint64 depot, int rounds, long long& expected, SaveTimes& out) {
    for (int round = 0; round < rounds; ++round) {
        std::vector<LedgerFixture::Line> lines;
        for (int i = 0; i < 100; ++i)
            lines.push_back(L(items[i], depot, 5.0 + i % 7, 10.0 + i));
        const std::string args =
            wire::DumpCompact(LedgerFixture::stockPayload(10002, 0, "2026-01-15", 0, lines));
        const QByteArray body =
            ServiceProcess::formBody("Storage_model/saveUpAllData", args, f.part);
        const double cpu0 = bench::CpuMs(f.service.pid());
        QElapsedTimer t;
        t.start();
        const auto res = raw.Post("/index.php/ExeToPhpFunction/executeData", body.constData(),
                                  size_t(body.size()), "application/x-www-form-urlencoded");
        out.raw.push_back(t.nsecsElapsed() / 1e6);
        out.serviceCpuMs += bench::CpuMs(f.service.pid()) - cpu0;
        if (!res || LedgerFixture::parse(QByteArray::fromStdString(res->body)).state != 1) {
            std::fprintf(stderr, "raw save failed\n");
            return false;
        }
        std::string result;
        t.restart();
        const bool ok =
            core::CallService("Storage_model/saveUpAllData", args, result, false, false);
        out.gateway.push_back(t.nsecsElapsed() / 1e6);
        if (!ok) {
            std::fprintf(stderr, "save through the gateway failed\n");
            return false;
        }
        expected += 2 * 5 * 10000LL;
        if (f.stockOf(items[0], depot).first != expected) {
            std::fprintf(stderr, "stock of the first commodity is wrong after round %d\n", round);
            return false;
        }
    }
    return true;
}

// The frames of the write-ahead log's current generation: the pages the commits since the
// last restart wrote, in order.
struct WalFrames {
    std::uint32_t salt1 = 0, salt2 = 0, pageSize = 4096;
    std::vector<std::uint32_t> pages;
};

std::uint32_t BigEndian32(const unsigned char* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

WalFrames ReadWal(const std::string& dbPath) {
    WalFrames w;
    std::FILE* f = std::fopen((dbPath + "-wal").c_str(), "rb");
    if (!f)
        return w;
    unsigned char header[32];
    if (std::fread(header, 1, sizeof header, f) == sizeof header) {
        w.pageSize = BigEndian32(header + 8);
        w.salt1 = BigEndian32(header + 16);
        w.salt2 = BigEndian32(header + 20);
        std::vector<unsigned char> frame(24 + w.pageSize);
        // Frames of an earlier generation carry other salts: the current one ends there.
        while (std::fread(frame.data(), 1, frame.size(), f) == frame.size() &&
               BigEndian32(&frame[8]) == w.salt1 && BigEndian32(&frame[12]) == w.salt2)
            w.pages.push_back(BigEndian32(&frame[0]));
    }
    std::fclose(f);
    return w;
}

// The pages of each table and index that the commits between two reads of the log wrote.
std::map<std::string, int> PagesWritten(const std::string& dbPath, const WalFrames& before,
                                        const WalFrames& after) {
    const bool sameGeneration = before.salt1 == after.salt1 && before.salt2 == after.salt2 &&
                                after.pages.size() >= before.pages.size();
    const std::size_t from = sameGeneration ? before.pages.size() : 0;
    std::map<std::uint32_t, std::string> owner;
    {
        store::Db db(dbPath);
        store::Stmt q(db, "SELECT pageno, name FROM dbstat");
        while (q.step())
            owner[static_cast<std::uint32_t>(q.integer(0))] = q.text(1);
    }
    std::map<std::string, std::set<std::uint32_t>> distinct;
    for (std::size_t i = from; i < after.pages.size(); ++i) {
        const auto it = owner.find(after.pages[i]);
        distinct[it == owner.end() ? "(free or new)" : it->second].insert(after.pages[i]);
    }
    std::map<std::string, int> out;
    for (const auto& [name, set] : distinct)
        out[name] = static_cast<int>(set.size());
    return out;
}

// Ten more saves (a recent-movement batch of 1,000 is settled once among them), their pages
// counted: the mean per save by table and index, and the most one save wrote.
bool CountedSaves(LedgerFixture& f, const std::vector<qint64>& items, qint64 depot,
                  long long& expected) {
    constexpr int kSaves = 10;
    std::map<std::string, int> total;
    int most = 0;
    for (int n = 0; n < kSaves; ++n) {
        std::vector<LedgerFixture::Line> lines;
        for (int i = 0; i < 100; ++i)
            lines.push_back(L(items[i], depot, 5.0 + i % 7, 10.0 + i));
        const WalFrames before = ReadWal(f.dbPath);
        const Reply r = f.saveStock(LedgerFixture::stockPayload(10002, 0, "2026-01-15", 0, lines));
        if (r.state != 1) {
            std::fprintf(stderr, "counted save failed: %s\n", r.mess.c_str());
            return false;
        }
        expected += 5 * 10000LL;
        int pages = 0;
        for (const auto& [name, count] : PagesWritten(f.dbPath, before, ReadWal(f.dbPath))) {
            total[name] += count;
            pages += count;
        }
        most = std::max(most, pages);
    }
    std::vector<std::pair<int, std::string>> rows;
    int pages = 0;
    for (const auto& [name, count] : total) {
        rows.push_back({count, name});
        pages += count;
    }
    std::sort(rows.rbegin(), rows.rend());
    std::printf("  pages written to the log per save (mean of %d): %.1f (%.0f KB), most in one "
                "save %d\n  ",
                kSaves, double(pages) / kSaves, pages * 4.0 / kSaves, most);
    for (const auto& [count, name] : rows)
        std::printf(" %s %.1f", name.c_str(), double(count) / kSaves);
    std::printf("\n");
    return true;
}

// The earlier saves' pages written out (the service checkpoints its log meanwhile) before a
// figure is taken, so that it is the save's own cost, not the writeback of the burst made a
// moment before (a shop's 1,000 saves take weeks).
void WaitForDisk() {
    ::sync();
    QThread::msleep(1000);
}

void PrintSaves(const char* when, const SaveTimes& t) {
    const Spread r = SpreadOf(t.raw), g = SpreadOf(t.gateway);
    std::printf("100-line stock-in %s (load average %.1f):\n  raw socket (service share): min "
                "%.1f ms, median %.1f ms, max %.1f ms; service CPU %.1f ms a save\n  through the "
                "gateway: min %.1f ms, median %.1f ms, max %.1f ms (target < 30 ms)\n  client "
                "share (median difference): %.1f ms\n",
                when, bench::LoadAverage(), r.min, r.median, r.max,
                t.serviceCpuMs / std::max<std::size_t>(t.raw.size(), 1), g.min, g.median, g.max,
                g.median - r.median);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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

    // 1. The 100-line stock-in, before any other movement of its commodities and after 1,000
    // earlier saves of them.
    core::SetServiceBaseOverride(f.service.baseUrl());
    core::SetInfoMessageHandler([](QWidget*, const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });
    {
        core::SessionHost().SetUserData(core::Json::parse(R"({"Login":"1"})"));
        std::string answer;
        if (!core::CallService(
                "userperm_model/logintosys",
                core::Json({{"CnttPh", "13900000001"}, {"UserPh", "老板"}, {"PassTx", "boss"}})
                    .dump(),
                answer, false, false)) {
            std::fprintf(stderr, "gateway login failed\n");
            return 1;
        }
        core::SessionHost().SetUserData(wire::ParseLenient(answer).value);
    }
    httplib::Client raw("127.0.0.1", f.service.port());
    raw.set_tcp_nodelay(true);
    raw.set_keep_alive(true);
    long long expected0 = 0;
    SaveTimes fresh, grown;
    // Enough rounds that the median holds on a busy machine.
    constexpr int kRounds = 31;
    // The same saves of other commodities first: the service's statements, caches and heap are
    // then as warm for the first figure as for the second, and only the history of the saved
    // commodities tells the two apart.
    {
        std::vector<qint64> others;
        for (int i = 0; i < 100; ++i)
            others.push_back(f.commodity("预热" + std::to_string(i)));
        long long expectedOthers = 0;
        SaveTimes warm;
        if (!TimeSaves(f, raw, others, depot, kRounds, expectedOthers, warm))
            return 1;
    }
    WaitForDisk();
    if (!TimeSaves(f, raw, items, depot, kRounds, expected0, fresh))
        return 1;
    PrintSaves("with no earlier movement", fresh);
    if (!CountedSaves(f, items, depot, expected0))
        return 1;
    for (int d = 0; d < 1000; ++d) {
        std::vector<LedgerFixture::Line> lines;
        for (int i = 0; i < 100; ++i)
            lines.push_back(L(items[i], depot, 1.0, 2.0));
        const Reply r = f.saveStock(LedgerFixture::stockPayload(10002, 0, "2026-01-10", 0, lines));
        if (r.state != 1) {
            std::fprintf(stderr, "earlier save %d failed: %s\n", d, r.mess.c_str());
            return 1;
        }
        expected0 += 10000LL;
    }
    WaitForDisk();
    if (!TimeSaves(f, raw, items, depot, kRounds, expected0, grown))
        return 1;
    PrintSaves("after 1,000 earlier saves of its commodities", grown);
    if (!CountedSaves(f, items, depot, expected0))
        return 1;
    const Spread g0 = SpreadOf(fresh.gateway), g1 = SpreadOf(grown.gateway);
    const Spread r0 = SpreadOf(fresh.raw), r1 = SpreadOf(grown.raw);
    std::printf("history growth (after / before): through the gateway min %.2f, median %.2f; "
                "service share min %.2f, median %.2f\n",
                g1.min / std::max(1e-9, g0.min), g1.median / std::max(1e-9, g0.median),
                r1.min / std::max(1e-9, r0.min), r1.median / std::max(1e-9, r0.median));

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
