// The home desktop's figures and the user's role board.
#include "LedgerOps.h"
#include "OpRegistry.h"
#include "store/HomeStore.h"

#include <ctime>

#include <cstdio>
#include <set>
#include <sstream>

namespace ops {

namespace {

using wire::Json;

struct CodeInfo {
    const char* code;
    const char* title;
    const char* caption;
    const char* unit;
};

// Counter codes and what each counts.
const CodeInfo kCounters[] = {
    {"T1", "进货订单", "未完成订单", "单"},     {"T2", "进货入库", "今日计划到货", "单"},
    {"T3", "销售订单", "未完成订单", "单"},     {"T4", "销售出库", "今日计划发货", "单"},
    {"T5", "供应商往来", "应付余额", "元"},     {"T6", "客户往来", "应收余额", "元"},
    {"T7", "库存预警", "预警及负库存", "项"},   {"T8", "进货-未审核", "未审核单据", "单"},
    {"T9", "销售-未审核", "未审核单据", "单"},  {"T10", "财务-未审核", "未审核单据", "单"},
    {"T11", "库存-未审核", "未审核单据", "单"},
};

const CodeInfo kCharts[] = {
    {"C1", "销售日走势", "", "元"}, {"C2", "进货日走势", "", "元"}, {"C3", "应付日走势", "", "元"},
    {"C4", "应收日走势", "", "元"}, {"C5", "库存日走势", "", "元"},
};

constexpr int kChartDays = 7;

const CodeInfo* Find(const CodeInfo* begin, const CodeInfo* end, const std::string& code) {
    for (const CodeInfo* c = begin; c != end; ++c)
        if (code == c->code)
            return c;
    return nullptr;
}

// Only the known codes of a comma list, in order, each once.
std::vector<std::string> Codes(const std::string& list, const CodeInfo* begin,
                               const CodeInfo* end) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    std::stringstream ss(list);
    std::string item;
    while (std::getline(ss, item, ',')) {
        while (!item.empty() && item.front() == ' ')
            item.erase(item.begin());
        while (!item.empty() && item.back() == ' ')
            item.pop_back();
        if (Find(begin, end, item) && seen.insert(item).second)
            out.push_back(item);
    }
    return out;
}

std::string Decimal2(std::int64_t scaled) {
    // Half away from zero to cents.
    const bool neg = scaled < 0;
    std::int64_t v = neg ? -scaled : scaled;
    v = (v + 50) / 100;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%s%lld.%02lld", neg && v != 0 ? "-" : "",
                  static_cast<long long>(v / 100), static_cast<long long>(v % 100));
    return buf;
}

// The local day daysBack days before now, formatted.
std::string DayText(std::time_t now, int daysBack, const char* format) {
    const std::time_t t = now - static_cast<std::time_t>(daysBack) * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, format, &tm);
    return buf;
}

std::string Text(const Json& o, const char* key) {
    return o.is_object() && o.contains(key) && o[key].is_string() ? o[key].get<std::string>()
                                                                  : std::string();
}

