// The history lists of the finance documents: receipts and payments, other receipts and
// payments, account transfers. Filters come parsed; the rows are built from the stored heads and
// entries, list pieces joined comma-safely.
#include "Ledger.h"
#include "LedgerInternal.h"
#include "ListPages.h"

#include "store/MasterLists.h"

#include <algorithm>
#include <map>

namespace store::ledger {

namespace {

// A piece of a comma-joined list: a comma inside it would split it in two.
std::string Piece(std::string t) {
    for (std::size_t at = t.find(','); at != std::string::npos; at = t.find(',', at))
        t.replace(at, 1, "，");
    return t;
}

void Append(std::string& list, const std::string& piece) {
    list += (list.empty() ? "" : ",") + Piece(piece);
}

std::string OtherKindName(int reCode) {
    switch (reCode) {
    case 10030:
        return "其它收款单";
    case 10031:
        return "其它付款单";
    case 10032:
        return "资金转账单";
    default:
        return KindName(reCode);
    }
}

} // namespace

bool ParseFinanceListQuery(const Json& args, FinanceListKind kind, FinanceListQuery& out,
                           std::string& message) {
    if (!args.is_object()) {
        message = "查询条件格式错误！";
        return false;
    }
    out.kind = kind;
    std::string types = TextOf(args, "tblType");
    types.erase(std::remove(types.begin(), types.end(), ' '), types.end());
    switch (kind) {
    case FinanceListKind::Settlement:
        if (types != "10011,10012") {
            message = "查询条件格式错误：单据类型！";
            return false;
        }
        out.kinds = {10011, 10012};
        break;
    case FinanceListKind::Other:
        if (types != "10030,10031") {
            message = "查询条件格式错误：单据类型！";
            return false;
        }
        out.kinds = {10030, 10031};
        break;
    case FinanceListKind::Transfer:
        out.kinds = {10032};
        break;
    }
    out.partnerId = IntOf(Member(args, "CustID"));
    out.fromDate = DateOf(TextOf(args, "sDate"));
    out.toDate = DateOf(TextOf(args, "eDate"));
    // "1" or "1 现金": the account's value decides.
    out.accountValue = SettlementValue(Trim(TextOf(args, "Account")));
    const std::string staff = Trim(TextOf(args, "UserID"));
    if (!staff.empty() &&
        (staff.size() > 18 ||
         !std::all_of(staff.begin(), staff.end(), [](char c) { return c >= '0' && c <= '9'; }))) {
        message = "查询条件格式错误：经手人！";
        return false;
    }
    out.staffId = staff.empty() ? -1 : std::stoll(staff);
    out.code = Trim(TextOf(args, "Code"));
    if (Utf8Length(out.code) > 30 || Utf8Length(out.accountValue) > 64) {
        message = "查询条件格式错误！";
        return false;
    }
    return true;
}

bool WriteFinanceDocumentList(Db& db, const Caller& who, const FinanceListQuery& query,
                              RowStream& rows) {
    static const PageOrder kOrder{"doc_date", "doc_id"};
    static const std::vector<std::string_view> kHeadKeys = {"F_StaffID", "F_WriteOff", "F_Disj",
                                                            "F_Smm", "F_Node"};
    static const std::vector<std::string_view> kEntryKeys = {
        "FE_ReCode", "FE_Account", "FE_Amount", "FE_AccountD", "FE_DCode", "FE_Node", "ZR"};
    PartnerNameMap name(db, who.account);
    struct Doc {
        std::int64_t id = 0;
        std::string date;
        int reCode = 0;
        std::string code;
        std::int64_t partner = 0, user = 0;
        int audited = 0;
        std::int64_t amount = 0, deposit = 0;
        Json head;
        std::int64_t staff = 0;
        std::string partnerName{}, staffName{};
        bool accountSeen = false;
        std::string accounts{}, amounts{}, methods{}, refs{}, notes{}, to{};
    };
    PageWalk<Doc> walk;
    walk.query = [&](const std::optional<PageKey>& after) {
        reports::Query q;
        q.sql("SELECT doc_id, doc_date, recode, code, partner_id, user_id, auditing, amount, "
              "deposit, head FROM ledger_doc WHERE account_id = ? AND family = 'finance'")
            .val(who.account)
            .in("recode", query.kinds);
        AddSeek(q, kOrder, after);
        if (!query.fromDate.empty())
            q.sql(" AND doc_date >= ?").val(query.fromDate);
        if (!query.toDate.empty())
            q.sql(" AND doc_date <= ?").val(query.toDate);
        if (query.partnerId > 0)
            q.sql(" AND partner_id = ?").val(query.partnerId);
        AddPage(q, kOrder);
        return q;
    };
    walk.read = [&](const Stmt& s, Doc& d) {
        if (!CanSee(who, s.integer(5)) || !HoldsText(s.view(3), query.code))
            return false;
        Json head = MembersOfText(s.view(9), kHeadKeys);
        const std::int64_t staff = IntOf(Member(head, "F_StaffID"));
        if (query.staffId >= 0 && staff != query.staffId)
            return false;
        const int kind = static_cast<int>(s.integer(2)), audited = static_cast<int>(s.integer(6));
        d = {s.integer(0), s.text(1),    kind,         s.text(3),       s.integer(4), s.integer(5),
             audited,      s.integer(7), s.integer(8), std::move(head), staff};
        d.partnerName = name(d.partner);
        d.staffName = name(staff);
        d.accountSeen = query.accountValue.empty();
        return true;
    };
    // The entries of the page's documents in one statement.
    walk.complete = [&](Page<Doc>& page) {
        const char* sql = "SELECT doc_id, cash_account, body FROM ledger_fin_entry WHERE "
                          "account_id = ?";
        EachRowOfPage(db, sql, who.account, page.ids, [&](const Stmt& e) {
            Doc& d = page.of(e.integer(0));
            if (e.view(1) == query.accountValue)
                d.accountSeen = true;
            const Json body = MembersOfText(e.view(2), kEntryKeys);
            if (query.kind == FinanceListKind::Transfer && TextOf(body, "FE_ReCode") != "10032")
                return;
            Append(d.accounts, TextOf(body, "FE_Account"));
            Append(d.amounts, wire::ValueText(Member(body, "FE_Amount")));
            Append(d.methods, TextOf(body, "FE_AccountD"));
            Append(d.refs, TextOf(body, "FE_DCode"));
            Append(d.notes, TextOf(body, "FE_Node"));
            Append(d.to, TextOf(body, "ZR"));
        });
    };
    walk.write = [&](const Doc& d) {
        if (!d.accountSeen)
            return;
        RowText row(rows.next());
        row.text("单据日期", d.date).text("单据编号", d.code);
        if (query.kind != FinanceListKind::Transfer)
            row.text("单据类型", OtherKindName(d.reCode)).integer("F_Auditing", d.audited);
        switch (query.kind) {
        case FinanceListKind::Settlement: {
            const Json& writeOff = Member(d.head, "F_WriteOff");
            const Json& disj = Member(d.head, "F_Disj");
            row.text("往来单位", d.partnerName).text("结算账户", d.accounts);
            row.text("结算金额", d.amounts).text("结算方式", d.methods).text("结算单号", d.refs);
            row.text("分项备注", d.notes).scaled("结算合计", d.amount);
            row.value("核销金额", writeOff.is_null() ? Json(0) : writeOff);
            row.value("折扣", disj.is_null() ? Json(0) : disj).scaled("预收金额", d.deposit);
            row.text("经手人", d.staffName);
            break;
        }
        case FinanceListKind::Other:
            row.text("经手人", d.staffName).text("往来单位", d.partnerName);
            row.text("摘要", TextOf(d.head, "F_Smm")).scaled("单据金额", d.amount);
            break;
        case FinanceListKind::Transfer:
            row.text("经手人", d.staffName).text("转出账户", d.accounts).text("转入账户", d.to);
            row.text("金额", d.amounts).text("结算方式", d.methods).text("结算单号", d.refs);
            row.integer("F_Auditing", d.audited);
            break;
        }
        row.text("备注", TextOf(d.head, "F_Node")).integer("F_ID", d.id);
        row.text("F_ReCode", std::to_string(d.reCode)).integer("F_UserID", d.user);
    };
    return WalkPages(db, rows, kOrder, walk);
}

Json ListFinanceDocuments(Db& db, const Caller& who, const FinanceListQuery& query) {
    return RowsOf([&](RowStream& rows) { return WriteFinanceDocumentList(db, who, query, rows); });
}

} // namespace store::ledger
