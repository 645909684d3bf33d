// The stock document lists and the purchase and sales reports over a shop's day booked through
// the service: an order received in part, a paid receipt into a second warehouse, a return, an
// other stock-in, a back-dated stock-in, a sales order delivered in part and a sales return.
#include "../ledger/LedgerFixture.h"
#include "auth/Passwords.h"
#include "store/Accounts.h"
#include "store/ledger/Ledger.h"

#include <QDate>

namespace {

// D is the day most documents carry and most report periods cover. D3 lies three days earlier and
// dates only R6, so a period starting at D must leave R6 out and one starting at D3 must bring it
// in.
const std::string D = "2026-06-10", D3 = "2026-06-07";

// Uses the local date in the same yyyy-MM-dd form the filters take, for the one list case that
// selects by day of entry.
std::string Today() {
    return QDate::currentDate().toString("yyyy-MM-dd").toStdString();
}

} // namespace

// The slots share one service and one set of books, and Qt Test runs them in declaration order.
// initTestCase books everything through stock() and order(), the slots after it query those books
// through list() and report(), and the expected rows rest on exactly these documents. clerkScope
// has to stay last among the tests because it books another receipt on day D, which would change
// the counts the earlier slots expect.
class TestOrderReports : public QObject {
    Q_OBJECT
    LedgerFixture f;
    // Ids handed out by the service during setup. They stay 0 until then, and a document id that
    // is still 0 after its save means the save was refused.
    qint64 main = 0, side = 0, supplier = 0, supplier2 = 0, customer = 0, staff = 0;
    qint64 apple = 0, pear = 0;
    qint64 received = 0, paid = 0, back = 0, other = 0, older = 0;

    // Builds the payload with the fixture, overwrites the fields these tests vary and saves it.
    // Returns the new document id, or 0 on refusal, so a caller can wrap the call in QVERIFY
    // directly.
    qint64 stock(int kind, const std::string& code, const std::string& state,
                 const std::string& date, qint64 partner, const std::vector<LedgerFixture::Line>& l,
                 bool audit = false, qint64 orderId = 0, double paym = 0, int orderKind = 0) {
        Json p =
            LedgerFixture::stockPayload(kind, 0, date, partner, l, audit, code, orderId, 0, paym);
        p["MainData"]["SR_State"] = state;
        // Only R2 gets a staff member, so a report filtered by staff must come down to R2 alone:
        // quantity 6, amount 30.
        p["MainData"]["SR_StaffID"] = code == "R2" ? staff : 0;
        // A receipt or delivery made against an order also names the order's kind on each of its
        // lines. With 0 the rows stay as the fixture built them.
        if (orderKind)
            for (Json& row : p["SubData"])
                row["SRE_OEReCode"] = orderKind;
        const Reply r = f.saveStock(p);
        // The caller sees only a 0, so the reason for the refusal has to reach the test log here.
        if (r.state != 1)
            qWarning("save refused: %s", r.mess.c_str());
        return r.state == 1 ? r.val.value("SR_ID", 0LL) : 0;
    }

    // An order of one line; returns {order id, line id}.
    std::pair<qint64, qint64> order(int kind, qint64 partner, qint64 c, double qty, double amount) {
        // Both ids go out as 0 and the number as an empty string, since this is a new order. The
        // unit price is derived from the amount, for example 50 / 10 = 5 for the purchase order
        // and 45 / 5 = 9 for the sales order, so qty must not be zero. Every order line uses the
        // main warehouse, which therefore has to exist first.
        const Json o = {{"MainData",
                         {{"o_ID", 0},
                          {"o_code", ""},
                          {"o_recode", std::to_string(kind)},
                          {"o_supp_cd", partner},
                          {"o_yd_date", "2026-06-05"},
                          {"o_dh_date", "2026-06-12"},
                          {"o_disj", 0},
                          {"o_deposit", 0},
                          {"o_auditing", 0}}},
                        {"SubData", Json::array({{{"oe_CmmdtID", c},
                                                  {"oe_depotCd", main},
                                                  {"oe_SL", qty},
                                                  {"oe_BSL", qty},
                                                  {"oe_Unit", "斤"},
                                                  {"oe_DJ", amount / qty},
                                                  {"oe_JE", amount},
                                                  {"oe_ID", 0}}})},
                        {"IsAuditing", false}};
        const Reply r = f.call("Order_model/saveOdreAllDataE", wire::DumpCompact(o));
        if (r.state != 1)
            return {0, 0};
        // The line id comes from the saved order in the reply. A later stock document needs it to
        // count against this line.
        return {r.val.value("o_ID", 0LL), r.val["SubData"][0].value("oe_ID", 0LL)};
    }

