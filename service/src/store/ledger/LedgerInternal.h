#pragma once
// Pieces of the ledger that its own source files share; not for the operations.
#include "Ledger.h"

#include <array>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace store::ledger {

inline constexpr const char* kNoDoc = "单据不存在，可能已被删除！";
inline constexpr const char* kAudited = "单据已审核，不能修改或删除，请先反审核！";
inline constexpr const char* kNotYours = "抱歉，您没有修改他人单据的权限！";
inline constexpr const char* kWrongKind = "单据类型错误，无法保存！";

std::string Trim(const std::string& s);
// The JSON of a stored text; null when it is none.
Json ParseText(const std::string& text);
// The JSON object of a stored text; an empty object when it holds none.
Json ObjectOfText(const std::string& text);
// Only the named members of the object of a stored text (an empty object when it holds none):
// for lists that want a few values of each stored head or line.
Json MembersOfText(std::string_view text, const std::vector<std::string_view>& keys);
const char* KindText(BalanceKind k);
bool CanChange(const Caller& who, std::int64_t owner);

// Why the caller may not change the stored document (none found, audited when that locks it,
// another user's); null when it may.
template <class Doc> const char* ChangeRefusal(const Doc* d, const Caller& who, bool auditedLocks) {
    if (!d)
        return kNoDoc;
    if (auditedLocks && d->auditing == 1)
        return kAudited;
    if (!CanChange(who, d->user))
        return kNotYours;
    return nullptr;
}

// "yyyy-mm-dd" of a date text; empty when it is none (the unset dates included).
std::string DateOf(const std::string& text);
// The period of a list query: "yyyy-mm-dd" of sDate and eDate, either may be empty. False when
// a date is sent that is none.
bool ReadListPeriod(const Json& args, std::string& from, std::string& to);
// Whether a warehouse is within a bound of warehouses; an empty bound holds them all.
bool Within(const std::vector<std::int64_t>& bound, std::int64_t depot);
// Whether the caller sees a document of `owner`.
bool CanSee(const Caller& who, std::int64_t owner);

// A stock document made from an order.
struct StockLink {
    std::int64_t id;
    std::string code;
    std::string date;
};
// What the stock documents made of an order show of it. `allDone`: every line fully taken
// into stock.
struct OrderProgress {
    int isEnd = 0, isSent = 0;
    const char* state = "";
    std::string stockCodes, lastDate;
};
OrderProgress ProgressOf(int reCode, bool hasLines, bool allDone, bool anyDone,
                         const std::vector<StockLink>& links);
// Writes the progress into an order's reply row: o_IsEnd, o_state, o_tostrg_cd, o_acdh_date
// and o_issend.
void PutOrderProgress(Json& row, int reCode, bool hasLines, bool allDone, bool anyDone,
                      const std::vector<StockLink>& links);

// The save's audit flag: "IsAuditing" when sent, else the head's own flag.
bool AuditFlag(const Json& payload, const Json& head, const char* headKey);
// What the operation log calls a save.
const char* SaveAction(bool audit, bool existed);
void DeleteDocumentRow(Db& db, std::int64_t account, std::int64_t docId);
// Commits and answers the document as done; `doc` is read before the commit.
Outcome Committed(Transaction& tx, std::int64_t docId, Json doc);
using DocReader = Json (*)(Db&, std::int64_t, std::int64_t);
// Logs a save with the document as it was (none for a new one), then commits and answers the
// stored document.
Outcome LoggedSave(Db& db, std::int64_t account, Transaction& tx, const LogWriter& log, int kind,
                   std::int64_t id, bool audit, bool existed, const Json& before, DocReader read);
// The same with the reply already read back.
Outcome LoggedSave(Transaction& tx, const LogWriter& log, int kind, std::int64_t id, bool audit,
                   bool existed, const Json& before, Json stored);

// An empty or taken number becomes the next free one of the series; noted as used.
std::string AssignDocumentNumber(Db& db, std::int64_t account, int series,
                                 const std::string& wanted, std::int64_t docId);
