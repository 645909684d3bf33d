/*
 * Verifies a file against a detached Ed25519 signature held in a second file. The key is decoded
 * first, then the signature is read, then the file itself, and the first step that fails decides
 * the result, so a bad key is reported even when the file is missing too. The file's bytes reach
 * libsodium as one block, mapped when possible and read into memory otherwise.
 */
#include "SignatureCheck.h"

#include <QByteArray>
#include <QFile>
#include <sodium.h>

namespace platform {

namespace {

bool DecodeKey(const QString& hex, unsigned char out[crypto_sign_PUBLICKEYBYTES]) {
    const QByteArray text = hex.trimmed().toLatin1();
    // Tested before decoding: 32 key bytes take exactly 64 digits, so 62 or 66 are refused.
    if (text.size() != crypto_sign_PUBLICKEYBYTES * 2)
        return false;
    size_t len = 0;
    return sodium_hex2bin(out, crypto_sign_PUBLICKEYBYTES, text.constData(), text.size(), nullptr,
                          &len, nullptr) == 0 &&
           len == crypto_sign_PUBLICKEYBYTES;
}

} // namespace

SignatureResult CheckFileSignature(const QString& filePath, const QString& signaturePath,
                                   const QString& publicKeyHex) {
    // A repeated call returns 1, so only a negative value means failure.
    if (sodium_init() < 0)
        return SignatureResult::Invalid;
    unsigned char key[crypto_sign_PUBLICKEYBYTES];
    if (!DecodeKey(publicKeyHex, key))
        return SignatureResult::NoKey;

    QFile sigFile(signaturePath);
    if (!sigFile.open(QIODevice::ReadOnly) || sigFile.size() != crypto_sign_BYTES)
        return SignatureResult::NoSignature;
    const QByteArray sig = sigFile.readAll();
    // A short read must stop here, because libsodium reads a full 64 bytes from the pointer it
    // gets.
    if (sig.size() != crypto_sign_BYTES)
        return SignatureResult::NoSignature;

    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0)
        return SignatureResult::NoFile;
    // Program files are a few megabytes; mapping avoids a second copy of them.
    const qint64 size = file.size();
    const uchar* data = file.map(0, size);
    QByteArray copy;
    if (!data) {
        copy = file.readAll();
        if (copy.size() != size)
            return SignatureResult::NoFile;
        data = reinterpret_cast<const uchar*>(copy.constData());
    }
    const int rc =
        crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(sig.constData()), data,
                                    static_cast<unsigned long long>(size), key);
    return rc == 0 ? SignatureResult::Valid : SignatureResult::Invalid;
}

} // namespace platform
