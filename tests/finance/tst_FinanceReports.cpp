// The cash and bank report and the payables and receivables over one booked day: rows, running
// balances, the subtotal rows against a recomputation from the stored documents, the filters,
// the period's opening and hostile or malformed values.
#include "../ledger/LedgerFixture.h"
#include "auth/Passwords.h"
#include "store/Accounts.h"
#include "store/SalesProfitReports.h"
#include "store/ledger/Ledger.h"

#include <QScopeGuard>

using Rows = QStringList;

// Runs reports against a service started by the fixture, over documents that initTestCase books
// once and the tests share. Qt Test runs the slots in declaration order and that order matters:
// tests that book more mostly delete it again, but statement() leaves documents behind that an
// open-ended profit or ranking query would count, so those tests come before it. Expected rows are
// written as "column=text" pairs joined by ';', and a pair with nothing after '=' expects a blank
// cell.
class TestFinanceReports : public QObject {
    Q_OBJECT
    LedgerFixture f;
    // Ids given by the service and filled in by initTestCase. Zero means "not created", which is
    // why the helpers return 0 on refusal and callers can check an id with a plain QVERIFY. The
    // clerk is an ordinary partner record whose id serves both as a staff member and, in the edit
    // test, as a second partner.
    qint64 depot = 0, goods = 0, supplier = 0, customer = 0, clerk = 0;
    qint64 purchase = 0, d1 = 0, d2 = 0, receipt = 0;

    // Books a one-line stock document on 2026-06-01 and returns its id. `amount` is the total of
    // the line, not a unit price: 4 pieces for 100 means 25.00 each. `paym` is the part paid at
    // the document itself, into `account`; the rest stays owed by or to the partner.
    qint64 stock(int kind, qint64 partner, double qty, double amount, double paym,
                 const std::string& account, qint64 staff = 0) {
        Json p = LedgerFixture::stockPayload(kind, 0, "2026-06-01", partner,
                                             {{goods, depot, qty, amount}}, false, "", 0, 0, paym);
        p["MainData"]["SR_Account"] = account;
        p["MainData"]["SR_StaffID"] = staff;
        // Every kind but 10002 gets the sales text, the return 10006 included.
        // sellProfitDiscountAndReturn still expects such a document to be reported as 销售退货, so the
        // report has to take its type from the kind and not from this text.
        p["MainData"]["SR_State"] = kind == 10002 ? "进货入库" : "销售出库";
        const Reply r = f.saveStock(p);
        if (r.state != 1)
            qWarning("save refused: %s", r.mess.c_str());
        // A refusal becomes 0 after a warning with the service's message, so the test log says why
        // the caller's QVERIFY on the id failed.
        return r.state == 1 && r.val.is_object() ? r.val.value("SR_ID", 0LL) : 0;
    }

    // All the reports go through this one call; QryType inside the query picks the report, so each
    // query builder below must set it.
    Reply report(const Json& q) {
        return f.call("Storage_model/getstoragereportE", wire::DumpCompact(q));
    }
    // An empty `to` leaves the period open at its end, and empty account or staff means no filter.
    // The staff id travels as text here, which lets a test send one that is no number, such as
    // "x".
    static Json cashQuery(const std::string& from, const std::string& to, qint64 partner = 0,
                          const std::string& account = {}, const std::string& staff = {}) {
        return {{"CustID", partner},  {"sDate", from},   {"eDate", to},
                {"Account", account}, {"UserID", staff}, {"QryType", "AccountsCashBank"}};
    }
    // `type` "1" asks for payables to suppliers and "2" for receivables from customers. Both come
    // back under the same column names, so a receivable is also read from 增加应付款 and 应付款余额.
    static Json partnerQuery(const std::string& type, const std::string& from,
                             const std::string& to, qint64 partner = 0,
                             const std::string& category = {}) {
        return {{"CustID", partner},    {"sDate", from},   {"eDate", to},
                {"SuppType", category}, {"tblType", type}, {"QryType", "CustPayable"}};
    }
    // Footer figures as the screens add them: a column over every row, or over the "小计" rows.
    static double Sum(const Json& rows, const std::string& field, const std::string& key = {}) {
        double s = 0;
        // With no key each row counts; with one, only rows whose `key` cell reads 小计. The key
        // differs by report: the cash report puts 小计 in 票据类型, the payables and receivables put it
        // in 单据编号. Cells that hold no number, such as blank text, add nothing.
        for (const Json& r : rows)
            if (key.empty() || (r.contains(key) && r[key] == "小计"))
                if (r.contains(field) && r[field].is_number())
                    s += r[field].get<double>();
        return s;
    }

    // A receipt of `money` into 现金 with a discount, writing off the documents given.
    Reply receive(double money, double discount, const std::vector<std::pair<qint64, double>>& offs,
                  const std::string& date = "2026-06-01") {
        // The write-offs are sent twice and must name the same documents: a map from "FEID_<id>"
        // to the amount as text, and a comma-separated list of the ids. Writing off 30 and 10 on
        // documents 5 and 8 gives {"FEID_5":"30","FEID_8":"10"} and "5,8".
        Json list = Json::object();
        std::string ids;
        for (const auto& [doc, amount] : offs) {
            // QString::number keeps six significant digits by default, so the amounts passed in
            // should stay within that, as 30 and 10 do.
            list["FEID_" + std::to_string(doc)] = QString::number(amount).toStdString();
            ids += (ids.empty() ? "" : ",") + std::to_string(doc);
        }
        // The money and the discount together cover the write-offs: 35 received and 5 discount
        // settle 30 and 10. Only the money goes into the account entry below, since a discount
        // never reaches the cash box.
        Json head = {{"F_ReCode", "10012"},
                     {"F_ID", 0},
                     {"F_code", ""},
                     {"F_date", date},
                     {"F_HXList", wire::DumpCompact(list)},
                     {"F_SRIDList", ids},
                     {"F_CustID", customer},
                     {"F_StaffID", 0},
                     {"F_Deposit", 0},
                     {"F_Disj", discount},
                     {"F_Amount", money},
                     {"F_Node", ""},
                     {"F_Auditing", 0}};
        Json sub = Json::array({Json{{"FE_Account", "1 现金"},
                                     {"FE_Amount", money},
                                     {"FE_AccountD", ""},
                                     {"FE_DCode", ""},
                                     {"FE_Node", ""},
                                     {"FE_Auditing", 0},
                                     {"FE_ReCode", 10012},
                                     {"FE_ID", 0}}});
        return f.call(
            "finance_model/insertFnncM",
            wire::DumpCompact(Json{{"MainData", head}, {"SubData", sub}, {"IsAuditing", false}}));
    }
    // Other income (10030) or expense (10031) on 现金, one line per (category, amount, summary).
    qint64 other(int kind, qint64 staff,
                 const std::vector<std::tuple<std::string, double, std::string>>& lines) {
        // The head's F_Amount is sent as 0 and the amounts stand in the lines alone. Expenses name
        // the supplier as partner, other income names nobody.
        Json head = {{"F_ReCode", std::to_string(kind)},
                     {"F_ID", 0},
                     {"F_code", ""},
                     {"F_date", "2026-06-01"},
                     {"F_CustID", kind == 10031 ? supplier : 0},
                     {"F_StaffID", staff},
                     {"F_Amount", 0},
                     {"F_Account", "1 现金"},
                     {"F_Node", "日常"},
                     {"F_Auditing", 0}};
        Json sub = Json::array();
        for (const auto& [type, amount, smm] : lines)
            sub.push_back({{"FE_Type", type},
                           {"FE_Amount", amount},
                           {"FE_Smm", smm},
                           {"FE_Node", ""},
                           {"FE_ReCode", kind},
                           {"FE_ID", 0}});
        const Reply r = f.call(
            "finance_model/insertFnncM",
            wire::DumpCompact(Json{{"MainData", head}, {"SubData", sub}, {"IsAuditing", false}}));
        if (r.state != 1)
            qWarning("other refused: %s", r.mess.c_str());
        // MainData is read only after the state says the save succeeded, because a const JSON
        // object must not be indexed with a key it does not hold.
        return r.state == 1 ? r.val["MainData"].value("F_ID", 0LL) : 0;
    }
    // Always starts on the booked day and has no end, so any sale left behind by an earlier test
    // from that day on would show up as an extra row.
    static Json profitQuery(qint64 partner = 0, const std::string& staff = {},
                            const std::string& type = {}, const std::string& code = {}) {
        return {{"CustID", partner}, {"UserID", staff}, {"sDate", "2026-06-01"},  {"eDate", ""},
                {"CustType", type},  {"DH", code},      {"QryType", "SellProfit"}};
    }
    static Json rankingQuery(int mode, qint64 id = 0, const std::string& type = {},
                             const std::string& tagOrGroup = {}) {
        // The two modes use different filter names: mode 0 ranks commodities by CmmID, CmmType and
        // CmmTag, any other value sends the customer filters. TypeIdx carries the mode as given,
        // so the service decides what to do with it.
        Json q = {{"sDate", "2026-06-01"}, {"eDate", ""}};
        if (mode == 0) {
            q["CmmID"] = id;
            // The commodity category is sent inside its own pair of double quotes, so no category
            // is the two characters "" and 饮料 becomes "饮料" with the quotes in the value. The
            // customer category in the other branch goes out bare.
            q["CmmType"] = type.empty() ? "\"\"" : "\"" + type + "\"";
            q["CmmTag"] = tagOrGroup;
        } else {
            q["CustID"] = id;
            q["CustType"] = type;
            q["CustGroup"] = tagOrGroup;
        }
        q["TypeIdx"] = mode;
        q["QryType"] = "SellRankingLR";
        return q;
    }

