// Cust_model: reading, numbering, saving and the state changes of partners, and the circles.
// The list query of the partner list and the picker is in CustSelect.cpp.
#include "LedgerOps.h"
#include "MasterDataOps.h"
#include "OpLog.h"
#include "auth/Rights.h"
#include "store/Accounts.h"
#include "store/MasterLists.h"
#include "store/PartnerStore.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <set>

namespace ops {

namespace {

namespace lg = store::ledger;
using wire::Json;

// Reads, numbers, saves, voids, restores, deletes and imports partners, and keeps their circles. A
// save drops the fields a caller may not set, checks the opening balance and the owner, and then
// stores the partner, books the balance and writes the log in one transaction. The booking needs
// the id that SavePartner returns, so it has to follow it. SetState and SaveImport loop over many
// partners inside a single transaction, and a refusal on one returns before commit, which drops
// the work on the earlier ones too.
constexpr int kPartners = 10015;
const char* const kKindName = "人脉";
const char* const kCircleKindName = "圈子";

// Rows of other users are changed only by users who may change others' data.
bool MayChange(OpContext& ctx, const Json& stored) {
    // The main user, the owner and anyone facing a row without an owner (0) pass at once. The
    // caller's rights are looked up only when these tests fail.
    const std::int64_t owner = lg::IntOf(lg::Member(stored, "CU_UserID"));
    if (ctx.isMain || owner == 0 || owner == ctx.userId)
        return true;
    return lg::CallerFor(ctx.db, ctx.accountId, ctx.userId, ctx.isMain).editOthers;
}

const char* const kNotOwner = "抱歉，您没有修改他人数据的权限！";

// Tests the shape and not the calendar: ten characters, dashes at positions 4 and 7, digits
// elsewhere. "2024-02-03" passes and "2024-2-3" does not.
bool IsDate(const std::string& t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-')
        return false;
    for (size_t i = 0; i < 10; ++i)
        if (i != 4 && i != 7 && (t[i] < '0' || t[i] > '9'))
            return false;
    return true;
}

OpResult ReadData(OpContext& ctx) {
    Json row = store::ReadPartner(ctx.db, ctx.accountId, ArgsId(ctx));
    if (row.is_null())
        return OpResult::Fail("没有找到该人脉，可能已被删除！");
    // The tax rate is answered under both names.
    row["s_Taxrate"] = row["CU_Taxrate"];
    return OpResult::Ok(row);
}

OpResult NewCode(OpContext& ctx) {
    return OpResult::Ok(store::ProposePartnerCode(ctx.db, ctx.accountId));
}

// The opening balance and advance of a partner's save, each within the amount bound; the
// refusal otherwise.
std::string OpeningAmounts(const Json& data, lg::Scaled& balance, lg::Scaled& advance) {
    // The two amounts are read in turn and the first bad one ends the check, so both outputs can
    // be relied on only when the returned text is empty.
    if (const lg::NumberFault f =
            lg::ReadBounded(lg::Member(data, "CU_qcPre"), lg::kAmountBound, balance);
        f != lg::NumberFault::None)
        return lg::NumberFaultMessage(f, 0, "期初余额", lg::kAmountBound);
    if (const lg::NumberFault f =
            lg::ReadBounded(lg::Member(data, "CU_qcPay"), lg::kAmountBound, advance);
        f != lg::NumberFault::None)
        return lg::NumberFaultMessage(f, 0, "期初预收预付款", lg::kAmountBound);
    return {};
}

OpResult SaveData(OpContext& ctx) {
    const Json body = ArgsJson(ctx);
    const Json& data = lg::Member(body, "data");
    if (!data.is_object())
        return OpResult::Fail("人脉数据不正确！");
    // The copy is what gets stored. The posted data stays whole, so later steps can still read
    // keys that are erased from the copy.
    Json fields = data;
    const std::string idText = ArgText(data, "CU_ID");
    // An empty id and "0" both mean a new partner, which needs the right to add instead of the
    // right to edit.
    const bool isNew = idText.empty() || idText == "0";
    if (!HasKindRight(ctx, kPartners, isNew ? kNew : kEdit))
        return OpResult::Fail(auth::NoRightMessage());
    // Owner, user link and state are never the editor's to set.
    fields.erase("CU_UserID");
    fields.erase("CU_IsUser");
    fields.erase("CU_isDisable");
    fields.erase("CU_Contacts");
    const std::string direction = ArgText(data, "CU_qcSF");
    const int qcSF = direction.empty() ? 0 : static_cast<int>(lg::IntOf(data["CU_qcSF"]));
    // The direction is 0 for no change, 1 for receivable and 2 for payable. Turning the number
    // back into text and comparing it refuses other spellings, such as "01", whatever number they
    // read as.
    if (qcSF < 0 || qcSF > 2 || (!direction.empty() && direction != std::to_string(qcSF)))
        return OpResult::Fail("余额方向不正确！");
    if (qcSF == 0) {
        // "不更改": the stored opening balance stays as it is.
        for (const char* k : {"CU_qcSF", "CU_Checkout", "CU_qcPay", "CU_qcPre"})
            fields.erase(k);
    } else if (!IsDate(ArgText(data, "CU_Checkout"))) {
        return OpResult::Fail("余额日期不正确！");
    }
    // With direction 0 the amounts are not read, stay 0 and are never booked.
    lg::Scaled balance = 0, advance = 0;
    if (qcSF != 0)
        if (const std::string refusal = OpeningAmounts(data, balance, advance); !refusal.empty())
            return OpResult::Fail(refusal);
    if (isNew) {
        // A new partner belongs to the user who saves it, is not linked to a system user and
        // starts active. Setting this after the erasing above keeps posted values out.
        fields["CU_UserID"] = ctx.userId;
        fields["CU_IsUser"] = 0;
        fields["CU_isDisable"] = 0;
    } else {
        // Only a row that is found can fail the owner test; an id without a row is left for
        // SavePartner to deal with.
        const Json stored = store::ReadPartner(ctx.db, ctx.accountId, lg::IntOf(data["CU_ID"]));
        if (!stored.is_null() && !MayChange(ctx, stored))
            return OpResult::Fail(kNotOwner);
    }
    // Without a contact array SavePartner gets a null here, whereas the import hands it an empty
    // array.
    const Json& contacts = lg::Member(body, "lxfs");
    store::Transaction tx(ctx.db);
    const store::PartnerSaveResult saved =
        store::SavePartner(ctx.db, ctx.accountId, fields, contacts.is_array() ? contacts : Json());
    if (!saved.ok)
        return OpResult::Fail(saved.message);
    // A new partner has no id before SavePartner. With direction 1 a CU_qcPre of 500 is booked as
    // receivable, with 2 as payable; the advance from CU_qcPay goes along in both cases.
    if (qcSF != 0)
        lg::BookOpeningBalance(ctx.db, ctx.accountId, saved.id,
                               qcSF == 1 ? lg::BalanceKind::Receivable : lg::BalanceKind::Payable,
                               balance, ArgText(data, "CU_Checkout"), advance);
    // The wording follows what the store reports it did, not what the request asked for.
    const std::string operation = saved.isNew ? "新增" : "修改";
    WriteLog(ctx, kPartners, saved.id, kKindName, operation,
             operation + kKindName + "“" +
                 ArgText(store::ReadPartner(ctx.db, ctx.accountId, saved.id), "CU_Name") + "”",
             saved.before.is_null() ? std::string() : wire::DumpCompact(saved.before));
    tx.commit();
    return OpResult::Ok(store::ReadPartner(ctx.db, ctx.accountId, saved.id));
}

// The ids of a comma list; false when one is not a positive whole number.
bool IdsOf(const std::string& text, std::vector<std::int64_t>& ids) {
    // The loop runs while start equals the length too, so the empty piece after a trailing comma
    // is seen and refused. "3, 8" gives 3 and 8, while "3,8," and an empty text give false. After
    // false, ids may already hold the earlier numbers.
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        std::string piece = text.substr(start, end - start);
        const auto b = piece.find_first_not_of(' ');
        const auto e = piece.find_last_not_of(' ');
        piece = b == std::string::npos ? std::string() : piece.substr(b, e - b + 1);
        std::int64_t id = 0;
        // from_chars stops at the first character that is no digit without reporting an error, so
        // "12a" is caught by comparing the end pointer. A number too large for 64 bits comes back
        // as an error.
        const auto [p, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), id);
        if (ec != std::errc() || p != piece.data() + piece.size() || id <= 0)
            return false;
        ids.push_back(id);
        start = end + 1;
    }
    return !ids.empty();
}

