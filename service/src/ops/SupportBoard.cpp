// The support thread of the main account: the conversation, a new message, and the read mark
// that clears the main window's badge.
#include "OpRegistry.h"
#include "store/Messages.h"

namespace ops {

namespace {

using wire::Json;

constexpr size_t kMaxMessageChars = 1000;

size_t Utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

OpResult GetQQMess(OpContext& ctx) {
    Json rows = Json::array();
    for (const store::ThreadMessage& m : store::SupportThread(ctx.db, ctx.accountId))
        rows.push_back(
            {{"M_Type", m.fromEngineer ? 1 : 0}, {"M_MMO", m.text}, {"UpdateDate", m.date}});
    return OpResult::Ok(wire::DumpCompact(rows));
}

// Only the main account writes to the engineers; the text is stored as given, bound.
OpResult SetQQMess(OpContext& ctx) {
    if (!ctx.isMain)
        return OpResult::Fail("抱歉，只有主账户可以留言！");
    const wire::ParseResult r = wire::ParseLenient(ctx.args);
    if (!r.ok || !r.value.is_object() || !r.value.contains("M_MMO"))
        return OpResult::Fail("留言内容不正确");
    const std::string text = wire::ValueText(r.value["M_MMO"]);
    if (text.find_first_not_of(" \t\r\n") == std::string::npos)
        return OpResult::Fail("留言内容不能为空！");
    if (Utf8Length(text) > kMaxMessageChars)
        return OpResult::Fail("留言内容不能超过1000个字！");
    store::AddSupportQuestion(ctx.db, ctx.accountId, ctx.userId, text);
    return OpResult::Ok("1");
}

OpResult SetQQRead(OpContext& ctx) {
    store::MarkSupportAnswersRead(ctx.db, ctx.accountId, ctx.userId);
    return OpResult::Ok("1");
}

const OpRegistrar kGetQQ({"Home_mode/GetQQMess", false, {}, GetQQMess});
const OpRegistrar kSetQQ({"Home_mode/SetQQMess", false, {}, SetQQMess});
const OpRegistrar kReadQQ({"Home_mode/SetQQRead", false, {}, SetQQRead});

} // namespace

} // namespace ops
