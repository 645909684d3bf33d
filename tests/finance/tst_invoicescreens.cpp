// The invoice registration screens and the invoice lists against the service: query keys, the
// tick rules and the total, saving and reloading a record (its partner kept), the incomplete
// rows question, "重新搜索", the lists' links and deleting, and the statement's kind switch.
#include "../ledger/LedgerFixture.h"
#include "../masterdata/PickerFixture.h"
#include "core/util/SessionHost.h"
#include "finance/UInvoice.h"
#include "finance/UOdresInvoice.h"
#include "finance/UOdresInvoiceList.h"
#include "finance/USellInvoice.h"
#include "finance/USellInvoiceList.h"
#include "platform/QuilloGrid.h"
#include "platform/grid/GridEditors.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

using finance::InvoiceEntry;
using finance::InvoiceList;

// Checks invoice entry for sales and purchases and the lists that show the stored records, from
// the request object to the rows on screen. initTestCase stores one purchase and two sales, and
// all tests work on these. The slots build on each other in the order they are declared:
// tickSaveAndEdit leaves two sales invoices that listsAndStatement counts, and keyboardPaths
// deletes its purchase invoice so that it does not appear there. The helpers act through the
// grid's model or the screen's own methods, and setting an amount from code is followed by an
// explicit update of the total.
class TestInvoiceScreens : public QObject {
    Q_OBJECT
    PickerFixture pf;
    // Ids filled once in initTestCase. d1 is the sale of 100 and d2 the sale of 60; the amounts
    // expected in the tests are worked out from these.
    qint64 depot = 0, goods = 0, customer = 0, supplier = 0, d1 = 0, d2 = 0, purchase = 0;

    // Dated today because the entry screens start their date filter at today and the lists cover
    // only today; an older document would not be found without changing the dates. The amount is
    // for the whole line, not per unit, and a refused save returns 0.
    qint64 stockDoc(int kind, qint64 partner, double qty, double amount) {
        const Json doc =
            pf.callService("Storage_model/saveUpAllData",
                           LedgerFixture::stockPayload(
                               kind, 0, QDate::currentDate().toString("yyyy-MM-dd").toStdString(),
                               partner, {{goods, depot, qty, amount}}));
        return doc.is_object() ? doc.value("SR_ID", 0LL) : 0;
    }
    // Works for entry screens and lists alike, as it needs only resize and ACreate. The caller
    // owns the screen, which is not shown; tests that need a window show it themselves.
    template <class T> std::unique_ptr<T> open(const QString& param = {}) {
        auto f = std::make_unique<T>();
        f->resize(1400, 700);
        f->ACreate(param);
        return f;
    }
    // The name goes in first, then the id arrives as it would from the picker. The id is what the
    // query sends as CustID.
    static void setPartner(InvoiceEntry* f, qint64 id, const QString& name) {
        f->AEDT_Partner->setText(name);
        f->TipCustReturn(QString::number(id));
    }
    // row is a grid row with the header counted, unlike the row of cell and amount. The result of
    // setData is ignored because a screen may refuse the change; the tests look at the tick
    // afterwards.
    static void click(platform::QuilloGrid* g, int row, bool on) {
        QAbstractItemModel* m = g->View()->model();
        m->setData(m->index(row - g->FirstDataRow(), 1), on ? Qt::Checked : Qt::Unchecked,
                   Qt::CheckStateRole);
    }
    // row counts from 1 at the first data row: if data begins at grid row 2, row 1 reads grid row
    // 2 and row 2 reads grid row 3.
    static QString cell(InvoiceEntry* f, const char* field, int row) {
        return f->GetCells(QString::fromUtf8(field), f->ASG_Tp->FirstDataRow() + row - 1);
    }
    // Writing the cell from code is followed by UpdateInvoiceTotal, so the total box is current
    // when a test reads it.
    static void amount(InvoiceEntry* f, int row, const QString& v) {
        f->SetCells(f->AmountField(), f->ASG_Tp->FirstDataRow() + row - 1, v);
        f->UpdateInvoiceTotal();
    }
    // A grid without results still has a first data row, so the row range alone cannot tell none
    // from one. Column 2 decides: blank there counts as 0, otherwise rows 2 to 3, for example,
    // count as 2.
    static int dataRows(workspace::TFFBaseGrid* f) {
        const int first = f->ASG_Tp->FirstDataRow();
        return f->ASG_Tp->Cell(2, first).isEmpty() ? 0 : f->ASG_Tp->LastDataRow() - first + 1;
    }

private slots:
    void initTestCase() {
        QVERIFY(pf.start());
        depot = pf.storeRow(1005, {{"d_dname", "发票仓"}, {"d_dstate", 1}});
        goods =
            pf.storeRow(1002, {{"c_Name", "发票货品"}, {"c_Units", "个"}, {"c_UnitsBase", "个"}});
        // The title and tax number stored here are the ones the sales screen has to fill in when
        // this customer is chosen.
        customer = pf.storeRow(1021, {{"CU_Name", "开票客户"},
                                      {"CU_Type", "客户"},
                                      {"CU_Cntt", "开票客户有限公司"},
                                      {"CU_Dutynum", "9133TAX"}});
        supplier = pf.storeRow(1021, {{"CU_Name", "收票供应商"}, {"CU_Type", "供应商"}});
        // The purchase of 10 units comes first, since the two sales take 4 and 2 of them.
        purchase = stockDoc(10002, supplier, 10, 50);
        d1 = stockDoc(10005, customer, 4, 100);
        d2 = stockDoc(10005, customer, 2, 60);
        QVERIFY(purchase && d1 && d2);
    }
    void init() { pf.reset(); }

