// Workbook reading: .xls and .xlsx give the same texts; hostile files are refused cleanly.
#include "workbook/Workbook.h"
#include "workbook/WorkbookTask.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <list>

using namespace platform::workbook;
// Lets a QVariant hold a ReadError, which the "error" column of refused_data and its QFETCH need.
// The macro specializes a Qt template, so it stands outside any namespace and gives the full type
// name.
Q_DECLARE_METATYPE(platform::workbook::ReadError)

static QString Fixture(const QString& name) {
    return QStringLiteral(QUILLO_FIXTURES "/workbook/") + name;
}

// Writes an .xlsx of the given parts (deflated, as spreadsheet programs write them).
static bool WriteZip(const QString& path, const QList<QPair<QString, QByteArray>>& parts) {
    int err = 0;
    // ZIP_TRUNCATE drops whatever the file held before, so the archive holds just the given parts.
    zip_t* z = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!z)
        return false;
    std::list<QByteArray> keep; // libzip reads the buffers when the archive is closed
    for (const auto& [name, data] : parts) {
        keep.push_back(data);
        // The last argument 0 leaves the buffer's ownership here: libzip does not free it.
        // constData() does not detach, so the pointer stays good as long as the array in the list
        // does.
        zip_source_t* src = zip_source_buffer(z, keep.back().constData(), keep.back().size(), 0);
        // The archive takes over the source only when zip_file_add succeeds. After a failure it is
        // still ours to free, and freeing a null source does nothing.
        if (!src || zip_file_add(z, name.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(src);
            // Drops the archive without writing anything, so the buffers are not read after this
            // point.
            zip_discard(z);
            return false;
        }
    }
    // Compression and writing happen here, so a full disk or a bad path may show only now. The
    // list must still be alive during this call.
    return zip_close(z) == 0;
}

// Builds the smallest book the tests need: one sheet, tied to its part through rId1. Both
// arguments are put in as raw XML, unescaped, so a caller must pass well-formed pieces;
// mergedBlocks uses this to add elements outside sheetData. There is no [Content_Types].xml, so
// these tests also rely on the reader doing without it.
static QList<QPair<QString, QByteArray>> BookParts(const QByteArray& sheetData,
                                                   const QByteArray& shared = {}) {
    QList<QPair<QString, QByteArray>> parts{
        {QStringLiteral("xl/workbook.xml"),
         R"(<?xml version="1.0" encoding="UTF-8"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="数据" sheetId="1" r:id="rId1"/></sheets></workbook>)"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/></Relationships>)"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>)" +
             sheetData + "</sheetData></worksheet>"}};
    // Without shared strings the part is left out altogether rather than written empty, so the
    // inline tests also cover a book that lacks it.
    if (!shared.isEmpty())
        parts.append(
            {QStringLiteral("xl/sharedStrings.xml"),
             R"(<?xml version="1.0" encoding="UTF-8"?><sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)" +
                 shared + "</sst>"});
    return parts;
}

// The text of row r, column A in the streaming test: lengths vary so that the reader's
// buffer edges fall inside cells and inside multi-byte characters.
static QString StreamText(int r) {
    // Gives 1 to 53 characters of three UTF-8 bytes each, then the row number. Row 60 gets 60 % 53
    // + 1 = 8 characters and "60", 26 bytes in all. The number makes each row's text different, so
    // a text that lands in the wrong row is noticed.
    return QString(r % 53 + 1, QChar(0x7532)) + QString::number(r);
}