// Replaces the open item (none when the amount is 0 or there is no partner).
void PutPartnerItem(Db& db, std::int64_t account, std::int64_t item, std::int64_t partner,
                    BalanceKind kind, int direction, int reCode, const std::string& date,
                    Scaled amount, Scaled settled);
std::string NameOfPartner(Db& db, std::int64_t account, std::int64_t partner);
// "yyyy-mm-dd" of the text, today when it is no date.
std::string DocumentDate(const std::string& text);
// The value of a settlement account text (the part before the first blank).
std::string SettlementValue(const std::string& text);

// The factor of a unit to the base unit by a commodity's unit text (c_Units, "盒(12:提)": one
// 提 is 12 盒); the base unit, an empty unit and any unit of a text without extra units count 1.
// False for a unit the text does not have.
bool UnitFactor(const std::string& unitsText, const std::string& baseUnit, const std::string& unit,
                Scaled& factor);

// The head of a stored finance document ("finance") or offset ("writeoff").
struct FinDoc {
    std::int64_t id = 0;
    int reCode = 0;
    std::string code, date;
    std::int64_t partner = 0, user = 0;
    int auditing = 0;
    Scaled amount = 0, deposit = 0;
    Json head;
};
std::optional<FinDoc> LoadFinDoc(Db& db, std::int64_t account, std::int64_t id,
                                 const char* family = "finance");
// What the finance history lists show of a stored head and of a stored entry, read from their
// text. The save writes them beside the row (fin_* of the head, list_* of the entry); where
// another writer stored the text SQL fills what it can tell, and a NULL has the list read it.
struct FinanceListHead {
    std::int64_t staff = 0;
    // writeOff and disj as JSON texts.
    std::string note, smm, writeOff, disj;
};
FinanceListHead FinanceListHeadOf(std::string_view headText);
struct FinanceListEntry {
    std::string reCode, account, amount, method, ref, note, to;
};
FinanceListEntry FinanceListEntryOf(std::string_view bodyText);
// Writes the fin_* columns of a finance document from its stored head, and the list_* columns
// of an entry from its stored body (SQL cannot tell a fraction).
void WriteFinanceListHead(Db& db, std::int64_t account, std::int64_t docId,
                          const std::string& headText);
void WriteFinanceListEntry(Db& db, std::int64_t account, std::int64_t entryId,
                           const std::string& bodyText);
// What a finance or offset document wrote off an open item; `side` is the offset's list
// (1 upper, 2 lower), 0 for a receipt or payment.
struct Alloc {
    std::int64_t item = 0;
    Scaled amount = 0;
    int side = 0;
};
std::vector<Alloc> LoadAllocs(Db& db, std::int64_t account, std::int64_t docId);
// What is settled of an open item so far; 0 when there is none.
Scaled ItemSettled(Db& db, std::int64_t account, std::int64_t item);
// Opens the finance or offset document a save writes. An edit (id above 0) reads the stored
// document of the family, refused when none is found, it is audited, it is another user's,
// `fits` refuses it or its own open item is settled (`usedRefusal`); `reply` is then its reply
// as it was. A new document takes the next free key into `id`. Null on success, else the refusal.
const char* OpenFinSave(Db& db, const Caller& who, const char* family, std::int64_t& id,
                        const std::function<bool(const FinDoc&)>& fits, const char* usedRefusal,
                        DocReader read, std::optional<FinDoc>& old, Json& reply);
// Deletes a finance or offset document of the family, taking back what it booked; refused
// with `usedRefusal` when its own open item is settled.
Outcome DeleteFinDoc(Db& db, const Caller& who, std::int64_t docId, const char* family,
                     const char* usedRefusal, DocReader read, const LogWriter& log);
// Lifts the audit flag of a stored finance or offset document's head (auditKey, audDateKey);
// the head's new text.
std::string ClearFinAudit(Db& db, std::int64_t account, const FinDoc& d, const char* auditKey,
                          const char* audDateKey);