    // What each screen sends, key by key with its JSON type.
    void queryKeys() {
        auto sell = open<finance::TFFSellInvoice>();
        setPartner(sell.get(), customer, "开票客户");
        sell->AEDT_DH->setText("XS'01");
        Json q = sell->QueryObject();
        // Comparing the dumped text checks order and types as well as values: CustID and IsDone go
        // out as numbers, tblType as a string.
        QCOMPARE(QString::fromStdString(wire::DumpCompact(q)),
                 QString(R"({"CustID":%1,"sDate":"%2","eDate":"","Code":"XS01","IsDone":1,)"
                         R"("tblType":"10005"})")
                     .arg(customer)
                     .arg(QDate::currentDate().toString("yyyy-MM-dd")));
        sell->ACHK_1->setChecked(false);
        // The end date has not been set, so once ticked it holds today, the same day as the start.
        core::SetDateEditChecked(sell->ADT_E, true);
        q = sell->QueryObject();
        QVERIFY(q["IsDone"] == Json(0));
        QVERIFY(q["eDate"] == q["sDate"]);
        auto buy = open<finance::TFFOdresInvoice>();
        QVERIFY(buy->QueryObject()["tblType"] == Json("10002"));
        QCOMPARE(buy->AEDT_Partner->objectName(), QString("AEDT_Supp"));
        QCOMPARE(buy->ATB_2->text(), QString("收票保存"));
        // isVisibleTo is used because the screens are never shown here, and isVisible would be
        // false for every widget in them.
        QVERIFY(!buy->AMB_1->isVisibleTo(buy.get()));
        QVERIFY(sell->AMB_1->isVisibleTo(sell.get()));
        QVERIFY(!buy->APNL_3->isVisibleTo(buy.get()));

        // The list pointers are borrowed; the three screens above own the objects and outlive the
        // table.
        struct Case {
            InvoiceList* list;
            const char* expected;
        };
        auto pl = open<finance::TFFOdresInvoiceList>();
        auto sl = open<finance::TFFSellInvoiceList>();
        auto st = open<finance::TFFInvoice>();
        const QString day = QDate::currentDate().toString("yyyy-MM-dd");
        // D stands for today's date and is replaced before comparing. The statement differs from
        // the two lists in its types: it sends CustID and tblType as numbers and 0 where they send
        // an empty string.
        const Case cases[] = {
            {pl.get(), R"({"CustID":"","sDate":"D","eDate":"D","DateIdx":0,"codeIdx":0,"code":"",)"
                       R"("tblType":"10035"})"},
            {sl.get(), R"({"CustID":"","sDate":"D","eDate":"D","DateIdx":0,"codeIdx":0,"code":"",)"
                       R"("tblType":"10034"})"},
            {st.get(), R"({"CustID":0,"sDate":"D","eDate":"D","DateIdx":0,"codeIdx":0,"code":"",)"
                       R"("tblType":10035})"},
        };
        for (const Case& c : cases)
            QCOMPARE(QString::fromStdString(wire::DumpCompact(c.list->QueryObject())),
                     QString::fromUtf8(c.expected).replace("\"D\"", "\"" + day + "\""));
        // 单据日期 and 单据号 send 1 and 1 and head the print pairs.
        pl->ATB_RQ->menu()->actions()[1]->trigger();
        pl->ATB_DJ->menu()->actions()[1]->trigger();
        QCOMPARE(pl->ATB_RQ->text(), QString("单据日期"));
        q = pl->QueryObject();
        QVERIFY(q["DateIdx"] == Json(1));
        QVERIFY(q["codeIdx"] == Json(1));
        // The purchase list's amount is what was received, the sales list's what was issued.
        QCOMPARE(pl->ASG_Tp->Cell(pl->GetFildColIdx("开票金额"), 0), QString("收票金额"));
        QCOMPARE(sl->ASG_Tp->Cell(sl->GetFildColIdx("开票金额"), 0), QString("开票金额"));
        // -1 means the field has no column: the statement offers no links.
        QCOMPARE(st->GetFildColIdx("B"), -1);
    }

