// A shop's day with sales orders over HTTP: an order with a discount and a deposit, a return
// order, audit, un-audit and copy, a stock-out made from the order, the sales list by customer
// and by each of its dates, the lines gathered into a purchase order, and the replenishment
// suggestion against the stored documents.
#include "LedgerFixture.h"
#include "StaffUsers.h"
#include "store/Depots.h"

#include <QThread>

#include <memory>
#include <set>

namespace {

// Reads a figure that may come as a JSON number or as text, so the checks need not care which. A
// missing key, a null, an empty string or any other JSON type gives 0, so an expected 0 matches an
// absent member as well as a stored zero. Text that does not begin with a number makes std::stod
// throw.
double Num(const Json& row, const char* key) {
    // The conditional mixes an element with a fresh null value, so it yields a temporary copy;
    // binding it to the const reference keeps that copy alive until the function returns.
    const Json& v = row.contains(key) ? row[key] : Json();
    if (v.is_number())
        return v.get<double>();
    if (v.is_string() && !v.get<std::string>().empty())
        return std::stod(v.get<std::string>());
    return 0;
}

// Gives a member as text whatever its JSON type: the number 10004 and the string "10004" both come
// out as 10004, so ids and kinds compare the same either way. A row that is no object, or lacks
// the key, gives an empty string, on which the std::stoll calls below would throw; a null member
// gives the word null.
std::string Text(const Json& row, const char* key) {
    if (!row.is_object() || !row.contains(key))
        return {};
    return row[key].is_string() ? row[key].get<std::string>() : row[key].dump();
}

} // namespace

// Every test slot works on the one service and store that initTestCase opens, and Qt Test runs the
// slots in the order they are declared, so documents of an earlier slot are still there for the
// later ones. The slots stay apart by using commodities and dates of their own. A new slot should
// do the same, because several checks compare whole result sets.
class TestOrders : public QObject {
    Q_OBJECT
    LedgerFixture f;
    // Set once in initTestCase and only read afterwards. Two warehouses and two customers are
    // needed so that a filter can be shown to leave something out.
    qint64 depot = 0, depot2 = 0, custA = 0, custB = 0, supplier = 0;

