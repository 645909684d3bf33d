// finance_model: receipts and payments with write-offs on the document ledger, and the open
// documents of a partner they write off (Storage_model/CustFinance).
#include "LedgerOps.h"
#include "auth/Rights.h"

#include <algorithm>

namespace ops {

namespace {

namespace lg = store::ledger;

// Gathers what the shared save check needs before anything is written: the sent kind, the audit
// wish, the partner and, for an existing document, its stored kind. CheckedSave then decides on
// the rights and runs the ledger save. No warehouses are put into the save, so the warehouse part
// of that check has nothing to refuse here.
OpResult InsertFnncM(OpContext& ctx) {
    const wire::Json payload = ArgsJson(ctx);
    const wire::Json& head = lg::Member(payload, "MainData");
    DocumentSave save;
    save.kind = static_cast<int>(lg::IntOf(lg::Member(head, "F_ReCode")));
    // The kind is sent by the client and picks the rights that are checked later, so a kind
    // outside the finance documents has to stop here.
    if (!lg::IsFinanceKind(save.kind))
        return OpResult::Fail("单据类型错误，无法保存！");
    const std::int64_t id = lg::IntOf(lg::Member(head, "F_ID"));
    save.audit = AuditRequested(payload, "F_Auditing");
    save.partner = lg::IntOf(lg::Member(head, "F_CustID"));
    // An id of 0 or less is a new document and skips the lookup. A positive id must exist already;
    // it is never created under that number.
    if (id > 0) {
        const wire::Json stored = lg::ReadFinanceDocument(ctx.db, ctx.accountId, id);
        if (stored.is_null())
            return OpResult::Fail("单据不存在，可能已被删除！");
        // The stored kind travels beside the sent one because SaveRefusal wants the edit right on
        // both. With the sent kind alone, a user could change a document of a kind closed to them
        // by sending a kind they may edit.
        save.storedKind = static_cast<int>(lg::IntOf(lg::Member(stored["MainData"], "F_ReCode")));
    }
    return CheckedSave(ctx, save, payload, lg::SaveFinanceDocument);
}

// The stored document when the caller may read it; null val when there is none.
OpResult ReadStored(OpContext& ctx, wire::Json& stored, int& kind) {
    // Both out parameters are filled before any right is checked, so the caller can look at them
    // even when the answer is a refusal.
    stored = lg::ReadFinanceDocument(ctx.db, ctx.accountId, ArgsId(ctx));
    if (stored.is_null())
        return OpResult::Ok(wire::Json());
    const wire::Json& main = stored["MainData"];
    kind = static_cast<int>(lg::IntOf(lg::Member(main, "F_ReCode")));
    // A finance document passes no warehouses, so only the browse right and the rule about other
    // users' documents can refuse.
    if (const char* refusal = ReadRefusal(ctx, kind, lg::IntOf(lg::Member(main, "F_UserID")), {}))
        return OpResult::Fail(refusal);
    return OpResult::Ok(stored);
}

OpResult ReadFinanceDataRow(OpContext& ctx) {
    wire::Json stored;
    int kind = 0;
    return ReadStored(ctx, stored, kind);
}

// A transfer only: any other document id reads as nothing.
OpResult ReadFinanceAccountsDataRow(OpContext& ctx) {
    wire::Json stored;
    int kind = 0;
    OpResult r = ReadStored(ctx, stored, kind);
    // This replaces a refusal too: for a stored document of another kind the caller gets the empty
    // answer whether or not they may read it.
    if (!stored.is_null() && !lg::IsTransferKind(kind))
        return OpResult::Ok(wire::Json());
    return r;
}

OpResult UnAuditingFnnc(OpContext& ctx) {
    const std::int64_t id = ArgsId(ctx);
    const wire::Json stored = lg::ReadFinanceDocument(ctx.db, ctx.accountId, id);
    if (stored.is_null())
        return OpResult::Fail("单据不存在，可能已被删除！");
    // The request carries only an id, so the kind that decides the right must come from the stored
    // document. Taking an audit back needs the same kAudit right as giving it.
    const int kind = static_cast<int>(lg::IntOf(stored["MainData"]["F_ReCode"]));
    if (!HasKindRight(ctx, kind, kAudit))
        return OpResult::Fail(auth::NoRightMessage());
    const lg::Outcome o = lg::UnauditFinanceDocument(ctx.db, LedgerCaller(ctx), id, LedgerLog(ctx));
    return ChangeAnswer(ctx, o, "反审核成功");
}

OpResult DelFnnc(OpContext& ctx) {
    const std::int64_t id = ArgsId(ctx);
    const wire::Json stored = lg::ReadFinanceDocument(ctx.db, ctx.accountId, id);
    if (stored.is_null())
        return OpResult::Fail("单据不存在，可能已被删除！");
    const int kind = static_cast<int>(lg::IntOf(stored["MainData"]["F_ReCode"]));
    if (!HasKindRight(ctx, kind, kDelete))
        return OpResult::Fail(auth::NoRightMessage());
    // The row read above serves only the existence and right checks; the ledger gets the id and
    // the caller, and its Outcome decides the final answer.
    const lg::Outcome o = lg::DeleteFinanceDocument(ctx.db, LedgerCaller(ctx), id, LedgerLog(ctx));
    return ChangeAnswer(ctx, o, "删除成功");
}

// {CU_ID, ReCode, CReCode}: the kinds come from the fixed pairs the receipt and payment send.
OpResult CustFinance(OpContext& ctx) {
    const wire::Json args = ArgsJson(ctx);
    std::string kinds = lg::TextOf(args, "ReCode");
    // Spaces are dropped so that "10005, 10006" matches too. The order still counts: "10006,10005"
    // is refused as a wrong parameter.
    kinds.erase(std::remove(kinds.begin(), kinds.end(), ' '), kinds.end());
    lg::BalanceKind bk;
    int financeKind = 0;
    std::vector<int> docKinds;
    if (kinds == "10005,10006") {
        bk = lg::BalanceKind::Receivable;
        financeKind = 10012;
        docKinds = {10005, 10006, 10029}; // and receivables handed over by an offset
    } else if (kinds == "10002,10003") {
        bk = lg::BalanceKind::Payable;
        financeKind = 10011;
        docKinds = {10002, 10003, 10028};
    } else {
        return OpResult::Fail("查询参数不正确！");
    }
    // Any one right on the settling kind, 10012 or 10011, opens the list, so a user who may only
    // enter receipts can still pick what to write off. The rights on the listed documents
    // themselves are not asked for. The loop needs the flags to be consecutive from kBrowse to
    // kAudit.
    bool allowed = false;
    for (int flag = kBrowse; flag <= kAudit && !allowed; ++flag)
        allowed = HasKindRight(ctx, financeKind, flag);
    if (!allowed)
        return OpResult::Fail(auth::NoRightMessage());
    // No partner lists nothing, never every partner's documents.
    const std::int64_t partner = lg::IntOf(lg::Member(args, "CU_ID"));
    return OpResult::Ok(lg::OpenDocumentsOf(ctx.db, ctx.accountId, partner, bk, docKinds));
}

// The three history lists; rows only of the kinds the caller may browse.
OpResult ListOf(OpContext& ctx, lg::FinanceListKind kind) {
    lg::FinanceListQuery q;
    std::string message;
    if (!lg::ParseFinanceListQuery(ArgsJson(ctx), kind, q, message))
        return OpResult::Fail(message);
    // Kinds without the browse right are dropped silently: of three asked kinds with two allowed,
    // the list shows those two. Only when none is left does the caller get a refusal.
    std::vector<int> allowed;
    for (int k : q.kinds)
        if (HasKindRight(ctx, k, kBrowse))
            allowed.push_back(k);
    if (allowed.empty())
        return OpResult::Fail(auth::NoRightMessage());
    q.kinds = allowed;
    // The lambda leaves this function inside the result, so it holds its own copies of the caller
    // and the query; a reference to the local q would dangle.
    return StreamedRows([who = LedgerCaller(ctx), q](store::Db& db, store::RowStream& rows) {
        return lg::WriteFinanceDocumentList(db, who, q, rows);
    });
}

OpResult ReadFinanceDataList(OpContext& ctx) {
    return ListOf(ctx, lg::FinanceListKind::Settlement);
}
OpResult ReadFinanceOtherDataList(OpContext& ctx) {
    return ListOf(ctx, lg::FinanceListKind::Other);
}
OpResult ReadFinanceAccountsDataRowS(OpContext& ctx) {
    return ListOf(ctx, lg::FinanceListKind::Transfer);
}

const OpRegistrar kInsert({"finance_model/insertFnncM", false, {}, InsertFnncM});
const OpRegistrar kReadRow({"finance_model/readFinanceDataRow", false, {}, ReadFinanceDataRow});
const OpRegistrar kReadTransfer(
    {"Finance_model/readFinanceAccountsDataRow", false, {}, ReadFinanceAccountsDataRow});
const OpRegistrar kUnaudit({"finance_model/UnAuditingFnnc", false, {}, UnAuditingFnnc});
const OpRegistrar kDel({"finance_model/DelFnnc", false, {}, DelFnnc});
// The open documents and the history lists answer under the Storage_model prefix although they
// live here, so search for an operation by its full string.
const OpRegistrar kOpen({"Storage_model/CustFinance", false, {}, CustFinance});
const OpRegistrar kList({"Storage_model/readFinanceDataList", false, {}, ReadFinanceDataList});
const OpRegistrar
    kOtherList({"Storage_model/readFinanceOtherDataList", false, {}, ReadFinanceOtherDataList});
const OpRegistrar kTransferList(
    {"Storage_model/readFinanceAccountsDataRowS", false, {}, ReadFinanceAccountsDataRowS});

} // namespace

} // namespace ops
