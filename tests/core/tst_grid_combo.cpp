// Column definitions, grid queries, combo items with their data, status cells, and the tree
// helpers that fill and read tree combos and tree lists.
#include "core/util/UColumnDef.h"
#include "core/util/UControlFun.h"
#include "platform/QuilloGrid.h"

#include <QComboBox>
#include <QListWidget>
#include <QStandardItemModel>
#include <QTableWidget>
#include <QTest>
#include <QTextDocument>
#include <QTreeWidget>

using namespace core;

namespace {
// Two nodes are named 可乐: a grandchild under 食品 and 饮料, and a later top-level node. Tests that
// search or list the tree rely on this to fix the order of the walk. Nodes without children leave
// "nodes" out altogether.
const char* kTree = R"([
  {"text":"食品","nodes":[{"text":"饮料","nodes":[{"text":"可乐"}]},{"text":"零食"}]},
  {"text":"日用"},
  {"text":"可乐"}
])";
}

// Checks the helpers between service data and widgets by calling them and comparing exact results.
// Qt Test runs the private slots one by one, and a slot with a matching _data slot runs once per
// row. Widgets are built inside the slots, so no state passes from one test to the next. Lookups
// that find nothing are expected to give -1, null or an empty text, depending on the return type.
class TestGridCombo : public QObject {
    Q_OBJECT
private slots:
    void columnDefs() {
        // An empty field name takes the title, and an empty alignment becomes "center".
        const Json c = NewColumnDef("", "名称", "", 2, 120, true, 1);
        // The dump is compared as text, so the order of the members counts, and so do their types:
        // ishide is a boolean while isPri is a number.
        QCOMPARE(QString::fromStdString(c.dump()),
                 QString(R"({"field":"名称","title":"名称","ColIdx":2,"width":120,)"
                         R"("align":"center","ishide":true,"isPri":1})"));
        QVERIFY(NewColumnDef("c_Name", "名称", "left", 0, 80)["field"] == "c_Name");
        QVERIFY(NewColumnDefA("f", "t", ColAlign::Right, 0, 1)["align"] == "right");
        // Both add functions append to this array in place, so the second column lands at index 1.
        Json arr = Json::array();
        AddColumnDef(&arr, "a", "A", "", 0, 10);
        AddColumnDefA(&arr, "b", "B", ColAlign::Left, 1, 20);
        QCOMPARE(arr.size(), size_t(2));
        QVERIFY(arr[1]["align"] == "left");
        AddColumnDef(nullptr, "a", "A", "", 0, 10); // nothing, no crash
    }

    void htmlBtnLinks() {
        QCOMPARE(HtmlBtnLink(htAdd), QString("<A href=\"add\"><IMG src=\"add\"></A>"));
        // The link target and the picture name can differ: this button links to "clock" but shows
        // the picture "lock".
        QCOMPARE(HtmlBtnLink(htCLock), QString("<A href=\"clock\"><IMG src=\"lock\"></A>"));
        QCOMPARE(HtmlBtnLink(htP), QString("<A href=\"pass\"><IMG src=\"pass\"></A>"));
        // These two kinds have no button, so the result is an empty text rather than a link with
        // empty names.
        QCOMPARE(HtmlBtnLink(htTo), QString());
        QCOMPARE(HtmlBtnLink(htZb), QString());
        // The numbers themselves are pinned, so an enumerator inserted ahead of one of these,
        // which shifts its number, fails here.
        QCOMPARE(int(htLk), 17);
        QCOMPARE(int(isReadOnly), 3);
        QCOMPARE(int(ttAll), 3);
        QCOMPARE(int(atSupp), 2);
    }

