/*
 * Builds setting keys by plain concatenation and passes their values to and from the core ini
 * helpers. For screen "A", grid "B" and tag 3, ColWKey gives "AB3ColW", so renaming a screen or
 * grid leaves its saved widths under the old key.
 */
#include "GridLayoutSettings.h"

#include <core/cache/ParameterIni.h>

namespace workspace::GridLayoutSettings {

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
    // A key stored with an empty value counts as absent and gives the fallback.
    const QString v = core::ReadIniString(key, 0);
    return v.isEmpty() ? fallback : QVariant(v);
}

QString ReadText(const QString& key) {
    return core::ReadIniString(key, 0);
}

bool ReadBool(const QString& key) {
    return core::ReadIniBool(key, 0);
}

void Write(const QString& key, const QVariant& value) {
    // Bools go through WriteIniBool, the counterpart of the ReadIniBool call in ReadBool.
    if (value.typeId() == QMetaType::Bool)
        core::WriteIniBool(key, value.toBool(), 0);
    else
        core::WriteIniString(key, value.toString(), 0);
}

} // namespace workspace::GridLayoutSettings
