#include "ExecuteData.h"

#include "auth/Rights.h"
#include "auth/UserCheck.h"
#include "ops/OpRegistry.h"
#include "store/Db.h"
#include "wire/Envelope.h"

#include <array>
#include <exception>
#include <memory>

namespace service {

namespace {

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

ExecuteOutcome Failure(const std::string& mess, const std::string& op = {}) {
    ExecuteOutcome o;
    o.reply = wire::BuildReply("", 0, mess);
    o.op = op;
    return o;
}

// Cut at a character boundary so that a message never ends in half a UTF-8 sequence.
std::string Shorten(const std::string& s, size_t max) {
    if (s.size() <= max)
        return s;
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80)
        --n;
    return s.substr(0, n) + "...";
}

// The reply of BuildReply with its val written by the operation's writer.
// It runs once the operation has returned, on the worker that writes the response, with that
// worker's store connection.
ReplyStream StreamedReply(const std::string& dbPath, ops::OpResult r) {
    return [dbPath, r = std::move(r)](const std::function<bool(std::string_view)>& out) {
        try {
            store::Db& db = store::ThreadDb(dbPath);
            const bool streamed = out("{\"val\":") && r.streamVal(db, out);
            db.releaseMemory();
            if (!streamed)
                return false;
            std::string tail = ",\"state\":" + std::to_string(r.state) +
                               ",\"mess\":" + wire::DumpCompact(wire::Json(r.mess));
            if (r.messTip)
                tail += ",\"MESSTip\":" + wire::DumpCompact(*r.messTip);
            tail += "}";
            return out(tail);
        } catch (const std::exception&) {
            return false; // the client sees a broken reply and keeps nothing of it
        }
    };
}

} // namespace

bool IsPreLoginOperation(const std::string& op) {
    static const std::array<const char*, 5> names = {
        "userperm_model/logintosys", "userperm_model/getvcode", "userperm_model/reguserdata",
        "userperm_model/updateuserpass", "userperm_model/getphcodetouserlist"};
    const std::string l = Lower(op);
    for (const char* n : names)
        if (l == n)
            return true;
    return false;
}

ExecuteOutcome ExecuteData(const std::optional<std::map<std::string, std::string>>& fields,
                           const std::string& dbPath, const ServiceSettings& settings) {
    if (!fields)
        return Failure("请求格式错误，无法读取表单数据！");
    const auto user = fields->find("userdata");
    const auto data = fields->find("data");
    if (user == fields->end() || data == fields->end())
        return Failure("请求缺少必要的参数（userdata、data）！");
    const wire::DecodedRequest req =
        wire::DecodeRequest(user->second, data->second, settings.requestKey());
    if (!req.ok)
        return Failure(req.error);

    const ops::OpInfo* info = ops::FindOp(req.op);
    if (!info)
        return Failure("服务不支持该操作：" + Shorten(req.op, 80), req.op);

    try {
        store::Db& db = store::ThreadDb(dbPath);
        ops::OpContext ctx{db, settings, 0, 0, false, req.user, req.args};
        // A pre-login operation needs no user; the fixed list guards against a mislabelled one.
        if (!(info->preLogin && IsPreLoginOperation(info->name))) {
            const auth::CheckedUser who = auth::CheckUserPart(db, req.user, settings);
            if (who.outcome == auth::CheckedUser::Outcome::NotLoggedIn)
                return Failure("", info->name);
            if (who.outcome != auth::CheckedUser::Outcome::LoggedIn)
                return Failure("用户验证失败，请重新登录！", info->name);
            ctx.accountId = who.accountId;
            ctx.userId = who.userId;
            ctx.isMain = who.isMain;
            // The client's checks are a convenience: the right is enforced here.
            if (!auth::UserHasRight(db, ctx.accountId, ctx.userId, ctx.isMain, info->right))
                return Failure(auth::NoRightMessage(), info->name);
        }
        ops::OpResult r = info->handler(ctx);
        if (!r.streamVal)
            db.releaseMemory();
        ExecuteOutcome o;
        o.op = info->name;
        o.state = r.state;
        if (r.streamVal)
            o.stream = StreamedReply(dbPath, std::move(r));
        else
            o.reply = wire::BuildReply(r.val, r.state, r.mess, r.messTip);
        return o;
    } catch (const store::StoreBusy& e) {
        // Other writers held the store beyond the wait; the save was rolled back whole.
        ExecuteOutcome o = Failure("服务繁忙，请稍后重试！", info->name);
        o.error = e.what();
        return o;
    } catch (const std::exception& e) {
        ExecuteOutcome o = Failure("服务处理出错，请稍后重试！", info->name);
        o.error = e.what();
        return o;
    } catch (...) {
        return Failure("服务处理出错，请稍后重试！", info->name);
    }
}

} // namespace service
