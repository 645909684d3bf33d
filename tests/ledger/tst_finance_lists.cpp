// The finance history lists through the service: filters by partner, dates, staff, settlement
// account (by its value) and number, the fixed kind pairs, and the comma lists of the rows. The
// lists read the same, byte for byte, whether the values beside each head and entry are there
// or missing (and read from the stored text), after edits and un-audits too.
#include "LedgerFixture.h"
#include "StaffUsers.h"
#include "store/ledger/LedgerInternal.h"

namespace {

// One settlement entry as a client sends it. The FE_ID of 0 marks it as new, and texts left out go
// as empty strings rather than missing keys.
Json Entry(int kind, const std::string& account, double amount, const std::string& note = {},
           const std::string& method = {}) {
    return {{"FE_Account", account},
            {"FE_Amount", amount},
            {"FE_AccountD", method},
            {"FE_DCode", ""},
            {"FE_Node", note},
            {"FE_ReCode", kind},
            {"FE_ID", 0},
            {"DEL", ""}};
}

// Wraps a head and its rows into a save request. Nothing is written off, so the money of a receipt
// becomes its advance. audit sets the flag in the head and the one beside it together. Callers
// change the returned value for whatever the parameters do not cover, such as a discount.
Json Doc(int kind, qint64 partner, const std::string& date, const Json& rows, qint64 staff = 0,
         const std::string& account = {}, bool audit = false) {
    Json head = {{"F_ReCode", std::to_string(kind)},
                 {"F_ID", 0},
                 {"F_code", ""},
                 {"F_date", date},
                 {"F_HXList", ""},
                 {"F_CustID", partner},
                 {"F_StaffID", staff},
                 {"F_Disj", 0},
                 {"F_Node", "备注"},
                 {"F_Auditing", audit ? 1 : 0}};
    // Only the other receipts and payments book on an account in the head, because their rows name
    // a type and no account. For the rest the key is left out altogether.
    if (!account.empty())
        head["F_Account"] = account;
    return {{"MainData", head}, {"SubData", rows}, {"IsAuditing", audit}};
}

// One list query whose reply is compared before and after the stored values are disturbed. The
// name is the key of that reply in replies(), so it has to be unique.
struct ListCase {
    std::string name, op;
    Json query;
    bool staff = false; // as the staff member who sees only his own documents
};

} // namespace

class TestFinanceLists : public QObject {
    Q_OBJECT
    LedgerFixture f;
    qint64 customer = 0, staff = 0;
    std::string receiptCode;

    // Returns the document's id, or 0 after printing the refusal, so that a call can stand
    // directly inside QVERIFY. code receives the number the service gave the document and stays
    // unchanged on failure.
    qint64 save(const Json& p, std::string* code = nullptr) {
        const Reply r = f.call("finance_model/insertFnncM", wire::DumpCompact(p));
        if (r.state != 1 || !r.val.is_object()) {
            qWarning("%s", r.mess.c_str());
            return 0;
        }
        if (code)
            *code = r.val["MainData"].value("F_code", std::string());
        return r.val["MainData"].value("F_ID", 0LL);
    }
    Reply list(const char* op, const Json& q) { return f.call(op, wire::DumpCompact(q)); }

    StaffUser clerk;
    qint64 other = 0;
    // Filled once at the end of initTestCase and run in full by each replies() call.
    std::vector<ListCase> cases;

