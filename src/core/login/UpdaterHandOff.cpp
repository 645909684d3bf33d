/*
 * Obtains the updater program when it is absent, verifies it against the publisher's key and
 * launches it as a process of its own. A missing program is downloaded beside its final name,
 * checked and then installed; a program already in place only has a missing signature fetched.
 * Both paths meet in one last signature check before the launch, and a failed step returns false
 * without going on.
 */
#include "UpdaterHandOff.h"

#include "core/gateway/ClientSettings.h"
#include "core/gateway/UDownFile.h"
#include "core/util/ProgramFolder.h"
#include "platform/ProgramFile.h"
#include "platform/SignatureCheck.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace core {

namespace {

// One file of the download folder to path, through the download window.
bool Fetch(const QString& serviceName, const QString& path) {
    // A leftover from an earlier attempt goes first, so that it is not mistaken for this download.
    QFile::remove(path);
    return DownloadFile(serviceName, path);
}

} // namespace

int ClientBuildNumber() {
    return QUILLO_CLIENT_BUILD;
}

QString UpdaterFileName() {
#ifdef Q_OS_WIN
    return QStringLiteral("Update.exe");
#else
    return QStringLiteral("Update");
#endif
}

bool StartUpdater() {
    const QString exe = ProgramPath(UpdaterFileName());
    const QString sig = exe + QStringLiteral(".sig");

    if (!QFileInfo(exe).isFile()) {
        // Fetched under a temporary name and put in place only once it checks out.
        const QString part = exe + QStringLiteral(".download");
        // The signature is not requested when the program itself could not be fetched.
        if (!Fetch(QLatin1String(kUpdaterServiceName), part) ||
            !Fetch(QLatin1String(kUpdaterSignatureServiceName), sig)) {
            QFile::remove(part);
            QFile::remove(sig);
            return false;
        }
        if (!platform::HasValidSignature(part, sig, PublisherPublicKey()) ||
            platform::InstallProgramFile(part, exe) != platform::InstallResult::Installed) {
            QFile::remove(part);
            QFile::remove(sig);
            return false;
        }
    } else if (!QFileInfo(sig).isFile() &&
               !Fetch(QLatin1String(kUpdaterSignatureServiceName), sig)) {
        return false;
    }

    // This also runs right after an install, so what is checked is the file at its final place.
    // With both files deleted, the next call takes the download branch again.
    if (!platform::HasValidSignature(exe, sig, PublisherPublicKey())) {
        QFile::remove(exe);
        QFile::remove(sig);
        return false;
    }
    // The execute bits are added to the permissions already set; on Unix-like systems the start
    // fails without them.
    QFile::setPermissions(exe, QFile::permissions(exe) | QFileDevice::ExeOwner |
                                   QFileDevice::ExeGroup | QFileDevice::ExeOther);
    return QProcess::startDetached(exe, {});
}

} // namespace core
