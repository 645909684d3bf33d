// user_mode: the account's users and permission groups, kept by the main account (or whoever
// holds the rights 10046 and 10048).
#include "AccountConfig.h"
#include "OpLog.h"
#include "OpRegistry.h"
#include "RightsTemplate.h"
#include "UserRules.h"
#include "auth/Passwords.h"
#include "auth/Rights.h"
#include "auth/UserCheck.h"
#include "store/CacheStore.h"
#include "store/UserStore.h"
#include "store/ledger/Ledger.h"

#include <charconv>
#include <set>

namespace ops {

namespace {

using wire::Json;

// Manages the users and permission groups of one account. Handlers load the stored row, check what
// the caller may do with it, then change it and write the log in one transaction. Beyond the right
// flags, a caller who is not the main account is held to his own powers: he can neither act on a
// stronger user nor hand out more than he holds. Ids arrive as text, and anything that is not a
// positive number becomes 0, which the two save handlers take to mean a new row. The registrations
// at the end tie each handler to the flags it needs.
constexpr int kUserCode = 10046;
constexpr int kGroupCode = 10048;
constexpr int kDepots = 1005;
constexpr const char* kUserKind = "用户";
constexpr const char* kGroupKind = "权限组";
constexpr const char* kUserGone = "该用户已被删除，请刷新后重试！";
constexpr const char* kGroupGone = "权限组不存在，可能已被删除！";

std::string Trim(const std::string& s) {
    // Text made up only of blanks has no first character to find and gives an empty string; past
    // this point find_last_not_of always finds one.
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Whole positive number of a text or JSON number, 0 otherwise.
std::int64_t IdOf(const std::string& text) {
    const std::string t = Trim(text);
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), id);
    // The whole text must be digits: " 12 " gives 12, while "12a" stops early, "-5" is not
    // positive, and an empty or overflowing text sets ec, so all of these give 0.
    return ec == std::errc() && end == t.data() + t.size() && id > 0 ? id : 0;
}

std::string TextOf(const Json& obj, const char* key) {
    // A value that is not an object reads as empty text, so callers can pass a missing person
    // record or form part without checking it first.
    if (!obj.is_object())
        return {};
    const auto it = obj.find(key);
    return it == obj.end() ? std::string() : wire::ValueText(*it);
}

int FlagOf(const Json& obj, const char* key) {
    // Only the number 1 switches a flag on; a missing key, 0 or 2 all give 0.
    return IdOf(TextOf(obj, key)) == 1 ? 1 : 0;
}

// Counts UTF-8 characters, so that limits are those of the editor's fields.
size_t CharCount(const std::string& s) {
    size_t n = 0;
    // Bytes of the form 10xxxxxx continue a character and are not counted: 用户 takes six bytes and
    // counts as 2.
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

bool Has(OpContext& ctx, int code, int flag) {
    return auth::UserHasRight(ctx.db, ctx.accountId, ctx.userId, ctx.isMain, {code, flag});
}

// Why a caller other than the main account may not act on this stored user: the main account is
// changed by itself only, and nobody acts on a user who may do more than he may.
const char* ActRefusal(OpContext& ctx, const store::UserRow& target) {
    // nullptr means the action is allowed. The main account passes at once, so the checks below
    // concern other callers only.
    if (ctx.isMain)
        return nullptr;
    if (target.isMain)
        return "只有主账户本人可以修改主账户！";
    // The caller's own row is read afresh so that his present powers are compared; if the row is
    // gone, he is refused.
    const auto self = store::FindUserById(ctx.db, ctx.accountId, ctx.userId);
    if (!self || !Covers(PowersOf(ctx.db, *self), PowersOf(ctx.db, target)))
        return "不能操作权限高于自己的用户！";
    return nullptr;
}

// The user as the log keeps it before a change: never the password hash.
std::string UserLogText(const store::UserRow& u) {
    // US_State is logged as stored, where 1 is normal. That is the reverse of the screen value
    // from ScreenState, so the two must not be compared directly.
    const Json j = {{"US_ID", u.id},
                    {"US_Name", u.name},
                    {"US_GropID", u.groupId},
                    {"US_Dept", u.dept},
                    {"US_State", u.state},
                    {"US_CKDJ", u.ckdj},
                    {"US_EditDj", u.editDj},
                    {"US_PrCB", u.prCB},
                    {"US_PrXS", u.prXS},
                    {"US_PrPf", u.prPf},
                    {"US_PrVip", u.prVip},
                    {"US_PrLow", u.prLow},
                    {"US_IsUserMID", u.userMid},
                    {"US_Depot", u.depot}};
    return wire::DumpCompact(j);
}

// US_State as the screens know it: 0 normal, 1 locked.
int ScreenState(const store::UserRow& u) {
    // Any stored value other than 1 shows as locked.
    return u.state == 1 ? 0 : 1;
}

std::string GroupName(OpContext& ctx, std::int64_t groupId) {
    if (groupId <= 0)
        return {};
    const auto g = store::FindGroup(ctx.db, ctx.accountId, groupId);
    return g ? g->name : std::string();
}

OpResult GetUserData(OpContext& ctx) {
    Json rows = Json::array();
    for (const store::UserRow& u : store::ListUsers(ctx.db, ctx.accountId)) {
        const Json person = store::FindUserPerson(ctx.db, ctx.accountId, u.id);
        Json r = Json::object();
        r["US_ID"] = std::to_string(u.id);
        r["US_IsMain"] = u.isMain ? "1" : "0";
        r["US_Name"] = u.name;
        // A user without a person record still gets a name and, below, a phone, both taken from
        // the user row; the fields without such a fallback stay empty.
        r["CU_Name"] = person.is_object() ? TextOf(person, "CU_Name") : u.name;
        r["CU_Sex"] = TextOf(person, "CU_Sex");
        r["UG_Name"] = u.isMain ? std::string("管理员") : GroupName(ctx, u.groupId);
        r["US_Dept"] = u.dept;
        r["CU_CnttTelA"] = person.is_object() ? TextOf(person, "CU_CnttTelA") : u.phone;
        r["CU_Address"] = TextOf(person, "CU_Address");
        r["US_UserMID"] = std::to_string(u.userMid);
        r["US_State"] = std::to_string(ScreenState(u));
        rows.push_back(std::move(r));
    }
    return OpResult::Ok(std::move(rows));
}

OpResult LockUser(OpContext& ctx) {
    const std::int64_t id = IdOf(ctx.args);
    const auto user = store::FindUserById(ctx.db, ctx.accountId, id);
    if (!user)
        return OpResult::Fail(kUserGone);
    if (user->isMain)
        return OpResult::Fail("不能锁定主账户！");
    if (user->id == ctx.userId)
        return OpResult::Fail("不能锁定自己的账户！");
    if (const char* refusal = ActRefusal(ctx, *user))
        return OpResult::Fail(refusal);
    store::Transaction tx(ctx.db);
    // This is a toggle, not a set: 1 becomes 0 and anything else becomes 1, so sending the same
    // request twice brings a normal user back to normal.
    const int state = user->state == 1 ? 0 : 1;
    store::SetUserState(ctx.db, ctx.accountId, id, state);
    // The row was loaded before the change, so the log keeps the old state.
    WriteLog(ctx, kUserCode, id, kUserKind, state == 1 ? "解锁" : "锁定", user->name,
             UserLogText(*user));
    tx.commit();
    return OpResult::Ok("", state == 1 ? "账户已解锁" : "账户已锁定");
}

OpResult CzPassUser(OpContext& ctx) {
    const std::int64_t id = IdOf(ctx.args);
    const auto user = store::FindUserById(ctx.db, ctx.accountId, id);
    if (!user)
        return OpResult::Fail(kUserGone);
    // ActRefusal would stop this case as well; checking it first gives the message that speaks of
    // the password.
    if (user->isMain && !ctx.isMain)
        return OpResult::Fail("不能重置主账户的密码！");
    if (const char* refusal = ActRefusal(ctx, *user))
        return OpResult::Fail(refusal);
    const std::string pass = auth::DrawPassword();
    // Hashing comes before the transaction, so a failure leaves the old password in force.
    const std::string hash = auth::HashWithSettings(pass, ctx.settings);
    if (hash.empty())
        return OpResult::Fail("密码重置失败，请稍后重试！");
    store::Transaction tx(ctx.db);
    store::SetUserPassword(ctx.db, ctx.accountId, id, hash);
    // No old data is passed, and the new password stays out of the log.
    WriteLog(ctx, kUserCode, id, kUserKind, "重置密码", user->name);
    tx.commit();
    // The only place the new password exists in the clear: the reply to the one who reset it.
    return OpResult::Ok(Json{{"US_ID", std::to_string(id)}, {"NewPass", pass}});
}

OpResult DeleteUserData(OpContext& ctx) {
    const std::int64_t id = IdOf(ctx.args);
    const auto user = store::FindUserById(ctx.db, ctx.accountId, id);
    if (!user)
        return OpResult::Fail(kUserGone);
    if (user->isMain)
        return OpResult::Fail("不能删除主账户！");
    if (user->id == ctx.userId)
        return OpResult::Fail("不能删除自己的账户！");
    if (const char* refusal = ActRefusal(ctx, *user))
        return OpResult::Fail(refusal);
    store::Transaction tx(ctx.db);
    store::DeleteUser(ctx.db, ctx.accountId, id);
    // The row loaded earlier is the source of this entry, since the user is already deleted at
    // this point.
    WriteLog(ctx, kUserCode, id, kUserKind, "删除", user->name, UserLogText(*user));
    tx.commit();
    return OpResult::Ok("", "删除成功");
}

std::vector<std::int64_t> DepotIds(OpContext& ctx) {
    std::vector<std::int64_t> ids;
    for (const Json& d :
         store::CacheRowsWhere(ctx.db.handle(), ctx.accountId, kDepots, "", {}, "d_ID"))
        ids.push_back(IdOf(TextOf(d, "d_ID")));
    return ids;
}

OpResult GetGropList(OpContext& ctx) {
    std::string depots, groups;
    // Each entry is the id, a space and the name, joined by commas: warehouses 3 and 7 named A and
    // B give "3 A,7 B".
    for (const Json& d :
         store::CacheRowsWhere(ctx.db.handle(), ctx.accountId, kDepots, "", {}, "d_ID"))
        depots += (depots.empty() ? "" : ",") + TextOf(d, "d_ID") + " " + TextOf(d, "d_dname");
    for (const store::GroupRow& g : store::ListGroups(ctx.db, ctx.accountId))
        groups += (groups.empty() ? "" : ",") + std::to_string(g.id) + " " + g.name;
    return OpResult::Ok(Json{{"Depot", depots}, {"Grop", groups}});
}

OpResult GetUserRowData(OpContext& ctx) {
    const auto u = store::FindUserById(ctx.db, ctx.accountId, IdOf(ctx.args));
    if (!u)
        return OpResult::Ok(""); // no object: the editor says the user is gone
    // The person record may be missing; TextOf then gives empty texts, and phone and name fall
    // back to the user row.
    const Json person = store::FindUserPerson(ctx.db, ctx.accountId, u->id);
    Json r = Json::object();
    r["US_Name"] = u->name;
    r["US_GropID"] = std::to_string(u->groupId);
    r["US_Dept"] = u->dept;
    r["US_State"] = ScreenState(*u);
    r["US_CKDJ"] = u->ckdj;
    r["US_EditDj"] = u->editDj;
    r["US_PrCB"] = u->prCB;
    r["US_PrXS"] = u->prXS;
    r["US_PrPf"] = u->prPf;
    r["US_PrVip"] = u->prVip;
    r["US_PrLow"] = u->prLow;
    r["US_IsUserMID"] = u->userMid;
    r["US_Depot"] = u->depot;
    r["CU_CnttTelA"] = person.is_object() ? TextOf(person, "CU_CnttTelA") : u->phone;
    r["CU_Address"] = TextOf(person, "CU_Address");
    r["CU_Py"] = TextOf(person, "CU_Py");
    r["CU_Sex"] = TextOf(person, "CU_Sex");
    r["CU_Name"] = person.is_object() ? TextOf(person, "CU_Name") : u->name;
    return OpResult::Ok(std::move(r));
}

// Whether two rows differ in what makes up a user's rights.
bool RightsDiffer(const store::UserRow& a, const store::UserRow& b) {
    // Name, department, phone and userMid are left out on purpose of the comparison: a user may
    // change these on his own row, but none of the fields listed here.
    return a.groupId != b.groupId || a.state != b.state || a.ckdj != b.ckdj ||
           a.editDj != b.editDj || a.prCB != b.prCB || a.prXS != b.prXS || a.prPf != b.prPf ||
           a.prVip != b.prVip || a.prLow != b.prLow || a.depot != b.depot;
}

// Creates or changes a user in fixed steps: read the form into u, check it, compare powers, then
// write. Nothing is stored before the transaction opens, so each refusal up to there leaves the
// account as it was.
OpResult SaveUserData(OpContext& ctx) {
    const wire::ParseResult parsed = wire::ParseLenient(ctx.args);
    if (!parsed.ok || !parsed.value.is_object())
        return OpResult::Fail("请求无效！");
    // M carries the account fields and S the person fields; a missing part becomes an empty object
    // and fails later on the required names.
    const Json m = parsed.value.value("M", Json::object());
    const Json s = parsed.value.value("S", Json::object());
    const std::int64_t id = IdOf(TextOf(m, "US_ID"));
    // The registration admits either flag; which one is needed depends on the id, 2 for a new user
    // and 3 for a change.
    if (!Has(ctx, kUserCode, id == 0 ? 2 : 3))
        return OpResult::Fail(auth::NoRightMessage());

    store::UserRow u;
    std::optional<store::UserRow> stored;
    if (id != 0) {
        stored = store::FindUserById(ctx.db, ctx.accountId, id);
        if (!stored)
            return OpResult::Fail(kUserGone);
        // Starting from the stored row keeps what the form does not set, such as the id and
        // isMain.
        u = *stored;
    }
    u.accountId = ctx.accountId;
    u.name = Trim(TextOf(m, "US_Name"));
    const std::string personName = Trim(TextOf(s, "CU_Name"));
    if (u.name.empty())
        return OpResult::Fail("请输入\"用户名\"内容！本项为必填");
    if (personName.empty())
        return OpResult::Fail("请输入\"姓名\"内容！本项为必填");
    if (CharCount(u.name) > 50 || CharCount(personName) > 50 ||
        CharCount(TextOf(s, "CU_Py")) > 50 || CharCount(TextOf(s, "CU_CnttTelA")) > 11 ||
        CharCount(TextOf(s, "CU_Address")) > 100 || CharCount(TextOf(m, "US_Dept")) > 100)
        return OpResult::Fail("输入内容过长，请检查后重试！");
    // A user may keep his own name on a change. For a new user id is 0, so any user found under
    // that name is a conflict.
    if (const auto other = store::FindUser(ctx.db, ctx.accountId, u.name); other && other->id != id)
        return OpResult::Fail("用户名已存在，请重新输入！");
    u.groupId = IdOf(TextOf(m, "US_GropID"));
    // 0 stands for no group and is accepted; any other id must be a group of this account.
    if (u.groupId != 0 && !store::FindGroup(ctx.db, ctx.accountId, u.groupId))
        return OpResult::Fail(kGroupGone);
    u.dept = Trim(TextOf(m, "US_Dept"));
    // Turns the screen value back into the stored one: 1 (locked) is stored as 0, anything else as
    // 1.
    u.state = FlagOf(m, "US_State") == 1 ? 0 : 1;
    u.ckdj = FlagOf(m, "US_CKDJ");
    u.editDj = FlagOf(m, "US_EditDj");
    u.prCB = FlagOf(m, "US_PrCB");
    u.prXS = FlagOf(m, "US_PrXS");
    u.prPf = FlagOf(m, "US_PrPf");
    u.prVip = FlagOf(m, "US_PrVip");
    u.prLow = FlagOf(m, "US_PrLow");
    u.userMid = FlagOf(m, "US_IsUserMID");
    u.phone = Trim(TextOf(s, "CU_CnttTelA"));
    // Only warehouses of this account are kept.
    DepotScope scope = DepotScopeOf(Trim(TextOf(m, "US_Depot")), false);
    if (!scope.all) {
        const std::vector<std::int64_t> own = DepotIds(ctx);
        // With own warehouses 3 and 7, a sent list of 3 and 9 is cut down to 3 without an error.
        std::erase_if(scope.ids, [&](std::int64_t d) {
            return std::find(own.begin(), own.end(), d) == own.end();
        });
    }
    // The text is rebuilt from the filtered scope, and RightsDiffer compares exactly this text
    // with the stored one.
    u.depot = DepotText(scope);

    // The test uses the stored row, because isMain and the id are not taken from the form.
    if (stored && stored->isMain && u.state != 1)
        return OpResult::Fail("不能锁定主账户！");
    if (stored && stored->id == ctx.userId && u.state != 1)
        return OpResult::Fail("不能锁定自己的账户！");
    // This weighs the user as he is now, and the check further down weighs him as he would become.
    // Both are needed: the first keeps a weaker caller from cutting down a stronger user, the
    // second from raising anyone above himself.
    if (stored)
        if (const char* refusal = ActRefusal(ctx, *stored))
            return OpResult::Fail(refusal);
    if (!ctx.isMain) {
        // On his own row a caller may still change name, phone and the like, but no field that
        // makes up his rights.
        if (stored && stored->id == ctx.userId && RightsDiffer(u, *stored))
            return OpResult::Fail("不能修改自己的权限！");
        const auto self = store::FindUserById(ctx.db, ctx.accountId, ctx.userId);
        // PowersOf reads the edited row u, so the group and flags must already be set in it.
        if (!self || !Covers(PowersOf(ctx.db, *self), PowersOf(ctx.db, u)))
            return OpResult::Fail("不能给用户超出自己的权限！");
    }

    std::string newPass;
    store::Transaction tx(ctx.db);
    if (!stored) {
        newPass = auth::DrawPassword();
        const std::string hash = auth::HashWithSettings(newPass, ctx.settings);
        // The transaction is already open here, but nothing has been written in it yet.
        if (hash.empty())
            return OpResult::Fail("保存失败，请稍后重试！");
        u.id = store::AddUser(ctx.db, ctx.accountId, u.name, hash, u.groupId, false, u.phone);
    }
    // AddUser takes only name, hash, group and phone, so new users need this update too for the
    // other fields; u.id has to be set before it.
    store::UpdateUser(ctx.db, u);
    store::SaveUserPerson(ctx.db, ctx.accountId, u.id, s);
    // The ledger keeps its own flags for seeing and editing other users' documents. They are
    // derived again on each save so that they follow ckdj and editDj.
    const DocumentRule rule = DocumentRuleOf(u.ckdj, u.editDj, u.isMain);
    store::ledger::SetUserDocumentFlags(ctx.db, ctx.accountId, u.id, rule.seeOthers,
                                        rule.editOthers);
    WriteLog(ctx, kUserCode, u.id, kUserKind, stored ? "修改" : "新增", u.name,
             stored ? UserLogText(*stored) : std::string());
    tx.commit();
    Json val = {{"US_ID", std::to_string(u.id)}};
    if (!newPass.empty())
        val["NewPass"] = newPass; // shown once to whoever made the user
    return OpResult::Ok(std::move(val), "保存成功");
}

Json RightsArray(const std::string& text) {
    const wire::ParseResult r = wire::ParseLenient(text);
    // Text that does not parse, or is not an array, counts as no rights, so callers always get an
    // array.
    return r.ok && r.value.is_array() ? r.value : Json::array();
}

OpResult GetJrsdGropList(OpContext& ctx) {
    Json rows = Json::array();
    for (const store::GroupRow& g : store::ListGroups(ctx.db, ctx.accountId))
        rows.push_back({{"UG_ID", std::to_string(g.id)},
                        {"UG_Name", g.name},
                        {"UG_Node", g.node},
                        {"UG_List", RightsArray(g.rights)}});
    return OpResult::Ok(std::move(rows));
}

OpResult DeleteJrsdGrop(OpContext& ctx) {
    const std::int64_t id = IdOf(ctx.args);
    const auto g = store::FindGroup(ctx.db, ctx.accountId, id);
    if (!g)
        return OpResult::Fail(kGroupGone);
    // Users refer to their group by id, so a group still in use is kept; deleting it would leave
    // them pointing at nothing.
    if (store::CountGroupUsers(ctx.db, ctx.accountId, id) > 0)
        return OpResult::Fail("该权限组下还有用户，不能删除！请先把这些用户设到其它权限组。");
    store::Transaction tx(ctx.db);
    store::DeleteGroup(ctx.db, ctx.accountId, id);
    // The rights text goes into the log as old data, since the group row is already gone.
    WriteLog(ctx, kGroupCode, id, kGroupKind, "删除", g->name, g->rights);
    tx.commit();
    return OpResult::Ok("", "删除成功");
}

OpResult GetJrsdGropTmpList(OpContext&) {
    Json rows = Json::array();
    for (const RightsTemplateEntry& e : RightsTemplate())
        rows.push_back({{"re_code", std::to_string(e.code)},
                        {"re_name", e.name},
                        {"re_Type", e.module},
                        {"re_Jrsd", e.labels}});
    return OpResult::Ok(std::move(rows));
}

} // namespace

namespace {

// Creates or changes a permission group. The sent rights are first merged with the stored ones,
// and it is the merged result that is checked against the caller and saved, not the list as sent.
OpResult SaveJrsdGrop(OpContext& ctx) {
    const wire::ParseResult parsed = wire::ParseLenient(ctx.args);
    if (!parsed.ok || !parsed.value.is_object())
        return OpResult::Fail("请求无效！");
    const Json& g = parsed.value;
    const std::int64_t id = IdOf(TextOf(g, "UG_ID"));
    if (!Has(ctx, kGroupCode, id == 0 ? 2 : 3))
        return OpResult::Fail(auth::NoRightMessage());
    std::optional<store::GroupRow> stored;
    if (id != 0) {
        stored = store::FindGroup(ctx.db, ctx.accountId, id);
        if (!stored)
            return OpResult::Fail(kGroupGone);
    }
    const std::string name = Trim(TextOf(g, "UG_Name"));
    const std::string node = Trim(TextOf(g, "UG_Node"));
    if (name.empty())
        return OpResult::Fail("请输入\"组名\"内容！本项为必填");
    if (CharCount(name) > 50 || CharCount(node) > 50)
        return OpResult::Fail("输入内容过长，请检查后重试！");
    // The group's own id goes along with the name, because an edit that leaves the name unchanged
    // has to pass.
    if (store::GroupIdByName(ctx.db, ctx.accountId, name, id) != 0)
        return OpResult::Fail("权限组名称已存在，请重新输入！");
    Json sent = g.value("UG_List", Json::array());
    // The list may come as an array or as a string holding one; any other form counts as an empty
    // list.
    if (sent.is_string())
        sent = RightsArray(sent.get<std::string>());
    if (!sent.is_array())
        sent = Json::array();
    // True only when setting 101 holds the text "0"; any other value gives false.
    const bool auditing = AccountConfigValues(ctx.db, ctx.accountId)["101"] == "0";
    const Json rights =
        MergeGroupRights(sent, stored ? RightsArray(stored->rights) : Json::array(), auditing);
    // Only rights the caller holds may be added to a group, so that nobody widens his own.
    if (!ctx.isMain) {
        // What remains after the loop is the difference. If the group had (10021, 1) and the merge
        // gives (10021, 1) and (10021, 3), only (10021, 3) must be held by the caller, so rights
        // the group already had do not block an editor who lacks them.
        std::set<std::pair<int, int>> added = auth::GrantedRights(wire::DumpCompact(rights));
        if (stored)
            for (const auto& r : auth::GrantedRights(stored->rights))
                added.erase(r);
        if (!auth::RightsOfUser(ctx.db, ctx.accountId, ctx.userId, false).holds(added))
            return OpResult::Fail("不能给权限组超出自己的权限！");
    }
    store::Transaction tx(ctx.db);
    std::int64_t savedId = id;
    if (stored) {
        // Working on a copy keeps the remaining fields of the row and leaves the old rights in
        // stored for the log below.
        store::GroupRow row = *stored;
        row.name = name;
        row.node = node;
        row.rights = wire::DumpCompact(rights);
        store::UpdateGroup(ctx.db, row);
    } else {
        savedId = store::AddGroup(ctx.db, ctx.accountId, name, wire::DumpCompact(rights), node);
    }
    WriteLog(ctx, kGroupCode, savedId, kGroupKind, stored ? "修改" : "新增", name,
             stored ? stored->rights : std::string());
    tx.commit();
    return OpResult::Ok(Json{{"UG_ID", std::to_string(savedId)}}, "保存成功");
}

// These masks serve operations that accept any one of several flags. The saves admit 2 or 3 and
// then check the exact flag themselves.
constexpr unsigned kAnyUserRight = AnyOf({1, 2, 3, 4, 5});
constexpr unsigned kEditorRight = AnyOf({2, 3, 4});
constexpr unsigned kSaveRight = AnyOf({2, 3});

const OpRegistrar
    kGetUserData({"user_mode/getuserdata", false, {kUserCode, 0, kAnyUserRight}, GetUserData});
// LockUser does not test a right flag itself, so the flag given here is what asks for it; the same
// holds for the password reset and both deletions.
const OpRegistrar kLockUser({"user_mode/LockUser", false, {kUserCode, 3}, LockUser});
const OpRegistrar kCzPassUser({"user_mode/CzPassUser", false, {kUserCode, 3}, CzPassUser});
// The spelling is part of the operation's name, so changing it here means changing it for the
// callers too.
const OpRegistrar kDeleteUser({"user_mode/DaleteUserData", false, {kUserCode, 4}, DeleteUserData});
const OpRegistrar
    kGetGropList({"user_mode/getGropList", false, {kUserCode, 0, kEditorRight}, GetGropList});
const OpRegistrar
    kGetUserRow({"user_mode/getuserrowdata", false, {kUserCode, 0, kEditorRight}, GetUserRowData});
const OpRegistrar
    kSaveUser({"user_mode/SaveUserData", false, {kUserCode, 0, kSaveRight}, SaveUserData});
const OpRegistrar kGetGroups(
    {"user_mode/getJrsdGropList", false, {kGroupCode, 0, kAnyUserRight}, GetJrsdGropList});
const OpRegistrar
    kDeleteGroup({"user_mode/DeleteJrsdGrop", false, {kGroupCode, 4}, DeleteJrsdGrop});
// The template is the same for every account; asking for an editor flag limits it to those who can
// change groups.
const OpRegistrar kGetTemplate(
    {"user_mode/getJrsdGropTmpList", false, {kGroupCode, 0, kEditorRight}, GetJrsdGropTmpList});
const OpRegistrar
    kSaveGroup({"user_mode/saveJrsdGrop", false, {kGroupCode, 0, kSaveRight}, SaveJrsdGrop});

} // namespace

} // namespace ops
