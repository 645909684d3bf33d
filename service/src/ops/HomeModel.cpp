// Home_mode: what the main window asks of the service for itself: the unread badge and the
// account's notices.
#include "MasterDataOps.h"
#include "OpRegistry.h"
#include "store/Messages.h"

namespace ops {

namespace {

bool IsDay(const std::string& s) {
    if (s.size() != 10 || s[4] != '-' || s[7] != '-')
        return false;
    for (size_t i = 0; i < s.size(); ++i)
        if (i != 4 && i != 7 && (s[i] < '0' || s[i] > '9'))
            return false;
    return true;
}

wire::Json NoticeRows(OpContext& ctx, const store::NoticeQuery& q) {
    wire::Json rows = wire::Json::array();
    for (const store::Notice& n : store::ReadNotices(ctx.db, q))
        rows.push_back({{"M_ID", n.id},
                        {"M_MessType", n.type},
                        {"M_MessCpt", n.caption},
                        {"M_Date", n.date},
                        {"M_MessTxt", n.text},
                        {"M_Read", n.read ? 1 : 0}});
    return rows;
}

// The number of notices and board messages the caller has not read yet, as text.
OpResult GetQQWRead(OpContext& ctx) {
    return OpResult::Ok(
        std::to_string(store::CountUnreadMessages(ctx.db, ctx.accountId, ctx.userId) +
                       store::CountUnreadNotices(ctx.db, ctx.accountId, ctx.userId)));
}

// The caller's notices; an empty argument lists them all, else {sDate, eDate, tblType}.
OpResult GetMenuMessArrStr(OpContext& ctx) {
    store::NoticeQuery q;
    q.accountId = ctx.accountId;
    q.userId = ctx.userId;
    if (!ctx.args.empty()) {
        const auto parsed = wire::ParseLenient(ctx.args);
        if (!parsed.ok || !parsed.value.is_object())
            return OpResult::Fail("查询条件不正确");
        const wire::Json& f = parsed.value;
        q.fromDate = ArgText(f, "sDate");
        q.toDate = ArgText(f, "eDate");
        if ((!q.fromDate.empty() && !IsDay(q.fromDate)) || (!q.toDate.empty() && !IsDay(q.toDate)))
            return OpResult::Fail("日期格式不正确");
        const std::string type = ArgText(f, "tblType");
        try {
            q.type = type.empty() ? -1 : std::stoi(type);
        } catch (...) {
            return OpResult::Fail("类别不正确");
        }
    }
    return OpResult::Ok(NoticeRows(ctx, q));
}

// Marks every notice of the caller read and answers the refreshed list.
OpResult SetMenuMessArrStr(OpContext& ctx) {
    store::MarkNoticesRead(ctx.db, ctx.accountId, ctx.userId);
    store::NoticeQuery q;
    q.accountId = ctx.accountId;
    q.userId = ctx.userId;
    return OpResult::Ok(NoticeRows(ctx, q));
}

const OpRegistrar kGetQQWRead({"Home_mode/GetQQWRead", false, {}, GetQQWRead});
const OpRegistrar kGetMenuMess({"Home_mode/getMenuMessArrStr", false, {}, GetMenuMessArrStr});
const OpRegistrar kSetMenuMess({"Home_mode/setMenuMessArrStr", false, {}, SetMenuMessArrStr});

} // namespace

} // namespace ops
