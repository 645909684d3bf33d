// Data rows handed to the grid in the compact form behave as rows written cell by cell.
#include <platform/QuilloGrid.h>

#include <QTest>

using platform::GridRows;
using platform::QuilloGrid;

// Data row r of a GridRows sits at grid row r + 1, because grid row 0 is the heading: "名称0" is
// added as row 0 and read with Cell(1, 1). Cell arguments run column first, then row. The first
// two tests exercise GridRows alone; the later ones hand Rows() to a new grid from Grid().
class TestGridRows : public QObject {
    Q_OBJECT

    static std::shared_ptr<GridRows> Rows(int count) {
        // Cells go in left to right and a row ends after three of them, so the loop must add
        // exactly three per pass. One cell more or less would shift the cells that follow into the
        // wrong column.
        auto rows = std::make_shared<GridRows>(3);
        for (int r = 0; r < count; ++r) {
            rows->Add(QString::number(r));
            rows->Add(QStringLiteral("名称%1").arg(r));
            rows->Add(QStringLiteral("<A href=\"edt\">编辑</A>"));
        }
        return rows;
    }

    // The grid belongs to the widget passed in, so tests keep a plain pointer and never delete it.
    static QuilloGrid* Grid(QWidget* parent) {
        auto* g = new QuilloGrid(parent);
        g->SetColCount(3);
        g->SetFixedRows(1);
        // The footer takes a grid row of its own after the data: with 1000 data rows the grid
        // counts 1002.
        g->SetFloatingFooterVisible(true);
        g->SetCell(0, 0, "号");
        return g;
    }

private slots:
    // Parts joined in order read as the rows added to one: plain, UTF-8 and column texts,
    // a part whose column text differs from the first's included.
    void appendedParts() {
        // Builds three rows numbered from the given start, one column for each way of adding a
        // cell: UTF-8 bytes, repeated text and plain text.
        auto part = [](int from, const QString& link) {
            GridRows rows(3);
            for (int r = from; r < from + 3; ++r) {
                rows.AddUtf8(QByteArray::number(r));
                rows.AddRepeated(link);
                rows.Add(QStringLiteral("名称%1").arg(r));
            }
            return rows;
        };
        // The expected side is written with Add alone, so a fault in the compact forms cannot hide
        // on both sides of the comparison.
        GridRows whole(3), joined = part(0, "a");
        for (int p = 0; p < 3; ++p)
            for (int r = p * 3; r < p * 3 + 3; ++r) {
                // Rows 3 to 5 carry "b" and the rest "a", matching the parts appended below. The
                // return to "a" in the third part shows that a changed column text does not stick.
                whole.Add(QString::number(r));
                whole.Add(QStringLiteral("%1").arg(p == 1 ? "b" : "a"));
                whole.Add(QStringLiteral("名称%1").arg(r));
            }
        joined.Append(part(3, "b"));
        joined.Append(part(6, "a"));
        QCOMPARE(joined.RowCount(), 9);
        for (int r = 0; r < 9; ++r)
            for (int c = 0; c < 3; ++c)
                QCOMPARE(joined.Text(c, r), whole.Text(c, r));
    }

    // Repeated column texts and UTF-8 cells read back as added, next to plain ones.
    void repeatedAndUtf8Cells() {
        GridRows rows(3);
        for (int r = 0; r < 4; ++r) {
            rows.AddUtf8(QByteArray::number(r));
            // Row 2 breaks the run of equal texts and row 3 returns to the first text, so the
            // column has to remember which text belongs to which row.
            rows.AddRepeated(r == 2 ? QStringLiteral("另")
                                    : QStringLiteral("<A href=\"edt\">编辑</A>"));
            // An empty byte array still fills its cell. If it were skipped, row 2 would start one
            // cell early and the checks on rows 2 and 3 would fail.
            rows.AddUtf8(r == 1 ? QByteArray() : QStringLiteral("名称%1").arg(r).toUtf8());
        }
        QCOMPARE(rows.RowCount(), 4);
        QCOMPARE(rows.Text(1, 0), QStringLiteral("<A href=\"edt\">编辑</A>"));
        QCOMPARE(rows.Text(1, 3), QStringLiteral("<A href=\"edt\">编辑</A>"));
        QCOMPARE(rows.Text(1, 2), QStringLiteral("另"));
        QCOMPARE(rows.Text(2, 0), QStringLiteral("名称0"));
        QCOMPARE(rows.Text(2, 1), QString());
        QCOMPARE(rows.Text(0, 2), QStringLiteral("2"));
        QCOMPARE(rows.Text(2, 3), QStringLiteral("名称3"));
        // Row 4 is one past the last row, 3; reading there gives empty text.
        QCOMPARE(rows.Text(0, 4), QString());
    }

    // A row fitted to its contents gets the default height back when its data is replaced.
    void fittedHeightGoesWithItsData() {
        QWidget w;
        QuilloGrid* g = Grid(&w);
        g->SetFloatingFooterVisible(false);
        // With the footer off, the two rows are the heading and one data row. The view leaves out
        // the heading, so grid row 1 is row 0 of the view.
        g->SetRowCount(2);
        g->FitRowHeight(1);
        w.resize(400, 300);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        g->FitRowHeight(1);
        const int fitted = g->View()->rowHeight(0);
        // If the fitted height equalled the default one, the comparisons below would pass even
        // when nothing had been reset.
        QVERIFY(fitted != g->DefaultRowHeight());
        g->SetDataRows(Rows(3));
        QCOMPARE(g->View()->rowHeight(0), g->DefaultRowHeight());
        // Fitted again so that clearing the cells, the second way to drop the data, also starts
        // from a fitted row.
        g->FitRowHeight(1);
        g->ClearNormalCells();
        QCOMPARE(g->View()->rowHeight(0), g->DefaultRowHeight());
    }

