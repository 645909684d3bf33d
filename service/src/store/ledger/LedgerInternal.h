#pragma once
// Pieces of the ledger that its own source files share; not for the operations.
#include "Ledger.h"

#include <string>

namespace store::ledger {

// An empty or taken number becomes the next free one of the series; noted as used.
std::string AssignDocumentNumber(Db& db, std::int64_t account, int series,
                                 const std::string& wanted, std::int64_t docId);
// Replaces the open item (none when the amount is 0 or there is no partner).
void PutPartnerItem(Db& db, std::int64_t account, std::int64_t item, std::int64_t partner,
                    BalanceKind kind, int direction, int reCode, const std::string& date,
                    Scaled amount, Scaled settled);
std::string NameOfPartner(Db& db, std::int64_t account, std::int64_t partner);
// "yyyy-mm-dd" of the text, today when it is no date.
std::string DocumentDate(const std::string& text);
// The value of a settlement account text (the part before the first blank).
std::string SettlementValue(const std::string& text);

// What receipts and payments wrote off an open item so far.
Scaled WrittenOffByFinance(Db& db, std::int64_t account, std::int64_t item);
// Money in less money out of a settlement account through receipts and payments.
Scaled FinanceCashOf(Db& db, std::int64_t account, const std::string& accountValue);

} // namespace store::ledger
