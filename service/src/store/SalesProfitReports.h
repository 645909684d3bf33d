#pragma once
// The sales-analysis kinds of the finance reports: the profit of each sale and the sales ranked
// by gross profit, per commodity or per customer.
#include "store/FinanceReports.h"
#include "store/RowWriter.h"

#include <map>
#include <string>
#include <string_view>

namespace store::reports {

// Partner and staff names by id, each read once.
class PartnerNames {
public:
    PartnerNames(Db& db, std::int64_t account);
    const std::string& of(std::int64_t id);

private:
    Stmt q_;
    std::int64_t account_;
    std::map<std::int64_t, std::string> cache_;
};

// One member of a flat JSON object text as stored in a document head or line, read without
// parsing the whole text (lists read many of them); null when it is not there. A stored text
// escapes every quote inside a value, so `,"key":` or `{"key":` only ever starts a member.
wire::Json FlatMember(std::string_view text, std::string_view key);

// The keys that tell a cost (blanked for a caller without the cost right).
const BlankKeys& ProfitCostKeys();

// One row per sales stock-out in the period (returns with negative figures).
bool SellProfitRows(Db& db, std::int64_t account, const FinanceReportFilter& f, RowStream& rows);
// Sales lines less returns grouped by commodity or by customer, the highest gross profit first.
bool SellRankingRows(Db& db, std::int64_t account, const FinanceReportFilter& f, RowStream& rows);

} // namespace store::reports
