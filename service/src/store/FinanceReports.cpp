#include "store/FinanceReports.h"

#include "store/MasterLists.h"
#include "store/ledger/Decimal.h"
#include "store/ledger/Ledger.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <map>
#include <tuple>
#include <vector>

namespace store::reports {

namespace {

using ledger::IntOf;
using ledger::Member;
using ledger::NumberOf;
using ledger::Scaled;
using wire::Json;

constexpr const char* kSubtotal = "小计";

bool ValidDate(const std::string& t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-')
        return false;
    for (size_t i = 0; i < 10; ++i)
        if (i != 4 && i != 7 && (t[i] < '0' || t[i] > '9'))
            return false;
    using namespace std::chrono;
    return year_month_day{year(std::stoi(t.substr(0, 4))),
                          month(static_cast<unsigned>(std::stoi(t.substr(5, 2)))),
                          day(static_cast<unsigned>(std::stoi(t.substr(8, 2))))}
        .ok();
}

// "" stays empty (open), a date with a time keeps its day, anything else is refused.
bool DateValue(const Json& args, const char* key, std::string& out) {
    std::string t = TrimText(ledger::TextOf(args, key));
    if (t.size() > 10 && t.find_first_not_of("0123456789-: ") == std::string::npos)
        t = t.substr(0, 10);
    out = t;
    return t.empty() || ValidDate(t);
}

// A whole id from a number or digits: 0 for empty or zero, -1 for anything else.
std::int64_t IdValue(const Json& v) {
    if (v.is_number_integer())
        return v.get<std::int64_t>() > 0 ? v.get<std::int64_t>() : 0;
    if (v.is_number())
        return -1;
    const std::string t = TrimText(v.is_string() ? v.get<std::string>() : std::string());
    if (t.empty())
        return 0;
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), id);
    return ec != std::errc() || end != t.data() + t.size() || id < 0 ? -1 : id;
}

std::string ValueOfAccount(const std::string& text) {
    const std::string t = TrimText(text);
    return t.substr(0, t.find(' '));
}

// The shown name of a "value name" account text; the value when it has no name.
std::string NameOfAccount(const std::string& text) {
    const std::string t = TrimText(text);
    const auto blank = t.find(' ');
    return blank == std::string::npos ? t : TrimText(t.substr(blank + 1));
}

std::string PartnerName(Db& db, std::int64_t account, std::int64_t id,
                        std::map<std::int64_t, std::string>& cache) {
    if (id <= 0)
        return {};
    auto it = cache.find(id);
    if (it != cache.end())
        return it->second;
    Stmt q(db, "SELECT CU_Name FROM t_customer WHERE UserCode = ? AND CU_ID = ?");
    q.bind(1, account).bind(2, id);
    return cache[id] = q.step() ? q.text(0) : std::string();
}

bool InPeriod(const std::string& date, const FinanceReportFilter& f) {
    return (f.fromDate.empty() || date >= f.fromDate) && (f.toDate.empty() || date <= f.toDate);
}

Json Money(Scaled v) {
    return v == 0 ? Json("") : NumberOf(v);
}

struct CashMove {
    std::string cashAccount, accountText, date, code, note;
    std::int64_t doc = 0, seq = 0, partner = 0, staff = 0;
    int reCode = 0;
    Scaled amount = 0; // money in positive
};

