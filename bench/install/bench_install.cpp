// Assembly documents over HTTP against quillo-service, as the screen sends them:
//  - a 100-part assembly saved with its stock effect (min / median / max of 15 saves; target
//    median under 0.3 s), the item's stock checked after every save;
//  - the history list over 10,000 stored assembly documents of three parts each (median of 5
//    queries; target under 0.5 s).
// Optional argument: the number of documents of the second step.
#include "BenchMemory.h"
#include "ledger/LedgerFixture.h"
#include "store/ledger/Ledger.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// One document line with zero price and amount, so a caller varies only commodity, depot, quantity
// and line code. The depot goes out as text while the commodity stays a number.
Json Row(qint64 c, qint64 d, double qty, int lineCode) {
    return {{"SRE_CmID", c},          {"SRE_CDeptcd", std::to_string(d)},
            {"SRE_CmUnt", "个"},      {"SRE_Qty", qty},
            {"SRE_Price", 0},         {"SRE_Amount", 0},
            {"SRE_Fre", 1},           {"SRE_IMEI", ""},
            {"SRE_ReCode", lineCode}, {"SRE_ID", 0},
            {"SRE_IsDell", ""}};
}

// Builds one document under header code 10022: a line of quantity 1 with code 10005 for each part,
// then the item's own line with code 10002 last. A hundred parts therefore give 101 lines. The
// codes sit on the lines because one document moves parts and item in opposite directions.
Json Assembly(const std::vector<qint64>& parts, qint64 item, qint64 depot,
              const std::string& date) {
    Json sub = Json::array();
    for (qint64 p : parts)
        sub.push_back(Row(p, depot, 1, 10005));
    sub.push_back(Row(item, depot, 1, 10002));
    Json head = {{"SR_ReCode", 10022}, {"SR_ID", 0},        {"SR_Code", ""},
                 {"SR_Date", date},    {"SR_StaffID", 0},   {"SR_Fre", 1},
                 {"SR_Frend", "人工"}, {"SR_Node", "批量"}, {"SR_Auditing", 0}};
    return {{"MainData", head}, {"SubData", sub}, {"IsAuditing", false}};
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

// Takes its copy by value because sorting reorders it. The list must not be empty, since front()
// and back() need an element. The median is the element at size / 2: index 7 of 15 saves, index 2
// of 5 queries.
Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

} // namespace

int main(int argc, char** argv) {
    // Set before QApplication is constructed, which picks its platform plugin then; a value
    // already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 1.
    const int documents = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10000;
    LedgerFixture f;
    if (!f.start()) {
        std::fprintf(stderr, "service did not start: %s\n", qPrintable(f.service.error()));
        return 1;
    }
    const qint64 depot = f.depot("总装仓");
    std::vector<qint64> parts;
    for (int i = 0; i < 100; ++i) {
        parts.push_back(f.commodity("零件" + std::to_string(i)));
        // Dated a day before the timed assemblies, so the parts are in stock when these are
        // booked. A result of 0 means the receipt failed.
        if (f.stock(10002, "2026-01-01", {{parts.back(), depot, 1000, 1000.0 + i}}) == 0) {
            std::fprintf(stderr, "opening receipt failed\n");
            return 1;
        }
    }
    const qint64 item = f.commodity("整机");
    std::vector<double> saves;
    for (int round = 0; round < 15; ++round) {
        // Built before the timer starts, so the figure covers the call and not the making of the
        // JSON.
        const std::string args = wire::DumpCompact(Assembly(parts, item, depot, "2026-01-02"));
        QElapsedTimer t;
        t.start();
        const Reply r = f.call("Storage_model/saveUpAllData", args);
        saves.push_back(t.nsecsElapsed() / 1e6);
        // Stock is counted in ten-thousandths: one assembled item per save gives 10000 after the
        // first round and 150000 after the fifteenth. The check runs after the time is taken.
        if (r.state != 1 || f.stockOf(item, depot).first != (round + 1) * 10000LL) {
            std::fprintf(stderr, "assembly save failed: %s\n", r.mess.c_str());
            return 1;
        }
    }
    const Spread s = SpreadOf(saves);
    std::printf("100-part assembly save: min %.1f ms, median %.1f ms, max %.1f ms (target < 300 "
                "ms)\n",
                s.min, s.median, s.max);

    // The history over many documents of three parts each, spread over a year.
    const std::vector<qint64> three(parts.begin(), parts.begin() + 3);
    QElapsedTimer fill;
    fill.start();
    for (int i = 0; i < documents; ++i) {
        char date[16];
        // Booked in date order, as a shop books them.
        const int day = int(static_cast<long long>(i) * 280 / documents);
        // Day runs from 0 to 279, giving ten months of 28 days, so every date is valid, February
        // included. With 10,000 documents, i = 5000 gives day 140 and 2026-07-01, and the last one
        // gives 2026-11-28.
        std::snprintf(date, sizeof date, "2026-%02d-%02d", 2 + day / 28, 1 + day % 28);
        const Reply r = f.call("Storage_model/saveUpAllData",
                               wire::DumpCompact(Assembly(three, item, depot, date)));
        if (r.state != 1) {
            std::fprintf(stderr, "history save %d failed: %s\n", i, r.mess.c_str());
            return 1;
        }
    }
    std::printf("%d assembly documents stored in %.1f s\n", documents, fill.elapsed() / 1000.0);
    // The date range takes in the timed saves of 2 January as well as the documents just stored.
    const std::string query = wire::DumpCompact(Json{{"DH", ""},
                                                     {"CmmdtID", 0},
                                                     {"CmmdtType", 0},
                                                     {"sDate", "2026-01-01"},
                                                     {"eDate", "2026-12-31"},
                                                     {"DeptID", ""},
                                                     {"MainType", "10002"},
                                                     {"tblType", "10022"}});
    std::vector<double> lists;
    size_t rows = 0;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer t;
        t.start();
        const Reply r = f.call("Storage_model/readInstaOrDismDataList", query);
        lists.push_back(t.nsecsElapsed() / 1e6);
        // An answer that is not an array counts as 0 rows and so fails the check below.
        rows = r.val.is_array() ? r.val.size() : 0;
        // The 15 are the timed saves above, so the default run expects 10015 rows; changing that
        // loop's round count means changing this number too.
        if (r.state != 1 || rows != size_t(documents) + 15) {
            std::fprintf(stderr, "history list gave %zu rows\n", rows);
            return 1;
        }
    }
    const Spread l = SpreadOf(lists);
    {
        // The ledger's share: the rows built in process, without the request around them.
        store::Db db(f.dbPath);
        // The listing runs as the fixture's account, directly on the service's database file. The
        // inner rows hides the outer count, which the summary after the block still prints.
        store::ledger::Caller who;
        who.account = f.account;
        who.isMain = true;
        store::ledger::InstallListQuery q;
        q.fromDate = "2026-01-01";
        QElapsedTimer t;
        t.start();
        const Json rows = store::ledger::ListInstallDocuments(db, who, q, false);
        std::printf("  of which the ledger builds %zu rows in %.1f ms\n", rows.size(),
                    t.nsecsElapsed() / 1e6);
    }
    std::printf("history list of %zu documents: min %.1f ms, median %.1f ms, max %.1f ms (target "
                "< 500 ms)\n",
                rows, l.min, l.median, l.max);
    // Read before the service is stopped, because its figure is looked up by process id.
    std::printf("peak memory: bench %.1f MB, service %.1f MB\n", bench::PeakMb(),
                bench::PeakMb(f.service.pid()));
    f.service.stop();
    return 0;
}
