// The four finance history lists against the service: nothing queried at opening, the query
// each sends, rows with their audit mark, links and one line per settlement piece, and delete.
#include "../ledger/LedgerFixture.h"
#include "../masterdata/PickerFixture.h"
#include "core/gateway/UDataServer.h"
#include "core/util/SessionHost.h"
#include "core/util/UColumnDef.h"
#include "core/util/UJsonFun.h"
#include "finance/UFinanceList.h"
#include "finance/UFinanceOtherList.h"
#include "finance/UTransferAccountsList.h"
#include "finance/UWriteOffList.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

using finance::TFFFinanceDocList;

// Each test opens a list, sets its filter widgets in code and reads back either the JSON it would
// send or the cells it shows. The queries test is driven by data rows and looks only at the
// request text. The other two store documents through the service held in pf, run the list's own
// query and check the first row. Both create their own partner and filter by its id, so neither
// depends on documents stored by the other. The session changed in initTestCase is shared by all
// of them.
class TestFinanceLists : public QObject {
    Q_OBJECT
    PickerFixture pf;

    // The index matches the first column of queries_data: 0 to 2 pick a list by case and any other
    // value gives the transfers list. The caller owns the result, already sized and opened with an
    // empty parameter, so it starts in its default filter state.
    static std::unique_ptr<TFFFinanceDocList> make(int which) {
        std::unique_ptr<TFFFinanceDocList> l;
        switch (which) {
        case 0:
            l = std::make_unique<finance::TFFFinanceList>();
            break;
        case 1:
            l = std::make_unique<finance::TFFFinanceOtherList>();
            break;
        case 2:
            l = std::make_unique<finance::TFFWriteOffList>();
            break;
        default:
            l = std::make_unique<finance::TFFTransferAccountsList>();
        }
        l->resize(1400, 700);
        l->ACreate(QString());
        return l;
    }
    // Row 1 is the first data row, so an empty cell there is how the tests recognise a list
    // without results. Field names are passed as UTF-8 because some of them are Chinese.
    static QString cell(TFFFinanceDocList* l, const char* field, int row = 1) {
        return l->GetCells(QString::fromUtf8(field), row);
    }

private slots:
    void initTestCase() {
        QVERIFY(pf.start());
        // The main account may change every user's documents: the rows carry their links.
        core::Json session = core::SessionHost().UserData();
        // session is a copy, so the flag has no effect until SetUserData stores it back. No test
        // here resets it.
        session["S"]["US_IsMain"] = "1";
        core::SessionHost().SetUserData(session);
    }
    void init() { pf.reset(); }

    void queries_data() {
        QTest::addColumn<int>("which");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("keys"); // in the order sent
        QTest::newRow("receipts") << 0 << "往来收支单"
                                  << "CustID,sDate,eDate,Account,UserID,Code,tblType";
        QTest::newRow("other") << 1 << "其它收支单查询"
                               << "CustID,sDate,eDate,Code,tblType";
        QTest::newRow("offsets") << 2 << "财务核销单查询"
                                 << "CustID,sDate,eDate,Dh";
        QTest::newRow("transfers") << 3 << "资金转账查询"
                                   << "UserID,sDate,eDate,Code";
    }
    void queries() {
        QFETCH(int, which);
        QFETCH(QString, title);
        QFETCH(QString, keys);
        auto l = make(which);
        QCOMPARE(l->CAL_4->text(), title);
        QVERIFY(cell(l.get(), "B").isEmpty()); // nothing queried at opening
        // The dash and the quote are there to be stripped: ZJ-0'01 must leave as ZJ001 where the
        // number is cleaned, and unchanged where it is not.
        l->AEDT_DH->setText("ZJ-0'01");
        Json q;
        QVERIFY(core::ParseJsonText(l->QueryText(), q));
        QStringList sent;
        // The keys are collected in the order the parsed object gives them. The expected lists are
        // not alphabetical, so the comparison holds only while core::Json keeps the order of
        // insertion.
        for (const auto& [k, v] : q.items())
            sent << QString::fromStdString(k);
        QCOMPARE(sent.join(','), keys);
        // The fallback "x" tells a missing key from a blank one: the check passes only if eDate is
        // sent and is empty.
        QCOMPARE(q.value("eDate", std::string("x")), std::string()); // end date unticked
        // The number is sent cleaned, except on the offset list.
        if (which == 2)
            QCOMPARE(q.value("Dh", std::string()), std::string("ZJ-0'01"));
        else
            QCOMPARE(q.value("Code", std::string()), std::string("ZJ001"));
        if (which == 3) // every staff member at first
            QCOMPARE(q.value("UserID", std::string("x")), std::string());
    }

