#pragma once
// Salted password hashes (libsodium crypto_pwhash_str).
#include <cstdint>
#include <string>

namespace auth {

// Call once at start; false when libsodium cannot start.
bool InitCrypto();

// The hash text to store; empty when hashing failed (out of memory).
std::string HashPassword(const std::string& password, std::uint64_t opsLimit, std::size_t memLimit);
bool VerifyPassword(const std::string& hash, const std::string& password);

// A password drawn at random for a new user or a reset: `length` characters of letters and
// digits that are not easily mistaken for one another.
std::string DrawPassword(std::size_t length = 8);

// How many hashes or verifications may run at once (default 2); the others wait.
void SetConcurrentHashes(int n);

} // namespace auth
