// Storage_model: the last purchase and selling prices of a commodity for a partner. The client
// answers complete requests from its cache; the service answers the rest with the same rules.
#include "OpRegistry.h"
#include "store/PriceStore.h"

#include <charconv>

namespace ops {

namespace {

// A whole id, 0 when the text holds none.
std::int64_t IdOf(const wire::Json& args, const char* key) {
    const auto it = args.find(key);
    if (it == args.end())
        return 0;
    const std::string text = wire::ValueText(*it);
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    return ec == std::errc() && end == text.data() + text.size() && id > 0 ? id : 0;
}

OpResult LastPrice(OpContext& ctx, bool buy) {
    wire::ParseResult r = wire::ParseLenient(ctx.args);
    const wire::Json args = r.ok && r.value.is_object() ? r.value : wire::Json::object();
    const std::int64_t commodity = IdOf(args, "CmmdtID");
    if (commodity == 0)
        return OpResult::Ok("0");
    return OpResult::Ok(
        store::LastItemPrice(ctx.db, ctx.accountId, commodity, IdOf(args, "SuppID"), buy));
}

OpResult GetOrderPrice(OpContext& ctx) {
    return LastPrice(ctx, true);
}

OpResult GetSellPrice(OpContext& ctx) {
    return LastPrice(ctx, false);
}

const OpRegistrar kOrderPrice({"Storage_model/getOrderprice", false, {}, GetOrderPrice});
const OpRegistrar kSellPrice({"Storage_model/getSellprice", false, {}, GetSellPrice});

} // namespace

} // namespace ops
