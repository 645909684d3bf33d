#pragma once
// Per-screen layout keys of parameter.ini, section "State": column widths, page size, paging and
// scan mode. "cls" is the screen's class name, "grid" the grid's object name, "tag" its Tag.
#include <QString>
#include <QVariant>

namespace workspace {

namespace GridLayoutSettings {

QString ColWKey(const QString& cls, const QString& grid, int tag); // cls + grid + tag + "ColW"
QString TreeColWKey(const QString& cls);                           // cls + "ColW"
QString PageRowNumKey(const QString& cls);                         // cls + "PageRowNum"
QString IsPageKey(const QString& cls);                             // cls + "IsPage"
QString QRcodePKey(const QString& cls);                            // cls + "QRcodeP"

QVariant Read(const QString& key, const QVariant& fallback = {});
QString ReadText(const QString& key);
bool ReadBool(const QString& key);
void Write(const QString& key, const QVariant& value);

} // namespace GridLayoutSettings

} // namespace workspace