    // On the screens' grid the heading rows come first and never match; nor does the footer.
    void findRowSkipsHeadingAndFooter() {
        platform::QuilloGrid grid;
        grid.SetColCount(2);
        grid.SetRowCount(1);
        // SetCell takes the column first and then the row, so this writes to the heading, row 0.
        grid.SetCell(1, 0, "编号");
        QCOMPARE(FindGridRow(&grid, 1, "编号"), -1); // a grid with only a head
        grid.SetRowCount(4);
        grid.SetCell(1, 1, "A1");
        // The heading and row 2 now hold the same text. Finding 2 below, and not 0, shows that the
        // heading was passed over.
        grid.SetCell(1, 2, "编号");
        grid.SetCell(1, 3, "A3");
        QCOMPARE(FindGridRow(&grid, 1, "编号"), 2);
        QCOMPARE(FindGridRow(&grid, 1, "A1"), 1);
        // With two columns the valid indexes are 0 and 1, so column 2 gives "not found" instead of
        // an error.
        QCOMPARE(FindGridRow(&grid, 2, "A1"), -1);
        grid.SetFloatingFooterVisible(true);
        grid.SetCell(1, grid.FooterRow(), "合计");
        QCOMPARE(FindGridRow(&grid, 1, "合计"), -1);
        // The cast gives the null pointer a type, since FindGridRow is also called with an item
        // model.
        QCOMPARE(FindGridRow(static_cast<const platform::QuilloGrid*>(nullptr), 1, "A1"), -1);
    }

