// Offsets on the ledger: open items of one partner settled against each other (advances against
// debts, a customer's debts against a supplier's), and debts handed from one partner to another.
// An offset books at save as allocations that reduce both sides; a transfer also gives the
// receiving partner an open item of its own, which its receipts and offsets then see.
#include "Ledger.h"
#include "LedgerInternal.h"
#include "ListPages.h"

#include "store/Accounts.h"
#include "store/MasterLists.h"
#include "store/Schema.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace store::ledger {

namespace {

// Which side an allocation of an offset lies on: 1 the upper list, 2 the lower one. Receipts
// and payments keep 0.
const MigrationRegistrar kWriteOffV1({
    "ledger_writeoff",
    1,
    {
        "ALTER TABLE ledger_alloc ADD COLUMN side INTEGER NOT NULL DEFAULT 0",
    },
});

// The family value stored in ledger_doc. Loading, listing and the usage check all filter by it, so
// documents of other families in the same table stay out of this code.
constexpr const char* kWriteOff = "writeoff";
constexpr const char* kTransferUsed = "转入的往来款已被核销，不能修改或删除本单！";
constexpr const char* kStale = "要核销的单据不存在或不属于该往来单位，请刷新后重试！";
constexpr const char* kFormat = "核销数据格式错误，无法保存！";
constexpr std::size_t kMaxNodeChars = 200;

// The open items one list of a kind shows: whose (partner A or B), which balance, debit (1) or
// credit (-1).
struct SideRule {
    // False picks the partner sent as W_CustID_L, true the one sent as W_CustID_R.
    bool partnerB;
    BalanceKind kind;
    int direction;
};

// One offset type. An empty lower side is what marks a transfer: saving then demands a different
// second partner, refuses lower amounts and creates a new open item.
struct KindRule {
    const char* text;
    int reCode;
    SideRule upper;
    std::optional<SideRule> lower; // none for the transfers
};

// The position in this table is the W_TypeIdx that the client sends and that the saved head keeps.
// Reordering rows would change the meaning of stored documents and break NeedsPartnerB and
// TransferKind, which test positions directly. The first two rows settle credits of one partner
// against that partner's debits; the next two settle partner A's debits on one balance against
// partner B's debits on the other.
const KindRule kKinds[] = {
    {"预收冲应收",
     10026,
     {false, BalanceKind::Receivable, -1},
     SideRule{false, BalanceKind::Receivable, 1}},
    {"预付冲应付",
     10026,
     {false, BalanceKind::Payable, -1},
     SideRule{false, BalanceKind::Payable, 1}},
    {"应收冲应付",
     10026,
     {false, BalanceKind::Receivable, 1},
     SideRule{true, BalanceKind::Payable, 1}},
    {"应付冲应收",
     10026,
     {false, BalanceKind::Payable, 1},
     SideRule{true, BalanceKind::Receivable, 1}},
    {"应收转应收", 10029, {false, BalanceKind::Receivable, 1}, std::nullopt},
    {"应付转应付", 10028, {false, BalanceKind::Payable, 1}, std::nullopt},
};
constexpr int kKindCount = static_cast<int>(std::size(kKinds));

// Positions 2 and 3 take their lower list from partner B, and 4 and 5 hand the debt to partner B.
// Positions 0 and 1 stay within one partner.
bool NeedsPartnerB(int typeIdx) {
    return typeIdx >= 2;
}

// Meaningful for the two transfer positions: 4 stays a receivable and 5 a payable, so the
// receiving partner's new item lands on the same balance the debts came from.
BalanceKind TransferKind(int typeIdx) {
    return typeIdx == 4 ? BalanceKind::Receivable : BalanceKind::Payable;
}

std::string MoneyText(Scaled v) {
    return wire::DumpCompact(NumberOf(v));
}

// The item's row as the offset grids show it; the number of the document it comes from (a
// stock document, a receipt's advance, an offset's transfer).
constexpr const char* kItemSelect =
    "SELECT i.item_id, i.recode, i.doc_date, i.amount, i.settled, COALESCE(d.code, a.code, "
    "'期初'), i.partner_id, i.kind, i.direction FROM ledger_open_item i LEFT JOIN ledger_doc d "
    "ON d.account_id = i.account_id AND d.doc_id = i.item_id LEFT JOIN ledger_doc a ON "
    "a.account_id = i.account_id AND a.advance_item = i.item_id WHERE i.account_id = ? ";

// Reads columns by their position in kItemSelect, so the two must change together. The open amount
// is computed here: an amount of 100 with 30 settled shows 70.
Json ItemRow(Stmt& q) {
    const Scaled amount = q.integer(3), settled = q.integer(4);
    return {{"单据编号", q.text(5)},
            {"业务类型", OpenItemKindName(static_cast<int>(q.integer(1)))},
            {"单据日期", q.text(2)},
            {"单据金额", NumberOf(amount)},
            {"已核销金额", NumberOf(settled)},
            {"未核销金额", NumberOf(amount - settled)},
            {"ReCode", std::to_string(q.integer(1))},
            {"SRID", q.integer(0)}};
}

// Lists what can still be settled, oldest first, with item_id breaking ties between equal dates.
// An unselected partner (zero or below) gives an empty array without a query.
Json OpenItemsOf(Db& db, std::int64_t account, std::int64_t partner, const SideRule& side) {
    Json out = Json::array();
    if (partner <= 0)
        return out;
    Stmt q(db, std::string(kItemSelect) +
                   "AND i.partner_id = ? AND i.kind = ? AND i.direction = ? AND i.amount > "
                   "i.settled ORDER BY i.doc_date, i.item_id");
    q.bind(1, account).bind(2, partner).bind(3, KindText(side.kind)).bind(4, side.direction);
    while (q.step())
        out.push_back(ItemRow(q));
    return out;
}

// One amount list as the screen sends it: one-row objects {"ReCode_<id>": code, "HXJE_<id>":
// amount} joined by commas, or one merged object. Amounts are kept to cents and must be above 0.
struct SentAlloc {
    // Positive and unique within one list once ParseAmountList has accepted it.
    std::int64_t item = 0;
    Scaled amount = 0;
    // Stays empty when the client sent no ReCode for the item; the check against the stored item
    // is then skipped at booking.
    std::string reCode;
};

// Appends the parsed amounts to out, or returns false with message set. A missing, non-string or
// blank value counts as an empty list and succeeds; whether an empty list is acceptable is decided
// by SaveWriteOff.
bool ParseAmountList(const Json& value, std::vector<SentAlloc>& out, std::string& message) {
    const std::string text = Trim(value.is_string() ? value.get<std::string>() : std::string());
    if (text.empty())
        return true;
    // The brackets turn both accepted shapes into an array: {"HXJE_5":10},{"HXJE_6":20} becomes
    // two objects, and one merged object becomes an array of one.
    const Json list = ParseText("[" + text + "]");
    if (!list.is_array()) {
        message = kFormat;
        return false;
    }
    // Codes are gathered apart from the amounts because a ReCode key may come after its HXJE key,
    // or in another object. They are joined by item id once everything has been read.
    std::map<std::int64_t, std::string> codes;
    std::set<std::int64_t> seen;
    for (const Json& obj : list) {
        if (!obj.is_object()) {
            message = kFormat;
            return false;
        }
        for (const auto& [key, v] : obj.items()) {
            if (key.rfind("ReCode_", 0) == 0) {
                codes[IntOf(Json(key.substr(7)))] = Trim(wire::ValueText(v));
                continue;
            }
            if (key.rfind("HXJE_", 0) != 0)
                continue;
            const std::int64_t item = IntOf(Json(key.substr(5)));
            // An id that is repeated across the objects is refused rather than summed, so one list
            // holds at most one amount per item.
            if (item <= 0 || !seen.insert(item).second) {
                message = kFormat;
                return false;
            }
            Scaled amount = 0;
            if (const NumberFault f = ReadBounded(v, kShareBound, amount); f != NumberFault::None) {
                message = NumberFaultMessage(f, 0, "本次核销金额", kShareBound);
                return false;
            }
            // Rounding comes before the sign test, so an amount that shrinks to zero cents, such
            // as 0.001, is refused instead of being booked as an empty allocation.
            amount = RoundCents(amount);
            if (amount <= 0) {
                message = "本次核销金额必须大于零！";
                return false;
            }
            out.push_back({item, amount, {}});
        }
    }
    for (SentAlloc& a : out)
        if (const auto c = codes.find(a.item); c != codes.end())
            a.reCode = c->second;
    return true;
}

// The id list must name exactly the items of the amount list (an empty list names them all).
bool IdsMatch(const std::string& idsText, const std::vector<SentAlloc>& allocs) {
    // A set ignores order and repeats, so "7,5,5" matches amounts for items 5 and 7, while "5"
    // alone does not.
    std::set<std::int64_t> ids;
    std::size_t from = 0;
    while (from <= idsText.size()) {
        // When no comma is left, find returns npos and min cuts it to the text length. The last
        // piece is thus read in full, and from then moves past the end and stops the loop.
        const std::size_t comma = std::min(idsText.find(',', from), idsText.size());
        const std::string piece = Trim(idsText.substr(from, comma - from));
        if (!piece.empty()) {
            const std::int64_t id = IntOf(Json(piece));
            if (id <= 0)
                return false;
            ids.insert(id);
        }
        from = comma + 1;
    }
    // Blank pieces are skipped above, so a text of nothing but commas or spaces also counts as an
    // empty list.
    if (ids.empty())
        return true;
    std::set<std::int64_t> sent;
    for (const SentAlloc& a : allocs)
        sent.insert(a.item);
    return ids == sent;
}

bool PartnerExists(Db& db, std::int64_t account, std::int64_t partner) {
    Stmt q(db, "SELECT 1 FROM t_customer WHERE UserCode = ? AND CU_ID = ?");
    q.bind(1, account).bind(2, partner);
    return q.step();
}

// The amount list of one side as a reply carries it: one merged object.
std::string MergedList(Db& db, std::int64_t account, const std::vector<Alloc>& allocs, int side) {
    Json obj = Json::object();
    for (const Alloc& a : allocs) {
        if (a.side != side)
            continue;
        Stmt q(db, "SELECT recode FROM ledger_open_item WHERE account_id = ? AND item_id = ?");
        q.bind(1, account).bind(2, a.item);
        const std::string id = std::to_string(a.item);
        // An item that can't be found still keeps its amount in the list, with an empty code.
        obj["ReCode_" + id] = q.step() ? std::to_string(q.integer(0)) : std::string();
        obj["HXJE_" + id] = NumberOf(a.amount);
    }
    return obj.empty() ? std::string() : wire::DumpCompact(obj);
}

// Looks items up by id without the open-amount condition of OpenItemsOf, so items this document
// settled in full still appear in its reply. An item that can't be found is left out.
Json AllocatedRows(Db& db, std::int64_t account, const std::vector<Alloc>& allocs, int side) {
    Json out = Json::array();
    for (const Alloc& a : allocs) {
        if (a.side != side)
            continue;
        Stmt q(db, std::string(kItemSelect) + "AND i.item_id = ?");
        q.bind(1, account).bind(2, a.item);
        if (q.step())
            out.push_back(ItemRow(q));
    }
    return out;
}

} // namespace