// The desktop answer. The rule, in one place:
// - the four counter tiles show the first four counter codes the board names, in its order;
//   each tile is [title, caption, figure, unit, trend, footnote with the document count], the
//   trend 1 (up), 255 (down) or 0 against the figure at the end of yesterday;
// - counters beyond the fourth go into TableData as "title" -> figure with its unit;
// - MessL lists the stock warnings (T7) and MessR the unaudited documents (T8..T11) when the
//   board names them and they count anything;
// - each chart code the board names is a line chart of its daily figures over the last days.
// Unknown codes are ignored; an empty or unknown board gets an empty, valid answer.
OpResult WebHomeData(OpContext& ctx) {
    const wire::ParseResult r = wire::ParseLenient(ctx.args);
    const Json q = r.ok && r.value.is_object() ? r.value : Json::object();
    const std::time_t now = std::time(nullptr);
    const std::string today = DayText(now, 0, "%Y-%m-%d");
    const auto counters = Codes(Text(q, "t"), std::begin(kCounters), std::end(kCounters));
    const auto charts = Codes(Text(q, "c"), std::begin(kCharts), std::end(kCharts));

    Json top = Json::array();
    Json table = Json::object();
    Json messL = Json::array();
    Json messR = Json::array();
    const std::string yesterday = DayText(now, 1, "%Y-%m-%d");
    for (size_t i = 0; i < counters.size(); ++i) {
        const CodeInfo* c = Find(std::begin(kCounters), std::end(kCounters), counters[i]);
        const store::HomeCounter f =
            store::HomeCounterFigure(ctx.db, ctx.accountId, c->code, today);
        const bool money = std::string(c->unit) == "元";
        const std::string figure = money ? Decimal2(f.amount) : std::to_string(f.count);
        if (i < 4) {
            // The arrow compares the figure with where it stood at the end of yesterday.
            const store::HomeCounter was =
                store::HomeCounterFigure(ctx.db, ctx.accountId, c->code, today, yesterday);
            const std::int64_t current = money ? f.amount : f.count;
            const std::int64_t before = money ? was.amount : was.count;
            const char* trend = current > before ? "1" : current < before ? "255" : "0";
            top.push_back(Json::array({c->title, c->caption, figure, c->unit, trend,
                                       "共" + std::to_string(f.count) + (money ? "笔" : "项")}));
        } else {
            table[c->title] = figure + c->unit;
        }
        if (f.count > 0 && counters[i] == "T7")
            messL.push_back("有" + std::to_string(f.count) + "项商品库存预警或为负库存");
        const bool unaudited = counters[i] == "T8" || counters[i] == "T9" || counters[i] == "T10" ||
                               counters[i] == "T11";
        if (f.count > 0 && unaudited)
            messR.push_back(std::string(c->title) + "：" + std::to_string(f.count) + "张单据");
    }

    Json chartData = Json::array();
    std::vector<std::string> days;
    Json labels = Json::array();
    for (int d = kChartDays - 1; d >= 0; --d) {
        days.push_back(DayText(now, d, "%Y-%m-%d"));
        labels.push_back(DayText(now, d, "%m-%d"));
    }
    for (const std::string& code : charts) {
        const CodeInfo* c = Find(std::begin(kCharts), std::end(kCharts), code);
        Json data = Json::array();
        // The stock value is a cost figure: without the cost right the chart stays empty.
        if (code != "C5" || MaySeeCost(ctx))
            for (std::int64_t v : store::HomeChartFigures(ctx.db, ctx.accountId, code, days))
                data.push_back(std::stod(Decimal2(v)));
        Json chart = Json::object();
        chart["type"] = "line";
        chart["data"] = std::move(data);
        chart["labels"] = labels;
        chart["leble"] = c->title;
        chart["sm"] = "";
        chartData.push_back(std::move(chart));
    }

    Json answer = Json::object();
    answer["TopPnlData"] = std::move(top);
    answer["ChartData"] = std::move(chartData);
    answer["TableData"] = std::move(table);
    answer["MessL"] = std::move(messL);
    answer["MessR"] = std::move(messR);
    return OpResult::Ok(wire::DumpCompact(answer));
}

// Stores the caller's board; the next login answer carries it.
OpResult SetAllMenuList(OpContext& ctx) {
    static const char* const kBoards[] = {"老板", "销售", "采购", "库管", "财务"};
    const wire::ParseResult r = wire::ParseLenient(ctx.args);
    const std::string board = r.ok ? Text(r.value, "cpt") : std::string();
    bool known = false;
    for (const char* b : kBoards)
        known = known || board == b;
    if (!known)
        return OpResult::Fail("角色不存在，请重新选择！");
    store::SetUserBoard(ctx.db, ctx.accountId, ctx.userId, board);
    return OpResult::Ok("1");
}

const OpRegistrar kWebHome({"homeweb_model/webhomedataStr", false, {}, WebHomeData});
const OpRegistrar kSetBoard({"home_mode/setAllMenuList", false, {}, SetAllMenuList});

} // namespace

} // namespace ops
