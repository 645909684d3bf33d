// Ending the running copies of one program file, and only those.
#include "platform/ProcessControl.h"
#include "platform/ProgramFile.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Copies the stand-in client to dir/name and starts it so that it stays up.
QProcess* StartCopy(const QString& dir, const QString& name, bool ignoreTerm, QObject* parent) {
    const QString path = QDir(dir).filePath(name);
    // QFile::copy does not overwrite, so a leftover of that name would make it fail.
    QFile::remove(path);
    if (!QFile::copy(FAKE_CLIENT_OLD, path))
        return nullptr;
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::ExeOwner);
    // The parent owns the process object, so callers do not delete it.
    auto* p = new QProcess(parent);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The copy ends by itself after 60 seconds at the latest, even if a failed check leaves it
    // running.
    env.insert("FAKE_CLIENT_SLEEP", "60");
    if (ignoreTerm)
        env.insert("FAKE_CLIENT_IGNORE_TERM", "1");
    p->setProcessEnvironment(env);
    p->start(path, {});
    if (!p->waitForStarted())
        return nullptr;
    // Started once it has written its note.
    for (int i = 0; i < 100 && !QFile::exists(QDir(dir).filePath("started.txt")); ++i)
        QTest::qWait(20);
    // The wait for the note is at most 100 rounds of 20 ms, about 2 seconds. The note matters with
    // ignoreTerm: the client sets its signal handling before writing it, so a SIGTERM sent after
    // this point is really ignored.
    return p;
}

} // namespace

class TestProcessControl : public QObject {
    Q_OBJECT
private slots:
    void onlyThatFile_data() {
        QTest::addColumn<bool>("ignoreTerm");
        QTest::newRow("ends on request") << false;
        // A polite request does not end this copy, so EndProcessesRunningFile has to use stronger
        // means and still report true.
        QTest::newRow("ignores SIGTERM") << true;
    }

    // A program of the same name in another folder runs on.
    void onlyThatFile() {
        QFETCH(bool, ignoreTerm);
        QTemporaryDir mine, other;
        QProcess* a = StartCopy(mine.path(), "QuilloStock", ignoreTerm, this);
        QProcess* b = StartCopy(other.path(), "QuilloStock", false, this);
        QVERIFY(a && b);
        const QString path = QDir(mine.path()).filePath("QuilloStock");

        QCOMPARE(platform::ProcessesRunningFile(path), QList<qint64>{a->processId()});
        QVERIFY(platform::FileIsInUse(path));
        QVERIFY(platform::EndProcessesRunningFile(path, 500));
        // The copy is a child of this test and stays in the process table until QProcess collects
        // it, so this wait must come before the list is expected to be empty.
        QVERIFY(a->waitForFinished(5000));
        QVERIFY(platform::ProcessesRunningFile(path).isEmpty());
        QVERIFY(!platform::FileIsInUse(path));

        QCOMPARE(b->state(), QProcess::Running);
        // state() is only what QProcess last noticed, so the system's process list is asked as
        // well.
        QCOMPARE(platform::ProcessesRunningFile(QDir(other.path()).filePath("QuilloStock")),
                 QList<qint64>{b->processId()});
        b->kill();
        b->waitForFinished();
    }

    void nothingRunning() {
        QTemporaryDir dir;
        const QString path = dir.filePath("QuilloStock");
        QVERIFY(QFile::copy(FAKE_CLIENT_OLD, path));
        QVERIFY(platform::ProcessesRunningFile(path).isEmpty());
        // False here means that there was nothing to end.
        QVERIFY(!platform::EndProcessesRunningFile(path, 100));
        QVERIFY(!platform::FileIsInUse(path));
        QVERIFY(!platform::FileIsInUse(dir.filePath("missing")));
    }

    // Install keeps the old file whole while it is in use, and the new file can be run.
    void installProgramFile() {
        QTemporaryDir dir;
        const QString client = dir.filePath("QuilloStock");
        const QString download = dir.filePath("exe.dll");
        QVERIFY(QFile::copy(FAKE_CLIENT_OLD, download));
        // Without the execute bit on the download, the isExecutable check below shows that the
        // install itself sets it.
        QFile::setPermissions(download, QFileDevice::ReadOwner | QFileDevice::WriteOwner);

        // A folder with something in it cannot be replaced by a file, which stands in for a client
        // in use. The install must report InUse and leave both the download and the old entry in
        // place.
        QVERIFY(QDir().mkpath(client + "/busy"));
        QCOMPARE(platform::InstallProgramFile(download, client), platform::InstallResult::InUse);
        QVERIFY(QFile::exists(download));
        QVERIFY(QFileInfo(client).isDir());
        QVERIFY(QDir(client).removeRecursively());

        QCOMPARE(platform::InstallProgramFile(download, client),
                 platform::InstallResult::Installed);
        QVERIFY(!QFile::exists(download));
        QVERIFY(QFileInfo(client).isExecutable());
        // The first install used up the download, so a second one has no source and fails.
        QCOMPARE(platform::InstallProgramFile(download, client), platform::InstallResult::Failed);

        QFile empty(download);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        // A download of zero bytes is refused too, and the client installed before keeps its
        // content.
        QCOMPARE(platform::InstallProgramFile(download, client), platform::InstallResult::Failed);
        QVERIFY(QFileInfo(client).size() > 0);
    }
};

QTEST_GUILESS_MAIN(TestProcessControl)
#include "tst_processcontrol.moc"
