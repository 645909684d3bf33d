/*
 * Drives a running service from tests along two paths: master data and checks open the store file
 * directly, while documents are built as JSON, posted over HTTP and read back as a Reply. start()
 * has to succeed before the helpers that call the service or open its store, because it fills in
 * the account, session part and store path they share. The recomputation check works out stock
 * costs a second time from the stored lines and reports the first place where the ledger
 * disagrees. Till posts saves by itself, through a network manager its caller supplies, and shares
 * only the reply parsing.
 */
#pragma once
// A running quillo-service with one account, a few commodities and warehouses, and helpers
// that save and read documents over HTTP as the client does.
#include "../common/ServiceProcess.h"
#include "store/CacheStore.h"
#include "store/Db.h"
#include "wire/Json.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtTest>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

using wire::Json;

// A reply cell as the tests compare it: numbers without trailing zeros and 0 as empty, texts as
// they are, missing keys empty.
inline QString ReplyCell(const Json& row, const std::string& key) {
    if (!row.is_object() || !row.contains(key))
        return {};
    const Json& v = row[key];
    if (v.is_number()) {
        // Four decimals are written first, so there is a point to stop the trimming: 12.5 becomes
        // "12.5000" and then "12.5", and 100 becomes "100.0000" and then "100", not "1". A value
        // that is not 0 but rounds to it, such as 0.00001, gives "0" and not the empty text.
        const double d = v.get<double>();
        return d == 0 ? QString()
                      : QString::number(d, 'f', 4).remove(QRegularExpression("\\.?0+$"));
    }
    return QString::fromStdString(wire::ValueText(v));
}

// Every expected row "k=v;k=v" against the reply rows in order; empty when they match.
inline QString RowsMismatch(const Json& rows, const QStringList& expected) {
    if (!rows.is_array())
        return "reply is not an array";
    // The counts must agree before the loop below, which indexes the reply by the position of the
    // expected row.
    if (rows.size() != size_t(expected.size()))
        return QString("rows: %1, expected %2: %3")
            .arg(rows.size())
            .arg(expected.size())
            .arg(QString::fromStdString(rows.dump()));
    for (int i = 0; i < expected.size(); ++i)
        for (const QString& pair : expected[i].split(';', Qt::SkipEmptyParts)) {
            // Only the first "=" separates key and value, so "note=a=b" expects "a=b" under note.
            // "k=" expects an empty cell, which a missing key and a numeric 0 also satisfy.
            const QString key = pair.section('=', 0, 0), want = pair.section('=', 1);
            const QString got = ReplyCell(rows[i], key.toStdString());
            if (got != want)
                return QString("row %1 %2: got '%3', expected '%4'").arg(i).arg(key, got, want);
        }
    return {};
}

// The defaults are also what an unreadable body gives: state 0, no message and a null val. The
// save helpers take state 1 as success.
struct Reply {
    int state = 0;
    std::string mess;
    Json val;
};

class LedgerFixture {
public:
    explicit LedgerFixture(QStringList serviceArgs = {}) : service(std::move(serviceArgs)) {}
    ServiceProcess service;
    qint64 account = 0;
    std::string part;
    std::string dbPath;

    bool start() {
        // The order matters: the account is added to a running service, and the session part needs
        // the id that comes back. An id of 0 counts as failure and ends the start before the
        // session and store path are set.
        if (!service.start())
            return false;
        account = service.addAccount("13900000001", "测试商店", "老板", "boss");
        if (account == 0)
            return false;
        part = ServiceProcess::loggedInPart("老板", "boss", account);
        dbPath = (service.dataDir() + "/quillo.db").toStdString();
        return true;
    }

    // Adds a master-data row of the account; returns its id.
    qint64 put(int table, const Json& row) {
        // The store is opened for this one call, beside the running service, from the path that
        // start() has set.
        store::Db db(dbPath);
        return std::stoll(store::UpsertCacheRow(db.handle(), account, table, row));
    }
    qint64 commodity(const std::string& name, int imei = 0, int shelf = 0) {
        return put(1002, {{"c_Name", name},
                          {"c_isIMEI", imei},
                          {"c_isShel", shelf},
                          {"c_Units", "个"},
                          {"c_UnitsBase", "个"}});
    }
    qint64 depot(const std::string& name) {
        return put(1005, {{"d_dname", name}, {"d_dstate", 1}});
    }
    qint64 partner(const std::string& name) { return put(1021, {{"CU_Name", name}}); }
    // How many documents the account holds (a refused save must leave it as it was).
    long long documentCount() {
        // A count query gives a row even for an account without documents, so -1 means the query
        // itself failed and cannot be mistaken for an empty account.
        store::Db db(dbPath);
        store::Stmt q(db, "SELECT COUNT(*) FROM ledger_doc WHERE account_id = ?");
        q.bind(1, static_cast<std::int64_t>(account));
        return q.step() ? q.integer(0) : -1;
    }