    // Every case's reply as it came, by case name.
    Json replies() {
        // The replies stay unparsed strings, because parsing would hide a difference in key order,
        // number format or escaping, and the lists must match byte for byte.
        Json out = Json::object();
        for (const ListCase& c : cases)
            out[c.name] =
                f.service.call(c.op, wire::DumpCompact(c.query), c.staff ? clerk.part : f.part)
                    .toStdString();
        return out;
    }
    // Names the first case that differs, with both bodies, so that a failure shows more than two
    // unequal values. An empty string means every case in want was matched.
    static QString Difference(const Json& got, const Json& want) {
        for (const auto& [name, body] : want.items())
            if (got[name] != body)
                return QString::fromStdString(name + "\n got:  " + wire::ValueText(got[name]) +
                                              "\n want: " + wire::ValueText(body));
        return QString();
    }
    // Values beside heads and entries that differ from what reading the stored text gives.
    qint64 filledUnlikeTheText() {
        using namespace store::ledger;
        // A NULL is not counted, since it only sends the list back to the stored text. What counts
        // is a value that is present and disagrees with that text, because a list would then show
        // something wrong.
        store::Db db(f.dbPath);
        qint64 unlike = 0;
        store::Stmt h(db, "SELECT head, fin_smm, fin_writeoff, fin_disj, fin_note, fin_staff "
                          "FROM ledger_doc WHERE family = 'finance'");
        while (h.step()) {
            const FinanceListHead read = FinanceListHeadOf(h.view(0));
            // The order must follow the SELECT above. Column 0 is the text itself, so column c is
            // compared with want[c - 1]. The staff id is a number and is compared apart from
            // these.
            const std::string want[] = {read.smm, read.writeOff, read.disj, read.note};
            for (int c = 1; c <= 4; ++c)
                unlike += !h.isNull(c) && h.text(c) != want[c - 1];
            unlike += !h.isNull(5) && h.integer(5) != read.staff;
        }
        store::Stmt e(db, "SELECT body, list_recode, list_account, list_amount, list_method, "
                          "list_ref, list_note, list_to FROM ledger_fin_entry");
        while (e.step()) {
            const FinanceListEntry read = FinanceListEntryOf(e.view(0));
            // Same layout as for the heads: body in column 0, then seven values in the order of
            // the SELECT.
            const std::string want[] = {read.reCode, read.account, read.amount, read.method,
                                        read.ref,    read.note,    read.to};
            for (int c = 1; c <= 7; ++c)
                unlike += !e.isNull(c) && e.text(c) != want[c - 1];
        }
        return unlike;
    }
    // Changes the store past the service, as another writer would. Only what the database itself
    // does on an update, such as its triggers, can then refresh the list values.
    void exec(const std::string& sql) {
        store::Db db(f.dbPath);
        db.exec(sql);
    }
    // Heads and entries of finance documents whose list values are missing.
    qint64 unlisted() {
        // A head or entry counts once however many of its values are NULL. The -1 cannot be
        // mistaken for a count.
        store::Db db(f.dbPath);
        store::Stmt q(db, "SELECT (SELECT COUNT(*) FROM ledger_doc WHERE family = 'finance' AND "
                          "(fin_smm IS NULL OR fin_writeoff IS NULL OR fin_disj IS NULL OR "
                          "fin_staff IS NULL OR fin_note IS NULL)) + (SELECT COUNT(*) FROM "
                          "ledger_fin_entry WHERE list_recode IS NULL OR list_account IS NULL OR "
                          "list_amount IS NULL OR list_method IS NULL OR list_ref IS NULL OR "
                          "list_to IS NULL OR list_note IS NULL)");
        return q.step() ? q.integer(0) : -1;
    }

private slots:
    // Builds the documents for all tests. The counts expected below depend on these partners,
    // dates and accounts, so a document added here can change them. The clerk has to exist before
    // his own receipt can be saved in his name.
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        customer = f.partner("列表客户");
        staff = f.partner("经手人甲");
        // Settled in two accounts, a note with a comma.
        QVERIFY(save(Doc(10012, customer, "2026-12-10",
                         Json::array({Entry(10012, "1 现金", 30, "甲,乙", "现金"),
                                      Entry(10012, "2 银行", 20, "", "转账")}),
                         staff),
                     &receiptCode));
        // The second receipt differs from the first in date, account and staff, which lets each
        // filter keep one and drop the other.
        QVERIFY(save(Doc(10012, customer, "2026-12-12", Json::array({Entry(10012, "2 银行", 5)}))));
        // An other receipt carries its account in the head and a type in each row, and needs no
        // partner.
        QVERIFY(save(Doc(10030, 0, "2026-12-11",
                         Json::array({{{"FE_Type", "利息"}, {"FE_Amount", 100}},
                                      {{"FE_Type", "退款"}, {"FE_Amount", 50}}}),
                         0, "1 现金")));
        // A transfer is a pair of entries with the same amount: the 10032 row is the account the
        // money leaves, the 10033 row the one it reaches.
        Json pair = Json::array(
            {{{"FE_Account", "1 现金"}, {"FE_Amount", 100}, {"FE_ReCode", 10032}, {"FE_Type", "1"}},
             {{"FE_Account", "2 银行"},
              {"FE_Amount", 100},
              {"FE_ReCode", 10033},
              {"FE_Type", "1"}}});
        Json transfer = Doc(10032, 0, "2026-12-11", pair, staff);
        // Replaces the text that Doc wrote with a number, so transfers cover the numeric spelling
        // of the kind.
        transfer["MainData"]["F_ReCode"] = 10032;
        QVERIFY(save(transfer));