// Takes back what a stored finance or offset document booked: its allocations (the items they
// settled), its settlement entries and the open item of its own (an advance, a handed-over debt).
void ReverseFinance(Db& db, std::int64_t account, std::int64_t docId);
// What the open-item grids call the kind of an item: the document kind, 期初余额 for an opening
// balance, 应收转入 / 应付转入 for a debt handed over by an offset.
std::string OpenItemKindName(int reCode);
// What receipts and payments wrote off an open item so far.
Scaled WrittenOffByFinance(Db& db, std::int64_t account, std::int64_t item);
// What invoice records cover of a stock document so far.
Scaled InvoicedOf(Db& db, std::int64_t account, std::int64_t doc);
// Money in less money out of a settlement account through receipts and payments.
Scaled FinanceCashOf(Db& db, std::int64_t account, const std::string& accountValue);

// --- what the stock kinds outside Ledger.cpp share with it -----------------------------------

inline constexpr const char* kStockFamily = "stock";

struct Commodity {
    bool found = false;
    Json keys = Json::object(); // the c_ keys of reply lines
    bool imei = false;
    bool shelf = false;
    std::string units;    // c_Units: the base unit and the extra units with their factors
    std::string baseUnit; // c_UnitsBase
};

Commodity LoadCommodity(Db& db, std::int64_t account, std::int64_t id);

class CommodityCache {
public:
    CommodityCache(Db& db, std::int64_t account) : db_(db), account_(account) {}
    const Commodity& get(std::int64_t id) {
        auto it = map_.find(id);
        if (it == map_.end())
            it = map_.emplace(id, LoadCommodity(db_, account_, id)).first;
        return it->second;
    }

private:
    Db& db_;
    std::int64_t account_;
    std::map<std::int64_t, Commodity> map_;
};

struct DocRow {
    std::int64_t id = 0;
    std::string family;
    int reCode = 0;
    int series = 0;
    std::string code;
    std::string date;
    std::int64_t partner = 0;
    std::int64_t user = 0;
    std::string saveDate;
    std::string audDate;
    int auditing = 0;
    std::int64_t orderId = 0;
    Scaled amount = 0, deposit = 0, paym = 0;
    std::string cashAccount;
    std::string state;            // SR_State of a stock document, for the lists
    std::int64_t staff = 0;       // the document's staff member
    std::int64_t advanceItem = 0; // the open item of a payment beyond the amount; 0 when none
    Json head;
    // A stock document's warehouses as the lists keep them (",id,id," in the order of their
    // first lines), when the save knows them; else the triggers build it from the lines.
    std::optional<std::string> listDepots;
};

struct LineRow {
    std::int64_t id = 0;
    int seq = 0;
    std::int64_t commodity = 0;
    std::int64_t depot = 0;
    Scaled qty = 0; // base units, positive
    Scaled amount = 0;
    std::int64_t orderLine = 0;
    std::string codes;
    std::string prodDate;
    Json body;
};

struct ChainStart {
    std::string date;
    std::int64_t doc = 0;
};
using PairKey = std::pair<std::int64_t, std::int64_t>; // commodity, depot

