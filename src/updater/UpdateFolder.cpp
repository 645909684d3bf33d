/*
 * Tells Update where it works and with which settings; all paths are built on ProgramFolder, so
 * overriding the folder moves the client file and parameter.ini together.
 */
#include "UpdateFolder.h"

#include "platform/SharedServiceSettings.h"

#include <QCoreApplication>
#include <QDir>

namespace updater {

QString ClientFileName() {
#ifdef Q_OS_WIN
    return QStringLiteral("QuilloStock.exe");
#else
    return QStringLiteral("QuilloStock");
#endif
}

QString ProgramFolder() {
    // An empty variable counts as unset, and a relative one is resolved against the current
    // directory.
    const QString env = qEnvironmentVariable("QUILLO_PROGRAM_DIR");
    const QString dir = env.isEmpty() ? QCoreApplication::applicationDirPath() : env;
    return QDir(dir).absolutePath();
}

QString ProgramPath(const QString& name) {
    return QDir(ProgramFolder()).filePath(name);
}

int StartWaitMs() {
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("QUILLO_UPDATE_WAIT_MS", &ok);
    // 0 means no wait; a negative or unreadable value falls back to 3000.
    return ok && ms >= 0 ? ms : 3000;
}

QString ServiceBase() {
    return platform::ServiceBaseFromIni(ProgramPath(QStringLiteral("parameter.ini")));
}

QString PublisherKey() {
    return platform::PublisherKeyFromIni(ProgramPath(QStringLiteral("parameter.ini")));
}

} // namespace updater