// Names the sources an open item can have beyond ordinary documents: 0 for an opening balance, and
// the two transfer codes, worded from the receiving partner's side. Other codes fall through to
// KindName.
std::string OpenItemKindName(int reCode) {
    switch (reCode) {
    case 0:
        return "期初余额";
    case 10029:
        return "应收转入";
    case 10028:
        return "应付转入";
    default:
        return KindName(reCode);
    }
}

bool IsWriteOffKind(int reCode) {
    return reCode == 10026 || reCode == 10029 || reCode == 10028;
}

Json WriteOffOpenItems(Db& db, std::int64_t account, std::int64_t partnerA, std::int64_t partnerB,
                       int typeIdx) {
    // Both keys exist from the start, so an unknown type or a transfer, which has no lower list,
    // still gives the caller two arrays.
    Json out = {{"TopData", Json::array()}, {"MData", Json::array()}};
    if (typeIdx < 0 || typeIdx >= kKindCount)
        return out;
    const KindRule& k = kKinds[typeIdx];
    const auto who = [&](const SideRule& s) { return s.partnerB ? partnerB : partnerA; };
    out["TopData"] = OpenItemsOf(db, account, who(k.upper), k.upper);
    if (k.lower)
        out["MData"] = OpenItemsOf(db, account, who(*k.lower), *k.lower);
    return out;
}

