#pragma once
// The document ledger: orders and stock documents as head and line rows per account, the stock
// they move per commodity and warehouse (and per serial number and batch), the moving average
// cost, partner open items, settlement-account balances and document numbers. Every save,
// un-audit and delete runs in one transaction and first takes back the document's stored effect.
#include "Decimal.h"
#include "store/Db.h"
#include "store/RowWriter.h"
#include "wire/Json.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store::ledger {

using wire::Json;

// Who is asking, with the document flags of the user (see others' documents, change them).
struct Caller {
    std::int64_t account = 0;
    std::int64_t user = 0;
    bool isMain = false;
    bool seeOthers = true;
    bool editOthers = false;
    // The warehouses the caller is bound to; empty for every warehouse.
    std::vector<std::int64_t> depots;
};

// Called inside the transaction of a change: kind code, document id, log operation
// ("新增", "修改", "审核", "反审核", "删除") and the document before the change (JSON text).
using LogWriter = std::function<void(int reCode, std::int64_t docId, const std::string& operation,
                                     const std::string& oldData)>;

struct Outcome {
    bool ok = false;
    std::string message;
    std::int64_t docId = 0;
    Json doc; // the stored document as the reply carries it
    static Outcome Fail(std::string m) {
        Outcome o;
        o.message = std::move(m);
        return o;
    }
};

// Kind names as the log shows them; "" for a kind outside the ledger.
std::string KindName(int reCode);
bool IsOrderKind(int reCode);
bool IsStockKind(int reCode);

// The document flags of a user (main accounts see and change everything).
Caller CallerFor(Db& db, std::int64_t account, std::int64_t user, bool isMain);
void SetUserDocumentFlags(Db& db, std::int64_t account, std::int64_t user, bool seeOthers,
                          bool editOthers);

// Orders (10001, 10018, 10004, 10019).
Outcome SaveOrder(Db& db, const Caller& who, const Json& payload, const LogWriter& log);
Outcome UnauditOrder(Db& db, const Caller& who, std::int64_t orderId, const LogWriter& log);
Outcome DeleteOrder(Db& db, const Caller& who, std::int64_t orderId, const LogWriter& log);
// Null when the account has no such order.
Json ReadOrder(Db& db, std::int64_t account, std::int64_t orderId);
// The owner of a document, 0 when there is none.
std::int64_t DocumentOwner(Db& db, std::int64_t account, std::int64_t docId);

// The order lists: orders of the kinds asked for in a range of one of their dates. Rows of
// other users only when the caller sees others' documents.
struct OrderListQuery {
    std::int64_t partnerId = 0;   // 0 = all
    std::string fromDate, toDate; // "yyyy-mm-dd"; an empty end is open
    enum class DateKind { Ordered, Delivery, Delivered } dateKind = DateKind::Ordered;
    std::vector<int> kinds;
    std::vector<std::int64_t> depots; // the caller's warehouses; empty = all
};
// Parses the list's query against the fixed sets (kinds only of `allowedKinds`); false with
// a message when malformed.
bool ParseOrderListQuery(const Json& args, const std::vector<int>& allowedKinds,
                         OrderListQuery& out, std::string& message);
Json ListOrders(Db& db, const Caller& who, const OrderListQuery& query);
// The same rows written while they are read, a page at a time.
bool WriteOrderList(Db& db, const Caller& who, const OrderListQuery& query, RowStream& rows);

// The open sales-order lines beside the purchase orders made for them, in base units.
struct SalesToPurchaseQuery {
    std::int64_t commodity = 0;   // 0 = all
    std::string fromDate, toDate; // order dates, both ends included
    std::string code;             // a part of the order number; empty = any
    bool dropCovered = false;     // leave out lines the stock covers
    // The caller's warehouses (lines elsewhere are left out, stock is counted in these); empty =
    // all.
    std::vector<std::int64_t> depots;
};
bool ParseSalesToPurchaseQuery(const Json& args, SalesToPurchaseQuery& out, std::string& message);
Json SalesToPurchaseRows(Db& db, const Caller& who, const SalesToPurchaseQuery& query);

// The purchase suggestion per commodity of one warehouse.
struct ReplenishQuery {
    std::int64_t commodity = 0;
    std::vector<std::string> categories; // names; empty = all
    std::string tag;
    std::int64_t depot = 0;
    bool positiveOnly = false;
};
bool ParseReplenishQuery(const Json& args, ReplenishQuery& out, std::string& message);
Json ReplenishRows(Db& db, std::int64_t account, const ReplenishQuery& query);

// Stock documents (10002, 10003, 10005, 10006).
Outcome SaveStockDocument(Db& db, const Caller& who, const Json& payload, const LogWriter& log);
Outcome UnauditStockDocument(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log);
Outcome DeleteStockDocument(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log);
Json ReadStockDocument(Db& db, std::int64_t account, std::int64_t docId);

