#pragma once
// What the document operations share: the caller's document flags, the right checks by kind
// and the log writer of the ledger.
#include "OpRegistry.h"
#include "store/ledger/Ledger.h"

#include <functional>
#include <string>
#include <vector>

namespace ops {

// The caller as the ledger sees it.
store::ledger::Caller LedgerCaller(OpContext& ctx);
// Whether the caller holds flag J<flag> of the kind.
bool HasKindRight(OpContext& ctx, int reCode, int flag);
// Writes the operation log entry of a ledger change in its transaction.
store::ledger::LogWriter LedgerLog(OpContext& ctx);
// The argument as JSON (null when it is not JSON) and as a positive id (0 when none).
wire::Json ArgsJson(const OpContext& ctx);
std::int64_t ArgsId(const OpContext& ctx);
// The warehouses (d_ID) the user is limited to; empty when the user may see every warehouse,
// {-1} when the user's list names none.
std::vector<std::int64_t> UserDepots(OpContext& ctx);

// Where the lines of a document lie, as a save sends them ({MainData, SubData}) or a read answers
// them (head keys and SubData side by side): lines marked deleted or without a commodity are
// left out, a line without a warehouse of its own takes the head's (headDepotKey may be null).
struct LineKeys {
    const char* depot;
    const char* headDepot;
    const char* commodity;
    const char* deleted;
};
inline constexpr LineKeys kStockLineKeys{"SRE_CDeptcd", "SR_DepotID", "SRE_CmID", "SRE_IsDell"};
inline constexpr LineKeys kOrderLineKeys{"oe_depotCd", nullptr, "oe_CmmdtID", "oe_IsDell"};
std::vector<std::int64_t> LineDepots(const wire::Json& doc, const LineKeys& keys);
// Whether the caller is bound to every warehouse of the list.
bool MayUseDepots(OpContext& ctx, const std::vector<std::int64_t>& depots);
// The same for the bound list of UserDepots (empty: every warehouse).
bool DepotsWithin(const std::vector<std::int64_t>& bound, const std::vector<std::int64_t>& depots);
// The refusal for a document in a warehouse the caller is not bound to.
const char* DepotRefusal();
// Whether the caller may see cost figures (US_PrCB); the main account always may.
bool MaySeeCost(OpContext& ctx);
// The reply value with its cost figures blanked unless the caller may see them.
wire::Json CostScoped(OpContext& ctx, wire::Json value);
// A list reply written while its rows are read: the whole filtered list as a JSON array,
// never held as a tree. `write` runs with the request's store connection once the operation
// has returned, so it holds copies of everything it needs.
using RowsWriter = std::function<bool(store::Db& db, store::RowStream& rows)>;
OpResult StreamedRows(RowsWriter write);

// Whether a save audits the document, read as the ledger reads it: "IsAuditing" when sent, else
// the head's own flag.
bool AuditRequested(const wire::Json& payload, const char* headKey);

// What a document save asks of the caller, checked before the ledger runs.
struct DocumentSave {
    int kind = 0;       // the kind sent
    int storedKind = 0; // the stored document's kind; 0 for a new document
    bool audit = false;
    std::vector<std::int64_t> depots; // of the sent lines and, for an edit, the stored ones
    std::int64_t partner = 0;         // 0 when the document names none
};
// Adds the stored document of an edit, as its read answers it, to the save's checks: its kind
// (under kindKey) and the warehouses of its lines. False when none is stored.
bool AddStored(DocumentSave& save, const wire::Json& stored, const char* kindKey,
               const LineKeys& keys);
// Why the caller may not save: an edit needs the edit right of the stored kind and of the sent
// one, so that switching a document to its paired kind cannot go around either right. Null when
// the save may go on.
const char* SaveRefusal(OpContext& ctx, const DocumentSave& save);
// What a reply shows of a document to the caller (cost figures blanked, say).
using ReplyScope = wire::Json (*)(OpContext&, wire::Json);
// The answer of a ledger change: its refusal, or its document (as `scope` gives it, none: as
// stored) with the text `done`.
OpResult ChangeAnswer(OpContext& ctx, const store::ledger::Outcome& o, const char* done,
                      ReplyScope scope = nullptr);
// Runs a ledger save once the caller passes the checks of SaveRefusal: the refusal, or the stored
// document (as `scope` gives it, none: as stored) with "保存成功".
using LedgerSave = store::ledger::Outcome (*)(store::Db&, const store::ledger::Caller&,
                                              const wire::Json&, const store::ledger::LogWriter&);
OpResult CheckedSave(OpContext& ctx, const DocumentSave& save, const wire::Json& payload,
                     LedgerSave run, ReplyScope scope = nullptr);
// Why the caller may not read a stored document of the kind, owner and warehouses; null when
// the caller may.
const char* ReadRefusal(OpContext& ctx, int kind, std::int64_t owner,
                        const std::vector<std::int64_t>& depots);
// The answer of the read of a stored document with lines, as its read gives it (kind and owner
// under the keys): null when none is stored, the refusal when the caller may not see it, else
// the document as `scope` gives it (none: as stored).
OpResult StoredDocumentAnswer(OpContext& ctx, wire::Json stored, const char* kindKey,
                              const char* ownerKey, const LineKeys& keys,
                              ReplyScope scope = nullptr);
// Why the caller may not delete or un-audit (flag) a stored document in these warehouses.
const char* ChangeRefusal(OpContext& ctx, int kind, int flag,
                          const std::vector<std::int64_t>& depots);
// The same for the stored document as its read answers it (its kind under kindKey); the
// refusal of a document that is not stored too.
const char* StoredChangeRefusal(OpContext& ctx, const wire::Json& stored, const char* kindKey,
                                const LineKeys& keys, int flag);

// Stock transfers and cost adjustments (StorageTransfer.cpp): the save of a transfer sent to
// "Storage_model/saveUpAllData", and the un-audit or delete of either kind sent to
// "Storage_model/saveUnUpAllData".
OpResult SaveStockTransferOp(OpContext& ctx, const wire::Json& payload);
OpResult UndoStockMovesOp(OpContext& ctx, std::int64_t id, int kind, bool isDelete);

} // namespace ops
