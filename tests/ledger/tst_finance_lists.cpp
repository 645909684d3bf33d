// The finance history lists through the service: filters by partner, dates, staff, settlement
// account (by its value) and number, the fixed kind pairs, and the comma lists of the rows.
#include "LedgerFixture.h"

namespace {

Json Entry(int kind, const std::string& account, double amount, const std::string& note = {},
           const std::string& method = {}) {
    return {{"FE_Account", account},
            {"FE_Amount", amount},
            {"FE_AccountD", method},
            {"FE_DCode", ""},
            {"FE_Node", note},
            {"FE_ReCode", kind},
            {"FE_ID", 0},
            {"DEL", ""}};
}

Json Doc(int kind, qint64 partner, const std::string& date, const Json& rows, qint64 staff = 0,
         const std::string& account = {}, bool audit = false) {
    Json head = {{"F_ReCode", std::to_string(kind)},
                 {"F_ID", 0},
                 {"F_code", ""},
                 {"F_date", date},
                 {"F_HXList", ""},
                 {"F_CustID", partner},
                 {"F_StaffID", staff},
                 {"F_Disj", 0},
                 {"F_Node", "备注"},
                 {"F_Auditing", audit ? 1 : 0}};
    if (!account.empty())
        head["F_Account"] = account;
    return {{"MainData", head}, {"SubData", rows}, {"IsAuditing", audit}};
}

} // namespace

class TestFinanceLists : public QObject {
    Q_OBJECT
    LedgerFixture f;
    qint64 customer = 0, staff = 0;
    std::string receiptCode;

