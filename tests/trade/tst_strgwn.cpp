// Serial-number goods received with three serials and sold one by one; a fourth sale finds
// nothing left. The minimum sales price holds for the goods price itself.
#include "StockScreenFixture.h"
#include "workspace/TFPreview.h"
#include "workspace/UPrintGrid.h"

#include "core/dialogs/TFProgress.h"
#include <QTimer>

using trade::TFFStrgUp;
using trade::TFFStrgWn;

// Each test drives real stock screens opened through the shared StockDay: pick a partner, fill row
// 1, set the paid box, save, then read grid cells, messages or partner balances. Serial dialogs
// are answered by functions put into the global DocumentEntryHooks, so a test sets its own answer
// before it calls setIMEI.
class TestStrgWn : public QObject {
    Q_OBJECT
    StockDay day_;
    // Partner balances are integers in ten-thousandths of the currency unit: 180.00 on the screen
    // compares with 180 * kS = 1800000.
    static constexpr long long kS = 10000;

    // Clears old messages first, so a check on the text after a save sees only what that save
    // reported. Mode 0 keeps the stored document on the screen; mode 1, used directly in the sales
    // loop, leaves it empty for the next one.
    bool save(trade::TFFStockEntry* s) {
        day_.messages.clear();
        return s->SaveData(0);
    }

private slots:
    // When the start fails here, Qt Test runs none of the test functions, so they can rely on a
    // running service.
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("tst_strgwn"));
        QVERIFY2(day_.start(), qPrintable(day_.fx.service.error()));
    }
    void cleanupTestCase() { day_.stop(); }
    // Qt Test calls this before every test function and also before each data row of minimumPrice.
    void init() { day_.reset(); }

    void serialsInAndOutOneByOne() {
        auto& hooks = workspace::DocumentEntryHooks();
        hooks.inputSerials = [](QWidget*, QString& list, QString& price, bool) {
            list = QStringLiteral("EJ-001,EJ-002,EJ-003");
            price = QStringLiteral("60");
            return true;
        };
        auto* up = day_.open<TFFStrgUp>();
        QVERIFY(day_.partner(up, QStringLiteral("HZYPPFGS")));
        const qint64 supplier = up->AEDT_Supp->property("Tag").toInt();
        // The payable is checked as a difference from this value, so an opening balance of the
        // supplier does not matter.
        const qint64 before = day_.partnerBalance(supplier, true);
        QVERIFY(day_.line(up, 1, QStringLiteral("LYEJ"), "1", "60"));
        QCOMPARE(up->GetCells(QStringLiteral("isIMEI"), 1), QStringLiteral("1"));
        QVERIFY(!up->ASG_M->IsColHidden(up->GetColIdx(QStringLiteral("序列号"))));
        // Without serials the line cannot be saved.
        up->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY(!save(up));
        QVERIFY(day_.messages.join('|').contains(QStringLiteral("需要输入序列号")));
        // The hook's three serials turn the single typed line into three rows at its price of 60,
        // which gives the payable 3 * 60 = 180.00.
        up->setIMEI(1, 0);
        QCOMPARE(up->GetCells(QStringLiteral("序列号"), 3), QStringLiteral("EJ-003"));
        QCOMPARE(up->AEDT_YF->text(), QStringLiteral("180.00"));
        // On request, a picture of the screen for the documentation.
        if (const QString dir = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR"); !dir.isEmpty())
            up->window()->grab().save(dir + QStringLiteral("/stock-in-serial-lines.png"));
        // Set again now that the total has changed, so that the whole 180 stays owed to the
        // supplier.
        up->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY2(save(up), qPrintable(day_.messages.join('|')));
        QCOMPARE(day_.partnerBalance(supplier, true) - before, 180 * kS);

        auto* wn = day_.open<TFFStrgWn>();
        QVERIFY(day_.partner(wn, QStringLiteral("LSCS")));
        const qint64 customer = wn->AEDT_Supp->property("Tag").toInt();
        QString pick;
        // pick is captured by reference: the loop changes it before each setIMEI and the same hook
        // then answers with the new serial.
        hooks.selectSerials = [&pick](QWidget*, const QString&, const QString&, QString& list,
                                      const QString&) {
            // The answer is the serial, a space and the warehouse name; the grid cell must end up
            // with the serial alone.
            list = pick + QStringLiteral(" 主仓库");
            return true;
        };
        const QStringList serials = {"EJ-001", "EJ-002", "EJ-003"};
        for (int i = 0; i < 3; ++i) {
            pick = serials[i];
            QVERIFY(day_.line(wn, 1, QStringLiteral("LYEJ"), "1", "99"));
            wn->setIMEI(1, 1);
            QCOMPARE(wn->GetCells(QStringLiteral("序列号"), 1), pick);
            wn->AEDT_Paym->setText(QStringLiteral("0"));
            // Mode 1 clears the lines, so the next pass can fill row 1 again. The customer is
            // chosen only once, before the loop.
            QVERIFY2(wn->SaveData(1), qPrintable(day_.messages.join('|')));
            // The receivable grows by one sale per pass: 99, 198, then 297.
            QCOMPARE(day_.partnerBalance(customer, false), (i + 1) * 99 * kS);
        }
        // A fourth sale of a serial already sold is refused by the service.
        pick = serials[0];
        QVERIFY(day_.line(wn, 1, QStringLiteral("LYEJ"), "1", "99"));
        wn->setIMEI(1, 1);
        wn->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY(!save(wn));
        // A document id of 0 means nothing was stored, and the receivable must still be 297.
        QCOMPARE(wn->qCID, QStringLiteral("0"));
        QCOMPARE(day_.partnerBalance(customer, false), 3 * 99 * kS);
    }

    // The print preview of a stored stock-in with serial lines, a discount, a fee and a part
    // payment: its number on top, the three serial lines, the money lines at the foot.
    void printPreviewOfSerialStockIn() {
        workspace::DocumentEntryHooks().inputSerials = [](QWidget*, QString& list, QString& price,
                                                          bool) {
            list = QStringLiteral("EJ-101,EJ-102,EJ-103");
            price = QStringLiteral("60");
            return true;
        };
        auto* up = day_.open<TFFStrgUp>();
        QVERIFY(day_.partner(up, QStringLiteral("HZYPPFGS")));
        QVERIFY(day_.line(up, 1, QStringLiteral("LYEJ"), "1", "60"));
        up->setIMEI(1, 0);
        up->AEDT_ZKJ->setText(QStringLiteral("5"));
        up->AEDT_Fre->setText(QStringLiteral("12"));
        // The fee gets a named kind, which is also the label expected in front of its amount on
        // the print. Adding it when absent makes the index lookup below succeed.
        if (up->ACB_Frend->findText(QStringLiteral("运费")) < 0)
            up->ACB_Frend->addItem(QStringLiteral("运费"));
        up->ACB_Frend->setCurrentIndex(up->ACB_Frend->findText(QStringLiteral("运费")));
        up->SumGridCol();
        // Three serials at 60 less the discount of 5 plus the fee of 12: 180 - 5 + 12 = 187.
        QCOMPARE(up->AEDT_YF->text(), QStringLiteral("187.00"));
        up->AEDT_Paym->setText(QStringLiteral("100"));
        // The payment of 100 gets a payment method; an empty list is given one entry so that index
        // 0 exists.
        if (up->ACB_JSFS->count() == 0)
            core::ComboAddItem(up->ACB_JSFS, QStringLiteral("1"), QStringLiteral("现金"));
        up->ACB_JSFS->setCurrentIndex(0);
        up->SumGridCol();
        QVERIFY2(save(up), qPrintable(day_.messages.join('|')));
        QString bottom, bottomRight;
        QString top;
        QStringList serials, qty, amount;
        // Stays -1 if the timer never reaches a preview, which tells that case apart from a
        // preview with no records.
        int records = -1;
        // Service calls (the partner lookup, the price refresh after the save) run event loops
        // of their own: act on the window once it shows and no call is waiting.
        QTimer poll;
        poll.setInterval(50);
        // Print(true) returns only after the preview has been handled, so the values are collected
        // from inside this timer callback, which writes to the locals by reference.
        connect(&poll, &QTimer::timeout, this, [&] {
            workspace::TFPreview* dlg = workspace::CurrentPreview();
            if (!dlg || !dlg->isVisible() || core::InputBlock::Active())
                return;
            // Stopped before anything else, because processEvents below could otherwise fire the
            // timer again and enter this callback twice.
            poll.stop();
            platform::report::Report& r = dlg->GridppReport1();
            top = r.Parameter(QStringLiteral("上左"));
            bottom = r.Parameter(QStringLiteral("下一"));
            bottomRight = r.Parameter(QStringLiteral("下一右"));
            records = r.RecordCount();
            auto texts = [&r](const QString& title, QStringList& out) {
                // A missing column leaves the list empty, so the comparison after printing fails
                // with a readable difference.
                if (const platform::report::ReportColumn* c = r.Column(title))
                    for (int i = 0; i < r.RecordCount(); ++i)
                        out << r.ColumnText(i, *c);
            };
            texts(QStringLiteral("序列号"), serials);
            texts(QStringLiteral("数量"), qty);
            texts(QStringLiteral("金额"), amount);
            if (const QString dir = qEnvironmentVariable("QUILLO_SCREENSHOT_DIR"); !dir.isEmpty()) {
                // The whole width of the page and its foot with the totals.
                dlg->resize(1100, 1560);
                // Lets the new size take effect before the page is fitted to it; the second call
                // does the same for the fitted page before the grab.
                QCoreApplication::processEvents();
                dlg->FitWidthClick();
                QCoreApplication::processEvents();
                dlg->grab().save(dir + QStringLiteral("/stock-in-print-preview.png"));
            }
            // Closes the preview so that Print can return; everything needed from the report has
            // been read by now.
            dlg->reject();
        });
        poll.start();
        // The test session is the shop's main user, as its login answer says; printing checks it.
        const Json session = core::SessionHost().UserData();
        Json main = session;
        main["S"]["US_IsMain"] = "1";
        core::SessionHost().SetUserData(main);
        up->Print(true);
        // Restored before the checks, since a failing QVERIFY2 leaves the function at once and
        // would keep the changed session for later tests.
        core::SessionHost().SetUserData(session);
        QVERIFY2(records >= 0,
                 qPrintable(QStringLiteral("no preview: ") + day_.messages.join(QLatin1Char('|'))));
        QCOMPARE(records, 3);
        // The number is also checked for being non-empty, because contains is true for an empty
        // string.
        QVERIFY2(top.contains(up->AEDT_DH->text()) && !up->AEDT_DH->text().isEmpty(),
                 qPrintable(top));
        QCOMPARE(serials, QStringList({"EJ-101", "EJ-102", "EJ-103"}));
        QCOMPARE(qty, QStringList({"1", "1", "1"}));
        // Printed line amounts stay at 1 * 60; the discount and the fee show up only in the foot.
        QCOMPARE(amount, QStringList({"60", "60", "60"}));
        QVERIFY2(bottom.contains(QStringLiteral("折扣：5")) &&
                     bottom.contains(QStringLiteral("运费：12")),
                 qPrintable(bottom));
        QVERIFY2(bottomRight.contains(QStringLiteral("本次付款:100")) &&
                     bottomRight.contains(QStringLiteral("余款:") + up->AEDT_BYF->text()),
                 qPrintable(bottomRight));
    }

    void minimumPrice_data() {
        QTest::addColumn<bool>("isReturn");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("fee");
        QTest::addColumn<bool>("saved"); // not refused for its price
        // The limit is set to 10 for every row, so 8 is refused, while the next row shows that
        // exactly 10 passes.
        QTest::newRow("below") << false << "8"
                               << "0" << false;
        QTest::newRow("at") << false << "10"
                            << "0" << true;
        QTest::newRow("zero in trading") << false << "0"
                                         << "0" << false;
        // With quantity 1 the line carries the whole fee, 9.5 + 1 = 10.5, yet the price of 9.5 is
        // what counts against 10.
        QTest::newRow("fee share does not lift it") << false << "9.5"
                                                    << "1" << false;
        QTest::newRow("return unchecked") << true << "8"
                                          << "0" << true;
    }
    void minimumPrice() {
        QFETCH(bool, isReturn);
        QFETCH(QString, price);
        QFETCH(QString, fee);
        QFETCH(bool, saved);
        auto* wn = day_.open<TFFStrgWn>();
        // The screen opens for a sale; one click switches it to a customer return.
        if (isReturn)
            wn->ACHK_IsIO->click();
        QVERIFY(day_.partner(wn, QStringLiteral("LSCS")));
        QVERIFY(day_.line(wn, 1, QStringLiteral("LSSP"), "1", price));
        // Written after the line is filled, so the limit is 10 whatever the article itself brings
        // along.
        wn->SetCells(QStringLiteral("LowPrice"), 1, QStringLiteral("10"));
        wn->AEDT_Fre->setText(fee);
        // Recalculates the sheet so the fee is part of the totals before saving.
        wn->SumGridCol();
        if (wn->ACB_Frend->count() == 0)
            wn->ACB_Frend->addItem(QStringLiteral("运费"));
        wn->ACB_Frend->setCurrentIndex(0);
        wn->AEDT_Paym->setText(QStringLiteral("0"));
        const bool ok = save(wn);
        // Judged by the message and not by the save result, because a row with an acceptable price
        // may still fail to save for another reason. A price refusal, however, must also mean that
        // the save failed.
        const bool refused =
            day_.messages.join('|').contains(QStringLiteral("单价低于限定最低销售单价"));
        QCOMPARE(refused, !saved);
        if (refused)
            QVERIFY(!ok);
    }
};

QTEST_MAIN(TestStrgWn)
#include "tst_strgwn.moc"
