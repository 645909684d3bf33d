// The stock reports over a shop's day booked through the service: balances at two dates,
// movements with their running balance, the summary, batch and serial histories and what is
// held, a back-dated receipt, warehouse scope and hostile filter values.
#include "../ledger/LedgerFixture.h"
#include "auth/Passwords.h"
#include "store/Accounts.h"
#include "store/UserStore.h"

#include <QDate>

using Rows = QStringList;

// Drives one running service through LedgerFixture and compares each report's rows with figures
// worked out by hand. The slots share that service and its ledger, and Qt Test runs them in
// declaration order, so the order matters: initTestCase books the day, balanceAndBackDatedReceipt
// adds a receipt, and later slots expect totals that include it. Queries go through report(), and
// RowsMismatch yields an empty text when the rows agree. Slots that need other stock use a
// commodity of their own, and the one that writes straight into the store removes its rows again.
class TestStockReports : public QObject {
    Q_OBJECT
    // Recent movements settled every few, so that a commodity is read across both indexes.
    LedgerFixture f{{"--set", "ledger_recent_moves=3"}};
    // Ids handed out by the service during initTestCase. Data functions may use them too, because
    // Qt Test calls those only after initTestCase has run.
    qint64 main = 0, side = 0, apple = 0, phone = 0, milk = 0, pear = 0, supplier = 0, customer = 0;
    qint64 backDated = 0;

    // Books one stock document and returns its SR_ID, or 0 when the save is refused, so callers
    // can wrap the call in QVERIFY. The refusal text goes to the log, since the bare 0 would not
    // tell why. The fourth value of a line is the amount for the whole line, not a unit price: 10
    // apples with 50 come in at 5.00 each.
    qint64 book(int kind, const std::string& state, const std::string& date,
                const std::vector<LedgerFixture::Line>& lines, qint64 partner) {
        Json p = LedgerFixture::stockPayload(kind, 0, date, partner, lines);
        // The reports are expected to show this same text as 单据类型, so it has to match the kind of
        // document being booked.
        p["MainData"]["SR_State"] = state;
        const Reply r = f.saveStock(p);
        if (r.state != 1)
            qWarning("save refused: %s", r.mess.c_str());
        return r.state == 1 && r.val.is_object() ? r.val.value("SR_ID", 0LL) : 0;
    }

    // Sends the query as compact JSON text. Which report is built depends on QryType inside the
    // query, not on the route.
    Reply report(Json query) {
        return f.call("Storage_model/getstoragereportE", wire::DumpCompact(query));
    }
    // Builds the query shape shared by the period reports. Commodity 0 becomes an empty text,
    // which leaves the commodity unfiltered. CmmType is a list of quoted names, so the unfiltered
    // form is a pair of quote characters rather than an empty text.
    static Json movementQuery(const std::string& kind, const std::string& from,
                              const std::string& to, qint64 commodity = 0,
                              const std::string& code = {}) {
        Json q = {{"CmmdtID", commodity ? std::to_string(commodity) : ""},
                  {"sDate", from},
                  {"eDate", to},
                  {"CmmType", "\"\""},
                  {"CmmTag", ""},
                  {"DepotID", ""}};
        // Only the batch and serial histories carry a code to search for; for other kinds the code
        // argument is dropped.
        if (kind == "ShelDetailed" || kind == "IMEIDetailed")
            q["IMEIPc"] = code;
        q["QryType"] = kind;
        return q;
    }
    // The balance report takes a single date and its own key names: CmmID as a number and Deptcd,
    // where the period reports use CmmdtID as text and DepotID.
    static Json balanceQuery(const std::string& date, qint64 commodity = 0,
                             const std::string& depot = {}) {
        return {{"CmmID", commodity}, {"CmmType", "\"\""}, {"sDate", date},
                {"CmmTag", ""},       {"Deptcd", depot},   {"QryType", "DepotBalance"}};
    }

private slots:
    // Starts the service, then creates warehouses and partners, then commodities, then documents,
    // since each step needs the ids from the one before. Each booking is checked, because one
    // refused document would shift the figures in nearly every later slot.
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        main = f.depot("主仓");
        side = f.depot("分仓");
        supplier = f.partner("果园供应商");
        customer = f.partner("街口客户");
        // The only commodity given tags, two in one comma-separated text, so the tag filter can be
        // tested on a single word of them.
        apple = f.put(1002, {{"c_Name", "苹果"},
                             {"c_Code", "A001"},
                             {"c_Type", "水果"},
                             {"c_Tag", "热销,新品"},
                             {"c_spec", "一级"},
                             {"c_UnitsBase", "斤"},
                             {"c_Units", "斤"}});
        // The pear is stocked only in the side warehouse, which makes it the one row expected from
        // warehouse filters and from the limited clerk.
        pear = f.put(
            1002,
            {{"c_Name", "梨"}, {"c_Code", "A002"}, {"c_Type", "水果"}, {"c_UnitsBase", "斤"}});
        // Tracked by serial number and carrying a property value; the reports are expected to
        // return that value as 属性 together with c_isPrp.
        phone = f.put(1002, {{"c_Name", "手机"},
                             {"c_Code", "P001"},
                             {"c_Type", "数码"},
                             {"c_isIMEI", 1},
                             {"c_isPrp", 1},
                             {"c_PrVal", "黑色"},
                             {"c_UnitsBase", "台"}});
        // Tracked by batch with a shelf life of 30 days: produced on 1 May, the batch is good
        // until 31 May.
        milk = f.put(1002, {{"c_Name", "牛奶"},
                            {"c_Code", "M001"},
                            {"c_Type", "乳品"},
                            {"c_isShel", 1},
                            {"c_Shel", 30},
                            {"c_UnitsBase", "箱"}});

