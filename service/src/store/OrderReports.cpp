/*
 * Builds the order, purchase and sales reports from the ledger's documents and lines.
 * ParseOrderReportQuery turns a request into an OrderReportFilter, and OrderReportRows picks the
 * report function for the kind. That function composes SQL and its values side by side in a Query,
 * binds them to a Stmt and writes a row per result to the RowStream. False from a report function
 * means that the stream stopped it, true that it came to its end, even with no rows. The parser
 * does not set filter.scope, which limits what the user may see, so the caller has to fill it
 * before running a report.
 */
#include "store/OrderReports.h"

#include "store/MasterLists.h"
#include "store/StockReports.h"
#include "store/TextFilter.h"
#include "store/ledger/Decimal.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

namespace store::reports {

namespace {

using ledger::kScale;
using ledger::MulDiv;
using ledger::Scaled;
using wire::Json;
using Date = OrderReportFilter::Date;

std::string Text(const Json& obj, const char* key) {
    return ledger::TextOf(obj, key);
}

// Text that does not parse, or parses to something other than an object, becomes an empty object,
// so callers can look up members without a check of their own.
Json ObjectOf(const std::string& text) {
    wire::ParseResult r = wire::ParseLenient(text);
    return r.ok && r.value.is_object() ? r.value : Json::object();
}

// A "yyyy-mm-dd" text or empty; 1900-01-01 and 0000-00-00 mean none.
std::string StoredDate(const std::string& text) {
    const std::string d = ReportDatePart(text);
    return ValidReportDate(d) && d != "1900-01-01" ? d : std::string();
}

// Scaled values carry four decimals here: after rounding, dividing by 100 leaves cents. The sign
// is written apart because the whole part may be 0: -5000 gives -50 cents and the text "-0.50",
// where -50 / 100 alone would lose the minus.
std::string MoneyText(Scaled v) {
    const Scaled cents = ledger::RoundCents(v) / 100;
    const Scaled a = cents < 0 ? -cents : cents;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", cents < 0 ? "-" : "",
                  static_cast<long long>(a / 100), static_cast<long long>(a % 100));
    return buf;
}

// The order is nothing, part and all arrived, and TrackState picks by index. The same texts appear
// in the rows and are what ParseOrderReportQuery accepts as state filters, so a change here
// changes both.
const char* const kStates[] = {"未到货", "部分到货", "全部到货"};

// Both quantities must be in the same unit. The test for nothing arrived comes first, so a line
// ordered with quantity 0 and no arrivals counts as not arrived, although 0 >= 0 would make it
// complete. With 10 ordered, 4 arrived gives the middle state and 12 the last.
std::string TrackState(Scaled ordered, Scaled got) {
    if (got <= 0)
        return kStates[0];
    return got >= ordered ? kStates[2] : kStates[1];
}

// The pieces of a comma list, quotes and blanks around each removed; empty pieces kept when
// asked (the tracking states use one for "no state").
std::vector<std::string> ListPieces(const std::string& text, bool keepEmpty) {
    // With keepEmpty, the text "A", B,, gives A, B and two empty pieces; without it, just A and B.
    // A blank text gives no pieces even with keepEmpty, which is how a missing state filter
    // differs from a quoted empty one. A comma inside quotes still separates.
    std::vector<std::string> out;
    if (TrimText(text).empty())
        return out;
    std::string piece;
    auto flush = [&] {
        std::string p = TrimText(piece);
        // A single quote mark is both front and back of its piece; the length test keeps it as
        // plain text.
        if (p.size() >= 2 && p.front() == '"' && p.back() == '"')
            p = TrimText(p.substr(1, p.size() - 2));
        if (!p.empty() || keepEmpty)
            out.push_back(p);
        piece.clear();
    };
    for (char ch : text) {
        if (ch == ',')
            flush();
        else
            piece += ch;
    }
    // The last piece has no comma after it, so it is added here.
    flush();
    return out;
}

// --- the SQL pieces every kind shares --------------------------------------------------------

// The document conditions on `d`: kinds, period, partner, staff, number, owner.
void DocFilters(Query& q, std::int64_t account, const OrderReportFilter& f, bool orders) {
    // Starts the WHERE clause, so it is called once, after the joins and before the other filters,
    // which append further AND conditions. Values are added in the order in which their
    // placeholders stand in the text; a piece of SQL moved elsewhere must take its val calls
    // along.
    q.sql(" WHERE d.account_id = ? AND d.family = ?")
        .val(account)
        .val(std::string(orders ? "order" : "stock"));
    q.in("d.recode", std::vector<std::int64_t>{f.forward, f.back});
    const bool saved = f.date == Date::Saved;
    // The expected and arrival dates are read per row; the others are the document's.
    if (f.date == Date::Document || saved) {
        const char* column = saved ? "d.save_date" : "d.doc_date";
        if (!f.fromDate.empty())
            q.sql(std::string(" AND ") + column + " >= ?").val(f.fromDate);
        // Saved dates carry a time and compare as text. "2024-03-05 18:30:00" sorts after
        // "2024-03-05" but before "2024-03-05 99:99:99", so the suffix keeps the whole last day in
        // the period.
        if (!f.toDate.empty())
            q.sql(std::string(" AND ") + column + " <= ?")
                .val(saved ? f.toDate + " 99:99:99" : f.toDate);
    }
    if (f.partner > 0)
        q.sql(" AND d.partner_id = ?").val(f.partner);
    if (f.staff > 0)
        q.sql(" AND d.staff_id = ?").val(f.staff);
    if (!f.code.empty())
        q.sql(" AND d.code LIKE ? ESCAPE '\\'").val(ContainsPattern(f.code));
    // Documents with user_id 0 belong to no user and stay visible to a user who may not see those
    // of others.
    if (!f.scope.seeOthers)
        q.sql(" AND (d.user_id = ? OR d.user_id = 0)").val(f.scope.user);
}

// Line conditions on `l`: commodity, warehouse, the user's warehouses.
void LineFilters(Query& q, const OrderReportFilter& f) {
    // A chosen warehouse and the user's own list both apply, so a row has to meet the two. An
    // empty list sets no limit. The query must have ledger_line under the alias l.
    if (f.commodity > 0)
        q.sql(" AND l.commodity_id = ?").val(f.commodity);
    if (f.depot > 0)
        q.sql(" AND l.depot_id = ?").val(f.depot);
    if (!f.scope.allowedDepots.empty())
        q.in("l.depot_id", f.scope.allowedDepots);
}

// Needs t_customer joined as p. A document without a matching partner reads as type '', and since
// the parser drops empty pieces from the type list, such documents fall out once types are given.
void PartnerTypeFilter(Query& q, const OrderReportFilter& f) {
    if (!f.partnerTypes.empty())
        q.in("COALESCE(p.CU_Type, '')", f.partnerTypes);
}

// 1 for the forward kind, -1 for its return, as SQL over `d`.
std::string Sign(const OrderReportFilter& f) {
    // The ELSE branch can stand for the return because DocFilters lets in just these two document
    // kinds. In a sum, 10 forward and 3 returned come to 7.
    return "(CASE WHEN d.recode = " + std::to_string(f.forward) + " THEN 1 ELSE -1 END)";
}

// CommodityKeys reads these nine columns by their offset from the first, so their order is fixed.
// Each query puts them at the end of its select list and passes the index of the first; a column
// added before them shifts that index.
const char* kCommodityCols = "c.c_ID, c.c_Type, c.c_Code, c.c_Name, c.c_spec, c.c_UnitsBase, "
                             "c.c_Units, c.c_isPrp, c.c_PrVal";

// The commodity keys of a row from the columns of kCommodityCols starting at `at`; the unit is
// the commodity's base unit unless the row names its own.
void CommodityKeys(RowText& row, const Stmt& s, int at, const std::string& unit = {}) {
    row.text("商品类别", s.text(at + 1));
    // Codes stay texts: "00123" is not a number.
    row.text("商品编号", s.text(at + 2));
    row.text("商品名称", s.text(at + 3));
    row.text("规格型号", s.text(at + 4));
    row.text("单位", unit.empty() ? BaseUnitText(s.text(at + 5), s.text(at + 6)) : unit);
    // The two property keys are written just for commodities flagged with 1; other rows do not
    // have them at all.
    if (s.integer(at + 7) == 1) {
        row.integer("c_isPrp", 1);
        row.text("属性", s.text(at + 8));
    }
    row.integer("c_ID", s.integer(at));
}

// The partner name of a document: the stored partner's, else the name on the document (rows
// of one document come together, so its head is read once).
class PartnerNames {
public:
    std::string of(std::int64_t docId, const std::string& stored, const std::string& head) {
        if (!stored.empty())
            return stored;
        if (docId != lastDoc_) {
            lastDoc_ = docId;
            lastName_ = Text(ObjectOf(head), "SR_SuppNm");
        }
        return lastName_;
    }

private:
    // No document has been read yet; a real doc_id must differ from -1 for its head to be read.
    std::int64_t lastDoc_ = -1;
    std::string lastName_;
};

// --- tracking ----------------------------------------------------------------------------------

bool Track(Db& db, std::int64_t account, const OrderReportFilter& f, RowStream& rows) {
    // Gives one row per order line. The subquery adds up the stock lines that point to an order
    // line before the join, so an order line delivered in three parts stays one row. Lines with no
    // delivery survive the LEFT JOIN with 0 arrived and an empty last date. The subquery's
    // placeholder comes first in the text, so its account is added before DocFilters runs.
    Query q;
    q.sql("SELECT d.doc_id, d.code, d.doc_date, d.recode, d.head, COALESCE(p.CU_Name, ''), "
          "l.qty, l.amount, l.body, COALESCE(r.got, 0), COALESCE(r.last, ''), ")
        .sql(kCommodityCols);
    q.sql(" FROM ledger_doc d JOIN ledger_line l ON l.account_id = d.account_id AND l.doc_id = "
          "d.doc_id JOIN cmmdt c ON c.c_ID = l.commodity_id AND c.UserCode = d.account_id LEFT "
          "JOIN t_customer p ON p.CU_ID = d.partner_id AND p.UserCode = d.account_id LEFT JOIN "
          "(SELECT sl.order_line_id AS ol, SUM(sl.qty) AS got, MAX(sd.doc_date) AS last FROM "
          "ledger_line sl JOIN ledger_doc sd ON sd.account_id = sl.account_id AND sd.doc_id = "
          "sl.doc_id WHERE sl.account_id = ? AND sl.order_line_id > 0 GROUP BY "
          "sl.order_line_id) r ON r.ol = l.line_id")
        .val(account);
    DocFilters(q, account, f, true);
    LineFilters(q, f);
    q.sql(" ORDER BY d.doc_date, d.doc_id, l.seq, l.line_id");
    Stmt s(db, q.text());
    q.bindTo(s);
    // State and expected date are not columns: one is worked out from two quantities, the other
    // sits in the JSON head. These filters therefore run in the loop and not in SQL.
    const std::set<std::string> states(f.states.begin(), f.states.end());
    const bool perRowDate = f.date == Date::Expected || f.date == Date::Arrived;
    while (s.step()) {
        const Json head = ObjectOf(s.text(4));
        const Json body = ObjectOf(s.text(8));
        const Scaled ordered = s.integer(6), amount = s.integer(7), got = s.integer(9);
        const std::string last = s.text(10);
        const std::string expected = StoredDate(Text(head, "o_dh_date"));
        const std::string state = TrackState(ordered, got);
        if (!states.empty() && !states.count(state))
            continue;
        if (perRowDate) {
            const std::string& day = f.date == Date::Expected ? expected : last;
            // A line without the date must be dropped by hand once a bound is set: an empty text
            // sorts before every date and would pass a test against toDate alone. With no bounds
            // it stays in the report.
            if ((!f.fromDate.empty() || !f.toDate.empty()) && day.empty())
                continue;
            if ((!f.fromDate.empty() && day < f.fromDate) || (!f.toDate.empty() && day > f.toDate))
                continue;
        }
        // Quantity and price as the order line has them; the base quantity when it has none.
        Scaled shown = ledger::ScaledOf(ledger::Member(body, "oe_SL"));
        // The shown quantity is in the unit of the order line, so the price fits that unit. For 2
        // boxes of 12 at 240 in all, ordered is 24 pieces but shown is 2, and the price is 120 a
        // box, not 10 a piece. The state above still compares base quantities.
        if (shown <= 0)
            shown = ordered;
        {
            // The inner block ends the life of row before rows.done() is called. The other report
            // functions keep the same order.
            RowText row(rows.next());
            row.text("订单日期", s.text(2));
            row.text("预交货日期", expected);
            row.text("订单编号", s.text(1));
            row.text("供应商", s.text(5));
            CommodityKeys(row, s, 11, Text(body, "oe_Unit"));
            row.scaled("数量", shown);
            row.scaled("单价", PriceOf(amount, shown));
            row.scaled("金额", amount);
            row.text("状态", state);
            row.text("最后入库日期", last);
            row.text("备注", Text(body, "oe_Node"));
            row.integer("o_ID", s.integer(0));
            row.integer("单据类型", s.integer(3));
        }
        if (!rows.done())
            return false;
    }
    return true;
}

// --- stock lines -------------------------------------------------------------------------------

bool Details(Db& db, std::int64_t account, const OrderReportFilter& f, RowStream& rows) {
    // Gives one row per stock line. Quantities and amounts of returns appear as stored, without
    // the sign the summaries apply; the document kind in the last key tells them apart. The order
    // by document also lets PartnerNames reuse the head it read last.
    Query q;
    q.sql("SELECT d.doc_id, d.code, d.doc_date, d.recode, d.state, d.head, "
          "COALESCE(p.CU_Name, ''), l.qty, l.amount, l.body, COALESCE(dp.d_dname, ''), ")
        .sql(kCommodityCols);
    q.sql(" FROM ledger_doc d JOIN ledger_line l ON l.account_id = d.account_id AND l.doc_id = "
          "d.doc_id JOIN cmmdt c ON c.c_ID = l.commodity_id AND c.UserCode = d.account_id LEFT "
          "JOIN depot dp ON dp.d_ID = l.depot_id AND dp.UserCode = d.account_id LEFT JOIN "
          "t_customer p ON p.CU_ID = d.partner_id AND p.UserCode = d.account_id");
    DocFilters(q, account, f, false);
    LineFilters(q, f);
    PartnerTypeFilter(q, f);
    q.sql(" ORDER BY d.doc_date, d.doc_id, l.seq, l.line_id");
    Stmt s(db, q.text());
    q.bindTo(s);
    PartnerNames names;
    while (s.step()) {
        const Scaled qty = s.integer(7), amount = s.integer(8);
        {
            RowText row(rows.next());
            row.text("进货日期", s.text(2));
            row.text("进货单号", s.text(1));
            row.text("单据类别", s.text(4));
            row.text("供应商", names.of(s.integer(0), s.text(6), s.text(5)));
            CommodityKeys(row, s, 11);
            row.text("仓库", s.text(10));
            // Base quantities, so that the sums add up across units.
            row.scaled("数量", qty);
            row.scaled("单价", PriceOf(amount, qty));
            row.scaled("金额", amount);
            const std::string body = s.text(9);
            // Most lines carry no note: the body is read only when it may hold one.
            const auto at = body.find("\"SRE_Node\":");
            // The searched text, with its quotes and colon, is 11 characters long, so the two
            // characters after it are "" when the note is empty. Other values, null among them, go
            // on to the real parse, which decides what is shown.
            row.text("备注", at != std::string::npos && body.compare(at + 11, 2, "\"\"") != 0
                                 ? Text(ObjectOf(body), "SRE_Node")
                                 : std::string());
            row.integer("SR_ID", s.integer(0));
            row.integer("单据类型", s.integer(3));
        }
        if (!rows.done())
            return false;
    }
    return true;
}

// --- summaries ---------------------------------------------------------------------------------

// Stock per commodity and warehouse at the end of the period (every movement when it is open).
std::map<std::pair<std::int64_t, std::int64_t>, Scaled> StockAtEnd(Db& db, std::int64_t account,
                                                                   const OrderReportFilter& f) {
    // fromDate plays no part: the stock on the last day is the sum of all movements up to it,
    // including those before the period. Movements without a date are left out. A pair with no
    // movement is missing from the map, and Summary reads that as 0. The user's warehouse list is
    // not applied here, so the map may hold pairs that Summary does not look up.
    Query q;
    q.sql("SELECT m.commodity_id, m.depot_id, SUM(m.qty)");
    MovesFrom(q, account, f.commodity);
    q.sql(" WHERE m.account_id = ? AND m.move_date <> ''").val(account);
    if (!f.toDate.empty())
        q.sql(" AND m.move_date <= ?").val(f.toDate);
    if (f.commodity > 0)
        q.sql(" AND m.commodity_id = ?").val(f.commodity);
    if (f.depot > 0)
        q.sql(" AND m.depot_id = ?").val(f.depot);
    q.sql(" GROUP BY m.commodity_id, m.depot_id");
    Stmt s(db, q.text());
    q.bindTo(s);
    std::map<std::pair<std::int64_t, std::int64_t>, Scaled> out;
    while (s.step())
        out[{s.integer(0), s.integer(1)}] = s.integer(2);
    return out;
}

bool Summary(Db& db, std::int64_t account, OrderReportKind kind, const OrderReportFilter& f,
             RowStream& rows) {
    const bool byPartner = kind == OrderReportKind::SumPartner;
    const bool byStaff = kind == OrderReportKind::SumStaff;
    // The grouping column goes into the SQL as text from this fixed choice. The plain sum selects
    // the constant 0 in its place, which keeps the column positions read below the same for the
    // three kinds. Partner and staff names both come from the join of t_customer on this value.
    const std::string who = byPartner ? "d.partner_id" : byStaff ? "d.staff_id" : "0";
    // Sums per commodity, warehouse (and partner or staff) first, then the names for the sums.
    Query q;
    q.sql("SELECT y.commodity_id, y.depot_id, y.who, y.q, y.a, y.n, COALESCE(dp.d_dname, ''), "
          "COALESCE(p.CU_Name, ''), COALESCE(p.CU_Type, ''), ")
        .sql(kCommodityCols);
    q.sql(" FROM (SELECT l.commodity_id, l.depot_id, " + who + " AS who, SUM(" + Sign(f) +
          " * l.qty) AS q, SUM(" + Sign(f) +
          " * l.amount) AS a, COUNT(DISTINCT d.doc_id) AS n FROM ledger_doc d JOIN ledger_line "
          "l ON l.account_id = d.account_id AND l.doc_id = d.doc_id");
    DocFilters(q, account, f, false);
    LineFilters(q, f);
    q.sql(" GROUP BY l.commodity_id, l.depot_id" + (byPartner || byStaff ? ", " + who : "") +
          ") y");
    // These three placeholders stand after those of the inner query, so their values are added
    // after its filters. WHERE 1 = 1 gives the filters that follow a clause to attach their AND
    // to, whether or not they add anything.
    q.sql(" JOIN cmmdt c ON c.c_ID = y.commodity_id AND c.UserCode = ? LEFT JOIN depot dp ON "
          "dp.d_ID = y.depot_id AND dp.UserCode = ? LEFT JOIN t_customer p ON p.CU_ID = y.who "
          "AND p.UserCode = ? WHERE 1 = 1")
        .val(account)
        .val(account)
        .val(account);
    CommodityFilters(q, f.categories, f.tag);
    if (byPartner)
        PartnerTypeFilter(q, f);
    if (byPartner || byStaff)
        q.sql(" ORDER BY COALESCE(p.CU_Type, ''), COALESCE(p.CU_Name, ''), y.who, c.c_Type, "
              "c.c_Code, c.c_ID, y.depot_id");
    else
        q.sql(" ORDER BY c.c_Type, c.c_Code, c.c_ID, y.depot_id");
    // Read once for the whole report and looked up per row, instead of running one stock query for
    // each row.
    const auto stock = StockAtEnd(db, account, f);
    Stmt s(db, q.text());
    q.bindTo(s);
    while (s.step()) {
        const Scaled qty = s.integer(3), amount = s.integer(4);
        {
            RowText row(rows.next());
            if (byPartner)
                row.text("供应商类别", s.text(8));
            if (byPartner || byStaff)
                row.text("供应商", s.text(7));
            CommodityKeys(row, s, 9);
            row.text("仓库", s.text(6));
            // Stock is known per commodity and warehouse, not per partner. Two suppliers of the
            // same commodity in the same warehouse show the same figure, so this column must not
            // be added up across partners or staff.
            const auto it = stock.find({s.integer(0), s.integer(1)});
            row.scaled("期末库存", it == stock.end() ? 0 : it->second);
            row.scaled("进货数量", qty);
            // The price is the average of the net sums: 10 in for 100 and 2 back for 20 leave 80 /
            // 8 = 10.
            row.scaled("进货单价", PriceOf(amount, qty));
            row.scaled("进货金额", amount);
            // The number of documents behind the row.
            row.text("备注", std::to_string(s.integer(5)));
        }
        if (!rows.done())
            return false;
    }
    return true;
}

// --- documents and what is still open ---------------------------------------------------------

bool Payment(Db& db, std::int64_t account, const OrderReportFilter& f, RowStream& rows) {
    // Gives one row per document and does not join its lines, so LineFilters cannot be used and
    // the user's warehouses need a condition of their own. An open item carries the id of its
    // document, and the subselect takes the latest date among the documents allocated to it.
    Query q;
    q.sql("SELECT d.doc_id, d.code, d.doc_date, d.recode, d.state, d.amount, d.deposit, d.paym, "
          "d.head, COALESCE(p.CU_Name, ''), COALESCE(p.CU_Type, ''), oi.amount, oi.settled, "
          "(SELECT MAX(fd.doc_date) FROM ledger_alloc a JOIN ledger_doc fd ON fd.account_id = "
          "a.account_id AND fd.doc_id = a.doc_id WHERE a.account_id = d.account_id AND "
          "a.item_id = d.doc_id) FROM ledger_doc d LEFT JOIN t_customer p ON p.CU_ID = "
          "d.partner_id AND p.UserCode = d.account_id LEFT JOIN ledger_open_item oi ON "
          "oi.account_id = d.account_id AND oi.item_id = d.doc_id");
    DocFilters(q, account, f, false);
    PartnerTypeFilter(q, f);
    // A document without lines passes too, as it has no line outside the list. The test for an
    // empty list also keeps the SQL from ending up with NOT IN ().
    if (!f.scope.allowedDepots.empty()) {
        // Only documents whose every line is in one of the user's warehouses.
        q.sql(" AND NOT EXISTS (SELECT 1 FROM ledger_line l WHERE l.account_id = d.account_id "
              "AND l.doc_id = d.doc_id AND l.depot_id NOT IN (");
        for (size_t i = 0; i < f.scope.allowedDepots.size(); ++i)
            q.sql(i ? ", ?" : "?").val(f.scope.allowedDepots[i]);
        q.sql("))");
    }
    q.sql(" ORDER BY d.doc_date, d.doc_id");
    Stmt s(db, q.text());
    q.bindTo(s);
    while (s.step()) {
        const Json head = ObjectOf(s.text(8));
        const Scaled amount = s.integer(5), deposit = s.integer(6), paym = s.integer(7);
        // The open item holds what the document, its deposit and later write-offs settled.
        const Scaled balance = s.isNull(11) ? std::max<Scaled>(0, amount - paym - deposit)
                                            : s.integer(11) - s.integer(12);
        // Documents with an amount of 0 or less stay in the report even when nothing is open on
        // them.
        if (f.dropPaid && amount > 0 && balance <= 0)
            continue;
        const std::string cash = TrimText(Text(head, "SR_Account"));
        // The payment type is what follows the first blank: "12 Bank" gives "Bank". Trimming first
        // makes sure that a leading blank is not taken for the separator. Without a blank the type
        // stays empty.
        const auto blank = cash.find(' ');
        // Money paid with the document counts from the document's own date; a later allocation
        // replaces it. Paid on 2024-03-01 and written off on 2024-04-10 shows 2024-04-10. With
        // neither, the date stays empty, and as the empty text sorts first, an allocation date
        // replaces that too.
        std::string paid = paym + deposit > 0 ? s.text(2) : std::string();
        if (!s.isNull(13) && s.text(13) > paid)
            paid = s.text(13);
        // What was paid beyond the amount.
        const Scaled over = paym + deposit - amount;
        {
            RowText row(rows.next());
            row.text("供应商类别", s.text(10));
            // A document is a single row here, so the name from its head is read directly, without
            // PartnerNames.
            row.text("供应商", s.text(9).empty() ? Text(head, "SR_SuppNm") : s.text(9));
            row.text("单据类别", s.text(4));
            row.text("单据编号", s.text(1));
            row.text("单据日期", s.text(2));
            row.scaled("单据金额", ledger::ScaledOf(ledger::Member(head, "SR_CmmDtAmount")));
            row.scaled("折扣金额", ledger::ScaledOf(ledger::Member(head, "SR_Disj")));
            row.scaled("其他费用", ledger::ScaledOf(ledger::Member(head, "SR_Fre")));
            row.scaled("应付金额", amount);
            row.scaled("本次付款", paym);
            row.scaled("应付余额", balance);
            row.text("付款类别", paym > 0 && blank != std::string::npos
                                     ? TrimText(cash.substr(blank))
                                     : std::string());
            row.text("付款日期", paid);
            row.text("备注", over > 0 ? MoneyText(over) : std::string());
            row.integer("recode", s.integer(3));
            row.integer("SR_ID", s.integer(0));
        }
        if (!rows.done())
            return false;
    }
    return true;
}

// --- ranking -----------------------------------------------------------------------------------

bool RankByCommodity(Db& db, std::int64_t account, const OrderReportFilter& f, RowStream& rows) {
    // Ranks commodities by net amount, with returns taken off. Lines are summed per commodity
    // before the commodity table is joined. Code and id come last in the ordering, so that equal
    // amounts and quantities keep a steady order.
    Query q;
    q.sql("SELECT y.q, y.a, ").sql(kCommodityCols);
    q.sql(" FROM (SELECT l.commodity_id, SUM(" + Sign(f) + " * l.qty) AS q, SUM(" + Sign(f) +
          " * l.amount) AS a FROM ledger_doc d JOIN ledger_line l ON l.account_id = "
          "d.account_id AND l.doc_id = d.doc_id");
    DocFilters(q, account, f, false);
    LineFilters(q, f);
    q.sql(" GROUP BY l.commodity_id) y JOIN cmmdt c ON c.c_ID = y.commodity_id AND c.UserCode = "
          "? WHERE 1 = 1")
        .val(account);
    CommodityFilters(q, f.categories, f.tag);
    q.sql(" ORDER BY y.a DESC, y.q DESC, c.c_Code, c.c_ID");
    Stmt s(db, q.text());
    q.bindTo(s);
    while (s.step()) {
        {
            RowText row(rows.next());
            CommodityKeys(row, s, 2);
            row.scaled("数量", s.integer(0));
            row.scaled("金额", s.integer(1));
        }
        if (!rows.done())
            return false;
    }
    return true;
}

bool RankByCustomer(Db& db, std::int64_t account, const OrderReportFilter& f, RowStream& rows) {
    // Group names are loaded first, by id as text, because they serve twice: to turn the requested
    // name into ids and to name the group of each row. The block ends the statement before the
    // report's own query is opened.
    std::map<std::string, std::string> circles;
    {
        Stmt g(db, "SELECT CG_ID, CG_Name FROM t_custgroup WHERE UserCode = ?");
        g.bind(1, account);
        while (g.step())
            circles[g.text(0)] = g.text(1);
    }
    // Several groups may share a name, so the ids of all matches are collected. If the name is
    // unknown, the report ends here with no rows; going on with an empty list would skip the group
    // condition below and return every customer.
    std::vector<std::string> circleIds;
    if (!f.circle.empty()) {
        for (const auto& [id, name] : circles)
            if (TrimText(name) == f.circle)
                circleIds.push_back(id);
        if (circleIds.empty())
            return true;
    }
    Query q;
    // COUNT(DISTINCT) is needed because the join repeats a document for each of its lines: a sale
    // of five lines counts once. A return counts as a document as well, while its amount is
    // subtracted. Partners missing from t_customer keep their row, with empty names, unless a type
    // or group filter is set.
    q.sql("SELECT y.who, y.a, y.n, COALESCE(p.CU_Name, ''), COALESCE(p.CU_Type, ''), "
          "COALESCE(p.CU_Group, '') FROM (SELECT d.partner_id AS who, SUM(" +
          Sign(f) +
          " * l.amount) AS a, COUNT(DISTINCT d.doc_id) AS n FROM ledger_doc d JOIN ledger_line l "
          "ON l.account_id = d.account_id AND l.doc_id = d.doc_id");
    DocFilters(q, account, f, false);
    LineFilters(q, f);
    q.sql(" GROUP BY d.partner_id) y LEFT JOIN t_customer p ON p.CU_ID = y.who AND p.UserCode = "
          "? WHERE 1 = 1")
        .val(account);
    PartnerTypeFilter(q, f);
    if (!circleIds.empty())
        q.in("COALESCE(p.CU_Group, '')", circleIds);
    q.sql(" ORDER BY y.a DESC, y.n DESC, y.who");
    Stmt s(db, q.text());
    q.bindTo(s);
    while (s.step()) {
        {
            RowText row(rows.next());
            const auto c = circles.find(s.text(5));
            row.text("圈子", c == circles.end() ? std::string() : c->second);
            row.text("客户类别", s.text(4));
            row.text("客户名称", s.text(3));
            row.integer("销售笔数", s.integer(2));
            row.scaled("金额", s.integer(1));
            row.integer("c_ID", s.integer(0));
        }
        if (!rows.done())
            return false;
    }
    return true;
}

} // namespace

