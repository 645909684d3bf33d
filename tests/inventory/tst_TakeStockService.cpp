// Stock-taking records, their gain and loss documents and the opening stock, over HTTP against a
// running quillo-service.
#include "../ledger/LedgerFixture.h"
#include "auth/Passwords.h"
#include "store/Accounts.h"
#include "store/SerialStock.h"

#include <QNetworkAccessManager>
#include <QThread>

namespace {

// Stock quantities and amounts are stored as whole numbers of ten-thousandths, so 10 pieces are 10
// * kS and 7.50 is 75000. The document line costs read by lineCost are in hundredths instead: 2400
// is 24.00.
constexpr long long kS = 10000;

// Builds one counted line as a client sends it. The book quantity and price of 999 and the
// difference text are wrong on purpose: the service must work these out itself. The count is a
// Json value so that a tracked line can carry the choose text. Gains and losses each take a list
// of codes and, for batches, a matching list of "date quantity" pairs.
Json Line(qint64 cid, qint64 depot, const Json& counted, const std::string& gain = {},
          const std::string& gainPairs = {}, const std::string& loss = {},
          const std::string& lossPairs = {}) {
    return {{"TSE_SysQty", 999},      {"TSE_SysPrice", 999}, {"TSE_PQty", counted},
            {"TSE_YKQty", "盘盈：9"}, {"TSE_CID", cid},      {"TSE_ID", 0},
            {"TSE_Deptcd", depot},    {"TSE_TSID", 0},       {"TSE_YIMEI", gain},
            {"TSE_YShel", gainPairs}, {"TSE_KIMEI", loss},   {"TSE_KShel", lossPairs}};
}

// Builds the payload of a whole count. Id 0 makes a new record, another id saves over that one.
// Without lines SubData is an empty array and not null, which the refusal of an empty count relies
// on.
Json Count(qint64 id, qint64 depot, const std::string& date, const std::vector<Json>& lines) {
    Json sub = Json::array();
    for (const Json& l : lines)
        sub.push_back(l);
    return {{"MainData", {{"TS_ID", id}, {"TS_Date", date}, {"TS_Deptcd", depot}}},
            {"SubData", sub}};
}

// The reply line of a commodity.
Json LineOf(const Json& rows, qint64 cid) {
    // Searches by commodity id, since the order of the lines is not promised. A reply that is no
    // array or lacks the commodity gives null, which the tests tell apart with is_object.
    if (rows.is_array())
        for (const Json& r : rows)
            if (r.value("c_ID", 0LL) == cid)
                return r;
    return Json();
}

} // namespace

// The tests share one service and one set of goods, and QtTest runs them in the order declared.
// The order matters: bookLinesCoverEveryCommodity expects the stock of initTestCase untouched, and
// countBecomesGainAndLossDocuments then moves apple and pear. A test that books stock should use
// goods or a warehouse that later ones do not count on, as openingStockReplaces does with its own
// commodity.
class TestTakeStockService : public QObject {
    Q_OBJECT
    LedgerFixture f;
    qint64 depot = 0, other = 0, apple = 0, pear = 0, plum = 0, phone = 0, milk = 0, peach = 0;

