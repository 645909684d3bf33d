// The beginner's guide (its progress, opening the books) and the help list under the main
// window's help button.
#include "OpRegistry.h"
#include "store/CacheStore.h"
#include "store/GuideStore.h"
#include "store/LoginStore.h"

namespace ops {

namespace {

using wire::Json;

std::string CountText(std::int64_t n, const char* unit) {
    return n > 0 ? "已设置" + std::to_string(n) + unit : std::string("未设置");
}

// Each step's text and flag follow what the account holds now.
OpResult GetInitSpeed(OpContext& ctx) {
    const store::SetupProgress p = store::ReadSetupProgress(ctx.db, ctx.accountId);
    Json a = Json::object();
    auto step = [&a](const char* key, const std::string& text, bool done) {
        a[key] = text;
        a[std::string(key) + "B"] = done ? 1 : 0;
    };
    step("cfg", p.settingsSaved ? "已设置" : "未设置", p.settingsSaved);
    step("User", CountText(p.users, "个用户"), p.users > 0);
    step("cust", CountText(p.partners, "个往来单位"), p.partners > 0);
    step("depot", CountText(p.depots, "个仓库"), p.depots > 0);
    step("cmmdttype", CountText(p.categories, "个分类"), p.categories > 0);
    step("unit", CountText(p.units, "个单位"), p.units > 0);
    step("cmmdt", CountText(p.commodities, "个商品"), p.commodities > 0);
    step("Inventory", p.stockLines > 0 ? "已录入期初库存" : "未录入期初库存", p.stockLines > 0);
    return OpResult::Ok(wire::DumpCompact(a));
}

// Opening the books is the main account's decision for the whole account.
OpResult WcConfig(OpContext& ctx) {
    if (!ctx.isMain)
        return OpResult::Fail("只有主账户可以开账！");
    store::SetAccountConfigured(ctx.db, ctx.accountId);
    return OpResult::Ok("1", "开账成功！");
}

// The help entries; their ids are the ids of the shared help rows the clients hold.
OpResult GetMenuHelpArrStr(OpContext& ctx) {
    Json rows = Json::array();
    for (const Json& h :
         store::CacheRowsWhere(ctx.db.handle(), ctx.accountId, 1046, "", {}, "H_ID"))
        rows.push_back({{"M_ID", h.value("H_ID", Json(0))},
                        {"M_MessType", 4},
                        {"M_MessCpt", h.value("H_Cpt", Json(""))}});
    return OpResult::Ok(wire::DumpCompact(rows));
}

const OpRegistrar kInitSpeed({"appInit_model/GetInitSpeed", false, {}, GetInitSpeed});
const OpRegistrar kWcConfig({"user_mode/WcConfig", false, {}, WcConfig});
const OpRegistrar kHelpList({"home_mode/getMenuHelpArrStr", false, {}, GetMenuHelpArrStr});

} // namespace

} // namespace ops
