// Assembly and dismantling documents through the service's operations: the stock and cost they
// move, edits, copies, audit locks, deletes, serial numbers, costs that follow back-dated
// documents, the history list and the templates.
#include "InstallPayload.h"
#include "LedgerFixture.h"
#include "store/SerialStock.h"

#include <QThread>

#include <memory>

namespace {

// Scale of the quantities and values that stockOf() gives: 2 pieces are 20000 and 14.00 is 140000.
// Line costs from lineCost() use another scale, see itemCostFollowsBackDatedParts().
constexpr long long kS = 10000;

} // namespace

// The tests share one service, but each creates commodities of its own, so stock and average costs
// of one test do not reach into another. Expected values can therefore be written as absolute
// figures.
class TestInstall : public QObject {
    Q_OBJECT
    // Recent movements settled every few, so that chains are read across both indexes.
    LedgerFixture f{{"--set", "ledger_recent_moves=3"}};
    // Both ids are 0 until initTestCase() has created the warehouses. held() reads a warehouse of
    // 0 as depot.
    qint64 depot = 0, other = 0;

    // Quantity and value of a commodity in the warehouse, as "qty/value" in plain numbers.
    QString held(qint64 c, qint64 d = 0) {
        const auto s = f.stockOf(c, d ? d : depot);
        // The quantity is printed in its shortest form and the value with two decimals, giving
        // "6/30.00". Anything below a cent is rounded away here, so exact comparisons use
        // stockOf() directly.
        return QString("%1/%2").arg(double(s.first) / kS).arg(double(s.second) / kS, 0, 'f', 2);
    }
    Reply save(const Json& payload) {
        return f.call("Storage_model/saveUpAllData", wire::DumpCompact(payload));
    }
    // Returns the document's id, or 0 if the save was refused or the reply holds no object. The
    // message is logged because a caller's QVERIFY on the id would show nothing but the zero.
    qint64 saved(const Json& payload) {
        const Reply r = save(payload);
        if (r.state != 1)
            qWarning("%s", r.mess.c_str());
        return r.state == 1 && r.val.is_object() ? r.val.value("SR_ID", 0LL) : 0;
    }
    Reply read(qint64 id) {
        return f.call("Storage_model/readInstaOrDismData", std::to_string(id));
    }
    // The stored line id of a commodity in the document.
    qint64 lineOf(qint64 doc, qint64 commodity) {
        for (const Json& l : read(doc).val["SubData"])
            if (l.value("c_ID", 0LL) == commodity)
                return l.value("ID", 0LL);
        return 0;
    }
    // The amount is the value of the whole line, not a unit price: 10 pieces for 50 give an
    // average cost of 5.00. The date matters wherever a test books something before or after the
    // purchase.
    void buy(qint64 c, double qty, double amount, const std::string& date = "2026-06-01",
             const std::string& codes = {}) {
        std::string mess;
        QVERIFY2(f.stock(10002, date, {{c, depot, qty, amount, codes}}, &mess), mess.c_str());
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        depot = f.depot("装配仓");
        other = f.depot("其它仓");
    }
    void cleanupTestCase() { f.service.stop(); }