    // Returns the reply whatever its state, so that a test can check a refusal as well as a
    // success.
    Reply save(const Json& payload) {
        return f.call("Storage_model/SaveTakeStock", wire::DumpCompact(payload));
    }
    Reply head(qint64 id) { return f.call("Storage_model/GetTakeStockRow", std::to_string(id)); }
    // A gain (10002) or loss (10005) document of a record.
    Json document(int kind, qint64 record, const std::vector<LedgerFixture::Line>& lines) {
        // Starts from an ordinary stock document and links it to the count through SR_TSID. Any
        // kind but 10002 gets the loss state, including the return kind that
        // documentsMustMatchTheRecord sends in order to be refused.
        Json p = LedgerFixture::stockPayload(kind, 0, "2026-03-02", 0, lines);
        p["MainData"]["SR_TSID"] = record;
        p["MainData"]["SR_State"] = kind == 10002 ? "盘盈入库" : "盘亏出库";
        for (Json& l : p["SubData"])
            l["SRE_OEID"] = record; // the record id rides in the order-line key
        return p;
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        depot = f.depot("总仓");
        other = f.depot("分仓");
        apple = f.commodity("苹果");
        pear = f.commodity("梨");
        plum = f.commodity("李子");
        // The two flags make the phone tracked by serial and the milk by batch with a shelf life;
        // the goods above have neither.
        phone = f.commodity("手机", 1, 0);
        milk = f.commodity("牛奶", 0, 1);
        // A stock line is commodity, warehouse, quantity and total amount, so 10 apples for 30
        // cost 3 each. Plum gets no stock at all.
        QVERIFY(f.stock(10002, "2026-03-01", {{apple, depot, 10, 30}}));
        QVERIFY(f.stock(10002, "2026-03-01", {{pear, depot, 5, 10}}));
        // Sold out: no stock left, but a cost it had.
        peach = f.commodity("桃");
        // Two received for 10 and two issued leave nothing, but the unit cost of 5 remains known.
        QVERIFY(f.stock(10002, "2026-03-01", {{peach, depot, 2, 10}}));
        QVERIFY(f.stock(10005, "2026-03-01", {{peach, depot, 2, 10}}));
        QVERIFY(f.stock(10002, "2026-03-01", {{phone, depot, 2, 2000, "SN1,SN2"}}));
        // Two batches of milk with different production dates, 5 and 4 pieces at 10 each, so that
        // losses can be checked for each batch on its own.
        QVERIFY(f.stock(10002, "2026-03-01", {{milk, depot, 5, 50, "B1", "2026-01-01"}}));
        QVERIFY(f.stock(10002, "2026-03-01", {{milk, depot, 4, 40, "B2", "2026-02-01"}}));
    }
    void cleanupTestCase() { f.service.stop(); }

    // With no commodity given and TSEID 0 the service lists the book of the whole warehouse as of
    // SDate.
    void bookLinesCoverEveryCommodity() {
        const Reply r = f.call("Storage_model/TakeStock",
                               wire::DumpCompact(Json{{"CmmdtID", ""},
                                                      {"SDate", "2026-03-02"},
                                                      {"CmmType", ""},
                                                      {"DepotID", std::to_string(depot)},
                                                      {"TSEID", 0}}));
        QCOMPARE(r.state, 1);
        QCOMPARE(ReplyCell(LineOf(r.val, apple), "I_Qty"), QString("10"));
        // The price is the average cost: 30 for 10 apples is 3, and 10 for 5 pears is 2.
        QCOMPARE(ReplyCell(LineOf(r.val, apple), "Price"), QString("3"));
        QCOMPARE(ReplyCell(LineOf(r.val, pear), "Price"), QString("2"));
        // No stock at all still gives a line to count.
        QVERIFY(LineOf(r.val, plum).is_object());
        // No stock reads as an empty cell and not as 0.
        QCOMPARE(ReplyCell(LineOf(r.val, plum), "I_Qty"), QString());
        QCOMPARE(ReplyCell(LineOf(r.val, phone), "S_Qty"), QString("选择"));
        // Without stock a commodity keeps its last unit cost, so that a gain has a cost.
        QCOMPARE(ReplyCell(LineOf(r.val, peach), "I_Qty"), QString());
        QCOMPARE(ReplyCell(LineOf(r.val, peach), "Price"), QString("5"));
        // The book at a date before the receipts is empty.
        const Reply early = f.call("Storage_model/TakeStock",
                                   wire::DumpCompact(Json{{"SDate", "2026-02-28"},
                                                          {"DepotID", depot},
                                                          {"CmmdtID", std::to_string(apple)},
                                                          {"TSEID", 0}}));
        QCOMPARE(early.val.size(), size_t(1));
        QCOMPARE(ReplyCell(early.val[0], "I_Qty"), QString());
        // No warehouse, no query.
        QCOMPARE(f.call("Storage_model/TakeStock", "{\"DepotID\":\"\",\"TSEID\":0}").state, 0);
    }

