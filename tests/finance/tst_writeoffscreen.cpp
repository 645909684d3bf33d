// The offset screen against the service: the six kinds' layouts, the query refusals, ticks and
// totals, the client's refusals before anything is sent, saving and reloading ticked rows with
// their amounts, save-and-new and printing before the first save.
#include "../ledger/LedgerFixture.h"
#include "../masterdata/PickerFixture.h"
#include "core/gateway/UDataServer.h"
#include "finance/UWriteOff.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

using finance::QuilloGrid;
using finance::TFFWriteOff;

// Drives the TFFWriteOff widget much as a user would and checks its grids, totals, state and
// messages. Partners, sales and advances are first booked through the fixture's service calls. A
// screen then gets its partners, QueryClick fills ASG_Top and ASG_M, ticks and amounts feed qTopJe
// and qMJe, and the OK button saves and sets qCID. That order matters, since a row can be ticked
// only after the query has listed it. The fixture, depot and goods are shared by all tests, so
// tests that book documents create their own customers to keep row counts and open amounts
// predictable.
class TestWriteOffScreen : public QObject {
    Q_OBJECT
    PickerFixture pf;
    // Ids filled once by initTestCase and then only read; sale needs both.
    qint64 depot = 0, goods = 0;

    qint64 customer(const std::string& name) { return pf.storeRow(1021, {{"CU_Name", name}}); }
    // Books one unit at the given amount, so the receivable equals the amount whatever the price
    // rounding. Returns the document id, or 0 when the service does not answer with an object.
    qint64 sale(qint64 c, double amount) {
        const Json doc = pf.callService(
            "Storage_model/saveUpAllData",
            LedgerFixture::stockPayload(10005, 0, "2026-12-20", c, {{goods, depot, 1, amount}}));
        return doc.is_object() ? doc.value("SR_ID", 0LL) : 0;
    }
    // A receipt without write-offs: all of it is the customer's advance.
    qint64 advance(qint64 c, double amount) {
        const Json head = {{"F_ReCode", "10012"}, {"F_ID", 0},    {"F_date", "2026-12-20"},
                           {"F_CustID", c},       {"F_Disj", 0},  {"F_HXList", ""},
                           {"F_Auditing", 0},     {"F_Node", ""}, {"F_StaffID", 0}};
        const Json sub =
            Json::array({{{"FE_Account", "1 现金"}, {"FE_Amount", amount}, {"FE_ReCode", 10012}}});
        const Json doc =
            pf.callService("finance_model/insertFnncM", {{"MainData", head}, {"SubData", sub}});
        return doc.is_object() ? doc["MainData"].value("F_ID", 0LL) : 0;
    }
    // A new tab starts with the kind used last, as layouts checks, so the kind is set explicitly
    // after ACreate. Without that a test would inherit the kind of the one before it.
    std::unique_ptr<TFFWriteOff> screen(int kind = 0) {
        auto f = std::make_unique<TFFWriteOff>();
        f->resize(1200, 760);
        f->ACreate(QString());
        f->ACB_Type->setCurrentIndex(kind);
        return f;
    }
    // Stands in for picking a partner: the name is only the visible text, the id travels in the
    // "Tag" property. Call it before QueryClick, which takes the id over into qCustL.
    static void choose(TFFWriteOff* f, QLineEdit* e, qint64 id, const QString& name) {
        e->setText(name);
        e->setProperty("Tag", int(id));
    }
    // Sets the check state through the model, the way a click on a check box does, so the screen
    // reacts to it. Grid rows count the header as row 0 and model rows do not: grid row 2 is model
    // row 1.
    static void tick(QuilloGrid* g, int row) {
        QAbstractItemModel* m = g->View()->model();
        m->setData(m->index(row - 1, g->FieldCol("选")), Qt::Checked, Qt::CheckStateRole);
    }
    // Finds a row by document id, so tests need not rely on the order of the list. The search
    // starts below the header row and gives -1 when the id is not listed.
    static int rowOf(QuilloGrid* g, qint64 srid) {
        for (int r = 1; r < g->RowCount(); ++r)
            if (g->CellByField("SRID", r) == QString::number(srid))
                return r;
        return -1;
    }
    // Ticks the row of the item and puts the amount in.
    static void offset(TFFWriteOff* f, QuilloGrid* g, qint64 srid, const QString& amount) {
        const int r = rowOf(g, srid);
        // A failed check is recorded and by default leaves only this helper; the calling test runs
        // on.
        QVERIFY(r > 0);
        // Tick first, then write the amount: ticking fills in the open amount by itself, and the
        // wanted amount has to replace it. SumHXJe then brings the totals in line with the cell
        // set from code.
        tick(g, r);
        g->SetCellByField("本次核销金额", r, amount);
        f->SumHXJe();
    }

private slots:
    void initTestCase() {
        QVERIFY(pf.start());
        depot = pf.storeRow(1005, {{"d_dname", "核销仓"}, {"d_dstate", 1}});
        goods =
            pf.storeRow(1002, {{"c_Name", "核销货品"}, {"c_Units", "个"}, {"c_UnitsBase", "个"}});
        // Needs the depot and goods stored above. The document is dated a day before the sales and
        // carries 0 where sale passes a customer, so it adds nothing to a tested customer's lists.
        QVERIFY(pf.callService("Storage_model/saveUpAllData",
                               LedgerFixture::stockPayload(10002, 0, "2026-12-19", 0,
                                                           {{goods, depot, 100, 1000}}))
                    .is_object());
    }
    // Runs before each test and each data row. The tests compare whole message lists, so messages
    // left from one row would fail the next.
    void init() { pf.reset(); }

