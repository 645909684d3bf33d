/*
 * Lays an account's stored parameters over a fixed table of defaults, and gives the result as a
 * map, as object text or as dialog rows. The text and the rows are both built from that same map,
 * so they agree on the values. CheckConfigValue stands apart: it judges one proposed value against
 * its parameter and hands back the form to keep, but stores nothing itself.
 */
#include "AccountConfig.h"

#include "store/LoginStore.h"
#include "store/ledger/Decimal.h"
#include "wire/TextRules.h"

#include <vector>

namespace ops {

namespace {

// In the order the dialog lists them.
const std::vector<ConfigParam>& OrderedParams() {
    // For a choice, the default is an index into the comma list: "1" for 101 picks 无需审核, and "0"
    // for 105 picks 允许.
    static const std::vector<ConfigParam> params{
        {"101", "单据保存后是否需要审核", "1", "需要审核,无需审核", "0", "0"},
        {"102", "数量小数位数", "2", "", "0", "2"},
        {"103", "单价小数位数", "2", "", "0", "2"},
        {"104", "金额小数位数", "2", "", "0", "2"},
        {"105", "是否允许负库存出库", "0", "允许,不允许", "0", "0"},
        {"106", "企业地址", "", "", "0", "0"},
        {"107", "联系电话", "", "", "0", "0"},
    };
    return params;
}

// Commas plus one, so "允许,不允许" gives 2. An empty list gives 0, which CheckConfigValue takes to
// mean that the parameter is not a choice.
size_t ChoiceCount(const std::string& choices) {
    if (choices.empty())
        return 0;
    size_t n = 1;
    for (char c : choices)
        if (c == ',')
            ++n;
    return n;
}

} // namespace

const std::map<std::string, ConfigParam>& ConfigCatalogue() {
    static const std::map<std::string, ConfigParam> byKey = [] {
        std::map<std::string, ConfigParam> m;
        for (const ConfigParam& p : OrderedParams())
            m.emplace(p.key, p);
        return m;
    }();
    return byKey;
}

std::map<std::string, std::string> AccountConfigValues(store::Db& db, std::int64_t accountId) {
    std::map<std::string, std::string> values;
    for (const ConfigParam& p : OrderedParams())
        values[p.key] = p.value;
    // Stored keys outside the table are dropped. Since every table key was given its default
    // first, the at() calls of the two functions below cannot throw.
    for (const auto& [k, v] : store::ReadAccountConfig(db, accountId))
        if (values.count(k))
            values[k] = v;
    return values;
}

std::string AccountConfigText(store::Db& db, std::int64_t accountId) {
    const auto values = AccountConfigValues(db, accountId);
    wire::Json o = wire::Json::object();
    for (const ConfigParam& p : OrderedParams())
        o[p.key] = values.at(p.key);
    return wire::DumpCompact(o);
}

wire::Json AccountConfigRows(store::Db& db, std::int64_t accountId) {
    const auto values = AccountConfigValues(db, accountId);
    wire::Json rows = wire::Json::array();
    for (const ConfigParam& p : OrderedParams()) {
        wire::Json r = wire::Json::object();
        r["CON_KeyName"] = p.caption;
        r["CON_Key"] = p.key;
        r["CON_Value"] = values.at(p.key);
        r["CON_SelVal"] = p.choices;
        r["CON_OGID"] = p.ogid;
        r["CON_B"] = p.kind;
        rows.push_back(std::move(r));
    }
    return rows;
}

std::string CheckConfigValue(const ConfigParam& param, const std::string& value,
                             std::string* stored) {
    const std::string name = std::string("参数“") + param.caption + "”";
    const size_t choices = ChoiceCount(param.choices);
    // The order of the tests matters: std::stoul runs last, on one to three digits, so it can
    // neither throw nor overflow. With two choices "1" and "01" pass, both kept as "1", while "2"
    // is refused.
    if (choices > 0) {
        // Digits only: "+1" or " 1" would be stored as typed and read by exact comparison.
        if (value.empty() || value.size() > 3 ||
            value.find_first_not_of("0123456789") != std::string::npos ||
            std::stoul(value) >= choices)
            return name + "的取值无效！";
        if (stored)
            *stored = std::to_string(std::stoul(value));
        return {};
    }
    if (std::string(param.kind) == "2") {
        // The number parameters are decimal places, of which the ledger keeps at most four.
        static constexpr store::ledger::NumberBound kPlaces{4 * store::ledger::kScale, 0};
        store::ledger::Scaled places = 0;
        const store::ledger::NumberFault f =
            store::ledger::ReadBounded(wire::Json(value), kPlaces, places);
        // Blank text is tested by itself, so it gets the "must be a number" answer whatever
        // ReadBounded made of it.
        if (wire::TrimBlanks(value).empty() || f == store::ledger::NumberFault::NotNumber)
            return name + "必须是数字！";
        if (f != store::ledger::NumberFault::None || places < 0)
            return name + "必须是0到4之间的整数！";
        // places carries the factor kScale, so an accepted 3 arrives as 3 * kScale and is kept as
        // "3".
        if (stored)
            *stored = std::to_string(places / store::ledger::kScale);
        return {};
    }
    // The bytes are read as unsigned: with a signed char, the bytes of Chinese text would be
    // negative and count as below 0x20.
    for (unsigned char c : value)
        if (c < 0x20 || c == 0x7F)
            return name + "含有无效的字符！";
    if (wire::CharCount(value) > 400)
        return name + "内容过长！";
    if (stored)
        *stored = value;
    return {};
}

} // namespace ops
