/*
 * Checks the single-instance lock between real processes by having the test program start itself
 * again with only childTry selected. The parent takes the lock on a temporary folder, passes that
 * folder in an environment variable and reads the child's exit code: 3 while it holds the lock, 0
 * after it has released it.
 */
#include "platform/SingleInstance.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The lock is per process: a second process on the same folder is refused, a dead owner's lock
// is taken over.
class TstSingle : public QObject {
    Q_OBJECT
private slots:
    void secondProcessRefused() {
        QTemporaryDir dir;
        if (qEnvironmentVariableIsSet("QUILLO_SINGLE_CHILD")) {
            QSKIP("child");
        }
        QVERIFY(platform::AcquireSingleInstance(dir.path()));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUILLO_SINGLE_DIR", dir.path());
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {"childTry"});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 3); // refused
        platform::ReleaseSingleInstance();
        child.start(QCoreApplication::applicationFilePath(), {"childTry"});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0); // free again
    }
    void childTry() {
        const QString d = qEnvironmentVariable("QUILLO_SINGLE_DIR");
        // In an ordinary run the variable is empty and this slot skips.
        if (d.isEmpty())
            QSKIP("only as child");
        ::exit(platform::AcquireSingleInstance(d) ? 0 : 3);
    }
};

QTEST_GUILESS_MAIN(TstSingle)
#include "tst_single.moc"
