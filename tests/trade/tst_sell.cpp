// The sales order screen against the demo shop's service: a customer's order with a discount
// and a deposit, the payload it sends, the return order, the minimum selling price, the deposit
// checks, the number request, the new customer, and the hand-over to a stock-out.
#include "StockScreenFixture.h"

#include "common/DialogDriver.h"
#include "common/TestDoubles.h"
#include "core/cache/UCacheSync.h"
#include "core/util/SessionHost.h"
#include "core/util/TMenuType.h"
#include "masterdata/TFCustEdit.h"
#include "platform/QuilloGrid.h"
#include "trade/TFFSell.h"

using trade::TFFSell;

// Each slot opens its own sales screen and fills it through customer() and line(). The customer
// and commodity ids are looked up once in initTestCase and shared, so no slot may change them.
class TestSell : public QObject {
    Q_OBJECT
    StockDay day_;
    RecordingHost host_;
    QString cust_, cid_;

    TFFSell* open(const QString& param = QString()) { return day_.open<TFFSell>(param); }
    // One line: the commodity as chosen, then quantity and price as typed.
    static void line(TFFSell* s, int row, const QString& cid, const QString& qty,
                     const QString& price) {
        // TipGReturn gets a commodity id but no row, so the row to fill has to be made current
        // first.
        s->ASG_M->SetCurrentRow(row);
        s->TipGReturn(cid);
        s->SetCells(QStringLiteral("仓库"), row, QStringLiteral("主仓库"));
        s->SetCells(QStringLiteral("数量"), row, qty);
        s->SetCells(QStringLiteral("单价"), row, price);
        // The cells were set by code, not typed, so the totals are asked for here. The footer
        // amount and the amount due are read after this.
        s->SumGridCol();
    }
    // TipEReturn carries just the id, so the name is put in the box separately, as it would stand
    // there after a pick.
    void customer(TFFSell* s) {
        s->AEDT_Supp->setText(QStringLiteral("张记便利店"));
        s->TipEReturn(cust_);
    }
    // Reads the order back through the service rather than from the screen, so the checks see what
    // was stored. A failed read gives a null Json.
    Json stored(const QString& id) {
        std::string text;
        if (!core::ReadOdreDataRow(id.toStdString(), text))
            return Json();
        return wire::ParseLenient(text).value;
    }

private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("tst_sell"));
        core::RegisterSessionHost(&host_);
        QVERIFY2(day_.start(), qPrintable(day_.fx.service.error()));
        // The session acts as the shop's owner, because newPartnerIsACustomer has to open the
        // partner dialog.
        host_.data["S"]["US_IsMain"] = "1";
        // The order screen works from the local cache, so these tables have to be there before a
        // slot opens it. 1021 holds the partners and 1002 the commodities looked up below.
        QVERIFY(core::SyncTables("1001,1002,1005,1013,1021"));
        cust_ = day_.idOf(1021, "CU_ID", "CU_Py", QStringLiteral("ZJBLD"));
        cid_ = day_.idOf(1002, "c_ID", "c_Py", QStringLiteral("LSSP"));
        // A failure in initTestCase makes Qt Test skip the slots, so a missing id is reported once
        // here and not as a string of odd failures later.
        QVERIFY(!cust_.isEmpty() && !cid_.isEmpty());
    }
    void cleanupTestCase() { day_.stop(); }
    // Runs before each slot and each data row, so host_.opened counts the requests of the current
    // one alone.
    void init() {
        day_.reset();
        host_.opened.clear();
    }

    void customerOrderWithDiscountAndDeposit() {
        TFFSell* s = open();
        QCOMPARE(s->CAL_4->text(), QStringLiteral("销售订单"));
        QVERIFY(s->findChild<QLineEdit*>(QStringLiteral("AEDT_Cust")));
        // The order number arrives some time after the screen opens, so the test waits for it, up
        // to 10 seconds, before going on.
        QTRY_VERIFY_WITH_TIMEOUT(!s->AEDT_DH->text().isEmpty(), 10000);
        customer(s);
        line(s, s->FirstLine(), cid_, QStringLiteral("6"), QStringLiteral("10"));
        QCOMPARE(s->ASG_M->Cell(s->GetColIdx(QStringLiteral("金额")), s->ASG_M->FooterRow()),
                 QStringLiteral("60.00"));
        s->AEDT_ZKJ->setText(QStringLiteral("5"));
        // setText does not move the focus out of the box, so the exit handler is called by hand.
        // The discount of 5 comes off the 60.00 and leaves 55.00 due.
        s->ZkjExit();
        QCOMPARE(s->AEDT_YF->text(), QStringLiteral("55.00"));
        s->AEDT_DJ->setText(QStringLiteral("20"));
        // A deposit needs an account to go to; without one the payload is refused, as
        // depositChecks shows.
        s->ACB_JSFS->setCurrentIndex(0);

        Json payload;
        QVERIFY2(s->BuildOrderPayload(false, payload), qPrintable(day_.messages.join('|')));
        const Json& head = payload["MainData"];
        // The payload mixes types on purpose of the format: the header's o_ID and o_recode are
        // strings and o_StaffID is a number, while the line's oe_recode is the number 10004.
        QVERIFY(head["o_ID"].is_string());
        QCOMPARE(head["o_recode"].get<std::string>(), std::string("10004"));
        QVERIFY(head["o_StaffID"].is_number_integer());
        QVERIFY(!head.contains("o_amount"));
        // The header carries the amount after the discount, 60 - 5, as text with two decimals.
        QCOMPARE(head["o_dism"].get<std::string>(), std::string("55.00"));
        QCOMPARE(payload["SubData"][0]["oe_recode"].get<int>(), 10004);

        QVERIFY2(s->SaveOrder(false, false), qPrintable(day_.messages.join('|')));
        const QString id = s->qCID;
        QVERIFY(id.toLongLong() > 0);
        const Json o = stored(id);
        QCOMPARE(wire::ValueText(o["o_dism"]), std::string("55"));
        // Nothing has been delivered yet, so the whole deposit of 20 is still open.
        QCOMPARE(wire::ValueText(o["FABalance"]), std::string("20"));
        // After the save the box shows the stored figure, hence 55 and no longer the 55.00 worked
        // out on the screen.
        QCOMPARE(s->AEDT_YF->text(), QStringLiteral("55"));
        // The picture is taken just when the variable names a directory; the wait gives the window
        // time to paint.
        if (const QByteArray dir = qgetenv("QUILLO_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QTest::qWait(300);
            day_.window->grab().save(QString::fromUtf8(dir) + QStringLiteral("/sales-order.png"));
        }

        // "转出库单" hands the stored order to a new sales stock-out with its open deposit.
        s->ConvertClick();
        QCOMPARE(host_.opened.size(), 1);
        QCOMPARE(host_.opened[0].first, int(core::mtStrgWn));
        const QString param = host_.opened[0].second;
        QVERIFY(param.startsWith(QStringLiteral("{ID:0,type:\"OdresToStrgWn\",Data:")));
        // The parameter has unquoted keys such as ID and Data, which strict JSON does not allow,
        // so the lenient parser reads it.
        const Json data = wire::ParseLenient(param.toStdString()).value["Data"];
        QCOMPARE(data["MainData"]["o_deposit"].get<double>(), 20.0);
        QCOMPARE(data["SubData"][0]["oe_recode"].get<int>(), 10004);
        // The recorded parameter is given to a real stock-out screen, which proves that the
        // receiving side can read it too: all 6 ordered pieces are offered.
        auto* wn = day_.open<trade::TFFStrgWn>(param);
        QCOMPARE(wn->GetCells(QStringLiteral("数量"), wn->FirstLine()), QStringLiteral("6"));
    }

    void returnOrderIsItsOwnKind() {
        TFFSell* s = open();
        // A click, not setChecked, so that whatever is connected to the clicked signal runs as
        // well. The kind changes from 10004 to 10019.
        s->ACHK_IsIO->click();
        QCOMPARE(s->BillType(), 10019);
        customer(s);
        line(s, s->FirstLine(), cid_, QStringLiteral("1"), QStringLiteral("3"));
        QVERIFY2(s->SaveOrder(false, false), qPrintable(day_.messages.join('|')));
        QCOMPARE(wire::ValueText(stored(s->qCID)["o_recode"]), std::string("10019"));
        // Shown again after the save, still on the return side.
        QCOMPARE(s->BillType(), 10019);
    }

    // A price is refused when it lies under a minimum above zero and the order is not a return. So
    // 7 against 8 fails, 8 against 8 passes, and 0.5 passes where the minimum is 0.
    void minimumPrice_data() {
        QTest::addColumn<QString>("low");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("isReturn");
        QTest::addColumn<bool>("refused");
        QTest::newRow("below") << "8"
                               << "7" << false << true;
        QTest::newRow("zero price") << "8"
                                    << "0" << false << true;
        QTest::newRow("at the minimum") << "8"
                                        << "8" << false << false;
        QTest::newRow("return below") << "8"
                                      << "7" << true << false;
        QTest::newRow("no minimum") << "0"
                                    << "0.5" << false << false;
    }
    void minimumPrice() {
        QFETCH(QString, low);
        QFETCH(QString, price);
        QFETCH(bool, isReturn);
        QFETCH(bool, refused);
        TFFSell* s = open();
        if (isReturn)
            s->ACHK_IsIO->click();
        customer(s);
        line(s, s->FirstLine(), cid_, QStringLiteral("2"), price);
        // The minimum is set after the commodity has been chosen, so nothing that choice fills in
        // can replace the value under test.
        s->SetCells(QStringLiteral("LowPrice"), s->FirstLine(), low);
        day_.messages.clear();
        trade::OrderRows rows;
        // The rows are collected without a save, which tests the price rule apart from the rest of
        // the order.
        const bool ok = s->CollectOrderRows(rows, s->BillType());
        QCOMPARE(ok, !refused);
        if (refused)
            QVERIFY2(day_.messages.value(0).contains(QStringLiteral("单价低于限定最低销售单价")),
                     qPrintable(day_.messages.join('|')));
    }

    // The amount due is 2 x 10 = 20, so 20.01 is one cent too much and exactly 20 is accepted.
    void depositChecks() {
        TFFSell* s = open();
        customer(s);
        line(s, s->FirstLine(), cid_, QStringLiteral("2"), QStringLiteral("10"));
        Json payload;
        // "0.00" is not "0": the account must be chosen.
        s->AEDT_DJ->setText(QStringLiteral("0.00"));
        // Index -1 leaves the combo box with no account chosen.
        s->ACB_JSFS->setCurrentIndex(-1);
        QVERIFY(!s->BuildOrderPayload(false, payload));
        QVERIFY(!day_.messages.isEmpty());
        day_.messages.clear();
        s->AEDT_DJ->setText(QStringLiteral("20.01"));
        s->ACB_JSFS->setCurrentIndex(0);
        QVERIFY(!s->BuildOrderPayload(false, payload));
        QCOMPARE(day_.messages.value(0), QStringLiteral("定金不可以大于应收款哦！！"));
        s->AEDT_DJ->setText(QStringLiteral("20"));
        QVERIFY(s->BuildOrderPayload(false, payload));
    }

    void numberRequestNeverKeepsTheOldNumber() {
        TFFSell* s = open();
        QTRY_VERIFY_WITH_TIMEOUT(!s->AEDT_DH->text().isEmpty(), 10000);
        s->AEDT_DH->setText(QStringLiteral("XD-旧单号"));
        s->setDh();
        // Until the answer comes (or when it fails) the box is empty, so a save takes a new one.
        QVERIFY(s->AEDT_DH->text().isEmpty());
        // No event has been processed between setDh and the check above, so the box was emptied by
        // the call itself; the new number comes in while this waits.
        QTRY_VERIFY_WITH_TIMEOUT(!s->AEDT_DH->text().isEmpty(), 10000);
        QVERIFY(s->AEDT_DH->text() != QStringLiteral("XD-旧单号"));
    }

    void newPartnerIsACustomer() {
        TFFSell* s = open();
        // The type-ahead list gets an entry, so that finding it empty later shows it was dropped
        // and will be read again.
        s->custJonsData = Json{{"Data", Json::array({{{"CU_ID", 1}}})}};
        const QString name = QStringLiteral("新开小超市");
        // Has to be set up before the click, since the modal dialog is shown and dealt with inside
        // click().
        auto seen = testing::OnNextModal([&](QWidget* d) {
            auto* e = static_cast<masterdata::TFCustEdit*>(d);
            QTRY_VERIFY(!e->AEDT_BH->text().isEmpty());
            e->AEDT_MC->setText(name);
            QTest::mouseClick(e->btn1, Qt::LeftButton);
            // A refused save leaves the dialog open. Closing it lets click() return, and the
            // checks below then report the failure instead of the test hanging.
            if (e->isVisible())
                e->close();
        });
        s->AMB_1->click();
        QVERIFY(seen->seen);
        QVERIFY(s->custJonsData.empty());
        // The row is looked for in the service's own store, not in the screen's list, and there
        // must be exactly one.
        const Json rows = store::CacheRowsWhere(day_.fx.store(), 1, 1021, "CU_Name = ?",
                                                {name.toStdString()}, "");
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(wire::ValueText(rows[0]["CU_IsCust"]), std::string("1"));
    }
};

QTEST_MAIN(TestSell)
#include "tst_sell.moc"
