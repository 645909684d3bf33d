/*
 * Reads, checks and stores an account's warehouses and the minimum quantities kept per commodity
 * and warehouse. Warehouse rows are written through UpsertCacheRow and DeleteCacheRow on
 * db.handle(), while min_stock is written with plain SQL. Each change is checked against a fresh
 * read first: a refusal comes back as text before anything is written, and a warehouse write that
 * fails throws StoreError. No function here opens a Transaction, so the several writes of one call
 * stand or fall together only inside one the caller holds.
 */
#include "store/Depots.h"

#include "store/Accounts.h"
#include "store/CacheStore.h"
#include "store/MasterLists.h"
#include "store/Schema.h"
#include "store/ledger/Ledger.h"

#include <algorithm>
#include <charconv>

namespace store {

namespace {

constexpr int kDepots = 1005;

// The unique index allows one minimum per commodity and warehouse: SaveMinQty looks a record up by
// that triple, and the join in MinQtyRows relies on it to give a commodity no second row. min_qty
// holds the quantity times 10,000, so 2.5 is stored as 25000.
const MigrationRegistrar kMinStockSchema(
    {"min_stock",
     1,
     {"CREATE TABLE min_stock (account_id BIGINT NOT NULL, id BIGINT NOT NULL, commodity_id "
      "BIGINT NOT NULL, depot_id BIGINT NOT NULL, min_qty BIGINT NOT NULL, updated VARCHAR(19) "
      "NOT NULL, PRIMARY KEY (account_id, id))",
      "CREATE UNIQUE INDEX min_stock_item ON min_stock (account_id, depot_id, commodity_id)"}});

struct DepotRow {
    std::int64_t id = 0;
    std::string name;
};

std::vector<DepotRow> Depots(Db& db, std::int64_t account) {
    std::vector<DepotRow> rows;
    Stmt q(db, "SELECT d_ID, d_dname FROM depot WHERE UserCode = ? ORDER BY d_ID");
    q.bind(1, account);
    while (q.step())
        rows.push_back({q.integer(0), q.text(1)});
    return rows;
}

// The result points into rows, so it holds only while that vector lives unchanged. Callers that
// pass a temporary may test it for null but not keep it.
const DepotRow* FindDepot(const std::vector<DepotRow>& rows, std::int64_t id) {
    for (const DepotRow& r : rows)
        if (r.id == id)
            return &r;
    return nullptr;
}

// Takes the text only when the number fills it after trimming: "12" gives 12, while "12.5", "12a",
// "+5", empty text and a value beyond 64 bits give false and leave *out alone.
bool WholeNumber(const std::string& text, std::int64_t* out) {
    const std::string t = TrimText(text);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size())
        return false;
    *out = v;
    return true;
}

// A missing key reads as empty text, which WholeNumber refuses and the optional filters take as no
// filter.
std::string Field(const wire::Json& o, const char* key) {
    const auto it = o.find(key);
    return it == o.end() ? std::string() : wire::ValueText(*it);
}

} // namespace

// Ids and states go out as text, and an empty d_type as "0". DepotJson picks from these rows, so
// both give a warehouse in the same form.
wire::Json DepotRows(Db& db, std::int64_t account) {
    wire::Json rows = wire::Json::array();
    Stmt q(db, "SELECT d_ID, d_dname, d_dstate, d_dadd, d_dtel, d_type, d_node FROM depot WHERE "
               "UserCode = ? ORDER BY d_ID");
    q.bind(1, account);
    while (q.step())
        rows.push_back({{"d_ID", std::to_string(q.integer(0))},
                        {"d_dname", q.text(1)},
                        {"d_dstate", std::to_string(q.integer(2))},
                        {"d_dadd", q.text(3)},
                        {"d_dtel", q.text(4)},
                        {"d_type", q.text(5).empty() ? "0" : q.text(5)},
                        {"d_node", q.text(6)}});
    return rows;
}

std::string DepotJson(Db& db, std::int64_t account, std::int64_t id) {
    for (const wire::Json& r : DepotRows(db, account))
        if (r["d_ID"] == std::to_string(id))
            return wire::DumpCompact(r);
    return {};
}

