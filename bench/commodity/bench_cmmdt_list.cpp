// The commodity list filled from 100,000 cached commodities, filtered by category, by text and
// not at all, timed as the user waits for it: the rows read straight from the cache into the
// grid (the list's path), and for comparison the local answer's JSON text parsed and filled.
// Each figure is the median of five runs (min in brackets).
#include "BenchCommodities.h"
#include "BenchMemory.h"
#include "core/cache/UReadClientData.h"
#include "masterdata/commodity/TFFCmmdtLists.h"
#include "wire/Json.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("QUILLO_PROGRAM_DIR", dir.path().toUtf8());
    QApplication app(argc, argv);
    const QString path = core::LocalCachePath();
    constexpr int kRows = 100000;
    bench::SeedCommodityCache(path, kRows);
    // "direct": only the list's own path (for profiling).
    const bool directOnly = argc > 1 && std::string(argv[1]) == "direct";
    core::InstallCacheServices();
    masterdata::TFFCmmdtLists list;
    list.resize(1200, 800);
    list.BuildLayout();
    auto rows = [&] {
        const int first = list.ASG_Tp->FirstDataRow();
        const bool empty = list.ASG_Tp->Cell(list.ASG_Tp->FieldCol("c_ID"), first).isEmpty();
        return empty ? 0 : list.ASG_Tp->LastDataRow() - first + 1;
    };
    auto stats = [](std::vector<qint64> v) {
        std::sort(v.begin(), v.end());
        return std::pair<qint64, qint64>(v[v.size() / 2], v.front());
    };
    const wire::Json base{
        {"FndNm", ""}, {"CmmType", ""}, {"TagType", ""}, {"Brand", ""}, {"isEnabled", "0"}};
    {
        // The cache file gets the list's indexes on its first read (a read of no rows here).
        QElapsedTimer t;
        t.start();
        wire::Json none = base;
        none["aIdList"] = "0";
        core::ReadCommodityListRows(wire::DumpCompact(none), {"c_ID"},
                                    [](const std::vector<std::string_view>&) {});
        std::printf("indexes made (once per file)  %4lld ms\n", (long long)t.elapsed());
    }
    auto run = [&](const char* what, const wire::Json& filter) {
        const std::string text = wire::DumpCompact(filter);
        std::vector<qint64> direct, answerQuery, answerFill;
        int n = 0;
        for (int i = 0; i < 5; ++i) {
            QElapsedTimer t;
            t.start();
            list.LoadRows(QString::fromStdString(text));
            direct.push_back(t.elapsed());
            n = rows();
            if (directOnly)
                continue;
            const wire::Json req{{"QryType", "Cmmdt_model/GetCmmdrTtlData"}, {"QryData", text}};
            t.restart();
            std::string answer;
            bool ok = false;
            core::TryClientData(wire::DumpCompact(req), answer, ok);
            answerQuery.push_back(t.elapsed());
            t.restart();
            list.FillGrid(answer);
            answerFill.push_back(t.elapsed());
        }
        const auto d = stats(direct);
        std::printf("%-28s rows %6d  direct %5lld ms (min %lld, first %lld) (target < 100)", what,
                    n, (long long)d.first, (long long)d.second, (long long)direct.front());
        if (!directOnly) {
            const auto q = stats(answerQuery), f = stats(answerFill);
            std::printf("   via JSON answer: query %5lld ms (min %lld) + fill %5lld ms (min %lld)",
                        (long long)q.first, (long long)q.second, (long long)f.first,
                        (long long)f.second);
        }
        std::printf("\n");
    };
    wire::Json byType = base;
    byType["CmmType"] = "类别7";
    run("category (2,000 rows)", byType);
    wire::Json byText = base;
    byText["FndNm"] = "商品99";
    run("text \"商品99\"", byText);
    run("all 100,000 rows", base);
    core::FreeClientData();
    bench::PrintPeak();
    return 0;
}