    qint64 save(const Json& p, std::string* code = nullptr) {
        const Reply r = f.call("finance_model/insertFnncM", wire::DumpCompact(p));
        if (r.state != 1 || !r.val.is_object())
            return 0;
        if (code)
            *code = r.val["MainData"].value("F_code", std::string());
        return r.val["MainData"].value("F_ID", 0LL);
    }
    Reply list(const char* op, const Json& q) { return f.call(op, wire::DumpCompact(q)); }

private slots:
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        customer = f.partner("列表客户");
        staff = f.partner("经手人甲");
        // Settled in two accounts, a note with a comma.
        QVERIFY(save(Doc(10012, customer, "2026-12-10",
                         Json::array({Entry(10012, "1 现金", 30, "甲,乙", "现金"),
                                      Entry(10012, "2 银行", 20, "", "转账")}),
                         staff),
                     &receiptCode));
        QVERIFY(save(Doc(10012, customer, "2026-12-12", Json::array({Entry(10012, "2 银行", 5)}))));
        QVERIFY(save(Doc(10030, 0, "2026-12-11",
                         Json::array({{{"FE_Type", "利息"}, {"FE_Amount", 100}},
                                      {{"FE_Type", "退款"}, {"FE_Amount", 50}}}),
                         0, "1 现金")));
        Json pair = Json::array(
            {{{"FE_Account", "1 现金"}, {"FE_Amount", 100}, {"FE_ReCode", 10032}, {"FE_Type", "1"}},
             {{"FE_Account", "2 银行"},
              {"FE_Amount", 100},
              {"FE_ReCode", 10033},
              {"FE_Type", "1"}}});
        Json transfer = Doc(10032, 0, "2026-12-11", pair, staff);
        transfer["MainData"]["F_ReCode"] = 10032;
        QVERIFY(save(transfer));
    }

    void receiptFilters_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("eDate");
        QTest::addColumn<int>("rows");
        QTest::newRow("all") << ""
                             << ""
                             << ""
                             << "" << 2;
        QTest::newRow("account by value") << "1"
                                          << ""
                                          << ""
                                          << "" << 1;
        QTest::newRow("account with its name") << "1 现金"
                                               << ""
                                               << ""
                                               << "" << 1;
        QTest::newRow("the other account") << "2 银行"
                                           << ""
                                           << ""
                                           << "" << 2;
        QTest::newRow("staff") << ""
                               << "staff"
                               << ""
                               << "" << 1;
        QTest::newRow("number part") << ""
                                     << ""
                                     << "code"
                                     << "" << 1;
        QTest::newRow("end date") << ""
                                  << ""
                                  << ""
                                  << "2026-12-11" << 1;
    }
    void receiptFilters() {
        QFETCH(QString, account);
        QFETCH(QString, user);
        QFETCH(QString, code);
        QFETCH(QString, eDate);
        QFETCH(int, rows);
        const Json q = {{"CustID", customer},
                        {"sDate", "2026-12-01"},
                        {"eDate", eDate.toStdString()},
                        {"Account", account.toStdString()},
                        {"UserID", user.isEmpty() ? std::string() : std::to_string(staff)},
                        {"Code", code.isEmpty() ? std::string() : receiptCode.substr(3)},
                        {"tblType", "10011,10012"}};
        const Reply r = list("Storage_model/readFinanceDataList", q);
        QVERIFY2(r.state == 1 && r.val.is_array(), r.mess.c_str());
        QCOMPARE(int(r.val.size()), rows);
    }

    void receiptRowPieces() {
        const Json q = {{"CustID", customer},      {"sDate", "2026-12-10"}, {"eDate", "2026-12-10"},
                        {"Account", ""},           {"UserID", ""},          {"Code", ""},
                        {"tblType", "10011,10012"}};
        const Reply r = list("Storage_model/readFinanceDataList", q);
        QCOMPARE(r.val.size(), size_t(1));
        const Json row = r.val[0];
        QCOMPARE(row.value("结算账户", std::string()), std::string("1 现金,2 银行"));
        QCOMPARE(row.value("结算金额", std::string()), std::string("30,20"));
        QCOMPARE(row.value("结算方式", std::string()), std::string("现金,转账"));
        QCOMPARE(row.value("分项备注", std::string()), std::string("甲，乙,"));
        QCOMPARE(row.value("结算合计", 0.0), 50.0);
        QCOMPARE(row.value("预收金额", 0.0), 50.0);
        QCOMPARE(row.value("往来单位", std::string()), std::string("列表客户"));
        QCOMPARE(row.value("经手人", std::string()), std::string("经手人甲"));
        QCOMPARE(row.value("单据类型", std::string()), std::string("收款单"));
        QCOMPARE(row.value("F_ReCode", std::string()), std::string("10012"));
    }

    void otherAndTransferLists() {
        Reply r = list("Storage_model/readFinanceOtherDataList", {{"CustID", 0},
                                                                  {"sDate", "2026-12-01"},
                                                                  {"eDate", ""},
                                                                  {"Code", ""},
                                                                  {"tblType", "10030,10031"}});
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(r.val.size(), size_t(1));
        QCOMPARE(r.val[0].value("摘要", std::string()), std::string("利息,退款"));
        QCOMPARE(r.val[0].value("单据金额", 0.0), 150.0);
        QCOMPARE(r.val[0].value("单据类型", std::string()), std::string("其它收款单"));
        r = list("Storage_model/readFinanceAccountsDataRowS",
                 {{"UserID", ""}, {"sDate", "2026-12-01"}, {"eDate", ""}, {"Code", ""}});
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(r.val.size(), size_t(1));
        QCOMPARE(r.val[0].value("转出账户", std::string()), std::string("1 现金"));
        QCOMPARE(r.val[0].value("转入账户", std::string()), std::string("2 银行"));
        QCOMPARE(r.val[0].value("金额", std::string()), std::string("100"));
        QCOMPARE(r.val[0].value("经手人", std::string()), std::string("经手人甲"));
        r = list("Storage_model/readFinanceAccountsDataRowS",
                 {{"UserID", "999999"}, {"sDate", "2026-12-01"}, {"eDate", ""}, {"Code", ""}});
        QCOMPARE(r.val.size(), size_t(0));
    }

    void refusedQueries_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("args");
        QTest::newRow("receipt list of other kinds")
            << "Storage_model/readFinanceDataList"
            << "{\"tblType\":\"10030,10031\",\"sDate\":\"2026-12-01\"}";
        QTest::newRow("a kind list with SQL")
            << "Storage_model/readFinanceOtherDataList"
            << "{\"tblType\":\"10030) OR (1=1\",\"sDate\":\"2026-12-01\"}";
        QTest::newRow("staff that is no number") << "Storage_model/readFinanceAccountsDataRowS"
                                                 << "{\"UserID\":\"1 OR 1\"}";
        QTest::newRow("no object") << "Storage_model/readFinanceDataList"
                                   << "[1]";
    }
    void refusedQueries() {
        QFETCH(QString, op);
        QFETCH(QString, args);
        QCOMPARE(f.call(op.toStdString(), args.toStdString()).state, 0);
    }

    void cleanupTestCase() { f.service.stop(); }
};

QTEST_GUILESS_MAIN(TestFinanceLists)
#include "tst_finance_lists.moc"