std::string NameOf(const Commodity& c);
// Writes the c_ keys of a reply line; a commodity no longer stored keeps its id.
void PutCommodityKeys(Json& row, const Commodity& c, std::int64_t id);
// Whether a save takes a sent stock line: not one marked deleted nor one naming no commodity;
// `l` then holds the commodity.
bool TakesStockLine(const Json& row, LineRow& l);
// The refusal of a save whose line names a commodity the account does not hold.
std::string UnknownCommodity(std::int64_t id);
// Checks the serials of a line against its quantity and keeps them as one comma list. Empty on
// success, else the refusal.
std::string JoinLineSerials(const Commodity& c, LineRow& l);
// The names of the ids in first-seen order (each id once), joined by commas.
template <class NameOf>
std::string JoinFirstSeen(const std::vector<std::int64_t>& ids, const NameOf& nameOf) {
    std::string out;
    std::set<std::int64_t> seen;
    for (std::int64_t id : ids)
        if (seen.insert(id).second)
            out += (out.empty() ? "" : ",") + nameOf(id);
    return out;
}
// The names of the warehouses in first-seen order, joined by commas.
std::string DepotNames(Db& db, std::int64_t account, const std::vector<std::int64_t>& depots);
// The warehouse list a stock head keeps for the lists: ",name,name," in first-seen order.
std::string HeadDepotList(Db& db, std::int64_t account, const std::vector<LineRow>& lines);
// The head keys of a stored stock document's reply that every stock kind shares.
Json StockHeadReply(const DocRow& d);
// "第3行".
std::string LinePrefix(int line);
// Reads a field within its bound; the refusal naming the line and the field, else empty.
std::string ReadField(const Json& obj, const char* key, const NumberBound& bound, int line,
                      const char* field, Scaled& out);
std::string DepotName(Db& db, std::int64_t account, std::int64_t depot);
bool DepotExists(Db& db, std::int64_t account, std::int64_t depot);
std::string StaffName(Db& db, std::int64_t account, std::int64_t staff);
std::optional<DocRow> LoadDoc(Db& db, std::int64_t account, std::int64_t id);
std::vector<LineRow> LoadLines(Db& db, std::int64_t account, std::int64_t docId);
void UpsertDoc(Db& db, std::int64_t account, const DocRow& d, bool exists);
// The columns the triggers derive from a new head's text (`text`, the head as stored): the
// staff member and note of the cash report, and a stock document's list members. Each is set
// only where it is certain to equal what the triggers compute; the others stay NULL for the
// triggers to fill.
struct HeadColumns {
    std::optional<std::int64_t> cashStaff;
    std::optional<std::string> cashNote;
    // SR_SuppNm, SR_Cmmdts, SR_Disj, SR_Fre, SR_OderCd, SR_Node: list_supp ... list_node.
    std::array<std::optional<std::string>, 6> list;
};
HeadColumns HeadColumnsOf(const std::string& family, const Json& head, const std::string& text);
// Binds cash_staff, cash_note and the six list members from parameter `first` on.
void BindHeadColumns(Stmt& s, int first, const HeadColumns& c);
// What the assembly and transfer history lists read of a line's text, written beside it.
struct LineListValues {
    Scaled qty = 0;
    std::string unit, note;
    // A transfer's: the target warehouse of an out-entry, 0 on an in-entry (the list leaves
    // those out).
    std::optional<std::int64_t> to;
};
// `text`: the line's body as already written by the caller, so that it is not written twice.
void InsertLine(Db& db, std::int64_t account, std::int64_t docId, const LineRow& l,
                const LineListValues* list = nullptr, const std::string* text = nullptr);
void DeleteLines(Db& db, std::int64_t account, std::int64_t docId);
// An empty or taken number becomes the next free one.
std::string AssignNumber(Db& db, std::int64_t account, int series, const std::string& wanted,
                         std::int64_t docId);
// Moves the serials or the batch of one line in (dir 1) or out (dir -1) of its warehouse.
// Empty on success, else the refusal.
std::string MoveSerials(Db& db, std::int64_t account, const Commodity& c, const LineRow& l,
                        int dir);
void NoteChange(std::map<PairKey, ChainStart>& changes, std::int64_t commodity, std::int64_t depot,
                const std::string& date, std::int64_t doc);