    // The walk through of a shop's day: assemble, edit, copy, audit, dismantle, delete.
    void assemblyAndDismantlingMoveStockAtCost() {
        const qint64 a = f.commodity("零件A"), b = f.commodity("零件B"), h = f.commodity("组合H");
        buy(a, 10, 50);
        buy(b, 10, 20);
        // In an assembly (10022) the parts leave stock with line code 10005 and the item enters
        // with 10002. No line carries an amount, so the costs must come from the stock itself.
        const qint64 doc = saved(
            InstallPayload(10022, 0, "2026-06-02", 3,
                           {{a, depot, 4, 10005}, {b, depot, 3, 10005}, {h, depot, 2, 10002}}));
        QVERIFY(doc);
        // A costs 5.00 and B 2.00 each, so 4 A and 3 B take out 20.00 and 6.00. The item receives
        // both plus the fee: 20 + 6 + 3 = 29.00 for 2 pieces.
        QCOMPARE(held(a), QString("6/30.00"));
        QCOMPARE(held(b), QString("7/14.00"));
        QCOMPARE(held(h), QString("2/29.00"));
        // The reply: one line per commodity, the item's cost and the parts' costs.
        const Reply first = read(doc);
        // The item comes back first although it was sent last. RowsMismatch() gives an empty
        // string when the rows agree, so a failure prints the difference itself.
        QCOMPARE(RowsMismatch(first.val["SubData"],
                              {"c_ID=" + QString::number(h) + ";Qty=2;Amount=29;SRE_ReCode=10002",
                               "c_ID=" + QString::number(a) + ";Qty=4;Amount=20;SRE_ReCode=10005",
                               "c_ID=" + QString::number(b) + ";Qty=3;Amount=6;SRE_ReCode=10005"}),
                 QString());
        QCOMPARE(ReplyCell(first.val, "SR_Fre"), QString("3"));
        QVERIFY(QString::fromStdString(first.val.value("SR_Code", "")).startsWith("ZZ"));

        // Edited to 5 A: only the stored effect is taken back, whatever Old_ keys say.
        const qint64 edited = saved(InstallPayload(10022, doc, "2026-06-02", 3,
                                                   {{a, depot, 5, 10005, "", lineOf(doc, a)},
                                                    {b, depot, 3, 10005, "", lineOf(doc, b)},
                                                    {h, depot, 2, 10002, "", lineOf(doc, h)}}));
        // The same id means the document was changed in place. Its 4 A go back first, making
        // 10/50.00 again, and then 5 are taken, leaving 5/25.00. The item becomes 25 + 6 + 3 =
        // 34.00.
        QCOMPARE(edited, doc);
        QCOMPARE(held(a), QString("5/25.00"));
        QCOMPARE(held(b), QString("7/14.00"));
        QCOMPARE(held(h), QString("2/34.00"));

        // A copy sends the first document's line ids with id 0: a second document.
        const qint64 copy = saved(InstallPayload(
            10022, 0, "2026-06-02", 0,
            {{a, depot, 1, 10005, "", lineOf(doc, a)}, {h, depot, 1, 10002, "", lineOf(doc, h)}}));
        // The document id decides, not the line ids: with id 0 a new document arises and the lines
        // of the first stay as they were, which the next check confirms.
        QVERIFY(copy && copy != doc);
        QCOMPARE(RowsMismatch(read(doc).val["SubData"],
                              {"Qty=2;Amount=34", "Qty=5;Amount=25", "Qty=3;Amount=6"}),
                 QString());
        // The copy uses one A and no fee, so its item costs 5.00 and the stock grows from 34.00 to
        // 39.00. Deleting the copy must bring back exactly the earlier figures of both
        // commodities.
        QCOMPARE(held(h), QString("3/39.00"));
        QCOMPARE(f.undo(copy, true).state, 1);
        QCOMPARE(held(a), QString("5/25.00"));
        QCOMPARE(held(h), QString("2/34.00"));

        // Audited: neither edit nor delete; un-audited it may be edited again.
        QVERIFY(saved(InstallPayload(10022, doc, "2026-06-02", 3,
                                     {{a, depot, 5, 10005, "", lineOf(doc, a)},
                                      {b, depot, 3, 10005, "", lineOf(doc, b)},
                                      {h, depot, 2, 10002, "", lineOf(doc, h)}},
                                     true)));
        // Saving with the audit flag keeps the lines and locks the document. After that a changed
        // save and a delete are both refused and the stock does not move.
        QCOMPARE(read(doc).val.value("SR_Auditing", 0), 1);
        QCOMPARE(save(InstallPayload(10022, doc, "2026-06-02", 3,
                                     {{a, depot, 1, 10005}, {h, depot, 2, 10002}}))
                     .state,
                 0);
        QCOMPARE(f.undo(doc, true).state, 0);
        QCOMPARE(held(h), QString("2/34.00"));
        const Reply unaudited = f.undo(doc, false);
        QCOMPARE(unaudited.state, 1);
        // The un-audit replies with the document's new state. The fallback of 1 makes a missing
        // flag fail instead of passing as un-audited.
        QCOMPARE(unaudited.val.value("SR_Auditing", 1), 0);

        // Dismantling 1 H: its 17.00 shared by average cost x quantity (2 x 5.00 : 1 x 2.00).
        const qint64 dis = saved(
            InstallPayload(10023, 0, "2026-06-03", 0,
                           {{h, depot, 1, 10005}, {a, depot, 2, 10002}, {b, depot, 1, 10002}}));
        // In a dismantling (10023) the codes change sides: the item leaves with 10005 and the
        // parts enter with 10002.
        QVERIFY(dis);
        QCOMPARE(held(h), QString("1/17.00"));
        // The weights are 10 and 2, so A receives 17.00 x 10 / 12 = 14.17 and B the other 2.83.
        // That gives 25.00 + 14.17 = 39.17 and 14.00 + 2.83 = 16.83, and the two shares add up to
        // the full 17.00.
        QCOMPARE(held(a), QString("7/39.17"));
        QCOMPARE(held(b), QString("8/16.83"));
        QVERIFY(QString::fromStdString(read(dis).val.value("SR_Code", "")).startsWith("CX"));
        // Deleting the dismantling puts the item back at its old value and takes the parts' shares
        // out again. The document itself then reads as null.
        QCOMPARE(f.undo(dis, true).state, 1);
        QCOMPARE(held(h), QString("2/34.00"));
        QCOMPARE(held(a), QString("5/25.00"));
        QCOMPARE(held(b), QString("7/14.00"));
        QVERIFY(read(dis).val.is_null());
    }

