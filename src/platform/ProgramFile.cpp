/*
 * Replaces a program file by renaming a prepared one over it, after checking that the target is
 * neither a folder, nor running, nor in a folder without write access. InstallProgramFile relies
 * on FileIsInUse for that check and reports the outcome as an InstallResult.
 */
#include "ProgramFile.h"

#include "ProcessControl.h"

#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <unistd.h>

namespace platform {

bool FileIsInUse(const QString& path) {
    const QFileInfo info(path);
    // exists() follows links, so a link whose target is missing shows up only through isSymLink().
    if (!info.exists() && !info.isSymLink())
        return false;
    if (info.isDir())
        return true;
    if (!ProcessesRunningFile(path).isEmpty())
        return true;
    // Renaming over a file or removing it changes the folder's entries, so the folder's write
    // permission is what counts.
    return ::access(QFile::encodeName(info.absolutePath()).constData(), W_OK) != 0;
}

bool RemoveIfExists(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir())
        return false;
    return QFile::remove(path) || !QFileInfo::exists(path);
}

InstallResult InstallProgramFile(const QString& from, const QString& to) {
    const QFileInfo src(from);
    if (!src.isFile() || src.size() <= 0)
        return InstallResult::Failed;
    if (FileIsInUse(to))
        return InstallResult::InUse;
    const auto exec = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                      QFileDevice::ExeOther;
    // Done before the rename, so the program is already executable when it appears under its final
    // name.
    if (!QFile::setPermissions(from, exec))
        return InstallResult::Failed;
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return QFileInfo::exists(from) ? InstallResult::InUse : InstallResult::Failed;
    return InstallResult::Installed;
}

} // namespace platform