    // Ticks, amounts and the total; incomplete rows; saving and reloading; 重新搜索.
    void tickSaveAndEdit() {
        auto f = open<finance::TFFSellInvoice>();
        QVERIFY(!f->QueryDocuments()); // no partner
        QVERIFY(!pf.messages.isEmpty());
        setPartner(f.get(), customer, "开票客户");
        QCOMPARE(f->AEDT_Tt->text(), QString("开票客户有限公司")); // the partner's title
        QCOMPARE(f->AEDT_Sh->text(), QString("9133TAX"));
        // The boxes are emptied so that the later check on the title can only pass if ticking a
        // row fills it in.
        f->AEDT_Tt->clear();
        f->AEDT_Sh->clear();
        QVERIFY(f->QueryDocuments());
        QVERIFY(f->APNL_3->isVisibleTo(f.get()));
        QVERIFY(!f->APNL_4->isVisibleTo(f.get()));
        // Both sales are listed, d1 with 100 and d2 with 60 still to invoice.
        QCOMPARE(dataRows(f.get()), 2);
        QCOMPARE(cell(f.get(), "未开票额", 1), QString("100"));
        QCOMPARE(f->ASG_Tp->Cell(f->GetFildColIdx("已开票额"), 0), QString("已开票额"));

        platform::QuilloGrid* g = f->ASG_Tp;
        const int r1 = g->FirstDataRow();
        click(g, r1, true);
        QCOMPARE(cell(f.get(), "本次开票额", 1), QString("100"));
        QCOMPARE(f->AEDT_Je->text(), QString("100"));
        QCOMPARE(f->AEDT_Tt->text(), QString("开票客户有限公司")); // from the ticked row
        // Any open cell editor is closed before the amount is set from code, so that it cannot put
        // its own value over the 80 afterwards.
        f->Editors()->CloseEditor(true);
        amount(f.get(), 1, "80");
        click(g, r1 + 1, true);
        f->Editors()->CloseEditor(true);
        amount(f.get(), 2, "50.5");
        // 80 and 50.5 are added from the two ticked rows.
        QCOMPARE(f->AEDT_Je->text(), QString("130.5"));
        if (qEnvironmentVariableIsSet("QUILLO_SHOT")) {
            f->AEDT_FpH->setText("FP0003");
            f->show();
            QTest::qWait(200);
            f->grab().save(qEnvironmentVariable("QUILLO_SHOT"));
            f->hide();
            // The number was only for the picture. It must be blank again because the first save
            // attempt below relies on its absence.
            f->AEDT_FpH->clear();
        }
        // Only the tick and the amount of a row with something left can be edited.
        QVERIFY(g->IsCellEditable(f->GetFildColIdx("本次开票额"), r1));
        QVERIFY(!g->IsCellEditable(f->GetFildColIdx("单据金额"), r1));

        // Unticking a row with an amount asks; No keeps it.
        pf.askAnswer = false;
        // The refused change leaves both the tick and the amount of 50.5 in place.
        click(g, r1 + 1, false);
        QVERIFY(g->CheckBoxState(1, r1 + 1));
        QCOMPARE(cell(f.get(), "本次开票额", 2), QString("50.5"));
        // An emptied amount of a ticked row is incomplete: No stops the save.
        amount(f.get(), 2, "");
        pf.asked.clear();
        // The missing number stops the save before the rows are looked at: after two failed
        // attempts only one question has been asked. Questions are still answered with No here.
        QVERIFY(!f->SaveInvoice()); // no invoice number yet
        f->AEDT_FpH->setText("FP0001");
        QVERIFY(!f->SaveInvoice());
        QCOMPARE(pf.asked.size(), 1);
        QVERIFY2(pf.asked[0].contains("行信息不完整不能保存"), qPrintable(pf.asked[0]));
        pf.askAnswer = true;
        // Yes saves the complete rows and leaves out the emptied one, which is why the reloaded
        // record has a single row.
        QVERIFY2(f->SaveInvoice(), qPrintable(pf.messages.join("|")));
        QCOMPARE(f->InputState, core::isEdit);
        QCOMPARE(f->lbl1->text(), QString("{编辑修改状态}"));
        QVERIFY(!f->ATB_Qry->isEnabled());
        QVERIFY(f->qID != "0" && !f->qID.isEmpty());
        // Reloaded with the record's own amount taken back out.
        QCOMPARE(dataRows(f.get()), 1);
        // The record's own 80 is not counted as already invoiced. Otherwise the row would show 80
        // invoiced and 20 open, and the amount could not be raised again. A zero is shown as an
        // empty cell.
        QCOMPARE(cell(f.get(), "已开票额", 1), QString());
        QCOMPARE(cell(f.get(), "未开票额", 1), QString("100"));
        QCOMPARE(cell(f.get(), "本次开票额", 1), QString("80"));
        QVERIFY(g->CheckBoxState(1, r1));
        QCOMPARE(f->AEDT_Je->text(), QString("80"));
        const QString id = f->qID;

        // Opened from a list in a tab whose last query named someone else: the record's own
        // partner is saved.
        auto e = open<finance::TFFSellInvoice>();
        e->qCustID = supplier;
        // The parameter is accepted with unquoted keys and a bare number as id, which strict JSON
        // would not allow.
        e->AReadData(QString("{ID:%1,type:\"edt\"}").arg(id));
        QCOMPARE(e->InputState, core::isEdit);
        QCOMPARE(e->qCustID, customer);
        QCOMPARE(e->AEDT_FpH->text(), QString("FP0001"));
        // 90 is more than the 20 that other records could still take, but allowed here because the
        // record's own 80 is free again.
        amount(e.get(), 1, "90");
        QVERIFY2(e->SaveInvoice(), qPrintable(pf.messages.join("|")));
        QCOMPARE(e->qID, id);
        QCOMPARE(cell(e.get(), "本次开票额", 1), QString("90"));
        QCOMPARE(cell(e.get(), "未开票额", 1), QString("100"));

        // 重新搜索 keeps the invoice boxes; a missing record says so and turns new.
        e->SearchAgain();
        QCOMPARE(e->InputState, core::isInsert);
        QVERIFY(e->ATB_Qry->isEnabled());
        QCOMPARE(e->AEDT_FpH->text(), QString("FP0001"));
        QVERIFY(e->APNL_4->isVisibleTo(e.get()));
        // No record has this id, so the screen must drop the loaded one instead of keeping its id.
        e->AReadData("{ID:99999,type:\"edt\"}");
        QCOMPARE(e->qID, QString("0"));
        QCOMPARE(e->InputState, core::isInsert);
        QVERIFY(pf.messages.join("|").contains("没有找到单据数据"));

        // A fully invoiced document cannot be ticked; IsDone leaves it out.
        auto h = open<finance::TFFSellInvoice>();
        setPartner(h.get(), customer, "开票客户");
        // Unticking sends IsDone 0, so documents with nothing left to invoice would be listed as
        // well.
        h->ACHK_1->setChecked(false);
        QVERIFY(h->QueryDocuments());
        QCOMPARE(dataRows(h.get()), 2);
        click(h->ASG_Tp, h->ASG_Tp->FirstDataRow(), true);
        h->Editors()->CloseEditor(true);
        // The tick proposes only what is left: 100 less the 90 of the first invoice.
        QCOMPARE(cell(h.get(), "本次开票额", 1), QString("10"));
        click(h->ASG_Tp, h->ASG_Tp->FirstDataRow() + 1, true);
        h->Editors()->CloseEditor(true);
        amount(h.get(), 2, "5");
        h->AEDT_FpH->setText("FP0002");
        h->AEDT_Tt->setText("抬头");
        // This second invoice covers both sales, 10 of d1 and 5 of d2. It uses up d1 and leaves 55
        // open on d2, and it is the record with two rows in listsAndStatement.
        QVERIFY(h->SaveInvoice());
        auto k = open<finance::TFFSellInvoice>();
        setPartner(k.get(), customer, "开票客户");
        k->ACHK_1->setChecked(false);
        QVERIFY(k->QueryDocuments());
        // d1 is now invoiced in full, 90 + 10, so its open amount is blank and its row has no box
        // to tick.
        QCOMPARE(cell(k.get(), "未开票额", 1), QString());
        QVERIFY(!k->ASG_Tp->HasCheckBox(1, k->ASG_Tp->FirstDataRow()));
        k->ACHK_1->setChecked(true);
        k->SearchAgain();
        QVERIFY(k->QueryDocuments());
        // With the box ticked again only d2 remains, as d1 has nothing left.
        QCOMPARE(dataRows(k.get()), 1);
    }