    void serialItemTakesTheFeeOnceAndHoldsItsSerials() {
        // The second argument makes the item a commodity that needs serial numbers; the part has
        // none.
        const qint64 a = f.commodity("序列零件"), s = f.commodity("序列组合", 1);
        buy(a, 10, 50);
        // Split serial rows, each repeating the fee of 4.00.
        const qint64 doc = saved(InstallPayload(10022, 0, "2026-06-05", 4,
                                                {{a, depot, 2, 10005},
                                                 {s, depot, 1, 10002, "SN-001"},
                                                 {s, depot, 1, 10002, "SN-002"}}));
        QVERIFY(doc);
        // Two A cost 10.00 and the fee of 4.00 is added once, giving 14.00. Were it counted for
        // each serial row, the value would be 18.00.
        QCOMPARE(held(s), QString("2/14.00"));
        store::Db db(f.dbPath);
        for (const char* sn : {"SN-001", "SN-002"})
            QCOMPARE(
                store::SerialStockQty(db, f.account, s, depot, store::SerialKind::Imei, sn, ""),
                kS);
        // The two serial rows come back as one line, with quantity 2 and the serials joined by a
        // comma.
        QCOMPARE(RowsMismatch(read(doc).val["SubData"],
                              {"IMEI=SN-001,SN-002;Qty=2;Amount=14", "Qty=2;Amount=10"}),
                 QString());
        // The same serial cannot come in twice, nor leave from where it is not held.
        const Reply twice = save(InstallPayload(
            10022, 0, "2026-06-05", 0, {{a, depot, 1, 10005}, {s, depot, 1, 10002, "SN-001"}}));
        // SN-001 is already in stock from the first assembly, so a second receipt is refused, and
        // the message must name the serial at fault.
        QCOMPARE(twice.state, 0);
        QVERIFY2(QString::fromStdString(twice.mess).contains("SN-001"), twice.mess.c_str());
        const Reply notHeld = save(InstallPayload(
            10023, 0, "2026-06-06", 0, {{s, other, 1, 10005, "SN-001"}, {a, other, 1, 10002}}));
        // SN-001 does exist, but in depot and not in other, so it cannot be taken from there. The
        // item's stock is unchanged after both refusals.
        QCOMPARE(notHeld.state, 0);
        QCOMPARE(held(s), QString("2/14.00"));
        // Dismantling one serial item gives its serial back out of stock.
        QVERIFY(saved(InstallPayload(10023, 0, "2026-06-07", 0,
                                     {{s, depot, 1, 10005, "SN-002"}, {a, depot, 1, 10002}})));
        // SN-002 has left stock, so its quantity is 0. One item remains at half of 14.00, the 7.00
        // checked next.
        QCOMPARE(
            store::SerialStockQty(db, f.account, s, depot, store::SerialKind::Imei, "SN-002", ""),
            0LL);
        QCOMPARE(held(s), QString("1/7.00"));
    }