std::string SaveDepot(Db& db, std::int64_t account, const DepotInput& in, std::int64_t* savedId) {
    const std::string name = TrimText(in.name);
    if (name.empty())
        return "请输入\"仓库名称\"内容！本项为必填";
    if (Utf8Length(name) > 30)
        return "仓库名称不能超过30个字！";
    // Commodities and pick lists carry warehouses as "id name" items of comma lists.
    if (name.find_first_of(",'\"") != std::string::npos)
        return "仓库名称不能含有逗号或引号！";
    if (in.type != 0 && in.type != 1)
        return "库存核算方式不正确！";
    const auto rows = Depots(db, account);
    // The warehouse being edited is passed over, so it can be saved again under its own name.
    for (const DepotRow& r : rows)
        if (r.name == name && r.id != in.id)
            return "仓库“" + name + "”已存在，仓库名称不能重复！";
    wire::Json row{{"d_dname", name},
                   {"d_dtel", TrimText(in.tel)},
                   {"d_dadd", TrimText(in.address)},
                   {"d_node", TrimText(in.note)},
                   {"d_type", std::to_string(in.type)}};
    std::string oldName;
    if (in.id != 0) {
        const DepotRow* old = FindDepot(rows, in.id);
        if (!old)
            return "仓库不存在，请刷新后重试！";
        oldName = old->name;
        row["d_ID"] = in.id;
    } else {
        // Only a new warehouse gets a state here. An edit leaves d_dstate out of the row, since
        // SetDepotLocked is what changes it.
        row["d_dstate"] = 0;
    }
    const std::string key = UpsertCacheRow(db.handle(), account, kDepots, row);
    if (key.empty())
        throw StoreError("warehouse not stored");
    // Commodities name their default warehouse: a rename carries them along.
    if (!oldName.empty() && oldName != name) {
        // Commodities refer to the warehouse by name, not id, so without this they would keep
        // naming one that no longer exists, and DepotInUse, which counts by name, would miss them.
        // An unchanged name skips the update and leaves their UpdateDate as it was.
        Stmt up(db, "UPDATE cmmdt SET c_dDepot = ?, UpdateDate = ? WHERE UserCode = ? AND "
                    "c_dDepot = ?");
        up.bind(1, name).bind(2, NowStamp()).bind(3, account).bind(4, oldName).run();
    }
    if (savedId)
        *savedId = std::stoll(key);
    return {};
}

// Needs both keys of the same warehouse: commodities are matched by its name, stock and documents
// by its id.
std::string DepotInUse(Db& db, std::int64_t account, std::int64_t depotId,
                       const std::string& depotName) {
    {
        Stmt q(db, "SELECT COUNT(*) FROM cmmdt WHERE UserCode = ? AND c_dDepot = ?");
        q.bind(1, account).bind(2, depotName);
        if (q.step() && q.integer(0) > 0)
            return "仓库“" + depotName + "”是" + std::to_string(q.integer(0)) +
                   "个商品的默认仓库，不能删除！";
    }
    if (ledger::DepotHoldsStockOrDocuments(db, account, depotId))
        return "仓库“" + depotName + "”有库存或已被单据使用，不能删除！";
    return {};
}

// d points into rows, which therefore has to outlive the use check. The settings are removed only
// after that check has passed.
std::string DeleteDepot(Db& db, std::int64_t account, std::int64_t id) {
    const auto rows = Depots(db, account);
    const DepotRow* d = FindDepot(rows, id);
    if (!d)
        return "仓库不存在，请刷新后重试！";
    if (std::string why = DepotInUse(db, account, id, d->name); !why.empty())
        return why;
    // Its minimum-stock settings go with it.
    Stmt del(db, "DELETE FROM min_stock WHERE account_id = ? AND depot_id = ?");
    del.bind(1, account).bind(2, id).run();
    if (!DeleteCacheRow(db.handle(), account, kDepots, std::to_string(id)))
        throw StoreError("warehouse not deleted");
    return {};
}

std::string SetDepotLocked(Db& db, std::int64_t account, std::int64_t id, bool locked) {
    if (!FindDepot(Depots(db, account), id))
        return "仓库不存在，请刷新后重试！";
    if (UpsertCacheRow(db.handle(), account, kDepots,
                       wire::Json{{"d_ID", id}, {"d_dstate", locked ? 1 : 0}})
            .empty())
        throw StoreError("warehouse not stored");
    return {};
}

bool ParseMinQtyQuery(Db& db, std::int64_t account, const std::string& text, MinQtyQuery* q,
                      std::string* error) {
    const wire::ParseResult r = wire::ParseLenient(text);
    std::int64_t depot = 0;
    if (!r.ok || !r.value.is_object() || !WholeNumber(Field(r.value, "Deptcd"), &depot) ||
        !FindDepot(Depots(db, account), depot)) {
        *error = "请选择仓库！";
        return false;
    }
    q->depotId = depot;
    // The caller's query may have been used before, so old categories are dropped. Empty items are
    // skipped: "3,,5" gives two categories.
    q->categories.clear();
    for (const std::string& c : SplitText(Field(r.value, "CmmType"), ','))
        if (!c.empty())
            q->categories.push_back(c);
    q->tag = TrimText(Field(r.value, "TagType"));
    return true;
}

