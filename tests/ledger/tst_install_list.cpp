// The assembly and dismantling history list, byte for byte: a small shop's documents (split
// serial and batch parts, fractions, fees, notes with quotes and commas, edits, un-audits,
// deletes, renamed commodities and warehouses) listed with each filter and for a staff member
// who sees only his own documents, two warehouses and no costs. The replies are compared with
// ones recorded from the list as it read every line's stored text; set QUILLO_RECORD=1 to
// record them again. The same replies come from a store whose copied list columns are
// emptied (each row then read from its stored text) and from an older store filled by the
// migration.
#include "InstallPayload.h"
#include "LedgerFixture.h"
#include "StaffUsers.h"
#include "store/ledger/Decimal.h"
#include "store/ledger/LedgerInternal.h"

#include <QFile>

namespace {

const char* kRecorded = QUILLO_FIXTURES "/ledger/install_list_replies.json";

// The reply as it came, but for the audit times (the clock's): only whether there is one.
std::string Normalized(const QByteArray& body) {
    static const QRegularExpression audit(R"re(("SR_AudDate\\?":\\?")[^"\\]+)re");
    return QString::fromUtf8(body).replace(audit, "\\1T").toStdString();
}

struct ListCase {
    std::string name;
    Json query;
    const StaffUser* user = nullptr; // the main account when none
};

} // namespace

class TestInstallList : public QObject {
    Q_OBJECT
    LedgerFixture f;
    qint64 d1 = 0, d2 = 0, partA = 0, partB = 0, serial = 0, batch = 0, kit = 0, kit2 = 0;
    StaffUser staff, viewer;
    std::vector<ListCase> cases;
    std::vector<qint64> docs;

