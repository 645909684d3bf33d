// Type-ahead among 100,000 cached commodities: the time from a key to the filled, painted list.
#include "core/dialogs/UFTipBox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>
#include <algorithm>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <vector>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100000;
    const QStringList words = {"矿泉", "可乐", "饼干", "牛奶", "面包", "毛巾", "牙膏", "电池"};
    const QStringList pys = {"KQ", "KL", "BG", "NN", "MB", "MJ", "YG", "DC"};
    // The global generator is seeded afresh for each process, so the names differ from run to run
    // and so may the number of matches.
    auto* gen = QRandomGenerator::global();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (int i = 0; i < rows; ++i) {
        // Two of eight words make 64 combinations, so a typed name matches many rows. With a = 0,
        // b = 1 and i = 5 the row is C000005, 矿泉可乐5, KQKL.
        const int a = gen->bounded(8), b = gen->bounded(8);
        list.push_back({{"s_Code", QString("C%1").arg(i, 6, 10, QChar('0')).toStdString()},
                        {"s_Name", (words[a] + words[b] + QString::number(i % 97)).toStdString()},
                        {"s_Py", (pys[a] + pys[b]).toStdString()},
                        {"c_cmmid", std::to_string(i + 1)},
                        {"c_PID", "0"}});
    }
    QWidget owner;
    owner.resize(800, 600);
    auto* edit = new QLineEdit(&owner);
    owner.show();
    // The list is handed over as the cache answers it, before the first key.
    auto* box = new core::TFFTipBox(&owner);
    QElapsedTimer load;
    load.start();
    // The list is turned into text inside the timed span, so the load figure covers that as well
    // as the loading.
    box->LoadRows(core::ttCmmdt, QString::fromStdString(list.dump()));
    const qint64 loadMs = load.elapsed();
    edit->setText("c");
    core::ShowTipForEdit(box, &owner, edit, core::ttCmmdt, 'C', "商品", {});

    // Typed sequences: codes, pinyin initials and names, one key at a time.
    const QStringList typed = {
        "c",  "c0",  "c01",  "c012", "c0123", "k", "kq", "kqk", "kqkl", "矿", "矿泉", "矿泉可", "n",
        "nn", "nnb", "nnbg", "1",    "12",    "y", "yg", "ygd", "ygdc", "面", "面包", "面包9"};
    std::vector<double> ms;
    for (int round = 0; round < 8; ++round)
        for (const QString& text : typed) {
            // Set before the timer starts, so work the line edit does at once on the change is not
            // measured.
            edit->setText(text);
            QElapsedTimer t;
            t.start();
            box->UpdateGridData(text, core::ttCmmdt);
            // Runs the events that are waiting, paint events among them, so the time reaches up to
            // the painted list.
            app.processEvents();
            ms.push_back(t.nsecsElapsed() / 1e6);
        }
    // 25 texts in 8 rounds give 200 samples: the median is ms[100] and the 95th percentile
    // ms[190].
    std::sort(ms.begin(), ms.end());
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("rows %d, keys %zu\n", rows, ms.size());
    std::printf("load list: %lld ms\n", static_cast<long long>(loadMs));
    std::printf("key to filled list: median %.2f ms, p95 %.2f ms, worst %.2f ms\n",
                ms[ms.size() / 2], ms[ms.size() * 95 / 100], ms.back());
    std::printf("targets: median < 16 ms, worst < 50 ms\n");
    // Linux reports ru_maxrss in KiB, hence the unit printed.
    std::printf("peak resident memory: %ld KiB\n", ru.ru_maxrss);
    // Deleted while its owner is still alive; the line edit is left to the owner, its parent.
    delete box;
    return 0;
}