wire::Json MinQtyRows(Db& db, std::int64_t account, const MinQtyQuery& f) {
    wire::Json rows = wire::Json::array();
    // Parents of variants keep no stock of their own.
    Stmt q(db, "SELECT c.c_ID, c.c_MCode, c.c_Name, c.c_spec, c.c_PrVal, c.c_UnitsBase, c.c_Type, "
               "c.c_Tag, m.id, m.min_qty FROM cmmdt c LEFT JOIN min_stock m ON m.account_id = "
               "c.UserCode AND m.commodity_id = c.c_ID AND m.depot_id = ? WHERE c.UserCode = ? "
               "AND NOT (c.c_isPrp = 1 AND c.c_ID = c.c_PID) ORDER BY c.c_MCode, c.c_ID");
    // The first placeholder stands in the join condition. The warehouse is matched there and not
    // in WHERE, so that commodities without a minimum still get a row.
    q.bind(1, f.depotId).bind(2, account);
    while (q.step()) {
        if (!f.categories.empty() &&
            std::find(f.categories.begin(), f.categories.end(), q.text(6)) == f.categories.end())
            continue;
        // The tag must equal a whole item of the comma list; part of an item does not match.
        if (!f.tag.empty()) {
            const auto tags = SplitText(q.text(7), ',');
            if (std::find(tags.begin(), tags.end(), f.tag) == tags.end())
                continue;
        }
        // Without a record the row shows a minimum of 0 and I_ID "0".
        const bool has = !q.isNull(8);
        const long long scaled = has ? q.integer(9) : 0;
        // Whole quantities go out as integers, others as fractions: 50000 gives 5 and 12500 gives
        // 1.25.
        wire::Json min = scaled % 10000 == 0 ? wire::Json(scaled / 10000)
                                             : wire::Json(static_cast<double>(scaled) / 10000.0);
        rows.push_back({{"c_MCode", q.text(1)},
                        {"c_Name", q.text(2)},
                        {"c_spec", q.text(3)},
                        {"c_PrVal", q.text(4)},
                        {"c_UnitsBase", q.text(5)},
                        {"I_MinOty", min},
                        {"c_ID", std::to_string(q.integer(0))},
                        {"I_ID", has ? std::to_string(q.integer(8)) : std::string("0")}});
    }
    return rows;
}

std::string SaveMinQty(Db& db, std::int64_t account, const std::vector<MinQtyEntry>& entries,
                       std::vector<std::int64_t>* recordIds) {
    const auto depots = Depots(db, account);
    for (const MinQtyEntry& e : entries) {
        if (!FindDepot(depots, e.depotId))
            return "仓库不存在，请刷新后重试！";
        Stmt c(db, "SELECT 1 FROM cmmdt WHERE UserCode = ? AND c_ID = ?");
        c.bind(1, account).bind(2, e.commodityId);
        if (!c.step())
            return "商品不存在，请刷新后重试！";
        if (e.scaled < 0)
            return "最低库存不能小于0！";
    }
    const std::string now = NowText();
    // Updates the record of the pair or inserts one. If a pair occurs twice in entries, the second
    // finds the first's record and overwrites it, so the last quantity stays and the id is
    // returned twice.
    for (const MinQtyEntry& e : entries) {
        Stmt find(db, "SELECT id FROM min_stock WHERE account_id = ? AND depot_id = ? AND "
                      "commodity_id = ?");
        find.bind(1, account).bind(2, e.depotId).bind(3, e.commodityId);
        std::int64_t id = 0;
        if (find.step()) {
            id = find.integer(0);
            Stmt up(db, "UPDATE min_stock SET min_qty = ?, updated = ? WHERE account_id = ? AND "
                        "id = ?");
            up.bind(1, static_cast<std::int64_t>(e.scaled)).bind(2, now).bind(3, account);
            up.bind(4, id).run();
        } else {
            id = NextSequenceValue(db, account, "min_stock");
            Stmt ins(db, "INSERT INTO min_stock (account_id, id, commodity_id, depot_id, min_qty, "
                         "updated) VALUES (?, ?, ?, ?, ?, ?)");
            ins.bind(1, account).bind(2, id).bind(3, e.commodityId).bind(4, e.depotId);
            ins.bind(5, static_cast<std::int64_t>(e.scaled)).bind(6, now).run();
        }
        // Ids are appended in the order of entries; what the vector already held stays.
        if (recordIds)
            recordIds->push_back(id);
    }
    return {};
}

} // namespace store
