// Reads a 50,000-row commodity workbook as .xlsx (written with libxlsxwriter) and as .xls
// (written by XlsWriter.h) and applies the import rules. Each format is read in a fresh child
// process, so each peak resident memory is that format's own.
#include "BenchMemory.h"
#include "XlsWriter.h"
#include "import/CmmdtImportRules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cstdio>
#include <string>

namespace {

// Both writers create these four sheets; the rows go into the first and the others stay empty.
const char* kSheets[] = {"表一", "表二", "表三", "表四"};

// The cells of one data row, in the columns of the first sheet.
template <typename TextFn, typename NumberFn> void Row(int r, TextFn text, NumberFn number) {
    // Code and name differ in every row while the other texts repeat, so the shared strings of the
    // .xls grow by two per row.
    text(r, 1, "C" + std::to_string(r));
    text(r, 2, "商品" + std::to_string(r));
    text(r, 5, "品牌");
    text(r, 7, r % 2 ? "类别甲" : "类别乙");
    text(r, 8, "主仓");
    // Every third row names two units, joined by a full-width comma.
    text(r, 9, r % 3 ? "个" : "个，箱");
    // Six numbers, from 21.5 in column 11 to 26.5 in column 16.
    for (int c = 11; c < 17; ++c)
        number(r, c, 10.5 + c);
}

void WriteXlsx(const QByteArray& path, int rows) {
    lxw_workbook_options opts{};
    // In this mode a finished row can't be revisited, so the cells have to be written in ascending
    // row order.
    opts.constant_memory = LXW_TRUE; // rows go to disk as written
    lxw_workbook* wb = workbook_new_opt(path.constData(), &opts);
    lxw_worksheet* sheets[4];
    for (int s = 0; s < 4; ++s)
        sheets[s] = workbook_add_worksheet(wb, kSheets[s]);
    worksheet_write_string(sheets[0], 0, 0, "A1000215", nullptr);
    // Indexes count from 0: the marker is in row 0, row 1 stays empty and the data starts in row
    // 2.
    for (int r = 2; r < rows + 2; ++r)
        Row(
            r,
            [&](int row, int col, const std::string& t) {
                worksheet_write_string(sheets[0], row, col, t.c_str(), nullptr);
            },
            [&](int row, int col, double v) {
                worksheet_write_number(sheets[0], row, col, v, nullptr);
            });
    // Assembles the .xlsx file and frees the workbook, so wb must not be used afterwards.
    workbook_close(wb);
}

// Writes the same cells as WriteXlsx, but keeps them all in memory until Save. With 16-bit row
// numbers and data from row 2 on, at most 65,534 data rows fit.
bool WriteXls(const QString& path, int rows) {
    std::vector<QString> names;
    for (const char* n : kSheets)
        names.push_back(QString::fromUtf8(n));
    bench::XlsWriter xls(names);
    xls.Text(0, 0, 0, QStringLiteral("A1000215"));
    for (int r = 2; r < rows + 2; ++r)
        Row(
            r,
            [&](int row, int col, const std::string& t) {
                xls.Text(0, row, col, QString::fromStdString(t));
            },
            [&](int row, int col, double v) { xls.Number(0, row, col, v); });
    return xls.Save(path);
}

// The child: read one file, apply the rules, print the figures.
int ReadOne(const QString& format, const QString& path) {
    const double startMb = bench::ResidentMb();
    QElapsedTimer t;
    t.start();
    platform::workbook::ReadError e;
    QString msg;
    auto book = platform::workbook::Workbook::Open(path, &e, &msg);
    if (!book) {
        std::printf("%s: read failed: %s\n", qPrintable(format), qPrintable(msg));
        return 1;
    }
    // restart() returns the elapsed time and begins the next span at once, so the reading and the
    // rules are timed apart.
    const qint64 readMs = t.restart();
    // Taken before the rules run, since the peak never falls and would otherwise include their
    // memory.
    const double readPeakMb = bench::PeakMb();
    const double bookMb = bench::ResidentMb();
    masterdata::CmmdtImportReader reader;
    reader.Read(*book);
    const qint64 rulesMs = t.restart();
    std::printf("%s: read %lld ms, rules %lld ms, total %lld ms, accepted %d rows\n",
                qPrintable(format), readMs, rulesMs, readMs + rulesMs, reader.AcceptedRows());
    std::printf("%s: resident at start %.1f MB, with the book %.1f MB (peak while reading "
                "%.1f MB), with the book and the accepted rows %.1f MB\n",
                qPrintable(format), startMb, bookMb, readPeakMb, bench::ResidentMb());
    // Starts afresh, so that printing the figures above isn't counted as writing the upload text.
    t.restart();
    const std::string payload = reader.PayloadText();
    std::printf("%s: upload text %.1f MB written in %lld ms, resident with it %.1f MB\n",
                qPrintable(format), double(payload.size()) / (1024.0 * 1024.0), qint64(t.elapsed()),
                bench::ResidentMb());
    bench::PrintPeak(qPrintable(format));
    // The child fails when no row was accepted or the upload text is empty; the parent picks this
    // up through the exit code.
    return reader.AcceptedRows() > 0 && !payload.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // The program starts itself again in this form: program name, --read, format and path make
    // four arguments.
    if (args.size() == 4 && args[1] == QLatin1String("--read"))
        return ReadOne(args[2], args[3]);

    const int rows = args.size() > 1 ? args[1].toInt() : 50000;
    // The directory and both workbooks are removed when main returns, after the children have
    // finished.
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("bench.xlsx"));
    const QString xls = dir.filePath(QStringLiteral("bench.xls"));
    QElapsedTimer t;
    t.start();
    WriteXlsx(xlsx.toUtf8(), rows);
    if (!WriteXls(xls, rows)) {
        std::printf("could not write %s\n", qPrintable(xls));
        return 1;
    }
    std::printf("wrote %d rows as .xlsx and .xls in %lld ms\n", rows, qint64(t.elapsed()));
    // The children write to the same output, so the buffered line has to go out before theirs.
    std::fflush(stdout);
    int rc = 0;
    for (const auto& [format, path] :
         {std::pair{QStringLiteral("xlsx"), xlsx}, std::pair{QStringLiteral("xls"), xls}}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(app.applicationFilePath(), {QStringLiteral("--read"), format, path});
        // -1 waits without a time limit, in place of the default of 30 seconds. The children
        // therefore run one after the other and don't disturb each other's times.
        child.waitForFinished(-1);
        // Keeps a failure of either format while still letting the other one run.
        rc |= child.exitCode();
    }
    return rc;
}
