#pragma once
// The finance reports over the ledger's stored money: the cash and bank movements with each
// account's running balance, and the partners' payables and receivables with their running
// balance. Every filter is a bound value; a balance is recomputed from the stored documents.
#include "store/Db.h"
#include "wire/Json.h"

#include <cstdint>
#include <string>

namespace store::reports {

struct FinanceReportFilter {
    std::int64_t partner = 0;    // 0 = all
    std::string fromDate;        // "yyyy-mm-dd"; empty = from the first movement
    std::string toDate;          // empty = no end
    std::string cashAccount;     // settlement account value; empty = all
    std::int64_t staff = 0;      // 0 = all
    bool staffUnknown = false;   // a staff text that names no id: nothing matches
    bool payables = true;        // CustPayable: "1" payables, "2" receivables
    std::string partnerCategory; // empty = every category
    bool lines = false;          // CustStatement: a row per document line as well
};

// Reads the query of "AccountsCashBank" or "CustPayable"; false with a message when a value is
// malformed.
bool ParseFinanceReportQuery(const wire::Json& args, FinanceReportFilter& out,
                             std::string& message);

// One row per money movement in the period, per account in date order, each account closed by
// a "小计" row that carries only its closing balance.
wire::Json CashBankReport(Db& db, std::int64_t account, const FinanceReportFilter& filter);
// Per partner in date order what each document adds to the payable (receivable) and to the
// advance, with the running balance; each partner closed by a "小计" row with only the balance.
wire::Json PartnerBalanceReport(Db& db, std::int64_t account, const FinanceReportFilter& filter);

// A partner's stock documents in date order with what each one came to, what was settled of
// it (paid at the document and written off) and what is left of that document.
wire::Json StatementReport(Db& db, std::int64_t account, const FinanceReportFilter& filter);

} // namespace store::reports