void ReadCashMoves(Db& db, std::int64_t account, const FinanceReportFilter& f,
                   std::vector<CashMove>& out) {
    // Payments at stock documents and order deposits.
    std::string sql = "SELECT c.cash_account, c.move_date, c.amount, d.doc_id, d.code, d.recode, "
                      "d.partner_id, d.head FROM ledger_cash c JOIN ledger_doc d ON "
                      "d.account_id = c.account_id AND d.doc_id = c.doc_id WHERE c.account_id = ?";
    if (!f.cashAccount.empty())
        sql += " AND c.cash_account = ?";
    if (!f.toDate.empty())
        sql += " AND c.move_date <= ?";
    Stmt q(db, sql);
    int i = 1;
    q.bind(i++, account);
    if (!f.cashAccount.empty())
        q.bind(i++, f.cashAccount);
    if (!f.toDate.empty())
        q.bind(i++, f.toDate);
    while (q.step()) {
        CashMove m;
        m.cashAccount = q.text(0);
        m.date = q.text(1);
        m.amount = q.integer(2);
        m.doc = q.integer(3);
        m.code = q.text(4);
        m.reCode = static_cast<int>(q.integer(5));
        m.partner = q.integer(6);
        const Json head = wire::ParseLenient(q.text(7)).value;
        const bool order = ledger::IsOrderKind(m.reCode);
        m.accountText = ledger::TextOf(head, order ? "o_account" : "SR_Account");
        m.staff = IntOf(Member(head, order ? "o_StaffID" : "SR_StaffID"));
        m.note = ledger::TextOf(head, order ? "o_Node" : "SR_Node");
        out.push_back(std::move(m));
    }
    // Settlement rows of receipts and payments.
    sql = "SELECT e.cash_account, e.move_date, e.amount, d.doc_id, d.code, d.recode, "
          "d.partner_id, d.head, e.body, e.seq FROM ledger_fin_entry e JOIN ledger_doc d ON "
          "d.account_id = e.account_id AND d.doc_id = e.doc_id WHERE e.account_id = ?";
    if (!f.cashAccount.empty())
        sql += " AND e.cash_account = ?";
    if (!f.toDate.empty())
        sql += " AND e.move_date <= ?";
    Stmt e(db, sql);
    i = 1;
    e.bind(i++, account);
    if (!f.cashAccount.empty())
        e.bind(i++, f.cashAccount);
    if (!f.toDate.empty())
        e.bind(i++, f.toDate);
    while (e.step()) {
        CashMove m;
        m.cashAccount = e.text(0);
        m.date = e.text(1);
        m.amount = e.integer(2);
        m.doc = e.integer(3);
        m.code = e.text(4);
        m.reCode = static_cast<int>(e.integer(5));
        m.partner = e.integer(6);
        const Json head = wire::ParseLenient(e.text(7)).value;
        const Json body = wire::ParseLenient(e.text(8)).value;
        m.accountText = ledger::TextOf(body, "FE_Account");
        m.staff = IntOf(Member(head, "F_StaffID"));
        const std::string rowNote = ledger::TextOf(body, "FE_Node");
        m.note = rowNote.empty() ? ledger::TextOf(head, "F_Node") : rowNote;
        m.seq = e.integer(9);
        out.push_back(std::move(m));
    }
}

} // namespace

bool ParseFinanceReportQuery(const Json& args, FinanceReportFilter& out, std::string& message) {
    if (!args.is_object()) {
        message = "查询条件格式错误！";
        return false;
    }
    const std::int64_t partner = IdValue(Member(args, "CustID"));
    if (partner < 0) {
        message = "查询条件格式错误：往来单位！";
        return false;
    }
    out.partner = partner;
    if (!DateValue(args, "sDate", out.fromDate) || !DateValue(args, "eDate", out.toDate)) {
        message = "查询条件格式错误：日期！";
        return false;
    }
    if (!out.fromDate.empty() && !out.toDate.empty() && out.toDate < out.fromDate) {
        message = "开始日期不能大于结束日期！";
        return false;
    }
    out.cashAccount = ValueOfAccount(ledger::TextOf(args, "Account"));
    const std::int64_t staff = IdValue(Member(args, "UserID"));
    out.staff = staff > 0 ? staff : 0;
    out.staffUnknown = staff < 0;
    const std::string type = TrimText(ledger::TextOf(args, "tblType"));
    out.payables = type != "2";
    const std::string category = TrimText(ledger::TextOf(args, "SuppType"));
    out.partnerCategory = category == "全部圈子" ? std::string() : category;
    out.lines = type == "1";
    return true;
}

