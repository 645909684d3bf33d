#include "AccountConfig.h"

#include "store/LoginStore.h"

#include <cstdlib>
#include <vector>

namespace ops {

namespace {

// In the order the dialog lists them.
const std::vector<ConfigParam>& OrderedParams() {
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

std::string CheckConfigValue(const ConfigParam& param, const std::string& value) {
    const size_t choices = ChoiceCount(param.choices);
    if (choices > 0) {
        char* end = nullptr;
        const long idx = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || idx < 0 || static_cast<size_t>(idx) >= choices)
            return std::string("参数“") + param.caption + "”的取值无效！";
        return {};
    }
    if (std::string(param.kind) == "2") {
        char* end = nullptr;
        std::strtod(value.c_str(), &end);
        if (value.empty() || *end != '\0')
            return std::string("参数“") + param.caption + "”必须是数字！";
    }
    if (value.size() > 400)
        return std::string("参数“") + param.caption + "”内容过长！";
    return {};
}

} // namespace ops
