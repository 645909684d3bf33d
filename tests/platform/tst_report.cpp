/*
 * Takes reports from template to output: a small list template is built in code, filled with
 * records, split into pages and exported to PDF and to a workbook. MakeList supplies the template
 * and AddRecords the data; the tests then change options on their own report and read either the
 * page list or the exported files, PDF text through Poppler and workbook XML through libzip. The
 * page list describes the last call of Paginate, so it is called again after an option changes.
 * Template sizes and margins are in centimetres but laid-out sizes are in points, hence the factor
 * 72 / 2.54 in the checks.
 */
#include <platform/report/Report.h>

#include "common/PdfText.h"

#include <QFile>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <poppler/qt6/poppler-qt6.h>
#include <zip.h>

#include <memory>

using namespace platform::report;

namespace {

// A document-like template: a title, page header, detail with a growing name column, page
// numbers and a report footer line.
Report MakeList() {
    Report r;
    r.SetTitle(QStringLiteral("商品清单"));
    r.AddParameter(QStringLiteral("标题"));
    r.AddParameter(QStringLiteral("制单人"));
    r.reportHeader.height = 1.2;
    // A parameter's name in braces is replaced by its value when the report is produced; other
    // text is printed as it stands.
    r.reportHeader.items.push_back({QStringLiteral("{标题}"), 0, 0, 0, 1.0, AlignCenter, 16, true});
    r.pageHeader.height = 0.6;
    r.pageHeader.items.push_back({QStringLiteral("页眉文字"), 0, 0, 0, 0.6, AlignLeft, 9, false});
    r.pageFooter.height = 0.6;
    // The page number and page total are filled in by the report itself and are not declared as
    // parameters. The total is known only once the records have been split into pages.
    r.pageFooter.items.push_back(
        {QStringLiteral("第{页号}页/共{总页数}页"), 0, 0, 0, 0.6, AlignCenter, 9, false});
    r.reportFooter.height = 0.8;
    r.reportFooter.items.push_back(
        {QStringLiteral("制单人:{制单人}"), 0, 0, 0, 0.8, AlignLeft, 9, false});
    // A field has two names: records can be filled by the field's own name or by its database
    // name, such as "c_code".
    r.AddField(QStringLiteral("编号"), QStringLiteral("c_code"));
    r.AddField(QStringLiteral("名称"), QStringLiteral("c_name"));
    r.AddField(QStringLiteral("数量"), QStringLiteral("qty"));
    r.AddColumn(QStringLiteral("编号"), QStringLiteral("商品编号"), QStringLiteral("编号"), 3);
    ReportColumn& name =
        r.AddColumn(QStringLiteral("名称"), QStringLiteral("商品名称"), QStringLiteral("名称"), 6);
    // Only this column wraps and grows, so a long name is what makes a record's row higher than
    // the others.
    name.wordWrap = true;
    name.canGrow = true;
    r.AddColumn(QStringLiteral("数量"), QStringLiteral("数量"), QStringLiteral("数量"), 2).align =
        AlignRight;
    return r;
}

// A record is opened by AppendRecord and stored by PostRecord; the values are set between the two.
// Numbering starts at 1, so record index 37 has code "R038" and quantity 76.
void AddRecords(Report& r, int n) {
    for (int i = 1; i <= n; ++i) {
        r.AppendRecord();
        // Padding to three digits keeps one code from being part of another. A search for "R1"
        // would also find "R10", which would spoil the page checks.
        r.SetFieldByDbName(QStringLiteral("c_code"),
                           QStringLiteral("R%1").arg(i, 3, 10, QChar('0')));
        r.SetFieldByDbName(QStringLiteral("c_name"), QStringLiteral("商品%1").arg(i));
        r.SetFieldByDbName(QStringLiteral("qty"), QString::number(i * 2));
        r.PostRecord();
    }
}

// An archive or entry that cannot be opened gives an empty string, so the caller's checks for
// content fail.
QString ZipEntry(const QString& path, const char* entry) {
    int err = 0;
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    if (zip_file_t* f = zip_fopen(z, entry, 0)) {
        char buf[4096];
        zip_int64_t n;
        // zip_fread returns 0 at the end and a negative value on error; both end the loop.
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, int(n));
        zip_fclose(f);
    }
    zip_close(z);
    // Decoded only once the pieces are joined, because a multi-byte character may be split between
    // two reads.
    return QString::fromUtf8(out);
}

} // namespace

class TestReport : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

