#include "store/SalesProfitReports.h"

#include "store/MasterLists.h"
#include "store/ReportRows.h"
#include "store/Schema.h"
#include "store/TextFilter.h"
#include "store/ledger/Decimal.h"
#include "store/ledger/Ledger.h"

#include <algorithm>
#include <array>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace store::reports {

namespace {

using ledger::kScale;
using ledger::Member;
using ledger::MulDiv;
using ledger::Scaled;
using ledger::ScaledOf;
using wire::Json;

constexpr const char* kSalesKinds = " AND d.recode IN (10005, 10006)";

Json HeadOf(const std::string& text) {
    Json j = Json::parse(text, nullptr, false);
    return j.is_object() ? j : wire::ParseLenient(text).value;
}

// Returns count against the sales.
int SignOf(std::int64_t reCode) {
    return reCode == 10006 ? -1 : 1;
}

// The sales documents of the period, the caller's warehouses and the document filters (on
// `d`; the partner row `p` when a category is asked for).
void SalesDocFilters(Query& q, std::int64_t account, const FinanceReportFilter& f) {
    q.sql(" WHERE d.account_id = ? AND d.family = 'stock'").val(account).sql(kSalesKinds);
    q.period("d.doc_date", f.fromDate, f.toDate);
    if (f.partner > 0)
        q.sql(" AND d.partner_id = ?").val(f.partner);
}

void DepotFilter(Query& q, const FinanceReportFilter& f, const std::string& column) {
    if (!f.allowedDepots.empty())
        q.in(column, f.allowedDepots);
}

// What the discount of each receipt gives each document it writes off, shared by the write-off
// amounts in whole cents.
std::unordered_map<std::int64_t, Scaled> PaymentDiscounts(Db& db, std::int64_t account) {
    std::unordered_map<std::int64_t, Scaled> out;
    Stmt q(db, "SELECT doc_id, head FROM ledger_doc WHERE account_id = ? AND family = 'finance' "
               "AND recode = 10012");
    q.bind(1, account);
    Stmt a(db, "SELECT item_id, amount FROM ledger_alloc WHERE account_id = ? AND doc_id = ? "
               "ORDER BY seq");
    while (q.step()) {
        const Scaled discount = ScaledOf(Member(HeadOf(q.text(1)), "F_Disj"));
        if (discount <= 0)
            continue;
        a.reset();
        a.bind(1, account).bind(2, q.integer(0));
        std::vector<std::int64_t> items;
        std::vector<Scaled> amounts;
        while (a.step()) {
            items.push_back(a.integer(0));
            amounts.push_back(a.integer(1));
        }
        const std::vector<Scaled> shares = ledger::SpreadCents(discount, amounts);
        for (std::size_t i = 0; i < items.size() && i < shares.size(); ++i)
            out[items[i]] += shares[i];
    }
    return out;
}

// The lines a rank reads of each document, and their movements, from indexes alone; the
// lines' own index replaces the one by document, which keeps its order of the lines.
const MigrationRegistrar kRankingIndexes({
    "ledger_sales_ranking",
    1,
    {
        "DROP INDEX ledger_line_doc",
        "CREATE INDEX ledger_line_doc ON ledger_line (account_id, doc_id, seq, commodity_id, "
        "depot_id, qty, amount, line_id)",
        "CREATE INDEX ledger_move_doc_cost ON ledger_move (account_id, doc_id, line_id, cost)",
    },
});

struct Ranked {
    std::int64_t id = 0;
    std::array<std::string, 6> texts;
    Scaled qty = 0, amount = 0, cost = 0, fee = 0;
    std::int64_t count = 0;
    bool shown = false; // kept by the commodity or customer filters
    Scaled gross() const { return amount - cost - fee; }
};

// The sales lines less returns summed by commodity or by customer in one pass over the
// documents' lines, with the fee shares of the documents that carry a fee.
class RankSums {
public:
    RankSums(Db& db, std::int64_t account, const FinanceReportFilter& f)
        : db_(db), account_(account), f_(f),
          head_(db, "SELECT head FROM ledger_doc WHERE account_id = ? AND doc_id = ?"),
          feeQuery_(FeeLinesQuery(account, f)), feeLines_(db, feeQuery_.text()) {}

