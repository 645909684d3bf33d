#include "store/ImportStore.h"

#include "store/CommodityStore.h"
#include "store/Depots.h"
#include "store/MasterLists.h"

#include <algorithm>
#include <set>

namespace store {

namespace {

using wire::Json;

std::string Field(const Json& o, const char* key) {
    if (!o.is_object())
        return {};
    const auto it = o.find(key);
    return it == o.end() ? std::string() : wire::ValueText(*it);
}

const Json& ArrayOf(const Json& o, const char* key) {
    static const Json empty = Json::array();
    if (!o.is_object())
        return empty;
    const auto it = o.find(key);
    return it != o.end() && it->is_array() ? *it : empty;
}

void AddItem(std::vector<std::string>& items, const std::string& raw) {
    const std::string t = TrimText(raw);
    if (!t.empty() && std::find(items.begin(), items.end(), t) == items.end())
        items.push_back(t);
}

std::vector<std::string> CommaItems(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& t : SplitText(text, ','))
        AddItem(out, t);
    return out;
}

int PathDepth(const std::string& path) {
    return path.empty() ? 0 : int(SplitText(path, ',').size());
}

// Appends the items missing from a named value list.
std::string AppendToList(Db& db, std::int64_t account, const char* key,
                         const std::vector<std::string>& items) {
    std::vector<std::string> list = CommaItems(BasicInText(db, account, key));
    const std::size_t before = list.size();
    for (const std::string& i : items)
        AddItem(list, i);
    if (list.size() == before)
        return {};
    return SetBasicIn(db, account, key, JoinText(list, ','), nullptr);
}

// "颜色:红,蓝,尺码:S,M": a piece with a colon starts a property, the others are its values.
std::vector<std::pair<std::string, std::vector<std::string>>>
ParseProperties(const std::string& text) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const std::string& piece : SplitText(text, ',')) {
        const std::size_t colon = piece.find(':');
        std::string value = piece;
        if (colon != std::string::npos) {
            out.push_back({TrimText(piece.substr(0, colon)), {}});
            value = piece.substr(colon + 1);
        }
        if (!out.empty())
            AddItem(out.back().second, value);
    }
    return out;
}

std::string Named(const std::string& kind, const std::string& name, const std::string& error) {
    return kind + "“" + name + "”：" + error;
}

std::string ImportCategories(Db& db, std::int64_t account, const Json& payload,
                             const std::vector<std::string>& usedNames,
                             CommodityImportResult* result) {
    struct Wanted {
        std::string name, path;
    };
    std::vector<Wanted> wanted;
    auto want = [&](const std::string& rawName, const std::string& rawPath) {
        const std::string name = TrimText(rawName);
        if (name.empty() || name == kRootCategory)
            return;
        for (const Wanted& w : wanted)
            if (w.name == name)
                return;
        std::string path = TrimText(rawPath);
        if (path == kRootCategory)
            path.clear();
        wanted.push_back({name, path});
    };
    for (const Json& t : ArrayOf(payload, "Type"))
        want(Field(t, "cmmdtTypeNm"), Field(t, "parentTypeNm"));
    // A commodity's category that the list left out goes to the top.
    for (const std::string& n : usedNames)
        want(n, "");
    // Parents first: a new category may be placed under another new one.
    std::stable_sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) {
        return PathDepth(a.path) < PathDepth(b.path);
    });
    for (const Wanted& w : wanted) {
        const auto cats = ListCategories(db, account);
        if (std::any_of(cats.begin(), cats.end(),
                        [&](const CategoryRow& c) { return c.name == w.name; }))
            continue;
        std::int64_t id = 0;
        if (std::string e = AddCategory(db, account, w.name, w.path, &id); !e.empty())
            return Named("商品类别", w.name, e);
        result->created.push_back({ImportedRecord::Category, id, w.name});
    }
    return {};
}

std::string ImportProperties(Db& db, std::int64_t account, const std::string& text) {
    const Json list = PropertyList(db, account);
    for (const auto& [name, values] : ParseProperties(text)) {
        std::vector<std::string> have;
        for (const Json& p : ArrayOf(list, "data"))
            if (TrimText(Field(p, "nm")) == name)
                have = CommaItems(Field(p, "val"));
        for (const std::string& v : values) {
            if (std::find(have.begin(), have.end(), v) != have.end())
                continue;
            if (std::string e = AddPropertyValue(db, account, name, v, nullptr); !e.empty())
                return Named("商品属性", name, e);
            have.push_back(v);
        }
    }
    return {};
}

std::string ImportWarehouses(Db& db, std::int64_t account, const std::vector<std::string>& names,
                             CommodityImportResult* result) {
    std::set<std::string> existing;
    // Locked warehouses count too: a name is never given twice.
    for (const Json& d : DepotRows(db, account))
        existing.insert(TrimText(Field(d, "d_dname")));
    for (const std::string& name : names) {
        if (existing.count(name))
            continue;
        DepotInput in;
        in.name = name;
        std::int64_t id = 0;
        if (std::string e = SaveDepot(db, account, in, &id); !e.empty())
            return Named("仓库", name, e);
        existing.insert(name);
        result->created.push_back({ImportedRecord::Warehouse, id, name});
    }
    return {};
}

