/*
 * Reads the service's settings from the "Service" group of an INI file, each call opening the file
 * anew.
 */
#include "SharedServiceSettings.h"

#include <QSettings>
#include <QUrl>

namespace platform {

QString ReadServiceSetting(const QString& iniPath, const QString& key, const QString& fallback) {
    QSettings ini(iniPath, QSettings::IniFormat);
    // A missing key and an empty value look alike here, and both give the fallback.
    const QString v = ini.value(QStringLiteral("Service/") + key).toString();
    return v.isEmpty() ? fallback : v;
}

QString ServiceBaseFromIni(const QString& iniPath) {
    // A non-empty environment variable wins over the INI file.
    QString base = qEnvironmentVariable("QUILLO_SERVICE_URL");
    if (base.isEmpty())
        base = ReadServiceSetting(iniPath, QStringLiteral("ServiceBase"),
                                  QStringLiteral("http://127.0.0.1:8731"));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString PublisherKeyFromIni(const QString& iniPath) {
    return ReadServiceSetting(iniPath, QStringLiteral("PublisherKey"), QString()).trimmed();
}

QString HostOfBase(const QString& base) {
    // The port is left out; a base without a scheme gives no usable host.
    return QUrl(base).host();
}

} // namespace platform
