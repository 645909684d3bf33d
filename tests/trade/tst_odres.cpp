// The purchase order screen against the service: typing, saving, audit, reload, copy, delete,
// the discount arithmetic, the deposit check, return orders and the line links of a pre-fill.
#include "trade/TFFOdres.h"

#include "cache/CacheFixture.h"
#include "core/gateway/UServiceOps.h"
#include "core/login/TUserConfig.h"
#include "core/util/MessageSink.h"
#include "core/util/UColumnDef.h"
#include "core/util/UPublicFun.h"
#include "wire/Json.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using trade::TFFOdres;
using Json = nlohmann::ordered_json;

// Drives the purchase order screen through its own widgets and methods against a service that the
// cache fixture starts, then checks cells, boxes, payloads and stored orders. initTestCase fills
// the local cache and picks one supplier and two commodities, which the later tests share. A test
// opens a screen, fills it with typeOrder or line, and then saves, reloads or collects its rows.
// Two handlers stand in for the message and question boxes, so no dialog waits for a user. Each
// screen is a child of a widget on the test's stack and is destroyed with it.
class TestOdres : public QObject {
    Q_OBJECT
    CacheFixture fx_;
    // Texts the screen would have shown; tests look for a refusal here and print them when a save
    // fails.
    QStringList messages_;
    // The reply to the next question. The handler reads it at call time, so a test can change it
    // halfway.
    bool answer_ = true;
    QString suppId_, cid1_, cid2_;