Json CashBankReport(Db& db, std::int64_t account, const FinanceReportFilter& f) {
    Json rows = Json::array();
    if (f.staffUnknown)
        return rows;
    std::vector<CashMove> moves;
    ReadCashMoves(db, account, f, moves);
    std::sort(moves.begin(), moves.end(), [](const CashMove& a, const CashMove& b) {
        return std::tie(a.cashAccount, a.date, a.doc, a.seq) <
               std::tie(b.cashAccount, b.date, b.doc, b.seq);
    });
    std::map<std::int64_t, std::string> partners, staff;
    const bool narrowed = f.partner > 0 || f.staff > 0;
    for (size_t i = 0; i < moves.size();) {
        // One account: its balance runs over every movement, shown or not, so that a row's
        // balance is the account's own.
        const std::string value = moves[i].cashAccount;
        std::string name;
        Scaled balance = 0;
        bool shown = false;
        for (; i < moves.size() && moves[i].cashAccount == value; ++i) {
            const CashMove& m = moves[i];
            if (name.empty())
                name = NameOfAccount(m.accountText);
            balance += m.amount;
            if (!InPeriod(m.date, f) || (f.partner > 0 && m.partner != f.partner) ||
                (f.staff > 0 && m.staff != f.staff))
                continue;
            shown = true;
            Json r = Json::object();
            r["账户名称"] = name.empty() ? value : name;
            r["日期"] = m.date;
            r["单据编号"] = m.code;
            r["票据类型"] = ledger::KindName(m.reCode);
            r["往来单位"] = PartnerName(db, account, m.partner, partners);
            r["收入"] = Money(m.amount > 0 ? m.amount : 0);
            r["支出"] = Money(m.amount < 0 ? -m.amount : 0);
            r["余额"] = NumberOf(balance);
            r["经手人"] = PartnerName(db, account, m.staff, staff);
            r["备注"] = m.note;
            r["FID"] = m.doc;
            rows.push_back(std::move(r));
        }
        // An account without movements in the period still closes with its balance, unless
        // the rows are narrowed to a partner or a staff member.
        if (!shown && (narrowed || balance == 0))
            continue;
        Json s = Json::object();
        s["账户名称"] = name.empty() ? value : name;
        s["票据类型"] = kSubtotal;
        s["余额"] = NumberOf(balance);
        rows.push_back(std::move(s));
    }
    return rows;
}

namespace {

struct PartnerEvent {
    std::string date, code, title, note;
    std::int64_t doc = 0;
    Scaled payable = 0, advance = 0; // the balance moves by payable - advance
    bool opening = false;
};

const char* BalanceKindText(bool payables) {
    return payables ? "payable" : "receivable";
}

// What each stored item and each receipt or payment of the kind did to the partners' balances.
std::map<std::int64_t, std::vector<PartnerEvent>> PartnerEvents(Db& db, std::int64_t account,
                                                                const FinanceReportFilter& f) {
    std::map<std::int64_t, std::vector<PartnerEvent>> out;
    std::string sql =
        "SELECT i.partner_id, i.item_id, i.direction, i.doc_date, i.amount, d.family, d.recode, "
        "d.code, d.paym, d.deposit, d.order_id, d.head FROM ledger_open_item i LEFT JOIN "
        "ledger_doc d ON d.account_id = i.account_id AND d.doc_id = i.item_id WHERE "
        "i.account_id = ? AND i.kind = ?";
    if (f.partner > 0)
        sql += " AND i.partner_id = ?";
    if (!f.toDate.empty())
        sql += " AND i.doc_date <= ?";
    Stmt q(db, sql);
    int b = 1;
    q.bind(b++, account);
    q.bind(b++, std::string(BalanceKindText(f.payables)));
    if (f.partner > 0)
        q.bind(b++, f.partner);
    if (!f.toDate.empty())
        q.bind(b++, f.toDate);
    while (q.step()) {
        PartnerEvent e;
        e.doc = q.integer(1);
        e.date = q.text(3);
        const int direction = static_cast<int>(q.integer(2));
        const Scaled amount = q.integer(4);
        const std::string family = q.isNull(5) ? std::string() : q.text(5);
        if (family == "finance")
            continue; // the advance of a receipt or payment: its own row below
        if (family.empty()) {
            e.opening = true;
            e.payable = direction * amount;
        } else if (family == "order") {
            e.advance = amount;
        } else {
            const Scaled paidAtDoc = std::min(amount, q.integer(8) + q.integer(9));
            e.payable = direction * (amount - paidAtDoc);
            // A deposit the document takes from its order uses up that advance.
            if (q.integer(10) > 0 && direction > 0)
                e.advance = -std::min(q.integer(9), amount);
        }
        if (!family.empty()) {
            e.code = q.text(7);
            e.title = ledger::KindName(static_cast<int>(q.integer(6)));
            const Json head = wire::ParseLenient(q.text(11)).value;
            e.note = ledger::TextOf(head, family == "order" ? "o_Node" : "SR_Node");
        }
        out[q.integer(0)].push_back(std::move(e));
    }

    sql = "SELECT d.partner_id, d.doc_id, d.doc_date, d.code, d.recode, d.deposit, d.head, "
          "(SELECT COALESCE(SUM(a.amount), 0) FROM ledger_alloc a WHERE a.account_id = "
          "d.account_id AND a.doc_id = d.doc_id) FROM ledger_doc d WHERE d.account_id = ? AND "
          "d.family = 'finance' AND d.recode = ?";
    if (f.partner > 0)
        sql += " AND d.partner_id = ?";
    if (!f.toDate.empty())
        sql += " AND d.doc_date <= ?";
    Stmt fin(db, sql);
    b = 1;
    fin.bind(b++, account);
    fin.bind(b++, std::int64_t(f.payables ? 10011 : 10012));
    if (f.partner > 0)
        fin.bind(b++, f.partner);
    if (!f.toDate.empty())
        fin.bind(b++, f.toDate);
    while (fin.step()) {
        PartnerEvent e;
        e.doc = fin.integer(1);
        e.date = fin.text(2);
        e.code = fin.text(3);
        e.title = ledger::KindName(static_cast<int>(fin.integer(4)));
        e.advance = fin.integer(5);
        e.payable = -fin.integer(7);
        e.note = ledger::TextOf(wire::ParseLenient(fin.text(6)).value, "F_Node");
        if (e.payable != 0 || e.advance != 0)
            out[fin.integer(0)].push_back(std::move(e));
    }
    return out;
}

} // namespace

