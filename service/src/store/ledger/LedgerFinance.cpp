// Receipts and payments on the ledger: settlement entries, write-off allocations against the
// partner's open items, the advance, audit lock, un-audit and delete.
#include "Ledger.h"
#include "LedgerInternal.h"

#include "store/Accounts.h"
#include "store/Schema.h"
#include "wire/TextRules.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

namespace store::ledger {

namespace {

// The keys set rules the save code has to meet: an entry id is unique within the account, not just
// within its document, and a document can hold one allocation per open item. KeptEntryId and the
// duplicate check in ParseWriteOffs keep inserts within these keys.
const MigrationRegistrar kFinanceV1({
    "ledger_finance",
    1,
    {
        // Settlement rows of receipts and payments; `amount` is signed: money in positive.
        "CREATE TABLE ledger_fin_entry (account_id BIGINT NOT NULL, entry_id BIGINT NOT NULL, "
        "doc_id BIGINT NOT NULL, seq INTEGER NOT NULL, recode INTEGER NOT NULL, cash_account "
        "VARCHAR(128) NOT NULL, move_date VARCHAR(10) NOT NULL, amount BIGINT NOT NULL, body "
        "TEXT NOT NULL, PRIMARY KEY (account_id, entry_id))",
        "CREATE INDEX ledger_fin_entry_doc ON ledger_fin_entry (account_id, doc_id, seq)",
        "CREATE INDEX ledger_fin_entry_cash ON ledger_fin_entry (account_id, cash_account)",
        // What a receipt or payment wrote off an open item; included in the item's `settled`.
        "CREATE TABLE ledger_alloc (account_id BIGINT NOT NULL, doc_id BIGINT NOT NULL, item_id "
        "BIGINT NOT NULL, seq INTEGER NOT NULL, amount BIGINT NOT NULL, PRIMARY KEY "
        "(account_id, doc_id, item_id))",
        "CREATE INDEX ledger_alloc_item ON ledger_alloc (account_id, item_id)",
    },
});

// Family value stored in `ledger_doc.family` by the insert in SaveFinanceDocument and matched when
// a document is opened for saving or deleting. Rows already stored carry this text, so changing it
// would make them unfindable.
constexpr const char* kFinance = "finance";
constexpr const char* kAdvanceUsed = "本单的预收预付款已被冲抵，不能修改或删除！";

// Formats through the JSON number writer, so amounts in refusal messages and in `F_HXList` look
// the same as the numbers in replies.
std::string MoneyText(Scaled v) {
    return wire::DumpCompact(NumberOf(v));
}

// A piece of a comma-joined summary: a comma inside it would split it in two.
std::string CommaSafe(std::string t) {
    // The search resumes at the replaced position, which is fine because the full-width comma
    // holds no ASCII comma byte in UTF-8, so the loop always moves on and ends.
    for (std::size_t at = t.find(','); at != std::string::npos; at = t.find(',', at))
        t.replace(at, 1, "，");
    return t;
}

// Everything but 10012 comes out as Payable, including the other and transfer kinds. That does no
// harm there: their write-off list stays empty and no partner item is put, so the value goes
// unused.
BalanceKind KindOfFinance(int reCode) {
    return reCode == 10012 ? BalanceKind::Receivable : BalanceKind::Payable;
}

// One settlement row on its way to `ledger_fin_entry`. `amount` stays positive here and `sign` is
// applied at the insert, so an out row of 100 has amount 100, sign -1 and is stored as -100.
struct Entry {
    std::int64_t id = 0;
    int reCode = 0;
    int sign = 1; // money in positive
    std::string cashAccount;
    Scaled amount = 0;
    Json body;
};

// The stored id a sent row keeps when it is one of the document's own, else a new one.
std::int64_t KeptEntryId(Db& db, std::int64_t account, const Json& row,
                         const std::vector<std::int64_t>& oldEntries,
                         std::set<std::int64_t>& kept) {
    // Keeping the sent id lets a row hold its identity across saves. An id belonging to another
    // document, or one sent a second time, gets a fresh number instead, since either would clash
    // with the primary key. The old rows must be deleted before the kept ids are inserted again.
    const std::int64_t sent = IntOf(Member(row, "FE_ID"));
    if (sent > 0 && std::find(oldEntries.begin(), oldEntries.end(), sent) != oldEntries.end() &&
        kept.insert(sent).second)
        return sent;
    return NextSequenceValue(db, account, "document_line");
}

// A transfer's rows come as pairs, the out entry (10032) then its in entry (10033) with the same
// line number; each pair moves its amount out of one account into the other. The whole set is
// what the document holds: pairs not sent are gone.
bool TransferEntries(Db& db, std::int64_t account, const Json& rows, bool audit,
                     const std::vector<std::int64_t>& oldEntries, std::vector<Entry>& entries,
                     std::vector<std::string>& accounts, Scaled& money, std::string& message) {
    // Returns success with no entries; the caller's check for an empty entry list then refuses the
    // document.
    if (!rows.is_array())
        return true;
    std::set<std::int64_t> kept;
    const auto note = [&](const std::string& a) {
        if (std::find(accounts.begin(), accounts.end(), a) == accounts.end())
            accounts.push_back(a);
    };
    for (std::size_t i = 0; i < rows.size(); i += 2) {
        const Json& out = rows[i];
        // With an odd number of rows the last out row is paired with a null value, which fails the
        // object test below, so half a pair is refused rather than booked.
        const Json& in = i + 1 < rows.size() ? rows[i + 1] : Json();
        // `FE_Type` is compared just to prove that the two rows belong together. The number that
        // gets stored is counted from the position instead: the pair at i = 4 becomes "3",
        // whatever was sent.
        if (!out.is_object() || !in.is_object() || IntOf(Member(out, "FE_ReCode")) != 10032 ||
            IntOf(Member(in, "FE_ReCode")) != 10033 ||
            Trim(TextOf(out, "FE_Type")) != Trim(TextOf(in, "FE_Type"))) {
            message = "转账数据格式错误，无法保存！";
            return false;
        }
        Scaled amount = 0;
        const int rowNo = static_cast<int>(i / 2) + 1;
        if (const NumberFault f = ReadBounded(Member(out, "FE_Amount"), kAmountBound, amount);
            f != NumberFault::None) {
            message = NumberFaultMessage(f, rowNo, "转账金额", kAmountBound);
            return false;
        }
        // Commas are replaced before the names are used because the caller joins them with commas
        // into the summary and into `F_Account`.
        const std::string from = CommaSafe(Trim(TextOf(out, "FE_Account")));
        const std::string to = CommaSafe(Trim(TextOf(in, "FE_Account")));
        if (amount <= 0) {
            message = "转账金额必须大于零！";
            return false;
        }
        if (SettlementValue(from).empty() || SettlementValue(to).empty()) {
            message = "转账的每一行都要选择转出账户和转入账户！";
            return false;
        }
        // The in row's amount is read only to confirm that both sides agree; the out row's amount
        // is what gets stored for both. Without this check a pair could create or lose money
        // between accounts.
        Scaled inAmount = 0;
        if (ReadBounded(Member(in, "FE_Amount"), kAmountBound, inAmount) != NumberFault::None ||
            inAmount != amount) {
            message = "转出金额与转入金额不一致，无法保存！";
            return false;
        }
        Entry o, n;
        // Both ids are settled before the bodies are built, because the out row's body carries the
        // in row's id in `FEID_R`.
        o.id = KeptEntryId(db, account, out, oldEntries, kept);
        n.id = KeptEntryId(db, account, in, oldEntries, kept);
        o.reCode = 10032;
        n.reCode = 10033;
        o.sign = -1;
        o.amount = n.amount = amount;
        o.cashAccount = SettlementValue(from);
        n.cashAccount = SettlementValue(to);
        o.body = {{"FE_Account", from},
                  {"FE_Amount", NumberOf(amount)},
                  {"FE_AccountD", TextOf(out, "FE_AccountD")},
                  {"FE_DCode", TextOf(out, "FE_DCode")},
                  {"FE_Type", std::to_string(i / 2 + 1)},
                  {"FE_Smm", ""},
                  {"FE_Node", TextOf(out, "FE_Node")},
                  {"FE_ReCode", "10032"},
                  {"FE_Auditing", audit ? 1 : 0},
                  {"ZR", to},
                  {"FEID_R", n.id}};
        // The in row starts as a copy of the out row, so `FE_AccountD`, `FE_DCode` and `FE_Node`
        // sent on the in row are ignored. The link fields `ZR` and `FEID_R` stay on the out row
        // alone.
        n.body = o.body;
        n.body["FE_Account"] = to;
        n.body["FE_ReCode"] = "10033";
        n.body.erase("ZR");
        n.body.erase("FEID_R");
        note(from);
        note(to);
        // Counted once per pair although two entries are written. Pairs of 100 and 50 give a
        // document amount of 150, while their four entries (-100, +100, -50, +50) sum to zero.
        money += amount;
        entries.push_back(std::move(o));
        entries.push_back(std::move(n));
    }
    return true;
}

// The order is left open because the ids serve only as a membership list for KeptEntryId.
std::vector<std::int64_t> StoredEntryIds(Db& db, std::int64_t account, std::int64_t docId) {
    std::vector<std::int64_t> out;
    Stmt q(db, "SELECT entry_id FROM ledger_fin_entry WHERE account_id = ? AND doc_id = ?");
    q.bind(1, account).bind(2, docId);
    while (q.step())
        out.push_back(q.integer(0));
    return out;
}

// The write-off list: a JSON object (or its text) of "FEID_<item>" -> amount, in order.
bool ParseWriteOffs(const Json& value, std::vector<Alloc>& out, std::string& message) {
    // Works on a copy, since the value may arrive either as an object or as text that has to be
    // parsed first. Null and blank text both mean no write-offs and succeed with an empty list;
    // anything else that is not an object is refused.
    Json obj = value;
    if (value.is_string()) {
        const std::string t = Trim(value.get<std::string>());
        if (t.empty())
            return true;
        obj = ParseText(t);
    }
    if (obj.is_null())
        return true;
    if (!obj.is_object()) {
        message = "核销数据格式错误，无法保存！";
        return false;
    }
    std::set<std::int64_t> seen;
    for (const auto& [key, v] : obj.items()) {
        // Tests for the prefix at position 0. Keys without it are passed over without an error,
        // while a key that has it must yield a positive item id: "FEID_42" gives item 42.
        if (key.rfind("FEID_", 0) != 0)
            continue;
        const std::int64_t item = IntOf(Json(key.substr(5)));
        // The screen copies the amount as its cell shows it, up to 4 places: kept to cents.
        Scaled amount = 0;
        if (const NumberFault f = ReadBounded(v, kShareBound, amount); f != NumberFault::None) {
            message = NumberFaultMessage(f, 0, "本次核销金额", kShareBound);
            return false;
        }
        // Rounding comes before the zero test, so an amount that rounds away to nothing is dropped
        // instead of being stored as an empty allocation.
        amount = RoundCents(amount);
        if (item <= 0) {
            message = "核销数据格式错误，无法保存！";
            return false;
        }
        if (amount < 0) {
            message = "本次核销金额不能小于零！";
            return false;
        }
        // The first nonzero amount for an item wins and later ones are dropped, because
        // `ledger_alloc` takes one row per document and item. A zero amount is tested first and
        // does not mark the item as seen, so a later nonzero amount for it still counts.
        if (amount == 0 || !seen.insert(item).second)
            continue;
        out.push_back({item, amount});
    }
    return true;
}

} // namespace

// --- what the stock documents ask of the finance documents -------------------------------------

std::optional<FinDoc> LoadFinDoc(Db& db, std::int64_t account, std::int64_t id,
                                 const char* family) {
    // The family is part of the condition, so an id that belongs to a document of another family
    // comes back as not found.
    Stmt q(db, "SELECT recode, code, doc_date, partner_id, user_id, auditing, amount, deposit, "
               "head FROM ledger_doc WHERE account_id = ? AND doc_id = ? AND family = ?");
    q.bind(1, account).bind(2, id).bind(3, family);
    if (!q.step())
        return std::nullopt;
    FinDoc d;
    d.id = id;
    d.reCode = static_cast<int>(q.integer(0));
    d.code = q.text(1);
    d.date = q.text(2);
    d.partner = q.integer(3);
    d.user = q.integer(4);
    d.auditing = static_cast<int>(q.integer(5));
    d.amount = q.integer(6);
    d.deposit = q.integer(7);
    // The head JSON is kept whole, because fields such as `F_StaffID` and `F_AudDate` are read
    // from it and not from the columns loaded above.
    d.head = ObjectOfText(q.text(8));
    return d;
}

// Ordered by `seq`, so the write-off list and the item rows of a reply come out in the order in
// which they were saved.
std::vector<Alloc> LoadAllocs(Db& db, std::int64_t account, std::int64_t docId) {
    std::vector<Alloc> out;
    Stmt q(db, "SELECT item_id, amount, side FROM ledger_alloc WHERE account_id = ? AND doc_id = "
               "? ORDER BY seq");
    q.bind(1, account).bind(2, docId);
    while (q.step())
        out.push_back({q.integer(0), q.integer(1), static_cast<int>(q.integer(2))});
    return out;
}

// Returns null when the save may go on, otherwise the refusal text. The family, the kind test, the
// refusal and the reader are passed in, so the function is not tied to receipts and payments. The
// caller must already hold the transaction.
const char* OpenFinSave(Db& db, const Caller& who, const char* family, std::int64_t& id,
                        const std::function<bool(const FinDoc&)>& fits, const char* usedRefusal,
                        DocReader read, std::optional<FinDoc>& old, Json& reply) {
    // A new document gets its id here, before anything is booked, because entries and allocations
    // are stored under it. `old` stays empty, which is how the caller tells an insert from an
    // update.
    if (id <= 0) {
        id = NextSequenceValue(db, who.account, "document");
        return nullptr;
    }
    old = LoadFinDoc(db, who.account, id, family);
    // A document that was not found is passed as null, and the dereference of `old` below depends
    // on that case being refused here.
    if (const char* refusal = ChangeRefusal(old ? &*old : nullptr, who, true))
        return refusal;
    if (!fits(*old))
        return kWrongKind;
    // An open item stored under the document's own id is its advance. Once part of it is settled
    // elsewhere, rebooking would remove money that another document has already used.
    if (ItemSettled(db, who.account, id) > 0)
        return usedRefusal;
    // Read before the caller reverses anything, so this is the document as it stood before the
    // save. SaveFinanceDocument hands it on as the old state for the log.
    reply = read(db, who.account, id);
    return nullptr;
}

Outcome DeleteFinDoc(Db& db, const Caller& who, std::int64_t docId, const char* family,
                     const char* usedRefusal, DocReader read, const LogWriter& log) {
    // Checks, reversal and deletion share one transaction, so a document cannot end up deleted
    // with its write-offs still counted in the partner's items. The refusals below return before
    // anything has been changed.
    Transaction tx(db);
    const auto d = LoadFinDoc(db, who.account, docId, family);
    if (const char* refusal = ChangeRefusal(d ? &*d : nullptr, who, true))
        return Outcome::Fail(refusal);
    if (ItemSettled(db, who.account, docId) > 0)
        return Outcome::Fail(usedRefusal);
    // The full content has to be read now, because the log entry is written after the rows it
    // describes are gone.
    const Json before = read(db, who.account, docId);
    // Must run before the document row goes and after the settled check above, since it also
    // deletes the document's own open item.
    ReverseFinance(db, who.account, docId);
    DeleteDocumentRow(db, who.account, docId);
    if (log)
        log(d->reCode, docId, "删除", wire::DumpCompact(before));
    return Committed(tx, docId, Json::array());
}

// The audit state lives both in the `auditing` column and in the head JSON, and both are cleared
// together. The key names are parameters because they depend on the caller's head format. The new
// head text is returned so that the caller can refresh the list columns from exactly what was
// stored.
std::string ClearFinAudit(Db& db, std::int64_t account, const FinDoc& d, const char* auditKey,
                          const char* audDateKey) {
    Json h = d.head;
    h[auditKey] = 0;
    h[audDateKey] = "";
    Stmt up(db, "UPDATE ledger_doc SET auditing = 0, aud_date = '', head = ? WHERE account_id = ? "
                "AND doc_id = ?");
    const std::string text = wire::DumpCompact(h);
    up.bind(1, text).bind(2, account).bind(3, d.id).run();
    return text;
}

// Undoes everything a document booked but leaves its `ledger_doc` row alone. It opens no
// transaction and checks nothing: the caller must hold one and must have made sure that the
// document's own item is unsettled.
void ReverseFinance(Db& db, std::int64_t account, std::int64_t docId) {
    // The allocations say how much to give back, so this loop has to finish before they are
    // deleted. An item with 80 settled, 30 of it by this document, goes back to 50.
    for (const Alloc& a : LoadAllocs(db, account, docId)) {
        Stmt up(db, "UPDATE ledger_open_item SET settled = settled - ? WHERE account_id = ? AND "
                    "item_id = ?");
        up.bind(1, a.amount).bind(2, account).bind(3, a.item).run();
    }
    Stmt a(db, "DELETE FROM ledger_alloc WHERE account_id = ? AND doc_id = ?");
    a.bind(1, account).bind(2, docId).run();
    Stmt e(db, "DELETE FROM ledger_fin_entry WHERE account_id = ? AND doc_id = ?");
    e.bind(1, account).bind(2, docId).run();
    // The document's own advance is stored with the document id as its item id, which is why
    // `docId` is bound as the item here.
    Stmt i(db, "DELETE FROM ledger_open_item WHERE account_id = ? AND item_id = ?");
    i.bind(1, account).bind(2, docId).run();
}

// COALESCE turns the null sum of an item without allocations into 0.
Scaled WrittenOffByFinance(Db& db, std::int64_t account, std::int64_t item) {
    Stmt q(db, "SELECT COALESCE(SUM(amount), 0) FROM ledger_alloc WHERE account_id = ? AND "
               "item_id = ?");
    q.bind(1, account).bind(2, item);
    return q.step() ? q.integer(0) : 0;
}

// The stored amounts are signed, so the sum is receipts less payments, with transfers counted on
// both of their accounts. `accountValue` must be in the form SettlementValue returns, because that
// is what `cash_account` holds.
Scaled FinanceCashOf(Db& db, std::int64_t account, const std::string& accountValue) {
    Stmt q(db, "SELECT COALESCE(SUM(amount), 0) FROM ledger_fin_entry WHERE account_id = ? AND "
               "cash_account = ?");
    q.bind(1, account).bind(2, accountValue);
    return q.step() ? q.integer(0) : 0;
}

bool IsFinanceKind(int reCode) {
    return reCode == 10011 || reCode == 10012 || IsOtherFinanceKind(reCode) ||
           IsTransferKind(reCode);
}

bool IsOtherFinanceKind(int reCode) {
    return reCode == 10030 || reCode == 10031;
}

// 10033 is left out on purpose of use: it marks the in entry of a pair and is refused as the kind
// of a document.
bool IsTransferKind(int reCode) {
    return reCode == 10032;
}

// --- reading -----------------------------------------------------------------------------------

Json OpenDocumentsOf(Db& db, std::int64_t account, std::int64_t partner, BalanceKind kind,
                     const std::vector<int>& kinds) {
    Json out = Json::array();
    if (partner <= 0)
        return out;
    // The kinds are filtered in the loop below rather than in the SQL, so an empty `kinds` list
    // yields no documents at all, not all of them.
    const std::set<int> wanted(kinds.begin(), kinds.end());
    // An item's id is either a document's own id or an advance recorded in some document's
    // `advance_item`. The two joins cover both cases and COALESCE takes the code from whichever
    // matched. `direction = 1` and `amount > settled` leave just the items that
    // SaveFinanceDocument would accept for a write-off.
    Stmt q(db, "SELECT i.item_id, i.recode, i.doc_date, i.amount, i.settled, COALESCE(d.code, "
               "a.code) FROM ledger_open_item i LEFT JOIN ledger_doc d ON d.account_id = "
               "i.account_id AND d.doc_id = i.item_id LEFT JOIN ledger_doc a ON a.account_id = "
               "i.account_id AND a.advance_item = i.item_id WHERE i.account_id = ? AND "
               "i.partner_id = ? AND i.kind = ? AND i.direction = 1 AND i.amount > i.settled "
               "ORDER BY i.doc_date, i.item_id");
    q.bind(1, account).bind(2, partner).bind(3, KindText(kind));
    while (q.step()) {
        const int reCode = static_cast<int>(q.integer(1));
        if (!wanted.count(reCode))
            continue;
        // What is open is derived and not stored: an item of 100 with 30 settled is listed with 70
        // left.
        const Scaled amount = q.integer(3), settled = q.integer(4);
        out.push_back({{"单据编号", q.text(5)},
                       {"业务类型", OpenItemKindName(reCode)},
                       {"单据日期", q.text(2)},
                       {"单据金额", NumberOf(amount)},
                       {"已核销金额", NumberOf(settled)},
                       {"未核销金额", NumberOf(amount - settled)},
                       {"CF_ID", q.integer(0)}});
    }
    return out;
}

// Builds the reply from the stored head and then overwrites the fields that have their own columns
// or rows, so the columns win where the two differ. An unknown id gives a null value rather than
// an error.
Json ReadFinanceDocument(Db& db, std::int64_t account, std::int64_t docId) {
    const auto d = LoadFinDoc(db, account, docId);
    if (!d)
        return Json();
    Json main = d->head;
    const std::vector<Alloc> allocs = LoadAllocs(db, account, docId);
    // Uses the same "FEID_<item>" keys that ParseWriteOffs reads, so a client can send the list
    // back as it received it.
    Json hx = Json::object();
    std::string ids;
    for (const Alloc& a : allocs) {
        hx["FEID_" + std::to_string(a.item)] = MoneyText(a.amount);
        ids += (ids.empty() ? "" : ",") + std::to_string(a.item);
    }
    main["F_ID"] = d->id;
    main["F_ReCode"] = std::to_string(d->reCode);
    main["F_code"] = d->code;
    main["F_date"] = d->date;
    main["F_CustID"] = d->partner;
    main["F_CustNm"] = NameOfPartner(db, account, d->partner);
    main["F_HXList"] = allocs.empty() ? std::string() : wire::DumpCompact(hx);
    main["F_SRIDList"] = ids;
    main["F_Amount"] = NumberOf(d->amount);
    main["F_Deposit"] = NumberOf(d->deposit);
    main["F_IsAccounting"] = 1;
    main["F_Auditing"] = d->auditing;
    main["F_UserID"] = d->user;
    main["JSR"] = NameOfPartner(db, account, IntOf(Member(d->head, "F_StaffID")));
    Json sub = Json::array();
    Stmt q(db, "SELECT entry_id, body FROM ledger_fin_entry WHERE account_id = ? AND doc_id = ? "
               "ORDER BY seq");
    q.bind(1, account).bind(2, docId);
    while (q.step()) {
        Json row = ObjectOfText(q.text(1));
        // The id comes from the key column and not from the body. Sent back with the row, it is
        // what lets KeptEntryId recognise the row at the next save.
        row["FE_ID"] = q.integer(0);
        sub.push_back(std::move(row));
    }
    // These are the items this document wrote off, listed even when nothing is left open on them.
    // `settled` already includes this document's share: an item of 100 with 40 written off here
    // and nothing elsewhere shows 40 settled and 60 open.
    Json cf = Json::array();
    for (const Alloc& a : allocs) {
        Stmt i(db, "SELECT i.recode, i.doc_date, i.amount, i.settled, COALESCE(d.code, a.code) "
                   "FROM ledger_open_item i LEFT JOIN ledger_doc d ON d.account_id = "
                   "i.account_id AND d.doc_id = i.item_id LEFT JOIN ledger_doc a ON a.account_id "
                   "= i.account_id AND a.advance_item = i.item_id WHERE i.account_id = ? AND "
                   "i.item_id = ?");
        i.bind(1, account).bind(2, a.item);
        // An item that no longer exists is left out of these rows, though its id and amount still
        // appear in `F_HXList` and `F_SRIDList`.
        if (!i.step())
            continue;
        const Scaled amount = i.integer(2), settled = i.integer(3);
        cf.push_back({{"单据编号", i.text(4)},
                      {"业务类型", OpenItemKindName(static_cast<int>(i.integer(0)))},
                      {"单据日期", i.text(1)},
                      {"单据金额", NumberOf(amount)},
                      {"已核销金额", NumberOf(settled)},
                      {"未核销金额", NumberOf(amount - settled)},
                      {"CF_ID", a.item}});
    }
    return {{"MainData", std::move(main)}, {"SubData", std::move(sub)}, {"CFData", std::move(cf)}};
}

// --- changing ----------------------------------------------------------------------------------

Outcome SaveFinanceDocument(Db& db, const Caller& who, const Json& payload, const LogWriter& log) {
    // What can be judged from the payload and the partner table is checked first, before the
    // transaction opens. After that an existing document is reversed completely and booked again
    // from the payload, so editing and creating share one path and no differences have to be
    // worked out.
    const Json& head = Member(payload, "MainData");
    const Json& rows = Member(payload, "SubData");
    if (!head.is_object())
        return Outcome::Fail("单据数据格式错误，无法保存！");
    const int kind = static_cast<int>(IntOf(Member(head, "F_ReCode")));
    if (!IsFinanceKind(kind))
        return Outcome::Fail(kWrongKind);
    const bool audit = AuditFlag(payload, head, "F_Auditing");
    const std::int64_t account = who.account;
    // Other income and expense: lines by category on one account, partner optional, no
    // write-offs, no advance.
    const bool transfer = IsTransferKind(kind);
    // Transfers count as `other` from here on, so they too skip write-offs, discount and advance.
    // The places where they differ test `transfer` first.
    const bool other = IsOtherFinanceKind(kind) || transfer;
    const BalanceKind bk = KindOfFinance(kind);
    // A partner sent with a transfer is ignored, and a negative id counts as none.
    const std::int64_t partner =
        transfer ? 0 : std::max<std::int64_t>(0, IntOf(Member(head, "F_CustID")));
    if (partner <= 0 && !other)
        return Outcome::Fail(kind == 10012 ? "请选择客户！" : "请选择供应商！");
    const std::string headAccount = Trim(TextOf(head, "F_Account"));
    // A transfer is exempt because it names its accounts on the rows, where TransferEntries checks
    // them.
    if (other && !transfer && SettlementValue(headAccount).empty())
        return Outcome::Fail("请选择账户！");
    // Also covers other income and expense: the partner is optional there, but one that is given
    // must exist under this account.
    if (partner > 0) {
        Stmt q(db, "SELECT 1 FROM t_customer WHERE UserCode = ? AND CU_ID = ?");
        q.bind(1, account).bind(2, partner);
        if (!q.step())
            return Outcome::Fail("往来单位不存在，可能已被删除！");
    }
    std::vector<Alloc> allocs;
    std::string message;
    // For the other kinds a sent `F_HXList` is not even read. `allocs` then stays empty and the
    // write-off loops further down do nothing.
    if (!other && !ParseWriteOffs(Member(head, "F_HXList"), allocs, message))
        return Outcome::Fail(message);
    Scaled disj = 0;
    if (!other) {
        if (const NumberFault f = ReadBounded(Member(head, "F_Disj"), kAmountBound, disj);
            f != NumberFault::None)
            return Outcome::Fail(NumberFaultMessage(f, 0, "折扣金额", kAmountBound));
    }
    if (disj < 0)
        return Outcome::Fail("折扣金额不能小于零！");

    // From here on the tables change, and a refusal may return after the old booking has been
    // reversed. Those returns rely on the uncommitted transaction being undone when `tx` goes out
    // of scope.
    Transaction tx(db);
    std::int64_t id = IntOf(Member(head, "F_ID"));
    std::optional<FinDoc> old;
    Json oldReply;
    // The kind test stops a stored document from changing kind, for example a receipt being saved
    // over as a payment. For a new document this call also replaces `id` with the number it was
    // given.
    if (const char* refusal = OpenFinSave(
            db, who, kFinance, id, [&](const FinDoc& d) { return d.reCode == kind; }, kAdvanceUsed,
            ReadFinanceDocument, old, oldReply))
        return Outcome::Fail(refusal);
    std::vector<std::int64_t> oldEntries;
    if (old) {
        // The entry keys are read before the booking they belong to goes.
        oldEntries = StoredEntryIds(db, account, id);
        // Reversing first lets the checks below see the items as if this document did not exist.
        // If it had written off all of an item of 100, the item is back at 0 settled, and saving
        // again with 80 passes; otherwise nothing would be open. It also frees the entry ids for
        // reuse.
        ReverseFinance(db, account, id);
    }
    const std::string date = DocumentDate(TextOf(head, "F_date"));

    // Settlement rows: rows marked for deletion and blank rows never count.
    std::vector<Entry> entries;
    std::set<std::int64_t> kept;
    std::vector<std::string> categories;
    // Summed in 128 bits, so that many large rows cannot overflow before FitsScaled tests the
    // total.
    __int128 money128 = 0;
    int rowNo = 0;
    if (transfer) {
        Scaled moved = 0;
        // The account names are collected into `categories`, so the summary code below joins them
        // just as it joins the categories of other documents.
        if (!TransferEntries(db, account, rows, audit, oldEntries, entries, categories, moved,
                             message))
            return Outcome::Fail(message);
        money128 = moved;
    } else if (rows.is_array()) {
        for (const Json& row : rows) {
            // Counted before any row is skipped, so the number in a message matches the row's
            // position as sent, deleted and blank rows included.
            ++rowNo;
            if (!row.is_object() || TextOf(row, "DEL") == "DEL")
                continue;
            Entry e;
            if (const NumberFault f = ReadBounded(Member(row, "FE_Amount"), kAmountBound, e.amount);
                f != NumberFault::None)
                return Outcome::Fail(NumberFaultMessage(f, rowNo, "结算金额", kAmountBound));
            // Every line of an other receipt or payment books on the head's account.
            const std::string rowAccount = other ? headAccount : TextOf(row, "FE_Account");
            e.cashAccount = SettlementValue(rowAccount);
            const std::string category = CommaSafe(Trim(TextOf(row, "FE_Type")));
            // What counts as blank depends on the kind: no amount and no category for other
            // documents, no amount and no account for receipts and payments. A half-filled row is
            // not blank and runs into the refusals below, so a category with amount 0 is refused,
            // not dropped.
            if (other ? e.amount == 0 && category.empty() : e.amount == 0 && e.cashAccount.empty())
                continue;
            if (e.amount <= 0)
                return Outcome::Fail(other ? "金额必须大于零！" : "结算金额必须大于零！");
            if (e.cashAccount.empty())
                return Outcome::Fail("有结算金额的行必须选择结算账户！");
            if (other && category.empty())
                return Outcome::Fail("有金额的行必须选择类别！");
            e.id = KeptEntryId(db, account, row, oldEntries, kept);
            e.reCode = kind;
            // Money comes in for 10012 and 10030 and goes out for the remaining kinds handled
            // here, 10011 and 10031.
            e.sign = kind == 10012 || kind == 10030 ? 1 : -1;
            e.body = Json::object();
            // The body keeps the account as it was sent, for display, while `cash_account` holds
            // the SettlementValue form that FinanceCashOf sums by.
            e.body["FE_Account"] = Trim(rowAccount);
            e.body["FE_Amount"] = NumberOf(e.amount);
            if (other) {
                e.body["FE_Type"] = category;
                e.body["FE_Smm"] = TextOf(row, "FE_Smm");
                if (std::find(categories.begin(), categories.end(), category) == categories.end())
                    categories.push_back(category);
            } else {
                e.body["FE_AccountD"] = TextOf(row, "FE_AccountD");
                e.body["FE_DCode"] = TextOf(row, "FE_DCode");
            }
            e.body["FE_Node"] = TextOf(row, "FE_Node");
            e.body["FE_ReCode"] = std::to_string(kind);
            e.body["FE_Auditing"] = audit ? 1 : 0;
            money128 += e.amount;
            entries.push_back(std::move(e));
        }
    }
    if (entries.empty())
        return Outcome::Fail(other ? "一行有效数据都没有录入，保存不了啊！！"
                                   : "要在上表录入收付款数据啊！！");
    Scaled money = 0;
    // The fit test has to come first, because `money` is meaningful only once the 128-bit sum has
    // been found to fit.
    if (!FitsScaled(money128, &money) || money > kAmountBound.max)
        return Outcome::Fail("结算金额合计超出范围！");

    // Write-offs: each against an open debit item of this partner, never above what is open;
    // the conditional update keeps two documents saved at once from writing off the same money.
    __int128 total = 0;
    std::string codes;
    std::set<std::string> seenCodes;
    for (const Alloc& a : allocs) {
        Stmt q(db, "SELECT i.partner_id, i.kind, i.direction, i.amount, i.settled, "
                   "COALESCE(d.code, a.code) FROM ledger_open_item i LEFT JOIN ledger_doc d ON "
                   "d.account_id = i.account_id AND d.doc_id = i.item_id LEFT JOIN ledger_doc a "
                   "ON a.account_id = i.account_id AND a.advance_item = i.item_id WHERE "
                   "i.account_id = ? AND i.item_id = ?");
        q.bind(1, account).bind(2, a.item);
        // The kind must match as well as the partner, so a receipt cannot write off a payable item
        // of the same partner. A document may not settle its own advance either.
        if (!q.step() || q.integer(0) != partner || q.text(1) != KindText(bk) ||
            q.integer(2) != 1 || a.item == id)
            return Outcome::Fail("要核销的单据不存在或不属于该往来单位，请刷新后重试！");
        const std::string code = q.text(5);
        // Read before the update and used just for the refusal message.
        const Scaled open = q.integer(3) - q.integer(4);
        Stmt up(db, "UPDATE ledger_open_item SET settled = settled + ? WHERE account_id = ? AND "
                    "item_id = ? AND amount - settled >= ?");
        // The limit sits in the WHERE clause: with an amount of 100 and 70 settled, writing off 30
        // changes one row, while 31 changes none, and the row count below turns that into a
        // refusal.
        up.bind(1, a.amount).bind(2, account).bind(3, a.item).bind(4, a.amount).run();
        if (db.changes() != 1)
            return Outcome::Fail("单据“" + code + "”的本次核销金额" + MoneyText(a.amount) +
                                 "超过了未核销金额" + MoneyText(open < 0 ? 0 : open) + "！");
        total += a.amount;
        // Two items can share a code, for instance a document and the advance recorded on it, so
        // the summary names each code once.
        if (seenCodes.insert(code).second)
            codes += (codes.empty() ? "" : ",") + code;
    }
    // The discount settles debt just as money does: 90 received with a discount of 10 may write
    // off up to 100.
    if (total > money + disj)
        return Outcome::Fail("核销金额合计" + MoneyText(static_cast<Scaled>(total)) +
                             "超过了结算金额与折扣金额之和" + MoneyText(money + disj) + "！");
    // What the write-offs leave over becomes the advance: 90 received plus 10 discount less 70
    // written off leaves 30. The check above keeps it from going negative.
    const Scaled advance = other ? 0 : money + disj - static_cast<Scaled>(total);

    FinDoc d;
    d.id = id;
    d.reCode = kind;
    d.date = date;
    d.partner = partner;
    // An edit keeps the original user, so the document does not pass to whoever saved it last.
    d.user = old ? old->user : who.user;
    d.auditing = audit ? 1 : 0;
    d.amount = money;
    d.deposit = advance;
    d.code = AssignDocumentNumber(db, account, kind, TextOf(head, "F_code"), id);
    // The summary as the lists show it, from the stored write-offs.
    std::string smm;
    if (!allocs.empty()) {
        // At most 12 characters of the codes, then the number of write-offs: codes "A-1" and "A-2"
        // give "A-1,A-2...2笔". The count is of allocations and can be higher than the number of
        // codes named.
        smm = wire::CharPrefix(codes, 12) + "..." + std::to_string(allocs.size()) + "笔";
    }
    // Filled only for the other kinds, which have no write-offs, so the summary is either codes or
    // names and not a mix.
    for (const std::string& c : categories)
        smm += (smm.empty() ? "" : ",") + c;
    // Built from nothing rather than from the sent head, so a field not listed here is not stored
    // even if the client sends it.
    Json h = Json::object();
    h["F_ReCode"] = std::to_string(kind);
    h["F_ID"] = id;
    h["F_code"] = d.code;
    h["F_date"] = date;
    h["F_CustID"] = partner;
    h["F_StaffID"] = IntOf(Member(head, "F_StaffID"));
    h["F_Count"] = 0;
    h["F_Smm"] = smm;
    h["F_Deposit"] = NumberOf(advance);
    h["F_Disj"] = NumberOf(disj);
    h["F_Amount"] = NumberOf(money);
    h["F_WriteOff"] = NumberOf(static_cast<Scaled>(total));
    // A transfer has no single account, so the head shows the joined names of all accounts
    // involved. Receipts and payments get no `F_Account` here, as their accounts stand on the
    // rows.
    if (transfer)
        h["F_Account"] = smm;
    else if (other)
        h["F_Account"] = headAccount;
    h["F_Node"] = TextOf(head, "F_Node");
    h["F_Auditing"] = d.auditing;
    h["F_SaveDate"] = NowText();
    h["F_AudDate"] = audit ? NowText() : std::string();
    d.head = h;
    const std::string headText = wire::DumpCompact(d.head);
    if (old) {
        // The kind, series and user columns are left out because an edit does not change them.
        Stmt up(db, "UPDATE ledger_doc SET code = ?, doc_date = ?, partner_id = ?, save_date = "
                    "?, aud_date = ?, auditing = ?, amount = ?, deposit = ?, head = ? WHERE "
                    "account_id = ? AND doc_id = ?");
        up.bind(1, d.code).bind(2, date).bind(3, partner).bind(4, NowText());
        up.bind(5, audit ? NowText() : std::string()).bind(6, d.auditing).bind(7, money);
        up.bind(8, advance).bind(9, headText).bind(10, account).bind(11, id).run();
        // The list columns are derived from the head text and must be rewritten whenever it
        // changes. The insert below binds them in the same statement instead.
        WriteFinanceListHead(db, account, id, headText);
    } else {
        Stmt ins(db, "INSERT INTO ledger_doc (account_id, doc_id, family, recode, series, code, "
                     "doc_date, partner_id, user_id, save_date, aud_date, auditing, order_id, "
                     "amount, deposit, paym, cash_account, head, cash_staff, cash_note, "
                     "list_supp, list_cmmdts, list_disj, list_fre, list_ordercd, list_node, "
                     "fin_smm, fin_writeoff, fin_disj, fin_staff, fin_note) VALUES (?, ?, ?, "
                     "?, ?, ?, ?, ?, ?, ?, ?, ?, 0, ?, ?, 0, '', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
                     "?, ?, ?)");
        ins.bind(1, account).bind(2, id).bind(3, kFinance).bind(4, kind).bind(5, kind);
        ins.bind(6, d.code).bind(7, date).bind(8, partner).bind(9, d.user).bind(10, NowText());
        ins.bind(11, audit ? NowText() : std::string()).bind(12, d.auditing).bind(13, money);
        ins.bind(14, advance).bind(15, headText);
        // Fills the eight placeholders 16 to 23, `cash_staff` to `list_node`; the finance columns
        // go on at 24. A column added in between shifts all later numbers.
        BindHeadColumns(ins, 16, HeadColumnsOf(kFinance, d.head, headText));
        const FinanceListHead listed = FinanceListHeadOf(headText);
        ins.bind(24, listed.smm).bind(25, listed.writeOff).bind(26, listed.disj);
        ins.bind(27, listed.staff).bind(28, listed.note).run();
    }
    // Numbered by what was kept, so skipped rows leave no gaps, and a transfer's out entry comes
    // directly before its in entry.
    int seq = 0;
    for (const Entry& e : entries) {
        Stmt ins(db, "INSERT INTO ledger_fin_entry (account_id, entry_id, doc_id, seq, recode, "
                     "cash_account, move_date, amount, body, list_recode, list_account, "
                     "list_amount, list_method, list_ref, list_note, list_to) VALUES (?, ?, ?, ?, "
                     "?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        const std::string bodyText = wire::DumpCompact(e.body);
        // Derived from the same text that is stored as the body, so the list columns and the body
        // agree.
        const FinanceListEntry listed = FinanceListEntryOf(bodyText);
        ins.bind(1, account).bind(2, e.id).bind(3, id).bind(4, ++seq).bind(5, e.reCode);
        // The one place where the sign is applied. Each entry takes the document's date as its
        // `move_date`.
        ins.bind(6, e.cashAccount).bind(7, date).bind(8, e.sign * e.amount).bind(9, bodyText);
        ins.bind(10, listed.reCode).bind(11, listed.account).bind(12, listed.amount);
        ins.bind(13, listed.method).bind(14, listed.ref).bind(15, listed.note);
        ins.bind(16, listed.to).run();
    }
    seq = 0;
    for (const Alloc& a : allocs) {
        Stmt ins(db, "INSERT INTO ledger_alloc (account_id, doc_id, item_id, seq, amount) VALUES "
                     "(?, ?, ?, ?, ?)");
        // Records what the update above added to `settled`. ReverseFinance gives back exactly
        // these amounts, so the two must stay equal.
        ins.bind(1, account).bind(2, id).bind(3, a.item).bind(4, ++seq).bind(5, a.amount).run();
    }
    // Books the advance under this document's own id, the id by which ReverseFinance deletes it
    // and OpenFinSave looks up whether it has been used.
    if (!other)
        PutPartnerItem(db, account, id, partner, bk, -1, kind, date, advance, 0);
    return LoggedSave(db, account, tx, log, kind, id, audit, old.has_value(), oldReply,
                      ReadFinanceDocument);
}

Outcome UnauditFinanceDocument(Db& db, const Caller& who, std::int64_t docId,
                               const LogWriter& log) {
    Transaction tx(db);
    const auto d = LoadFinDoc(db, who.account, docId);
    // Save and delete pass true here. With false, an audited document has to get through, since
    // the branch below acts on nothing else.
    if (const char* refusal = ChangeRefusal(d ? &*d : nullptr, who, false))
        return Outcome::Fail(refusal);
    // Taking back the audit opens the document for changes, so it is refused once its advance has
    // been used, with the same message as for save and delete.
    if (UsedByWriteOff(db, who.account, docId))
        return Outcome::Fail(kAdvanceUsed);
    // A document that is not audited is left unchanged and unlogged, yet the call still succeeds
    // and returns its current content.
    if (d->auditing == 1) {
        const Json before = ReadFinanceDocument(db, who.account, docId);
        WriteFinanceListHead(db, who.account, docId,
                             ClearFinAudit(db, who.account, *d, "F_Auditing", "F_AudDate"));
        Stmt e(db, "SELECT entry_id, body FROM ledger_fin_entry WHERE account_id = ? AND doc_id "
                   "= ?");
        e.bind(1, who.account).bind(2, docId);
        // All bodies are collected before the first update, so the query is finished before the
        // table it reads is written to.
        std::vector<std::pair<std::int64_t, Json>> bodies;
        while (e.step())
            bodies.push_back({e.integer(0), ParseText(e.text(1))});
        for (auto& [entry, body] : bodies) {
            // A body that does not parse to an object is left as it is rather than being replaced.
            if (!body.is_object())
                continue;
            // The audit flag is repeated in each entry's body, so clearing the head alone would
            // leave the rows showing as audited.
            body["FE_Auditing"] = 0;
            const std::string text = wire::DumpCompact(body);
            Stmt u(db, "UPDATE ledger_fin_entry SET body = ? WHERE account_id = ? AND entry_id "
                       "= ?");
            u.bind(1, text).bind(2, who.account).bind(3, entry).run();
            WriteFinanceListEntry(db, who.account, entry, text);
        }
        if (log)
            log(d->reCode, docId, "反审核", wire::DumpCompact(before));
    }
    // The reply is read after the updates and before the commit, so it shows the cleared audit
    // state.
    return Committed(tx, docId, ReadFinanceDocument(db, who.account, docId));
}

Outcome DeleteFinanceDocument(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log) {
    return DeleteFinDoc(db, who, docId, kFinance, kAdvanceUsed, ReadFinanceDocument, log);
}

} // namespace store::ledger