    void heldRowsReadLikeWrittenOnes() {
        QWidget w;
        QuilloGrid* g = Grid(&w);
        g->SetDataRows(Rows(1000));
        QCOMPARE(g->RowCount(), 1 + 1000 + 1);
        QCOMPARE(g->Cell(0, 0), QString("号")); // heading kept
        QCOMPARE(g->Cell(1, 1), QString("名称0"));
        QCOMPARE(g->Cell(0, 1000), QString("999"));
        QCOMPARE(g->Cell(1, g->FooterRow()), QString());
        // The view's model holds data rows only, without heading and footer. Its row 5 is
        // therefore grid row 6 and shows "名称5".
        QCOMPARE(g->View()->model()->rowCount(), 1000);
        QCOMPARE(g->View()->model()->index(5, 1).data().toString(), QString("名称5"));
        // Writing a cell overrides the held text and leaves the row's other cells as they were.
        g->SetCell(1, 3, "改");
        QCOMPARE(g->Cell(1, 3), QString("改"));
        // Grid row 3 is held row 2, hence the "2" in its first column.
        QCOMPARE(g->Cell(0, 3), QString("2"));
        // A column added later reads empty on held rows.
        g->SetColCount(4);
        QCOMPARE(g->Cell(3, 2), QString());
        QCOMPARE(g->Cell(1, 2), QString("名称1"));
    }

    void rowsMoveWithInsertsAndRemovals() {
        QWidget w;
        QuilloGrid* g = Grid(&w);
        g->SetDataRows(Rows(5));
        g->InsertRows(2, 1); // before the second data row
        // After the insertion, grid rows 1 to 6 read "0", empty, "1", "2", "3", "4".
        QCOMPARE(g->Cell(0, 1), QString("0"));
        QCOMPARE(g->Cell(0, 2), QString());
        QCOMPARE(g->Cell(0, 3), QString("1"));
        // Takes out rows 1 and 2, the "0" and the inserted blank, so "1" moves up to row 1 and "4"
        // to row 4.
        g->RemoveRows(1, 2);
        QCOMPARE(g->Cell(0, 1), QString("1"));
        QCOMPARE(g->Cell(0, 4), QString("4"));
        QCOMPARE(g->LastDataRow(), 4);
        // Clearing empties the data cells but keeps the heading and the number of rows.
        g->ClearNormalCells();
        QCOMPARE(g->Cell(0, 1), QString());
        QCOMPARE(g->Cell(0, 0), QString("号"));
        QCOMPARE(g->LastDataRow(), 4);
    }

    void pagingKeepsCurrentRowOnlyWhileShown() {
        QWidget w;
        w.resize(600, 400);
        QuilloGrid* g = Grid(&w);
        g->resize(600, 400);
        w.show();
        g->SetDataRows(Rows(100));
        g->SetCurrentRow(3);
        // Both ends are included: rows 20 to 100 disappear and rows 1 to 19 stay, so current row 3
        // is still on show.
        g->SetRowsHidden(20, 100, true);
        QCOMPARE(g->CurrentRow(), 3);
        QCOMPARE(g->View()->model()->rowCount(), 19);
        // The first range is shown again so that the counts below come from the second range
        // alone.
        g->UnhideAllRows();
        // Now row 3 is hidden, and the current row becomes -1 instead of moving to a visible
        // neighbour. Rows 51 to 100 remain, so the model starts at grid row 51, which holds "50".
        g->SetRowsHidden(1, 50, true);
        QCOMPARE(g->CurrentRow(), -1);
        QCOMPARE(g->View()->model()->rowCount(), 50);
        QCOMPARE(g->View()->model()->index(0, 0).data().toString(), QString("50"));
    }

    void anchorsOfHeldMarkupCells() {
        QWidget w;
        w.resize(600, 400);
        QuilloGrid* g = Grid(&w);
        g->resize(600, 400);
        g->SetColWidth(2, 120);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        g->SetDataRows(Rows(10));
        const QRect r = g->CellRect(2, 4);
        QVERIFY(r.isValid());
        // Where the link's text falls depends on the font, so the scan walks along the middle of
        // the cell, in coordinates relative to the cell, and stops at the first anchor.
        QString found;
        for (int x = 0; x < r.width() && found.isEmpty(); ++x)
            found = g->AnchorAt(2, 4, QPoint(x, r.height() / 2));
        QCOMPARE(found, QString("edt"));
        // A changed cell is laid out again: its new anchor is found.
        g->SetCell(2, 4, "<A href=\"del\">删除</A>");
        // The scan runs only while found is empty; left at "edt" it would end before its first
        // step.
        found.clear();
        for (int x = 0; x < r.width() && found.isEmpty(); ++x)
            found = g->AnchorAt(2, 4, QPoint(x, r.height() / 2));
        QCOMPARE(found, QString("del"));
    }
};

QTEST_MAIN(TestGridRows)
#include "tst_grid_rows.moc"