    // The parent owns the returned screen. An empty parameter leaves a new order with qCID "0";
    // one such as {ID:5,type:"edt"} loads an order while ACreate runs.
    TFFOdres* open(QWidget* parent, const QString& param = QString()) {
        auto* s = new TFFOdres(parent);
        s->resize(1400, 700);
        s->show();
        s->ACreate(param);
        return s;
    }
    // The first id a query of the service's own store gives.
    QString One(const char* sql) {
        // Null from the start, because the finalize below also runs when prepare fails and SQLite
        // accepts a null statement there.
        sqlite3_stmt* st = nullptr;
        QString id;
        // Bad SQL and a query without rows both leave the id empty, which initTestCase tests for.
        if (sqlite3_prepare_v2(fx_.store(), sql, -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            id = QString::number(sqlite3_column_int64(st, 0));
        sqlite3_finalize(st);
        return id;
    }
    // One line: commodity, quantity and price in the next free row.
    static void line(TFFOdres* s, int row, const QString& cid, const QString& qty,
                     const QString& price) {
        // The row is made current first because TipGReturn is given a commodity id but no row
        // number.
        s->ASG_M->SetCurrentRow(row);
        s->TipGReturn(cid);
        s->SetCells(QStringLiteral("数量"), row, qty);
        s->SetCells(QStringLiteral("单价"), row, price);
        // The cells are set by code, so the sums that total() and the payable checks read are
        // brought up to date here.
        s->SumGridCol();
    }
    // Gives a complete order worth 2 x 50 + 4 x 25 = 200. The totals and the deposit limit checked
    // elsewhere depend on these numbers.
    void typeOrder(TFFOdres* s) {
        s->AEDT_Supp->setText(QStringLiteral("杭州饮品批发公司"));
        s->TipEReturn(suppId_);
        core::ComboSelectText(s->ACB_Depot, QStringLiteral("主仓库"));
        // The test session names no staff member: the person in charge is picked.
        if (s->ACB_User->count() == 0)
            core::ComboAddItem(s->ACB_User, QStringLiteral("1"), QStringLiteral("管理员"));
        // A box that has entries can still have none chosen, which Qt reports as index -1.
        if (s->ACB_User->currentIndex() < 0)
            s->ACB_User->setCurrentIndex(0);
        line(s, s->FirstLine(), cid1_, QStringLiteral("2"), QStringLiteral("50"));
        line(s, s->FirstLine() + 1, cid2_, QStringLiteral("4"), QStringLiteral("25"));
    }
    // Reads the footer cell under the amount column, so it shows the state after the last
    // SumGridCol.
    QString total(TFFOdres* s) {
        return s->ASG_M->Cell(s->GetColIdx(QStringLiteral("金额")), s->ASG_M->FooterRow());
    }
    // Counts rows that hold a commodity id; blank rows among or after them do not add to the
    // number.
    int lines(TFFOdres* s) {
        int n = 0;
        for (int r = s->FirstLine(); r <= s->LastLine(); ++r)
            n += !s->GetCells(QStringLiteral("C_ID"), r).isEmpty();
        return n;
    }

private slots:
    void initTestCase() {
        core::SetInfoMessageHandler([this](QWidget*, const QString& t) { messages_ << t; });
        // Both handlers capture this and read the members directly, so they serve all tests
        // without being set again.
        core::SetAskMessageHandler([this](QWidget*, const QString&) { return answer_; });
        QVERIFY2(fx_.start(), qPrintable(fx_.service.error()));
        // Warehouses, accounts, commodities and partners into the local cache.
        QVERIFY(core::SyncTables("1001,1002,1005,1013,1021"));
        core::UserConfig.isAuditing = true;
        suppId_ = One("SELECT CU_ID AS id FROM t_customer WHERE CU_Name = '杭州饮品批发公司'");
        // The four flag filters leave ordinary commodities, and the fixed order by id makes the
        // choice repeatable.
        cid1_ = One("SELECT c_ID AS id FROM cmmdt WHERE c_isIMEI = 0 AND c_isShel = 0 AND "
                    "c_isPrp = 0 AND c_isUnt = 0 ORDER BY c_ID LIMIT 1");
        // The same filter and order with OFFSET 1 gives the next id, so the two lines of an order
        // hold different commodities.
        cid2_ = One("SELECT c_ID AS id FROM cmmdt WHERE c_isIMEI = 0 AND c_isShel = 0 AND "
                    "c_isPrp = 0 AND c_isUnt = 0 ORDER BY c_ID LIMIT 1 OFFSET 1");
        // Stops here when the demo data lacks a record, instead of letting later tests fail on
        // empty ids.
        QVERIFY(!suppId_.isEmpty() && !cid1_.isEmpty() && !cid2_.isEmpty());
    }
    void cleanupTestCase() {
        // Closes the connections the client keeps open before the service at their other end
        // stops.
        core::NetworkManager()->clearConnectionCache();
        fx_.service.stop();
    }
    // QtTest runs this before each test function and each data row, so a message left by one row
    // cannot satisfy the next.
    void init() {
        messages_.clear();
        answer_ = true;
    }

    // One long story on purpose: the reload, audit, copy and delete steps all use the id saved at
    // the start.
    void orderLifecycle() {
        QWidget w;
        TFFOdres* s = open(&w);
        // The order number arrives after the screen is open, so the wait keeps the event loop
        // running for up to ten seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!s->AEDT_DH->text().isEmpty(), 10000);
        typeOrder(s);
        QCOMPARE(total(s), QStringLiteral("200.00"));
        QCOMPARE(s->AEDT_YF->text(), QStringLiteral("200.00"));
        QVERIFY2(s->SaveOrder(false, false), qPrintable(messages_.join('|')));
        const QString id = s->qCID;
        QVERIFY(id.toLongLong() > 0);
        QCOMPARE(s->InputState, core::isEdit);
        QCOMPARE(lines(s), 2);

        // Reloaded in another tab.
        TFFOdres* r = open(&w, QStringLiteral("{ID:%1,type:\"edt\"}").arg(id));
        // Compared without a wait: the order must be loaded by the time ACreate returns.
        QCOMPARE(r->qCID, id);
        QCOMPARE(r->AEDT_Supp->text(), QStringLiteral("杭州饮品批发公司"));
        QCOMPARE(lines(r), 2);
        QCOMPARE(total(r), QStringLiteral("200.00"));
        // A filled O_ID ties a row to a stored order. The copy further down must have this cell
        // empty.
        QVERIFY(!r->GetCells(QStringLiteral("O_ID"), r->FirstLine()).isEmpty());

        // Audit saves and starts a new order; the reloaded order is read-only.
        r->AuditClick();
        QCOMPARE(r->qCID, QStringLiteral("0"));
        // Here the keys and the id are quoted, elsewhere they are bare; AReadData has to accept
        // both forms.
        r->AReadData(QStringLiteral("{\"ID\":\"%1\",\"type\":\"edt\"}").arg(id));
        QCOMPARE(r->InputState, core::isAuditing);
        QVERIFY(!r->AGB_Ok->isEnabled());
        QCOMPARE(r->AGB_Auditing->text(), QStringLiteral("反审核"));
        // The service refuses an edit of the audited order.
        messages_.clear();
        Json payload;
        // The payload goes straight to the gateway, past the disabled save button, so the refusal
        // comes from the service and not from the screen.
        QVERIFY(r->BuildOrderPayload(false, payload));
        std::string text;
        QVERIFY(!core::SaveOdreAllData(wire::DumpCompact(payload), text));
        // Un-audit reopens it.
        r->AuditClick();
        QCOMPARE(r->InputState, core::isEdit);
        QCOMPARE(r->AGB_Auditing->text(), QStringLiteral("审核"));
        QVERIFY(r->AGB_Ok->isEnabled());

        // A copy is a new order without any link to the lines it came from.
        TFFOdres* c = open(&w, QStringLiteral("{ID:%1,type:\"cp\"}").arg(id));
        QCOMPARE(c->qCID, QStringLiteral("0"));
        QCOMPARE(c->InputState, core::isInsert);
        QCOMPARE(lines(c), 2);
        // The two copied lines stand in the first two rows. A link cell left filled would tie the
        // new order to the lines of the old one.
        for (int row = c->FirstLine(); row < c->FirstLine() + 2; ++row)
            for (const char* f : {"O_ID", "ESl", "OldSL", "OldCID", "OldDepotCd", "Sell_OEID"})
                QVERIFY2(c->GetCells(QString::fromUtf8(f), row).isEmpty(), f);
        QVERIFY(c->SaveOrder(false, false));
        QVERIFY(c->qCID != id && c->qCID.toLongLong() > 0);

        // Delete: the order is gone for the next reload.
        QVERIFY(core::DelOdre(id.toStdString(), text));
        // A deleted order may show as a failed read, an empty text or an empty value. The order of
        // the tests keeps empty text away from the parser.
        QVERIFY(!core::ReadOdreDataRow(id.toStdString(), text) || text.empty() ||
                wire::ParseLenient(text).value.empty());
    }

    void discount_data() {
        QTest::addColumn<bool>("byRatio");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("price");
        QTest::addColumn<double>("payable");
        QTest::addColumn<double>("amount");
        QTest::addColumn<double>("ratio");
        // The ratio is the percentage still to pay: 2 x 100 = 200, 90 % of it is 180, and 20 is
        // the discount.
        QTest::newRow("ratio 90 of 200") << true << "90"
                                         << "100" << 180.0 << 20.0 << 90.0;
        // The other direction: 200 - 50 = 150 to pay, and 150 / 200 gives a ratio of 75.
        QTest::newRow("amount 50 of 200") << false << "50"
                                          << "100" << 150.0 << 50.0 << 75.0;
        // With a total of 0 there is nothing to divide by, and the ratio must read 100.
        QTest::newRow("total 0") << false << "0"
                                 << "0" << 0.0 << 0.0 << 100.0;
    }
    void discount() {
        QFETCH(bool, byRatio);
        QFETCH(QString, typed);
        QFETCH(QString, price);
        QFETCH(double, payable);
        QFETCH(double, amount);
        QFETCH(double, ratio);
        QWidget w;
        TFFOdres* s = open(&w);
        line(s, s->FirstLine(), cid1_, QStringLiteral("2"), price);
        // setText does not move the focus, so the leave handler of the box that was filled is
        // called by hand.
        if (byRatio) {
            s->AEDT_ZKB->setText(typed);
            s->ZkbExit();
        } else {
            s->AEDT_ZKJ->setText(typed);
            s->ZkjExit();
        }
        // Compared as numbers, so the way the text is written does not matter here; the two
        // decimals are checked separately below.
        QCOMPARE(core::TextToDouble(s->AEDT_YF->text()), payable);
        QCOMPARE(core::TextToDouble(s->AEDT_ZKJ->text()), amount);
        QCOMPARE(core::TextToDouble(s->AEDT_ZKB->text()), ratio);
        // The zero row stops here, since with a price of 0 a larger quantity could not give the
        // 300 used below.
        if (price != QLatin1String("0")) {
            QCOMPARE(s->AEDT_YF->text(), QString::number(payable, 'f', 2));
            // A later line change keeps the discount amount and recomputes the payable.
            s->SetCells(QStringLiteral("数量"), s->FirstLine(), QStringLiteral("3"));
            s->SumGridCol();
            // 3 x 100 = 300 less the kept amount. In the ratio row that is 300 - 20 = 280, not
            // 270, so the ratio is not applied again.
            QCOMPARE(core::TextToDouble(s->AEDT_YF->text()), 300 - amount);
        }
    }

    void depositAbovePayableRefused() {
        QWidget w;
        TFFOdres* s = open(&w);
        typeOrder(s);
        QVERIFY(s->ACB_JSFS->count() > 0);
        s->ACB_JSFS->setCurrentIndex(0);
        // One cent above the payable of 200.00, the smallest excess in two decimals.
        s->AEDT_DJ->setText(QStringLiteral("200.01"));
        QVERIFY(!s->SaveOrder(false, false));
        QVERIFY2(messages_.contains(QStringLiteral("定金不可以大于应付款哦！！")),
                 qPrintable(messages_.join('|')));
        // The refused save has not given the order an id.
        QCOMPARE(s->qCID, QStringLiteral("0"));
        // A deposit equal to the payable is still allowed, so the limit itself is inside the
        // range.
        s->AEDT_DJ->setText(QStringLiteral("200"));
        QVERIFY2(s->SaveOrder(false, false), qPrintable(messages_.join('|')));
        QCOMPARE(core::TextToDouble(s->AEDT_DJ->text()), 200.0);
    }

    void personInChargeRequired_data() {
        QTest::addColumn<QString>("staff"); // "" empty box, "?" a typed name not in the list
        QTest::addColumn<bool>("saved");
        QTest::newRow("empty") << "" << false;
        QTest::newRow("typed, not in the list") << "无此人" << false;
        QTest::newRow("chosen") << "?" << true;
    }
    // typeOrder has already chosen a person, so the two refused rows must undo that choice through
    // the text.
    void personInChargeRequired() {
        QFETCH(QString, staff);
        QFETCH(bool, saved);
        QWidget w;
        TFFOdres* s = open(&w);
        typeOrder(s);
        // "?" marks the row that picks the first entry; other values are typed into the box.
        // setEditText alone does not move the current index, so a stale index must not pass as a
        // choice.
        if (staff == QLatin1String("?"))
            s->ACB_User->setCurrentIndex(0);
        else
            s->ACB_User->setEditText(staff);
        QCOMPARE(s->SaveOrder(false, false), saved);
        QCOMPARE(s->qCID.toLongLong() > 0, saved);
        QCOMPARE(messages_.contains(QStringLiteral("请输入\"经手人\"内容！本项为必填")), !saved);
    }

    void returnOrderNumberedAsNormal() {
        QWidget w;
        TFFOdres* n = open(&w);
        QTRY_VERIFY_WITH_TIMEOUT(!n->AEDT_DH->text().isEmpty(), 10000);
        TFFOdres* s = open(&w);
        s->ACHK_IsIO->setChecked(false);
        s->IsIOStateChanged(s->ACHK_IsIO);
        QTRY_VERIFY_WITH_TIMEOUT(!s->AEDT_DH->text().isEmpty(), 10000);
        // The first screen is still unsaved, so its number is not used up. Equal texts show that a
        // return takes its number from the same series.
        QCOMPARE(s->AEDT_DH->text(), n->AEDT_DH->text());
        typeOrder(s);
        Json payload;
        QVERIFY(s->BuildOrderPayload(false, payload));
        // The head carries the order kind as text while the line carries it as a number; reading
        // either with the other type would throw.
        QCOMPARE(payload["MainData"]["o_recode"].get<std::string>(), std::string("10018"));
        QCOMPARE(payload["MainData"]["o_isimport"].get<std::string>(), std::string("1"));
        QCOMPARE(payload["SubData"][0]["oe_recode"].get<int>(), 10018);
        QVERIFY(s->SaveOrder(false, false));
        QCOMPARE(s->qReCode, QStringLiteral("10018"));
        QVERIFY(!s->ACHK_IsIO->isChecked()); // a return shows the switch off
    }

    void reopenAsksBeforeDroppingEdits() {
        QWidget w;
        TFFOdres* s = open(&w);
        typeOrder(s);
        QVERIFY(s->SaveOrder(false, false));
        const QString id = s->qCID;
        // Set by hand because the edit below is made by code. With the flag on, AReadData asks
        // before it replaces the order.
        s->qDirty = true;
        s->SetCells(QStringLiteral("数量"), s->FirstLine(), QStringLiteral("9"));
        answer_ = false;
        s->AReadData(QStringLiteral("{ID:%1,type:\"cp\"}").arg(id));
        // After No, both the order and the typed 9 stay; after Yes, the stored quantity 2 comes
        // back.
        QCOMPARE(s->qCID, id);
        QCOMPARE(s->GetCells(QStringLiteral("数量"), s->FirstLine()), QStringLiteral("9"));
        answer_ = true;
        s->AReadData(QStringLiteral("{ID:%1,type:\"edt\"}").arg(id));
        QCOMPARE(s->GetCells(QStringLiteral("数量"), s->FirstLine()), QStringLiteral("2"));
    }

    void sellPrefillLinksByLine() {
        QWidget w;
        // Two sales lines of one commodity and one of another.
        const QString data =
            QStringLiteral("{Data:[{oe_ID:\"71\",oe_CmmdtID:\"%1\",o_ID:\"7\",oe_Unit:\"\","
                           "InputSl:2,InputJE:20,oe_ToType:\"10004\"},"
                           "{oe_ID:\"72\",oe_CmmdtID:\"%1\",o_ID:\"7\",oe_Unit:\"\","
                           "InputSl:3,InputJE:30,oe_ToType:\"10004\"},"
                           "{oe_ID:\"73\",oe_CmmdtID:\"%2\",o_ID:\"8\",oe_Unit:\"\","
                           "InputSl:1,InputJE:5,oe_ToType:\"10004\"}]}")
                .arg(cid1_, cid2_);
        // The text in data is itself an object with a Data list, so the list lies two levels deep
        // in the parameter.
        TFFOdres* s = open(&w, QStringLiteral("{ID:0,type:\"sell\",Data:") + data + "}");
        QCOMPARE(lines(s), 2);
        const int first = s->FirstLine();
        QCOMPARE(s->GetCells(QStringLiteral("数量"), first), QStringLiteral("5"));
        QCOMPARE(s->GetCells(QStringLiteral("单价"), first), QStringLiteral("10"));
        // Removing the first line leaves the second line's link with it.
        s->delGridRow(first);
        s->AEDT_Supp->setText(QStringLiteral("杭州饮品批发公司"));
        s->TipEReturn(suppId_);
        core::ComboSelectText(s->ACB_Depot, QStringLiteral("主仓库"));
        // The sales lines came with an empty unit, so the remaining row gets its unit and
        // warehouse here before it is collected.
        for (int r = s->FirstLine(); r <= s->LastLine(); ++r)
            if (!s->GetCells(QStringLiteral("C_ID"), r).isEmpty()) {
                s->SetCells(QStringLiteral("仓库"), r, QStringLiteral("主仓库"));
                s->SetCells(QStringLiteral("单位"), r, QStringLiteral("个"));
            }
        trade::OrderRows rows;
        QVERIFY(s->CollectOrderRows(rows, 10001));
        QCOMPARE(int(rows.rows.size()), 1);
        // Row 73 has moved up after the deletion. Links kept by position would give it 71 and 72
        // instead.
        QCOMPARE(rows.rows[0]["oe_ToID"].get<std::string>(), std::string("73"));
        QCOMPARE(rows.rows[0]["oe_ToType"].get<std::string>(), std::string("10004"));
    }

    void goodsSummary() {
        // The names are joined by a comma and followed by their count; the next case keeps a
        // twelve-character name whole.
        QCOMPARE(trade::GoodsSummary({QStringLiteral("苹果"), QStringLiteral("梨")}),
                 QStringLiteral("苹果,梨...2项"));
        QCOMPARE(trade::GoodsSummary({QStringLiteral("一二三四五六七八九十一二")}),
                 QStringLiteral("一二三四五六七八九十一二...1项"));
    }
};

QTEST_MAIN(TestOdres)
#include "tst_odres.moc"
