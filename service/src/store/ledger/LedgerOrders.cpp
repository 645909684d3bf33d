// The order lists, the sales-order lines beside the purchase orders made for them, and the
// replenishment suggestion. Each reads the stored documents in a few set queries, so a list of
// many orders costs a handful of statements, not several per order.
#include "LedgerInternal.h"
#include "ListPages.h"
#include "store/SerialStock.h"
#include "store/StockReports.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

namespace store::ledger {

namespace {

// These go into the statements as bound values, but the search text for purchase lines in
// SalesToPurchaseRows spells 10004 out again, so the two have to change together.
constexpr int kSalesOrder = 10004, kPurchaseOrder = 10001;

// The order number filter as a LIKE pattern of a part.
std::string LikePart(const std::string& s) {
    // Wildcards typed by the user are escaped so they match themselves: "A_1" becomes "%A\_1%".
    // The statement that takes the pattern must say ESCAPE '\', or the backslash would be matched
    // as text.
    std::string out = "%";
    for (char ch : s) {
        if (ch == '%' || ch == '_' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + "%";
}

// Base quantity taken into stock documents per order line.
std::unordered_map<std::int64_t, Scaled> TakenPerLine(Db& db, std::int64_t account) {
    // An order line with no stock lines has no entry here, so callers read the map through Of,
    // which turns a missing entry into zero.
    std::unordered_map<std::int64_t, Scaled> out;
    Stmt q(db, "SELECT order_line_id, SUM(qty) FROM ledger_line WHERE account_id = ? AND "
               "order_line_id > 0 GROUP BY order_line_id");
    q.bind(1, account);
    while (q.step())
        out[q.integer(0)] = q.integer(1);
    return out;
}

// Uses find rather than operator[], so it works on a const map and a lookup adds no entry.
Scaled Of(const std::unordered_map<std::int64_t, Scaled>& m, std::int64_t k) {
    const auto it = m.find(k);
    return it == m.end() ? 0 : it->second;
}

// With name "Pen", prVal "Red" and model "X1" the text is "Pen[Red] X1". The bracket part needs
// both the flag and a value, so a value stored without the flag stays hidden.
std::string CommodityText(const std::string& name, const std::string& prVal, bool isPrp,
                          const std::string& model) {
    std::string t = name;
    if (isPrp && !prVal.empty())
        t += "[" + prVal + "]";
    if (!model.empty())
        t += " " + model;
    return t;
}

// Three gives "(?, ?, ?)". Zero gives "()", so the caller leaves the whole condition out when its
// list is empty.
std::string KindsSql(size_t n) {
    std::string s = "(";
    for (size_t i = 0; i < n; ++i)
        s += i ? ", ?" : "?";
    return s + ")";
}

} // namespace

// Boils the facts about an order's lines down to one state. Finished wins over partly done, and
// partly done over untouched. The links must come oldest first, because the last one supplies the
// date.
OrderProgress ProgressOf(int reCode, bool hasLines, bool allDone, bool anyDone,
                         const std::vector<StockLink>& links) {
    // These two kinds get the wording for goods coming in; every other kind gets the wording for
    // goods going out.
    const bool purchase = reCode == 10001 || reCode == 10018;
    OrderProgress p;
    // Builds one text of id and code pairs, such as "12 RK01,15 RK02". The comma is put before
    // each entry but the first.
    for (const StockLink& s : links)
        p.stockCodes += (p.stockCodes.empty() ? "" : ",") + std::to_string(s.id) + " " + s.code;
    // The hasLines test matters because WriteOrderList starts allDone as true, so an order without
    // lines would otherwise count as finished.
    const bool ended = hasLines && allDone;
    p.isEnd = ended ? 1 : 0;
    p.state = ended     ? (purchase ? "已入库" : "已出库")
              : anyDone ? (purchase ? "部分入库" : "部分出库")
                        : (purchase ? "未入库" : "未出库");
    // Empty when there are no stock documents. The Delivered date filter in WriteOrderList drops
    // such orders, since an empty date is in no range.
    p.lastDate = links.empty() ? std::string() : links.back().date;
    // Set by the first quantity taken, so a partly done order has isSent 1 while isEnd is still 0.
    p.isSent = anyDone ? 1 : 0;
    return p;
}

// Writes the result of ProgressOf into a Json row. WriteOrderList uses the same function for its
// rows, which keeps the state wording equal in both places.
void PutOrderProgress(Json& r, int reCode, bool hasLines, bool allDone, bool anyDone,
                      const std::vector<StockLink>& links) {
    const OrderProgress p = ProgressOf(reCode, hasLines, allDone, anyDone, links);
    r["o_IsEnd"] = p.isEnd;
    r["o_state"] = p.state;
    r["o_tostrg_cd"] = p.stockCodes;
    r["o_acdh_date"] = p.lastDate;
    r["o_issend"] = p.isSent;
}

// --- order lists -------------------------------------------------------------------------------

bool ParseOrderListQuery(const Json& args, const std::vector<int>& allowedKinds,
                         OrderListQuery& out, std::string& message) {
    // Checks stop at the first failure with its message set. By then out may be partly filled, so
    // it is not to be used after a false return.
    if (!args.is_object()) {
        message = "查询条件格式错误！";
        return false;
    }
    out.partnerId = IntOf(Member(args, "CustID"));
    if (out.partnerId < 0) {
        message = "查询条件格式错误：往来单位！";
        return false;
    }
    const std::string s = Trim(TextOf(args, "sDate")), e = Trim(TextOf(args, "eDate"));
    out.fromDate = DateOf(s);
    out.toDate = DateOf(e);
    // A blank date leaves that end of the range open, while text that yields no date is refused
    // instead of being taken as blank.
    if ((!s.empty() && out.fromDate.empty()) || (!e.empty() && out.toDate.empty())) {
        message = "查询条件格式错误：日期！";
        return false;
    }
    // There is no default here: a blank or unknown date type ends in the error branch.
    const std::string dateType = Trim(TextOf(args, "DateType"));
    if (dateType == "o_yd_date")
        out.dateKind = OrderListQuery::DateKind::Ordered;
    else if (dateType == "o_dh_date")
        out.dateKind = OrderListQuery::DateKind::Delivery;
    else if (dateType == "o_acdh_date")
        out.dateKind = OrderListQuery::DateKind::Delivered;
    else {
        message = "查询条件格式错误：日期类型！";
        return false;
    }
    out.kinds.clear();
    for (const std::string& piece : SplitCodeList(TextOf(args, "tblType"), true)) {
        const int k = static_cast<int>(IntOf(Json(Trim(piece))));
        // A single kind outside the allowed list refuses the whole query, so the list cannot be
        // used to reach kinds the caller of this function left out.
        if (std::find(allowedKinds.begin(), allowedKinds.end(), k) == allowedKinds.end()) {
            message = "查询条件格式错误：单据类型！";
            return false;
        }
        out.kinds.push_back(k);
    }
    // No kinds asked for means all the allowed ones, so the statement's IN list is still limited
    // to them.
    if (out.kinds.empty())
        out.kinds = allowedKinds;
    return true;
}

// The work is split into callbacks for WalkPages: query builds a page's statement, read turns a
// record into a Row, complete adds what the page's lines and stock documents say, and write
// filters once more and emits. They capture locals by reference, so the walk has to run before
// this function returns.
bool WriteOrderList(Db& db, const Caller& who, const OrderListQuery& query, RowStream& rows) {
    const std::int64_t account = who.account;
    // Only the order date is a column of the order itself. The delivery date sits in the head text
    // and the delivered date comes from the stock documents, so those two are tested in write.
    const bool byOrderDate = query.dateKind == OrderListQuery::DateKind::Ordered;
    static const PageOrder kOrder{"d.doc_date", "d.doc_id", /*newestFirst=*/true};
    // Each head member that write reads has to be listed here, since these are the keys handed to
    // MembersOfText.
    static const std::vector<std::string_view> kHeadKeys = {"o_dh_date", "o_supp_nm", "o_cmmdt",
                                                            "o_depotNm", "o_node"};
    // Dates are compared as text, which gives calendar order only for year-month-day with leading
    // zeros. Both ends are included, and an empty date fails even when both ends are open.
    const auto inRange = [&](const std::string& date) {
        if (date.empty())
            return false;
        return (query.fromDate.empty() || date >= query.fromDate) &&
               (query.toDate.empty() || date <= query.toDate);
    };
    struct Row {
        std::int64_t id = 0;
        std::string date;
        int kind = 0;
        std::string code;
        // The brace list in read fills the members by position. Several neighbours share one type,
        // so swapping two of them would still compile and silently exchange their values.
        std::int64_t partner = 0, owner = 0, auditing = 0, amount = 0, deposit = 0;
        Json head;
        // allDone starts true and is cleared by the first line that falls short; the other flags
        // start false and are raised by a single matching line.
        bool hasLines = false, allDone = true, anyDone = false, outside = false;
        std::vector<StockLink> links{};
    };
    PageWalk<Row> walk;
    // The orders of the kinds, of the partner, in the range when it is on the order date.
    walk.query = [&](const std::optional<PageKey>& after) {
        reports::Query q;
        q.sql("SELECT d.doc_id, d.doc_date, d.recode, d.code, d.partner_id, d.user_id, "
              "d.auditing, d.amount, d.deposit, d.head FROM ledger_doc d WHERE d.account_id = ? "
              "AND d.family = 'order'")
            .val(account)
            .in("d.recode", query.kinds);
        AddSeek(q, kOrder, after);
        if (query.partnerId > 0)
            q.sql(" AND d.partner_id = ?").val(query.partnerId);
        // An open end is replaced by a text that sorts before or after ordinary dates, so the
        // condition and its two values keep the same form in every case.
        if (byOrderDate)
            q.sql(" AND d.doc_date >= ? AND d.doc_date <= ?")
                .val(query.fromDate.empty() ? std::string("0000-00-00") : query.fromDate)
                .val(query.toDate.empty() ? std::string("9999-99-99") : query.toDate);
        AddPage(q, kOrder);
        return q;
    };
    walk.read = [&](const Stmt& s, Row& r) {
        // Column 5 is the order's user_id. Orders of users the caller may not see are turned away
        // here, before their lines matter.
        if (!CanSee(who, s.integer(5)))
            return false;
        // The fields in the order of the statement's columns.
        const int kind = static_cast<int>(s.integer(2));
        Json head = MembersOfText(s.view(9), kHeadKeys);
        // Assigning a whole Row also puts the flags and links back to their starting values, so
        // nothing from an earlier order can remain.
        r = {s.integer(0), s.text(1),    kind,         s.text(3),    s.integer(4),
             s.integer(5), s.integer(6), s.integer(7), s.integer(8), std::move(head)};
        return true;
    };
    walk.complete = [&](Page<Row>& page) {
        {
            // What each line of the page's orders has taken into stock.
            reports::Query lq;
            // The inner sum adds up the stock lines that point at this order line. COALESCE turns
            // "no such lines" into 0, so an untouched line compares as not done.
            lq.sql("SELECT l.doc_id, l.qty, l.depot_id, (SELECT COALESCE(SUM(s.qty), 0) FROM "
                   "ledger_line s WHERE s.account_id = l.account_id AND s.order_line_id = "
                   "l.line_id) FROM ledger_line l WHERE l.account_id = ?")
                .val(account)
                .in("l.doc_id", page.ids);
            EachRow(db, lq, [&](const Stmt& l) {
                Row& p = page.of(l.integer(0));
                const Scaled got = l.integer(3);
                // An order with a line in another warehouse is not the caller's to see.
                if (!Within(query.depots, l.integer(2)))
                    p.outside = true;
                p.hasLines = true;
                // With lines of 10 and 5 that have taken 10 and 2, the second clears allDone and
                // both raise anyDone, so the order shows as partly done. A line that took more
                // than ordered counts as done.
                if (got < l.integer(1))
                    p.allDone = false;
                if (got > 0)
                    p.anyDone = true;
            });
        }
        reports::Query sq;
        // Sorting by date and then id within each order puts the latest document last in links,
        // which ProgressOf relies on for the last date.
        sq.sql("SELECT s.order_id, s.doc_id, s.code, s.doc_date FROM ledger_doc s WHERE "
               "s.account_id = ? AND s.family = 'stock'")
            .val(account)
            .in("s.order_id", page.ids)
            .sql(" ORDER BY s.order_id, s.doc_date, s.doc_id");
        EachRow(db, sq, [&](const Stmt& l) {
            page.of(l.integer(0)).links.push_back({l.integer(1), l.text(2), l.text(3)});
        });
    };
    walk.write = [&](const Row& p) {
        // The warehouses of an order are known only after complete has read its lines, so this
        // test cannot move into read.
        if (p.outside)
            return;
        // The range test and the output share this one value, so a row shows the very date it was
        // filtered by.
        const std::string dh = DateOf(TextOf(p.head, "o_dh_date"));
        const OrderProgress g = ProgressOf(p.kind, p.hasLines, p.allDone, p.anyDone, p.links);
        if (query.dateKind == OrderListQuery::DateKind::Delivery && !inRange(dh))
            return;
        if (query.dateKind == OrderListQuery::DateKind::Delivered && !inRange(g.lastDate))
            return;
        // The row is requested after all the filters, so an order dropped above leaves nothing in
        // the output.
        RowText r(rows.next());
        r.text("o_ID", std::to_string(p.id)).text("o_code", p.code);
        r.text("o_recode", std::to_string(p.kind)).integer("o_supp_cd", p.partner);
        r.text("o_supp_nm", TextOf(p.head, "o_supp_nm")).text("o_yd_date", p.date);
        r.text("o_dh_date", dh).text("o_state", g.state).text("o_acdh_date", g.lastDate);
        r.text("o_isimport", p.kind == 10018 || p.kind == 10019 ? "1" : "0");
        r.text("o_cmmdt", TextOf(p.head, "o_cmmdt"));
        r.scaled("o_amount", p.amount).scaled("o_deposit", p.deposit);
        r.text("o_depotNm", TextOf(p.head, "o_depotNm")).integer("o_auditing", p.auditing);
        r.text("o_tostrg_cd", g.stockCodes).text("o_node", TextOf(p.head, "o_node"));
        r.integer("o_UserID", p.owner).integer("o_issend", g.isSent);
    };
    return WalkPages(db, rows, kOrder, walk);
}

Json ListOrders(Db& db, const Caller& who, const OrderListQuery& query) {
    return RowsOf([&](RowStream& rows) { return WriteOrderList(db, who, query, rows); });
}

// --- sales orders to purchase orders -----------------------------------------------------------

bool ParseSalesToPurchaseQuery(const Json& args, SalesToPurchaseQuery& out, std::string& message) {
    if (!args.is_object()) {
        message = "查询条件格式错误！";
        return false;
    }
    const Json& cid = Member(args, "CmmdtID");
    // A blank commodity becomes 0, which means all commodities; the row query adds its condition
    // only for values above 0.
    out.commodity = Trim(TextOf(args, "CmmdtID")).empty() ? 0 : IntOf(cid);
    if (out.commodity < 0) {
        message = "查询条件格式错误：商品！";
        return false;
    }
    out.fromDate = DateOf(TextOf(args, "SDate"));
    out.toDate = DateOf(TextOf(args, "EDate"));
    // The start date is required, and a missing one is refused just like an unreadable one.
    if (out.fromDate.empty()) {
        message = "查询条件格式错误：日期！";
        return false;
    }
    // Without a usable end date the query covers the single day of the start date.
    if (out.toDate.empty())
        out.toDate = out.fromDate;
    out.code = Trim(TextOf(args, "o_code"));
    out.dropCovered = IntOf(Member(args, "IsEnd")) == 1;
    return true;
}

// Loads the taken quantities, the purchase shares and the stock into maps first, then walks the
// sales lines once. Each open line gives one row per purchase order made for it, or one row with
// blank purchase fields.
Json SalesToPurchaseRows(Db& db, const Caller& who, const SalesToPurchaseQuery& query) {
    const std::int64_t account = who.account;
    const auto taken = TakenPerLine(db, account);

    // The quantity of a sales line, for sharing out a purchase line that names several.
    auto salesQty = [&](std::int64_t line) -> Scaled {
        Stmt q(db, "SELECT l.qty FROM ledger_line l JOIN ledger_doc d ON d.account_id = "
                   "l.account_id AND d.doc_id = l.doc_id WHERE l.account_id = ? AND l.line_id = ? "
                   "AND d.family = 'order' AND d.recode = ?");
        q.bind(1, account).bind(2, line).bind(3, kSalesOrder);
        // -1 marks an id that is not a sales line of this account. Zero would not do, because it
        // is a possible quantity and the caller keeps anything from 0 up.
        return q.step() ? q.integer(0) : -1;
    };

    // Purchase lines made for sales lines: each is shared out among the sales lines it names,
    // in the order the sales lines were entered, each up to its quantity; what is left over
    // stays with the last one. Received quantities are shared out the same way.
    struct Share {
        // One purchase order's part in a sales line. Several lines of the same purchase order are
        // added into one Share, so the order appears once per sales line.
        std::int64_t order;
        std::string code, date;
        Scaled ordered = 0, received = 0;
    };
    std::unordered_map<std::int64_t, std::vector<Share>> shares; // by sales line
    {
        // The purchase orders first, then their lines (not every line of the account).
        Stmt q(db, "SELECT d.doc_id, d.code, d.doc_date, l.line_id, l.qty, l.body FROM "
                   "ledger_doc d CROSS JOIN ledger_line l WHERE l.account_id = d.account_id AND "
                   "l.doc_id = d.doc_id AND d.account_id = ? AND d.family = 'order' AND "
                   "d.recode = ? AND (l.body LIKE ? OR l.body LIKE ?) ORDER BY d.doc_date, "
                   "d.doc_id, l.seq");
        q.bind(1, account).bind(2, kPurchaseOrder);
        // The type may be stored as text or as a number, hence two patterns. Both expect no space
        // after the colon, so they depend on how the body is written out.
        q.bind(3, "%\"oe_ToType\":\"10004\"%").bind(4, "%\"oe_ToType\":10004%");
        while (q.step()) {
            const Json body = ObjectOfText(q.text(5));
            std::vector<std::int64_t> targets;
            for (const std::string& t : SplitCodeList(TextOf(body, "oe_ToID"), true))
                if (const std::int64_t sid = IntOf(Json(Trim(t))); sid > 0)
                    targets.push_back(sid);
            // Only sales lines of the account count; a single one is never capped.
            std::vector<Scaled> caps(targets.size(), 0);
            // A lone target skips the lookup: its cap stays 0 but is not read, because the last
            // target takes everything. With several, ids are sorted so that the lower line id is
            // served first.
            if (targets.size() > 1) {
                std::sort(targets.begin(), targets.end());
                std::vector<std::int64_t> known;
                std::vector<Scaled> knownCaps;
                for (std::int64_t t : targets)
                    if (const Scaled c = salesQty(t); c >= 0) {
                        // The two lists grow together, so caps[i] still belongs to targets[i]
                        // after unknown ids are left out.
                        known.push_back(t);
                        knownCaps.push_back(c);
                    }
                targets = std::move(known);
                caps = std::move(knownCaps);
            }
            if (targets.empty())
                continue;
            // Take a purchase line of 10 with 7 received, naming sales lines of 4 and 3. The first
            // gets 4 ordered and 4 received; the last gets the remaining 6 and 3.
            Scaled leftOrdered = q.integer(4), leftReceived = Of(taken, q.integer(3));
            for (size_t i = 0; i < targets.size(); ++i) {
                const bool last = i + 1 == targets.size();
                const Scaled o = last ? leftOrdered : std::min(leftOrdered, caps[i]);
                // Before the last target, received is limited by the share just ordered, not by
                // the cap, so no share there shows more received than ordered. Anything received
                // beyond that moves on to the last one.
                const Scaled r = last ? leftReceived : std::min(leftReceived, o);
                leftOrdered -= o;
                leftReceived -= r;
                auto& list = shares[targets[i]];
                const std::int64_t orderId = q.integer(0);
                auto it = std::find_if(list.begin(), list.end(),
                                       [&](const Share& s) { return s.order == orderId; });
                // insert returns a fresh iterator, which is needed because growing the vector can
                // invalidate the old one.
                if (it == list.end())
                    it = list.insert(list.end(), Share{orderId, q.text(1), q.text(2)});
                it->ordered += o;
                it->received += r;
            }
        }
    }

    std::unordered_map<std::int64_t, Scaled> stock;
    {
        std::string sql = "SELECT commodity_id, SUM(qty) FROM ledger_stock WHERE account_id = ?";
        // An empty warehouse list means no restriction, and stock is then summed over every
        // warehouse of the account.
        if (!query.depots.empty())
            sql += " AND depot_id IN " + KindsSql(query.depots.size());
        sql += " GROUP BY commodity_id";
        Stmt q(db, sql);
        int i = 1;
        q.bind(i++, account);
        for (std::int64_t d : query.depots)
            q.bind(i++, d);
        while (q.step())
            stock[q.integer(0)] = q.integer(1);
    }

    // The LEFT JOIN keeps order lines whose commodity has no record in cmmdt; an inner join would
    // drop them from the list.
    std::string sql =
        "SELECT d.doc_id, d.code, d.doc_date, d.user_id, d.head, l.line_id, l.commodity_id, "
        "l.qty, l.body, c.c_Name, c.c_PrVal, c.c_isPrp, c.c_spec, l.depot_id FROM ledger_line l "
        "JOIN "
        "ledger_doc d ON d.account_id = l.account_id AND d.doc_id = l.doc_id LEFT JOIN cmmdt c "
        "ON c.UserCode = l.account_id AND c.c_ID = l.commodity_id WHERE l.account_id = ? AND "
        "d.family = 'order' AND d.recode = ? AND d.doc_date >= ? AND d.doc_date <= ?";
    if (query.commodity > 0)
        sql += " AND l.commodity_id = ?";
    if (!query.code.empty())
        sql += " AND d.code LIKE ? ESCAPE '\\'";
    sql += " ORDER BY d.doc_date, d.doc_id, l.seq, l.line_id";
    Stmt q(db, sql);
    q.bind(1, account).bind(2, kSalesOrder).bind(3, query.fromDate).bind(4, query.toDate);
    // The optional values must be bound in the order their conditions were appended, commodity
    // before code, as each takes the next free position.
    int i = 5;
    if (query.commodity > 0)
        q.bind(i++, query.commodity);
    if (!query.code.empty())
        q.bind(i++, LikePart(query.code));

    Json rows = Json::array();
    // Rows arrive grouped by order, so the head text is parsed once per order and the date reused
    // for its other lines.
    std::int64_t headOf = 0;
    std::string dhDate;
    while (q.step()) {
        // Here a line in another warehouse is skipped by itself, unlike in WriteOrderList, where
        // it hides the whole order.
        if (!CanSee(who, q.integer(3)) || !Within(query.depots, q.integer(13)))
            continue;
        const std::int64_t line = q.integer(5), commodity = q.integer(6);
        const Scaled qty = q.integer(7), delivered = Of(taken, line);
        const Scaled open = qty - delivered;
        if (open <= 0)
            continue;
        const Scaled inStock = Of(stock, commodity);
        // Stock is compared with each line on its own; it is not used up by the lines before it.
        if (query.dropCovered && inStock >= open)
            continue;
        if (headOf != q.integer(0)) {
            headOf = q.integer(0);
            dhDate = DateOf(TextOf(ObjectOfText(q.text(4)), "o_dh_date"));
        }
        const Json body = ObjectOfText(q.text(8));
        const auto sit = shares.find(line);
        // Stands in for a missing entry so that list can be a reference without copying. It has to
        // live as long as list does.
        const std::vector<Share> none;
        const std::vector<Share>& list = sit == shares.end() ? none : sit->second;
        Scaled ordered = 0, received = 0;
        for (const Share& s : list) {
            ordered += s.ordered;
            received += s.received;
        }
        // What is neither bought for the line nor delivered from elsewhere.
        const Scaled fromElsewhere = std::max<Scaled>(0, delivered - received);
        // For a quantity of 10 with 6 ordered, 2 of them received, and 5 delivered, 3 came from
        // elsewhere and 1 is left to buy. Received goods are taken off first because they are
        // already part of ordered.
        const Scaled toBuy = std::max<Scaled>(0, qty - ordered - fromElsewhere);
        Json base = Json::object();
        base["o_ID"] = headOf;
        base["o_code"] = q.text(1);
        base["o_yd_date"] = q.text(2);
        base["o_dh_date"] = dhDate;
        base["oe_ID"] = line;
        base["oe_CmmdtID"] = commodity;
        base["c_Pm"] = CommodityText(q.text(9), q.text(10), q.integer(11) == 1, q.text(12));
        base["oe_Unit"] = TextOf(body, "oe_Unit");
        base["oe_Units"] = TextOf(body, "oe_Units");
        base["s_SumKCSL"] = NumberOf(inStock);
        base["SumSl"] = NumberOf(qty);
        base["SumESl"] = NumberOf(delivered);
        base["s_SumSSL"] = NumberOf(open);
        base["s_SumSYCGSL"] = NumberOf(toBuy);
        // Each row starts as a copy of base, so the line's own quantities repeat on every row of
        // the line and must not be added up across them.
        auto put = [&](const Share* s) {
            Json r = base;
            r["s_SumSL"] = NumberOf(s ? s->ordered : 0);
            r["s_SumESL"] = NumberOf(s ? s->received : 0);
            r["TMID"] = s ? Json(s->order) : Json("");
            r["s_Code"] = s ? s->code : std::string();
            r["s_INDate_O"] = s ? s->date : std::string();
            rows.push_back(std::move(r));
        };
        if (list.empty())
            put(nullptr);
        for (const Share& s : list)
            put(&s);
    }
    return rows;
}

// --- replenishment -----------------------------------------------------------------------------

bool ParseReplenishQuery(const Json& args, ReplenishQuery& out, std::string& message) {
    if (!args.is_object()) {
        message = "查询条件格式错误！";
        return false;
    }
    out.commodity = IntOf(Member(args, "CmmdtID"));
    out.depot = IntOf(Member(args, "DepotID"));
    if (out.commodity < 0) {
        message = "查询条件格式错误：商品！";
        return false;
    }
    // The warehouse is required, since stock, minimum and open orders are all read for just one; a
    // commodity of 0 means all.
    if (out.depot <= 0) {
        message = "请选择仓库！";
        return false;
    }
    out.categories = reports::QuotedListItems(TextOf(args, "CmTyp"));
    out.tag = Trim(TextOf(args, "CmTag"));
    out.positiveOnly = IntOf(Member(args, "IS0")) == 1;
    return true;
}

// Collects open orders, stock and minimum into one map by commodity, then walks the commodity
// table to add names, apply the filters and work out the suggestion.
Json ReplenishRows(Db& db, std::int64_t account, const ReplenishQuery& query) {
    struct Need {
        Scaled sell = 0, stock = 0, buy = 0, min = 0;
    };
    std::map<std::int64_t, Need> need;
    {
        // Open order quantities of the warehouse: ordered less taken into stock so far.
        Stmt q(db, "SELECT l.commodity_id, d.recode, l.qty, (SELECT COALESCE(SUM(s.qty), 0) "
                   "FROM ledger_line s WHERE s.account_id = l.account_id AND s.order_line_id = "
                   "l.line_id) FROM ledger_line l JOIN ledger_doc d ON d.account_id = "
                   "l.account_id AND d.doc_id = l.doc_id WHERE l.account_id = ? AND d.family = "
                   "'order' AND d.recode IN (?, ?) AND l.depot_id = ?");
        q.bind(1, account).bind(2, kSalesOrder).bind(3, kPurchaseOrder).bind(4, query.depot);
        while (q.step()) {
            // The floor applies per line, so excess on one does not hide need on another: 10
            // ordered with 12 taken gives 0, 5 with 1 gives 4, and the sum is 4, not 2.
            const Scaled open = std::max<Scaled>(0, q.integer(2) - q.integer(3));
            // The first use of a commodity creates an entry of zeros, so the three sources can
            // each fill in their part without checking for the others.
            Need& n = need[q.integer(0)];
            (q.integer(1) == kSalesOrder ? n.sell : n.buy) += open;
        }
    }
    {
        Stmt q(db, "SELECT commodity_id, qty FROM ledger_stock WHERE account_id = ? AND "
                   "depot_id = ?");
        q.bind(1, account).bind(2, query.depot);
        // The quantity is assigned, not added, which counts on one stock record per commodity and
        // warehouse.
        while (q.step())
            need[q.integer(0)].stock = q.integer(1);
    }
    {
        Stmt q(db, "SELECT commodity_id, min_qty FROM min_stock WHERE account_id = ? AND "
                   "depot_id = ?");
        q.bind(1, account).bind(2, query.depot);
        while (q.step())
            need[q.integer(0)].min = q.integer(1);
    }

    std::string sql = "SELECT c_ID, c_Name, c_PrVal, c_isPrp, c_spec, c_Units, c_Type, c_Tag "
                      "FROM cmmdt WHERE UserCode = ?";
    if (query.commodity > 0)
        sql += " AND c_ID = ?";
    sql += " ORDER BY c_Type, c_Code, c_ID";
    Stmt q(db, sql);
    q.bind(1, account);
    if (query.commodity > 0)
        q.bind(2, query.commodity);
    const std::set<std::string> categories(query.categories.begin(), query.categories.end());
    Json rows = Json::array();
    while (q.step()) {
        const auto it = need.find(q.integer(0));
        // A commodity with no order line, stock record or minimum in this warehouse is left out,
        // even when it is asked for by id.
        if (it == need.end())
            continue;
        if (!categories.empty() && !categories.count(Trim(q.text(6))))
            continue;
        // A tag has to equal one whole entry of the commodity's list after trimming; part of an
        // entry does not match.
        if (!query.tag.empty()) {
            const auto tags = SplitCodeList(q.text(7), true);
            if (std::none_of(tags.begin(), tags.end(),
                             [&](const std::string& t) { return Trim(t) == query.tag; }))
                continue;
        }
        const Need& n = it->second;
        // With 20 to deliver, 5 in stock, 8 on order and a minimum of 3, the suggestion is 20 - 5
        // - 8 + 3 = 10. A surplus gives 0, not a negative number.
        const Scaled suggest = std::max<Scaled>(0, n.sell - n.stock - n.buy + n.min);
        if (query.positiveOnly && suggest <= 0)
            continue;
        Json r = Json::object();
        r["c_ID"] = q.integer(0);
        r["c_Pm"] = CommodityText(q.text(1), q.text(2), q.integer(3) == 1, q.text(4));
        r["c_Units"] = q.text(5);
        r["Deptcd"] = query.depot;
        r["SumSellQty"] = NumberOf(n.sell);
        r["SumQty"] = NumberOf(n.stock);
        r["SumOderQty"] = NumberOf(n.buy);
        r["SumMinOty"] = NumberOf(n.min);
        r["OderQty"] = NumberOf(suggest);
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace store::ledger
