/*
 * Builds the stock reports: balance, period summary, movements with a running balance, and the
 * batch and serial lists. StockReportKindOf turns a request name into a kind,
 * ParseStockReportQuery fills the filter from the request, and StockReport or WriteStockReport
 * then runs StockReportRows, which picks the function for the kind. Each report function composes
 * its SQL and values in a Query, binds them to a Stmt and writes rows into a RowStream, stopping
 * with false once the stream says it is done. Quantities and costs stay scaled integers
 * throughout, receipts positive and issues negative as stored in the movements.
 */
#include "store/StockReports.h"

#include "store/MasterLists.h"
#include "store/ReportRows.h"
#include "store/RowWriter.h"
#include "store/SerialStock.h"
#include "store/TextFilter.h"
#include "store/ledger/Decimal.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>
#include <unordered_map>

namespace store::reports {

// The movements as `m`. For one commodity through the chain's two indexes, which the planner
// would pass over for the date index and read every commodity's movements of the period.
void MovesFrom(Query& q, std::int64_t account, std::int64_t commodity) {
    // Zero stands for every commodity, and then the planner is free to choose its index.
    if (commodity <= 0) {
        q.sql(" FROM ledger_move m");
        return;
    }
    // The halves split on recent, so UNION ALL returns a movement once and needs no pass to remove
    // duplicates. SQLite refuses to prepare a statement whose INDEXED BY index is missing or
    // unusable, so changes to those indexes have to be matched here. The four values are added
    // straight after the text because values bind in the order of the question marks.
    q.sql(" FROM (SELECT * FROM ledger_move INDEXED BY ledger_move_chain WHERE recent = 0 AND "
          "account_id = ? AND commodity_id = ? UNION ALL SELECT * FROM ledger_move INDEXED BY "
          "ledger_move_recent WHERE recent = 1 AND account_id = ? AND commodity_id = ?) m")
        .val(account)
        .val(commodity)
        .val(account)
        .val(commodity);
}

namespace {

using ledger::kScale;
using ledger::MulDiv;
using ledger::Scaled;
using wire::Json;

// Reads fixed positions of yyyy-mm-dd, and std::stoi throws on text without digits, so AddDays and
// DaysBetween test the date with ValidReportDate before they come here.
std::chrono::sys_days DayOf(const std::string& t) {
    using namespace std::chrono;
    return sys_days{year_month_day{year(std::stoi(t.substr(0, 4))),
                                   month(static_cast<unsigned>(std::stoi(t.substr(5, 2)))),
                                   day(static_cast<unsigned>(std::stoi(t.substr(8, 2))))}};
}

std::string Text(const Json& obj, const char* key) {
    return ledger::TextOf(obj, key);
}

using Row = RowText;

// Filters on the movement (or serial stock) rows: commodity and warehouses.
void MoveFilters(Query& q, const StockReportFilter& f, const std::string& commodityCol,
                 const std::string& depotCol) {
    // The conditions add up: a chosen warehouse still has to be among the allowed ones. An id of 0
    // and an empty allowed list each mean no restriction. The column names are joined into the SQL
    // as text, so they must come from code, while the ids travel as bound values.
    if (f.commodity > 0)
        q.sql(" AND " + commodityCol + " = ?").val(f.commodity);
    if (f.depot > 0)
        q.sql(" AND " + depotCol + " = ?").val(f.depot);
    if (!f.allowedDepots.empty())
        q.in(depotCol, f.allowedDepots);
}

// The commodity columns every report selects, in this order, from `c` and the warehouse `dp`.
const char* kCommodityCols = "c.c_ID, c.c_Type, c.c_Code, c.c_Name, c.c_spec, c.c_UnitsBase, "
                             "c.c_Units, c.c_isPrp, c.c_PrVal, c.c_Shel, COALESCE(dp.d_dname, '')";
// The same columns for GROUP BY (they depend on the commodity and warehouse keys anyway).
const char* kCommodityGroup = "c.c_ID, c.c_Type, c.c_Code, c.c_Name, c.c_spec, c.c_UnitsBase, "
                              "c.c_Units, c.c_isPrp, c.c_PrVal, c.c_Shel, dp.d_dname";

// Writes the commodity keys of a row from the columns starting at `at`.
void CommodityKeys(Row& row, const Stmt& s, int at) {
    // Offset 0 is the commodity id and offset 9 is c_Shel; callers that need those read them
    // directly. A change to the order of kCommodityCols has to be followed here, in
    // SortedStockRows and in the callers' own offsets.
    row.text("商品类别", s.text(at + 1));
    row.text("商品编号", s.text(at + 2));
    row.text("商品名称", s.text(at + 3));
    row.text("规格型号", s.text(at + 4));
    row.text("单位", BaseUnitText(s.text(at + 5), s.text(at + 6)));
    row.integer("c_isPrp", s.integer(at + 7) == 1 ? 1 : 0);
    row.text("属性", s.text(at + 8));
    row.text("仓库", s.text(at + 10));
}

// Both placeholders take the account, so callers add it twice right after this text. A movement
// whose commodity is not in the account's list drops out, while one whose warehouse is unknown
// stays with an empty name.
const char* kCommodityJoin = " JOIN cmmdt c ON c.c_ID = m.commodity_id AND c.UserCode = ?"
                             " LEFT JOIN depot dp ON dp.d_ID = m.depot_id AND dp.UserCode = ?";

bool IsReturn(int recode) {
    return recode == 10003 || recode == 10006;
}

// Where a movement of a kind is shown: 1 in, 2 out, 3 cost adjustment. Returns stand in the
// column of their forward kind with the sign turned (a sales return is a negative issue).
int MoveClass(int recode, Scaled qty) {
    // A cost adjustment is recognised before the sign is looked at, since its figure is a cost and
    // not a receipt or an issue.
    if (recode == 10010)
        return 3;
    // A transfer's out-entries are issues, its in-entries receipts: the sign tells.
    if (recode == 10005 || recode == 10006)
        return 2;
    // The return kind 10003 stays with the receipts: a quantity of -5 shows as -5 in the incoming
    // column instead of 5 in the outgoing one.
    if (recode == 10002 || recode == 10003 || recode == 10016)
        return 1;
    // Other kinds go by sign alone, and a quantity of zero counts as incoming.
    return qty < 0 ? 2 : 1;
}

// Head facts of a document for its movement rows, read once per document.
struct DocFacts {
    // The defaults also serve for a document that is not found: empty texts and recode 0, which
    // MoveClass then files by the sign of the quantity.
    std::string code, date, state, partner, note;
    int recode = 0;
};

class DocCache {
public:
    DocCache(Db& db, std::int64_t account) : db_(db), account_(account) {}
    const DocFacts& get(std::int64_t id) {
        auto it = map_.find(id);
        // The returned reference stays valid while further documents are added, because std::map
        // does not move its nodes. Callers hold it for the length of one row.
        if (it != map_.end())
            return it->second;
        DocFacts f;
        Stmt q(db_, "SELECT d.code, d.doc_date, d.recode, d.head, COALESCE(cu.CU_Name, '') FROM "
                    "ledger_doc d LEFT JOIN t_customer cu ON cu.CU_ID = d.partner_id AND "
                    "cu.UserCode = d.account_id WHERE d.account_id = ? AND d.doc_id = ?");
        q.bind(1, account_).bind(2, id);
        if (q.step()) {
            f.code = q.text(0);
            f.date = q.text(1);
            f.recode = static_cast<int>(q.integer(2));
            // A head that does not parse, or is not an object, counts as an empty object, so the
            // row is still written from the document's own columns.
            wire::ParseResult h = wire::ParseLenient(q.text(3));
            const Json head = h.ok && h.value.is_object() ? h.value : Json::object();
            f.state = Text(head, "SR_State");
            // The name in the customer table wins, and the one kept in the document head is used
            // only when the customer is not found or has no name.
            f.partner = q.text(4).empty() ? Text(head, "SR_SuppNm") : q.text(4);
            f.note = Text(head, "SR_Node");
        }
        // A miss is stored like a hit, so an unknown document is also queried just once.
        return map_.emplace(id, std::move(f)).first->second;
    }

private:
    Db& db_;
    std::int64_t account_;
    std::map<std::int64_t, DocFacts> map_;
};

// The document keys of a movement row.
void DocKeys(Row& row, const DocFacts& d, const char* dateKey) {
    row.text(dateKey, d.date);
    row.text("单据编号", d.code);
    row.text("单据类型", d.state);
    row.text("往来单位", d.partner);
    // The key is written for returns only; other rows go without it rather than carrying a 0.
    if (IsReturn(d.recode))
        row.integer("IsReturn", 1);
}

// The balances are the stock held now (`ledger_stock`, kept equal to the sum of every movement)
// less what moved after the date, so a report near today reads the stock rows and the few
// movements after its date instead of the whole history.
using Pair = std::pair<std::int64_t, std::int64_t>; // commodity, warehouse
// Different pairs may share a hash value; the map still compares the pairs themselves, so a clash
// costs time and does not mix figures.
struct PairHash {
    size_t operator()(const Pair& p) const {
        return std::hash<std::int64_t>()(p.first * 1000003 + p.second);
    }
};
template <class V> using PairMap = std::unordered_map<Pair, V, PairHash>;
using QtyValue = std::pair<Scaled, Scaled>;

// Adds the movements after `after` (and those without a date, which no report counts) to `out`.
void AddMovedAfter(Db& db, std::int64_t account, const StockReportFilter& f,
                   const std::string& after, PairMap<QtyValue>& out) {
    // An empty move_date sorts below every date, so the test for later dates misses undated
    // movements. They are part of the stock held now, and without the second pass they would stay
    // in the balance of every date.
    for (const bool undated : {false, true}) {
        Query q;
        q.sql("SELECT m.commodity_id, m.depot_id, m.qty, m.cost");
        MovesFrom(q, account, f.commodity);
        q.sql(" WHERE m.account_id = ?").val(account);
        if (undated)
            q.sql(" AND m.move_date = ''");
        else
            q.sql(" AND m.move_date > ?").val(after);
        MoveFilters(q, f, "m.commodity_id", "m.depot_id");
        Stmt s(db, q.text());
        q.bindTo(s);
        while (s.step()) {
            // Indexing creates the pair with zeros on first sight, and both passes add to the same
            // entry.
            QtyValue& v = out[{s.integer(0), s.integer(1)}];
            v.first = AddFigure(v.first, s.integer(2));
            v.second = AddFigure(v.second, s.integer(3));
        }
    }
}

// A stock row of a commodity and warehouse with the commodity keys the reports write.
struct StockRow {
    std::string type, code, name, model, unit, prVal, depotName;
    std::int64_t id = 0, depot = 0;
    // These hold the stock of now when the row is read, and the figures of the report's date once
    // adjust has run.
    Scaled qty = 0, value = 0;
    bool prp = false;
};

void CommodityKeys(Row& row, const StockRow& r) {
    row.text("商品类别", r.type);
    row.text("商品编号", r.code);
    row.text("商品名称", r.name);
    row.text("规格型号", r.model);
    row.text("单位", r.unit);
    row.integer("c_isPrp", r.prp ? 1 : 0);
    row.text("属性", r.prVal);
    row.text("仓库", r.depotName);
}

// The stock rows of the commodities and warehouses the filter keeps, in the reports' order
// (category, code, commodity, warehouse). `adjust` turns the stock held now into the figures of
// the report's date and says whether the row stays. Sorted here rather than by the statement:
// SQLite's sorter would carry every column of 100,000 rows.
template <class Adjust>
std::vector<StockRow> SortedStockRows(Db& db, std::int64_t account, const StockReportFilter& f,
                                      bool keepEmpty, Adjust adjust) {
    Query q;
    // Four columns come before the shared ones, so the commodity id sits at 4, the category at 5
    // and the warehouse name at 14.
    q.sql("SELECT s.qty, s.value, s.commodity_id, s.depot_id, ").sql(kCommodityCols);
    q.sql(" FROM ledger_stock s JOIN cmmdt c ON c.c_ID = s.commodity_id AND c.UserCode = ?"
          " LEFT JOIN depot dp ON dp.d_ID = s.depot_id AND dp.UserCode = ?"
          " WHERE s.account_id = ?")
        .val(account)
        .val(account)
        .val(account);
    MoveFilters(q, f, "s.commodity_id", "s.depot_id");
    // A row at zero now may still have held stock on the report's date: with 5 issued since then,
    // it stood at 5. The caller therefore asks for empty rows whenever it has movements to take
    // back.
    if (!keepEmpty)
        q.sql(" AND (s.qty <> 0 OR s.value <> 0)");
    CommodityFilters(q, f.categories, f.tag);
    Stmt s(db, q.text());
    q.bindTo(s);
    std::vector<StockRow> rows;
    while (s.step()) {
        StockRow r;
        r.qty = s.integer(0);
        r.value = s.integer(1);
        r.id = s.integer(2);
        r.depot = s.integer(3);
        // The adjustment needs only the ids and figures, so the texts of a row it rejects are
        // never copied.
        if (!adjust(r))
            continue;
        r.type = s.text(5);
        r.code = s.text(6);
        r.name = s.text(7);
        r.model = s.text(8);
        r.unit = BaseUnitText(s.text(9), s.text(10));
        r.prp = s.integer(11) == 1;
        r.prVal = s.text(12);
        r.depotName = s.text(14);
        rows.push_back(std::move(r));
    }
    // Commodity id and warehouse complete the key, so rows with equal category and code still come
    // out in a fixed order.
    std::sort(rows.begin(), rows.end(), [](const StockRow& a, const StockRow& b) {
        return std::tie(a.type, a.code, a.id, a.depot) < std::tie(b.type, b.code, b.id, b.depot);
    });
    return rows;
}

// --- balance -----------------------------------------------------------------------------------

bool Balance(Db& db, std::int64_t account, const StockReportFilter& f, RowStream& emit) {
    PairMap<QtyValue> later;
    AddMovedAfter(db, account, f, f.toDate, later);
    // Taking later movements back means subtracting their signed sum. With 8 held now and an issue
    // of -3 after the date, the balance was 8 - (-3) = 11. Rows with neither quantity nor value on
    // that date are dropped, but a value left without quantity is kept.
    const auto rows = SortedStockRows(db, account, f, !later.empty(), [&later](StockRow& r) {
        if (const auto it = later.find({r.id, r.depot}); it != later.end()) {
            r.qty = AddFigure(r.qty, -(it->second.first));
            r.value = AddFigure(r.value, -(it->second.second));
        }
        return r.qty != 0 || r.value != 0;
    });
    for (const StockRow& r : rows) {
        {
            Row row(emit.next(), emit.blank);
            CommodityKeys(row, r);
            row.scaled("数量", r.qty);
            row.scaled("单位成本", PriceOf(r.value, r.qty));
            row.scaled("成本", r.value);
            row.integer("FID", r.id);
        }
        // The row's block has closed by now, so the Row object is gone before the stream is asked
        // whether to go on.
        if (!emit.done())
            return false;
    }
    return true;
}

// --- summary -----------------------------------------------------------------------------------

bool Summary(Db& db, std::int64_t account, const StockReportFilter& f, RowStream& emit) {
    // What moved in the period, by column; the opening stock is the stock now less every
    // movement from the period's start on.
    struct Moved {
        // Two sums for receipts, two for issues with the sign turned, and the cost adjustments,
        // which have no quantity column.
        Scaled iq = 0, iv = 0, xq = 0, xv = 0, adj = 0;
    };
    PairMap<Moved> period;
    PairMap<QtyValue> fromStart;
    {
        Query q;
        q.sql("SELECT m.commodity_id, m.depot_id, m.qty, m.cost, d.recode");
        MovesFrom(q, account, f.commodity);
        q.sql(" JOIN ledger_doc d ON d.account_id = m.account_id AND d.doc_id = m.doc_id WHERE "
              "m.account_id = ? AND m.move_date >= ? AND m.move_date <= ?")
            .val(account)
            .val(f.fromDate)
            .val(f.toDate);
        MoveFilters(q, f, "m.commodity_id", "m.depot_id");
        Stmt s(db, q.text());
        q.bindTo(s);
        while (s.step()) {
            const Pair key{s.integer(0), s.integer(1)};
            const Scaled qty = s.integer(2), cost = s.integer(3);
            // A movement of the period is booked twice: signed into fromStart, to work back to the
            // opening stock, and by column into period, for the figures shown.
            QtyValue& o = fromStart[key];
            o.first = AddFigure(o.first, qty);
            o.second = AddFigure(o.second, cost);
            // The entry is created even when the figures cancel out, and its presence alone keeps
            // the row in the report further down.
            Moved& m = period[key];
            switch (MoveClass(static_cast<int>(s.integer(4)), qty)) {
            case 1:
                m.iq = AddFigure(m.iq, qty);
                m.iv = AddFigure(m.iv, cost);
                break;
            case 2:
                // Issues are shown as positive numbers, so an issue of -5 adds 5 and a sales
                // return of 2 takes 2 off, leaving 3 in the column.
                m.xq = AddFigure(m.xq, -qty);
                m.xv = AddFigure(m.xv, -cost);
                break;
            default:
                m.adj = AddFigure(m.adj, cost);
                break;
            }
        }
    }
    // With the movements after the period added, fromStart covers everything from the first day
    // on, plus the undated ones. Say 20 are held now, 5 came in during the period and 3 left after
    // it: the sum is 2, the opening stock 20 - 2 = 18 and the closing stock 18 + 5 = 23.
    AddMovedAfter(db, account, f, f.toDate, fromStart);
    // The opening stock in the row's figures.
    const auto rows = SortedStockRows(db, account, f, !fromStart.empty(), [&](StockRow& r) {
        if (const auto it = fromStart.find({r.id, r.depot}); it != fromStart.end()) {
            r.qty = AddFigure(r.qty, -(it->second.first));
            r.value = AddFigure(r.value, -(it->second.second));
        }
        // A pair that starts and ends the period at zero still shows when something moved in
        // between.
        return r.qty != 0 || r.value != 0 || period.count({r.id, r.depot}) > 0;
    });
    const Moved none;
    for (const StockRow& r : rows) {
        const Scaled oq = r.qty, ov = r.value;
        const auto pt = period.find({r.id, r.depot});
        const Moved& m = pt == period.end() ? none : pt->second;
        // The closing figures follow from the opening ones and the columns of the same row, so the
        // row adds up for the reader. Adjustments change the value and leave the quantity alone.
        const Scaled cq = oq + m.iq - m.xq, cv = ov + m.iv - m.xv + m.adj;
        {
            Row row(emit.next(), emit.blank);
            CommodityKeys(row, r);
            row.scaled("期初数量", oq);
            row.scaled("期初单价", PriceOf(ov, oq));
            row.scaled("期初金额", ov);
            row.scaled("入库数量", m.iq);
            row.scaled("入库单价", PriceOf(m.iv, m.iq));
            row.scaled("入库金额", m.iv);
            row.scaled("出库数量", m.xq);
            row.scaled("出库单价", PriceOf(m.xv, m.xq));
            row.scaled("出库金额", m.xv);
            row.scaled("成本调整", m.adj);
            row.scaled("结存数量", cq);
            row.scaled("结存单价", PriceOf(cv, cq));
            row.scaled("结存金额", cv);
            row.integer("FID", r.id);
        }
        if (!emit.done())
            return false;
    }
    return true;
}

// --- movements with running balance ------------------------------------------------------------

bool Movements(Db& db, std::int64_t account, const StockReportFilter& f, RowStream& emit) {
    using Pair = std::pair<std::int64_t, std::int64_t>;
    // Balances brought forward, by commodity and warehouse: the sums of all dated movements before
    // the first day.
    std::map<Pair, std::pair<Scaled, Scaled>> opening;
    {
        Query q;
        q.sql("SELECT m.commodity_id, m.depot_id, SUM(m.qty), SUM(m.cost)");
        MovesFrom(q, account, f.commodity);
        // An empty date would pass the "earlier than" test, so undated movements have to be shut
        // out by name.
        q.sql(" JOIN cmmdt c ON c.c_ID = m.commodity_id AND c.UserCode = m.account_id WHERE "
              "m.account_id = ? AND m.move_date <> '' AND m.move_date < ?")
            .val(account)
            .val(f.fromDate);
        MoveFilters(q, f, "m.commodity_id", "m.depot_id");
        CommodityFilters(q, f.categories, f.tag);
        q.sql(" GROUP BY m.commodity_id, m.depot_id");
        Stmt s(db, q.text());
        q.bindTo(s);
        while (s.step())
            opening[{s.integer(0), s.integer(1)}] = {s.integer(2), s.integer(3)};
    }
    Query q;
    q.sql("SELECT m.doc_id, m.depot_id, m.qty, m.cost, ").sql(kCommodityCols);
    MovesFrom(q, account, f.commodity);
    q.sql(kCommodityJoin).val(account).val(account);
    q.sql(" WHERE m.account_id = ? AND m.move_date >= ? AND m.move_date <= ?")
        .val(account)
        .val(f.fromDate)
        .val(f.toDate);
    MoveFilters(q, f, "m.commodity_id", "m.depot_id");
    CommodityFilters(q, f.categories, f.tag);
    // The running balance depends on this order: the rows of a commodity and warehouse must stand
    // together, and inside them go by date, document and line.
    q.sql(" ORDER BY c.c_Type, c.c_Code, m.commodity_id, m.depot_id, m.move_date, m.doc_id, "
          "m.line_id");
    Stmt s(db, q.text());
    q.bindTo(s);
    DocCache docs(db, account);
    Pair current{-1, -1};
    Scaled runQ = 0, runV = 0;
    // Only pairs with a movement in the period reach this loop, so one that has just an opening
    // balance writes nothing.
    while (s.step()) {
        const Pair key{s.integer(4), s.integer(1)};
        // A new pair drops the previous balance and starts from its own opening figures, or from
        // zero if it had no earlier movement.
        if (key != current) {
            current = key;
            const auto it = opening.find(key);
            runQ = it == opening.end() ? 0 : it->second.first;
            runV = it == opening.end() ? 0 : it->second.second;
            // The extra row carries the first day as its date and 0 as SR_ID, as no document
            // stands behind it. It is left out when there is nothing to bring forward.
            if (runQ != 0 || runV != 0) {
                // Where the running balance starts.
                {
                    Row row(emit.next(), emit.blank);
                    CommodityKeys(row, s, 4);
                    row.text("日期", f.fromDate);
                    row.text("单据类型", "期初结存");
                    row.scaled("结存数量", runQ);
                    row.scaled("结存单价", PriceOf(runV, runQ));
                    row.scaled("结存金额", runV);
                    row.integer("SR_ID", 0);
                }
                if (!emit.done())
                    return false;
            }
        }
        const DocFacts& d = docs.get(s.integer(0));
        const Scaled qty = s.integer(2), cost = s.integer(3);
        {
            Row row(emit.next(), emit.blank);
            CommodityKeys(row, s, 4);
            DocKeys(row, d, "日期");
            switch (MoveClass(d.recode, qty)) {
            case 2:
                // Quantity and cost are both turned, so the unit price keeps its sign.
                row.scaled("出库数量", -qty);
                row.scaled("出库单价", PriceOf(-cost, -qty));
                row.scaled("出库金额", -cost);
                break;
            case 3:
                // An adjustment shows only an amount, in the incoming column.
                row.scaled("入库金额", cost);
                break;
            default:
                row.scaled("入库数量", qty);
                row.scaled("入库单价", PriceOf(cost, qty));
                row.scaled("入库金额", cost);
            }
            // The balance takes the stored sign whichever column showed the figure. From an
            // opening 10, an issue of -4 gives 6 and a sales return of 1 then gives 7.
            runQ += qty;
            runV += cost;
            row.scaled("结存数量", runQ);
            row.scaled("结存单价", PriceOf(runV, runQ));
            row.scaled("结存金额", runV);
            row.integer("SR_ID", s.integer(0));
        }
        if (!emit.done())
            return false;
    }
    return true;
}

// --- batches and serial numbers ----------------------------------------------------------------

bool Matches(const std::string& code, const std::string& part) {
    // Finds the part anywhere in the code, with upper and lower case kept apart; an empty part
    // lets every code through.
    return part.empty() || code.find(part) != std::string::npos;
}

// Shelf-life keys of a batch row: 保质期, 有效期至, 剩余天数.
void ShelfKeys(Row& row, const std::string& prodDate, std::int64_t shelfDays,
               const std::string& today) {
    row.text("生产日期", prodDate);
    row.integer("保质期", shelfDays);
    // No shelf life, or a production date that is not valid, leaves the expiry text empty, and
    // then the key for the days left is not written. A batch of 2024-01-31 with 30 days runs until
    // 2024-03-01.
    const std::string until = shelfDays > 0 ? AddDays(prodDate, static_cast<int>(shelfDays)) : "";
    row.text("有效期至", until);
    if (!until.empty())
        row.integer("剩余天数", DaysBetween(today, until));
}

bool CodeMovements(Db& db, std::int64_t account, const StockReportFilter& f, bool serial,
                   RowStream& emit) {
    Query q;
    // Five columns precede the shared ones, hence the base offset 5 below and 5 + 9 for the shelf
    // life.
    q.sql("SELECT m.doc_id, m.qty, l.codes, l.prod_date, l.body, ").sql(kCommodityCols);
    MovesFrom(q, account, f.commodity);
    q.sql(" JOIN ledger_line l ON l.account_id = m.account_id AND l.line_id = m.line_id")
        .sql(kCommodityJoin)
        .val(account)
        .val(account);
    q.sql(" WHERE m.account_id = ? AND m.move_date >= ? AND m.move_date <= ?")
        .val(account)
        .val(f.fromDate)
        .val(f.toDate);
    // One flag on the commodity decides which of the two reports its movements belong to.
    q.sql(serial ? " AND c.c_isIMEI = 1" : " AND c.c_isShel = 1");
    MoveFilters(q, f, "m.commodity_id", "m.depot_id");
    CommodityFilters(q, f.categories, f.tag);
    q.sql(" ORDER BY m.move_date, m.doc_id, m.line_id");
    Stmt s(db, q.text());
    q.bindTo(s);
    DocCache docs(db, account);
    while (s.step()) {
        const DocFacts& d = docs.get(s.integer(0));
        const Scaled qty = s.integer(1);
        wire::ParseResult body = wire::ParseLenient(s.text(4));
        const std::string note =
            body.ok && body.value.is_object() ? Text(body.value, "SRE_Node") : std::string();
        // The keys both kinds of row share. It reads the statement's current row, so it has to be
        // called before the next step.
        auto base = [&](Row& row) {
            CommodityKeys(row, s, 5);
            DocKeys(row, d, "单据日期");
            row.text("备注", note);
            row.integer("FID", s.integer(0));
        };
        if (serial) {
            // One movement becomes a row for each code on its line, and repeated codes are not
            // merged. The code filter works on single codes, so a line may show only some of its
            // serials.
            for (const std::string& code : SplitCodeList(s.text(2))) {
                if (!Matches(code, f.code))
                    continue;
                {
                    Row row(emit.next(), emit.blank);
                    base(row);
                    // A serial stands for one piece, so a movement of -3 with three codes gives
                    // three rows of -1.
                    row.integer("数量", qty < 0 ? -1 : 1);
                    row.text("序列号", code);
                }
                if (!emit.done())
                    return false;
            }
        } else {
            const std::string code = TrimText(s.text(2));
            if (!Matches(code, f.code))
                continue;
            {
                Row row(emit.next(), emit.blank);
                base(row);
                // A batch line stays one row with the movement's full quantity.
                row.scaled("数量", qty);
                row.text("批次", code);
                ShelfKeys(row, s.text(3), s.integer(5 + 9), f.today);
            }
            if (!emit.done())
                return false;
        }
    }
    return true;
}

bool BatchesHeld(Db& db, std::int64_t account, const StockReportFilter& f, RowStream& emit) {
    Query q;
    // The batch stock is summed from the movements and their lines rather than read from
    // stock_serial, which is what lets it be drawn up for a past date.
    q.sql("SELECT SUM(m.qty), l.codes, l.prod_date, ").sql(kCommodityCols);
    MovesFrom(q, account, f.commodity);
    q.sql(" JOIN ledger_line l ON l.account_id = m.account_id AND l.line_id = m.line_id")
        .sql(kCommodityJoin)
        .val(account)
        .val(account);
    q.sql(" WHERE m.account_id = ? AND m.move_date <> '' AND m.move_date <= ? AND c.c_isShel = 1")
        .val(account)
        .val(f.toDate);
    MoveFilters(q, f, "m.commodity_id", "m.depot_id");
    CommodityFilters(q, f.categories, f.tag);
    q.sql(" GROUP BY m.commodity_id, m.depot_id, l.codes, l.prod_date, ").sql(kCommodityGroup);
    // A batch that came in with 10 and went out with 10 sums to zero and disappears, and so does
    // one whose sum is negative.
    q.sql(" HAVING SUM(m.qty) > 0 ORDER BY c.c_Type, c.c_Code, m.commodity_id, m.depot_id, "
          "l.prod_date, l.codes");
    Stmt s(db, q.text());
    q.bindTo(s);
    while (s.step()) {
        {
            Row row(emit.next(), emit.blank);
            CommodityKeys(row, s, 3);
            row.scaled("数量", s.integer(0));
            row.text("批次", TrimText(s.text(1)));
            ShelfKeys(row, s.text(2), s.integer(3 + 9), f.today);
            row.integer("FID", s.integer(3));
        }
        if (!emit.done())
            return false;
    }
    return true;
}

bool SerialsHeld(Db& db, std::int64_t account, const StockReportFilter& f, RowStream& emit) {
    Query q;
    // Serials come from the stock table, which knows only the present state, so the filter's dates
    // play no part here.
    q.sql("SELECT m.code, ").sql(kCommodityCols);
    // The table takes the alias m for the shared filters, but its warehouse column is depot and
    // not depot_id, so the common join text does not fit and the joins are written out.
    q.sql(" FROM stock_serial m JOIN cmmdt c ON c.c_ID = m.commodity_id AND c.UserCode = ?"
          " LEFT JOIN depot dp ON dp.d_ID = m.depot AND dp.UserCode = ?")
        .val(account)
        .val(account);
    q.sql(" WHERE m.account_id = ? AND m.kind = 'imei' AND m.qty > 0").val(account);
    MoveFilters(q, f, "m.commodity_id", "m.depot");
    CommodityFilters(q, f.categories, f.tag);
    q.sql(" ORDER BY c.c_Type, c.c_Code, m.commodity_id, m.depot, m.code");
    Stmt s(db, q.text());
    q.bindTo(s);
    while (s.step()) {
        {
            Row row(emit.next(), emit.blank);
            CommodityKeys(row, s, 1);
            // A held serial counts as one piece whatever quantity its row carries.
            row.integer("数量", 1);
            row.text("序列号", s.text(0));
            row.integer("FID", s.integer(1));
        }
        if (!emit.done())
            return false;
    }
    return true;
}

} // namespace

bool StockReportKindOf(const std::string& qryType, StockReportKind& kind) {
    // These names are what callers send, so they have to stay as they are; the map is built on the
    // first call and kept.
    static const std::map<std::string, StockReportKind> kinds = {
        {"DepotBalance", StockReportKind::Balance},
        {"ReceiveAndDispatch", StockReportKind::Movements},
        {"ReceiveAndDispatchSum", StockReportKind::Summary},
        {"ShelDetailed", StockReportKind::BatchMovements},
        {"ShelDetailedSum", StockReportKind::BatchHeld},
        {"IMEIDetailed", StockReportKind::SerialMovements},
        {"IMEIDetailedSum", StockReportKind::SerialHeld},
    };
    return KindByName(kinds, qryType, kind);
}

std::vector<std::string> QuotedListItems(const std::string& text) {
    std::vector<std::string> out;
    for (std::string piece : SplitCodeList(text)) {
        // The length test keeps a lone quotation mark from being taken as both the opening and the
        // closing one. A piece such as "A" loses its quotes and is trimmed again, and a piece of
        // quotes alone is dropped.
        if (piece.size() >= 2 && piece.front() == '"' && piece.back() == '"')
            piece = piece.substr(1, piece.size() - 2);
        piece = TrimText(piece);
        if (!piece.empty())
            out.push_back(piece);
    }
    return out;
}

std::string AddDays(const std::string& date, int days) {
    if (!ValidReportDate(date))
        return {};
    using namespace std::chrono;
    // Going through a day count carries over month and year ends: 2023-12-31 plus 1 gives
    // 2024-01-01.
    const year_month_day d{DayOf(date) + std::chrono::days(days)};
    char buf[16];
    // The zero padding matters, since dates are compared as text in SQL and in the query check.
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()),
                  static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
    return buf;
}