    // The filter is serialised twice: it travels as a JSON string inside the outer JSON object,
    // next to the report kind. list() below sends its query as a plain object instead.
    Reply report(const std::string& kind, const Json& filter) {
        return f.call(
            "public_model/getOdreQryE",
            wire::DumpCompact(Json{{"data", wire::DumpCompact(filter)}, {"QryType", kind}}));
    }
    Reply list(const Json& q) {
        return f.call("Storage_model/getTableDataE", wire::DumpCompact(q));
    }

    // Keeps the order of the rows, so comparing the result also checks sorting. A reply that is
    // not an array gives an empty list.
    static QStringList Codes(const Json& rows) {
        QStringList out;
        if (rows.is_array())
            for (const Json& r : rows)
                out << QString::fromStdString(r.value("SR_Code", std::string()));
        return out;
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        main = f.depot("主仓");
        side = f.depot("分仓");
        // The customer refers to this circle by its id written as text, and the ranking by
        // customer later expects the circle's name in its row.
        const qint64 circle = f.put(1025, {{"CG_Name", "老客户"}});
        supplier = f.put(1021, {{"CU_Name", "果园"}, {"CU_Type", "批发商"}, {"CU_IsSupp", 1}});
        supplier2 = f.put(1021, {{"CU_Name", "农场"}, {"CU_Type", "厂家"}, {"CU_IsSupp", 1}});
        customer = f.put(1021, {{"CU_Name", "街口店"},
                                {"CU_Type", "零售"},
                                {"CU_Group", std::to_string(circle)},
                                {"CU_IsCust", 1}});
        staff = f.put(1021, {{"CU_Name", "小王"}, {"CU_IsUser", 1}});
        // The leading zeros of the code matter: the reports must return 00123 as text. Type and
        // tag set the apple apart from the pear in the summary by category and tag.
        apple = f.put(1002, {{"c_Name", "苹果"},
                             {"c_Code", "00123"},
                             {"c_Type", "水果"},
                             {"c_Tag", "热销"},
                             {"c_UnitsBase", "斤"}});
        pear = f.put(
            1002,
            {{"c_Name", "梨"}, {"c_Code", "A002"}, {"c_Type", "干货"}, {"c_UnitsBase", "斤"}});

        // The order is saved first because the receipt needs both its id and its line id.
        const auto [po, poLine] = order(10001, supplier, apple, 10, 50);
        QVERIFY(po);
        LedgerFixture::Line fromOrder{apple, main, 6, 30};
        // Ties the receipt to the order line. 6 of the 10 ordered have then arrived, which is what
        // makes the tracking report show 部分到货.
        fromOrder.orderLine = poLine;
        received = stock(10002, "R2", "订单入库", D, supplier, {fromOrder}, true, po, 0, 10001);
        // The payment of 28 equals the amount, so R3 is the one document without a balance due.
        paid = stock(10002, "R3", "进货入库", D, supplier2, {{apple, side, 4, 28}}, false, 0, 28);
        // A return to the same supplier: it takes 1 apple worth 5 off the 6 worth 30 received with
        // R2.
        back = stock(10003, "R4", "进货入库", D, supplier, {{apple, main, 1, 5}});
        // No partner, so filters by partner category must pass this document over.
        other = stock(10002, "R5", "其它入库", D, 0, {{pear, main, 3, 12}});
        // Booked after the others but dated before them, which lets the list cases tell sorting by
        // document date from sorting by booking order.
        older = stock(10002, "R6", "进货入库", D3, supplier, {{pear, main, 2, 11}});
        QVERIFY(received && paid && back && other && older);

        const auto [so, soLine] = order(10004, customer, apple, 5, 45);
        QVERIFY(so);
        LedgerFixture::Line toCustomer{apple, main, 3, 27};
        toCustomer.orderLine = soLine;
        // 3 of the 5 ordered are delivered here, and X2 takes 1 back. Net sales are 2 apples for
        // 27 - 9 = 18.
        QVERIFY(stock(10005, "X1", "订单出库", D, customer, {toCustomer}, false, so, 0, 10004));
        QVERIFY(stock(10006, "X2", "销售出库", D, customer, {{apple, main, 1, 9}}));
    }

