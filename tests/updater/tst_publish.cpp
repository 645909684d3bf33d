// From release to running client: publish a newer build into a running quillo-service, then
// the client's hand-off fetches and checks Update, which installs and starts the new client.
#include "UpdaterFixture.h"
#include "common/ServiceProcess.h"
#include "core/login/UpdaterHandOff.h"
#include "release/ClientRelease.h"

#include <QApplication>
#include <QProcess>

// Publishes with the real scripts into a running service, then lets Update or the client's
// hand-off work on a temporary program folder. initTestCase makes one key pair that all the tests
// share: the scripts sign with keyFile, and publicKey goes into the installed client's settings.
// Each test starts its own service and publishes into it before anything is fetched. The results
// are read from the files left behind and from started.txt, where each client notes its build.
class TestPublish : public QObject {
    Q_OBJECT

    QTemporaryDir keys;
    QString keyFile;
    QString publicKey;

    // The scripts are given the sign tool built with these tests through QUILLO_SIGN.
    static QProcessEnvironment ToolEnv() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUILLO_SIGN", QUILLO_SIGN_BIN);
        return env;
    }

    // Runs a script from the source tree to its end and returns its exit code, or -1 if it did not
    // start or took over 60 seconds. On failure its error output goes to the test log.
    static int Run(const QString& script, const QStringList& args, QByteArray* out = nullptr) {
        QProcess p;
        p.setProcessEnvironment(ToolEnv());
        p.start("bash", QStringList{QStringLiteral(QUILLO_SOURCE_DIR "/scripts/") + script} + args);
        if (!p.waitForFinished(60000))
            return -1;
        if (out)
            *out = p.readAllStandardOutput();
        if (p.exitCode() != 0)
            qWarning() << p.readAllStandardError();
        return p.exitCode();
    }

    // The client file is the same whatever the number says: publishing 116 still delivers a
    // program that notes 115.
    bool Publish(ServiceProcess& service, const QString& number) {
        return Run("publish", {"--key", keyFile, "--data", service.dataDir(), "--build", number,
                               "--client", FAKE_CLIENT_NEW, "--update", QUILLO_UPDATE_BIN}) == 0;
    }

