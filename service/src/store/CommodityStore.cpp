/*
 * Lists, numbers, saves, disables, deletes and reprices an account's commodities. A commodity is a
 * main row plus optional variant rows in the same table: a variant's c_PID names its main row,
 * while a main row's c_PID is its own id or 0. Changes start from ReadCommodity and go out through
 * Put or DeleteCacheRow, so they are stamped or logged for the clients' synchronisation. The
 * saving, state and price functions return "" on success and otherwise a message for the user.
 * They write row by row without opening a transaction, so a caller that wants all or nothing must
 * wrap the call in one and roll back on a message.
 */
#include "store/CommodityStore.h"

#include "store/CacheStore.h"
#include "store/MasterLists.h"
#include "store/TextFilter.h"
#include "store/ledger/Decimal.h"
#include "store/ledger/Ledger.h"
#include "wire/TextRules.h"

#include <algorithm>
#include <map>
#include <set>

namespace store {

namespace {

using wire::Json;
// The code of cmmdt in CacheTables. Two statements below name that table directly, so the code and
// the name must keep referring to the same entry.
constexpr int kTable = 1002;

// A missing key, an empty value and a non-object all give "", so callers cannot tell "not sent"
// from "sent empty".
std::string Field(const Json& o, const char* key) {
    if (!o.is_object())
        return {};
    const auto it = o.find(key);
    return it == o.end() ? std::string() : wire::ValueText(*it);
}

// Reads an unsigned whole number; 0 stands for anything else, which lets callers use 0 as "no id".
// "007" gives 7, while "-5" and "12.0" give 0. At most 18 digits are accepted, because a 19-digit
// number may exceed 64 bits and make stoll throw.
std::int64_t Whole(const std::string& raw) {
    const std::string t = TrimText(raw);
    if (t.empty() || t.size() > 18 || !std::all_of(t.begin(), t.end(), ::isdigit))
        return 0;
    return std::stoll(t);
}

// The highest price a commodity keeps, scaled: 10^10.
constexpr long long kMaxPrice = 10000000000LL * 10000;

// A price as sent: empty is 0; anything else must be a number from 0 to 10^10.
bool PriceText(const std::string& raw, std::string* out) {
    // Holds the price scaled by 10^4, so 12.5 is compared as 125000. `out` is left alone on
    // refusal.
    long long v = 0;
    const std::string t = TrimText(raw);
    if (!ParseDecimal(t, &v) || v < 0 || v > kMaxPrice)
        return false;
    *out = DecimalText(v);
    return true;
}

// The order matters: variants take the first three prices from their own input, while a main row
// takes all six. The last three reach variants through kSharedKeys, so moving an entry across that
// border means changing that list too.
const std::pair<const char*, const char*> kPriceLabels[] = {
    {"c_Price", "零售单价"},    {"c_wPrice", "批发单价"},    {"c_vipPrice", "VIP会员价"},
    {"c_lowPrice", "最低限价"}, {"c_npPrice", "预计采购价"}, {"c_openPrice", "网上售价"}};

// Copies the listed prices of `from` into `to`; the refusal names the field.
std::string CopyPrices(const Json& from, Json& to, int count, const std::string& what) {
    // On a refusal the prices before the bad one are already in `to`, so the caller must drop the
    // row.
    for (int i = 0; i < count; ++i) {
        const auto& [key, label] = kPriceLabels[i];
        std::string v;
        if (!PriceText(Field(from, key), &v))
            return what + label + "“" + Field(from, key) + "”不是有效的金额！";
        to[key] = v;
    }
    return {};
}

// The base unit is the text before the first bracket: "pcs(box=12)" gives "pcs", and "pcs" stays
// as it is.
std::string BaseUnitOf(const std::string& units) {
    const auto p = units.find('(');
    return TrimText(p == std::string::npos ? units : units.substr(0, p));
}

// A row that was inserted but not yet given its own id as c_PID also counts as a main row.
bool IsMainRow(const Json& row) {
    const std::string pid = Field(row, "c_PID");
    return pid.empty() || pid == "0" || pid == Field(row, "c_ID");
}

// The main row carries its own id in c_PID, so the second condition is what keeps it out of its
// own variants. Disabled variants are included.
Json VariantRows(Db& db, std::int64_t account, std::int64_t id) {
    const std::string s = std::to_string(id);
    return CacheRowsWhere(db.handle(), account, kTable, "c_PID = ? AND c_ID <> ?", {s, s}, "c_ID");
}

// Compares with main rows only, as variant codes derive from theirs. Disabled commodities count
// too and keep their code reserved. `except` is the commodity being edited, so that it does not
// collide with itself; it is 0 for a new one.
bool CodeTaken(Db& db, std::int64_t account, const std::string& code, std::int64_t except) {
    Stmt q(db, "SELECT 1 FROM cmmdt WHERE UserCode = ? AND c_Code = ? AND c_ID = c_PID AND "
               "c_ID <> ?");
    q.bind(1, account).bind(2, code).bind(3, except);
    return q.step();
}

bool ValidCode(const std::string& code) {
    return wire::CommodityCodeError(code).empty();
}

// Whether the row or its stock is named anywhere in the ledger.
bool OnDocuments(Db& db, std::int64_t account, std::int64_t id) {
    return ledger::CommodityOnDocuments(db, account, id);
}

// Head keys that a variant row takes over from its main row.
const char* const kSharedKeys[] = {"c_MCode",   "c_Name",      "c_Py",    "c_spec",   "c_Type",
                                   "c_dDepot",  "c_Brand",     "c_Tag",   "c_Note",   "c_isUnt",
                                   "c_Units",   "c_UnitsBase", "c_enUnt", "c_outUnt", "c_UnitsB",
                                   "c_isShel",  "c_isIMEI",    "c_Shel",  "c_reShel", "c_lowPrice",
                                   "c_npPrice", "c_openPrice", "c_isPrp", "c_prNm",   "c_prpList"};

// Writes one row and turns the empty key into false. Several callers send only c_ID and the
// columns they change, relying on an update to leave the other columns alone.
bool Put(Db& db, std::int64_t account, const Json& row, std::string* key = nullptr) {
    const std::string k = UpsertCacheRow(db.handle(), account, kTable, row);
    if (key)
        *key = k;
    return !k.empty();
}

const char* const kStoreFail = "商品保存失败，请稍后再试！";

} // namespace

// Unreadable text or a non-object gives a filter without restrictions, not an error. List items
// that are blank, or ids that are not positive numbers, are dropped: "3,x,7" gives the ids 3 and
// 7.
CommodityFilter ParseCommodityFilter(const std::string& text) {
    CommodityFilter f;
    const wire::ParseResult p = wire::ParseLenient(text);
    const Json o = p.ok && p.value.is_object() ? p.value : Json::object();
    f.text = TrimText(Field(o, "FndNm"));
    for (const std::string& t : SplitText(Field(o, "CmmType"), ','))
        if (const std::string n = TrimText(t); !n.empty())
            f.types.push_back(n);
    f.tag = TrimText(Field(o, "TagType"));
    f.brand = TrimText(Field(o, "Brand"));
    // Only an explicit "0" hides disabled commodities; a missing field includes them.
    f.includeDisabled = TrimText(Field(o, "isEnabled")) != "0";
    for (const std::string& t : SplitText(Field(o, "aIdList"), ','))
        if (const std::int64_t id = Whole(t); id > 0)
            f.ids.push_back(id);
    return f;
}

// Builds the condition text and its arguments side by side. The marks are bound by position, so
// each added condition must push its arguments in the order its marks appear.
Json CommodityRows(Db& db, std::int64_t account, const CommodityFilter& f, bool mainOnly) {
    std::string where = mainOnly ? "(c_PID = c_ID OR c_PID = 0)" : "1 = 1";
    std::vector<std::string> args;
    if (!f.includeDisabled)
        where += " AND c_isDisable = 0";
    if (MatchesNothing(f.text) || MatchesNothing(f.tag))
        return Json::array();
    if (!f.text.empty()) {
        where += " AND (c_Code LIKE ? ESCAPE '\\' OR c_Name LIKE ? ESCAPE '\\' OR c_spec LIKE ? "
                 "ESCAPE '\\' OR c_Py LIKE ? ESCAPE '\\')";
        // One copy of the pattern for each of the four LIKE marks above.
        for (int i = 0; i < 4; ++i)
            args.push_back(ContainsPattern(f.text));
    }
    // Two types give " AND c_Type IN (?, ?)". The callers skip empty lists, since SQLite takes "IN
    // ()" as matching no row. `col` goes into the statement as text and must stay a constant of
    // this code.
    auto in = [&](const char* col, const std::vector<std::string>& items) {
        where += std::string(" AND ") + col + " IN (";
        for (size_t i = 0; i < items.size(); ++i) {
            where += i ? ", ?" : "?";
            args.push_back(items[i]);
        }
        where += ")";
    };
    if (!f.types.empty())
        in("c_Type", f.types);
    // Both sides are wrapped in commas so that only whole tags match: "red" is found in "red,blue"
    // but not in "darkred".
    if (!f.tag.empty()) {
        where += " AND (',' || c_Tag || ',') LIKE ? ESCAPE '\\'";
        args.push_back(ContainsPattern(f.tag, ",", ","));
    }
    if (!f.brand.empty()) {
        where += " AND c_Brand = ?";
        args.push_back(f.brand);
    }
    // Arguments are bound as text; the integer column makes SQLite compare them as numbers again.
    if (!f.ids.empty()) {
        std::vector<std::string> ids;
        for (std::int64_t id : f.ids)
            ids.push_back(std::to_string(id));
        in("c_ID", ids);
    }
    // Variants share their main row's c_MCode, so this order keeps the rows of a commodity
    // together.
    return CacheRowsWhere(db.handle(), account, kTable, where, args, "c_MCode, c_ID");
}

// Proposes a code by counting up the trailing digits of the newest main row's code, keeping their
// width: "A009" leads to "A010", and "A99" to "A100". Returns "" when no free code of at most 10
// bytes is found. Nothing is reserved, so SaveCommodity checks the code again.
std::string NextCommodityCode(Db& db, std::int64_t account) {
    std::string last;
    {
        Stmt q(db, "SELECT c_Code FROM cmmdt WHERE UserCode = ? AND c_ID = c_PID ORDER BY c_ID "
                   "DESC LIMIT 1");
        q.bind(1, account);
        if (q.step())
            last = TrimText(q.text(0));
    }
    // Covers an account without commodities as well as a code that breaks the rules; counting then
    // starts at "0001".
    if (!ValidCode(last))
        last = "0000";
    size_t d = last.size();
    // The cast is needed because isdigit is undefined for negative char values, which bytes of
    // UTF-8 text can be.
    while (d > 0 && std::isdigit(static_cast<unsigned char>(last[d - 1])))
        --d;
    std::string prefix = last.substr(0, d), digits = last.substr(d);
    // A code without trailing digits gets a number appended: "AB" leads to "AB1".
    if (digits.empty())
        digits = "0";
    // A run of ten digits restarts at 0 and is padded to the same width, giving "0000000001" as
    // the first try.
    long long n = digits.size() > 9 ? 0 : std::stoll(digits);
    for (int tries = 0; tries < 100000; ++tries) {
        std::string num = std::to_string(++n);
        if (num.size() < digits.size())
            num = std::string(digits.size() - num.size(), '0') + num;
        const std::string code = prefix + num;
        // Counting up only makes codes longer, so there is no point in going on: after
        // "A999999999" the next code would have 11 characters.
        if (code.size() > 10)
            return {};
        if (!CodeTaken(db, account, code, 0))
            return code;
    }
    return {};
}

// Trims as SaveCommodity does, so both judge the same text.
bool CommodityCodeTaken(Db& db, std::int64_t account, const std::string& code) {
    return CodeTaken(db, account, TrimText(code), 0);
}

// Gives null for a variant's id as well as for an unknown one, so the functions built on it act on
// whole commodities only. The variants are attached as prpValues, disabled ones included.
Json ReadCommodity(Db& db, std::int64_t account, std::int64_t id) {
    if (id <= 0)
        return nullptr;
    Json row = ReadCacheRow(db.handle(), account, kTable, std::to_string(id));
    if (!row.is_object() || !IsMainRow(row))
        return nullptr;
    row["prpValues"] = VariantRows(db, account, id);
    return row;
}

// Checks the head data, writes the main row, then the variants sent, and last the stored variants
// that were not sent. c_ID decides between new (0) and edit. `oldRecord` is filled before the
// checks and `savedId` once the main row is written, so either may be set although a message is
// returned.
std::string SaveCommodity(Db& db, std::int64_t account, const Json& body, std::int64_t* savedId,
                          std::string* oldRecord) {
    if (!body.is_object())
        return "商品数据格式不正确！";
    const std::int64_t id = Whole(Field(body, "c_ID"));
    Json old;
    if (id) {
        old = ReadCommodity(db, account, id);
        if (!old.is_object())
            return "本商品不存在，可能已被删除！";
        if (oldRecord)
            *oldRecord = old.dump();
    }
    // The number is read-only while an existing commodity is edited.
    const std::string code = id ? Field(old, "c_Code") : TrimText(Field(body, "c_Code"));
    const std::string name = TrimText(Field(body, "c_Name"));
    const std::string units = TrimText(Field(body, "c_Units"));
    if (std::string e = wire::CommodityNameError(name); !e.empty())
        return e;
    if (std::string e = wire::CommodityCodeError(code); !e.empty())
        return e;
    if (CodeTaken(db, account, code, id))
        return "商品编号[" + code + "]已经存在，请换一个编号！";
    if (units.empty())
        return "计量单位不能为空！";
    const bool isUnt = Whole(Field(body, "c_isUnt")) == 1;
    const bool isShel = Whole(Field(body, "c_isShel")) == 1;
    const bool isImei = Whole(Field(body, "c_isIMEI")) == 1;
    const bool isPrp = Whole(Field(body, "c_isPrp")) == 1;
    if (std::string e = wire::FineManagementError(isImei, isUnt, isShel); !e.empty())
        return e;

    Json main = Json::object();
    if (id)
        main["c_ID"] = id;
    main["c_Code"] = code;
    main["c_MCode"] = code;
    // 0 is the main row's number; variants are numbered from 1.
    main["c_PCode"] = "0";
    main["c_Name"] = name;
    for (const char* k : {"c_Py", "c_QRcode", "c_spec", "c_Type", "c_dDepot", "c_Brand", "c_Tag",
                          "c_Note", "c_enUnt", "c_outUnt", "c_prNm", "c_prpList"})
        main[k] = TrimText(Field(body, k));
    main["c_Units"] = units;
    // Derived here from the units, so a c_UnitsBase in the body has no effect.
    main["c_UnitsBase"] = BaseUnitOf(units);
    main["c_UnitsB"] = isUnt ? TrimText(Field(body, "c_UnitsB")) : "";
    if (!isUnt) {
        main["c_enUnt"] = "";
        main["c_outUnt"] = "";
    }
    main["c_isUnt"] = isUnt ? 1 : 0;
    main["c_isShel"] = isShel ? 1 : 0;
    main["c_isIMEI"] = isImei ? 1 : 0;
    main["c_isPrp"] = isPrp ? 1 : 0;
    main["c_Shel"] = isShel ? Whole(Field(body, "c_Shel")) : 0;
    main["c_reShel"] = isShel ? Whole(Field(body, "c_reShel")) : 0;
    if (std::string e = CopyPrices(body, main, 6, ""); !e.empty())
        return e;
    main["c_PrVal"] = isPrp ? "其它" : "";
    if (!isPrp) {
        main["c_prNm"] = "";
        main["c_prpList"] = "";
    }
    // Set for new commodities only: an edit leaves these two out, so that saving neither enables a
    // disabled commodity nor resets its usage count.
    if (!id) {
        main["c_isDisable"] = 0;
        main["c_Fre"] = "0";
    }
    std::string key;
    if (!Put(db, account, main, &key))
        return kStoreFail;
    const std::int64_t mainId = Whole(key);
    // The id is known only after the insert, so a second write makes the new row its own parent.
    // CodeTaken looks for c_ID = c_PID and would miss the row without it.
    if (!id && !Put(db, account, Json{{"c_ID", mainId}, {"c_PID", mainId}}))
        return kStoreFail;
    if (savedId)
        *savedId = mainId;

    // The stored variants by id, and the codes already given out in this commodity.
    std::map<std::int64_t, Json> stored;
    std::set<std::int64_t> codes;
    // Highest variant number seen so far; new variants are numbered above it.
    std::int64_t maxCode = 0;
    if (id)
        for (const Json& v : VariantRows(db, account, id)) {
            stored[Whole(Field(v, "c_ID"))] = v;
            const std::int64_t c = Whole(Field(v, "c_PCode"));
            codes.insert(c);
            maxCode = std::max(maxCode, c);
        }
    // Copies from the finished head, after checks and clearing. A key added to kSharedKeys must be
    // set in `main` first, because reading a missing key there creates a null that would go into
    // each variant. c_isDisable is left out, as variants have their own state.
    auto shared = [&](Json& row) {
        for (const char* k : kSharedKeys)
            row[k] = main[k];
    };
    // Spans both loops below, so a new variant cannot repeat the value of a stored one the client
    // left out or marked "DEL".
    std::set<std::string> values;
    std::set<std::int64_t> mentioned;
    bool live = false;
    // contains comes first because a const Json must not be indexed with a missing key. The
    // conditional yields a temporary copy, which the reference keeps alive to the end of the
    // function.
    const Json& list = body.contains("p_prpValues") && body["p_prpValues"].is_array()
                           ? body["p_prpValues"]
                           : Json::array();
    if (isPrp)
        for (const Json& v : list) {
            if (!v.is_object())
                continue;
            const std::int64_t vid = Whole(Field(v, "c_ID"));
            const bool del = TrimText(Field(v, "c_IsDell")) == "DEL";
            std::string val = TrimText(Field(v, "c_PrVal"));
            if (vid) {
                // `stored` holds only this commodity's variants, so an id from another commodity
                // is refused, and so is any id sent with a new one.
                auto it = stored.find(vid);
                if (it == stored.end())
                    return "本商品的属性数据已经改变，请重新打开本商品！";
                mentioned.insert(vid);
                if (val.empty())
                    val = TrimText(Field(it->second, "c_PrVal"));
            } else if (del || val.empty()) {
                // A new line that is blank or already marked "DEL" was never stored, so there is
                // nothing to write.
                continue;
            }
            if (val.empty())
                return "请录入商品属性信息";
            // A new combination's values follow the property rules ("10:1" is no value).
            if (!vid)
                for (const std::string& piece : SplitText(val, '/'))
                    if (std::string e = wire::PropertyTextError(piece); !e.empty())
                        return "属性[" + val + "]：" + e;
            if (!values.insert(val).second)
                return "属性[" + val + "]重复了！";
            Json row = Json::object();
            std::int64_t pcode = 0;
            if (vid) {
                row["c_ID"] = vid;
                // A stored variant keeps its number whatever the client sends, and with it its
                // code.
                pcode = Whole(Field(stored[vid], "c_PCode"));
                // A stored variant marked "DEL" is disabled, never deleted: it is read back marked
                // so, and saving it unmarked brings it back.
                row["c_isDisable"] = del ? 1 : 0;
                live = live || !del;
            } else {
                pcode = Whole(Field(v, "c_PCode"));
                // A client's number is kept if it is positive and free. With 1 and 3 in use, 2 is
                // accepted, while 3 or an empty field becomes 4.
                if (pcode <= 0 || codes.count(pcode))
                    pcode = maxCode + 1;
                codes.insert(pcode);
                row["c_PID"] = mainId;
                row["c_isDisable"] = 0;
                row["c_Fre"] = "0";
                live = true;
            }
            maxCode = std::max(maxCode, pcode);
            shared(row);
            row["c_PCode"] = std::to_string(pcode);
            // Variant 2 of "A100" gets the code "A100-2".
            row["c_Code"] = code + "-" + std::to_string(pcode);
            row["c_PrVal"] = val;
            row["c_QRcode"] = TrimText(Field(v, "c_QRcode"));
            const std::string bl = TrimText(Field(v, "c_PrBl"));
            row["c_PrBl"] = bl.empty() ? "100" : bl;
            // Count 3 takes the variant's own c_Price, c_wPrice and c_vipPrice; the other three
            // prices came from the head.
            if (std::string e = CopyPrices(v, row, 3, "属性[" + val + "]的"); !e.empty())
                return e;
            if (!Put(db, account, row))
                return kStoreFail;
        }
    // Handles stored variants the first loop did not touch. When properties are switched off that
    // loop does not run, so this one sees them all.
    for (auto& [vid, v] : stored) {
        if (mentioned.count(vid))
            continue;
        if (!isPrp) {
            // A variant named in the ledger must survive, so properties can be switched off only
            // while no variant has documents.
            if (OnDocuments(db, account, vid))
                return "本商品的属性商品已有往来记录，不能取消属性！";
            if (!DeleteCacheRow(db.handle(), account, kTable, std::to_string(vid)))
                return kStoreFail;
            continue;
        }
        // Not shown on the client's screen: kept as it is, with the new head data.
        if (!values.insert(TrimText(Field(v, "c_PrVal"))).second)
            return "属性[" + Field(v, "c_PrVal") + "]重复了！";
        // Carries the id and the head data only, so the variant's own prices, code and state stay.
        Json row{{"c_ID", vid}};
        shared(row);
        if (!Put(db, account, row))
            return kStoreFail;
        if (Whole(Field(v, "c_isDisable")) == 0)
            live = true;
    }
    // At least one variant must stay enabled, which is known only after both loops.
    if (isPrp && !live)
        return "请录入商品属性信息";
    return {};
}

// Applies the state to the variants and then the main row. A variant's id is refused as not
// existing.
std::string SetCommodityState(Db& db, std::int64_t account, std::int64_t id, CommodityState s,
                              std::string* oldRecord) {
    const Json rec = ReadCommodity(db, account, id);
    if (!rec.is_object())
        return "商品不存在，可能已被删除！";
    if (oldRecord)
        *oldRecord = rec.dump();
    std::vector<std::int64_t> ids;
    for (const Json& v : rec["prpValues"])
        ids.push_back(Whole(Field(v, "c_ID")));
    ids.push_back(id);
    if (s == CommodityState::Delete) {
        // Checks each row before the first deletion, so a commodity with documents on one variant
        // keeps all its rows.
        for (std::int64_t r : ids)
            if (OnDocuments(db, account, r))
                return "商品[" + Field(rec, "c_Name") + "]已有单据记录，不能删除，您可以禁用它！";
        for (std::int64_t r : ids)
            if (!DeleteCacheRow(db.handle(), account, kTable, std::to_string(r)))
                return "商品删除失败，请稍后再试！";
        return {};
    }
    // Variants follow the main row, so enabling a commodity also brings back variants that were
    // disabled singly.
    for (std::int64_t r : ids)
        if (!Put(db, account, Json{{"c_ID", r}, {"c_isDisable", s == CommodityState::Disable}}))
            return "商品状态修改失败，请稍后再试！";
    return {};
}

// A variant's c_Fre is its own ledger line count; the main row's is the sum of the variants and
// its own lines. Variants with 3 and 4 lines and a main row with 1 give 8. Returns -1 when there
// is no such commodity.
std::int64_t RecountCommodityUsage(Db& db, std::int64_t account, std::int64_t id) {
    const Json rec = ReadCommodity(db, account, id);
    if (!rec.is_object())
        return -1;
    std::int64_t total = 0;
    for (const Json& v : rec["prpValues"]) {
        const std::int64_t vid = Whole(Field(v, "c_ID"));
        const std::int64_t n = ledger::CommodityLineCount(db, account, vid);
        total += n;
        Put(db, account, Json{{"c_ID", vid}, {"c_Fre", std::to_string(n)}});
    }
    total += ledger::CommodityLineCount(db, account, id);
    Put(db, account, Json{{"c_ID", id}, {"c_Fre", std::to_string(total)}});
    return total;
}

// Accepts more than 0 and up to 1000 percent. Blank is refused explicitly, and the test runs on
// the rounded value, so "0.00001" becomes 0 and is refused.
bool ValidPricePercent(const std::string& text) {
    const std::string t = TrimText(text);
    if (t.empty())
        return false;
    long long v = 0;
    return ParseDecimal(t, &v) && v > 0 && v <= 1000LL * 10000;
}

// Sets prices to a percentage of their present value, so 110 raises by a tenth and 100 changes
// nothing. The percents must have passed ValidPricePercent beforehand, as parse results are not
// looked at here.
std::string ApplyPriceChange(Db& db, std::int64_t account, const PriceChange& change,
                             std::string* oldRecord) {
    const Json rec = ReadCommodity(db, account, change.id);
    if (!rec.is_object())
        return "商品不存在，可能已被删除！";
    if (oldRecord)
        *oldRecord = rec.dump();
    std::vector<Json> rows(rec["prpValues"].begin(), rec["prpValues"].end());
    rows.push_back(rec);
    for (const Json& r : rows) {
        // Only the id and the repriced columns are written, so the prpValues attached to the main
        // record never reach the store.
        Json upd{{"c_ID", r["c_ID"]}};
        for (const auto& [col, pct] : change.percents) {
            // Both values are scaled by 10^4: 9.99 at 95 percent is 99900 times 950000 divided by
            // 1000000, which is 94905, rounded to cents as 9.49. The product can reach 10^21, past
            // 64 bits, so a plain multiplication would not do. An empty price counts as 0 and
            // stays 0.
            long long price = 0, p = 0;
            ParseDecimal(Field(r, col.c_str()), &price);
            ParseDecimal(pct, &p);
            // Repeated raises would otherwise climb past what a price may be, and then wrap.
            const ledger::Scaled changed =
                price > kMaxPrice
                    ? kMaxPrice + 1
                    : ledger::RoundCents(ledger::MulDiv(price, p, 100 * ledger::kScale));
            if (changed > kMaxPrice)
                return "商品“" + Field(r, "c_Name") + "”调整后的价格超出范围！";
            upd[col] = DecimalText(changed);
        }
        if (!Put(db, account, upd))
            return "价格调整失败，请稍后再试！";
    }
    return {};
}

} // namespace store
