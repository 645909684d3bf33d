// A shop's day on the stock screens: two receipts at different prices, a sale at the average
// cost, a customer return; the supplier's payable and the customer's receivable after each step.
#include "StockScreenFixture.h"

using trade::TFFStrgUp;
using trade::TFFStrgWn;

class TestStrgUp : public QObject {
    Q_OBJECT
    StockDay day_;
    qint64 supplier_ = 0, customer_ = 0;

    static constexpr long long kS = 10000;

    bool save(trade::TFFStockEntry* s, int mode) {
        day_.messages.clear();
        return s->SaveData(mode);
    }

private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("tst_strgup"));
        QVERIFY2(day_.start(), qPrintable(day_.fx.service.error()));
    }
    void cleanupTestCase() { day_.stop(); }
    void init() { day_.reset(); }

    void receiveTwiceSellAndTakeBack() {
        auto* up = day_.open<TFFStrgUp>();
        QCOMPARE(up->CAL_4->text(), QStringLiteral("进货入库"));
        // The direction switch is on for 进货.
        QVERIFY(up->ACHK_IsIO->isChecked());
        QCOMPARE(up->ACHK_IsIO->text(), QStringLiteral("进货"));
        QTRY_VERIFY_WITH_TIMEOUT(!up->AEDT_DH->text().isEmpty(), 10000);
        QVERIFY(day_.partner(up, QStringLiteral("HZYPPFGS")));
        supplier_ = up->AEDT_Supp->property("Tag").toInt();
        QVERIFY(day_.line(up, 1, QStringLiteral("LSSP"), "10", "5"));
        QCOMPARE(up->AEDT_YF->text(), QStringLiteral("50.00"));
        QCOMPARE(up->AEDT_BYF->text(), QStringLiteral("50.00"));
        // Nothing paid today: the paid box is set back to 0 by the clerk.
        up->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY2(save(up, 1), qPrintable(day_.messages.join('|')));
        QCOMPARE(day_.partnerBalance(supplier_, true), 50 * kS);
        // The next document starts empty with a fresh number.
        QCOMPARE(up->qCID, QStringLiteral("0"));
        QCOMPARE(up->GetCells(QStringLiteral("C_ID"), 1), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!up->AEDT_DH->text().isEmpty(), 10000);

        QVERIFY(day_.partner(up, QStringLiteral("HZYPPFGS")));
        QVERIFY(day_.line(up, 1, QStringLiteral("LSSP"), "10", "7"));
        up->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY2(save(up, 0), qPrintable(day_.messages.join('|')));
        // A plain save shows the stored document for further edits.
        QVERIFY(up->qCID.toLongLong() > 0);
        QCOMPARE(up->InputState, core::isEdit);
        QCOMPARE(up->GetCells(QStringLiteral("金额"), 1), QStringLiteral("70"));
        QCOMPARE(day_.partnerBalance(supplier_, true), 120 * kS);

        // Sell 15: cost is the moving average 6.00.
        auto* wn = day_.open<TFFStrgWn>();
        QCOMPARE(wn->CAL_4->text(), QStringLiteral("销售出库"));
        QVERIFY(day_.partner(wn, QStringLiteral("ZJBLD")));
        customer_ = wn->AEDT_Supp->property("Tag").toInt();
        QVERIFY(day_.line(wn, 1, QStringLiteral("LSSP"), "15", "8"));
        QCOMPARE(wn->AEDT_YF->text(), QStringLiteral("120.00"));
        wn->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY2(save(wn, 0), qPrintable(day_.messages.join('|')));
        QCOMPARE(wn->GetCells(QStringLiteral("Old_Amount"), 1), QStringLiteral("90"));
        QCOMPARE(day_.partnerBalance(customer_, false), 120 * kS);

        // The customer brings 2 back.
        day_.answer = true;
        QVERIFY(wn->NewAndClear());
        wn->ACHK_IsIO->click();
        QCOMPARE(wn->KindCode(), QStringLiteral("10006"));
        QVERIFY(day_.partner(wn, QStringLiteral("ZJBLD")));
        QVERIFY(day_.line(wn, 1, QStringLiteral("LSSP"), "2", "8"));
        wn->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY2(save(wn, 0), qPrintable(day_.messages.join('|')));
        QCOMPARE(wn->qReCode, QStringLiteral("10006"));
        QCOMPARE(day_.partnerBalance(customer_, false), 104 * kS);
    }

    // A stored document shows its payable with the fees, and what is due follows from it.
    void loadedDocumentShowsPayableWithFees() {
        auto* up = day_.open<TFFStrgUp>();
        QVERIFY(day_.partner(up, QStringLiteral("HZYPPFGS")));
        QVERIFY(day_.line(up, 1, QStringLiteral("LSSP"), "4", "5"));
        up->AEDT_Fre->setText(QStringLiteral("3"));
        up->SumGridCol();
        QCOMPARE(up->AEDT_YF->text(), QStringLiteral("23.00"));
        QCOMPARE(up->GetCells(QStringLiteral("费用"), 1), QStringLiteral("3"));
        up->ACB_Frend->setEditText(QString());
        if (up->ACB_Frend->count() == 0)
            up->ACB_Frend->addItem(QStringLiteral("运费"));
        up->ACB_Frend->setCurrentIndex(0);
        up->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY2(save(up, 0), qPrintable(day_.messages.join('|')));
        const QString id = up->qCID;
        auto* again =
            day_.open<TFFStrgUp>(QStringLiteral("{\"ID\":\"%1\",\"type\":\"edt\"}").arg(id));
        QCOMPARE(again->AEDT_YF->text(), QStringLiteral("23"));
        QCOMPARE(again->AEDT_BYF->text(), QStringLiteral("23"));
        QCOMPARE(again->AEDT_Fre->text(), QStringLiteral("3"));

        // A copy is a new document without the old ids.
        again->AReadData(QStringLiteral("{\"ID\":\"%1\",\"type\":\"cp\"}").arg(id));
        QCOMPARE(again->qCID, QStringLiteral("0"));
        QCOMPARE(again->InputState, core::isInsert);
        QCOMPARE(again->GetCells(QStringLiteral("O_ID"), 1), QString());
        QCOMPARE(again->GetCells(QStringLiteral("Old_Qty"), 1), QString());
        QCOMPARE(again->GetCells(QStringLiteral("商品名称"), 1), QStringLiteral("乐事薯片"));
    }

    // Saving and starting the next one drops the previous document's stock-taking link,
    // locked kind, fees and supplier lock.
    void saveAndNewDropsTheSources() {
        auto* up = day_.open<TFFStrgUp>();
        const QString take = QStringLiteral(
            "{\"type\":\"TakeStock\",\"Data\":{\"MainData\":{\"TS_ID\":%3,\"o_supp_nm\":\"\","
            "\"o_yd_date\":\"%1\"},\"SubData\":[{\"oe_SL\":-3,\"oe_Unit\":\"袋\",\"oe_DJ\":4.5,"
            "\"oe_CmmdtID\":%2,\"oe_CmmdtNM\":\"乐事薯片\",\"oe_depotNM\":\"主仓库\","
            "\"oe_Units\":\"袋\"}]}}");
        // The commodity id from a typed line.
        QVERIFY(day_.line(up, 1, QStringLiteral("LSSP"), "1", "1"));
        const QString cid = up->GetCells(QStringLiteral("C_ID"), 1);
        // The gain document names a stored count of its warehouse.
        const QString today = QDate::currentDate().toString("yyyy-MM-dd");
        const Json depots =
            store::CacheRowsWhere(day_.fx.store(), 1, 1005, "d_dname = ?", {"主仓库"}, "");
        QVERIFY(!depots.empty());
        const qint64 depot = std::stoll(wire::ValueText(depots[0]["d_ID"]));
        const Json count = {
            {"MainData", {{"TS_ID", 0}, {"TS_Date", today.toStdString()}, {"TS_Deptcd", depot}}},
            {"SubData", Json::array({{{"TSE_CID", cid.toLongLong()},
                                      {"TSE_Deptcd", depot},
                                      {"TSE_PQty", "100000"}}})}};
        std::string saved;
        QVERIFY(core::SaveTakeStock(wire::DumpCompact(count), saved));
        const QString tsId =
            QString::fromStdString(wire::ValueText(wire::ParseLenient(saved).value[0]["ID"]));
        up->AReadData(take.arg(today, cid, tsId));
        QCOMPARE(up->ACB_Type->currentText(), QStringLiteral("盘盈入库"));
        QVERIFY(!up->ACB_Type->isEnabled());
        QCOMPARE(up->qTSID, tsId);
        QCOMPARE(up->GetCells(QStringLiteral("数量"), 1), QStringLiteral("3"));
        up->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY2(save(up, 1), qPrintable(day_.messages.join('|')));
        QCOMPARE(up->qTSID, QStringLiteral("0"));
        QVERIFY(up->ACB_Type->isEnabled());
        QVERIFY(!up->AEDT_Supp->isReadOnly());
        QVERIFY(up->AMB_Supp->isEnabled());
        QCOMPARE(up->AEDT_Fre->text(), QStringLiteral("0"));
    }

    // Paying more than is due asks first; No keeps the document unsaved.
    void overpaymentAsks() {
        auto* up = day_.open<TFFStrgUp>();
        QVERIFY(day_.partner(up, QStringLiteral("HZYPPFGS")));
        QVERIFY(day_.line(up, 1, QStringLiteral("LSSP"), "1", "5"));
        up->AEDT_Paym->setText(QStringLiteral("9"));
        if (up->ACB_JSFS->count() > 0)
            up->ACB_JSFS->setCurrentIndex(0);
        day_.answer = false;
        QVERIFY(!save(up, 0));
        QVERIFY(day_.asked.join('|').contains(QStringLiteral("大于")));
        QCOMPARE(up->qCID, QStringLiteral("0"));
    }

    // An other stock-in opened on a tab holding edits asks before they are dropped.
    void reopeningAsksBeforeDroppingEdits() {
        auto* up = day_.open<TFFStrgUp>();
        QVERIFY(day_.line(up, 1, QStringLiteral("LSSP"), "2", "5"));
        QVERIFY(up->IsDirty());
        day_.answer = false;
        up->AReadData(QStringLiteral("{isSell:1,type:\"other\"}"));
        QCOMPARE(day_.asked.size(), 1);
        QCOMPARE(up->GetCells(QStringLiteral("数量"), 1), QStringLiteral("2"));
        day_.answer = true;
        up->AReadData(QStringLiteral("{isSell:1,type:\"other\"}"));
        QCOMPARE(up->ACB_Type->currentText(), QStringLiteral("其它入库"));
        QCOMPARE(up->GetCells(QStringLiteral("C_ID"), 1), QString());
        QVERIFY(!up->isSell);
    }
};

QTEST_MAIN(TestStrgUp)
#include "tst_strgup.moc"
