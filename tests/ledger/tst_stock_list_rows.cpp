// The stock-document list reads what a row shows from columns kept beside each document (head
// members, warehouse ids) instead of the head and the lines, and shares the rows it writes
// between lists until their document changes. Its reply must be byte for byte what reading the
// heads and lines gives: with every filter and caller, after the columns are filled for an older
// store, and after edits, un-audits, deletes, renames and writes outside a save.
#include "StaffUsers.h"
#include "store/ledger/StockRowCache.h"

#include <QDate>
#include <QtTest>

#include <map>

namespace {

const char* const kListColumns[] = {"list_supp",    "list_cmmdts", "list_disj",  "list_fre",
                                    "list_ordercd", "list_node",   "list_depots"};

struct Caller {
    std::string name, part;
};

} // namespace

class TestStockListRows : public QObject {
    Q_OBJECT
    LedgerFixture f;
    qint64 depotA = 0, depotB = 0, depotC = 0, supplier = 0, customer = 0, clerk = 0;
    qint64 goods = 0, other = 0;
    std::vector<Caller> callers;
    std::vector<std::pair<std::string, Json>> queries;
    std::vector<qint64> docs;
    std::string refusal; // of the last save

    // A stock document with the head members the list shows.
    Json payload(int kind, qint64 id, int i, const std::vector<LedgerFixture::Line>& lines,
                 const std::string& note) {
        Json p = LedgerFixture::stockPayload(kind, id, "2026-03-0" + std::to_string(1 + i % 5),
                                             kind == 10002 || kind == 10003 ? supplier : customer,
                                             lines, i % 4 == 0);
        Json& h = p["MainData"];
        h["SR_SuppNm"] = kind == 10002 || kind == 10003 ? "供货甲" : "客户乙";
        h["SR_State"] = kind == 10002   ? (i % 3 ? "进货入库" : "其它入库")
                        : kind == 10005 ? "销售出库"
                                        : "其它出库";
        h["SR_Cmmdts"] = i % 2 ? "货品一等" + std::to_string(lines.size()) + "项" : "其它货";
        h["SR_Node"] = note;
        h["SR_OderCd"] = i % 5 == 0 ? "DD" + std::to_string(i) : "";
        h["SR_Disj"] = i % 6 == 0 ? Json(1.5) : Json(i % 3);
        h["SR_Fre"] = i % 7 == 0 ? Json("2") : Json(i % 2);
        h["SR_StaffID"] = i % 2 ? clerk : 0;
        return p;
    }

    qint64 save(const Json& p, const std::string& part) {
        const Reply r = LedgerFixture::parse(
            f.service.call("Storage_model/saveUpAllData", wire::DumpCompact(p), part));
        refusal = r.mess;
        return r.state == 1 && r.val.is_object() ? r.val.value("SR_ID", 0LL) : 0;
    }

    // Every query of the table for every caller, as the raw reply bodies.
    std::map<std::string, QByteArray> lists() {
        std::map<std::string, QByteArray> out;
        for (const Caller& c : callers)
            for (const auto& [name, q] : queries)
                out[c.name + " / " + name] =
                    f.service.call("Storage_model/getTableDataE", wire::DumpCompact(q), c.part);
        return out;
    }

    long long count(const std::string& sql) {
        store::Db db(f.dbPath);
        store::Stmt q(db, sql);
        return q.step() ? q.integer(0) : -1;
    }

    void exec(const std::string& sql) {
        store::Db db(f.dbPath);
        store::Stmt(db, sql).run();
    }

    // The list as the heads and lines give it: every kept column cleared.
    std::map<std::string, QByteArray> listsFromHeads() {
        std::string set;
        for (const char* c : kListColumns)
            set += std::string(set.empty() ? "" : ", ") + c + " = NULL";
        exec("UPDATE ledger_doc SET " + set);
        return lists();
    }

    // The lists as the store gives them now: every stock document gets a new version, so no
    // row comes from rows written before.
    std::map<std::string, QByteArray> listsFresh() {
        exec("UPDATE ledger_doc SET list_ver = random() WHERE family = 'stock'");
        return lists();
    }

