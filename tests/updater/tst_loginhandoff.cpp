// The whole road: a newer build is published, the old client logs in, hands over to Update,
// and Update installs and starts the new build.
#include "UpdaterFixture.h"
#include "common/ServiceProcess.h"
#include "common/TestDoubles.h"
#include "core/gateway/ClientSettings.h"
#include "core/login/RememberedLogin.h"
#include "core/login/ULogin.h"
#include "core/util/MessageSink.h"

#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

// Drives a real service, the publish script, the login dialog and the Update program in one pass.
// The order matters: the key pair comes first, then the running service, then build 115 published
// into its data folder, and only then the login by a client of build 114. The dialog and the
// started programs work in a temporary program folder, where started.txt and the file contents
// show the outcome.
class TestLoginHandOff : public QObject {
    Q_OBJECT
    MemoryStore store;
    QStringList messages;

private slots:
    void loginInstallsPublishedBuild() {
        QTemporaryDir keys;
        const QString keyFile = keys.filePath("publisher.key");
        QProcess gen;
        gen.start(QUILLO_SIGN_BIN, {"keygen", keyFile});
        QVERIFY(gen.waitForFinished());
        // keygen prints the public key followed by a line end, which must not get into
        // parameter.ini.
        const QString publicKey = QString::fromLatin1(gen.readAllStandardOutput()).trimmed();

        ServiceProcess service({"--set", "client_build=published"});
        QVERIFY(service.addAccount("13911112222", "测试商店", "管理员", "abc123") > 0);
        QVERIFY2(service.start(), qPrintable(service.error()));
        QProcess publish;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QUILLO_SIGN", QUILLO_SIGN_BIN);
        publish.setProcessEnvironment(env);
        publish.start("bash", {QUILLO_SOURCE_DIR "/scripts/publish", "--key", keyFile, "--data",
                               service.dataDir(), "--build", "115", "--client", FAKE_CLIENT_NEW,
                               "--update", QUILLO_UPDATE_BIN});
        QVERIFY(publish.waitForFinished(60000));
        QCOMPARE(publish.exitCode(), 0);

        ProgramFolder folder;
        folder.Install(service.baseUrl(), publicKey);
        qputenv("QUILLO_PROGRAM_DIR", folder.dir.path().toUtf8());
        qputenv("QUILLO_UPDATE_WAIT_MS", "0");
        // Dropped so that a value from the shell running the tests cannot reach the client or
        // Update.
        qunsetenv("QUILLO_SERVICE_URL");
        core::SetInfoMessageHandler([this](QWidget*, const QString& t) { messages << t; });
        core::SetCredentialStore(&store);
        // The hand-off needs a client older than the published build, here 114 against 115;
        // raising kClientBuild means raising the published number too.
        QCOMPARE(core::kClientBuild, 114);

        core::TFLogin dlg(false);
        dlg.show();
        dlg.findChild<QLineEdit*>("AEDT_Cntt")->setText("13911112222");
        dlg.findChild<QComboBox*>("ACB_User")->setEditText("管理员");
        dlg.findChild<QLineEdit*>("AEDT_Pass")->setText("abc123");
        QTest::mouseClick(dlg.findChild<QPushButton*>("ATB_Login"), Qt::LeftButton);
        // The wait keeps the event loop turning, so the dialog can go on working after the click.
        QTRY_VERIFY_WITH_TIMEOUT(dlg.terminateRequested, 30000);
        QVERIFY(dlg.result() != QDialog::Accepted);
        QVERIFY2(messages.contains(
                     QStringLiteral("发现更新版本软件，现在需要升级后方可继续使用！请稍后")),
                 qPrintable(messages.join('|')));
        QVERIFY(!messages.contains(QStringLiteral("网络出错，请稍后重试，或与客服联系！")));

        // Update, fetched and checked by the hand-off, replaces the client and starts it.
        QTRY_VERIFY_WITH_TIMEOUT(folder.Started().startsWith("115 "), 30000);
        // The old client is never started here, so the first note is already the new one, and the
        // installed file must match it byte for byte.
        QCOMPARE(ReadAll(folder.Client()), ReadAll(FAKE_CLIENT_NEW));
        QVERIFY(QFileInfo(folder.Client()).isExecutable());
        QVERIFY(!QFile::exists(folder.Path("exe.dll")));
        qunsetenv("QUILLO_PROGRAM_DIR");
    }
};

QTEST_MAIN(TestLoginHandOff)
#include "tst_loginhandoff.moc"