        // The shop's day: receive 10 at 5.00 and 10 at 7.00, sell 15, take 2 back.
        QVERIFY(book(10002, "进货入库", "2026-05-10", {{apple, main, 10, 50}}, supplier));
        // A second price on purpose: the average becomes (50 + 70) / 20 = 6, while
        // first-in-first-out would cost the later sale of 15 at 85 instead of 90.
        QVERIFY(book(10002, "进货入库", "2026-05-10", {{apple, main, 10, 70}}, supplier));
        QVERIFY(book(10002, "进货入库", "2026-05-10", {{pear, side, 4, 12}}, supplier));
        // The line amount is 0, yet the reports must show what the goods cost. Outgoing figures
        // therefore come from the average and not from the selling price.
        QVERIFY(book(10005, "销售出库", "2026-05-12", {{apple, main, 15, 0}}, customer));
        QVERIFY(book(10006, "销售退货", "2026-05-13", {{apple, main, 2, 0}}, customer));
        // Serials and a shelf-life batch.
        QVERIFY(book(10002, "进货入库", "2026-05-10", {{phone, main, 2, 2000, "SN001,SN002"}},
                     supplier));
        // Sells one of the two serials, so the history has three rows while only SN002 is still
        // held.
        QVERIFY(book(10005, "销售出库", "2026-05-12", {{phone, main, 1, 0, "SN001"}}, customer));
        QVERIFY(book(10002, "进货入库", "2026-05-10",
                     {{milk, main, 10, 100, "B20260501", "2026-05-01"}}, supplier));
        // Names the same batch and production date as the receipt, so the 4 boxes come off that
        // batch and leave 6.
        QVERIFY(book(10005, "销售出库", "2026-05-12",
                     {{milk, main, 4, 0, "B20260501", "2026-05-01"}}, customer));
    }

    // Balances of the apple before and after a receipt booked later for an earlier day.
    void balanceAndBackDatedReceipt() {
        // At the average of 6 the sale takes 90 from 120 and leaves 5 for 30; the return of 2
        // brings back 12, giving 7 for 42.
        Reply r = report(balanceQuery("2026-05-13", apple));
        QCOMPARE(r.state, 1);
        QString m =
            RowsMismatch(r.val, {"商品名称=苹果;仓库=主仓;单位=斤;数量=7;单位成本=6;成本=42"});
        QVERIFY2(m.isEmpty(), qPrintable(m));

        // Dated between the receipts and the sale but booked after them, so the sale and the
        // return must be costed again. Every later slot that reads the apple counts on this
        // receipt.
        backDated = book(10002, "进货入库", "2026-05-11", {{apple, main, 10, 80}}, supplier);
        QVERIFY(backDated);
        struct Case {
            const char* date;
            const char* row;
        };
        // The new average is 200 / 30 = 6.6667. The sale takes 100, and the return brings back
        // 2/15 of that, rounded to 13.33. That leaves 113.33 for 17, or 6.6665 each: the small
        // drop from 6.6667 is the rounding of the return and is expected.
        const Case cases[] = {
            {"2026-05-09", nullptr},
            {"2026-05-10", "数量=20;单位成本=6;成本=120"},
            {"2026-05-11", "数量=30;单位成本=6.6667;成本=200"},
            // The sale now costs 100.00 and the return comes back at 13.33.
            {"2026-05-13", "数量=17;单位成本=6.6665;成本=113.33"},
        };
        for (const Case& c : cases) {
            r = report(balanceQuery(c.date, apple));
            // A case without a row expects an empty report, as on the day before the first
            // receipt. A row names only the fields it cares about.
            m = RowsMismatch(r.val, c.row ? Rows{c.row} : Rows{});
            QVERIFY2(m.isEmpty(), qPrintable(QString(c.date) + ": " + m));
        }
    }

    // Each query is written as raw JSON text, so the nested quoting of CmmType is tested as it
    // travels. QryType is left out here and added by the test function.
    void balanceOfAllCommoditiesAndFilters_data() {
        QTest::addColumn<QString>("query"); // JSON text
        QTest::addColumn<QStringList>("rows");
        const Rows all = {"商品编号=A001;数量=17", "商品编号=A002;仓库=分仓;数量=4;成本=12",
                          "商品编号=M001;数量=6;成本=60",
                          "商品编号=P001;数量=1;成本=1000;c_isPrp=1;属性=黑色"};
        QTest::newRow("all") << "{\"CmmID\":0,\"CmmType\":\"\\\"\\\"\",\"sDate\":\"2026-05-13\","
                                "\"CmmTag\":\"\",\"Deptcd\":\"\"}"
                             << Rows{"商品编号=M001", "商品编号=P001", "商品编号=A001",
                                     "商品编号=A002"};
        // Two quoted names separated by a comma select either category, which leaves out only the
        // phone.
        QTest::newRow("category list")
            << "{\"CmmID\":0,\"CmmType\":\"\\\"水果\\\",\\\"乳品\\\"\",\"sDate\":\"2026-05-13\","
               "\"CmmTag\":\"\",\"Deptcd\":\"\"}"
            << Rows{"商品编号=M001", "商品编号=A001", "商品编号=A002"};
        // The apple's tags are two words in one text, and the second word alone has to find it.
        QTest::newRow("tag word") << "{\"CmmID\":0,\"CmmType\":\"\\\"\\\"\",\"sDate\":\"2026-05-"
                                     "13\",\"CmmTag\":\"新品\",\"Deptcd\":\"\"}"
                                  << Rows{"商品编号=A001"};
        // The id is known only at run time, so it is filled into the text here.
        QTest::newRow("warehouse") << QString("{\"CmmID\":0,\"CmmType\":\"\\\"\\\"\",\"sDate\":"
                                              "\"2026-05-13\",\"CmmTag\":\"\",\"Deptcd\":\"%1\"}")
                                          .arg(side)
                                   << Rows{"商品编号=A002;仓库=分仓;数量=4;成本=12"};
        // The value has to be compared as a name. No category is called that, so the answer is no
        // rows; read as a condition, it would have matched every row.
        QTest::newRow("quote in category")
            << "{\"CmmID\":0,\"CmmType\":\"\\\"水果' OR "
               "'1'='1\\\"\",\"sDate\":\"2026-05-13\",\"CmmTag\":\"\",\"Deptcd\":\"\"}"
            << Rows{};
        QTest::newRow("sql in tag") << "{\"CmmID\":0,\"CmmType\":\"\\\"\\\"\",\"sDate\":\"2026-05-"
                                       "13\",\"CmmTag\":\"%' OR 1=1 --\",\"Deptcd\":\"\"}"
                                    << Rows{};
        // As a LIKE pattern a lone percent sign would match the tagged apple. No tag contains that
        // character, so nothing may be found.
        QTest::newRow("wildcard tag") << "{\"CmmID\":0,\"CmmType\":\"\\\"\\\"\",\"sDate\":\"2026-"
                                         "05-13\",\"CmmTag\":\"%\",\"Deptcd\":\"\"}"
                                      << Rows{};
        // Text that is not a warehouse id must give no rows. Ignoring the filter instead would
        // show all warehouses.
        QTest::newRow("sql in warehouse")
            << "{\"CmmID\":0,\"CmmType\":\"\\\"\\\"\",\"sDate\":\"2026-05-13\",\"CmmTag\":\"\","
               "\"Deptcd\":\"1 OR 1=1\"}"
            << Rows{};
        Q_UNUSED(all);
    }
    void balanceOfAllCommoditiesAndFilters() {
        QFETCH(QString, query);
        QFETCH(QStringList, rows);
        // The text is parsed first so that the kind can be added in one place for all cases.
        Json q = wire::ParseLenient(query.toStdString()).value;
        q["QryType"] = "DepotBalance";
        const Reply r = report(q);
        QCOMPARE(r.state, 1);
        const QString m = RowsMismatch(r.val, rows);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    // The running balance from the balance before the first day, returns negative.
    void movementsWithRunningBalance() {
        // The balance runs 10 for 50, 20 for 120, 30 for 200, 15 for 100 and 17 for 113.33. The
        // back-dated receipt has to appear third, by its date, although it was booked after the
        // sale and the return.
        Reply r = report(movementQuery("ReceiveAndDispatch", "2026-05-10", "2026-05-13", apple));
        QCOMPARE(r.state, 1);
        QString m = RowsMismatch(
            r.val, {"日期=2026-05-10;单据类型=进货入库;往来单位=果园供应商;入库数量=10;入库单价=5;"
                    "入库金额=50;结存数量=10;结存单价=5;结存金额=50",
                    "日期=2026-05-10;入库数量=10;入库单价=7;入库金额=70;结存数量=20;结存单价=6;"
                    "结存金额=120",
                    "日期=2026-05-11;入库数量=10;入库单价=8;入库金额=80;结存数量=30;结存单价=6."
                    "6667;结存金额=200",
                    "日期=2026-05-12;单据类型=销售出库;往来单位=街口客户;出库数量=15;出库单价=6."
                    "6667;出库金额=100;结存数量=15;结存金额=100",
                    "日期=2026-05-13;单据类型=销售退货;出库数量=-2;出库单价=6.665;出库金额=-13.33;"
                    "结存数量=17;结存单价=6.6665;结存金额=113.33;IsReturn=1"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // Each movement has to lead back to its document, so the id and the number must be filled.
        QVERIFY(r.val[0]["SR_ID"].get<qint64>() > 0);
        QVERIFY(r.val[0]["单据编号"].get<std::string>().size() > 0);

        // Starting on the 12th, the three receipts fall before the period and are folded into one
        // opening row of 30 for 200. Its incoming quantity stays blank because it is not a
        // movement. The query above had no such row, as nothing precedes the 10th.
        r = report(movementQuery("ReceiveAndDispatch", "2026-05-12", "2026-05-13", apple));
        m = RowsMismatch(r.val, {"单据类型=期初结存;入库数量=;结存数量=30;结存金额=200",
                                 "出库数量=15;结存数量=15", "出库数量=-2;结存数量=17"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // An unticked end date sends the start date: the one day.
        r = report(movementQuery("ReceiveAndDispatch", "2026-05-12", "2026-05-12", apple));
        m = RowsMismatch(r.val, {"单据类型=期初结存;结存数量=30", "出库数量=15;结存数量=15"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void summary_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("rows");
        // A return reduces the outgoing side instead of adding to the incoming one: 15 - 2 = 13
        // and 100 - 13.33 = 86.67, or 6.6669 each. Closing is 200 - 86.67 = 113.33. Zero figures
        // are expected as blanks.
        QTest::newRow("whole period")
            << "2026-05-10"
            << "2026-05-13"
            << Rows{"期初数量=;入库数量=30;入库单价=6.6667;入库金额=200;出库数量=13;出库单价=6."
                    "6669;出库金额=86.67;结存数量=17;结存单价=6.6665;结存金额=113.33;成本调整="};
        // The first two receipts move into the opening, and the closing must come out the same:
        // 120 + 80 - 86.67 = 113.33.
        QTest::newRow("opening from earlier days")
            << "2026-05-11"
            << "2026-05-13"
            << Rows{"期初数量=20;期初单价=6;期初金额=120;入库数量=10;入库单价=8;入库金额=80;"
                    "出库数量=13;出库金额=86.67;结存数量=17;结存金额=113.33"};
        // No movement falls in this period, but the stock carried into it still earns the
        // commodity a row.
        QTest::newRow("only the opening")
            << "2026-05-14"
            << "2026-05-20"
            << Rows{"期初数量=17;期初金额=113.33;入库数量=;出库数量=;结存数量=17;结存金额=113.33"};
        // With neither opening stock nor movements there is no row at all, not a row of blanks.
        QTest::newRow("before anything") << "2026-05-01"
                                         << "2026-05-09" << Rows{};
    }
    void summary() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, rows);
        const Reply r = report(
            movementQuery("ReceiveAndDispatchSum", from.toStdString(), to.toStdString(), apple));
        QCOMPARE(r.state, 1);
        const QString m = RowsMismatch(r.val, rows);
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // The first row may be read only when one is expected; FID has to carry the commodity's
        // id.
        if (!rows.isEmpty())
            QCOMPARE(r.val[0]["FID"].get<qint64>(), apple);
    }

    // Two receipts whose costs each fit but whose sum does not: the report is refused rather
    // than built from a wrapped sum (which dropped the commodity from it). The moves are written
    // straight into the store, since no save takes that much.
    void sumsBeyondTheRangeRefuseTheReport() {
        // A separate commodity keeps the huge costs away from the figures of the other slots.
        const qint64 huge = f.commodity("巨额");
        {
            store::Db db(f.dbPath);
            for (int i = 1; i <= 2; ++i) {
                // Ids start above 9000000000 so that the deletion below can pick out exactly these
                // rows. The same number also serves as line id.
                const std::int64_t doc = 9000000000LL + i;
                // The document goes in before its move, and the deletion below runs the other way
                // round, so no move stands without its document.
                store::Stmt d(db, "INSERT INTO ledger_doc (account_id, doc_id, family, recode, "
                                  "series, code, doc_date, head) VALUES (?, ?, 'stock', 10002, "
                                  "10002, ?, '2026-07-02', '{}')");
                d.bind(1, static_cast<std::int64_t>(f.account))
                    .bind(2, doc)
                    .bind(3, "HUGE" + std::to_string(i))
                    .run();
                // Each cost of 5e18 fits a signed 64-bit integer, whose limit is about 9.22e18.
                // The sum of 1e19 does not, and would wrap to a negative number.
                store::Stmt m(db, "INSERT INTO ledger_move (account_id, line_id, doc_id, "
                                  "commodity_id, depot_id, move_date, qty, cost, at_average, "
                                  "own_cost) VALUES (?, ?, ?, ?, ?, '2026-07-02', 10000, "
                                  "5000000000000000000, 0, 0)");
                m.bind(1, static_cast<std::int64_t>(f.account))
                    .bind(2, doc)
                    .bind(3, doc)
                    .bind(4, static_cast<std::int64_t>(huge))
                    .bind(5, static_cast<std::int64_t>(main))
                    .run();
            }
        }
        // The reply is only kept here and is checked after the deletion. A failing QVERIFY2
        // returns from the slot at once and would leave the huge rows behind for the slots that
        // follow.
        const Reply r =
            report(movementQuery("ReceiveAndDispatchSum", "2026-07-01", "2026-07-31", huge));
        // The other reports here read every commodity: the fixture goes again.
        {
            store::Db db(f.dbPath);
            for (const char* table : {"ledger_move", "ledger_doc"}) {
                store::Stmt del(db, std::string("DELETE FROM ") + table +
                                        " WHERE account_id = ? AND doc_id > 9000000000");
                del.bind(1, static_cast<std::int64_t>(f.account)).run();
            }
        }
        QVERIFY2(r.state != 1, r.val.dump().c_str());
    }

    void batchesAndSerials() {
        // The report counts the remaining days from today, so the expected figure has to be worked
        // out at run time. It turns negative once the batch has expired, and on the last day
        // itself the zero is expected as a blank.
        const int left = QDate::currentDate().daysTo(QDate(2026, 5, 31));
        Reply r = report(movementQuery("ShelDetailed", "2026-05-01", "2026-05-31"));
        QCOMPARE(r.state, 1);
        QString m = RowsMismatch(
            r.val,
            {QString("商品名称=牛奶;单据类型=进货入库;单据日期=2026-05-10;数量=10;批次=B20260501;"
                     "生产日期=2026-05-01;保质期=30;有效期至=2026-05-31;剩余天数=%1")
                 .arg(left ? QString::number(left) : QString()),
             "单据类型=销售出库;往来单位=街口客户;数量=-4;批次=B20260501"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // A batch code that does not exist gives an empty list, which shows that the code really
        // filters.
        r = report(movementQuery("ShelDetailed", "2026-05-01", "2026-05-31", 0, "XYZ"));
        QCOMPARE(r.val.size(), size_t(0));

        // The sum of batches takes one date and answers what was held then: 10 - 4 = 6 on the
        // 13th, and all 10 on the 10th, before the sale.
        r = report({{"CmmdtID", ""},
                    {"sDate", "2026-05-13"},
                    {"CmmType", "\"\""},
                    {"CmmTag", ""},
                    {"DepotID", ""},
                    {"QryType", "ShelDetailedSum"}});
        m = RowsMismatch(r.val,
                         {"商品名称=牛奶;仓库=主仓;数量=6;批次=B20260501;有效期至=2026-05-31"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        r = report({{"CmmdtID", ""},
                    {"sDate", "2026-05-10"},
                    {"CmmType", "\"\""},
                    {"CmmTag", ""},
                    {"DepotID", ""},
                    {"QryType", "ShelDetailedSum"}});
        m = RowsMismatch(r.val, {"数量=10"});
        QVERIFY2(m.isEmpty(), qPrintable(m));

        // Serial histories have one row per serial: the single receipt line of 2 phones becomes
        // two rows of 1, and the sale adds a row of -1.
        r = report(movementQuery("IMEIDetailed", "2026-05-01", "2026-05-31"));
        m = RowsMismatch(r.val, {"商品名称=手机;单据类型=进货入库;数量=1;序列号=SN001;单位=台",
                                 "数量=1;序列号=SN002", "单据类型=销售出库;数量=-1;序列号=SN001"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        r = report(movementQuery("IMEIDetailed", "2026-05-01", "2026-05-31", 0, "SN002"));
        m = RowsMismatch(r.val, {"序列号=SN002"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // Both receipts lie before this period, so only the sale of the 12th is left. Unlike the
        // running balance, no opening row is expected.
        r = report(movementQuery("IMEIDetailed", "2026-05-11", "2026-05-12", phone));
        m = RowsMismatch(r.val, {"数量=-1;序列号=SN001"});
        QVERIFY2(m.isEmpty(), qPrintable(m));

        // Sent without a date, this kind lists the serials held now. SN001 has been sold, so SN002
        // alone remains.
        r = report({{"CmmdtID", ""},
                    {"CmmType", "\"\""},
                    {"CmmTag", ""},
                    {"DepotID", ""},
                    {"QryType", "IMEIDetailedSum"}});
        m = RowsMismatch(r.val,
                         {"商品名称=手机;仓库=主仓;数量=1;序列号=SN002;c_isPrp=1;属性=黑色"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    // Each case breaks one rule and expects the message for that rule, so a query refused for some
    // other reason fails the test.
    void refusedQueries_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown kind") << "{\"QryType\":\"DropTables\"}"
                                      << "查询类型错误！";
        // Valid JSON, but a plain string: the check for an object has to come before any key is
        // read.
        QTest::newRow("not an object") << "\"x\""
                                       << "查询条件格式错误！";
        QTest::newRow("date with sql")
            << "{\"CmmdtID\":\"\",\"sDate\":\"2026-05-10' OR "
               "'1'='1\",\"eDate\":\"\",\"CmmType\":\"\\\"\\\"\",\"CmmTag\":\"\",\"DepotID\":\"\","
               "\"QryType\":\"ReceiveAndDispatch\"}"
            << "查询条件格式错误：日期！";
        // Well formed as a date but not in the calendar, so checking the pattern of digits alone
        // would let it through.
        QTest::newRow("impossible date")
            << "{\"CmmID\":0,\"CmmType\":\"\\\"\\\"\",\"sDate\":\"2026-02-30\",\"CmmTag\":\"\","
               "\"Deptcd\":\"\",\"QryType\":\"DepotBalance\"}"
            << "查询条件格式错误：日期！";
        // Both dates are valid on their own; only their order is wrong.
        QTest::newRow("end before start")
            << "{\"CmmdtID\":\"\",\"sDate\":\"2026-05-10\",\"eDate\":\"2026-05-01\",\"CmmType\":"
               "\"\\\"\\\"\",\"CmmTag\":\"\",\"DepotID\":\"\",\"QryType\":"
               "\"ReceiveAndDispatchSum\"}"
            << "开始日期不能大于结束日期！";
    }
    void refusedQueries() {
        QFETCH(QString, query);
        QFETCH(QString, message);
        // Goes out as the raw text of the case, without passing through report(), so the service
        // gets exactly what is written above.
        const Reply r = f.call("Storage_model/getstoragereportE", query.toStdString());
        QCOMPARE(r.state, 0);
        QCOMPARE(QString::fromStdString(r.mess), message);
        // Nothing broke: the store still answers.
        QCOMPARE(report(balanceQuery("2026-05-13", apple)).val.size(), size_t(1));
    }

    // Unlike a malformed date, these filters are accepted as plain text: the reply is a success
    // with an empty list, not a refusal.
    void hostileTextsFindNothing_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("commodity") << "CmmdtID"
                                   << "1 OR 1=1";
        QTest::newRow("warehouse") << "DepotID"
                                   << "'; DELETE FROM ledger_move; --";
        QTest::newRow("category") << "CmmType"
                                  << "\"\") OR (1=1";
        QTest::newRow("serial") << "IMEIPc"
                                << "' OR ''='";
    }
    void hostileTextsFindNothing() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Unchanged, this query returns three rows, so an empty reply can only come from the one
        // value replaced below.
        Json q = movementQuery("IMEIDetailed", "2026-05-01", "2026-05-31");
        q[key.toStdString()] = value.toStdString();
        const Reply r = report(q);
        QCOMPARE(r.state, 1);
        QCOMPARE(r.val.size(), size_t(0));
        // The three serial rows must still be there, which also proves that the DELETE text in the
        // warehouse case was never run.
        QCOMPARE(report(movementQuery("IMEIDetailed", "2026-05-01", "2026-05-31")).val.size(),
                 size_t(3));
    }

    // A clerk limited to the side warehouse sees only its rows; without the report right none.
    void warehouseScopeAndRight() {
        // Two users in two groups: the report is expected to open for the group holding 10052 and
        // to stay closed for the one holding only 10002.
        std::int64_t clerk = 0, noRight = 0;
        {
            store::Db db(f.dbPath);
            const auto g =
                store::AddGroup(db, f.account, "仓管组", "[{\"ReCode\":10052,\"J1\":1}]");
            clerk = store::AddUser(db, f.account, "仓管", auth::HashPassword("pw", 1, 8388608), g);
            const auto g2 =
                store::AddGroup(db, f.account, "无权组", "[{\"ReCode\":10002,\"J1\":1}]");
            noRight =
                store::AddUser(db, f.account, "无权", auth::HashPassword("pw", 1, 8388608), g2);
        }
        QVERIFY(clerk > 0 && noRight > 0);
        {
            // Bound to one warehouse, as the users screen stores it.
            store::Db db(f.dbPath);
            auto user = store::FindUserById(db, f.account, clerk);
            QVERIFY(user);
            // The binding is stored as text, so the warehouse id is converted.
            user->depot = std::to_string(side);
            QVERIFY(store::UpdateUser(db, *user));
        }
        // Requests go out under the login held in f.part. The first one is kept and put back at
        // the end, because the next slot books documents with it.
        const std::string boss = f.part;
        f.part = ServiceProcess::loggedInPart("仓管", "pw", f.account);
        // The query names no warehouse, so the limit has to come from the user: of the four
        // commodities in stock, only the pear is left.
        Reply r = report(balanceQuery("2026-05-13"));
        QString m = RowsMismatch(r.val, {"商品编号=A002;仓库=分仓"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // Asking for a warehouse outside the list finds nothing.
        r = report(balanceQuery("2026-05-13", 0, std::to_string(main)));
        QCOMPARE(r.state, 1);
        QCOMPARE(r.val.size(), size_t(0));
        f.part = ServiceProcess::loggedInPart("无权", "pw", f.account);
        // A missing right refuses the request with state 0, whereas a warehouse outside the
        // clerk's list gave a success without rows.
        QCOMPARE(report(balanceQuery("2026-05-13")).state, 0);
        f.part = boss;
    }

    // A commodity all issued later, with a deleted receipt between: its balances and summaries
    // before the issue still show what was held then, and nothing once it is gone.
    void reportsBeforeLaterMovements() {
        // Its own commodity, with movements in June, so the figures of the May day stay as they
        // are.
        const qint64 peach = f.commodity("桃");
        QVERIFY(book(10002, "进货入库", "2026-06-01", {{peach, main, 10, 50}}, supplier));
        // If this receipt still counted after its deletion, the balance of 9 June would be 12 for
        // 64 instead of 10 for 50.
        const qint64 gone = book(10002, "进货入库", "2026-06-05", {{peach, main, 2, 14}}, supplier);
        QVERIFY(gone);
        QCOMPARE(f.undo(gone, true).state, 1);
        // Sold for 80 but held at a cost of 50: the summary has to show 50 as the outgoing amount.
        QVERIFY(book(10005, "销售出库", "2026-06-10", {{peach, main, 10, 80}}, customer));
        // The stock is gone after 10 June, yet earlier dates must still show it. The period from
        // the 5th opens with 10 for 50 and closes blank; the one from the 11th has neither opening
        // nor movement and gives no row.
        const struct {
            const char* query; // DepotBalance date, or summary period "from..to"
            const char* row;
        } cases[] = {
            {"2026-05-31", nullptr},
            {"2026-06-01", "数量=10;单位成本=5;成本=50"},
            {"2026-06-09", "数量=10;单位成本=5;成本=50"},
            {"2026-06-10", nullptr},
            {"2026-06-05..2026-06-30",
             "期初数量=10;期初金额=50;出库数量=10;出库金额=50;结存数量=;结存金额="},
            {"2026-06-01..2026-06-09", "期初数量=;入库数量=10;入库金额=50;结存数量=10"},
            {"2026-06-11..2026-06-30", nullptr},
        };
        for (const auto& c : cases) {
            const QString q = c.query;
            // Two dots in the text mark a period and select the summary; a single date selects the
            // balance report.
            const Reply r = q.contains("..")
                                ? report(movementQuery("ReceiveAndDispatchSum",
                                                       q.section("..", 0, 0).toStdString(),
                                                       q.section("..", 1, 1).toStdString(), peach))
                                : report(balanceQuery(q.toStdString(), peach));
            QCOMPARE(r.state, 1);
            const QString m = RowsMismatch(r.val, c.row ? Rows{c.row} : Rows{});
            QVERIFY2(m.isEmpty(), qPrintable(q + ": " + m));
        }
    }

    // Runs after the last slot, also when some of them failed, so the service process does not
    // outlive the test.
    void cleanupTestCase() { f.service.stop(); }
};

// Supplies main() with a QCoreApplication, so the test runs without a display. The moc include
// that follows is needed because a class with Q_OBJECT is defined in this source file and not in a
// header.
QTEST_GUILESS_MAIN(TestStockReports)
#include "tst_StockReports.moc"