    std::vector<Ranked> read() {
        if ((!f_.byCustomer && f_.commodity > 0) || !ranged())
            joined();
        for (Ranked& r : out_)
            if (const auto it = fees_.find(r.id); it != fees_.end())
                r.fee = it->second;
        return std::move(out_);
    }

private:
    struct Doc {
        std::int64_t reCode = 0, partner = 0;
    };

    // The lines through their documents, each line's movement looked up: for one commodity or
    // documents that lie among many others.
    void joined() {
        Query q;
        q.sql("SELECT d.doc_id, d.recode, d.partner_id, l.commodity_id, l.qty, l.amount, "
              "COALESCE(m.cost, 0) FROM ledger_doc d ");
        q.sql(!f_.byCustomer && f_.commodity > 0 ? "JOIN" : "CROSS JOIN");
        q.sql(" ledger_line l ON l.account_id = d.account_id AND l.doc_id = d.doc_id LEFT JOIN "
              "ledger_move m INDEXED BY ledger_move_doc_cost ON m.account_id = l.account_id AND "
              "m.doc_id = l.doc_id AND m.line_id = l.line_id");
        SalesDocFilters(q, account_, f_);
        DepotFilter(q, f_, "l.depot_id");
        if (!f_.byCustomer && f_.commodity > 0)
            q.sql(" AND l.commodity_id = ?").val(f_.commodity);
        Stmt s(db_, q.text());
        q.bindTo(s);
        std::int64_t last = 0;
        while (s.step()) {
            const Doc doc{s.integer(1), s.integer(2)};
            if (s.integer(0) != last) {
                last = s.integer(0);
                if (seen_.insert(last).second)
                    firstSeen(last, doc);
            }
            add(doc, s.integer(3), s.integer(4), s.integer(5), s.integer(6));
        }
    }