    static void compare(const std::map<std::string, QByteArray>& got,
                        const std::map<std::string, QByteArray>& expected) {
        QCOMPARE(got.size(), expected.size());
        for (const auto& [name, body] : expected) {
            QVERIFY2(body.contains("\"state\":1"), qPrintable(QString::fromStdString(name)));
            const QByteArray& g = got.at(name);
            qsizetype at = 0;
            while (at < g.size() && at < body.size() && g[at] == body[at])
                ++at;
            // From a little before the first difference.
            const qsizetype from = std::max<qsizetype>(at - 200, 0);
            QVERIFY2(g == body, qPrintable(QString::fromStdString(name) + "\n" + g.mid(from, 600) +
                                           "\n" + body.mid(from, 600)));
        }
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        depotA = f.depot("甲仓");
        depotB = f.depot("乙仓");
        depotC = f.depot("丙仓");
        supplier = f.partner("供货甲");
        customer = f.partner("客户乙");
        clerk = f.partner("业务员一");
        goods = f.commodity("货品一");
        other = f.commodity("货品二");
        QVERIFY(f.stock(10002, "2026-02-01",
                        {{goods, depotA, 500, 5000},
                         {goods, depotB, 500, 5000},
                         {goods, depotC, 500, 5000},
                         {other, depotA, 500, 5000},
                         {other, depotB, 500, 5000}}));

        const Json rights =
            Json::array({StaffRight(10002, "1234567"), StaffRight(10003, "1234567"),
                         StaffRight(10005, "1234567"), StaffRight(10006, "1234567")});
        const StaffUser inA =
            MakeStaffUser(f, "甲仓员", rights, 0, 0, Json{{"US_Depot", std::to_string(depotA)}});
        const StaffUser own = MakeStaffUser(f, "只看自己", rights, 1, 1);
        QVERIFY(!inA.part.empty() && !own.part.empty());
        callers = {{"main", f.part}, {"warehouse A", inA.part}, {"own only", own.part}};

        const std::vector<std::vector<qint64>> layouts = {
            {depotA}, {depotB}, {depotA, depotB}, {depotB, depotA, depotB}, {depotC, depotA}};
        const int kinds[] = {10002, 10003, 10005, 10006};
        for (int i = 0; i < 24; ++i) {
            std::vector<LedgerFixture::Line> lines;
            for (qint64 d : layouts[i % layouts.size()])
                lines.push_back({i % 3 ? goods : other, d, 1, 10.0 + i});
            // A quote in the note puts an escape in the head.
            const std::string note = i % 8 == 3 ? "带\"引号\"的备注" : "备注" + std::to_string(i);
            // The user who sees only his own documents saves some of them.
            const std::string& by = i % 5 == 1 && i % 4 ? own.part : f.part;
            const qint64 id = save(payload(kinds[i % 4], 0, i, lines, note), by);
            QVERIFY2(id > 0, qPrintable(QString("document %1: ").arg(i) + refusal.c_str()));
            docs.push_back(id);
        }

        const auto query = [](Json changes) {
            Json q = {{"findTxt", ""},         {"CustID", 0},    {"sDate", "2026-01-01"},
                      {"eDate", "2026-12-31"}, {"DateType", ""}, {"SR_State", ""},
                      {"SR_DeptNm", ""},       {"tblType", ""}};
            for (auto it = changes.begin(); it != changes.end(); ++it)
                q[it.key()] = it.value();
            return q;
        };
        const std::string today = QDate::currentDate().toString("yyyy-MM-dd").toStdString();
        queries = {
            {"all", query({})},
            {"code", query({{"findTxt", "0003"}})},
            {"partner text", query({{"findTxt", "供货"}})},
            {"commodities text", query({{"findTxt", "货品一"}})},
            {"note text", query({{"findTxt", "引号"}})},
            {"no match", query({{"findTxt", "无此文字"}})},
            {"partner", query({{"CustID", customer}})},
            {"document dates", query({{"sDate", "2026-03-02"}, {"eDate", "2026-03-04"}})},
            {"entry dates",
             query({{"DateType", "SR_SaveDate"}, {"sDate", today}, {"eDate", today}})},
            {"states", query({{"SR_State", "'其它入库','销售出库'"}})},
            {"warehouse", query({{"SR_DeptNm", "乙仓"}})},
            {"renamed warehouse", query({{"SR_DeptNm", "乙仓新"}})},
            {"kinds", query({{"tblType", "10005,10006"}})},
        };
    }
    void cleanupTestCase() { f.service.stop(); }