    void layouts_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("labelA");
        QTest::addColumn<QString>("labelB"); // empty: field B hidden
        // False for the two transfer kinds: they move items from one partner to another and have
        // no second list to offset against.
        QTest::addColumn<bool>("lower");
        QTest::newRow("预收冲应收") << 0 << "客户"
                                    << "" << true;
        QTest::newRow("预付冲应付") << 1 << "供应商"
                                    << "" << true;
        QTest::newRow("应收冲应付") << 2 << "客户"
                                    << "供应商" << true;
        QTest::newRow("应付冲应收") << 3 << "供应商"
                                    << "客户" << true;
        QTest::newRow("应收转应收") << 4 << "转出客户"
                                    << "转入客户" << false;
        QTest::newRow("应付转应付") << 5 << "转出供应商"
                                    << "转入供应商" << false;
    }
    void layouts() {
        QFETCH(int, kind);
        QFETCH(QString, labelA);
        QFETCH(QString, labelB);
        QFETCH(bool, lower);
        auto f = screen(kind);
        // Needed for the isVisible checks below: children of a window that is not shown report
        // false whatever the layout.
        f->show();
        QCOMPARE(f->CAL_4->text(), f->ACB_Type->currentText());
        QCOMPARE(f->lblA->text(), labelA);
        QCOMPARE(f->AEDT_SuppB->isVisible(), !labelB.isEmpty());
        if (!labelB.isEmpty())
            QCOMPARE(f->lblB->text(), labelB);
        QCOMPARE(f->ASG_M->isVisible(), lower);
        QCOMPARE(f->lbl1->text(), QString("{新增状态}"));
        QVERIFY(f->AHL_A->text().contains("#0080C0"));
        // The kind is remembered for the next tab.
        auto g = std::make_unique<TFFWriteOff>();
        g->ACreate(QString());
        QCOMPARE(g->ACB_Type->currentIndex(), kind);
    }

    void queryRefusals_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("samePartner");
        QTest::addColumn<QString>("message"); // empty: the query runs
        QTest::newRow("transfer to the same customer")
            << 4 << true << "\"转出客户\"与\"转入客户\"不能相同啊！";
        // One partner can be both customer and supplier, so its receivable may be offset against
        // its own payable; only a transfer to itself is refused.
        QTest::newRow("cross offset with one partner on both sides") << 2 << true << "";
        QTest::newRow("transfer to another customer") << 4 << false << "";
    }
    void queryRefusals() {
        QFETCH(int, kind);
        QFETCH(bool, samePartner);
        QFETCH(QString, message);
        const std::string tag = QTest::currentDataTag();
        // The data tag in the names gives every data row its own partners, so the sale of 50 is
        // the only item listed for the first one.
        const qint64 a = customer("查询甲" + tag), b = customer("查询乙" + tag);
        QVERIFY(sale(a, 50));
        auto f = screen(kind);
        choose(f.get(), f->AEDT_SuppA, a, "甲");
        choose(f.get(), f->AEDT_SuppB, samePartner ? a : b, "乙");
        f->QueryClick();
        if (message.isEmpty()) {
            QVERIFY2(pf.messages.isEmpty(), qPrintable(pf.messages.join("|")));
            QCOMPARE(f->qCustL, int(a));
            QCOMPARE(f->ASG_Top->CellByField("未核销金额", 1), QString("50"));
        } else {
            QCOMPARE(pf.messages, QStringList{message});
            // A refused query leaves the queried partner at 0, so nothing can be saved for it.
            QCOMPARE(f->qCustL, 0);
        }
    }

    // The scenario of the shop: advances of 10 and 20 against a receivable of 100, reloaded
    // ticked with their amounts and the open amounts as they were before the offset.
    void saveAndReloadTicked() {
        const qint64 c = customer("核销客户");
        const qint64 s = sale(c, 100);
        const qint64 a10 = advance(c, 10), a20 = advance(c, 20);
        QVERIFY(s && a10 && a20);
        auto f = screen(0);
        choose(f.get(), f->AEDT_SuppA, c, "核销客户");
        f->QueryClick();
        // RowCount includes the header: two advances give 3, one sale gives 2.
        QCOMPARE(f->ASG_Top->RowCount(), 3);
        QCOMPARE(f->ASG_M->RowCount(), 2);
        tick(f->ASG_Top, rowOf(f->ASG_Top, a10));
        tick(f->ASG_Top, rowOf(f->ASG_Top, a20));
        // No amount was typed: the ticks alone put in the open amounts, 10 + 20 = 30.
        QCOMPARE(f->qTopJe, 30.0);
        offset(f.get(), f->ASG_M, s, "30");
        QCOMPARE(f->qMJe, 30.0);
        QVERIFY(f->AHL_Top->text().contains(">30<"));
        f->AGB_Ok->click();
        QVERIFY2(f->qCID != "0", qPrintable(pf.messages.join("|")));
        QCOMPARE(f->InputState, core::isEdit);
        QVERIFY2(f->AEDT_DH->text().startsWith("HX"), qPrintable(f->AEDT_DH->text()));
        QVERIFY(!f->ACB_Type->isEnabled());

        auto g = screen(3); // a tab that shows another kind follows the document
        // The second ACreate loads the stored document into a screen already set to kind 3, which
        // must switch back to kind 0.
        g->ACreate(QString("{\"ID\":%1,\"type\":\"edt\"}").arg(f->qCID));
        QCOMPARE(g->ACB_Type->currentIndex(), 0);
        QCOMPARE(g->AEDT_SuppA->text(), QString("核销客户"));
        QCOMPARE(g->qCustL, int(c));
        QCOMPARE(g->ASG_Top->RowCount(), 3);
        const int tickCol = g->ASG_Top->FieldCol("选");
        for (int r = 1; r <= 2; ++r)
            QVERIFY(g->ASG_Top->CheckBoxState(tickCol, r));
        const int r10 = rowOf(g->ASG_Top, a10);
        // Cells are compared as text. A reloaded document shows two decimals, while a fresh query
        // shows plain numbers such as "50".
        QCOMPARE(g->ASG_Top->CellByField("本次核销金额", r10), QString("10.00"));
        QCOMPARE(g->ASG_Top->CellByField("未核销金额", r10), QString("10.00"));
        QCOMPARE(g->ASG_Top->CellByField("已核销金额", r10), QString("0"));
        // The sale shows 100.00 and not 70.00, because the document's own 30 is left out of the
        // open amount while it is being edited.
        QCOMPARE(g->ASG_M->CellByField("未核销金额", 1), QString("100.00"));
        QCOMPARE(g->ASG_M->CellByField("本次核销金额", 1), QString("30.00"));
        QCOMPARE(g->qTopJe, 30.0);
        QCOMPARE(g->qMJe, 30.0);
        // A look at the reloaded offset when screenshots are asked.
        if (const QString shot = qEnvironmentVariable("QUILLO_SHOT"); !shot.isEmpty()) {
            g->show();
            QVERIFY(QTest::qWaitForWindowExposed(g.get()));
            QTest::qWait(300);
            QVERIFY(g->grab().save(shot));
            g->hide();
        }
        // Saved again unchanged: the service takes its own booking back first.
        pf.messages.clear();
        g->AGB_Ok->click();
        QCOMPARE(pf.messages, QStringList{"保存成功"});
        // If the first booking of 30 still counted, this would read 70.00 after the second save.
        QCOMPARE(g->ASG_M->CellByField("未核销金额", 1), QString("100.00"));

        // Save-and-new on the loaded document enters a new one.
        g->AGB_OkAndNew->click();
        // A qCID of "0" marks a document that is not saved yet.
        QCOMPARE(g->qCID, QString("0"));
        QCOMPARE(g->InputState, core::isInsert);
        QCOMPARE(g->lbl1->text(), QString("{新增状态}"));
        QVERIFY(g->ACB_Type->isEnabled());
    }

    void totals_data() {
        QTest::addColumn<QString>("upper");   // the two advance rows
        QTest::addColumn<QString>("lower");   // the sale row
        QTest::addColumn<QString>("message"); // empty: saved
        // In doubles 0.1 + 0.2 is slightly more than 0.3, so a plain comparison of the two totals
        // would refuse this offset.
        QTest::newRow("tenths add up to the cent") << "0.1,0.2"
                                                   << "0.3"
                                                   << "";
        QTest::newRow("one cent apart") << "60,40"
                                        << "99.99"
                                        << "上下核销金额必须相等，请检查或重新输入！";
        // Both totals are 0 and therefore equal, so the equality check alone would let this
        // through.
        QTest::newRow("nothing offset") << ","
                                        << ""
                                        << "核销金额不能为0，请检查或重新输入！";
        // The totals agree at 110, so only the row limits can refuse it: 60 is above the second
        // advance of 40, and 110 above the sale of 100.
        QTest::newRow("above the open amount") << "50,60"
                                               << "110"
                                               << "超过了未核销金额";
    }
    void totals() {
        QFETCH(QString, upper);
        QFETCH(QString, lower);
        QFETCH(QString, message);
        const std::string tag = QTest::currentDataTag();
        const qint64 c = customer("合计" + tag);
        const qint64 s = sale(c, 100);
        const qint64 a = advance(c, 60), b = advance(c, 40);
        auto f = screen(0);
        choose(f.get(), f->AEDT_SuppA, c, "合计");
        f->QueryClick();
        // split keeps empty parts, so "," still gives two entries and both indexes below are
        // valid.
        const QStringList amounts = upper.split(',');
        if (!amounts[0].isEmpty())
            offset(f.get(), f->ASG_Top, a, amounts[0]);
        if (!amounts[1].isEmpty())
            offset(f.get(), f->ASG_Top, b, amounts[1]);
        if (!lower.isEmpty())
            offset(f.get(), f->ASG_M, s, lower);
        f->AGB_Ok->click();
        if (message.isEmpty()) {
            QVERIFY2(f->qCID != "0", qPrintable(pf.messages.join("|")));
        } else {
            QCOMPARE(f->qCID, QString("0"));
            QCOMPARE(pf.messages.size(), 1);
            QVERIFY2(pf.messages[0].contains(message), qPrintable(pf.messages[0]));
        }
    }

    // A ticked row without an amount beside a valid one: asked about row 1, Yes saves the
    // valid row; a transfer sends no lower lists.
    void incompleteRowAndTransfer() {
        const qint64 c = customer("转出客户甲"), d = customer("转入客户乙");
        const qint64 s1 = sale(c, 30), s2 = sale(c, 20);
        auto f = screen(4);
        choose(f.get(), f->AEDT_SuppA, c, "转出客户甲");
        choose(f.get(), f->AEDT_SuppB, d, "转入客户乙");
        f->QueryClick();
        // The question must name the incomplete row by number, so the test first makes sure that
        // s1 is row 1.
        QCOMPARE(rowOf(f->ASG_Top, s1), 1);
        tick(f->ASG_Top, 1);
        // Ticking has filled in 30; clearing it makes the row ticked but incomplete.
        f->ASG_Top->SetCellByField("本次核销金额", 1, "");
        offset(f.get(), f->ASG_Top, s2, "20");
        f->AGB_Ok->click();
        // The answer is not set here, so the test relies on the fixture answering yes after a
        // reset.
        QCOMPARE(pf.asked.size(), 1);
        QVERIFY2(pf.asked[0].startsWith("第<B>", Qt::CaseInsensitive) &&
                     pf.asked[0].contains(">1<") &&
                     pf.asked[0].endsWith("行信息不完整不能保存，还继续保存其他行吗？"),
                 qPrintable(pf.asked[0]));
        QVERIFY2(f->qCID != "0", qPrintable(pf.messages.join("|")));
        QCOMPARE(f->qReCode, QString("10029"));
        QCOMPARE(f->ASG_Top->RowCount(), 2); // only the saved row
        QCOMPARE(f->ASG_Top->CellByField("SRID", 1), QString::number(s2));
        // The receiving customer now owes the 20.
        auto g = screen(0);
        choose(g.get(), g->AEDT_SuppA, d, "转入客户乙");
        g->QueryClick();
        QCOMPARE(g->ASG_M->CellByField("业务类型", 1), QString("应收转入"));
        QCOMPARE(g->ASG_M->CellByField("未核销金额", 1), QString("20"));
    }

    // The partners saved are those queried; after a kind change a new query is needed. The
    // empty-state row takes no tick; printing waits for the first save.
    void queriedPartnersEmptyStateAndPrint() {
        const qint64 c = customer("无单客户");
        auto f = screen(0);
        choose(f.get(), f->AEDT_SuppA, c, "无单客户");
        f->QueryClick();
        QCOMPARE(f->ASG_Top->Cell(1, 1), QString("目前还没有要核销的单据哦！"));
        QVERIFY(!f->ASG_Top->IsCellEditable(f->ASG_Top->FieldCol("选"), 1));
        QVERIFY(!f->ASG_Top->IsCellEditable(f->ASG_Top->FieldCol("本次核销金额"), 1));
        // Going to another kind and back is enough to drop the queried partner, even though the
        // kind ends up as it was.
        f->ACB_Type->setCurrentIndex(1);
        f->ACB_Type->setCurrentIndex(0);
        QCOMPARE(f->qCustL, 0);
        f->AGB_Ok->click();
        QCOMPARE(pf.messages, QStringList{"\"客户\"无效，请检查或重新输入！"});
        pf.messages.clear();
        f->PrintHX(true);
        QCOMPARE(pf.messages, QStringList{"保存单据后才可以进行打印！"});
    }

    // Saved and audited in one call: read-only with the stamp; un-audit returns to editing.
    void auditAndUnaudit() {
        const qint64 c = customer("审核客户");
        const qint64 s = sale(c, 40);
        const qint64 a = advance(c, 40);
        auto f = screen(0);
        choose(f.get(), f->AEDT_SuppA, c, "审核客户");
        f->QueryClick();
        offset(f.get(), f->ASG_Top, a, "40");
        offset(f.get(), f->ASG_M, s, "40");
        // Audits without pressing OK first, so the click has to save the new document as well.
        f->AuditClick();
        QCOMPARE(pf.asked, QStringList{"确定要审核本单据吗？"});
        QCOMPARE(f->InputState, core::isAuditing);
        QCOMPARE(f->lbl1->text(), QString("{审核状态}"));
        QCOMPARE(f->AGB_Auditing->text(), QString("反审核"));
        QVERIFY(!f->AGB_Ok->isEnabled());
        // Uses isHidden because the screen is never shown here, and isVisible would be false even
        // with the stamp switched on.
        QVERIFY(!f->img_auditing->isHidden());
        QVERIFY(!f->ASG_Top->IsCellEditable(f->ASG_Top->FieldCol("本次核销金额"), 1));
        // The service keeps it locked too.
        QVERIFY(!pf.callService("financehx_model/DelWriteOff", f->qCID.toLongLong()).is_array());
        // Cleared so that the next comparison sees only the question about un-auditing.
        pf.asked.clear();
        f->AuditClick();
        QCOMPARE(pf.asked, QStringList{"确定要反审核本单据吗？"});
        QCOMPARE(f->InputState, core::isEdit);
        QCOMPARE(f->AGB_Auditing->text(), QString("审核"));
        QVERIFY(f->ASG_Top->IsCellEditable(f->ASG_Top->FieldCol("本次核销金额"), 1));
        QCOMPARE(f->ASG_M->CellByField("本次核销金额", 1), QString("40.00"));
    }

    void cleanupTestCase() {}
};

// Supplies main with the application object that widgets need. The .moc include has to follow
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestWriteOffScreen)
#include "tst_writeoffscreen.moc"