int DaysBetween(const std::string& from, const std::string& to) {
    // An invalid date gives 0, the same as two equal dates, so a caller that must tell them apart
    // has to check first.
    if (!ValidReportDate(from) || !ValidReportDate(to))
        return 0;
    return static_cast<int>((DayOf(to) - DayOf(from)).count());
}

// Fills the filter field by field, so after a false return it may be partly set and only the
// message is meant for use. Fields it does not touch, such as allowedDepots and hideCost, keep
// what the caller put there.
bool ParseStockReportQuery(const Json& args, StockReportKind kind, StockReportFilter& out,
                           std::string& message) {
    if (!args.is_object()) {
        message = "查询条件格式错误！";
        return false;
    }
    // The balance report names its commodity and warehouse arguments differently from the others.
    const bool balance = kind == StockReportKind::Balance;
    const std::int64_t commodity = ReportId(ledger::Member(args, balance ? "CmmID" : "CmmdtID"));
    out.commodity = commodity > 0 ? commodity : 0;
    // A negative id is remembered as unknown and gives an empty report later. Treating it as 0
    // would drop the filter and list every commodity.
    out.commodityUnknown = commodity < 0;
    out.categories = QuotedListItems(Text(args, "CmmType"));
    out.tag = TrimText(Text(args, "CmmTag"));
    const std::int64_t depot = ReportId(ledger::Member(args, balance ? "Deptcd" : "DepotID"));
    out.depot = depot > 0 ? depot : 0;
    out.depotUnknown = depot < 0;
    out.code = TrimText(Text(args, "IMEIPc"));
    // A date already set by the caller stays, so the report can be drawn up as of another day.
    if (out.today.empty())
        out.today = NowText().substr(0, 10);

    const bool period = kind == StockReportKind::Movements || kind == StockReportKind::Summary ||
                        kind == StockReportKind::BatchMovements ||
                        kind == StockReportKind::SerialMovements;
    std::string from = ReportDatePart(Text(args, "sDate"));
    std::string to = period ? ReportDatePart(Text(args, "eDate")) : std::string();
    // The list of held serials has no date, so whatever was sent is ignored and both dates stay
    // empty.
    if (kind == StockReportKind::SerialHeld)
        from.clear();
    if (from.empty() && kind != StockReportKind::SerialHeld)
        from = out.today;
    if (!from.empty() && !ValidReportDate(from)) {
        message = "查询条件格式错误：日期！";
        return false;
    }
    // A period without an end is the single day it starts on.
    if (to.empty())
        to = from;
    if (!to.empty() && !ValidReportDate(to)) {
        message = "查询条件格式错误：日期！";
        return false;
    }
    // Comparing text is enough here, because yyyy-mm-dd sorts in date order.
    if (period && to < from) {
        message = "开始日期不能大于结束日期！";
        return false;
    }
    // The balances are as of the one date given.
    out.fromDate = from;
    // Reports as of one date read toDate, so it has to receive the start date for them.
    out.toDate = period ? to : from;
    return true;
}