    // When the documents asked for make up much of those in their id range, the lines and the
    // movements of the range are read in one ordered pass each, without a lookup per line; false
    // (nothing read) otherwise.
    bool ranged() {
        Query q;
        q.sql("SELECT d.doc_id, d.recode, d.partner_id FROM ledger_doc d");
        SalesDocFilters(q, account_, f_);
        Stmt s(db_, q.text());
        q.bindTo(s);
        std::vector<std::pair<std::int64_t, Doc>> docs;
        while (s.step())
            docs.emplace_back(s.integer(0), Doc{s.integer(1), s.integer(2)});
        if (docs.empty())
            return true;
        std::sort(docs.begin(), docs.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        const std::int64_t low = docs.front().first, high = docs.back().first;
        Stmt all(db_, "SELECT COUNT(*) FROM ledger_doc WHERE account_id = ? AND doc_id BETWEEN ? "
                      "AND ?");
        all.bind(1, account_).bind(2, low).bind(3, high);
        if (!all.step() || static_cast<std::int64_t>(docs.size()) * 4 < all.integer(0))
            return false;
        Query lq;
        lq.sql("SELECT l.doc_id, l.commodity_id, l.qty, l.amount, l.line_id FROM ledger_line l "
               "INDEXED BY ledger_line_doc WHERE l.account_id = ? AND l.doc_id BETWEEN ? AND ?")
            .val(account_)
            .val(low)
            .val(high);
        DepotFilter(lq, f_, "l.depot_id");
        lq.sql(" ORDER BY l.doc_id, l.seq");
        Stmt lines(db_, lq.text());
        lq.bindTo(lines);
        Stmt moves(db_,
                   "SELECT doc_id, line_id, cost FROM ledger_move INDEXED BY ledger_move_doc_cost "
                   "WHERE account_id = ? AND doc_id BETWEEN ? AND ? ORDER BY doc_id, line_id");
        moves.bind(1, account_).bind(2, low).bind(3, high);
        bool moreMoves = moves.step();
        std::vector<std::pair<std::int64_t, Scaled>> costs; // of the current document's lines
        // Lines, movements and documents all go by document id: each document is met once.
        std::int64_t last = 0;
        std::size_t next = 0; // the first document not yet met
        const Doc* doc = nullptr;
        while (lines.step()) {
            const std::int64_t id = lines.integer(0);
            if (id != last) {
                last = id;
                while (next < docs.size() && docs[next].first < id)
                    ++next;
                doc = next < docs.size() && docs[next].first == id ? &docs[next].second : nullptr;
                if (!doc)
                    continue;
                costs.clear();
                while (moreMoves && moves.integer(0) < id)
                    moreMoves = moves.step();
                for (; moreMoves && moves.integer(0) == id; moreMoves = moves.step())
                    costs.emplace_back(moves.integer(1), moves.integer(2));
                firstSeen(id, *doc);
            }
            if (!doc)
                continue;
            Scaled cost = 0;
            for (const auto& [line, c] : costs)
                if (line == lines.integer(4))
                    cost = c;
            add(*doc, lines.integer(1), lines.integer(2), lines.integer(3), cost);
        }
        return true;
    }

    void add(const Doc& doc, std::int64_t commodity, Scaled qty, Scaled amount, Scaled cost) {
        const int sign = SignOf(doc.reCode);
        const std::int64_t key = f_.byCustomer ? doc.partner : commodity;
        if (!any_ || out_[at_].id != key)
            at_ = of(key);
        any_ = true;
        Ranked& r = out_[at_];
        r.qty = AddFigure(r.qty, sign * qty);
        r.amount = AddFigure(r.amount, sign * amount);
        r.cost = AddFigure(r.cost, -cost);
    }

    // The lines of one document that name a fee share (the document id bound last).
    static Query FeeLinesQuery(std::int64_t account, const FinanceReportFilter& f) {
        Query q;
        q.sql("SELECT l.commodity_id, l.body FROM ledger_line l WHERE l.account_id = ?")
            .val(account);
        DepotFilter(q, f, "l.depot_id");
        q.sql(" AND instr(l.body, '\"SRE_Fre\":') > 0 AND l.doc_id = ?");
        return q;
    }

    // The row of a key, added when it is new.
    std::size_t of(std::int64_t key) {
        const auto [it, added] = index_.try_emplace(key, out_.size());
        if (added) {
            out_.emplace_back();
            out_.back().id = key;
        }
        return it->second;
    }

    // A document counts once for its customer; its fee shares are read when its head carries
    // a fee.
    void firstSeen(std::int64_t doc, const Doc& d) {
        const int sign = SignOf(d.reCode);
        const std::int64_t partner = d.partner;
        if (f_.byCustomer && d.reCode == 10005)
            ++out_[of(partner)].count;
        head_.reset();
        head_.bind(1, account_).bind(2, doc);
        if (!head_.step() || ScaledOf(FlatMember(head_.text(0), "SR_Fre")) == 0)
            return;
        Stmt& l = feeLines_;
        l.reset();
        feeQuery_.bindTo(l);
        l.bind(feeParams(), doc);
        while (l.step()) {
            Scaled& fee = fees_[f_.byCustomer ? partner : l.integer(0)];
            fee = AddFigure(fee, sign * ScaledOf(FlatMember(l.text(1), "SRE_Fre")));
        }
    }
    int feeParams() const { return 2 + static_cast<int>(f_.allowedDepots.size()); }

    Db& db_;
    std::int64_t account_;
    const FinanceReportFilter& f_;
    Stmt head_;
    Query feeQuery_;
    Stmt feeLines_;
    std::vector<Ranked> out_;
    std::unordered_map<std::int64_t, std::size_t> index_;
    std::unordered_map<std::int64_t, Scaled> fees_;
    std::unordered_set<std::int64_t> seen_;
    std::size_t at_ = 0; // the row of the last line's key, while the key stays
    bool any_ = false;
};

// The rows by id, so that lookups go through the stored rows in their order.
std::vector<Ranked*> ById(std::vector<Ranked>& rows) {
    std::vector<Ranked*> out;
    out.reserve(rows.size());
    for (Ranked& r : rows)
        out.push_back(&r);
    std::sort(out.begin(), out.end(),
              [](const Ranked* a, const Ranked* b) { return a->id < b->id; });
    return out;
}

// The commodity columns of the ranked commodities; those the filters leave out, or that are no
// longer stored, are not shown. Many are read in one pass over the account's commodities, a
// few by their ids.
void CommodityTexts(Db& db, std::int64_t account, const FinanceReportFilter& f,
                    std::vector<Ranked>& rows) {
    Stmt count(db, "SELECT COUNT(*) FROM cmmdt WHERE UserCode = ?");
    count.bind(1, account);
    const bool scan =
        count.step() && count.integer(0) <= 4 * static_cast<std::int64_t>(rows.size());
    Query q;
    q.sql("SELECT c.c_ID, c.c_Type, c.c_Code, c.c_Name, c.c_spec, c.c_UnitsBase, c.c_Units FROM "
          "cmmdt c WHERE c.UserCode = ?")
        .val(account);
    CommodityFilters(q, f.categories, f.tag);
    auto take = [](Stmt& s, Ranked& r) {
        for (int i = 0; i < 6; ++i)
            r.texts[i] = s.text(1 + i);
        r.shown = true;
    };
    if (scan) {
        std::unordered_map<std::int64_t, Ranked*> byId;
        byId.reserve(rows.size());
        for (Ranked& r : rows)
            byId.emplace(r.id, &r);
        Stmt s(db, q.text());
        q.bindTo(s);
        while (s.step())
            if (const auto it = byId.find(s.integer(0)); it != byId.end())
                take(s, *it->second);
        return;
    }
    q.sql(" AND c.c_ID = ?");
    const int idParam = 2 + static_cast<int>(f.categories.size()) + (f.tag.empty() ? 0 : 1);
    Stmt s(db, q.text());
    for (Ranked* r : ById(rows)) {
        s.reset();
        q.bindTo(s);
        s.bind(idParam, r->id);
        if (s.step())
            take(s, *r);
    }
}

// The customer columns of each ranked partner (empty when it is no longer stored); those of
// another category or group than asked for are not shown.
void CustomerTexts(Db& db, std::int64_t account, const FinanceReportFilter& f,
                   std::vector<Ranked>& rows) {
    Stmt s(db, "SELECT CU_Group, CU_Type, CU_Name FROM t_customer WHERE CU_ID = ? AND "
               "UserCode = ?");
    for (Ranked* r : ById(rows)) {
        s.reset();
        s.bind(1, r->id).bind(2, account);
        if (s.step())
            for (int i = 0; i < 3; ++i)
                r->texts[i] = s.text(i);
        r->shown = (f.partnerCategory.empty() || r->texts[1] == f.partnerCategory) &&
                   (f.group.empty() || r->texts[0] == f.group);
    }
}

Scaled MarginOf(const Ranked& r) {
    return r.amount == 0 ? 0 : ledger::RoundCents(MulDiv(r.gross(), 100 * kScale, r.amount));
}

} // namespace

const BlankKeys& ProfitCostKeys() {
    static const BlankKeys keys = {"商品成本", "销售利润", "单位成本", "成本", "毛利", "毛利率"};
    return keys;
}

bool SellProfitRows(Db& db, std::int64_t account, const FinanceReportFilter& f, RowStream& rows) {
    if (f.nothing)
        return true;
    Query q;
    q.sql("SELECT d.doc_id, d.recode, d.code, d.doc_date, d.partner_id, d.staff_id, d.amount, "
          "d.head, COALESCE(i.settled, 0), COALESCE(p.CU_Name, '') FROM ledger_doc d LEFT JOIN "
          "ledger_open_item i ON i.account_id = d.account_id AND i.item_id = d.doc_id LEFT JOIN "
          "t_customer p ON p.CU_ID = d.partner_id AND p.UserCode = d.account_id");
    SalesDocFilters(q, account, f);
    if (f.staff > 0)
        q.sql(" AND d.staff_id = ?").val(f.staff);
    if (!f.partnerCategory.empty())
        q.sql(" AND COALESCE(p.CU_Type, '') = ?").val(f.partnerCategory);
    if (!f.code.empty())
        q.sql(" AND d.code LIKE ? ESCAPE '\\'").val(ContainsPattern(f.code));
    if (!f.allowedDepots.empty()) {
        // A document of another warehouse is not the caller's to see.
        q.sql(" AND NOT EXISTS (SELECT 1 FROM ledger_line x WHERE x.account_id = d.account_id AND "
              "x.doc_id = d.doc_id AND x.depot_id NOT IN (");
        for (std::size_t i = 0; i < f.allowedDepots.size(); ++i)
            q.sql(i ? ", ?" : "?").val(f.allowedDepots[i]);
        q.sql("))");
    }
    q.sql(" ORDER BY d.doc_date, d.doc_id");
    Stmt s(db, q.text());
    q.bindTo(s);
    Stmt cost(db, "SELECT COALESCE(SUM(cost), 0) FROM ledger_move WHERE account_id = ? AND "
                  "doc_id = ?");
    const auto discounts = PaymentDiscounts(db, account);
    PartnerNames staff(db, account);
    while (s.step()) {
        const std::int64_t id = s.integer(0);
        const int reCode = static_cast<int>(s.integer(1));
        const int sign = SignOf(reCode);
        const Json head = HeadOf(s.text(7));
        const Scaled goods = ScaledOf(Member(head, "SR_CmmDtAmount"));
        const Scaled disj = ScaledOf(Member(head, "SR_Disj"));
        const Scaled fee = ScaledOf(Member(head, "SR_Fre"));
        const Scaled amount = s.integer(6);
        const Scaled tax = 0; // the ledger's lines carry no tax
        cost.reset();
        cost.bind(1, account).bind(2, id);
        // Issues move stock value out (negative); a return brings it back.
        const Scaled goodsCost = cost.step() ? -cost.integer(0) : 0;
        const auto d = discounts.find(id);
        const Scaled payDiscount = sign * (d == discounts.end() ? 0 : d->second);
        const Scaled sales = sign * amount;
        {
            RowText r(rows.next(), rows.blank);
            r.text("单据日期", s.text(3));
            r.text("客户", s.text(9));
            r.text("经手人", staff.of(s.integer(5)));
            r.text("单据编号", s.text(2));
            r.text("单据类型", ledger::KindName(reCode));
            r.scaled("商品金额", sign * goods);
            r.scaled("折扣金额", sign * disj);
            r.scaled("销售费用", sign * fee);
            r.scaled("销售金额", sales);
            r.scaled("所含税额", tax);
            r.scaled("商品成本", goodsCost);
            r.scaled("付款折扣", payDiscount);
            r.scaled("销售利润", sales - sign * fee - tax - payDiscount - goodsCost);
            r.scaled("应收金额", sales);
            r.scaled("实收金额", sign * std::min(s.integer(8), amount));
            r.text("备注", ledger::TextOf(head, "SR_Node"));
            r.integer("FID", id);
        }
        if (!rows.done())
            return false;
    }
    return true;
}

bool SellRankingRows(Db& db, std::int64_t account, const FinanceReportFilter& f, RowStream& rows) {
    if (f.nothing)
        return true;
    // One state of the store for every read (and no lock taken per lookup), let go before the
    // rows are written.
    ReadSnapshot snapshot(db);
    std::vector<Ranked> sums = RankSums(db, account, f).read();
    if (f.byCustomer)
        CustomerTexts(db, account, f, sums);
    else
        CommodityTexts(db, account, f, sums);
    // The highest gross profit first, then the highest amount, then by id.
    struct Order {
        Scaled gross, amount;
        std::int64_t id;
        const Ranked* row;
    };
    std::vector<Order> order;
    order.reserve(sums.size());
    for (const Ranked& r : sums)
        if (r.shown)
            order.push_back({r.gross(), r.amount, r.id, &r});
    std::sort(order.begin(), order.end(), [](const Order& a, const Order& b) {
        if (a.gross != b.gross)
            return a.gross > b.gross;
        if (a.amount != b.amount)
            return a.amount > b.amount;
        return a.id < b.id;
    });
    std::map<std::string, std::string> groups;
    if (f.byCustomer) {
        Stmt g(db, "SELECT CG_ID, CG_Name FROM t_custgroup WHERE UserCode = ?");
        g.bind(1, account);
        while (g.step())
            groups[g.text(0)] = g.text(1);
    }
    snapshot.end();
    for (const Order& o : order) {
        const Ranked& r = *o.row;
        {
            RowText row(rows.next(), rows.blank);
            if (f.byCustomer) {
                const auto g = groups.find(r.texts[0]);
                row.text("圈子", g == groups.end() ? std::string() : g->second);
                row.text("客户类别", r.texts[1]);
                row.text("客户名称", r.texts[2]);
                row.integer("销售笔数", r.count);
            } else {
                row.text("商品类别", r.texts[0]);
                row.text("商品编号", r.texts[1]);
                row.text("商品名称", r.texts[2]);
                row.text("规格型号", r.texts[3]);
                row.scaled("数量", r.qty);
                row.text("单位", BaseUnitText(r.texts[4], r.texts[5]));
            }
            row.scaled("金额", r.amount);
            row.scaled("税额", 0);
            row.scaled("价税合计", r.amount);
            if (!f.byCustomer)
                row.scaled("单位成本", PriceOf(r.cost, r.qty));
            row.scaled("成本", r.cost);
            row.scaled("费用分摊", r.fee);
            row.scaled("毛利", r.gross());
            row.scaled("毛利率", MarginOf(r));
            row.integer(f.byCustomer ? "c_ID" : "SR_ID", r.id);
        }
        if (!rows.done())
            return false;
    }
    return true;
}

} // namespace store::reports
