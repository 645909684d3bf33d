#include "SingleInstance.h"

#include <QDir>
#include <QLockFile>
#include <memory>

namespace platform {

namespace {
std::unique_ptr<QLockFile> g_lock;
}

bool AcquireSingleInstance(const QString& folder) {
    if (g_lock)
        return true;
    auto lock =
        std::make_unique<QLockFile>(QDir(folder).filePath(QStringLiteral("QuilloStock.lock")));
    // Only a live owner counts: a crashed client must not block the next start.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0))
        return false;
    g_lock = std::move(lock);
    return true;
}

void ReleaseSingleInstance() {
    g_lock.reset();
}

} // namespace platform
