// Invoice records on the ledger: an invoice received from a supplier (10035) or issued to a
// customer (10034) and what it covers of the partner's stock-ins or stock-outs. What a document
// has been invoiced is always the sum of the stored allocations, so no figure can drift.
#include "Ledger.h"
#include "LedgerInternal.h"
#include "ListPages.h"

#include "store/Accounts.h"
#include "store/PartnerStore.h"
#include "store/ReportRows.h"
#include "store/Schema.h"
#include "store/TextFilter.h"
#include "wire/TextRules.h"

#include <map>
#include <set>

namespace store::ledger {

namespace {

// Keeps invoice records in two tables: the head in ledger_invoice and, in ledger_invoice_alloc,
// one amount for each covered stock document. Request arguments first pass through the Parse
// functions, which fill a query struct or refuse with a message; the listing functions then turn
// that struct into SQL. A save checks the whole record, opens a transaction, measures each wanted
// amount against what the document still has uninvoiced, and then writes the head and its
// allocations. ReadInvoice rebuilds the reply from both tables and also supplies the log's earlier
// state, so saves and deletes call it before they write.
const MigrationRegistrar kInvoiceV1({
    "ledger_invoice",
    1,
    {
        "CREATE TABLE ledger_invoice (account_id BIGINT NOT NULL, invoice_id BIGINT NOT NULL, "
        "recode INTEGER NOT NULL, partner_id BIGINT NOT NULL, user_id BIGINT NOT NULL, "
        "inv_date VARCHAR(10) NOT NULL, code VARCHAR(64) NOT NULL, cntt VARCHAR(400) NOT NULL, "
        "dutynum VARCHAR(200) NOT NULL, amount BIGINT NOT NULL, save_date VARCHAR(19) NOT NULL, "
        "PRIMARY KEY (account_id, invoice_id))",
        "CREATE INDEX ledger_invoice_date ON ledger_invoice (account_id, recode, inv_date)",
        // What one invoice covers of one stock document.
        "CREATE TABLE ledger_invoice_alloc (account_id BIGINT NOT NULL, invoice_id BIGINT NOT "
        "NULL, doc_id BIGINT NOT NULL, seq INTEGER NOT NULL, amount BIGINT NOT NULL, PRIMARY KEY "
        "(account_id, invoice_id, doc_id))",
        "CREATE INDEX ledger_invoice_alloc_doc ON ledger_invoice_alloc (account_id, doc_id)",
    },
});

// The list goes out in pages that seek on its order (invoice date, then id).
const MigrationRegistrar kInvoicePaging({
    "ledger_invoice",
    2,
    {
        "DROP INDEX ledger_invoice_date",
        "CREATE INDEX ledger_invoice_date ON ledger_invoice (account_id, recode, inv_date, "
        "invoice_id)",
    },
});

constexpr const char* kNoInvoice = "发票记录不存在，可能已被删除！";
// Counted with wire::CharCount, not in bytes, so a Chinese character uses up one place. Raising a
// limit also means looking at the column widths in ledger_invoice: 64 for code, 400 for cntt, 200
// for dutynum.
constexpr std::size_t kCodeChars = 50, kTitleChars = 100, kDutyChars = 50;

// Goes through the same NumberOf as the replies, so a refusal shows a figure the way the screen
// received it.
std::string MoneyText(Scaled v) {
    return wire::DumpCompact(NumberOf(v));
}

// "开票" or "收票", as the screens word the amounts.
std::string Word(int invoiceKind) {
    // Any kind other than 10035 counts as issued here; both callers work with a kind that
    // SaveInvoice has already passed through IsInvoiceKind.
    return invoiceKind == 10035 ? "收票" : "开票";
}

// The head of a record as stored. `user` is who first saved it and decides who may change it;
// `amount` is the total of the allocations at the last save.
struct InvoiceRow {
    std::int64_t id = 0;
    int reCode = 0;
    std::int64_t partner = 0, user = 0;
    std::string date, code, cntt, dutynum, saveDate;
    Scaled amount = 0;
};

// None for an id of 0 or below, without asking the database, so callers can pass an unchecked id.
// The columns are read by position: a change to the SELECT list has to be followed in the numbers
// below.
std::optional<InvoiceRow> LoadInvoice(Db& db, std::int64_t account, std::int64_t id) {
    if (id <= 0)
        return std::nullopt;
    Stmt q(db, "SELECT recode, partner_id, user_id, inv_date, code, cntt, dutynum, amount, "
               "save_date FROM ledger_invoice WHERE account_id = ? AND invoice_id = ?");
    q.bind(1, account).bind(2, id);
    if (!q.step())
        return std::nullopt;
    InvoiceRow r;
    r.id = id;
    r.reCode = static_cast<int>(q.integer(0));
    r.partner = q.integer(1);
    r.user = q.integer(2);
    r.date = q.text(3);
    r.code = q.text(4);
    r.cntt = q.text(5);
    r.dutynum = q.text(6);
    r.amount = q.integer(7);
    r.saveDate = q.text(8);
    return r;
}

struct Covered {
    std::int64_t doc = 0;
    Scaled amount = 0;
};

// Returns the allocations in the order they were saved. It does not look whether the documents are
// still stored; ReadInvoice does that for each one.
std::vector<Covered> LoadCovered(Db& db, std::int64_t account, std::int64_t invoice) {
    std::vector<Covered> out;
    Stmt q(db, "SELECT doc_id, amount FROM ledger_invoice_alloc WHERE account_id = ? AND "
               "invoice_id = ? ORDER BY seq");
    q.bind(1, account).bind(2, invoice);
    while (q.step())
        out.push_back({q.integer(0), q.integer(1)});
    return out;
}

// The stock document as an invoice sees it.
struct DocFacts {
    int reCode = 0;
    std::int64_t partner = 0, user = 0;
    std::string code;
    Scaled amount = 0;
};

// The family condition matters because ledger_doc holds other documents too: the id of a finance
// document gives none here and so can never be invoiced.
std::optional<DocFacts> LoadDocFacts(Db& db, std::int64_t account, std::int64_t doc) {
    Stmt q(db, "SELECT recode, partner_id, user_id, code, amount FROM ledger_doc WHERE "
               "account_id = ? AND doc_id = ? AND family = 'stock'");
    q.bind(1, account).bind(2, doc);
    if (!q.step())
        return std::nullopt;
    return DocFacts{static_cast<int>(q.integer(0)), q.integer(1), q.integer(2), q.text(3),
                    q.integer(4)};
}

// Whether every line of the document lies in one of the caller's warehouses.
bool WithinDepots(Db& db, const Caller& who, std::int64_t doc) {
    // An empty list means the caller is not bound to warehouses, not that nothing is allowed.
    if (who.depots.empty())
        return true;
    const std::set<std::int64_t> bound(who.depots.begin(), who.depots.end());
    Stmt q(db, "SELECT DISTINCT depot_id FROM ledger_line WHERE account_id = ? AND doc_id = ?");
    q.bind(1, who.account).bind(2, doc);
    // One line in a foreign warehouse is enough to refuse the document. A document without lines
    // passes, as it does in ScopeDocuments.
    while (q.step())
        if (!bound.count(q.integer(0)))
            return false;
    return true;
}

// The documents' SQL scope of the caller: own documents unless others' are visible, and only
// documents wholly in the caller's warehouses.
void ScopeDocuments(reports::Query& q, const Caller& who) {
    // The SQL counterpart of WithinDepots, used where many documents are listed at once; the two
    // have to agree, or a document offered in the list would be refused by the save. The query it
    // extends must name ledger_doc `d`.
    if (!who.depots.empty()) {
        q.sql(" AND NOT EXISTS (SELECT 1 FROM ledger_line l WHERE l.account_id = d.account_id "
              "AND l.doc_id = d.doc_id AND l.depot_id NOT IN (");
        // Each placeholder is added together with its value, which keeps the values in the order
        // of the question marks; three warehouses give "?, ?, ?".
        for (size_t i = 0; i < who.depots.size(); ++i) {
            q.sql(i ? ", ?" : "?");
            q.val(who.depots[i]);
        }
        q.sql("))");
    }
    // Documents stored with user 0 have no owner and stay visible to every caller.
    if (!who.isMain && !who.seeOthers)
        q.sql(" AND (d.user_id = ? OR d.user_id = 0)").val(who.user);
}

struct PartnerFacts {
    std::string name, cntt, dutynum;
};

// A partner that can't be read gives blank texts instead of a failure, so its documents and
// invoices can still be shown.
PartnerFacts FactsOfPartner(Db& db, std::int64_t account, std::int64_t partner) {
    const Json p = ReadPartner(db, account, partner);
    if (!p.is_object())
        return {};
    return {TextOf(p, "CU_Name"), TextOf(p, "CU_Cntt"), TextOf(p, "CU_Dutynum")};
}

// The row form shared by the picking list and the stored invoice. `invoiced` is what all invoices
// together cover of the document, not one invoice's share: with an amount of 1000 and 300
// invoiced, the open part shown is 700.
Json DocumentRow(const std::string& date, const std::string& code, int reCode,
                 const PartnerFacts& partner, Scaled amount, Scaled invoiced, std::int64_t doc) {
    return {{"单据日期", date},
            {"单据编号", code},
            {"单据类型", KindName(reCode)},
            {"往来单位", partner.name},
            {"单据金额", NumberOf(amount)},
            {"已开票额", NumberOf(invoiced)},
            {"未开票额", NumberOf(amount - invoiced)},
            {"公司名称", partner.cntt},
            {"税号", partner.dutynum},
            {"CF_ID", doc},
            {"CF_recode", reCode}};
}

// "HX_<id>" members of the allocation text in their order, each with its amount in whole cents
// and above 0; the "HXCode_<id>" members name the document kind. False with a message.
struct Wanted {
    std::int64_t doc = 0;
    Scaled amount = 0;
    // 0 when no kind was sent; the save then leaves out the comparison with the expected kind.
    int kindSent = 0;
};

bool ParseAllocations(const Json& sent, int invoiceKind, std::vector<Wanted>& out,
                      std::string& message) {
    const std::string word = Word(invoiceKind);
    const char* format = "发票核销数据格式错误，无法保存！";
    // The allocations may arrive as an object or as its JSON text. A null or blank text becomes an
    // empty object, which passes here with no entries and is then refused by SaveInvoice; anything
    // else that is no object is a format error.
    Json hx = sent;
    if (sent.is_string())
        hx = Trim(sent.get<std::string>()).empty() ? Json::object()
                                                   : ParseText(sent.get<std::string>());
    if (sent.is_null())
        hx = Json::object();
    if (!hx.is_object()) {
        message = format;
        return false;
    }
    std::map<std::int64_t, int> codes;
    for (auto it = hx.begin(); it != hx.end(); ++it) {
        const std::string& key = it.key();
        // The two prefixes can't be confused, since "HXCode_" does not begin with "HX_". Cutting 7
        // or 3 characters leaves the id: both "HXCode_12" and "HX_12" give "12".
        const bool isCode = key.rfind("HXCode_", 0) == 0;
        if (!isCode && key.rfind("HX_", 0) != 0) {
            message = format;
            return false;
        }
        const std::string idText = key.substr(isCode ? 7 : 3);
        // At most 18 digits, since any such number fits 64 bits and std::stoll below can't throw
        // for overflow. The digit test also keeps out signs, blanks and an empty id.
        if (idText.empty() || idText.size() > 18 ||
            idText.find_first_not_of("0123456789") != std::string::npos) {
            message = format;
            return false;
        }
        const std::int64_t doc = std::stoll(idText);
        if (doc <= 0) {
            message = format;
            return false;
        }
        if (isCode) {
            // Kept aside until the loop ends, because the kind of a document may come before or
            // after its amount.
            codes[doc] = static_cast<int>(IntOf(it.value()));
            continue;
        }
        Wanted w;
        w.doc = doc;
        // The row number in the messages counts the amounts only: after two accepted amounts the
        // next one is row 3, however many kind members lie between.
        const int row = static_cast<int>(out.size()) + 1;
        if (const NumberFault f = ReadBounded(it.value(), kAmountBound, w.amount);
            f != NumberFault::None) {
            message = NumberFaultMessage(f, row, "本次" + word + "额", kAmountBound);
            return false;
        }
        // A zero amount refuses the whole save; the entry is not silently dropped.
        if (w.amount <= 0) {
            message = "第" + std::to_string(row) + "行本次" + word + "额必须大于零！";
            return false;
        }
        out.push_back(w);
    }
    // Joins the kinds to their amounts. A kind without an amount has no effect.
    for (Wanted& w : out)
        if (const auto c = codes.find(w.doc); c != codes.end())
            w.kindSent = c->second;
    return true;
}

// Only trims. SaveInvoice measures the length afterwards, so blanks at either end don't count
// towards the limits.
std::string LimitedText(const Json& record, const char* key) {
    return Trim(TextOf(record, key));
}

} // namespace

// --- what the stock documents ask of the invoices ----------------------------------------------

Scaled InvoicedOf(Db& db, std::int64_t account, std::int64_t doc) {
    // Sums over every invoice, including one that is being edited, so SaveInvoice has to take that
    // record's own share out again. COALESCE turns the NULL sum of a document without allocations
    // into 0.
    Stmt q(db, "SELECT COALESCE(SUM(amount), 0) FROM ledger_invoice_alloc WHERE account_id = ? "
               "AND doc_id = ?");
    q.bind(1, account).bind(2, doc);
    return q.step() ? q.integer(0) : 0;
}

// --- public ------------------------------------------------------------------------------------

bool IsInvoiceKind(int reCode) {
    return reCode == 10035 || reCode == 10034;
}

// A received invoice (10035) covers documents of kind 10002, an issued one (10034) those of kind
// 10005. 0 stands for a kind that is no invoice.
int InvoicedDocumentKind(int invoiceKind) {
    return invoiceKind == 10035 ? 10002 : invoiceKind == 10034 ? 10005 : 0;
}

bool ParseInvoiceDocQuery(const Json& args, InvoiceDocQuery& out, std::string& message) {
    // Set before the checks so that each early return already carries the refusal; it is cleared
    // once everything has been read. On false, `out` may be partly filled and must not be used.
    message = "查询条件格式错误！";
    if (!args.is_object())
        return false;
    const std::string kind = Trim(TextOf(args, "tblType"));
    if (kind == "10002")
        out.docKind = 10002;
    else if (kind == "10005")
        out.docKind = 10005;
    else
        return false;
    // A missing partner is not refused here; InvoiceDocuments answers it with an empty list.
    out.partner = IntOf(Member(args, "CustID"));
    if (!ReadListPeriod(args, out.fromDate, out.toDate))
        return false;
    out.code = Trim(TextOf(args, "Code"));
    out.dropDone = IntOf(Member(args, "IsDone")) == 1;
    message.clear();
    return true;
}

Json InvoiceDocuments(Db& db, const Caller& who, const InvoiceDocQuery& query) {
    Json out = Json::array();
    // No partner lists nothing, never every partner's documents.
    if (query.partner <= 0 || MatchesNothing(query.code))
        return out;
    const PartnerFacts partner = FactsOfPartner(db, who.account, query.partner);
    reports::Query q;
    // The inner SELECT computes the same sum as InvoicedOf, but within the one statement, which
    // saves a query for each document listed.
    q.sql("SELECT d.doc_id, d.recode, d.code, d.doc_date, d.amount, (SELECT COALESCE(SUM("
          "a.amount), 0) FROM ledger_invoice_alloc a WHERE a.account_id = d.account_id AND "
          "a.doc_id = d.doc_id) FROM ledger_doc d WHERE d.account_id = ? AND d.family = 'stock' "
          "AND d.recode = ? AND d.partner_id = ?")
        .val(who.account)
        .val(static_cast<std::int64_t>(query.docKind))
        .val(query.partner);
    if (!query.fromDate.empty())
        q.sql(" AND d.doc_date >= ?").val(query.fromDate);
    if (!query.toDate.empty())
        q.sql(" AND d.doc_date <= ?").val(query.toDate);
    if (!query.code.empty())
        q.sql(" AND d.code LIKE ? ESCAPE '\\'").val(ContainsPattern(query.code));
    ScopeDocuments(q, who);
    q.sql(" ORDER BY d.doc_date, d.doc_id");
    Stmt s(db, q.text());
    q.bindTo(s);
    while (s.step()) {
        const Scaled amount = s.integer(4), invoiced = s.integer(5);
        // Drops documents with nothing left to invoice: an amount of 500 with 500 invoiced goes,
        // one with 499 invoiced stays with 1 open.
        if (query.dropDone && amount - invoiced <= 0)
            continue;
        out.push_back(DocumentRow(s.text(3), s.text(2), static_cast<int>(s.integer(1)), partner,
                                  amount, invoiced, s.integer(0)));
    }
    return out;
}

// `kind` and `owner` are left untouched when the record does not exist, so they mean something
// only after true.
bool InvoiceOwner(Db& db, std::int64_t account, std::int64_t id, int& kind, std::int64_t& owner) {
    const auto r = LoadInvoice(db, account, id);
    if (!r)
        return false;
    kind = r->reCode;
    owner = r->user;
    return true;
}

// A null Json when there is no such record. The reply has the allocations twice: as IN_IHXList, in
// the form ParseAllocations reads, and as SubData rows for display.
Json ReadInvoice(Db& db, std::int64_t account, std::int64_t id) {
    const auto r = LoadInvoice(db, account, id);
    if (!r)
        return Json();
    const PartnerFacts partner = FactsOfPartner(db, account, r->partner);
    Json hx = Json::object();
    std::string ids;
    Json sub = Json::array();
    for (const Covered& c : LoadCovered(db, account, id)) {
        const auto d = LoadDocFacts(db, account, c.doc);
        // An allocation whose stock document is no longer stored is left out of all three lists,
        // while IN_Amount keeps the stored total; the lines shown can then add up to less than it.
        if (!d)
            continue;
        // This invoice's own share of the document, whereas the SubData row below gets the sum
        // over all invoices from InvoicedOf. With shares of 300 and 200 on two invoices, the first
        // shows 300 here and 500 there.
        hx["HX_" + std::to_string(c.doc)] = NumberOf(c.amount);
        hx["HXCode_" + std::to_string(c.doc)] = d->reCode;
        ids += (ids.empty() ? "" : ",") + std::to_string(c.doc);
        Stmt q(db, "SELECT doc_date FROM ledger_doc WHERE account_id = ? AND doc_id = ?");
        q.bind(1, account).bind(2, c.doc);
        const std::string date = q.step() ? q.text(0) : std::string();
        sub.push_back(DocumentRow(date, d->code, d->reCode, partner, d->amount,
                                  InvoicedOf(db, account, c.doc), c.doc));
    }
    return {{"IN_ID", std::to_string(r->id)},
            {"IN_ReCode", r->reCode},
            {"IN_CustID", r->partner},
            {"IN_CustNm", partner.name},
            {"IN_Date", r->date},
            {"IN_Cntt", r->cntt},
            {"IN_Dutynum", r->dutynum},
            {"IN_Code", r->code},
            {"IN_Amount", NumberOf(r->amount)},
            {"IN_IDList", ids},
            {"IN_IHXList", wire::DumpCompact(hx)},
            {"IN_UserID", r->user},
            {"SubData", sub}};
}

// Saves a new record or replaces a stored one. The fields are checked first, then rights, partner
// and open amounts against the database; all of these refusals come before the first write.
Outcome SaveInvoice(Db& db, const Caller& who, const Json& record, const LogWriter& log) {
    if (!record.is_object())
        return Outcome::Fail("发票数据格式错误，无法保存！");
    const int kind = static_cast<int>(IntOf(Member(record, "IN_ReCode")));
    if (!IsInvoiceKind(kind))
        return Outcome::Fail("发票类型错误，无法保存！");
    const std::string word = Word(kind);
    const std::string idText = Trim(TextOf(record, "IN_ID"));
    std::int64_t id = 0;
    // An empty id or "0" means a new record. Any other text must give a positive number, otherwise
    // a broken id would create a second record instead of failing the edit.
    if (!idText.empty() && idText != "0") {
        id = IntOf(Member(record, "IN_ID"));
        if (id <= 0)
            return Outcome::Fail(kNoInvoice);
    }
    const std::string date = DateOf(TextOf(record, "IN_Date"));
    if (date.empty())
        return Outcome::Fail("发票日期格式错误！");
    const std::string code = LimitedText(record, "IN_Code");
    const std::string cntt = LimitedText(record, "IN_Cntt");
    const std::string dutynum = LimitedText(record, "IN_Dutynum");
    if (code.empty())
        return Outcome::Fail("请输入发票号！");
    if (wire::CharCount(code) > kCodeChars)
        return Outcome::Fail("发票号不能超过" + std::to_string(kCodeChars) + "个字！");
    if (wire::CharCount(cntt) > kTitleChars)
        return Outcome::Fail("抬头不能超过" + std::to_string(kTitleChars) + "个字！");
    if (wire::CharCount(dutynum) > kDutyChars)
        return Outcome::Fail("税号不能超过" + std::to_string(kDutyChars) + "个字！");
    std::vector<Wanted> wanted;
    std::string message;
    if (!ParseAllocations(Member(record, "IN_IHXList"), kind, wanted, message))
        return Outcome::Fail(message);
    // An invoice has to cover at least one document: the invoice list is built from the covered
    // documents, and a record without any would never appear in it.
    if (wanted.empty())
        return Outcome::Fail("一行有效数据都没有录入，保存不了啊！！");

    // From here on the reads that the limits rest on and the writes that follow belong to one
    // transaction; a refusal returns without reaching the commit at the end.
    Transaction tx(db);
    std::optional<InvoiceRow> old;
    std::int64_t partner = 0;
    std::map<std::int64_t, Scaled> ownOld;
    if (id > 0) {
        old = LoadInvoice(db, who.account, id);
        // The kind of a stored record is fixed as well: saving it under the other kind is answered
        // as if it did not exist.
        if (!old || old->reCode != kind)
            return Outcome::Fail(kNoInvoice);
        if (!CanChange(who, old->user))
            return Outcome::Fail(kNotYours);
        // A stored record keeps its partner, whatever the screen last queried.
        partner = old->partner;
        // What this record covered before the edit, by document. The loop below looks documents up
        // with [], which gives 0 for one newly added to the invoice.
        for (const Covered& c : LoadCovered(db, who.account, id))
            ownOld[c.doc] += c.amount;
    } else {
        partner = IntOf(Member(record, "IN_CustID"));
        if (partner <= 0)
            return Outcome::Fail("请选择往来单位！");
        if (ReadPartner(db, who.account, partner).is_null())
            return Outcome::Fail("往来单位不存在，可能已被删除！");
    }
    const int docKind = InvoicedDocumentKind(kind);
    // Wider than Scaled, so that adding up many amounts, each within its own bound, can't overflow
    // before the total is tested.
    __int128 total = 0;
    for (const Wanted& w : wanted) {
        const auto d = LoadDocFacts(db, who.account, w.doc);
        // Checked again for each document because the ids come from the request, not from the list
        // that was offered. One message covers a missing document, a wrong kind or partner and one
        // the caller may not see.
        if (!d || d->reCode != docKind || d->partner != partner ||
            (w.kindSent != 0 && w.kindSent != docKind) || !CanSee(who, d->user) ||
            !WithinDepots(db, who, w.doc))
            return Outcome::Fail("要" + word + "的单据不存在或不属于该往来单位，请刷新后重试！");
        // What is left once this record's own earlier allocation is taken back.
        const Scaled left = d->amount - (InvoicedOf(db, who.account, w.doc) - ownOld[w.doc]);
        // For a document of 1000 with 700 invoiced, 300 of it by this record, 1000 - (700 - 300)
        // leaves 600 for the edit. A remainder below zero is shown as 0 in the message.
        if (w.amount > left)
            return Outcome::Fail("单据“" + d->code + "”的本次" + word + "额" + MoneyText(w.amount) +
                                 "超过了未" + word + "额" + MoneyText(left < 0 ? 0 : left) + "！");
        total += w.amount;
    }
    Scaled amount = 0;
    // The total has to keep the upper bound of a single amount too; FitsScaled puts it into
    // `amount`, which becomes the head's stored amount.
    if (!FitsScaled(total, &amount) || amount > kAmountBound.max)
        return Outcome::Fail("发票金额超出范围！");

    // Has to be read before the statements below overwrite the head and delete the allocations.
    // The log gets an empty text for a new record.
    const std::string before = old ? wire::DumpCompact(ReadInvoice(db, who.account, id)) : "";
    // Taken after the last check, so a refused save asks for no number.
    if (!old)
        id = NextSequenceValue(db, who.account, "invoice");
    const std::string now = NowText();
    if (old) {
        // Kind, partner, user and save date are left out on purpose of the rule that they belong
        // to the first save: an edit by somebody else does not make that person the owner.
        Stmt up(db, "UPDATE ledger_invoice SET inv_date = ?, code = ?, cntt = ?, dutynum = ?, "
                    "amount = ? WHERE account_id = ? AND invoice_id = ?");
        up.bind(1, date).bind(2, code).bind(3, cntt).bind(4, dutynum).bind(5, amount);
        up.bind(6, who.account).bind(7, id).run();
        // The old allocations go before the new ones are inserted; a document kept on the invoice
        // would otherwise collide with its old row on the primary key (account, invoice,
        // document).
        Stmt del(db, "DELETE FROM ledger_invoice_alloc WHERE account_id = ? AND invoice_id = ?");
        del.bind(1, who.account).bind(2, id).run();
    } else {
        Stmt ins(db, "INSERT INTO ledger_invoice (account_id, invoice_id, recode, partner_id, "
                     "user_id, inv_date, code, cntt, dutynum, amount, save_date) VALUES (?, ?, "
                     "?, ?, ?, ?, ?, ?, ?, ?, ?)");
        ins.bind(1, who.account).bind(2, id).bind(3, kind).bind(4, partner).bind(5, who.user);
        ins.bind(6, date).bind(7, code).bind(8, cntt).bind(9, dutynum).bind(10, amount);
        ins.bind(11, now).run();
    }
    // Counts from 1 in the order of the parsed allocations; LoadCovered and the invoice list sort
    // by it.
    int seq = 0;
    for (const Wanted& w : wanted) {
        Stmt a(db, "INSERT INTO ledger_invoice_alloc (account_id, invoice_id, doc_id, seq, "
                   "amount) VALUES (?, ?, ?, ?, ?)");
        a.bind(1, who.account).bind(2, id).bind(3, w.doc).bind(4, ++seq).bind(5, w.amount).run();
    }
    if (log)
        log(kind, id, old ? "修改" : "新增", before);
    // The reply is read back inside the transaction after the inserts, so its invoiced and open
    // figures already include this save.
    return Committed(tx, id, ReadInvoice(db, who.account, id));
}

Outcome DeleteInvoice(Db& db, const Caller& who, std::int64_t id, const LogWriter& log) {
    Transaction tx(db);
    const auto r = LoadInvoice(db, who.account, id);
    if (!r)
        return Outcome::Fail(kNoInvoice);
    if (!CanChange(who, r->user))
        return Outcome::Fail(kNotYours);
    const std::string before = wire::DumpCompact(ReadInvoice(db, who.account, id));
    // InvoicedOf sums this table without looking at the heads, so allocations left behind would
    // keep the documents counted as invoiced.
    Stmt a(db, "DELETE FROM ledger_invoice_alloc WHERE account_id = ? AND invoice_id = ?");
    a.bind(1, who.account).bind(2, id).run();
    Stmt d(db, "DELETE FROM ledger_invoice WHERE account_id = ? AND invoice_id = ?");
    d.bind(1, who.account).bind(2, id).run();
    if (log)
        log(r->reCode, id, "删除", before);
    return Committed(tx, id, Json::array());
}

bool ParseInvoiceListQuery(const Json& args, InvoiceListQuery& out, std::string& message) {
    message = "查询条件格式错误！";
    if (!args.is_object())
        return false;
    out.kind = static_cast<int>(IntOf(Member(args, "tblType")));
    if (!IsInvoiceKind(out.kind))
        return false;
    out.partner = IntOf(Member(args, "CustID"));
    if (!ReadListPeriod(args, out.fromDate, out.toDate))
        return false;
    const std::int64_t dateIdx = IntOf(Member(args, "DateIdx"));
    const std::int64_t codeIdx = IntOf(Member(args, "codeIdx"));
    // Each index is a choice of two: 0 searches by the invoice's own date or number, 1 by that of
    // the covered documents. Any other value is refused. The two are independent, so an invoice
    // date can be combined with a document number.
    if ((dateIdx != 0 && dateIdx != 1) || (codeIdx != 0 && codeIdx != 1))
        return false;
    out.byDocumentDate = dateIdx == 1;
    out.byDocumentCode = codeIdx == 1;
    out.code = Trim(TextOf(args, "code"));
    message.clear();
    return true;
}

bool WriteInvoiceList(Db& db, const Caller& who, const InvoiceListQuery& query, RowStream& rows) {
    if (MatchesNothing(query.code))
        return true;
    // The seek, the sort and the page walk all take this one order; if they differed, rows could
    // be skipped or repeated between pages. The id separates invoices of the same date.
    static const PageOrder kOrder{"i.inv_date", "i.invoice_id"};
    // What a covered document must be to be listed: in the range and of the number, when the
    // list goes by the documents' dates or numbers.
    const auto docFilter = [&](reports::Query& q) {
        // Used twice, in the EXISTS that selects invoices and in the statement that loads their
        // documents. With a period by document date of the 1st to the 10th, an invoice covering
        // documents of the 3rd and the 20th is listed with the first one alone. Both queries must
        // call ledger_doc `d`.
        if (query.byDocumentDate) {
            if (!query.fromDate.empty())
                q.sql(" AND d.doc_date >= ?").val(query.fromDate);
            if (!query.toDate.empty())
                q.sql(" AND d.doc_date <= ?").val(query.toDate);
        }
        if (!query.code.empty() && query.byDocumentCode)
            q.sql(" AND d.code LIKE ? ESCAPE '\\'").val(ContainsPattern(query.code));
    };
    // Hides the outer struct of the same name within this function; a list row also needs the
    // document's kind, number, date and amount.
    struct Covered {
        std::int64_t amount = 0, docAmount = 0;
        int kind = 0;
        std::string code, date;
    };
    struct Invoice {
        std::int64_t id = 0, user = 0, amount = 0;
        std::string date, code, title, saved, partner;
        std::vector<Covered> covered;
    };
    PageWalk<Invoice> walk;
    walk.query = [&](const std::optional<PageKey>& after) {
        reports::Query q;
        // The LEFT JOIN with COALESCE keeps an invoice whose partner is no longer stored, with a
        // blank name.
        q.sql("SELECT i.invoice_id, i.inv_date, i.user_id, i.code, i.cntt, i.amount, "
              "i.save_date, COALESCE(c.CU_Name, '') FROM ledger_invoice i LEFT JOIN t_customer c "
              "ON c.CU_ID = i.partner_id AND c.UserCode = i.account_id WHERE i.account_id = ? "
              "AND i.recode = ?")
            .val(who.account)
            .val(static_cast<std::int64_t>(query.kind));
        AddSeek(q, kOrder, after);
        if (query.partner > 0)
            q.sql(" AND i.partner_id = ?").val(query.partner);
        if (!query.byDocumentDate) {
            if (!query.fromDate.empty())
                q.sql(" AND i.inv_date >= ?").val(query.fromDate);
            if (!query.toDate.empty())
                q.sql(" AND i.inv_date <= ?").val(query.toDate);
        }
        if (!query.code.empty() && !query.byDocumentCode)
            q.sql(" AND i.code LIKE ? ESCAPE '\\'").val(ContainsPattern(query.code));
        if (!who.isMain && !who.seeOthers)
            q.sql(" AND (i.user_id = ? OR i.user_id = 0)").val(who.user);
        // EXISTS and not a join, so that an invoice covering three documents is still one row of
        // the page and the seek key stays unique.
        q.sql(" AND EXISTS (SELECT 1 FROM ledger_invoice_alloc a JOIN ledger_doc d ON "
              "d.account_id = a.account_id AND d.doc_id = a.doc_id WHERE a.account_id = "
              "i.account_id AND a.invoice_id = i.invoice_id");
        docFilter(q);
        q.sql(")");
        AddPage(q, kOrder);
        return q;
    };
    walk.read = [](const Stmt& s, Invoice& i) {
        // Filled by position: the values follow the member order of Invoice, not the column order
        // of the SELECT, so members and values have to be moved together. The save date is cut to
        // its first 10 characters, the day.
        i = {s.integer(0),
             s.integer(2),
             s.integer(5),
             s.text(1),
             s.text(3),
             s.text(4),
             s.text(6).substr(0, 10),
             s.text(7),
             {}};
        return true;
    };
    // What the page's invoices cover, in one statement.
    walk.complete = [&](Page<Invoice>& page) {
        reports::Query aq;
        aq.sql("SELECT a.invoice_id, a.amount, d.recode, d.code, d.doc_date, d.amount FROM "
               "ledger_invoice_alloc a JOIN ledger_doc d ON d.account_id = a.account_id AND "
               "d.doc_id = a.doc_id WHERE a.account_id = ?")
            .val(who.account)
            .in("a.invoice_id", page.ids);
        docFilter(aq);
        aq.sql(" ORDER BY a.invoice_id, a.seq");
        EachRow(db, aq, [&](const Stmt& a) {
            // Each allocation is handed to its invoice by id; the sort by seq keeps the documents
            // of an invoice in their saved order.
            page.of(a.integer(0))
                .covered.push_back({a.integer(1), a.integer(5), static_cast<int>(a.integer(2)),
                                    a.text(3), a.text(4)});
        });
    };
    walk.write = [&](const Invoice& i) {
        // One row for each covered document, with the invoice's own values repeated. An invoice of
        // 500 over documents of 300 and 200 gives two rows that both show 500 as 发票金额, so that
        // column must not be added up.
        for (const Covered& c : i.covered) {
            RowText r(rows.next());
            r.text("单据日期", c.date).text("单据编号", c.code).text("单据类型", KindName(c.kind));
            r.text("往来单位", i.partner).scaled("单据金额", c.docAmount);
            r.scaled("开票金额", c.amount).text("发票日期", i.date).scaled("发票金额", i.amount);
            r.text("发票号", i.code).text("发票抬头", i.title).text("登记日期", i.saved);
            r.text("IN_ID", std::to_string(i.id)).text("IN_UserID", std::to_string(i.user));
        }
    };
    return WalkPages(db, rows, kOrder, walk);
}

// Collects the rows of WriteInvoiceList into one array, so both ways of asking share the same
// filters and row form.
Json ListInvoices(Db& db, const Caller& who, const InvoiceListQuery& query) {
    return RowsOf([&](RowStream& rows) { return WriteInvoiceList(db, who, query, rows); });
}

} // namespace store::ledger
