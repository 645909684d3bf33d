// Cmmdt_model: property categories and their values.
#include "MasterDataOps.h"
#include "OpLog.h"
#include "store/MasterLists.h"

namespace ops {

namespace {

// Lists, adds and deletes the property categories of commodities and their values. Each change
// shares a transaction with its log row. Both deletes then answer the property list read anew
// after the commit, in the same compact text GetPrER gives, so the caller can replace its copy.
// The deletes have their right, flag 4, on their registrars, while AePrTodata checks inside, which
// lets its refusal carry "-1".
constexpr int kPropCode = 10036;
const char* const kKind = "商品属性";

OpResult GetPrER(OpContext& ctx) {
    return OpResult::Ok(wire::DumpCompact(store::PropertyList(ctx.db, ctx.accountId)));
}

// {"nPr": category, "nPrv": value}; a refusal answers "-1".
OpResult AePrTodata(OpContext& ctx) {
    if (!HasAnyFlag(ctx, kPropCode, {2, 3}))
        return OpResult::Fail(NoRight().mess, "-1");
    const wire::Json args = ArgsObject(ctx);
    const std::string category = ArgText(args, "nPr"), value = ArgText(args, "nPrv");
    store::Transaction tx(ctx.db);
    std::int64_t id = 0;
    if (std::string e = store::AddPropertyValue(ctx.db, ctx.accountId, category, value, &id);
        !e.empty())
        return OpResult::Fail(e, "-1");
    WriteLog(ctx, kPropCode, id, kKind, "新增", "新增属性：" + category + "-" + value);
    tx.commit();
    return OpResult::Ok("1");
}

// category + "-" + value; neither may hold "-" (the store refuses it when adding).
OpResult DelPrTodata(OpContext& ctx) {
    // The first dash splits the text: "size-M" gives category "size" and value "M". A dash at the
    // very end gives an empty value, which goes to the store as it is.
    const std::size_t dash = ctx.args.find('-');
    if (dash == std::string::npos)
        return OpResult::Fail("属性不存在，请刷新后重试！");
    const std::string category = ctx.args.substr(0, dash), value = ctx.args.substr(dash + 1);
    store::Transaction tx(ctx.db);
    std::int64_t id = 0;
    if (std::string e = store::DeletePropertyValue(ctx.db, ctx.accountId, category, value, &id);
        !e.empty())
        return OpResult::Fail(e);
    WriteLog(ctx, kPropCode, id, kKind, "删除", "删除属性：" + category + "-" + value);
    tx.commit();
    return OpResult::Ok(wire::DumpCompact(store::PropertyList(ctx.db, ctx.accountId)));
}

// Removes a whole category, named by the complete argument text, where DelPrTodata removes one
// value. The store hands back the id and the earlier content, which the log keeps because the
// category itself is gone afterwards.
OpResult DelPrVTodata(OpContext& ctx) {
    store::Transaction tx(ctx.db);
    std::int64_t id = 0;
    std::string old;
    if (std::string e = store::DeletePropertyCategory(ctx.db, ctx.accountId, ctx.args, &id, &old);
        !e.empty())
        return OpResult::Fail(e);
    WriteLog(ctx, kPropCode, id, kKind, "删除", "删除属性类别", old);
    tx.commit();
    return OpResult::Ok(wire::DumpCompact(store::PropertyList(ctx.db, ctx.accountId)));
}

const OpRegistrar kGetPr({"Cmmdt_model/GetPrER", false, {}, GetPrER});
const OpRegistrar kAddPr({"Cmmdt_model/aePrTodata", false, {}, AePrTodata});
const OpRegistrar kDelPr({"Cmmdt_model/delPrTodata", false, {kPropCode, 4}, DelPrTodata});
const OpRegistrar kDelPrV({"Cmmdt_model/delPrVTodata", false, {kPropCode, 4}, DelPrVTodata});

} // namespace

} // namespace ops