// Gives a null Json when the document isn't found. SaveWriteOff and DeleteWriteOff also pass this
// function on as the reader of the document, so the reply and the before-image share one shape.
Json ReadWriteOff(Db& db, std::int64_t account, std::int64_t docId) {
    const auto d = LoadFinDoc(db, account, docId, kWriteOff);
    if (!d)
        return Json();
    const std::vector<Alloc> allocs = LoadAllocs(db, account, docId);
    // The second partner has no column of its own in ledger_doc and is read from the saved head.
    // It is 0 for offsets within one partner, which then get an empty name.
    const std::int64_t partnerB = IntOf(Member(d->head, "W_CustID_R"));
    Json r = Json::object();
    r["W_ID"] = d->id;
    r["W_ReCode"] = d->reCode;
    r["W_TypeIdx"] = IntOf(Member(d->head, "W_TypeIdx"));
    r["W_TypeTxt"] = TextOf(d->head, "W_TypeTxt");
    r["W_Code"] = d->code;
    r["W_Date"] = d->date;
    r["W_HXList_L"] = MergedList(db, account, allocs, 1);
    r["W_HXList_R"] = MergedList(db, account, allocs, 2);
    r["W_IsAccounting"] = 1;
    r["W_CustID_L"] = d->partner;
    r["W_CustNM_L"] = NameOfPartner(db, account, d->partner);
    r["W_CustID_R"] = partnerB;
    r["W_CustNM_R"] = partnerB > 0 ? NameOfPartner(db, account, partnerB) : std::string();
    r["W_Node"] = TextOf(d->head, "W_Node");
    r["W_Amount"] = NumberOf(d->amount);
    r["W_Auditing"] = d->auditing;
    r["W_UserID"] = d->user;
    r["TopData"] = AllocatedRows(db, account, allocs, 1);
    r["MData"] = AllocatedRows(db, account, allocs, 2);
    return r;
}