// Assembly (10022: parts out, one item in) and dismantling (10023: one item out, its parts in).
// Issues move at the moving average; the item an assembly makes comes in at the parts' cost plus
// the fee, the parts a dismantling gives back at the item's cost plus the fee, shared by each
// part's average cost x quantity. Costs follow a back-dated change of the chains they come from.
bool IsInstallKind(int reCode);
Outcome SaveInstallDocument(Db& db, const Caller& who, const Json& payload, const LogWriter& log);
Outcome UnauditInstallDocument(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log);
Outcome DeleteInstallDocument(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log);
// The document as the screen reads it, one line per commodity and direction; null when the
// account has no such document.
Json ReadInstallDocument(Db& db, std::int64_t account, std::int64_t docId);

// The history list of assembly or dismantling documents.
struct InstallListQuery {
    int kind = 10022;
    std::string code;             // a part of the number; empty = any
    std::int64_t commodity = 0;   // 0 = any
    bool commodityIsPart = false; // the commodity filter names a part, not the item
    std::string fromDate, toDate; // "yyyy-mm-dd"; an empty end is open
    std::int64_t depot = 0;       // the item's warehouse; 0 = any
};
bool ParseInstallListQuery(Db& db, std::int64_t account, const Json& args, InstallListQuery& out,
                           std::string& message);
// Rows of other users only when the caller sees others' documents; documents in warehouses
// outside the caller's are left out; cost figures blanked when `hideCost`.
Json ListInstallDocuments(Db& db, const Caller& who, const InstallListQuery& query, bool hideCost);
// The same rows written while they are read; false when the receiver stopped taking them.
bool WriteInstallDocumentList(Db& db, const Caller& who, const InstallListQuery& query,
                              bool hideCost, RowStream& rows);

// The stock-document list query; `query` as the list sends it. Rows of other users only when
// the caller sees others' documents.
struct StockListQuery {
    std::string findTxt;
    std::int64_t partnerId = 0;
    std::string fromDate, toDate; // "yyyy-mm-dd"; empty = open
    bool bySaveDate = false;      // DateType SR_SaveDate
    std::vector<std::string> states;
    std::string depotName;
    std::vector<int> kinds;
};
// Parses the client's query text against the fixed sets; false with a message when malformed.
bool ParseStockListQuery(const Json& args, StockListQuery& out, std::string& message);
Json ListStockDocuments(Db& db, const Caller& who, const StockListQuery& query);
// The same rows written while they are read (between the array's brackets); false when the
// receiver stopped taking them.
bool WriteStockDocumentList(Db& db, const Caller& who, const StockListQuery& query,
                            RowStream& rows);

// Fills the list columns (kind word, staff) of documents stored before they existed, from the
// stored heads.
void FillListColumns(Db& db);
// Fills the balance after each movement for movements stored before the ledger kept it; once.
void FillRunningBalances(Db& db);
// How many recent movements the chain's small index holds before they are settled.
void SetRecentMoveBound(std::int64_t moves);

// Stock transfers (10007): each line is a pair of stored entries sharing SRE_CSREID, the
// out-entry (10007) leaving the source warehouse at its moving average and the in-entry (10016)
// bringing that same value into the target; serials and batches move with them.
inline constexpr int kStockTransferKind = 10007;
inline constexpr int kStockTransferInRow = 10016;
// Cost adjustments (10010): each line changes the stock value of a commodity in a warehouse by
// its amount, as a movement of quantity 0 in the cost chain.
inline constexpr int kCostAdjustmentKind = 10010;
Outcome SaveStockTransfer(Db& db, const Caller& who, const Json& payload, const LogWriter& log);
Outcome UnauditStockTransfer(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log);
Outcome DeleteStockTransfer(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log);
// The transfer with both entries of each line (SRE_ORID on an out-entry names its in-entry);
// null when the account has no such transfer.
Json ReadStockTransfer(Db& db, std::int64_t account, std::int64_t docId);
// The stored kind of a document of the stock family; 0 when there is none.
int StoredStockKind(Db& db, std::int64_t account, std::int64_t docId);

// The transfer list: one row per out-entry, the rows of one transfer together.
struct TransferListQuery {
    std::int64_t commodity = 0;   // 0 = all
    std::string fromDate, toDate; // "yyyy-mm-dd"; an empty end is open
    std::string code;             // a part of the number; empty = any
    bool byTarget = false;        // the warehouse filter names the target (DeptType)
    std::int64_t depot = 0;       // 0 = all
};
bool ParseTransferListQuery(const Json& args, TransferListQuery& out, std::string& message);
Json ListStockTransfers(Db& db, const Caller& who, const TransferListQuery& query);
bool WriteStockTransferList(Db& db, const Caller& who, const TransferListQuery& query,
                            RowStream& rows);

