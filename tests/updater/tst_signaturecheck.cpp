// The publisher's signature on program files: what passes, what fails, and that the release
// tool's keys and signatures are the ones the check accepts.
#include "platform/SignatureCheck.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sodium.h>

using platform::SignatureResult;

// Lets the enum travel in a QVariant, which the test table needs for its expected column.
Q_DECLARE_METATYPE(platform::SignatureResult)

namespace {

QByteArray Hex(const unsigned char* p, size_t n) {
    return QByteArray(reinterpret_cast<const char*>(p), int(n)).toHex();
}

// Replaces any earlier content. The file is closed on return, so the check that follows reads all
// of the data.
void Write(const QString& path, const QByteArray& data) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

} // namespace

// Checks CheckFileSignature against signatures made in two ways: directly with libsodium from a
// key pair created in initTestCase, and by the release tool run as a separate program. The table
// in cases_data separates a signature that does not match (Invalid) from input that cannot be
// checked at all (NoFile, NoSignature, NoKey).
class TestSignatureCheck : public QObject {
    Q_OBJECT
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    // A well-formed key that signed nothing here; its secret half is dropped at the end of
    // initTestCase.
    unsigned char otherPk[crypto_sign_PUBLICKEYBYTES];

    // Returns the 64 raw signature bytes, the form expected in a .sig file. It needs sk, so
    // initTestCase must have run; the test data functions run after it.
    QByteArray Sign(const QByteArray& data) {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long long>(data.size()), sk);
        return sig;
    }

private slots:
    void initTestCase() {
        // sodium_init returns 1 when the library was already set up, so only a negative value is a
        // failure.
        QVERIFY(sodium_init() >= 0);
        crypto_sign_keypair(pk, sk);
        unsigned char otherSk[crypto_sign_SECRETKEYBYTES];
        crypto_sign_keypair(otherPk, otherSk);
    }

    void cases_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("signature"); // "" = no signature file
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<SignatureResult>("expected");

        // The bytes follow a pattern, i * 7 cut to 8 bits: byte 40 is 280 - 256 = 24. A fixed
        // pattern makes the content the same in every run.
        QByteArray program(70000, '\0');
        for (int i = 0; i < program.size(); ++i)
            program[i] = char(i * 7);
        const QByteArray sig = Sign(program);
        const QByteArray key = Hex(pk, sizeof pk);
        QByteArray tampered = program;
        // Flipping one bit always changes the byte, and the place is far enough in that reading
        // just the start of the file would miss it.
        tampered[40000] = char(tampered[40000] ^ 1);
        QByteArray badSig = sig;
        badSig[3] = char(badSig[3] ^ 0x80);

        QTest::newRow("valid") << program << sig << key << SignatureResult::Valid;
        // The key is accepted in capitals and with white space around it, as may happen when it is
        // copied into a settings file by hand.
        QTest::newRow("valid, key with blanks")
            << program << sig << (" " + key.toUpper() + "\n") << SignatureResult::Valid;
        QTest::newRow("one byte changed") << tampered << sig << key << SignatureResult::Invalid;
        QTest::newRow("signature changed") << program << badSig << key << SignatureResult::Invalid;
        QTest::newRow("truncated file")
            << program.left(program.size() - 1) << sig << key << SignatureResult::Invalid;
        QTest::newRow("other publisher")
            << program << sig << Hex(otherPk, sizeof otherPk) << SignatureResult::Invalid;
        QTest::newRow("no signature")
            << program << QByteArray() << key << SignatureResult::NoSignature;
        // 63 bytes are one short of a signature. A wrong length counts as no signature and not as
        // an invalid one, and so does the 65-byte row below.
        QTest::newRow("short signature")
            << program << sig.left(63) << key << SignatureResult::NoSignature;
        QTest::newRow("signature with a tail")
            << program << (sig + "\n") << key << SignatureResult::NoSignature;
        // The signature is correct for zero bytes of data, yet an empty program file is reported
        // as NoFile.
        QTest::newRow("empty file")
            << QByteArray() << Sign(QByteArray()) << key << SignatureResult::NoFile;
        QTest::newRow("no key") << program << sig << QByteArray() << SignatureResult::NoKey;
        // 62 digits give 31 bytes, one short of a key.
        QTest::newRow("short key") << program << sig << key.left(62) << SignatureResult::NoKey;
        // The length is right at 64 characters, so only the digits themselves can be at fault.
        QTest::newRow("key not hex")
            << program << sig << QByteArray(64, 'z') << SignatureResult::NoKey;
    }

    void cases() {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, signature);
        QFETCH(QByteArray, key);
        QFETCH(SignatureResult, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("exe.dll");
        Write(path, file);
        // An empty signature column writes no .sig at all, so that row covers a missing file and
        // not an empty one.
        if (!signature.isEmpty())
            Write(path + ".sig", signature);
        QCOMPARE(platform::CheckFileSignature(path, path + ".sig", QString::fromLatin1(key)),
                 expected);
    }

    // The signature file is there and the key is good, so NoFile can only come from the missing
    // program.
    void missingFile() {
        QTemporaryDir dir;
        Write(dir.filePath("x.sig"), Sign("x"));
        QCOMPARE(platform::CheckFileSignature(dir.filePath("x"), dir.filePath("x.sig"),
                                              QString::fromLatin1(Hex(pk, sizeof pk))),
                 SignatureResult::NoFile);
    }

    // The key pair and signature written by the release tool pass the check; the secret key
    // file is private to its owner and an existing key is never overwritten.
    void releaseToolInterop() {
        QTemporaryDir dir;
        const QString keyPath = dir.filePath("publisher.key");
        QProcess gen;
        gen.start(QUILLO_SIGN_BIN, {"keygen", keyPath});
        QVERIFY(gen.waitForFinished());
        QCOMPARE(gen.exitCode(), 0);
        const QString pub = QString::fromLatin1(gen.readAllStandardOutput()).trimmed();
        QCOMPARE(pub.size(), 64);
        // Qt also reports the rights of the current user as separate User flags. With those masked
        // out, exactly read and write for the owner must remain, which is mode 0600.
        QCOMPARE(QFile::permissions(keyPath) &
                     ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        QProcess again;
        again.start(QUILLO_SIGN_BIN, {"keygen", keyPath});
        QVERIFY(again.waitForFinished());
        // The second keygen must fail. The signing and pubkey steps below run after it and still
        // have to match the first public key, which shows that the key file was left as it was.
        QVERIFY(again.exitCode() != 0);

        const QString file = dir.filePath("Update.exe");
        Write(file, QByteArray(12345, 'u'));
        QProcess sign;
        sign.start(QUILLO_SIGN_BIN, {"sign", keyPath, file, file + ".sig"});
        QVERIFY(sign.waitForFinished());
        QCOMPARE(sign.exitCode(), 0);
        // The check gets the key exactly as keygen printed it, so the tool's hex form and its raw
        // signature file are both covered.
        QCOMPARE(platform::CheckFileSignature(file, file + ".sig", pub), SignatureResult::Valid);

        QProcess pubkey;
        pubkey.start(QUILLO_SIGN_BIN, {"pubkey", keyPath});
        QVERIFY(pubkey.waitForFinished());
        // The public key can be recovered from the key file alone and equals the one printed at
        // creation.
        QCOMPARE(QString::fromLatin1(pubkey.readAllStandardOutput()).trimmed(), pub);
    }
};

QTEST_GUILESS_MAIN(TestSignatureCheck)
#include "tst_signaturecheck.moc"
