/*
 * Brings a workbook of commodities into an account: first the lists its rows refer to (categories,
 * brands, tags, properties, warehouses, unit sets), then the commodities. The rows are read in two
 * passes through a loader, so that only one part of a large import is held in memory at a time.
 * Separately, parts can be staged in import_stage, starting with part 1, and read back by number,
 * while import_state keeps one status text per import. The importing and staging steps report
 * failure as a message, with an empty string for success, and stop at the first error.
 */
#include "store/ImportStore.h"

#include "store/CacheTables.h"
#include "store/CommodityStore.h"
#include "store/Depots.h"
#include "store/MasterLists.h"
#include "store/Schema.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <map>
#include <set>

namespace store {

namespace {

using wire::Json;

// Names and codes are looked up for every imported row: indexed, or an import takes time in the
// square of its rows. A code is unique per account.
const MigrationRegistrar kCommodityIndexes(
    {"cmmdt_lookup",
     1,
     {"CREATE UNIQUE INDEX ux_cmmdt_code ON cmmdt (UserCode, c_Code) WHERE c_ID = c_PID AND "
      "c_Code <> ''",
      "CREATE INDEX ix_cmmdt_code ON cmmdt (UserCode, c_Code)",
      "CREATE INDEX ix_cmmdt_name ON cmmdt (UserCode, c_Name)",
      "CREATE INDEX ix_cmmdt_pid ON cmmdt (UserCode, c_PID)"}});

// Parts of an import waiting for the last one, and what became of each import.
const MigrationRegistrar kImportStage(
    {"import_stage",
     1,
     {"CREATE TABLE import_stage (account_id BIGINT NOT NULL, import_id VARCHAR(64) NOT NULL, "
      "part INTEGER NOT NULL, parts INTEGER NOT NULL, body TEXT NOT NULL, created VARCHAR(19) NOT "
      "NULL, PRIMARY KEY (account_id, import_id, part))",
      "CREATE TABLE import_state (account_id BIGINT NOT NULL, import_id VARCHAR(64) NOT NULL, "
      "state TEXT NOT NULL, created VARCHAR(19) NOT NULL, PRIMARY KEY (account_id, import_id))"}});

// The highest part count StageImportPart accepts; the lowest is 2, since an import in one piece
// has nothing to wait for.
constexpr int kMaxParts = 1000;

// "YYYY-MM-DD HH:MM:SS" of `days` ago, UTC, in the form of NowStamp().
std::string DaysAgoStamp(int days) {
    // The stamp is compared with the created columns as text. That works because the fields have
    // fixed widths and run from year to second, so text order is time order.
    std::time_t t = std::time(nullptr) - std::time_t(days) * 86400;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[24];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}
// 512 * 2^20 = 536,870,912, the ceiling for all staged parts of one import together, not for each
// part.
constexpr long long kMaxStagedBytes = 512LL << 20;

// A missing key, or a value that is no object, reads as empty text, so the importers treat an
// absent cell and a blank one alike.
std::string Field(const Json& o, const char* key) {
    if (!o.is_object())
        return {};
    const auto it = o.find(key);
    return it == o.end() ? std::string() : wire::ValueText(*it);
}

// Returns a reference, either into `o` or to the static empty array. The caller must keep `o`
// alive while it walks the result; passing a temporary would leave the reference dangling.
const Json& ArrayOf(const Json& o, const char* key) {
    static const Json empty = Json::array();
    if (!o.is_object())
        return empty;
    const auto it = o.find(key);
    return it != o.end() && it->is_array() ? *it : empty;
}

// Keeps a list trimmed, free of blanks and duplicates, and in order of first appearance. The
// comparison is exact, so names differing in case are two items.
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

// Number of names in a comma-separated parent path: "" gives 0 (top level), "A,B" gives 2.
int PathDepth(const std::string& path) {
    return path.empty() ? 0 : int(SplitText(path, ',').size());
}

// Appends the items missing from a named value list.
std::string AppendToList(Db& db, std::int64_t account, const char* key,
                         const std::vector<std::string>& items) {
    std::vector<std::string> list = CommaItems(BasicInText(db, account, key));
    // The size is taken after the stored text was cleaned by CommaItems. As AddItem only ever
    // appends, an equal size afterwards means nothing was new, and the stored list is not
    // rewritten.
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
    // The example above splits into "颜色:红", "蓝", "尺码:S", "M" and yields 颜色 with {红, 蓝}, then 尺码
    // with {S, M}.
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    for (const std::string& piece : SplitText(text, ',')) {
        // Only the first colon separates name from value: "a:b:c" is property "a" with the value
        // "b:c".
        const std::size_t colon = piece.find(':');
        std::string value = piece;
        if (colon != std::string::npos) {
            out.push_back({TrimText(piece.substr(0, colon)), {}});
            value = piece.substr(colon + 1);
        }
        // Values standing before any property name have no owner and are dropped.
        if (!out.empty())
            AddItem(out.back().second, value);
    }
    return out;
}

// Puts the kind and name of the failing record before the error. The result is never empty, so
// callers must test the error first, or success would read as failure.
std::string Named(const std::string& kind, const std::string& name, const std::string& error) {
    return kind + "“" + name + "”：" + error;
}

// `path` holds the names of the parent categories separated by commas; empty places the category
// at the top.
struct WantedCategory {
    std::string name, path;
};

std::string ImportCategories(Db& db, std::int64_t account,
                             const std::vector<WantedCategory>& listed,
                             const std::vector<std::string>& usedNames,
                             CommodityImportResult* result) {
    using Wanted = WantedCategory;
    std::vector<Wanted> wanted;
    // The first mention of a name wins and later ones are ignored, path included. The listed
    // categories are therefore collected before the names used by rows, which carry no path and
    // would otherwise move a listed category to the top.
    auto want = [&](const std::string& rawName, const std::string& rawPath) {
        const std::string name = TrimText(rawName);
        if (name.empty() || name == kRootCategory)
            return;
        for (const Wanted& w : wanted)
            if (w.name == name)
                return;
        std::string path = TrimText(rawPath);
        // Naming the root as parent means the same as naming none, so both sort at depth 0.
        if (path == kRootCategory)
            path.clear();
        wanted.push_back({name, path});
    };
    for (const Wanted& t : listed)
        want(t.name, t.path);
    // A commodity's category that the list left out goes to the top.
    for (const std::string& n : usedNames)
        want(n, "");
    // Parents first: a new category may be placed under another new one.
    std::stable_sort(wanted.begin(), wanted.end(), [](const Wanted& a, const Wanted& b) {
        // Paths "A,B", "" and "A" are handled in the order "", "A", "A,B". The stable sort keeps
        // the workbook's order among categories of equal depth.
        return PathDepth(a.path) < PathDepth(b.path);
    });
    for (const Wanted& w : wanted) {
        const auto cats = ListCategories(db, account);
        // Matches by name alone, anywhere in the tree: an existing category stays under its
        // present parent even if the workbook gives another, and is not reported as created.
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

// Works value by value: a property that comes without values is not added, and values already
// stored are skipped. Unlike the other lists, additions here are not recorded in the import
// result.
std::string ImportProperties(Db& db, std::int64_t account, const std::vector<std::string>& texts) {
    const Json list = PropertyList(db, account);
    std::vector<std::pair<std::string, std::vector<std::string>>> props;
    for (const std::string& text : texts)
        for (auto& p : ParseProperties(text))
            props.push_back(std::move(p));
    for (const auto& [name, values] : props) {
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
        // The workbook gives only a name; all other settings of the new warehouse keep the
        // defaults of DepotInput.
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
    // Holds stored forms, so each text must be normalised before it is looked up. Two spellings
    // with the same normal form then create one set.
    std::set<std::string> existing;
    for (const Json& u : UnitSetRows(db, account))
        existing.insert(Field(u, "cu_Unt"));
    for (const std::string& raw : texts) {
        std::string text;
        bool multi = false;
        if (std::string e = NormaliseUnitsText(raw, &text, &multi); !e.empty())
            return Named("计量单位", raw, e);
        // Recorded before the existence check, because rows using a set that is already stored
        // need the translation as well.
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

// Only rows that are their own parent (c_ID = c_PID) count; a row pointing to another c_PID may
// repeat the name. The given name is trimmed first, the stored one is compared as it is.
bool CommodityNameTaken(Db& db, std::int64_t account, const std::string& name) {
    Stmt q(db, "SELECT 1 FROM cmmdt WHERE UserCode = ? AND c_Name = ? AND c_ID = c_PID");
    q.bind(1, account).bind(2, TrimText(name));
    return q.step();
}

std::string ImportCommodities(Db& db, std::int64_t account, const Json& payload,
                              CommodityImportResult* result) {
    // The loader copies the payload instead of moving it, since it is called once in each pass and
    // the second pass edits what it receives.
    return ImportCommodityParts(
        db, account, 1,
        [&](int, Json* part) {
            *part = payload;
            return std::string();
        },
        result);
}

// `load` gets indexes from 0 to parts - 1, twice over, and must deliver the same content both
// times: the second pass relies on the lists and unit forms gathered in the first. No transaction
// is begun or rolled back here, so writes made before an error stay unless the caller undoes them.
std::string ImportCommodityParts(Db& db, std::int64_t account, int parts,
                                 const ImportPartLoader& load, CommodityImportResult* result) {
    CommodityImportResult local;
    // `result` may be null; the steps below write through `out` without checking.
    CommodityImportResult* out = result ? result : &local;

    // First pass: what the rows name, beside the lists the workbook collected.
    std::vector<std::string> types, brands, tags, depots, units, listedBrands, listedTags,
        newDepots, unitTexts, propTexts;
    std::vector<WantedCategory> listedTypes;
    std::size_t rowCount = 0;
    for (int i = 0; i < parts; ++i) {
        Json part;
        if (std::string e = load(i, &part); !e.empty())
            return e;
        const Json& rows = ArrayOf(part, "cmmdt");
        rowCount += rows.size();
        for (const Json& r : rows) {
            // A malformed row in any part refuses the whole import before anything is written,
            // because all writes come after this pass.
            if (!r.is_object())
                return "商品数据格式不正确！";
            AddItem(types, Field(r, "c_Type"));
            AddItem(brands, Field(r, "c_Brand"));
            for (const std::string& t : SplitText(Field(r, "c_Tag"), ','))
                AddItem(tags, t);
            AddItem(depots, Field(r, "c_dDepot"));
            AddItem(units, Field(r, "c_Units"));
        }
        for (const Json& t : ArrayOf(part, "Type"))
            listedTypes.push_back({Field(t, "cmmdtTypeNm"), Field(t, "parentTypeNm")});
        for (const std::string& b : CommaItems(Field(part, "Brands")))
            AddItem(listedBrands, b);
        for (const std::string& t : CommaItems(Field(part, "Tags")))
            AddItem(listedTags, t);
        for (const std::string& d : CommaItems(Field(part, "Depot")))
            AddItem(newDepots, d);
        for (const Json& u : ArrayOf(part, "Units"))
            AddItem(unitTexts, Field(u, "Units"));
        if (const std::string pr = Field(part, "CmmPR"); !pr.empty())
            propTexts.push_back(pr);
    }
    // Counted over all parts, so a part with lists only is fine, but an import without a single
    // row stores nothing, not even its lists.
    if (rowCount == 0)
        return "没有可导入的商品数据！";
    for (const std::string& b : listedBrands)
        AddItem(brands, b);
    for (const std::string& t : listedTags)
        AddItem(tags, t);
    // Warehouses named only in rows are created too, after those the workbook listed.
    for (const std::string& d : depots)
        AddItem(newDepots, d);
    for (const std::string& u : units)
        AddItem(unitTexts, u);

    if (std::string e = ImportCategories(db, account, listedTypes, types, out); !e.empty())
        return e;
    if (std::string e = AppendToList(db, account, "商品品牌", brands); !e.empty())
        return "商品品牌：" + e;
    if (std::string e = AppendToList(db, account, "商品标签", tags); !e.empty())
        return "商品标签：" + e;
    if (std::string e = ImportProperties(db, account, propTexts); !e.empty())
        return e;
    if (std::string e = ImportWarehouses(db, account, newDepots, out); !e.empty())
        return e;
    std::vector<std::pair<std::string, std::string>> normalised;
    if (std::string e = ImportUnitSets(db, account, unitTexts, &normalised, out); !e.empty())
        return e;
    // Keys are the texts as sent, already trimmed by AddItem; the lookup for each row trims its
    // text in the same way to find them.
    std::map<std::string, std::string> unitsAs(normalised.begin(), normalised.end());

    // Second pass: the commodities. Earlier rows are stored by now, so the indexed lookups of
    // names and codes see them.
    for (int i = 0; i < parts; ++i) {
        Json part;
        if (std::string e = load(i, &part); !e.empty())
            return e;
        // A part without rows has nothing left to do: its lists were handled after the first pass.
        if (!part.is_object() || !part.contains("cmmdt") || !part["cmmdt"].is_array())
            continue;
        for (Json& r : part["cmmdt"]) {
            // An alias, not a copy: writing to `body` changes `r`. Each field must therefore be
            // read from `r` before its new value is set. The edits end with this local part.
            Json& body = r;
            const std::string name = TrimText(Field(r, "c_Name"));
            // Also catches a name repeated within the import, as the earlier row is already
            // stored. A taken name ends the import, whereas a taken code is merely replaced.
            if (CommodityNameTaken(db, account, name))
                return "“" + name + "”商品名称已存在，不能重复！";
            body["c_ID"] = "0";
            // An empty or taken number gets the next free one; the number is the commodity's own.
            std::string code = TrimText(Field(r, "c_Code"));
            // If two rows carry the code "A1", the first keeps it and the second gets the next
            // free number.
            if (code.empty() || CommodityCodeTaken(db, account, code)) {
                code = NextCommodityCode(db, account);
                if (code.empty())
                    return "商品编号已用完，请手工录入编号！";
            }
            body["c_Code"] = code;
            if (const auto it = unitsAs.find(TrimText(Field(r, "c_Units"))); it != unitsAs.end())
                body["c_Units"] = it->second;
            // Tags are kept in the editor's form ",a,b,".
            std::vector<std::string> rowTags;
            for (const std::string& t : SplitText(Field(r, "c_Tag"), ','))
                AddItem(rowTags, t);
            // "a, b,a" becomes ",a,b,"; a row without tags gets empty text, not bare commas.
            body["c_Tag"] = rowTags.empty() ? "" : "," + JoinText(rowTags, ',') + ",";
            std::int64_t id = 0;
            if (std::string e = SaveCommodity(db, account, body, &id, nullptr); !e.empty())
                return Named("商品", name, e);
            out->created.push_back({ImportedRecord::Commodity, id, name});
            // Counts commodities alone, while `created` also lists the categories, warehouses and
            // unit sets added on the way.
            ++out->commodities;
        }
    }
    return {};
}

// The upper limit of 64 matches the width of the import_id columns.
bool ValidImportId(const std::string& id) {
    if (id.size() < 8 || id.size() > 64)
        return false;
    // The character is taken as unsigned because isalnum is undefined for negative values, which
    // bytes of UTF-8 text can be.
    return std::all_of(id.begin(), id.end(),
                       [](unsigned char c) { return std::isalnum(c) || c == '-'; });
}

// Parts are numbered from 1 here, unlike the loader's indexes. Part 1 must come first; the others
// may follow in any order, and each may be sent again.
std::string StageImportPart(Db& db, std::int64_t account, const std::string& importId, int part,
                            int parts, const std::string& body) {
    if (!ValidImportId(importId) || parts < 2 || parts > kMaxParts || part < 1 || part > parts)
        return "导入数据的分段信息不正确，请重新导入！";
    // Part 1 starts the import afresh: parts staged earlier under the same id go, along with the
    // account's staged parts and states older than one day.
    if (part == 1) {
        DropStagedImport(db, account, importId);
        Stmt old(db, "DELETE FROM import_stage WHERE account_id = ? AND created < ?");
        old.bind(1, account).bind(2, DaysAgoStamp(1)).run();
        Stmt oldState(db, "DELETE FROM import_state WHERE account_id = ? AND created < ?");
        oldState.bind(1, account).bind(2, DaysAgoStamp(1)).run();
    } else {
        // The parts of one import name the same count; another count is another import.
        Stmt q(db, "SELECT COUNT(*), COALESCE(MIN(parts), 0), COALESCE(MAX(parts), 0) FROM "
                   "import_stage WHERE account_id = ? AND import_id = ?");
        q.bind(1, account).bind(2, importId);
        // A count of 0 means nothing is staged under this id. Lowest and highest both equal to
        // `parts` means every staged part agrees on the count.
        if (!q.step() || q.integer(0) == 0 || q.integer(1) != parts || q.integer(2) != parts)
            return "导入数据不完整（缺少第1部分），请重新导入！";
    }
    {
        // The part being stored is left out of the sum, so that sending it again does not count it
        // twice: with parts 1 and 2 staged, a new part 2 is added to part 1 only.
        Stmt q(db, "SELECT COALESCE(SUM(LENGTH(body)), 0) FROM import_stage WHERE account_id = ? "
                   "AND import_id = ? AND part <> ?");
        q.bind(1, account).bind(2, importId).bind(3, part);
        if (q.step() && q.integer(0) + static_cast<long long>(body.size()) > kMaxStagedBytes)
            return "导入的数据太多，请分成几个文件导入！";
    }
    // A part sent again replaces its earlier copy; without the delete, the primary key would
    // refuse the insert.
    Stmt del(db, "DELETE FROM import_stage WHERE account_id = ? AND import_id = ? AND part = ?");
    del.bind(1, account).bind(2, importId).bind(3, part).run();
    Stmt ins(db, "INSERT INTO import_stage (account_id, import_id, part, parts, body, created) "
                 "VALUES (?, ?, ?, ?, ?, ?)");
    ins.bind(1, account)
        .bind(2, importId)
        .bind(3, part)
        .bind(4, parts)
        .bind(5, body)
        .bind(6, NowStamp());
    ins.run();
    return {};
}

// Returns false when the part is not staged and then leaves *body untouched.
bool StagedImportPart(Db& db, std::int64_t account, const std::string& importId, int part,
                      std::string* body) {
    Stmt q(db, "SELECT body FROM import_stage WHERE account_id = ? AND import_id = ? AND part = ?");
    q.bind(1, account).bind(2, importId).bind(3, part);
    if (!q.step())
        return false;
    *body = q.text(0);
    return true;
}

// Clears the staged parts only; the import's state row stays, so its outcome can still be read
// afterwards.
void DropStagedImport(Db& db, std::int64_t account, const std::string& importId) {
    Stmt del(db, "DELETE FROM import_stage WHERE account_id = ? AND import_id = ?");
    del.bind(1, account).bind(2, importId).run();
}

std::string ImportState(Db& db, std::int64_t account, const std::string& importId) {
    Stmt q(db, "SELECT state FROM import_state WHERE account_id = ? AND import_id = ?");
    q.bind(1, account).bind(2, importId);
    // Empty text means no state is recorded; SetImportState never stores an empty one, so the two
    // cannot be confused.
    return q.step() ? q.text(0) : std::string();
}

// Replaces the state, or just removes it when `state` is empty. Each replacement gets a new
// created stamp, so the one-day clean-up counts from the latest change.
void SetImportState(Db& db, std::int64_t account, const std::string& importId,
                    const std::string& state) {
    Stmt del(db, "DELETE FROM import_state WHERE account_id = ? AND import_id = ?");
    del.bind(1, account).bind(2, importId).run();
    if (state.empty())
        return;
    Stmt ins(db, "INSERT INTO import_state (account_id, import_id, state, created) VALUES (?, ?, "
                 "?, ?)");
    ins.bind(1, account).bind(2, importId).bind(3, state).bind(4, NowStamp()).run();
}

} // namespace store