// The names are matched as the request spells them, so they are part of its format and not free to
// be tidied.
bool OrderReportKindOf(const std::string& qryType, OrderReportKind& kind) {
    static const std::map<std::string, OrderReportKind> kinds = {
        {"OdresTrack", OrderReportKind::Track},       {"OdreDetails", OrderReportKind::Details},
        {"OdresSum", OrderReportKind::Sum},           {"OdresSumSupp", OrderReportKind::SumPartner},
        {"OdresSumStaff", OrderReportKind::SumStaff}, {"OdresPayment", OrderReportKind::Payment},
        {"SellRanking", OrderReportKind::Ranking},
    };
    return KindByName(kinds, qryType, kind);
}

// Expects a freshly made filter: states are appended, nothing is raised but not lowered, and
// fields that do not apply to the kind are left as they were. When it returns false, message says
// why and out may be partly filled.
bool ParseOrderReportQuery(const Json& data, OrderReportKind kind, OrderReportFilter& out,
                           std::string& message) {
    Json args = data;
    if (data.is_string()) {
        wire::ParseResult r = wire::ParseLenient(data.get<std::string>());
        // A string that does not parse leaves a null value, which the object test below rejects
        // with the same message as other wrong input.
        args = r.ok ? r.value : Json();
    }
    if (!args.is_object()) {
        message = "查询条件格式错误！";
        return false;
    }
    const bool orders = kind == OrderReportKind::Track;
    const bool ranking = kind == OrderReportKind::Ranking;
    // The kinds: a document kind and its return, of purchase or of sales.
    const std::set<int> purchase =
        orders ? std::set<int>{10001, 10018} : std::set<int>{10002, 10003};
    const std::set<int> sales = orders ? std::set<int>{10004, 10019} : std::set<int>{10005, 10006};
    std::set<int> kinds;
    for (const std::string& piece : ListPieces(Text(args, "tblType"), false))
        kinds.insert(static_cast<int>(ReportId(Json(piece))));
    if (kinds.empty())
        kinds = ranking ? sales : purchase;
    // std::includes needs both ranges sorted, which std::set provides. A request for 10002 alone
    // fits the purchase set, while 10002 with 10005 fits neither set and is refused. A ranking
    // accepts sales kinds only.
    auto within = [&kinds](const std::set<int>& family) {
        return std::includes(family.begin(), family.end(), kinds.begin(), kinds.end());
    };
    if (within(sales))
        out.sales = true;
    else if (within(purchase) && !ranking)
        out.sales = false;
    else {
        message = "查询条件格式错误：单据类型！";
        return false;
    }
    const std::set<int>& family = out.sales ? sales : purchase;
    // Relies on the return having the higher code in each set. The whole pair is used even if the
    // request names one of them: 10002 alone still gives forward 10002 and back 10003.
    out.forward = *family.begin();
    out.back = *family.rbegin();

    // An id of 0 sets no filter. A negative result from ReportId marks the whole request as
    // matching nothing, and OrderReportRows then gives an empty report instead of an unfiltered
    // one.
    auto id = [&](const char* key) {
        const std::int64_t v = ReportId(ledger::Member(args, key));
        if (v < 0)
            out.nothing = true;
        return v > 0 ? v : 0;
    };
    if (ranking) {
        const Json& mode = ledger::Member(args, "QryType");
        out.rankingMode = static_cast<int>(ledger::IntOf(mode));
        if (out.rankingMode != 0 && out.rankingMode != 1) {
            message = "查询条件格式错误：统计方式！";
            return false;
        }
        // Only the id of the mode shown filters: the hidden box may still hold one.
        const std::int64_t commodity = id("CmmdtID"), partner = id("CustID");
        if (out.rankingMode == 0)
            out.commodity = commodity;
        else
            out.partner = partner;
    } else {
        if (kind != OrderReportKind::Payment)
            out.commodity = id("CmmdtID");
        // In the staff summary the CustID field carries the staff member, in line with Summary,
        // which groups that kind by d.staff_id.
        if (kind == OrderReportKind::SumStaff)
            out.staff = id("CustID");
        else
            out.partner = id("CustID");
    }
    if (kind == OrderReportKind::Payment)
        out.staff = id("StaffID");
    if (kind == OrderReportKind::Details || kind == OrderReportKind::Sum ||
        kind == OrderReportKind::SumPartner || kind == OrderReportKind::SumStaff)
        out.depot = id("depotCd");
    out.code = TrimText(Text(args, "O_Code"));

    if (!ReadReportPeriod(args, out.fromDate, out.toDate, message))
        return false;
    const std::string dateType = TrimText(Text(args, "DateType"));
    static const std::map<std::string, Date> orderDates = {{"", Date::Document},
                                                           {"o_yd_date", Date::Document},
                                                           {"o_dh_date", Date::Expected},
                                                           {"o_acdh_date", Date::Arrived}};
    static const std::map<std::string, Date> stockDates = {
        {"", Date::Document}, {"SR.SR_Date", Date::Document}, {"SR.SR_SaveDate", Date::Saved}};
    // An empty type means the document date in both maps. Expected and arrival dates exist for
    // tracking alone, since Track is the report that tests them per row; the other kinds refuse
    // those names instead of ignoring the period.
    const auto& dates = orders ? orderDates : stockDates;
    const auto dt = dates.find(dateType);
    if (dt == dates.end()) {
        message = "查询条件格式错误：日期类型！";
        return false;
    }
    out.date = dt->second;

    if (orders)
        for (std::string& w : ListPieces(Text(args, "State"), true)) {
            // No state counts as not arrived.
            if (w.empty())
                w = kStates[0];
            if (std::find(std::begin(kStates), std::end(kStates), w) == std::end(kStates)) {
                message = "查询条件格式错误：状态！";
                return false;
            }
            out.states.push_back(w);
        }
    const std::string custType = TrimText(Text(args, "CustType"));
    // CustType changes its meaning with the report: ranking by commodity reads commodity
    // categories from it, the rest read partner types. CmmTag below does likewise, holding the
    // group name when customers are ranked and a commodity tag otherwise.
    if (ranking && out.rankingMode == 0)
        out.categories = QuotedListItems(custType);
    else
        out.partnerTypes = ListPieces(custType, false);
    if (kind == OrderReportKind::Sum || kind == OrderReportKind::SumStaff ||
        kind == OrderReportKind::SumPartner)
        out.categories = QuotedListItems(Text(args, "CmmdtType"));
    const std::string tag = TrimText(Text(args, "CmmTag"));
    if (ranking && out.rankingMode == 1)
        out.circle = tag;
    else
        out.tag = tag;
    out.dropPaid = ledger::IntOf(ledger::Member(args, "ISEmpt")) == 1;
    return true;
}

