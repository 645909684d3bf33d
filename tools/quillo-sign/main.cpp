// quillo-sign: makes the publisher's key pair and the detached signatures that Update and the
// client check before they run a downloaded program file.
//
//   quillo-sign keygen SECRET_KEY_FILE        writes a new secret key (mode 0600), prints the
//                                             public key as hex
//   quillo-sign pubkey SECRET_KEY_FILE        prints the public key as hex
//   quillo-sign sign SECRET_KEY_FILE FILE SIG writes SIG: 64 bytes, Ed25519 over FILE's bytes
//   quillo-sign verify PUBLIC_HEX FILE SIG    exit 0 when SIG is valid
#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Returns 1 so that callers can print and leave in one statement; main keeps 2 for wrong usage.
int Fail(const std::string& what) {
    std::fprintf(stderr, "quillo-sign: %s\n", what.c_str());
    return 1;
}

// Replaces out with the file's whole content. An empty file still counts as success, so callers
// that need data must test for it.
bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

std::string Hex(const unsigned char* p, size_t n) {
    // sodium_bin2hex also writes a terminating NUL, so 32 bytes need 65 characters; pop_back then
    // leaves the 64 digits.
    std::string s(n * 2 + 1, '\0');
    sodium_bin2hex(s.data(), s.size(), p, n);
    s.pop_back();
    return s;
}

// Accepts exactly n * 2 hex digits after trimming trailing spaces and line ends, which lets it
// read the newline Keygen writes. With no ignore set passed, separators between digits are
// refused. Use out only when this returns true.
bool FromHex(const std::string& text, unsigned char* out, size_t n) {
    std::string t = text;
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' '))
        t.pop_back();
    size_t len = 0;
    return t.size() == n * 2 &&
           sodium_hex2bin(out, n, t.data(), t.size(), nullptr, &len, nullptr) == 0 && len == n;
}

// Expects the text form Keygen writes: 128 hex digits for a 64-byte key. On success the caller
// owns sk and has to wipe it after use.
bool ReadSecret(const std::string& path, unsigned char sk[crypto_sign_SECRETKEYBYTES]) {
    std::vector<unsigned char> raw;
    if (!ReadFile(path, raw))
        return false;
    const std::string text(raw.begin(), raw.end());
    sodium_memzero(raw.data(), raw.size());
    return FromHex(text, sk, crypto_sign_SECRETKEYBYTES);
}

// Stores the secret key first and prints the public key only once the file has been written and
// closed, so a printed key has a stored partner.
int Keygen(const std::string& path) {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(pk, sk);
    // O_EXCL: never overwrite a key that signed earlier releases.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return Fail("cannot create " + path + ": " + std::strerror(errno));
    ::fchmod(fd, 0600);
    // 128 digits plus a newline make 129 bytes. The binary key is wiped as soon as its hex copy
    // exists.
    std::string text = Hex(sk, sizeof sk) + "\n";
    sodium_memzero(sk, sizeof sk);
    // A short write counts as failure. The result is kept in ok so that text can be wiped before
    // either return.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    sodium_memzero(text.data(), text.size());
    // close comes first in the condition so the descriptor is released even when the write failed.
    // Removing the partial file also keeps O_EXCL from blocking another attempt at the same path.
    if (::close(fd) != 0 || !ok) {
        ::unlink(path.c_str());
        return Fail("cannot write " + path);
    }
    std::printf("%s\n", Hex(pk, sizeof pk).c_str());
    return 0;
}

int Pubkey(const std::string& path) {
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    if (!ReadSecret(path, sk))
        return Fail("cannot read a secret key from " + path);
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    // An Ed25519 secret key in libsodium carries its public key, so this extracts it and the key
    // file alone is enough.
    crypto_sign_ed25519_sk_to_pk(pk, sk);
    sodium_memzero(sk, sizeof sk);
    std::printf("%s\n", Hex(pk, sizeof pk).c_str());
    return 0;
}

// Writes the signature as 64 raw bytes, not hex, and replaces any file already at sigPath.
int Sign(const std::string& keyPath, const std::string& file, const std::string& sigPath) {
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    if (!ReadSecret(keyPath, sk))
        return Fail("cannot read a secret key from " + keyPath);
    std::vector<unsigned char> data;
    // An empty file is refused as well as an unreadable one. The key is already loaded here, so
    // this exit wipes it too.
    if (!ReadFile(file, data) || data.empty()) {
        sodium_memzero(sk, sizeof sk);
        return Fail("cannot read " + file);
    }
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, data.data(), data.size(), sk);
    sodium_memzero(sk, sizeof sk);
    std::ofstream out(sigPath, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(sig), sizeof sig);
    // Closing before the test flushes the buffer, so an error that appears only at that point,
    // such as a full disk, is still reported.
    out.close();
    if (!out)
        return Fail("cannot write " + sigPath);
    return 0;
}

// Takes the public key as hex text, not as a file name. The signature's length is checked first
// because crypto_sign_verify_detached gets only a pointer and reads 64 bytes from it.
int Verify(const std::string& pubHex, const std::string& file, const std::string& sigPath) {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    if (!FromHex(pubHex, pk, sizeof pk))
        return Fail("the public key must be 64 hex digits");
    std::vector<unsigned char> data, sig;
    if (!ReadFile(file, data) || !ReadFile(sigPath, sig) || sig.size() != crypto_sign_BYTES)
        return Fail("cannot read the file or its signature");
    if (crypto_sign_verify_detached(sig.data(), data.data(), data.size(), pk) != 0)
        return Fail("bad signature");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Has to precede the other libsodium calls. A result of 1 means it was already initialised, so
    // only negative values are failures.
    if (sodium_init() < 0)
        return Fail("libsodium did not start");
    // Each command needs its exact argument count; an unknown command or a wrong count falls
    // through to the usage text and exit code 2.
    const std::string cmd = argc > 1 ? argv[1] : "";
    if (cmd == "keygen" && argc == 3)
        return Keygen(argv[2]);
    if (cmd == "pubkey" && argc == 3)
        return Pubkey(argv[2]);
    if (cmd == "sign" && argc == 5)
        return Sign(argv[2], argv[3], argv[4]);
    if (cmd == "verify" && argc == 5)
        return Verify(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: quillo-sign keygen SECRET_KEY_FILE\n"
                         "       quillo-sign pubkey SECRET_KEY_FILE\n"
                         "       quillo-sign sign SECRET_KEY_FILE FILE SIGNATURE\n"
                         "       quillo-sign verify PUBLIC_KEY_HEX FILE SIGNATURE\n");
    return 2;
}