// The figures a caller without the cost right never gets.
const std::set<std::string, std::less<>>& CostKeys() {
    // The match is by exact key, so a new cost column in a report has to be added here too or it
    // will be shown to callers without the cost right.
    static const std::set<std::string, std::less<>> keys = {
        "SRE_CostAmount", "SRE_CostPrice", "单位成本", "成本",     "期初单价",
        "期初金额",       "入库单价",      "入库金额", "出库单价", "出库金额",
        "成本调整",       "结存单价",      "结存金额"};
    return keys;
}

// Works on a finished JSON value at any depth and changes it in place. The keys stay and their
// values become empty text, so the shape of the rows is kept.
void BlankCostFigures(Json& value) {
    if (value.is_array()) {
        for (Json& v : value)
            BlankCostFigures(v);
        return;
    }
    if (!value.is_object())
        return;
    for (auto it = value.begin(); it != value.end(); ++it) {
        if (CostKeys().count(it.key()))
            *it = "";
        else if (it->is_structured())
            BlankCostFigures(*it);
    }
}

namespace {

bool StockReportRows(Db& db, std::int64_t account, StockReportKind kind,
                     const StockReportFilter& filter, RowStream& emit) {
    // A filter that cannot match gives an empty report and counts as success; false is left for a
    // stream that stopped early.
    if (filter.commodityUnknown || filter.depotUnknown || MatchesNothing(filter.tag) ||
        MatchesNothing(filter.code))
        return true;
    // Has to be set before a report function runs, because each Row takes the pointer when it is
    // created.
    emit.blank = filter.hideCost ? &CostKeys() : nullptr;
    if (OutsideDepots(filter.allowedDepots, filter.depot))
        return true;
    switch (kind) {
    case StockReportKind::Balance:
        return Balance(db, account, filter, emit);
    case StockReportKind::Movements:
        return Movements(db, account, filter, emit);
    case StockReportKind::Summary:
        return Summary(db, account, filter, emit);
    case StockReportKind::BatchMovements:
        return CodeMovements(db, account, filter, false, emit);
    case StockReportKind::BatchHeld:
        return BatchesHeld(db, account, filter, emit);
    case StockReportKind::SerialMovements:
        return CodeMovements(db, account, filter, true, emit);
    case StockReportKind::SerialHeld:
        return SerialsHeld(db, account, filter, emit);
    }
    return true;
}

} // namespace

// Collects the rows into one JSON value, while WriteStockReport hands them to a callback as text.
// Both go through StockReportRows, so filters and hidden costs work the same in either.
Json StockReport(Db& db, std::int64_t account, StockReportKind kind,
                 const StockReportFilter& filter) {
    return RowsOf(
        [&](RowStream& rows) { return StockReportRows(db, account, kind, filter, rows); });
}

bool WriteStockReport(Db& db, std::int64_t account, StockReportKind kind,
                      const StockReportFilter& filter,
                      const std::function<bool(std::string_view)>& out) {
    return WriteArray(
        out, [&](RowStream& rows) { return StockReportRows(db, account, kind, filter, rows); });
}

} // namespace store::reports
