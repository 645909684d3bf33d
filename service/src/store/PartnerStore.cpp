/*
 * Keeps an account's partners and circles as cached rows, reading them with CacheRowsWhere and
 * ReadCacheRow and changing them with UpsertCacheRow and DeleteCacheRow. A partner points to its
 * circle through CU_Group, which holds a CG_ID; partner reads add the circle's name in memory as
 * CG_Name. SavePartner and SaveCircles check their whole input before the first write and answer a
 * refusal with a message, while a failed write throws StoreError. Both look at stored rows and
 * then write, so the caller's transaction has to span the whole call.
 */
#include "PartnerStore.h"

#include "CacheStore.h"
#include "TextFilter.h"
#include "store/ledger/Decimal.h"
#include "wire/PartnerIdentity.h"
#include "wire/TextRules.h"

#include <map>
#include <set>

namespace store {

namespace {

using wire::Json;

// Partner names and codes compare trimmed, the full-width blank included.
std::string Trim(const std::string& s) {
    return wire::TrimBlanks(s);
}

// Characters, not bytes, of a UTF-8 text.
std::size_t Length(const std::string& s) {
    std::size_t n = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so each character counts
    // once by its lead byte: "名称" is 6 bytes and gives 2.
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80;
    return n;
}

// Plain ASCII only: every byte of a Chinese or full-width character is above 0x7F and fails. Empty
// text passes, so a caller that needs a value has to test for that itself.
bool LettersAndDigits(const std::string& s) {
    for (unsigned char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    return true;
}

// Maps CG_ID to CG_Name, with both taken as text. SaveCircles and SavePartner also use the keys as
// the set of circles that exist.
std::map<std::string, std::string> CircleNames(Db& db, std::int64_t account) {
    std::map<std::string, std::string> circles;
    for (const Json& g : CacheRowsWhere(db.handle(), account, kCircleTable, "", {}, "CG_ID"))
        circles[wire::ValueText(g.value("CG_ID", Json()))] =
            wire::ValueText(g.value("CG_Name", Json()));
    return circles;
}

// CU_Group goes through ValueText just as the map's keys do, so both ids compare in the same text
// form. A partner without a circle, or with one that is gone, gets an empty CG_Name rather than
// none.
void AddCircleName(Json& row, const std::map<std::string, std::string>& circles) {
    const auto it = circles.find(wire::ValueText(row.value("CU_Group", Json())));
    row["CG_Name"] = it == circles.end() ? std::string() : it->second;
}

// Another partner of the account whose column equals the value; "" when none.
std::string OtherWith(Db& db, std::int64_t account, const char* column, const std::string& value,
                      std::int64_t exceptId) {
    // The column name becomes part of the SQL text and must therefore be a fixed name from the
    // code; the value and the id are bound. An exceptId of 0 leaves out no stored partner, as ids
    // start above zero.
    const std::string where = std::string(column) + " = ? AND CU_ID <> ?";
    const Json rows = CacheRowsWhere(db.handle(), account, kPartnerTable, where,
                                     {value, std::to_string(exceptId)}, "CU_ID");
    return rows.empty() ? std::string() : ledger::TextOf(rows[0], "CU_Name");
}

// A JSON number passes as it is; anything else has to parse as decimal text.
bool IsDecimal(const Json& v) {
    long long scaled = 0;
    return v.is_number() || ParseDecimal(wire::ValueText(v), &scaled);
}

} // namespace

Json FindPartners(Db& db, std::int64_t account, const PartnerQuery& query) {
    // The always-true start lets every later condition begin with AND, whichever of them apply.
    // Each piece that adds a question mark also pushes its value at once, because the values are
    // bound in order.
    std::string where = "1 = 1";
    std::vector<std::string> args;
    if (!query.withVoided)
        where += " AND CU_isDisable <> 1";
    // The flags are tested for 1, which is why SavePartner stores them as 0 or 1. An identity not
    // listed here, such as the default -1, sets no condition, so partners with neither flag are
    // listed too.
    switch (query.identity) {
    case wire::piSuppOrCust:
        where += " AND (CU_IsSupp = 1 OR CU_IsCust = 1)";
        break;
    case wire::piCustomer:
        where += " AND CU_IsCust = 1";
        break;
    case wire::piSupplier:
        where += " AND CU_IsSupp = 1";
        break;
    default:
        break;
    }
    if (!query.category.empty()) {
        where += " AND CU_Type = ?";
        args.push_back(query.category);
    }
    if (!query.circle.empty()) {
        where += " AND CU_Group = ?";
        args.push_back(query.circle);
    }
    // A keyword that can match nothing ends the search here, before any query runs.
    if (MatchesNothing(query.keyword))
        return Json::array();
    if (!query.keyword.empty()) {
        where += " AND (CU_Code LIKE ? ESCAPE '\\' OR CU_Name LIKE ? ESCAPE '\\' OR CU_Py LIKE ? "
                 "ESCAPE '\\' OR CU_Cntt LIKE ? ESCAPE '\\' OR CU_Contacts LIKE ? ESCAPE '\\' OR "
                 "CU_CnttTelA LIKE ? ESCAPE '\\')";
        // One pattern for each of the six LIKE placeholders above; adding a column to that
        // condition means raising this count as well.
        for (int i = 0; i < 6; ++i)
            args.push_back(ContainsPattern(query.keyword));
    }
    Json rows = CacheRowsWhere(db.handle(), account, kPartnerTable, where, args, "CU_Code, CU_ID");
    // The circles are read once for the whole list instead of once per partner.
    const auto circles = CircleNames(db, account);
    for (Json& r : rows)
        AddCircleName(r, circles);
    return rows;
}

Json ReadPartner(Db& db, std::int64_t account, std::int64_t id) {
    // Ids start above zero, so anything else is answered with null without a query.
    if (id <= 0)
        return nullptr;
    Json row = ReadCacheRow(db.handle(), account, kPartnerTable, std::to_string(id));
    if (row.is_null())
        return row;
    AddCircleName(row, CircleNames(db, account));
    return row;
}

bool PartnerCodeTaken(Db& db, std::int64_t account, const std::string& code) {
    return !OtherWith(db, account, "CU_Code", code, 0).empty();
}

// Continues after the highest RM number and does not fill gaps: with RM0001 and RM0005 stored it
// proposes RM0006. Voided partners are read as well, so their numbers are not offered again. Two
// callers can get the same proposal, and SavePartner's own check decides between them.
std::string ProposePartnerCode(Db& db, std::int64_t account) {
    std::set<std::string> taken;
    long long highest = 0;
    for (const Json& r : CacheRowsWhere(db.handle(), account, kPartnerTable, "", {}, "CU_ID")) {
        const std::string code = ledger::TextOf(r, "CU_Code");
        taken.insert(code);
        // At most 10 characters leaves at most 8 digits after the prefix, so stoll cannot
        // overflow; more than 2 ensures there is at least one digit. Codes such as RM12A are not
        // counted but still stand in the taken set.
        if (code.size() > 2 && code.size() <= 10 && code.compare(0, 2, "RM") == 0) {
            const std::string digits = code.substr(2);
            if (digits.find_first_not_of("0123456789") == std::string::npos)
                highest = std::max(highest, std::stoll(digits));
        }
    }
    // Numbers are padded to four digits and grow beyond that: 7 gives RM0007 and 12345 gives
    // RM12345. The taken set also covers stored codes that the scan above passed over.
    for (long long n = highest + 1;; ++n) {
        std::string digits = std::to_string(n);
        if (digits.size() < 4)
            digits.insert(0, 4 - digits.size(), '0');
        const std::string code = "RM" + digits;
        if (!taken.count(code))
            return code;
    }
}

PartnerSaveResult SavePartner(Db& db, std::int64_t account, const Json& fields,
                              const Json& contacts) {
    PartnerSaveResult out;
    if (!fields.is_object()) {
        out.message = "人脉数据不正确！";
        return out;
    }
    // ParseDecimal scales by 10^4, so "12" arrives as 120000 and becomes id 12, while "12.5"
    // arrives as 125000, leaves a remainder and is refused. A missing or empty CU_ID keeps id 0,
    // which means a new partner.
    long long scaledId = 0;
    std::int64_t id = 0;
    if (const std::string idText = Trim(ledger::TextOf(fields, "CU_ID")); !idText.empty()) {
        if (!ParseDecimal(idText, &scaledId) || scaledId < 0 || scaledId % 10000) {
            out.message = "人脉数据不正确！";
            return out;
        }
        id = scaledId / 10000;
    }
    // Only CU_ columns are taken over, with text trimmed. CU_ID is set later from the checked id,
    // and CU_Contacts comes only from the contacts argument, so a value for either among the
    // fields cannot slip past those steps.
    Json row = Json::object();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (it.key().compare(0, 3, "CU_") == 0 && it.key() != "CU_ID" && it.key() != "CU_Contacts")
            row[it.key()] =
                it.value().is_string() ? Json(Trim(it.value().get<std::string>())) : it.value();
    // The stored row is read before anything changes; it serves as the before image for the caller
    // and as the source of values the save leaves out. An id without a row is refused rather than
    // created anew.
    if (id > 0) {
        out.before = ReadCacheRow(db.handle(), account, kPartnerTable, std::to_string(id));
        if (out.before.is_null()) {
            out.message = "没有找到该人脉，可能已被删除！";
            return out;
        }
    }
    out.isNew = id == 0;
    const Json& stored = out.isNew ? Json::object() : out.before;
    // A partial save is checked with the number and name the partner will have afterwards: if only
    // CU_Name is sent, the stored CU_Code goes through the same checks. A column that is sent
    // empty counts as sent and does not fall back to the stored value.
    const std::string code = row.contains("CU_Code") ? ledger::TextOf(row, "CU_Code")
                                                     : ledger::TextOf(stored, "CU_Code");
    const std::string name = row.contains("CU_Name") ? ledger::TextOf(row, "CU_Name")
                                                     : ledger::TextOf(stored, "CU_Name");
    if (code.empty()) {
        out.message = "编号不能为空！";
        return out;
    }
    // Once the code is known to be ASCII, its byte size equals its character count. The name below
    // may hold Chinese text and is measured with Length instead.
    if (!LettersAndDigits(code) || code.size() > 10) {
        out.message = "编号只能由字母和数字组成，最多10位！";
        return out;
    }
    if (name.empty()) {
        out.message = "名称不能为空！";
        return out;
    }
    if (Length(name) > 20) {
        out.message = "名称最多20个字！";
        return out;
    }
    // The partner's own id is left out, so saving it again with an unchanged number or name does
    // not clash with itself.
    if (const std::string other = OtherWith(db, account, "CU_Code", code, id); !other.empty()) {
        out.message = "编号“" + code + "”已被“" + other + "”使用，请换一个编号！";
        return out;
    }
    if (!OtherWith(db, account, "CU_Name", name, id).empty()) {
        out.message = "名称“" + name + "”已存在，请换一个名称！";
        return out;
    }
    // The circle is looked up only when this save sends one; an empty CU_Group takes the partner
    // out of its circle.
    if (const std::string group = ledger::TextOf(row, "CU_Group");
        row.contains("CU_Group") && !group.empty()) {
        if (!CircleNames(db, account).count(group)) {
            out.message = "所选圈子不存在，可能已被删除！";
            return out;
        }
    }
    static const std::pair<const char*, const char*> decimals[] = {
        {"CU_Taxrate", "税率必须是数字！"},
        {"CU_qcPay", "期初预收（预付）余额必须是数字！"},
        {"CU_qcPre", "期初应收（应付）余额必须是数字！"}};
    for (const auto& [key, message] : decimals)
        if (row.contains(key) && !IsDecimal(row[key])) {
            out.message = message;
            return out;
        }
    // The identity flags are 0 or 1: the lists pick partners by "= 1", and the store would read
    // anything else as some other whole number.
    for (const char* flag : {"CU_IsCust", "CU_IsSupp"})
        if (row.contains(flag)) {
            const Json& v = row[flag];
            // A JSON true or false is accepted like 1 or 0. The text is a copy, so the flag can
            // then be overwritten with a plain integer.
            const std::string t =
                v.is_boolean() ? (v.get<bool>() ? "1" : "0") : ledger::TextOf(row, flag);
            if (t != "0" && t != "1") {
                out.message = "人脉的客户或供应商身份不正确！";
                return out;
            }
            row[flag] = t == "1" ? 1 : 0;
        }
    // The rate the documents' lines take over, so within the bound they read it by.
    if (ledger::Scaled rate = 0;
        row.contains("CU_Taxrate") && (ledger::ReadBounded(row["CU_Taxrate"], ledger::kRateBound,
                                                           rate) != ledger::NumberFault::None ||
                                       rate < 0)) {
        out.message = "税率必须是0到100之间的数字！";
        return out;
    }
    // With null contacts, CU_Contacts stays out of the row and the stored list is kept. An empty
    // array does replace it, with an empty list.
    if (!contacts.is_null()) {
        Json list = Json::array();
        if (contacts.is_array())
            for (const Json& c : contacts) {
                const std::string method = Trim(ledger::TextOf(c, "CU_LXFS"));
                const std::string number = Trim(ledger::TextOf(c, "CU_HM"));
                // An entry needs both a method and a number; half-filled ones are dropped without
                // a message, while the remark may be empty.
                if (method.empty() || number.empty())
                    continue;
                list.push_back({{"CU_LXFS", method},
                                {"CU_HM", number},
                                {"CU_BZ", Trim(ledger::TextOf(c, "CU_BZ"))}});
            }
        row["CU_Contacts"] = wire::DumpCompact(list);
    }
    // Id 0 asks the upsert for a new row; the key it returns is the partner's id in both cases.
    row["CU_ID"] = id;
    const std::string key = UpsertCacheRow(db.handle(), account, kPartnerTable, row);
    if (key.empty())
        throw StoreError("partner row not written");
    out.id = std::stoll(key);
    out.ok = true;
    return out;
}

bool SetPartnerVoided(Db& db, std::int64_t account, std::int64_t id, bool voided) {
    // Without this look, the upsert below could be handed an id the account does not have.
    if (ReadCacheRow(db.handle(), account, kPartnerTable, std::to_string(id)).is_null())
        return false;
    // Only the key and the flag are sent, so the other columns keep their stored values.
    return !UpsertCacheRow(db.handle(), account, kPartnerTable,
                           {{"CU_ID", id}, {"CU_isDisable", voided ? 1 : 0}})
                .empty();
}

bool DeletePartner(Db& db, std::int64_t account, std::int64_t id) {
    return DeleteCacheRow(db.handle(), account, kPartnerTable, std::to_string(id));
}

Json ReadCircles(Db& db, std::int64_t account) {
    Json rows = Json::array();
    for (const Json& g : CacheRowsWhere(db.handle(), account, kCircleTable, "", {}, "CG_ID"))
        rows.push_back({{"CG_ID", g["CG_ID"]},
                        {"CG_Name", g["CG_Name"]},
                        {"CG_PriceType", g["CG_PriceType"]},
                        {"CG_Node", g["CG_Node"]}});
    return rows;
}

// Voided partners count too, so a circle stays in use until the last of its partners leaves it or
// is deleted.
bool CircleInUse(Db& db, std::int64_t account, const std::string& circleId) {
    return !CacheRowsWhere(db.handle(), account, kPartnerTable, "CU_Group = ?", {circleId}, "")
                .empty();
}

// Works in passes: check each row, work out the names as they will stand, refuse duplicates, then
// write. A refusal therefore comes before any row has changed.
CircleSaveResult SaveCircles(Db& db, std::int64_t account, const Json& rows) {
    CircleSaveResult out;
    if (!rows.is_array()) {
        out.message = "圈子数据不正确！";
        return out;
    }
    static const std::set<std::string> priceTypes = {"", "零售价", "批发价", "VIP会员价", "网价"};
    // Names after this save: stored circles not deleted, with the rows' names in place.
    std::map<std::string, std::string> names = CircleNames(db, account); // id -> name
    struct Item {
        std::string id, name, priceType, note;
        bool del;
    };
    std::vector<Item> items;
    for (const Json& r : rows) {
        Item it{Trim(ledger::TextOf(r, "CG_ID")), Trim(ledger::TextOf(r, "CG_Name")),
                Trim(ledger::TextOf(r, "CG_PriceType")), Trim(ledger::TextOf(r, "CG_Node")),
                Trim(ledger::TextOf(r, "CG_DEL")) == "DEL"};
        // "0" and empty both mark a new circle; the later passes test only for empty.
        if (it.id == "0")
            it.id.clear();
        // An unknown id means the circle is gone. Deleting it again has nothing left to do and is
        // skipped, but an edit is refused so that the circle does not come back unnoticed.
        if (!it.id.empty() && !names.count(it.id)) {
            if (it.del)
                continue; // deleted meanwhile
            out.message = "圈子“" + it.name + "”不存在，可能已被删除！";
            return out;
        }
        // A row marked for deletion may come without a name.
        if (it.name.empty() && !it.del) {
            out.message = "圈子名称不能为空！";
            return out;
        }
        if (Length(it.name) > 30) {
            out.message = "圈子名称最多30个字！";
            return out;
        }
        if (!priceTypes.count(it.priceType)) {
            out.message = "圈子“" + it.name + "”的销售默认价格类型不正确！";
            return out;
        }
        items.push_back(it);
    }
    // Applies the deletions and renames to the names map only. The map still holds the circle's
    // current name when the message needs it, because the erase comes after the check.
    for (const Item& it : items) {
        if (it.del && !it.id.empty() && CircleInUse(db, account, it.id)) {
            out.message = "圈子“" + names[it.id] + "”中还有人脉，不能删除！";
            return out;
        }
        if (it.del)
            names.erase(it.id);
        else if (!it.id.empty())
            names[it.id] = it.name;
    }
    // Uniqueness is judged on the final names, so swapping "A" and "B" between two circles passes,
    // as does adding "A" while the old "A" is deleted. New circles have no id to key the map by
    // and are added from the items.
    std::multiset<std::string> all;
    for (const auto& [id, name] : names)
        all.insert(name);
    for (const Item& it : items)
        if (!it.del && it.id.empty())
            all.insert(it.name);
    for (const std::string& n : all)
        if (all.count(n) > 1) {
            out.message = "圈子名称“" + n + "”重复，请换一个名称！";
            return out;
        }
    for (const Item& it : items) {
        CircleChange ch;
        // Read before the write below, as the row is changed or gone afterwards.
        if (!it.id.empty())
            ch.before = ReadCacheRow(db.handle(), account, kCircleTable, it.id);
        if (it.del) {
            // A new circle that was removed again before the save was never stored, so it leaves
            // no change entry.
            if (it.id.empty())
                continue;
            if (!DeleteCacheRow(db.handle(), account, kCircleTable, it.id))
                throw StoreError("circle not deleted");
            ch.id = std::stoll(it.id);
            ch.operation = "删除";
        } else {
            const std::string key =
                UpsertCacheRow(db.handle(), account, kCircleTable,
                               {{"CG_ID", it.id.empty() ? Json(0) : Json(std::stoll(it.id))},
                                {"CG_Name", it.name},
                                {"CG_PriceType", it.priceType},
                                {"CG_Node", it.note}});
            if (key.empty())
                throw StoreError("circle not written");
            ch.id = std::stoll(key);
            ch.operation = it.id.empty() ? "新增" : "修改";
        }
        out.changes.push_back(std::move(ch));
    }
    out.ok = true;
    return out;
}

} // namespace store
