// Public_model: the account-wide parameters.
#include "AccountConfig.h"
#include "OpRegistry.h"
#include "store/LoginStore.h"

namespace ops {

namespace {

OpResult GetUserConfigAll(OpContext& ctx) {
    return OpResult::Ok(AccountConfigRows(ctx.db, ctx.accountId));
}

OpResult SaveUserConfigAll(OpContext& ctx) {
    wire::ParseResult r = wire::ParseLenient(ctx.args);
    if (!r.ok || !r.value.is_object())
        return OpResult::Fail("参数数据无效！");
    const auto& catalogue = ConfigCatalogue();
    // Collected first and written in one call after the loop, so a single unknown key or refused
    // value leaves every parameter as it was.
    std::map<std::string, std::string> values;
    for (const auto& [key, v] : r.value.items()) {
        const auto it = catalogue.find(key);
        if (it == catalogue.end())
            return OpResult::Fail("未知的参数：" + key);
        const std::string text = wire::ValueText(v);
        std::string stored;
        // An empty reason means the value is accepted. What goes into the map is the checked form
        // in `stored`, not the text as sent.
        const std::string why = CheckConfigValue(it->second, text, &stored);
        if (!why.empty())
            return OpResult::Fail(why);
        values[key] = stored;
    }
    store::WriteAccountConfig(ctx.db, ctx.accountId, values);
    return OpResult::Ok(AccountConfigText(ctx.db, ctx.accountId));
}

const OpRegistrar kGet({"Public_model/getUserConfigAll_Tbl", false, {}, GetUserConfigAll});
// Saving is registered with right 10045, flag 3, whose label in the rights template is 编辑 (edit);
// reading is registered with none.
const OpRegistrar
    kSave({"Public_model/saveUserConfigAll_Tbl", false, {10045, 3}, SaveUserConfigAll});

} // namespace

} // namespace ops
