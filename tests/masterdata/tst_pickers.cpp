// The commodity and partner pickers against the demo shop: filters, kinds, choosing and
// cancelling.
#include "PickerFixture.h"
#include "masterdata/TFCommdtSel.h"
#include "masterdata/TFCustList.h"
#include "platform/QuilloGrid.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace masterdata;

namespace {

// Collects the text of one column from the first to the last data row, both included. A grid that
// lists nothing yet still has a blank data row, so there the result is one empty string and not an
// empty list.
QStringList Column(platform::QuilloGrid* g, int col) {
    QStringList out;
    for (int r = g->FirstDataRow(); r <= g->LastDataRow(); ++r)
        out << g->Cell(col, r);
    return out;
}

// Finds the first row whose cell equals the text exactly, or -1. Callers pass the result straight
// on as a row, so the text they name must be in the current search result.
int RowOf(platform::QuilloGrid* g, int col, const QString& text) {
    for (int r = g->FirstDataRow(); r <= g->LastDataRow(); ++r)
        if (g->Cell(col, r) == text)
            return r;
    return -1;
}

// Looks items up by the data stored behind them, not by the text on show, and gives -1 when none
// fits. As an index for setCurrentIndex, -1 would leave the box with nothing selected.
int ItemOfValuePrefix(QComboBox* c, const QString& prefix) {
    for (int i = 0; i < c->count(); ++i)
        if (core::ComboItemData(c, i, nullptr), true) {
            // An item counts only when its data could be read, so entries without data are passed
            // over.
            core::TObjectData d;
            if (core::ComboItemData(c, i, &d) && d.value.startsWith(prefix))
                return i;
        }
    return -1;
}

// Clicks a data row of the grid as the user does.
void ClickRow(platform::QuilloGrid* g, int row, int col = 2) {
    // CellRect answers in the grid's own coordinates, while the click has to reach the viewport of
    // the inner view. Without the mapping the click could land on another row.
    const QRect r = g->CellRect(col, row);
    QTest::mouseClick(g->View()->viewport(), Qt::LeftButton, {},
                      g->View()->viewport()->mapFrom(g, r.center()));
}

} // namespace

// Each picker test registers a handler with OnNextModal before it calls the dialog function,
// because that call returns only once the dialog is closed. The handler works the open dialog,
// stores what it sees in locals and closes it; the checks follow after the call. Qt's check macros
// return from the function they stand in, so a failing one inside the handler would leave the
// dialog open.
class TestPickers : public QObject {
    Q_OBJECT
    PickerFixture pf;

private slots:
    // When this fails, Qt Test runs none of the test functions, so they can rely on a started
    // service.
    void initTestCase() { QVERIFY2(pf.start(), qPrintable(pf.fx.service.error())); }
    // Runs before each test function and each data row. The counts of messages below depend on it,
    // but stored records are not touched, so what a test puts stays for the later ones.
    void init() { pf.messages.clear(); }

    void radioColumn() {
        // The boxes of a radio column are exclusive, and a set one is not cleared by a click.
        platform::QuilloGrid g;
        g.SetColCount(2);
        g.SetRowCount(4);
        g.SetRadioColumn(0, true);
        for (int r = 1; r <= 3; ++r)
            g.AddCheckBox(0, r, false);
        QAbstractItemModel* m = g.View()->model();
        // The model counts rows from 0 without the header, so model row 1 is grid row 2, which is
        // what CheckedRow reports.
        QVERIFY(m->setData(m->index(1, 0), Qt::Checked, Qt::CheckStateRole));
        QCOMPARE(g.CheckedRow(0), 2);
        // Unchecking the set box is accepted as an edit, yet row 2 stays the checked one.
        QVERIFY(m->setData(m->index(1, 0), Qt::Unchecked, Qt::CheckStateRole));
        QCOMPARE(g.CheckedRow(0), 2);
        // Setting a box from code keeps the column exclusive too: row 3 goes on and row 2 goes
        // off.
        g.SetCheckBoxState(0, 3, true);
        QCOMPARE(g.CheckedRow(0), 3);
        QVERIFY(!g.CheckBoxState(0, 2));
        g.SetRadioColumn(0, false); // plain check boxes again
        // Row 3 is still set from the radio phase, so both boxes being set shows that the column
        // is no longer exclusive.
        g.SetCheckBoxState(0, 1, true);
        QVERIFY(g.CheckBoxState(0, 1) && g.CheckBoxState(0, 3));
    }

