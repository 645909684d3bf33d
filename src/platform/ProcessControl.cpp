/*
 * Finds processes by the executable their /proc entry links to, and ends them in two stages.
 * EndProcessesRunningFile opens a pidfd for each match, checks the match again, sends SIGTERM,
 * polls until the targets are gone or the time is up, then sends SIGKILL to those left and polls
 * once more. The pidfds stay open through both stages and are closed at the end. Where the system
 * offers no pidfd, signalling and checking fall back to the plain pid.
 */
#include "ProcessControl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <climits>
#include <csignal>
#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

QString ExeOf(qint64 pid) {
    const QByteArray link = QByteArray("/proc/") + QByteArray::number(pid) + "/exe";
    char buf[PATH_MAX];
    const ssize_t n = ::readlink(link.constData(), buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    // readlink writes no terminating zero, so the length has to come from its result.
    return QString::fromLocal8Bit(buf, static_cast<int>(n));
}

// The /proc link holds a resolved path, so symbolic links in the given path must be resolved
// before comparing. A file that does not exist has no canonical path and falls back to the
// absolute one.
QString Canonical(const QString& path) {
    const QString c = QFileInfo(path).canonicalFilePath();
    return c.isEmpty() ? QFileInfo(path).absoluteFilePath() : c;
}

// A pidfd pins the process, so a recycled pid can never receive our signal.
int OpenPidFd(qint64 pid) {
#ifdef SYS_pidfd_open
    return static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
#else
    errno = ENOSYS;
    return -1;
#endif
}

bool SendSignal(int pidfd, qint64 pid, int sig) {
#ifdef SYS_pidfd_send_signal
    if (pidfd >= 0)
        return ::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0) == 0;
#endif
    return ::kill(static_cast<pid_t>(pid), sig) == 0;
}

struct Target {
    qint64 pid;
    int pidfd;
};

bool Gone(const Target& t, const QString& exe) {
    if (t.pidfd >= 0) {
        pollfd p{t.pidfd, POLLIN, 0};
        // A pidfd becomes readable when its process ends; the zero timeout makes this a check
        // without waiting.
        if (::poll(&p, 1, 0) > 0)
            return true;
    }
    return ExeOf(t.pid) != exe;
}

bool WaitGone(const QList<Target>& targets, const QString& exe, int ms) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        bool all = true;
        for (const Target& t : targets)
            all = all && Gone(t, exe);
        if (all)
            return true;
        // Tested after the processes, so even a wait of 0 ms checks them once.
        if (clock.elapsed() >= ms)
            return false;
        QThread::msleep(20);
    }
}

} // namespace

QList<qint64> ProcessesRunningFile(const QString& exePath) {
    const QString exe = Canonical(exePath);
    const qint64 self = ::getpid();
    QList<qint64> found;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& e : entries) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok || pid == self)
            continue;
        if (ExeOf(pid) == exe)
            found.append(pid);
    }
    return found;
}

bool EndProcessesRunningFile(const QString& exePath, int graceMs) {
    const QString exe = Canonical(exePath);
    QList<Target> targets;
    for (qint64 pid : ProcessesRunningFile(exePath)) {
        const int fd = OpenPidFd(pid);
        // Check again through the pinned process: the pid may have been reused meanwhile.
        if (ExeOf(pid) != exe) {
            if (fd >= 0)
                ::close(fd);
            continue;
        }
        targets.append({pid, fd});
    }
    if (targets.isEmpty())
        return false;
    for (const Target& t : targets)
        SendSignal(t.pidfd, t.pid, SIGTERM);
    bool done = WaitGone(targets, exe, graceMs);
    if (!done) {
        for (const Target& t : targets)
            if (!Gone(t, exe))
                SendSignal(t.pidfd, t.pid, SIGKILL);
        // The second wait has its own full time: with graceMs at 3000 the call can take about 6
        // seconds.
        done = WaitGone(targets, exe, graceMs);
    }
    for (const Target& t : targets)
        if (t.pidfd >= 0)
            ::close(t.pidfd);
    return done;
}

} // namespace platform
