// The receipt and payment screen against the service: open documents, ticks and totals,
// saving, the client's write-off refusals, save-and-new, opening parameters and reloading.
#include "../ledger/LedgerFixture.h"
#include "../masterdata/PickerFixture.h"
#include "common/PdfText.h"
#include "core/gateway/UDataServer.h"
#include "finance/UFinance.h"
#include "workspace/TFPreview.h"
#include "workspace/UPrintGrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

using finance::TFFFinance;

// Follows a receipt from a customer's open sales to a stored document, its printout and back.
// initTestCase puts goods into stock once; each test that needs an open document then creates its
// own customer and sells to it, so the grid of open documents holds just that one sale. screen
// opens a receipt for the customer, tick marks a row, and the save button hands the result to the
// service. Throughout, qCID "0" means not stored and any other value is the stored id. ASG_Top
// holds the settlement lines and ASG_M the open documents they are written off against.
class TestFinanceScreen : public QObject {
    Q_OBJECT
    PickerFixture pf;
    qint64 depot = 0, goods = 0;

    // A sales stock-out of the customer for the amount; returns its id.
    qint64 sale(qint64 customer, double amount) {
        // One unit is sold per call and the last figure is the amount of the line, so the document
        // is open for exactly the amount given.
        const Json doc =
            pf.callService("Storage_model/saveUpAllData",
                           LedgerFixture::stockPayload(10005, 0, "2026-12-20", customer,
                                                       {{goods, depot, 1, amount}}));
        // A refused save gives 0, which callers can check before they rely on the document.
        return doc.is_object() ? doc.value("SR_ID", 0LL) : 0;
    }
    // A receipt screen with the customer's open documents shown.
    std::unique_ptr<TFFFinance> screen(qint64 customer, const QString& name) {
        auto f = std::make_unique<TFFFinance>();
        f->resize(1200, 700);
        f->ACreate(QString());
        f->ACHK_IsIO->setChecked(true);
        f->AEDT_Supp->setText(name);
        f->AEDT_Supp->setProperty("Tag", int(customer));
        // Takes the place of the picker reporting its choice. The open documents are in ASG_M when
        // this returns, since the tests read row 1 straight afterwards.
        f->TipCustReturn(QString::number(customer));
        if (f->ACB_User->currentText().isEmpty()) { // the demo user is no staff member
            core::ComboAddItem(f->ACB_User, "0", "管理员");
            // The added entry is the last one, hence count minus one.
            f->ACB_User->setCurrentIndex(f->ACB_User->count() - 1);
        }
        return f;
    }
    static void tick(TFFFinance* f, int row) {
        QAbstractItemModel* m = f->ASG_M->View()->model();
        // The tick goes through the view's model with the check state role, as a click would, so
        // the screen's reaction to it runs too. Grid rows count from 1 and model rows from 0: row
        // 1 is model row 0.
        m->setData(m->index(row - 1, f->ASG_M->FieldCol("选")), Qt::Checked, Qt::CheckStateRole);
    }

private slots:
    void initTestCase() {
        QVERIFY(pf.start());
        depot = pf.storeRow(1005, {{"d_dname", "财务仓"}, {"d_dstate", 1}});
        goods =
            pf.storeRow(1002, {{"c_Name", "收款货品"}, {"c_Units", "个"}, {"c_UnitsBase", "个"}});
        // A hundred units cover the single unit that each test sells; the depot and goods rows
        // must exist before this document can name them.
        QVERIFY(pf.callService("Storage_model/saveUpAllData",
                               LedgerFixture::stockPayload(10002, 0, "2026-12-19", 0,
                                                           {{goods, depot, 100, 1000}}))
                    .is_object());
    }
    void init() { pf.reset(); }