    // An item's cost follows the chains of its parts: a purchase dated before the assembly, or
    // its removal, costs the item and what was sold of it again.
    void itemCostFollowsBackDatedParts() {
        const qint64 a = f.commodity("补录零件"), h = f.commodity("补录组合");
        buy(a, 10, 50, "2026-07-01");
        // Two A at 5.00 make two H worth 10.00 together, so the one sold next day costs 5.00 and
        // one worth 5.00 stays in stock.
        QVERIFY(saved(InstallPayload(10022, 0, "2026-07-03", 0,
                                     {{a, depot, 2, 10005}, {h, depot, 2, 10002}})));
        const qint64 sale = f.stock(10005, "2026-07-04", {{h, depot, 1, 0}});
        QVERIFY(sale);
        // The cost of a line is in cents, so 5.00 is 500 here and not 5 * kS.
        QCOMPARE(f.lineCost(sale), 500LL);
        std::string mess;
        // This purchase is dated between the first one and the assembly. The average of A before
        // the assembly becomes (50 + 70) / 20 = 6.00, so each H costs 6.00, both the one in stock
        // and the one already sold.
        const qint64 late = f.stock(10002, "2026-07-02", {{a, depot, 10, 70}}, &mess);
        QVERIFY2(late, mess.c_str());
        QCOMPARE(held(h), QString("1/6.00"));
        QCOMPARE(f.lineCost(sale), 600LL);
        // Removing the late purchase must run the same recalculation backwards, down to the sale,
        // which was never saved again itself.
        QCOMPARE(f.undo(late, true).state, 1);
        QCOMPARE(held(h), QString("1/5.00"));
        QCOMPARE(f.lineCost(sale), 500LL);
    }

    // A part's average before a dismantling weighs its share: a receipt of the part back-dated
    // before it shares the item's cost again.
    void dismantlingSharesFollowBackDatedParts() {
        const qint64 a = f.commodity("拆补零件甲"), b = f.commodity("拆补零件乙"),
                     h = f.commodity("拆补组合");
        buy(a, 1, 5, "2026-05-01");
        buy(b, 1, 5, "2026-05-01");
        buy(h, 1, 20, "2026-05-01");
        QVERIFY(saved(
            InstallPayload(10023, 0, "2026-05-03", 0,
                           {{h, depot, 1, 10005}, {a, depot, 1, 10002}, {b, depot, 1, 10002}})));
        // A and B both cost 5.00, so the item's 20.00 is split evenly: each part has its own 5.00
        // plus 10.00.
        QCOMPARE(held(a), QString("2/15.00"));
        QCOMPARE(held(b), QString("2/15.00"));
        // The part's average 5.00 -> 10.00: 20.00 shared 10 : 5.
        const qint64 late = f.stock(10002, "2026-05-02", {{a, depot, 1, 15}});
        QVERIFY(late);
        // A has cost 5 + 15 = 20.00 so far and now gets 20.00 x 10 / 15 = 13.33, making 33.33. B
        // gets the other 6.67 on top of its 5.00, although no document of B was touched.
        QCOMPARE(held(a), QString("3/33.33"));
        QCOMPARE(held(b), QString("2/11.67"));
    }