    static Reply parse(const QByteArray& body) {
        Reply r;
        wire::ParseResult p = wire::ParseLenient(body.toStdString());
        // A body that is not a JSON object, including the empty one a timed-out Till passes in,
        // ends here as a failed reply.
        if (!p.ok || !p.value.is_object())
            return r;
        r.state = p.value.value("state", 0);
        r.mess = p.value.value("mess", std::string());
        if (p.value.contains("val")) {
            r.val = p.value["val"];
            if (r.val.is_string()) {
                wire::ParseResult inner = wire::ParseLenient(r.val.get<std::string>());
                // val can arrive as JSON text inside a string. It is unpacked only when it holds
                // an object or array: "[1]" becomes an array, while "123" stays a string, so a
                // plain id or message keeps its type.
                if (inner.ok && (inner.value.is_object() || inner.value.is_array()))
                    r.val = inner.value;
            }
        }
        return r;
    }

    Reply call(const std::string& op, const std::string& args) {
        return parse(service.call(op, args, part));
    }

    struct Line {
        qint64 commodity;
        qint64 depot;
        double qty;
        // The total of the line, not a unit price; stockPayload derives the price from it.
        double amount;
        std::string codes = {}; // serials or batch number
        std::string prod = {};  // production date
        qint64 id = 0;          // stored line id
        qint64 orderLine = 0;
        int orderKind = 10001; // of the order the line comes from
    };

    // `n` commodities straight into the store (ids 1000000.., codes C0.., 40 categories, every
    // fifth tagged 热销), for filling large books fast.
    static void insertCommodities(store::Db& db, std::int64_t account, int n) {
        store::Stmt c(db, "INSERT INTO cmmdt (c_ID, c_Code, c_Name, c_Type, c_Tag, c_UnitsBase, "
                          "UserCode) VALUES (?, ?, ?, ?, ?, '个', ?)");
        // No transaction is opened here, so a caller that wants the rows written as one unit has
        // to begin it around the call.
        for (int i = 0; i < n; ++i) {
            // One prepared statement serves all rows and must be reset before it is bound again.
            c.reset();
            c.bind(1, std::int64_t(1000000 + i)).bind(2, "C" + std::to_string(i));
            c.bind(3, "商品" + std::to_string(i)).bind(4, "类别" + std::to_string(i % 40));
            c.bind(5, i % 5 == 0 ? "热销" : "").bind(6, account).run();
        }
    }

    static Json stockPayload(int kind, qint64 id, const std::string& date, qint64 partner,
                             const std::vector<Line>& lines, bool audit = false,
                             const std::string& code = {}, qint64 orderId = 0, double deposit = 0,
                             double paym = 0) {
        // The kind goes as text and the id as a number. The payment account is filled in only when
        // paym is above 0; a deposit alone leaves it empty.
        Json head = {{"SR_ReCode", std::to_string(kind)},
                     {"SR_ID", id},
                     {"SR_Code", code},
                     {"SR_OderID", orderId},
                     {"SR_SuppID", partner},
                     {"SR_SuppNm", "伙伴"},
                     {"SR_Date", date},
                     {"SR_DepotID", 0},
                     {"SR_State", "进货入库"},
                     {"SR_Disj", 0},
                     {"SR_Fre", 0},
                     {"SR_Deposit", deposit},
                     {"SR_Paym", paym},
                     {"SR_Account", paym > 0 ? "1 现金" : ""},
                     {"SR_Auditing", audit ? 1 : 0}};
        Json sub = Json::array();
        // The price is the amount over the quantity, rounded to four decimals: 10 for 3 pieces
        // gives 3.3333. Three times that is 9.9999, so the exact amount travels beside it. A
        // quantity of 0 sends price 0 instead of dividing, and a line without an order line sends
        // 0 as its order kind too.
        for (const Line& l : lines)
            sub.push_back({{"SRE_CmID", l.commodity},
                           {"SRE_CDeptcd", l.depot},
                           {"SRE_Qty", l.qty},
                           {"SRE_Price", l.qty ? std::round(l.amount / l.qty * 1e4) / 1e4 : 0},
                           {"SRE_Amount", l.amount},
                           {"SRE_Fre", 0},
                           {"SRE_CostQty", l.qty},
                           {"SRE_IMEI", l.codes},
                           {"SRE_ShSDate", l.prod.empty() ? "1900-01-01" : l.prod},
                           {"SRE_ID", l.id},
                           {"SRE_OEID", l.orderLine},
                           {"SRE_OEReCode", l.orderLine ? l.orderKind : 0},
                           // Stale values a copy might send: never trusted.
                           {"SRE_Old_Qty", "999"},
                           {"SRE_Old_CID", "1"}});
        return {{"MainData", head}, {"SubData", sub}, {"IsAuditing", audit}};
    }

