// Every history list of the service over a shop of 20,000 documents of each kind, timed over
// HTTP as the list screens ask for their whole range: min / median / max of five calls, the row
// count checked, the service's own processor time for the first call and per call after it
// (its share, apart from the wait on a loaded machine and the transfer), its resident memory
// while answering and its peak, and the load of the machine. The time is until the whole reply
// has arrived. Target: each list under 300 ms, the service under 150 MB while answering.
// Arguments: the number of documents of each kind (default 20000), then optionally the names of
// the lists to time (stock, orders, install, transfers, costs, takestock, receipts, other,
// accounts, writeoffs, invoices); all when none is named; `--rounds N` calls each list N times
// (default 5), long enough to profile the service.
#include "BenchMemory.h"
#include "ledger/HistoryDocuments.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <unistd.h>

namespace {

constexpr int kDays = 400;
// Some saves cost far more than the others: assembly, transfer and cost adjustment recompute the
// cost chains of their lines, orders and the finance kinds sum balances that grow with history.
// Their histories are this many saves, copied in the store up to the count.
constexpr int kBookedSaves = 200;

// The columns of a table as they are copied: ids moved by the offset (?1), numbers made unique
// with the copy's suffix (?2).
std::string CopyColumns(store::Db& db, const std::string& table, const std::set<std::string>& ids,
                        bool withCode) {
    std::string out;
    store::Stmt q(db, "SELECT name FROM pragma_table_info('" + table + "')");
    while (q.step()) {
        const std::string c = q.text(0);
        out += out.empty() ? "" : ", ";
        out += ids.count(c) ? c + " + ?1" : withCode && c == "code" ? "code || ?2" : c;
    }
    return out;
}

// Copies the booked documents of a kind with their lines, movements, money entries and cash
// until there are `count`.
void CopyDocuments(const LedgerFixture& f, int recode, int count) {
    store::Db db(f.dbPath);
    store::Transaction tx(db);
    std::int64_t top = 0;
    for (const char* sql :
         {"SELECT MAX(line_id) FROM ledger_line", "SELECT MAX(doc_id) FROM ledger_doc",
          "SELECT MAX(entry_id) FROM ledger_fin_entry"}) {
        store::Stmt q(db, sql);
        top = std::max(top, q.step() ? q.integer(0) : 0);
    }
    ++top;
    // The booked documents, found once: the store walks every document before them otherwise.
    store::Stmt(db, "CREATE TEMP TABLE IF NOT EXISTS bench_booked (doc_id INTEGER PRIMARY KEY)")
        .run();
    store::Stmt(db, "DELETE FROM bench_booked").run();
    store::Stmt(db, "INSERT INTO bench_booked SELECT doc_id FROM ledger_doc WHERE account_id = ? "
                    "AND recode = ? AND doc_id < ?")
        .bind(1, std::int64_t(f.account))
        .bind(2, recode)
        .bind(3, top)
        .run();
    const std::string booked = "(SELECT doc_id FROM bench_booked ORDER BY doc_id LIMIT ?5)";
    const std::pair<const char*, std::set<std::string>> tables[] = {
        {"ledger_doc", {"doc_id"}},
        {"ledger_line", {"doc_id", "line_id"}},
        {"ledger_move", {"doc_id", "line_id"}},
        {"ledger_fin_entry", {"doc_id", "entry_id"}},
        {"ledger_cash", {"doc_id"}},
    };
    std::vector<std::string> sqls;
    for (const auto& [table, ids] : tables)
        sqls.push_back(std::string("INSERT INTO ") + table + " SELECT " +
                       CopyColumns(db, table, ids, table == std::string("ledger_doc")) + " FROM " +
                       table + " WHERE account_id = ?3 AND doc_id IN " + booked);
    for (int k = 1, have = kBookedSaves; have < count; ++k, have += kBookedSaves)
        for (const std::string& sql : sqls) {
            store::Stmt q(db, sql);
            q.bind(1, top * k).bind(2, "-" + std::to_string(k)).bind(3, std::int64_t(f.account));
            q.bind(5, std::min(kBookedSaves, count - have)).run();
        }
    tx.commit();
}

struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread SpreadOf(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v.front(), v[v.size() / 2], v.back()};
}

double LoadAverage() {
    double l = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &l) != 1)
            l = 0;
        std::fclose(f);
    }
    return l;
}