    // Lines are separated by commas and their fields by colons. refusals() puts a fourth field
    // into the row's del mark. The fee is kept as text, so it is sent exactly as written here.
    void refusals_data() {
        QTest::addColumn<QString>("rows"); // commodity:qty:code:serial ... with H, A, S, X
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("message");
        QTest::newRow("no item") << "A:1:10005" << 10022 << "0"
                                 << "请输入组合件商品";
        QTest::newRow("no parts") << "H:1:10002" << 10022 << "0"
                                  << "一行有效数据都没有录入";
        // A part marked "DEL" counts as absent, so this ends with the same message as sending no
        // part at all.
        QTest::newRow("only a deleted part") << "A:1:10005:DEL,H:1:10002" << 10022 << "0"
                                             << "一行有效数据都没有录入";
        // H is sent both as a part going out and as the item coming in, which would make its cost
        // depend on itself.
        QTest::newRow("item among the parts") << "A:1:10005,H:1:10005,H:1:10002" << 10022 << "0"
                                              << "不能既是组合件又是零配件";
        QTest::newRow("two items") << "A:1:10005,H:1:10002,X:1:10002" << 10022 << "0"
                                   << "组合件只能有一种商品";
        QTest::newRow("zero quantity") << "A:0:10005,H:1:10002" << 10022 << "0"
                                       << "数量必须大于零";
        QTest::newRow("quantity beyond bound") << "A:2000000000:10005,H:1:10002" << 10022 << "0"
                                               << "数量超出范围";
        QTest::newRow("negative fee") << "A:1:10005,H:1:10002" << 10022 << "-1"
                                      << "组装费用不能小于零";
        QTest::newRow("fee beyond bound") << "A:1:10005,H:1:10002" << 10022 << "100000000001"
                                          << "组装费用超出范围";
        QTest::newRow("bad line code") << "A:1:10003,H:1:10002" << 10022 << "0"
                                       << "出入库类型不正确";
        // S is created as a serial commodity, but its line carries no serial.
        QTest::newRow("serial without serial") << "A:1:10005,S:1:10002" << 10022 << "0"
                                               << "需要序列号";
        // The line code is right for a part, but a dismantling needs its item on a 10005 line, and
        // there is none.
        QTest::newRow("dismantling without item") << "A:1:10002" << 10023 << "0"
                                                  << "请输入组合件商品";
    }
    void refusals() {
        QFETCH(QString, rows);
        QFETCH(int, kind);
        QFETCH(QString, fee);
        QFETCH(QString, message);
        // This function runs once for each data row. The static map creates the four commodities
        // on the first run and the later rows use them again.
        static std::map<QString, qint64> ids;
        if (ids.empty())
            ids = {{"A", f.commodity("拒绝A")},
                   {"H", f.commodity("拒绝H")},
                   {"X", f.commodity("拒绝X")},
                   {"S", f.commodity("拒绝S", 1)}};
        std::vector<Row> sent;
        for (const QString& r : rows.split(',')) {
            const QStringList p = r.split(':');
            Row row{ids[p[0]], depot, p[1].toDouble(), p[2].toInt()};
            if (p.size() > 3)
                row.del = p[3].toStdString();
            sent.push_back(row);
        }
        Json payload = InstallPayload(kind, 0, "2026-06-10", 0, sent);
        // The builder was given a fee of 0, which is replaced here by the row's text. This has to
        // happen before the save, since the fee is part of what is being refused.
        payload["MainData"]["SR_Fre"] = fee.toStdString();
        const long long before = f.documentCount();
        const Reply r = save(payload);
        QCOMPARE(r.state, 0);
        QVERIFY2(QString::fromStdString(r.mess).contains(message), r.mess.c_str());
        // A refused save must not leave a document behind, not even an empty one, so the count
        // stays the same.
        QCOMPARE(f.documentCount(), before);
    }

