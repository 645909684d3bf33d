// The history lists of the finance documents: receipts and payments, other receipts and
// payments, account transfers. Filters come parsed; the rows are built from the stored heads and
// entries, list pieces joined comma-safely.
#include "Ledger.h"
#include "LedgerInternal.h"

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

Json ListFinanceDocuments(Db& db, const Caller& who, const FinanceListQuery& query) {
    Json out = Json::array();
    std::string sql = "SELECT doc_id, recode, code, doc_date, partner_id, user_id, auditing, "
                      "amount, deposit, head FROM ledger_doc WHERE account_id = ? AND family = "
                      "'finance' AND recode IN (";
    for (std::size_t i = 0; i < query.kinds.size(); ++i)
        sql += i ? ", ?" : "?";
    sql += ")";
    if (!query.fromDate.empty())
        sql += " AND doc_date >= ?";
    if (!query.toDate.empty())
        sql += " AND doc_date <= ?";
    if (query.partnerId > 0)
        sql += " AND partner_id = ?";
    sql += " ORDER BY doc_date, doc_id";
    Stmt q(db, sql);
    int at = 1;
    q.bind(at++, who.account);
    for (int k : query.kinds)
        q.bind(at++, k);
    if (!query.fromDate.empty())
        q.bind(at++, query.fromDate);
    if (!query.toDate.empty())
        q.bind(at++, query.toDate);
    if (query.partnerId > 0)
        q.bind(at++, query.partnerId);
    std::map<std::int64_t, std::string> names;
    const auto name = [&](std::int64_t id) -> const std::string& {
        auto it = names.find(id);
        if (it == names.end())
            it = names.emplace(id, id > 0 ? NameOfPartner(db, who.account, id) : std::string())
                     .first;
        return it->second;
    };
    Stmt entries(db, "SELECT cash_account, body FROM ledger_fin_entry WHERE account_id = ? AND "
                     "doc_id = ? ORDER BY seq");
    while (q.step()) {
        const std::int64_t id = q.integer(0), user = q.integer(5);
        if (!CanSee(who, user))
            continue;
        const std::string code = q.text(2);
        if (!query.code.empty() && code.find(query.code) == std::string::npos)
            continue;
        const Json head = ObjectOfText(q.text(9));
        const std::int64_t staff = IntOf(Member(head, "F_StaffID"));
        if (query.staffId >= 0 && staff != query.staffId)
            continue;
        const int reCode = static_cast<int>(q.integer(1));
        const int audited = static_cast<int>(q.integer(6));
        std::string accounts, amounts, methods, refs, notes, to;
        bool accountSeen = query.accountValue.empty();
        entries.reset();
        entries.bind(1, who.account).bind(2, id);
        while (entries.step()) {
            const Json body = ObjectOfText(entries.text(1));
            if (entries.text(0) == query.accountValue)
                accountSeen = true;
            if (query.kind == FinanceListKind::Transfer && TextOf(body, "FE_ReCode") != "10032")
                continue;
            Append(accounts, TextOf(body, "FE_Account"));
            Append(amounts, wire::ValueText(Member(body, "FE_Amount")));
            Append(methods, TextOf(body, "FE_AccountD"));
            Append(refs, TextOf(body, "FE_DCode"));
            Append(notes, TextOf(body, "FE_Node"));
            Append(to, TextOf(body, "ZR"));
        }
        if (!accountSeen)
            continue;
        Json row = Json::object();
        row["单据日期"] = q.text(3);
        row["单据编号"] = code;
        if (query.kind != FinanceListKind::Transfer) {
            row["单据类型"] = OtherKindName(reCode);
            row["F_Auditing"] = audited;
        }
        switch (query.kind) {
        case FinanceListKind::Settlement:
            row["往来单位"] = name(q.integer(4));
            row["结算账户"] = accounts;
            row["结算金额"] = amounts;
            row["结算方式"] = methods;
            row["结算单号"] = refs;
            row["分项备注"] = notes;
            row["结算合计"] = NumberOf(q.integer(7));
            row["核销金额"] =
                Member(head, "F_WriteOff").is_null() ? Json(0) : Member(head, "F_WriteOff");
            row["折扣"] = Member(head, "F_Disj").is_null() ? Json(0) : Member(head, "F_Disj");
            row["预收金额"] = NumberOf(q.integer(8));
            row["经手人"] = name(staff);
            break;
        case FinanceListKind::Other:
            row["经手人"] = name(staff);
            row["往来单位"] = name(q.integer(4));
            row["摘要"] = TextOf(head, "F_Smm");
            row["单据金额"] = NumberOf(q.integer(7));
            break;
        case FinanceListKind::Transfer:
            row["经手人"] = name(staff);
            row["转出账户"] = accounts;
            row["转入账户"] = to;
            row["金额"] = amounts;
            row["结算方式"] = methods;
            row["结算单号"] = refs;
            row["F_Auditing"] = audited;
            break;
        }
        row["备注"] = TextOf(head, "F_Node");
        row["F_ID"] = id;
        row["F_ReCode"] = std::to_string(reCode);
        row["F_UserID"] = user;
        out.push_back(std::move(row));
    }
    return out;
}

} // namespace store::ledger
