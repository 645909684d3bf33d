#pragma once
// Pieces of the ledger that its own source files share; not for the operations.
#include "Ledger.h"

#include <optional>
#include <string>
#include <vector>

namespace store::ledger {

inline constexpr const char* kNoDoc = "单据不存在，可能已被删除！";
inline constexpr const char* kAudited = "单据已审核，不能修改或删除，请先反审核！";
inline constexpr const char* kNotYours = "抱歉，您没有修改他人单据的权限！";

std::string Trim(const std::string& s);
// The JSON of a stored text; null when it is none.
Json ParseText(const std::string& text);
// The JSON object of a stored text; an empty object when it holds none.
Json ObjectOfText(const std::string& text);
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
// Whether the caller sees a document of `owner`.
bool CanSee(const Caller& who, std::int64_t owner);

// A stock document made from an order.
struct StockLink {
    std::int64_t id;
    std::string code;
    std::string date;
};
// Writes what the stock documents made of an order into its reply row: o_IsEnd, o_state,
// o_tostrg_cd, o_acdh_date and o_issend. `allDone`: every line fully taken into stock.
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

// Recomputes the costs and the stock of a commodity and warehouse from the movements of (date,
// doc) on. Empty on success, else the refusal.
std::string RecomputeStockFrom(Db& db, std::int64_t account, std::int64_t commodity,
                               std::int64_t depot, const std::string& date, std::int64_t doc);

} // namespace store::ledger
