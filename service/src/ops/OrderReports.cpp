// public_model/getOdreQryE: the purchase and sales reports over the ledger's orders and stock
// documents. The envelope carries the filter as JSON text in "data" and the report kind in
// "QryType"; each kind registers its handler, and the filter's kinds decide the right checked.
#include "store/OrderReports.h"
#include "LedgerOps.h"
#include "auth/Rights.h"

#include <map>

namespace ops {

namespace {

namespace rp = store::reports;

constexpr int kPurchaseReports = 10053, kSalesReports = 10054;

std::map<std::string, OpHandler>& Kinds() {
    static std::map<std::string, OpHandler> kinds;
    return kinds;
}

struct OrderReportRegistrar {
    OrderReportRegistrar(const std::string& qryType, OpHandler handler) {
        Kinds()[qryType] = std::move(handler);
    }
};

OpResult GetOdreQry(OpContext& ctx) {
    const wire::Json args = ArgsJson(ctx);
    if (!args.is_object())
        return OpResult::Fail("查询条件格式错误！");
    const auto it = Kinds().find(store::ledger::TextOf(args, "QryType"));
    if (it == Kinds().end())
        return OpResult::Fail("查询类型错误！");
    return it->second(ctx);
}

OpResult OrderReport(OpContext& ctx) {
    const wire::Json args = ArgsJson(ctx);
    rp::OrderReportKind kind;
    if (!rp::OrderReportKindOf(store::ledger::TextOf(args, "QryType"), kind))
        return OpResult::Fail("查询类型错误！");
    rp::OrderReportFilter filter;
    std::string message;
    if (!rp::ParseOrderReportQuery(store::ledger::Member(args, "data"), kind, filter, message))
        return OpResult::Fail(message);
    if (!HasKindRight(ctx, filter.sales ? kSalesReports : kPurchaseReports, kBrowse))
        return OpResult::Fail(auth::NoRightMessage());
    const store::ledger::Caller who = LedgerCaller(ctx);
    filter.scope.user = ctx.userId;
    filter.scope.seeOthers = who.isMain || who.seeOthers;
    filter.scope.allowedDepots = who.depots;
    // Written while the rows are read, as the stock reports are.
    return OpResult::Stream([account = ctx.accountId, kind, filter = std::move(filter)](
                                store::Db& db, const std::function<bool(std::string_view)>& out) {
        return rp::WriteOrderReport(db, account, kind, filter, out);
    });
}

const OpRegistrar kReport({"public_model/getOdreQryE", false, {}, GetOdreQry});

const OrderReportRegistrar kKinds[] = {
    {"OdresTrack", OrderReport},   {"OdreDetails", OrderReport},   {"OdresSum", OrderReport},
    {"OdresSumSupp", OrderReport}, {"OdresSumStaff", OrderReport}, {"OdresPayment", OrderReport},
    {"SellRanking", OrderReport},
};

} // namespace

} // namespace ops