    void historyListFiltersAndJoinsParts() {
        // The first name holds a plain comma on purpose. The list joins part names with commas, so
        // the one within the name has to come back full-width to keep the columns in step.
        const qint64 a = f.commodity("列表零件,甲"), b = f.commodity("列表零件乙"),
                     h = f.commodity("列表组合");
        buy(a, 10, 50);
        buy(b, 10, 20);
        const qint64 doc = saved(
            InstallPayload(10022, 0, "2026-08-01", 1,
                           {{a, depot, 2, 10005}, {b, depot, 1, 10005}, {h, depot, 1, 10002}}));
        QVERIFY(doc);
        auto list = [&](const Json& q) {
            return f.call("Storage_model/readInstaOrDismDataList", wire::DumpCompact(q));
        };
        // An empty text filter or a commodity id of 0 leaves that filter open. The start date
        // keeps out the assemblies of the tests above, which are all dated before August, so
        // exactly one row is expected.
        Json q = {{"DH", ""},    {"CmmdtID", 0}, {"CmmdtType", 0},      {"sDate", "2026-08-01"},
                  {"eDate", ""}, {"DeptID", ""}, {"MainType", "10002"}, {"tblType", "10022"}};
        const Reply all = list(q);
        QCOMPARE(all.state, 1);
        // The item's amount is 2 x 5 + 1 x 2 + 1 fee = 13. The part columns are parallel lists in
        // the same order: quantities 2,1, amounts 10,2 and prices 5,2.
        QCOMPARE(RowsMismatch(all.val, {"SR_ID=" + QString::number(doc) +
                                        ";PCName=列表组合;PQty=1;PAmount=13;PFre=1;Depot=装配仓;"
                                        "SCName=列表零件，甲,列表零件乙;SQty=2,1;SAmount=10,2;"
                                        "SPrice=5,2;PUnde=备注"}),
                 QString());
        // The commodity filter: as the item, as a part.
        q["CmmdtID"] = a;
        // A is only a part here. With CmmdtType 0 the filter looks at the item and finds nothing,
        // with 1 it looks at the parts and finds the document.
        QCOMPARE(list(q).val.size(), size_t(0));
        q["CmmdtType"] = 1;
        QCOMPARE(list(q).val.size(), size_t(1));
        q["CmmdtID"] = 0;
        q["DH"] = "no-such%";
        QCOMPARE(list(q).val.size(), size_t(0));
        q["DH"] = "";
        q["DeptID"] = std::to_string(other);
        QCOMPARE(list(q).val.size(), size_t(0));
        // Fixed sets: a mismatched kind pair, a bad date or an unknown warehouse are refused.
        for (const auto& [key, value] :
             std::vector<std::pair<std::string, Json>>{{"tblType", "10023"},
                                                       {"sDate", "2026-13-45"},
                                                       {"DeptID", "99999"},
                                                       {"CmmdtType", "2"}}) {
            // Each round works on a copy with the warehouse filter cleared, then spoils one key,
            // so that the refusal comes from that key alone. The valid pairs are 10002 with 10022
            // and 10005 with 10023.
            Json bad = q;
            bad["DeptID"] = "";
            bad[key] = value;
            QCOMPARE(list(bad).state, 0);
        }
        q["MainType"] = "10005";
        q["tblType"] = "10023";
        q["DeptID"] = "";
        // The pair is valid this time, so the query is accepted; the list is empty because no
        // dismantling is dated from August on.
        QCOMPARE(list(q).val.size(), size_t(0));
    }

    void templatesAreStoredVerbatimByKind() {
        const std::string sub = "[{\"SRE_CmID\":1,\"SRE_ReCode\":10002,\"SRE_Qty\":1}]";
        // The lines travel as JSON text within a string, not as a nested array, which lets the
        // test compare the stored text character for character.
        auto saveT = [&](Json type, const std::string& lines) {
            return f.call("Storage_model/saveTempletData",
                          wire::DumpCompact(Json{{"TM_Sub", lines},
                                                 {"TM_Type", type},
                                                 {"TM_Name", "常用模板"},
                                                 {"TM_MainPM", "组合件"}}));
        };
        QCOMPARE(saveT(1, sub).state, 1);
        // Types other than those in use are refused, and so are lines that parse but are no array,
        // or that do not parse at all.
        QCOMPARE(saveT(2, sub).state, 0);
        QCOMPARE(saveT(0, "{\"a\":1}").state, 0);
        QCOMPARE(saveT(0, "not json").state, 0);
        const Reply one = f.call("Storage_model/readTempletData", "1");
        QCOMPARE(one.state, 1);
        QCOMPARE(one.val.size(), size_t(1));
        QCOMPARE(one.val[0].value("TM_Sub", ""), sub);
        QVERIFY(!one.val[0].value("TM_Date", "").empty());
        // Both saves with type 0 above were refused, so this list must be empty. It also shows
        // that the template of type 1 is not listed under the other type.
        QCOMPARE(f.call("Storage_model/readTempletData", "0").val.size(), size_t(0));
    }