Outcome SaveCostAdjustment(Db& db, const Caller& who, const Json& payload, const LogWriter& log);
Outcome UnauditCostAdjustment(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log);
Outcome DeleteCostAdjustment(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log);
// The adjustment as the screen reads it; null when the account has no such adjustment.
Json ReadCostAdjustment(Db& db, std::int64_t account, std::int64_t docId);

struct CostAdjustmentListQuery {
    std::int64_t commodity = 0;
    std::string fromDate, toDate;
    std::vector<std::string> categories; // names; empty = all
    std::int64_t depot = 0;
};
bool ParseCostAdjustmentListQuery(const Json& args, CostAdjustmentListQuery& out,
                                  std::string& message);
Json ListCostAdjustments(Db& db, const Caller& who, const CostAdjustmentListQuery& query);
bool WriteCostAdjustmentList(Db& db, const Caller& who, const CostAdjustmentListQuery& query,
                             RowStream& rows);

// Document numbers: `series` is the kind the number request names (10001 for purchase orders
// and their returns, 10004 for sales orders, the stock kinds themselves). Peeking reserves
// nothing.
std::string PeekNextNumber(Db& db, std::int64_t account, int series);
// The series of a saved kind (10018 -> 10001, 10019 -> 10004, others themselves).
int SeriesOf(int reCode);

// Stock and money.
struct StockBalance {
    Scaled qty = 0;
    Scaled value = 0;
};
StockBalance StockOf(Db& db, std::int64_t account, std::int64_t commodity, std::int64_t depot);
// Serial numbers and batches are booked into store/SerialStock.h (stock_serial), which the
// pickers read.
// The cost a stock line was booked at (signed: receipts positive, issues negative).
Scaled LineCost(Db& db, std::int64_t account, std::int64_t lineId);

enum class BalanceKind { Receivable, Payable };
// Open balance of a partner: debits less credits (advances and returns), not yet written off.
Scaled PartnerBalance(Db& db, std::int64_t account, std::int64_t partner, BalanceKind kind);
// Money in less money out of a settlement account (its value, the part before the blank).
Scaled SettlementAccountBalance(Db& db, std::int64_t account, const std::string& accountValue);
// A partner's opening balance as an open item of its own (a negative amount is a credit), and
// an opening advance (received from a customer, paid to a supplier) as a credit item; returns
// the balance item's id. Call inside a transaction. A later call for the same partner replaces
// whatever an earlier one booked, of either kind, keeping what was written off against it; zero
// amounts remove the opening items.
std::int64_t BookOpeningBalance(Db& db, std::int64_t account, std::int64_t partner,
                                BalanceKind kind, Scaled amount, const std::string& date,
                                Scaled advance = 0);

// Whether a partner is named by any stored document or open item other than its opening ones.
bool PartnerOnDocuments(Db& db, std::int64_t account, std::int64_t partner);

// Receipts (10012, money from a customer) and payments (10011, money to a supplier): settlement
// entries move the accounts, write-offs (allocations) reduce the partner's open items they name,
// and money plus discount beyond the write-offs becomes an advance, a credit item of the partner.
bool IsFinanceKind(int reCode);
// Other receipt or payment: category lines on one account, no write-offs.
bool IsOtherFinanceKind(int reCode);
// Account transfer: pairs of out and in entries, no partner.
bool IsTransferKind(int reCode);
Outcome SaveFinanceDocument(Db& db, const Caller& who, const Json& payload, const LogWriter& log);
Outcome UnauditFinanceDocument(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log);
Outcome DeleteFinanceDocument(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log);
// The document as the screens read it (head, settlement rows, the documents it writes off);
// null when the account has no such receipt or payment.
Json ReadFinanceDocument(Db& db, std::int64_t account, std::int64_t docId);
// A partner's open debit items (stock documents of the given kinds still open) in date order.
Json OpenDocumentsOf(Db& db, std::int64_t account, std::int64_t partner, BalanceKind kind,
                     const std::vector<int>& kinds);

// The finance history lists: receipts and payments, other receipts and payments, transfers.
enum class FinanceListKind { Settlement, Other, Transfer };
struct FinanceListQuery {
    FinanceListKind kind = FinanceListKind::Settlement;
    std::vector<int> kinds;       // from the fixed pair of the list
    std::int64_t partnerId = 0;   // 0 = all
    std::string fromDate, toDate; // "yyyy-mm-dd"; empty = open
    std::string accountValue;     // a settlement account's value; empty = all
    std::int64_t staffId = -1;    // -1 = all staff
    std::string code;             // a part of the number
};
bool ParseFinanceListQuery(const Json& args, FinanceListKind kind, FinanceListQuery& out,
                           std::string& message);