// Checks the payload first, then in one transaction takes back the old booking, settles the chosen
// items, writes the document and its allocations, and for a transfer creates the receiving
// partner's item. A failure while booking returns before LoggedSave is reached.
Outcome SaveWriteOff(Db& db, const Caller& who, const Json& payload, const LogWriter& log) {
    const Json& head = Member(payload, "MainData");
    if (!head.is_object())
        return Outcome::Fail("单据数据格式错误，无法保存！");
    const std::int64_t typeIdx = IntOf(Member(head, "W_TypeIdx"));
    if (typeIdx < 0 || typeIdx >= kKindCount)
        return Outcome::Fail(kWrongKind);
    const int t = static_cast<int>(typeIdx);
    const KindRule& k = kKinds[t];
    // A missing W_ReCode is accepted because the type already fixes it. One that is sent must
    // agree: type 4 goes with 10029, for example.
    if (!Member(head, "W_ReCode").is_null() && IntOf(Member(head, "W_ReCode")) != k.reCode)
        return Outcome::Fail(kWrongKind);
    const bool audit = AuditFlag(payload, head, "W_Auditing");
    const std::int64_t account = who.account;
    const std::int64_t partnerA = IntOf(Member(head, "W_CustID_L"));
    // For offsets within one partner, a second partner in the payload is dropped, so it is neither
    // checked nor saved.
    const std::int64_t partnerB = NeedsPartnerB(t) ? IntOf(Member(head, "W_CustID_R")) : 0;
    if (partnerA <= 0 || !PartnerExists(db, account, partnerA) ||
        (NeedsPartnerB(t) && (partnerB <= 0 || !PartnerExists(db, account, partnerB))))
        return Outcome::Fail("往来单位不存在，可能已被删除！");
    // Applies to transfers alone. The offsets of receivables against payables may name one partner
    // on both sides, since a customer can also be a supplier.
    if (!k.lower && partnerA == partnerB)
        return Outcome::Fail("转出与转入的往来单位不能相同！");
    const std::string node = TextOf(head, "W_Node");
    if (Utf8Length(node) > kMaxNodeChars)
        return Outcome::Fail("备注不能超过200个字符！");

    std::vector<SentAlloc> upper, lower;
    std::string message;
    if (!ParseAmountList(Member(head, "W_HXList_L"), upper, message) ||
        !ParseAmountList(Member(head, "W_HXList_R"), lower, message))
        return Outcome::Fail(message);
    if (!IdsMatch(TextOf(head, "W_IDs_L"), upper) || !IdsMatch(TextOf(head, "W_IDs_R"), lower))
        return Outcome::Fail(kFormat);
    if (!k.lower && !lower.empty())
        return Outcome::Fail(std::string(k.text) + "只有转出的单据，不能有下表核销数据！");
    if (upper.empty())
        return Outcome::Fail("请选择填写上表核销数据哦！");
    if (k.lower && lower.empty())
        return Outcome::Fail("请选择填写下表核销数据哦！");
    // Summed in 128 bits because the bound on a single amount doesn't limit the sum of a long
    // list. The total is narrowed to Scaled only after FitsScaled has accepted it.
    __int128 upperSum = 0, lowerSum = 0;
    for (const SentAlloc& a : upper)
        upperSum += a.amount;
    for (const SentAlloc& a : lower)
        lowerSum += a.amount;
    Scaled total = 0;
    if (!FitsScaled(upperSum, &total) || total > kAmountBound.max || lowerSum > kAmountBound.max)
        return Outcome::Fail("核销金额合计超出范围！");
    // Both sides must be reduced by the same money: 60 and 40 above need exactly 100 below. A
    // transfer has no lower sum to compare.
    if (k.lower && upperSum != lowerSum)
        return Outcome::Fail("上下核销金额必须相等，请检查或重新输入！");

    Transaction tx(db);
    std::int64_t id = IntOf(Member(head, "W_ID"));
    std::optional<FinDoc> old;
    Json before;
    // The callback compares the type stored in the document with the one being saved. Afterwards
    // old tells an edit from a new document and before carries the earlier state for the log.
    if (const char* refusal = OpenFinSave(
            db, who, kWriteOff, id,
            [&](const FinDoc& d) { return IntOf(Member(d.head, "W_TypeIdx")) == typeIdx; },
            kTransferUsed, ReadWriteOff, old, before))
        return Outcome::Fail(refusal);
    // Must run before booking. If this document had settled an item of 100 in full, the item would
    // show nothing open until that is taken back, and even a resave with 80 would be refused.
    if (old)
        ReverseFinance(db, account, id);

    // Each amount against an open item of the side's partner and balance, never above what is
    // open; the conditional update keeps an offset and a receipt saved at once from taking the
    // same money twice.
    const auto book = [&](const std::vector<SentAlloc>& list, const SideRule& side) -> bool {
        const std::int64_t partner = side.partnerB ? partnerB : partnerA;
        for (const SentAlloc& a : list) {
            Stmt q(db, std::string(kItemSelect) + "AND i.item_id = ?");
            q.bind(1, account).bind(2, a.item);
            // The client's list may be outdated or name foreign items, so the stored partner,
            // balance and direction are compared again. The test against id matters for transfers,
            // whose created item carries the document's own id: a transfer must not settle the
            // item it creates.
            if (!q.step() || q.integer(6) != partner || q.text(7) != KindText(side.kind) ||
                q.integer(8) != side.direction || a.item == id ||
                (!a.reCode.empty() && a.reCode != std::to_string(q.integer(1)))) {
                message = kStale;
                return false;
            }
            // Code and open amount are read before the update, for use in the refusal text.
            const std::string code = q.text(5);
            const Scaled open = q.integer(3) - q.integer(4);
            Stmt up(db, "UPDATE ledger_open_item SET settled = settled + ? WHERE account_id = ? "
                        "AND item_id = ? AND amount - settled >= ?");
            up.bind(1, a.amount).bind(2, account).bind(3, a.item).bind(4, a.amount).run();
            // No changed row means the condition failed. With an amount of 100 and 60 settled, a
            // request for 50 fails because 40 is less than 50, and the message names 50 and 40.
            if (db.changes() != 1) {
                message = "单据“" + code + "”的本次核销金额" + MoneyText(a.amount) +
                          "超过了未核销金额" + MoneyText(open < 0 ? 0 : open) + "！";
                return false;
            }
        }
        return true;
    };
    // By the time an item is refused, earlier ones in the lists may already be updated. Returning
    // without a commit is what keeps those partial settlements from being booked.
    if (!book(upper, k.upper) || (k.lower && !book(lower, *k.lower)))
        return Outcome::Fail(message);

    const std::string date = DocumentDate(TextOf(head, "W_Date"));
    FinDoc d;
    d.id = id;
    d.reCode = k.reCode;
    d.date = date;
    d.partner = partnerA;
    // An edit keeps the user who first saved the document, so a change by someone else doesn't
    // move it to that person in the list's visibility check.
    d.user = old ? old->user : who.user;
    d.auditing = audit ? 1 : 0;
    d.amount = total;
    // Transfers draw their numbers from series 10026 too, although their own code is 10028 or
    // 10029. The insert below stores the same series.
    d.code = AssignDocumentNumber(db, account, 10026, TextOf(head, "W_Code"), id);
    // The head repeats several columns and adds what has no column, such as the second partner,
    // the type and the note. ReadWriteOff and the list take those fields from here.
    Json h = Json::object();
    h["W_ReCode"] = k.reCode;
    h["W_ID"] = id;
    h["W_Code"] = d.code;
    h["W_CustID_L"] = partnerA;
    h["W_CustID_R"] = partnerB;
    h["W_TypeIdx"] = t;
    h["W_TypeTxt"] = k.text;
    h["W_Auditing"] = d.auditing;
    h["W_Date"] = date;
    h["W_Node"] = node;
    h["W_Amount"] = NumberOf(total);
    h["W_SaveDate"] = NowText();
    h["W_AudDate"] = audit ? NowText() : std::string();
    const std::string headText = wire::DumpCompact(h);
    // The update leaves family, recode, series and user_id as they were first stored.
    if (old) {
        Stmt up(db, "UPDATE ledger_doc SET code = ?, doc_date = ?, partner_id = ?, save_date = "
                    "?, aud_date = ?, auditing = ?, amount = ?, head = ? WHERE account_id = ? AND "
                    "doc_id = ?");
        up.bind(1, d.code).bind(2, date).bind(3, partnerA).bind(4, NowText());
        up.bind(5, audit ? NowText() : std::string()).bind(6, d.auditing).bind(7, total);
        up.bind(8, headText).bind(9, account).bind(10, id).run();
    } else {
        Stmt ins(db, "INSERT INTO ledger_doc (account_id, doc_id, family, recode, series, code, "
                     "doc_date, partner_id, user_id, save_date, aud_date, auditing, order_id, "
                     "amount, deposit, paym, cash_account, head) VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
                     "?, ?, ?, ?, 0, ?, 0, 0, '', ?)");
        ins.bind(1, account).bind(2, id).bind(3, kWriteOff).bind(4, k.reCode).bind(5, 10026);
        ins.bind(6, d.code).bind(7, date).bind(8, partnerA).bind(9, d.user).bind(10, NowText());
        ins.bind(11, audit ? NowText() : std::string()).bind(12, d.auditing).bind(13, total);
        ins.bind(14, headText).run();
    }
    // Numbering runs on across both lists: two upper items and one lower item get 1, 2 and 3. The
    // side column is what separates them again on reading.
    int seq = 0;
    const auto store = [&](const std::vector<SentAlloc>& list, int side) {
        for (const SentAlloc& a : list) {
            Stmt ins(db, "INSERT INTO ledger_alloc (account_id, doc_id, item_id, seq, amount, "
                         "side) VALUES (?, ?, ?, ?, ?, ?)");
            ins.bind(1, account).bind(2, id).bind(3, a.item).bind(4, ++seq).bind(5, a.amount);
            ins.bind(6, side).run();
        }
    };
    store(upper, 1);
    store(lower, 2);
    // A transfer hands the debts over: the receiving partner owes (or is owed) the total.
    if (!k.lower)
        PutPartnerItem(db, account, id, partnerB, TransferKind(t), 1, k.reCode, date, total, 0);
    // Comes last so that the document read back through ReadWriteOff includes the allocations and
    // any transferred item.
    return LoggedSave(db, account, tx, log, k.reCode, id, audit, old.has_value(), before,
                      ReadWriteOff);
}

