/*
 * Hashes and verifies passwords with libsodium and draws random ones. Hashing and verifying each
 * hold a HashSlot for the length of the call, taken from one process-wide count, so together they
 * stay within the configured number. InitCrypto has to run before the others.
 */
#include "Passwords.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <sodium.h>

namespace auth {

namespace {

// Each hash takes its memory cost (19 MiB) while it runs: bound how many run at once, so a burst
// of logins cannot drive the service's memory up with the number of workers.
struct HashSlots {
    std::mutex m;
    std::condition_variable freed;
    int free = 2;
};

HashSlots& Slots() {
    static HashSlots slots;
    return slots;
}

class HashSlot {
public:
    HashSlot() {
        std::unique_lock lock(Slots().m);
        // The predicate is tested again after each wake-up, so a slot taken by another thread in
        // between just means waiting on.
        Slots().freed.wait(lock, [] { return Slots().free > 0; });
        --Slots().free;
    }
    ~HashSlot() {
        {
            std::lock_guard lock(Slots().m);
            ++Slots().free;
        }
        Slots().freed.notify_one();
    }
};

} // namespace

void SetConcurrentHashes(int n) {
    std::lock_guard lock(Slots().m);
    static int configured = 2;
    // Adds the difference instead of setting the count, because slots may be in use. Going from 2
    // to 1 with both taken makes free -1; it is 1 again once both are returned.
    Slots().free += std::max(n, 1) - configured;
    configured = std::max(n, 1);
}

bool InitCrypto() {
    return sodium_init() >= 0;
}

std::string HashPassword(const std::string& password, std::uint64_t opsLimit,
                         std::size_t memLimit) {
    opsLimit = std::max<std::uint64_t>(opsLimit, crypto_pwhash_OPSLIMIT_MIN);
    memLimit = std::max<std::size_t>(memLimit, crypto_pwhash_MEMLIMIT_MIN);
    char out[crypto_pwhash_STRBYTES];
    HashSlot slot;
    if (crypto_pwhash_str(out, password.data(), password.size(), opsLimit, memLimit) != 0)
        return {};
    return out;
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
    if (hash.empty())
        return false;
    HashSlot slot;
    // The stored text carries its own salt and cost, so hashes made under other settings still
    // verify.
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string DrawPassword(std::size_t length) {
    static const char kAlphabet[] = "abcdefghjkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    // Leaves out the terminating zero, which must not be drawn.
    const auto n = static_cast<std::uint32_t>(sizeof kAlphabet - 1);
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        out += kAlphabet[randombytes_uniform(n)];
    return out;
}

} // namespace auth
