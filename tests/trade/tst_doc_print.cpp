// Saved documents printed through the templates the service serves, into a PDF that is read
// back: every line's texts, the sum row, the money of the head and the number once.
#include "StockScreenFixture.h"
#include "common/PdfText.h"
#include "workspace/TFPreview.h"

#include <QPrinter>

using trade::TFFStrgUp;
using trade::TFFStrgWn;

// Drives a stock screen from entry to paper: SaveAndPrint fills in and saves a document, fetches a
// template and prints it, and CheckPrinted compares the text read back with the cells still on the
// screen. The service and the PDF path are shared by the tests, so initTestCase must start the one
// and set the other, and put a handler in place of the print dialog, before anything prints.
class TestDocPrint : public QObject {
    Q_OBJECT
    StockDay day_;
    // One path for every print; the print handler reads it when a print starts.
    QString pdf_;

    // The text of every printed page, one string.
    QString Printed() {
        // A missing or unreadable file loads as null and gives an empty text, which CheckPrinted
        // reports as "nothing printed".
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf_);
        if (!doc)
            return {};
        QString all;
        for (int i = 0; i < doc->numPages(); ++i)
            all += PdfPageText(*doc, i) + QLatin1Char('\n');
        return all;
    }

    // A commodity by its pinyin initials, then quantity and price as the text put into the cells.
    struct Line {
        const char* py;
        const char* qty;
        const char* price;
    };

    // A saved document of three lines on the screen, printed through its fetched template.
    QString SaveAndPrint(trade::TFFStockEntry* s, const char* partner, int templateLink) {
        // The check macros return without a value, which does not compile in a function returning
        // QString, so each sits in a lambda. A failure is recorded and only the lambda is left.
        [&] { QTRY_VERIFY_WITH_TIMEOUT(!s->AEDT_DH->text().isEmpty(), 10000); }();
        [&] { QVERIFY(day_.partner(s, QString::fromLatin1(partner))); }();
        // The amounts are 10 × 5 = 50, 2 × 12.5 = 25 and 3 × 8 = 24, the 99 that CheckPrinted
        // looks for.
        const Line lines[] = {{"LSSP", "10", "5"}, {"LYLXYY", "2", "12.5"}, {"WWXB", "3", "8"}};
        // Document lines count from 1, as they do in CheckPrinted.
        int row = 1;
        for (const Line& l : lines) {
            [&] {
                QVERIFY(day_.line(s, row, QString::fromLatin1(l.py), QString::fromLatin1(l.qty),
                                  QString::fromLatin1(l.price)));
            }();
            ++row;
        }
        s->AEDT_Paym->setText(QStringLiteral("20"));
        if (s->ACB_JSFS->count() > 0 && s->ACB_JSFS->currentIndex() < 0)
            s->ACB_JSFS->setCurrentIndex(0); // money paid needs its account
        s->SumRowJe();
        [&] { QVERIFY2(s->SaveData(0), qPrintable(day_.messages.join('|'))); }();
        [&] { QVERIFY(s->DownloadTemplate(templateLink)); }();
        // Removes the pages of an earlier print, so a print that writes nothing cannot pass on old
        // text.
        QFile::remove(pdf_);
        s->Print(false);
        return Printed();
    }

    // Needs the screen still open with the saved lines, because the expected texts are taken from
    // its cells. The label of the amount due is passed in since it differs between stock-in and
    // stock-out.
    void CheckPrinted(trade::TFFStockEntry* s, const QString& text, const QString& due) {
        QVERIFY2(!text.isEmpty(), "nothing printed");
        for (int r = 1; r <= 3; ++r) {
            const QString name = s->GetCells(QStringLiteral("商品名称"), r);
            // Any text contains the empty string, so an empty name would make the next check pass
            // for nothing.
            QVERIFY(!name.isEmpty());
            QVERIFY2(text.contains(name), qPrintable(name + " not in:\n" + text));
            for (const char* f : {"数量", "单价", "金额", "单位", "仓库"}) {
                const QString cell = s->GetCells(QString::fromUtf8(f), r);
                QVERIFY2(text.contains(cell), qPrintable(QString::fromUtf8(f) + " " + cell));
            }
        }
        // 50 + 25 + 24
        QVERIFY2(text.contains(QStringLiteral("合计")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("99")), qPrintable(text));
        // The PDF's text reads full-width colons as plain ones.
        QVERIFY2(text.contains(due + ":" + s->AEDT_YF->text() + QStringLiteral("元")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("本次付款:20元")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("余款:")), qPrintable(text));
        // Counted over all pages together, so a number repeated on a second page fails too.
        QCOMPARE(text.count(s->AEDT_DH->text()), 1);
    }

private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("tst_doc_print"));
        QVERIFY2(day_.start(), qPrintable(day_.fx.service.error()));
        {
            // The main account may print every template.
            Json session = core::SessionHost().UserData();
            session["S"]["US_IsMain"] = "1";
            core::SessionHost().SetUserData(session);
        }
        pdf_ = day_.fx.programDir.filePath(QStringLiteral("printed.pdf"));
        // Stands in for the dialog: it directs the printer to the PDF, and true means the user
        // accepted.
        workspace::TFPreview::SetPrintDialogHandler([this](QWidget*, QPrinter* printer) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf_);
            return true;
        });
    }
    void cleanupTestCase() {
        // The handler captures this object, so it is taken out before the object goes away.
        workspace::TFPreview::SetPrintDialogHandler({});
        day_.stop();
    }
    void init() { day_.reset(); }

    void stockInThroughServedTemplate() {
        auto* up = day_.open<TFFStrgUp>();
        const QString text = SaveAndPrint(up, "HZYPPFGS", 1);
        CheckPrinted(up, text, QStringLiteral("应付货款"));
        QVERIFY(text.contains(QStringLiteral("进货入库")));
        // With QUILLO_SHOT_DIR set, the printed page is kept as a picture.
        if (const QString dir = qEnvironmentVariable("QUILLO_SHOT_DIR"); !dir.isEmpty()) {
            std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf_);
            QVERIFY(doc);
            doc->setRenderHint(Poppler::Document::Antialiasing);
            doc->setRenderHint(Poppler::Document::TextAntialiasing);
            // Only the first page is kept, drawn at 110 dpi.
            QVERIFY(doc->page(0)->renderToImage(110, 110).save(dir + "/stock-in-printed.png"));
        }
    }

    // Each row saves a new document and prints it through a different template of the same screen.
    void stockOutThroughServedTemplate_data() {
        QTest::addColumn<int>("link");
        QTest::newRow("条码版") << 1;
        QTest::newRow("普通版") << 2;
    }
    void stockOutThroughServedTemplate() {
        QFETCH(int, link);
        auto* wn = day_.open<TFFStrgWn>();
        const QString text = SaveAndPrint(wn, "ZJBLD", link);
        CheckPrinted(wn, text, QStringLiteral("应收货款"));
    }
};

QTEST_MAIN(TestDocPrint)
#include "tst_doc_print.moc"