    // An order line: commodity, warehouse, base quantity, amount, stored line id and, on a
    // purchase line, the sales lines it is bought for.
    struct OLine {
        qint64 commodity;
        qint64 depot;
        double qty;
        double amount;
        qint64 id = 0;
        std::string toIds = {}; // sales lines a purchase line is bought for
    };

    static Json orderPayload(int kind, qint64 id, qint64 partner, const std::string& date,
                             const std::vector<OLine>& lines, double disj = 0, double deposit = 0,
                             bool audit = false, const std::string& dh = {},
                             const std::string& code = {}) {
        // These two kinds differ from the others in the shape of the head: the id goes as text,
        // and the discount is already taken off o_dism.
        const bool sales = kind == 10004 || kind == 10019;
        // Summed while the lines are built, so the head has to come after the loop. The line
        // amounts are before the discount disj.
        double total = 0;
        Json sub = Json::array();
        for (const OLine& l : lines) {
            total += l.amount;
            sub.push_back({{"oe_CmmdtID", l.commodity},
                           {"oe_depotCd", l.depot},
                           {"oe_Unit", "个"},
                           {"oe_Units", "个"},
                           {"oe_SL", l.qty},
                           {"oe_BSL", l.qty},
                           {"oe_BUnit", "个"},
                           {"oe_DJ", l.qty ? l.amount / l.qty : 0},
                           {"oe_JE", l.amount},
                           {"oe_Taxrate", 0},
                           {"oe_Node", ""},
                           {"oe_ID", l.id},
                           {"oe_IsDell", ""},
                           {"oe_recode", kind},
                           {"oe_ToID", l.toIds},
                           {"oe_ToType", l.toIds.empty() ? "" : "10004"}});
        }
        // With lines of 60 and 40 and a disj of 10, a sales kind sends o_dism 90 and no o_amount,
        // while another kind sends o_dism 100 and, added below, o_amount 90.
        Json head = {{"o_ID", sales ? Json(std::to_string(id)) : Json(id)},
                     {"o_code", code},
                     {"o_recode", std::to_string(kind)},
                     {"o_supp_cd", partner},
                     {"o_supp_nm", "伙伴"},
                     {"o_StaffID", 0},
                     {"o_yd_date", date},
                     {"o_dh_date", dh},
                     {"o_isimport", kind == 10019 || kind == 10018 ? "1" : "0"},
                     {"o_cmmdt", "货品...1项"},
                     {"o_dism", sales ? total - disj : total},
                     {"o_disr", 100},
                     {"o_disj", disj},
                     {"o_deposit", deposit},
                     {"o_account", deposit > 0 ? "1 现金" : ""},
                     {"o_depotCd", ""},
                     {"o_depotNm", ",门店,"},
                     {"o_auditing", audit ? 1 : 0}};
        if (!sales)
            head["o_amount"] = total - disj;
        return {{"MainData", head}, {"SubData", sub}, {"IsAuditing", audit}};
    }

    Reply saveStock(const Json& payload) {
        return call("Storage_model/saveUpAllData", wire::DumpCompact(payload));
    }
    // Saves and returns the document id (0 on failure, with the message in *mess).
    qint64 stock(int kind, const std::string& date, const std::vector<Line>& lines,
                 std::string* mess = nullptr, qint64 id = 0, bool audit = false) {
        // The partner is sent as 0 and the order and payment values keep their defaults; a test
        // that needs them builds the payload itself and calls saveStock.
        const Reply r = saveStock(stockPayload(kind, id, date, 0, lines, audit));
        if (mess)
            *mess = r.mess;
        // The message has been handed over by now, on success as well, so callers must judge by
        // the id and not by whether *mess is empty.
        return r.state == 1 && r.val.is_object() ? r.val.value("SR_ID", 0LL) : 0;
    }