// Processor time (user and system) the process has used, in ms; 0 when unknown.
double CpuMs(long long pid) {
    double ms = 0;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
        char buf[1024];
        const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        buf[n] = 0;
        std::fclose(f);
        // The fields after the command's name, which is in parentheses and may hold spaces.
        if (const char* p = std::strrchr(buf, ')')) {
            unsigned long long utime = 0, stime = 0;
            if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                            &stime) == 2)
                ms = (utime + stime) * 1000.0 / sysconf(_SC_CLK_TCK);
        }
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    std::set<std::string> only;
    int rounds = 5;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            only.insert(argv[i]);
    }

    LedgerFixture f;
    if (!f.start()) {
        std::fprintf(stderr, "service did not start: %s\n", qPrintable(f.service.error()));
        return 1;
    }
    history::HistoryBook book(f);
    QElapsedTimer fill;
    fill.start();
    book.booked = [&fill](const std::string& what, size_t count) {
        std::printf("  %zu %s booked after %.1f s\n", count, what.c_str(), fill.elapsed() / 1000.0);
        std::fflush(stdout);
    };
    std::set<std::string> kinds = only;
    if (kinds.empty())
        kinds.insert(history::ListNames().begin(), history::ListNames().end());
    const std::pair<const char*, int> copied[] = {{"install", 10022}, {"transfers", 10007},
                                                  {"costs", 10010},   {"orders", 10004},
                                                  {"other", 10030},   {"accounts", 10032}};
    std::set<std::string> costly;
    for (const auto& [name, recode] : copied)
        if (kinds.erase(name))
            costly.insert(name);
    const int booked = std::min(n, kBookedSaves);
    const auto spread = [](int count) {
        return [count](int i) { return history::Day(i * kDays / count); };
    };
    if ((!kinds.empty() && !book.fill(n, spread(n), kinds)) ||
        (!costly.empty() && !book.fill(booked, spread(booked), costly))) {
        std::fprintf(stderr, "booking failed: %s\n", book.error.c_str());
        return 1;
    }
    for (const auto& [name, recode] : copied)
        if (costly.count(name) && n > booked) {
            CopyDocuments(f, recode, n);
            std::printf("  %s copied to %d after %.1f s\n", name, n, fill.elapsed() / 1000.0);
        }
    std::printf("%d documents of each kind booked in %.1f s\n", n, fill.elapsed() / 1000.0);

    bool ok = true;
    for (const history::ListCall& l : history::ListCalls(history::Day(0), history::Day(kDays))) {
        if (!only.empty() && !only.count(l.name))
            continue;
        std::vector<double> times, parsed;
        size_t rows = 0, bytes = 0;
        double resident = 0;
        const std::string args = wire::DumpCompact(l.query);
        const double cpuBefore = CpuMs(f.service.pid());
        double cpuFirst = 0;
        for (int round = 0; round < rounds; ++round) {
            if (round == 1)
                cpuFirst = CpuMs(f.service.pid()) - cpuBefore;
            // Until the whole reply has arrived; this bench's own parsing is counted apart.
            QElapsedTimer t;
            t.start();
            const QByteArray body = f.service.call(l.op, args, f.part);
            times.push_back(t.nsecsElapsed() / 1e6);
            resident = std::max(resident, bench::ResidentMb(f.service.pid()));
            const Reply r = LedgerFixture::parse(body);
            parsed.push_back(t.nsecsElapsed() / 1e6 - times.back());
            bytes = body.size();
            if (r.state != 1) {
                std::fprintf(stderr, "%s failed: %s\n", l.op.c_str(), r.mess.c_str());
                return 1;
            }
            rows = r.val.is_array() ? r.val.size() : 0;
        }
        // A list whose rows are shared between calls costs more the first time: the calls
        // after it are counted apart.
        const double cpuTotal = CpuMs(f.service.pid()) - cpuBefore;
        const double cpu = rounds > 1 ? (cpuTotal - cpuFirst) / (rounds - 1) : cpuTotal;
        if (rounds == 1)
            cpuFirst = cpuTotal;
        const Spread s = SpreadOf(times);
        const bool met = s.median < 300 && rows >= size_t(n);
        ok = ok && met;
        std::printf(
            "%-9s %-42s %6zu rows, %4.1f MB: min %6.1f ms, median %6.1f ms, max %6.1f ms "
            "(then parsed here in %.0f ms), service CPU %.0f ms the first call, %.0f ms a call "
            "after it, service %.0f MB, load %.1f%s\n",
            l.name.c_str(), l.op.c_str(), rows, bytes / 1e6, s.min, s.median, s.max,
            SpreadOf(parsed).median, cpuFirst, cpu, resident, LoadAverage(),
            met ? "" : "  (misses 300 ms)");
        std::fflush(stdout);
    }
    std::printf("peak memory: bench %.1f MB, service %.1f MB (target < 150 MB)\n", bench::PeakMb(),
                bench::PeakMb(f.service.pid()));
    f.service.stop();
    return ok ? 0 : 2;
}