    // Each row holds only what differs from the base query in stockLists(). States are passed as
    // quoted names joined by commas inside one JSON string, hence the layers of escaping. The
    // expected order is latest document date first and, within a day, the last booked first.
    void stockLists_data() {
        QTest::addColumn<QString>("query"); // overrides of the base query, JSON
        QTest::addColumn<QStringList>("codes");
        // R5 is missing because its state is not in the base query, R6 because it is dated before
        // the start.
        QTest::newRow("trading kinds from the day, open end")
            << "{}" << QStringList{"R4", "R3", "R2"};
        QTest::newRow("one kind") << "{\"SR_State\":\"\\\"订单入库\\\"\"}" << QStringList{"R2"};
        QTest::newRow("other mode")
            << "{\"SR_State\":\"\\\"其它入库\\\",\\\"盘盈入库\\\"\"}" << QStringList{"R5"};
        QTest::newRow("warehouse by name") << "{\"SR_DeptNm\":\"分仓\"}" << QStringList{"R3"};
        QTest::newRow("partner") << QString("{\"CustID\":%1}").arg(supplier2) << QStringList{"R3"};
        QTest::newRow("earlier start, open end")
            << "{\"sDate\":\"2026-06-07\"}" << QStringList{"R4", "R3", "R2", "R6"};
        QTest::newRow("closed period")
            << "{\"sDate\":\"2026-06-07\",\"eDate\":\"2026-06-09\"}" << QStringList{"R6"};
        // All documents were entered today, so R6 appears despite its older date, yet it still
        // sorts last by document date. arg() fills both places marked %1.
        QTest::newRow("entry date")
            << QString("{\"DateType\":\"SR_SaveDate\",\"sDate\":\"%1\",\"eDate\":\"%1\"}")
                   .arg(QString::fromStdString(Today()))
            << QStringList{"R4", "R3", "R2", "R6"};
        QTest::newRow("stock-out")
            << "{\"SR_State\":\"\\\"订单出库\\\",\\\"销售出库\\\"\",\"tblType\":\"10005,10006\"}"
            << QStringList{"X2", "X1"};
    }
    void stockLists() {
        QFETCH(QString, query);
        Json q = {{"findTxt", ""},
                  {"CustID", 0},
                  {"sDate", D},
                  {"eDate", ""},
                  {"DateType", "SR_Date"},
                  {"SR_State", "\"订单入库\",\"进货入库\""},
                  {"SR_DeptNm", ""},
                  {"tblType", "10002,10003"}};
        // The parsed object needs a name of its own: items() refers to it, and a temporary would
        // not outlive the start of the loop.
        const Json overrides = Json::parse(query.toStdString());
        for (const auto& [k, v] : overrides.items())
            q[k] = v;
        const Reply r = list(q);
        QCOMPARE(r.state, 1);
        QFETCH(QStringList, codes);
        QCOMPARE(Codes(r.val), codes);
    }

