#include "PartnerStore.h"

#include "CacheStore.h"
#include "wire/PartnerIdentity.h"

#include <map>

namespace store {

namespace {

constexpr int kPartners = 1021;
constexpr int kCircles = 1025;

// The text as a LIKE pattern that matches it anywhere, its own wildcards taken literally.
std::string ContainsPattern(const std::string& text) {
    std::string p = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            p += '\\';
        p += c;
    }
    return p + "%";
}

} // namespace

wire::Json FindPartners(Db& db, std::int64_t account, const PartnerQuery& query) {
    std::string where = "1 = 1";
    std::vector<std::string> args;
    if (!query.withVoided)
        where += " AND CU_isDisable <> 1";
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
    if (!query.keyword.empty()) {
        where += " AND (CU_Code LIKE ? ESCAPE '\\' OR CU_Name LIKE ? ESCAPE '\\' OR CU_Py LIKE ? "
                 "ESCAPE '\\' OR CU_Cntt LIKE ? ESCAPE '\\' OR CU_Contacts LIKE ? ESCAPE '\\' OR "
                 "CU_CnttTelA LIKE ? ESCAPE '\\')";
        for (int i = 0; i < 6; ++i)
            args.push_back(ContainsPattern(query.keyword));
    }
    wire::Json rows =
        CacheRowsWhere(db.handle(), account, kPartners, where, args, "CU_Code, CU_ID");
    std::map<std::string, std::string> circles;
    for (const wire::Json& g : CacheRowsWhere(db.handle(), account, kCircles, "", {}, "CG_ID"))
        circles[wire::ValueText(g.value("CG_ID", wire::Json()))] =
            wire::ValueText(g.value("CG_Name", wire::Json()));
    for (wire::Json& r : rows) {
        auto it = circles.find(wire::ValueText(r.value("CU_Group", wire::Json())));
        r["CG_Name"] = it == circles.end() ? std::string() : it->second;
    }
    return rows;
}

} // namespace store