    qint64 save(const Json& payload, const std::string& part = {}) {
        const Reply r = LedgerFixture::parse(f.service.call("Storage_model/saveUpAllData",
                                                            wire::DumpCompact(payload),
                                                            part.empty() ? f.part : part));
        if (r.state != 1)
            qWarning("%s", r.mess.c_str());
        return r.state == 1 && r.val.is_object() ? r.val.value("SR_ID", 0LL) : 0;
    }
    qint64 lineOf(qint64 doc, qint64 commodity) {
        const Reply r = f.call("Storage_model/readInstaOrDismData", std::to_string(doc));
        for (const Json& l : r.val["SubData"])
            if (l.value("c_ID", 0LL) == commodity)
                return l.value("ID", 0LL);
        return 0;
    }
    void buy(qint64 c, qint64 depot, double qty, double amount, const std::string& codes = {},
             const std::string& prod = {}) {
        std::string mess;
        QVERIFY2(f.stock(10002, "2026-01-05", {{c, depot, qty, amount, codes, prod}}, &mess),
                 mess.c_str());
    }
    // Every case's reply, by case name.
    Json replies() {
        Json out = Json::object();
        for (const ListCase& c : cases) {
            const QByteArray body =
                f.service.call("Storage_model/readInstaOrDismDataList", wire::DumpCompact(c.query),
                               c.user ? c.user->part : f.part);
            out[c.name] = Normalized(body);
        }
        return out;
    }
    // The first case whose reply differs from `want`, with both replies; empty when none.
    static QString Difference(const Json& got, const Json& want) {
        for (const auto& [name, rows] : want.items())
            if (!got.contains(name) || got[name] != rows)
                return QString::fromStdString(name + "\n got:  " + wire::ValueText(got[name]) +
                                              "\n want: " + wire::ValueText(rows));
        return got.size() == want.size() ? QString() : QString("case count differs");
    }
    // Install lines and heads without their copied values, and other lines with some; 0 when
    // all are as they should be.
    qint64 uncopied() {
        store::Db db(f.dbPath);
        store::Stmt q(db, "SELECT (SELECT COUNT(*) FROM ledger_line l JOIN ledger_doc d ON "
                          "d.account_id = l.account_id AND d.doc_id = l.doc_id WHERE d.family = "
                          "'install' AND (l.list_qty IS NULL OR l.list_unit IS NULL OR "
                          "l.list_note IS NULL)) + (SELECT COUNT(*) FROM ledger_line l JOIN "
                          "ledger_doc d ON d.account_id = l.account_id AND d.doc_id = l.doc_id "
                          "WHERE d.family <> 'install' AND l.list_qty IS NOT NULL) + (SELECT "
                          "COUNT(*) FROM ledger_doc WHERE family = 'install' AND (list_fee IS "
                          "NULL OR cash_note IS NULL))");
        return q.step() ? q.integer(0) : -1;
    }
    void exec(const std::string& sql) {
        store::Db db(f.dbPath);
        db.exec(sql);
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        d1 = f.depot("一仓");
        d2 = f.depot("二仓");
        partA = f.commodity("零件,甲");
        partB = f.commodity("零件乙");
        serial = f.commodity("串号件", 1);
        batch = f.commodity("批次件", 0, 1);
        kit = f.commodity("组合件");
        kit2 = f.commodity("第二组合件");
        const Json rights = Json::array({StaffRight(10022, "12345"), StaffRight(10023, "12345")});
        // One sees only his own documents and no costs, one every document of the first
        // warehouse alone.
        staff = MakeStaffUser(f, "装配员", rights, 1, 1, {{"US_PrCB", 0}});
        viewer = MakeStaffUser(f, "查看员", rights, 0, 0, {{"US_Depot", std::to_string(d1)}});
        QVERIFY(staff.id && viewer.id);
        buy(partA, d1, 100, 300);
        buy(partA, d2, 100, 350);
        buy(partB, d1, 100, 123.45);
        buy(serial, d1, 3, 300, "SN1,SN2,SN3");
        buy(batch, d1, 10, 70, "", "2026-01-01");
        buy(batch, d1, 10, 90, "", "2026-01-02");
        buy(kit, d1, 5, 500);
        buy(kit, d2, 5, 550);

        const auto kept = [&](qint64 id) {
            QVERIFY(id);
            docs.push_back(id);
        };
        // Parts in two warehouses, a fraction, line notes with a comma and a quote.
        kept(save(InstallPayload(10022, 0, "2026-03-01", 1.5,
                                 {{kit, d1, 1, 10002},
                                  {partA, d1, 2, 10005, "", 0, "", "", "一,二"},
                                  {partB, d2, 1.25, 10005, "", 0, "", "", "引\"号"}},
                                 false, "头\"注\\斜,逗")));
        // Split parts: two serials, two batches; the item into the second warehouse.
        kept(save(InstallPayload(10022, 0, "2026-03-05", 0,
                                 {{kit, d2, 2, 10002},
                                  {serial, d1, 1, 10005, "SN1"},
                                  {serial, d1, 1, 10005, "SN2"},
                                  {batch, d1, 2, 10005, "", 0, "", "2026-01-01"},
                                  {batch, d1, 3, 10005, "", 0, "", "2026-01-02"}})));
        // The same day by the staff member; another audited, then taken back.
        kept(save(InstallPayload(10022, 0, "2026-03-05", 2,
                                 {{kit2, d1, 1, 10002}, {partA, d1, 3, 10005}}),
                  staff.part));
        const qint64 unaudited = save(InstallPayload(
            10022, 0, "2026-03-07", 0, {{kit2, d2, 3, 10002}, {partA, d2, 1, 10005}}, true));
        kept(unaudited);
        QCOMPARE(f.undo(unaudited, false).state, 1);
        // Saved, then edited: another date, one part dropped, one changed, one added.
        const qint64 edited = save(
            InstallPayload(10022, 0, "2026-03-08", 1,
                           {{kit, d1, 1, 10002}, {partA, d1, 1, 10005}, {partB, d1, 1, 10005}}));
        kept(edited);
        QVERIFY(save(InstallPayload(10022, edited, "2026-03-09", 3.25,
                                    {{kit, d1, 1, 10002, "", lineOf(edited, kit)},
                                     {partB, d1, 4, 10005, "", lineOf(edited, partB)},
                                     {partA, d2, 2.5, 10005}},
                                    false, "改过")) == edited);
        kept(save(InstallPayload(10022, 0, "2026-03-09", 0,
                                 {{kit2, d1, 2, 10002}, {partB, d1, 2, 10005}}, true)));
        const qint64 deleted = save(InstallPayload(10022, 0, "2026-03-10", 0,
                                                   {{kit2, d1, 1, 10002}, {partA, d1, 1, 10005}}));
        QVERIFY(deleted);
        QCOMPARE(f.undo(deleted, true).state, 1);
        // Dismantlings: the item leaves, its parts come back.
        kept(save(
            InstallPayload(10023, 0, "2026-03-11", 0.5,
                           {{kit, d1, 1, 10005}, {partA, d1, 2, 10002}, {partB, d1, 1, 10002}})));
        kept(save(InstallPayload(
                      10023, 0, "2026-03-12", 0,
                      {{kit, d2, 2, 10005}, {serial, d2, 1, 10002, "SN9"}, {partA, d2, 1, 10002}}),
                  staff.part));
        // Renamed after the saves: the list shows the names of now.
        f.put(1002,
              {{"c_ID", partA}, {"c_Name", "新零件,甲"}, {"c_Units", "个"}, {"c_UnitsBase", "个"}});
        f.put(1005, {{"d_ID", d1}, {"d_dname", "新一仓"}, {"d_dstate", 1}});

        const Json assembly = {
            {"DH", ""},    {"CmmdtID", 0}, {"CmmdtType", 0},      {"sDate", ""},
            {"eDate", ""}, {"DeptID", ""}, {"MainType", "10002"}, {"tblType", "10022"}};
        Json dismantling = assembly;
        dismantling["MainType"] = "10005";
        dismantling["tblType"] = "10023";
        const auto with = [](Json q, const Json& set) {
            for (const auto& [k, v] : set.items())
                q[k] = v;
            return q;
        };
        const std::string code = wire::ValueText(
            f.call("Storage_model/readInstaOrDismData", std::to_string(docs[1])).val["SR_Code"]);
        cases = {
            {"assemblies", assembly},
            {"dismantlings", dismantling},
            {"from", with(assembly, {{"sDate", "2026-03-05"}})},
            {"to", with(assembly, {{"eDate", "2026-03-07"}})},
            {"period", with(assembly, {{"sDate", "2026-03-05"}, {"eDate", "2026-03-05"}})},
            {"code", with(assembly, {{"DH", code.substr(code.size() / 2)}})},
            {"code wildcard", with(assembly, {{"DH", "%"}})},
            {"item", with(assembly, {{"CmmdtID", kit}})},
            {"item is a part", with(assembly, {{"CmmdtID", partA}})},
            {"part", with(assembly, {{"CmmdtID", partA}, {"CmmdtType", 1}})},
            {"serial part", with(assembly, {{"CmmdtID", serial}, {"CmmdtType", "1"}})},
            {"item warehouse", with(assembly, {{"DeptID", std::to_string(d1)}})},
            {"second warehouse", with(assembly, {{"DeptID", std::to_string(d2)}})},
            {"dismantled part", with(dismantling, {{"CmmdtID", partA}, {"CmmdtType", 1}})},
            {"dismantled in", with(dismantling, {{"DeptID", std::to_string(d2)}})},
            {"all filters", with(assembly, {{"CmmdtID", kit},
                                            {"sDate", "2026-03-01"},
                                            {"eDate", "2026-03-31"},
                                            {"DeptID", std::to_string(d1)}})},
            {"staff assemblies", assembly, &staff},
            {"staff dismantlings", dismantling, &staff},
            {"first warehouse only", assembly, &viewer},
            {"first warehouse dismantlings", dismantling, &viewer},
        };
    }
    void cleanupTestCase() { f.service.stop(); }

