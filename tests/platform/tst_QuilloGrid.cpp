/*
 * Checks the grid through its own calls and through the Qt view and model beneath it. Grid rows
 * count the heading and footer and keep their numbers when rows are hidden, while the model holds
 * only the visible data rows, so with one heading row and nothing hidden, grid row 1 is model row
 * 0. Grid calls take column before row, but the anchor signal and the hint callback give row
 * before column. Tests that need real geometry or clicks show the grid and wait for its window
 * first.
 */
#include <platform/QuilloGrid.h>

#include <QSignalSpy>
#include <QTest>

using platform::QuilloGrid;

class TestQuilloGrid : public QObject {
    Q_OBJECT

    // A point of the cell over which AnchorAt reports href (scanned across the cell).
    static QPoint FindAnchor(QuilloGrid& g, int col, int row, const QString& href) {
        // Walks the middle line of the cell pixel by pixel and returns the first hit, relative to
        // the cell's top left corner. (-1, -1) means not found, so callers check x before they
        // click.
        const QRect r = g.CellRect(col, row);
        for (int x = 0; x < r.width(); ++x)
            if (g.AnchorAt(col, row, QPoint(x, r.height() / 2)) == href)
                return QPoint(x, r.height() / 2);
        return QPoint(-1, -1);
    }

private slots:
    void rowsAreNumberedWithHeadingAndFooter() {
        QuilloGrid g;
        g.SetColCount(3);
        g.SetFixedRows(2);
        g.SetFloatingFooterVisible(true);
        // The count includes everything: 10 rows are headings 0 and 1, data 2 to 8 and the footer
        // 9.
        g.SetRowCount(10);
        QCOMPARE(g.RowCount(), 10);
        QCOMPARE(g.FirstDataRow(), 2);
        QCOMPARE(g.LastDataRow(), 8);
        QCOMPARE(g.FooterRow(), 9);
        g.SetCell(1, 0, "top");
        g.SetCell(1, 2, "first");
        g.SetCell(1, 9, "sum");
        QCOMPARE(g.Cell(1, 0), QString("top"));
        QCOMPARE(g.Cell(1, 2), QString("first"));
        QCOMPARE(g.Cell(1, 9), QString("sum"));
        // The view's model leaves out the headings and the footer: 10 - 2 - 1 = 7.
        QCOMPARE(g.View()->model()->rowCount(), 7);
        // Out of range reads are empty and writes are ignored.
        g.SetCell(5, 3, "x");
        g.SetCell(1, 10, "x");
        QCOMPARE(g.Cell(5, 3), QString());
        QCOMPARE(g.Cell(1, 10), QString());
    }

    void hiddenRowsKeepRealNumbers() {
        QuilloGrid g;
        g.SetColCount(1);
        g.SetRowCount(1 + 100);
        for (int r = 1; r <= 100; ++r)
            g.SetCell(0, r, QString::number(r));
        g.SetRowsHidden(1, 50, true);
        // The heading is counted as well: 101 rows less the 50 hidden ones leave 51.
        QCOMPARE(g.VisibleRowCount(), 51);
        // Visible row 0 is the heading, so visible row 1 is the first data row not hidden, which
        // is 51; the model's first row shows the same one.
        QCOMPARE(g.RealRowOfVisible(1), 51);
        QCOMPARE(g.View()->model()->index(0, 0).data().toString(), QString("51"));
        QVERIFY(g.IsRowHidden(50));
        QVERIFY(!g.IsRowHidden(51));
        // The current row is given and returned as a real number. Row 60 sits at model row 9 while
        // 50 rows are hidden and at 59 afterwards, yet CurrentRow() must stay 60.
        g.SetCurrentRow(60);
        QCOMPARE(g.CurrentRow(), 60);
        g.UnhideAllRows();
        QCOMPARE(g.VisibleRowCount(), 101);
        QCOMPARE(g.CurrentRow(), 60);
    }

    void columnsWidthsAndHiding() {
        QuilloGrid g;
        g.SetColCount(3);
        g.SetRowCount(3);
        g.SetColWidth(1, 150);
        g.SetColHidden(1, true);
        QVERIFY(g.IsColHidden(1));
        QVERIFY(g.View()->isColumnHidden(1));
        // The width survives hiding and comes back with the column.
        QCOMPARE(g.ColWidth(1), 150);
        g.UnhideAllColumns();
        QVERIFY(!g.View()->isColumnHidden(1));
        // A hidden header section has size 0 in Qt, so 150 here means the width was put back on
        // the header and not merely remembered by the grid.
        QCOMPARE(g.Heading()->sectionSize(1), 150);
    }

    void cellsByFieldName() {
        QuilloGrid g;
        g.SetColCount(3);
        g.SetRowCount(3);
        g.SetFieldNames({"O_ID", "c_Name", "oe_SL"});
        // Field names match in any case: "C_NAME" and "c_name" both find "c_Name" in column 1.
        g.SetCellByField("C_NAME", 1, "茶叶");
        QCOMPARE(g.Cell(1, 1), QString("茶叶"));
        QCOMPARE(g.CellByField("c_name", 1), QString("茶叶"));
        QCOMPARE(g.FieldCol("nothing"), -1);
        // An unknown field resolves to -1; a write through it does nothing and a read gives an
        // empty string.
        g.SetCellByField("nothing", 1, "x");
        QCOMPARE(g.CellByField("nothing", 1), QString());
    }

