#include "store/SalesProfitReports.h"

#include "store/MasterLists.h"
#include "store/ReportRows.h"
#include "store/TextFilter.h"
#include "store/ledger/Decimal.h"
#include "store/ledger/Ledger.h"

#include <algorithm>
#include <unordered_map>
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
    if (!f.fromDate.empty())
        q.sql(" AND d.doc_date >= ?").val(f.fromDate);
    if (!f.toDate.empty())
        q.sql(" AND d.doc_date <= ?").val(f.toDate);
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

// The line fee shares of the sales documents that carry a fee, summed by `keyOf` (signed).
// Only lines that name a fee share are read with their documents' index rows; the head of a
// document is read once to see whether it carries a fee at all.
template <typename KeyOf>
std::unordered_map<std::int64_t, Scaled> FeeShares(Db& db, std::int64_t account,
                                                   const FinanceReportFilter& f, KeyOf keyOf) {
    std::unordered_map<std::int64_t, Scaled> out;
    Query q;
    q.sql("SELECT d.doc_id, d.recode, d.partner_id, l.commodity_id, l.body FROM ledger_doc d "
          "CROSS JOIN ledger_line l ON l.account_id = d.account_id AND l.doc_id = d.doc_id");
    SalesDocFilters(q, account, f);
    DepotFilter(q, f, "l.depot_id");
    q.sql(" AND instr(l.body, '\"SRE_Fre\":') > 0");
    Stmt s(db, q.text());
    q.bindTo(s);
    Stmt head(db, "SELECT head FROM ledger_doc WHERE account_id = ? AND doc_id = ?");
    std::int64_t doc = 0;
    bool withFee = false;
    while (s.step()) {
        if (s.integer(0) != doc) {
            doc = s.integer(0);
            head.reset();
            head.bind(1, account).bind(2, doc);
            withFee = head.step() && ScaledOf(FlatMember(head.text(0), "SR_Fre")) != 0;
        }
        if (withFee)
            out[keyOf(s.integer(3), s.integer(2))] +=
                SignOf(s.integer(1)) * ScaledOf(FlatMember(s.text(4), "SRE_Fre"));
    }
    return out;
}

struct Ranked {
    std::int64_t id = 0;
    std::vector<std::string> texts;
    Scaled qty = 0, amount = 0, cost = 0, fee = 0;
    std::int64_t count = 0;
    Scaled gross() const { return amount - cost - fee; }
};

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
    const std::string signedQty = "SUM(CASE WHEN d.recode = 10006 THEN -l.qty ELSE l.qty END)";
    const std::string signedAmount =
        "SUM(CASE WHEN d.recode = 10006 THEN -l.amount ELSE l.amount END)";
    // The lines are read document by document, where they lie together, unless one commodity
    // is asked for: its lines come from their own index.
    const std::string lineJoin =
        std::string(" FROM ledger_doc d ") +
        (!f.byCustomer && f.commodity > 0 ? "JOIN" : "CROSS JOIN") +
        " ledger_line l ON l.account_id = d.account_id AND l.doc_id = d.doc_id LEFT JOIN "
        "ledger_move m ON m.account_id = l.account_id AND m.line_id = "
        "l.line_id";
    std::vector<Ranked> out;
    Query q;
    if (!f.byCustomer) {
        // Summed per commodity first, then joined to the commodity rows once each.
        q.sql("SELECT y.id, y.q, y.a, y.c, 0, c.c_Type, c.c_Code, c.c_Name, c.c_spec, "
              "c.c_UnitsBase, c.c_Units FROM (SELECT l.commodity_id AS id, " +
              signedQty + " AS q, " + signedAmount + " AS a, -SUM(COALESCE(m.cost, 0)) AS c" +
              lineJoin);
        SalesDocFilters(q, account, f);
        DepotFilter(q, f, "l.depot_id");
        if (f.commodity > 0)
            q.sql(" AND l.commodity_id = ?").val(f.commodity);
        q.sql(" GROUP BY l.commodity_id) y JOIN cmmdt c ON c.c_ID = y.id AND c.UserCode = ? "
              "WHERE 1 = 1")
            .val(account);
        if (!f.categories.empty())
            q.in("c.c_Type", f.categories);
        if (!f.tag.empty())
            q.sql(" AND (',' || c.c_Tag || ',') LIKE ? ESCAPE '\\'")
                .val(ContainsPattern(f.tag, ",", ","));
    } else {
        q.sql("SELECT y.id, 0, y.a, y.c, y.n, COALESCE(p.CU_Group, ''), COALESCE(p.CU_Type, ''), "
              "COALESCE(p.CU_Name, '') FROM (SELECT d.partner_id AS id, " +
              signedAmount +
              " AS a, -SUM(COALESCE(m.cost, 0)) AS c, COUNT(DISTINCT CASE WHEN d.recode = 10005 "
              "THEN d.doc_id END) AS n" +
              lineJoin);
        SalesDocFilters(q, account, f);
        DepotFilter(q, f, "l.depot_id");
        q.sql(" GROUP BY d.partner_id) y LEFT JOIN t_customer p ON p.CU_ID = y.id AND "
              "p.UserCode = ? WHERE 1 = 1")
            .val(account);
        if (!f.partnerCategory.empty())
            q.sql(" AND COALESCE(p.CU_Type, '') = ?").val(f.partnerCategory);
        if (!f.group.empty())
            q.sql(" AND COALESCE(p.CU_Group, '') = ?").val(f.group);
    }
    Stmt s(db, q.text());
    q.bindTo(s);
    const int texts = f.byCustomer ? 3 : 6;
    while (s.step()) {
        Ranked r;
        r.id = s.integer(0);
        r.qty = s.integer(1);
        r.amount = s.integer(2);
        r.cost = s.integer(3);
        r.count = s.integer(4);
        for (int i = 0; i < texts; ++i)
            r.texts.push_back(s.text(5 + i));
        out.push_back(std::move(r));
    }
    const auto fees =
        f.byCustomer
            ? FeeShares(db, account, f, [](std::int64_t, std::int64_t partner) { return partner; })
            : FeeShares(db, account, f,
                        [](std::int64_t commodity, std::int64_t) { return commodity; });
    for (Ranked& r : out)
        if (const auto it = fees.find(r.id); it != fees.end())
            r.fee = it->second;
    std::sort(out.begin(), out.end(), [](const Ranked& a, const Ranked& b) {
        if (a.gross() != b.gross())
            return a.gross() > b.gross();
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
    for (const Ranked& r : out) {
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
                row.scaled("单位成本", r.qty == 0 ? 0 : MulDiv(r.cost, kScale, r.qty));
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