Json PartnerBalanceReport(Db& db, std::int64_t account, const FinanceReportFilter& f) {
    Json rows = Json::array();
    auto events = PartnerEvents(db, account, f);
    struct Named {
        std::string name, type;
    };
    std::map<std::int64_t, Named> names;
    for (const auto& [partner, list] : events) {
        Stmt q(db, "SELECT CU_Name, COALESCE(CU_Type, '') FROM t_customer WHERE UserCode = ? "
                   "AND CU_ID = ?");
        q.bind(1, account).bind(2, partner);
        names[partner] = q.step() ? Named{q.text(0), TrimText(q.text(1))} : Named{};
    }
    std::vector<std::int64_t> order;
    for (const auto& [partner, list] : events)
        if (f.partnerCategory.empty() || names[partner].type == f.partnerCategory)
            order.push_back(partner);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int64_t a, std::int64_t b) { return names[a].name < names[b].name; });
    for (std::int64_t partner : order) {
        auto& list = events[partner];
        std::sort(list.begin(), list.end(), [](const PartnerEvent& a, const PartnerEvent& b) {
            if (a.opening != b.opening)
                return a.opening;
            return std::tie(a.date, a.doc) < std::tie(b.date, b.doc);
        });
        const std::string& name = names[partner].name;
        Scaled opening = 0;
        for (const PartnerEvent& e : list)
            if (e.opening || (!f.fromDate.empty() && e.date < f.fromDate))
                opening += e.payable - e.advance;
        Scaled balance = opening;
        bool any = opening != 0;
        if (opening != 0) {
            Json r = Json::object();
            r["往来单位"] = name;
            r["单据日期"] = f.fromDate;
            r["票据类型"] = "期初余额";
            r["应付款余额"] = NumberOf(opening);
            rows.push_back(std::move(r));
        }
        for (const PartnerEvent& e : list) {
            if (e.opening || (!f.fromDate.empty() && e.date < f.fromDate))
                continue;
            any = true;
            balance += e.payable - e.advance;
            Json r = Json::object();
            r["往来单位"] = name;
            r["单据编号"] = e.code;
            r["单据日期"] = e.date;
            r["票据类型"] = e.title;
            r["增加应付款"] = Money(e.payable);
            r["增加预付款"] = Money(e.advance);
            r["应付款余额"] = NumberOf(balance);
            r["备注"] = e.note;
            r["FID"] = e.doc;
            rows.push_back(std::move(r));
        }
        if (!any)
            continue;
        Json s = Json::object();
        s["往来单位"] = name;
        s["单据编号"] = kSubtotal;
        s["应付款余额"] = NumberOf(balance);
        rows.push_back(std::move(s));
    }
    return rows;
}

