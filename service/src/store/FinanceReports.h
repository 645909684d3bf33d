#pragma once
// The finance and sales-analysis reports over the ledger's stored documents: money movements
// per settlement account with the running balance, partners' payables and receivables, the
// statement of account, other income and expense lines, the profit of each sale and the sales
// ranked by gross profit. Every filter is a bound value; every figure is recomputed from the
// stored documents.
#include "store/Db.h"
#include "wire/Json.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace store::reports {

enum class FinanceReportKind {
    CashBank,       // "AccountsCashBank"
    PartnerBalance, // "CustPayable"
    Statement,      // "CustStatement"
    OtherBP,        // "OtherBP"
    SellProfit,     // "SellProfit"
    SellRanking,    // "SellRankingLR"
};

// False for a kind name outside these reports.
bool FinanceReportKindOf(const std::string& qryType, FinanceReportKind& kind);

struct FinanceReportFilter {
    bool nothing = false;                // a value that can name nothing (an id that is not one)
    std::int64_t partner = 0;            // 0 = all
    std::string fromDate;                // "yyyy-mm-dd"; empty = from the first document
    std::string toDate;                  // empty = no end
    std::string cashAccount;             // settlement account value; empty = all
    std::int64_t staff = 0;              // 0 = all
    bool payables = true;                // CustPayable: "1" payables, "2" receivables
    std::string partnerCategory;         // empty = every category
    bool lines = false;                  // CustStatement: a row per document line as well
    int billKind = 0;                    // OtherBP: 0 both, 1 other income, 2 other expense
    std::string item;                    // OtherBP: the category; empty = any
    std::string code;                    // SellProfit: a part of the document number
    bool byCustomer = false;             // SellRankingLR: per customer, else per commodity
    std::int64_t commodity = 0;          // SellRankingLR by commodity: 0 = all
    std::vector<std::string> categories; // commodity categories; empty = all
    std::string tag;                     // commodity tag; empty = all
    std::string group;                   // SellRankingLR by customer: the group id; empty = all
    std::vector<std::int64_t> allowedDepots; // lines in these warehouses only; empty = all
    bool hideCost = false;                   // the caller may not see cost figures
};

// Reads the query of a kind as the screens send it; false with a message when a value is
// malformed (or, on the statement, when no partner is named).
bool ParseFinanceReportQuery(const wire::Json& args, FinanceReportKind kind,
                             FinanceReportFilter& out, std::string& message);

// The rows written as JSON array text while they are read; false when writing failed.
bool WriteFinanceReport(Db& db, std::int64_t account, FinanceReportKind kind,
                        const FinanceReportFilter& filter,
                        const std::function<bool(std::string_view)>& out);

} // namespace store::reports
