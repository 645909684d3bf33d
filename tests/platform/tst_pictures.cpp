// The client's own picture set: every name the screens use, matched case-insensitively.
#include "platform/Pictures.h"
#include "platform/QuilloGrid.h"

#include <QFile>
#include <QTest>
#include <QTextDocument>

using namespace platform;

class TestPictures : public QObject {
    Q_OBJECT
private slots:
    void everyNamedPictureExists_data() {
        QTest::addColumn<QString>("name");
        // Some names are Chinese, so the literals are decoded as UTF-8. The raw bytes also serve
        // as the row's label.
        for (const char* n :
             {"add", "del",   "edt",    "cp", "lock", "ulck", "hf",  "clockuser", "k",      "g",
              "t",   "pass",  "cz",     "lk", "kc",   "bz",   "sn",  "dd",        "name",   "zh",
              "sh",  "image", "下箭头", "左", "doc",  "list", "set", "tab",       "dialog", "sx"})
            QTest::newRow(n) << QString::fromUtf8(n);
    }
    void everyNamedPictureExists() {
        QFETCH(QString, name);
        const QImage small = NamedPicture(name).toImage();
        QVERIFY(!small.isNull());
        // Measured in device-independent units, so the check also holds on a scaled screen, where
        // the image has more pixels. 16 is the size when none is given.
        QCOMPARE(NamedPicture(name).deviceIndependentSize(), QSizeF(16, 16));
        // Drawn, not blank: the tile's centre and a corner differ.
        QVERIFY(small.pixelColor(small.width() / 2, small.height() / 2) != small.pixelColor(0, 0));
        QVERIFY(!NamedIcon(name).isNull());
        QCOMPARE(NamedPicture(name, 48).deviceIndependentSize(), QSizeF(48, 48));
    }

    void namesAreCaseInsensitive() {
        QCOMPARE(NamedPicture("ADD").toImage(), NamedPicture("add").toImage());
        QCOMPARE(PicturePath("Ulck"), PicturePath("ulck"));
        // An unknown name gives a null picture, and a name with path parts gives no path even
        // though "add" itself exists.
        QVERIFY(NamedPicture("nope").isNull());
        QVERIFY(PicturePath("../add").isEmpty());
        QVERIFY(PictureNames().contains("add"));
    }

    // The dialog base's container: its names only, and labels can load what it rewrites.
    void containerForLabels() {
        QObject owner;
        // Held under upper-case names but asked for in lower case below.
        PictureContainer pc({"ADD", "DEL", "下箭头", "HF"}, &owner);
        QCOMPARE(pc.objectName(), QString("PC_Base"));
        QVERIFY(!pc.Picture("add").isNull());
        QVERIFY(pc.Picture("edt").isNull()); // not held here
        // Only tags naming a held picture are rewritten, to the lower-case resource path. "edt" is
        // in the full set but not in this container, so its tag stays as written.
        const QString html = pc.Html("<IMG src=\"add\"> x <IMG src=\"edt\">");
        QVERIFY2(html.startsWith("<IMG src=\":/pictures/add.svg\"> x "), qPrintable(html));
        QVERIFY(html.endsWith("<IMG src=\"edt\">"));
        // The rewritten path has to open as an ordinary resource file, since a label loads the
        // picture by that path.
        QVERIFY(QFile::exists(":/pictures/add.svg"));
    }

    // A grid cell finds the set under any case.
    void gridCellsFindTheSet() {
        QuilloGrid grid;
        grid.SetColCount(1);
        grid.SetRowCount(2);
        grid.SetColWidth(0, 80);
        // The link is lower case and the picture name upper case, so the anchor and the drawing
        // are checked separately.
        grid.SetCell(0, 1, "<A href=\"add\"><IMG src=\"ADD\"></A>");
        grid.resize(120, 80);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        const QRect cell = grid.CellRect(0, 1);
        QVERIFY(cell.isValid());
        // Eight pixels from the left falls on the picture, which is 16 wide by default, so the
        // picture itself acts as the link.
        QCOMPARE(grid.AnchorAt(0, 1, QPoint(8, cell.height() / 2)), QString("add"));
        // The green tile of "add" is painted in the cell.
        const QImage shot = grid.grab(cell).toImage();
        bool green = false;
        for (int y = 0; y < shot.height() && !green; ++y)
            for (int x = 0; x < shot.width() && !green; ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The bounds are loose to allow for shades and smoothed edges, yet white fails:
                // its red of 255 is far above 80.
                green = c.green() > 140 && c.red() < 80 && c.blue() < 110;
            }
        QVERIFY(green);
    }
};

QTEST_MAIN(TestPictures)
#include "tst_pictures.moc"
