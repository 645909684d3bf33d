// Other receipts and payments and account transfers through the service: lines on the head
// account, transfer pairs, totals recomputed, the whole line set replaced on save, refusals,
// audit lock, un-audit and delete.
#include "LedgerFixture.h"
#include "store/ledger/Ledger.h"

namespace {

// Balances are whole numbers in ten-thousandths of the currency unit, so 150.00 is expected as 150
// * kS = 1500000 and is compared exactly, with no floating point involved.
constexpr long long kS = 10000;

// One line of a transfer, which transfer() turns into two rows, one for each account. The ids stay
// 0 for a new line; to keep a stored line on a second save, both must be the ids of its stored
// rows.
struct Move {
    std::string from, to;
    double amount;
    qint64 outId = 0, inId = 0;
};

// One category line of a receipt or payment. The last three fields have defaults, so a new line is
// written as {"房租", 300}, a kept line adds its stored id, and a removed one adds "DEL" after that
// id.
struct Line {
    std::string type;
    double amount;
    qint64 id = 0;
    std::string del = {};
    std::string smm = {};
};

} // namespace

// The tests share one service and one database, and some leave their documents behind. Each
// balance check therefore compares with a value read at the start of the same test, never with a
// fixed amount.
class TestFinanceOther : public QObject {
    Q_OBJECT
    LedgerFixture f;

    // An id of 0 asks for a new document, any other id for a save over a stored one. The account
    // is repeated on the head and on each line, and the audit flag goes into the head, the lines
    // and IsAuditing alike, so the copies cannot disagree by accident.
    static Json payload(int kind, qint64 id, const std::string& account,
                        const std::vector<Line>& lines, qint64 partner = 0, bool audit = false) {
        Json head = {{"F_ReCode", std::to_string(kind)},
                     {"F_ID", id},
                     {"F_code", ""},
                     {"F_date", "2026-12-21"},
                     {"F_HXList", ""},
                     {"F_SRIDList", ""},
                     {"F_CustID", partner},
                     {"F_StaffID", 0},
                     {"F_Count", 0},
                     // Totals and summaries a client sends are not trusted.
                     {"F_Smm", "x"},
                     {"F_Deposit", 7},
                     {"F_Disj", 9},
                     {"F_Amount", 99999},
                     {"F_Account", account},
                     {"F_Node", "备注"},
                     {"F_Auditing", audit ? 1 : 0}};
        Json sub = Json::array();
        // Blank lines and lines marked "DEL" are sent as they stand. Leaving them out is the
        // service's work, and the tests check it by counting the rows that come back.
        for (const Line& l : lines)
            sub.push_back({{"FE_Account", account},
                           {"FE_Amount", l.amount},
                           {"FE_Type", l.type},
                           {"FE_Smm", l.smm},
                           {"FE_Node", ""},
                           {"FE_Auditing", audit ? 1 : 0},
                           {"FE_ReCode", kind},
                           {"FE_ID", l.id},
                           {"DEL", l.del}});
        return {{"MainData", head}, {"SubData", sub}, {"IsAuditing", audit}};
    }
    // Here too the head carries a total of 1 and the account "x", which match no transfer in these
    // tests. A reply with 150 and two account names therefore shows that the service worked them
    // out from the rows.
    static Json transfer(qint64 id, const std::vector<Move>& moves, bool audit = false) {
        Json head = {{"F_ReCode", 10032}, {"F_ID", id},
                     {"F_code", ""},      {"F_date", "2026-12-22"},
                     {"F_HXList", ""},    {"F_SRIDList", ""},
                     {"F_CustID", 0},     {"F_StaffID", 0},
                     {"F_Count", 0},      {"F_Smm", "x"},
                     {"F_Deposit", 0},    {"F_Disj", 0},
                     {"F_Amount", 1},     {"F_Account", "x"},
                     {"F_Node", "转账"},  {"F_Auditing", audit ? 1 : 0}};
        Json sub = Json::array();
        // The pair number is raised before use and sent as text, so the first move is "1" and the
        // second "2". Both rows of a move carry the same number.
        int n = 0;
        for (const Move& m : moves) {
            Json out = {{"FE_Account", m.from},
                        {"FE_Amount", m.amount},
                        {"FE_Smm", ""},
                        {"FE_Node", "行备注"},
                        {"FE_Auditing", audit ? 1 : 0},
                        {"FE_ReCode", 10032},
                        {"FE_Type", std::to_string(++n)},
                        {"FE_AccountD", "现金"},
                        {"FE_DCode", "ZZ1"},
                        {"FE_ID", m.outId}};
            // The incoming row is copied only once the outgoing one is complete, so amount, pair
            // number and audit flag agree. Account, code and id are then replaced. The outgoing
            // row must come first: transferRefusals() shows that a swapped pair is refused.
            Json in = out;
            in["FE_Account"] = m.to;
            in["FE_ReCode"] = 10033;
            in["FE_ID"] = m.inId;
            sub.push_back(out);
            sub.push_back(in);
        }
        return {{"MainData", head}, {"SubData", sub}, {"IsAuditing", audit}};
    }
    // With del true the document is deleted, with false it is only un-audited. An audited document
    // has to go through the second before the first can succeed.
    Reply undo(qint64 id, bool del) {
        return f.call("Storage_model/saveUnUpAllData",
                      wire::DumpCompact(Json{{"SRID", id}, {"ISDelete", del}}));
    }
    // Receipts, payments and transfers all pass through this one operation; F_ReCode in the head
    // tells them apart. A state of 1 means saved and 0 refused, with the reason in mess.
    Reply save(const Json& p) { return f.call("finance_model/insertFnncM", wire::DumpCompact(p)); }
    // Reads the balance straight from the database file, on a connection opened anew for each
    // call, so the checks do not rest on what the service says about itself.
    long long cash(const std::string& acc) {
        store::Db db(f.dbPath);
        return store::ledger::SettlementAccountBalance(db, f.account, acc);
    }
    // Gives the id of the first row with this category, or 0 if there is none. As 0 also stands
    // for a new line, a caller should check the result before sending it back as a kept line.
    static qint64 lineId(const Json& reply, const std::string& type) {
        for (const Json& row : reply["SubData"])
            if (row.value("FE_Type", std::string()) == type)
                return row.value("FE_ID", 0LL);
        return 0;
    }

private slots:
    void initTestCase() { QVERIFY2(f.start(), qPrintable(f.service.error())); }