// Adds the sets that are new; *normalised maps each text as sent to its stored form.
std::string ImportUnitSets(Db& db, std::int64_t account, const std::vector<std::string>& texts,
                           std::vector<std::pair<std::string, std::string>>* normalised,
                           CommodityImportResult* result) {
    std::set<std::string> existing;
    for (const Json& u : UnitSetRows(db, account))
        existing.insert(Field(u, "cu_Unt"));
    for (const std::string& raw : texts) {
        std::string text;
        bool multi = false;
        if (std::string e = NormaliseUnitsText(raw, &text, &multi); !e.empty())
            return Named("计量单位", raw, e);
        normalised->push_back({raw, text});
        if (existing.count(text))
            continue;
        std::int64_t id = 0;
        if (std::string e = AddUnitSet(db, account, text, &id); !e.empty())
            return Named("计量单位", text, e);
        existing.insert(text);
        result->created.push_back({ImportedRecord::UnitSet, id, text});
    }
    return {};
}

} // namespace

bool CommodityNameTaken(Db& db, std::int64_t account, const std::string& name) {
    Stmt q(db, "SELECT 1 FROM cmmdt WHERE UserCode = ? AND c_Name = ? AND c_ID = c_PID");
    q.bind(1, account).bind(2, TrimText(name));
    return q.step();
}

std::string ImportCommodities(Db& db, std::int64_t account, const Json& payload,
                              CommodityImportResult* result) {
    CommodityImportResult local;
    CommodityImportResult* out = result ? result : &local;
    const Json& rows = ArrayOf(payload, "cmmdt");
    if (rows.empty())
        return "没有可导入的商品数据！";

    // What the rows name, beside the lists the workbook collected.
    std::vector<std::string> types, brands, tags, depots, units;
    for (const Json& r : rows) {
        if (!r.is_object())
            return "商品数据格式不正确！";
        AddItem(types, Field(r, "c_Type"));
        AddItem(brands, Field(r, "c_Brand"));
        for (const std::string& t : SplitText(Field(r, "c_Tag"), ','))
            AddItem(tags, t);
        AddItem(depots, Field(r, "c_dDepot"));
        AddItem(units, Field(r, "c_Units"));
    }
    for (const std::string& b : CommaItems(Field(payload, "Brands")))
        AddItem(brands, b);
    for (const std::string& t : CommaItems(Field(payload, "Tags")))
        AddItem(tags, t);
    std::vector<std::string> newDepots = CommaItems(Field(payload, "Depot"));
    for (const std::string& d : depots)
        AddItem(newDepots, d);
    std::vector<std::string> unitTexts;
    for (const Json& u : ArrayOf(payload, "Units"))
        AddItem(unitTexts, Field(u, "Units"));
    for (const std::string& u : units)
        AddItem(unitTexts, u);

    if (std::string e = ImportCategories(db, account, payload, types, out); !e.empty())
        return e;
    if (std::string e = AppendToList(db, account, "商品品牌", brands); !e.empty())
        return "商品品牌：" + e;
    if (std::string e = AppendToList(db, account, "商品标签", tags); !e.empty())
        return "商品标签：" + e;
    if (std::string e = ImportProperties(db, account, Field(payload, "CmmPR")); !e.empty())
        return e;
    if (std::string e = ImportWarehouses(db, account, newDepots, out); !e.empty())
        return e;
    std::vector<std::pair<std::string, std::string>> normalised;
    if (std::string e = ImportUnitSets(db, account, unitTexts, &normalised, out); !e.empty())
        return e;

    std::set<std::string> names;
    for (const Json& r : rows) {
        Json body = r;
        const std::string name = TrimText(Field(r, "c_Name"));
        if (!names.insert(name).second || CommodityNameTaken(db, account, name))
            return "“" + name + "”商品名称已存在，不能重复！";
        body["c_ID"] = "0";
        // An empty or taken number gets the next free one; the number is the commodity's own.
        std::string code = TrimText(Field(r, "c_Code"));
        if (code.empty() || CommodityCodeTaken(db, account, code)) {
            code = NextCommodityCode(db, account);
            if (code.empty())
                return "商品编号已用完，请手工录入编号！";
        }
        body["c_Code"] = code;
        const std::string unitsText = TrimText(Field(r, "c_Units"));
        for (const auto& [raw, text] : normalised)
            if (raw == unitsText)
                body["c_Units"] = text;
        // Tags are kept in the editor's form ",a,b,".
        std::vector<std::string> rowTags;
        for (const std::string& t : SplitText(Field(r, "c_Tag"), ','))
            AddItem(rowTags, t);
        body["c_Tag"] = rowTags.empty() ? "" : "," + JoinText(rowTags, ',') + ",";
        std::int64_t id = 0;
        if (std::string e = SaveCommodity(db, account, body, &id, nullptr); !e.empty())
            return Named("商品", name, e);
        out->created.push_back({ImportedRecord::Commodity, id, name});
        ++out->commodities;
    }
    return {};
}

} // namespace store