    // One money document of `kind` on 7 测试柜 (a transfer goes on to 8 备用金) for 12.00, new
    // when `id` is 0; returns its id, 0 when refused.
    qint64 money(int kind, qint64 id, const std::string& code, qint64 partner, qint64 staff,
                 const std::string& note, const std::string& entryNote, bool audit) {
        // The date and account are set apart from the booked day, so these documents cannot
        // disturb its figures; shownOf() asks for exactly this date, and the two must be changed
        // together.
        const std::string date = "2026-08-01", account = "7 测试柜";
        if (kind == 10002 || kind == 10005) {
            // Quantity 1 for 12 with 12 paid: the document is settled in full at once, and it is
            // this payment that produces the money movement under test. With nothing paid there
            // would be no cash row to look at.
            Json p = LedgerFixture::stockPayload(kind, id, date, partner, {{goods, depot, 1, 12}},
                                                 audit, code, 0, 0, 12);
            p["MainData"]["SR_Account"] = account;
            p["MainData"]["SR_StaffID"] = staff;
            p["MainData"]["SR_Node"] = note;
            p["MainData"]["SR_State"] = kind == 10002 ? "进货入库" : "销售出库";
            const Reply r = f.saveStock(p);
            if (r.state != 1)
                qWarning("stock refused: %s", r.mess.c_str());
            return r.state == 1 ? r.val.value("SR_ID", 0LL) : 0;
        }
        if (kind == 10004) {
            // The order path has its own payload, field names (o_account, o_StaffID, o_Node) and
            // id field o_ID. The 12 after the 0 is the deposit, which gives the order a row in the
            // cash report.
            Json p = LedgerFixture::orderPayload(kind, id, partner, date, {{goods, depot, 1, 12}},
                                                 0, 12, audit, {}, code);
            p["MainData"]["o_account"] = account;
            p["MainData"]["o_StaffID"] = staff;
            p["MainData"]["o_Node"] = note;
            const Reply r = f.call("Order_model/saveOdreAllDataE", wire::DumpCompact(p));
            if (r.state != 1)
                qWarning("order refused: %s", r.mess.c_str());
            return r.state == 1 ? r.val.value("o_ID", 0LL) : 0;
        }
        Json head = {{"F_ReCode", std::to_string(kind)},
                     {"F_ID", id},
                     {"F_code", code},
                     {"F_date", date},
                     {"F_HXList", ""},
                     {"F_SRIDList", ""},
                     {"F_CustID", partner},
                     {"F_StaffID", staff},
                     {"F_Deposit", 0},
                     {"F_Disj", 0},
                     {"F_Amount", 12},
                     {"F_Account", account},
                     {"F_Node", note},
                     {"F_Auditing", audit ? 1 : 0}};
        // The entry carries a note of its own beside the head's F_Node. Keeping the two apart lets
        // the test tell which of them the report shows.
        Json entry = {
            {"FE_Account", account}, {"FE_Amount", 12},      {"FE_Type", "杂项"}, {"FE_Smm", ""},
            {"FE_Node", entryNote},  {"FE_Auditing", audit}, {"FE_ReCode", kind}, {"FE_ID", 0}};
        Json sub = Json::array({entry});
        // A transfer needs two entries: the first takes 12 out of 7 测试柜 under kind 10032, the
        // second puts 12 into 8 备用金 under 10033. That is why its data row expects two cash rows,
        // "|12" and "12|", for one document.
        if (kind == 10032) {
            sub[0]["FE_Type"] = "1";
            Json in = entry;
            in["FE_Account"] = "8 备用金";
            in["FE_ReCode"] = 10033;
            in["FE_Type"] = "1";
            sub.push_back(in);
        }
        const Reply r = f.call(
            "finance_model/insertFnncM",
            wire::DumpCompact(Json{{"MainData", head}, {"SubData", sub}, {"IsAuditing", audit}}));
        if (r.state != 1)
            qWarning("finance refused: %s", r.mess.c_str());
        return r.state == 1 ? r.val["MainData"].value("F_ID", 0LL) : 0;
    }
    // Un-audits (or deletes) a money document of `kind` as its screen does.
    Reply undoMoney(int kind, qint64 id, bool del) {
        // The routes do not follow the way the documents were saved: a transfer is saved through
        // the finance call but undone through the storage one, together with the stock documents.
        // Orders have separate calls for deleting and un-auditing, and the other finance kinds
        // take the bare id.
        if (kind == 10002 || kind == 10005 || kind == 10032)
            return f.call("Storage_model/saveUnUpAllData",
                          wire::DumpCompact(Json{{"SRID", id}, {"ISDelete", del}}));
        if (kind == 10004) {
            if (del)
                return f.call("Order_model/delodre", std::to_string(id));
            // Only the id is meaningful here; the partner is 0 and there are no lines. The caller
            // afterwards expects the stored partner, staff and note unchanged, so un-auditing must
            // not take them over from this payload.
            Json p = LedgerFixture::orderPayload(kind, id, 0, "2026-08-01", {});
            return f.call("Order_model/UnAuditing", wire::DumpCompact(p));
        }
        return f.call(del ? "finance_model/DelFnnc" : "finance_model/UnAuditingFnnc",
                      std::to_string(id));
    }
    // Movements whose copies of their document (or of their entry's note) differ from the
    // stored document, as "table:doc" items.
    QStringList staleCopies() {
        // An empty result means every copy agrees. Otherwise the items name the table and
        // document, such as "cash:12", so a failing compare shows where to look.
        QStringList out;
        store::Db db(f.dbPath);
        // IS NOT compares the whole row of columns and treats two NULLs as equal, where <> would
        // give NULL and hide a difference. For a movement whose document is gone the subquery
        // yields NULLs, so it counts as stale unless its copies have become NULL as well.
        const char* docs[] = {
            "SELECT 'cash', doc_id FROM ledger_cash c WHERE account_id = ? AND (doc_code, "
            "doc_recode, doc_partner, doc_family, doc_staff, doc_note) IS NOT (SELECT code, "
            "recode, partner_id, family, cash_staff, cash_note FROM ledger_doc d WHERE "
            "d.account_id = c.account_id AND d.doc_id = c.doc_id)",
            "SELECT 'entry', doc_id FROM ledger_fin_entry e WHERE account_id = ? AND (doc_code, "
            "doc_partner, doc_family, doc_staff, doc_note) IS NOT (SELECT code, partner_id, "
            "family, cash_staff, cash_note FROM ledger_doc d WHERE d.account_id = e.account_id "
            "AND d.doc_id = e.doc_id)"};
        for (const char* sql : docs) {
            store::Stmt q(db, sql);
            q.bind(1, std::int64_t(f.account));
            while (q.step())
                out << QString::fromStdString(q.text(0)) + ":" + QString::number(q.integer(1));
        }
        // The entry's note is checked against FE_Node in the entry's own stored body. Rows with a
        // NULL note are left out, since NULL stands for "unknown" and not for a copy that could be
        // wrong.
        store::Stmt e(db, "SELECT doc_id, body, entry_note FROM ledger_fin_entry WHERE "
                          "account_id = ? AND entry_note IS NOT NULL");
        e.bind(1, std::int64_t(f.account));
        while (e.step())
            if (wire::ValueText(store::reports::FlatMember(e.text(1), "FE_Node")) != e.text(2))
                out << "note:" + QString::number(e.integer(0));
        return out;
    }
    // The cash report's rows of one document as "单据编号|往来单位|经手人|备注|收入|支出".
    QStringList shownOf(qint64 doc) {
        const Reply r = report(cashQuery("2026-08-01", "2026-08-01"));
        QStringList out;
        // Rows are matched by FID, so a transfer gives two items and a deleted document gives
        // none. A row without an FID reads as 0, which is no document's id.
        for (const Json& row : r.val)
            if (row.value("FID", 0LL) == doc)
                out << QStringList{ReplyCell(row, "单据编号"), ReplyCell(row, "往来单位"),
                                   ReplyCell(row, "经手人"),   ReplyCell(row, "备注"),
                                   ReplyCell(row, "收入"),     ReplyCell(row, "支出")}
                           .join('|');
        return out;
    }
private slots:
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        depot = f.depot("主仓");
        goods = f.commodity("毛巾");
        supplier = f.partner("布厂");
        // Created with the category 零售, which the category filters in the receivables, profit and
        // ranking tests rely on; 批发 is the category that nobody has.
        customer = f.put(1021, {{"CU_Name", "街口客户"}, {"CU_Type", "零售"}});
        clerk = f.partner("小王");
        // 10 received at 5.00, 20.00 paid from 现金; 4 sold at 25.00 on credit and 2 at 30.00
        // paid into 工商银行; 70.00 received against the credit sale.
        purchase = stock(10002, supplier, 10, 50, 20, "1 现金", clerk);
        // Sold wholly on credit, so no account is named and no cash row arises from it; the
        // receipt below brings in 70 of its 100.
        d1 = stock(10005, customer, 4, 100, 0, "");
        d2 = stock(10005, customer, 2, 60, 60, "2 工商银行");
        QVERIFY(purchase && d1 && d2);
        // The receipt writes off 70 of the first sale, naming it both in F_HXList and in
        // F_SRIDList. That leaves 30 receivable, the opening balance that the tests for later
        // dates start from.
        Json head = {{"F_ReCode", "10012"},
                     {"F_ID", 0},
                     {"F_code", ""},
                     {"F_date", "2026-06-01"},
                     {"F_HXList", wire::DumpCompact(Json{{"FEID_" + std::to_string(d1), "70"}})},
                     {"F_SRIDList", std::to_string(d1)},
                     {"F_CustID", customer},
                     {"F_StaffID", 0},
                     {"F_Deposit", 0},
                     {"F_Disj", 0},
                     {"F_Amount", 70},
                     {"F_Node", "收欠款"},
                     {"F_Auditing", 0}};
        Json sub = Json::array({Json{{"FE_Account", "1 现金"},
                                     {"FE_Amount", 70},
                                     {"FE_AccountD", "现金"},
                                     {"FE_DCode", ""},
                                     {"FE_Node", ""},
                                     {"FE_Auditing", 0},
                                     {"FE_ReCode", 10012},
                                     {"FE_ID", 0}}});
        const Reply r = f.call(
            "finance_model/insertFnncM",
            wire::DumpCompact(Json{{"MainData", head}, {"SubData", sub}, {"IsAuditing", false}}));
        QVERIFY2(r.state == 1, r.mess.c_str());
        receipt = r.val["MainData"].value("F_ID", 0LL);
        QVERIFY(receipt);
    }

    void cashBankDay() {
        const Reply r = report(cashQuery("2026-06-01", ""));
        QCOMPARE(r.state, 1);
        // Balances run within each account and start afresh at the next: 现金 goes 0 - 20 = -20,
        // then -20 + 70 = 50, while 工商银行 starts at 0 and reaches 60. The credit sale moves no
        // money and has no row.
        const QString m = RowsMismatch(
            r.val,
            {"账户名称=现金;票据类型=进货入库;往来单位=布厂;支出=20;收入=;余额=-20;经手人=小王;"
             "FID=" +
                 QString::number(purchase),
             "账户名称=现金;票据类型=收款单;往来单位=街口客户;收入=70;支出=;余额=50;备注=收欠款",
             "账户名称=现金;票据类型=小计;收入=;支出=;余额=50;单据编号=",
             "账户名称=工商银行;票据类型=销售出库;收入=60;余额=60;FID=" + QString::number(d2),
             "账户名称=工商银行;票据类型=小计;余额=60"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // No key is needed for these two sums, because the subtotal rows leave 收入 and 支出 blank: 70
        // + 60 = 130 in and 20 out. The balance is different, as it stands on every row, so only
        // the 小计 rows may be added: 50 + 60 = 110.
        QCOMPARE(Sum(r.val, "收入"), 130.0);
        QCOMPARE(Sum(r.val, "支出"), 20.0);
        QCOMPARE(Sum(r.val, "余额", "票据类型"), 110.0);
        // Each closing balance is the account's whole stored money in less out.
        store::Db db(f.dbPath);
        // The ledger keeps money as whole ten-thousandths, so 50.00 is stored as 500000. Reading
        // it straight from the store checks the report against a figure it did not produce itself.
        QCOMPARE(store::ledger::SettlementAccountBalance(db, f.account, "1"), 50 * 10000LL);
        QCOMPARE(store::ledger::SettlementAccountBalance(db, f.account, "2"), 60 * 10000LL);
    }

    void cashBankFilters_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("who"); // 0 all, 1 customer, 2 staff
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("expected"); // rows "票据类型/余额" separated by '|'
        // The account filter is the number and the name in one text, just as the documents carry
        // it. Its balance is the same 60 as in the unfiltered report.
        QTest::newRow("one account by value and name") << "2026-06-01"
                                                       << "2026-06-01" << 0 << "2 工商银行"
                                                       << "销售出库/60|小计/60";
        // A partner filter hides rows but does not recount the balance. The customer's receipt
        // shows 50 and not 70, since the supplier's payment of 20 came before it in the same
        // account.
        QTest::newRow("a partner: the account's own balances")
            << "2026-06-01"
            << "" << 1 << ""
            << "收款单/50|小计/50|销售出库/60|小计/60";
        // The same rule for staff: the only row is the purchase at -20, yet the subtotal is 50,
        // the account's real closing balance and not the sum of the visible rows.
        QTest::newRow("a staff member") << "2026-06-01"
                                        << "" << 2 << ""
                                        << "进货入库/-20|小计/50";
        // With no movement in the period each account still gets a subtotal that carries its
        // balance forward. Once a partner is asked for, as in the row after this, an account
        // without a matching movement is left out altogether.
        QTest::newRow("the next day carries the balances") << "2026-06-02"
                                                           << "" << 0 << ""
                                                           << "小计/50|小计/60";
        QTest::newRow("the next day for a partner") << "2026-06-02"
                                                    << "" << 1 << ""
                                                    << "";
        // A period that ends before the first movement has neither rows nor balances to carry, so
        // not even a subtotal appears.
        QTest::newRow("ended before the day") << "2026-05-01"
                                              << "2026-05-31" << 0 << ""
                                              << "";
        // The quote characters must be taken as part of an account name that nobody uses. If the
        // text reached the SQL as code, the condition would hold for every row and the result
        // would not be empty.
        QTest::newRow("hostile account") << ""
                                         << "" << 0 << "1' OR '1'='1"
                                         << "";
        QTest::newRow("unknown account") << ""
                                         << "" << 0 << "9 保险柜"
                                         << "";
    }
    void cashBankFilters() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, who);
        QFETCH(QString, account);
        QFETCH(QString, expected);
        const Reply r =
            report(cashQuery(from.toStdString(), to.toStdString(), who == 1 ? customer : 0,
                             account.toStdString(), who == 2 ? std::to_string(clerk) : ""));
        QCOMPARE(r.state, 1);
        Rows rows;
        // Turns "收款单/50|小计/50" into one expected row per part. An empty text gives an empty list,
        // which then demands that the report has no rows at all.
        for (const QString& e : expected.split('|', Qt::SkipEmptyParts))
            rows << "票据类型=" + e.section('/', 0, 0) + ";余额=" + e.section('/', 1);
        const QString m = RowsMismatch(r.val, rows);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    void payablesAndReceivables() {
        Reply r = report(partnerQuery("1", "2026-06-01", ""));
        QCOMPARE(r.state, 1);
        // The purchase of 50 with 20 paid at once shows only the 30 still owed. Nothing was paid
        // ahead, so the advance column stays blank.
        QString m = RowsMismatch(
            r.val, {"往来单位=布厂;票据类型=进货入库;增加应付款=30;增加预付款=;应付款余额=30",
                    "往来单位=布厂;单据编号=小计;增加应付款=;应付款余额=30"});
        QVERIFY2(m.isEmpty(), qPrintable(m));

        // No category, the screen's entry for all (全部圈子) and the customer's own category must give
        // identical rows, so 全部圈子 must not be looked up as a real category.
        for (const char* category : {"", "全部圈子", "零售"}) {
            r = report(partnerQuery("2", "2026-06-01", "2026-06-01", 0, category));
            QCOMPARE(r.state, 1);
            // The credit sale raises the balance to 100, and the sale paid on the spot is still
            // listed but changes nothing. The receipt counts as -70, which leaves 30.
            m = RowsMismatch(r.val, {"票据类型=销售出库;增加应付款=100;应付款余额=100;FID=" +
                                         QString::number(d1),
                                     "票据类型=销售出库;增加应付款=;应付款余额=100",
                                     "票据类型=收款单;增加应付款=-70;应付款余额=30",
                                     "往来单位=街口客户;单据编号=小计;应付款余额=30"});
            QVERIFY2(m.isEmpty(), qPrintable(m));
            QCOMPARE(Sum(r.val, "增加应付款"), 30.0);
            // Here the subtotal mark stands in 单据编号, unlike the cash report. The sum of the
            // changes, 100 - 70, and the sum of the subtotals must both come to 30.
            QCOMPARE(Sum(r.val, "应付款余额", "单据编号"), 30.0);
        }
        store::Db db(f.dbPath);
        QCOMPARE(store::ledger::PartnerBalance(db, f.account, customer,
                                               store::ledger::BalanceKind::Receivable),
                 30 * 10000LL);
        QCOMPARE(store::ledger::PartnerBalance(db, f.account, supplier,
                                               store::ledger::BalanceKind::Payable),
                 30 * 10000LL);

        // A category no partner has, another partner, and a later period's opening.
        QCOMPARE(report(partnerQuery("2", "2026-06-01", "", 0, "批发")).val.size(), size_t(0));
        QCOMPARE(report(partnerQuery("2", "2026-06-01", "", supplier)).val.size(), size_t(0));
        // A later start turns all earlier movements into one 期初余额 row: 100 - 70 = 30. It stands
        // for no single document, so its number is blank.
        r = report(partnerQuery("2", "2026-06-02", "", customer));
        m = RowsMismatch(
            r.val, {"票据类型=期初余额;应付款余额=30;单据编号=", "单据编号=小计;应付款余额=30"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // An advance: money beyond the write-offs raises the advance and lowers the balance.
        Json head = {{"F_ReCode", "10012"},  {"F_ID", 0},
                     {"F_code", ""},         {"F_date", "2026-06-03"},
                     {"F_HXList", ""},       {"F_SRIDList", ""},
                     {"F_CustID", customer}, {"F_StaffID", 0},
                     {"F_Deposit", 0},       {"F_Disj", 0},
                     {"F_Amount", 45},       {"F_Node", ""},
                     {"F_Auditing", 0}};
        Json sub = Json::array({Json{{"FE_Account", "1 现金"},
                                     {"FE_Amount", 45},
                                     {"FE_AccountD", ""},
                                     {"FE_DCode", ""},
                                     {"FE_Node", ""},
                                     {"FE_Auditing", 0},
                                     {"FE_ReCode", 10012},
                                     {"FE_ID", 0}}});
        const Reply a = f.call(
            "finance_model/insertFnncM",
            wire::DumpCompact(Json{{"MainData", head}, {"SubData", sub}, {"IsAuditing", false}}));
        QVERIFY2(a.state == 1, a.mess.c_str());
        r = report(partnerQuery("2", "2026-06-03", "2026-06-03", customer));
        m = RowsMismatch(r.val, {"票据类型=期初余额;应付款余额=30",
                                 "票据类型=收款单;增加应付款=;增加预付款=45;应付款余额=-15",
                                 "单据编号=小计;应付款余额=-15"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        QCOMPARE(store::ledger::PartnerBalance(db, f.account, customer,
                                               store::ledger::BalanceKind::Receivable),
                 -15 * 10000LL);
        // The advance is still money in the box: 50 carried over plus 45 is 95. 工商银行 has no
        // movement that day and shows only its carried 60. The receipt is deleted right after
        // this, so the following tests see the booked day alone.
        r = report(cashQuery("2026-06-03", ""));
        m = RowsMismatch(r.val,
                         {"收入=45;余额=95", "票据类型=小计;余额=95", "票据类型=小计;余额=60"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        QVERIFY(
            f.call("finance_model/DelFnnc", std::to_string(a.val["MainData"].value("F_ID", 0LL)))
                .state == 1);
    }

    void malformedQueriesAndRight() {
        // One case for each way a period can be wrong: a month that does not exist, another date
        // format, an end before its start, and a word. Each must be refused with a message, unlike
        // an empty date, which means no limit.
        const Json bad[] = {cashQuery("2026-13-01", ""), cashQuery("2026-06-01", "06/02/2026"),
                            cashQuery("2026-06-02", "2026-06-01"),
                            partnerQuery("1", "yesterday", "")};
        for (const Json& q : bad) {
            const Reply r = report(q);
            QCOMPARE(r.state, 0);
            QVERIFY(!r.mess.empty());
        }
        // A staff or partner text that names nobody finds nothing, as the other reports do.
        QCOMPARE(report(cashQuery("", "", 0, "", "x")).val.size(), size_t(0));
        // A partner given as text that is no number must find nothing. Reading it as 1, or as 0
        // for "no filter", would return rows that were not asked for.
        QCOMPARE(report({{"CustID", "1 OR 1=1"},
                         {"sDate", ""},
                         {"eDate", ""},
                         {"QryType", "AccountsCashBank"}})
                     .val.size(),
                 size_t(0));
        std::int64_t noRight = 0;
        {
            // The group and user are written straight into the store. The inner block closes this
            // connection before the new user logs in through the service.
            store::Db db(f.dbPath);
            const auto g =
                store::AddGroup(db, f.account, "仓管组", "[{\"ReCode\":10052,\"J1\":1}]");
            noRight =
                store::AddUser(db, f.account, "仓管", auth::HashPassword("pw", 1, 8388608), g);
        }
        QVERIFY(noRight > 0);
        // f.part decides as whom f.call acts. It is swapped for the session of a user whose group
        // holds another right, both reports must be refused, and it is put back so that the tests
        // after this one run as the first user again.
        const std::string boss = f.part;
        f.part = ServiceProcess::loggedInPart("仓管", "pw", f.account);
        QCOMPARE(report(cashQuery("", "")).state, 0);
        QCOMPARE(report(partnerQuery("2", "", "")).state, 0);
        f.part = boss;
    }

    // The profit of each sale: cost from the ledger, what was received, the two heading formulas.
    void sellProfit() {
        Reply r = report(profitQuery());
        QCOMPARE(r.state, 1);
        // Cost is the quantity times 5.00: 4 pieces cost 20 and leave 100 - 20 = 80, 2 pieces cost
        // 10 and leave 60 - 10 = 50. 实收金额 covers both ways of paying, the later receipt of 70 and
        // the 60 paid at the sale.
        QString m = RowsMismatch(
            r.val, {"客户=街口客户;单据类型=销售出库;商品金额=100;销售金额=100;商品成本=20;"
                    "付款折扣=;销售利润=80;应收金额=100;实收金额=70;FID=" +
                        QString::number(d1),
                    "商品金额=60;销售金额=60;商品成本=10;销售利润=50;应收金额=60;实收金额=60;FID=" +
                        QString::number(d2)});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        QCOMPARE(Sum(r.val, "销售金额"), 160.0);
        QCOMPARE(Sum(r.val, "销售利润"), 130.0);
        // The number was assigned by the service, so it is read back from the report. This relies
        // on the second sale being the second row, which the comparison above has just checked.
        const std::string d2Code = r.val[1].value("单据编号", std::string());
        const struct {
            Json query;
            int rows;
        } cases[] = {
            {profitQuery(customer), 2},
            {profitQuery(supplier), 0},
            {profitQuery(0, std::to_string(clerk)), 0},
            {profitQuery(0, "", "零售"), 2},
            {profitQuery(0, "", "批发"), 0},
            {profitQuery(0, "", "", d2Code), 1},
            {profitQuery(0, "", "", "%' OR '1'='1"), 0},
            {profitQuery(0, "x"), 0},
        };
        // A filter that matches nothing is still a successful report with no rows, so the state
        // must be 1 in each case, the hostile number and the unknown staff text included.
        for (const auto& c : cases) {
            r = report(c.query);
            QCOMPARE(r.state, 1);
            QCOMPARE(int(r.val.size()), c.rows);
        }
    }

    // A receipt's discount is shared by what it writes off, in cents; a return counts negative.
    void sellProfitDiscountAndReturn() {
        const qint64 d3 = stock(10005, customer, 1, 30, 0, "");
        QVERIFY(d3);
        // 35.00 and 5.00 discount write off D1's last 30.00 and 10.00 of D3: 3.75 and 1.25.
        const Reply rec = receive(35, 5, {{d1, 30}, {d3, 10}});
        QVERIFY2(rec.state == 1, rec.mess.c_str());
        const qint64 back = stock(10006, customer, 1, 30, 0, "");
        QVERIFY(back);
        const Reply r = report(profitQuery());
        // Shares follow the amounts written off: 5 x 30/40 = 3.75 and 5 x 10/40 = 1.25. The first
        // sale earns 100 - 20 - 3.75 = 76.25 and the third 30 - 5 - 1.25 = 23.75. 实收金额 includes
        // the discounted part, 70 + 30 = 100. The return has every sign turned, its cost as well,
        // so its profit is -30 + 5 = -25.
        const QString m = RowsMismatch(
            r.val, {"付款折扣=3.75;销售利润=76.25;实收金额=100", "销售利润=50",
                    "销售金额=30;商品成本=5;付款折扣=1.25;销售利润=23.75;实收金额=10",
                    "单据类型=销售退货;商品金额=-30;销售金额=-30;商品成本=-5;销售利润=-25;"
                    "应收金额=-30"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        QCOMPARE(Sum(r.val, "付款折扣"), 5.0);
        // The ranking nets the return out.
        const Reply k = report(rankingQuery(0));
        // Quantities net to 4 + 2 + 1 - 1 = 6, amounts to 190 - 30 = 160 and costs to 35 - 5 = 30.
        // The gross profit of 130 ignores the receipt's discount, which only the profit report
        // takes off.
        const QString mk = RowsMismatch(k.val, {"数量=6;金额=160;成本=30;毛利=130"});
        QVERIFY2(mk.isEmpty(), qPrintable(mk));
        // Undone in reverse order: the return, then the receipt, and only then the sale that the
        // receipt had written off. The last check confirms that just the two booked sales are left
        // for the ranking tests.
        QCOMPARE(f.undo(back, true).state, 1);
        QCOMPARE(
            f.call("finance_model/DelFnnc", std::to_string(rec.val["MainData"].value("F_ID", 0LL)))
                .state,
            1);
        QCOMPARE(f.undo(d3, true).state, 1);
        QCOMPARE(report(profitQuery()).val.size(), size_t(2));
    }

    void sellRanking_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("who"); // 1: the commodity or the customer, 2: another one
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("expected");
        // The six pieces cost 30, so 5 each, and 160 - 30 = 130 profit is 81.25 percent of the
        // sales amount, not of the cost.
        const QString goodsRow = "商品名称=毛巾;数量=6;金额=160;税额=;价税合计=160;单位成本=5;"
                                 "成本=30;费用分摊=;毛利=130;毛利率=81.25";
        const QString custRow = "客户名称=街口客户;客户类别=零售;销售笔数=2;金额=160;成本=30;"
                                "毛利=130;毛利率=81.25";
        QTest::newRow("by commodity") << 0 << 0 << "" << goodsRow;
        QTest::newRow("the commodity") << 0 << 1 << "" << goodsRow;
        QTest::newRow("another commodity") << 0 << 2 << ""
                                           << "";
        QTest::newRow("a category it is not in") << 0 << 0 << "饮料"
                                                 << "";
        QTest::newRow("by customer") << 1 << 0 << "" << custRow;
        QTest::newRow("the customer's category") << 1 << 0 << "零售" << custRow;
        QTest::newRow("the customer") << 1 << 1 << "" << custRow;
        QTest::newRow("another customer") << 1 << 2 << ""
                                          << "";
        QTest::newRow("hostile category") << 1 << 0 << "' OR 1=1 --"
                                          << "";
    }
    void sellRanking() {
        QFETCH(int, mode);
        QFETCH(int, who);
        QFETCH(QString, type);
        QFETCH(QString, expected);
        // "Another" means different things by mode: for commodities an id far beyond the one in
        // use, for customers the supplier, a real partner who has bought nothing. Both must give
        // an empty ranking.
        const qint64 id = who == 0    ? 0
                          : mode == 0 ? (who == 1 ? goods : goods + 1000)
                                      : (who == 1 ? customer : supplier);
        const Reply r = report(rankingQuery(mode, id, type.toStdString()));
        QCOMPARE(r.state, 1);
        const QString m = RowsMismatch(r.val, expected.isEmpty() ? Rows{} : Rows{expected});
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    // Without the cost right the cost and profit figures go out blank; other figures stay.
    void costFiguresNeedTheCostRight() {
        {
            // This group holds the right 10055, with which the report opens, but nothing that
            // reveals costs. The two answers must differ in the cost and profit columns only, so
            // the sales figures are compared as well.
            store::Db db(f.dbPath);
            const auto g =
                store::AddGroup(db, f.account, "出纳组", "[{\"ReCode\":10055,\"J1\":1}]");
            QVERIFY(store::AddUser(db, f.account, "出纳", auth::HashPassword("pw", 1, 8388608), g) >
                    0);
        }
        const std::string boss = f.part;
        f.part = ServiceProcess::loggedInPart("出纳", "pw", f.account);
        Reply r = report(profitQuery());
        QCOMPARE(r.state, 1);
        QString m =
            RowsMismatch(r.val, {"销售金额=100;商品成本=;销售利润=", "销售金额=60;商品成本="});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        // Checks the raw cell and not its printed form: it has to be present as empty text. A 0
        // would read as a real cost of nothing.
        QCOMPARE(r.val[0]["商品成本"], Json(""));
        // The unit cost and the margin must be blank as well, since the cost could be worked out
        // from either of them together with the quantity or the amount.
        r = report(rankingQuery(0));
        m = RowsMismatch(r.val, {"金额=160;成本=;毛利=;毛利率=;单位成本="});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        f.part = boss;
    }

    // Other income and expense lines by kind, category and staff.
    void otherIncomeAndExpense_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("clerkOnly");
        QTest::addColumn<QString>("expected"); // rows "项目/收入/支出" separated by '|'
        // 利息 is booked without a staff member and 房租 by the clerk, so the staff filter keeps only
        // the second. Each expected part reads item/income/expense with one side empty: "房租//15"
        // is an expense of 15.
        QTest::newRow("every kind") << 0 << "" << false << "利息/8/|房租//15";
        QTest::newRow("other income") << 1 << "" << false << "利息/8/";
        QTest::newRow("other expense") << 2 << "" << false << "房租//15";
        QTest::newRow("a category") << 2 << "房租" << false << "房租//15";
        QTest::newRow("a category of the other kind") << 1 << "房租" << false << "";
        QTest::newRow("a staff member") << 0 << "" << true << "房租//15";
        QTest::newRow("hostile category") << 0 << "' OR '1'='1" << false << "";
    }
    void otherIncomeAndExpense() {
        QFETCH(int, kind);
        QFETCH(QString, item);
        QFETCH(bool, clerkOnly);
        QFETCH(QString, expected);
        // Booked anew for each data row, so every row starts from the same two documents.
        const qint64 income = other(10030, 0, {{"利息", 8, "活期利息"}});
        const qint64 expense = other(10031, clerk, {{"房租", 15, "六月"}});
        QVERIFY(income && expense);
        // The key "itme" is spelled the way the service reads it. iType is 0 for both kinds, 1 for
        // income and 2 for expense.
        const Reply r = report({{"UserID", clerkOnly ? clerk : 0},
                                {"sDate", "2026-06-01"},
                                {"eDate", "2026-06-01"},
                                {"iType", kind},
                                {"itme", item.toStdString()},
                                {"QryType", "OtherBP"}});
        // The documents are deleted before the answer is examined. A failed compare leaves the
        // function at once, and leftovers would then show up in the next data row.
        for (qint64 id : {income, expense})
            QCOMPARE(f.call("finance_model/DelFnnc", std::to_string(id)).state, 1);
        QCOMPARE(r.state, 1);
        Rows rows;
        // The kind of document follows from the expected text: an empty income part means an
        // expense, so 票据类型 must read 其他支出单, otherwise 其他收入单.
        for (const QString& e : expected.split('|', Qt::SkipEmptyParts))
            rows << "项目=" + e.section('/', 0, 0) + ";收入=" + e.section('/', 1, 1) +
                        ";支出=" + e.section('/', 2, 2) + ";票据类型=" +
                        (e.section('/', 1, 1).isEmpty() ? "其他支出单" : "其他收入单");
        const QString m = RowsMismatch(r.val, rows);
        QVERIFY2(m.isEmpty(), qPrintable(m));
    }

    // The statement: each document's figures, with what is left of it, and its lines on demand.
    void statement() {
        Json q = {{"CustID", customer},
                  {"sDate", "2026-06-01"},
                  {"eDate", "2026-06-01"},
                  {"tblType", 0},
                  {"QryType", "CustStatement"}};
        Reply r = report(q);
        QCOMPARE(r.state, 1);
        // What is left is the document's amount less everything settled on it: 100 - 70 = 30. The
        // sale paid in full shows a blank balance and not 0.
        QString m = RowsMismatch(
            r.val, {"单据类型=销售出库;单据金额=100;发生金额=100;收付=收;已结金额=70;余额=30;"
                    "SR_ID=" +
                        QString::number(d1),
                    "单据金额=60;发生金额=60;已结金额=60;余额=;SR_ID=" + QString::number(d2)});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        q["tblType"] = 1;
        r = report(q);
        // With tblType 1 each document is followed by its goods lines. Those leave 单据金额 and 余额
        // blank, so adding the columns over all rows counts each document once: 100 + 60 = 160,
        // and 30 left.
        m = RowsMismatch(r.val, {"单据金额=100;余额=30;商品名称=",
                                 "商品名称=毛巾;数量=4;单价=25;金额=100;单据金额=;余额=",
                                 "单据金额=60", "商品名称=毛巾;数量=2;单价=30;金额=60;余额="});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        QCOMPARE(Sum(r.val, "单据金额"), 160.0);
        QCOMPARE(Sum(r.val, "余额"), 30.0);

        // Discount and fee, a part paid at the document, and a return counting against them.
        const qint64 other = f.partner("折扣客户");
        Json sale = LedgerFixture::stockPayload(10005, 0, "2026-06-05", other,
                                                {{goods, depot, 1, 40}}, false, "", 0, 0, 10);
        // The discount is taken off and the fee added: 40 - 5 + 2 = 37 is the amount of the deal.
        // Of that 10 was paid at the document, which leaves 27.
        sale["MainData"]["SR_Disj"] = 5;
        sale["MainData"]["SR_Fre"] = 2;
        QCOMPARE(f.saveStock(sale).state, 1);
        // The return counts against the sale, so the partner owes 27 - 10 = 17, the figure checked
        // in the ledger below. Both documents stay in the store, and the tests after this one
        // therefore pick their rows by account or by document.
        Json back =
            LedgerFixture::stockPayload(10006, 0, "2026-06-06", other, {{goods, depot, 1, 10}});
        QCOMPARE(f.saveStock(back).state, 1);
        r = report({{"CustID", other},
                    {"sDate", ""},
                    {"eDate", ""},
                    {"tblType", 0},
                    {"QryType", "CustStatement"}});
        m = RowsMismatch(r.val, {"单据金额=40;折扣金额=5;费用=2;发生金额=37;已结金额=10;余额=27",
                                 "单据类型=销售退货;单据金额=-10;发生金额=-10;收付=付;余额=-10"});
        QVERIFY2(m.isEmpty(), qPrintable(m));
        store::Db db(f.dbPath);
        QCOMPARE(store::ledger::PartnerBalance(db, f.account, other,
                                               store::ledger::BalanceKind::Receivable),
                 17 * 10000LL);

        // A statement is always about one partner. Without one the service refuses it with a
        // message for the user and does not list everybody's documents.
        q["CustID"] = 0;
        r = report(q);
        QCOMPARE(r.state, 0);
        QCOMPARE(r.mess, std::string("请输入往来单位名称！"));
        // A bill kind outside the three, and a ranking mode outside the two, are refused.
        QCOMPARE(report({{"UserID", 0}, {"iType", 3}, {"QryType", "OtherBP"}}).state, 0);
        QCOMPARE(report({{"TypeIdx", 2}, {"QryType", "SellRankingLR"}}).state, 0);
    }

    // A member read from a stored head without parsing it whole, where a value holds the key.
    void flatMember_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // as compact JSON; "null" when not there
        QTest::newRow("number") << "{\"SR_StaffID\":12,\"SR_Node\":\"x\"}"
                                << "SR_StaffID"
                                << "12";
        QTest::newRow("last text") << "{\"a\":1,\"SR_Node\":\"备注\"}"
                                   << "SR_Node"
                                   << "\"备注\"";
        QTest::newRow("escaped quote") << "{\"SR_Node\":\"a\\\"b,c\"}"
                                       << "SR_Node"
                                       << "\"a\\\"b,c\"";
        // The note's text itself contains "F_StaffID":9 with escaped quotes. A plain search would
        // stop there and return 9; the reader has to skip over string values and find the real
        // member, 3.
        QTest::newRow("key inside a value")
            << "{\"F_Node\":\"\\\"F_StaffID\\\":9\",\"F_StaffID\":3}"
            << "F_StaffID"
            << "3";
        QTest::newRow("longer key") << "{\"XSR_Fre\":5}"
                                    << "SR_Fre"
                                    << "null";
        QTest::newRow("missing") << "{\"a\":1}"
                                 << "b"
                                 << "null";
        // The string is never closed. The answer has to be "not there" and not the half value, and
        // the reader must stop at the end of the text.
        QTest::newRow("cut short") << "{\"a\":\"open"
                                   << "a"
                                   << "null";
    }
    void flatMember() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, value);
        // Compared as compact JSON, so the type counts as well as the value: the number 12 and the
        // text "12" would differ, and a missing member prints as null.
        QCOMPARE(QString::fromStdString(wire::DumpCompact(
                     store::reports::FlatMember(text.toStdString(), key.toStdString()))),
                 value);
    }

    // The staff member and note kept beside each head give what the head itself gives; where
    // the store cannot tell (a nested key, a note that is not text) they stay unknown and the
    // report reads the head. A changed head changes them.
    void cashColumnsFollowTheHead_data() {
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("head");    // %1: the clerk's id
        QTest::addColumn<QString>("columns"); // staff|note as stored; "?" when unknown
        QTest::addColumn<QString>("shown"); // 经手人|备注 in the report ("" for other families)
        QTest::newRow("plain") << "stock"
                               << "{\"SR_StaffID\":%1,\"SR_Node\":\"a\\\"b,c\"}"
                               << "%1|a\"b,c"
                               << "小王|a\"b,c";
        QTest::newRow("missing") << "stock"
                                 << "{\"SR_Fre\":0}"
                                 << "0|"
                                 << "|";
        // A note that is a number cannot be kept as text without changing what it is, so the
        // column stays unknown. The report then falls back to the head and prints 12.
        QTest::newRow("note a number") << "stock"
                                       << "{\"SR_StaffID\":%1,\"SR_Node\":12}"
                                       << "%1|?"
                                       << "小王|12";
        QTest::newRow("staff as text") << "stock"
                                       << "{\"SR_StaffID\":\"%1\",\"SR_Node\":\"t\"}"
                                       << "?|t"
                                       << "小王|t";
        // The nested member comes first in the text, and the flat reader takes the first match
        // whatever its depth, so the report shows "in". The stored column stays unknown, which
        // keeps it from giving a different answer than the head.
        QTest::newRow("nested first") << "stock"
                                      << "{\"x\":{\"SR_Node\":\"in\"},\"SR_Node\":\"out\"}"
                                      << "0|?"
                                      << "|in";
        // The flat reader expects the colon right after the key. With a space between them the
        // member counts as missing, and the column agrees by holding an empty note and not an
        // unknown one.
        QTest::newRow("not compact") << "stock"
                                     << "{\"SR_Node\" : \"sp\"}"
                                     << "0|"
                                     << "|";
        // The closing brace is missing, so the store cannot treat the head as JSON and leaves both
        // columns unknown. The flat reader needs no complete document and still finds the staff
        // member and the note.
        QTest::newRow("not JSON") << "stock"
                                  << "{\"SR_StaffID\":%1,\"SR_Node\":\"x\""
                                  << "?|?"
                                  << "小王|x";
        QTest::newRow("order keys") << "order"
                                    << "{\"o_StaffID\":%1,\"o_Node\":\"o\"}"
                                    << "%1|o"
                                    << "小王|o";
        // An empty last column skips the checks against the report for this family; the stored
        // columns and the copies are still compared.
        QTest::newRow("finance keys") << "finance"
                                      << "{\"F_StaffID\":%1,\"F_Node\":\"f\"}"
                                      << "%1|f"
                                      << "";
    }
    void cashColumnsFollowTheHead() {
        QFETCH(QString, family);
        QFETCH(QString, head);
        QFETCH(QString, columns);
        QFETCH(QString, shown);
        const QString id = QString::number(clerk);
        const std::int64_t doc = 900001;
        store::Db db(f.dbPath);
        // Reads the two columns as "staff|note" with "?" for NULL. That keeps an unknown note
        // apart from an empty one: "0|" is known to be empty, "0|?" is not known.
        auto stored = [&]() {
            store::Stmt q(db, "SELECT cash_staff, cash_note FROM ledger_doc WHERE account_id = ? "
                              "AND doc_id = ?");
            q.bind(1, std::int64_t(f.account)).bind(2, doc);
            if (!q.step())
                return QString("none");
            return (q.isNull(0) ? QString("?") : QString::number(q.integer(0))) + "|" +
                   (q.isNull(1) ? QString("?") : QString::fromStdString(q.text(1)));
        };
        // Inserted directly and without naming cash_staff or cash_note. Whatever stored() then
        // finds was worked out by the store from the head, so the rule holds for any writer and
        // not just for the service's own saving code.
        store::Stmt d(db, "INSERT INTO ledger_doc (account_id, doc_id, family, recode, series, "
                          "code, doc_date, partner_id, head) VALUES (?, ?, ?, 10005, 10005, "
                          "'T1', '2026-06-02', 0, ?)");
        d.bind(1, std::int64_t(f.account)).bind(2, doc).bind(3, family.toStdString());
        d.bind(4, head.arg(id).toStdString()).run();
        // A movement of 1.00 on account 9, which no other test uses, so the report below can be
        // narrowed to this one document. The copied document columns are again left for the store
        // to fill.
        store::Stmt c(db, "INSERT INTO ledger_cash (account_id, doc_id, cash_account, move_date, "
                          "amount) VALUES (?, ?, '9', '2026-06-02', 10000)");
        c.bind(1, std::int64_t(f.account)).bind(2, doc).run();
        // Runs on every way out, a failed compare included. Each data row inserts the same id
        // 900001, so a leftover document would make the next insert fail. The id is repeated in
        // the SQL text and must be changed there too.
        auto cleanup = qScopeGuard([&] {
            db.exec("DELETE FROM ledger_cash WHERE doc_id = 900001");
            db.exec("DELETE FROM ledger_doc WHERE doc_id = 900001");
        });
        QCOMPARE(stored(), columns.arg(id));
        if (!shown.isEmpty()) {
            const Reply r = report(cashQuery("2026-06-02", "2026-06-02", 0, "9 测试"));
            QCOMPARE(r.state, 1);
            QVERIFY(r.val.is_array() && !r.val.empty());
            const Json& row = r.val[0];
            QCOMPARE(QString::fromStdString(row.value("经手人", "")) + "|" +
                         QString::fromStdString(row.value("备注", "")),
                     shown);
        }
        // Another head through any writer: the columns follow it.
        store::Stmt up(db, "UPDATE ledger_doc SET head = ? WHERE account_id = ? AND doc_id = ?");
        // Each family keeps the note under its own key. A new head with the wrong key would leave
        // the note empty instead of "new".
        const std::string key = family == "finance" ? "F_Node"
                                : family == "order" ? "o_Node"
                                                    : "SR_Node";
        up.bind(1, "{\"" + key + "\":\"new\"}").bind(2, std::int64_t(f.account)).bind(3, doc).run();
        // The new head has no staff member, so the column must fall back to 0 and not keep the
        // clerk from the head before it.
        QCOMPARE(stored(), QString("0|new"));
        // So do the copies on its money movement; without its document a movement is none,
        // and a document stored after its movement is found again.
        QCOMPARE(staleCopies(), QStringList());
        auto notes = [&]() {
            QStringList out;
            for (const Json& row : report(cashQuery("2026-06-02", "2026-06-02", 0, "9 测试")).val)
                if (row.value("FID", 0LL) == doc)
                    out << QString::fromStdString(row.value("备注", ""));
            return out;
        };
        if (!shown.isEmpty())
            QCOMPARE(notes(), QStringList{"new"});
        // Only the document is deleted; the movement row has not been touched by this statement.
        // Its copies must not outlive the document, and the report may no longer show it.
        db.exec("DELETE FROM ledger_doc WHERE doc_id = 900001");
        QCOMPARE(staleCopies(), QStringList());
        QCOMPARE(notes(), QStringList());
        // The same insert runs again with the original head, this time after the movement exists.
        // The statement has to be reset before new values can be bound.
        d.reset();
        d.bind(1, std::int64_t(f.account)).bind(2, doc).bind(3, family.toStdString());
        d.bind(4, head.arg(id).toStdString()).run();
        QCOMPARE(staleCopies(), QStringList());
        if (!shown.isEmpty())
            QCOMPARE(notes().size(), 1);
    }

    // What the cash report shows of a document is copied onto its money movements: every
    // writer of each kind of money document keeps the copies with the document, and the report
    // shows the document as it is stored now.
    void movementCopiesFollowEveryWriter_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("partner"); // "customer", "supplier" or "" (none)
        QTest::addColumn<QString>("amounts"); // 收入|支出 per row, rows joined by ','
        QTest::addColumn<bool>("entryNotes"); // rows show the entry's own note first
        // "12|" is 12 received and "|12" is 12 paid out. Stock and order documents have no entries
        // of their own, so their rows show the document's note; the finance kinds prefer the note
        // of the entry.
        QTest::newRow("sales stock-out paid") << 10005 << "customer"
                                              << "12|" << false;
        QTest::newRow("purchase stock-in paid") << 10002 << "supplier"
                                                << "|12" << false;
        QTest::newRow("sales order deposit") << 10004 << "customer"
                                             << "12|" << false;
        QTest::newRow("receipt") << 10012 << "customer"
                                 << "12|" << true;
        QTest::newRow("payment") << 10011 << "supplier"
                                 << "|12" << true;
        QTest::newRow("other income") << 10030 << ""
                                      << "12|" << true;
        QTest::newRow("other expense") << 10031 << "supplier"
                                       << "|12" << true;
        QTest::newRow("transfer") << 10032 << ""
                                  << "|12,12|" << true;
    }
    void movementCopiesFollowEveryWriter() {
        QFETCH(int, kind);
        QFETCH(QString, partner);
        QFETCH(QString, amounts);
        QFETCH(bool, entryNotes);
        const qint64 first = partner == "customer"   ? customer
                             : partner == "supplier" ? supplier
                                                     : 0;
        // An edit moves the document to another partner where it has one.
        const qint64 second = first ? clerk : 0;
        // Builds the rows that shownOf() should return, one for each part of `amounts`. The
        // entry's note replaces the document's only where the kind has entries and that note is
        // not empty, which covers the first save, made without an entry note.
        auto expect = [&](const std::string& code, qint64 who, const QString& staff,
                          const QString& note, const QString& entryNote) {
            const QString name = who == customer   ? "街口客户"
                                 : who == supplier ? "布厂"
                                 : who == clerk    ? "小王"
                                                   : "";
            QStringList rows;
            for (const QString& m : amounts.split(','))
                rows << QStringList{QString::fromStdString(code), name, staff,
                                    entryNotes && !entryNote.isEmpty() ? entryNote : note, m}
                            .join('|');
            return rows;
        };
        // New documents are saved without a number and the service assigns one, so the expected
        // number has to be read from the store. The connection lives only for the call and sees
        // what the service has saved by then.
        auto codeOf = [&](qint64 doc) {
            store::Db db(f.dbPath);
            store::Stmt q(db, "SELECT code FROM ledger_doc WHERE account_id = ? AND doc_id = ?");
            q.bind(1, std::int64_t(f.account)).bind(2, std::int64_t(doc));
            return q.step() ? q.text(0) : std::string();
        };

        const qint64 id = money(kind, 0, "", first, 0, "初记", "", false);
        QVERIFY(id);
        QCOMPARE(staleCopies(), QStringList());
        QCOMPARE(shownOf(id), expect(codeOf(id), first, "", "初记", ""));

        // Edited: another number, partner, staff member and note, audited on the way.
        const std::string code = "CP" + std::to_string(kind);
        // The same id must come back, which shows that the document was changed in place and not
        // saved as a second one. Number, partner, staff and notes all change in one save, so a
        // copy left behind in any of them shows up.
        QCOMPARE(money(kind, id, code, second, clerk, "改记", "行记", true), id);
        QCOMPARE(codeOf(id), code);
        QCOMPARE(staleCopies(), QStringList());
        QCOMPARE(shownOf(id), expect(code, second, "小王", "改记", "行记"));

        // The edit left the document audited, so it is un-audited before it is deleted.
        // Un-auditing writes the document too, but must change nothing that the report shows.
        const Reply un = undoMoney(kind, id, false);
        QVERIFY2(un.state == 1, un.mess.c_str());
        QCOMPARE(staleCopies(), QStringList());
        QCOMPARE(shownOf(id), expect(code, second, "小王", "改记", "行记"));

        const Reply del = undoMoney(kind, id, true);
        QVERIFY2(del.state == 1, del.mess.c_str());
        QCOMPARE(staleCopies(), QStringList());
        // Deleting must take the movements along: no row may remain in the report, and the check
        // before this one finds no orphaned copies.
        QCOMPARE(shownOf(id), QStringList());
    }

    void cleanupTestCase() { f.service.stop(); }
};

// Runs the tests without a GUI application. The class is declared in this source file, so its
// generated meta-object code has to be included below, or the private slots would not be found as
// tests.
QTEST_GUILESS_MAIN(TestFinanceReports)
#include "tst_FinanceReports.moc"