    // An assembly and a sale take the same part at the same moment, round after round: stock
    // and every cost come out as if booked one by one.
    void assemblyAndSaleRaceForThePart() {
        const qint64 a = f.commodity("抢零件"), h = f.commodity("抢组合");
        // 300 pieces for 1000.00 cost 3.33 and a fraction each. The costs must be rounded to
        // cents, so the value left depends on the order of booking, which is what the test wants
        // to check.
        buy(a, 300, 1000, "2026-09-01");
        const int rounds = 20;
        const Till one(f.service.baseUrl(), f.part), two(f.service.baseUrl(), f.part);
        std::vector<Posted> assemblies, sales;
        // Each thread makes its own network manager, because a Qt object must be used in the
        // thread it lives in. Each result vector is filled by one thread only and read after both
        // have finished, so no lock is needed.
        std::unique_ptr<QThread> t1(QThread::create([&] {
            QNetworkAccessManager nam;
            for (int i = 0; i < rounds; ++i)
                assemblies.push_back(
                    one.save(nam, InstallPayload(10022, 0, "2026-09-02", 1,
                                                 {{a, depot, 3, 10005}, {h, depot, 1, 10002}})));
        }));
        std::unique_ptr<QThread> t2(QThread::create([&] {
            QNetworkAccessManager nam;
            for (int i = 0; i < rounds; ++i)
                sales.push_back(two.save(nam, LedgerFixture::stockPayload(10005, 0, "2026-09-02", 0,
                                                                          {{a, depot, 4, 0}})));
        }));
        t1->start();
        t2->start();
        // Both threads must end within the time limit before their results are read. The stock is
        // large enough for all rounds, so every save has to succeed whatever the order.
        QVERIFY(t1->wait(120000) && t2->wait(120000));
        for (const Posted& p : assemblies)
            QVERIFY2(p.ok, p.mess.c_str());
        for (const Posted& p : sales)
            QVERIFY2(p.ok, p.mess.c_str());
        // 300 - 20 x 3 - 20 x 4 = 160 left. Booked one by one in id order, the value left is
        // recomputed from the documents alone.
        const auto st = f.stockOf(a, depot);
        QCOMPARE(st.first, 160 * kS);
        std::vector<std::pair<qint64, double>> issues; // doc, qty
        for (const Posted& p : assemblies)
            issues.push_back({p.doc, 3});
        for (const Posted& p : sales)
            issues.push_back({p.doc, 4});
        // All documents of the race have the same date, so their ids give the order in which costs
        // are worked out. Sorting the pairs puts the ids in ascending order.
        std::sort(issues.begin(), issues.end());
        long long qty = 300 * kS, value = 1000 * kS, itemValue = 0;
        std::map<qint64, bool> isAssembly;
        for (const Posted& p : assemblies)
            isAssembly[p.doc] = true;
        for (const auto& [doc, q] : issues) {
            const long long take = std::llround(q * kS);
            // q x value / qty in whole cents, half away from zero.
            const __int128 n = static_cast<__int128>(take) * value,
                           d = static_cast<__int128>(qty) * 100;
            // Adding half the divisor rounds to the nearest cent. If a sale of 4 follows one
            // assembly, 990.00 is left for 297 pieces: 4 x 990 / 297 = 13.333, which gives 1333
            // cents, and times 100 is 133300 in the scale of kS.
            const long long cost = static_cast<long long>((n + d / 2) / d * 100);
            // The cost is taken at the average before the issue, so value and quantity may be
            // reduced only after it has been worked out.
            value -= cost;
            qty -= take;
            if (isAssembly[doc])
                itemValue += cost + kS; // fee 1.00
        }
        QCOMPARE(st.second, value);
        // The comparison is exact: 20 items, whose value is the sum of the rounded part costs plus
        // 20 fees of 1.00. A cost worked out from outdated stock would show up here or in the
        // value of the part.
        QCOMPARE(f.stockOf(h, depot), std::make_pair(20 * kS, itemValue));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