    Reply readStock(qint64 id) { return call("Storage_model/readSRDataE", std::to_string(id)); }
    Reply undo(qint64 id, bool del) {
        // The id goes as text but the delete flag as a real boolean.
        return call("Storage_model/saveUnUpAllData",
                    wire::DumpCompact(Json{{"SRID", std::to_string(id)}, {"ISDelete", del}}));
    }

    // Stock quantity and value of a commodity in a warehouse, read from the store.
    std::pair<long long, long long> stockOf(qint64 c, qint64 d) {
        store::Db db(dbPath);
        store::Stmt q(db, "SELECT qty, value FROM ledger_stock WHERE account_id = ? AND "
                          "commodity_id = ? AND depot_id = ?");
        q.bind(1, static_cast<std::int64_t>(account)).bind(2, static_cast<std::int64_t>(c));
        q.bind(3, static_cast<std::int64_t>(d));
        // A missing stock row reads as 0/0, the same as a balance that went down to nothing. Both
        // numbers are the store's scaled integers, so a value of 10000 is 1.00.
        return q.step() ? std::make_pair((long long)q.integer(0), (long long)q.integer(1))
                        : std::make_pair(0LL, 0LL);
    }
    // Takes a stopped store back to before the transfer lines' kept values and the transfer
    // and cost-adjustment head indexes, as a store of an older release has it.
    static void beforeTransferListValues(store::Db& db) {
        // The order counts: ledger_line_doc is rebuilt without list_to before the column is
        // dropped, because SQLite refuses to drop a column that an index uses. The version is
        // lowered last, once the tables have the shape it stands for.
        for (const char* sql :
             {"DROP INDEX ledger_doc_transfers", "DROP INDEX ledger_doc_cost_adjustments",
              "DROP INDEX ledger_line_doc",
              "CREATE INDEX ledger_line_doc ON ledger_line (account_id, doc_id, seq, "
              "commodity_id, depot_id, qty, amount, line_id, list_qty, list_unit, list_note)",
              "ALTER TABLE ledger_line DROP COLUMN list_to",
              "UPDATE schema_versions SET version = 2 WHERE module = 'ledger_transfer'"})
            db.exec(sql);
    }

