#pragma once
// Remembers user parts whose password was verified, so that a request of a logged-in session
// does not pay for a full password hash. Entries are keyed hashes (a random key made at start)
// of the user id, the stored password hash and the sent password: nothing kept can reveal the
// password, and a changed password no longer matches.
#include <chrono>
#include <cstdint>
#include <string>

namespace auth {

class VerifiedParts {
public:
    using Clock = std::chrono::steady_clock;

    static VerifiedParts& instance();

    // capacity 0 turns remembering off.
    void configure(std::size_t capacity, std::chrono::seconds lifetime);

    bool contains(std::int64_t userId, const std::string& storedHash, const std::string& password,
                  Clock::time_point now = Clock::now());
    void remember(std::int64_t userId, const std::string& storedHash, const std::string& password,
                  Clock::time_point now = Clock::now());
    void clear();
    std::size_t size() const;

    VerifiedParts();
    ~VerifiedParts();

private:
    struct Impl;
    Impl* d_;
};

} // namespace auth
