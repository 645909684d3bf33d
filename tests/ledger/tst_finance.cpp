// Receipts and payments through the service: write-offs against the open stock documents, the
// advance, settlement accounts, audit lock, un-audit and delete, refusals and concurrent saves.
#include "LedgerFixture.h"
#include "store/OperationLog.h"
#include "store/ledger/Ledger.h"
#include "wire/Envelope.h"
#include "wire/Scrambler.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <map>

namespace {

// Balances read straight from the store count ten-thousandths of a currency unit, so an amount of
// 200 is compared as 200 * kS. openOf works in cents instead, where the same 200 is 20000.
constexpr long long kS = 10000;
using store::ledger::BalanceKind;

// One settlement row of a payload. An id of 0 makes a new entry, while an edit passes the FE_ID of
// the saved one. A del of "DEL" marks the row for deletion.
struct Settle {
    std::string account;
    double amount;
    std::string del;
    qint64 id = 0;
    std::string note = {};
};

} // namespace

class TestFinance : public QObject {
    Q_OBJECT
    LedgerFixture f;
    qint64 depot = 0, goods = 0;

    // Builds the whole request of a receipt or payment. Each hx pair holds a document id and the
    // amount to write off, kept as text so that a case can send "33.333" or "-5" exactly as typed.
    // disj is the discount.
    static Json payload(int kind, qint64 id, qint64 partner, const std::vector<Settle>& rows,
                        const std::vector<std::pair<qint64, std::string>>& hx, double disj = 0,
                        bool audit = false) {
        Json list = Json::object();
        std::string ids;
        // The write-offs go out twice, as an object and as an id list: {7, "100"} and {9, "60"}
        // give {"FEID_7":"100","FEID_9":"60"} and "7,9".
        for (const auto& [item, amount] : hx) {
            list["FEID_" + std::to_string(item)] = amount;
            ids += (ids.empty() ? "" : ",") + std::to_string(item);
        }
        // The summary sent always claims one document, so a reply that merely echoed it would fail
        // the payment test, which looks for "...2笔".
        Json head = {{"F_ReCode", std::to_string(kind)},
                     {"F_ID", id},
                     {"F_code", ""},
                     {"F_date", "2026-12-20"},
                     {"F_HXList", hx.empty() ? std::string() : wire::DumpCompact(list)},
                     {"F_SRIDList", ids},
                     {"F_CustID", partner},
                     {"F_StaffID", 0},
                     {"F_Count", 0},
                     {"F_Smm", "x...1笔"},
                     // Totals a client sends are not trusted.
                     {"F_Deposit", 99999},
                     {"F_Disj", disj},
                     {"F_Amount", 99999},
                     {"F_Node", "备注"},
                     {"F_Auditing", audit ? 1 : 0}};
        Json sub = Json::array();
        for (const Settle& s : rows)
            sub.push_back({{"FE_Account", s.account},
                           {"FE_Amount", s.amount},
                           {"FE_AccountD", "转账"},
                           {"FE_DCode", "A1"},
                           {"FE_Node", s.note},
                           {"FE_Auditing", audit ? 1 : 0},
                           {"FE_ReCode", kind},
                           {"FE_ID", s.id},
                           {"DEL", s.del}});
        return {{"MainData", head}, {"SubData", sub}, {"IsAuditing", audit}};
    }
    // Insert and edit are the same operation: an F_ID of 0 books a new document, any other id
    // changes that one.
    Reply save(const Json& p) { return f.call("finance_model/insertFnncM", wire::DumpCompact(p)); }

