#pragma once
// Finding and ending the running copies of one program file.
//
// A process matches only when its executable (/proc/<pid>/exe) is exactly the given file, so a
// program elsewhere that merely shares the file name is never touched.
#include <QList>
#include <QString>

namespace platform {

// Ids of the processes (other than this one) whose executable is the file at exePath.
QList<qint64> ProcessesRunningFile(const QString& exePath);

// Asks every process running exePath to end (SIGTERM), waits up to graceMs, then kills the ones
// left (SIGKILL) and waits again. True when none of them runs the file any more; false when
// nothing matched or one survived.
bool EndProcessesRunningFile(const QString& exePath, int graceMs = 3000);

} // namespace platform
