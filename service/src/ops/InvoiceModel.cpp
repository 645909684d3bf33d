// Invoice registration and the invoice lists on the document ledger: the partner's documents
// with what is invoiced of them, saving, reading and deleting a record, and the record lists.
#include "LedgerOps.h"
#include "OpLog.h"
#include "auth/Rights.h"

namespace ops {

namespace {

namespace lg = store::ledger;

// The statement lists either kind under the finance reports' right.
constexpr int kFinanceReports = 10055;

// True when the user holds at least one right on the kind, whichever it is. It suits lookups that
// someone who may only enter or only audit invoices also needs.
bool AnyFlag(OpContext& ctx, int kind) {
    for (int flag = kBrowse; flag <= kAudit; ++flag)
        if (HasKindRight(ctx, kind, flag))
            return true;
    return false;
}

// The returned writer holds ctx by reference, so it may only be used while the request is running.
// Each code other than 10035 is logged as a sales invoice, so a further invoice kind needs its own
// name here.
lg::LogWriter InvoiceLog(OpContext& ctx) {
    return [&ctx](int reCode, std::int64_t id, const std::string& operation,
                  const std::string& oldData) {
        const std::string kind = reCode == 10035 ? "进货发票" : "销售开票";
        WriteLog(ctx, reCode, id, kind, operation, operation + kind, oldData);
    };
}

// {CustID, sDate, eDate, Code, IsDone, tblType "10002" / "10005"}
OpResult GetInvoiceData(OpContext& ctx) {
    lg::InvoiceDocQuery q;
    std::string message;
    if (!lg::ParseInvoiceDocQuery(ArgsJson(ctx), q, message))
        return OpResult::Fail(message);
    // The query names the kind of the stock document, but the rights belong to the invoice kind:
    // 10002 is checked as 10035, and the other document kind as 10034.
    if (!AnyFlag(ctx, q.docKind == 10002 ? 10035 : 10034))
        return OpResult::Fail(auth::NoRightMessage());
    return OpResult::Ok(lg::InvoiceDocuments(ctx.db, LedgerCaller(ctx), q));
}

OpResult SaveInvoiceData(OpContext& ctx) {
    const wire::Json record = ArgsJson(ctx);
    const int kind = static_cast<int>(lg::IntOf(lg::Member(record, "IN_ReCode")));
    if (!lg::IsInvoiceKind(kind))
        return OpResult::Fail("发票类型错误，无法保存！");
    // An empty id or the text "0" means a new record and asks for kNew; other text counts as an
    // existing record and asks for kEdit.
    const std::string idText = lg::TextOf(record, "IN_ID");
    const bool existing = !idText.empty() && idText != "0";
    if (!HasKindRight(ctx, kind, existing ? kEdit : kNew))
        return OpResult::Fail(auth::NoRightMessage());
    const lg::Outcome o = lg::SaveInvoice(ctx.db, LedgerCaller(ctx), record, InvoiceLog(ctx));
    return ChangeAnswer(ctx, o, "保存成功");
}

OpResult GetInvoiceEdtData(OpContext& ctx) {
    const std::int64_t id = ArgsId(ctx);
    int kind = 0;
    std::int64_t owner = 0;
    // An unknown id is an empty answer when reading, while DelInvoiceData reports it as a failure.
    if (!lg::InvoiceOwner(ctx.db, ctx.accountId, id, kind, owner))
        return OpResult::Ok(wire::Json());
    if (!AnyFlag(ctx, kind))
        return OpResult::Fail(auth::NoRightMessage());
    const lg::Caller who = LedgerCaller(ctx);
    // A record with owner 0 belongs to nobody and stays readable for each user with a right on the
    // kind. Otherwise a user who is neither the main account nor allowed to see others gets only
    // their own records.
    if (!who.isMain && !who.seeOthers && owner != who.user && owner != 0)
        return OpResult::Fail("抱歉，您没有查看他人单据的权限！");
    return OpResult::Ok(lg::ReadInvoice(ctx.db, ctx.accountId, id));
}

// {CustID, sDate, eDate, DateIdx, codeIdx, code, tblType 10035 / 10034}
OpResult GetInvoiceDataList(OpContext& ctx) {
    lg::InvoiceListQuery q;
    std::string message;
    if (!lg::ParseInvoiceListQuery(ArgsJson(ctx), q, message))
        return OpResult::Fail(message);
    // Stricter than the two lookups above: a right to enter or audit is not enough, it takes the
    // browse right on the invoice kind or on the finance reports.
    if (!HasKindRight(ctx, q.kind, kBrowse) && !HasKindRight(ctx, kFinanceReports, kBrowse))
        return OpResult::Fail(auth::NoRightMessage());
    // Caller and query are copied into the lambda because it outlives this function's locals.
    return StreamedRows([who = LedgerCaller(ctx), q](store::Db& db, store::RowStream& rows) {
        return lg::WriteInvoiceList(db, who, q, rows);
    });
}

OpResult DelInvoiceData(OpContext& ctx) {
    const std::int64_t id = ArgsId(ctx);
    int kind = 0;
    std::int64_t owner = 0;
    if (!lg::InvoiceOwner(ctx.db, ctx.accountId, id, kind, owner))
        return OpResult::Fail("发票记录不存在，可能已被删除！");
    // The kind comes from the stored record, since the request holds nothing but the id.
    if (!HasKindRight(ctx, kind, kDelete))
        return OpResult::Fail(auth::NoRightMessage());
    const lg::Outcome o = lg::DeleteInvoice(ctx.db, LedgerCaller(ctx), id, InvoiceLog(ctx));
    return ChangeAnswer(ctx, o, "删除成功");
}

const OpRegistrar kDocs({"Storage_model/GetInvoiceData", false, {}, GetInvoiceData});
const OpRegistrar kSave({"Storage_model/SaveInvoiceData", false, {}, SaveInvoiceData});
const OpRegistrar kRead({"Storage_model/GetInvoiceEdtData", false, {}, GetInvoiceEdtData});
const OpRegistrar kList({"Storage_model/GetInvoiceDataList", false, {}, GetInvoiceDataList});
const OpRegistrar kDel({"Storage_model/DelInvoiceData", false, {}, DelInvoiceData});

} // namespace

} // namespace ops
