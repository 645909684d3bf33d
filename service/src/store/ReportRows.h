#pragma once
// What the list and report queries share: SQL text built together with its bound values and
// the checks of their ids and dates (the rows themselves are written through RowWriter.h).
#include "store/Db.h"
#include "store/ledger/Decimal.h"
#include "wire/Json.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace store::reports {

// SQL text with its bound values, added together so the two never drift apart.
class Query {
public:
    Query& sql(const std::string& s) {
        sql_ += s;
        return *this;
    }
    Query& val(std::int64_t v) {
        vals_.emplace_back(v);
        return *this;
    }
    Query& val(const std::string& v) {
        vals_.emplace_back(v);
        return *this;
    }
    // " AND col IN (?, ?, ...)" over the values.
    template <typename T> Query& in(const std::string& column, const std::vector<T>& values) {
        sql_ += " AND " + column + " IN (";
        for (size_t i = 0; i < values.size(); ++i) {
            sql_ += i ? ", ?" : "?";
            vals_.emplace_back(values[i]);
        }
        sql_ += ")";
        return *this;
    }
    // " AND column >= from" and " AND column <= to", each when the date is given.
    Query& period(const std::string& column, const std::string& from, const std::string& to) {
        if (!from.empty())
            sql(" AND " + column + " >= ?").val(from);
        if (!to.empty())
            sql(" AND " + column + " <= ?").val(to);
        return *this;
    }
    const std::string& text() const { return sql_; }
    void bindTo(Stmt& s) const;

private:
    std::string sql_;
    std::vector<std::variant<std::int64_t, std::string>> vals_;
};

// a + b of report figures; a sum beyond the 64-bit range refuses the report (StoreError)
// rather than show a wrapped figure.
std::int64_t AddFigure(std::int64_t a, std::int64_t b);

// A whole id above zero from a number or digits; -1 for a value that is something else (it
// can name nothing), 0 for empty or zero.
std::int64_t ReportId(const wire::Json& v);
// Whether the text is a real "yyyy-mm-dd" date.
bool ValidReportDate(const std::string& t);
// The date of a "yyyy-mm-dd" or "yyyy-mm-dd hh:mm:ss" text; anything else stays whole so that
// the check refuses it.
std::string ReportDatePart(const std::string& text);
// The period of a report's query (sDate, eDate; either may be empty). False with the message
// when a date is no date or the period ends before it starts.
bool ReadReportPeriod(const wire::Json& args, std::string& from, std::string& to,
                      std::string& message);

// The kind a report's query name stands for; false for a name of none.
template <class Kind>
bool KindByName(const std::map<std::string, Kind>& kinds, const std::string& name, Kind& kind) {
    const auto it = kinds.find(name);
    if (it == kinds.end())
        return false;
    kind = it->second;
    return true;
}

// The commodity conditions on `c` every report offers: the categories (none: all) and a tag.
void CommodityFilters(Query& q, const std::vector<std::string>& categories, const std::string& tag);
// A commodity's base unit: its own, or the first of its units.
std::string BaseUnitText(const std::string& base, const std::string& units);
// The unit price of an amount over a quantity; 0 without a quantity.
ledger::Scaled PriceOf(ledger::Scaled amount, ledger::Scaled qty);
// Whether a warehouse asked for lies outside the caller's (none: every one): the report is empty.
bool OutsideDepots(const std::vector<std::int64_t>& allowed, std::int64_t depot);

} // namespace store::reports