// A chain's query over its two indexes: `head` ends where the condition on `recent` goes,
// `tail` follows it; the settled part, UNION ALL, the recent part.
std::string ChainParts(const std::string& head, const std::string& tail);
// Settles the recent movements once there are enough of them: the settled chain index then
// takes each commodity's entries of many saves at once.
void SettleRecentMoves(Db& db);
// The balance of a chain after its last movement before (date, doc), and its last balance with
// stock (lastQty > 0, else none), as kept on that movement; `line` 0: no movement before.
struct ChainBalance {
    Scaled qty = 0, value = 0, lastQty = 0, lastValue = 0;
    std::string date;
    std::int64_t doc = 0, line = 0;
};
ChainBalance ChainBalanceBefore(Db& db, std::int64_t account, std::int64_t commodity,
                                std::int64_t depot, const std::string& date, std::int64_t doc);
// A document id after every other: the balance at the end of a day.
constexpr std::int64_t kAfterAnyDoc = std::numeric_limits<std::int64_t>::max();
// Notes the target chains whose in-entries take a changed cost of the transfers out of one
// recomputed chain (from its start on).
void FeedTransfers(Db& db, std::int64_t account, const PairKey& chain, const ChainStart& from,
                   std::map<PairKey, ChainStart>& fed);
// Whether the account has any transfer in-entry, so that chains have others to feed.
bool AccountHasTransfers(Db& db, std::int64_t account);
// Recomputes the noted chains, the chains that the transfers out of them feed, and those of the
// documents costed from them, until nothing moves. Empty on success, else the refusal.
std::string RecomputeAll(Db& db, std::int64_t account,
                         const std::map<PairKey, ChainStart>& changes);
// The stored line key the sent one names, kept once; a new key otherwise.
std::int64_t KeptLineId(Db& db, std::int64_t account, const std::vector<LineRow>& oldLines,
                        std::int64_t sent, std::set<std::int64_t>& kept);
// A stored-document reply as a save would send it ({MainData, SubData}).
Json OldDocument(const Json& reply);
// The stored document when it is of the family, else none.
const DocRow* OfFamily(const std::optional<DocRow>& d, const char* family);
// What an edit replaces: the stored document, its lines and its reply as they were; no
// document for a new one.
struct StoredDoc {
    std::optional<DocRow> doc;
    std::vector<LineRow> lines;
    Json reply;
};
// Opens the document a save writes. An edit (id above 0) reads the stored document of the
// family, refused when none is found, it is audited, it is another user's or `fits` refuses its
// kind; a new document takes the next free key into `id`. Null on success, else the refusal.
const char* OpenSave(Db& db, const Caller& who, const char* family, std::int64_t& id,
                     const std::function<bool(int)>& fits, DocReader read, StoredDoc& out);
// Ends the delete of a document whose stock effect was taken back: its lines and head go and
// the chains it fed are recomputed; `removed` runs once both are gone. The log keeps the
// document as it was (`before`, its reply).
Outcome FinishDelete(Db& db, std::int64_t account, Transaction& tx, const DocRow& d,
                     const std::map<PairKey, ChainStart>& changes, const Json& before,
                     const LogWriter& log, const std::function<void()>& removed = {});
// Lifts the audit lock of a document; the log keeps the document as it was, as a save would
// send it when `asSent`.
Outcome Unaudit(Db& db, const Caller& who, std::int64_t docId, const char* family,
                const char* auditKey, DocReader read, bool asSent, const LogWriter& log);

// Recomputes the costs and the stock of a commodity and warehouse from the movements of (date,
// doc) on. Empty on success, else the refusal.
std::string RecomputeStockFrom(Db& db, std::int64_t account, std::int64_t commodity,
                               std::int64_t depot, const std::string& date, std::int64_t doc);

// The receipts whose own cost follows from issues of the same document (assembly and
// dismantling) are costed again from the chains just recomputed; the chains whose receipts
// changed come back with where to start. Empty refusal on success.
// `changedDocs` holds the documents whose movement costs the recomputation changed.
std::map<PairKey, ChainStart> RecostDerivedReceipts(Db& db, std::int64_t account,
                                                    const std::map<PairKey, ChainStart>& changed,
                                                    const std::set<std::int64_t>& changedDocs,
                                                    std::string& refusal);

} // namespace store::ledger
