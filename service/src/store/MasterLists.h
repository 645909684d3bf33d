#pragma once
// The lists an account sets up before its first commodity: categories, unit sets, properties and
// the named value lists. They are synchronised tables (CacheTables.h); every change re-stamps the
// rows it touches and every deletion goes through the deletion log, so clients follow.
// Functions that change something return "" on success and the refusal message otherwise.
#include "store/Db.h"
#include "wire/Json.h"

#include <cstdint>
#include <string>
#include <vector>

namespace store {

// Text helpers shared by the master-data store files.
std::vector<std::string> SplitText(const std::string& text, char sep);
std::string TrimText(const std::string& text);
std::string JoinText(const std::vector<std::string>& items, char sep);
// The number of characters (code points) of UTF-8 text.
std::size_t Utf8Length(const std::string& text);

// ---- Categories ----
inline constexpr const char* kRootCategory = "全部类别";

struct CategoryRow {
    std::int64_t id = 0;
    std::string name;
    std::string path; // ancestors below the root, top down, comma-joined
    int level = 0;
};

// The account's categories in the order they were added.
std::vector<CategoryRow> ListCategories(Db& db, std::int64_t account);
// The category dialog's rows: the root first, then depth first; the display text is indented
// as the client's category choice list is.
wire::Json CategoryTable(Db& db, std::int64_t account);
// Adds `name` under the category named by `path` (empty: under the root). The level is derived
// from the path, not taken from the caller.
std::string AddCategory(Db& db, std::int64_t account, const std::string& name,
                        const std::string& path, std::int64_t* newId);
// Renames a category; its descendants' paths and the commodities that use it follow.
std::string RenameCategory(Db& db, std::int64_t account, std::int64_t id,
                           const std::string& newName, std::string* oldJson);
// Refused for the root, a category with children, or one a commodity uses.
std::string DeleteCategory(Db& db, std::int64_t account, std::int64_t id, std::string* oldJson);

// ---- Unit sets ----
// Checks and normalises a units text ("个" or "个(12:盒;144:箱)"): names of at most 8
// characters without list separators, factors numbers above 1, at most four auxiliary units.
std::string NormaliseUnitsText(const std::string& text, std::string* normalised, bool* multi);
wire::Json UnitSetRows(Db& db, std::int64_t account);
std::string AddUnitSet(Db& db, std::int64_t account, const std::string& unitsText,
                       std::int64_t* newId);
// Deletes every listed set or none: a set a commodity uses is refused.
std::string DeleteUnitSets(Db& db, std::int64_t account, const std::vector<std::string>& sets,
                           std::vector<std::int64_t>* deletedIds);

// ---- Properties ----
// {"data": [{nm, val}]}
wire::Json PropertyList(Db& db, std::int64_t account);
// Adds a value to a category, creating the category when it is new.
std::string AddPropertyValue(Db& db, std::int64_t account, const std::string& category,
                             const std::string& value, std::int64_t* rowId);
// Refused when a commodity variant uses the value.
std::string DeletePropertyValue(Db& db, std::int64_t account, const std::string& category,
                                const std::string& value, std::int64_t* rowId);
// Refused when a commodity uses the category or one of its values.
std::string DeletePropertyCategory(Db& db, std::int64_t account, const std::string& category,
                                   std::int64_t* rowId, std::string* oldJson);

// ---- Named value lists ----
bool IsBasicInKey(const std::string& keyName);
// The account's list, or the default list of a new account.
std::string BasicInText(Db& db, std::int64_t account, const std::string& keyName);
// Cleans the items (trimmed, no empties, no repeats) and stores the list.
std::string SetBasicIn(Db& db, std::int64_t account, const std::string& keyName,
                       const std::string& value, std::string* stored);

} // namespace store
