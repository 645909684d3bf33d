// Cust_model/GetTtlData: the account's partners by keyword, category, circle and identity, for
// the partner picker and the partner list.
#include "OpRegistry.h"
#include "store/PartnerStore.h"
#include "wire/PartnerIdentity.h"

#include <charconv>

namespace ops {

namespace {

std::string Member(const wire::Json& args, const char* key) {
    const auto it = args.find(key);
    return it == args.end() ? std::string() : wire::ValueText(*it);
}

// The identity code; false when the text is not one of the fixed codes.
bool IdentityOf(const std::string& text, int& code) {
    if (text.empty()) {
        code = wire::piEveryone;
        return true;
    }
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), code);
    return ec == std::errc() && end == text.data() + text.size() && wire::IsPartnerIdentity(code);
}

OpResult GetTtlData(OpContext& ctx) {
    wire::ParseResult r = wire::ParseLenient(ctx.args);
    const wire::Json args = r.ok && r.value.is_object() ? r.value : wire::Json::object();
    store::PartnerQuery q;
    q.keyword = Member(args, "findTxt");
    q.withVoided = Member(args, "isEnd") == "1";
    q.category = Member(args, "sType");
    q.circle = Member(args, "sCrcls");
    if (!IdentityOf(Member(args, "sCustOrSupp"), q.identity))
        return OpResult::Fail("人脉分类不正确！");
    return OpResult::Ok(store::FindPartners(ctx.db, ctx.accountId, q));
}

const OpRegistrar kGetTtlData({"Cust_model/GetTtlData", false, {}, GetTtlData});

} // namespace

} // namespace ops