    void anchorClickReportsRowColumnAndHref() {
        QuilloGrid g;
        g.resize(600, 300);
        g.SetColCount(3);
        g.SetRowCount(4);
        // Wide enough for both links, since FindAnchor can only find what is laid out within the
        // cell.
        g.SetColWidth(2, 220);
        g.SetCell(2, 2, "<A href=\"edt\">编辑</A>&nbsp;&nbsp;&nbsp;&nbsp;<A href=\"del\">删除</A>");
        g.SetCell(1, 2, "plain");
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const QPoint edt = FindAnchor(g, 2, 2, "edt");
        const QPoint del = FindAnchor(g, 2, 2, "del");
        QVERIFY(edt.x() >= 0);
        QVERIFY(del.x() > edt.x());
        QSignalSpy spy(&g, &QuilloGrid::anchorClicked);
        const QRect r = g.CellRect(2, 2);
        // CellRect is in the grid's coordinates, while the mouse event needs those of the
        // viewport, so the point is mapped before the click.
        const QPoint inViewport = g.View()->viewport()->mapFrom(&g, r.topLeft() + del);
        QTest::mouseClick(g.View()->viewport(), Qt::LeftButton, {}, inViewport);
        QCOMPARE(spy.count(), 1);
        // The arguments are row, column and href, the first two in the opposite order to
        // CellRect(col, row).
        QCOMPARE(spy[0][0].toInt(), 2);
        QCOMPARE(spy[0][1].toInt(), 2);
        QCOMPARE(spy[0][2].toString(), QString("del"));
        // Plain text and the blank part of a cell report nothing.
        const QRect plain = g.CellRect(1, 2);
        QTest::mouseClick(g.View()->viewport(), Qt::LeftButton, {},
                          g.View()->viewport()->mapFrom(&g, plain.center()));
        // Still the one click from before: the plain cell added none.
        QCOMPARE(spy.count(), 1);
    }

    // Anchors are found over link pictures too, and the screen's hint text names the link.
    void anchorHintsOverPictures() {
        QPixmap pic(16, 16);
        pic.fill(Qt::red);
        // Registered on the class under a name, not on one grid; the image in the cell refers to
        // it by that name through its src.
        QuilloGrid::RegisterPicture("edt", pic);
        QuilloGrid g;
        g.resize(500, 200);
        g.SetColCount(3);
        g.SetRowCount(3);
        g.SetColWidth(1, 160);
        g.SetCell(1, 1,
                  "<P align=\"center\"><A href=\"edt\"><IMG src=\"edt\"></A>&nbsp;&nbsp;"
                  "<A href=\"zz\"><FONT color=\"#FF0000\"><B>作废</B></FONT></A></P>");
        g.SetHint(1, 1, "单元格说明");
        QStringList asked;
        // The callback receives real row, column and href; an empty answer means the link has no
        // hint, as "zz" shows below.
        g.SetAnchorHint([&](int row, int col, const QString& href) {
            asked << QString("%1,%2,%3").arg(row).arg(col).arg(href);
            return href == "edt" ? QString("编辑修改当前行") : QString();
        });
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const QPoint edt = FindAnchor(g, 1, 1, "edt");
        const QPoint zz = FindAnchor(g, 1, 1, "zz");
        QVERIFY(edt.x() >= 0);
        QVERIFY(zz.x() > edt.x());
        QCOMPARE(g.AnchorHintAt(1, 1, edt), QString("编辑修改当前行"));
        QVERIFY(g.AnchorHintAt(1, 1, zz).isEmpty());
        QCOMPARE(asked.first(), QString("1,1,edt"));
        // Away from the links the cell's own hint stays.
        QCOMPARE(g.View()->model()->index(0, 1).data(Qt::ToolTipRole).toString(),
                 QString("单元格说明"));
    }

