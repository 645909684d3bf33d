#include "ClientSettings.h"

#include "core/util/ProgramFolder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QSettings>

namespace core {

namespace {

QString g_baseOverride;

// The [Service] values of parameter.ini, read once and again only when the file changes (its
// path, size or modification time) or a write through the settings functions says so. Every
// call reads them, so the file is looked at no more than once a second.
struct ServiceSection {
    QString path;
    qint64 size = -2;
    QDateTime modified;
    bool stale = true;
    QElapsedTimer checked;
    QHash<QString, QString> values;
};

constexpr qint64 kRecheckMs = 1000;

ServiceSection& Section() {
    static ServiceSection s;
    return s;
}

const ServiceSection& Current() {
    ServiceSection& s = Section();
    if (!s.stale && s.checked.isValid() && s.checked.elapsed() < kRecheckMs)
        return s;
    s.checked.start();
    const QString path = ProgramPath(QStringLiteral("parameter.ini"));
    const QFileInfo info(path);
    const qint64 size = info.exists() ? info.size() : -1;
    const QDateTime modified = info.exists() ? info.lastModified() : QDateTime();
    if (!s.stale && path == s.path && size == s.size && modified == s.modified)
        return s;
    s.values.clear();
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Service"));
    for (const QString& key : ini.childKeys())
        s.values.insert(key, ini.value(key).toString());
    s.path = path;
    s.size = size;
    s.modified = modified;
    s.stale = false;
    return s;
}

QString Read(const char* key, const QString& fallback) {
    const QString v = Current().values.value(QLatin1String(key));
    return v.isEmpty() ? fallback : v;
}

} // namespace

void ClientSettingsChanged() {
    Section().stale = true;
}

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