    void listedAsFromTheHeads() {
        // Most rows come from the columns; heads with escapes and real numbers from the head.
        QVERIFY(count("SELECT COUNT(*) FROM ledger_doc WHERE family = 'stock' AND list_node IS "
                      "NOT NULL AND list_disj IS NOT NULL AND list_depots IS NOT NULL") > 12);
        QVERIFY(count("SELECT COUNT(*) FROM ledger_doc WHERE list_node IS NULL") > 0);
        // Saved documents have a version, or no list would ever share their rows.
        QCOMPARE(count("SELECT COUNT(*) FROM ledger_doc WHERE family = 'stock' AND list_ver IS "
                       "NULL"),
                 0LL);
        QCOMPARE(count("SELECT COUNT(*) FROM ledger_doc WHERE list_depots = '," +
                       std::to_string(depotB) + "," + std::to_string(depotA) + ",'"),
                 5LL);
        const auto fromColumns = lists();
        compare(fromColumns, listsFromHeads());
    }

    // An older store gets the columns filled when it opens.
    void olderStoreFilled() {
        const auto expected = lists(); // the columns are cleared: read from the heads
        f.service.stop();
        {
            store::Db db(f.dbPath);
            // The heads' list columns came before the transfer list's, which index one of them.
            LedgerFixture::beforeTransferListValues(db);
            for (const char* t :
                 {"ledger_doc_list_insert", "ledger_doc_list_update", "ledger_line_list_insert",
                  "ledger_line_list_delete", "ledger_line_list_update", "ledger_doc_list_version"})
                db.exec(std::string("DROP TRIGGER ") + t);
            db.exec("DROP INDEX ledger_doc_stock_list");
            for (const char* c : kListColumns)
                db.exec(std::string("ALTER TABLE ledger_doc DROP COLUMN ") + c);
            db.exec("ALTER TABLE ledger_doc DROP COLUMN list_ver");
            db.exec("DELETE FROM schema_versions WHERE module = 'ledger_stock_list'");
        }
        QVERIFY2(f.service.start(), qPrintable(f.service.error()));
        QCOMPARE(count("SELECT COUNT(*) FROM ledger_doc WHERE family = 'stock' AND list_depots IS "
                       "NULL"),
                 0LL);
        compare(lists(), expected);
    }

    // Edits, un-audits, deletes and renames reach the kept columns and the rows lists share.
    void changesKeepTheColumns() {
        lists(); // every row written once before the changes
        // Another note, partner text and warehouse order; two warehouses to three.
        QCOMPARE(save(payload(10003, docs[1], 5, {{goods, depotB, 2, 30}, {goods, depotA, 1, 9}},
                              "改过的备注"),
                      f.part),
                 docs[1]);
        QCOMPARE(save(payload(10005, docs[2], 9,
                              {{goods, depotC, 1, 5}, {other, depotA, 1, 5}, {goods, depotB, 1, 5}},
                              "三个仓"),
                      f.part),
                 docs[2]);
        // The escape gone from a head that had one.
        QCOMPARE(save(payload(10006, docs[3], 3, {{goods, depotA, 1, 7}}, "无引号"), f.part),
                 docs[3]);
        QCOMPARE(f.undo(docs[4], false).state, 1);
        QCOMPARE(f.undo(docs[5], true).state, 1);
        f.put(1005, {{"d_ID", depotB}, {"d_dname", "乙仓新"}, {"d_dstate", 1}});
        f.put(1021, {{"CU_ID", clerk}, {"CU_Name", "业务员改名"}});
        QCOMPARE(count("SELECT list_node = '改过的备注' FROM ledger_doc WHERE doc_id = " +
                       std::to_string(docs[1])),
                 1LL);
        QCOMPARE(count("SELECT list_depots = '," + std::to_string(depotC) + "," +
                       std::to_string(depotA) + "," + std::to_string(depotB) +
                       ",' FROM ledger_doc WHERE doc_id = " + std::to_string(docs[2])),
                 1LL);
        const auto fromColumns = lists();
        QVERIFY(fromColumns.at("main / all").contains("乙仓新"));
        QVERIFY(fromColumns.at("main / all").contains("业务员改名"));
        QVERIFY(!fromColumns.at("main / all").contains("\"SR_ID\":" + QByteArray::number(docs[5])));
        compare(fromColumns, listsFromHeads());
    }