    // Recomputes every stock chain of the account from the stored documents alone, in document
    // order, and compares each movement's cost and each stock balance with what the ledger
    // holds. Empty when they agree to the cent, else the first difference. Receipts bring their
    // line amount (callers use no fees or discounts here); a transfer's in-entry brings the cost
    // its out-entry (same line key) left the source at; a cost adjustment brings its amount
    // without quantity.
    std::string differenceFromFullRecomputation() {
        store::Db db(dbPath);
        // One stored line as a step in the chain of its commodity and warehouse. Lines are first
        // read into this form, then sorted and replayed, because a step's cost depends on the
        // balance that the steps before it left.
        struct Move {
            std::string date;
            // qty is signed, plus into stock and minus out of it. own is the value the movement
            // brings itself, and is used only when atAverage is false.
            long long doc, line, qty, own;
            bool atAverage;
            long long stored;
            std::pair<long long, long long> chain;
            std::string pairKey; // in-entries: the line key of their out-entry
            // The balance after the movement and the last balance with stock, as stored.
            long long runQty = 0, runValue = 0, lastQty = 0, lastValue = 0;
        };
        std::vector<Move> moves;
        std::set<std::pair<long long, long long>> chainKeys;
        std::map<std::pair<long long, std::string>, long long> outLineOf; // (doc, key) -> line
        {
            // The LEFT JOIN keeps a line that has no movement row, so it is still replayed and
            // compared instead of dropping out of the check unseen.
            store::Stmt q(db,
                          "SELECT d.doc_date, d.doc_id, d.recode, l.line_id, l.commodity_id, "
                          "l.depot_id, l.qty, l.amount, m.cost, l.body, m.run_qty, m.run_value, "
                          "m.last_qty, m.last_value FROM ledger_doc d JOIN "
                          "ledger_line l ON l.account_id = d.account_id AND l.doc_id = "
                          "d.doc_id LEFT JOIN ledger_move m ON m.account_id = l.account_id "
                          "AND m.line_id = l.line_id WHERE d.account_id = ? AND d.family = "
                          "'stock'");
            q.bind(1, static_cast<std::int64_t>(account));
            while (q.step()) {
                const int kind = static_cast<int>(q.integer(2));
                const long long qty = q.integer(6);
                // Starts as a movement without quantity or own value, costed at the average; the
                // branches below change what their kind needs.
                Move m{q.text(0), q.integer(1), q.integer(3), 0,
                       0,         true,         q.integer(8), {q.integer(4), q.integer(5)},
                       {}};
                // Both halves of a transfer are lines of one document with positive quantities, so
                // only the line's own code in the stored body tells them apart: 10016 is the
                // in-entry and anything else the out-entry. The out-entry keeps atAverage and is
                // costed from its source chain.
                if (kind == 10007) {
                    const Json body = wire::ParseLenient(q.text(9)).value;
                    const std::string key = wire::ValueText(body.value("SRE_CSREID", Json("")));
                    if (wire::ValueText(body.value("SRE_ReCode", Json(""))) == "10016") {
                        m.qty = qty;
                        m.atAverage = false;
                        m.pairKey = key;
                    } else {
                        m.qty = -qty;
                        // The document id is part of the key because line keys can repeat between
                        // documents: transferPayload counts from 1 in each one.
                        outLineOf[{m.doc, key}] = m.line;
                    }
                } else if (kind == 10010) {
                    // qty stays 0, so this step moves the value of the chain and leaves its
                    // quantity alone.
                    m.own = q.integer(7);
                    m.atAverage = false;
                } else {
                    // Only 10002 and 10006 add stock here; the other kinds reaching this branch
                    // take it out. 10002 comes in at its line amount, 10006 at the current
                    // average.
                    const int dir = (kind == 10002 || kind == 10006) ? 1 : -1;
                    m.qty = dir * qty;
                    m.own = kind == 10002 ? q.integer(7) : 0;
                    m.atAverage = kind != 10002;
                }
                m.runQty = q.integer(10);
                m.runValue = q.integer(11);
                m.lastQty = q.integer(12);
                m.lastValue = q.integer(13);
                chainKeys.insert(m.chain);
                moves.push_back(std::move(m));
            }
        }
        // a * b / c to whole cents (scaled by 10^4), half away from zero.
        auto cents = [](__int128 a, __int128 b, __int128 c) -> long long {
            // The last balance with stock is 0/0 for a chain that never held any, so goods taken
            // from it cost 0 instead of dividing by zero.
            if (c == 0)
                return 0;
            // 128 bits are needed because both factors are scaled: a quantity of 1,000,000 times a
            // value of 10,000,000.00 is 10^21, beyond 64 bits. Dividing by c * 100 gives whole
            // cents, and the final * 100 restores the scale. One piece of three worth 10.00 is
            // 10000 * 100000 / 3000000 = 333, returned as 33300, or 3.33.
            __int128 n = a * b, d = c * 100;
            // c is negative when a chain is below zero. The sign moves to the numerator so that
            // one test of n settles the sign of the result.
            if (d < 0) {
                n = -n;
                d = -d;
            }
            const bool neg = n < 0;
            const __int128 m = neg ? -n : n;
            // Half the divisor is added to a positive number before the truncating division; the
            // sign comes back afterwards, so 0.5 cent goes to 1 and -0.5 cent to -1.
            const __int128 q = (m + d / 2) / d;
            return static_cast<long long>((neg ? -q : q) * 100);
        };
        // Each chain's stock row names its last movement (a save after it starts there).
        std::map<std::pair<long long, long long>, std::tuple<std::string, long long, long long>>
            lastKept;
        {
            // A balance without any movement left must be empty.
            store::Stmt s(db, "SELECT commodity_id, depot_id, qty, value, last_date, last_doc, "
                              "last_line FROM ledger_stock WHERE account_id = ?");
            s.bind(1, static_cast<std::int64_t>(account));
            while (s.step()) {
                const std::pair<long long, long long> key{s.integer(0), s.integer(1)};
                // The named last line must be 0 as well: a leftover name would point at a line
                // that is no longer there.
                if (!chainKeys.count(key) &&
                    (s.integer(2) != 0 || s.integer(3) != 0 || s.integer(6) != 0))
                    return "stock without movements at " + std::to_string(s.integer(0));
                lastKept[key] = {s.text(4), s.integer(5), s.integer(6)};
            }
        }
        // One pass over every movement in document order: an out-entry comes before the
        // in-entry it feeds.
        std::sort(moves.begin(), moves.end(), [](const Move& a, const Move& b) {
            return std::tie(a.date, a.doc, a.line) < std::tie(b.date, b.doc, b.line);
        });
        // lastQty and lastValue keep the latest balance with a quantity above zero. They give a
        // price to goods that move while the chain is empty or short.
        struct State {
            long long qty = 0, value = 0, lastValue = 0, lastQty = 0;
        };
        std::map<std::pair<long long, long long>, State> states;
        // Signed cost by line id, filled as the pass goes on, so an in-entry can only find an
        // out-entry that was already replayed.
        std::map<long long, long long> costOf;
        for (const Move& m : moves) {
            State& st = states[m.chain];
            long long own = m.own;
            if (!m.pairKey.empty()) {
                const auto out = outLineOf.find({m.doc, m.pairKey});
                if (out == outLineOf.end() || !costOf.count(out->second))
                    return "in-entry " + std::to_string(m.line) + " has no out-entry before it";
                // The out-entry's cost is negative, so its sign is turned: goods that left the
                // source at -3.33 arrive at 3.33.
                own = -costOf[out->second];
            }
            long long cost = 0;
            const long long absQ = m.qty < 0 ? -m.qty : m.qty;
            // Taking the whole stock takes its value as it stands: a remaining 33350 would round
            // to 33400 and leave -50 on no quantity. Part of the stock goes at the current
            // average. With nothing in stock the last average holds: after a last balance of 2
            // pieces worth 6.00, one more piece costs 3.00 and leaves the chain at -1 and -3.00.
            if (m.atAverage) {
                if (m.qty < 0 && st.qty > 0 && absQ == st.qty)
                    cost = st.value;
                else if (st.qty > 0)
                    cost = cents(absQ, st.value, st.qty);
                else
                    cost = cents(absQ, st.lastValue, st.lastQty);
                cost = m.qty < 0 ? -cost : cost;
            } else if (m.qty > 0 && st.qty < 0) {
                // A receipt into a shortage first fills the gap. From -1 piece at -3.00, receiving
                // 3 for 15.00 leaves 2, valued at the receipt's price as 10.00, so the movement
                // costs 10.00 + 3.00 = 13.00 and not 15.00. If the chain stays short, the rest
                // keeps its old average: from -2 at -6.00, one piece received leaves -3.00 and
                // costs 3.00. Reaching exactly 0 brings the value to 0.
                const long long after = st.qty + m.qty;
                cost = (after > 0 ? cents(after, own, m.qty) : cents(after, st.value, st.qty)) -
                       st.value;
            } else {
                // Receipts and transfer in-entries into a chain that is not short, and cost
                // adjustments at any balance, count with the value they bring.
                cost = own;
            }
            // The pass stops at the first wrong cost, since the balances after it in the chain
            // would differ as a mere consequence.
            if (cost != m.stored)
                return "line " + std::to_string(m.line) + " costs " + std::to_string(m.stored) +
                       ", recomputed " + std::to_string(cost);
            costOf[m.line] = cost;
            st.qty += m.qty;
            st.value += cost;
            // A balance at or below zero leaves the last pair alone, so the price from before the
            // stock ran out remains available.
            if (st.qty > 0) {
                st.lastValue = st.value;
                st.lastQty = st.qty;
            }
            if (std::tie(m.runQty, m.runValue, m.lastQty, m.lastValue) !=
                std::tie(st.qty, st.value, st.lastQty, st.lastValue))
                return "line " + std::to_string(m.line) + " keeps the balance " +
                       std::to_string(m.runQty) + "/" + std::to_string(m.runValue) +
                       " (last with stock " + std::to_string(m.lastQty) + "/" +
                       std::to_string(m.lastValue) + "), recomputed " + std::to_string(st.qty) +
                       "/" + std::to_string(st.value) + " (" + std::to_string(st.lastQty) + "/" +
                       std::to_string(st.lastValue) + ")";
        }
        std::map<std::pair<long long, long long>, std::tuple<std::string, long long, long long>>
            lastMove;
        // moves is sorted, so later entries overwrite earlier ones and the last movement of the
        // chain remains.
        for (const Move& m : moves)
            lastMove[m.chain] = {m.date, m.doc, m.line};
        for (const auto& [key, last] : lastMove)
            if (lastKept[key] != last)
                return "stock of " + std::to_string(key.first) + "@" + std::to_string(key.second) +
                       " names line " + std::to_string(std::get<2>(lastKept[key])) +
                       " as its last movement, not " + std::to_string(std::get<2>(last));
        for (const auto& [key, st] : states) {
            const auto held = stockOf(key.first, key.second);
            if (held != std::make_pair(st.qty, st.value))
                return "stock of " + std::to_string(key.first) + "@" + std::to_string(key.second) +
                       " is " + std::to_string(held.first) + "/" + std::to_string(held.second) +
                       ", recomputed " + std::to_string(st.qty) + "/" + std::to_string(st.value);
        }
        return {};
    }

