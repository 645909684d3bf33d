#pragma once
// Where Update works and what it works on: its own folder only.
#include <QString>

namespace updater {

inline constexpr char kDownloadName[] = "exe.dll";      // the new client on the service
inline constexpr char kSignatureName[] = "exe.dll.sig"; // its detached signature

// The client's program file in the folder ("QuilloStock.exe" where the platform uses it).
QString ClientFileName();

// The folder of the running Update program; QUILLO_PROGRAM_DIR overrides it (tests).
QString ProgramFolder();
QString ProgramPath(const QString& name);

// The wait before the first request: 3000 ms, QUILLO_UPDATE_WAIT_MS shortens it for tests.
int StartWaitMs();

// The service's web root and the publisher's key, from the program folder's parameter.ini.
QString ServiceBase();
QString PublisherKey();

} // namespace updater
