#pragma once
// One running client per program folder: a lock file there, held for the life of the process.
// A lock left by a process that died is taken over.
#include <QString>

namespace platform {

// True when this process now holds the lock of folder (kept until the process ends or
// ReleaseSingleInstance is called).
bool AcquireSingleInstance(const QString& folder);
void ReleaseSingleInstance();

} // namespace platform