    // A receipt in two accounts, audited: one line per account in one row, the audit mark and
    // only the edit link.
    void receiptRowsAndAudit() {
        const qint64 c =
            std::stoll(store::UpsertCacheRow(pf.fx.store(), 1, 1021, {{"CU_Name", "列表客户"}}));
        // F_ReCode is text here while FE_ReCode in the lines below is a number; both carry 10012,
        // the kind the list shows again in FReCode.
        const Json head = {{"F_ReCode", "10012"}, {"F_ID", 0},    {"F_date", "2026-12-20"},
                           {"F_CustID", c},       {"F_Disj", 0},  {"F_HXList", ""},
                           {"F_Auditing", 1},     {"F_Node", ""}, {"F_StaffID", 0}};
        const Json sub =
            Json::array({{{"FE_Account", "1 现金"}, {"FE_Amount", 30}, {"FE_ReCode", 10012}},
                         {{"FE_Account", "2 银行"}, {"FE_Amount", 20}, {"FE_ReCode", 10012}}});
        // A successful save answers with an object. Checking that here makes a refused save fail
        // at once instead of showing up later as a missing row.
        QVERIFY(pf.callService("finance_model/insertFnncM",
                               {{"MainData", head}, {"SubData", sub}, {"IsAuditing", true}})
                    .is_object());
        auto l = make(0);
        l->ACB_User->setCurrentIndex(0);
        // The start lies before the receipt's date of 2026-12-20 and the end date stays unticked,
        // so the range is open towards later days.
        l->ADT_S->setDate(QDate(2026, 12, 1));
        // The partner filter works on the id in the Tag property, not on the text of the box. The
        // id has to fit an int.
        l->AEDT_All->setProperty("Tag", int(c));
        l->QueryData();
        QVERIFY2(pf.messages.isEmpty(), qPrintable(pf.messages.join("|")));
        QCOMPARE(cell(l.get(), "往来单位"), QString("列表客户"));
        const QString accounts = cell(l.get(), "结算账户");
        // Each account is a paragraph of its own inside one cell, so the lines of 30 and 20 give
        // two "<P" in row 1 and not a second row.
        QCOMPARE(accounts.count("<P"), 2);
        QVERIFY(accounts.contains("1 现金") && accounts.contains("2 银行"));
        const QString links = cell(l.get(), "B");
        QVERIFY2(links.contains("edt") && !links.contains("del"), qPrintable(links));
        QVERIFY(!cell(l.get(), "FID").isEmpty());
        QCOMPARE(cell(l.get(), "FReCode"), QString("10012"));
    }

    // An offset listed, deleted through its link's action: the list is queried again and
    // shows nothing.
    void offsetDeleteRequeries() {
        const qint64 c = std::stoll(
            store::UpsertCacheRow(pf.fx.store(), 1, 1021, {{"CU_Name", "核销列表客户"}}));
        const qint64 d = std::stoll(store::UpsertCacheRow(
            pf.fx.store(), 1, 1005, {{"d_dname", "列表仓"}, {"d_dstate", 1}}));
        const qint64 g = std::stoll(store::UpsertCacheRow(
            pf.fx.store(), 1, 1002,
            {{"c_Name", "列表货品"}, {"c_Units", "个"}, {"c_UnitsBase", "个"}}));
        // Ten units are received the day before the sale so that there is stock to issue one from.
        QVERIFY(pf.callService(
                      "Storage_model/saveUpAllData",
                      LedgerFixture::stockPayload(10002, 0, "2026-12-19", 0, {{g, d, 10, 100}}))
                    .is_object());
        const Json sale =
            pf.callService("Storage_model/saveUpAllData",
                           LedgerFixture::stockPayload(10005, 0, "2026-12-20", c, {{g, d, 1, 80}}));
        const qint64 s = sale.value("SR_ID", 0LL);
        const qint64 other = std::stoll(
            store::UpsertCacheRow(pf.fx.store(), 1, 1021, {{"CU_Name", "转入列表客户"}}));
        const std::string id = std::to_string(s);
        // The offset moves 30 of the sale's 80 from one customer to the other. W_HXList_L is JSON
        // kept as text, with the sale's id built into its keys: for id 7 it reads
        // {"ReCode_7":"10005","HXJE_7":30}, and W_IDs_L is then "7".
        const Json head = {
            {"W_ReCode", 10029},
            {"W_ID", 0},
            {"W_CustID_L", c},
            {"W_CustID_R", other},
            {"W_TypeIdx", 4},
            {"W_Date", "2026-12-21"},
            {"W_HXList_L", "{\"ReCode_" + id + "\":\"10005\",\"HXJE_" + id + "\":30}"},
            {"W_IDs_L", id}};
        QVERIFY(
            pf.callService("financehx_model/SaveWriteOffData", {{"MainData", head}}).is_object());
        auto l = make(2);
        l->ADT_S->setDate(QDate(2026, 12, 1));
        l->AEDT_All->setProperty("Tag", int(other)); // either side finds it
        l->QueryData();
        QCOMPARE(cell(l.get(), "W_TypeTxt"), QString("应收转应收"));
        // This is the amount moved by the offset, not the 80 of the sale behind it.
        QCOMPARE(cell(l.get(), "W_Amount"), QString("30"));
        QVERIFY(cell(l.get(), "B").contains("del"));
        l->delOneRow(1);
        // Comparing the whole list proves that exactly one question was asked. No query is started
        // by the test after the delete, so the empty cell below shows that delOneRow refreshed the
        // rows itself.
        QCOMPARE(pf.asked, QStringList{"确认要删除该核销单据吗？"});
        QVERIFY(cell(l.get(), "W_ID").isEmpty());
    }

    void cleanupTestCase() {}
};

QTEST_MAIN(TestFinanceLists)
#include "tst_financelists.moc"
