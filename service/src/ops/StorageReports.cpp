// Storage_model/getstoragereportE and its stock report kinds over the ledger's movements.
#include "StorageReports.h"

#include "LedgerOps.h"
#include "auth/Rights.h"
#include "store/FinanceReports.h"
#include "store/StockReports.h"

#include <map>

namespace ops {

namespace {

constexpr int kStockReports = 10052;
constexpr int kFinanceReports = 10055;

// A function-local static is built on first use. Registrars run during static initialisation,
// whose order across source files is not fixed, so a plain global map might not exist yet when one
// of them inserts.
std::map<std::string, StorageReportKind>& Kinds() {
    static std::map<std::string, StorageReportKind> kinds;
    return kinds;
}

OpResult GetStorageReport(OpContext& ctx) {
    const wire::Json args = ArgsJson(ctx);
    if (!args.is_object())
        return OpResult::Fail("查询条件格式错误！");
    const std::string qryType = store::ledger::TextOf(args, "QryType");
    const auto it = Kinds().find(qryType);
    if (it == Kinds().end())
        return OpResult::Fail("查询类型错误！");
    const Right& right = it->second.right;
    // A reCode of 0 marks a kind that needs no right. "DepotBalance", for example, is checked
    // against 10052 with flag 1 and then handed to StockReport.
    if (right.reCode != 0 && !HasKindRight(ctx, right.reCode, right.flag))
        return OpResult::Fail(auth::NoRightMessage());
    // The handler gets the untouched ctx and parses the arguments again for itself.
    return it->second.handler(ctx);
}

OpResult StockReport(OpContext& ctx) {
    const wire::Json args = ArgsJson(ctx);
    store::reports::StockReportKind kind;
    // A second lookup of QryType, this time into the store's own kind. A name added to kStockKinds
    // must be known here too, or it passes the dispatch and is refused at this point.
    if (!store::reports::StockReportKindOf(store::ledger::TextOf(args, "QryType"), kind))
        return OpResult::Fail("查询类型错误！");
    store::reports::StockReportFilter filter;
    std::string message;
    if (!store::reports::ParseStockReportQuery(args, kind, filter, message))
        return OpResult::Fail(message);
    // Set after parsing, so that the warehouse limit and the hiding of costs come from the user's
    // rights whatever the query contained.
    filter.allowedDepots = UserDepots(ctx);
    filter.hideCost = !MaySeeCost(ctx);
    // Written while the rows are read: a report of every commodity never sits in memory.
    return OpResult::Stream([account = ctx.accountId, kind, filter = std::move(filter)](
                                store::Db& db, const std::function<bool(std::string_view)>& out) {
        // Runs with captured copies and the db it is given; ctx is not used here, so everything
        // taken from it must be in the filter beforehand.
        return store::reports::WriteStockReport(db, account, kind, filter, out);
    });
}

OpResult FinanceReport(OpContext& ctx) {
    const wire::Json args = ArgsJson(ctx);
    store::reports::FinanceReportKind kind;
    // The same steps as StockReport with the finance types; names added to kFinanceKinds must be
    // known to this lookup as well.
    if (!store::reports::FinanceReportKindOf(store::ledger::TextOf(args, "QryType"), kind))
        return OpResult::Fail("查询类型错误！");
    store::reports::FinanceReportFilter filter;
    std::string message;
    if (!store::reports::ParseFinanceReportQuery(args, kind, filter, message))
        return OpResult::Fail(message);
    // As in StockReport, these two must follow the parse and precede the move of the filter into
    // the callback.
    filter.allowedDepots = UserDepots(ctx);
    filter.hideCost = !MaySeeCost(ctx);
    return OpResult::Stream([account = ctx.accountId, kind, filter = std::move(filter)](
                                store::Db& db, const std::function<bool(std::string_view)>& out) {
        return store::reports::WriteFinanceReport(db, account, kind, filter, out);
    });
}

const OpRegistrar kReport({"Storage_model/getstoragereportE", false, {}, GetStorageReport});

// Constructing each element enters it in Kinds(). Flag 1 of 10052 is 浏览 (browse) in the rights
// template.
const StorageReportRegistrar kStockKinds[] = {
    StorageReportRegistrar({"DepotBalance", {kStockReports, 1}, StockReport}),
    StorageReportRegistrar({"ReceiveAndDispatch", {kStockReports, 1}, StockReport}),
    StorageReportRegistrar({"ReceiveAndDispatchSum", {kStockReports, 1}, StockReport}),
    StorageReportRegistrar({"ShelDetailed", {kStockReports, 1}, StockReport}),
    StorageReportRegistrar({"ShelDetailedSum", {kStockReports, 1}, StockReport}),
    StorageReportRegistrar({"IMEIDetailed", {kStockReports, 1}, StockReport}),
    StorageReportRegistrar({"IMEIDetailedSum", {kStockReports, 1}, StockReport}),
};

// The two Sell kinds also sit behind the finance report right 10055, not behind the sales report
// right 10054.
const StorageReportRegistrar kFinanceKinds[] = {
    StorageReportRegistrar({"AccountsCashBank", {kFinanceReports, 1}, FinanceReport}),
    StorageReportRegistrar({"CustPayable", {kFinanceReports, 1}, FinanceReport}),
    StorageReportRegistrar({"CustStatement", {kFinanceReports, 1}, FinanceReport}),
    StorageReportRegistrar({"OtherBP", {kFinanceReports, 1}, FinanceReport}),
    StorageReportRegistrar({"SellProfit", {kFinanceReports, 1}, FinanceReport}),
    StorageReportRegistrar({"SellRankingLR", {kFinanceReports, 1}, FinanceReport}),
};

} // namespace

StorageReportRegistrar::StorageReportRegistrar(StorageReportKind kind) {
    // std::move is only a cast, so qryType is still intact when the key is looked up and copied;
    // the contents move in the assignment after that. A second registration under the same name
    // replaces the first.
    Kinds()[kind.qryType] = std::move(kind);
}

} // namespace ops
