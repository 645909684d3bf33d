// The cash and bank report and the payables and receivables on the report frame against the
// demo shop: the query each screen sends, filling, the footer rule (sums over every row,
// balances over the "小计" rows), titles, Enter, print pairs and the frame factory.
#include "cache/CacheFixture.h"

#include "app/CreateMenuFrame.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/UColumnDef.h"
#include "finance/UFinanceReports.h"
#include "finance/UOtherBP.h"
#include "finance/USellRankingLR.h"
#include "workspace/ListHooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QToolButton>
#include <QtTest>

using core::Json;
using workspace::TFFReport;

namespace {

// Builds a one-line stock document as the JSON that SaveUpAllData takes. Kind 10002 gets the
// purchase state text and every other kind the sale text, so a further kind would need its own
// case here. The date is fixed to 2027-03-01, the start date the tests set on their screens;
// changing one without the other empties or shifts the expected rows.
Json Payload(int kind, qint64 partner, qint64 commodity, qint64 depot, double qty, double amount,
             double paym, const std::string& account) {
    return OneLineStockDoc{.kind = kind,
                           .state = kind == 10002 ? "进货入库" : "销售出库",
                           .date = "2027-03-01",
                           .partner = partner,
                           .commodity = commodity,
                           .depot = depot,
                           .qty = qty,
                           .amount = amount,
                           .paym = paym,
                           .account = account}
        .payload();
}

double Num(const QString& t) {
    return t.isEmpty() ? 0 : t.toDouble();
}

} // namespace