    // Asked for one commodity, the book line is the one the whole list gives it: before, on and
    // after its movements, sold out, never moved.
    void bookOfOneCommodityEqualsItsLineInTheWhole_data() {
        QTest::addColumn<QString>("date");
        // The dates lie before the receipts, on their day, one day after and far beyond. Each
        // becomes a row of its own, so a failure names the date.
        for (const char* d : {"2026-02-28", "2026-03-01", "2026-03-02", "2026-12-31"})
            QTest::newRow(d) << QString(d);
    }
    void bookOfOneCommodityEqualsItsLineInTheWhole() {
        QFETCH(QString, date);
        // An empty commodity asks for the whole list, an id for that one line. Both go through the
        // same call with otherwise equal arguments, so a difference can come from the commodity
        // filter alone.
        auto ask = [&](const std::string& commodity) {
            return f.call("Storage_model/TakeStock",
                          wire::DumpCompact(Json{{"CmmdtID", commodity},
                                                 {"SDate", date.toStdString()},
                                                 {"CmmType", ""},
                                                 {"DepotID", std::to_string(depot)},
                                                 {"TSEID", 0}}));
        };
        const Reply whole = ask("");
        QCOMPARE(whole.state, 1);
        // The goods cover plain stock, sold-out stock, no movement at all and batches. Comparing
        // two replies, with no fixed figures, keeps this true at dates whose stock other tests
        // change.
        for (const qint64 c : {apple, pear, peach, plum, milk}) {
            const Reply one = ask(std::to_string(c));
            QCOMPARE(one.state, 1);
            QCOMPARE(one.val.size(), size_t(1));
            for (const char* key : {"I_Qty", "Price"})
                QCOMPARE(ReplyCell(one.val[0], key), ReplyCell(LineOf(whole.val, c), key));
        }
    }