    void listMatchesTheRecordedReplies() {
        const Json got = replies();
        QVERIFY(!got["assemblies"].empty() && !got["staff dismantlings"].empty());
        if (qEnvironmentVariableIntValue("QUILLO_RECORD") == 1) {
            QFile out(kRecorded);
            QVERIFY(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(QByteArray::fromStdString(got.dump(1) + "\n"));
            QSKIP("replies recorded");
        }
        QFile in(kRecorded);
        QVERIFY2(in.open(QIODevice::ReadOnly), kRecorded);
        const Json want = Json::parse(in.readAll().toStdString());
        QCOMPARE(Difference(got, want), QString());
    }

    // Heads and lines whose copied values are missing (as where SQL cannot tell them) are read
    // from their stored text, in the same list as the others.
    void rowsWithoutCopiedValuesAreReadFromTheirText() {
        const Json before = replies();
        exec("UPDATE ledger_line SET list_qty = NULL WHERE line_id % 3 = 0");
        exec("UPDATE ledger_line SET list_unit = NULL WHERE line_id % 3 = 1");
        exec("UPDATE ledger_line SET list_note = NULL WHERE line_id % 3 = 2");
        exec("UPDATE ledger_doc SET list_fee = NULL WHERE doc_id % 2 = 0");
        exec("UPDATE ledger_doc SET cash_note = NULL WHERE doc_id % 2 = 1");
        QCOMPARE(Difference(replies(), before), QString());
        // Writing the texts again copies their values again, now read by SQL rather than by
        // the save that wrote them: the same list.
        exec("UPDATE ledger_line SET body = body");
        exec("UPDATE ledger_doc SET head = head");
        QCOMPARE(uncopied(), 0);
        QCOMPARE(Difference(replies(), before), QString());
    }

    // Line texts another writer stores: where SQL copies a value it is the one reading the text
    // gives; where it cannot tell, it leaves NULL (and the list reads the text).
    void copiedValuesAreWhatTheTextGives_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("copied"); // every value copied
        const auto row = [](const char* name, const char* body, bool copied) {
            QTest::newRow(name) << QString::fromUtf8(body) << copied;
        };
        row("whole", "{\"SRE_Qty\":2,\"SRE_CmUnt\":\"个\",\"SRE_Node\":\"n\"}", true);
        row("fraction", "{\"SRE_CmUnt\":\"箱\",\"SRE_Qty\":1.1667,\"SRE_Node\":\"\"}", true);
        row("smallest", "{\"SRE_Qty\":0.0001,\"SRE_CmUnt\":\"\",\"SRE_Node\":\"\"}", true);
        row("negative", "{\"SRE_Qty\":-3.25,\"SRE_CmUnt\":\"\",\"SRE_Node\":\"\"}", true);
        row("large", "{\"SRE_Qty\":99999999999.5,\"SRE_CmUnt\":\"\",\"SRE_Node\":\"\"}", true);
        row("absent", "{\"SRE_Other\":1}", true);
        row("not an object", "[1,2]", true);
        row("escapes", "{\"SRE_Qty\":1,\"SRE_CmUnt\":\"a\\\"b\\\\c\",\"SRE_Node\":\"一,\\n\"}",
            true);
        row("unicode escape", "{\"SRE_Qty\":1,\"SRE_CmUnt\":\"\",\"SRE_Node\":\"\\u4e00\"}", false);
        row("key inside a text",
            "{\"SRE_Node\":\"x,\\\"SRE_Qty\\\":5\",\"SRE_Qty\":1,\"SRE_CmUnt\":\"\"}", true);
        row("five places", "{\"SRE_Qty\":1.00005,\"SRE_CmUnt\":\"\",\"SRE_Node\":\"\"}", false);
        row("too large", "{\"SRE_Qty\":1e20,\"SRE_CmUnt\":\"\",\"SRE_Node\":\"\"}", false);
        row("numeric text", "{\"SRE_Qty\":\"2.5\",\"SRE_CmUnt\":\"\",\"SRE_Node\":\"\"}", false);
        row("number as unit", "{\"SRE_Qty\":1,\"SRE_CmUnt\":3,\"SRE_Node\":\"\"}", false);
        row("null", "{\"SRE_Qty\":null,\"SRE_CmUnt\":null,\"SRE_Node\":null}", false);
        row("twice", "{\"SRE_Qty\":1,\"SRE_Qty\":2,\"SRE_CmUnt\":\"\",\"SRE_Node\":\"\"}", false);
        row("nested too",
            "{\"x\":{\"SRE_Qty\":1},\"SRE_Qty\":2,\"SRE_CmUnt\":\"\",\"SRE_Node\":\"\"}", false);
        row("spaced", "{ \"SRE_Qty\" : 1, \"SRE_CmUnt\":\"\", \"SRE_Node\":\"\"}", true);
        row("nested only", "{\"x\":{\"SRE_Qty\":1},\"SRE_Node\":\"\"}", true);
        row("escaped key", "{\"SRE_\\u0051ty\":1,\"SRE_CmUnt\":\"\",\"SRE_Node\":\"\"}", false);
        row("name as a value", "{\"SRE_Node\":\"SRE_Qty\",\"SRE_Qty\":1,\"SRE_CmUnt\":\"\"}",
            false);
        row("broken", "{\"SRE_Qty\":1,\"SRE_CmUnt\":\"\",\"SRE_Node\":\"\"", false);
    }
    void copiedValuesAreWhatTheTextGives() {
        QFETCH(QString, body);
        QFETCH(bool, copied);
        const std::string text = body.toStdString();
        // Rewritten by another writer: the trigger computes the values from the text.
        store::Db db(f.dbPath);
        // Written and read back on one connection, and not kept.
        store::Transaction tx(db);
        store::Stmt line(db, "SELECT line_id FROM ledger_line WHERE doc_id = ? ORDER BY seq");
        line.bind(1, static_cast<std::int64_t>(docs.front()));
        QVERIFY(line.step());
        const std::int64_t id = line.integer(0);
        store::Stmt(db, "UPDATE ledger_line SET body = ? WHERE line_id = ?")
            .bind(1, text)
            .bind(2, id)
            .run();
        store::Stmt q(db, "SELECT 1, list_qty, list_unit, list_note FROM ledger_line WHERE "
                          "line_id = ?");
        q.bind(1, id);
        QVERIFY(q.step());
        QCOMPARE(q.integer(0), 1);
        const Json read = store::ledger::MembersOfText(text, {"SRE_Qty", "SRE_CmUnt", "SRE_Node"});
        if (!q.isNull(1))
            QCOMPARE(q.integer(1), store::ledger::ScaledOf(store::ledger::Member(read, "SRE_Qty")));
        if (!q.isNull(2))
            QCOMPARE(q.text(2), store::ledger::TextOf(read, "SRE_CmUnt"));
        if (!q.isNull(3))
            QCOMPARE(q.text(3), store::ledger::TextOf(read, "SRE_Node"));
        QCOMPARE(!q.isNull(1) && !q.isNull(2) && !q.isNull(3), copied);
    }

