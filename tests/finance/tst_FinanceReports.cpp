// The cash and bank report and the payables and receivables over one booked day: rows, running
// balances, the subtotal rows against a recomputation from the stored documents, the filters,
// the period's opening and hostile or malformed values.
#include "../common/ReportRows.h"
#include "../ledger/LedgerFixture.h"
#include "auth/Passwords.h"
#include "store/Accounts.h"
#include "store/ledger/Ledger.h"

using report_rows::Mismatch;
using report_rows::Rows;

class TestFinanceReports : public QObject {
    Q_OBJECT
    LedgerFixture f;
    qint64 depot = 0, goods = 0, supplier = 0, customer = 0, clerk = 0;
    qint64 purchase = 0, d1 = 0, d2 = 0, receipt = 0;

    qint64 stock(int kind, qint64 partner, double qty, double amount, double paym,
                 const std::string& account, qint64 staff = 0) {
        Json p = LedgerFixture::stockPayload(kind, 0, "2026-06-01", partner,
                                             {{goods, depot, qty, amount}}, false, "", 0, 0, paym);
        p["MainData"]["SR_Account"] = account;
        p["MainData"]["SR_StaffID"] = staff;
        p["MainData"]["SR_State"] = kind == 10002 ? "进货入库" : "销售出库";
        const Reply r = f.saveStock(p);
        if (r.state != 1)
            qWarning("save refused: %s", r.mess.c_str());
        return r.state == 1 && r.val.is_object() ? r.val.value("SR_ID", 0LL) : 0;
    }

    Reply report(const Json& q) {
        return f.call("Storage_model/getstoragereportE", wire::DumpCompact(q));
    }
    static Json cashQuery(const std::string& from, const std::string& to, qint64 partner = 0,
                          const std::string& account = {}, const std::string& staff = {}) {
        return {{"CustID", partner},  {"sDate", from},   {"eDate", to},
                {"Account", account}, {"UserID", staff}, {"QryType", "AccountsCashBank"}};
    }
    static Json partnerQuery(const std::string& type, const std::string& from,
                             const std::string& to, qint64 partner = 0,
                             const std::string& category = {}) {
        return {{"CustID", partner},    {"sDate", from},   {"eDate", to},
                {"SuppType", category}, {"tblType", type}, {"QryType", "CustPayable"}};
    }
    // Footer figures as the screens add them: a column over every row, or over the "小计" rows.
    static double Sum(const Json& rows, const std::string& field, const std::string& key = {}) {
        double s = 0;
        for (const Json& r : rows)
            if (key.empty() || (r.contains(key) && r[key] == "小计"))
                if (r.contains(field) && r[field].is_number())
                    s += r[field].get<double>();
        return s;
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        depot = f.depot("主仓");
        goods = f.commodity("毛巾");
        supplier = f.partner("布厂");
        customer = f.put(1021, {{"CU_Name", "街口客户"}, {"CU_Type", "零售"}});
        clerk = f.partner("小王");
        // 10 received at 5.00, 20.00 paid from 现金; 4 sold at 25.00 on credit and 2 at 30.00
        // paid into 工商银行; 70.00 received against the credit sale.
        purchase = stock(10002, supplier, 10, 50, 20, "1 现金", clerk);
        d1 = stock(10005, customer, 4, 100, 0, "");
        d2 = stock(10005, customer, 2, 60, 60, "2 工商银行");
        QVERIFY(purchase && d1 && d2);
        Json head = {{"F_ReCode", "10012"},
                     {"F_ID", 0},
                     {"F_code", ""},
                     {"F_date", "2026-06-01"},
                     {"F_HXList", wire::DumpCompact(Json{{"FEID_" + std::to_string(d1), "70"}})},
                     {"F_SRIDList", std::to_string(d1)},
                     {"F_CustID", customer},
                     {"F_StaffID", 0},
                     {"F_Deposit", 0},
                     {"F_Disj", 0},
                     {"F_Amount", 70},
                     {"F_Node", "收欠款"},
                     {"F_Auditing", 0}};
        Json sub = Json::array({Json{{"FE_Account", "1 现金"},
                                     {"FE_Amount", 70},
                                     {"FE_AccountD", "现金"},
                                     {"FE_DCode", ""},
                                     {"FE_Node", ""},
                                     {"FE_Auditing", 0},
                                     {"FE_ReCode", 10012},
                                     {"FE_ID", 0}}});
        const Reply r = f.call(
            "finance_model/insertFnncM",
            wire::DumpCompact(Json{{"MainData", head}, {"SubData", sub}, {"IsAuditing", false}}));
        QVERIFY2(r.state == 1, r.mess.c_str());
        receipt = r.val["MainData"].value("F_ID", 0LL);
        QVERIFY(receipt);
    }

