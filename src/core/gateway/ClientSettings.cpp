#include "ClientSettings.h"

#include "core/util/ProgramFolder.h"

#include <QSettings>

namespace core {

namespace {

QString g_baseOverride;

QString Read(const char* key, const QString& fallback) {
    QSettings ini(ProgramPath(QStringLiteral("parameter.ini")), QSettings::IniFormat);
    const QString v = ini.value(QStringLiteral("Service/") + QLatin1String(key)).toString();
    return v.isEmpty() ? fallback : v;
}

} // namespace

QString RequestKey() {
    return Read("RequestKey", QStringLiteral("731"));
}
QString RememberKey() {
    return Read("RememberKey", QStringLiteral("20261221"));
}
QString CachedAnswerKey() {
    return Read("CachedAnswerKey", QStringLiteral("qsky"));
}

QString ServiceBase() {
    QString base = g_baseOverride;
    if (base.isEmpty())
        base = qEnvironmentVariable("QUILLO_SERVICE_URL");
    if (base.isEmpty())
        base = Read("ServiceBase", QStringLiteral("http://127.0.0.1:8731"));
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

QString PublisherPublicKey() {
    return Read("PublisherKey", QString());
}

void SetServiceBaseOverride(const QString& base) {
    g_baseOverride = base;
}

} // namespace core