// Removes the audit mark and leaves the allocations booked. A document that isn't audited is no
// error: nothing is changed or logged, and its current state is returned.
Outcome UnauditWriteOff(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log) {
    Transaction tx(db);
    const auto d = LoadFinDoc(db, who.account, docId, kWriteOff);
    // A document that wasn't found is passed as null. The code below dereferences d, so it relies
    // on ChangeRefusal turning null into a refusal.
    if (const char* refusal = ChangeRefusal(d ? &*d : nullptr, who, false))
        return Outcome::Fail(refusal);
    if (d->auditing == 1) {
        // Taken before the mark is cleared, so the log entry shows the document as it was while
        // audited.
        const Json before = ReadWriteOff(db, who.account, docId);
        ClearFinAudit(db, who.account, *d, "W_Auditing", "W_AudDate");
        if (log)
            log(d->reCode, docId, "反审核", wire::DumpCompact(before));
    }
    return Committed(tx, docId, ReadWriteOff(db, who.account, docId));
}

Outcome DeleteWriteOff(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log) {
    return DeleteFinDoc(db, who, docId, kWriteOff, kTransferUsed, ReadWriteOff, log);
}

// Tells whether an offset or transfer has settled the item. The join to ledger_doc is needed
// because receipts and payments keep their allocations in the same table, and those must not
// count.
bool UsedByWriteOff(Db& db, std::int64_t account, std::int64_t item) {
    if (item <= 0)
        return false;
    Stmt q(db, "SELECT 1 FROM ledger_alloc a JOIN ledger_doc d ON d.account_id = a.account_id "
               "AND d.doc_id = a.doc_id WHERE a.account_id = ? AND a.item_id = ? AND d.family = "
               "? LIMIT 1");
    q.bind(1, account).bind(2, item).bind(3, kWriteOff);
    return q.step();
}