    void cashBankDay() {
        const Reply r = report(cashQuery("2026-06-01", ""));
        QCOMPARE(r.state, 1);
        const QString m = Mismatch(
            r.val,
            {"账户名称=现金;票据类型=进货入库;往来单位=布厂;支出=20;收入=;余额=-20;经手人=小王;"
             "FID=" +
                 QString::number(purchase),
             "账户名称=现金;票据类型=收款单;往来单位=街口客户;收入=70;支出=;余额=50;备注=收欠款",
             "账户名称=现金;票据类型=小计;收入=;支出=;余额=50;单据编号=",
             "账户名称=工商银行;票据类型=销售出库;收入=60;余额=60;FID=" + QString::number(d2),
             "账户名称=工商银行;票据类型=小计;余额=60"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        QCOMPARE(Sum(r.val, "收入"), 130.0);
        QCOMPARE(Sum(r.val, "支出"), 20.0);
        QCOMPARE(Sum(r.val, "余额", "票据类型"), 110.0);
        // Each closing balance is the account's whole stored money in less out.
        store::Db db(f.dbPath);
        QCOMPARE(store::ledger::SettlementAccountBalance(db, f.account, "1"), 50 * 10000LL);
        QCOMPARE(store::ledger::SettlementAccountBalance(db, f.account, "2"), 60 * 10000LL);
    }

    void cashBankFilters_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("who"); // 0 all, 1 customer, 2 staff
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("expected"); // rows "票据类型/余额" separated by '|'
        QTest::newRow("one account by value and name") << "2026-06-01"
                                                       << "2026-06-01" << 0 << "2 工商银行"
                                                       << "销售出库/60|小计/60";
        QTest::newRow("a partner: the account's own balances")
            << "2026-06-01"
            << "" << 1 << ""
            << "收款单/50|小计/50|销售出库/60|小计/60";
        QTest::newRow("a staff member") << "2026-06-01"
                                        << "" << 2 << ""
                                        << "进货入库/-20|小计/50";
        QTest::newRow("the next day carries the balances") << "2026-06-02"
                                                           << "" << 0 << ""
                                                           << "小计/50|小计/60";
        QTest::newRow("the next day for a partner") << "2026-06-02"
                                                    << "" << 1 << ""
                                                    << "";
        QTest::newRow("ended before the day") << "2026-05-01"
                                              << "2026-05-31" << 0 << ""
                                              << "";
        QTest::newRow("hostile account") << ""
                                         << "" << 0 << "1' OR '1'='1"
                                         << "";
        QTest::newRow("unknown account") << ""
                                         << "" << 0 << "9 保险柜"
                                         << "";
    }
    void cashBankFilters() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, who);
        QFETCH(QString, account);
        QFETCH(QString, expected);
        const Reply r =
            report(cashQuery(from.toStdString(), to.toStdString(), who == 1 ? customer : 0,
                             account.toStdString(), who == 2 ? std::to_string(clerk) : ""));
        QCOMPARE(r.state, 1);
        Rows rows;
        for (const QString& e : expected.split('|', Qt::SkipEmptyParts))
            rows << "票据类型=" + e.section('/', 0, 0) + ";余额=" + e.section('/', 1);
        const QString m = Mismatch(r.val, rows);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void payablesAndReceivables() {
        Reply r = report(partnerQuery("1", "2026-06-01", ""));
        QCOMPARE(r.state, 1);
        QString m = Mismatch(
            r.val, {"往来单位=布厂;票据类型=进货入库;增加应付款=30;增加预付款=;应付款余额=30",
                    "往来单位=布厂;单据编号=小计;增加应付款=;应付款余额=30"});
        QVERIFY2(m.isEmpty(), qPrintable(m));

        for (const char* category : {"", "全部圈子", "零售"}) {
            r = report(partnerQuery("2", "2026-06-01", "2026-06-01", 0, category));
            QCOMPARE(r.state, 1);
            m = Mismatch(r.val, {"票据类型=销售出库;增加应付款=100;应付款余额=100;FID=" +
                                     QString::number(d1),
                                 "票据类型=销售出库;增加应付款=;应付款余额=100",
                                 "票据类型=收款单;增加应付款=-70;应付款余额=30",
                                 "往来单位=街口客户;单据编号=小计;应付款余额=30"});
            QVERIFY2(m.isEmpty(), qPrintable(m));
            QCOMPARE(Sum(r.val, "增加应付款"), 30.0);
            QCOMPARE(Sum(r.val, "应付款余额", "单据编号"), 30.0);
        }
        store::Db db(f.dbPath);
        QCOMPARE(store::ledger::PartnerBalance(db, f.account, customer,
                                               store::ledger::BalanceKind::Receivable),
                 30 * 10000LL);
        QCOMPARE(store::ledger::PartnerBalance(db, f.account, supplier,
                                               store::ledger::BalanceKind::Payable),
                 30 * 10000LL);

        // A category no partner has, another partner, and a later period's opening.
        QCOMPARE(report(partnerQuery("2", "2026-06-01", "", 0, "批发")).val.size(), size_t(0));
        QCOMPARE(report(partnerQuery("2", "2026-06-01", "", supplier)).val.size(), size_t(0));
        r = report(partnerQuery("2", "2026-06-02", "", customer));
        m = Mismatch(r.val,
                     {"票据类型=期初余额;应付款余额=30;单据编号=", "单据编号=小计;应付款余额=30"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // An advance: money beyond the write-offs raises the advance and lowers the balance.
        Json head = {{"F_ReCode", "10012"},  {"F_ID", 0},
                     {"F_code", ""},         {"F_date", "2026-06-03"},
                     {"F_HXList", ""},       {"F_SRIDList", ""},
                     {"F_CustID", customer}, {"F_StaffID", 0},
                     {"F_Deposit", 0},       {"F_Disj", 0},
                     {"F_Amount", 45},       {"F_Node", ""},
                     {"F_Auditing", 0}};
        Json sub = Json::array({Json{{"FE_Account", "1 现金"},
                                     {"FE_Amount", 45},
                                     {"FE_AccountD", ""},
                                     {"FE_DCode", ""},
                                     {"FE_Node", ""},
                                     {"FE_Auditing", 0},
                                     {"FE_ReCode", 10012},
                                     {"FE_ID", 0}}});
        const Reply a = f.call(
            "finance_model/insertFnncM",
            wire::DumpCompact(Json{{"MainData", head}, {"SubData", sub}, {"IsAuditing", false}}));
        QVERIFY2(a.state == 1, a.mess.c_str());
        r = report(partnerQuery("2", "2026-06-03", "2026-06-03", customer));
        m = Mismatch(r.val, {"票据类型=期初余额;应付款余额=30",
                             "票据类型=收款单;增加应付款=;增加预付款=45;应付款余额=-15",
                             "单据编号=小计;应付款余额=-15"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        QCOMPARE(store::ledger::PartnerBalance(db, f.account, customer,
                                               store::ledger::BalanceKind::Receivable),
                 -15 * 10000LL);
        r = report(cashQuery("2026-06-03", ""));
        m = Mismatch(r.val, {"收入=45;余额=95", "票据类型=小计;余额=95", "票据类型=小计;余额=60"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        QVERIFY(
            f.call("finance_model/DelFnnc", std::to_string(a.val["MainData"].value("F_ID", 0LL)))
                .state == 1);
    }

    void malformedQueriesAndRight() {
        const Json bad[] = {
            cashQuery("2026-13-01", ""),
            cashQuery("2026-06-01", "06/02/2026"),
            cashQuery("2026-06-02", "2026-06-01"),
            {{"CustID", "1 OR 1=1"}, {"sDate", ""}, {"eDate", ""}, {"QryType", "AccountsCashBank"}},
            partnerQuery("1", "yesterday", "")};
        for (const Json& q : bad) {
            const Reply r = report(q);
            QCOMPARE(r.state, 0);
            QVERIFY(!r.mess.empty());
        }
        // A staff text that names nobody finds nothing.
        QCOMPARE(report(cashQuery("", "", 0, "", "x")).val.size(), size_t(0));
        std::int64_t noRight = 0;
        {
            store::Db db(f.dbPath);
            const auto g =
                store::AddGroup(db, f.account, "仓管组", "[{\"ReCode\":10052,\"J1\":1}]");
            noRight =
                store::AddUser(db, f.account, "仓管", auth::HashPassword("pw", 1, 8388608), g);
        }
        QVERIFY(noRight > 0);
        const std::string boss = f.part;
        f.part = ServiceProcess::loggedInPart("仓管", "pw", f.account);
        QCOMPARE(report(cashQuery("", "")).state, 0);
        QCOMPARE(report(partnerQuery("2", "", "")).state, 0);
        f.part = boss;
    }

    // The statement: each document's figures, with what is left of it, and its lines on demand.
    void statement() {
        Json q = {{"CustID", customer},
                  {"sDate", "2026-06-01"},
                  {"eDate", "2026-06-01"},
                  {"tblType", 0},
                  {"QryType", "CustStatement"}};
        Reply r = report(q);
        QCOMPARE(r.state, 1);
        QString m = Mismatch(
            r.val, {"单据类型=销售出库;单据金额=100;发生金额=100;收付=收;已结金额=70;余额=30;"
                    "SR_ID=" +
                        QString::number(d1),
                    "单据金额=60;发生金额=60;已结金额=60;余额=;SR_ID=" + QString::number(d2)});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        q["tblType"] = 1;
        r = report(q);
        m = Mismatch(r.val, {"单据金额=100;余额=30;商品名称=",
                             "商品名称=毛巾;数量=4;单价=25;金额=100;单据金额=;余额=", "单据金额=60",
                             "商品名称=毛巾;数量=2;单价=30;金额=60;余额="});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        QCOMPARE(Sum(r.val, "单据金额"), 160.0);
        QCOMPARE(Sum(r.val, "余额"), 30.0);

        // Discount and fee, a part paid at the document, and a return counting against them.
        const qint64 other = f.partner("折扣客户");
        Json sale = LedgerFixture::stockPayload(10005, 0, "2026-06-05", other,
                                                {{goods, depot, 1, 40}}, false, "", 0, 0, 10);
        sale["MainData"]["SR_Disj"] = 5;
        sale["MainData"]["SR_Fre"] = 2;
        QCOMPARE(f.saveStock(sale).state, 1);
        Json back =
            LedgerFixture::stockPayload(10006, 0, "2026-06-06", other, {{goods, depot, 1, 10}});
        QCOMPARE(f.saveStock(back).state, 1);
        r = report({{"CustID", other},
                    {"sDate", ""},
                    {"eDate", ""},
                    {"tblType", 0},
                    {"QryType", "CustStatement"}});
        m = Mismatch(r.val, {"单据金额=40;折扣金额=5;费用=2;发生金额=37;已结金额=10;余额=27",
                             "单据类型=销售退货;单据金额=-10;发生金额=-10;收付=付;余额=-10"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        store::Db db(f.dbPath);
        QCOMPARE(store::ledger::PartnerBalance(db, f.account, other,
                                               store::ledger::BalanceKind::Receivable),
                 17 * 10000LL);

        q["CustID"] = 0;
        r = report(q);
        QCOMPARE(r.state, 0);
        QCOMPARE(r.mess, std::string("请输入往来单位名称！"));
    }

    void cleanupTestCase() { f.service.stop(); }
};

QTEST_GUILESS_MAIN(TestFinanceReports)
#include "tst_FinanceReports.moc"
