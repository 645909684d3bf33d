#pragma once
// A program folder with an installed client, the publisher's key pair and helpers to sign and
// serve a newer client.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <sodium.h>

struct Publisher {
    unsigned char pk[crypto_sign_PUBLICKEYBYTES];
    unsigned char sk[crypto_sign_SECRETKEYBYTES];
    Publisher() {
        if (sodium_init() < 0)
            qFatal("libsodium");
        crypto_sign_keypair(pk, sk);
    }
    QString PublicHex() const {
        return QString::fromLatin1(
            QByteArray(reinterpret_cast<const char*>(pk), sizeof pk).toHex());
    }
    QByteArray Sign(const QByteArray& data) const {
        QByteArray sig(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(sig.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()),
                             static_cast<unsigned long long>(data.size()), sk);
        return sig;
    }
};

inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool WriteAll(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// A runnable client of exactly size bytes: a shell script that notes "new <pid>" in
// started.txt beside itself, padded with a comment line.
inline QByteArray ScriptClient(qint64 size) {
    QByteArray s = "#!/bin/sh\necho \"new $$\" >> \"$(dirname \"$0\")/started.txt\"\n#";
    s += QByteArray(int(size - s.size() - 1), 'x');
    s += '\n';
    return s;
}

struct ProgramFolder {
    QTemporaryDir dir;
    QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
    QString Client() const { return Path("QuilloStock"); }

    // The installed build and the settings Update reads.
    void Install(const QString& base, const QString& key) {
        QVERIFY(QFile::copy(FAKE_CLIENT_OLD, Client()));
        QSettings ini(Path("parameter.ini"), QSettings::IniFormat);
        ini.setValue("Service/ServiceBase", base);
        ini.setValue("Service/PublisherKey", key);
        ini.sync();
    }
    QByteArray Started() const { return ReadAll(Path("started.txt")); }
};
