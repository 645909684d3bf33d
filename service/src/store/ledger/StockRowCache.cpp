#include "StockRowCache.h"

#include <array>
#include <atomic>
#include <chrono>
#include <list>
#include <map>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace store::ledger {

namespace {
std::atomic<std::size_t> gBound{64u << 20};
// A row used within this many seconds stays. A list is read from its newest document to its
// oldest, again and again: were its rows more than the bound, evicting the least recently used
// would evict the rows its next reading needs next, and nothing would ever be found.
constexpr std::int64_t kWarmSeconds = 30;
// Lists of many workers look rows up at once, each lock held for one row: on a machine with
// more threads than cores, a thread preempted while holding the one lock of the whole cache
// would stall every list.
constexpr std::size_t kShards = 64;

std::int64_t NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct DocKey {
    std::int64_t account, doc;
    bool operator==(const DocKey& o) const { return account == o.account && doc == o.doc; }
};
struct DocKeyHash {
    std::size_t operator()(const DocKey& k) const {
        return std::hash<std::int64_t>()(k.doc * 1000003 + k.account);
    }
};
// What an entry costs beyond its texts: the node, the map's slot and the shared row.
constexpr std::size_t kEntryOverhead = 160;
} // namespace

struct StockRowCache::State {
    struct Entry {
        DocKey key;
        std::int64_t version;
        std::shared_ptr<const StockRowText> row;
        std::size_t cost;
        std::int64_t used; // seconds
    };
    struct Shard {
        std::mutex m;
        std::list<Entry> used; // most recently used first
        std::unordered_map<DocKey, std::list<Entry>::iterator, DocKeyHash> at;
        std::size_t bytes = 0;

        void drop(std::list<Entry>::iterator it) {
            bytes -= it->cost;
            at.erase(it->key);
            used.erase(it);
        }
    };
    std::array<Shard, kShards> shards;

    Shard& of(const DocKey& k) { return shards[DocKeyHash()(k) % kShards]; }
};

StockRowCache::StockRowCache() : state_(std::make_unique<State>()) {}

StockRowCache& StockRowCache::Of(const std::string& path) {
    static std::mutex m;
    // Never freed: lists of any thread may hold a store's cache while the service runs.
    static auto* caches = new std::map<std::string, StockRowCache*>;
    std::lock_guard lock(m);
    StockRowCache*& c = (*caches)[path];
    if (!c)
        c = new StockRowCache();
    return *c;
}

bool StockRowCache::enabled() {
    return gBound.load() > 0;
}

void StockRowCache::find(const std::vector<Key>& keys,
                         std::vector<std::shared_ptr<const StockRowText>>& out) {
    out.assign(keys.size(), nullptr);
    const std::int64_t now = NowSeconds();
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const DocKey key{keys[i].account, keys[i].doc};
        State::Shard& s = state_->of(key);
        std::lock_guard lock(s.m);
        const auto it = s.at.find(key);
        if (it == s.at.end() || it->second->version != keys[i].version)
            continue;
        out[i] = it->second->row;
        it->second->used = now;
        s.used.splice(s.used.begin(), s.used, it->second);
    }
}

void StockRowCache::put(
    const std::vector<std::pair<Key, std::shared_ptr<const StockRowText>>>& rows) {
    const std::size_t bound = gBound.load() / kShards;
    const std::int64_t now = NowSeconds();
    for (const auto& [k, row] : rows) {
        const DocKey key{k.account, k.doc};
        State::Shard& s = state_->of(key);
        std::lock_guard lock(s.m);
        // An older version of the row goes; a row from an older reading replaces a newer one
        // too, which only costs the next reading a miss.
        if (const auto it = s.at.find(key); it != s.at.end())
            s.drop(it->second);
        const std::size_t cost = row->text.capacity() + row->depots.capacity() + kEntryOverhead;
        while (s.bytes + cost > bound && !s.used.empty() &&
               s.used.back().used + kWarmSeconds <= now)
            s.drop(std::prev(s.used.end()));
        // Full of rows in use: the new one is not kept.
        if (s.bytes + cost > bound)
            continue;
        s.used.push_front({key, k.version, row, cost, now});
        s.at[key] = s.used.begin();
        s.bytes += cost;
    }
}

std::size_t StockRowCache::bytes() const {
    std::size_t total = 0;
    for (State::Shard& s : state_->shards) {
        std::lock_guard lock(s.m);
        total += s.bytes;
    }
    return total;
}

void SetStockRowCacheBytes(std::size_t bytes) {
    gBound = bytes;
}

} // namespace store::ledger
