#pragma once
// Stock list rows as written once, shared by every list of the store until their document
// changes. A row is found by its document and `list_ver`, which every change of what the row
// shows replaces (triggers keep it for every writer), so a stale text is never found. The
// names of its warehouses and staff member are left out and put in at each list: a rename
// shows at once. Bounded in bytes; the rows used least recently go first, but never one used
// within the last half minute.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace store::ledger {

// A list row with two gaps: the warehouses' names go at `depotsAt`, the staff member's name at
// `staffAt` (each as a JSON text).
struct StockRowText {
    std::string text;
    std::size_t depotsAt = 0, staffAt = 0;
    std::int64_t staff = 0;
    std::string depots; // ",id,id,"
};

class StockRowCache {
public:
    struct Key {
        std::int64_t account = 0, doc = 0, version = 0;
    };
    // The cache of the store file at `path`.
    static StockRowCache& Of(const std::string& path);
    // The cached rows of `keys` (null where none is cached for that version), in one lock.
    void find(const std::vector<Key>& keys, std::vector<std::shared_ptr<const StockRowText>>& out);
    void put(const std::vector<std::pair<Key, std::shared_ptr<const StockRowText>>>& rows);
    // Whether rows are kept at all (a bound above 0).
    static bool enabled();
    std::size_t bytes() const;

private:
    struct State;
    StockRowCache();
    std::unique_ptr<State> state_;
};

// The bound of each store's cache in bytes (0: no cache).
void SetStockRowCacheBytes(std::size_t bytes);

} // namespace store::ledger