    // Follows one record from count to documents: saving it, reading it back, booking a loss and a
    // gain, then trying to repeat, edit and delete them. The stock may move with the documents but
    // not with the count.
    void countBecomesGainAndLossDocuments() {
        const Reply saved =
            save(Count(0, depot, "2026-03-02", {Line(apple, depot, "2"), Line(pear, depot, "12")}));
        QVERIFY2(saved.state == 1, saved.mess.c_str());
        const qint64 id = saved.val[0].value("ID", 0LL);
        QVERIFY(id > 0);
        // The service derives the differences from the book, whatever the client sent.
        QCOMPARE(ReplyCell(LineOf(saved.val, apple), "I_YK"), QString("-8"));
        QCOMPARE(ReplyCell(LineOf(saved.val, pear), "I_YK"), QString("7"));
        QCOMPARE(ReplyCell(LineOf(saved.val, pear), "I_Qty"), QString("5"));
        // A saved count is a record and not a booking, so apple still has 10 pieces worth 30.
        QCOMPARE(f.stockOf(apple, depot), std::make_pair(10 * kS, 30 * kS));
        {
            // Looks into the database directly, since the log entry is not part of the reply. The
            // block closes the test's own handle before the service is asked to write again.
            store::Db db(f.dbPath);
            store::Stmt q(db, "SELECT operation, kind_name FROM operation_log WHERE account_id = ? "
                              "AND re_code = 10021 AND data_id = ?");
            q.bind(1, static_cast<std::int64_t>(f.account)).bind(2, static_cast<std::int64_t>(id));
            QVERIFY(q.step());
            QCOMPARE(q.text(0), std::string("新增"));
            QCOMPARE(q.text(1), std::string("库存盘点"));
        }

        const Reply read = f.call("Storage_model/TakeStock",
                                  wire::DumpCompact(Json{{"DepotID", depot}, {"TSEID", id}}));
        // A stored record returns its two counted lines and not the whole warehouse.
        QCOMPARE(read.val.size(), size_t(2));
        QCOMPARE(ReplyCell(LineOf(read.val, apple), "S_Qty"), QString("2"));
        QCOMPARE(read.val[0].value("ID", 0LL), id);

        // 8 apples at the average of 3 cost 24.00, which is 2400 in hundredths.
        const Reply loss = f.saveStock(document(10005, id, {{apple, depot, 8, 24}}));
        QVERIFY2(loss.state == 1, loss.mess.c_str());
        const qint64 lossId = loss.val.value("SR_ID", 0LL);
        QCOMPARE(f.lineCost(lossId), 2400LL);
        const Reply gain = f.saveStock(document(10002, id, {{pear, depot, 7, 14}}));
        QVERIFY2(gain.state == 1, gain.mess.c_str());
        const qint64 gainId = gain.val.value("SR_ID", 0LL);
        // Pear goes from 5 worth 10 to 12 worth 24, and apple from 10 worth 30 to 2 worth 6. Both
        // keep their unit cost, as a count corrects quantities and not prices.
        QCOMPARE(f.stockOf(pear, depot), std::make_pair(12 * kS, 24 * kS));
        QCOMPARE(f.stockOf(apple, depot), std::make_pair(2 * kS, 6 * kS));

        const Reply h = head(id);
        // Saving a document writes its id into the head of the record: TS_YID for the gain, TS_KID
        // for the loss. YDH is the gain document's code, shown to the user.
        QCOMPARE(h.val.value("TS_YID", 0LL), gainId);
        QCOMPARE(h.val.value("TS_KID", 0LL), lossId);
        QCOMPARE(h.val.value("YDH", std::string()), gain.val.value("SR_Code", std::string()));
        const Reply list = f.call("Storage_model/TakeStockList",
                                  wire::DumpCompact(Json{{"sDate", "2026-03-01"},
                                                         {"eDate", "2026-03-31"},
                                                         {"CmmdtID", std::to_string(apple)},
                                                         {"DepotID", ""},
                                                         {"CmmType", ""}}));
        QCOMPARE(list.val.size(), size_t(1));
        // The commodity filter chooses records and not documents. The list is asked for apple, yet
        // the record also shows its gain document, which holds pear alone.
        QCOMPARE(list.val[0].value("YID", 0LL), gainId);
        QCOMPARE(ReplyCell(list.val[0], "KDH"),
                 QString::fromStdString(loss.val.value("SR_Code", std::string())));

        // A third document, a re-save of the record: refused, nothing booked.
        const long long docs = f.documentCount();
        const Reply third = f.saveStock(document(10002, id, {{pear, depot, 1, 2}}));
        QCOMPARE(third.state, 0);
        QCOMPARE(QString::fromStdString(third.mess), QString("已经生成了盘盈单，不能重复！"));
        QCOMPARE(f.documentCount(), docs);
        // With its documents made, the count is closed: saving it with a new quantity would no
        // longer fit what has been booked.
        QCOMPARE(save(Count(id, depot, "2026-03-02", {Line(apple, depot, "3")})).state, 0);
        // Editing the gain document keeps its link; deleting it clears the link.
        Json again = document(10002, id, {{pear, depot, 6, 12}});
        // The document's own id turns the save into an edit. Without it this would be another gain
        // document for the record and be refused like the one above.
        again["MainData"]["SR_ID"] = gainId;
        QVERIFY(f.saveStock(again).state == 1);
        QCOMPARE(head(id).val.value("TS_YID", 0LL), gainId);
        QVERIFY(f.undo(gainId, true).state == 1);
        QCOMPARE(head(id).val.value("TS_YID", 0LL), 0LL);
        // Deleting the gain document clears its own link and leaves the loss link alone.
        QCOMPARE(head(id).val.value("TS_KID", 0LL), lossId);
        // Edits and deletions adjust the running stock figures. The fixture works them out again
        // from the start and returns the first difference as text, so an empty text means that
        // they agree.
        QCOMPARE(f.differenceFromFullRecomputation(), std::string());
    }