OpResult SetState(OpContext& ctx) {
    const Json args = ArgsJson(ctx);
    const std::string cz = ArgText(args, "cz");
    int flag = 0;
    const char* operation = "";
    if (cz == "qy") {
        flag = kEdit;
        operation = "恢复";
    } else if (cz == "jy") {
        // Voiding asks for the delete right, as deleting does; restoring needs only the edit
        // right.
        flag = kDelete;
        operation = "作废";
    } else if (cz == "sc") {
        flag = kDelete;
        operation = "删除";
    } else {
        return OpResult::Fail("操作类型不正确！");
    }
    if (!HasKindRight(ctx, kPartners, flag))
        return OpResult::Fail(auth::NoRightMessage());
    std::vector<std::int64_t> ids;
    if (!IdsOf(ArgText(args, "idList"), ids))
        return OpResult::Fail("没有找到该人脉，可能已被删除！");
    store::Transaction tx(ctx.db);
    for (std::int64_t id : ids) {
        // Read before anything changes, because the owner test, the name in the messages and the
        // log's earlier content all come from this copy, and after a delete there is no row to
        // take them from.
        const Json stored = store::ReadPartner(ctx.db, ctx.accountId, id);
        if (stored.is_null())
            return OpResult::Fail("没有找到该人脉，可能已被删除！");
        if (!MayChange(ctx, stored))
            return OpResult::Fail(kNotOwner);
        const std::string name = ArgText(stored, "CU_Name");
        if (cz == "sc") {
            // Both refusals come before this partner is touched. A partner linked to a system user
            // is refused first, whether or not documents use it.
            if (ArgText(stored, "CU_IsUser") == "1")
                return OpResult::Fail("“" + name + "”是本系统的用户，请在用户设置中删除！");
            if (lg::PartnerOnDocuments(ctx.db, ctx.accountId, id))
                return OpResult::Fail("“" + name + "”已在单据中使用，不能删除，您可以将其作废！");
            // The opening balance is set to 0 while the partner still exists, and only then is the
            // row deleted; the other order would book on a partner that is gone.
            lg::BookOpeningBalance(ctx.db, ctx.accountId, id, lg::BalanceKind::Receivable, 0, "");
            store::DeletePartner(ctx.db, ctx.accountId, id);
        } else {
            // Only "jy" and "qy" reach this branch, so the flag is true for voiding and false for
            // restoring.
            store::SetPartnerVoided(ctx.db, ctx.accountId, id, cz == "jy");
        }
        WriteLog(ctx, kPartners, id, kKindName, operation,
                 std::string(operation) + kKindName + "“" + name + "”", wire::DumpCompact(stored));
    }
    tx.commit();
    return OpResult::Ok("1");
}