Json StatementReport(Db& db, std::int64_t account, const FinanceReportFilter& f) {
    Json rows = Json::array();
    std::string sql = "SELECT d.doc_id, d.recode, d.code, d.doc_date, d.amount, d.head, "
                      "COALESCE(i.settled, 0) FROM ledger_doc d LEFT JOIN ledger_open_item i ON "
                      "i.account_id = d.account_id AND i.item_id = d.doc_id WHERE d.account_id = "
                      "? AND d.family = 'stock' AND d.partner_id = ?";
    if (!f.fromDate.empty())
        sql += " AND d.doc_date >= ?";
    if (!f.toDate.empty())
        sql += " AND d.doc_date <= ?";
    sql += " ORDER BY d.doc_date, d.doc_id";
    Stmt q(db, sql);
    int b = 1;
    q.bind(b++, account);
    q.bind(b++, f.partner);
    if (!f.fromDate.empty())
        q.bind(b++, f.fromDate);
    if (!f.toDate.empty())
        q.bind(b++, f.toDate);
    Stmt lines(db, "SELECT l.qty, l.amount, COALESCE(c.c_Name, ''), COALESCE(c.c_spec, ''), "
                   "COALESCE(c.c_UnitsBase, ''), COALESCE(c.c_Units, '') FROM ledger_line l "
                   "LEFT JOIN cmmdt c ON c.c_ID = l.commodity_id AND c.UserCode = ? WHERE "
                   "l.account_id = ? AND l.doc_id = ? ORDER BY l.seq");
    while (q.step()) {
        const std::int64_t id = q.integer(0);
        const int reCode = static_cast<int>(q.integer(1));
        // Returns take back: their figures count against the partner's documents.
        const int sign = reCode == 10003 || reCode == 10006 ? -1 : 1;
        const Json head = wire::ParseLenient(q.text(5)).value;
        const Scaled amount = q.integer(4);
        const Scaled disj = ledger::ScaledOf(Member(head, "SR_Disj"));
        const Scaled fee = ledger::ScaledOf(Member(head, "SR_Fre"));
        const Scaled settled = std::min(q.integer(6), amount);
        Json r = Json::object();
        r["单据日期"] = q.text(3);
        r["单据编号"] = q.text(2);
        r["单据类型"] = ledger::KindName(reCode);
        r["单据金额"] = NumberOf(sign * (amount + disj - fee));
        r["折扣金额"] = Money(sign * disj);
        r["费用"] = Money(sign * fee);
        r["发生金额"] = NumberOf(sign * amount);
        r["收付"] = reCode == 10005 || reCode == 10003 ? "收" : "付";
        r["已结金额"] = Money(sign * settled);
        r["余额"] = NumberOf(sign * (amount - settled));
        r["备注"] = ledger::TextOf(head, "SR_Node");
        r["SR_ID"] = id;
        r["re_code"] = reCode;
        rows.push_back(std::move(r));
        if (!f.lines)
            continue;
        lines.reset();
        lines.bind(1, account).bind(2, account).bind(3, id);
        while (lines.step()) {
            const Scaled qty = lines.integer(0), lineAmount = lines.integer(1);
            const std::string base = lines.text(4), units = lines.text(5);
            Json l = Json::object();
            l["商品名称"] = lines.text(2);
            l["规格型号"] = lines.text(3);
            l["数量"] = NumberOf(qty);
            l["单位"] = !base.empty() ? base : TrimText(units.substr(0, units.find('(')));
            l["单价"] =
                qty == 0 ? Json("") : NumberOf(ledger::MulDiv(lineAmount, ledger::kScale, qty));
            l["金额"] = NumberOf(lineAmount);
            l["SR_ID"] = id;
            l["re_code"] = reCode;
            rows.push_back(std::move(l));
        }
    }
    return rows;
}

} // namespace store::reports
