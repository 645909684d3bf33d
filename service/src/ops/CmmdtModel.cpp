// Cmmdt_model: commodities, their variants, states, usage counts and batch prices.
#include "MasterDataOps.h"
#include "OpLog.h"
#include "store/CommodityStore.h"
#include "store/MasterLists.h"

namespace ops {

namespace {

// Serves the reading, numbering, saving, state changes and repricing of commodities. A handler
// takes its input from ctx.args, leaves the database work to the store functions and answers an
// OpResult; the registrars at the end bind it to its request name. Those registrars carry no
// right, so the handlers that change data check flags of kCmmdtCode themselves. A change runs
// inside one store::Transaction together with the log rows it writes, and a refusal returns before
// commit, so changes and log stand or fall together.
constexpr int kCmmdtCode = 10013;
const char* const kKind = "商品";

OpResult GetCmmdtBhR(OpContext& ctx) {
    const std::string code = store::NextCommodityCode(ctx.db, ctx.accountId);
    if (code.empty())
        return OpResult::Fail("商品编号已用完，请手工录入编号！");
    return OpResult::Ok(code);
}

OpResult ReadCmmdtE(OpContext& ctx) {
    const wire::Json rec = store::ReadCommodity(ctx.db, ctx.accountId, WholeOf(ctx.args));
    if (!rec.is_object())
        return OpResult::Fail("商品不存在，可能已被删除！");
    return OpResult::Ok(rec);
}

// The list and its export read through one parsed filter.
OpResult ReadCmmdtList(OpContext& ctx) {
    wire::Json rows =
        store::CommodityRows(ctx.db, ctx.accountId, store::ParseCommodityFilter(ctx.args), true);
    // The export names the combinations of a commodity's variants.
    for (wire::Json& r : rows)
        if (ArgText(r, "c_isPrp") == "1") {
            // Values are joined in stored order with a comma before each one but the first, so
            // "red" and "blue" become "red,blue". A commodity that cannot be read leaves an empty
            // text.
            std::string values;
            const wire::Json rec =
                store::ReadCommodity(ctx.db, ctx.accountId, WholeOf(ArgText(r, "c_ID")));
            if (rec.is_object())
                for (const wire::Json& v : rec["prpValues"])
                    values += (values.empty() ? "" : ",") + ArgText(v, "c_PrVal");
            r["c_prpValues"] = values;
        }
    return OpResult::Ok(rows);
}

OpResult GetCmmdrTtlData(OpContext& ctx) {
    wire::Json rows =
        store::CommodityRows(ctx.db, ctx.accountId, store::ParseCommodityFilter(ctx.args), false);
    for (wire::Json& r : rows)
        r["ID"] = r["c_ID"];
    return OpResult::Ok(rows);
}

OpResult SaveCmmdtAllDataE(OpContext& ctx) {
    const wire::Json body = ArgsObject(ctx);
    // An id of 0 means a new commodity and needs flag 2; another id is a change and needs flag 3.
    // The same test picks the log wording below.
    const std::int64_t id = WholeOf(ArgText(body, "c_ID"));
    if (!HasAnyFlag(ctx, kCmmdtCode, {id == 0 ? 2 : 3}))
        return NoRight();
    store::Transaction tx(ctx.db);
    std::int64_t saved = 0;
    std::string old;
    if (std::string e = store::SaveCommodity(ctx.db, ctx.accountId, body, &saved, &old); !e.empty())
        return OpResult::Fail(e);
    // Read back inside the transaction, so the log text and the answer show the record as stored
    // and not as posted.
    const wire::Json rec = store::ReadCommodity(ctx.db, ctx.accountId, saved);
    WriteLog(ctx, kCmmdtCode, saved, kKind, id ? "修改" : "新增",
             (id ? "修改商品：" : "新增商品：") + ArgText(rec, "c_Name"), old);
    tx.commit();
    return OpResult::Ok(rec);
}

// {"idlist": main-row ids, "cz": "jy" disable, "qy" enable, "sc" delete}; all or nothing.
OpResult SetcmmdtStata(OpContext& ctx) {
    const wire::Json args = ArgsObject(ctx);
    const std::string cz = store::TrimText(ArgText(args, "cz"));
    // Both stay unset here because every branch below either sets the two together or returns.
    store::CommodityState state;
    const char* op;
    if (cz == "jy")
        state = store::CommodityState::Disable, op = "禁用";
    else if (cz == "qy")
        state = store::CommodityState::Enable, op = "启用";
    else if (cz == "sc")
        state = store::CommodityState::Delete, op = "删除";
    else
        return OpResult::Fail("操作类型不正确！");
    // Deleting needs flag 4; disabling and enabling need flag 3.
    if (!HasAnyFlag(ctx, kCmmdtCode, {cz == "sc" ? 4 : 3}))
        return NoRight();
    std::vector<std::int64_t> ids;
    // Pieces that do not give a number above 0 are skipped, not refused; only a list with nothing
    // left fails. A repeated id stays in the list and is processed again.
    for (const std::string& t : store::SplitText(ArgText(args, "idlist"), ','))
        if (const std::int64_t id = WholeOf(t); id > 0)
            ids.push_back(id);
    if (ids.empty())
        return OpResult::Fail("请至少选择一行数据吧！");
    store::Transaction tx(ctx.db);
    for (std::int64_t id : ids) {
        std::string old;
        if (std::string e = store::SetCommodityState(ctx.db, ctx.accountId, id, state, &old);
            !e.empty())
            return OpResult::Fail(e);
        // The name comes from old, the text SetCommodityState filled in, so the row need not be
        // read again after it was changed or deleted.
        WriteLog(ctx, kCmmdtCode, id, kKind, op,
                 std::string(op) + "商品：" + ArgText(wire::ParseLenient(old).value, "c_Name"),
                 old);
    }
    tx.commit();
    return OpResult::Ok("1");
}

// Recounts the usage of one commodity and answers the number as text, with a message on whether it
// can be deleted. A negative count is the store's sign for a commodity that does not exist, 0
// means it can go, and 3, say, means three records still hold it. Nothing is deleted here.
OpResult RUpdateCmmdtFre(OpContext& ctx) {
    if (!HasAnyFlag(ctx, kCmmdtCode, {3, 4}))
        return NoRight();
    const std::int64_t id = WholeOf(ctx.args);
    store::Transaction tx(ctx.db);
    const std::int64_t n = store::RecountCommodityUsage(ctx.db, ctx.accountId, id);
    if (n < 0)
        return OpResult::Fail("商品不存在，可能已被删除！");
    tx.commit();
    return OpResult::Ok(std::to_string(n), n == 0 ? "核算完成：本商品没有往来记录，可以删除。"
                                                  : "核算完成：本商品共有" + std::to_string(n) +
                                                        "条往来记录，不能删除。");
}

// [{ID, c_Price?, c_wPrice?, c_vipPrice?, c_lowPrice?: percentage, TZ: log text}]
OpResult UpdateCmmdtPriceE(OpContext& ctx) {
    if (!HasAnyFlag(ctx, kCmmdtCode, {2, 3}))
        return NoRight();
    const wire::ParseResult p = wire::ParseLenient(ctx.args);
    if (!p.ok || !p.value.is_array() || p.value.empty())
        return OpResult::Fail("没有需要调整的商品！");
    // All rows are checked before the transaction opens, so a bad percentage in the last row is
    // refused before a price has changed.
    std::vector<std::pair<store::PriceChange, std::string>> changes;
    for (const wire::Json& o : p.value) {
        store::PriceChange c;
        c.id = WholeOf(ArgText(o, "ID"));
        if (c.id <= 0)
            return OpResult::Fail("商品数据不正确！");
        for (const char* k : {"c_Price", "c_wPrice", "c_vipPrice", "c_lowPrice"}) {
            // A missing key leaves that price alone; a key that is present must pass
            // ValidPricePercent.
            if (!o.contains(k))
                continue;
            const std::string pct = store::TrimText(ArgText(o, k));
            if (!store::ValidPricePercent(pct))
                return OpResult::Fail("调整比例必须是大于0且不超过1000的数字！");
            c.percents.emplace_back(k, pct);
        }
        // A row with an id but no percentage is passed over silently. The request fails only when
        // this leaves no row at all.
        if (!c.percents.empty())
            changes.emplace_back(std::move(c), ArgText(o, "TZ"));
    }
    if (changes.empty())
        return OpResult::Fail("没有需要调整的价格！");
    store::Transaction tx(ctx.db);
    for (const auto& [c, tz] : changes) {
        std::string old;
        if (std::string e = store::ApplyPriceChange(ctx.db, ctx.accountId, c, &old); !e.empty())
            return OpResult::Fail(e);
        // The log line is the TZ text sent with the row; it is not built from the percentages
        // here.
        WriteLog(ctx, kCmmdtCode, c.id, kKind, "调价", tz, old);
    }
    tx.commit();
    return OpResult::Ok("1");
}

// These objects exist for the effect of their constructors, so nothing refers to them by name.
const OpRegistrar kBh({"Cmmdt_model/GetCmmdtBhR", false, {}, GetCmmdtBhR});
const OpRegistrar kRead({"Cmmdt_model/readcmmdtE", false, {}, ReadCmmdtE});
const OpRegistrar kList({"Cmmdt_model/readcmmdtList", false, {}, ReadCmmdtList});
const OpRegistrar kTtl({"Cmmdt_model/GetCmmdrTtlData", false, {}, GetCmmdrTtlData});
const OpRegistrar kSave({"Cmmdt_model/saveCmmdtAllDataE", false, {}, SaveCmmdtAllDataE});
const OpRegistrar kState({"Cmmdt_model/SetcmmdtStata", false, {}, SetcmmdtStata});
const OpRegistrar kFre({"Cmmdt_model/RUpdateCmmdtFre", false, {}, RUpdateCmmdtFre});
const OpRegistrar kPrice({"Cmmdt_model/updatecmmdtpriceE", false, {}, UpdateCmmdtPriceE});

} // namespace

} // namespace ops