    void listRowCarriesTheDocument() {
        // Leaves out the partner, end date, date kind and warehouse, so it also shows that the
        // list accepts a query without them. The warehouse name is expected between commas.
        const Reply r =
            list({{"sDate", D}, {"SR_State", "\"订单入库\""}, {"tblType", "10002,10003"}});
        const QString m = RowsMismatch(
            r.val, {"SR_Code=R2;SR_DeptNm=,主仓,;SR_State=订单入库;JSR=小王;SR_Amount=30;"
                    "SR_Auditing=1;SR_ReCode=10002"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // The order was sent without a number, so the text is not known beforehand and only its
        // presence can be checked.
        QVERIFY(!r.val[0].value("SR_OderCd", std::string()).empty());
    }

    void reports_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("rows");
        // The same day as start and end: both bounds are inclusive, and R6 falls outside.
        const QString period =
            QString("\"sDate\":\"%1\",\"eDate\":\"%1\"").arg(QString::fromStdString(D));
        const QString stockIn = "\"tblType\":\"10002,10003\",\"DateType\":\"SR.SR_Date\"";
        // The last arrival date comes from R2, while the expected delivery date comes from the
        // order itself.
        QTest::newRow("tracking")
            << "OdresTrack"
            << "{\"CmmdtID\":0,\"CustID\":0,\"O_Code\":\"\",\"sDate\":\"2026-06-01\",\"eDate\":"
               "\"\","
               "\"DateType\":\"o_yd_date\",\"tblType\":\"10001,10018\",\"State\":\"\\\"未到货\\\","
               "\\\"\\\",\\\"部分到货\\\"\"}"
            << QStringList{
                   "商品编号=00123;供应商=果园;数量=10;单位=斤;单价=5;金额=50;状态=部分到货;"
                   "最后入库日期=2026-06-10;预交货日期=2026-06-12;单据类型=10001"};
        QTest::newRow("tracking, arrived only")
            << "OdresTrack"
            << "{\"sDate\":\"2026-06-01\",\"eDate\":\"\",\"tblType\":\"10001,10018\",\"State\":"
               "\"\\\"全部到货\\\"\"}"
            << QStringList{};
        QTest::newRow("tracking by expected date")
            << "OdresTrack"
            << "{\"sDate\":\"2026-06-12\",\"eDate\":\"2026-06-12\",\"DateType\":\"o_dh_date\","
               "\"tblType\":\"10001\"}"
            << QStringList{"订单编号=" + QString()}; // one row; the number is checked below
        // The only arrival is R2 on 2026-06-10, one day before the period starts.
        QTest::newRow("tracking by arrival date outside")
            << "OdresTrack"
            << "{\"sDate\":\"2026-06-11\",\"eDate\":\"\",\"DateType\":\"o_acdh_date\",\"tblType\":"
               "\"10001\"}"
            << QStringList{};
        // The partner column keeps the name 供应商 although it holds the customer here.
        QTest::newRow("sales tracking")
            << "OdresTrack"
            << "{\"sDate\":\"2026-06-01\",\"tblType\":\"10004,10019\"}"
            << QStringList{"供应商=街口店;数量=5;金额=45;状态=部分到货"};
        // Unit prices follow from amount and quantity, such as 11 / 2 = 5.5 for R6. The return R4
        // shows positive figures and is told apart by its kind 10003.
        QTest::newRow("details")
            << "OdreDetails"
            << "{" + stockIn + ",\"sDate\":\"2026-06-07\",\"eDate\":\"2026-06-10\"}"
            << QStringList{"进货单号=R6;商品编号=A002;数量=2;单价=5.5;金额=11;单据类型=10002",
                           "进货单号=R2;单据类别=订单入库;仓库=主仓;数量=6;单价=5;金额=30",
                           "进货单号=R3;供应商=农场;仓库=分仓;数量=4;单价=7;金额=28",
                           "进货单号=R4;数量=1;单价=5;金额=5;单据类型=10003",
                           "进货单号=R5;单据类别=其它入库;数量=3;单价=4;金额=12"};
        // The reports take the warehouse as an id in text form, whereas the stock list takes its
        // name.
        QTest::newRow("details by warehouse")
            << "OdreDetails" << QString("{%1,%2,\"depotCd\":\"%3\"}").arg(stockIn, period).arg(side)
            << QStringList{"进货单号=R3"};
        // R3 drops out because its supplier is a 厂家, R5 because it has no partner.
        QTest::newRow("details by partner category")
            << "OdreDetails"
            << "{" + stockIn + "," + period + ",\"CustType\":\"批发商\"}"
            << QStringList{"进货单号=R2", "进货单号=R4"};
        QTest::newRow("details by number")
            << "OdreDetails"
            << "{" + stockIn + "," + period + ",\"O_Code\":\"R3\"}" << QStringList{"进货单号=R3"};
        QTest::newRow("sales details") << "OdreDetails"
                                       << "{" + period + ",\"tblType\":\"10005,10006\"}"
                                       << QStringList{"进货单号=X1;数量=3;金额=27;单据类型=10005",
                                                      "进货单号=X2;数量=1;金额=9;单据类型=10006"};
        // Returns are subtracted: apples in the main warehouse give 6 - 1 = 5 for 30 - 5 = 25. The
        // pears of R5 and R6 give 12 + 11 = 23 for 5, hence 4.6 each. Closing stock also counts
        // sales, so the apples end at 6 - 1 - 3 + 1 = 3. 备注 holds a count, where the return counts
        // as well.
        QTest::newRow("summary by commodity")
            << "OdresSum"
            << "{" + stockIn + ",\"sDate\":\"2026-06-07\",\"eDate\":\"2026-06-10\"}"
            << QStringList{"商品编号=A002;仓库=主仓;期末库存=5;进货数量=5;进货金额=23;"
                           "进货单价=4.6;备注=2",
                           "商品编号=00123;仓库=主仓;期末库存=3;进货数量=5;进货金额=25;备注=2",
                           "商品编号=00123;仓库=分仓;期末库存=4;进货数量=4;进货金额=28;备注=1"};
        QTest::newRow("summary by category and tag")
            << "OdresSum"
            << "{" + stockIn + "," + period + ",\"CmmdtType\":\"水果\",\"CmmTag\":\"热销\"}"
            << QStringList{"商品编号=00123;仓库=主仓", "商品编号=00123;仓库=分仓"};
        QTest::newRow("summary by supplier")
            << "OdresSumSupp"
            << "{" + stockIn + "," + period + ",\"CustType\":\"批发商\"}"
            << QStringList{"供应商类别=批发商;供应商=果园;仓库=主仓;进货数量=5;进货金额=25"};
        // For this kind CustID carries a staff id, and the partner column shows the staff member's
        // name.
        QTest::newRow("summary by staff")
            << "OdresSumStaff" << QString("{%1,%2,\"CustID\":%3}").arg(stockIn, period).arg(staff)
            << QStringList{"供应商=小王;进货数量=6;进货金额=30;备注=1"};
        // Amounts of zero are expected as empty text: R2 has no payment and R3 no balance.
        QTest::newRow("payment")
            << "OdresPayment"
            << "{" + stockIn + "," + period + ",\"ISEmpt\":0}"
            << QStringList{"单据编号=R2;应付金额=30;本次付款=;应付余额=30;recode=10002",
                           "单据编号=R3;应付金额=28;本次付款=28;应付余额=;付款日期=2026-06-10",
                           "单据编号=R4;应付金额=5;应付余额=5;recode=10003",
                           "单据编号=R5;应付金额=12;应付余额=12"};
        QTest::newRow("payment without fully paid")
            << "OdresPayment"
            << "{" + stockIn + "," + period + ",\"ISEmpt\":1}"
            << QStringList{"单据编号=R2", "单据编号=R4", "单据编号=R5"};
        QTest::newRow("payment by staff")
            << "OdresPayment"
            << QString("{%1,%2,\"ISEmpt\":0,\"StaffID\":%3}").arg(stockIn, period).arg(staff)
            << QStringList{"单据编号=R2"};
        // In this mode the customer filter must have no effect, so 999 still leaves the full net
        // figures of X1 and X2.
        QTest::newRow("ranking by commodity")
            << "SellRanking"
            << "{" + period + ",\"QryType\":0,\"CustID\":999,\"tblType\":\"10005,10006\"}"
            << QStringList{"商品编号=00123;数量=2;金额=18"};
        // No pear was sold, so the row appears only if the commodity filter is ignored. CmmTag
        // selects the customer's circle in this mode. The count of 2 includes the return, while
        // the amount is net of it.
        QTest::newRow("ranking by customer ignores the hidden commodity")
            << "SellRanking"
            << QString("{%1,\"QryType\":1,\"CmmdtID\":%2,\"CmmTag\":\"老客户\","
                       "\"tblType\":\"10005,10006\"}")
                   .arg(period)
                   .arg(pear)
            << QStringList{"圈子=老客户;客户类别=零售;客户名称=街口店;销售笔数=2;金额=18"};
    }
    void reports() {
        QFETCH(QString, kind);
        QFETCH(QString, filter);
        QFETCH(QStringList, rows);
        const Reply r = report(kind.toStdString(), Json::parse(filter.toStdString()));
        QVERIFY2(r.state == 1, r.mess.c_str());
        // This case checks only the number of rows. Its entry in the rows column is a placeholder
        // and must not reach the comparison.
        if (QByteArray(QTest::currentDataTag()) == "tracking by expected date") {
            QCOMPARE(r.val.size(), size_t(1));
            return;
        }
        const QString m = RowsMismatch(r.val, rows);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    // Kind lists, date kinds and states outside the fixed sets find nothing and change nothing.
    void hostileFilters_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("filter");
        QTest::newRow("state with SQL")
            << "OdresTrack"
            << "{\"tblType\":\"10001\",\"State\":\"\\\"全部到货\\\" OR 1=1\"}";
        QTest::newRow("date kind with SQL")
            << "OdreDetails"
            << "{\"tblType\":\"10002\",\"DateType\":\"SR.SR_Date; DROP TABLE ledger_doc\"}";
        QTest::newRow("kind list with SQL") << "OdresSum"
                                            << "{\"tblType\":\"10002) OR (1=1\"}";
        // The quote belongs to the value, so the whole text has to be taken as one category name,
        // which no partner has.
        QTest::newRow("quoted category")
            << "OdresSumSupp"
            << "{\"tblType\":\"10002\",\"CustType\":\"批发商' OR '1'='1\"}";
        QTest::newRow("warehouse text") << "OdresSum"
                                        << "{\"tblType\":\"10002\",\"depotCd\":\"1 OR 1=1\"}";
        // Each of the two kinds is accepted in other cases; it is the mixture that must yield
        // nothing.
        QTest::newRow("purchase and sales mixed") << "OdreDetails"
                                                  << "{\"tblType\":\"10002,10005\"}";
    }
    void hostileFilters() {
        QFETCH(QString, kind);
        QFETCH(QString, filter);
        const Reply r = report(kind.toStdString(), Json::parse(filter.toStdString()));
        // A refusal and an empty result are both accepted; what must not come back is rows.
        QVERIFY(r.state == 0 || (r.val.is_array() && r.val.empty()));
        const Reply l = list({{"SR_State", "\"进货入库\" OR 1=1"}, {"tblType", "10002"}});
        QVERIFY(l.state == 0 || (l.val.is_array() && l.val.empty()));
        // The store is whole afterwards.
        QCOMPARE(report("OdreDetails", {{"sDate", D}, {"eDate", D}, {"tblType", "10002,10003"}})
                     .val.size(),
                 size_t(4));
    }

    void unknownModeAndKindAreRefused() {
        // Modes 0 and 1 are the ones used by the ranking cases above.
        const Reply bad = report("SellRanking", {{"tblType", "10005,10006"}, {"QryType", 2}});
        QCOMPARE(bad.state, 0);
        QCOMPARE(report("Nonsense", Json::object()).state, 0);
    }

    // A clerk bound to the main warehouse: the lists and reports show the documents whose lines
    // are all there, others' documents only with the flag, and the sales reports not at all.
    void clerkScope() {
        std::int64_t clerk = 0;
        {
            store::Db db(f.dbPath);
            // The group's list names neither 10005 nor 10006, which is why the sales ranking
            // further down is expected to be refused.
            const auto g = store::AddGroup(db, f.account, "店员组",
                                           "[{\"ReCode\":10002,\"J1\":1,\"J2\":1},"
                                           "{\"ReCode\":10003,\"J1\":1},"
                                           "{\"ReCode\":10053,\"J1\":1}]");
            clerk = store::AddUser(db, f.account, "店员", auth::HashPassword("pw", 1, 8388608), g);
            store::Stmt up(db, "UPDATE users SET depot = ? WHERE account_id = ? AND id = ?");
            up.bind(1, std::to_string(main)).bind(2, std::int64_t(f.account)).bind(3, clerk).run();
            // The first flag is the one this test switches: set, the clerk also sees documents
            // booked by others; cleared, only the clerk's own.
            store::ledger::SetUserDocumentFlags(db, f.account, clerk, true, false);
        }
        QVERIFY(clerk > 0);
        // The fixture sends its calls under the login held in f.part, so the first login is kept
        // here to be put back at the end.
        const std::string boss = f.part;
        f.part = ServiceProcess::loggedInPart("店员", "pw", f.account);
        const Json day = {{"sDate", D}, {"eDate", D}, {"tblType", "10002,10003"}};
        Json listQuery = day;
        listQuery["SR_State"] = "\"订单入库\",\"进货入库\"";
        // R3 lies in the second warehouse.
        QCOMPARE(Codes(list(listQuery).val), (QStringList{"R4", "R2"}));
        // R2, R4 and R5. The reports get no state filter, so R5 counts here although the list
        // above leaves it out.
        QCOMPARE(report("OdresPayment", day).val.size(), size_t(3));
        QCOMPARE(report("OdreDetails", day).val.size(), size_t(3));
        QCOMPARE(report("SellRanking", {{"tblType", "10005,10006"}, {"QryType", 0}}).state, 0);
        {
            store::Db db(f.dbPath);
            store::ledger::SetUserDocumentFlags(db, f.account, clerk, false, false);
        }
        // Booked under the clerk's login and in the clerk's own warehouse, so it is the one
        // document left once the flag is cleared.
        QVERIFY(stock(10002, "C1", "进货入库", D, supplier, {{apple, main, 1, 5}}));
        QCOMPARE(Codes(list(listQuery).val), QStringList{"C1"});
        const Reply own = report("OdreDetails", day);
        QCOMPARE(own.val.size(), size_t(1));
        QCOMPARE(own.val[0].value("进货单号", std::string()), std::string("C1"));
        f.part = boss;
    }

    void cleanupTestCase() { f.service.stop(); }
};

// Runs the slots under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestOrderReports)
#include "tst_order_reports.moc"
