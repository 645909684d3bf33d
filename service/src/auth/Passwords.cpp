#include "Passwords.h"

#include <algorithm>
#include <sodium.h>

namespace auth {

bool InitCrypto() {
    return sodium_init() >= 0;
}

std::string HashPassword(const std::string& password, std::uint64_t opsLimit,
                         std::size_t memLimit) {
    opsLimit = std::max<std::uint64_t>(opsLimit, crypto_pwhash_OPSLIMIT_MIN);
    memLimit = std::max<std::size_t>(memLimit, crypto_pwhash_MEMLIMIT_MIN);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), opsLimit, memLimit) != 0)
        return {};
    return out;
}

bool VerifyPassword(const std::string& hash, const std::string& password) {
    if (hash.empty())
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

} // namespace auth
