/*
 * Fetches into a .part file, checks its size, then swaps it in by renames, with the previous file
 * parked as .old until the new one is in place.
 */
#include "SafeDownload.h"

#include "ClientSettings.h"
#include "platform/RangedTransfer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace core {

bool DownloadReplacing(const QString& name, const QString& folder) {
    // Separators and ".." are refused so that the target stays inside folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
        name.contains(QLatin1String("..")))
        return false;
    QDir dir(folder);
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        return false;
    const QString target = dir.filePath(name);
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    platform::RangedTransfer transfer;
    platform::HeadInfo head;
    const QUrl url(ServiceBase() + QStringLiteral("/data/") + name);
    const platform::TransferResult r = transfer.Download(url, part, &head);
    const qint64 got = QFileInfo(part).size();
    // With a negative head.length any non-empty file passes; with a length of 1000, a file of 998
    // bytes fails.
    const bool complete = r.ok() && got > 0 && (head.length < 0 || got == head.length);
    if (!complete) {
        QFile::remove(part);
        return false;
    }
    // QFile::rename does not overwrite, so a leftover .old has to go first.
    QFile::remove(target + QStringLiteral(".old"));
    if (QFile::exists(target) && !QFile::rename(target, target + QStringLiteral(".old"))) {
        QFile::remove(part);
        return false;
    }
    if (!QFile::rename(part, target)) {
        QFile::rename(target + QStringLiteral(".old"), target);
        QFile::remove(part);
        return false;
    }
    QFile::remove(target + QStringLiteral(".old"));
    return true;
}

} // namespace core
