// Cust_model: reading, numbering, saving and the state changes of partners, and the circles.
// The list query of the partner list and the picker is in CustSelect.cpp.
#include "LedgerOps.h"
#include "OpLog.h"
#include "auth/Rights.h"
#include "store/PartnerStore.h"

#include <charconv>

namespace ops {

namespace {

namespace lg = store::ledger;
using wire::Json;

constexpr int kPartners = 10015;
constexpr int kNew = 2, kEdit = 3, kDelete = 4;
const char* const kKindName = "人脉";
const char* const kCircleKindName = "圈子";

std::string Text(const Json& obj, const char* key) {
    if (!obj.is_object())
        return {};
    const auto it = obj.find(key);
    return it == obj.end() ? std::string() : wire::ValueText(*it);
}

// Rows of other users are changed only by users who may change others' data.
bool MayChange(OpContext& ctx, const Json& stored) {
    const std::int64_t owner = lg::IntOf(lg::Member(stored, "CU_UserID"));
    if (ctx.isMain || owner == 0 || owner == ctx.userId)
        return true;
    return lg::CallerFor(ctx.db, ctx.accountId, ctx.userId, ctx.isMain).editOthers;
}

const char* const kNotOwner = "抱歉，您没有修改他人数据的权限！";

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
    row["s_Taxrate"] = row["CU_Taxrate"];
    return OpResult::Ok(row);
}

OpResult NewCode(OpContext& ctx) {
    return OpResult::Ok(store::ProposePartnerCode(ctx.db, ctx.accountId));
}

OpResult SaveData(OpContext& ctx) {
    const Json body = ArgsJson(ctx);
    const Json& data = lg::Member(body, "data");
    if (!data.is_object())
        return OpResult::Fail("人脉数据不正确！");
    Json fields = data;
    const std::string idText = Text(data, "CU_ID");
    const bool isNew = idText.empty() || idText == "0";
    if (!HasKindRight(ctx, kPartners, isNew ? kNew : kEdit))
        return OpResult::Fail(auth::NoRightMessage());
    // Owner, user link and state are never the editor's to set.
    fields.erase("CU_UserID");
    fields.erase("CU_IsUser");
    fields.erase("CU_isDisable");
    fields.erase("CU_Contacts");
    const std::string direction = Text(data, "CU_qcSF");
    const int qcSF = direction.empty() ? 0 : static_cast<int>(lg::IntOf(data["CU_qcSF"]));
    if (qcSF < 0 || qcSF > 2 || (!direction.empty() && direction != std::to_string(qcSF)))
        return OpResult::Fail("余额方向不正确！");
    if (qcSF == 0) {
        // "不更改": the stored opening balance stays as it is.
        for (const char* k : {"CU_qcSF", "CU_Checkout", "CU_qcPay", "CU_qcPre"})
            fields.erase(k);
    } else if (!IsDate(Text(data, "CU_Checkout"))) {
        return OpResult::Fail("余额日期不正确！");
    }
    if (isNew) {
        fields["CU_UserID"] = ctx.userId;
        fields["CU_IsUser"] = 0;
        fields["CU_isDisable"] = 0;
    } else {
        const Json stored = store::ReadPartner(ctx.db, ctx.accountId, lg::IntOf(data["CU_ID"]));
        if (!stored.is_null() && !MayChange(ctx, stored))
            return OpResult::Fail(kNotOwner);
    }
    const Json& contacts = lg::Member(body, "lxfs");
    store::Transaction tx(ctx.db);
    const store::PartnerSaveResult saved =
        store::SavePartner(ctx.db, ctx.accountId, fields, contacts.is_array() ? contacts : Json());
    if (!saved.ok)
        return OpResult::Fail(saved.message);
    if (qcSF != 0)
        lg::BookOpeningBalance(ctx.db, ctx.accountId, saved.id,
                               qcSF == 1 ? lg::BalanceKind::Receivable : lg::BalanceKind::Payable,
                               lg::ScaledOf(data.value("CU_qcPre", Json("0"))),
                               Text(data, "CU_Checkout"),
                               lg::ScaledOf(data.value("CU_qcPay", Json("0"))));
    const std::string operation = saved.isNew ? "新增" : "修改";
    WriteLog(ctx, kPartners, saved.id, kKindName, operation,
             operation + kKindName + "“" +
                 Text(store::ReadPartner(ctx.db, ctx.accountId, saved.id), "CU_Name") + "”",
             saved.before.is_null() ? std::string() : wire::DumpCompact(saved.before));
    tx.commit();
    return OpResult::Ok(store::ReadPartner(ctx.db, ctx.accountId, saved.id));
}

// The ids of a comma list; false when one is not a positive whole number.
bool IdsOf(const std::string& text, std::vector<std::int64_t>& ids) {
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
    const std::string cz = Text(args, "cz");
    int flag = 0;
    const char* operation = "";
    if (cz == "qy") {
        flag = kEdit;
        operation = "恢复";
    } else if (cz == "jy") {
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
    if (!IdsOf(Text(args, "idList"), ids))
        return OpResult::Fail("没有找到该人脉，可能已被删除！");
    store::Transaction tx(ctx.db);
    for (std::int64_t id : ids) {
        const Json stored = store::ReadPartner(ctx.db, ctx.accountId, id);
        if (stored.is_null())
            return OpResult::Fail("没有找到该人脉，可能已被删除！");
        if (!MayChange(ctx, stored))
            return OpResult::Fail(kNotOwner);
        const std::string name = Text(stored, "CU_Name");
        if (cz == "sc") {
            if (Text(stored, "CU_IsUser") == "1")
                return OpResult::Fail("“" + name + "”是本系统的用户，请在用户设置中删除！");
            if (lg::PartnerOnDocuments(ctx.db, ctx.accountId, id))
                return OpResult::Fail("“" + name + "”已在单据中使用，不能删除，您可以将其作废！");
            lg::BookOpeningBalance(ctx.db, ctx.accountId, id, lg::BalanceKind::Receivable, 0, "");
            store::DeletePartner(ctx.db, ctx.accountId, id);
        } else {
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
    if (!HasKindRight(ctx, kPartners, kNew) && !HasKindRight(ctx, kPartners, kEdit))
        return OpResult::Fail(auth::NoRightMessage());
    const Json args = ArgsJson(ctx);
    store::Transaction tx(ctx.db);
    const store::CircleSaveResult r =
        store::SaveCircles(ctx.db, ctx.accountId, lg::Member(args, "Data"));
    if (!r.ok)
        return OpResult::Fail(r.message);
    for (const store::CircleChange& ch : r.changes)
        WriteLog(ctx, kPartners, ch.id, kCircleKindName, ch.operation,
                 ch.operation + kCircleKindName,
                 ch.before.is_null() ? std::string() : wire::DumpCompact(ch.before));
    tx.commit();
    return OpResult::Ok(store::ReadCircles(ctx.db, ctx.accountId));
}

// Documents read partners (tax rate, company) for users without the partner screen's rights.
const OpRegistrar kRead({"Cust_model/readdata", false, {}, ReadData});
const OpRegistrar kNewCode({"Cust_model/getcustnewbh", false, {kPartners, kNew}, NewCode});
const OpRegistrar kSave({"Cust_model/savedata", false, {}, SaveData});
const OpRegistrar kState({"Cust_model/SetStata", false, {}, SetState});
const OpRegistrar kReadGroups({"Cust_model/readCGroup", false, {}, ReadGroups});
const OpRegistrar kSaveGroups({"Cust_model/saveGroupdata", false, {}, SaveGroups});

} // namespace

} // namespace ops
