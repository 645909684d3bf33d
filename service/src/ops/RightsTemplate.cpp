/*
 * Holds the table of kinds for which rights can be granted and merges a group's sent rights list
 * with its stored one against that table. MergeGroupRights finds the table entry of each sent code
 * and asks OffersRight about J1 to J7, so the label strings decide which of them a client can
 * switch on. The stored list then supplies what the client did not send or, with auditing off,
 * could not set. The table is built once and shared by all callers.
 */
#include "RightsTemplate.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

namespace ops {

namespace {

using wire::Json;

// Whole positive number of a text, 0 otherwise.
std::int64_t PositiveOf(const std::string& text) {
    // from_chars skips no blanks and accepts no plus sign, and the end check demands that the
    // whole text was used. So "12" gives 12, while "", " 12", "+12", "12a", "-3" and a number too
    // large for 64 bits give 0.
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    return ec == std::errc() && end == text.data() + text.size() && id > 0 ? id : 0;
}

// A flag may come as true, as the number 1 or as the text "1" or "true". Everything else, a
// missing key included, counts as not granted.
bool FlagTrue(const Json& e, const std::string& key) {
    const auto f = e.find(key);
    if (f == e.end())
        return false;
    return (f->is_boolean() && f->get<bool>()) || (f->is_number() && f->get<double>() == 1) ||
           (f->is_string() && (*f == "1" || *f == "true"));
}

// 0 stands for an entry without a usable code. No template entry has code 0, so such an entry
// matches nothing and is dropped by the merge.
int CodeOf(const Json& e) {
    if (!e.is_object() || !e.contains("ReCode"))
        return 0;
    return static_cast<int>(PositiveOf(wire::ValueText(e["ReCode"])));
}

// The position of a label is its right: the first is J1, the seventh J7. An unoffered right keeps
// its empty place so that later labels do not shift; kMaster has no J5 but still offers J6 and J7.
constexpr const char* kDocument = "浏览,新建,编辑,删除,审核,打印,导出";
constexpr const char* kMaster = "浏览,新建,编辑,删除,,打印,导出";
constexpr const char* kSetting = "浏览,新建,编辑,删除,,,";
constexpr const char* kReport = "浏览,,,,,打印,导出";

} // namespace

const std::vector<RightsTemplateEntry>& RightsTemplate() {
    static const std::vector<RightsTemplateEntry> entries = {
        {10001, "进货订单", "采购管理", kDocument},
        {10018, "进货退货订单", "采购管理", kDocument},
        {10002, "进货入库", "采购管理", kDocument},
        {10003, "进货退货", "采购管理", kDocument},
        {10035, "进货发票", "采购管理", kDocument},
        {10004, "销售订单", "销售管理", kDocument},
        {10019, "销售退货订单", "销售管理", kDocument},
        {10005, "销售出库", "销售管理", kDocument},
        {10006, "销售退货", "销售管理", kDocument},
        {10034, "销售开票", "销售管理", kDocument},
        {10007, "库存调拨", "库存管理", kDocument},
        {10021, "库存盘点", "库存管理", kDocument},
        {10010, "库存成本调整", "库存管理", kDocument},
        {10022, "组装单", "库存管理", kDocument},
        {10023, "拆卸单", "库存管理", kDocument},
        {10056, "最低库存", "库存管理", kSetting},
        // A receipt is 10012 and a payment 10011, as the documents themselves are coded.
        {10012, "收款单", "财务管理", kDocument},
        {10011, "付款单", "财务管理", kDocument},
        {10026, "往来核销", "财务管理", kDocument},
        {10030, "其它收款单", "财务管理", kDocument},
        {10031, "其它付款单", "财务管理", kDocument},
        {10032, "资金转账", "财务管理", kDocument},
        {10013, "商品资料", "基础资料", kMaster},
        {10015, "往来单位", "基础资料", kMaster},
        {10036, "商品属性", "基础资料", kSetting},
        {10037, "新增商品类别", "基础资料", kSetting},
        {10039, "商品类别和计量单位", "基础资料", kSetting},
        {10038, "仓库", "基础资料", kSetting},
        {10041, "基础信息", "基础资料", kSetting},
        {10052, "库存报表", "报表中心", kReport},
        {10053, "进货报表", "报表中心", kReport},
        {10054, "销售报表", "报表中心", kReport},
        {10055, "财务报表", "报表中心", kReport},
        {10045, "账套设置和期初", "系统设置", "浏览,新建,编辑,删除,审核,,"},
        {10046, "用户管理", "系统设置", kSetting},
        {10048, "权限组", "系统设置", kSetting},
    };
    return entries;
}

// The pointer leads into the static table and stays valid after the call.
const RightsTemplateEntry* FindRightsTemplateEntry(int code) {
    for (const RightsTemplateEntry& e : RightsTemplate())
        if (e.code == code)
            return &e;
    return nullptr;
}

bool OffersRight(const RightsTemplateEntry& entry, int flag) {
    if (flag < 1 || flag > 7)
        return false;
    const std::string labels = entry.labels;
    // Steps over flag - 1 commas and looks at what follows. In kReport, flag 2 lands on another
    // comma, so it is not offered, while flag 6 lands on 打印. In kSetting, flag 7 lands at the end
    // of the text, which is why the size is tested before the character.
    size_t start = 0;
    for (int k = 1; k < flag; ++k) {
        start = labels.find(',', start);
        if (start == std::string::npos)
            return false;
        ++start;
    }
    return start < labels.size() && labels[start] != ',';
}

Json MergeGroupRights(const Json& sent, const Json& stored, bool auditing) {
    Json out = Json::array();
    // Codes already settled. The first sent entry of a code wins over later duplicates, and the
    // second loop uses the same list to pass over what the client sent.
    std::vector<int> seen;
    auto storedEntry = [&](int code) -> const Json* {
        for (const Json& e : stored)
            if (CodeOf(e) == code)
                return &e;
        return nullptr;
    };
    for (const Json& e : sent) {
        const int code = CodeOf(e);
        const RightsTemplateEntry* t = FindRightsTemplateEntry(code);
        if (!t || std::find(seen.begin(), seen.end(), code) != seen.end())
            continue;
        seen.push_back(code);
        Json entry = {{"ReCode", code}};
        for (int f = 1; f <= 7; ++f) {
            const std::string key = "J" + std::to_string(f);
            bool on = OffersRight(*t, f) && FlagTrue(e, key);
            // With auditing off the sent J5 is ignored: if J5 is stored as true and arrives as
            // false or not at all, it stays true. A code with no stored entry gets false.
            if (f == 5 && !auditing) {
                const Json* old = storedEntry(code);
                on = old && OffersRight(*t, f) && FlagTrue(*old, key);
            }
            entry[key] = on;
        }
        out.push_back(std::move(entry));
    }
    for (const Json& e : stored) {
        const int code = CodeOf(e);
        if (code == 0 || std::find(seen.begin(), seen.end(), code) != seen.end())
            continue;
        // An unknown code is dropped when sent but copied unchanged when stored. A template kind
        // that was not sent disappears from the result, unless the branch below keeps its J5.
        if (!FindRightsTemplateEntry(code)) {
            out.push_back(e);
            seen.push_back(code);
        } else if (!auditing && FlagTrue(e, "J5")) {
            // A kind the client did not send: only its audit right survives a save without J5.
            Json entry = {{"ReCode", code}};
            // Stored J1 and J5 both true become J1 false and J5 true.
            for (int f = 1; f <= 7; ++f)
                entry["J" + std::to_string(f)] = f == 5;
            out.push_back(std::move(entry));
            seen.push_back(code);
        }
    }
    return out;
}

} // namespace ops
