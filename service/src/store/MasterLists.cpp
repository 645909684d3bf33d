/*
 * Maintains an account's lists of categories, unit sets, properties and named values, and guards
 * them against changes that would leave commodities pointing at nothing. Commodities refer to
 * these entries by text, not by id, so a category rename rewrites the references and deletes are
 * refused while a use is found. Reads go straight to the tables; writes of list rows go through
 * UpsertCacheRow and DeleteCacheRow. Functions that change a list return "" on success or a
 * message for the user, and throw StoreError when a checked write or delete fails. No transaction
 * is opened here, so a caller that needs several writes to stand together must hold one.
 */
#include "store/MasterLists.h"

#include "store/CacheStore.h"
#include "wire/TextRules.h"

#include <algorithm>

namespace store {

namespace {

// These numbers tell the CacheStore calls which list a row belongs to; the column names in the row
// have to fit the number passed with it.
constexpr int kBasicIn = 1001;
constexpr int kCategories = 1003;
constexpr int kProperties = 1004;
constexpr int kUnits = 1038;

// Compares whole items, byte for byte, so callers trim both sides beforehand.
bool Contains(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

// Characters that separate items in the texts clients store names in.
bool HasListSeparator(const std::string& name, const char* separators) {
    return wire::HasAnyChar(name, separators);
}

// The old state of a category as text, for callers that asked for oldJson. Numbers are written as
// strings, as in CategoryTable.
std::string CategoryJson(const CategoryRow& c) {
    return wire::DumpCompact(wire::Json{{"ID", std::to_string(c.id)},
                                      {"cmmdtTypeNm", c.name},
                                      {"parentTypeNm", c.path},
                                      {"typeLvl", std::to_string(c.level)}});
}

// The path under which children store their parent: "A" for a top category, "A,B" for B below A.
// The comma is the separator, which is why CheckCategoryName keeps it out of names.
std::string FullPath(const CategoryRow& c) {
    return c.path.empty() ? c.name : c.path + "," + c.name;
}

// Walks the tree depth first: each match is written and then its own children, found by its full
// path, before the next sibling. Siblings keep the order of cats. A category whose path is
// nobody's full path is never reached and so is left out.
void EmitCategories(const std::vector<CategoryRow>& cats, const std::string& path, bool top,
                    wire::Json& out) {
    for (const CategoryRow& c : cats) {
        if (c.path != path)
            continue;
        // A category of level 1 gets two blanks before the branch sign, one of level 2 gets three;
        // top categories show the bare name.
        const std::string text =
            top ? c.name : std::string(std::size_t(c.level + 1), ' ') + "├" + c.name;
        out.push_back({{"ID", std::to_string(c.id)},
                       {"cmmdtTypeNm", c.name},
                       {"cmmdtTypeText", text},
                       {"parentTypeNm", c.path},
                       {"typeLvl", std::to_string(c.level)}});
        EmitCategories(cats, FullPath(c), false, out);
    }
}

// Commodities of the account that use a value in one column, counted.
std::int64_t CountCommodities(Db& db, std::int64_t account, const char* column,
                              const std::string& value) {
    // The column name comes from the callers' fixed texts only.
    Stmt q(db, std::string("SELECT COUNT(*) FROM cmmdt WHERE UserCode = ? AND ") + column + " = ?");
    // The whole column has to equal the value, so a unit set is counted by its full text and not
    // by a unit within it.
    q.bind(1, account).bind(2, value);
    return q.step() ? q.integer(0) : 0;
}

// Renames the commodities' references in one column and re-stamps them for synchronisation.
void RenameCommodityRefs(Db& db, std::int64_t account, const char* column,
                         const std::string& oldName, const std::string& newName) {
    // The column stands in the SQL twice, as the target and as the filter, and is joined in as
    // text, so it must come from fixed texts here as well.
    Stmt up(db, std::string("UPDATE cmmdt SET ") + column + " = ?, UpdateDate = ? WHERE " +
                    "UserCode = ? AND " + column + " = ?");
    // The placeholders run new name, stamp, account, old name; swapping the two names would rename
    // in the wrong direction.
    up.bind(1, newName).bind(2, NowStamp()).bind(3, account).bind(4, oldName).run();
}

// A property with its values taken apart. id 0 means not stored yet, which PutProperty relies on.
struct PropertyRow {
    std::int64_t id = 0;
    std::string name;
    std::vector<std::string> values;
};

// Takes the comma list of each row apart and drops empty items, so a property whose last value was
// deleted has an empty vector and not one blank value.
std::vector<PropertyRow> Properties(Db& db, std::int64_t account) {
    std::vector<PropertyRow> rows;
    Stmt q(db, "SELECT cp_ID, cp_nm, cp_vle FROM cmmdprnm WHERE UserCode = ? ORDER BY cp_ID");
    q.bind(1, account);
    while (q.step()) {
        PropertyRow r;
        r.id = q.integer(0);
        r.name = q.text(1);
        for (const std::string& v : SplitText(q.text(2), ','))
            if (!v.empty())
                r.values.push_back(v);
        rows.push_back(std::move(r));
    }
    return rows;
}

// The pointer leads into rows, so the caller's vector has to outlive it and stay unchanged.
const PropertyRow* FindProperty(const std::vector<PropertyRow>& rows, const std::string& name) {
    for (const PropertyRow& r : rows)
        if (r.name == name)
            return &r;
    return nullptr;
}

// Whether a commodity variant's combination holds the value.
bool VariantUsesValue(Db& db, std::int64_t account, const std::string& value) {
    // c_ID <> c_PID leaves out the main rows. The combination is taken apart at "/" so that parts
    // match whole: "red/XL" holds "XL" but not "L". Which property the value belongs to is not
    // looked at, so the same word used under another property counts as a use too.
    Stmt q(db, "SELECT c_PrVal FROM cmmdt WHERE UserCode = ? AND c_isPrp = 1 AND c_ID <> c_PID");
    q.bind(1, account);
    while (q.step())
        if (Contains(SplitText(q.text(0), '/'), value))
            return true;
    return false;
}

// The names are joined by "/" like the values, but here main rows are searched along with the
// variants.
bool CommodityUsesPropertyName(Db& db, std::int64_t account, const std::string& name) {
    Stmt q(db, "SELECT c_prNm FROM cmmdt WHERE UserCode = ? AND c_isPrp = 1");
    q.bind(1, account);
    while (q.step())
        if (Contains(SplitText(q.text(0), '/'), name))
            return true;
    return false;
}

// Writes the whole property back, its values joined into one text. The id goes into the row just
// when there is one: with it the existing row is meant, without it a new one.
void PutProperty(Db& db, std::int64_t account, const PropertyRow& r, std::int64_t* rowId) {
    wire::Json row{{"cp_nm", r.name}, {"cp_vle", JoinText(r.values, ',')}};
    if (r.id)
        row["cp_ID"] = r.id;
    // The key that comes back is the row's id as text; an empty one means that nothing was stored.
    const std::string key = UpsertCacheRow(db.handle(), account, kProperties, row);
    if (key.empty())
        throw StoreError("property row not stored");
    if (rowId)
        *rowId = std::stoll(key);
}

// The value lists a new account starts with.
const std::pair<const char*, const char*> kDefaultLists[] = {
    // Accounts are value and name, as the account boxes load them.
    {"结算账户", "1 现金,2 银行存款,3 微信,4 支付宝"},
    {"对方结算方式", "现金,转账,微信,支付宝,支票"},
    {"人脉类别", "客户,供应商,同行"},
    {"商品品牌", ""},
    {"商品标签", "热销,新品,促销"},
};

} // namespace

// Gives trimmed items and keeps empty ones in between and at the end: "a,,b" gives three items and
// "a," gives two. An empty text gives no items at all, not one empty item, which callers use to
// recognise an empty list.
std::vector<std::string> SplitText(const std::string& text, char sep) {
    std::vector<std::string> out;
    if (text.empty())
        return out;
    std::size_t start = 0;
    for (;;) {
        const std::size_t p = text.find(sep, start);
        // The last item has no separator after it, so substr takes everything up to the end.
        out.push_back(TrimText(text.substr(start, p == std::string::npos ? p : p - start)));
        if (p == std::string::npos)
            break;
        start = p + 1;
    }
    return out;
}

std::string TrimText(const std::string& s) {
    // Names are compared trimmed, the full-width blank included.
    return wire::TrimBlanks(s);
}

// The separator is added once something has been written, so an empty item at the front leaves no
// trace: {"", "a"} gives "a".
std::string JoinText(const std::vector<std::string>& items, char sep) {
    std::string out;
    for (const std::string& i : items) {
        if (!out.empty())
            out += sep;
        out += i;
    }
    return out;
}

// Limits such as 30 or 50 are meant in characters; size() would count the bytes, three for a usual
// Chinese character.
std::size_t Utf8Length(const std::string& text) {
    return wire::CharCount(text);
}

// ---- Categories ----

std::vector<CategoryRow> ListCategories(Db& db, std::int64_t account) {
    // The order by id is what gives the category tree a steady order among siblings.
    std::vector<CategoryRow> rows;
    Stmt q(db, "SELECT ct_ID, cmmdtTypeNm, parentTypeNm, typeLvl FROM cmmdttype WHERE UserCode = "
               "? ORDER BY ct_ID");
    q.bind(1, account);
    while (q.step())
        rows.push_back({q.integer(0), q.text(1), q.text(2), static_cast<int>(q.integer(3))});
    return rows;
}

wire::Json CategoryTable(Db& db, std::int64_t account) {
    wire::Json out = wire::Json::array();
    // The root is no stored row: its level sits one above the top categories' 0.
    out.push_back({{"ID", "0"},
                   {"cmmdtTypeNm", kRootCategory},
                   {"cmmdtTypeText", kRootCategory},
                   {"parentTypeNm", ""},
                   {"typeLvl", "-1"}});
    EmitCategories(ListCategories(db, account), "", true, out);
    return out;
}

namespace {

// Names must be unique in the whole account, not just below one parent, because a commodity stores
// the bare name in c_Type and could not tell two apart. exceptId lets a renamed category meet
// itself in the list; AddCategory passes 0 because it has no row yet.
std::string CheckCategoryName(const std::vector<CategoryRow>& cats, const std::string& name,
                              std::int64_t exceptId) {
    if (name.empty())
        return "请输入类别名称！";
    if (Utf8Length(name) > 30)
        return "类别名称不能超过30个字！";
    if (HasListSeparator(name, ",'\""))
        return "类别名称不能含有逗号或引号！";
    if (name == kRootCategory)
        return "“全部类别”是主类别的名称，不能使用！";
    for (const CategoryRow& c : cats)
        if (c.name == name && c.id != exceptId)
            return "类别“" + name + "”已存在，类别名称不能重复！";
    return {};
}

} // namespace

// The parent is named by its full path, "A,B" for a category below B, and an empty path makes a
// top category of level 0. The level is derived from the parent found, never taken from the
// caller.
std::string AddCategory(Db& db, std::int64_t account, const std::string& rawName,
                        const std::string& rawPath, std::int64_t* newId) {
    const std::string name = TrimText(rawName);
    const std::string path = TrimText(rawPath);
    const auto cats = ListCategories(db, account);
    if (std::string e = CheckCategoryName(cats, name, 0); !e.empty())
        return e;
    int level = 0;
    if (!path.empty()) {
        // Compares the full path and not just the name, so a path that went stale through a rename
        // or delete is refused.
        const auto parent = std::find_if(cats.begin(), cats.end(),
                                         [&](const CategoryRow& c) { return FullPath(c) == path; });
        if (parent == cats.end())
            return "上级类别不存在，请刷新后重试！";
        level = parent->level + 1;
    }
    const std::string key = UpsertCacheRow(
        db.handle(), account, kCategories,
        wire::Json{{"cmmdtTypeNm", name}, {"parentTypeNm", path}, {"typeLvl", level}});
    if (key.empty())
        throw StoreError("category not stored");
    if (newId)
        *newId = std::stoll(key);
    return {};
}

// Changes the name in three places: the category's own row, the paths of its descendants and the
// commodities' c_Type. Leaving one out would cut children or commodities off from the category.
std::string RenameCategory(Db& db, std::int64_t account, std::int64_t id,
                           const std::string& rawName, std::string* oldJson) {
    const std::string name = TrimText(rawName);
    const auto cats = ListCategories(db, account);
    const auto it =
        std::find_if(cats.begin(), cats.end(), [&](const CategoryRow& c) { return c.id == id; });
    if (it == cats.end())
        return "类别不存在，请刷新后重试！";
    // Filled before the name is checked, so it may be set even when the rename is refused or
    // changes nothing.
    if (oldJson)
        *oldJson = CategoryJson(*it);
    if (it->name == name)
        return {};
    if (std::string e = CheckCategoryName(cats, name, id); !e.empty())
        return e;
    // Kept because the descendants and commodities are still found by the old name after the row
    // itself has changed. cats was read before the write and goes on showing the old state.
    const std::string oldName = it->name;
    UpsertCacheRow(db.handle(), account, kCategories,
                   wire::Json{{"ct_ID", id}, {"cmmdtTypeNm", name}});
    // Descendants carry the name in their path at the renamed category's level.
    for (const CategoryRow& c : cats) {
        // The level is also the position in a descendant's path. Renaming B of level 1 to X turns
        // the path "A,B,C" into "A,X,C", since items[1] is "B"; a sibling with the path "A" has
        // one item and is skipped. Names being unique, a match at that position means the same
        // branch.
        std::vector<std::string> items = SplitText(c.path, ',');
        const std::size_t at = static_cast<std::size_t>(it->level);
        if (c.id == id || items.size() <= at || items[at] != oldName)
            continue;
        items[at] = name;
        UpsertCacheRow(db.handle(), account, kCategories,
                       wire::Json{{"ct_ID", c.id}, {"parentTypeNm", JoinText(items, ',')}});
    }
    RenameCommodityRefs(db, account, "c_Type", oldName, name);
    return {};
}

std::string DeleteCategory(Db& db, std::int64_t account, std::int64_t id, std::string* oldJson) {
    // The root is shown with ID 0 in CategoryTable but has no row to delete.
    if (id <= 0)
        return "主类别不能删除滴！";
    const auto cats = ListCategories(db, account);
    const auto it =
        std::find_if(cats.begin(), cats.end(), [&](const CategoryRow& c) { return c.id == id; });
    if (it == cats.end())
        return "类别不存在，请刷新后重试！";
    const std::string full = FullPath(*it);
    // Looking for direct children is enough, since a deeper descendant hangs on one of them.
    for (const CategoryRow& c : cats)
        if (c.path == full)
            return "类别“" + it->name + "”下还有子类别，请先删除子类别！";
    if (const auto n = CountCommodities(db, account, "c_Type", it->name); n > 0)
        return "类别“" + it->name + "”已被" + std::to_string(n) + "个商品使用，不能删除！";
    if (oldJson)
        *oldJson = CategoryJson(*it);
    if (!DeleteCacheRow(db.handle(), account, kCategories, std::to_string(id)))
        throw StoreError("category not deleted");
    return {};
}

// ---- Unit sets ----

std::string NormaliseUnitsText(const std::string& rawText, std::string* normalised, bool* multi) {
    // Takes "base" or "base(factor:name;factor:name)" and writes it anew with blanks trimmed and
    // factors in one spelling, so that equal unit sets become equal texts. That matters because
    // sets are found and used by commodities as text. The outputs are written on success alone.
    const std::string text = TrimText(rawText);
    auto checkName = [](const std::string& name) { return wire::UnitNameError(name); };
    const std::size_t open = text.find('(');
    // Without a bracket open is npos, and substr then takes the whole text as the base unit.
    const std::string base = TrimText(text.substr(0, open));
    if (std::string e = checkName(base); !e.empty())
        return e;
    std::vector<std::string> names{base};
    std::string out = base;
    if (open != std::string::npos) {
        if (text.back() != ')')
            return "计量单位格式不正确！";
        // The text ends in ")", so at least two characters lie from open onwards and the length
        // can't go below zero. For "a(2:b)" open is 1 and the size 6, which gives three
        // characters: "2:b".
        const std::string inner = text.substr(open + 1, text.size() - open - 2);
        const std::vector<std::string> entries = SplitText(inner, ';');
        // Empty brackets give no entries and are refused here. A trailing ";" passes this test but
        // leaves an empty entry, which then fails for want of a colon.
        if (entries.empty() || entries.size() > 4)
            return "辅助单位最多四个！";
        std::vector<std::string> parts;
        for (const std::string& entry : entries) {
            const std::size_t colon = entry.find(':');
            if (colon == std::string::npos)
                return "计量单位格式不正确！";
            const std::string factor = TrimText(entry.substr(0, colon));
            const std::string name = TrimText(entry.substr(colon + 1));
            if (std::string e = checkName(name); !e.empty())
                return e;
            long long scaled = 0;
            // scaled counts in ten-thousandths, so 10000 stands for 1 and the factor has to be
            // above it. Signs are turned away before parsing.
            if (factor.empty() || factor[0] == '+' || factor[0] == '-' ||
                !ParseDecimal(factor, &scaled) || scaled <= 10000)
                return "辅助单位“" + name + "”的换算关系必须是大于1的数字！";
            // names starts with the base unit, so an auxiliary unit can't repeat that one either.
            if (Contains(names, name))
                return "计量单位“" + name + "”重复了！";
            names.push_back(name);
            parts.push_back(DecimalText(scaled) + ":" + name);
        }
        out += "(" + JoinText(parts, ';') + ")";
    }
    if (normalised)
        *normalised = out;
    if (multi)
        *multi = names.size() > 1;
    return {};
}

wire::Json UnitSetRows(Db& db, std::int64_t account) {
    wire::Json rows = wire::Json::array();
    Stmt q(db, "SELECT cu_ID, cu_Unt, cu_isUnt FROM cmmdtunit WHERE UserCode = ? ORDER BY cu_ID");
    q.bind(1, account);
    while (q.step())
        rows.push_back({{"cu_ID", std::to_string(q.integer(0))},
                        {"cu_Unt", q.text(1)},
                        {"cu_isUnt", std::to_string(q.integer(2))}});
    return rows;
}

namespace {

// Finds a set by its exact stored text; 0 means there is none.
std::int64_t UnitSetId(Db& db, std::int64_t account, const std::string& text) {
    Stmt q(db, "SELECT cu_ID FROM cmmdtunit WHERE UserCode = ? AND cu_Unt = ?");
    q.bind(1, account).bind(2, text);
    return q.step() ? q.integer(0) : 0;
}

} // namespace

std::string AddUnitSet(Db& db, std::int64_t account, const std::string& unitsText,
                       std::int64_t* newId) {
    // The normalised text is both compared and stored, so another way of writing the same set is
    // recognised as a duplicate.
    std::string text;
    bool multi = false;
    if (std::string e = NormaliseUnitsText(unitsText, &text, &multi); !e.empty())
        return e;
    if (UnitSetId(db, account, text) != 0)
        return "计量单位“" + text + "”已存在！";
    const std::string key = UpsertCacheRow(
        db.handle(), account, kUnits, wire::Json{{"cu_Unt", text}, {"cu_isUnt", multi ? 1 : 0}});
    if (key.empty())
        throw StoreError("unit set not stored");
    if (newId)
        *newId = std::stoll(key);
    return {};
}

// Checks the whole selection first and deletes afterwards, so a missing or used set among several
// is refused before any of them is gone. The texts are just trimmed, not normalised, and must
// therefore come as UnitSetRows gave them.
std::string DeleteUnitSets(Db& db, std::int64_t account, const std::vector<std::string>& sets,
                           std::vector<std::int64_t>* deletedIds) {
    std::vector<std::int64_t> ids;
    for (const std::string& raw : sets) {
        const std::string text = TrimText(raw);
        if (text.empty())
            continue;
        const std::int64_t id = UnitSetId(db, account, text);
        if (id == 0)
            return "计量单位“" + text + "”不存在，请刷新后重试！";
        if (const auto n = CountCommodities(db, account, "c_Units", text); n > 0)
            return "计量单位“" + text + "”已被" + std::to_string(n) + "个商品使用，不能删除！";
        ids.push_back(id);
    }
    if (ids.empty())
        return "请先选择要删除的计量单位！";
    for (std::int64_t id : ids)
        if (!DeleteCacheRow(db.handle(), account, kUnits, std::to_string(id)))
            throw StoreError("unit set not deleted");
    if (deletedIds)
        *deletedIds = ids;
    return {};
}

// ---- Properties ----

wire::Json PropertyList(Db& db, std::int64_t account) {
    wire::Json data = wire::Json::array();
    for (const PropertyRow& r : Properties(db, account))
        data.push_back({{"nm", r.name}, {"val", JoinText(r.values, ',')}});
    return wire::Json{{"data", data}};
}

// Adds to the property when the category exists and creates it otherwise. A value may occur once
// per category; the same value under another category is no duplicate here.
std::string AddPropertyValue(Db& db, std::int64_t account, const std::string& rawCategory,
                             const std::string& rawValue, std::int64_t* rowId) {
    const std::string category = TrimText(rawCategory);
    const std::string value = TrimText(rawValue);
    if (category.empty() || value.empty())
        return "请输入属性类别和属性名称！";
    for (const std::string* t : {&category, &value})
        if (std::string e = wire::PropertyTextError(*t); !e.empty())
            return e;
    const auto rows = Properties(db, account);
    PropertyRow row;
    // The copy brings the id along, so PutProperty updates that row; a new category keeps id 0 and
    // is inserted.
    if (const PropertyRow* found = FindProperty(rows, category))
        row = *found;
    else
        row.name = category;
    if (Contains(row.values, value))
        return "属性“" + value + "”在“" + category + "”中已存在！";
    row.values.push_back(value);
    PutProperty(db, account, row, rowId);
    return {};
}

std::string DeletePropertyValue(Db& db, std::int64_t account, const std::string& category,
                                const std::string& value, std::int64_t* rowId) {
    const auto rows = Properties(db, account);
    const PropertyRow* found = FindProperty(rows, TrimText(category));
    if (!found || !Contains(found->values, TrimText(value)))
        return "属性不存在，请刷新后重试！";
    // Checked before the list is touched: variants store the value as text and would otherwise
    // name one that no list offers.
    if (VariantUsesValue(db, account, TrimText(value)))
        return "属性“" + TrimText(value) + "”已被商品使用，不能删除！";
    // Works on a copy, since rows is const. Deleting the last value leaves the property in place
    // with an empty list; removing the property itself is up to DeletePropertyCategory.
    PropertyRow row = *found;
    row.values.erase(std::remove(row.values.begin(), row.values.end(), TrimText(value)),
                     row.values.end());
    PutProperty(db, account, row, rowId);
    return {};
}

// Refuses when a commodity uses the property's name or a variant uses one of its values. rowId and
// oldJson are filled from the row read earlier, after these checks have passed.
std::string DeletePropertyCategory(Db& db, std::int64_t account, const std::string& rawCategory,
                                   std::int64_t* rowId, std::string* oldJson) {
    const std::string category = TrimText(rawCategory);
    const auto rows = Properties(db, account);
    const PropertyRow* found = FindProperty(rows, category);
    if (!found)
        return "属性类别不存在，请刷新后重试！";
    if (CommodityUsesPropertyName(db, account, category))
        return "属性类别“" + category + "”已被商品使用，不能删除！";
    for (const std::string& v : found->values)
        if (VariantUsesValue(db, account, v))
            return "属性“" + v + "”已被商品使用，不能删除！";
    if (rowId)
        *rowId = found->id;
    if (oldJson)
        *oldJson =
            wire::DumpCompact(wire::Json{{"nm", found->name}, {"val", JoinText(found->values, ',')}});
    if (!DeleteCacheRow(db.handle(), account, kProperties, std::to_string(found->id)))
        throw StoreError("property not deleted");
    return {};
}

// ---- Named value lists ----

bool IsBasicInKey(const std::string& keyName) {
    // SetBasicIn stores no other keys than these, and the comparison is exact, so a new list has
    // to be entered here first.
    static const char* const keys[] = {
        "商品标签",     "商品品牌",         "人脉类别",         "联系方式",
        "结算账户",     "进货入库费用说明", "销售出库费用说明", "装配及组装单费用说明",
        "其它收入类别", "其他支出类别",     "发货方式",         "部门名称",
        "对方结算方式", "出库单类型"};
    return std::any_of(std::begin(keys), std::end(keys),
                       [&](const char* k) { return keyName == k; });
}

// A stored row wins even when its text is empty, so a list the user has emptied doesn't fall back
// to the defaults. The defaults are just returned, not written; a key without either gives an
// empty text.
std::string BasicInText(Db& db, std::int64_t account, const std::string& keyName) {
    Stmt q(db, "SELECT b_Value FROM basicin WHERE UserCode = ? AND b_Key = ?");
    q.bind(1, account).bind(2, keyName);
    if (q.step())
        return q.text(0);
    for (const auto& [k, v] : kDefaultLists)
        if (keyName == k)
            return v;
    return {};
}

// Stores the cleaned list as one text: empty and repeated items are dropped and the first
// occurrence keeps its place, so "a,b,,a" becomes "a,b". An empty value is accepted and empties
// the list. One item above 50 characters refuses the whole change.
std::string SetBasicIn(Db& db, std::int64_t account, const std::string& rawKey,
                       const std::string& value, std::string* stored) {
    const std::string keyName = TrimText(rawKey);
    if (!IsBasicInKey(keyName))
        return "未知的选项名称！";
    std::vector<std::string> items;
    for (const std::string& item : SplitText(value, ',')) {
        if (item.empty() || Contains(items, item))
            continue;
        if (Utf8Length(item) > 50)
            return "选项“" + item + "”太长了，不能超过50个字！";
        items.push_back(item);
    }
    const std::string list = JoinText(items, ',');
    if (UpsertCacheRow(db.handle(), account, kBasicIn,
                       wire::Json{{"b_Key", keyName}, {"b_Value", list}})
            .empty())
        throw StoreError("value list not stored");
    // Hands back the cleaned text, which can differ from what the caller sent.
    if (stored)
        *stored = list;
    return {};
}

} // namespace store