    // Service texts in a grid cell show as they stand, however they begin.
    void outsideTextInGridCells_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("starts with a tag") << "<A&B>商品";
        QTest::newRow("inner brackets") << "商品<A&B>不存在";
        QTest::newRow("less than") << "<0 数量";
        QTest::newRow("entity") << "<b>&amp;</b>";
        QTest::newRow("plain") << "可乐";
    }
    void outsideTextInGridCells() {
        QFETCH(QString, text);
        // The text has to survive both ways a cell can be painted. IsHtml is asked about the raw
        // text, and its answer decides which of the two checks below applies.
        const QString cell = GridPlainText(text);
        if (!platform::QuilloGrid::IsHtml(text)) {
            QCOMPARE(cell, text); // plain cells are painted as plain text
            return;
        }
        // For text taken as HTML, the escaped cell is rendered and read back. "<b>&amp;</b>" has
        // to come out as those very characters, not as a bold ampersand.
        QTextDocument doc;
        doc.setHtml(platform::QuilloGrid::ToRichText(cell));
        QCOMPARE(doc.toPlainText(), text);
    }

    void gridQueries() {
        // In a Qt model the headings are not rows, so row numbers start at 0 with the first data
        // row, unlike in QuilloGrid, where row 0 is the heading.
        QTableWidget grid(0, 3);
        QCOMPARE(FindGridRow(grid.model(), 0, ""), -1); // head only
        grid.setHorizontalHeaderLabels({"x", "编号", "z"});
        QCOMPARE(FindGridRow(grid.model(), 1, "编号"), -1); // the head never matches
        grid.setRowCount(3);
        grid.setItem(0, 1, new QTableWidgetItem("A1"));
        // "a2" stands before "A2", so the result 2 below proves that case matters. A search that
        // ignored case would stop at row 1.
        grid.setItem(1, 1, new QTableWidgetItem("a2"));
        grid.setItem(2, 1, new QTableWidgetItem("A2"));
        QCOMPARE(FindGridRow(grid.model(), 1, "A2"), 2);
        // The whole cell text has to match; the beginning of "A1" or "A2" is not enough.
        QCOMPARE(FindGridRow(grid.model(), 1, "A"), -1);
        QCOMPARE(FindGridRow(grid.model(), 7, "A2"), -1);
        grid.setColumnWidth(0, 40);
        grid.setColumnWidth(1, 50);
        grid.setColumnWidth(2, 60);
        // Both ends of the range count: 40 + 50 + 60 = 150.
        QCOMPARE(SumColWidths(&grid, 0, 2), 150);
        QCOMPARE(SumColWidths(&grid, 1, 1), 50);
        // A reversed range gives 0, and so does one whose last column does not exist. The second
        // case does not return the 150 of the columns that do exist.
        QCOMPARE(SumColWidths(&grid, 2, 1), 0);
        QCOMPARE(SumColWidths(&grid, 0, 3), 0);
    }

    void statusCell_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("text");
        // 选择 is treated as "nothing chosen yet" and reads as blank.
        QTest::newRow("choose") << "选择"
                                << "";
        // The picture name decides the text, and the link around it plays no part.
        QTest::newRow("audited") << "<A href=\"x\"><IMG src=\"sh\"></A>"
                                 << "已审核";
        QTest::newRow("returned") << "<IMG src=\"th\">"
                                  << "退货";
        QTest::newRow("locked") << "<IMG src=\"clock\">"
                                << "禁用";
        // The pictures k and g both read as 是.
        QTest::newRow("k") << "<IMG src=\"k\">"
                           << "是";
        QTest::newRow("g") << "<IMG src=\"g\">"
                           << "是";
        QTest::newRow("bold") << "<B>正常</B>"
                              << "正常";
        // A tag that is never closed is cut from its "<" to the end.
        QTest::newRow("open tag") << "正常<B"
                                  << "正常";
        // The letters sh at the start mean nothing here. Without a picture tag the cell text stays
        // as it is.
        QTest::newRow("sh unquoted") << "shop"
                                     << "shop";
    }
    void statusCell() {
        QFETCH(QString, cell);
        QFETCH(QString, text);
        QCOMPARE(StatusCellText(cell), text);
    }

    void comboPairs() {
        QComboBox c;
        // Commas separate the items, and the first blank in an item separates value from text, so
        // "2 银行 存款" keeps its inner blank in the text. The true argument puts an empty entry in
        // front, giving 1 + 3 = 4 entries.
        ComboLoadPairs(&c, "1 现金,2 银行 存款,3", true);
        QCOMPARE(c.count(), 4);
        QCOMPARE(c.itemText(0), QString());
        TObjectData d;
        // Index 2 is the second pair, because the empty entry takes index 0.
        QVERIFY(ComboItemData(&c, 2, &d));
        // The id is a number of its own: here it is 3, while the value is "2" and the index is 2.
        QCOMPARE(d.id, 3);
        QCOMPARE(d.value, QString("2"));
        QCOMPARE(d.text, QString("银行 存款"));
        // An item without a blank is all value, and its text stays empty.
        QVERIFY(ComboItemData(&c, 3, &d));
        QCOMPARE(d.value, QString("3"));
        QCOMPARE(d.text, QString());

        ComboSelectValue(&c, "2");
        QCOMPARE(ComboSelText(&c), QString("银行 存款"));
        QCOMPARE(ComboSelValue(&c), QString("2"));
        // Selecting an unknown value clears the selection instead of keeping the old one, so value
        // and text then read as empty.
        ComboSelectValue(&c, "9");
        QCOMPARE(c.currentIndex(), -1);
        QCOMPARE(ComboSelValue(&c), QString());
        QCOMPARE(ComboSelText(&c), QString());
        ComboSelectText(&c, "现金");
        QCOMPARE(ComboSelValue(&c), QString("1"));
        QCOMPARE(ComboValueOfText(&c, "银行 存款"), QString("2"));
        QCOMPARE(ComboValueOfText(&c, "无"), QString());
        QCOMPARE(ComboTextOfValue(&c, "1"), QString("现金"));

        // Without clearing there would be 4 + 1 = 5 entries.
        ComboLoadPairs(&c, "7 七", false);
        QCOMPARE(c.count(), 1); // cleared first
    }

    void comboList() {
        QComboBox c;
        // The comma at the end adds no item: the empty entry, Aa and b make three.
        ComboLoadList(&c, "Aa,b,", true);
        QCOMPARE(c.count(), 3);
        // The text "aa" selects "Aa", whose index is 1 behind the empty entry.
        ComboSelectText(&c, "aa"); // ignoring case
        QCOMPARE(c.currentIndex(), 1);
        QCOMPARE(ComboSelValue(&c), QString()); // no item data
        QCOMPARE(ComboValueOfText(&c, "b"), QString());
        QListWidget l;
        CheckListLoadList(&l, "x,y", true);
        QCOMPARE(l.count(), 3);
        QCOMPARE(l.item(1)->checkState(), Qt::Unchecked);
    }

    void stateFilter() {
        QComboBox c;
        ComboLoadList(&c, "全部,未审核,已审核", false);
        // No state has been picked yet, so the filter names each entry after the leading 全部,
        // quoted and joined by commas.
        QCOMPARE(ComboStateFilter(&c), QString("\"未审核\",\"已审核\""));
        c.setCurrentIndex(2);
        QCOMPARE(ComboStateFilter(&c), QString("\"已审核\""));
        // A list of two entries gives an empty filter, even though it was loaded in the same way.
        QComboBox two;
        ComboLoadList(&two, "a,b", false);
        QCOMPARE(ComboStateFilter(&two), QString());
    }

    void treeCombo() {
        TreeComboBox combo;
        // An empty tree leaves the model without rows, yet the combo still shows the caption.
        FillTreeCombo(&combo, Json::array(), "全部类别");
        QCOMPARE(combo.treeModel()->rowCount(), 0);
        QCOMPARE(combo.text(), QString("全部类别"));

        Json tree = Json::parse(kTree);
        FillTreeCombo(&combo, tree, "全部类别");
        QCOMPARE(combo.treeModel()->rowCount(), 3);
        QCOMPARE(TreeComboSelText(&combo, "全部类别", false), QString()); // nothing selected

        QStandardItem* root = combo.treeModel()->item(0);
        // The walk is depth-first and goes on to the siblings after its starting node, so starting
        // at 食品 also yields 日用 and the second 可乐.
        QCOMPARE(TreeNodesText(root), QString("食品,饮料,可乐,零食,日用,可乐"));
        QStandardItem* leaf = FindTreeNode(root, "零食");
        QVERIFY(leaf);
        combo.selectNode(leaf);
        QCOMPARE(TreeComboSelText(&combo, "全部类别", false), QString("零食"));
        combo.selectNode(root);
        // With true the names of the selected node and its descendants come back quoted. The
        // siblings 日用 and the later 可乐 stay out, unlike in TreeNodesText.
        QCOMPARE(TreeComboSelText(&combo, "全部类别", true),
                 QString("\"食品\",\"饮料\",\"可乐\",\"零食\""));
        // The caption stands for "no restriction": once it is shown, the result is empty although
        // a node was selected just before.
        combo.setText("全部类别");
        QCOMPARE(TreeComboSelText(&combo, "全部类别", false), QString());
    }

    void htmlTreeList() {
        QTreeWidget list;
        // In the tree list the caption becomes a real top item, present even when there is no
        // data.
        FillHtmlTreeList(&list, Json::array(), "全部类别");
        QCOMPARE(list.topLevelItemCount(), 1);
        QCOMPARE(list.topLevelItem(0)->childCount(), 0);

        // A second fill replaces the first, so there is still one top item, now with the three
        // top-level nodes below it.
        FillHtmlTreeList(&list, Json::parse(kTree), "全部类别");
        QCOMPARE(list.topLevelItemCount(), 1);
        QTreeWidgetItem* all = list.topLevelItem(0);
        QCOMPARE(all->childCount(), 3);
        // The grandchild 可乐 comes before the later top-level 可乐.
        QTreeWidgetItem* found = FindTreeNode(all->child(0), "可乐");
        QVERIFY(found);
        QCOMPARE(found->parent()->text(0), QString("饮料"));
        QVERIFY(!FindTreeNode(all->child(0), "无"));
        QCOMPARE(TreeNodesText(all), QString("全部类别,食品,饮料,可乐,零食,日用,可乐"));

        // With an empty caption there is no wrapping item, and the nodes stand at the top level
        // themselves.
        FillHtmlTreeList(&list, Json::parse(kTree), "");
        QCOMPARE(list.topLevelItemCount(), 3);
        // Data that is not an array still clears the list; the three items of the previous fill
        // are gone.
        FillHtmlTreeList(&list, Json("not an array"), "");
        QCOMPARE(list.topLevelItemCount(), 0);
    }

    void roundWindow() {
        QWidget w;
        w.resize(100, 60);
        // The rounding is applied as a widget mask, so the shape can be tested point by point: the
        // centre of the 100 by 60 window is inside and the corner pixel is outside.
        SetFormRoundRgn(&w, 20, 20);
        QVERIFY(!w.mask().isEmpty());
        QVERIFY(w.mask().contains(QPoint(50, 30)));
        QVERIFY(!w.mask().contains(QPoint(0, 0))); // the corner is cut off
    }
};

QTEST_MAIN(TestGridCombo)
#include "tst_grid_combo.moc"
