/*
 * Helps report queries check their input and assemble their SQL: ids, dates and periods are read
 * from the request, conditions and values are gathered in a Query, and bindTo hands the values to
 * the prepared statement. The figure helpers work on scaled integers and throw rather than wrap
 * when a sum overflows.
 */
#include "store/ReportRows.h"

#include "store/MasterLists.h"
#include "store/TextFilter.h"

#include <algorithm>

#include <charconv>
#include <chrono>

namespace store::reports {

std::int64_t AddFigure(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        throw StoreError("report figures out of range");
    return sum;
}

// SQLite numbers parameters from 1, and the values go in the order they were added. Each val call
// must therefore follow the order of the question marks in the text.
void Query::bindTo(Stmt& s) const {
    int i = 1;
    for (const auto& v : vals_) {
        if (std::holds_alternative<std::int64_t>(v))
            s.bind(i++, std::get<std::int64_t>(v));
        else
            s.bind(i++, std::get<std::string>(v));
    }
}

std::int64_t ReportId(const wire::Json& v) {
    if (v.is_number_integer())
        return v.get<std::int64_t>() > 0 ? v.get<std::int64_t>() : 0;
    // An integer was handled above, so this is a fraction such as 3.5, which cannot be an id.
    if (v.is_number())
        return -1;
    const std::string t = TrimText(v.is_string() ? v.get<std::string>() : std::string());
    if (t.empty())
        return 0;
    std::int64_t id = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), id);
    // The whole text must be digits of a fitting number: "12" gives 12, but "12a" stops early and
    // an overlong number sets ec, so both give -1.
    if (ec != std::errc() || end != t.data() + t.size() || id < 0)
        return -1;
    return id;
}

bool ValidReportDate(const std::string& t) {
    if (t.size() != 10 || t[4] != '-' || t[7] != '-')
        return false;
    // With only digits in these places, the stoi calls below cannot throw.
    for (size_t i = 0; i < 10; ++i)
        if (i != 4 && i != 7 && (t[i] < '0' || t[i] > '9'))
            return false;
    using namespace std::chrono;
    const year_month_day d{year(std::stoi(t.substr(0, 4))),
                           month(static_cast<unsigned>(std::stoi(t.substr(5, 2)))),
                           day(static_cast<unsigned>(std::stoi(t.substr(8, 2))))};
    // Checks the calendar too: 2024-02-29 passes, 2023-02-29 does not.
    return d.ok();
}

std::string ReportDatePart(const std::string& text) {
    const std::string t = TrimText(text);
    // "2024-05-01 08:30:00" is cut to its first ten characters; "2024-05-01x" keeps its length and
    // so fails the date check.
    if (t.size() > 10 && t.find_first_not_of("0123456789-: ") == std::string::npos)
        return t.substr(0, 10);
    return t;
}

bool ReadReportPeriod(const wire::Json& args, std::string& from, std::string& to,
                      std::string& message) {
    from = ReportDatePart(ledger::TextOf(args, "sDate"));
    to = ReportDatePart(ledger::TextOf(args, "eDate"));
    for (const std::string* d : {&from, &to})
        if (!d->empty() && !ValidReportDate(*d)) {
            message = "查询条件格式错误：日期！";
            return false;
        }
    // Both texts are valid yyyy-mm-dd dates by now, so comparing them as text compares them as
    // dates.
    if (!from.empty() && !to.empty() && to < from) {
        message = "开始日期不能大于结束日期！";
        return false;
    }
    return true;
}

void CommodityFilters(Query& q, const std::vector<std::string>& categories,
                      const std::string& tag) {
    if (!categories.empty())
        q.in("c.c_Type", categories);
    // Wrapping c_Tag in commas gives the first and last tag a comma on both sides, so a tag is
    // matched whole: "ab" is not found in ",abc,".
    if (!tag.empty())
        q.sql(" AND (',' || c.c_Tag || ',') LIKE ? ESCAPE '\\'")
            .val(ContainsPattern(tag, ",", ","));
}

std::string BaseUnitText(const std::string& base, const std::string& units) {
    // Units such as "箱(12)" give "箱"; without a bracket, find returns npos and the whole text is
    // used.
    return !base.empty() ? base : TrimText(units.substr(0, units.find('(')));
}

ledger::Scaled PriceOf(ledger::Scaled amount, ledger::Scaled qty) {
    // Dividing two scaled values cancels the scale, so the amount is multiplied by kScale first:
    // 25 over 10 gives 2.5 times kScale.
    return qty == 0 ? 0 : ledger::MulDiv(amount, ledger::kScale, qty);
}

bool OutsideDepots(const std::vector<std::int64_t>& allowed, std::int64_t depot) {
    // False when no warehouse is asked for, so limiting such a report to the allowed ones is up to
    // its query.
    return depot > 0 && !allowed.empty() &&
           std::find(allowed.begin(), allowed.end(), depot) == allowed.end();
}

} // namespace store::reports