    // Lines stored out of line order or changed in place leave the warehouses to the lines.
    // The kept warehouse list belongs to stock documents: an edited order, whose lines are
    // deleted and stored again, never gets one.
    void otherFamiliesKeepNoWarehouseList() {
        const auto save = [&](qint64 id) {
            const Reply r = f.call("Order_model/saveOdreAllDataE",
                                   wire::DumpCompact(LedgerFixture::orderPayload(
                                       10001, id, supplier, "2026-03-01",
                                       {{goods, depotA, 2, 20}, {other, depotB, 1, 10}})));
            return r.state == 1 ? std::stoll(wire::ValueText(r.val["o_ID"])) : 0;
        };
        const qint64 order = save(0);
        QVERIFY(order);
        QCOMPARE(save(order), order);
        QCOMPARE(count("SELECT COUNT(*) FROM ledger_doc WHERE family <> 'stock' AND list_depots "
                       "IS NOT NULL"),
                 0LL);
    }

    void linesChangedOutsideASave() {
        const std::string doc = std::to_string(docs[2]);
        exec("UPDATE ledger_line SET depot_id = " + std::to_string(depotC) +
             " WHERE doc_id = " + doc +
             " AND seq = (SELECT MIN(seq) FROM ledger_line WHERE "
             "doc_id = " +
             doc + ")");
        QCOMPARE(count("SELECT list_depots IS NULL FROM ledger_doc WHERE doc_id = " + doc), 1LL);
        exec("UPDATE ledger_doc SET list_depots = ',' WHERE doc_id = " + doc);
        exec("INSERT INTO ledger_line (account_id, line_id, doc_id, seq, commodity_id, depot_id, "
             "qty, amount, body) SELECT account_id, line_id + 900000, doc_id, -1, commodity_id, " +
             std::to_string(depotB) + ", qty, amount, body FROM ledger_line WHERE doc_id = " + doc +
             " LIMIT 1");
        QCOMPARE(count("SELECT list_depots IS NULL FROM ledger_doc WHERE doc_id = " + doc), 1LL);
        compare(lists(), listsFromHeads());
    }