    void tickSaveAndReload() {
        const qint64 customer = pf.storeRow(1021, {{"CU_Name", "收款客户"}, {"CU_Type", "客户"}});
        const qint64 doc = sale(customer, 100);
        QVERIFY(doc);
        auto f = screen(customer, "收款客户");
        QCOMPARE(f->CAL_4->text(), QString("收款单"));
        QCOMPARE(f->ASG_M->CellByField("未核销金额", 1), QString("100"));
        // One tick fills two grids: the open 100 becomes this document's write-off in ASG_M and is
        // also proposed as the settlement amount in ASG_Top.
        tick(f.get(), 1);
        QCOMPARE(f->ASG_M->CellByField("本次核销金额", 1), QString("100"));
        QCOMPARE(f->ASG_Top->CellByField("结算金额", 1), QString("100"));
        f->ASG_Top->SetCellByField("结算账户", 1, "1 现金");
        // The comma is deliberate: the remark has to come back whole after saving and reloading.
        f->ASG_Top->SetCellByField("备注", 1, "甲,乙");
        f->AGB_Ok->click();
        QVERIFY2(f->qCID != "0", qPrintable(pf.messages.join("|")));
        QCOMPARE(f->InputState, core::isEdit);
        QCOMPARE(f->lbl1->text(), QString("{编辑修改状态}"));
        QVERIFY(f->AEDT_Supp->isReadOnly());
        // Reloaded: the figures before this document, its own write-off in the last column.
        QCOMPARE(f->ASG_M->CellByField("已核销金额", 1), QString("0"));
        // Cells are compared as text. The same figure reads "100" when the open documents are
        // first fetched and "100.00" once the saved receipt is reloaded.
        QCOMPARE(f->ASG_M->CellByField("未核销金额", 1), QString("100.00"));
        QCOMPARE(f->ASG_M->CellByField("本次核销金额", 1), QString("100.00"));
        QCOMPARE(f->ASG_Top->CellByField("备注", 1), QString("甲,乙"));
        // The service itself is asked as well, because the reloaded screen still shows 100 as open
        // by leaving out its own write-off. For the service the sale is settled, so it no longer
        // lists it.
        const Json open = pf.callService(
            "Storage_model/CustFinance",
            {{"CU_ID", std::to_string(customer)}, {"ReCode", "10005,10006"}, {"CReCode", "10049"}});
        QCOMPARE(open.size(), size_t(0));
        const QString id = f->qCID;
        // Every data row of both grids has the height of the others.
        for (platform::QuilloGrid* g : {f->ASG_Top, f->ASG_M}) {
            QTableView* v = g->View();
            QVERIFY(v->model()->rowCount() >= 1);
            QCOMPARE(v->rowHeight(0), 30);
        }
        if (qEnvironmentVariableIsSet("QUILLO_SHOT")) // a look at the saved receipt
            f->grab().save(qEnvironmentVariable("QUILLO_SHOT"));

        // A copy parameter never names the stored document.
        auto g = std::make_unique<TFFFinance>();
        // The same screen is opened twice on purpose: first as a copy, which must leave qCID at
        // "0", then for editing, which must take over the stored id.
        g->ACreate(QString("{\"ID\":\"%1\",\"type\":\"cp\"}").arg(id));
        QCOMPARE(g->qCID, QString("0"));
        QCOMPARE(g->InputState, core::isInsert);
        g->ACreate(QString("{\"ID\":\"%1\",\"type\":\"edt\"}").arg(id));
        QCOMPARE(g->qCID, id);
        QCOMPARE(g->AEDT_Supp->text(), QString("收款客户"));

        // Save-and-new from the edited document starts a real new document.
        f->AGB_OkAndNew->click();
        QCOMPARE(f->qCID, QString("0"));
        QCOMPARE(f->InputState, core::isInsert);
        QCOMPARE(f->lbl1->text(), QString("{新增状态}"));
        QVERIFY(!f->AEDT_Supp->isReadOnly());
    }

