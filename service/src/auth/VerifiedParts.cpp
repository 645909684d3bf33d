/*
 * Caches verified passwords as keyed digests in two linked containers: a list ordered by expiry
 * and a map that finds a digest's place in it. A caller asks contains first and calls remember
 * after a full verification succeeded. Both drop expired entries on the way, so no timer is
 * needed. One mutex guards the list, the map and the limits, and each change must touch both
 * containers.
 */
#include "VerifiedParts.h"

#include <sodium.h>

#include <array>
#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

namespace auth {

namespace {

using Digest = std::array<unsigned char, crypto_generichash_BYTES>;

struct DigestHash {
    std::size_t operator()(const Digest& d) const {
        std::size_t h;
        // The digest is already evenly spread, so its first bytes serve as the bucket hash.
        std::memcpy(&h, d.data(), sizeof h);
        return h;
    }
};

} // namespace

struct VerifiedParts::Impl {
    std::mutex mutex;
    unsigned char key[crypto_generichash_KEYBYTES];
    std::size_t capacity = 4096;
    std::chrono::seconds lifetime{300};
    // Oldest first; the map points into the list.
    std::list<std::pair<Digest, Clock::time_point>> order;
    std::unordered_map<Digest, decltype(order)::iterator, DigestHash> entries;

    // Reads only the key, which stays fixed after construction, so callers run it before taking
    // the mutex.
    Digest digest(std::int64_t userId, const std::string& storedHash,
                  const std::string& password) const {
        crypto_generichash_state st;
        crypto_generichash_init(&st, key, sizeof key, crypto_generichash_BYTES);
        unsigned char id[8];
        for (int i = 0; i < 8; ++i)
            id[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(userId) >> (8 * i));
        crypto_generichash_update(&st, id, sizeof id);
        // Lengths first, so that no two different triples feed the same bytes.
        const std::uint64_t lens[2] = {storedHash.size(), password.size()};
        crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(lens), sizeof lens);
        crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(storedHash.data()),
                                  storedHash.size());
        crypto_generichash_update(&st, reinterpret_cast<const unsigned char*>(password.data()),
                                  password.size());
        Digest out;
        crypto_generichash_final(&st, out.data(), out.size());
        return out;
    }

    void dropExpired(Clock::time_point now) {
        // May stop at the first live entry because expiry times rise along the list: all entries
        // share one lifetime. The map entry goes first, since its key is read from the list node.
        while (!order.empty() && order.front().second <= now) {
            entries.erase(order.front().first);
            order.pop_front();
        }
    }
};

VerifiedParts::VerifiedParts() : d_(new Impl) {
    randombytes_buf(d_->key, sizeof d_->key);
}

VerifiedParts::~VerifiedParts() {
    sodium_memzero(d_->key, sizeof d_->key);
    delete d_;
}

VerifiedParts& VerifiedParts::instance() {
    static VerifiedParts parts;
    return parts;
}

void VerifiedParts::configure(std::size_t capacity, std::chrono::seconds lifetime) {
    std::lock_guard lock(d_->mutex);
    d_->capacity = capacity;
    d_->lifetime = lifetime;
    // Entries made under the old lifetime would break the list's expiry order, so a new
    // configuration starts empty.
    d_->order.clear();
    d_->entries.clear();
}

bool VerifiedParts::contains(std::int64_t userId, const std::string& storedHash,
                             const std::string& password, Clock::time_point now) {
    const Digest k = d_->digest(userId, storedHash, password);
    std::lock_guard lock(d_->mutex);
    d_->dropExpired(now);
    // A hit does not extend the entry; it still expires one lifetime after it was remembered.
    return d_->entries.count(k) > 0;
}

void VerifiedParts::remember(std::int64_t userId, const std::string& storedHash,
                             const std::string& password, Clock::time_point now) {
    const Digest k = d_->digest(userId, storedHash, password);
    std::lock_guard lock(d_->mutex);
    // Must come before the eviction loop: with capacity 0 its condition would hold even for an
    // empty list, and front() would have no element.
    if (d_->capacity == 0)
        return;
    d_->dropExpired(now);
    // A digest remembered again is removed first, so it moves to the back with a new expiry and is
    // not listed twice.
    if (const auto it = d_->entries.find(k); it != d_->entries.end()) {
        d_->order.erase(it->second);
        d_->entries.erase(it);
    }
    // Makes room from the oldest end: with capacity 2 and A, B held, adding C drops A.
    while (d_->entries.size() >= d_->capacity) {
        d_->entries.erase(d_->order.front().first);
        d_->order.pop_front();
    }
    d_->order.emplace_back(k, now + d_->lifetime);
    // List iterators stay valid while other nodes come and go, so the map can keep them.
    d_->entries[k] = std::prev(d_->order.end());
}

void VerifiedParts::clear() {
    std::lock_guard lock(d_->mutex);
    d_->order.clear();
    d_->entries.clear();
}

std::size_t VerifiedParts::size() const {
    std::lock_guard lock(d_->mutex);
    return d_->entries.size();
}

} // namespace auth