        // Texts that need escaping, fractions, a discount, a staff member's own; the other
        // receipts and transfers before the month the cases above list.
        other = f.partner("另一客户,逗号");
        QVERIFY(save(Doc(10011, other, "2026-12-13",
                         Json::array({Entry(10011, "2 银行", 12.34, "引号\"与\\斜线", "支票"),
                                      Entry(10011, "1 现金", 0.5, "", "现金,零钱")}),
                         staff, {}, true)));
        // Together with the note below, this covers a fractional discount and a line break that
        // must survive escaping in the reply.
        Json disj = Doc(10012, other, "2026-12-14", Json::array({Entry(10012, "1 现金", 80.25)}));
        disj["MainData"]["F_Disj"] = 1.5;
        disj["MainData"]["F_Node"] = "折扣\n换行";
        QVERIFY(save(disj));
        // Dated in November, as is the transfer after it. The tests that list from the first of
        // December still find exactly one document of each sort, while the cases below start in
        // November and see both.
        QVERIFY(save(Doc(10031, other, "2026-11-15",
                         Json::array({{{"FE_Type", "房租,水电"}, {"FE_Amount", 33.3}}}), staff,
                         "2 银行", true)));
        // Runs the other way, from bank to cash, and has a method and a reference on the outgoing
        // side only, so the two entries of a pair carry different texts.
        Json back = Doc(10032, 0, "2026-11-16",
                        Json::array({{{"FE_Account", "2 银行"},
                                      {"FE_Amount", 7.77},
                                      {"FE_ReCode", 10032},
                                      {"FE_AccountD", "网银"},
                                      {"FE_DCode", "D-1"},
                                      {"FE_Type", "1"}},
                                     {{"FE_Account", "1 现金"},
                                      {"FE_Amount", 7.77},
                                      {"FE_ReCode", 10033},
                                      {"FE_Type", "1"}}}),
                        0, {}, true);
        back["MainData"]["F_ReCode"] = 10032;
        QVERIFY(save(back));
        const Json rights = Json::array({StaffRight(10011, "12345"), StaffRight(10012, "12345"),
                                         StaffRight(10030, "12345"), StaffRight(10032, "12345")});
        clerk = MakeStaffUser(f, "出纳员", rights, 1, 1);
        QVERIFY(clerk.id);
        // Sent with clerk.part, which save() has no way to pass. The document must belong to the
        // clerk, or his view of the receipts would have nothing of his own to show.
        const Reply own = LedgerFixture::parse(f.service.call(
            "finance_model/insertFnncM",
            wire::DumpCompact(Doc(10012, other, "2026-12-13",
                                  Json::array({Entry(10012, "1 现金", 9, "自己的")}), clerk.id)),
            clerk.part));
        QVERIFY2(own.state == 1, own.mess.c_str());