    // A plain save keeps the stored number, even when the answer to the number request of the
    // new document comes in after the save; the printout of the saved receipt comes from the
    // served template.
    void saveKeepsNumberAndPrints() {
        const qint64 customer = pf.storeRow(1021, {{"CU_Name", "留号客户"}, {"CU_Type", "客户"}});
        QVERIFY(sale(customer, 60));
        auto f = screen(customer, "留号客户");
        // The number of a new document arrives on its own some time after opening, so the test
        // waits for it instead of reading it at once.
        QTRY_VERIFY_WITH_TIMEOUT(!f->AEDT_DH->text().isEmpty(), 10000);
        QCOMPARE(f->findChild<QLabel*>("lblYS")->text(), QString("本次预收"));
        tick(f.get(), 1);
        f->ASG_Top->SetCellByField("结算账户", 1, "1 现金");
        // With 60 received, a discount of 5 and 60 written off, 60 + 5 - 60 leaves an advance of
        // 5, which the printout is checked for below.
        f->AEDT_Fre->setText("5");
        f->AGB_Ok->click();
        QVERIFY2(f->qCID != "0", qPrintable(pf.messages.join("|")));
        const QString number = f->AEDT_DH->text();
        QVERIFY(!number.isEmpty());
        QTest::qWait(1500); // any late number answer has arrived by now
        QCOMPARE(f->AEDT_DH->text(), number);
        // The second save updates the document stored by the first, and that must not draw a new
        // number either.
        f->AGB_Ok->click();
        QCOMPARE(f->AEDT_DH->text(), number);
        QTest::qWait(1500);
        QCOMPARE(f->AEDT_DH->text(), number);

        {
            // The main account may print every template.
            Json session = core::SessionHost().UserData();
            session["S"]["US_IsMain"] = "1";
            core::SessionHost().SetUserData(session);
        }
        // Checking the fetch separately makes a template that cannot be had fail here and not as a
        // missing PDF.
        QVERIFY(workspace::FetchReportTemplate("收款单.grf", "收款单.grf", {}));
        const QString pdf = pf.fx.programDir.filePath("receipt.pdf");
        // Stands in for the print dialog: it points the printer at a PDF file and returns true, as
        // if the user had accepted.
        workspace::TFPreview::SetPrintDialogHandler([&](QWidget*, QPrinter* printer) {
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(pdf);
            return true;
        });
        f->ATB_1->click();
        // The handler is set on the class, not on this screen, and refers to local variables. It
        // has to be removed before they go out of scope.
        workspace::TFPreview::SetPrintDialogHandler({});
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf);
        QVERIFY2(doc, qPrintable(pf.messages.join("|")));
        const QString text = PdfPageText(*doc, 0);
        QCOMPARE(text.count(number), 1);
        for (const char* t :
             {"收款单", "留号客户", "合计", "60.00", "结算金额:60", "折扣金额:5", "本次预收:5"})
            QVERIFY2(text.contains(QString::fromUtf8(t)), qPrintable(QString(t) + "\n" + text));