    // A transfer line: commodity, source, target, quantity in the base unit, serials or batch,
    // the stored ids of its out- and in-entry and its line key.
    struct TLine {
        qint64 commodity;
        qint64 from, to;
        double qty;
        std::string codes = {};
        qint64 outId = 0, inId = 0;
        std::string key = {};
        bool del = false;
    };
    // A transfer as the transfer screen sends it: each line as an out-entry and its in-entry.
    static Json transferPayload(qint64 id, const std::string& date, const std::vector<TLine>& lines,
                                bool audit = false) {
        Json sub = Json::array();
        int n = 0;
        for (const TLine& l : lines) {
            // Both entries of a line must carry the same key, as it is what pairs them. A made-up
            // key joins the commodity id, "17" and a counter: the first such line of commodity
            // 1000003 gets "1000003171". The counter moves only for lines without a key of their
            // own.
            const std::string key =
                l.key.empty() ? std::to_string(l.commodity) + "17" + std::to_string(++n) : l.key;
            // The out-entry goes first. The two warehouses swap places for the in-entry, so
            // SRE_CDeptcd names the warehouse whose stock changes in both. SRE_Qty is text with
            // six decimals, "2.000000" for 2, while the base quantity is a number.
            for (bool in : {false, true})
                sub.push_back({{"SRE_CmID", l.commodity},
                               {"SRE_CDeptcd", in ? l.to : l.from},
                               {"SRE_CDeptcdTo", in ? l.from : l.to},
                               {"SRE_CmUnt", "个"},
                               {"SRE_Qty", std::to_string(l.qty)},
                               {"SRE_BQty", l.qty},
                               {"SRE_CostQty", l.qty},
                               {"SRE_Price", "0"},
                               {"SRE_Amount", "0"},
                               {"SRE_IMEI", l.codes},
                               {"SRE_ShSDate", ""},
                               {"SRE_CSREID", key},
                               {"SRE_ReCode", in ? "10016" : "10007"},
                               {"SRE_ID", in ? l.inId : l.outId},
                               {"SRE_IsDell", l.del ? "DEL" : ""},
                               {"SRE_Old_Qty", "999"}});
        }
        // The head takes its warehouses from the first line, although further lines may move
        // between others, and sends 0 for both when there are no lines.
        Json head = {{"SR_ReCode", "10007"},
                     {"SR_ID", id},
                     {"SR_Code", ""},
                     {"SR_Date", date},
                     {"SR_DepotID", lines.empty() ? 0 : lines[0].from},
                     {"SR_CDepotIDTo", lines.empty() ? 0 : lines[0].to},
                     {"SR_State", "仓库调拨"},
                     {"SR_StaffID", 0},
                     {"SR_Auditing", audit ? 1 : 0}};
        return {{"MainData", head}, {"SubData", sub}, {"IsAuditing", audit}};
    }
    Reply saveTransfer(const Json& payload) {
        // Transfers use the same operation as other stock saves, so the 10007 in the head is what
        // marks them; reading one back has an operation of its own.
        return call("Storage_model/saveUpAllData", wire::DumpCompact(payload));
    }
    Reply readTransfer(qint64 id) {
        return call("Storage_model/readSRDataE_DB", std::to_string(id));
    }

