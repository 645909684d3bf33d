#include "ParameterIni.h"

#include "core/util/ProgramFolder.h"

#include "core/gateway/ClientSettings.h"

#include <QSettings>
#include <QStringList>

namespace core {

namespace {

QString FullKey(const QString& key, int section) {
    const QString name = IniSectionName(section);
    return name.isEmpty() ? key : name + QLatin1Char('/') + key;
}

void Write(const QString& key, const QString& text, int section) {
    if (key.isEmpty())
        return;
    QSettings ini(ParameterIniPath(), QSettings::IniFormat);
    ini.setValue(FullKey(key, section), text);
    ini.sync();
    ClientSettingsChanged();
}

// The stored value as text, or a null QString when it is missing or the file is unreadable.
QString Read(const QString& key, int section) {
    if (key.isEmpty())
        return {};
    QSettings ini(ParameterIniPath(), QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return {};
    const QVariant v = ini.value(FullKey(key, section));
    if (!v.isValid())
        return {};
    // An unquoted comma list (a hand-edited column-width list) comes back as a list.
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList().join(QLatin1Char(','));
    return v.toString();
}

} // namespace

QString ParameterIniPath() {
    return ProgramPath(QStringLiteral("parameter.ini"));
}

QString IniSectionName(int section) {
    switch (section) {
    case 0:
        return QStringLiteral("State");
    case 1:
        return QStringLiteral("System");
    default:
        return {};
    }
}

void WriteIniString(const QString& key, const QString& value, int section) {
    Write(key, value, section);
}

void WriteIniInteger(const QString& key, int value, int section) {
    Write(key, QString::number(value), section);
}

void WriteIniBool(const QString& key, bool value, int section) {
    Write(key, value ? QStringLiteral("1") : QStringLiteral("0"), section);
}

QString ReadIniString(const QString& key, int section) {
    const QString v = Read(key, section);
    return v.isNull() ? QString(QLatin1String("")) : v;
}

int ReadIniInteger(const QString& key, int section) {
    bool ok = false;
    const int n = Read(key, section).trimmed().toInt(&ok);
    return ok ? n : -1;
}

bool ReadIniBool(const QString& key, int section) {
    bool ok = false;
    const int n = Read(key, section).trimmed().toInt(&ok);
    return ok && n != 0;
}

} // namespace core