// The service is started and three documents are saved once, in initTestCase; every later test
// only queries them, so their expected figures all rest on those documents. Each test builds its
// own screen, which keeps filters from carrying over. What does carry over is messages_ and the
// two partner ids.
class TestFinanceReportScreens : public QObject {
    Q_OBJECT
    CacheFixture fx_;
    // Filled by the message handler during the whole run and not emptied between tests, so a test
    // that checks it clears it first.
    QStringList messages_;
    // Ids looked up in initTestCase. Tests put them in the "Tag" property of a partner box, which
    // is where the query takes its CustID from.
    qint64 supplier = 0, customer = 0;

private slots:
    // Prepares everything the tests read, in a needed order: message handler, service, category
    // rows, synchronising, then the documents. A failed QVERIFY here makes Qt Test skip the test
    // functions.
    void initTestCase() {
        core::SetInfoMessageHandler([this](QWidget*, const QString& t) { messages_ << t; });
        QVERIFY2(fx_.start(), qPrintable(fx_.service.error()));
        // Category and fee lists the screens offer, synchronised like any list.
        const std::string account = FirstText(fx_.store(), "SELECT UserCode FROM basicin LIMIT 1");
        // Deleting before inserting leaves one row per key for this user code, whatever the demo
        // shop held before. Each value is a comma-separated list, for example two expense
        // categories in the first pair.
        for (const auto& [key, value] : {std::pair{"其他支出类别", "房租,水电"},
                                         {"其它收入类别", "利息"},
                                         {"进货入库费用说明", "运费,装卸费"}}) {
            const std::string sql = std::string("DELETE FROM basicin WHERE UserCode = ") + account +
                                    " AND b_Key = '" + key +
                                    "'; INSERT INTO basicin (UserCode, "
                                    "b_Key, b_Value, UpdateDate) VALUES (" +
                                    account + ", '" + key + "', '" + value +
                                    "', '2099-01-01 00:00:00')";
            // sqlite3_exec runs both statements of the string in turn and stops at the first
            // error, so one result covers the delete and the insert.
            QCOMPARE(sqlite3_exec(fx_.store(), sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        }
        // Has to follow the inserts: screens opened later offer what was synchronised here, and
        // moreQueryTexts needs at least one expense category in its box.
        QVERIFY(core::UpdateToClient("all", false));
        // Ids are looked up by code or name because they depend on the demo data. std::stoll
        // throws on empty text, so an empty result cannot go on as id 0.
        const qint64 cola =
            std::stoll(FirstText(fx_.store(), "SELECT c_ID FROM cmmdt WHERE c_Code = 'SP0001'"));
        const qint64 depot =
            std::stoll(FirstText(fx_.store(), "SELECT d_ID FROM depot WHERE d_dname = '主仓库'"));
        supplier = std::stoll(FirstText(fx_.store(), "SELECT CU_ID FROM t_customer WHERE CU_Code = "
                                                     "'GYS002'"));
        customer = std::stoll(FirstText(fx_.store(), "SELECT CU_ID FROM t_customer WHERE CU_Code = "
                                                     "'KH003'"));
        std::string out;
        // The figures behind the later checks. The purchase is 10 pieces for 50 with 20 paid,
        // which gives a unit cost of 5 and leaves 30 owed. The sales are 4 pieces for 100 on
        // credit and 2 pieces for 60 paid in full: 160 sold, 60 received, 100 still due, 6 pieces
        // costing 30.
        QVERIFY(core::SaveUpAllData(
            Payload(10002, supplier, cola, depot, 10, 50, 20, "1 现金").dump(), out));
        QVERIFY(
            core::SaveUpAllData(Payload(10005, customer, cola, depot, 4, 100, 0, "").dump(), out));
        QVERIFY(core::SaveUpAllData(
            Payload(10005, customer, cola, depot, 2, 60, 60, "2 工商银行").dump(), out));
    }

    // The query of every screen: keys in order, QryType last, values as the screen sends them.
    void queryTexts_data() {
        QTest::addColumn<int>("menu");
        QTest::addColumn<bool>("endTicked");
        // The expected text holds %1 for the customer id, which is known only after initTestCase
        // has run.
        QTest::addColumn<QString>("query");
        QTest::newRow("cash, no end")
            << int(core::mtCashBank) << false
            << "{\"CustID\":%1,\"sDate\":\"2027-03-01\",\"eDate\":\"\",\"Account\":\"2 工商银行\","
               "\"UserID\":\"\",\"QryType\":\"AccountsCashBank\"}";
        QTest::newRow("cash, ended")
            << int(core::mtCashBank) << true
            << "{\"CustID\":%1,\"sDate\":\"2027-03-01\",\"eDate\":\"2027-03-02\",\"Account\":"
               "\"2 工商银行\",\"UserID\":\"\",\"QryType\":\"AccountsCashBank\"}";
        QTest::newRow("payables")
            << int(core::mtPayable) << false
            << "{\"CustID\":%1,\"sDate\":\"2027-03-01\",\"eDate\":\"\",\"SuppType\":\"\","
               "\"tblType\":\"1\",\"QryType\":\"CustPayable\"}";
        QTest::newRow("receivables")
            << int(core::mtReceivable) << true
            << "{\"CustID\":%1,\"sDate\":\"2027-03-01\",\"eDate\":\"2027-03-02\",\"SuppType\":"
               "\"\",\"tblType\":\"2\",\"QryType\":\"CustPayable\"}";
    }
    // Opens each screen through the menu factory, sets the same partner and dates, and compares
    // the whole query text. As it is a text comparison, a changed key order fails just as a
    // changed value does.
    void queryTexts() {
        QFETCH(int, menu);
        QFETCH(bool, endTicked);
        QFETCH(QString, query);
        // The frame has no parent, so the unique_ptr owns it and deletes it at the end of the
        // test, after AClose.
        std::unique_ptr<workspace::TFFBase> base(
            app::CreateMenuFrame(nullptr, core::TMenuType(menu)));
        // The factory returns the base type; the cast gives null for a frame that is not a report,
        // which the next check catches.
        auto* f = dynamic_cast<TFFReport*>(base.get());
        QVERIFY(f);
        f->ACreate({});
        QVERIFY(f->AEDT_Partner);
        f->AEDT_Partner->setProperty("Tag", int(customer));
        f->ADT_S->setDate(QDate(2027, 3, 1));
        f->ADT_E->setDate(QDate(2027, 3, 2));
        // The end date is set in every row, so an empty eDate in the expected text comes from the
        // missing tick alone.
        core::SetDateEditChecked(f->ADT_E, endTicked);
        // ACB_ACC is null on the screens without an account box, and this tells the cash and bank
        // report from the payables and receivables.
        if (f->ACB_ACC) {
            QCOMPARE(f->ACB_ACC->itemText(0), QString());
            // The item is found by its shown text, while the query carries its value, "2 工商银行". A
            // missing item gives index -1 and the blank one is 0, so the check for more than 0
            // rules out both.
            f->ACB_ACC->setCurrentIndex(f->ACB_ACC->findText("工商银行"));
            QVERIFY(f->ACB_ACC->currentIndex() > 0);
            // The empty first staff item means every staff member.
            f->ACB_User->setCurrentIndex(0);
        } else {
            // The partner categories replace the three starting items.
            QCOMPARE(f->ACB_Type->itemText(0), QString());
            QVERIFY(f->ACB_Type->findText("全部圈子") < 0);
        }
        QCOMPARE(f->QueryText(), query.arg(customer));
        f->AClose();
    }

    // Works in two passes: first all accounts and partners, adding up the rows itself and
    // comparing with the footer, then one partner and one account, where the exact rows are known.
    void cashBankFooterAddsClosingBalancesOnce() {
        finance::TFFCashBank f;
        f.resize(1400, 600);
        f.ACreate({});
        QCOMPARE(f.CAL_4->text(), QString("现金银行报表"));
        // isVisibleTo asks whether the box would be visible if the screen were, so it works
        // although the screen has not been shown.
        QVERIFY(!f.AEDT_Cmmdt->isVisibleTo(&f));
        f.ADT_S->setDate(QDate(2027, 3, 1));
        f.ACB_User->setCurrentIndex(0);
        // Enter in the account box runs the query.
        f.ACB_ACC->setFocus();
        // The grid is read straight after the key press without waiting, so the test relies on the
        // query and the filling being finished when keyClick returns.
        QTest::keyClick(f.ACB_ACC, Qt::Key_Return);
        auto* g = f.ASG_Tp;
        // The footer is the last row of the grid. The loop below stops before it, otherwise the
        // totals would be counted twice.
        const int footer = g->RowCount() - 1;
        QVERIFY(footer > 2);
        double in = 0, out = 0, closing = 0, every = 0;
        QStringList kinds;
        // Keeps two balance sums: "every" over all rows and "closing" over the "小计" rows only.
        // Income and expense are added over all rows.
        for (int r = g->FirstDataRow(); r < footer; ++r) {
            in += Num(f.GetCells("收入", r));
            out += Num(f.GetCells("支出", r));
            every += Num(f.GetCells("余额", r));
            if (f.GetCells("票据类型", r) == "小计")
                closing += Num(f.GetCells("余额", r));
            kinds << f.GetCells("票据类型", r);
        }
        QVERIFY(kinds.contains("进货入库") && kinds.contains("销售出库"));
        // Lower bounds, because this query is not limited to the partners of the saved documents.
        // Those contribute 60 received and 20 paid.
        QVERIFY(in >= 60 && out >= 20);
        // QCOMPARE on doubles allows a tiny relative difference, so rounding from adding in
        // another way does not fail the test.
        QCOMPARE(Num(g->Cell(f.GetFildColIdx("收入"), footer)), in);
        QCOMPARE(Num(g->Cell(f.GetFildColIdx("支出"), footer)), out);
        QCOMPARE(Num(g->Cell(f.GetFildColIdx("余额"), footer)), closing);
        // Without this difference the previous comparison would prove nothing, since a footer
        // adding up all balances would pass as well.
        QVERIFY(closing != every);
        QVERIFY(f.property("stateText").toString().contains("个现金银行报表"));

        // One account for a partner: its movements and its closing balance.
        f.AEDT_Partner->setProperty("Tag", int(customer));
        // The Tag drives the query and the text goes into the print pairs, so both are set.
        f.AEDT_Partner->setText("阳光小卖部");
        f.ACB_ACC->setCurrentIndex(f.ACB_ACC->findText("工商银行"));
        QTest::mouseClick(f.ATB_btn2, Qt::LeftButton);
        // Heading, the sale paid with 60, its "小计" row and the footer. The credit sale names no
        // account and paid nothing, so it is not among the movements of this one.
        QCOMPARE(g->RowCount(), 1 + 2 + 1);
        QCOMPARE(f.GetCells("收入", 1), QString("60"));
        QCOMPARE(f.GetCells("票据类型", 2), QString("小计"));
        QCOMPARE(g->Cell(f.GetFildColIdx("余额"), 3), f.GetCells("余额", 2));
        // The pairs carry what the user sees: the account appears as its name, without the leading
        // number that the query sends.
        QCOMPARE(f.qQryWhere["上左"], Json({{"往来单位", "阳光小卖部"}, {"结算账户", "工商银行"}}));
        // The unticked end date is no end, and its pair is left out.
        QCOMPARE(f.qQryWhere["上右"], Json({{"日期", "2027-03-01"}}));

        Json printed;
        // The hook stands in for printing and keeps the header pairs. It refers to the local
        // variable "printed", so it is taken off again right after PrintClick, before that
        // variable goes away.
        workspace::SetPrintGridHook([&](QWidget*, platform::QuilloGrid*, const Json&,
                                        const Json& hf, bool) { printed = hf; });
        f.PrintClick();
        workspace::SetPrintGridHook({});
        QCOMPARE(printed["报表"].get<std::string>(), std::string("现金银行报表.grf"));

        // Runs only when the variable names a file. It comes after the checks because it clears
        // the filters and queries again to get a fuller picture.
        if (const QByteArray shot = qgetenv("QUILLO_SCREENSHOT"); !shot.isEmpty()) {
            f.AEDT_Partner->setProperty("Tag", 0);
            f.AEDT_Partner->clear();
            f.ACB_ACC->setCurrentIndex(0);
            QTest::mouseClick(f.ATB_btn2, Qt::LeftButton);
            f.resize(1400, 420);
            f.show();
            QTest::qWait(300);
            f.grab().save(QString::fromUtf8(shot));
        }
        f.AClose();
    }

    void receivablesTitlesAndFooter() {
        finance::TFFReceivable f;
        f.ACreate({});
        QCOMPARE(f.CAL_4->text(), QString("应收账款明细"));
        auto* g = f.ASG_Tp;
        // Columns are looked up by the payables field names on this screen too; only the heading
        // text in row 0 is worded for receivables. Looking them up by the shown title would mix up
        // the two.
        QCOMPARE(g->Cell(f.GetFildColIdx("增加应付款"), 0), QString("增加应收款"));
        QCOMPARE(g->Cell(f.GetFildColIdx("增加预付款"), 0), QString("增加预收款"));
        QCOMPARE(g->Cell(f.GetFildColIdx("应付款余额"), 0), QString("应收款余额"));
        f.AEDT_Partner->setProperty("Tag", int(customer));
        f.ADT_S->setDate(QDate(2027, 3, 1));
        // Enter in the category box runs the query.
        f.ACB_Type->setFocus();
        QTest::keyClick(f.ACB_Type, Qt::Key_Return);
        // Rows are counted from the bottom: footer, then "小计", then the paid sale, then the credit
        // sale. Rows standing above them do not disturb the checks.
        const int footer = g->RowCount() - 1;
        const int bal = f.GetFildColIdx("应付款余额");
        QCOMPARE(f.GetCells("单据编号", footer - 1), QString("小计"));
        // The footer balance is the closing one, not the running balances added up.
        QCOMPARE(g->Cell(bal, footer), f.GetCells("应付款余额", footer - 1));
        QCOMPARE(f.GetCells("增加应付款", footer - 2), QString());      // paid at the document
        QCOMPARE(f.GetCells("增加应付款", footer - 3), QString("100")); // on credit
        QVERIFY(f.property("stateText").toString().contains("个应收款"));

        finance::TFFPayable p;
        p.ACreate({});
        QCOMPARE(p.APNL_5Cpt->text(), QString("应付账款明细表"));
        p.AEDT_Partner->setProperty("Tag", int(supplier));
        p.ADT_S->setDate(QDate(2027, 3, 1));
        p.QueryReport();
        const int pf = p.ASG_Tp->RowCount() - 1;
        // The purchase of 50 with 20 paid adds 30 to the debt. The footer shows 30 as well and not
        // 60, so the "小计" row adds nothing to this column's sum.
        QCOMPARE(p.GetCells("增加应付款", pf - 2), QString("30"));
        QCOMPARE(p.ASG_Tp->Cell(p.GetFildColIdx("增加应付款"), pf), QString("30"));
        p.AClose();
        f.AClose();
    }

    // Covers three states of one screen in order: refused without a partner, one row per document,
    // and document rows followed by their commodity lines.
    void statementNeedsPartnerAndShowsLinesOnNextQuery() {
        finance::TFFCustStatement f;
        f.ACreate({});
        QCOMPARE(f.APNL_5Cpt->text(), QString("往来对账单表"));
        auto* g = f.ASG_Tp;
        const int name = f.GetFildColIdx("商品名称");
        QVERIFY(g->IsColHidden(name));
        messages_.clear();
        // Without a partner the query ends with the message. The missing "上左" pair shows that it
        // stopped before the print pairs were filled.
        f.QueryReport();
        QCOMPARE(messages_, QStringList{"请输入往来单位名称！"});
        QVERIFY(!f.qQryWhere.contains("上左"));

        f.AEDT_Partner->setProperty("Tag", int(customer));
        f.ADT_S->setDate(QDate(2027, 3, 1));
        // tblType is the number 0 here, while the payables and receivables send theirs as the
        // texts "1" and "2".
        QVERIFY(f.QueryText().endsWith("\"tblType\":0,\"QryType\":\"CustStatement\"}"));
        // Enter in the end date runs the query.
        QTest::keyClick(f.ADT_E, Qt::Key_Return);
        int footer = g->RowCount() - 1;
        // The footer index equals the heading plus two document rows, so there is no "小计" row. The
        // amount is 100 + 60 = 160, and 160 less the 60 received leaves the balance of 100.
        QCOMPARE(footer, 1 + 2);
        QCOMPARE(g->Cell(f.GetFildColIdx("单据金额"), footer), QString("160"));
        QCOMPARE(g->Cell(f.GetFildColIdx("余额"), footer), QString("100"));
        // Ticking shows the lines only with the next query.
        f.findChild<QCheckBox*>("ACHK_W")->setChecked(true);
        QVERIFY(g->IsColHidden(name));
        QTest::mouseClick(f.ATB_btn2, Qt::LeftButton);
        QVERIFY(!g->IsColHidden(name));
        footer = g->RowCount() - 1;
        // Each of the two documents is now followed by one commodity line, which makes four rows.
        // Row 2 is the line of the first document; its amount is blank, so the footer still adds
        // up to 160 and does not count a document twice.
        QCOMPARE(footer, 1 + 4);
        QVERIFY(f.GetCells("商品名称", 2).contains("可乐"));
        QCOMPARE(f.GetCells("单据金额", 2), QString());
        QCOMPARE(g->Cell(f.GetFildColIdx("单据金额"), footer), QString("160"));
        QCOMPARE(g->Cell(f.GetFildColIdx("余额"), footer), QString("100"));
        QVERIFY(f.property("stateText").toString().contains("个往来对账单"));
        f.AClose();
    }

    // The query of the other screens that fetch, set up as a user would, keys in order.
    void moreQueryTexts_data() {
        QTest::addColumn<int>("menu");
        QTest::addColumn<int>("setup"); // 0 as opened, 1 with filters chosen
        QTest::addColumn<QString>("query");
        // Markers in the expected texts: %1 is the customer id, %2 the chosen staff value, %3 the
        // chosen category and %4 the staff value preselected on opening. Each row uses only those
        // it needs.
        QTest::newRow("other income and expense, as opened")
            << int(core::mtOtherBP) << 0
            << "{\"UserID\":0,\"sDate\":\"2027-03-01\",\"eDate\":\"\",\"iType\":0,\"itme\":\"\","
               "\"QryType\":\"OtherBP\"}";
        QTest::newRow("other expense of a category and staff member")
            << int(core::mtOtherBP) << 1
            << "{\"UserID\":%2,\"sDate\":\"2027-03-01\",\"eDate\":\"\",\"iType\":2,\"itme\":"
               "\"%3\",\"QryType\":\"OtherBP\"}";
        QTest::newRow("sales profit, as opened")
            << int(core::mtSellProfit) << 0
            << "{\"CustID\":0,\"UserID\":\"%4\",\"sDate\":\"2027-03-01\",\"eDate\":\"\","
               "\"CustType\":\"\",\"DH\":\"\",\"QryType\":\"SellProfit\"}";
        QTest::newRow("sales profit of a customer and number")
            << int(core::mtSellProfit) << 1
            << "{\"CustID\":%1,\"UserID\":\"\",\"sDate\":\"2027-03-01\",\"eDate\":\"\","
               "\"CustType\":\"\",\"DH\":\"XS001\",\"QryType\":\"SellProfit\"}";
        // TypeIdx decides the keys as well as their values: 0 sends the commodity filters, 1 in
        // the next row sends the customer filters in their place.
        QTest::newRow("ranking by commodity")
            << int(core::mtSellRankingLR) << 0
            << "{\"sDate\":\"2027-03-01\",\"eDate\":\"\",\"CmmID\":0,\"CmmType\":\"\\\"\\\"\","
               "\"CmmTag\":\"\",\"TypeIdx\":0,\"QryType\":\"SellRankingLR\"}";
        QTest::newRow("ranking by customer")
            << int(core::mtSellRankingLR) << 1
            << "{\"sDate\":\"2027-03-01\",\"eDate\":\"\",\"CustID\":%1,\"CustType\":\"\","
               "\"CustGroup\":\"\",\"TypeIdx\":1,\"QryType\":\"SellRankingLR\"}";
    }
    // One body serves three kinds of screen. The casts pick the setup for the two with boxes of
    // their own; the last branch is for the sales profit, which needs only the common report
    // boxes.
    void moreQueryTexts() {
        QFETCH(int, menu);
        QFETCH(int, setup);
        QFETCH(QString, query);
        std::unique_ptr<workspace::TFFBase> base(
            app::CreateMenuFrame(nullptr, core::TMenuType(menu)));
        auto* f = dynamic_cast<TFFReport*>(base.get());
        QVERIFY(f);
        f->ACreate({});
        f->ADT_S->setDate(QDate(2027, 3, 1));
        QString staff, item;
        if (auto* o = dynamic_cast<finance::TFFOtherBP*>(f)) {
            // Every staff item, the empty one too, carries a value; 项目 is off for every kind.
            QCOMPARE(o->ACB_User->itemText(0), QString());
            QVERIFY(!o->ACB_Type->isEnabled());
            if (setup == 1) {
                o->ACB_User->setCurrentIndex(1);
                // The value is read from the box because it depends on the demo data. It fills %2
                // later.
                staff = core::ComboSelValue(o->ACB_User);
                // Index 2 is what the query sends as iType 2. Choosing it also enables and fills
                // the category box, so the category can only be picked afterwards.
                o->ACB_Bill->setCurrentIndex(2);
                QVERIFY(o->ACB_Type->isEnabled());
                QVERIFY(o->ACB_Type->count() > 0);
                o->ACB_Type->setCurrentIndex(0);
                item = o->ACB_Type->currentText();
            }
        } else if (auto* r = dynamic_cast<finance::TFFSellRankingLR*>(f)) {
            QVERIFY(!r->ASG_Tp->FloatingFooterVisible());
            // A Tag and a text are planted before the mode changes; with an empty box the clearing
            // checked below could not be seen.
            r->AEDT_Commdt->setProperty("Tag", 7);
            r->AEDT_Commdt->setText("可乐");
            if (setup == 1) {
                r->ACB_Qry->setCurrentIndex(1);
                // The box of the other mode is emptied, so its Tag is not sent.
                QCOMPARE(r->AEDT_Commdt->property("Tag").toInt(), 0);
                QVERIFY(r->AEDT_Commdt->text().isEmpty());
                QCOMPARE(r->LBL_Tag->text(), QString("圈子"));
                r->AEDT_Cust->setProperty("Tag", int(customer));
            } else {
                // Takes the planted 7 back, since this row expects CmmID 0.
                r->AEDT_Commdt->setProperty("Tag", 0);
                QCOMPARE(r->LBL_Type->text(), QString("商品类别"));
            }
        } else if (setup == 1) {
            f->AEDT_Partner->setProperty("Tag", int(customer));
            f->ACB_User->setCurrentIndex(0);
            // The apostrophe is typed on purpose: the expected DH is "XS001", so the query drops
            // it.
            f->AEDT_Code->setText("XS'001");
        }
        // Only the untouched screens send the preselected staff member. The null test comes first
        // because not every report has a staff box.
        const QString me = f->ACB_User && setup == 0 ? core::ComboSelValue(f->ACB_User) : QString();
        // Replaced by name and not with arg(), which fills the lowest marker present: in a row
        // holding just %2 and %3, the first arg() would put the customer id where the staff value
        // belongs.
        query.replace("%1", QString::number(customer))
            .replace("%2", staff)
            .replace("%3", item)
            .replace("%4", me);
        QCOMPARE(f->QueryText(), query);
        f->AClose();
    }

    // 销售利润表: every money column summed in the footer, the two formulas on their headings.
    void sellProfitFooterAndNotes() {
        finance::TFFSellProfit f;
        f.resize(1500, 420);
        f.ACreate({});
        auto* g = f.ASG_Tp;
        const QString profitNote =
            "销售利润 = 销售金额 - 销售费用 - 所含税额 - 付款折扣 - 商品成本";
        // Row 0 is the heading row, so the note belongs to the heading cell. It is compared again
        // after the query, because filling the grid could lose it.
        QCOMPARE(g->Hint(f.GetFildColIdx("销售利润"), 0), profitNote);
        QCOMPARE(g->Hint(f.GetFildColIdx("销售金额"), 0),
                 QString("销售金额 = 商品金额 + 销售费用 + 所含税额 - 折扣金额"));
        f.ADT_S->setDate(QDate(2027, 3, 1));
        f.ACB_User->setCurrentIndex(0);
        f.ACB_User->setFocus();
        QTest::keyClick(f.ACB_User, Qt::Key_Return);
        const int footer = g->RowCount() - 1;
        // Heading, two sales and the footer at index 3; there is no "小计" row here.
        QCOMPARE(footer, 1 + 2);
        QCOMPARE(g->Cell(f.GetFildColIdx("销售金额"), footer), QString("160"));
        // Six pieces at the purchase cost of 50 / 10 = 5 make 30. The sales carry no fee, tax or
        // discount, so the profit is 160 - 30 = 130.
        QCOMPARE(g->Cell(f.GetFildColIdx("商品成本"), footer), QString("30"));
        QCOMPARE(g->Cell(f.GetFildColIdx("销售利润"), footer), QString("130"));
        QCOMPARE(g->Cell(f.GetFildColIdx("实收金额"), footer), QString("60"));
        // The notes stay after a fill.
        QCOMPARE(g->Hint(f.GetFildColIdx("销售利润"), 0), profitNote);
        QVERIFY(f.property("stateText").toString().contains("个销售利润"));
        if (const QByteArray shot = qgetenv("QUILLO_PROFIT_SCREENSHOT"); !shot.isEmpty()) {
            // With the note of 销售利润 shown as on hover; the screen holds the tooltip too.
            f.move(0, 0);
            f.show();
            QTest::qWait(300);
            QHeaderView* heading = nullptr;
            // The grid can hold more than one heading view; the last visible horizontal one is
            // used.
            for (auto* h : g->findChildren<QHeaderView*>())
                if (h->orientation() == Qt::Horizontal && h->isVisible())
                    heading = h;
            QVERIFY(heading);
            const int c = f.GetFildColIdx("销售利润");
            const QPoint at(heading->sectionViewportPosition(c) + 20, 8);
            // Sends the tooltip event directly, so the real mouse pointer is not needed. The event
            // takes the position twice, inside the viewport and on the screen, and the latter
            // places the tooltip.
            QHelpEvent hover(QEvent::ToolTip, at, heading->viewport()->mapToGlobal(at));
            QApplication::sendEvent(heading->viewport(), &hover);
            QTest::qWait(500);
            const QRect r(f.mapToGlobal(QPoint(0, 0)), f.size());
            // Grabs an area of the screen because a tooltip is a window of its own and would be
            // absent from a grab of the widget. The extra 40 pixels leave room below the screen
            // for it.
            f.screen()
                ->grabWindow(0, r.x(), r.y(), r.width(), r.height() + 40)
                .save(QString::fromUtf8(shot));
        }
        f.AClose();
    }

    // The half case is negative because it tells the rounding rules apart: -12.5 becomes -13,
    // while adding 0.5 and rounding down would give -12. Empty text stays empty, so a missing
    // margin differs from a margin of 0%.
    void marginText_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("rounded up") << "12.6"
                                    << "13%";
        QTest::newRow("rounded down") << "81.25"
                                      << "81%";
        QTest::newRow("half away from zero") << "-12.5"
                                             << "-13%";
        QTest::newRow("zero") << "0"
                              << "0%";
        QTest::newRow("none") << ""
                              << "";
    }
    void marginText() {
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QCOMPARE(finance::MarginText(value), shown);
    }

    // 销售排行(利润): no footer row; 毛利率 as a whole percentage.
    void rankingHasNoFooter() {
        finance::TFFSellRankingLR f;
        f.ACreate({});
        f.ADT_S->setDate(QDate(2027, 3, 1));
        f.ACB_Tag->setFocus();
        QTest::keyClick(f.ACB_Tag, Qt::Key_Return);
        auto* g = f.ASG_Tp;
        // Heading and one commodity row; a footer would make it three. The row joins both sales: 4
        // + 2 = 6 pieces with a profit of 130, and 130 / 160 = 81.25%, shown as 81%.
        QCOMPARE(g->RowCount(), 1 + 1);
        QCOMPARE(f.GetCells("数量", 1), QString("6"));
        QCOMPARE(f.GetCells("毛利", 1), QString("130"));
        QCOMPARE(f.GetCells("毛利率", 1), QString("81%"));
        f.ACB_Qry->setCurrentIndex(1);
        // Changing the mode does not refill the grid by itself in this test; the click queries
        // again, now with one row per customer counting two sales.
        QTest::mouseClick(f.ATB_btn2, Qt::LeftButton);
        QCOMPARE(g->RowCount(), 1 + 1);
        QCOMPARE(f.GetCells("销售笔数", 1), QString("2"));
        QCOMPARE(f.GetCells("毛利率", 1), QString("81%"));
        f.AClose();
    }

    // The three screens without a source of rows say so and send nothing.
    void screensWithoutDataSayItAndSendNothing_data() {
        QTest::addColumn<int>("menu");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("printButton");
        QTest::newRow("fees") << int(core::mtFreList) << "采购销售费用" << true;
        QTest::newRow("purchase prices") << int(core::mtPriceIn) << "采购价格分析" << false;
        QTest::newRow("sales prices") << int(core::mtPriceOut) << "销售价格分析" << false;
    }
    void screensWithoutDataSayItAndSendNothing() {
        QFETCH(int, menu);
        QFETCH(QString, title);
        QFETCH(bool, printButton);
        std::unique_ptr<workspace::TFFBase> base(
            app::CreateMenuFrame(nullptr, core::TMenuType(menu)));
        auto* f = dynamic_cast<TFFReport*>(base.get());
        QVERIFY(f);
        f->ACreate({});
        QCOMPARE(f->CAL_4->text(), title);
        QCOMPARE(f->ATB_2->isVisibleTo(f), printButton);
        int calls = 0;
        // Description() gives read-only access, so the cast is needed to put a counter in place of
        // the fetch function. It changes the description this frame uses, and has to happen before
        // the query button is clicked.
        auto& d = const_cast<workspace::ReportDescription&>(f->Description());
        // Returns true so that a call would look like a successful fetch; only the counter gives
        // it away.
        d.fetch = [&calls](const std::string&, std::string&) {
            ++calls;
            return true;
        };
        messages_.clear();
        QTest::mouseClick(f->ATB_btn2, Qt::LeftButton);
        QCOMPARE(calls, 0);
        QVERIFY(messages_.isEmpty());
        // The notice stands in a label on the screen, which is why no message may have been
        // collected.
        QCOMPARE(f->AHL_1->text(), finance::NoReportDataText());
        if (menu != int(core::mtFreList)) {
            const int c = f->GetFildColIdx("波动率");
            QCOMPARE(f->ASG_Tp->Hint(c, 0), QString("波动率 = (最高价-最低价)/平均单价*100%"));
        } else {
            QVERIFY(f->findChild<QComboBox*>("ACB_Frend")->count() > 0);
            // Its print menu has no actions: printing stays off.
            Json printed;
            // "printed" starts as a null value and only the hook fills it, so null after the click
            // means that printing never began.
            workspace::SetPrintGridHook([&](QWidget*, platform::QuilloGrid*, const Json&,
                                            const Json& hf, bool) { printed = hf; });
            QTest::mouseClick(f->ATB_2, Qt::LeftButton);
            workspace::SetPrintGridHook({});
            QVERIFY(printed.is_null());
        }
        f->AClose();
    }

    // The same member, AEDT_Partner, points to a box with a different object name depending on the
    // screen, so the name is checked along with the class.
    void factoryOpensTheScreens_data() {
        QTest::addColumn<int>("menu");
        QTest::addColumn<QString>("cls");
        QTest::addColumn<QString>("partnerBox");
        QTest::newRow("50") << int(core::mtCashBank) << "TFFCashBank"
                            << "AEDT_All";
        QTest::newRow("52") << int(core::mtPayable) << "TFFPayable"
                            << "AEDT_Supp";
        QTest::newRow("53") << int(core::mtReceivable) << "TFFReceivable"
                            << "AEDT_Cust";
        QTest::newRow("56") << int(core::mtSellProfit) << "TFFSellProfit"
                            << "AEDT_Cust";
    }
    // Goes one step beyond opening: with a partner set, the query has to run without a message and
    // leave the "上左" pair behind.
    void factoryOpensTheScreens() {
        QFETCH(int, menu);
        QFETCH(QString, cls);
        QFETCH(QString, partnerBox);
        std::unique_ptr<workspace::TFFBase> f(app::CreateMenuFrame(nullptr, core::TMenuType(menu)));
        QVERIFY(f);
        QCOMPARE(f->ClassName(), cls);
        auto* r = dynamic_cast<TFFReport*>(f.get());
        QVERIFY(r);
        r->ACreate({});
        QCOMPARE(r->AEDT_Partner->objectName(), partnerBox);
        r->AEDT_Partner->setProperty("Tag", int(customer));
        messages_.clear();
        r->QueryReport();
        // Joins the collected messages into the failure text, so a failed run shows what the
        // screen said.
        QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join(';')));
        QVERIFY(r->qQryWhere.contains("上左"));
        r->AClose();
    }

    // An empty value removes the service address override, which is held in core and not in this
    // object.
    void cleanupTestCase() { core::SetServiceBaseOverride({}); }
};

// Supplies main() with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestFinanceReportScreens)
#include "tst_FinanceReportScreens.moc"