        const auto add = [&](const std::string& name, const char* op, const Json& q,
                             bool asClerk = false) {
            cases.push_back({name, op, q, asClerk});
        };
        // Starts from a query that filters almost nothing and replaces only the keys given in
        // over. {{"CustID", other}} therefore narrows the partner and leaves the period, account,
        // staff and number open.
        const auto receipts = [&](const Json& over) {
            Json q = {{"CustID", 0},
                      {"sDate", "2026-11-01"},
                      {"eDate", ""},
                      {"Account", ""},
                      {"UserID", ""},
                      {"Code", ""},
                      {"tblType", "10011,10012"}};
            for (const auto& [k, v] : over.items())
                q[k] = v;
            return q;
        };
        const char* kReceipts = "Storage_model/readFinanceDataList";
        const char* kOther = "Storage_model/readFinanceOtherDataList";
        const char* kTransfers = "Storage_model/readFinanceAccountsDataRowS";
        add("receipts", kReceipts, receipts({}));
        add("receipts of a partner", kReceipts, receipts({{"CustID", other}}));
        add("receipts of a period", kReceipts,
            receipts({{"sDate", "2026-12-12"}, {"eDate", "2026-12-13"}}));
        add("receipts of an account", kReceipts, receipts({{"Account", "1 现金"}}));
        add("receipts of a staff member", kReceipts, receipts({{"UserID", std::to_string(staff)}}));
        // Without its first three characters the number can be found only by a search for a part
        // of it, not by an exact match.
        add("receipts by number", kReceipts, receipts({{"Code", receiptCode.substr(3)}}));
        add("receipts of the clerk", kReceipts, receipts({}), true);
        add("other", kOther, receipts({{"tblType", "10030,10031"}}));
        // The account is given by its value alone, although the documents store it with its name,
        // as "2 银行".
        add("other of an account", kOther,
            receipts({{"tblType", "10030,10031"}, {"Account", "2"}}));
        add("other of a partner", kOther,
            receipts({{"tblType", "10030,10031"}, {"CustID", other}}));
        add("other of the clerk", kOther, receipts({{"tblType", "10030,10031"}}), true);
        add("transfers", kTransfers, receipts({{"tblType", ""}}));
        add("transfers of an account", kTransfers, receipts({{"tblType", ""}, {"Account", "2"}}));
        add("transfers of a staff member", kTransfers,
            receipts({{"tblType", ""}, {"UserID", std::to_string(staff)}}));
        add("transfers of a period", kTransfers,
            receipts({{"tblType", ""}, {"sDate", "2026-11-16"}, {"eDate", "2026-11-16"}}));
    }

    // The words "staff" and "code" are only markers. The test puts in the real staff id and the
    // tail of the real number, both known only once the documents are saved.
    void receiptFilters_data() {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("eDate");
        QTest::addColumn<int>("rows");
        // Two receipts belong to this partner, of the 10th and the 12th of December. The later
        // ones were booked for another partner and must not be counted.
        QTest::newRow("all") << ""
                             << ""
                             << ""
                             << "" << 2;
        QTest::newRow("account by value") << "1"
                                          << ""
                                          << ""
                                          << "" << 1;
        QTest::newRow("account with its name") << "1 现金"
                                               << ""
                                               << ""
                                               << "" << 1;
        // Both receipts have an entry in account 2, the first beside one in account 1. A document
        // is listed once if any of its entries matches.
        QTest::newRow("the other account") << "2 银行"
                                           << ""
                                           << ""
                                           << "" << 2;
        QTest::newRow("staff") << ""
                               << "staff"
                               << ""
                               << "" << 1;
        QTest::newRow("number part") << ""
                                     << ""
                                     << "code"
                                     << "" << 1;
        // The end date lies between the two receipts, so only the one of the 10th remains.
        QTest::newRow("end date") << ""
                                  << ""
                                  << ""
                                  << "2026-12-11" << 1;
    }
    void receiptFilters() {
        QFETCH(QString, account);
        QFETCH(QString, user);
        QFETCH(QString, code);
        QFETCH(QString, eDate);
        QFETCH(int, rows);
        const Json q = {{"CustID", customer},
                        {"sDate", "2026-12-01"},
                        {"eDate", eDate.toStdString()},
                        {"Account", account.toStdString()},
                        {"UserID", user.isEmpty() ? std::string() : std::to_string(staff)},
                        {"Code", code.isEmpty() ? std::string() : receiptCode.substr(3)},
                        {"tblType", "10011,10012"}};
        const Reply r = list("Storage_model/readFinanceDataList", q);
        QVERIFY2(r.state == 1 && r.val.is_array(), r.mess.c_str());
        QCOMPARE(int(r.val.size()), rows);
    }

    void receiptRowPieces() {
        // Start and end are the same day, and the receipt of that day is still found: both ends of
        // the period belong to it.
        const Json q = {{"CustID", customer},      {"sDate", "2026-12-10"}, {"eDate", "2026-12-10"},
                        {"Account", ""},           {"UserID", ""},          {"Code", ""},
                        {"tblType", "10011,10012"}};
        const Reply r = list("Storage_model/readFinanceDataList", q);
        QCOMPARE(r.val.size(), size_t(1));
        const Json row = r.val[0];
        // Each of these columns joins one value per entry in the same order, so the first piece of
        // each belongs to account 1 with its 30 and the second to account 2 with its 20.
        QCOMPARE(row.value("结算账户", std::string()), std::string("1 现金,2 银行"));
        QCOMPARE(row.value("结算金额", std::string()), std::string("30,20"));
        QCOMPARE(row.value("结算方式", std::string()), std::string("现金,转账"));
        // A comma within a note is turned into a full-width one, because the plain comma separates
        // the entries. The second entry has no note but keeps its place, which is why the text
        // ends with a comma.
        QCOMPARE(row.value("分项备注", std::string()), std::string("甲，乙,"));
        QCOMPARE(row.value("结算合计", 0.0), 50.0);
        // No document was written off, so the whole 50 is an advance.
        QCOMPARE(row.value("预收金额", 0.0), 50.0);
        QCOMPARE(row.value("往来单位", std::string()), std::string("列表客户"));
        QCOMPARE(row.value("经手人", std::string()), std::string("经手人甲"));
        QCOMPARE(row.value("单据类型", std::string()), std::string("收款单"));
        QCOMPARE(row.value("F_ReCode", std::string()), std::string("10012"));
    }

    void otherAndTransferLists() {
        Reply r = list("Storage_model/readFinanceOtherDataList", {{"CustID", 0},
                                                                  {"sDate", "2026-12-01"},
                                                                  {"eDate", ""},
                                                                  {"Code", ""},
                                                                  {"tblType", "10030,10031"}});
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(r.val.size(), size_t(1));
        // The types of the rows are joined like the pieces of a receipt, while the amount is their
        // sum, 100 + 50 = 150.
        QCOMPARE(r.val[0].value("摘要", std::string()), std::string("利息,退款"));
        QCOMPARE(r.val[0].value("单据金额", 0.0), 150.0);
        QCOMPARE(r.val[0].value("单据类型", std::string()), std::string("其它收款单"));
        // The query has neither an account nor a kind list. A missing key leaves that filter open
        // instead of being refused.
        r = list("Storage_model/readFinanceAccountsDataRowS",
                 {{"UserID", ""}, {"sDate", "2026-12-01"}, {"eDate", ""}, {"Code", ""}});
        QVERIFY2(r.state == 1, r.mess.c_str());
        QCOMPARE(r.val.size(), size_t(1));
        QCOMPARE(r.val[0].value("转出账户", std::string()), std::string("1 现金"));
        QCOMPARE(r.val[0].value("转入账户", std::string()), std::string("2 银行"));
        // The amount of a transfer is that of one side. Adding up both entries would show 200.
        QCOMPARE(r.val[0].value("金额", std::string()), std::string("100"));
        QCOMPARE(r.val[0].value("经手人", std::string()), std::string("经手人甲"));
        // A well-formed staff id without documents gives an empty list. Only an id that is not a
        // number is refused, as refusedQueries shows.
        r = list("Storage_model/readFinanceAccountsDataRowS",
                 {{"UserID", "999999"}, {"sDate", "2026-12-01"}, {"eDate", ""}, {"Code", ""}});
        QCOMPARE(r.val.size(), size_t(0));
    }

    // Values missing beside heads and entries (as for rows other writers store, or after a
    // change of the text) are read from the stored text: the same lists, byte for byte.
    void listsReadTheSameWithoutListColumns() {
        // Saves through the service fill every value, fractions included. The check must come
        // before any SQL touches the rows, so this test has to stay ahead of those that rewrite
        // texts.
        QCOMPARE(unlisted(), 0);
        const Json before = replies();
        // Each list has rows where its filter leaves some.
        for (const char* name : {"receipts of the clerk", "other of an account",
                                 "other of a partner", "transfers", "transfers of an account"})
            QVERIFY2(LedgerFixture::parse(QByteArray::fromStdString(before[name])).val.size() > 0,
                     name);
        // Makes sure the quote and the backslash are among the compared bytes, in their escaped
        // form.
        QVERIFY(before["receipts"].get<std::string>().find("引号\\\"与\\\\斜线") !=
                std::string::npos);
        // The different divisors leave rows partly filled: document 6 loses only its summary, 7
        // its note and staff, 8 its summary and discount. The list must fall back to the text for
        // each value separately, not only when all are missing.
        exec("UPDATE ledger_doc SET fin_smm = NULL WHERE doc_id % 2 = 0");
        exec("UPDATE ledger_doc SET fin_note = NULL WHERE doc_id % 3 = 1");
        exec("UPDATE ledger_doc SET fin_staff = NULL WHERE doc_id % 4 = 3");
        exec("UPDATE ledger_doc SET fin_disj = NULL WHERE doc_id % 3 = 2");
        exec("UPDATE ledger_fin_entry SET list_amount = NULL WHERE entry_id % 2 = 0");
        exec("UPDATE ledger_fin_entry SET list_note = NULL WHERE entry_id % 3 = 1");
        exec("UPDATE ledger_fin_entry SET list_recode = NULL WHERE entry_id % 3 = 2");
        QCOMPARE(Difference(replies(), before), QString());
        // Another writer's change of the texts has SQL fill what it can tell of them.
        exec("UPDATE ledger_doc SET head = head");
        // Setting a column to itself changes no text, but it is still an update and fires the
        // update triggers.
        exec("UPDATE ledger_fin_entry SET body = body");
        QCOMPARE(filledUnlikeTheText(), 0);
        // A fraction is left NULL by SQL, which shows that the values now come from the triggers
        // and not from the service's own save.
        QVERIFY(unlisted() > 0); // the fractions
        QCOMPARE(Difference(replies(), before), QString());
    }

    // Heads another writer spells otherwise (a spaced colon, an escaped key, a key named twice
    // whose last value counts): the lists show what they showed.
    void otherSpellingsOfAHead() {
        const Json before = replies();
        // The remainder of the id by 4 gives every finance head exactly one of the four spellings.
        // They stay in the store, so the tests after this one run on these heads too.
        exec("UPDATE ledger_doc SET head = replace(head, '\"F_Node\":', '\"F_Node\" :') WHERE "
             "family = 'finance' AND doc_id % 4 = 0");
        // The escape stands for the letter I, so a JSON reader sees the same key while a plain
        // text search for F_StaffID misses it.
        exec("UPDATE ledger_doc SET head = replace(head, '\"F_StaffID\":', "
             "'\"F_Staff\\u0049D\":') WHERE family = 'finance' AND doc_id % 4 = 1");
        // The first value, 0, would lose the staff member if it were taken. The next statement
        // does the same to the note with an "x" that must never show up.
        exec("UPDATE ledger_doc SET head = replace(head, '\"F_StaffID\":', "
             "'\"F_StaffID\":0,\"F_StaffID\" :') WHERE family = 'finance' AND doc_id % 4 = 2");
        exec("UPDATE ledger_doc SET head = replace(head, '\"F_Node\":', "
             "'\"F_Node\":\"x\",\"F_Node\" :') WHERE family = 'finance' AND doc_id % 4 = 3");
        QCOMPARE(filledUnlikeTheText(), 0);
        QCOMPARE(Difference(replies(), before), QString());
    }

    // Texts another writer stores: where SQL fills a value it is the one reading the text gives;
    // where it cannot tell, it leaves NULL (and the list reads the text).
    void filledValuesAreWhatTheTextGives_data() {
        QTest::addColumn<QString>("body");
        // False means that at least one of the seven values must stay NULL, not that all of them
        // do.
        QTest::addColumn<bool>("filled"); // every value filled
        const auto row = [](const char* name, const char* body, bool filled) {
            QTest::newRow(name) << QString::fromUtf8(body) << filled;
        };
        row("texts",
            "{\"FE_ReCode\":\"10032\",\"FE_Account\":\"1 "
            "现金\",\"FE_Amount\":\"5\",\"FE_AccountD\":\"\",\"FE_DCode\":\"d\",\"ZR\":\"2 银行\"}",
            true);
        // Whole numbers can be copied as they are, unlike the fraction and the oversized number
        // further down, whose spelling SQL might not reproduce.
        row("numbers", "{\"FE_ReCode\":10032,\"FE_Amount\":12,\"FE_Account\":\"a\"}", true);
        // A key that is absent still counts as known: the value is filled with what reading the
        // text gives for a missing key. NULL is reserved for texts that SQL cannot judge.
        row("absent", "{\"other\":1}", true);
        row("not an object", "[1,2]", true);
        row("escapes",
            "{\"FE_ReCode\":1,\"FE_Amount\":1,\"FE_Account\":\"a\\\"b\\\\c,\",\"ZR\":\"一\\n\"}",
            true);
        row("fraction", "{\"FE_ReCode\":1,\"FE_Amount\":12.5}", false);
        row("too large", "{\"FE_ReCode\":1,\"FE_Amount\":99999999999999999999}", false);
        row("null", "{\"FE_ReCode\":1,\"FE_Amount\":1,\"FE_Account\":null}", false);
        row("twice", "{\"FE_ReCode\":1,\"FE_Amount\":1,\"FE_Account\":\"a\",\"FE_Account\":\"b\"}",
            false);
        // The key occurs at two depths and only the outer one counts. SQL leaves the value NULL
        // rather than risk taking the inner "a".
        row("nested too", "{\"x\":{\"FE_Account\":\"a\"},\"FE_Account\":\"b\",\"FE_Amount\":1}",
            false);
        row("name as a value", "{\"FE_DCode\":\"FE_Account\",\"FE_Account\":\"b\",\"FE_Amount\":1}",
            false);
        row("unicode escape", "{\"FE_ReCode\":1,\"FE_Amount\":1,\"FE_Account\":\"\\u4e00\"}",
            false);
        // Unlike the name used as a whole value above, the key here sits between escaped quotes
        // inside a longer text. That can be told apart from the real key, so the value is filled.
        row("key inside a text",
            "{\"FE_DCode\":\"x,\\\"FE_Account\\\":5\",\"FE_Account\":\"b\",\"FE_Amount\":1}", true);
        // The closing brace is missing, so the text is no valid JSON and nothing certain can be
        // taken from it.
        row("broken", "{\"FE_ReCode\":1,\"FE_Amount\":1,\"FE_Account\":\"a\"", false);
    }
    void filledValuesAreWhatTheTextGives() {
        QFETCH(QString, body);
        QFETCH(bool, filled);
        store::Db db(f.dbPath);
        // Written and read back on one connection, and not kept.
        store::Transaction tx(db);
        // Any entry will do, since its whole body is replaced. Ordering by id makes every data row
        // use the same one.
        store::Stmt e(db, "SELECT entry_id FROM ledger_fin_entry ORDER BY entry_id LIMIT 1");
        QVERIFY(e.step());
        const std::int64_t id = e.integer(0);
        // Writes only the body. Whatever the list columns hold afterwards was put there by the
        // database during this update.
        store::Stmt(db, "UPDATE ledger_fin_entry SET body = ? WHERE entry_id = ?")
            .bind(1, body.toStdString())
            .bind(2, id)
            .run();
        store::Stmt q(db, "SELECT list_recode, list_account, list_amount, list_method, "
                          "list_ref, list_note, list_to FROM ledger_fin_entry WHERE entry_id = ?");
        q.bind(1, id);
        QVERIFY(q.step());
        const auto read = store::ledger::FinanceListEntryOf(body.toStdString());
        const std::string want[] = {read.reCode, read.account, read.amount, read.method,
                                    read.ref,    read.note,    read.to};
        bool all = true;
        // Values that are present must match the text even in a row that expects gaps. This SELECT
        // has no text column in front, so the indexes agree without a shift.
        for (int c = 0; c < 7; ++c) {
            all = all && !q.isNull(c);
            if (!q.isNull(c))
                QCOMPARE(q.text(c), want[c]);
        }
        QCOMPARE(all, filled);
    }

    // An edit and an un-audit write the values again with the changed texts.
    void editsAndUnauditsKeepTheLists() {
        const Reply got = list("Storage_model/readFinanceDataList", {{"CustID", other},
                                                                     {"sDate", "2026-12-14"},
                                                                     {"eDate", "2026-12-14"},
                                                                     {"tblType", "10011,10012"}});
        QCOMPARE(got.val.size(), size_t(1));
        // The id is looked up through the list, because initTestCase did not keep it. The partner
        // and the single day leave just this one document.
        const qint64 id = got.val[0].value("F_ID", 0LL);
        QCOMPARE(got.val[0].value("折扣", 0.0), 1.5);
        Json edit = Doc(10012, other, "2026-12-14", Json::array({Entry(10012, "2 银行", 60.5)}));
        edit["MainData"]["F_ID"] = id;
        edit["MainData"]["F_Disj"] = 2.5;
        edit["MainData"]["F_Node"] = "改过";
        // The edit also audits the document, which gives the un-audit below something to unlock
        // and makes two writes of the head in a row.
        edit["IsAuditing"] = true;
        // The same id shows that the document was changed and not booked a second time.
        QCOMPARE(save(edit), id);
        const Reply un = f.call("finance_model/UnAuditingFnnc", std::to_string(id));
        QVERIFY2(un.state == 1, un.mess.c_str());
        store::Db db(f.dbPath);
        store::Stmt q(db, "SELECT fin_disj FROM ledger_doc WHERE doc_id = ?");
        q.bind(1, static_cast<std::int64_t>(id));
        QVERIFY(q.step());
        // A fraction SQL cannot tell: written by the save itself.
        QCOMPARE(q.text(0), std::string("2.5"));
        store::Stmt amounts(db, "SELECT COUNT(*) FROM ledger_fin_entry WHERE doc_id = ? AND "
                                "list_amount IS NULL");
        amounts.bind(1, static_cast<std::int64_t>(id));
        QVERIFY(amounts.step());
        // The new amount of 60.5 is a fraction too, so a trigger alone would have left it NULL. A
        // count of 0 means the save wrote it.
        QCOMPARE(amounts.integer(0), 0);
        const Json filled = replies();
        QVERIFY(filled["receipts of a partner"].get<std::string>().find("改过") !=
                std::string::npos);
        // Hands the values over to the triggers again. The fractions fall back to the text, and
        // the lists must not show the change.
        exec("UPDATE ledger_doc SET head = head");
        exec("UPDATE ledger_fin_entry SET body = body");
        QCOMPARE(Difference(replies(), filled), QString());
    }

    // A store from before the list columns: the migration fills them.
    void olderStoreIsFilled() {
        const Json before = replies();
        // The service has to be down while the schema is taken apart, and its next start is what
        // runs the migration.
        f.service.stop();
        // The order matters: triggers and indexes that use the list columns go first, since a
        // column they still refer to cannot be dropped. The entry index is put back with its keys
        // alone. Deleting the version row at the end makes the next start treat the filling as not
        // yet done.
        for (const char* sql :
             {"DROP TRIGGER ledger_doc_finance_list_update",
              "DROP TRIGGER ledger_fin_entry_list_update", "DROP INDEX ledger_doc_finance_list",
              "DROP INDEX ledger_fin_entry_doc",
              "CREATE INDEX ledger_fin_entry_doc ON ledger_fin_entry (account_id, doc_id, seq)",
              "ALTER TABLE ledger_doc DROP COLUMN fin_staff",
              "ALTER TABLE ledger_doc DROP COLUMN fin_note",
              "ALTER TABLE ledger_doc DROP COLUMN fin_smm",
              "ALTER TABLE ledger_doc DROP COLUMN fin_writeoff",
              "ALTER TABLE ledger_doc DROP COLUMN fin_disj",
              "ALTER TABLE ledger_fin_entry DROP COLUMN list_recode",
              "ALTER TABLE ledger_fin_entry DROP COLUMN list_account",
              "ALTER TABLE ledger_fin_entry DROP COLUMN list_amount",
              "ALTER TABLE ledger_fin_entry DROP COLUMN list_method",
              "ALTER TABLE ledger_fin_entry DROP COLUMN list_ref",
              "ALTER TABLE ledger_fin_entry DROP COLUMN list_note",
              "ALTER TABLE ledger_fin_entry DROP COLUMN list_to",
              "DELETE FROM schema_versions WHERE module = 'ledger_written_finance_list'"})
            exec(sql);
        QVERIFY2(f.service.start(), qPrintable(f.service.error()));
        QCOMPARE(filledUnlikeTheText(), 0);
        store::Db db(f.dbPath);
        // filledUnlikeTheText passes over NULLs and would also be content with empty columns. This
        // check proves that the migration really filled some.
        store::Stmt q(db, "SELECT COUNT(*) FROM ledger_fin_entry WHERE list_account IS NOT NULL");
        QVERIFY(q.step() && q.integer(0) > 0);
        QCOMPARE(Difference(replies(), before), QString());
    }

    void refusedQueries_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("args");
        // The pair is valid for the other receipts and payments, but each list accepts only its
        // own kinds.
        QTest::newRow("receipt list of other kinds")
            << "Storage_model/readFinanceDataList"
            << "{\"tblType\":\"10030,10031\",\"sDate\":\"2026-12-01\"}";
        QTest::newRow("a kind list with SQL")
            << "Storage_model/readFinanceOtherDataList"
            << "{\"tblType\":\"10030) OR (1=1\",\"sDate\":\"2026-12-01\"}";
        // The staff id must be a number as a whole. Reading just the leading 1 would turn this
        // text into a query for another staff member.
        QTest::newRow("staff that is no number") << "Storage_model/readFinanceAccountsDataRowS"
                                                 << "{\"UserID\":\"1 OR 1\"}";
        // The argument is valid JSON but an array, and the filters can only be looked up in an
        // object.
        QTest::newRow("no object") << "Storage_model/readFinanceDataList"
                                   << "[1]";
    }
    void refusedQueries() {
        QFETCH(QString, op);
        QFETCH(QString, args);
        QCOMPARE(f.call(op.toStdString(), args.toStdString()).state, 0);
    }

    void cleanupTestCase() { f.service.stop(); }
};

QTEST_GUILESS_MAIN(TestFinanceLists)
#include "tst_finance_lists.moc"
