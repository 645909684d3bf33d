#pragma once
// What the list and report queries share: SQL text built together with its bound values and
// the checks of their ids and dates (the rows themselves are written through RowWriter.h).
#include "store/Db.h"
#include "wire/Json.h"

#include <cstdint>
#include <functional>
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

} // namespace store::reports