    // A cost-adjustment line: commodity, warehouse, amount, serial or batch, stored id.
    struct CLine {
        qint64 commodity;
        qint64 depot;
        double amount;
        std::string codes = {};
        qint64 id = 0;
        bool del = false;
    };
    static Json costPayload(qint64 id, const std::string& date, const std::vector<CLine>& lines,
                            bool audit = false) {
        // The amount is repeated in three fields of the line and the quantity is 0. The head's
        // SR_Amount is a fixed 12345 and not the sum of the lines.
        Json sub = Json::array();
        for (const CLine& l : lines)
            sub.push_back({{"SRE_CmID", l.commodity},
                           {"SRE_CDeptcd", l.depot},
                           {"SRE_CmUnt", "个"},
                           {"SRE_Qty", 0},
                           {"SRE_Amount", l.amount},
                           {"SRE_BAmount", l.amount},
                           {"SRE_CostAmount", l.amount},
                           {"SRE_IMEI", l.codes},
                           {"SRE_ShSDate", ""},
                           {"SRE_ReCode", "10010"},
                           {"SRE_SRReCode", "10010"},
                           {"SRE_ID", l.id},
                           {"SRE_IsDell", l.del ? "DEL" : ""},
                           {"SRE_Old_Amount", "999"}});
        Json head = {{"SR_ReCode", "10010"}, {"SR_ID", id},        {"SR_Code", ""},
                     {"SR_Date", date},      {"SR_DepotID", 0},    {"SR_State", "库存成本调整单"},
                     {"SR_StaffID", 0},      {"SR_Amount", 12345}, {"SR_Auditing", audit ? 1 : 0}};
        return {{"MainData", head}, {"SubData", sub}, {"IsAuditing", audit}};
    }
    Reply saveCost(const Json& payload) {
        // Unlike transfers, cost adjustments are saved through an operation of their own.
        return call("Storage_model/CostAdjustment", wire::DumpCompact(payload));
    }

