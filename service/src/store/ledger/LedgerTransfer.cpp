// Stock transfers between the warehouses of an account and cost adjustments: stock documents
// whose lines move stock or value without a partner, booked into the same cost chains as the
// stock-in and stock-out documents.
#include "JsonMemberSql.h"
#include "LedgerInternal.h"
#include "ListPages.h"

#include "store/Accounts.h"
#include "store/MasterLists.h"
#include "store/Schema.h"
#include "store/SerialStock.h"
#include "store/StockReports.h"
#include "wire/TextRules.h"

#include <algorithm>
#include <map>
#include <set>

namespace store::ledger {

namespace {

// An in-entry names the out-entry whose cost it takes.
const MigrationRegistrar kTransferSchema({
    "ledger_transfer",
    1,
    {
        "ALTER TABLE ledger_move ADD COLUMN pair_line BIGINT NOT NULL DEFAULT 0",
        "CREATE INDEX ledger_move_pair ON ledger_move (account_id, pair_line)",
    },
});

// Only an in-entry names its pair: the other movements, every save's, stay out of the index.
const MigrationRegistrar kTransferPairs({
    "ledger_transfer",
    2,
    {
        "DROP INDEX ledger_move_pair",
        "CREATE INDEX ledger_move_pair ON ledger_move (account_id, pair_line) WHERE pair_line <> 0",
    },
});

// A transfer's line keeps what the history list shows of it beside its text, written by the
// save; the list's lines come from the index alone. A line another writer stores keeps NULLs
// and the list reads its text (the columns of a rewritten text are cleared by the trigger that
// copies an assembly line's).
//
// An older store gets them where SQL reads the text as the list does and the list's number
// text follows from the copy: a whole quantity above zero (a fraction stays NULL), the line
// kind as the save writes it, a target warehouse id.
std::string FillTransferLines() {
    // Builds one UPDATE statement as text. The JsonMemberSql values give the SQL pieces that test
    // and read a member of the stored line text, so older lines are filled inside the database and
    // nothing is parsed here.
    const std::string body = "ledger_line.body";
    const JsonMemberSql qty{body, "SRE_Qty"}, kind{body, "SRE_ReCode"}, to{body, "SRE_CDeptcdTo"};
    // The line kind counts whether the JSON holds it as text or as an integer, since stored lines
    // may carry either form. Both are compared as the same number, so kind 10007 is matched by
    // "10007" and by 10007.
    const auto kindIs = [&](int k) {
        const std::string n = std::to_string(k);
        return "(" + kind.type() + " = 'text' AND " + kind.value() + " = '" + n + "' OR " +
               kind.type() + " = 'integer' AND " + kind.value() + " = " + n + ")";
    };
    // A quantity of 3 is stored as 30000, the scaled form the list turns back into text. The upper
    // limit keeps the product at 9 * 10^18 or less, just inside a signed 64-bit integer. Neither
    // CASE has an ELSE, so whatever fails a test stays NULL and sends the list back to the line's
    // text. The rows are picked through ledger_doc because the document kind stands there.
    return "UPDATE ledger_line SET (list_qty, list_unit, list_note, list_to) = (SELECT CASE WHEN " +
           qty.known() + " AND " + qty.type() + " = 'integer' AND " + qty.value() + " > 0 AND " +
           qty.value() + " <= 900000000000000 THEN " + qty.value() + " * 10000 END, " +
           JsonMemberSql{body, "SRE_CmUnt"}.text() + ", " + JsonMemberSql{body, "SRE_Node"}.text() +
           ", CASE WHEN NOT (" + kind.known() + ") THEN NULL WHEN " + kindIs(kStockTransferInRow) +
           " THEN 0 WHEN " + kindIs(kStockTransferKind) + " AND " + to.known() + " AND " +
           to.type() + " = 'integer' AND " + to.value() + " > 0 THEN " + to.value() +
           " END) WHERE rowid IN (SELECT l.rowid FROM ledger_doc d JOIN ledger_line l ON "
           "l.account_id = d.account_id AND l.doc_id = d.doc_id WHERE d.family = 'stock' AND "
           "d.recode = " +
           std::to_string(kStockTransferKind) + ")";
}

// The order of the steps matters: list_to must exist before the UPDATE fills it and before the
// index names it. The UPDATE also sets list_qty, list_unit and list_note, which are not added here
// and must already be present. ledger_line_doc has to hold every column the transfer list selects;
// a column added to that statement alone would bring back a table read for each line.
const MigrationRegistrar kTransferListColumns({
    "ledger_transfer",
    3,
    {
        "ALTER TABLE ledger_line ADD COLUMN list_to BIGINT",
        FillTransferLines(),
        "DROP INDEX ledger_line_doc",
        "CREATE INDEX ledger_line_doc ON ledger_line (account_id, doc_id, seq, commodity_id, "
        "depot_id, qty, amount, line_id, list_qty, list_unit, list_note, list_to)",
        // The heads of a page of either list from an index of their own kind: the heads' rows
        // hold their whole texts, many times what the list shows.
        "CREATE INDEX ledger_doc_transfers ON ledger_doc (account_id, doc_date, doc_id, code, "
        "auditing, aud_date, user_id, cash_note) WHERE family = 'stock' AND recode = 10007",
        "CREATE INDEX ledger_doc_cost_adjustments ON ledger_doc (account_id, doc_date, doc_id, "
        "code, auditing, aud_date, user_id, cash_note, amount, state) WHERE family = 'stock' AND "
        "recode = 10010",
    },
});
// The numbers are spelled out in the two partial indexes and again in the list statements. SQLite
// uses a partial index only when the statement's own text implies the index condition, and a
// statement with INDEXED BY fails to prepare if it cannot use that index. A changed constant
// therefore has to stop the build here.
static_assert(kStockTransferKind == 10007 && kCostAdjustmentKind == 10010,
              "the list indexes name the kinds");

// A code field holding this text counts as empty: both saves refuse it for a commodity kept by
// serial number or batch.
constexpr const char* kPickPending = "请选择";
constexpr const char* kNoValidLine = "一行有效数据都没有录入，保存不了啊！！";

// The receiving half of a transfer is recognised by the kind inside the line's JSON alone.
// SaveStockTransfer therefore writes SRE_ReCode into both halves before storing them, since taking
// a transfer back, replying with it and listing it all rely on this test.
bool IsInEntry(const Json& body) {
    return IntOf(Member(body, "SRE_ReCode")) == kStockTransferInRow;
}

// Stores one movement of a line. The quantity is signed, negative when stock leaves, and `own`
// goes into both cost and own_cost as the starting value. `pairLine` is the line id of the
// out-entry for a transfer's in-entry and 0 for anything else, which also keeps the row out of the
// partial index on pair_line.
void InsertMove(Db& db, std::int64_t account, const LineRow& l, std::int64_t doc,
                const std::string& date, Scaled qty, Scaled own, bool atAverage,
                std::int64_t pairLine) {
    Stmt mv(db, "INSERT INTO ledger_move (account_id, line_id, doc_id, commodity_id, depot_id, "
                "move_date, qty, cost, at_average, own_cost, pair_line) VALUES (?, ?, ?, ?, ?, ?, "
                "?, ?, ?, ?, ?)");
    mv.bind(1, account).bind(2, l.id).bind(3, doc).bind(4, l.commodity).bind(5, l.depot);
    mv.bind(6, date).bind(7, qty).bind(8, own).bind(9, atAverage ? 1 : 0).bind(10, own);
    mv.bind(11, pairLine).run();
}

// Takes back the stored effect of a transfer or an adjustment: the serials and batches of the
// in-entries leave their target first, then those of the out-entries return to their source;
// the movements go and their chains are noted. Empty on success, else the refusal.
std::string ReverseMoves(Db& db, std::int64_t account, const DocRow& d,
                         const std::vector<LineRow>& lines, CommodityCache& cm,
                         std::map<PairKey, ChainStart>& changes) {
    // Notes the stored date of the document, not a newly sent one. When a save moves a document to
    // another day, the chains must be recomputed from its old place as well as from the new one,
    // which the save notes itself in the same map.
    for (const LineRow& l : lines)
        NoteChange(changes, l.commodity, l.depot, d.date, d.id);
    // Line order alone would not do: each out-entry is stored before its in-entry, so a single
    // pass would put a serial back in the source while the target still holds it. Adjustments skip
    // this step because they move no serials. A refusal leaves before the movements are deleted.
    if (d.reCode == kStockTransferKind)
        for (const bool inPass : {true, false})
            for (const LineRow& l : lines)
                if (IsInEntry(l.body) == inPass)
                    if (std::string r =
                            MoveSerials(db, account, cm.get(l.commodity), l, inPass ? -1 : 1);
                        !r.empty())
                        return r;
    Stmt del(db, "DELETE FROM ledger_move WHERE account_id = ? AND doc_id = ?");
    del.bind(1, account).bind(2, d.id).run();
    return {};
}

// The held batch of a warehouse by its number: the row holding at least `qty` first, else any.
std::optional<SerialStockRow> HeldBatch(Db& db, std::int64_t account, std::int64_t commodity,
                                        std::int64_t depot, const std::string& code, Scaled qty,
                                        const std::string& prodDate = {}) {
    // With rows of 3 and 8 under the same number, a need of 5 gives the row of 8, while a need of
    // 10 gives the row of 3, the first match. A result may thus hold less than `qty`; only an
    // empty one means that the number, or the number with the given production date, is not held
    // there.
    std::optional<SerialStockRow> any;
    for (const SerialStockRow& r :
         HeldSerialStock(db, account, commodity, {depot}, SerialKind::Batch)) {
        if (r.code != code || (!prodDate.empty() && r.prodDate != prodDate))
            continue;
        if (r.qty >= qty)
            return r;
        if (!any)
            any = r;
    }
    return any;
}

// Drops sent keys that must not end up in the stored text. What an earlier save did is taken from
// the stored lines, never from the SRE_Old_ values, and SRE_ORID is worked out again by
// ReadStockTransfer on each read.
void CleanBody(Json& body) {
    for (const char* k : {"SRE_Old_CID", "SRE_Old_DID", "SRE_Old_IMEI", "SRE_Old_Qty",
                          "SRE_Old_Amount", "SRE_Old_Date", "SRE_IsDell", "SRE_ORID"})
        body.erase(k);
}

// A sent line as the transfer books it, before its serials or batch are checked.
struct SentPair {
    // Position among the sent out-entries, counted from 1 and including those skipped. It is kept
    // so that refusals raised after the first pass can still name the line.
    int lineNo = 0;
    // The two halves share commodity, base quantity, codes and production date, and differ in
    // warehouse, line id and text.
    LineRow out, in;
    Scaled qty = 0; // in the line's unit
    // Ties the two stored halves together as SRE_CSREID: the key that was sent, or the out-entry's
    // line id when there was none. It is unique within the document.
    std::string key;
};

// Deletes a transfer or an adjustment of the kind, taking its effect back.
Outcome DeleteMoves(Db& db, const Caller& who, std::int64_t docId, int kind, DocReader read,
                    const LogWriter& log) {
    // Checks the right to change the document first and its kind second, then undoes the effect
    // and leaves the rest to FinishDelete. That call gets the transaction, the noted chains and
    // the earlier reply together, so nothing here may finish the transaction before it.
    Transaction tx(db);
    const auto d = LoadDoc(db, who.account, docId);
    if (const char* refusal = ChangeRefusal(OfFamily(d, kStockFamily), who, true))
        return Outcome::Fail(refusal);
    if (d->reCode != kind)
        return Outcome::Fail("单据类型错误，无法删除！");
    // Read before anything is undone, because the log is to receive the document as it stood.
    const Json before = read(db, who.account, docId);
    CommodityCache cm(db, who.account);
    std::map<PairKey, ChainStart> changes;
    if (std::string r =
            ReverseMoves(db, who.account, *d, LoadLines(db, who.account, docId), cm, changes);
        !r.empty())
        return Outcome::Fail(r);
    return FinishDelete(db, who.account, tx, *d, changes, before, log);
}

Outcome UnauditMoves(Db& db, const Caller& who, std::int64_t docId, int kind, DocReader read,
                     const LogWriter& log) {
    // Unaudit is told only the family, which transfers and adjustments share. Without this test,
    // the call for one kind would also act on a document of the other. A missing document gives
    // kind 0 and is refused in the same way.
    if (StoredStockKind(db, who.account, docId) != kind)
        return Outcome::Fail(kNoDoc);
    return Unaudit(db, who, docId, kStockFamily, "SR_Auditing", read, true, log);
}

// The head of a transfer or an adjustment as stored: the sent keys with the service's own.
DocRow MovesHead(Db& db, const Caller& who, const Json& head, int kind, std::int64_t id,
                 const std::optional<DocRow>& old, bool audit, const char* state) {
    DocRow d;
    d.id = id;
    d.family = kStockFamily;
    d.reCode = kind;
    d.series = SeriesOf(kind);
    d.date = DocumentDate(TextOf(head, "SR_Date"));
    // An edit keeps the owner of the stored document, whoever saves it. The lists decide by this
    // user who may see the document, so replacing it would move the document out of its owner's
    // sight.
    d.user = old ? old->user : who.user;
    d.saveDate = NowText();
    d.auditing = audit ? 1 : 0;
    d.audDate = audit ? NowText() : std::string();
    d.state = state;
    d.staff = IntOf(Member(head, "SR_StaffID"));
    d.code = AssignNumber(db, who.account, d.series, TextOf(head, "SR_Code"), id);
    // The sent head is copied first and the service's own values are laid over it, so a client
    // cannot choose the id, kind, state or audit flag that is stored. Keys not named here pass
    // through as sent.
    d.head = head;
    d.head["SR_ID"] = id;
    d.head["SR_Code"] = d.code;
    d.head["SR_ReCode"] = std::to_string(kind);
    d.head["SR_Date"] = d.date;
    d.head["SR_State"] = state;
    d.head["SR_StaffID"] = d.staff;
    d.head["SR_Auditing"] = d.auditing;
    // Partner, source document and money keys are cleared because neither kind has them. The one
    // exception is SR_Amount of an adjustment, which SaveCostAdjustment sets afterwards; it must
    // do so after this call or the value would be lost.
    for (const char* k : {"SR_OderID", "SR_OReCode", "SR_SuppID", "SR_TSID"})
        d.head[k] = 0;
    for (const char* k :
         {"SR_CmmDtAmount", "SR_Disj", "SR_Dism", "SR_Deposit", "SR_Fre", "SR_Paym", "SR_Amount"})
        d.head[k] = 0;
    d.head["SR_OderCd"] = "";
    d.head["SR_SuppNm"] = "";
    d.head["SR_Account"] = "";
    return d;
}

// The parts of a reply line every stock kind carries: ids, warehouse, base quantity, the
// commodity's keys.
Json ReplyLine(Db& db, std::int64_t account, const LineRow& l, int auditing, CommodityCache& cm,
               std::map<std::int64_t, std::string>& names) {
    // The name is looked up once per warehouse and kept in the caller's map, which is shared by
    // all lines of the reply.
    auto it = names.find(l.depot);
    if (it == names.end())
        it = names.emplace(l.depot, DepotName(db, account, l.depot)).first;
    // The stored text comes first and the columns overwrite it, so the columns win where the two
    // differ. SRE_Qty stays in the line's own unit while SRE_CostQty and SRE_BQty are in the base
    // unit: 2 boxes of 12 reply with 2, 24 and 24.
    Json row = l.body;
    row["SRE_ID"] = l.id;
    row["SRE_CmID"] = l.commodity;
    row["SRE_CDeptcd"] = l.depot;
    row["SRE_CDeptNm"] = it->second;
    row["SRE_CostQty"] = NumberOf(l.qty);
    row["SRE_BQty"] = NumberOf(l.qty);
    row["SRE_Auditing"] = auditing;
    const Commodity& c = cm.get(l.commodity);
    PutCommodityKeys(row, c, l.commodity);
    row["d_dname"] = it->second;
    return row;
}

// The head of a transfer or cost adjustment as their lists show it, from the first columns of
// their page statements: id, date, number, audit flag and date, owner and the kept note.
struct ListedHead {
    std::int64_t id = 0, owner = 0;
    int auditing = 0;
    std::string date, code, audDate, note;
};

// The positions are part of the contract. ReadListedHead reads columns 0 to 6 by number, both
// lists take the owner from 5, the transfer list takes the document number from 2, and the
// adjustment list appends its amount and state as 7 and 8. A new column in between would shift
// them all.
constexpr const char* kListedHeadColumns =
    "d.doc_id, d.doc_date, d.code, d.auditing, d.aud_date, d.user_id, d.cash_note";

ListedHead ReadListedHead(Db& db, std::int64_t account, const Stmt& s) {
    ListedHead h;
    h.id = s.integer(0);
    h.owner = s.integer(5);
    h.auditing = int(s.integer(3));
    h.date = s.text(1);
    h.code = s.text(2);
    // The audit date is passed on only while the document is audited; otherwise it stays empty,
    // whatever the column holds.
    if (h.auditing == 1)
        h.audDate = s.text(4);
    if (!s.isNull(6)) {
        h.note = s.text(6);
        return h;
    }
    // A head whose note SQL could not tell: read from its text.
    static const std::vector<std::string_view> kHeadKeys = {"SR_Node"};
    Stmt head(db, "SELECT head FROM ledger_doc WHERE account_id = ? AND doc_id = ?");
    head.bind(1, account).bind(2, h.id);
    if (head.step())
        h.note = TextOf(MembersOfText(head.view(0), kHeadKeys), "SR_Node");
    return h;
}

} // namespace

// Only in-entries carry a pair_line other than 0, so one such movement proves that the account has
// a transfer. The condition repeats that of the partial index, which lets SQLite answer from the
// index.
bool AccountHasTransfers(Db& db, std::int64_t account) {
    Stmt q(db, "SELECT 1 FROM ledger_move WHERE account_id = ? AND pair_line <> 0 LIMIT 1");
    q.bind(1, account);
    return q.step();
}

// Carries the cost of a chain's out-entries over to the in-entries paired with them. It looks at
// one commodity in one warehouse from `from` onward, writes the new own_cost of the receiving
// movements and notes their chains in `fed`, so that they can be recomputed in turn. Goods sent
// from A to B and on to C thus get their cost step by step. A pair whose cost already agrees is
// left alone, which lets the spreading come to an end.
void FeedTransfers(Db& db, std::int64_t account, const PairKey& chain, const ChainStart& from,
                   std::map<PairKey, ChainStart>& fed) {
    struct Feed {
        std::int64_t line, commodity, depot, doc;
        std::string date;
        Scaled cost;
    };
    // The pairs are collected and the SELECT is closed at the end of the block before the first
    // UPDATE. Changing ledger_move while a statement is still walking it could disturb the rows
    // that are yet to come.
    std::vector<Feed> feeds;
    {
        // The start is compared as a pair of date and document id. From day 5 and document 40,
        // document 39 of the same day is left out, while document 41 of that day and document 2 of
        // day 6 are included.
        static const std::string sql =
            ChainParts("SELECT i.line_id, i.commodity_id, i.depot_id, i.move_date, i.doc_id, "
                       "i.own_cost, o.cost FROM ledger_move o JOIN ledger_move i ON "
                       "i.account_id = o.account_id AND i.pair_line = o.line_id AND "
                       "i.pair_line <> 0 WHERE "
                       "o.account_id = ?1 AND o.commodity_id = ?2 AND o.depot_id = ?3 AND o.",
                       " AND (o.move_date, o.doc_id) >= (?4, ?5)");
        Stmt q(db, sql);
        q.bind(1, account).bind(2, chain.first).bind(3, chain.second).bind(4, from.date);
        q.bind(5, from.doc);
        while (q.step())
            if (q.integer(5) != -q.integer(6))
                feeds.push_back({q.integer(0), q.integer(1), q.integer(2), q.integer(4), q.text(3),
                                 -q.integer(6)});
    }
    if (feeds.empty())
        return;
    // Only own_cost is written. The cost column of the in-entry and everything after it in the
    // target's chain wait for the recompute that the noted change asks for.
    Stmt up(db, "UPDATE ledger_move SET own_cost = ? WHERE account_id = ? AND line_id = ?");
    for (const Feed& f : feeds) {
        up.bind(1, f.cost).bind(2, account).bind(3, f.line).run();
        up.reset();
        NoteChange(fed, f.commodity, f.depot, f.date, f.doc);
    }
}

// Gives 0 both for a document that does not exist and for one of another family. As 0 is neither
// of the two kinds handled here, callers can compare the result directly.
int StoredStockKind(Db& db, std::int64_t account, std::int64_t docId) {
    Stmt q(db, "SELECT recode FROM ledger_doc WHERE account_id = ? AND doc_id = ? AND family = ?");
    q.bind(1, account).bind(2, docId).bind(3, kStockFamily);
    return q.step() ? static_cast<int>(q.integer(0)) : 0;
}

// --- transfers ---------------------------------------------------------------------------------

Json ReadStockTransfer(Db& db, std::int64_t account, std::int64_t docId) {
    const auto d = LoadDoc(db, account, docId);
    if (!d || d->family != kStockFamily || d->reCode != kStockTransferKind)
        return Json();
    Json r = StockHeadReply(*d);
    r["JSR"] = StaffName(db, account, d->staff);
    const std::vector<LineRow> lines = LoadLines(db, account, d->id);
    // The in-entries are gathered in a pass of their own because an out-entry comes before its
    // in-entry, whose id would not be known yet in a single walk.
    std::map<std::string, std::int64_t> inOf;
    for (const LineRow& l : lines)
        if (IsInEntry(l.body))
            inOf[TextOf(l.body, "SRE_CSREID")] = l.id;
    CommodityCache cm(db, account);
    std::map<std::int64_t, std::string> names;
    Json sub = Json::array();
    for (const LineRow& l : lines) {
        Json row = ReplyLine(db, account, l, d->auditing, cm, names);
        const auto it = inOf.find(TextOf(l.body, "SRE_CSREID"));
        row["SRE_ORID"] = !IsInEntry(l.body) && it != inOf.end() ? it->second : 0;
        sub.push_back(std::move(row));
    }
    r["SubData"] = std::move(sub);
    return r;
}

// Works in two halves. The first checks the sent rows and forms pairs without changing stock; the
// second takes back the stored version, writes head, lines, serials and movements, recomputes the
// costs and only then judges the stock. The order is needed because an edited transfer may take
// the very serials its earlier version had moved. LoggedSave receives the transaction at the end,
// so each refusal returns before that.
Outcome SaveStockTransfer(Db& db, const Caller& who, const Json& payload, const LogWriter& log) {
    const Json& head = Member(payload, "MainData");
    const Json& rows = Member(payload, "SubData");
    if (!head.is_object())
        return Outcome::Fail("单据数据格式错误，无法保存！");
    if (IntOf(Member(head, "SR_ReCode")) != kStockTransferKind)
        return Outcome::Fail(kWrongKind);
    const bool audit = AuditFlag(payload, head, "SR_Auditing");
    const std::int64_t account = who.account;
    Transaction tx(db);
    std::int64_t id = IntOf(Member(head, "SR_ID"));
    StoredDoc stored;
    if (const char* refusal = OpenSave(
            db, who, kStockFamily, id, [](int k) { return k == kStockTransferKind; },
            ReadStockTransfer, stored))
        return Outcome::Fail(refusal);
    auto& [old, oldLines, oldReply] = stored;
    const std::string date = DocumentDate(TextOf(head, "SR_Date"));
    const std::int64_t headSource = IntOf(Member(head, "SR_DepotID"));
    const std::int64_t headTarget = IntOf(Member(head, "SR_CDepotIDTo"));
    CommodityCache cm(db, account);

    // In-entries by their line key; each belongs to exactly one out-entry.
    static constexpr const char* kUnpaired = "调拨单的调入明细不完整，无法保存！";
    // All in-entries are indexed before any out-entry is looked at, so the order of the sent rows
    // does not matter. The pointers refer into `payload`, which must stay unchanged while the
    // pairs are built.
    std::map<std::string, const Json*> ins;
    if (rows.is_array())
        for (const Json& row : rows)
            if (row.is_object() && IntOf(Member(row, "SRE_ReCode")) == kStockTransferInRow) {
                const std::string key = Trim(TextOf(row, "SRE_CSREID"));
                if (key.empty() || !ins.emplace(key, &row).second)
                    return Outcome::Fail(kUnpaired);
            }
    std::vector<SentPair> pairs;
    std::set<std::string> paired, keys;
    std::set<std::int64_t> kept;
    int lineNo = 0;
    if (rows.is_array())
        for (const Json& row : rows) {
            if (!row.is_object())
                continue;
            const std::int64_t rowKind = IntOf(Member(row, "SRE_ReCode"));
            if (rowKind == kStockTransferInRow)
                continue;
            // A row without a kind is taken as an out-entry. It may also come without an in-entry,
            // which is then made from it.
            if (rowKind != kStockTransferKind && rowKind != 0)
                return Outcome::Fail(kWrongKind);
            ++lineNo;
            const std::string key = Trim(TextOf(row, "SRE_CSREID"));
            const auto inIt = key.empty() ? ins.end() : ins.find(key);
            const Json* in = inIt == ins.end() ? nullptr : inIt->second;
            // The in-entry is marked as used before the row can be skipped as deleted or without a
            // commodity. Otherwise its in-entry would look orphaned in the size check after the
            // loop and the whole save would be refused.
            if (in && !paired.insert(key).second)
                return Outcome::Fail(kUnpaired);
            // A pair marked deleted goes, like one left out of the save.
            if (TextOf(row, "SRE_IsDell") == "DEL" || (in && TextOf(*in, "SRE_IsDell") == "DEL"))
                continue;
            SentPair p;
            p.lineNo = lineNo;
            p.out.commodity = IntOf(Member(row, "SRE_CmID"));
            if (p.out.commodity <= 0)
                continue;
            const Commodity& c = cm.get(p.out.commodity);
            if (!c.found)
                return Outcome::Fail(UnknownCommodity(p.out.commodity));
            const std::string prefix = LinePrefix(lineNo);
            std::int64_t src = IntOf(Member(row, "SRE_CDeptcd"));
            std::int64_t dst = IntOf(Member(row, "SRE_CDeptcdTo"));
            if (src <= 0)
                src = headSource;
            if (dst <= 0)
                dst = headTarget;
            // The target comes from the out-entry or the head. An in-entry that names a warehouse
            // of its own must agree with it, while one that names none is accepted.
            if (in) {
                const std::int64_t inDepot = IntOf(Member(*in, "SRE_CDeptcd"));
                if (inDepot > 0 && inDepot != dst)
                    return Outcome::Fail(prefix + "的调入仓库与调入明细不一致，无法保存！");
            }
            if (src <= 0 || !DepotExists(db, account, src))
                return Outcome::Fail(prefix + "的调出仓库不存在，无法保存！");
            if (dst <= 0 || !DepotExists(db, account, dst))
                return Outcome::Fail(prefix + "的调入仓库不存在，无法保存！");
            if (src == dst)
                return Outcome::Fail(prefix + "的调出仓库与调入仓库不能相同！");
            if (std::string e = ReadField(row, "SRE_Qty", kQtyBound, lineNo, "数量", p.qty);
                !e.empty())
                return Outcome::Fail(e);
            if (p.qty <= 0)
                return Outcome::Fail(prefix + "数量必须大于零！");
            Scaled factor = kScale;
            const std::string unit = TextOf(row, "SRE_CmUnt");
            if (!UnitFactor(c.units, c.baseUnit, unit, factor))
                return Outcome::Fail(prefix + "的单位“" + Trim(unit) + "”不是商品“" + NameOf(c) +
                                     "”的计量单位！");
            // Turns the line's unit into the base unit. With a scale of 10000, 3 boxes of 12 are
            // 30000 * 120000 / 10000 = 360000, that is 36 pieces. The result is checked again
            // because a tiny quantity with a small factor can come out as zero, and a large factor
            // can exceed the bound.
            p.out.qty = MulDiv(p.qty, factor, kScale);
            if (p.out.qty <= 0 || p.out.qty > kQtyBound.max)
                return Outcome::Fail(prefix + "数量超出范围！");
            p.out.codes = Trim(TextOf(row, "SRE_IMEI"));
            if ((c.imei || c.shelf) && (p.out.codes.empty() || p.out.codes == kPickPending))
                return Outcome::Fail(prefix + "“" + NameOf(c) + "”还没有选择" +
                                     (c.imei ? "序列号" : "批次") + "！");
            if (c.imei) {
                const auto serials = SplitCodeList(p.out.codes, true);
                // The count is scaled before comparing, so three serials need exactly 30000 in the
                // base unit and a fractional quantity can never match.
                if (static_cast<Scaled>(serials.size()) * kScale != p.out.qty)
                    return Outcome::Fail(prefix + "“" + NameOf(c) + "”的序列号个数与数量不一致！");
                p.out.codes = JoinText(serials, ',');
            } else if (!c.shelf) {
                // Codes sent for a commodity with neither serials nor batches are dropped, so they
                // are neither stored nor matched against stock.
                p.out.codes.clear();
            }
            p.out.depot = src;
            // The copy has to follow the checks on quantity and codes, so that both halves move
            // the same goods, and come before the ids and texts, which differ.
            p.in = p.out;
            p.in.depot = dst;
            p.out.id = KeptLineId(db, account, oldLines, IntOf(Member(row, "SRE_ID")), kept);
            p.in.id =
                KeptLineId(db, account, oldLines, in ? IntOf(Member(*in, "SRE_ID")) : 0, kept);
            // The in-entry follows its out-entry in the document's order, so that a cost
            // recomputed in line order meets the issue before the receipt it feeds.
            if (p.in.id < p.out.id)
                p.in.id = NextSequenceValue(db, account, "document_line");
            // A key made from the line id could equal one sent for another pair, and two
            // out-entries without in-entries could be sent with the same key. Either would tie the
            // wrong halves together on reading, so the repeated key is refused.
            p.key = key.empty() ? std::to_string(p.out.id) : key;
            if (!keys.insert(p.key).second)
                return Outcome::Fail(kUnpaired);
            p.out.body = row;
            p.in.body = in ? *in : row;
            pairs.push_back(std::move(p));
        }
    // `paired` only receives keys found in `ins`, so equal sizes mean that each in-entry met its
    // out-entry. Three in-entries with two of them paired are refused.
    if (paired.size() != ins.size())
        return Outcome::Fail(kUnpaired);
    if (pairs.empty())
        return Outcome::Fail(kNoValidLine);

    // The stock each source held before the save: a transfer may not take more than that.
    std::map<PairKey, Scaled> before;
    // Read before the stored version is taken back, so the figure still includes what that version
    // moved. Each source is kept once, even when several lines draw on it.
    for (const SentPair& p : pairs)
        before.emplace(PairKey{p.out.commodity, p.out.depot},
                       StockOf(db, account, p.out.commodity, p.out.depot).qty);
    std::map<PairKey, ChainStart> changes;
    // Must come before the batch lookup and the serial moves below: only then are the goods of the
    // stored version back in their source and free to be taken again. The lines' kept ids were
    // already settled from `oldLines`.
    if (old)
        if (std::string r = ReverseMoves(db, account, *old, oldLines, cm, changes); !r.empty())
            return Outcome::Fail(r);

    DocRow d = MovesHead(db, who, head, kStockTransferKind, id, old, audit, "仓库调拨");
    std::vector<std::int64_t> sources, targets;
    for (const SentPair& p : pairs) {
        sources.push_back(p.out.depot);
        targets.push_back(p.in.depot);
    }
    d.head["SR_DeptNm"] = "," + DepotNames(db, account, sources) + ",";
    d.head["SR_CDeptNmTo"] = DepotNames(db, account, targets);
    // A head without warehouses takes those of the first pair. On a later save these head values
    // serve as the default for lines that name no warehouse.
    d.head["SR_DepotID"] = headSource > 0 ? headSource : pairs.front().out.depot;
    d.head["SR_CDepotIDTo"] = headTarget > 0 ? headTarget : pairs.front().in.depot;
    UpsertDoc(db, account, d, old.has_value());
    // The lines are written anew as a whole under their kept or new ids, so a line left out of the
    // save disappears without a separate step.
    DeleteLines(db, account, id);

    std::map<std::int64_t, std::string> names;
    auto nameOf = [&](std::int64_t depot) -> const std::string& {
        auto it = names.find(depot);
        if (it == names.end())
            it = names.emplace(depot, DepotName(db, account, depot)).first;
        return it->second;
    };
    int seq = 0;
    for (SentPair& p : pairs) {
        const Commodity& c = cm.get(p.out.commodity);
        // The batch is looked for here and not among the first checks, because an edited transfer
        // may need stock that only returned to the source when its earlier version was taken back.
        if (c.shelf) {
            // The batch leaves with the production date it has in the source, whatever was sent.
            const auto batch =
                HeldBatch(db, account, p.out.commodity, p.out.depot, p.out.codes, p.out.qty);
            if (!batch)
                return Outcome::Fail(LinePrefix(p.lineNo) + "的批次“" + p.out.codes +
                                     "”不在调出仓库的库存中，不能调拨！");
            p.out.prodDate = p.in.prodDate = batch->prodDate;
        }
        const std::string srcName = nameOf(p.out.depot);
        const std::string dstName = nameOf(p.in.depot);
        // Writes the out-entry and then the in-entry, so a pair takes two successive seq values.
        // SRE_CDeptcd is each half's own warehouse and SRE_CDeptcdTo the other one: on the
        // in-entry, that is where the goods come from.
        for (LineRow* l : {&p.out, &p.in}) {
            const bool isIn = l == &p.in;
            CleanBody(l->body);
            l->seq = ++seq;
            Json& b = l->body;
            b["SRE_CmID"] = l->commodity;
            b["SRE_ReCode"] = std::to_string(isIn ? kStockTransferInRow : kStockTransferKind);
            b["SRE_CDeptcd"] = l->depot;
            b["SRE_CDeptNm"] = isIn ? dstName : srcName;
            b["SRE_CDeptcdTo"] = isIn ? p.out.depot : p.in.depot;
            b["SRE_CDeptNmTo"] = isIn ? srcName : dstName;
            b["SRE_CmUnt"] = TextOf(p.out.body, "SRE_CmUnt");
            // Both halves store the same positive quantity in the line's unit. The direction lies
            // in SRE_ReCode and in the sign of the movement, not in the text.
            b["SRE_Qty"] = NumberOf(p.qty);
            b["SRE_CostQty"] = NumberOf(l->qty);
            b["SRE_BQty"] = NumberOf(l->qty);
            // A transfer has no price of its own. Whatever money the client sent is cleared; the
            // cost is kept in ledger_move.
            for (const char* k : {"SRE_Price", "SRE_Amount", "SRE_Fre", "SRE_BPrice", "SRE_BAmount",
                                  "SRE_Tax", "SRE_CostAmount", "SRE_CostPrice"})
                b[k] = 0;
            b["SRE_IMEI"] = l->codes;
            b["SRE_ShSDate"] = l->prodDate.empty() ? "1900-01-01" : l->prodDate;
            b["SRE_isIMEI"] = c.imei ? 1 : 0;
            b["SRE_isShel"] = c.shelf ? 1 : 0;
            b["SRE_CSREID"] = p.key;
            b["SRE_Date"] = d.date;
            b["SRE_SuppID"] = 0;
            b["SRE_CustID"] = 0;
            b["SRE_OEID"] = 0;
            // What the list reads of the stored text, from the values that text is written from.
            const LineListValues list{p.qty, TextOf(b, "SRE_CmUnt"), TextOf(b, "SRE_Node"),
                                      isIn ? 0 : p.in.depot};
            // The target in the list values is 0 for the in-entry. The list statement uses that 0
            // to leave the line out straight from the index, so it must not be given a real
            // warehouse id.
            InsertLine(db, account, id, *l, &list);
        }
        // Out of the source first, so that a serial is never held twice.
        if (std::string r = MoveSerials(db, account, c, p.out, -1); !r.empty())
            return Outcome::Fail(LinePrefix(p.lineNo) + r);
        if (std::string r = MoveSerials(db, account, c, p.in, 1); !r.empty())
            return Outcome::Fail(LinePrefix(p.lineNo) + r);
        // The out-entry leaves at the average of its chain and the in-entry waits for that cost.
        // Both start at 0 and get their values from the recompute, for which pair_line is the
        // link: with out-entry 101 and in-entry 102, the movement of 102 carries 101.
        InsertMove(db, account, p.out, id, d.date, -p.out.qty, 0, true, 0);
        InsertMove(db, account, p.in, id, d.date, p.in.qty, 0, false, p.out.id);
        NoteChange(changes, p.out.commodity, p.out.depot, d.date, id);
        NoteChange(changes, p.in.commodity, p.in.depot, d.date, id);
    }
    if (std::string r = RecomputeAll(db, account, changes); !r.empty())
        return Outcome::Fail(r);
    // A source is refused only if it ends below zero and lower than before the save. With 6 held
    // before and -2 after, the save fails; a source that already stood at -5 and ends at -3
    // passes, so an edit that improves a shortage is not blocked.
    for (const auto& [key, had] : before) {
        const Scaled now = StockOf(db, account, key.first, key.second).qty;
        if (now < 0 && now < had)
            return Outcome::Fail("商品“" + NameOf(cm.get(key.first)) + "”在仓库“" +
                                 DepotName(db, account, key.second) + "”的库存不足，不能调拨！");
    }
    return LoggedSave(db, account, tx, log, kStockTransferKind, id, audit, old.has_value(),
                      OldDocument(oldReply), ReadStockTransfer);
}

Outcome UnauditStockTransfer(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log) {
    return UnauditMoves(db, who, docId, kStockTransferKind, ReadStockTransfer, log);
}

Outcome DeleteStockTransfer(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log) {
    return DeleteMoves(db, who, docId, kStockTransferKind, ReadStockTransfer, log);
}

bool ParseTransferListQuery(const Json& args, TransferListQuery& out, std::string& message) {
    // The general message is set first so that the early returns carry it; only success clears it.
    message = "查询条件格式错误！";
    if (!args.is_object())
        return false;
    out.commodity = IntOf(Member(args, "CmmdtID"));
    out.depot = IntOf(Member(args, "SR_DeptID"));
    if (out.commodity < 0 || out.depot < 0)
        return false;
    if (!ReadListPeriod(args, out.fromDate, out.toDate)) {
        message = "查询条件格式错误：日期！";
        return false;
    }
    out.code = Trim(TextOf(args, "SR_Code"));
    if (wire::CharCount(out.code) > 64)
        return false;
    const std::string type = Trim(TextOf(args, "DeptType"));
    if (type != "" && type != "SRE_CDeptcd" && type != "SRE_CDeptcdTo")
        return false;
    // The warehouse filter applies to the source by default, and to the target only when this type
    // is named. Other values were refused above.
    out.byTarget = type == "SRE_CDeptcdTo";
    const std::string table = Trim(TextOf(args, "tblType"));
    if (table != "" && table != std::to_string(kStockTransferKind))
        return false;
    message.clear();
    return true;
}

// The page walk runs in stages: `query` selects a page of heads, `read` drops those the caller may
// not see, `complete` attaches the lines of the whole page, and `write` puts out one row per line.
// A document whose lines are all filtered away writes nothing.
bool WriteStockTransferList(Db& db, const Caller& who, const TransferListQuery& query,
                            RowStream& rows) {
    static const PageOrder kOrder{"d.doc_date", "d.doc_id"};
    static const std::vector<std::string_view> kLineKeys = {"SRE_ReCode", "SRE_CDeptcdTo",
                                                            "SRE_Qty", "SRE_CmUnt", "SRE_Node"};
    const DepotNameMap depotNames(db, who.account);
    CommodityCache cm(db, who.account);
    struct Line {
        std::int64_t src = 0, dst = 0;
        std::string name, model, unit, note, qty;
    };
    struct Doc {
        ListedHead h;
        std::vector<Line> lines;
    };
    PageWalk<Doc> walk;
    walk.query = [&](const std::optional<PageKey>& after) {
        reports::Query q;
        // The kind stands in the text, so that the store may take the kind's own index.
        q.sql(std::string("SELECT ") + kListedHeadColumns +
              " FROM ledger_doc d INDEXED BY ledger_doc_transfers WHERE d.account_id = ? AND "
              "d.family = 'stock' AND d.recode = 10007")
            .val(who.account);
        AddSeek(q, kOrder, after);
        if (!query.fromDate.empty())
            q.sql(" AND d.doc_date >= ?").val(query.fromDate);
        if (!query.toDate.empty())
            q.sql(" AND d.doc_date <= ?").val(query.toDate);
        // Keeps documents without the commodity from filling the page. The same filter is repeated
        // on the lines later, because a document that passes here may also hold other commodities.
        if (query.commodity > 0)
            q.sql(" AND EXISTS (SELECT 1 FROM ledger_line l WHERE l.account_id = d.account_id "
                  "AND l.doc_id = d.doc_id AND l.commodity_id = ?)")
                .val(query.commodity);
        AddPage(q, kOrder);
        return q;
    };
    walk.read = [&](const Stmt& s, Doc& d) {
        // Visibility and the number filter are checked before the head is read in full, which
        // spares a possible second query for the note of a document that will not be shown.
        if (!CanSee(who, s.integer(5)) || !HoldsText(s.view(2), query.code))
            return false;
        d.h = ReadListedHead(db, who.account, s);
        return true;
    };
    // The out-entries of the page's documents in one statement, from the lines' index: an
    // in-entry whose values are kept is left out there.
    Stmt body(db, "SELECT body FROM ledger_line WHERE account_id = ? AND line_id = ?");
    walk.complete = [&](Page<Doc>& page) {
        reports::Query lq;
        lq.sql("SELECT l.doc_id, l.commodity_id, l.depot_id, l.list_qty, l.list_unit, "
               "l.list_note, l.list_to, l.line_id FROM ledger_line l INDEXED BY ledger_line_doc "
               "WHERE l.account_id = ?")
            .val(who.account)
            .in("l.doc_id", page.ids);
        if (query.commodity > 0)
            lq.sql(" AND l.commodity_id = ?").val(query.commodity);
        // IS NOT treats NULL as different from 0, so lines without kept values come through, where
        // <> would lose them. An in-entry missing one of the other values comes through as well
        // and is dropped once its text has shown its kind.
        lq.sql(" AND (l.list_to IS NOT 0 OR l.list_qty IS NULL OR l.list_unit IS NULL OR "
               "l.list_note IS NULL) ORDER BY l.doc_id, l.seq");
        EachRow(db, lq, [&](const Stmt& l) {
            Line e;
            e.src = l.integer(2);
            // All four values must be present. If even one is NULL, the whole line is read from
            // its text, so kept and parsed values are never mixed in a row.
            if (!l.isNull(3) && !l.isNull(4) && !l.isNull(5) && !l.isNull(6)) {
                e.dst = l.integer(6);
                e.qty = NumberText(l.integer(3));
                e.unit = l.text(4);
                e.note = l.text(5);
            } else {
                // A line whose values are not kept (another writer stored it, or its text was
                // rewritten): read from its text.
                body.bind(1, who.account).bind(2, l.integer(7));
                const Json b =
                    body.step() ? MembersOfText(body.view(0), kLineKeys) : Json::object();
                // Reset only after the text has been parsed, since the view points into the
                // statement's current row. The same statement serves each further line that needs
                // its text.
                body.reset();
                if (IsInEntry(b))
                    return;
                e.dst = IntOf(Member(b, "SRE_CDeptcdTo"));
                e.qty = wire::DumpCompact(Member(b, "SRE_Qty"));
                e.unit = TextOf(b, "SRE_CmUnt");
                e.note = TextOf(b, "SRE_Node");
            }
            // Filtered here and not in SQL, because the target of a line without kept values is
            // known only after its text has been read.
            if (query.depot > 0 && (query.byTarget ? e.dst : e.src) != query.depot)
                return;
            // Both ends must lie within the caller's warehouses. The test is per line, so a
            // document can be listed with some of its lines left out.
            if (!Within(who.depots, e.src) || !Within(who.depots, e.dst))
                return;
            const Commodity& c = cm.get(l.integer(1));
            e.name = NameOf(c);
            e.model = TextOf(c.keys, "c_spec");
            page.of(l.integer(0)).lines.push_back(std::move(e));
        });
    };
    const std::string kind = std::to_string(kStockTransferKind);
    // Documents in list order, each with its lines in line order.
    walk.write = [&](const Doc& d) {
        const ListedHead& h = d.h;
        for (const Line& e : d.lines) {
            RowText r(rows.next());
            r.integer("SR_ID", h.id).text("SR_ReCode", kind).text("SR_Date", h.date);
            r.text("SR_Code", h.code).text("PM", e.name).text("c_spec", e.model);
            r.json("SRE_Qty", e.qty).text("SRE_CmUnt", e.unit);
            r.text("FromD", depotNames(e.src)).text("ToD", depotNames(e.dst));
            r.integer("SR_Auditing", h.auditing).text("SR_AudDate", h.audDate);
            r.text("SRE_Node", e.note).text("SR_Node", h.note).integer("SR_UserID", h.owner);
        }
    };
    return WalkPages(db, rows, kOrder, walk);
}

// Collects the rows of the streaming writer, so both ways of asking give the same rows under the
// same filters.
Json ListStockTransfers(Db& db, const Caller& who, const TransferListQuery& query) {
    return RowsOf([&](RowStream& rows) { return WriteStockTransferList(db, who, query, rows); });
}

// --- cost adjustments --------------------------------------------------------------------------

Json ReadCostAdjustment(Db& db, std::int64_t account, std::int64_t docId) {
    // The kind is checked before the shared stock document reader is called, so the id of any
    // other kind yields an empty Json. OpenSave and the log get this same function as their
    // reader.
    if (StoredStockKind(db, account, docId) != kCostAdjustmentKind)
        return Json();
    return ReadStockDocument(db, account, docId);
}

// Changes value without moving goods. The stored version is taken back before the lines are
// checked, so the later steps see the chains without it. No stock check follows the recompute,
// since the movements have a quantity of 0. As with transfers, LoggedSave gets the transaction
// last.
Outcome SaveCostAdjustment(Db& db, const Caller& who, const Json& payload, const LogWriter& log) {
    const Json& head = Member(payload, "MainData");
    const Json& rows = Member(payload, "SubData");
    if (!head.is_object())
        return Outcome::Fail("单据数据格式错误，无法保存！");
    if (IntOf(Member(head, "SR_ReCode")) != kCostAdjustmentKind)
        return Outcome::Fail(kWrongKind);
    const bool audit = AuditFlag(payload, head, "SR_Auditing");
    const std::int64_t account = who.account;
    Transaction tx(db);
    std::int64_t id = IntOf(Member(head, "SR_ID"));
    CommodityCache cm(db, account);
    std::map<PairKey, ChainStart> changes;
    StoredDoc stored;
    if (const char* refusal = OpenSave(
            db, who, kStockFamily, id, [](int k) { return k == kCostAdjustmentKind; },
            ReadCostAdjustment, stored))
        return Outcome::Fail(refusal);
    auto& [old, oldLines, oldReply] = stored;
    // The amounts stored go back first; the client's old amounts are not read.
    if (old)
        if (std::string r = ReverseMoves(db, account, *old, oldLines, cm, changes); !r.empty())
            return Outcome::Fail(r);
    const std::int64_t headDepot = IntOf(Member(head, "SR_DepotID"));
    std::vector<LineRow> lines;
    std::set<std::int64_t> kept;
    // Summed in 128 bits so that many large amounts cannot overflow on the way; the total is
    // narrowed only after the loop, under a range check.
    __int128 total = 0;
    int lineNo = 0;
    if (rows.is_array())
        for (const Json& row : rows) {
            // Counts every sent row, including those skipped just below, unlike the transfer,
            // which counts out-entries only.
            ++lineNo;
            LineRow l;
            if (!TakesStockLine(row, l))
                continue;
            const Commodity& c = cm.get(l.commodity);
            if (!c.found)
                return Outcome::Fail(UnknownCommodity(l.commodity));
            const std::string prefix = LinePrefix(lineNo);
            l.depot = IntOf(Member(row, "SRE_CDeptcd"));
            if (l.depot <= 0)
                l.depot = headDepot;
            if (l.depot <= 0 || !DepotExists(db, account, l.depot))
                return Outcome::Fail(prefix + "的仓库不存在，无法保存！");
            // No test for a positive value follows, as it does for a transfer's quantity: an
            // adjustment may also lower the value of the stock.
            if (std::string e =
                    ReadField(row, "SRE_Amount", kAmountBound, lineNo, "调整金额", l.amount);
                !e.empty())
                return Outcome::Fail(e);
            l.codes = Trim(TextOf(row, "SRE_IMEI"));
            if ((c.imei || c.shelf) && (l.codes.empty() || l.codes == kPickPending))
                return Outcome::Fail(prefix + "“" + NameOf(c) + "”还没有选择" +
                                     (c.imei ? "序列号" : "批次") + "！");
            if (c.imei) {
                const auto serials = SplitCodeList(l.codes, true);
                // A line has one amount and no rule for dividing it, so it can name only a single
                // serial.
                if (serials.size() != 1)
                    return Outcome::Fail(prefix + "只能调整一个序列号！");
                l.codes = serials.front();
                // One piece is `kScale`, so anything below it means that the serial is not held in
                // this warehouse.
                if (SerialStockQty(db, account, l.commodity, l.depot, SerialKind::Imei, l.codes,
                                   "") < kScale)
                    return Outcome::Fail(prefix + "的序列号“" + l.codes + "”不在该仓库的库存中！");
            } else if (c.shelf) {
                // A needed quantity of 0 is passed because nothing is taken out. The sent
                // production date, when there is one, picks between rows that share a batch
                // number, and the date of the row found is what gets stored.
                const auto batch = HeldBatch(db, account, l.commodity, l.depot, l.codes, 0,
                                             DateOf(TextOf(row, "SRE_ShSDate")));
                if (!batch)
                    return Outcome::Fail(prefix + "的批次“" + l.codes + "”不在该仓库的库存中！");
                l.prodDate = batch->prodDate;
            } else {
                l.codes.clear();
            }
            total += l.amount;
            l.id = KeptLineId(db, account, oldLines, IntOf(Member(row, "SRE_ID")), kept);
            l.body = row;
            CleanBody(l.body);
            Json& b = l.body;
            b["SRE_CmID"] = l.commodity;
            b["SRE_CDeptcd"] = l.depot;
            b["SRE_CDeptNm"] = DepotName(db, account, l.depot);
            for (const char* k : {"SRE_Qty", "SRE_Price", "SRE_Fre", "SRE_BQty", "SRE_BPrice",
                                  "SRE_Tax", "SRE_CostQty"})
                b[k] = 0;
            // The adjustment stands in all three amount keys, while quantities and prices were set
            // to 0 above, so the text shows value alone.
            for (const char* k : {"SRE_Amount", "SRE_BAmount", "SRE_CostAmount"})
                b[k] = NumberOf(l.amount);
            b["SRE_IMEI"] = l.codes;
            b["SRE_ShSDate"] = l.prodDate.empty() ? "1900-01-01" : l.prodDate;
            b["SRE_isIMEI"] = c.imei ? 1 : 0;
            b["SRE_isShel"] = c.shelf ? 1 : 0;
            b["SRE_ReCode"] = std::to_string(kCostAdjustmentKind);
            b["SRE_SRReCode"] = std::to_string(kCostAdjustmentKind);
            lines.push_back(std::move(l));
        }
    if (lines.empty())
        return Outcome::Fail(kNoValidLine);
    Scaled sum = 0;
    // FitsScaled comes first because `sum` is filled by it. The limit holds in both directions and
    // for the total only: lines of 500 and -500 add up to 0 and pass.
    if (!FitsScaled(total, &sum) || sum > kAmountBound.max || sum < -kAmountBound.max)
        return Outcome::Fail("调整金额合计超出范围！");

    DocRow d = MovesHead(db, who, head, kCostAdjustmentKind, id, old, audit, "库存成本调整单");
    // The amount is kept twice: the list reads the column, and the head's text carries it as
    // SR_Amount. Both are set after MovesHead, which had put 0 into the text.
    d.amount = sum;
    d.head["SR_Amount"] = NumberOf(sum);
    d.head["SR_DeptNm"] = HeadDepotList(db, account, lines);
    d.head["SR_DepotID"] = headDepot > 0 ? headDepot : lines.front().depot;
    UpsertDoc(db, account, d, old.has_value());
    DeleteLines(db, account, id);
    int seq = 0;
    // Each line becomes a movement with quantity 0 and its amount as own cost. Ten pieces worth
    // 100 that receive an amount of 20 are still ten pieces, now worth 120, so issues after this
    // place leave at 12 each instead of 10.
    for (LineRow& l : lines) {
        l.seq = ++seq;
        l.body["SRE_Date"] = d.date;
        InsertLine(db, account, id, l);
        // Value without quantity: the chain adds the amount at the line's place.
        InsertMove(db, account, l, id, d.date, 0, l.amount, false, 0);
        NoteChange(changes, l.commodity, l.depot, d.date, id);
    }
    if (std::string r = RecomputeAll(db, account, changes); !r.empty())
        return Outcome::Fail(r);
    return LoggedSave(db, account, tx, log, kCostAdjustmentKind, id, audit, old.has_value(),
                      OldDocument(oldReply), ReadCostAdjustment);
}

Outcome UnauditCostAdjustment(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log) {
    return UnauditMoves(db, who, docId, kCostAdjustmentKind, ReadCostAdjustment, log);
}

Outcome DeleteCostAdjustment(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log) {
    return DeleteMoves(db, who, docId, kCostAdjustmentKind, ReadCostAdjustment, log);
}

bool ParseCostAdjustmentListQuery(const Json& args, CostAdjustmentListQuery& out,
                                  std::string& message) {
    message = "查询条件格式错误！";
    if (!args.is_object())
        return false;
    const std::string commodity = Trim(TextOf(args, "CmmdtID"));
    out.commodity = IntOf(Member(args, "CmmdtID"));
    // The commodity is also examined as text, because a value that is no number reads as 0, and 0
    // means no filter. Without this test, a mistyped id would list everything instead of being
    // refused.
    if (out.commodity < 0 || (!commodity.empty() && commodity != "0" && out.commodity == 0))
        return false;
    out.depot = IntOf(Member(args, "DepotID"));
    if (out.depot < 0)
        return false;
    if (!ReadListPeriod(args, out.fromDate, out.toDate)) {
        message = "查询条件格式错误：日期！";
        return false;
    }
    out.categories = reports::QuotedListItems(TextOf(args, "CmmType"));
    message.clear();
    return true;
}

// Puts out one row per document, so the filters on lines only decide whether the document appears.
// They are gathered as flags while the lines are read and judged in `write`.
bool WriteCostAdjustmentList(Db& db, const Caller& who, const CostAdjustmentListQuery& query,
                             RowStream& rows) {
    static const PageOrder kOrder{"d.doc_date", "d.doc_id"};
    const DepotNameMap depotNames(db, who.account);
    const std::set<std::string> categories(query.categories.begin(), query.categories.end());
    struct Doc {
        ListedHead h;
        std::int64_t amount = 0;
        std::string state;
        std::vector<std::int64_t> depots;
        // The flags start at opposite ends: a single line outside the caller's warehouses hides
        // the document, and a single matching line is enough to show it. A document without lines
        // never matches and is not written.
        bool inScope = true, matches = false;
    };
    PageWalk<Doc> walk;
    walk.query = [&](const std::optional<PageKey>& after) {
        reports::Query q;
        q.sql(std::string("SELECT ") + kListedHeadColumns +
              ", d.amount, d.state FROM ledger_doc d INDEXED BY ledger_doc_cost_adjustments WHERE "
              "d.account_id = ? AND d.family = 'stock' AND d.recode = 10010")
            .val(who.account);
        AddSeek(q, kOrder, after);
        if (!query.fromDate.empty())
            q.sql(" AND d.doc_date >= ?").val(query.fromDate);
        if (!query.toDate.empty())
            q.sql(" AND d.doc_date <= ?").val(query.toDate);
        AddPage(q, kOrder);
        return q;
    };
    walk.read = [&](const Stmt& s, Doc& d) {
        if (!CanSee(who, s.integer(5)))
            return false;
        d.h = ReadListedHead(db, who.account, s);
        // Columns 7 and 8 follow the seven shared head columns in this list's own statement.
        d.amount = s.integer(7);
        d.state = s.text(8);
        return true;
    };
    // The lines of the page's documents in one statement.
    walk.complete = [&](Page<Doc>& page) {
        // The commodities' categories only when asked for: a seek per line otherwise.
        const char* sql =
            categories.empty()
                ? "SELECT l.doc_id, l.commodity_id, l.depot_id, '' FROM ledger_line l WHERE "
                  "l.account_id = ?"
                : "SELECT l.doc_id, l.commodity_id, l.depot_id, COALESCE(c.c_Type, '') FROM "
                  "ledger_line l LEFT JOIN cmmdt c ON c.UserCode = l.account_id AND c.c_ID = "
                  "l.commodity_id WHERE l.account_id = ?";
        // The outer join keeps a line whose commodity record is gone. Its warehouse must still
        // count for the scope test, which an inner join would silently skip.
        EachRowOfPage(
            db, sql, who.account, page.ids,
            [&](const Stmt& l) {
                Doc& d = page.of(l.integer(0));
                const std::int64_t depot = l.integer(2);
                d.depots.push_back(depot);
                if (!Within(who.depots, depot))
                    d.inScope = false;
                // One line has to meet all the filters together. Commodity 5 in warehouse 1 and
                // commodity 6 in warehouse 2 do not match a search for commodity 5 in warehouse 2.
                if ((query.commodity == 0 || l.integer(1) == query.commodity) &&
                    (query.depot == 0 || depot == query.depot) &&
                    (categories.empty() || categories.count(Trim(l.text(3)))))
                    d.matches = true;
            },
            "l.");
    };
    const std::string kind = std::to_string(kCostAdjustmentKind);
    walk.write = [&](const Doc& d) {
        // Decided here because the lines are not known yet when `read` looks at the head; a
        // document dropped at this point has already taken its place in the page.
        if (!d.inScope || !d.matches)
            return;
        const ListedHead& h = d.h;
        RowText r(rows.next(), rows.blank);
        r.integer("SR_ID", h.id).text("SR_ReCode", kind).text("SR_Date", h.date);
        r.text("SR_Code", h.code).text("SR_DeptNm", "," + depotNames.joined(d.depots) + ",");
        r.text("SR_State", d.state).scaled("SR_Amount", d.amount);
        r.integer("SR_Auditing", h.auditing).text("SR_AudDate", h.audDate);
        r.text("SR_Node", h.note).integer("SR_UserID", h.owner);
    };
    return WalkPages(db, rows, kOrder, walk);
}

Json ListCostAdjustments(Db& db, const Caller& who, const CostAdjustmentListQuery& query) {
    return RowsOf([&](RowStream& rows) { return WriteCostAdjustmentList(db, who, query, rows); });
}

} // namespace store::ledger