    // Enter in 单据号 queries; on the purchase screen Enter in 发票日期 moves on to 发票号 and
    // Enter in 税号 leaves the record unsaved.
    void keyboardPaths() {
        auto f = open<finance::TFFOdresInvoice>();
        // Focus can only move in a window that is shown and exposed, so this screen is really
        // displayed, unlike most in these tests.
        f->show();
        QVERIFY(QTest::qWaitForWindowExposed(f.get()));
        f->AEDT_Partner->setText("收票供应商");
        f->TipSuppReturn(QString::number(supplier));
        QTest::keyClick(f->AEDT_DH, Qt::Key_Return);
        QVERIFY(f->APNL_3->isVisible());
        QCOMPARE(dataRows(f.get()), 1);
        click(f->ASG_Tp, f->ASG_Tp->FirstDataRow(), true);
        f->Editors()->CloseEditor(true);
        f->AEDT_FpH->setText("JP9");
        f->AEDT_Tt->setText("抬头");
        f->ADT_FP->setFocus();
        QTest::keyClick(f->ADT_FP, Qt::Key_Return);
        // The focus change may take a moment, so the check is repeated until it holds or times
        // out.
        QTRY_VERIFY(f->AEDT_FpH->hasFocus());
        QTest::keyClick(f->AEDT_Sh, Qt::Key_Return);
        QCOMPARE(f->qID, QString("0"));
        QCOMPARE(f->InputState, core::isInsert);
        f->ATB_2->click();
        QVERIFY2(f->qID != "0", qPrintable(pf.messages.join("|")));
        QVERIFY(f->SaveInvoice()); // saving again updates the same record
        // The partner and both dates are left blank so that only the invoice number narrows the
        // search. A single row shows that the second save did not add another record.
        const Json rows =
            pf.callService("Storage_model/GetInvoiceDataList", Json{{"CustID", ""},
                                                                    {"sDate", ""},
                                                                    {"eDate", ""},
                                                                    {"DateIdx", 0},
                                                                    {"codeIdx", 0},
                                                                    {"code", "JP9"},
                                                                    {"tblType", "10035"}});
        QCOMPARE(rows.size(), size_t(1));
        std::string answer;
        // Deleted through the service so that the purchase has no invoice when listsAndStatement
        // registers its own and expects one row.
        QVERIFY(core::CallService("Storage_model/DelInvoiceData", f->qID.toStdString(), answer,
                                  false, false));
    }

