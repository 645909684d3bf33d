#pragma once
// The client's side of handing over to Update: Update sits in the program folder, carries the
// publisher's signature, and is started on its own with no arguments.
#include <QString>
#include <QtGlobal>

namespace core {

// This client's build number (114 unless a release build set another).
int ClientBuildNumber();
// True when the build a login announces (M.exe) is newer than this client, so that a freshly
// installed release does not hand over again.
inline bool IsNewerClientBuild(qint64 announced) {
    return announced > ClientBuildNumber();
}

// Update's file in the program folder ("Update.exe" where the platform uses it), its signature
// beside it (+ ".sig"), and the names they have in the service's download folder.
QString UpdaterFileName();
inline constexpr char kUpdaterServiceName[] = "Update.exe";
inline constexpr char kUpdaterSignatureServiceName[] = "Update.exe.sig";

// Fetches Update and its signature from the service when Update is missing (its signature
// alone when only that is missing), checks the signature against the publisher's key, and
// starts Update detached. A file that fails the check is deleted. False when Update could not
// be obtained, checked or started; the caller shows the message.
bool StartUpdater();

} // namespace core