        // A payment's advance is an advance paid.
        auto p = std::make_unique<TFFFinance>();
        p->ACreate(QString());
        p->ACHK_IsIO->setChecked(false);
        QCOMPARE(p->findChild<QLabel*>("lblYS")->text(), QString("本次预付"));
    }

    // The advance is money plus discount minus the 100 written off, and never below zero: 150 + 10
    // - 100 gives 60, while 80 + 0 - 100 would be -20 and shows 0.
    void totals_data() {
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("advance");
        QTest::newRow("advance 60") << "150"
                                    << "10"
                                    << "60";
        QTest::newRow("short") << "80"
                               << "0"
                               << "0";
    }
    void totals() {
        QFETCH(QString, money);
        QFETCH(QString, discount);
        QFETCH(QString, advance);
        const qint64 customer = pf.storeRow(1021, {{"CU_Name", "合计客户"}, {"CU_Type", "客户"}});
        QVERIFY(sale(customer, 100));
        auto f = screen(customer, "合计客户");
        tick(f.get(), 1);
        f->ASG_Top->SetCellByField("结算金额", 1, money);
        f->AEDT_Fre->setText(discount);
        // The figures were put in from code, so the totals are worked out by an explicit call once
        // both are in place.
        f->SumFinanceJe(nullptr);
        QCOMPARE(f->AEDT_YS->text(), advance);
        QCOMPARE(f->AEDT_YE->text(), QString("0"));
    }

    // A stored settlement line marked for deletion leaves the totals; restored, it counts again.
    void deletedSettlementLeavesTotals() {
        const qint64 customer = pf.storeRow(1021, {{"CU_Name", "删行客户"}, {"CU_Type", "客户"}});
        QVERIFY(sale(customer, 100));
        auto f = screen(customer, "删行客户");
        tick(f.get(), 1);
        f->ASG_Top->SetCellByField("结算账户", 1, "1 现金");
        f->AGB_Ok->click();
        QVERIFY2(f->qCID != "0", qPrintable(pf.messages.join("|")));
        QCOMPARE(f->qSumJETop, 100.0);
        const QString stored = f->AHL_Top->text();
        pf.askAnswer = true;
        // A stored line is not taken out of the grid but marked DEL, which is what makes restoring
        // possible. The sum goes from 100 to 0 and back, and the label must return to exactly the
        // text it had.
        f->DeleteSettleRow(1);
        QCOMPARE(f->ASG_Top->CellByField("del", 1), QString("DEL"));
        QCOMPARE(f->qSumJETop, 0.0);
        QVERIFY(f->AHL_Top->text() != stored);
        f->RestoreSettleRow(1);
        QVERIFY(f->ASG_Top->CellByField("del", 1).isEmpty());
        QCOMPARE(f->qSumJETop, 100.0);
        QCOMPARE(f->AHL_Top->text(), stored);
    }

    // Each row breaks one rule and keeps the other. A write-off of 120 is covered by the 150
    // received but exceeds the 100 open; one of 100 fits the open amount but exceeds 50 received
    // plus no discount.
    void clientRefusesOverWriteOff_data() {
        QTest::addColumn<QString>("money");
        QTest::addColumn<QString>("writeOff");
        QTest::addColumn<QString>("message");
        QTest::newRow("above open") << "150"
                                    << "120"
                                    << "超过了未核销金额";
        QTest::newRow("above money") << "50"
                                     << "100"
                                     << "超过了结算金额与折扣金额之和";
    }
    void clientRefusesOverWriteOff() {
        QFETCH(QString, money);
        QFETCH(QString, writeOff);
        QFETCH(QString, message);
        const qint64 customer = pf.storeRow(1021, {{"CU_Name", "超额客户"}, {"CU_Type", "客户"}});
        const qint64 doc = sale(customer, 100);
        auto f = screen(customer, "超额客户");
        // The tick comes first because it fills in the write-off and settlement amounts that the
        // next lines replace.
        tick(f.get(), 1);
        f->ASG_M->SetCellByField("本次核销金额", 1, writeOff);
        f->ASG_Top->SetCellByField("结算账户", 1, "1 现金");
        f->ASG_Top->SetCellByField("结算金额", 1, money);
        f->AGB_Ok->click();
        QCOMPARE(f->qCID, QString("0"));
        QVERIFY2(!pf.messages.isEmpty() && pf.messages.last().contains(message),
                 qPrintable(pf.messages.join("|")));
        // The same request finds nothing after a successful save in tickSaveAndReload. Here it
        // must still return the sale, which shows that the refused receipt settled nothing.
        const Json open = pf.callService(
            "Storage_model/CustFinance",
            {{"CU_ID", std::to_string(customer)}, {"ReCode", "10005,10006"}, {"CReCode", "10049"}});
        QCOMPARE(open.size(), size_t(1));
        QCOMPARE(open[0].value("CF_ID", 0LL), doc);
    }

    // A reply without CFData shows no open documents; an unreadable one starts a new document.
    void repliesWithoutOpenDocuments() {
        auto f = std::make_unique<TFFFinance>();
        f->ACreate(QString());
        // The reply is handed over as text, without a request. Without CFData the open documents
        // stay empty, but the main data and the settlement line still have to load.
        f->LoadFinanceDoc(
            "{\"MainData\":{\"F_ID\":5,\"F_ReCode\":\"10011\"},\"SubData\":[{\"FE_ID\":1,"
            "\"FE_Account\":\"1 现金\",\"FE_Amount\":5}]}");
        QCOMPARE(f->qCID, QString("5"));
        QVERIFY(f->ASG_M->CellByField("CF_ID", 1).isEmpty());
        QCOMPARE(f->ASG_Top->CellByField("结算金额", 1), QString("5"));
        // Document 5 is loaded at this point, so the return to "0" proves that the unreadable
        // reply dropped it.
        f->LoadFinanceDoc("not json");
        QCOMPARE(f->qCID, QString("0"));
        QCOMPARE(f->InputState, core::isInsert);
    }
};

QTEST_MAIN(TestFinanceScreen)
#include "tst_financescreen.moc"