Json ListFinanceDocuments(Db& db, const Caller& who, const FinanceListQuery& query);
bool WriteFinanceDocumentList(Db& db, const Caller& who, const FinanceListQuery& query,
                              RowStream& rows);

// Offsets (10026 for kinds 0 to 3, 10029 and 10028 for the transfers of kinds 4 and 5): open
// items settled against each other, or handed to another partner, booked at save.
bool IsWriteOffKind(int reCode);
// {TopData, MData}: the open items the two lists of an offset kind show (positive amounts).
Json WriteOffOpenItems(Db& db, std::int64_t account, std::int64_t partnerA, std::int64_t partnerB,
                       int typeIdx);
Outcome SaveWriteOff(Db& db, const Caller& who, const Json& payload, const LogWriter& log);
Outcome UnauditWriteOff(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log);
Outcome DeleteWriteOff(Db& db, const Caller& who, std::int64_t docId, const LogWriter& log);
// The offset as its screen reads it; null when the account has no such offset.
Json ReadWriteOff(Db& db, std::int64_t account, std::int64_t docId);
// Whether an offset writes off part of the open item.
bool UsedByWriteOff(Db& db, std::int64_t account, std::int64_t item);
struct WriteOffListQuery {
    std::int64_t partnerId = 0;   // either side; 0 = all
    std::string fromDate, toDate; // "yyyy-mm-dd"; empty = open
    std::string code;             // a part of the number
};
bool ParseWriteOffListQuery(const Json& args, WriteOffListQuery& out, std::string& message);
Json ListWriteOffs(Db& db, const Caller& who, const WriteOffListQuery& query);
bool WriteWriteOffList(Db& db, const Caller& who, const WriteOffListQuery& query, RowStream& rows);

// Invoices: received from a supplier (10035) against its stock-ins (10002), issued to a
// customer (10034) against its stock-outs (10005). A record names its partner and covers parts
// of the partner's documents, never more than what is left of a document.
bool IsInvoiceKind(int reCode);
// The stock-document kind an invoice kind covers; 0 for any other kind.
int InvoicedDocumentKind(int invoiceKind);
struct InvoiceDocQuery {
    std::int64_t partner = 0;     // 0 lists nothing
    std::string fromDate, toDate; // "yyyy-mm-dd"; empty = open
    std::string code;             // a part of the document number; empty = any
    bool dropDone = false;        // leave out documents invoiced in full
    int docKind = 0;              // 10002 or 10005
};
bool ParseInvoiceDocQuery(const Json& args, InvoiceDocQuery& out, std::string& message);
// The partner's documents with 已开票额 and 未开票额, in date order.
Json InvoiceDocuments(Db& db, const Caller& who, const InvoiceDocQuery& query);
// Saves a record as the registration screens send it; `IN_ID` "" or "0" is a new one.
Outcome SaveInvoice(Db& db, const Caller& who, const Json& record, const LogWriter& log);
Outcome DeleteInvoice(Db& db, const Caller& who, std::int64_t invoiceId, const LogWriter& log);
// The record with the documents it covers (their figures include it); null when none.
Json ReadInvoice(Db& db, std::int64_t account, std::int64_t invoiceId);
// Kind and owner of a stored record; false when there is none.
bool InvoiceOwner(Db& db, std::int64_t account, std::int64_t invoiceId, int& kind,
                  std::int64_t& owner);
struct InvoiceListQuery {
    std::int64_t partner = 0;     // 0 = all
    std::string fromDate, toDate; // "yyyy-mm-dd"; empty = open
    bool byDocumentDate = false;  // else the invoice date
    bool byDocumentCode = false;  // else the invoice number
    std::string code;
    int kind = 0; // 10035 or 10034
};
bool ParseInvoiceListQuery(const Json& args, InvoiceListQuery& out, std::string& message);
// One row per covered document of each record.
Json ListInvoices(Db& db, const Caller& who, const InvoiceListQuery& query);
bool WriteInvoiceList(Db& db, const Caller& who, const InvoiceListQuery& query, RowStream& rows);

// Whether a warehouse (by id or by name) holds stock or is named by any stored document.
bool DepotHoldsStockOrDocuments(Db& db, std::int64_t account, std::int64_t depotId);
bool DepotHoldsStockOrDocuments(Db& db, std::int64_t account, const std::string& depotName);

// How many stored document lines name a commodity row.
std::int64_t CommodityLineCount(Db& db, std::int64_t account, std::int64_t commodityId);
// Whether a commodity row is named by a stored document or has stock.
bool CommodityOnDocuments(Db& db, std::int64_t account, std::int64_t commodityId);

} // namespace store::ledger
