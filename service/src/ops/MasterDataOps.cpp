/*
 * Checks rights that any of several flags can grant, and reads operation arguments so that
 * malformed input becomes an empty object or 0 instead of an error.
 */
#include "MasterDataOps.h"

#include "auth/Rights.h"
#include "store/MasterLists.h"

#include <charconv>

namespace ops {

bool HasAnyFlag(OpContext& ctx, int reCode, std::initializer_list<int> flags) {
    for (int f : flags)
        if (auth::UserHasRight(ctx.db, ctx.accountId, ctx.userId, ctx.isMain, Right{reCode, f}))
            return true;
    return false;
}

OpResult NoRight() {
    return OpResult::Fail(auth::NoRightMessage());
}

wire::Json ArgsObject(const OpContext& ctx) {
    const wire::ParseResult r = wire::ParseLenient(ctx.args);
    return r.ok && r.value.is_object() ? r.value : wire::Json::object();
}

std::string ArgText(const wire::Json& args, const char* key) {
    const auto it = args.find(key);
    return it == args.end() ? std::string() : wire::ValueText(*it);
}

// The whole trimmed text must be the number: "12a" stops at the "a" and gives 0, as does a value
// too large for 64 bits. Callers cannot tell these from a real "0".
std::int64_t WholeOf(const std::string& raw) {
    const std::string text = store::TrimText(raw);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc() && end == text.data() + text.size() ? v : 0;
}

} // namespace ops
