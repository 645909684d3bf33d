/*
 * Picks the folder for the client's own files and builds paths inside it; the choice is made anew
 * on each call.
 */
#include "ProgramFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace core {

QString ProgramFolder() {
    const QString env = qEnvironmentVariable("QUILLO_PROGRAM_DIR");
    QString dir;
    if (!env.isEmpty()) {
        dir = env;
    } else {
        const QString exeDir = QCoreApplication::applicationDirPath();
        if (!exeDir.isEmpty() && QFileInfo(exeDir).isWritable())
            dir = exeDir;
        else
            dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    }
    // Created here so that callers can write at once; an existing folder is left as it is.
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

QString ProgramPath(const QString& name) {
    return QDir(ProgramFolder()).filePath(name);
}

} // namespace core
