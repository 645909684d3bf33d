// Storage_model/getIMEICommdtList: the serial numbers or batches of a commodity held in a
// warehouse (or in every warehouse the user may see), for the serial and shelf-life pickers.
#include "LedgerOps.h"
#include "OpRegistry.h"
#include "store/CacheStore.h"
#include "store/SerialStock.h"

#include <algorithm>
#include <charconv>
#include <map>

namespace ops {

namespace {

constexpr int kCommodities = 1002;
constexpr int kDepots = 1005;

// A missing key reads as empty text, so callers cannot tell it from an empty value.
std::string Member(const wire::Json& obj, const char* key) {
    const auto it = obj.find(key);
    return it == obj.end() ? std::string() : wire::ValueText(*it);
}

// A whole id above zero, 0 otherwise.
std::int64_t IdOf(const std::string& text) {
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), id);
    return ec == std::errc() && end == text.data() + text.size() && id > 0 ? id : 0;
}

OpResult GetIMEICommdtList(OpContext& ctx) {
    wire::ParseResult r = wire::ParseLenient(ctx.args);
    // Arguments that are not an object become an empty one; the commodity id is then 0 and the
    // answer is an empty list, not a failure.
    const wire::Json args = r.ok && r.value.is_object() ? r.value : wire::Json::object();
    const std::int64_t commodity = IdOf(Member(args, "CID"));
    const std::string depotText = Member(args, "DID");
    // Serial numbers are the default: only "0" asks for batches, and a missing isIMEI does not.
    const bool serial = Member(args, "isIMEI") != "0";
    wire::Json rows = wire::Json::array();
    if (commodity == 0)
        return OpResult::Ok(rows);
    const wire::Json c = store::ReadCacheRow(ctx.db.handle(), ctx.accountId, kCommodities,
                                             std::to_string(commodity));
    if (!c.is_object())
        return OpResult::Ok(rows);

    // An empty list means the user is not limited to certain warehouses, as the check below relies
    // on. With {3, 5}, a DID of "5" narrows the list to {5}, "7" gives an empty answer, and "" or
    // "0" keeps both. A DID that is no valid id gives an empty answer instead of falling back to
    // all warehouses.
    std::vector<std::int64_t> depots = UserDepots(ctx);
    if (!depotText.empty() && depotText != "0") {
        const std::int64_t depot = IdOf(depotText);
        const bool allowed =
            depot != 0 &&
            (depots.empty() || std::find(depots.begin(), depots.end(), depot) != depots.end());
        if (!allowed)
            return OpResult::Ok(rows);
        depots = {depot};
    }

    // Read once up front, so that the rows below need no lookup of their own in the cache.
    std::map<std::int64_t, std::string> depotNames;
    for (const wire::Json& d :
         store::CacheRowsWhere(ctx.db.handle(), ctx.accountId, kDepots, "", {}, "d_ID"))
        depotNames[IdOf(Member(d, "d_ID"))] = Member(d, "d_dname");

    // A commodity whose c_PID is its own id does not count as a variant: with c_isPrp 1 and c_ID
    // 12, a c_PID of 10 gives 1 and a c_PID of 12 gives 0.
    const bool variant = Member(c, "c_isPrp") == "1" && Member(c, "c_PID") != Member(c, "c_ID");
    for (const store::SerialStockRow& s :
         store::HeldSerialStock(ctx.db, ctx.accountId, commodity, depots,
                                serial ? store::SerialKind::Imei : store::SerialKind::Batch)) {
        // The c_ fields repeat the same commodity on each row; the IIS_ fields and the warehouse
        // come from the stock row.
        wire::Json row = wire::Json::object();
        row["c_Code"] = Member(c, "c_Code");
        row["c_Name"] = Member(c, "c_Name");
        row["c_PrVal"] = Member(c, "c_PrVal");
        row["c_isPrp"] = variant ? 1 : 0;
        row["IIS_IMEI"] = s.code;
        row["IIS_Qty"] = store::DecimalText(s.qty);
        row["c_UnitsBase"] = Member(c, "c_UnitsBase");
        row["IIS_SaveDate"] = s.updated;
        row["IIS_ShSDate"] = s.prodDate;
        row["d_ID"] = s.depot;
        // count() is asked first because [] would add an entry for an unknown warehouse. Such a
        // row is still listed, with an empty name.
        row["d_dname"] = depotNames.count(s.depot) ? depotNames[s.depot] : std::string();
        rows.push_back(std::move(row));
    }
    return OpResult::Ok(rows);
}

const OpRegistrar kImeiList({"Storage_model/getIMEICommdtList", false, {}, GetIMEICommdtList});

} // namespace

} // namespace ops