    // The lists: one row per document, the links, deleting every row of a record; the statement.
    void listsAndStatement() {
        // Stored directly through the service, without a screen: 20 of the purchase's 50. The
        // amount per document is JSON kept as text, its key made of HX_ and the document's id, and
        // IN_ReCode 10035 puts it among the purchase invoices.
        const Json rec = {
            {"IN_ID", "0"},
            {"IN_CustID", supplier},
            {"IN_Date", QDate::currentDate().toString("yyyy-MM-dd").toStdString()},
            {"IN_Cntt", "收票抬头"},
            {"IN_Dutynum", ""},
            {"IN_Code", "JP77"},
            {"IN_Amount", "20"},
            {"IN_ReCode", 10035},
            {"IN_IDList", std::to_string(purchase)},
            {"IN_IHXList", wire::DumpCompact(Json{{"HX_" + std::to_string(purchase), 20}})},
            {"IN_Smm", ""}};
        QVERIFY(pf.callService("Storage_model/SaveInvoiceData", rec).is_object());

        auto sl = open<finance::TFFSellInvoiceList>();
        QVERIFY(sl->QueryInvoiceList());
        // The count depends on the two invoices saved in tickSaveAndEdit, so this test cannot pass
        // when run alone.
        QCOMPARE(dataRows(sl.get()), 3); // the first invoice's one document, the second's two
        const int first = sl->ASG_Tp->FirstDataRow();
        // Links only for records the user may change: another user's record shows none unless
        // the user is the main account.
        const Json session = core::SessionHost().UserData();
        // The session is copied twice: one copy is changed for the checks, the other stays as it
        // was and is put back afterwards.
        Json other = session;
        other["S"]["US_ID"] = "999";
        other["S"]["US_IsMain"] = "0";
        other["S"]["US_EditDj"] = "0";
        core::SessionHost().SetUserData(other);
        // Each change of user needs a new query, because the links are decided when the rows are
        // filled.
        QVERIFY(sl->QueryInvoiceList());
        QCOMPARE(sl->GetCells("B", first), QString());
        other["S"]["US_IsMain"] = "1";
        core::SessionHost().SetUserData(other);
        QVERIFY(sl->QueryInvoiceList());
        // The original user can be put back before the links are read: they are already in the
        // cells from the query above.
        core::SessionHost().SetUserData(session);
        QVERIFY(sl->GetCells("B", first).contains("edt"));
        QVERIFY(sl->GetCells("B", first).contains("del"));
        QCOMPARE(sl->GetCells("往来单位", first), QString("开票客户"));
        const QString two = sl->GetCells("IN_ID", first + 1);
        // Both rows belong to the invoice over two sales, so they share one id.
        QCOMPARE(sl->GetCells("IN_ID", first + 2), two);
        pf.askAnswer = false;
        sl->delOneRow(first + 1);
        QCOMPARE(dataRows(sl.get()), 3);
        pf.askAnswer = true;
        // One call removes both rows of that invoice, so three become one. The query that follows
        // confirms that the service deleted the record and that it did not just disappear from the
        // grid.
        sl->delOneRow(first + 1);
        QCOMPARE(dataRows(sl.get()), 1);
        QVERIFY(sl->QueryInvoiceList());
        QCOMPARE(dataRows(sl.get()), 1);
        sl->AEDT_Code->setText("JP77");
        QVERIFY(sl->QueryInvoiceList());
        // JP77 is a purchase invoice, so the sales list must not find it even by its exact number.
        QCOMPARE(dataRows(sl.get()), 0);

        auto pl = open<finance::TFFOdresInvoiceList>();
        pl->AEDT_Code->setText("JP77");
        QVERIFY(pl->QueryInvoiceList());
        QCOMPARE(dataRows(pl.get()), 1);
        // first was taken from the sales list's grid and is used for the other lists too, so they
        // must all start their data at the same row.
        QCOMPARE(pl->GetCells("开票金额", first), QString("20"));

        auto st = open<finance::TFFInvoice>();
        QVERIFY(st->AEDT_Supp->isVisibleTo(st.get()));
        QVERIFY(!st->AEDT_Cust->isVisibleTo(st.get()));
        st->AEDT_Supp->setText("收票供应商");
        st->TipSuppReturn(QString::number(supplier));
        QVERIFY(st->QueryInvoiceList());
        QCOMPARE(dataRows(st.get()), 1);
        QVERIFY(st->QueryObject()["CustID"] == Json(supplier));
        // Switching from suppliers to customers drops the chosen partner, name and id, so the next
        // query goes out with CustID 0 and is not limited to one partner.
        st->ACB_Frend->setCurrentIndex(1);
        QVERIFY(st->AEDT_Supp->text().isEmpty());
        QVERIFY(st->AEDT_Cust->isVisibleTo(st.get()));
        QVERIFY(st->QueryObject()["CustID"] == Json(0));
        QVERIFY(st->QueryObject()["tblType"] == Json(10034));
        QVERIFY(st->QueryInvoiceList());
        // What is left is the first sales invoice, since the one over two documents was deleted
        // above.
        QCOMPARE(dataRows(st.get()), 1);
        QCOMPARE(st->GetCells("往来单位", first), QString("开票客户"));
    }
};

QTEST_MAIN(TestInvoiceScreens)
#include "tst_invoicescreens.moc"