    void commodityFilters() {
        // A disabled commodity never shows; a blank inside a tag keeps the tag whole.
        pf.put(1002,
               {{"c_ID", PickerFixture::commodityId("雪碧").toStdString()}, {"c_isDisable", 1}});
        // Only the comma separates tags: "热销,新 品" gives two entries, and with the blank one in
        // front the box holds three.
        pf.put(1001, {{"b_Key", "商品标签"}, {"b_Value", "热销,新 品"}});
        QStringList all, sub, tagged, cleared, tags, variants;
        bool sawEmptyGrid = false;
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFCommdtSel*>(w);
            // Read before the first search: the picker opens with a single blank row and lists
            // nothing by itself.
            sawEmptyGrid = d->ASG_Tp->LastDataRow() == 1 && d->ASG_Tp->Cell(2, 1).isEmpty();
            for (int i = 0; i < d->ACB_Tag->count(); ++i)
                tags << d->ACB_Tag->itemText(i);
            d->ATB_1->click();
            all = Column(d->ASG_Tp, 2);
            // The comma belongs to the prefix, so a category whose name merely begins with the
            // same characters does not match.
            d->ACB_Type->setCurrentIndex(ItemOfValuePrefix(d->ACB_Type, "饮料,"));
            d->ATB_1->click();
            sub = Column(d->ASG_Tp, 2);
            // The category goes back to the first entry before the tag is set, so the tag filter
            // is measured alone against the full list.
            d->ACB_Type->setCurrentIndex(0);
            d->ACB_Tag->setCurrentText("热销");
            d->ATB_1->click();
            tagged = Column(d->ASG_Tp, 2);
            d->ACB_Tag->setCurrentIndex(0);
            d->ATB_1->click();
            cleared = Column(d->ASG_Tp, 2);
            // A commodity with variants takes one row per variant, and column 4 tells them apart.
            // The search for "T恤" must give five rows.
            d->AEDT_MC->setText("T恤");
            d->ATB_1->click();
            variants = Column(d->ASG_Tp, 4);
            d->btn2->click();
        });
        // A value that is neither empty nor a result, so an untouched ID can be told from a
        // cleared one.
        QString id = "7";
        QVERIFY(!SelectCmmdtIDDlg(nullptr, id));
        QCOMPARE(id, QString("7")); // cancel leaves the ID
        QVERIFY(sawEmptyGrid);
        QCOMPARE(tags, QStringList({"", "热销", "新 品"}));
        QVERIFY(all.contains("可口可乐") && all.contains("纯棉T恤"));
        QVERIFY(!all.contains("雪碧"));
        // The category "饮料" takes in its sub-categories, and nothing else.
        QVERIFY(sub.contains("可口可乐") && sub.contains("农夫山泉") && sub.contains("红牛"));
        QVERIFY(!sub.contains("伊利纯牛奶") && !sub.contains("雪碧"));
        QVERIFY(!tagged.isEmpty() && tagged.size() < all.size());
        QCOMPARE(cleared, all);
        QVERIFY(variants.contains("黑色/M") && variants.contains("其它"));
        QCOMPARE(variants.size(), 5);
    }

    void commodityChoice() {
        const QString cola = PickerFixture::commodityId("百事可乐");
        // Starts as true so that the check fails unless the nested call really returned false.
        bool second = true;
        int messagesWithout = 0;
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFCommdtSel*>(w);
            QString other;
            second = SelectCmmdtIDDlg(nullptr, other); // one picker at a time
            d->AEDT_MC->setText("可乐");
            d->ATB_1->click();
            // The search has filled the list, but listing does not choose: OK reports the missing
            // choice and leaves the dialog open for the click that follows.
            d->btn1->click(); // nothing chosen yet
            messagesWithout = pf.messages.count("请选择商品！");
            ClickRow(d->ASG_Tp, RowOf(d->ASG_Tp, 2, "百事可乐"));
            d->btn1->click();
        });
        QString id = "7", name;
        QVERIFY(SelectCmmdtDlg(nullptr, id, name));
        QVERIFY(!second);
        QCOMPARE(messagesWithout, 1);
        QCOMPARE(id, cola);
        QCOMPARE(name, QString("百事可乐"));
    }

    // The listed and absent names are samples, not the full result. "城西同行超市" stands under both
    // supplier and customer, so one partner can be of both kinds.
    void partnerKinds_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("identity");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("supplier") << 2 << "选择供应商"
                                  << "供应商类" << QStringList{"杭州饮品批发公司", "城西同行超市"}
                                  << QStringList{"张记便利店", "管理员"};
        QTest::newRow("customer") << 1 << "选择客户"
                                  << "客户类" << QStringList{"张记便利店", "城西同行超市"}
                                  << QStringList{"杭州饮品批发公司", "已停用客户"};
        QTest::newRow("any") << 0 << "选择人脉"
                             << "供应商或客户类" << QStringList{"张记便利店", "杭州饮品批发公司"}
                             << QStringList{"已停用客户", "管理员"};
    }
    void partnerKinds() {
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QString, identity);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, absent);
        QString seenTitle, seenIdentity;
        QStringList names;
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFCustList*>(w);
            seenTitle = d->windowTitle();
            seenIdentity = d->ACB_CustOrSupp->currentText();
            // Searches with the identity the dialog opened with, so the names show that the kind
            // argument reached the filter and not just the title.
            d->ATB_1->click();
            names = Column(d->ASG_Tp, 2);
            d->btn2->click();
        });
        // Unlike the commodity picker, which leaves its ID alone, a cancelled partner picker
        // empties all three values; "x" makes that visible.
        QString name = "x", code = "x", id = "x";
        QVERIFY(!SelectCustDlg(nullptr, name, code, id, kind));
        QCOMPARE(seenTitle, title);
        QCOMPARE(seenIdentity, identity);
        QVERIFY(name.isEmpty() && code.isEmpty() && id.isEmpty());
        for (const QString& n : listed)
            QVERIFY2(names.contains(n), qPrintable(n));
        for (const QString& n : absent)
            QVERIFY2(!names.contains(n), qPrintable(n));
    }

    void partnerCategoryAndChoice() {
        pf.put(1001, {{"b_Key", "人脉类别"}, {"b_Value", "批发 客户,厂家"}});
        // The ID that put returns is kept, so the last check can compare the picker's result with
        // the stored record itself.
        const std::string id = pf.put(1021, {{"CU_Code", "KH100"},
                                             {"CU_Name", "周氏批发部"},
                                             {"CU_IsCust", 1},
                                             {"CU_Type", "批发 客户"},
                                             {"CU_isDisable", 0}});
        QStringList items, names;
        int emptyOk = 0;
        testing::OnNextModal([&](QWidget* w) {
            auto* d = qobject_cast<TFCustList*>(w);
            for (int i = 0; i < d->ACB_Type->count(); ++i)
                items << d->ACB_Type->itemText(i);
            // OK without a search only gives the message. The dialog must stay open, as the same
            // handler goes on to search in it.
            d->btn1->click(); // an empty list
            emptyOk = pf.messages.count("请选择客户！");
            d->ACB_Type->setCurrentText("批发 客户");
            d->ATB_1->click();
            names = Column(d->ASG_Tp, 2);
            // A double-click chooses, as OK does.
            const int row = RowOf(d->ASG_Tp, 2, "周氏批发部");
            const QRect r = d->ASG_Tp->CellRect(2, row);
            const QPoint at = d->ASG_Tp->View()->viewport()->mapFrom(d->ASG_Tp, r.center());
            // The plain click comes first, as with a real mouse. No button is pressed afterwards,
            // so the double-click alone has to close the dialog with the choice.
            QTest::mouseClick(d->ASG_Tp->View()->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(d->ASG_Tp->View()->viewport(), Qt::LeftButton, {}, at);
        });
        QString name, code, pid;
        QVERIFY(SelectCustDlg(nullptr, name, code, pid, 1));
        QCOMPARE(items, QStringList({"", "批发 客户", "厂家"}));
        QCOMPARE(emptyOk, 1);
        QCOMPARE(names, QStringList{"周氏批发部"});
        QCOMPARE(name, QString("周氏批发部"));
        QCOMPARE(code, QString("KH100"));
        QCOMPARE(pid.toStdString(), id);
    }

    // Each keyword has a meaning in SQL and must be matched as plain text. The percent sign and
    // the underscore are LIKE wildcards: taken as such they would match the partners' names, while
    // as text they match none.
    void partnerKeywordIsData_data() {
        QTest::addColumn<QString>("keyword");
        QTest::newRow("quote") << "张记' OR '1'='1";
        QTest::newRow("comment") << "\"; DROP TABLE t_customer; --";
        QTest::newRow("wildcard") << "%";
        QTest::newRow("underscore") << "_";
    }
    // Calls the service directly instead of through the picker, so it can also send an identity
    // the picker's list does not offer.
    void partnerKeywordIsData() {
        QFETCH(QString, keyword);
        const std::string user = ServiceProcess::loggedInPart("管理员", "123456", 1);
        core::Json q{{"findTxt", keyword.toStdString()},
                     {"isEnd", "0"},
                     {"sType", ""},
                     {"sCrcls", ""},
                     {"sCustOrSupp", -1}};
        wire::ParseResult r = wire::ParseLenient(
            pf.fx.service.call("Cust_model/GetTtlData", wire::DumpCompact(q), user).toStdString());
        QVERIFY(r.ok);
        // State 1 with an empty array: a search without a match is a success, not an error.
        QCOMPARE(wire::ValueText(r.value["state"]), std::string("1"));
        QVERIFY(r.value["val"].is_array());
        QCOMPARE(int(r.value["val"].size()), 0);
        // The table is still there and answers.
        q["findTxt"] = "张记";
        r = wire::ParseLenient(
            pf.fx.service.call("Cust_model/GetTtlData", wire::DumpCompact(q), user).toStdString());
        QCOMPARE(int(r.value["val"].size()), 1);
        // An identity outside the fixed set is refused.
        q["sCustOrSupp"] = "3 OR 1=1";
        r = wire::ParseLenient(
            pf.fx.service.call("Cust_model/GetTtlData", wire::DumpCompact(q), user).toStdString());
        // State 0 means the request was turned down as a whole, which an empty result with state 1
        // would not show.
        QCOMPARE(wire::ValueText(r.value["state"]), std::string("0"));
    }
};

// Supplies main with a QApplication, which the widgets need. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestPickers)
#include "tst_pickers.moc"
