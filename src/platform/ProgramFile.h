#pragma once
// Putting a downloaded, already checked program file in place of another.
#include <QString>

namespace platform {

// The file at path exists and cannot be replaced now: it is a folder, a process runs it, or
// its folder does not let us remove it.
bool FileIsInUse(const QString& path);

// Removes path when it exists; true when it is gone afterwards.
bool RemoveIfExists(const QString& path);

enum class InstallResult { Installed, InUse, Failed };

// Gives the file at from the run bits and renames it to to in one step, so the old program
// stays whole until the new one is there. InUse leaves both files as they were; Failed means
// from is missing or could not be prepared.
InstallResult InstallProgramFile(const QString& from, const QString& to);

} // namespace platform
