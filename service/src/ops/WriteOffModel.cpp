// financehx_model and financehx_r_model: offsets of open items on the document ledger, the open
// items an offset kind shows, and the offset list.
#include "LedgerOps.h"
#include "auth/Rights.h"

namespace ops {

namespace {

namespace lg = store::ledger;

// Every offset kind is held by the one right code of the offset screen.
constexpr int kRight = 10026;

// Relies on the flags from kBrowse to kAudit being consecutive integers. A flag with a value
// outside that range would not be seen here.
bool HasAnyRight(OpContext& ctx) {
    for (int flag = kBrowse; flag <= kAudit; ++flag)
        if (HasKindRight(ctx, kRight, flag))
            return true;
    return false;
}

// Lists the open items an offset can be made from, so it asks for the right to create or edit; the
// browse right alone is not enough.
OpResult GetCustFinanceTipHXData(OpContext& ctx) {
    if (!HasKindRight(ctx, kRight, kNew) && !HasKindRight(ctx, kRight, kEdit))
        return OpResult::Fail(auth::NoRightMessage());
    const wire::Json args = ArgsJson(ctx);
    if (!args.is_object())
        return OpResult::Fail("查询参数不正确！");
    const std::int64_t typeIdx = lg::IntOf(lg::Member(args, "TypeIdx"));
    // The range is tested on the 64-bit value, before the cast to int. Otherwise 4294967297 could
    // be cut down to 1 and pass.
    if (typeIdx < 0 || typeIdx > 5)
        return OpResult::Fail("查询参数不正确！");
    return OpResult::Ok(
        lg::WriteOffOpenItems(ctx.db, ctx.accountId, lg::IntOf(lg::Member(args, "CUID_A")),
                              lg::IntOf(lg::Member(args, "CUID_B")), static_cast<int>(typeIdx)));
}

// A positive W_ID means changing a stored offset and needs the edit right; any other value creates
// one and needs the new right.
OpResult SaveWriteOffData(OpContext& ctx) {
    const wire::Json payload = ArgsJson(ctx);
    const wire::Json& head = lg::Member(payload, "MainData");
    const std::int64_t id = lg::IntOf(lg::Member(head, "W_ID"));
    // Tested before the rights, so an id that this account does not have is answered as a missing
    // document.
    if (id > 0 && lg::ReadWriteOff(ctx.db, ctx.accountId, id).is_null())
        return OpResult::Fail("单据不存在，可能已被删除！");
    // Saving and auditing in one step takes the audit right in addition to the right to save.
    const bool audit = AuditRequested(payload, "W_Auditing");
    if (!HasKindRight(ctx, kRight, id > 0 ? kEdit : kNew) ||
        (audit && !HasKindRight(ctx, kRight, kAudit)))
        return OpResult::Fail(auth::NoRightMessage());
    const lg::Outcome o = lg::SaveWriteOff(ctx.db, LedgerCaller(ctx), payload, LedgerLog(ctx));
    return ChangeAnswer(ctx, o, "保存成功");
}

// The row is read before the right is checked, because the refusal depends on the owner stored in
// it. An unknown id is answered with success and a null value, not with an error.
OpResult GetCustFinanceTipHXDataRow(OpContext& ctx) {
    const wire::Json stored = lg::ReadWriteOff(ctx.db, ctx.accountId, ArgsId(ctx));
    if (stored.is_null())
        return OpResult::Ok(wire::Json());
    // A null pointer means that reading is allowed; otherwise it points to the text of the
    // refusal.
    if (const char* refusal = ReadRefusal(ctx, kRight, lg::IntOf(stored["W_UserID"]), {}))
        return OpResult::Fail(refusal);
    return OpResult::Ok(stored);
}

// Undoing an audit takes the same right as auditing.
OpResult UnAuditingWriteOff(OpContext& ctx) {
    if (!HasKindRight(ctx, kRight, kAudit))
        return OpResult::Fail(auth::NoRightMessage());
    const lg::Outcome o =
        lg::UnauditWriteOff(ctx.db, LedgerCaller(ctx), ArgsId(ctx), LedgerLog(ctx));
    return ChangeAnswer(ctx, o, "反审核成功");
}

OpResult DelWriteOff(OpContext& ctx) {
    if (!HasKindRight(ctx, kRight, kDelete))
        return OpResult::Fail(auth::NoRightMessage());
    const lg::Outcome o =
        lg::DeleteWriteOff(ctx.db, LedgerCaller(ctx), ArgsId(ctx), LedgerLog(ctx));
    return ChangeAnswer(ctx, o, "删除成功");
}

// {CustID, sDate, eDate, Dh}
OpResult GetWriteOffList(OpContext& ctx) {
    // Any one of the rights on offsets opens the list.
    if (!HasAnyRight(ctx))
        return OpResult::Fail(auth::NoRightMessage());
    lg::WriteOffListQuery q;
    std::string message;
    if (!lg::ParseWriteOffListQuery(ArgsJson(ctx), q, message))
        return OpResult::Fail(message);
    // The lambda holds copies of the caller and the query and uses the database handed to it. It
    // therefore keeps no reference to ctx or to locals that end with this method.
    return StreamedRows([who = LedgerCaller(ctx), q](store::Db& db, store::RowStream& rows) {
        return lg::WriteWriteOffList(db, who, q, rows);
    });
}

const OpRegistrar
    kTips({"financehx_r_model/GetCustFinanceTipHXData", false, {}, GetCustFinanceTipHXData});
const OpRegistrar kSave({"financehx_model/SaveWriteOffData", false, {}, SaveWriteOffData});
const OpRegistrar
    kRow({"financehx_r_model/GetCustFinanceTipHXDataRow", false, {}, GetCustFinanceTipHXDataRow});
const OpRegistrar kUnaudit({"financehx_model/UnAuditingWriteOff", false, {}, UnAuditingWriteOff});
const OpRegistrar kDel({"financehx_model/DelWriteOff", false, {}, DelWriteOff});
const OpRegistrar kList({"financehx_r_model/GetWriteOffList", false, {}, GetWriteOffList});

} // namespace

} // namespace ops
