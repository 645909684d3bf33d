#pragma once
// Stock held by serial number or by batch, per account, commodity and warehouse: the table the
// stock documents book serials and batches into, and what the pickers read back.
// A batch is told apart by its number and its production date together, so two batches with
// the same number (the system number is the date and the commodity) never merge.
#include "Db.h"

#include <cstdint>
#include <string>
#include <vector>

namespace store {

enum class SerialKind { Imei, Batch }; // stored as 'imei' and 'batch'

struct SerialStockRow {
    std::int64_t commodity = 0;
    std::int64_t depot = 0; // the warehouse's d_ID
    SerialKind kind = SerialKind::Imei;
    std::string code;     // serial number or batch number
    std::string prodDate; // yyyy-mm-dd for a batch, "" for a serial number
    std::int64_t qty = 0; // scaled by 10^4
    std::string updated;  // last change, "yyyy-MM-dd hh:mm:ss"
};

// Adds qty (scaled by 10^4, negative to take out) to one serial or batch of a warehouse,
// creating the row when missing. Runs inside the caller's transaction when there is one.
void AddSerialStock(Db& db, std::int64_t account, std::int64_t commodity, std::int64_t depot,
                    SerialKind kind, const std::string& code, const std::string& prodDate,
                    std::int64_t qty);

// The quantity held of one serial or batch in a warehouse (0 when none).
std::int64_t SerialStockQty(Db& db, std::int64_t account, std::int64_t commodity,
                            std::int64_t depot, SerialKind kind, const std::string& code,
                            const std::string& prodDate);

// The serials or batches of a commodity held with a quantity above zero, in the warehouses
// listed (every warehouse when the list is empty), ordered by warehouse, production date and
// code.
std::vector<SerialStockRow> HeldSerialStock(Db& db, std::int64_t account, std::int64_t commodity,
                                            const std::vector<std::int64_t>& depots,
                                            SerialKind kind);

// The codes of a serial or batch list (",", ";" or line breaks between them), trimmed, empty
// pieces dropped; with unique, each code once in the order first seen.
std::vector<std::string> SplitCodeList(const std::string& text, bool unique = false);

} // namespace store