    // A document that names a count must belong to it. The record has plum in the main warehouse;
    // each attempt changes one thing and must be refused.
    void documentsMustMatchTheRecord() {
        const Reply saved = save(Count(0, depot, "2026-03-02", {Line(plum, depot, "4")}));
        QVERIFY(saved.state == 1);
        const qint64 id = saved.val[0].value("ID", 0LL);
        // Another warehouse, a return kind, a record that does not exist.
        QCOMPARE(f.saveStock(document(10002, id, {{plum, other, 4, 4}})).state, 0);
        Json ret = document(10003, id, {{plum, depot, 1, 1}});
        QCOMPARE(f.saveStock(ret).state, 0);
        // An id well above the one just given out belongs to no record.
        QCOMPARE(f.saveStock(document(10002, id + 1000, {{plum, depot, 4, 4}})).state, 0);
    }

    // Each row breaks one rule and expects the whole message, including the line number or the
    // name of the goods. The rows can use the ids because QtTest runs initTestCase before any data
    // function.
    void refusedCounts_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QString>("message");
        // Wraps the lines in a new count; a warehouse of 0 means the main one.
        auto p = [&](const std::vector<Json>& lines, qint64 d = 0) {
            return QByteArray::fromStdString(
                wire::DumpCompact(Count(0, d ? d : depot, "2026-03-02", lines)));
        };
        QTest::newRow("nothing") << p({}) << "请输入盘点数据！";
        // A negative, a blank and a too large quantity have messages of their own. A count of 0 is
        // not among the refusals, since finding nothing is a valid result.
        QTest::newRow("negative") << p({Line(apple, depot, "-1")}) << "第1行的实际数量不能小于零！";
        QTest::newRow("blank") << p({Line(apple, depot, "")}) << "第1行没有填写实际数量！";
        QTest::newRow("out of range")
            << p({Line(apple, depot, "10000000000")}) << "第1行实际数量超出范围！";
        QTest::newRow("other warehouse line")
            << p({Line(apple, other, "1")}) << "第1行的仓库与盘点仓库不一致！";
        QTest::newRow("twice") << p({Line(apple, depot, "1"), Line(apple, depot, "2")})
                               << "商品“苹果”在盘点单中重复！";
        // A serial in stock cannot be found again, and one that was never there cannot go missing.
        // SN2 was received in initTestCase, SN7 was not.
        QTest::newRow("found serial in stock") << p({Line(phone, depot, "选择", "SN2")})
                                               << "商品“手机”的序列号“SN2”已在库存中，不能盘盈！";
        QTest::newRow("missing serial not held")
            << p({Line(phone, depot, "选择", "", "", "SN7")})
            << "商品“手机”的序列号“SN7”不在该仓库的库存中，不能盘亏！";
        // Two codes but one pair, so B4 would have no date or quantity.
        QTest::newRow("batch pairs do not match")
            << p({Line(milk, depot, "选择", "B3,B4", "2026-03-01 2")})
            << "第1行的批号与生产日期数量不一致！";
        // The limit is the batch's own stock: B1 holds 5, so 6 is refused although the milk has 9
        // in total.
        QTest::newRow("batch loss beyond stock")
            << p({Line(milk, depot, "选择", "", "", "B1", "2026-01-01 6")})
            << "商品“牛奶”的批次“B1”在该仓库的库存不足，不能盘亏！";
        // The pair has a quantity but no production date in front of it.
        QTest::newRow("batch pair without date")
            << p({Line(milk, depot, "选择", "B3", "3")}) << "第1行的批次“B3”数据格式错误！";
    }
    void refusedCounts() {
        QFETCH(QByteArray, payload);
        QFETCH(QString, message);
        const Reply r = f.call("Storage_model/SaveTakeStock", payload.toStdString());
        QCOMPARE(r.state, 0);
        QCOMPARE(QString::fromStdString(r.mess), message);
    }

    // Takes a serial line and a batch line through saving and both documents, then checks the
    // stock of single serials and batches.
    void serialAndBatchCounts() {
        const Reply saved = save(Count(0, depot, "2026-03-02",
                                       {Line(phone, depot, "选择", "SN 9", "", "SN1"),
                                        Line(milk, depot, "选择", "B3", "2026-03-01 2", "B1,B2",
                                             "2026-01-01 1,2026-02-01 2")}));
        QVERIFY2(saved.state == 1, saved.mess.c_str());
        const qint64 id = saved.val[0].value("ID", 0LL);
        const Json p = LineOf(saved.val, phone), m = LineOf(saved.val, milk);
        // A serial with a blank stays whole.
        QCOMPARE(ReplyCell(p, "YIMEI"), QString("SN 9"));
        // The texts count pieces and not codes. For milk the gain is B3 with 2, and the loss is 1
        // of B1 plus 2 of B2, which makes 3.
        QCOMPARE(ReplyCell(p, "I_YK"), QString("盘盈：1个；<Br>盘亏：1个；"));
        QCOMPARE(ReplyCell(m, "KShel"), QString("2026-01-01 1,2026-02-01 2"));
        QCOMPARE(ReplyCell(m, "I_YK"), QString("盘盈：2个；<Br>盘亏：3个；"));

        Json gain = document(
            10002, id, {{phone, depot, 1, 900, "SN 9"}, {milk, depot, 2, 20, "B3", "2026-03-01"}});
        const Reply g = f.saveStock(gain);
        QVERIFY2(g.state == 1, g.mess.c_str());
        const Reply l = f.saveStock(document(10005, id,
                                             {{phone, depot, 1, 1000, "SN1"},
                                              {milk, depot, 1, 10, "B1", "2026-01-01"},
                                              {milk, depot, 2, 20, "B2", "2026-02-01"}}));
        QVERIFY2(l.state == 1, l.mess.c_str());
        store::Db db(f.dbPath);
        // One piece of the found serial is now in stock. B2 falls from 4 to 2, and B3 is new with
        // 2.
        QCOMPARE(
            store::SerialStockQty(db, f.account, phone, depot, store::SerialKind::Imei, "SN 9", ""),
            kS);
        QCOMPARE(store::SerialStockQty(db, f.account, milk, depot, store::SerialKind::Batch, "B2",
                                       "2026-02-01"),
                 2 * kS);
        QCOMPARE(store::SerialStockQty(db, f.account, milk, depot, store::SerialKind::Batch, "B3",
                                       "2026-03-01"),
                 2 * kS);
        // 9 pieces, plus 2 found, less 3 missing, leave 8. The stock of the commodity and that of
        // its batches have to agree.
        QCOMPARE(f.stockOf(milk, depot).first, 8 * kS);
    }

    // Both clients post the same new gain document for one record. A check made apart from the
    // write could let both through, so exactly one must win.
    void twoClientsSaveTheGainDocumentAtOnce() {
        const Reply saved = save(Count(0, depot, "2026-03-03", {Line(plum, depot, "9")}));
        QVERIFY(saved.state == 1);
        const qint64 id = saved.val[0].value("ID", 0LL);
        const Json payload = document(10002, id, {{plum, depot, 9, 9}});
        // Sized before the threads start, so that each one writes to its own element and the
        // vector never moves. The results are read after both threads have been waited for.
        std::vector<Posted> results(2);
        std::vector<std::unique_ptr<QThread>> threads;
        for (int i = 0; i < 2; ++i)
            threads.emplace_back(QThread::create([&, i] {
                // A network manager belongs to the thread that creates it, so each thread makes
                // its own.
                QNetworkAccessManager nam;
                results[i] = Till(f.service.baseUrl(), f.part).save(nam, payload);
            }));
        for (auto& t : threads)
            t->start();
        for (auto& t : threads)
            QVERIFY(t->wait(60000));
        // Which of the two wins is left open. The loser must get the ordinary refusal, and the
        // record must point to the winner's document.
        QCOMPARE(int(results[0].ok) + int(results[1].ok), 1);
        const Posted& refused = results[0].ok ? results[1] : results[0];
        QCOMPARE(QString::fromStdString(refused.mess), QString("已经生成了盘盈单，不能重复！"));
        QCOMPARE(head(id).val.value("TS_YID", 0LL),
                 results[0].ok ? results[0].doc : results[1].doc);
    }

    // Works as a second user bound to the other warehouse. The records of the tests before it are
    // in the main warehouse, so this user must see none of them.
    void aWarehouseOutsideTheUsersScopeIsRefused() {
        store::Db db(f.dbPath);
        const auto group = store::AddGroup(db, f.account, "盘点组",
                                           "[{\"ReCode\":10021,\"J1\":1,\"J2\":1,\"J3\":1}]");
        const auto user = store::AddUser(db, f.account, "盘点员",
                                         auth::HashPassword("count1", 1, 8388608), group);
        QVERIFY(user > 0);
        // Binds the user to one warehouse and switches pr_cb off. It is done before the login, so
        // the session starts with these rights.
        store::Stmt up(db, "UPDATE users SET depot = ?, pr_cb = 0 WHERE account_id = ? AND id = ?");
        up.bind(1, std::to_string(other)).bind(2, static_cast<std::int64_t>(f.account));
        up.bind(3, static_cast<std::int64_t>(user)).run();
        const std::string part = ServiceProcess::loggedInPart("盘点员", "count1", f.account);
        // Sends the call as the new user through the login part, while f.call would use the main
        // one.
        auto call = [&](const char* op, const Json& args) {
            return LedgerFixture::parse(f.service.call(op, wire::DumpCompact(args), part));
        };
        // Reading the book and saving a count are both refused, since the warehouse is checked for
        // each operation on its own.
        QCOMPARE(call("Storage_model/TakeStock", {{"DepotID", depot}, {"TSEID", 0}}).state, 0);
        QCOMPARE(call("Storage_model/SaveTakeStock",
                      Count(0, depot, "2026-03-02", {Line(plum, depot, "1")}))
                     .state,
                 0);
        // Within scope: the count works, but no cost leaves without the cost right.
        const Reply own = call("Storage_model/TakeStock", {{"DepotID", other}, {"TSEID", 0}});
        QCOMPARE(own.state, 1);
        QCOMPARE(ReplyCell(LineOf(own.val, apple), "Price"), QString());
        // Records of the main user's warehouse stay out of the list.
        const Reply list = call("Storage_model/TakeStockList", Json::object());
        // An empty filter is allowed and the call succeeds; the scope shows in the missing rows
        // and not in an error.
        QCOMPARE(list.state, 1);
        QCOMPARE(list.val.size(), size_t(0));
    }

    void openingStockReplaces() {
        // A commodity of its own in the other warehouse, so no other stock enters the sums below.
        const qint64 nut = f.commodity("核桃");
        // Saves one opening entry dated before the later movements; qty is in pieces and amount is
        // the total cost.
        auto open = [&](double qty, double amount) {
            return f.call("Storage_model/SaveInitializeStock",
                          wire::DumpCompact(Json::array({{{"MinDate", "2026-01-01"},
                                                          {"I_CmID", nut},
                                                          {"I_Deptcd", other},
                                                          {"I_Qty", qty},
                                                          {"I_Amount", amount}}})));
        };
        QVERIFY(open(3, 7.5).state == 1);
        QVERIFY(open(3, 7.5).state == 1);
        // Saved twice, but the second entry takes the place of the first: 3 pieces and 7.50, not 6
        // and 15.00.
        QCOMPARE(f.stockOf(nut, other), std::make_pair(3 * kS, 75000LL));
        // A later receipt of 2 at 4.00.
        QVERIFY(f.stock(10002, "2026-02-01", {{nut, other, 2, 8}}));
        // The 30 on the issue is the document's amount. Its cost comes from the average stock cost
        // and has to follow when the opening entry changes.
        const qint64 issue = f.stock(10005, "2026-03-01", {{nut, other, 3, 30}});
        QVERIFY(issue);
        QVERIFY(open(3, 9).state == 1);
        // 5 for 17.00 before the issue of 3, which now costs 10.20.
        QCOMPARE(f.lineCost(issue), 1020LL);
        QCOMPARE(f.stockOf(nut, other), std::make_pair(2 * kS, 68000LL));
        QVERIFY(open(4, 0).state == 1);
        // An opening of 4 for nothing and the 2 for 8.00 make 6 pieces for 8.00. Half of them are
        // issued, so the issue costs 4.00, and 3 pieces worth 4.00 remain.
        QCOMPARE(f.lineCost(issue), 400LL);
        QCOMPARE(f.stockOf(nut, other), std::make_pair(3 * kS, 40000LL));

        const Reply lines = f.call("Storage_model/InitializeStock",
                                   wire::DumpCompact(Json{{"DepotID", other},
                                                          {"CmmdtID", std::to_string(nut)},
                                                          {"TSEID", 0},
                                                          {"SDate", "2026-12-31"}}));
        QCOMPARE(lines.val.size(), size_t(1));
        // The reply gives the opening entry itself, 4, although the stock on the date asked for is
        // 3. The amount of 0 reads as an empty cell.
        QCOMPARE(ReplyCell(lines.val[0], "I_Qty"), QString("4"));
        QCOMPARE(ReplyCell(lines.val[0], "I_Amount"), QString());

        // Quantity 0 and amount 0 removes the entry.
        QVERIFY(open(0, 0).state == 1);
        // What remains is the receipt of 2 at 4.00 and the issue of 3. The issue now costs 12.00
        // against 8.00 received, so the stock stands at -1 piece and -4.00.
        QCOMPARE(f.stockOf(nut, other), std::make_pair(-1 * kS, -40000LL));
    }

    void refusedOpeningStock_data() {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<QString>("message");
        // One opening row in the other warehouse; each case changes the commodity, the quantity or
        // the amount.
        auto row = [&](qint64 cid, double qty, double amount) {
            return QByteArray::fromStdString(
                wire::DumpCompact(Json::array({{{"MinDate", "2026-01-01"},
                                                {"I_CmID", cid},
                                                {"I_Deptcd", other},
                                                {"I_Qty", qty},
                                                {"I_Amount", amount}}})));
        };
        // Tracked goods need their serials or batches, which an opening row has no field for, so
        // the message sends the user to the stock-in screen.
        QTest::newRow("serial") << row(phone, 1, 1)
                                << "商品“手机”是序列号或保质期商品，请在入库中录入期初库存！";
        QTest::newRow("shelf life")
            << row(milk, 1, 1) << "商品“牛奶”是序列号或保质期商品，请在入库中录入期初库存！";
        QTest::newRow("negative") << row(plum, -1, 0) << "第1行的库存数量和金额不能小于零！";
        // Quantity 0 with amount 0 is the way to remove an entry, so an amount without a quantity
        // has to be refused apart from that.
        QTest::newRow("amount without quantity")
            << row(plum, 0, 5) << "第1行的库存数量为零时金额也必须为零！";
        // 1.234 is refused and not rounded, so the user's figure is never changed without notice.
        QTest::newRow("amount decimals") << row(plum, 1, 1.234) << "第1行库存金额最多2位小数！";
        QTest::newRow("nothing") << QByteArray("[]") << "请输入期初数据！";
    }
    void refusedOpeningStock() {
        QFETCH(QByteArray, rows);
        QFETCH(QString, message);
        const Reply r = f.call("Storage_model/SaveInitializeStock", rows.toStdString());
        QCOMPARE(r.state, 0);
        QCOMPARE(QString::fromStdString(r.mess), message);
    }
};

// The moc output is included after the class because Q_OBJECT is used in a .cpp file.
QTEST_MAIN(TestTakeStockService)
#include "tst_TakeStockService.moc"
