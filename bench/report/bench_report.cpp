// 10,000 records through the generic list template to PDF: time to fill, paginate and render,
// and the peak resident memory of the whole run.
#include <platform/report/Report.h>
#include <workspace/TFPreview.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <cstdio>

namespace {
// Fills a report with generated sales lines, paginates it and exports it to PDF, timing the three
// stages separately with one clock that is restarted between them. The template is loaded first,
// then fields and columns are declared, then records are appended, since the records address
// fields by position. Optional arguments give the record count, the PDF path and a picture path.
// The exit code depends on the export alone.
long PeakRssKb() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    // The kernel's line looks like "VmHWM:   51200 kB": cutting the six characters of the label,
    // trimming and taking the first word leaves 51200.
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}
} // namespace

int main(int argc, char** argv) {
    // Has to come before QApplication, which picks its platform plugin when it is built. A value
    // already set by the caller is kept, otherwise no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int records = argc > 1 ? std::atoi(argv[1]) : 10000;
    // The directory is deleted when main ends, and the default PDF with it; pass a path as the
    // second argument to keep the file.
    QTemporaryDir dir;
    const QString pdf =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("bench.pdf"));

    QElapsedTimer total;
    total.start();
    platform::report::Report r;
    r.LoadFromText(workspace::TFPreview::BuiltInGenericTemplate());
    const char* titles[] = {"单据日期", "单据编号", "商品名称", "规格",
                            "单位",     "数量",     "单价",     "金额"};
    // The order of the titles fixes the field numbers 0 to 7 used by SetFieldValue below.
    for (const char* t : titles) {
        const QString title = QString::fromUtf8(t);
        r.AddField(title);
        auto& c = r.AddColumn(title, title, title, 2.5);
        c.wordWrap = c.canGrow = true;
    }
    r.SetParameter(QStringLiteral("标题"), QStringLiteral("销售明细表"));
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < records; ++i) {
        r.AppendRecord();
        r.SetFieldValue(0, QStringLiteral("2026-12-%1").arg(i % 28 + 1, 2, 10, QChar('0')));
        r.SetFieldValue(1, QStringLiteral("XS-%1").arg(i, 6, 10, QChar('0')));
        // Every seventh record gets a longer name, to give the wrapping, growing columns rows of
        // uneven length.
        r.SetFieldValue(2, i % 7 ? QStringLiteral("商品%1").arg(i)
                                 : QStringLiteral("加长名称的商品规格说明文字%1").arg(i));
        r.SetFieldValue(3, QStringLiteral("500ml"));
        r.SetFieldValue(4, QStringLiteral("瓶"));
        r.SetFieldValue(5, QString::number(i % 50 + 1));
        r.SetFieldValue(6, QString::number(3.5 + i % 10, 'f', 2));
        // Quantity times price, from the same formulas as the two fields above: i = 12 gives 13 *
        // 5.50 = 71.50.
        r.SetFieldValue(7, QString::number((i % 50 + 1) * (3.5 + i % 10), 'f', 2));
        r.PostRecord();
    }
    const qint64 fillMs = t.elapsed();
    t.restart();
    r.Paginate();
    const qint64 pageMs = t.elapsed();
    const int pages = r.PageCount();
    t.restart();
    const bool ok = r.ExportPdf(pdf);
    const qint64 renderMs = t.elapsed();
    // Read before the optional picture is drawn, so the picture adds nothing to the total, which
    // does include loading the template.
    const qint64 totalMs = total.elapsed();

    // A third argument: the first page also as a picture, to look at.
    if (argc > 3) {
        QImage page(900, 1270, QImage::Format_RGB32);
        page.fill(Qt::white);
        QPainter painter(&page);
        r.RenderPage(&painter, 0, 108, 108);
        painter.end();
        page.save(QString::fromLocal8Bit(argv[3]));
    }
    std::printf("records %d, pages %d, pdf %s (%lld KB)\n", records, pages, ok ? "ok" : "FAILED",
                static_cast<long long>(QFileInfo(pdf).size() / 1024));
    std::printf("fill records: %lld ms\n", static_cast<long long>(fillMs));
    std::printf("paginate: %lld ms\n", static_cast<long long>(pageMs));
    std::printf("render to PDF: %lld ms\n", static_cast<long long>(renderMs));
    std::printf("total: %lld ms\n", static_cast<long long>(totalMs));
    std::printf("peak resident memory: %.1f MB\n", PeakRssKb() / 1024.0);
    return ok ? 0 : 1;
}