    // A save writes the columns derived from a new head with the row, where it is sure of them,
    // and leaves the others to the triggers: either way they are what the triggers make of the
    // stored head. A table of heads, as members set (or erased, when null) over a plain one.
    void savedColumnsAreTheTriggers() {
        const Json kErase; // null: the member is left out; an empty array: set to null
        struct Case {
            const char* name;
            Json members;
        };
        const std::vector<Case> cases = {
            {"plain", Json::object()},
            {"members left out",
             {{"SR_Node", kErase},
              {"SR_StaffID", kErase},
              {"SR_SuppNm", kErase},
              {"SR_Cmmdts", kErase}}},
            {"escape in a text", {{"SR_Node", "带\"引号\""}}},
            {"escape in another member", {{"SR_Extra", "a\\b"}}},
            {"staff id as text", {{"SR_StaffID", "7"}}},
            {"staff id real", {{"SR_StaffID", 1.5}}},
            {"large staff id", {{"SR_StaffID", 10000000000000000LL}}},
            {"null member", {{"SR_SuppNm", Json::array()}}},
            {"number for a text", {{"SR_SuppNm", 12}, {"SR_Node", true}}},
            {"key named as a value", {{"SR_Node", "SR_Cmmdts"}, {"SR_Cmmdts", "SR_StaffID"}}},
            {"key only in a nested object",
             {{"SR_Node", kErase}, {"SR_Extra", {{"SR_Node", "内"}, {"SR_StaffID", 3}}}}},
            {"real discount", {{"SR_Disj", 1.5}}},
        };
        std::vector<std::pair<std::string, qint64>> saved;
        for (const Case& c : cases) {
            Json p = payload(10002, 0, 1,
                             {{goods, depotB, 1, 5}, {goods, depotA, 1, 5}, {other, depotB, 1, 5}},
                             "备注");
            Json& h = p["MainData"];
            for (auto it = c.members.begin(); it != c.members.end(); ++it) {
                if (it.value().is_null())
                    h.erase(it.key());
                else
                    h[it.key()] = it.value().is_array() ? Json() : it.value();
            }
            const qint64 id = save(p, f.part);
            QVERIFY2(id > 0, qPrintable(QString(c.name) + ": " + refusal.c_str()));
            saved.emplace_back(c.name, id);
        }
        // An order and a receipt keep the cash report's columns the same way.
        const Reply order =
            f.call("Order_model/saveOdreAllDataE",
                   wire::DumpCompact(LedgerFixture::orderPayload(10001, 0, supplier, "2026-03-01",
                                                                 {{goods, depotA, 2, 20}})));
        QCOMPARE(order.state, 1);
        saved.emplace_back("order", std::stoll(wire::ValueText(order.val["o_ID"])));
        const Json receipt = {{"MainData",
                               {{"F_ReCode", "10012"},
                                {"F_ID", 0},
                                {"F_code", ""},
                                {"F_date", "2026-03-01"},
                                {"F_HXList", ""},
                                {"F_SRIDList", ""},
                                {"F_CustID", customer},
                                {"F_StaffID", clerk},
                                {"F_Count", 0},
                                {"F_Smm", ""},
                                {"F_Deposit", 0},
                                {"F_Disj", 0},
                                {"F_Amount", 8},
                                {"F_Node", "收款备注"},
                                {"F_Auditing", 0}}},
                              {"SubData", Json::array({{{"FE_Account", "1 现金"},
                                                        {"FE_Amount", 8},
                                                        {"FE_AccountD", ""},
                                                        {"FE_DCode", ""},
                                                        {"FE_Node", ""},
                                                        {"FE_Auditing", 0},
                                                        {"FE_ReCode", 10012},
                                                        {"FE_ID", 0},
                                                        {"DEL", ""}}})},
                              {"IsAuditing", false}};
        const Reply paid = f.call("finance_model/insertFnncM", wire::DumpCompact(receipt));
        QVERIFY2(paid.state == 1, paid.mess.c_str());
        const qint64 receiptId = count("SELECT MAX(doc_id) FROM ledger_doc WHERE family = "
                                       "'finance'");
        saved.emplace_back("receipt", receiptId);

        const std::string columns = "quote(cash_staff) || '|' || quote(cash_note) || '|' || "
                                    "quote(list_supp) || '|' || quote(list_cmmdts) || '|' || "
                                    "quote(list_disj) || '|' || quote(list_fre) || '|' || "
                                    "quote(list_ordercd) || '|' || quote(list_node)";
        const auto read = [&](qint64 id) {
            store::Db db(f.dbPath);
            store::Stmt q(db,
                          "SELECT " + columns + ", list_depots FROM ledger_doc WHERE doc_id = ?");
            q.bind(1, static_cast<std::int64_t>(id));
            return q.step() ? std::pair{q.text(0), q.isNull(1) ? std::string("NULL") : q.text(1)}
                            : std::pair{std::string(), std::string()};
        };
        std::map<qint64, std::pair<std::string, std::string>> written;
        for (const auto& [name, id] : saved)
            written[id] = read(id);
        QVERIFY(written[saved[0].second].first.find("NULL") == std::string::npos);
        // The triggers compute every column again from the stored head.
        exec("UPDATE ledger_doc SET head = head WHERE doc_id >= " +
             std::to_string(saved.front().second));
        const std::string depots =
            "," + std::to_string(depotB) + "," + std::to_string(depotA) + ",";
        for (const auto& [name, id] : saved) {
            const auto& [before, list] = written[id];
            const std::string after = read(id).first;
            QVERIFY2(before == after,
                     qPrintable(QString::fromStdString(name + ": " + before + " / " + after)));
            if (name != "order" && name != "receipt")
                QVERIFY2(list == depots, qPrintable(QString::fromStdString(name + ": " + list)));
        }
        compare(lists(), listsFromHeads());
    }