OpResult ReadGroups(OpContext& ctx) {
    return OpResult::Ok(store::ReadCircles(ctx.db, ctx.accountId));
}

OpResult SaveGroups(OpContext& ctx) {
    // One request may both add and change circles, so either right is enough.
    if (!HasKindRight(ctx, kPartners, kNew) && !HasKindRight(ctx, kPartners, kEdit))
        return OpResult::Fail(auth::NoRightMessage());
    const Json args = ArgsJson(ctx);
    store::Transaction tx(ctx.db);
    const store::CircleSaveResult r =
        store::SaveCircles(ctx.db, ctx.accountId, lg::Member(args, "Data"));
    if (!r.ok)
        return OpResult::Fail(r.message);
    // One log row is written for each change the store reports. A change without an earlier state
    // logs an empty text in its place.
    for (const store::CircleChange& ch : r.changes)
        WriteLog(ctx, kPartners, ch.id, kCircleKindName, ch.operation,
                 ch.operation + kCircleKindName,
                 ch.before.is_null() ? std::string() : wire::DumpCompact(ch.before));
    tx.commit();
    return OpResult::Ok(store::ReadCircles(ctx.db, ctx.accountId));
}

// The names of a comma list, trimmed, without empties and repeats, in order.
std::vector<std::string> NamesOf(const std::string& list) {
    std::vector<std::string> out;
    // The list " a, b,,a" gives "a" and "b": the first appearance of a name sets its place.
    for (const std::string& n : store::SplitText(list, ',')) {
        const std::string t = store::TrimText(n);
        if (!t.empty() && std::find(out.begin(), out.end(), t) == out.end())
            out.push_back(t);
    }
    return out;
}

// Follows the rule of NamesOf, so a list built by both stays trimmed and free of repeats.
void AddName(std::vector<std::string>& names, const std::string& name) {
    const std::string t = store::TrimText(name);
    if (!t.empty() && std::find(names.begin(), names.end(), t) == names.end())
        names.push_back(t);
}