    void anchorAfterHiddenRowsReportsRealRow() {
        QuilloGrid g;
        g.resize(400, 300);
        g.SetColCount(2);
        g.SetRowCount(1 + 60);
        for (int r = 1; r <= 60; ++r)
            g.SetCell(1, r, QString("<A href=\"P:%1\">go</A>").arg(r));
        // Puts row 51 on the first line of the body, where a row number taken from the screen
        // would be 1; both the signal and CellRect must use 51.
        g.SetRowsHidden(1, 50, true);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        const QPoint p = FindAnchor(g, 1, 51, "P:51");
        QVERIFY(p.x() >= 0);
        QSignalSpy spy(&g, &QuilloGrid::anchorClicked);
        QTest::mouseClick(g.View()->viewport(), Qt::LeftButton, {},
                          g.View()->viewport()->mapFrom(&g, g.CellRect(1, 51).topLeft() + p));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy[0][0].toInt(), 51);
    }

    void hintsChecksColoursAndMerges() {
        QuilloGrid g;
        g.SetColCount(4);
        g.SetRowCount(3);
        g.SetHint(1, 1, "说明");
        QCOMPARE(g.View()->model()->index(0, 1).data(Qt::ToolTipRole).toString(), QString("说明"));
        g.RemoveAllHints();
        // Removed hints give an invalid value, not an empty string.
        QVERIFY(!g.View()->model()->index(0, 1).data(Qt::ToolTipRole).isValid());

        g.AddCheckBox(0, 2, true);
        QVERIFY(g.HasCheckBox(0, 2));
        QVERIFY(g.CheckBoxState(0, 2));
        QSignalSpy spy(&g, &QuilloGrid::checkBoxClicked);
        // Sets the state through the model, as a click in the view does. Grid row 2 is model row
        // 1, and the change must both reach the grid and raise the signal once.
        g.View()->model()->setData(g.View()->model()->index(1, 0), Qt::Unchecked,
                                   Qt::CheckStateRole);
        QVERIFY(!g.CheckBoxState(0, 2));
        QCOMPARE(spy.count(), 1);

        g.SetRowColor(1, QColor(Qt::yellow));
        QCOMPARE(g.View()->model()->index(0, 3).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(Qt::yellow));

        // Column, row, then the number of columns and rows covered. Cell (2, 1) counts as merged
        // although the merge starts at (1, 1).
        g.MergeCells(1, 1, 2, 1);
        QVERIFY(g.IsMergedCell(2, 1));
        QCOMPARE(g.View()->columnSpan(0, 1), 2);
        g.MergeCells(0, 0, 2, 1); // a heading merge stays out of the body
        QVERIFY(g.IsMergedCell(1, 0));
        g.SplitAllCells();
        QVERIFY(!g.IsMergedCell(2, 1));
        QCOMPARE(g.View()->columnSpan(0, 1), 1);
    }

    // What belongs to a row moves with it when rows above it come or go.
    void rowStateFollowsInsertAndRemove() {
        QuilloGrid g;
        g.SetColCount(3);
        g.SetFloatingFooterVisible(true);
        // Heading 0, data rows 1 to 4, footer 5.
        g.SetRowCount(1 + 4 + 1);
        g.SetHint(2, 3, "第三行");
        g.AddCheckBox(1, 4, true);
        g.SetRowColor(4, QColor(Qt::yellow));
        g.SetCell(2, 5, "合计");
        g.RemoveRows(2, 1); // row 2 goes: rows 3 and 4 become 2 and 3
        QCOMPARE(g.Hint(2, 2), QString("第三行"));
        QVERIFY(g.Hint(2, 3).isEmpty());
        QVERIFY(g.HasCheckBox(1, 3) && g.CheckBoxState(1, 3));
        // With one row gone, row 4 is now the footer. The box moved from 4 to 3 and must not stay
        // behind under its old number.
        QVERIFY(!g.HasCheckBox(1, 4)); // the footer row has none
        // Model row 2 is grid row 3, where the colour set on row 4 has moved.
        QCOMPARE(g.View()->model()->index(2, 0).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(Qt::yellow));
        QCOMPARE(g.Cell(2, g.FooterRow()), QString("合计"));
        // The hint goes from 2 to 4 and the box from 3 to 5, so removing row 5 next takes away the
        // only box in the grid.
        g.InsertRows(1, 2); // two rows on top: 2 and 3 become 4 and 5
        QCOMPARE(g.Hint(2, 4), QString("第三行"));
        QVERIFY(g.HasCheckBox(1, 5));
        QVERIFY(!g.HasCheckBox(1, 3));
        // A removed row takes its own state with it.
        g.RemoveRows(5, 1);
        for (int r = 0; r < g.RowCount(); ++r)
            QVERIFY(!g.HasCheckBox(1, r));
    }

    void editableCells() {
        QuilloGrid g;
        g.SetColCount(3);
        g.SetFloatingFooterVisible(true);
        g.SetRowCount(4);
        // Covers the column's data rows only. The grid has heading 0, data rows 1 and 2, and
        // footer 3, so (2, 0) and (2, 3) stay closed.
        g.SetColEditable(2, true);
        QVERIFY(g.IsCellEditable(2, 1));
        QVERIFY(!g.IsCellEditable(2, 0)); // heading
        QVERIFY(!g.IsCellEditable(2, 3)); // footer
        QVERIFY(!g.IsCellEditable(1, 1));
        // Once a test function is set, it decides alone: (2, 1) was open through its column and is
        // now refused.
        g.SetEditableTest([](int col, int row) { return col == 1 && row == 2; });
        QVERIFY(g.IsCellEditable(1, 2));
        QVERIFY(!g.IsCellEditable(2, 1));
    }
};

// The class with Q_OBJECT lives in a source file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(TestQuilloGrid)
#include "tst_QuilloGrid.moc"