    // Interest and a refund into cash: money in, the total and summary from the stored lines.
    void otherReceiptIntoCash() {
        const long long before = cash("1");
        // The third line has neither category nor amount. Beside filled lines it is dropped
        // without complaint, so two rows come back; on its own it is refused, as the "blank line
        // only" case shows.
        const Reply r = save(payload(10030, 0, "1 现金", {{"利息", 100}, {"退款", 50}, {"", 0}}));
        QVERIFY2(r.state == 1, r.mess.c_str());
        const Json& m = r.val["MainData"];
        QCOMPARE(m.value("F_ReCode", std::string()), std::string("10030"));
        // Searching backwards from position 0 can only match at the very start, so this tests for
        // the prefix "QS".
        QVERIFY(m.value("F_code", std::string()).rfind("QS", 0) == 0);
        QCOMPARE(m.value("F_Amount", 0.0), 150.0);
        // The fallback differs from the expected value, here 1.0 against 0.0, so that a key
        // missing from the reply fails the check instead of passing as zero.
        QCOMPARE(m.value("F_Deposit", 1.0), 0.0);
        QCOMPARE(m.value("F_Disj", 1.0), 0.0);
        QCOMPARE(m.value("F_Smm", std::string()), std::string("利息,退款"));
        QCOMPARE(m.value("F_Account", std::string()), std::string("1 现金"));
        QCOMPARE(m.value("F_CustID", -1LL), 0LL);
        QCOMPARE(r.val["SubData"].size(), size_t(2));
        QCOMPARE(r.val["SubData"][1].value("FE_Type", std::string()), std::string("退款"));
        QCOMPARE(cash("1") - before, 150 * kS);

        const qint64 id = m.value("F_ID", 0LL);
        // Read again by id, so that what was stored is checked and not just the reply to the save.
        const Reply back = f.call("finance_model/readFinanceDataRow", std::to_string(id));
        QCOMPARE(back.val["MainData"].value("F_Account", std::string()), std::string("1 现金"));
        QCOMPARE(back.val["SubData"][0].value("FE_Type", std::string()), std::string("利息"));
        // Deleted: the money is back out.
        QCOMPARE(f.call("finance_model/DelFnnc", std::to_string(id)).state, 1);
        QCOMPARE(cash("1"), before);
        QVERIFY(f.call("finance_model/readFinanceDataRow", std::to_string(id)).val.is_null());
    }

