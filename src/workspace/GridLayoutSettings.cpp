#include "GridLayoutSettings.h"

#include <core/util/ProgramFolder.h>

#include <QSettings>

namespace workspace::GridLayoutSettings {

namespace {
QString StateKey(const QString& key) {
    return QStringLiteral("State/") + key;
}
} // namespace

QString ColWKey(const QString& cls, const QString& grid, int tag) {
    return cls + grid + QString::number(tag) + QStringLiteral("ColW");
}
QString TreeColWKey(const QString& cls) {
    return cls + QStringLiteral("ColW");
}
QString PageRowNumKey(const QString& cls) {
    return cls + QStringLiteral("PageRowNum");
}
QString IsPageKey(const QString& cls) {
    return cls + QStringLiteral("IsPage");
}
QString QRcodePKey(const QString& cls) {
    return cls + QStringLiteral("QRcodeP");
}

QVariant Read(const QString& key, const QVariant& fallback) {
    QSettings ini(core::ProgramPath(QStringLiteral("parameter.ini")), QSettings::IniFormat);
    return ini.value(StateKey(key), fallback);
}

QString ReadText(const QString& key) {
    return Read(key).toString();
}

bool ReadBool(const QString& key) {
    const QString v = ReadText(key).trimmed().toLower();
    return v == QLatin1String("true") || v == QLatin1String("1");
}

void Write(const QString& key, const QVariant& value) {
    QSettings ini(core::ProgramPath(QStringLiteral("parameter.ini")), QSettings::IniFormat);
    ini.setValue(StateKey(key), value);
}

} // namespace workspace::GridLayoutSettings