    // A document stored after its lines and movements (as a copy or an import writes them)
    // lists as the one it copies.
    void documentStoredAfterItsLines() {
        const qint64 from = docs.front(), to = 1000;
        for (const char* sql :
             {"INSERT INTO ledger_line (account_id, line_id, doc_id, seq, commodity_id, depot_id, "
              "qty, amount, order_line_id, codes, prod_date, body) SELECT account_id, line_id + "
              "1000, 1000, seq, commodity_id, depot_id, qty, amount, order_line_id, codes, "
              "prod_date, body FROM ledger_line WHERE doc_id = %1",
              "INSERT INTO ledger_move (account_id, line_id, doc_id, commodity_id, depot_id, "
              "move_date, qty, cost, at_average, own_cost) SELECT account_id, line_id + 1000, "
              "1000, commodity_id, depot_id, move_date, qty, cost, at_average, own_cost FROM "
              "ledger_move WHERE doc_id = %1",
              "INSERT INTO ledger_doc (account_id, doc_id, family, recode, series, code, "
              "doc_date, user_id, save_date, aud_date, auditing, head, state, staff_id) SELECT "
              "account_id, 1000, family, recode, series, code || '-2', doc_date, user_id, "
              "save_date, aud_date, auditing, head, state, staff_id FROM ledger_doc WHERE doc_id "
              "= %1"})
            exec(QString(sql).arg(from).toStdString());
        const Reply r =
            f.call("Storage_model/readInstaOrDismDataList", wire::DumpCompact(cases.front().query));
        Json copy, original;
        for (const Json& row : r.val) {
            const qint64 id = row.value("SR_ID", 0LL);
            if (id == to)
                copy = row;
            else if (id == from)
                original = row;
        }
        QVERIFY(copy.is_object() && original.is_object());
        QCOMPARE(copy["SR_ID"], Json(to));
        copy["SR_ID"] = from;
        copy["Code"] = original["Code"];
        QCOMPARE(QString::fromStdString(copy.dump()), QString::fromStdString(original.dump()));
        for (const char* table : {"ledger_doc", "ledger_line", "ledger_move"})
            exec(std::string("DELETE FROM ") + table + " WHERE doc_id = 1000");
    }