    // Rent and utilities from the bank; saved again with utilities marked "DEL", then without
    // sending the rent line at all.
    void otherPaymentLinesReplaced() {
        const long long before = cash("2");
        Reply r = save(payload(10031, 0, "2 工商银行", {{"房租", 300}, {"水电", 45.5}}));
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(r.val["MainData"].value("F_Amount", 0.0), 345.5);
        // 345.5 is written in whole numbers: -3455 * 10000 / 10 = -3455000. The sign is negative
        // because a payment takes money out of the account.
        QCOMPARE(cash("2") - before, -3455 * kS / 10);
        const qint64 id = r.val["MainData"].value("F_ID", 0LL);
        const qint64 rent = lineId(r.val, "房租"), power = lineId(r.val, "水电");
        // A zero here would turn the next save's kept lines into new ones, and the id check after
        // it would mean nothing.
        QVERIFY(rent && power);

        r = save(
            payload(10031, id, "2 工商银行", {{"房租", 300, rent}, {"水电", 45.5, power, "DEL"}}));
        QVERIFY2(r.state == 1, r.mess.c_str());
        // The "DEL" line still carries its 45.5, yet counts neither in the total nor in the
        // summary: 345.5 becomes 300. The rent line keeps its id because that id was sent with it.
        QCOMPARE(r.val["MainData"].value("F_Amount", 0.0), 300.0);
        QCOMPARE(r.val["MainData"].value("F_Smm", std::string()), std::string("房租"));
        QCOMPARE(r.val["SubData"].size(), size_t(1));
        QCOMPARE(lineId(r.val, "房租"), rent);
        QCOMPARE(cash("2") - before, -300 * kS);

        // The lines sent are the whole new set. Rent is not mentioned, so it goes, and the account
        // ends 20 below its starting value, not 320.
        r = save(payload(10031, id, "2 工商银行", {{"网费", 20}}));
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(r.val["SubData"].size(), size_t(1));
        QCOMPARE(cash("2") - before, -20 * kS);

        // Audited it is locked; un-audited it can change again.
        r = save(payload(10031, id, "2 工商银行", {{"网费", 20, lineId(r.val, "网费")}}, 0, true));
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(r.val["MainData"].value("F_Auditing", 0), 1);
        // While audited, both a changed amount and a delete are refused. The un-audit has to come
        // between the refused delete and the one that succeeds.
        QCOMPARE(save(payload(10031, id, "2 工商银行", {{"网费", 10}})).state, 0);
        QCOMPARE(f.call("finance_model/DelFnnc", std::to_string(id)).state, 0);
        QCOMPARE(f.call("finance_model/UnAuditingFnnc", std::to_string(id)).state, 1);
        QCOMPARE(f.call("finance_model/DelFnnc", std::to_string(id)).state, 1);
        QCOMPARE(cash("2"), before);
    }

    // The account's value is what books: "1" and "1 现金" are one account; a partner is optional
    // but must exist when named; commas inside a category cannot split the summary.
    void accountPartnerAndSummary() {
        const long long before = cash("1");
        const qint64 customer = f.partner("其它客户");
        // Only the account's value "1" is sent here, without its name. The balance is then asked
        // for as "1 现金" and must show the same 10.00.
        Reply r = save(payload(10030, 0, "1", {{"利息,存款", 10}}, customer));
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(r.val["MainData"].value("F_CustNm", std::string()), std::string("其它客户"));
        // The summary joins categories with a plain comma, as in "利息,退款". A plain comma within a
        // category comes back as the full-width one, so "利息,存款" still reads as one category.
        QCOMPARE(r.val["MainData"].value("F_Smm", std::string()), std::string("利息，存款"));
        QCOMPARE(cash("1 现金") - before, 10 * kS);
        QCOMPARE(save(payload(10030, 0, "1 现金", {{"利息", 10}}, 987654)).state, 0);
        // A saved other receipt cannot turn into another kind.
        const qint64 id = r.val["MainData"].value("F_ID", 0LL);
        // The document is a 10030. Sending its id with 10031 or 10012 is refused, so the kind
        // stays as it was at the first save.
        QCOMPARE(save(payload(10031, id, "1", {{"利息", 10}})).state, 0);
        QCOMPARE(save(payload(10012, id, "1", {{"利息", 10}})).state, 0);
    }