    // Returns the whole reply, for tests that expect a refusal or look at the stored head; saved()
    // below is the short form for when only the id matters.
    Reply save(const Json& payload) {
        return f.call("Order_model/saveOdreAllDataE", wire::DumpCompact(payload));
    }
    // Gives the id of the stored order, or 0 after logging the service's message. Callers have to
    // check for 0 before using the id, since 0 in a payload stands for a new order.
    qint64 saved(const Json& payload) {
        const Reply r = save(payload);
        if (r.state != 1)
            qWarning("%s", r.mess.c_str());
        return r.state == 1 ? std::stoll(Text(r.val, "o_ID")) : 0;
    }
    Json read(qint64 id) { return f.call("Order_model/readDataRowE", std::to_string(id)).val; }
    // Line ids are known only after a save, so the order is read back to get one. Stock-outs and
    // purchase orders need this id to point at the sales line they serve.
    qint64 lineOf(qint64 order, size_t i = 0) {
        const Json o = read(order);
        return o["SubData"][i].value("oe_ID", 0LL);
    }
    Reply list(const Json& q) {
        return f.call("Order_model/GetSellTtlDataE", wire::DumpCompact(q));
    }
    // An empty end date leaves the range open, and customer 0 means all customers. The kind names
    // which date of the order the range applies to, by default the order date. The document kinds
    // are fixed to sales orders and their returns, the ones the sales list accepts.
    Json listQuery(qint64 cust, const std::string& s, const std::string& e,
                   const std::string& kind = "o_yd_date") {
        return {{"findTxt", ""},
                {"CustID", cust},
                {"isEnd", "0"},
                {"sDate", s},
                {"eDate", e},
                {"DateType", kind},
                {"tblType", "10004,10019"}};
    }
    // A set, so the checks depend neither on the order of the rows nor on repeats. A reply whose
    // value is no array gives an empty set.
    std::set<qint64> ids(const Reply& r) {
        std::set<qint64> out;
        if (r.val.is_array())
            for (const Json& row : r.val)
                out.insert(std::stoll(Text(row, "o_ID")));
        return out;
    }
    // Lists sales order lines with what has been bought for them. Commodity 0 is sent as an empty
    // string, meaning no filter, and isEnd 1 leaves out lines that the stock already covers. A
    // refusal comes back as a null value, whose size is 0.
    Json sellToOder(qint64 commodity, const std::string& s, const std::string& e, int isEnd = 0) {
        const Json q = {{"CmmdtID", commodity ? std::to_string(commodity) : ""},
                        {"IsEnd", isEnd},
                        {"SDate", s},
                        {"EDate", e},
                        {"o_code", ""},
                        {"DepotID", ""}};
        const Reply r = f.call("Order_model/sellToOder", wire::DumpCompact(q));
        return r.state == 1 ? r.val : Json();
    }

private slots:
    // The service has to be up before the first warehouse or partner is stored, as these go
    // through it. When this slot fails, Qt Test skips the test slots, so none of them runs with
    // ids of 0.
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        depot = f.depot("门店");
        depot2 = f.depot("后仓");
        custA = f.partner("甲客户");
        custB = f.partner("乙客户");
        supplier = f.partner("饮料供应商");
    }
    void cleanupTestCase() { f.service.stop(); }

    // Has to stay ahead of the slots that store later orders and deliveries. Its open-ended
    // queries expect no order at all for customer B and just one delivered order, while later
    // slots add an order for B in June and deliveries in August.
    void salesOrderDay() {
        const qint64 water = f.commodity("矿泉水");
        // 6 at 10.00 to customer A, 5.00 off, 20.00 deposit into the cash account.
        const Reply r = save(LedgerFixture::orderPayload(
            10004, 0, custA, "2026-05-04", {{water, depot, 6, 60}}, 5, 20, false, "2026-05-06"));
        QVERIFY2(r.state == 1, r.mess.c_str());
        const qint64 order = std::stoll(Text(r.val, "o_ID"));
        // A line carries its total, not its unit price: 6 pieces for 60, less the discount of 5,
        // leaves 55. The deposit of 20 is kept apart and does not lower the amount.
        QCOMPARE(Num(r.val, "o_dism"), 55.0);
        QCOMPARE(Num(r.val, "o_amount"), 55.0);
        QCOMPARE(Num(r.val, "FABalance"), 20.0);
        QCOMPARE(Text(r.val, "o_recode"), std::string("10004"));
        const std::string code = Text(r.val, "o_code");
        QVERIFY(!code.empty());

        // A deposit above the receivable is refused with the sales wording.
        const Reply over = save(LedgerFixture::orderPayload(10004, 0, custA, "2026-05-04",
                                                            {{water, depot, 1, 10}}, 0, 11));
        // The receivable is 10 and the deposit 11, so this is refused for being just 1 over.
        QCOMPARE(over.state, 0);
        QCOMPARE(over.mess, std::string("定金不可以大于应收款哦！！"));

        // A return order is stored as such, numbered in the sales-order series; a taken number
        // is replaced by the next free one.
        const Reply ret = save(LedgerFixture::orderPayload(
            10019, 0, custA, "2026-05-04", {{water, depot, 1, 10}}, 0, 0, false, "", code));
        QVERIFY2(ret.state == 1, ret.mess.c_str());
        QCOMPARE(Text(ret.val, "o_recode"), std::string("10019"));
        QVERIFY(Text(ret.val, "o_code") != code);
        // Only the first two characters are compared: they show the series, while the rest of the
        // number has to differ.
        QCOMPARE(Text(ret.val, "o_code").substr(0, 2), code.substr(0, 2));

        // Audit locks, un-audit unlocks, a copy is a second order.
        const qint64 line = lineOf(order);
        // Carrying the order id, the line id and the code makes this an edit of the stored order.
        // The line id matters beyond this save, because the stock-out further down still refers to
        // the same line.
        Json audited = LedgerFixture::orderPayload(10004, order, custA, "2026-05-04",
                                                   {{water, depot, 6, 60, line}}, 5, 20, true,
                                                   "2026-05-06", code);
        QCOMPARE(save(audited).state, 1);
        QCOMPARE(Num(read(order), "o_auditing"), 1.0);
        QCOMPARE(f.call("Order_model/delodre", std::to_string(order)).state, 0);
        // The audit flag is held twice in the payload, beside the head and inside it, so both are
        // cleared. Even then a plain save is refused while the stored order is audited; only the
        // un-audit call opens it again.
        audited["IsAuditing"] = false;
        audited["MainData"]["o_auditing"] = 0;
        QCOMPARE(save(audited).state, 0);
        QCOMPARE(f.call("Order_model/UnAuditing", wire::DumpCompact(audited)).state, 1);
        QCOMPARE(Num(read(order), "o_auditing"), 0.0);
        const qint64 copy = saved(LedgerFixture::orderPayload(10004, 0, custA, "2026-05-05",
                                                              {{water, depot, 6, 60}}, 5, 0));
        QVERIFY(copy > 0 && copy != order);

        // A stock-out of 2 made from the order: delivered 2, and the order stays.
        const Reply morning = f.saveStock(LedgerFixture::stockPayload(
            10002, 0, "2026-05-01", supplier, {{water, depot, 50, 300}}));
        QVERIFY2(morning.state == 1, morning.mess.c_str());
        LedgerFixture::Line out{water, depot, 2, 20};
        // The line id and the kind tie this stock line to the order line, and the payload's head
        // names the order as well. That link is what lets the order count the delivery.
        out.orderLine = line;
        out.orderKind = 10004;
        const Reply stockOut = f.saveStock(
            LedgerFixture::stockPayload(10005, 0, "2026-05-07", custA, {out}, false, "", order, 0));
        QVERIFY2(stockOut.state == 1, stockOut.mess.c_str());
        const qint64 outId = stockOut.val.value("SR_ID", 0LL);
        const Json o = read(order);
        // 2 of the 6 ordered pieces have left, so the order counts as partly delivered.
        QCOMPARE(Num(o["SubData"][0], "oe_ESl"), 2.0);
        QCOMPARE(Text(o, "o_state"), std::string("部分出库"));
        // The order is no longer audited here, so this refusal cannot come from the audit lock as
        // the earlier one did: the stock-out made from the order now holds it.
        const Reply del = f.call("Order_model/delodre", std::to_string(order));
        QCOMPARE(del.state, 0);

        // The sales list: by customer, by each date kind, with an open end.
        const Reply all = list(listQuery(0, "2026-05-01", ""));
        QVERIFY2(all.state == 1, all.mess.c_str());
        QVERIFY(ids(all).count(order) && ids(all).count(copy));
        QCOMPARE(ids(list(listQuery(custB, "2026-05-01", ""))).size(), size_t(0));
        // Both ends of the range are included: the order dated 05-04 is found when start and end
        // are that same day, and missing when both are the day after.
        QVERIFY(ids(list(listQuery(custA, "2026-05-04", "2026-05-04"))).count(order));
        QVERIFY(!ids(list(listQuery(custA, "2026-05-05", "2026-05-05"))).count(order));
        // Ship date 05-06; delivered on 05-07 by the stock-out.
        QCOMPARE(ids(list(listQuery(0, "2026-05-06", "2026-05-06", "o_dh_date"))),
                 std::set<qint64>{order});
        // The copy was never delivered, so it has no delivery date and stays out even though the
        // range has no end.
        QCOMPARE(ids(list(listQuery(0, "2026-05-07", "", "o_acdh_date"))), std::set<qint64>{order});
        // The range holds on to a member of the temporary reply, which keeps the whole reply alive
        // for the loop. The checks inside run only when the order's row turns up; the query for
        // 05-04 above has already shown that it is listed.
        for (const Json& row : list(listQuery(0, "2026-05-04", "2026-05-04")).val)
            if (std::stoll(Text(row, "o_ID")) == order) {
                // The row names the stock-out as its id, a space and its code.
                QCOMPARE(Text(row, "o_tostrg_cd"),
                         std::to_string(outId) + " " + Text(stockOut.val, "SR_Code"));
                QCOMPARE(Text(row, "o_acdh_date"), std::string("2026-05-07"));
                // The flag is already 1 after a partial delivery of 2 out of 6.
                QCOMPARE(Num(row, "o_issend"), 1.0);
                QCOMPARE(Num(row, "o_amount"), 55.0);
            }
        // The purchase list does not show sales orders, and a date kind outside the set fails.
        QVERIFY(!ids(f.call("Order_model/GetOdreTtlDataE",
                            wire::DumpCompact(Json{{"CustID", 0},
                                                   {"sDate", "2026-05-01"},
                                                   {"eDate", ""},
                                                   {"DateType", "o_yd_date"},
                                                   {"tblType", "10001,10018"}})))
                     .count(order));
        QCOMPARE(list(listQuery(0, "2026-05-01", "", "doc_date; DROP TABLE ledger_doc")).state, 0);
        // The sales list takes only its own document kinds; asking it for purchase orders is
        // refused rather than answered with an empty list.
        Json wrongKinds = listQuery(0, "2026-05-01", "");
        wrongKinds["tblType"] = "10001";
        QCOMPARE(list(wrongKinds).state, 0);
    }

    // The commodity has a minimum price of 8 and each order takes 2 pieces, so an amount of 16 is
    // exactly 8.00 each and passes, while 15 is 7.50 and fails. A price of zero gets no exemption,
    // and return orders are not held to the minimum.
    void minimumPriceHolds_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("saves");
        QTest::newRow("at the minimum") << 10004 << 16.0 << true;
        QTest::newRow("below") << 10004 << 15.0 << false;
        QTest::newRow("zero price") << 10004 << 0.0 << false;
        QTest::newRow("return below") << 10019 << 15.0 << true;
    }
    void minimumPriceHolds() {
        QFETCH(int, kind);
        QFETCH(double, amount);
        QFETCH(bool, saves);
        // The slot runs once for each data row; the static keeps the id between runs, so the
        // commodity is stored only once.
        static qint64 cola = 0;
        if (!cola)
            cola = f.put(
                1002,
                {{"c_Name", "可乐"}, {"c_Units", "个"}, {"c_UnitsBase", "个"}, {"c_lowPrice", 8}});
        const Reply r = save(
            LedgerFixture::orderPayload(kind, 0, custA, "2026-05-08", {{cola, depot, 2, amount}}));
        QCOMPARE(r.state == 1, saves);
        // A refusal counts only with the price wording, so an order turned down for another reason
        // does not pass as a success.
        if (!saves)
            QVERIFY2(r.mess.find("单价低于限定最低销售单价") != std::string::npos, r.mess.c_str());
    }

    // Follows sales lines through buying: open, covered by one shared purchase order, split over
    // two, and finally covered by stock. The counts build on each other, so the steps cannot be
    // reordered.
    void salesOrdersGatheredIntoOnePurchase() {
        const qint64 juice = f.commodity("果汁");
        const qint64 a = saved(
            LedgerFixture::orderPayload(10004, 0, custA, "2026-06-01", {{juice, depot, 6, 60}}));
        const qint64 b = saved(
            LedgerFixture::orderPayload(10004, 0, custB, "2026-06-02", {{juice, depot, 4, 40}}));
        QVERIFY(a && b);
        // The purchase order refers to sales lines, not to whole orders, so the line ids are
        // fetched here.
        const qint64 la = lineOf(a), lb = lineOf(b);
        // Nothing bought yet: everything is still to buy.
        Json rows = sellToOder(juice, "2026-06-01", "2026-06-02");
        QCOMPARE(int(rows.size()), 2);
        QCOMPARE(Num(rows[0], "s_SumSYCGSL"), 6.0);
        QCOMPARE(Num(rows[1], "s_SumSYCGSL"), 4.0);
        // One purchase order of 10 for both lines.
        const Reply po = save(LedgerFixture::orderPayload(
            10001, 0, supplier, "2026-06-03",
            {{juice, depot, 10, 50, 0, std::to_string(la) + "," + std::to_string(lb)}}));
        QVERIFY2(po.state == 1, po.mess.c_str());
        const std::string poCode = Text(po.val, "o_code");
        // The link is a comma-joined list of line ids and has to come back exactly as sent.
        QCOMPARE(Text(po.val["SubData"][0], "oe_ToID"),
                 std::to_string(la) + "," + std::to_string(lb));
        rows = sellToOder(juice, "2026-06-01", "2026-06-02");
        QCOMPARE(int(rows.size()), 2);
        QCOMPARE(rows[0].value("oe_ID", 0LL), la);
        // SumSl is what the customer ordered and s_SumSL is what was bought for that line. The
        // purchase of 10 is shared out over its two lines by their need, 6 and 4.
        QCOMPARE(Num(rows[0], "SumSl"), 6.0);
        QCOMPARE(Num(rows[0], "s_SumSL"), 6.0);
        QCOMPARE(Num(rows[1], "s_SumSL"), 4.0);
        for (const Json& row : rows) {
            QCOMPARE(Text(row, "s_Code"), poCode);
            QCOMPARE(Text(row, "TMID"), Text(po.val, "o_ID"));
            // Nothing is left to buy: 6 - 6 and 4 - 4.
            QCOMPARE(Num(row, "s_SumSYCGSL"), 0.0);
        }
        // An unticked end date means the start day only.
        QCOMPARE(int(sellToOder(juice, "2026-06-02", "2026-06-02").size()), 1);

        // A line split over two purchase orders comes as two adjacent rows.
        const qint64 c = saved(
            LedgerFixture::orderPayload(10004, 0, custA, "2026-06-05", {{juice, depot, 5, 50}}));
        const qint64 lc = lineOf(c);
        QVERIFY(saved(LedgerFixture::orderPayload(10001, 0, supplier, "2026-06-06",
                                                  {{juice, depot, 2, 10, 0, std::to_string(lc)}})));
        QVERIFY(saved(LedgerFixture::orderPayload(10001, 0, supplier, "2026-06-07",
                                                  {{juice, depot, 3, 15, 0, std::to_string(lc)}})));
        rows = sellToOder(juice, "2026-06-05", "2026-06-05");
        QCOMPARE(int(rows.size()), 2);
        QCOMPARE(rows[0].value("oe_ID", 0LL), lc);
        QCOMPARE(rows[1].value("oe_ID", 0LL), lc);
        // The sum is compared because which of the two purchases comes first is left open here;
        // the differing codes below show that the rows are not one purchase listed twice.
        QCOMPARE(Num(rows[0], "s_SumSL") + Num(rows[1], "s_SumSL"), 5.0);
        QVERIFY(Text(rows[0], "s_Code") != Text(rows[1], "s_Code"));

        // With enough stock the lines drop out when asked; delivered lines are not open.
        QVERIFY(f.saveStock(LedgerFixture::stockPayload(10002, 0, "2026-06-08", supplier,
                                                        {{juice, depot, 100, 500}}))
                    .state == 1);
        // The 100 pieces in stock cover the 6 + 4 + 5 ordered, so no line is left when covered
        // ones are dropped.
        QCOMPARE(int(sellToOder(juice, "2026-06-01", "2026-06-05", 1).size()), 0);
        // Three sales lines make four rows, since the line of 5 appears once for each of its two
        // purchases.
        QCOMPARE(int(sellToOder(juice, "2026-06-01", "2026-06-05", 0).size()), 4);
    }

    // The suggestion is minimum + sold - stock - bought, and never below zero. The first row gives
    // 5 + 8 - 3 - 2 = 8, the second 2 + 0 - 10 - 0 = -8 and so 0, the third 0 + 3 - 0 - 0 = 3.
    void replenishment_data() {
        QTest::addColumn<double>("minimum");
        QTest::addColumn<double>("stock");
        QTest::addColumn<double>("sold");
        QTest::addColumn<double>("bought");
        QTest::addColumn<double>("suggested");
        QTest::newRow("short") << 5.0 << 3.0 << 8.0 << 2.0 << 8.0;
        QTest::newRow("covered") << 2.0 << 10.0 << 0.0 << 0.0 << 0.0;
        QTest::newRow("nothing in stock") << 0.0 << 0.0 << 3.0 << 0.0 << 3.0;
    }
    void replenishment() {
        QFETCH(double, minimum);
        QFETCH(double, stock);
        QFETCH(double, sold);
        QFETCH(double, bought);
        QFETCH(double, suggested);
        // The row's tag goes into the name, so each data row has a commodity without documents
        // from the rows before it.
        const qint64 c = f.commodity(std::string("补货商品") + QTest::currentDataTag());
        {
            // The minimum is written straight to the store. Quantities are whole numbers in
            // ten-thousandths there, so 5 becomes 50000. The braces close this connection before
            // the service writes its next documents.
            store::Db db(f.dbPath);
            if (minimum > 0)
                QVERIFY(store::SaveMinQty(db, f.account,
                                          {{c, depot2, static_cast<long long>(minimum * 10000)}},
                                          nullptr)
                            .empty());
        }
        // A zero in the table means that no such document exists, which also covers a commodity
        // that was never stocked, sold or bought.
        if (stock > 0)
            QVERIFY(f.saveStock(LedgerFixture::stockPayload(10002, 0, "2026-07-01", supplier,
                                                            {{c, depot2, stock, stock * 3}}))
                        .state == 1);
        if (sold > 0)
            QVERIFY(saved(LedgerFixture::orderPayload(10004, 0, custA, "2026-07-02",
                                                      {{c, depot2, sold, sold * 5}})));
        if (bought > 0)
            QVERIFY(saved(LedgerFixture::orderPayload(10001, 0, supplier, "2026-07-02",
                                                      {{c, depot2, bought, bought * 3}})));
        // Orders of another warehouse do not count.
        QVERIFY(
            saved(LedgerFixture::orderPayload(10004, 0, custA, "2026-07-02", {{c, depot, 7, 35}})));
        // With is0 set to 1, rows with nothing to order are left out; with 0 they are listed too,
        // which is how the covered case can be inspected.
        auto query = [&](int is0) {
            const Json q = {
                {"CmmdtID", c}, {"CmTyp", ""}, {"CmTag", ""}, {"DepotID", depot2}, {"IS0", is0}};
            return f.call("Order_model/AutoOdres", wire::DumpCompact(q));
        };
        const Reply all = query(0);
        QVERIFY2(all.state == 1, all.mess.c_str());
        // One row, although the commodity has orders in both warehouses. Had the order of 7 for
        // the other one been counted, the first case would suggest 15 instead of 8.
        QCOMPARE(int(all.val.size()), 1);
        const Json& row = all.val[0];
        QCOMPARE(Num(row, "SumMinOty"), minimum);
        QCOMPARE(Num(row, "SumQty"), stock);
        QCOMPARE(Num(row, "SumSellQty"), sold);
        QCOMPARE(Num(row, "SumOderQty"), bought);
        QCOMPARE(Num(row, "OderQty"), suggested);
        // The covered case suggests 0 and so disappears; the other two keep their row.
        QCOMPARE(int(query(1).val.size()), suggested > 0 ? 1 : 0);
    }

    void replenishmentFilters() {
        // The tags are stored as one comma-separated text, and the check below finds the commodity
        // by just one of them.
        const qint64 tea = f.put(1002, {{"c_Name", "绿茶"},
                                        {"c_Units", "个"},
                                        {"c_UnitsBase", "个"},
                                        {"c_Type", "饮料"},
                                        {"c_Tag", "夏季,热销"}});
        // The lists below ask only for rows with something to order, so without this open order of
        // 2 the tea would be missing whatever the filter.
        QVERIFY(saved(
            LedgerFixture::orderPayload(10004, 0, custA, "2026-07-03", {{tea, depot2, 2, 10}})));
        // Gives the names listed for a type and a tag. Types are sent as quoted names, a tag as
        // plain text, and an empty string leaves that filter off.
        auto names = [&](const std::string& type, const std::string& tag) {
            const Json q = {
                {"CmmdtID", 0}, {"CmTyp", type}, {"CmTag", tag}, {"DepotID", depot2}, {"IS0", 1}};
            std::set<std::string> out;
            for (const Json& r : f.call("Order_model/AutoOdres", wire::DumpCompact(q)).val)
                out.insert(Text(r, "c_Pm"));
            return out;
        };
        QVERIFY(names("\"饮料\"", "").count("绿茶"));
        QVERIFY(!names("\"零食\"", "").count("绿茶"));
        // A quoted list is only ever a list of names.
        QVERIFY(!names("\"饮料') OR ('1'='1\"", "").count("绿茶"));
        QVERIFY(names("", "热销").count("绿茶"));
        QVERIFY(!names("", "冬季").count("绿茶"));
        // A suggestion is worked out for one warehouse, so a query without one is refused instead
        // of adding all of them together.
        const Json noDepot = {{"CmmdtID", 0}, {"DepotID", 0}, {"IS0", 0}};
        QCOMPARE(f.call("Order_model/AutoOdres", wire::DumpCompact(noDepot)).state, 0);
    }

    // The two orders differ only in their warehouse, so whatever the clerk does not see is held
    // back by the binding and not by date, customer or commodity.
    void clerkBoundToOneWarehouse() {
        const qint64 salt = f.commodity("食盐");
        const qint64 here = saved(
            LedgerFixture::orderPayload(10004, 0, custA, "2026-09-01", {{salt, depot2, 2, 10}}));
        const qint64 there = saved(
            LedgerFixture::orderPayload(10004, 0, custA, "2026-09-01", {{salt, depot, 2, 10}}));
        QVERIFY(here && there);
        // A clerk who may browse sales orders, bound to the back warehouse.
        Json rights = Json::array();
        for (int code : {10004, 10001})
            rights.push_back({{"ReCode", code}, {"J1", true}});
        // The account is bound through its warehouse member, given as text. The rights cover sales
        // and purchase orders, so a missing row cannot be blamed on a missing right.
        const StaffUser clerk =
            MakeStaffUser(f, "后仓店员", rights, 0, 0, {{"US_Depot", std::to_string(depot2)}});
        QVERIFY(clerk.id > 0);
        const std::string& part = clerk.part;
        // Sends the request with the clerk's own identity; f.call would use the main account's and
        // see both orders.
        auto as = [&](const char* op, const Json& q) {
            return LedgerFixture::parse(f.service.call(op, wire::DumpCompact(q), part));
        };
        const Reply l = as("Order_model/GetSellTtlDataE", listQuery(0, "2026-09-01", ""));
        QVERIFY2(l.state == 1, l.mess.c_str());
        // The query names no warehouse, yet only the order for the clerk's own comes back. The
        // date matters too: earlier slots stored orders for the same warehouse in July.
        QCOMPARE(ids(l), std::set<qint64>{here});
        const Reply s = as("Order_model/sellToOder", Json{{"CmmdtID", std::to_string(salt)},
                                                          {"IsEnd", 0},
                                                          {"SDate", "2026-09-01"},
                                                          {"EDate", "2026-09-01"},
                                                          {"o_code", ""},
                                                          {"DepotID", ""}});
        QVERIFY2(s.state == 1, s.mess.c_str());
        QCOMPARE(int(s.val.size()), 1);
        QCOMPARE(Text(s.val[0], "o_ID"), std::to_string(here));
        const Reply a =
            as("Order_model/AutoOdres", Json{{"CmmdtID", 0}, {"DepotID", depot}, {"IS0", 0}});
        // Lists are narrowed silently, but naming another warehouse outright is refused.
        QCOMPARE(a.state, 0);
    }

    // Two threads deliver against the same order line at once. Each stock-out adds to the
    // delivered quantity, so an addition lost between them would show in the final sum.
    void twoTillsDeliverOneOrderLine() {
        const qint64 bread = f.commodity("面包");
        QVERIFY(f.saveStock(LedgerFixture::stockPayload(10002, 0, "2026-08-01", supplier,
                                                        {{bread, depot, 500, 1000}}))
                    .state == 1);
        // The 200 ordered are more than the 100 the tills deliver together, and the 500 in stock
        // are more still, so no save can fail for lack of goods and the order stays partly
        // delivered.
        const qint64 order = saved(LedgerFixture::orderPayload(10004, 0, custA, "2026-08-02",
                                                               {{bread, depot, 200, 1000}}));
        const qint64 line = lineOf(order);
        const int rounds = 20;
        std::vector<Posted> a, b;
        const Till one(f.service.baseUrl(), f.part), two(f.service.baseUrl(), f.part);
        // Runs in a worker thread, so it only collects results; the checks are made afterwards in
        // the test's own thread. Each thread fills a vector of its own and needs no lock.
        auto run = [&](const Till& till, std::vector<Posted>& out, double qty) {
            // A network manager may be used only in the thread it lives in, so each run creates
            // its own.
            QNetworkAccessManager nam;
            LedgerFixture::Line l{bread, depot, qty, qty * 5};
            l.orderLine = line;
            l.orderKind = 10004;
            for (int i = 0; i < rounds; ++i)
                out.push_back(
                    till.save(nam, LedgerFixture::stockPayload(10005, 0, "2026-08-03", custA, {l},
                                                               false, "", order)));
        };
        // The caller owns a thread made by QThread::create, hence the unique_ptr.
        std::unique_ptr<QThread> ta(QThread::create([&] { run(one, a, 2); }));
        std::unique_ptr<QThread> tb(QThread::create([&] { run(two, b, 3); }));
        ta->start();
        tb->start();
        // Waits up to a minute for each thread. Only after both have finished may a and b be read
        // here.
        QVERIFY(ta->wait(60000));
        QVERIFY(tb->wait(60000));
        for (const auto* till : {&a, &b})
            for (const Posted& p : *till)
                QVERIFY2(p.ok, p.mess.c_str());
        const Json o = read(order);
        // 20 rounds of 2 and 20 rounds of 3 make 40 + 60 = 100.
        QCOMPARE(Num(o["SubData"][0], "oe_ESl"), double(rounds * 2 + rounds * 3));
        QCOMPARE(Text(o, "o_state"), std::string("部分出库"));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed. The moc file is included below
// because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestOrders)
#include "tst_orders.moc"
