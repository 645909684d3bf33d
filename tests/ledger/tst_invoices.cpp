// Invoice records through the service: what is invoiced of a partner's documents, saving,
// editing (the record's own allocation taken back first), the lists, deleting, refusals, the
// stock documents an invoice holds, and concurrent saves of one document.
#include "LedgerFixture.h"
#include "StaffUsers.h"
#include "wire/Envelope.h"
#include "wire/Scrambler.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

class TestInvoices : public QObject {
    Q_OBJECT
    LedgerFixture f;
    qint64 depot = 0, goods = 0, customer = 0, other = 0, supplier = 0;
    qint64 d1 = 0, d2 = 0, purchase = 0;

    qint64 stockDoc(int kind, qint64 partner, double qty, double amount,
                    const std::string& date = "2026-12-20") {
        const Reply r = f.saveStock(
            LedgerFixture::stockPayload(kind, 0, date, partner, {{goods, depot, qty, amount}}));
        return r.state == 1 ? r.val.value("SR_ID", 0LL) : 0;
    }

    // An InvoiceRecord as the registration screens send it.
    static Json record(const std::string& id, qint64 partner, int kind,
                       const std::vector<std::pair<qint64, Json>>& hx,
                       const std::string& code = "FP001", const std::string& amount = "999") {
        Json list = Json::object();
        std::string ids;
        for (const auto& [doc, value] : hx) {
            list["HX_" + std::to_string(doc)] = value;
            list["HXCode_" + std::to_string(doc)] = kind == 10034 ? 10005 : 10002;
            ids += (ids.empty() ? "" : ",") + std::to_string(doc);
        }
        return {{"IN_ID", id},
                {"IN_CustID", partner},
                {"IN_Date", "2026-12-21"},
                {"IN_Cntt", "某某公司"},
                {"IN_Dutynum", "91330000"},
                {"IN_Code", code},
                {"IN_Amount", amount},
                {"IN_ReCode", kind},
                {"IN_IDList", ids},
                {"IN_IHXList", wire::DumpCompact(list)},
                {"IN_Smm", ""}};
    }
    Reply save(const Json& r) {
        return f.call("Storage_model/SaveInvoiceData", wire::DumpCompact(r));
    }
    Json docs(qint64 partner, const std::string& kind = "10005", int isDone = 0,
              const std::string& code = {}) {
        const Json q = {{"CustID", partner}, {"sDate", "2026-12-01"}, {"eDate", ""},
                        {"Code", code},      {"IsDone", isDone},      {"tblType", kind}};
        const Reply r = f.call("Storage_model/GetInvoiceData", wire::DumpCompact(q));
        return r.state == 1 ? r.val : Json();
    }
    Json list(const Json& q) {
        const Reply r = f.call("Storage_model/GetInvoiceDataList", wire::DumpCompact(q));
        return r.state == 1 ? r.val : Json();
    }
    long long invoicedCount() {
        store::Db db(f.dbPath);
        store::Stmt q(db, "SELECT COUNT(*) FROM ledger_invoice WHERE account_id = ?");
        q.bind(1, static_cast<std::int64_t>(f.account));
        return q.step() ? q.integer(0) : -1;
    }

private slots:
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        depot = f.depot("主仓");
        goods = f.commodity("货品");
        customer = f.partner("客户甲");
        other = f.partner("客户乙");
        supplier = f.partner("供应商丙");
        purchase = stockDoc(10002, supplier, 10, 50);
        d1 = stockDoc(10005, customer, 4, 100);
        d2 = stockDoc(10005, customer, 2, 60);
        QVERIFY(purchase && d1 && d2);
    }

    // 80.00 on D1 and 50.00 on D2; 30.00 more on D1 refused; edited to 20.00 (80.00 left, no
    // double count); listed; deleted, D1 back to 100.00.
    void scenario() {
        QCOMPARE(
            RowsMismatch(docs(customer),
                         {"单据金额=100;已开票额=;未开票额=100;往来单位=客户甲;单据类型=销售出库",
                          "单据金额=60;已开票额=;未开票额=60"}),
            QString());
        Reply r = save(record("0", customer, 10034, {{d1, 80}, {d2, "50.00"}}));
        QVERIFY2(r.state == 1, r.mess.c_str());
        const std::string id = wire::ValueText(r.val["IN_ID"]);
        QVERIFY(!id.empty() && id != "0");
        QCOMPARE(r.val.value("IN_Amount", 0.0), 130.0); // the sum, not what was sent
        QCOMPARE(
            RowsMismatch(r.val["SubData"], {"已开票额=80;未开票额=20", "已开票额=50;未开票额=10"}),
            QString());
        QCOMPARE(
            RowsMismatch(docs(customer), {"已开票额=80;未开票额=20;CF_ID=" + QString::number(d1),
                                          "已开票额=50;未开票额=10"}),
            QString());

        r = save(record("", customer, 10034, {{d1, 30}}, "FP002"));
        QCOMPARE(r.state, 0);
        QVERIFY2(QString::fromStdString(r.mess).contains("超过了未开票额20"), r.mess.c_str());
        QCOMPARE(invoicedCount(), 1LL);

        // The edit sends another partner, as a tab that queried someone else would: ignored.
        r = save(record(id, other, 10034, {{d1, 20}, {d2, 50}}, "FP001A"));
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(wire::ValueText(r.val["IN_ID"]), id);
        QCOMPARE(r.val.value("IN_CustID", 0LL), customer);
        QCOMPARE(r.val.value("IN_Amount", 0.0), 70.0);
        QCOMPARE(
            RowsMismatch(docs(customer), {"已开票额=20;未开票额=80", "已开票额=50;未开票额=10"}),
            QString());
        // Up to what is left once the record's own 20.00 is taken back.
        QCOMPARE(save(record(id, customer, 10034, {{d1, 100.01}, {d2, 50}})).state, 0);
        QCOMPARE(save(record(id, customer, 10034, {{d1, 100}, {d2, 50}})).state, 1);
        QCOMPARE(save(record(id, customer, 10034, {{d1, 20}, {d2, 50}}, "FP001A")).state, 1);

        const Reply e = f.call("Storage_model/GetInvoiceEdtData", id);
        QCOMPARE(e.state, 1);
        QCOMPARE(wire::ValueText(e.val["IN_Code"]), std::string("FP001A"));
        const Json hx = wire::ParseLenient(wire::ValueText(e.val["IN_IHXList"])).value;
        QCOMPARE(hx.value("HX_" + std::to_string(d1), 0.0), 20.0);
        QCOMPARE(hx.value("HXCode_" + std::to_string(d2), 0), 10005);
        QCOMPARE(
            RowsMismatch(e.val["SubData"], {"已开票额=20;未开票额=80", "已开票额=50;未开票额=10"}),
            QString());

        // Listed by partner, invoice number and document number; one row per document.
        const std::string d1Code = wire::ValueText(docs(customer)[0]["单据编号"]);
        struct Case {
            Json custId;
            int dateIdx, codeIdx;
            std::string code;
            int rows;
        };
        const Case cases[] = {
            {std::to_string(customer), 0, 0, "", 2},
            {customer, 1, 0, "", 2},
            {std::to_string(other), 0, 0, "", 0},
            {"", 0, 0, "FP001", 2},
            {"", 0, 0, "FP009", 0},
            {"", 0, 1, d1Code, 1},
        };
        for (const Case& c : cases) {
            const Json rows = list({{"CustID", c.custId},
                                    {"sDate", "2026-12-20"},
                                    {"eDate", "2026-12-21"},
                                    {"DateIdx", c.dateIdx},
                                    {"codeIdx", c.codeIdx},
                                    {"code", c.code},
                                    {"tblType", "10034"}});
            QVERIFY2(rows.is_array() && int(rows.size()) == c.rows, rows.dump().c_str());
        }
        // The invoice date is the 21st: a list of the 20th by invoice date finds nothing, by
        // document date both; an empty end is open.
        const Json byDay = list({{"CustID", ""},
                                 {"sDate", "2026-12-20"},
                                 {"eDate", "2026-12-20"},
                                 {"DateIdx", 0},
                                 {"codeIdx", 0},
                                 {"code", ""},
                                 {"tblType", 10034}});
        QCOMPARE(int(byDay.size()), 0);
        const Json open = list({{"CustID", 0},
                                {"sDate", "2026-12-20"},
                                {"eDate", ""},
                                {"DateIdx", 0},
                                {"codeIdx", 0},
                                {"code", ""},
                                {"tblType", 10034}});
        QCOMPARE(RowsMismatch(open, {"单据编号=" + QString::fromStdString(d1Code) +
                                         ";开票金额=20;发票金额=70;发票号=FP001A;发票抬头=某某公司;"
                                         "往来单位=客户甲;单据金额=100;IN_ID=" +
                                         QString::fromStdString(id),
                                     "开票金额=50;发票金额=70"}),
                 QString());
        // Purchase invoices are their own list.
        QCOMPARE(int(list({{"CustID", ""},
                           {"sDate", "2026-12-01"},
                           {"eDate", ""},
                           {"DateIdx", 0},
                           {"codeIdx", 0},
                           {"code", ""},
                           {"tblType", "10035"}})
                         .size()),
                 0);

        // A document with an invoice can be neither deleted nor made smaller than the invoice.
        Reply u = f.undo(d1, true);
        QCOMPARE(u.state, 0);
        QVERIFY2(QString::fromStdString(u.mess).contains("发票"), u.mess.c_str());
        u = f.saveStock(LedgerFixture::stockPayload(10005, d1, "2026-12-20", customer,
                                                    {{goods, depot, 1, 10}}));
        QCOMPARE(u.state, 0);

        QCOMPARE(f.call("Storage_model/DelInvoiceData", id).state, 1);
        QCOMPARE(RowsMismatch(docs(customer), {"已开票额=;未开票额=100", "已开票额=;未开票额=60"}),
                 QString());
        QVERIFY(f.call("Storage_model/GetInvoiceEdtData", id).val.is_null() ||
                f.call("Storage_model/GetInvoiceEdtData", id).val == "");
        QCOMPARE(f.call("Storage_model/DelInvoiceData", id).state, 0);
    }

    // Fully invoiced documents leave the list with IsDone 1; the document-number filter and a
    // purchase invoice against the supplier's stock-in.
    void doneAndPurchase() {
        const Reply r = save(record("0", customer, 10034, {{d2, 60}}, "FP100"));
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(int(docs(customer, "10005", 0).size()), 2);
        QCOMPARE(RowsMismatch(docs(customer, "10005", 1), {"CF_ID=" + QString::number(d1)}),
                 QString());
        const std::string d2Code = wire::ValueText(docs(customer)[1]["单据编号"]);
        QCOMPARE(RowsMismatch(docs(customer, "10005", 0, d2Code), {"未开票额=;已开票额=60"}),
                 QString());
        QCOMPARE(int(docs(0).size()), 0); // no partner lists nothing
        QCOMPARE(RowsMismatch(docs(supplier, "10002"),
                              {"单据金额=50;单据类型=进货入库;CF_recode=10002"}),
                 QString());
        const Reply p = save(record("0", supplier, 10035, {{purchase, "12.34"}}, "JP1"));
        QVERIFY2(p.state == 1, p.mess.c_str());
        QCOMPARE(RowsMismatch(docs(supplier, "10002"), {"已开票额=12.34;未开票额=37.66"}),
                 QString());
        QCOMPARE(f.call("Storage_model/DelInvoiceData", wire::ValueText(p.val["IN_ID"])).state, 1);
        QCOMPARE(f.call("Storage_model/DelInvoiceData", wire::ValueText(r.val["IN_ID"])).state, 1);
    }

    void refusals_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("message");
        auto add = [](const char* name, const Json& rec, const char* mess) {
            QTest::newRow(name) << QString::fromStdString(wire::DumpCompact(rec))
                                << QString::fromUtf8(mess);
        };
        // Filled in by the slot: the ids are known only once the documents exist.
        add("zero", Json{{"case", "zero"}}, "必须大于零");
        add("negative", Json{{"case", "negative"}}, "必须大于零");
        add("three decimals", Json{{"case", "cents"}}, "");
        add("above the document", Json{{"case", "above"}}, "超过了未开票额100");
        add("another partner's document", Json{{"case", "foreign"}}, "不属于该往来单位");
        add("a purchase document", Json{{"case", "kind"}}, "不属于该往来单位");
        add("a document kind sent wrong", Json{{"case", "hxcode"}}, "不属于该往来单位");
        add("no document", Json{{"case", "empty"}}, "一行有效数据都没有录入");
        add("malformed allocation key", Json{{"case", "key"}}, "格式错误");
        add("allocation not an object", Json{{"case", "text"}}, "格式错误");
        add("no invoice number", Json{{"case", "code"}}, "发票号");
        add("invoice number too long", Json{{"case", "long"}}, "不能超过50个字");
        add("unknown record", Json{{"case", "unknown"}}, "不存在");
        add("a record of the other kind", Json{{"case", "otherkind"}}, "不存在");
        add("no partner", Json{{"case", "nopartner"}}, "往来单位");
        add("bad kind", Json{{"case", "badkind"}}, "发票类型错误");
        add("bad date", Json{{"case", "date"}}, "发票日期");
    }
    void refusals() {
        QFETCH(QString, payload);
        QFETCH(QString, message);
        const std::string c = wire::ParseLenient(payload.toStdString()).value["case"];
        Json rec = record("0", customer, 10034, {{d1, 10}});
        if (c == "zero")
            rec = record("0", customer, 10034, {{d1, 0}});
        else if (c == "negative")
            rec = record("0", customer, 10034, {{d1, -5}});
        else if (c == "cents")
            rec = record("0", customer, 10034, {{d1, "1.005"}});
        else if (c == "above")
            rec = record("0", customer, 10034, {{d1, 100.01}});
        else if (c == "foreign")
            rec = record("0", other, 10034, {{d1, 10}});
        else if (c == "kind")
            rec = record("0", customer, 10034, {{purchase, 10}});
        else if (c == "hxcode")
            rec["IN_IHXList"] = wire::DumpCompact(
                Json{{"HX_" + std::to_string(d1), 10}, {"HXCode_" + std::to_string(d1), 10002}});
        else if (c == "empty")
            rec = record("0", customer, 10034, {});
        else if (c == "key")
            rec["IN_IHXList"] = R"({"HX_1 OR 1=1":10})";
        else if (c == "text")
            rec["IN_IHXList"] = "[10]";
        else if (c == "code")
            rec["IN_Code"] = "  ";
        else if (c == "long") {
            std::string code;
            for (int i = 0; i < 51; ++i)
                code += "发";
            rec["IN_Code"] = code;
        } else if (c == "unknown")
            rec["IN_ID"] = "987654";
        else if (c == "otherkind") {
            const Reply p = save(record("0", supplier, 10035, {{purchase, 1}}, "JPX"));
            QVERIFY(p.state == 1);
            rec["IN_ID"] = wire::ValueText(p.val["IN_ID"]);
        } else if (c == "nopartner")
            rec["IN_CustID"] = 0;
        else if (c == "badkind")
            rec["IN_ReCode"] = 10002;
        else if (c == "date")
            rec["IN_Date"] = "2026-13";
        const long long before = invoicedCount();
        const Reply r = save(rec);
        QCOMPARE(r.state, 0);
        QVERIFY2(QString::fromStdString(r.mess).contains(message), r.mess.c_str());
        QCOMPARE(invoicedCount(), before);
        QCOMPARE(RowsMismatch(docs(customer, "10005", 0), {"未开票额=100", "未开票额=60"}),
                 QString());
    }

    // Fifty characters of Chinese are fifty, not 150 bytes.
    void textCountsCharacters() {
        std::string code;
        for (int i = 0; i < 50; ++i)
            code += "票";
        const Reply r = save(record("0", customer, 10034, {{d1, 1}}, code));
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(wire::ValueText(r.val["IN_Code"]), code);
        QCOMPARE(f.call("Storage_model/DelInvoiceData", wire::ValueText(r.val["IN_ID"])).state, 1);
    }

    // Rights by flag (any to read, J2 new, J3 edit, J4 delete), US_CKDJ and US_EditDj.
    void rightsAndScope() {
        const Reply mine = save(record("0", customer, 10034, {{d1, 10}}, "BOSS1"));
        QVERIFY2(mine.state == 1, mine.mess.c_str());
        const std::string bossId = wire::ValueText(mine.val["IN_ID"]);
        auto as = [&](const StaffUser& u, const char* op, const std::string& args) {
            return LedgerFixture::parse(f.service.call(op, args, u.part));
        };
        const std::string docQuery = wire::DumpCompact(Json{{"CustID", customer},
                                                            {"sDate", ""},
                                                            {"eDate", ""},
                                                            {"Code", ""},
                                                            {"IsDone", 0},
                                                            {"tblType", "10005"}});
        const std::string listQuery = wire::DumpCompact(Json{{"CustID", ""},
                                                             {"sDate", ""},
                                                             {"eDate", ""},
                                                             {"DateIdx", 0},
                                                             {"codeIdx", 0},
                                                             {"code", "BOSS1"},
                                                             {"tblType", "10034"}});
        const char* noRight = "抱歉，您没有操作的权限，请联系管理员！";

        const StaffUser viewer = MakeStaffUser(f, "看票员", Json::array({StaffRight(10034, "1")}));
        QVERIFY(viewer.id);
        QCOMPARE(as(viewer, "Storage_model/GetInvoiceData", docQuery).state, 1);
        QCOMPARE(as(viewer, "Storage_model/GetInvoiceDataList", listQuery).val.size(), size_t(1));
        Reply r = as(viewer, "Storage_model/SaveInvoiceData",
                     wire::DumpCompact(record("0", customer, 10034, {{d1, 5}}, "V1")));
        QCOMPARE(r.mess, std::string(noRight));
        QCOMPARE(as(viewer, "Storage_model/DelInvoiceData", bossId).mess, std::string(noRight));
        // Purchase invoices are another right.
        QCOMPARE(as(viewer, "Storage_model/GetInvoiceData",
                    wire::DumpCompact(Json{{"CustID", supplier}, {"tblType", "10002"}}))
                     .mess,
                 std::string(noRight));

        // Sees only his own documents and records.
        const StaffUser own =
            MakeStaffUser(f, "自开员", Json::array({StaffRight(10034, "1234")}), 1, 1);
        QVERIFY(own.id);
        QCOMPARE(as(own, "Storage_model/GetInvoiceData", docQuery).val.size(), size_t(0));
        QCOMPARE(as(own, "Storage_model/GetInvoiceDataList", listQuery).val.size(), size_t(0));
        r = as(own, "Storage_model/SaveInvoiceData",
               wire::DumpCompact(record("0", customer, 10034, {{d1, 5}}, "O1")));
        QCOMPARE(r.state, 0);
        QCOMPARE(as(own, "Storage_model/GetInvoiceEdtData", bossId).state, 0);

        // Sees others' documents but changes only his own records.
        const StaffUser clerk =
            MakeStaffUser(f, "开票员", Json::array({StaffRight(10034, "1234")}), 0, 1);
        QVERIFY(clerk.id);
        QCOMPARE(as(clerk, "Storage_model/GetInvoiceData", docQuery).val.size(), size_t(2));
        r = as(clerk, "Storage_model/SaveInvoiceData",
               wire::DumpCompact(record("0", customer, 10034, {{d1, 5}}, "C1")));
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(r.val.value("IN_UserID", 0LL), clerk.id);
        const std::string clerkId = wire::ValueText(r.val["IN_ID"]);
        r = as(clerk, "Storage_model/SaveInvoiceData",
               wire::DumpCompact(record(bossId, customer, 10034, {{d1, 1}}, "BOSS1")));
        QVERIFY2(QString::fromStdString(r.mess).contains("他人"), r.mess.c_str());
        QVERIFY(QString::fromStdString(as(clerk, "Storage_model/DelInvoiceData", bossId).mess)
                    .contains("他人"));
        QCOMPARE(as(clerk, "Storage_model/DelInvoiceData", clerkId).state, 1);
        QCOMPARE(f.call("Storage_model/DelInvoiceData", bossId).state, 1);
        // The main account may change the clerk's record.
        QCOMPARE(as(clerk, "Storage_model/SaveInvoiceData",
                    wire::DumpCompact(record("0", customer, 10034, {{d1, 5}}, "C1")))
                     .state,
                 1);
        const Json rows = list(Json{{"CustID", ""},
                                    {"sDate", ""},
                                    {"eDate", ""},
                                    {"DateIdx", 0},
                                    {"codeIdx", 0},
                                    {"code", "C1"},
                                    {"tblType", "10034"}});
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(f.call("Storage_model/DelInvoiceData", wire::ValueText(rows[0]["IN_ID"])).state,
                 1);
    }

    // Eight invoices of 60.00 on one document of 100.00 at once: one is saved.
    void concurrentSavesNeverExceedTheDocument() {
        const qint64 doc = stockDoc(10005, customer, 1, 100, "2026-12-22");
        QVERIFY(doc);
        QNetworkAccessManager nam1, nam2;
        std::vector<QNetworkReply*> replies;
        for (int i = 0; i < 8; ++i) {
            const Json p = record("0", customer, 10034, {{doc, 60}}, "C" + std::to_string(i));
            QNetworkRequest req(
                QUrl(f.service.baseUrl() + "/index.php/ExeToPhpFunction/executeData"));
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
            replies.push_back(
                (i % 2 ? nam1 : nam2)
                    .post(req, ServiceProcess::formBody("Storage_model/SaveInvoiceData",
                                                        wire::DumpCompact(p), f.part)));
        }
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replies.begin(), replies.end(),
                                             [](QNetworkReply* r) { return r->isFinished(); }),
                                 30000);
        int saved = 0;
        for (QNetworkReply* r : replies) {
            saved += LedgerFixture::parse(r->readAll()).state == 1;
            r->deleteLater();
        }
        QCOMPARE(saved, 1);
        const Json rows = docs(customer);
        bool found = false;
        for (const Json& row : rows)
            if (row.value("CF_ID", 0LL) == doc) {
                found = true;
                QCOMPARE(row.value("已开票额", 0.0), 60.0);
                QCOMPARE(row.value("未开票额", 0.0), 40.0);
            }
        QVERIFY(found);
    }

    void malformedQueries_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("args");
        QTest::newRow("docs kind")
            << "Storage_model/GetInvoiceData"
            << R"({"CustID":1,"sDate":"","eDate":"","tblType":"10002 OR 1"})";
        QTest::newRow("docs date") << "Storage_model/GetInvoiceData"
                                   << R"({"CustID":1,"sDate":"x","eDate":"","tblType":"10005"})";
        QTest::newRow("list kind")
            << "Storage_model/GetInvoiceDataList"
            << R"({"CustID":"","sDate":"","eDate":"","DateIdx":0,"codeIdx":0,"tblType":"10002"})";
        QTest::newRow("list date kind")
            << "Storage_model/GetInvoiceDataList"
            << R"({"CustID":"","sDate":"","eDate":"","DateIdx":2,"codeIdx":0,"tblType":"10034"})";
        QTest::newRow("not json") << "Storage_model/GetInvoiceDataList"
                                  << "{{";
    }
    void malformedQueries() {
        QFETCH(QString, op);
        QFETCH(QString, args);
        const Reply r = f.call(op.toStdString(), args.toStdString());
        QCOMPARE(r.state, 0);
        QVERIFY(!r.mess.empty());
    }

    void cleanupTestCase() { f.service.stop(); }
};

QTEST_GUILESS_MAIN(TestInvoices)
#include "tst_invoices.moc"