    // Each row breaks a rule with a single line on an otherwise ordinary receipt, so the refusal
    // can be traced to that rule. The amount 1e300 is a valid double but far too large for a
    // 64-bit count of ten-thousandths.
    void refusals_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("amount");
        QTest::newRow("no account") << ""
                                    << "利息" << 10.0;
        QTest::newRow("amount without category") << "1 现金"
                                                 << "" << 10.0;
        QTest::newRow("category without amount") << "1 现金"
                                                 << "利息" << 0.0;
        QTest::newRow("negative amount") << "1 现金"
                                         << "利息" << -5.0;
        QTest::newRow("blank line only") << "1 现金"
                                         << "" << 0.0;
        QTest::newRow("amount beyond bounds") << "1 现金"
                                              << "利息" << 1e300;
    }
    void refusals() {
        QFETCH(QString, account);
        QFETCH(QString, type);
        QFETCH(double, amount);
        const long long before = cash("1");
        const Reply r =
            save(payload(10030, 0, account.toStdString(), {{type.toStdString(), amount}}));
        QCOMPARE(r.state, 0);
        // Some message is required but its wording is left open. The balance check that follows
        // makes sure a refused save has booked nothing.
        QVERIFY(!r.mess.empty());
        QCOMPARE(cash("1"), before);
    }

    // Cash to bank 100 and bank to cash 50; saved again without the second line; un-audited and
    // deleted through the stock documents' operation, which reaches only transfers.
    void transferMovesMoney() {
        const long long cashBefore = cash("1"), bankBefore = cash("2");
        Reply r = save(transfer(0, {{"1 现金", "2 工商银行", 100}, {"2 工商银行", "1 现金", 50}}));
        QVERIFY2(r.state == 1, r.mess.c_str());
        const Json& m = r.val["MainData"];
        QCOMPARE(m.value("F_ReCode", std::string()), std::string("10032"));
        QVERIFY(m.value("F_code", std::string()).rfind("ZJ", 0) == 0);
        // Each pair counts once: 100 + 50 = 150, not the 300 that all four rows add up to. The
        // balances show the net effect, -100 + 50 = -50 for cash and the opposite for the bank.
        QCOMPARE(m.value("F_Amount", 0.0), 150.0);
        QCOMPARE(m.value("F_Smm", std::string()), std::string("1 现金,2 工商银行"));
        QCOMPARE(m.value("F_Account", std::string()), std::string("1 现金,2 工商银行"));
        QCOMPARE(cash("1") - cashBefore, -50 * kS);
        QCOMPARE(cash("2") - bankBefore, 50 * kS);
        const qint64 id = m.value("F_ID", 0LL);
        // This refers into r, which the next save overwrites. The ids needed later are therefore
        // copied into plain variables first.
        const Json& sub = r.val["SubData"];
        QCOMPARE(sub.size(), size_t(4));
        QCOMPARE(sub[0].value("FE_ReCode", std::string()), std::string("10032"));
        QCOMPARE(sub[0].value("ZR", std::string()), std::string("2 工商银行"));
        // The outgoing row names the receiving account in ZR and its partner row's id in FEID_R.
        // The two fallbacks differ, 0 and -1, so two missing keys cannot pass as equal.
        QCOMPARE(sub[0].value("FEID_R", 0LL), sub[1].value("FE_ID", -1LL));
        QCOMPARE(sub[1].value("FE_ReCode", std::string()), std::string("10033"));
        QCOMPARE(sub[2].value("FE_Type", std::string()), std::string("2"));
        const Reply back = f.call("Finance_model/readFinanceAccountsDataRow", std::to_string(id));
        QCOMPARE(back.val["SubData"].size(), size_t(4));
        QCOMPARE(back.val["MainData"].value("F_Node", std::string()), std::string("转账"));

        // The first line kept by its ids, the second not sent: it is gone.
        const qint64 outId = sub[0].value("FE_ID", 0LL), inId = sub[1].value("FE_ID", 0LL);
        r = save(transfer(id, {{"1 现金", "2 工商银行", 100, outId, inId}}, true));
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(r.val["SubData"].size(), size_t(2));
        QCOMPARE(r.val["SubData"][0].value("FE_ID", 0LL), outId);
        // With the 50 back to cash gone, only the first move counts: cash is 100 below its start
        // and the bank 100 above.
        QCOMPARE(cash("1") - cashBefore, -100 * kS);
        QCOMPARE(cash("2") - bankBefore, 100 * kS);

        QCOMPARE(undo(id, true).state, 0); // audited
        // The un-audit leaves the money where it is and only clears the flag, read back below with
        // -1 as fallback. The delete after it then succeeds and returns both balances to their
        // starting values.
        QCOMPARE(undo(id, false).state, 1);
        QCOMPARE(f.call("Finance_model/readFinanceAccountsDataRow", std::to_string(id))
                     .val["MainData"]
                     .value("F_Auditing", -1),
                 0);
        QCOMPARE(undo(id, true).state, 1);
        QCOMPARE(cash("1"), cashBefore);
        QCOMPARE(cash("2"), bankBefore);
    }

    // A line from an account into itself is kept and moves nothing; other finance documents are
    // neither read as transfers nor undone through the stock documents' operation.
    void transferEdges() {
        const long long before = cash("1");
        // "1 现金" and "1" are the same account, so 80 goes out and 80 comes in. Both rows are
        // stored although the balance does not change.
        Reply r = save(transfer(0, {{"1 现金", "1", 80}}));
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(r.val["SubData"].size(), size_t(2));
        QCOMPARE(cash("1"), before);
        const Reply other = save(payload(10030, 0, "1 现金", {{"利息", 5}}));
        QVERIFY(other.state == 1);
        const qint64 otherId = other.val["MainData"].value("F_ID", 0LL);
        QVERIFY(f.call("Finance_model/readFinanceAccountsDataRow", std::to_string(otherId))
                    .val.is_null());
        // The receipt's id exists but is no transfer, so this delete is refused and the receipt
        // must still be readable afterwards. An id that belongs to no document is refused as well.
        QCOMPARE(undo(otherId, true).state, 0);
        QVERIFY(!f.call("finance_model/readFinanceDataRow", std::to_string(otherId)).val.is_null());
        QCOMPARE(undo(987654321, true).state, 0);
    }

    // The text is both the row's name and the key that transferRefusals() branches on. "lines
    // swapped" has no test of its own there but falls to the last else, so a new row without its
    // own branch would just repeat the swap.
    void transferRefusals_data() {
        QTest::addColumn<QString>("what");
        QTest::newRow("unpaired") << QString("unpaired");
        QTest::newRow("amounts apart") << QString("amounts apart");
        QTest::newRow("no in account") << QString("no in account");
        QTest::newRow("zero amount") << QString("zero amount");
        QTest::newRow("lines swapped") << QString("lines swapped");
    }
    void transferRefusals() {
        QFETCH(QString, what);
        // Starts from a well-formed pair and spoils one thing, so the refusal comes from that
        // change. sub refers into p, which means the edits reach the payload that is saved.
        Json p = transfer(0, {{"1 现金", "2 工商银行", 30}});
        Json& sub = p["SubData"];
        if (what == "unpaired")
            sub.erase(1);
        else if (what == "amounts apart")
            sub[1]["FE_Amount"] = 29.99;
        else if (what == "no in account")
            sub[1]["FE_Account"] = "";
        else if (what == "zero amount")
            sub[0]["FE_Amount"] = sub[1]["FE_Amount"] = 0;
        else
            std::swap(sub[0], sub[1]);
        const long long before = cash("1");
        const Reply r = save(p);
        QCOMPARE(r.state, 0);
        QVERIFY(!r.mess.empty());
        QCOMPARE(cash("1"), before);
    }

    void cleanupTestCase() { f.service.stop(); }
};

// Runs the tests with a core application and no GUI. The moc file has to be included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFinanceOther)
#include "tst_finance_other.moc"