bool OrderReportRows(Db& db, std::int64_t account, OrderReportKind kind,
                     const OrderReportFilter& filter, RowStream& rows) {
    // Filters that can match no row are answered here without a query. The result is true, because
    // an empty report is a complete one; false is kept for a stream that stopped.
    if (filter.nothing || MatchesNothing(filter.code) || MatchesNothing(filter.tag) ||
        MatchesNothing(filter.circle))
        return true;
    if (OutsideDepots(filter.scope.allowedDepots, filter.depot))
        return true;
    switch (kind) {
    case OrderReportKind::Track:
        return Track(db, account, filter, rows);
    case OrderReportKind::Details:
        return Details(db, account, filter, rows);
    case OrderReportKind::Sum:
    case OrderReportKind::SumPartner:
    case OrderReportKind::SumStaff:
        return Summary(db, account, kind, filter, rows);
    case OrderReportKind::Payment:
        return Payment(db, account, filter, rows);
    case OrderReportKind::Ranking:
        return filter.rankingMode == 0 ? RankByCommodity(db, account, filter, rows)
                                       : RankByCustomer(db, account, filter, rows);
    }
    // Reached only if kind holds a value outside the cases above; the report is then empty.
    return true;
}

Json OrderReport(Db& db, std::int64_t account, OrderReportKind kind,
                 const OrderReportFilter& filter) {
    return RowsOf(
        [&](RowStream& rows) { return OrderReportRows(db, account, kind, filter, rows); });
}

// Runs through the same OrderReportRows as OrderReport, so both give the same rows in the same
// order; here they go to out as text instead of coming back as one Json value.
bool WriteOrderReport(Db& db, std::int64_t account, OrderReportKind kind,
                      const OrderReportFilter& filter,
                      const std::function<bool(std::string_view)>& out) {
    return WriteArray(
        out, [&](RowStream& rows) { return OrderReportRows(db, account, kind, filter, rows); });
}

} // namespace store::reports