    // A stock document of a partner; returns its id.
    qint64 stockDoc(int kind, qint64 partner, double amount, double paym = 0) {
        // The last value of the single line becomes the document's amount, and paym is what is
        // paid along with it. goods and depot must already be set by initTestCase. A refusal gives
        // 0, which the callers catch with QVERIFY.
        const Reply r = f.saveStock(LedgerFixture::stockPayload(
            kind, 0, "2026-12-19", partner, {{goods, depot, 1, amount}}, false, "", 0, 0, paym));
        return r.state == 1 ? r.val.value("SR_ID", 0LL) : 0;
    }
    Json openDocs(qint64 partner, bool customer) {
        // The kinds asked for depend on the side: stock-outs are listed for a customer and
        // stock-ins for a supplier, so the flag has to match the kind the test booked.
        const Json q = {{"CU_ID", std::to_string(partner)},
                        {"ReCode", customer ? "10005,10006" : "10002,10003"},
                        {"CReCode", customer ? "10049" : "10050"}};
        const Reply r = f.call("Storage_model/CustFinance", wire::DumpCompact(q));
        return r.state == 1 ? r.val : Json();
    }
    // 未核销金额 of one open document in cents, -1 when it is not listed.
    long long openOf(qint64 partner, bool customer, qint64 item) {
        // Rounding matters because a decimal such as 66.67 has no exact binary form, and its
        // product with 100 may fall just below the whole number. A refused query comes back as a
        // null value, which this loop runs over zero times.
        for (const Json& row : openDocs(partner, customer))
            if (row.value("CF_ID", 0LL) == item)
                return std::llround(row.value("未核销金额", 0.0) * 100);
        return -1;
    }
    // Reads the database file on a connection of its own instead of asking the service, so the
    // test sees what was really stored. A positive receivable is owed by the partner, and a
    // negative one means the advance exceeds the debt.
    long long balance(qint64 partner, BalanceKind k) {
        store::Db db(f.dbPath);
        return store::ledger::PartnerBalance(db, f.account, partner, k);
    }
    // Takes only the value of an account, "1", although the rows send it with its name as "1 现金".
    // The tests share these accounts, so they compare a difference from an earlier reading, not an
    // absolute balance.
    long long cash(const std::string& acc) {
        store::Db db(f.dbPath);
        return store::ledger::SettlementAccountBalance(db, f.account, acc);
    }

private slots:
    // Runs before the other tests, which all need the depot and the goods set here. The opening
    // stock comes from a supplier of its own, so it does not touch the balances checked later.
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        depot = f.depot("主仓");
        goods = f.commodity("货品");
        const qint64 s = f.partner("进货商");
        QVERIFY(stockDoc(10002, s, 10000)); // stock to sell from
    }

    // The shop's day: a stock-out leaves 200 of 250 open; a receipt of 300 writes off 150 and
    // keeps 150 as advance; un-audit and delete restore everything.
    void receiptWritesOffAndRestores() {
        const qint64 customer = f.partner("客户甲");
        // Both accounts are read before the sale, because the 50 paid with the stock-out already
        // lands in account "1".
        const long long bankBefore = cash("2"), cashBefore = cash("1");
        const qint64 sale = stockDoc(10005, customer, 250, 50);
        QVERIFY(sale);
        QCOMPARE(balance(customer, BalanceKind::Receivable), 200 * kS);
        QCOMPARE(cash("1") - cashBefore, 50 * kS);
        const Json open = openDocs(customer, true);
        QCOMPARE(open.size(), size_t(1));
        QCOMPARE(open[0].value("业务类型", std::string()), std::string("销售出库"));
        QCOMPARE(open[0].value("单据金额", 0.0), 250.0);
        QCOMPARE(open[0].value("已核销金额", 0.0), 50.0);
        QCOMPARE(open[0].value("未核销金额", 0.0), 200.0);

        // The advance is what the settlement leaves after the write-off, 300 - 150 = 150. Both
        // totals must be computed by the service, as the payload claims 99999 for each.
        const Reply r = save(payload(10012, 0, customer, {{"2 银行", 300, ""}}, {{sale, "150"}}));
        QVERIFY2(r.state == 1, r.mess.c_str());
        const Json& main = r.val["MainData"];
        const qint64 id = main.value("F_ID", 0LL);
        QVERIFY(id > 0);
        QCOMPARE(main.value("F_ReCode", std::string()), std::string("10012"));
        QVERIFY(main.value("F_code", std::string()).rfind("SK", 0) == 0);
        QCOMPARE(main.value("F_Amount", 0.0), 300.0);
        QCOMPARE(main.value("F_Deposit", 0.0), 150.0);
        QCOMPARE(main.value("F_IsAccounting", 0), 1);
        QCOMPARE(main.value("F_CustNm", std::string()), std::string("客户甲"));
        QCOMPARE(main.value("F_HXList", std::string()),
                 "{\"FEID_" + std::to_string(sale) + "\":\"150\"}");
        QCOMPARE(r.val["SubData"].size(), size_t(1));
        QCOMPARE(r.val["CFData"].size(), size_t(1));
        // The settled amount joins the 50 paid with the stock-out and the 150 of this receipt, so
        // 250 - 200 = 50 stays open, or 5000 cents below.
        QCOMPARE(r.val["CFData"][0].value("已核销金额", 0.0), 200.0);
        QCOMPARE(openOf(customer, true, sale), 5000LL);
        QCOMPARE(balance(customer, BalanceKind::Receivable), -100 * kS); // 50 open, 150 advance
        QCOMPARE(cash("2") - bankBefore, 300 * kS);
        // Written off: the stock-out may not be deleted or cut below what is settled.
        QCOMPARE(f.undo(sale, true).state, 0);

        // Audited: locked against edits and deletion.
        Json again = payload(10012, id, customer,
                             {{"2 银行", 300, "", r.val["SubData"][0].value("FE_ID", 0LL)}},
                             {{sale, "150"}}, 0, true);
        QVERIFY2(save(again).state == 1, "audit");
        QCOMPARE(f.call("finance_model/DelFnnc", std::to_string(id)).state, 0);
        // This is the very payload that was accepted a moment ago. It is refused now only because
        // the first save audited the document.
        QCOMPARE(save(again).state, 0);
        const Reply un = f.call("finance_model/UnAuditingFnnc", std::to_string(id));
        QVERIFY2(un.state == 1, un.mess.c_str());
        const Reply read = f.call("finance_model/readFinanceDataRow", std::to_string(id));
        // The fallback of -1 keeps a reply without the field from passing as un-audited.
        QCOMPARE(read.val["MainData"].value("F_Auditing", -1), 0);
        QCOMPARE(openOf(customer, true, sale), 5000LL); // un-audit only unlocks

        // An edit takes the old write-off back first: 200 now, advance 100.
        Json edit = payload(10012, id, customer,
                            {{"2 银行", 300, "", r.val["SubData"][0].value("FE_ID", 0LL)}},
                            {{sale, "200"}});
        // Before the edit only 50 is open. If the earlier 150 were not put back first, a write-off
        // of 200 would exceed the open amount and be refused.
        const Reply edited = save(edit);
        QVERIFY2(edited.state == 1, edited.mess.c_str());
        QCOMPARE(edited.val["MainData"].value("F_Deposit", 0.0), 100.0);
        // The entry sent with its FE_ID keeps that id, so the edit changes the stored row instead
        // of replacing it with a new one.
        QCOMPARE(edited.val["SubData"][0].value("FE_ID", 0LL),
                 r.val["SubData"][0].value("FE_ID", 0LL));
        QCOMPARE(openOf(customer, true, sale), -1LL); // fully settled, no longer listed

        const Reply del = f.call("finance_model/DelFnnc", std::to_string(id));
        QVERIFY2(del.state == 1, del.mess.c_str());
        // Deleting gives back only what the receipt settled. The 50 paid with the stock-out itself
        // stays settled, hence 200 and not 250.
        QCOMPARE(openOf(customer, true, sale), 20000LL);
        QCOMPARE(balance(customer, BalanceKind::Receivable), 200 * kS);
        QCOMPARE(cash("2"), bankBefore);
        QVERIFY(f.call("finance_model/readFinanceDataRow", std::to_string(id)).val.is_null());

        store::Db db(f.dbPath);
        store::OperationLogQuery q;
        q.accountId = f.account;
        q.dataId = id;
        const auto log = store::ReadOperationLog(db, q);
        QStringList ops;
        for (const auto& e : log)
            ops << QString::fromStdString(e.operation);
        // The log reads oldest first and holds successful operations only: the delete and the save
        // refused while the document was audited left no entry. The last entry keeps the head as
        // it was before deletion, with the advance of 100 from the edit.
        QCOMPARE(ops, QStringList({"新增", "审核", "反审核", "修改", "删除"}));
        QVERIFY(log.back().oldData.find("\"F_Deposit\":100") != std::string::npos);
        QCOMPARE(f.undo(sale, true).state, 1); // free again
    }

    // One payment settles two stock-ins of a supplier; the cash account pays it.
    void paymentAgainstTwoStockIns() {
        const qint64 supplier = f.partner("供应商乙");
        const qint64 a = stockDoc(10002, supplier, 100), b = stockDoc(10002, supplier, 60);
        QVERIFY(a && b);
        QCOMPARE(balance(supplier, BalanceKind::Payable), 160 * kS);
        QCOMPARE(openDocs(supplier, false).size(), size_t(2));
        // A customer's receipt cannot name the supplier's documents.
        QCOMPARE(save(payload(10012, 0, supplier, {{"1 现金", 100, ""}}, {{a, "100"}})).state, 0);
        // Read after the refused receipt, so the difference covers only the payment. Its rows make
        // 120 + 40 = 160, exactly the write-offs of 100 + 60, which leaves no advance.
        const long long before = cash("1");
        const Reply r = save(payload(10011, 0, supplier, {{"1 现金", 120, ""}, {"2 银行", 40, ""}},
                                     {{a, "100"}, {b, "60"}}));
        QVERIFY2(r.state == 1, r.mess.c_str());
        // With a fallback of -1 a missing field fails here, where a fallback of 0 would look like
        // the expected value.
        QCOMPARE(r.val["MainData"].value("F_Deposit", -1.0), 0.0);
        const std::string smm = r.val["MainData"].value("F_Smm", std::string());
        QVERIFY2(smm.find("...2笔") != std::string::npos, smm.c_str());
        QCOMPARE(openDocs(supplier, false).size(), size_t(0));
        QCOMPARE(balance(supplier, BalanceKind::Payable), 0LL);
        QCOMPARE(cash("1") - before, -120 * kS);
    }

    // The summary keeps the first 12 characters of the numbers: a cut by bytes would split a
    // Chinese character of a typed number.
    void summaryCutsNumbersByCharacter() {
        const qint64 supplier = f.partner("供应商丙");
        std::vector<qint64> ids;
        // The first number has 8 characters, so with the comma and the first 3 of the second
        // number the cut falls at 12. The leading A matters: Chinese characters take 3 bytes each
        // in UTF-8, and without the A a cut at 12 bytes would end cleanly after four of them.
        for (const std::string code : {"A入库单号壹贰叁", "入库单号肆伍陆"}) {
            const Reply r = f.saveStock(LedgerFixture::stockPayload(
                10002, 0, "2026-12-19", supplier, {{goods, depot, 1, 10}}, false, code));
            QVERIFY2(r.state == 1, r.mess.c_str());
            QCOMPARE(r.val.value("SR_Code", std::string()), code);
            ids.push_back(r.val.value("SR_ID", 0LL));
        }
        const Reply r = save(
            payload(10011, 0, supplier, {{"1 现金", 20, ""}}, {{ids[0], "10"}, {ids[1], "10"}}));
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(r.val["MainData"].value("F_Smm", std::string()),
                 std::string("A入库单号壹贰叁,入库单...2笔"));
    }

    // Settlement, discount and write-off against one open document of 100.
    void totals_data() {
        QTest::addColumn<double>("money");
        QTest::addColumn<double>("discount");
        QTest::addColumn<QString>("writeOff");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("advance");
        // The advance is money plus discount minus write-off: 150 + 10 - 100 = 60 here, and 80 +
        // 20 - 100 = 0 when the discount closes the document.
        QTest::newRow("advance 60") << 150.0 << 10.0 << "100" << true << 60.0;
        QTest::newRow("exact") << 100.0 << 0.0 << "100" << true << 0.0;
        QTest::newRow("discount closes it") << 80.0 << 20.0 << "100" << true << 0.0;
        QTest::newRow("below write-off") << 80.0 << 0.0 << "100" << false << 0.0;
        // The money would cover this write-off. It is refused because the document holds only 100.
        QTest::newRow("above open amount") << 150.0 << 0.0 << "100.01" << false << 0.0;
        // The write-off is rounded to 33.33 before it is subtracted, so the advance is 50 - 33.33
        // = 16.67.
        QTest::newRow("rounded to cents") << 50.0 << 0.0 << "33.333" << true << 16.67;
        QTest::newRow("negative write-off") << 50.0 << 0.0 << "-5" << false << 0.0;
    }
    void totals() {
        QFETCH(double, money);
        QFETCH(double, discount);
        QFETCH(QString, writeOff);
        QFETCH(bool, ok);
        QFETCH(double, advance);
        const qint64 customer = f.partner("客户合计");
        const qint64 sale = stockDoc(10005, customer, 100);
        QVERIFY(sale);
        // A row marked for deletion never counts.
        const Reply r =
            save(payload(10012, 0, customer, {{"1 现金", money, ""}, {"2 银行", 500, "DEL"}},
                         {{sale, writeOff.toStdString()}}, discount));
        // Were the 500 of the deleted row counted, "below write-off" would have 580 to cover its
        // 100 and be accepted.
        QCOMPARE(r.state == 1, ok);
        if (!ok) {
            QVERIFY(!r.mess.empty());
            QCOMPARE(openOf(customer, true, sale), 10000LL); // nothing booked
            return;
        }
        QCOMPARE(r.val["MainData"].value("F_Amount", 0.0), money);
        QCOMPARE(r.val["MainData"].value("F_Deposit", -1.0), advance);
        QCOMPARE(r.val["SubData"].size(), size_t(1));
    }

    void noPartnerListsNothing_data() {
        QTest::addColumn<QString>("id");
        QTest::newRow("zero") << "0";
        QTest::newRow("empty") << "";
        QTest::newRow("text") << "abc";
    }
    void noPartnerListsNothing() {
        QFETCH(QString, id);
        // Books a real debt first, so a query that dropped its partner condition would return rows
        // and fail the test.
        QVERIFY(stockDoc(10005, f.partner("有欠款"), 10));
        const Json q = {
            {"CU_ID", id.toStdString()}, {"ReCode", "10005,10006"}, {"CReCode", "10049"}};
        const Reply r = f.call("Storage_model/CustFinance", wire::DumpCompact(q));
        // An id that names no partner is answered with an empty array, not with a refusal or a
        // null value. The kind list below is different: anything but plain kinds is refused.
        QCOMPARE(r.state, 1);
        QVERIFY(r.val.is_array());
        QCOMPARE(r.val.size(), size_t(0));
        const Json bad = {{"CU_ID", "1"}, {"ReCode", "10005 OR 1=1"}, {"CReCode", "10049"}};
        QCOMPARE(f.call("Storage_model/CustFinance", wire::DumpCompact(bad)).state, 0);
    }

    // Receipts for the same open document saved at once never write off more than it holds.
    void concurrentReceiptsNeverOverWriteOff() {
        const qint64 customer = f.partner("客户并发");
        const qint64 sale = stockDoc(10005, customer, 100);
        QVERIFY(sale);
        // Qt opens at most six HTTP/1.1 connections to one host per manager. Two managers with
        // four requests each let all eight run at the same time.
        QNetworkAccessManager nam1, nam2;
        std::vector<QNetworkReply*> replies;
        for (int i = 0; i < 8; ++i) {
            const Json p = payload(10012, 0, customer, {{"1 现金", 60, ""}}, {{sale, "60"}});
            // The requests are put together here because f.call hands back a finished reply, which
            // would make the saves follow one another.
            const std::string u = wire::XorHexCodeUtf8(f.part, "731", true);
            const std::string d = wire::XorHexCodeUtf8(
                wire::BuildServiceRequest("finance_model/insertFnncM", wire::DumpCompact(p)), "731",
                true);
            QNetworkRequest req(
                QUrl(f.service.baseUrl() + "/index.php/ExeToPhpFunction/executeData"));
            req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
            replies.push_back((i % 2 ? nam1 : nam2)
                                  .post(req, QByteArray::fromStdString(wire::EncodeForm(
                                                 {{"userdata", u}, {"data", d}}))));
        }
        // Waiting this way keeps the event loop turning, without which no reply would ever finish.
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(replies.begin(), replies.end(),
                                             [](QNetworkReply* r) { return r->isFinished(); }),
                                 30000);
        int saved = 0;
        for (QNetworkReply* r : replies) {
            saved += LedgerFixture::parse(r->readAll()).state == 1;
            r->deleteLater();
        }
        // One receipt of 60 fits into the open 100, and a second would need 120. So exactly one of
        // the eight may succeed, leaving 40 open.
        QCOMPARE(saved, 1);
        QCOMPARE(openOf(customer, true, sale), 4000LL);
    }

    // A settlement note keeps its commas; a document id of another kind reads as nothing.
    void notesAndForeignIds() {
        const qint64 customer = f.partner("客户备注");
        const qint64 sale = stockDoc(10005, customer, 10);
        Settle row{"1 现金", 10, ""};
        row.note = "甲,乙,丙";
        const Reply r = save(payload(10012, 0, customer, {row}, {{sale, "10"}}));
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(r.val["SubData"][0].value("FE_Node", std::string()), std::string("甲,乙,丙"));
        // The id exists but belongs to a stock document. Reading it as a finance document gives
        // null, and deleting it through the finance operation is refused.
        QVERIFY(f.call("finance_model/readFinanceDataRow", std::to_string(sale)).val.is_null());
        QCOMPARE(f.call("finance_model/DelFnnc", std::to_string(sale)).state, 0);
        // An other receipt books on its head account, which this payload lacks.
        Json other = payload(10030, 0, customer, {{"1 现金", 10, ""}}, {});
        QCOMPARE(save(other).state, 0);
    }

    void cleanupTestCase() { f.service.stop(); }
};

QTEST_GUILESS_MAIN(TestFinance)
#include "tst_finance.moc"
