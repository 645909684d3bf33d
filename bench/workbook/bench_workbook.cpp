// Reads a 50,000-row commodity workbook (.xlsx written here with libxlsxwriter) and applies the
// import rules; prints the time of each step and the peak resident memory.
#include "BenchMemory.h"
#include "import/CmmdtImportRules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 50000;
    QTemporaryDir dir;
    const QByteArray path = dir.filePath(QStringLiteral("bench.xlsx")).toUtf8();
    QElapsedTimer t;
    t.start();
    lxw_workbook_options opts{};
    opts.constant_memory = LXW_TRUE; // rows go to disk as written, so the peak is the reader's
    lxw_workbook* wb = workbook_new_opt(path.constData(), &opts);
    const char* names[] = {"表一", "表二", "表三", "表四"};
    lxw_worksheet* sheets[4];
    for (int s = 0; s < 4; ++s)
        sheets[s] = workbook_add_worksheet(wb, names[s]);
    worksheet_write_string(sheets[0], 0, 0, "A1000215", nullptr);
    for (int r = 2; r < rows + 2; ++r) {
        const std::string name = "商品" + std::to_string(r);
        worksheet_write_string(sheets[0], r, 1, ("C" + std::to_string(r)).c_str(), nullptr);
        worksheet_write_string(sheets[0], r, 2, name.c_str(), nullptr);
        worksheet_write_string(sheets[0], r, 5, "品牌", nullptr);
        worksheet_write_string(sheets[0], r, 7, r % 2 ? "类别甲" : "类别乙", nullptr);
        worksheet_write_string(sheets[0], r, 8, "主仓", nullptr);
        worksheet_write_string(sheets[0], r, 9, r % 3 ? "个" : "个，箱", nullptr);
        for (int c = 11; c < 17; ++c)
            worksheet_write_number(sheets[0], r, c, 10.5 + c, nullptr);
    }
    workbook_close(wb);
    std::printf("wrote %d rows in %lld ms (peak so far %.1f MB)\n", rows, qint64(t.restart()),
                bench::PeakMb());

    platform::workbook::ReadError e;
    QString msg;
    auto book = platform::workbook::Workbook::Open(QString::fromUtf8(path), &e, &msg);
    if (!book) {
        std::printf("read failed: %s\n", qPrintable(msg));
        return 1;
    }
    const qint64 readMs = t.restart();
    masterdata::CmmdtImportReader reader;
    reader.Read(*book);
    const qint64 rulesMs = t.restart();
    std::printf("xlsx: read %lld ms, rules %lld ms, total %lld ms, accepted %d rows\n", readMs,
                rulesMs, readMs + rulesMs, reader.AcceptedRows());
    bench::PrintPeak();
    return 0;
}