private slots:
    void initTestCase() {
        keyFile = keys.filePath("publisher.key");
        QByteArray out;
        QCOMPARE(Run("make-keys", {keyFile}), 0);
        QCOMPARE(Run("make-keys", {keyFile}, &out) != 0, true); // never over a key
        QProcess pub;
        pub.start(QUILLO_SIGN_BIN, {"pubkey", keyFile});
        QVERIFY(pub.waitForFinished());
        publicKey = QString::fromLatin1(pub.readAllStandardOutput()).trimmed();
        // An Ed25519 public key has 32 bytes, which makes 64 hex digits.
        QCOMPARE(publicKey.size(), 64);
        qputenv("QUILLO_UPDATE_WAIT_MS", "0");
        // Set for the whole run, since StartUpdater runs inside this process and the Update it
        // starts inherits the environment.
        qunsetenv("QUILLO_SERVICE_URL");
    }

    // What publish leaves in the data folder, and the build the service then announces.
    void publishWritesFiles() {
        ServiceProcess service({"--set", "client_build=published"});
        QVERIFY2(service.start(), qPrintable(service.error()));
        QVERIFY(Publish(service, "115"));
        const QString files = service.dataDir() + "/files/";
        QCOMPARE(ReadAll(files + "exe.dll"), ReadAll(FAKE_CLIENT_NEW));
        QCOMPARE(ReadAll(files + "Update.exe"), ReadAll(QUILLO_UPDATE_BIN));
        // A detached signature is 64 raw bytes, with no hex form and no line end.
        QCOMPARE(ReadAll(files + "exe.dll.sig").size(), 64);
        QCOMPARE(ReadAll(files + "Update.exe.sig").size(), 64);
        QCOMPARE(ReadAll(files + "exe.build"), QByteArray("115\n"));
        // No staging left behind.
        QCOMPARE(QDir(files).entryList({".publish*"}, QDir::AllEntries | QDir::Hidden).size(), 0);
        service::ServiceSettings settings;
        settings.set("client_build", "published");
        // Reads the folder through the service's own function, so script and service must agree on
        // the place and format of exe.build.
        QCOMPARE(service::ConfiguredClientBuild(settings, service.dataDir().toStdString()), 115);
        // A build that is not a number makes the script fail, and the announced build stays at
        // 115.
        QVERIFY(Run("publish", {"--key", keyFile, "--data", service.dataDir(), "--build", "x1",
                                "--client", FAKE_CLIENT_NEW, "--update", QUILLO_UPDATE_BIN}) != 0);
        QCOMPARE(ReadAll(files + "exe.build"), QByteArray("115\n"));
    }

    // The Update program itself, run from its own folder, while the old client still runs.
    void updateProgramReplacesRunningClient() {
        // client_build is left out, because Update is started directly here and no login has to
        // announce a build.
        ServiceProcess service;
        QVERIFY2(service.start(), qPrintable(service.error()));
        QVERIFY(Publish(service, "115"));
        ProgramFolder folder;
        folder.Install(service.baseUrl(), publicKey);
        QVERIFY(QFile::copy(QUILLO_UPDATE_BIN, folder.Path("Update")));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With this variable gone, Update has to work on the folder it was copied to.
        env.remove("QUILLO_PROGRAM_DIR");
        env.insert("QUILLO_UPDATE_WAIT_MS", "0");
        env.insert("QT_QPA_PLATFORM", "offscreen");
        QProcessEnvironment clientEnv = env;
        // Only the old client gets the sleep. The new one is started by Update from env, without
        // it, and so ends right after its note.
        clientEnv.insert("FAKE_CLIENT_SLEEP", "60");
        QProcess old;
        old.setProcessEnvironment(clientEnv);
        old.start(folder.Client(), {});
        QVERIFY(old.waitForStarted());
        // Update may start only after this note, or the old client might not be up yet and its
        // replacement while running would go untested.
        QTRY_VERIFY(folder.Started().startsWith("114 "));

        QProcess update;
        update.setProcessEnvironment(env);
        update.start(folder.Path("Update"), {});
        QVERIFY(update.waitForStarted());
        QVERIFY(update.waitForFinished(60000));
        QCOMPARE(update.exitCode(), 0);
        // Left alone the old client would stay up for 60 seconds; Update has to end it.
        QVERIFY(old.waitForFinished(10000));
        QCOMPARE(ReadAll(folder.Client()), ReadAll(FAKE_CLIENT_NEW));
        QVERIFY(QFileInfo(folder.Client()).isExecutable());
        QVERIFY(!QFile::exists(folder.Path("exe.dll")));
        // The old client's 114 line comes first in started.txt, so the new note is looked for
        // after a line end.
        QTRY_VERIFY_WITH_TIMEOUT(folder.Started().contains("\n115 "), 10000);
    }

    // The client's hand-off with no Update in its folder: fetched, checked, started; Update
    // then installs and starts the new build.
    void handOffStartsUpdate() {
        ServiceProcess service;
        QVERIFY2(service.start(), qPrintable(service.error()));
        QVERIFY(Publish(service, "116"));
        ProgramFolder folder;
        folder.Install(service.baseUrl(), publicKey);
        // Points the hand-off at the temporary folder, as this test program lives elsewhere.
        qputenv("QUILLO_PROGRAM_DIR", folder.dir.path().toUtf8());
        QVERIFY(core::ClientBuildNumber() == 114);

        QVERIFY(core::StartUpdater());
        // Compared without waiting: by the time StartUpdater returns true, the fetched file must
        // be complete and in place.
        QCOMPARE(ReadAll(folder.Path(core::UpdaterFileName())), ReadAll(QUILLO_UPDATE_BIN));
        QVERIFY(QFileInfo(folder.Path(core::UpdaterFileName())).isExecutable());
        QTRY_VERIFY_WITH_TIMEOUT(folder.Started().startsWith("115 "), 30000);
        QCOMPARE(ReadAll(folder.Client()), ReadAll(FAKE_CLIENT_NEW));
        qunsetenv("QUILLO_PROGRAM_DIR");
    }

    // An Update that is not the publisher's is deleted and never started.
    void handOffRefusesForeignUpdate_data() {
        QTest::addColumn<bool>("installed");
        QTest::newRow("fetched from the service") << false;
        QTest::newRow("already in the folder") << true;
    }
    void handOffRefusesForeignUpdate() {
        QFETCH(bool, installed);
        ServiceProcess service;
        QVERIFY2(service.start(), qPrintable(service.error()));
        QVERIFY(Publish(service, "115"));
        ProgramFolder folder;
        folder.Install(service.baseUrl(), publicKey);
        const QString updater = folder.Path(core::UpdaterFileName());
        if (installed) {
            // A planted program beside a signature of the real one.
            QVERIFY(QFile::copy(FAKE_CLIENT_NEW, updater));
            QVERIFY(QFile::copy(service.dataDir() + "/files/Update.exe.sig", updater + ".sig"));
        } else {
            // The service now offers the real Update with the publisher's signature for exe.dll.
            // The signature is genuine but belongs to other content, so it must not pass. The old
            // one is removed first because QFile::copy does not overwrite.
            QFile::remove(service.dataDir() + "/files/Update.exe.sig");
            QVERIFY(QFile::copy(service.dataDir() + "/files/exe.dll.sig",
                                service.dataDir() + "/files/Update.exe.sig"));
        }
        qputenv("QUILLO_PROGRAM_DIR", folder.dir.path().toUtf8());
        QVERIFY(!core::StartUpdater());
        qunsetenv("QUILLO_PROGRAM_DIR");
        QVERIFY(!QFile::exists(updater));
        QVERIFY(!QFile::exists(updater + ".sig"));
        // Gives a program started by mistake time to write its note; without the pause the empty
        // started.txt would prove little.
        QTest::qWait(300);
        QVERIFY(folder.Started().isEmpty());
        QCOMPARE(ReadAll(folder.Client()), ReadAll(FAKE_CLIENT_OLD));
    }
};

QTEST_MAIN(TestPublish)
#include "tst_publish.moc"