    // The cost of the first line of a stock document as the reply shows it (cents).
    long long lineCost(qint64 doc) {
        const Reply r = readStock(doc);
        if (!r.val.is_object() || r.val["SubData"].empty())
            return -1;
        // Rounding is needed because the reply holds a floating-point amount: 19.99 * 100 falls
        // just under 1999 and would be cut to 1998. The result is in cents, a hundredth of the
        // scale that stockOf returns.
        return std::llround(r.val["SubData"][0].value("SRE_CostAmount", 0.0) * 100);
    }
};

// What one save of a stock document from a till gave.
struct Posted {
    // The ids stay 0 and the code empty when the save fails; mess is filled in either way.
    qint64 doc = 0;
    qint64 line = 0;
    std::string code;
    std::string mess;
    bool ok = false;
};

// One till: its own session and connection, saving one document after the other.
class Till {
public:
    Till(QString url, std::string part) : url_(std::move(url)), part_(std::move(part)) {}

    // The manager comes from the caller because Qt ties it to the thread it lives in: tills that
    // save in parallel threads each need their own.
    Posted save(QNetworkAccessManager& nam, const Json& payload) const {
        QNetworkRequest req(QUrl(url_ + "/index.php/ExeToPhpFunction/executeData"));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply* r =
            nam.post(req, ServiceProcess::formBody("Storage_model/saveUpAllData",
                                                   wire::DumpCompact(payload), part_));
        // Makes the asynchronous post a blocking call. The loop ends on the reply or after 30
        // seconds, whichever comes first, and the timer is bound to the loop, so it does nothing
        // once this function has returned.
        QEventLoop loop;
        QObject::connect(r, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        // A reply that is already finished would not signal again, and waiting for it would last
        // until the timeout.
        if (!r->isFinished())
            loop.exec();
        // After a timeout an empty body is parsed, which gives state 0, so the caller sees an
        // ordinary failed save with an empty message.
        const Reply p = LedgerFixture::parse(r->isFinished() ? r->readAll() : QByteArray());
        r->deleteLater();
        Posted out;
        out.ok = p.state == 1 && p.val.is_object();
        out.mess = p.mess;
        if (out.ok) {
            out.doc = p.val.value("SR_ID", 0LL);
            out.code = p.val.value("SR_Code", std::string());
            // Only the first line's id is kept; a test with several lines has to read the others
            // from the document.
            if (p.val["SubData"].is_array() && !p.val["SubData"].empty())
                out.line = p.val["SubData"][0].value("SRE_ID", 0LL);
        }
        return out;
    }

private:
    QString url_;
    std::string part_;
};
