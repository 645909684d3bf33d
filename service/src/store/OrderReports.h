#pragma once
// The purchase and sales reports, computed from the ledger's stored orders and stock lines:
// order tracking per order line, the stock-in or stock-out lines, summaries per commodity and
// warehouse (and partner or staff member), the documents with what is still open, and the
// sales ranking. Every filter is a bound value; kinds, date kinds and states come from fixed
// sets.
#include "store/Db.h"
#include "store/ReportRows.h"
#include "store/RowWriter.h"
#include "wire/Json.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace store::reports {

enum class OrderReportKind {
    Track,      // "OdresTrack"
    Details,    // "OdreDetails"
    Sum,        // "OdresSum"
    SumPartner, // "OdresSumSupp"
    SumStaff,   // "OdresSumStaff"
    Payment,    // "OdresPayment"
    Ranking,    // "SellRanking"
};

// False for a kind name outside these reports.
bool OrderReportKindOf(const std::string& qryType, OrderReportKind& kind);

// Which rows the caller may see; one place for every list and report condition of the user.
struct DocumentScope {
    std::int64_t user = 0;
    bool seeOthers = true;                   // US_CKDJ: others' documents too
    std::vector<std::int64_t> allowedDepots; // the user's warehouses; empty = every one
};

struct OrderReportFilter {
    bool sales = false;
    int forward = 0, back = 0; // the kind and its return kind
    bool nothing = false;      // a value that can name nothing: the report is empty
    std::int64_t commodity = 0, partner = 0, staff = 0, depot = 0;
    std::string code;             // part of the document number
    std::string fromDate, toDate; // "yyyy-mm-dd"; empty = open
    enum class Date { Document, Saved, Expected, Arrived } date = Date::Document;
    std::vector<std::string> states; // tracking states; empty = all
    std::vector<std::string> partnerTypes;
    std::vector<std::string> categories;
    std::string tag;
    std::string circle; // the ranking by customer: the circle's name
    bool dropPaid = false;
    int rankingMode = 0; // 0 by commodity, 1 by customer
    DocumentScope scope;
};

// Reads the filter object (the envelope's "data", as text or object) of a kind; false with a
// message when it is malformed or names a kind, date kind or state outside the fixed sets.
bool ParseOrderReportQuery(const wire::Json& data, OrderReportKind kind, OrderReportFilter& out,
                           std::string& message);

bool OrderReportRows(Db& db, std::int64_t account, OrderReportKind kind,
                     const OrderReportFilter& filter, RowStream& rows);
wire::Json OrderReport(Db& db, std::int64_t account, OrderReportKind kind,
                       const OrderReportFilter& filter);
bool WriteOrderReport(Db& db, std::int64_t account, OrderReportKind kind,
                      const OrderReportFilter& filter,
                      const std::function<bool(std::string_view)>& out);

} // namespace store::reports