    // A store from before the copied columns: the migration fills them.
    void olderStoreIsFilled() {
        const Json before = replies();
        f.service.stop();
        for (const char* sql :
             {"DROP TRIGGER ledger_line_sets_update", "DROP TRIGGER ledger_doc_sets_insert",
              "DROP TRIGGER ledger_doc_sets_fee", "DROP TRIGGER ledger_doc_sets_family",
              "DROP INDEX ledger_doc_sets", "DROP INDEX ledger_line_doc",
              "CREATE INDEX ledger_line_doc ON ledger_line (account_id, doc_id, seq, "
              "commodity_id, depot_id, qty, amount, line_id)",
              "DROP INDEX ledger_move_doc_cost",
              "CREATE INDEX ledger_move_doc_cost ON ledger_move (account_id, doc_id, line_id, "
              "cost)",
              "ALTER TABLE ledger_line DROP COLUMN list_qty",
              "ALTER TABLE ledger_line DROP COLUMN list_unit",
              "ALTER TABLE ledger_line DROP COLUMN list_note",
              "ALTER TABLE ledger_doc DROP COLUMN list_fee",
              "DELETE FROM schema_versions WHERE module = 'ledger_sets'"})
            exec(sql);
        QVERIFY2(f.service.start(), qPrintable(f.service.error()));
        QCOMPARE(uncopied(), 0);
        QCOMPARE(Difference(replies(), before), QString());
    }
};

QTEST_GUILESS_MAIN(TestInstallList)
#include "tst_install_list.moc"