// The partner import: every partner with its contacts, the categories and circles it names
// (created when missing) and the opening balances, in one transaction; nothing is kept when
// one partner is refused.
OpResult SaveImport(OpContext& ctx) {
    const Json args = ArgsJson(ctx);
    const Json& items = lg::Member(args, "data");
    if (!items.is_array() || items.empty())
        return OpResult::Fail("没有可导入的往来单位数据！");
    // Names are gathered from the two lists and from the partners themselves, so a circle used by
    // a partner but missing from Groups is created as well. The loop also makes sure that data is
    // an object in every item, which the main loop relies on when it takes item["data"] directly.
    std::vector<std::string> types = NamesOf(ArgText(args, "Types"));
    std::vector<std::string> groups = NamesOf(ArgText(args, "Groups"));
    for (const Json& item : items) {
        const Json& d = lg::Member(item, "data");
        if (!d.is_object())
            return OpResult::Fail("往来单位数据不正确！");
        AddName(types, ArgText(d, "CU_Type"));
        AddName(groups, ArgText(d, "CU_Group"));
    }
    // The account's first day is the first ten characters of its creation time. It stays empty
    // when the account is not found or that text is shorter.
    const auto account = store::FindAccount(ctx.db, ctx.accountId);
    const std::string accountStart =
        account && account->created.size() >= 10 ? account->created.substr(0, 10) : "";

    store::Transaction tx(ctx.db);
    // Categories: the value list "人脉类别" gets the names it lacks, at its end.
    {
        const std::string stored = store::BasicInText(ctx.db, ctx.accountId, "人脉类别");
        std::vector<std::string> list = NamesOf(stored);
        // Counted after NamesOf has removed empties and repeats, so the size differs later only if
        // a new name was really added, and an unchanged list is not written back.
        const size_t before = list.size();
        for (const std::string& t : types)
            AddName(list, t);
        if (list.size() != before) {
            const std::string message = store::SetBasicIn(ctx.db, ctx.accountId, "人脉类别",
                                                          store::JoinText(list, ','), nullptr);
            if (!message.empty())
                return OpResult::Fail(message);
        }
    }
    // Circles by name; the missing ones are created.
    std::map<std::string, std::string> circleIds; // name -> CG_ID
    for (const Json& g : store::ReadCircles(ctx.db, ctx.accountId))
        circleIds[ArgText(g, "CG_Name")] = ArgText(g, "CG_ID");
    {
        Json rows = Json::array();
        // The names hold no repeats, so each missing circle is sent once, with an empty CG_ID
        // because it has no id yet.
        for (const std::string& g : groups)
            if (!circleIds.count(g))
                rows.push_back(
                    {{"CG_ID", ""}, {"CG_Name", g}, {"CG_PriceType", ""}, {"CG_Node", ""}});
        if (!rows.empty()) {
            const store::CircleSaveResult r = store::SaveCircles(ctx.db, ctx.accountId, rows);
            if (!r.ok)
                return OpResult::Fail(r.message);
            for (const store::CircleChange& ch : r.changes)
                WriteLog(ctx, kPartners, ch.id, kCircleKindName, ch.operation,
                         ch.operation + kCircleKindName);
            // New circles have ids only after the save, so the map is built again from the stored
            // circles.
            circleIds.clear();
            for (const Json& g : store::ReadCircles(ctx.db, ctx.accountId))
                circleIds[ArgText(g, "CG_Name")] = ArgText(g, "CG_ID");
        }
    }
    // Fresh numbers follow the first proposal, so the partners are not all read for each one.
    std::string lastCode;
    auto freshCode = [&] {
        // The first call answers the store's proposal as it stands; later calls count on from the
        // last number given.
        if (lastCode.empty())
            return lastCode = store::ProposePartnerCode(ctx.db, ctx.accountId);
        // Two characters of prefix are skipped and the rest is read as a number, so the proposal
        // must have that form; stoll throws on anything else. After "RM0009" comes "RM0010", and
        // after "RM9999" comes "RM10000", as zeros only fill up to four digits. Numbers already
        // taken are stepped over.
        long long n = std::stoll(lastCode.substr(2));
        do {
            std::string digits = std::to_string(++n);
            if (digits.size() < 4)
                digits.insert(0, 4 - digits.size(), '0');
            lastCode = "RM" + digits;
        } while (store::PartnerCodeTaken(ctx.db, ctx.accountId, lastCode));
        return lastCode;
    };
    int count = 0;
    for (const Json& item : items) {
        ++count;
        const Json& data = item["data"];
        const std::string name = ArgText(data, "CU_Name");
        // Counting starts at 1, and this text goes before each refusal below, so the user can tell
        // which partner stopped the import.
        const std::string where = "第" + std::to_string(count) + "个往来单位“" + name + "”：";
        Json fields = Json::object();
        for (auto it = data.begin(); it != data.end(); ++it)
            fields[it.key()] = it.value();
        // An import only adds; owner, user link, state and stored contacts are the service's.
        for (const char* k : {"CU_ID", "CU_UserID", "CU_IsUser", "CU_isDisable", "CU_Contacts"})
            fields.erase(k);
        fields["CU_UserID"] = ctx.userId;
        fields["CU_IsUser"] = 0;
        fields["CU_isDisable"] = 0;
        const std::string group = store::TrimText(ArgText(data, "CU_Group"));
        // The partner stores the id of its circle, not the name. The name is trimmed as AddName
        // trimmed it, so it matches the entry looked up or created above; an empty name stays
        // empty.
        fields["CU_Group"] = group.empty() ? std::string() : circleIds[group];
        // An empty or taken number gets the next free one.
        const std::string code = store::TrimText(ArgText(data, "CU_Code"));
        // Earlier partners of this import are saved by now, so when two carry the same number, the
        // first keeps it and the second gets a fresh one.
        if (code.empty() || store::PartnerCodeTaken(ctx.db, ctx.accountId, code))
            fields["CU_Code"] = freshCode();
        const std::string direction = ArgText(data, "CU_qcSF");
        const int qcSF = direction.empty() ? 0 : static_cast<int>(lg::IntOf(data["CU_qcSF"]));
        if (qcSF < 0 || qcSF > 2 || (!direction.empty() && direction != std::to_string(qcSF)))
            return OpResult::Fail(where + "余额方向不正确！");
        std::string day;
        lg::Scaled balance = 0, advance = 0;
        if (qcSF != 0)
            if (const std::string refusal = OpeningAmounts(data, balance, advance);
                !refusal.empty())
                return OpResult::Fail(where + refusal);
        if (qcSF == 0) {
            for (const char* k : {"CU_qcSF", "CU_Checkout", "CU_qcPay", "CU_qcPre"})
                fields.erase(k);
        } else {
            // A balance without a readable date is booked on the account's start.
            day = ArgText(data, "CU_Checkout");
            // SaveData refuses such a date, but here "2024/1/5" is replaced by the account's first
            // day. The same day goes into the partner's fields and into the booking, so the two
            // agree.
            if (!IsDate(day))
                day = accountStart;
            fields["CU_Checkout"] = day;
        }
        const Json& contacts = lg::Member(item, "lxfs");
        const store::PartnerSaveResult saved = store::SavePartner(
            ctx.db, ctx.accountId, fields, contacts.is_array() ? contacts : Json::array());
        if (!saved.ok)
            return OpResult::Fail(where + saved.message);
        // As in SaveData, the booking waits for the id from SavePartner and is skipped for
        // direction 0.
        if (qcSF != 0)
            lg::BookOpeningBalance(ctx.db, ctx.accountId, saved.id,
                                   qcSF == 1 ? lg::BalanceKind::Receivable
                                             : lg::BalanceKind::Payable,
                                   balance, day, advance);
        WriteLog(ctx, kPartners, saved.id, kKindName, "新增",
                 std::string("导入") + kKindName + "“" + name + "”");
    }
    // Every refusal has returned by this point, so count equals the number of items sent.
    tx.commit();
    return OpResult::Ok(std::to_string(count), "成功导入" + std::to_string(count) + "个往来单位！");
}

// Documents read partners (tax rate, company) for users without the partner screen's rights.
const OpRegistrar kRead({"Cust_model/readdata", false, {}, ReadData});
// NewCode and SaveImport hold no right check of their own, so the right given on their registrars
// is what limits them. SaveData and SetState pick the right from the request and SaveGroups
// accepts either of two, so these three check inside the handler.
const OpRegistrar kNewCode({"Cust_model/getcustnewbh", false, {kPartners, kNew}, NewCode});
const OpRegistrar kSave({"Cust_model/savedata", false, {}, SaveData});
const OpRegistrar kState({"Cust_model/SetStata", false, {}, SetState});
const OpRegistrar kReadGroups({"Cust_model/readCGroup", false, {}, ReadGroups});
const OpRegistrar
    kImport({"Cust_model/saveCustImputAllData", false, {kPartners, kNew}, SaveImport});
const OpRegistrar kSaveGroups({"Cust_model/saveGroupdata", false, {}, SaveGroups});

} // namespace

} // namespace ops