private slots:
    void templateRoundTrip() {
        Report a = MakeList();
        a.orientation = QPageLayout::Landscape;
        a.pageSize = QPageSize::A5;
        a.margins = QMarginsF(1, 2, 3, 4);
        a.fillBlankRows = true;
        a.HideColumn(QStringLiteral("数量"));
        const QString path = dir_.filePath(QStringLiteral("商品清单.grf"));
        QVERIFY(a.Save(path));
        Report b;
        QString err;
        QVERIFY2(b.Load(path, &err), qPrintable(err));
        // Equal texts show that loading loses nothing that saving writes. A setting missing from
        // both texts would go unnoticed here, so single values are checked as well.
        QCOMPARE(b.SaveToText(), a.SaveToText());
        QCOMPARE(b.pageSize, QPageSize::A5);
        QCOMPARE(b.orientation, QPageLayout::Landscape);
        // A hidden column stays in the list, merely marked as not visible, so there are still
        // three.
        QCOMPARE(b.Columns().size(), size_t(3));
        QVERIFY(!b.Columns()[2].visible);
        QVERIFY(b.Columns()[1].canGrow);
        QCOMPARE(b.Fields()[1].dbField, QStringLiteral("c_name"));
        QCOMPARE(b.reportFooter.items[0].text, QStringLiteral("制单人:{制单人}"));

        // Refused input is reported by returning false: valid JSON without the template's mark,
        // text that is not JSON, and a missing file.
        Report c;
        QVERIFY(!c.LoadFromText("{\"columns\":[]}")); // not marked as ours
        QVERIFY(!c.LoadFromText("not json at all"));
        QVERIFY(!c.Load(dir_.filePath(QStringLiteral("missing.grf"))));
    }

    void parametersAndMissingIgnored() {
        Report r = MakeList();
        r.SetParameter(QStringLiteral("标题"), QStringLiteral("进货订单"));
        r.SetParameter(QStringLiteral("头左一"), QStringLiteral("不存在"));
        QCOMPARE(r.Parameter(QStringLiteral("标题")), QStringLiteral("进货订单"));
        // Setting an undeclared parameter does not create it, and reading it gives empty text.
        // Callers can therefore offer values that a template does not use.
        QVERIFY(!r.HasParameter(QStringLiteral("头左一")));
        QCOMPARE(r.Parameter(QStringLiteral("头左一")), QString());
        QVERIFY(!r.SetSectionHeight(QStringLiteral("NoSuchSection"), 1));
        QVERIFY(r.SetSectionHeight(QStringLiteral("ReportFooter1"), 2.2));
        QCOMPARE(r.reportFooter.height, 2.2);
        // Keys without a field are ignored; a record posts every field it has.
        r.AppendRecord();
        r.SetFieldByDbName(QStringLiteral("nope"), QStringLiteral("x"));
        r.SetFieldValue(QStringLiteral("编号"), QStringLiteral("A1"));
        r.PostRecord();
        QCOMPARE(r.RecordCount(), 1);
        QCOMPARE(r.Value(0, r.FieldIndex(QStringLiteral("编号"))), QStringLiteral("A1"));
        // A field left unset in a posted record reads as empty.
        QCOMPARE(r.Value(0, r.FieldIndex(QStringLiteral("名称"))), QString());
    }

    // 100 records on A4: titles on every page, the report footer on the last page only, and the
    // rendered PDF says the same when read back.
    void paginationAndPdfReadBack() {
        Report r = MakeList();
        r.SetParameter(QStringLiteral("标题"), QStringLiteral("商品清单"));
        r.SetParameter(QStringLiteral("制单人"), QStringLiteral("张三"));
        AddRecords(r, 100);
        r.Paginate();
        const auto& pages = r.Pages();
        QVERIFY(pages.size() >= 3);
        int next = 0;
        // Remembers which page the layout gave each record, to be compared with the PDF text
        // further down.
        std::vector<int> pageOf(100, -1);
        for (size_t i = 0; i < pages.size(); ++i) {
            // A page without records, such as one holding only the report footer, may go without
            // column titles.
            QVERIFY(pages[i].columnTitles || pages[i].recordRows == 0);
            QCOMPARE(pages[i].reportHeader, i == 0);
            QCOMPARE(pages[i].reportFooter, i == pages.size() - 1);
            // Pages follow on without gaps or overlaps: a page starts at the record after the
            // previous page's last one, and the sum must come to 100.
            QCOMPARE(pages[i].firstRecord, next);
            for (int k = 0; k < pages[i].recordRows; ++k)
                pageOf[next + k] = int(i);
            next += pages[i].recordRows;
        }
        QCOMPARE(next, 100);

        const QString pdf = dir_.filePath(QStringLiteral("list.pdf"));
        QVERIFY(r.ExportPdf(pdf));
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf);
        QVERIFY(doc);
        QCOMPARE(doc->numPages(), int(pages.size()));
        const int n = doc->numPages();
        for (int i = 0; i < n; ++i) {
            const QString text = PdfPageText(*doc, i);
            QVERIFY2(text.contains(QStringLiteral("商品名称")), qPrintable(QString::number(i)));
            QVERIFY(text.contains(QStringLiteral("页眉文字")));
            // Pages count from 0 here but from 1 in print; the first of three reads "第1页/共3页".
            QVERIFY(text.contains(QStringLiteral("第%1页/共%2页").arg(i + 1).arg(n)));
            // Comparing two truth values checks both directions: the text is on the last page and
            // on no other.
            QCOMPARE(text.contains(QStringLiteral("制单人:张三")), i == n - 1);
            QCOMPARE(text.contains(QStringLiteral("商品清单")), i == 0);
        }
        // The first record, the last and two between them. A code must appear on the page the
        // layout chose and nowhere else.
        for (int rec : {0, 37, 61, 99}) {
            const QString code = QStringLiteral("R%1").arg(rec + 1, 3, 10, QChar('0'));
            for (int i = 0; i < n; ++i)
                QCOMPARE(PdfPageText(*doc, i).contains(code), i == pageOf[rec]);
        }
    }

    void blankRowsFillTheLastPage() {
        Report r = MakeList();
        AddRecords(r, 3);
        r.Paginate();
        QCOMPARE(r.PageCount(), 1);
        // Without the option, the page has rows for its three records only.
        QCOMPARE(r.Pages()[0].rowHeights.size(), size_t(3));
        r.fillBlankRows = true;
        r.Paginate();
        QCOMPARE(r.PageCount(), 1);
        const ReportPage& pg = r.Pages()[0];
        // Blank rows add to rowHeights but not to recordRows, so the record count stays at 3.
        QCOMPARE(pg.recordRows, 3);
        QVERIFY(pg.rowHeights.size() > 20);
        // The blank rows stop where one more row and the report footer would overflow.
        double used = 0;
        for (double h : pg.rowHeights)
            used += h;
        const double ptCm = 72 / 2.54;
        // The space left for rows on a single page: the page height less the margins, both page
        // sections, the report header, the title row and the report footer.
        const double avail = r.PageLayout().fullRectPoints().height() -
                             ptCm * (r.margins.top() + r.margins.bottom() + r.pageFooter.height +
                                     r.pageHeader.height + r.reportHeader.height +
                                     r.titleRowHeight + r.reportFooter.height);
        // The two checks enclose the result: the rows fit, with 0.01 point allowed for rounding,
        // and one more of the usual height would not.
        QVERIFY(used <= avail + 0.01);
        QVERIFY(used + r.rowHeight * ptCm > avail);
    }

    void rowsGrowWithWrappedText() {
        Report r = MakeList();
        AddRecords(r, 2);
        r.AppendRecord();
        // Twelve copies of eight characters make 96, far more than one line of a 6 cm column can
        // hold.
        r.SetFieldValue(QStringLiteral("名称"), QStringLiteral("很长的商品名称 ").repeated(12));
        r.PostRecord();
        r.Paginate();
        const auto& h = r.Pages()[0].rowHeights;
        QCOMPARE(h.size(), size_t(3));
        QCOMPARE(h[0], h[1]);
        QVERIFY(h[2] > 2 * h[0]);
        // Without the growing option the row keeps its height.
        r.Column(QStringLiteral("名称"))->canGrow = false;
        r.Paginate();
        // The heights are read from Pages again, since h refers to the earlier layout.
        QCOMPARE(r.Pages()[0].rowHeights[2], r.Pages()[0].rowHeights[0]);
    }

    void narrowTitlesShrinkToFit() {
        QFont font;
        font.setPointSizeF(10);
        const QRectF inner(0, 0, 30, 14); // one line high, about three characters wide
        const QString title = QStringLiteral("规格型号");
        int flags = int(Qt::AlignCenter | Qt::TextWordWrap);
        const QFont fitted = FitCellFont(font, inner, flags, title);
        // The font shrinks below 10 but not under 4.
        QVERIFY(fitted.pointSizeF() < 10 && fitted.pointSizeF() >= 4);
        // Measured with the flags as FitCellFont left them, because the text has to fit when drawn
        // with that same combination.
        const QRectF b = QFontMetricsF(fitted).boundingRect(inner, flags, title);
        QVERIFY2(b.height() <= inner.height() + 0.5 && b.width() <= inner.width() + 0.5,
                 qPrintable(QStringLiteral("%1x%2").arg(b.width()).arg(b.height())));
        // A title that fits keeps its font and flags.
        int kept = int(Qt::AlignCenter);
        QCOMPARE(FitCellFont(font, QRectF(0, 0, 200, 20), kept, title).pointSizeF(), 10.0);
        QCOMPARE(kept, int(Qt::AlignCenter));
        // Report fonts come in pixels.
        QFont px;
        // A font sized in pixels reports -1 as its point size, so the fitting has to work with
        // pixels for such fonts.
        px.setPixelSize(10);
        flags = int(Qt::AlignCenter | Qt::TextWordWrap);
        const QFont fittedPx = FitCellFont(px, inner, flags, title);
        QVERIFY(fittedPx.pixelSize() < 10 && fittedPx.pixelSize() >= 4);
    }

    void columnsFittedToPageWidth() {
        Report r = MakeList();
        r.fitToPageWidth = true;
        r.HideColumn(QStringLiteral("数量"));
        // The hidden column takes no space, so the two left over, 3 and 6 cm wide, are stretched
        // to fill the page at the same ratio of 1 to 2.
        const auto cols = r.LayoutColumns();
        QCOMPARE(cols.size(), size_t(2));
        const double avail = r.PageLayout().fullRectPoints().width() -
                             72 / 2.54 * (r.margins.left() + r.margins.right());
        // x counts from the left margin, so the last column's right edge equals the width between
        // the margins.
        QVERIFY(qAbs(cols[1].x + cols[1].width - avail) < 0.01);
        QVERIFY(qAbs(cols[1].width / cols[0].width - 2.0) < 1e-6); // proportions kept
    }

    void workbookExport() {
        Report r = MakeList();
        AddRecords(r, 2);
        r.AppendRecord();
        r.SetFieldValue(QStringLiteral("编号"), QStringLiteral("007"));
        r.SetFieldValue(QStringLiteral("数量"), QStringLiteral("-1.25"));
        r.PostRecord();
        const QString path = dir_.filePath(QStringLiteral("list.xlsx"));
        QVERIFY(r.ExportXlsx(path));
        const QString sheet = ZipEntry(path, "xl/worksheets/sheet1.xml");
        const QString strings = ZipEntry(path, "xl/sharedStrings.xml");
        // No parameter is set in this test, so this text comes from the report's title.
        QVERIFY(strings.contains(QStringLiteral("商品清单")));
        QVERIFY(strings.contains(QStringLiteral("商品名称")));
        QVERIFY(strings.contains(QStringLiteral("007"))); // a leading zero stays text
        // Sheet row 1 holds the title and row 2 the column titles, so records start at row 3: C3
        // is the first quantity, 2, and C5 the third record's. Numbers stand in the cell itself,
        // while texts such as A3 refer to the shared strings.
        QVERIFY(sheet.contains(QStringLiteral("<c r=\"C3\"><v>2</v></c>")));
        QVERIFY(sheet.contains(QStringLiteral("<c r=\"C5\"><v>-1.25</v></c>")));
        QVERIFY(sheet.contains(QStringLiteral("<c r=\"A3\" t=\"s\">")));
        // Columns as wide as their texts (a wide character counts two), not the page's
        // centimetres times five.
        static const QRegularExpression colRe(
            QStringLiteral("<col min=\"(\\d+)\" max=\"\\d+\" width=\"([0-9.]+)\""));
        // Keyed by the sheet's column number, which starts at 1, so widths[2] is the name column.
        QMap<int, double> widths;
        for (auto it = colRe.globalMatch(sheet); it.hasNext();) {
            const auto m = it.next();
            widths[m.captured(1).toInt()] = m.captured(2).toDouble();
        }
        // A single entry covering several columns would give fewer than three keys, so this also
        // shows that the columns are sized one by one.
        QVERIFY2(widths.size() == 3, qPrintable(sheet.left(600)));
        // 商品名称 (8 wide) over names of 5: about 10 characters, not the 30 of its 6 cm.
        QVERIFY2(widths[2] >= 10 && widths[2] < 12, qPrintable(QString::number(widths[2])));
        // The title 数量 counts 4 and "-1.25" counts 5, so the longest text decides, with a little
        // room added.
        QVERIFY2(widths[3] >= 6 && widths[3] < 8, qPrintable(QString::number(widths[3])));
    }

    // A text counts as a number only if nothing is lost by storing it as one: "0012" would lose
    // its zeros and "1e5" would turn into 100000. "0" alone is a number despite its leading zero,
    // and empty text is not.
    void plainNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::newRow("int") << "12" << true;
        QTest::newRow("neg") << "-3.5" << true;
        QTest::newRow("zero") << "0" << true;
        QTest::newRow("lead") << "0012" << false;
        QTest::newRow("code") << "SO-1" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("exp") << "1e5" << false;
    }
    void plainNumbers() {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QCOMPARE(IsPlainNumber(text), number);
    }
};

QTEST_MAIN(TestReport)
#include "tst_report.moc"
