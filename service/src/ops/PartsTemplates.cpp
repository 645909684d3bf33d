// The saved part lists the assembly and dismantling documents start from.
#include "OpRegistry.h"
#include "auth/Rights.h"
#include "store/TemplateStore.h"

namespace ops {

namespace {

using wire::Json;

// The document kinds whose rights guard the templates.
constexpr int kAssembly = 10022, kDismantling = 10023;

// Strips double quotes along with white space, so 1 and "1" sent as a JSON string read the same.
// Text made up of nothing else becomes empty.
std::string Trimmed(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n\"");
    if (b == std::string::npos)
        return {};
    const auto e = s.find_last_not_of(" \t\r\n\"");
    return s.substr(b, e - b + 1);
}

// The argument is "1" for assembly and "0" for dismantling templates.
OpResult ReadTempletData(OpContext& ctx) {
    const std::string kind = Trimmed(ctx.args);
    if (kind != "1" && kind != "0")
        return OpResult::Fail("模板类型不正确");
    Json rows = Json::array();
    for (const store::PartsTemplate& t : store::ReadTemplates(ctx.db, ctx.accountId, kind == "1"))
        rows.push_back({{"TM_ID", t.id},
                        {"TM_Date", t.date},
                        {"TM_Name", t.name},
                        {"TM_MainPM", t.mainName},
                        {"TM_Sub", t.lines}});
    // The value is the array written out as JSON text, not a nested array.
    return OpResult::Ok(wire::DumpCompact(rows));
}

OpResult DelTempletData(OpContext& ctx) {
    const std::string text = Trimmed(ctx.args);
    std::int64_t id = 0;
    try {
        size_t used = 0;
        // stoll throws on text without a number or out of range, and otherwise stops at the first
        // character that does not fit. Comparing used with the length catches the rest: "12a" uses
        // 2 of 3 characters and becomes 0.
        id = std::stoll(text, &used);
        if (used != text.size())
            id = 0;
    } catch (...) {
        id = 0;
    }
    const std::optional<bool> assembly =
        id > 0 ? store::TemplateIsAssembly(ctx.db, ctx.accountId, id) : std::nullopt;
    // Tests whether a template was found, not its kind: a dismantling template holds false and
    // still passes.
    if (!assembly)
        return OpResult::Fail("模板不存在或已被删除！");
    // A template belongs to its document kind: deleting it needs that kind's delete right.
    if (!auth::UserHasRight(ctx.db, ctx.accountId, ctx.userId, ctx.isMain,
                            {*assembly ? kAssembly : kDismantling, kDelete}))
        return OpResult::Fail(auth::NoRightMessage());
    // The template can disappear between the lookup and this call, so a failed delete gives the
    // same answer as a failed lookup.
    if (!store::DeleteTemplate(ctx.db, ctx.accountId, id))
        return OpResult::Fail("模板不存在或已被删除！");
    return OpResult::Ok("1");
}

const OpRegistrar kReadTemplets({"Storage_model/readTempletData", false, {}, ReadTempletData});
const OpRegistrar kDelTemplet({"Storage_model/DelTempletData", false, {}, DelTempletData});

} // namespace

} // namespace ops
