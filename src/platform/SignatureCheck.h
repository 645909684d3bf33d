#pragma once
// Checks a downloaded program file against the publisher's Ed25519 key.
//
// The signature is detached: a file of exactly 64 raw bytes made by libsodium's
// crypto_sign_detached over the whole file's bytes (no prehash). The public key is given as
// 64 hex digits. tools/quillo-sign makes keys and signatures in this form.
#include <QString>

namespace platform {

enum class SignatureResult {
    Valid,
    NoKey,       // the public key setting is empty or not 32 bytes of hex
    NoFile,      // the file is missing, empty or unreadable
    NoSignature, // the signature file is missing or not 64 bytes
    Invalid      // the signature does not match the file and key
};

SignatureResult CheckFileSignature(const QString& filePath, const QString& signaturePath,
                                   const QString& publicKeyHex);

inline bool HasValidSignature(const QString& filePath, const QString& signaturePath,
                              const QString& publicKeyHex) {
    return CheckFileSignature(filePath, signaturePath, publicKeyHex) == SignatureResult::Valid;
}

} // namespace platform