// Qt Test runs each private slot as a test, and one named with _data first fills the table of rows
// for its namesake. A column's name and type there must match the QFETCH that reads it. Tests that
// write files use their own temporary directory, so none depends on another having run.
class TestWorkbook : public QObject {
    Q_OBJECT
private slots:
    void numberText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 30.0 << "30";
        QTest::newRow("phone") << 13800138000.0 << "13800138000";
        QTest::newRow("half") << 12.5 << "12.5";
        QTest::newRow("negative") << -0.25 << "-0.25";
        QTest::newRow("zero") << 0.0 << "0";
        // Negative zero equals zero but carries a sign, which must not reach the text.
        QTest::newRow("negzero") << -0.0 << "0";
        // Sixteen digits without an exponent: a plain "%.15g" would give 1e+15 here, and 1.5e-05
        // for the "small" row.
        QTest::newRow("big") << 1e15 << "1000000000000000";
        QTest::newRow("tenth") << 0.1 << "0.1";
        // The sum is stored as 0.30000000000000004, so the text must be rounded to fewer digits
        // than a double needs to be read back exactly.
        QTest::newRow("sum") << 0.1 + 0.2 << "0.3";
        QTest::newRow("small") << 0.000015 << "0.000015";
    }
    void numberText() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(NumberText(value), text);
    }

    void sameContent_data() {
        QTest::addColumn<QString>("file");
        QTest::newRow("xls") << "basic.xls";
        QTest::newRow("xlsx") << "basic.xlsx";
        QTest::newRow("xls1904") << "date1904.xls";
        QTest::newRow("xlsx1904") << "date1904.xlsx";
    }
    // One list of expectations serves all four files, which is what shows that the formats and
    // both date systems read alike. A change to one fixture has to be made in the others too.
    void sameContent() {
        QFETCH(QString, file);
        ReadError e;
        QString msg;
        auto book = Workbook::Open(Fixture(file), &e, &msg);
        QVERIFY2(book, qPrintable(msg));
        QCOMPARE(int(e), int(ReadError::None));
        QCOMPARE(book->SheetCount(), 2);
        QCOMPARE(book->SheetName(0), QStringLiteral("数据"));
        QCOMPARE(book->SheetName(1), QStringLiteral("第二页"));
        // Rows are counted from zero, so 5 means six rows.
        QCOMPARE(book->LastRow(0), 5);
        QCOMPARE(book->LastRow(1), 1);
        // The arguments are sheet, column, row, all from zero: (0, 1, 2) is cell B3 of the first
        // sheet.
        QCOMPARE(book->Text(0, 0, 0), QStringLiteral("A1000215"));
        QCOMPARE(book->Text(0, 1, 2), QStringLiteral("甲商品"));
        QCOMPARE(book->Text(0, 2, 2), QStringLiteral("30"));
        QCOMPARE(book->Text(0, 3, 2), QStringLiteral("13800138000"));
        QCOMPARE(book->Text(0, 4, 2), QStringLiteral("12.5"));
        QCOMPARE(book->Text(0, 5, 2), QStringLiteral("-0.25"));
        QCOMPARE(book->Text(0, 6, 2), QStringLiteral("2024-03-05"));
        QCOMPARE(book->Date(0, 6, 2), std::optional<QDate>(QDate(2024, 3, 5)));
        QCOMPARE(book->Text(0, 7, 2), QStringLiteral("个，箱"));
        // A stored zero reads as "0", unlike a missing cell, which reads as an empty text.
        QCOMPARE(book->Text(0, 2, 3), QStringLiteral("0"));
        QCOMPARE(book->Text(0, 3, 3), QStringLiteral("1000000000000000"));
        QCOMPARE(book->Text(0, 4, 3), QStringLiteral("0.1"));
        QCOMPARE(book->Text(0, 5, 3), QStringLiteral("123456.789"));
        QCOMPARE(book->Text(0, 2, 5), QStringLiteral("末行"));
        QCOMPARE(book->Text(1, 1, 1), QStringLiteral("7"));
        // Outside the used range and non-date cells.
        QCOMPARE(book->Text(0, 40, 2), QString());
        QCOMPARE(book->Text(0, 0, 900), QString());
        QCOMPARE(book->Text(5, 0, 0), QString());
        QVERIFY(!book->Date(0, 1, 2).has_value());
        QVERIFY(!book->Date(0, 2, 2).has_value()); // a plain number is not a date
        // This cell is checked in the two basic files only.
        if (!file.startsWith(QLatin1String("date1904")))
            QCOMPARE(book->Text(0, 1, 4), QStringLiteral("红色")); // rich text, phonetic left out
    }

    // Fills the sheet in memory, with no file. Storage is rows[row][column], while Date takes the
    // column before the row.
    void textDates() {
        Workbook book;
        book.sheets_.resize(1);
        book.sheets_[0].rows.resize(1);
        // The reference holds because neither sheets_ nor rows is resized after this.
        auto& row = book.sheets_[0].rows[0];
        row.resize(3);
        row[0].kind = CellKind::Text;
        row[0].text = QStringLiteral("2013/5/6");
        row[1].kind = CellKind::Text;
        row[1].text = QStringLiteral("明天");
        row[2].kind = CellKind::Date;
        // Day 1 is 1900-01-01, so 59 is February 28. Day 60 is the February 29 that 1900 never
        // had, which makes 61 March 1; counting real days from day 1 would give March 2.
        row[2].number = 61; // 1900-03-01, just past the phantom leap day
        QCOMPARE(book.Date(0, 0, 0), std::optional<QDate>(QDate(2013, 5, 6)));
        QVERIFY(!book.Date(0, 1, 0).has_value());
        QCOMPARE(book.Date(0, 2, 0), std::optional<QDate>(QDate(1900, 3, 1)));
    }

    // The format comes from the content: each file read under the other extension and none.
    void renamedExtension_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("asName");
        QTest::newRow("xls as xlsx") << "basic.xls"
                                     << "named.xlsx";
        QTest::newRow("xlsx as xls") << "basic.xlsx"
                                     << "named.xls";
        QTest::newRow("no extension") << "basic.xlsx"
                                      << "named";
    }
    void renamedExtension() {
        QFETCH(QString, file);
        QFETCH(QString, asName);
        QTemporaryDir dir;
        const QString target = dir.filePath(asName);
        QVERIFY(QFile::copy(Fixture(file), target));
        auto book = Workbook::Open(target);
        QVERIFY(book);
        QCOMPARE(book->Text(0, 3, 2), QStringLiteral("13800138000"));
    }

    void refused_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("cut"); // bytes kept from the start; -1 keeps all
        QTest::addColumn<ReadError>("error");
        QTest::newRow("missing") << "nothing-here.xls" << -1 << ReadError::NotFound;
        QTest::newRow("xls encrypted") << "encrypted.xls" << -1 << ReadError::Encrypted;
        // Spreadsheet programs store a password-protected .xlsx in a compound file, the container
        // of .xls, and not in a zip. The reader must still name the encryption rather than call
        // the file damaged.
        QTest::newRow("xlsx encrypted") << "encrypted.xlsx" << -1 << ReadError::Encrypted;
        QTest::newRow("zip bomb") << "bomb.xlsx" << -1 << ReadError::TooLarge;
        QTest::newRow("million rows") << "million-rows.xlsx" << -1 << ReadError::TooLarge;
        QTest::newRow("10 MB cell") << "huge-cell.xlsx" << -1 << ReadError::TooLarge;
        QTest::newRow("xls truncated") << "basic.xls" << 3000 << ReadError::Damaged;
        QTest::newRow("xlsx truncated") << "basic.xlsx" << 1500 << ReadError::Damaged;
        // Eight bytes are enough for the file to be taken for an .xls, so the error is Damaged and
        // not the NotWorkbook that plain text gets.
        QTest::newRow("header only") << "basic.xls" << 8 << ReadError::Damaged;
    }
    void refused() {
        QFETCH(QString, file);
        QFETCH(int, cut);
        QFETCH(ReadError, error);
        // Declared outside the block below so that the cut copy still exists when Open reads it.
        QTemporaryDir dir;
        QString path = Fixture(file);
        // With -1 the fixture is opened where it is. The "missing" row needs this, since opening
        // its file here would fail the test.
        if (cut >= 0) {
            QFile in(path);
            QVERIFY(in.open(QIODevice::ReadOnly));
            path = dir.filePath(QStringLiteral("cut"));
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // Both files close at the end of this block, which writes out the buffered bytes
            // before Open looks at them.
            out.write(in.read(cut));
        }
        ReadError e = ReadError::None;
        QString msg;
        auto book = Workbook::Open(path, &e, &msg);
        QVERIFY(!book);
        QCOMPARE(int(e), int(error));
        QCOMPARE(msg, ReadErrorText(error));
        // Without this, an error that has no text would pass the comparison above with two empty
        // strings.
        QVERIFY(!msg.isEmpty());
    }

    // A sheet part far larger than any read buffer, with shared or inline strings, one cell of
    // 20,000 characters and numbers: every cell comes back whole, and the size limits stop
    // such a part part-way.
    void streamedAcrossChunks_data() {
        QTest::addColumn<bool>("sharedStrings");
        QTest::newRow("shared strings") << true;
        QTest::newRow("inline strings") << false;
    }
    void streamedAcrossChunks() {
        QFETCH(bool, sharedStrings);
        const int rows = 3000;
        // Three bytes a character make this one cell 60,000 bytes of UTF-8.
        const QString big = QString(20000, QChar(0x4E59));
        QByteArray sheet, shared;
        for (int r = 0; r < rows; ++r) {
            const QString text = r == 1500 ? big : StreamText(r);
            const QByteArray row = QByteArray::number(r + 1);
            sheet += "<row r=\"" + row + "\">";
            if (sharedStrings) {
                // The cell holds an index into the shared strings. Each row appends exactly one
                // entry, so row r's text is entry r.
                sheet += "<c r=\"A" + row + "\" t=\"s\"><v>" + QByteArray::number(r) + "</v></c>";
                shared += "<si><t>" + text.toUtf8() + "</t></si>";
            } else {
                sheet += "<c r=\"A" + row + "\" t=\"inlineStr\"><is><t>" + text.toUtf8() +
                         "</t></is></c>";
            }
            // QByteArray::number keeps six significant digits. The largest value, 2999 * 1.25 =
            // 3748.75, just fits; from row index 8001 on, values such as 10001.25 would be rounded
            // and column B would no longer match.
            sheet += "<c r=\"B" + row + "\"><v>" + QByteArray::number(r * 1.25) + "</v></c></row>";
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("stream.xlsx"));
        QVERIFY(WriteZip(path, BookParts(sheet, shared)));
        QVERIFY(QFileInfo(path).size() < sheet.size() / 4); // really deflated

        ReadError e;
        QString msg;
        auto book = Workbook::Open(path, &e, &msg);
        QVERIFY2(book, qPrintable(msg));
        QCOMPARE(book->LastRow(0), rows - 1);
        for (int r = 0; r < rows; ++r) {
            const QString want = r == 1500 ? big : StreamText(r);
            if (book->Text(0, 0, r) != want)
                QFAIL(qPrintable(QStringLiteral("row %1 column A").arg(r + 1)));
            if (book->Text(0, 1, r) != NumberText(r * 1.25))
                QFAIL(qPrintable(QStringLiteral("row %1 column B").arg(r + 1)));
        }
        // Row index 7 holds 7 * 1.25 = 8.75. CellAt gives the stored number itself, where Text
        // gives its written form, and null for column C, which has no cells.
        const Cell* c = book->CellAt(0, 1, 7);
        QVERIFY(c);
        QCOMPARE(int(c->kind), int(CellKind::Number));
        QCOMPARE(c->number, 8.75);
        QVERIFY(!book->CellAt(0, 2, 7));

        Limits part;
        // Half the sheet's row data cannot hold the sheet, so reading has to stop inside a part.
        part.maxPartBytes = sheet.size() / 2;
        QVERIFY(!Workbook::Open(path, &e, nullptr, {}, part));
        QCOMPARE(int(e), int(ReadError::TooLarge));
        Limits all;
        // This bounds all parts together. With shared strings the limit falls half of them short.
        // With inline strings shared is empty, so the limit equals the row data, and the XML
        // around it and the small parts exceed it.
        all.maxUnpackedBytes = sheet.size() + shared.size() / 2;
        QVERIFY(!Workbook::Open(path, &e, nullptr, {}, all));
        QCOMPARE(int(e), int(ReadError::TooLarge));
    }

    // Rows and cells out of order are placed by their references; of two cells for one place
    // the later counts, and a later empty one leaves the earlier.
    void cellsOutOfOrder() {
        // Row 3 comes before row 1 and then again, with B3 ahead of A3. B3 gets 乙 and then 丙,
        // which stays; A3 gets 3 and then an empty text, so 3 stays.
        const QByteArray sheet =
            R"(<row r="3"><c r="B3" t="inlineStr"><is><t>乙</t></is></c><c r="A3"><v>3</v></c></row>)"
            R"(<row r="1"><c r="A1" t="inlineStr"><is><t>甲</t></is></c></row>)"
            R"(<row r="3"><c r="B3" t="inlineStr"><is><t>丙</t></is></c><c r="A3" t="inlineStr"><is><t></t></is></c></row>)";
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("order.xlsx"));
        QVERIFY(WriteZip(path, BookParts(sheet)));
        auto book = Workbook::Open(path);
        QVERIFY(book);
        QCOMPARE(book->LastRow(0), 2);
        QCOMPARE(book->Text(0, 0, 0), QStringLiteral("甲"));
        QCOMPARE(book->Text(0, 0, 2), QStringLiteral("3"));
        QCOMPARE(book->Text(0, 1, 2), QStringLiteral("丙"));
        // Row 2 is not in the sheet at all, and reads as empty between its neighbours.
        QCOMPARE(book->Text(0, 0, 1), QString());
    }

    // A cell merged over a block of rows reads the same on every row of the block (in its first
    // column); a block over columns only fills nothing beside it.
    void mergedBlocks() {
        // The last piece closes sheetData to place mergeCells after it, then opens an empty one
        // for the closing tag that BookParts adds. In the block B2:B4, B3 is present but empty and
        // B4 is absent, so both ways of having no text are covered.
        const QByteArray sheet =
            R"(<row r="2"><c r="A2" t="inlineStr"><is><t>甲</t></is></c><c r="B2" t="inlineStr"><is><t>饮料</t></is></c><c r="C2" t="inlineStr"><is><t>标题</t></is></c></row>)"
            R"(<row r="3"><c r="A3" t="inlineStr"><is><t>乙</t></is></c><c r="B3" t="inlineStr"><is><t></t></is></c></row>)"
            R"(<row r="4"><c r="A4" t="inlineStr"><is><t>丙</t></is></c></row>)"
            R"(<row r="5"><c r="A5" t="inlineStr"><is><t>丁</t></is></c></row>)"
            R"(</sheetData><mergeCells count="2"><mergeCell ref="B2:B4"/><mergeCell ref="C2:D2"/></mergeCells><sheetData>)";
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("merged.xlsx"));
        QVERIFY(WriteZip(path, BookParts(sheet)));
        auto book = Workbook::Open(path);
        QVERIFY(book);
        for (int row = 1; row <= 3; ++row)
            QCOMPARE(book->Text(0, 1, row), QStringLiteral("饮料"));
        // B5 lies just below the block and must stay empty; D2, checked next, is the covered
        // column of C2:D2.
        QCOMPARE(book->Text(0, 1, 4), QString());
        QCOMPARE(book->Text(0, 3, 1), QString());
        QCOMPARE(book->Text(0, 0, 2), QStringLiteral("乙"));
    }

    void optionalPartsMissing() {
        auto book = Workbook::Open(Fixture(QStringLiteral("no-shared.xlsx")));
        QVERIFY(book);
        QCOMPARE(book->Text(0, 0, 0), QStringLiteral("A1000215"));
        QCOMPARE(book->Text(0, 1, 1), QStringLiteral("42"));
    }

    void notAWorkbook() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("text.xls"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("name,price\nx,1\n");
        // Closing writes the buffered text out, so that Open does not see an empty file.
        f.close();
        ReadError e;
        QVERIFY(!Workbook::Open(path, &e));
        QCOMPARE(int(e), int(ReadError::NotWorkbook));
    }

    void workerProgressAndCancel() {
        QList<int> seen;
        ReadError e;
        QString msg;
        // The callback fills a local list that is read without a lock as soon as ReadWaiting
        // returns, so no progress call may come after that.
        auto book = WorkbookTask::ReadWaiting(Fixture(QStringLiteral("basic.xlsx")), &e, &msg,
                                              [&](int p) { seen << p; });
        QVERIFY(book);
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.last(), 100);

        // Cancelled before the worker gets far: no book, a cancel error.
        std::atomic_bool cancel{true};
        book =
            WorkbookTask::ReadWaiting(Fixture(QStringLiteral("bomb.xlsx")), &e, &msg, {}, &cancel);
        QVERIFY(!book);
        // Both errors are accepted because the file also breaks a size limit, and either check may
        // come first.
        QVERIFY(e == ReadError::Cancelled || e == ReadError::TooLarge);

        ReadControl control;
        control.cancel = &cancel;
        // The same flag given straight to Open, without the worker. This file reads well
        // otherwise, so only Cancelled will do. The control holds just a pointer, so the flag must
        // outlive the call.
        QVERIFY(!Workbook::Open(Fixture(QStringLiteral("basic.xls")), &e, nullptr, control));
        QCOMPARE(int(e), int(ReadError::Cancelled));
    }
};

// Supplies main(). The moc file is included below because the Q_OBJECT class is defined in this
// source file and not in a header.
QTEST_MAIN(TestWorkbook)
#include "tst_workbook.moc"