    // A row shared between lists never outlives a change of what it shows, whoever writes it.
    void writesOutsideASaveReachSharedRows() {
        const qint64 plain = save(
            payload(10002, 0, 1, {{goods, depotA, 1, 11}, {goods, depotB, 1, 12}}, "普通"), f.part);
        // An escape in the head: the row is read from the head, and shared all the same.
        const qint64 quoted =
            save(payload(10005, 0, 3, {{goods, depotA, 1, 13}}, "带\"引号\""), f.part);
        QVERIFY2(plain && quoted, refusal.c_str());
        QCOMPARE(count("SELECT list_node IS NULL FROM ledger_doc WHERE doc_id = " +
                       std::to_string(quoted)),
                 1LL);
        const struct {
            const char* name;
            qint64 doc;
            std::string set; // of ledger_doc, or a whole statement
        } cases[] = {
            {"amount", plain, "amount = amount + 12345"},
            {"audit", plain, "auditing = 1 - auditing, aud_date = '2026-05-05 10:00:00'"},
            {"state", plain, "state = '盘盈入库'"},
            {"staff", plain,
             "staff_id = CASE staff_id WHEN 0 THEN " + std::to_string(clerk) + " ELSE 0 END"},
            {"code", plain, "code = code || 'Z'"},
            {"document date", plain, "doc_date = '2026-03-04'"},
            {"entry date", plain, "save_date = '2026-04-04 08:00:00'"},
            {"user", plain, "user_id = 0"},
            {"head", plain, "head = json_set(head, '$.SR_Node', '直接改的备注')"},
            {"kept column", plain, "list_cmmdts = '直接改的货品'"},
            {"kept warehouses", plain, "list_depots = '," + std::to_string(depotC) + ",'"},
            {"line moved", plain,
             "UPDATE ledger_line SET depot_id = " + std::to_string(depotA) +
                 " WHERE doc_id = " + std::to_string(plain)},
            {"head read as it stands", quoted, "head = replace(head, '引号', '括号')"},
            {"amount of a row from its head", quoted, "paym = paym + 10000"},
            {"lines gone", quoted,
             "DELETE FROM ledger_line WHERE doc_id = " + std::to_string(quoted)},
        };
        for (const auto& c : cases) {
            const auto before = lists();
            exec(c.set.rfind("UPDATE", 0) == 0 || c.set.rfind("DELETE", 0) == 0
                     ? c.set
                     : "UPDATE ledger_doc SET " + c.set +
                           " WHERE doc_id = " + std::to_string(c.doc));
            const auto got = lists();
            QVERIFY2(got.at("main / all") != before.at("main / all"), c.name);
            compare(got, listsFresh());
        }
        // The kept columns as the head gives them again.
        exec("UPDATE ledger_doc SET head = head WHERE doc_id = " + std::to_string(plain));
    }