// Fills out and returns true, or sets message and returns false. Filters that are left out stay
// empty or zero and are then not applied by the list.
bool ParseWriteOffListQuery(const Json& args, WriteOffListQuery& out, std::string& message) {
    if (!args.is_object()) {
        message = "查询条件格式错误！";
        return false;
    }
    out.partnerId = IntOf(Member(args, "CustID"));
    out.fromDate = DateOf(TextOf(args, "sDate"));
    out.toDate = DateOf(TextOf(args, "eDate"));
    out.code = Trim(TextOf(args, "Dh"));
    if (Utf8Length(out.code) > 30) {
        message = "查询条件格式错误：单号！";
        return false;
    }
    return true;
}

bool WriteWriteOffList(Db& db, const Caller& who, const WriteOffListQuery& query, RowStream& rows) {
    static const PageOrder kOrder{"doc_date", "doc_id"};
    // These are the head members the rows use. A new column taken from the head needs its key here
    // as well, or it will be read as missing.
    static const std::vector<std::string_view> kHeadKeys = {"W_CustID_R", "W_TypeTxt", "W_Node"};
    PartnerNameMap name(db, who.account);
    struct Row {
        std::int64_t id = 0;
        std::string date;
        std::int64_t reCode = 0;
        std::string code;
        std::int64_t user = 0;
        int audited = 0;
        std::int64_t amount = 0;
        Json head;
        std::string partners;
    };
    PageWalk<Row> walk;
    // Builds the query for one page, continuing after the given key. Values are added in the order
    // their placeholders appear, and AddPage must stay last because it closes the statement after
    // all conditions.
    walk.query = [&](const std::optional<PageKey>& after) {
        reports::Query q;
        q.sql("SELECT doc_id, doc_date, recode, code, partner_id, user_id, auditing, amount, "
              "head FROM ledger_doc WHERE account_id = ? AND family = ?")
            .val(who.account)
            .val(std::string(kWriteOff));
        AddSeek(q, kOrder, after);
        if (!query.fromDate.empty())
            q.sql(" AND doc_date >= ?").val(query.fromDate);
        if (!query.toDate.empty())
            q.sql(" AND doc_date <= ?").val(query.toDate);
        AddPage(q, kOrder);
        return q;
    };
    // Returning false drops the row. Visibility and document number are tested first, as they need
    // no parsing of the head text.
    walk.read = [&](const Stmt& s, Row& r) {
        if (!CanSee(who, s.integer(5)) || !HoldsText(s.view(3), query.code))
            return false;
        Json head = MembersOfText(s.view(8), kHeadKeys);
        const std::int64_t partnerA = s.integer(4);
        const std::int64_t partnerB = IntOf(Member(head, "W_CustID_R"));
        // Filtered here rather than in SQL because the second partner exists only inside the head.
        // A transfer from A to B is thus found when searching for either of them.
        if (query.partnerId > 0 && query.partnerId != partnerA && query.partnerId != partnerB)
            return false;
        const int audited = static_cast<int>(s.integer(6));
        // Values follow the declaration order of Row's fields, not the column order of the query:
        // the user comes from column 5, before the audit flag and amount.
        r = {s.integer(0), s.text(1),    s.integer(2),    s.text(3),     s.integer(5),
             audited,      s.integer(7), std::move(head), name(partnerA)};
        // With a second partner the cell reads "A → B"; otherwise it holds the first name alone.
        if (partnerB > 0)
            r.partners += " → " + name(partnerB);
        return true;
    };
    walk.write = [&](const Row& p) {
        RowText r(rows.next());
        r.text("W_Date", p.date).text("W_Code", p.code);
        r.text("W_TypeTxt", TextOf(p.head, "W_TypeTxt")).integer("W_Auditing", p.audited);
        r.text("CustNm", p.partners).scaled("W_Amount", p.amount);
        r.text("W_Node", TextOf(p.head, "W_Node")).integer("W_ID", p.id);
        r.integer("W_ReCode", p.reCode).integer("W_UserID", p.user);
        r.integer("o_auditing", p.audited);
    };
    return WalkPages(db, rows, kOrder, walk);
}

// Collects the rows of WriteWriteOffList into one Json value, so the streamed and the collected
// list share their filters and columns.
Json ListWriteOffs(Db& db, const Caller& who, const WriteOffListQuery& query) {
    return RowsOf([&](RowStream& rows) { return WriteWriteOffList(db, who, query, rows); });
}

} // namespace store::ledger