    // Over several pages, rows shared and rows read again interleave in the list's order.
    void pagesPartlyShared() {
        std::string columns, copied;
        {
            store::Db db(f.dbPath);
            store::Stmt q(db, "SELECT name FROM pragma_table_info('ledger_doc')");
            while (q.step()) {
                const std::string c = q.text(0);
                columns += (columns.empty() ? "" : ", ") + c;
                copied += copied.empty() ? "" : ", ";
                copied += c == "doc_id" ? "doc_id + ?1" : c == "code" ? "code || ?2" : c;
            }
        }
        // Copies of the heads without lines: more than two pages of 200.
        for (int k = 1; k <= 20; ++k) {
            store::Db db(f.dbPath);
            store::Stmt q(db, "INSERT INTO ledger_doc (" + columns + ") SELECT " + copied +
                                  " FROM ledger_doc WHERE family = 'stock' AND doc_id < 1000000");
            q.bind(1, std::int64_t(k) * 1000000).bind(2, "-" + std::to_string(k)).run();
        }
        QVERIFY(count("SELECT COUNT(*) FROM ledger_doc WHERE family = 'stock'") > 450);
        lists();
        // Changed documents here and there: the first page, among the others, the last.
        QCOMPARE(save(payload(10003, docs[1], 5, {{goods, depotA, 3, 30}}, "再改一次"), f.part),
                 docs[1]);
        exec("UPDATE ledger_doc SET amount = amount + 10000 WHERE doc_id % 7 = 3");
        exec("DELETE FROM ledger_doc WHERE doc_id % 11 = 5 AND doc_id > 1000000");
        const auto got = lists();
        compare(got, listsFresh());
        compare(got, listsFromHeads());
    }

    // The shared rows stay within their bound, and rows in use are not evicted for new ones: a
    // list longer than the bound, read again and again, still finds some of its rows.
    void sharedRowsBounded() {
        using store::ledger::StockRowCache;
        using Row = std::shared_ptr<const store::ledger::StockRowText>;
        StockRowCache& cache = StockRowCache::Of("bounded test store");
        const std::size_t bound = 200u << 10;
        store::ledger::SetStockRowCacheBytes(bound);
        const auto batch = [](std::int64_t from, std::int64_t version) {
            std::vector<std::pair<StockRowCache::Key, Row>> rows;
            for (std::int64_t doc = from; doc < from + 1000; ++doc) {
                auto r = std::make_shared<store::ledger::StockRowText>();
                r->text = std::string(1000, 'x') + std::to_string(doc);
                rows.push_back({{1, doc, version}, Row(r)});
            }
            return rows;
        };
        const auto found = [&](const std::vector<std::pair<StockRowCache::Key, Row>>& rows) {
            std::vector<StockRowCache::Key> keys;
            for (const auto& [k, r] : rows)
                keys.push_back(k);
            std::vector<Row> out;
            cache.find(keys, out);
            // -1: a row found under another key's text.
            int n = 0;
            for (size_t i = 0; i < out.size(); ++i)
                if (out[i] && out[i]->text != rows[i].second->text)
                    return -1;
                else if (out[i])
                    ++n;
            return n;
        };
        const auto first = batch(0, 7), second = batch(1000, 7);
        cache.put(first);
        QVERIFY(cache.bytes() <= bound);
        const int kept = found(first);
        QVERIFY(kept > 50 && kept < 1000);
        cache.put(second);
        QVERIFY(cache.bytes() <= bound);
        QCOMPARE(found(first), kept);
        QVERIFY(found(second) < kept);
        // Another version or account is not the row; a new version replaces the old one.
        auto other = first;
        for (auto& [k, r] : other)
            ++k.version;
        QCOMPARE(found(other), 0);
        for (auto& [k, r] : other)
            k.account = 2, --k.version;
        QCOMPARE(found(other), 0);
        const auto newer = batch(0, 8);
        cache.put(newer);
        QCOMPARE(found(first), 0);
        QCOMPARE(found(newer), kept);
        store::ledger::SetStockRowCacheBytes(64u << 20);
    }
};

QTEST_GUILESS_MAIN(TestStockListRows)
#include "tst_stock_list_rows.moc"
