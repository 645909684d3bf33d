// Update's window and run against a file server: the ranged download, the checks before the
// client is replaced, cancel and retry, and a client that is running or cannot be removed.
#include "TTUpdate.h"
#include "UpdaterFixture.h"
#include "common/ServiceProcess.h"
#include "platform/RangedTransfer.h"
#include "platform/TestHttpServer.h"

#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>

using updater::TCDownType;
using updater::TTUpdate;

// Runs the TTUpdate window through whole updates against a file server and checks three things:
// the reported outcome, the files left in the program folder, and which client was started. A test
// publishes a client with its signature, installs a folder that knows the server and the public
// key, sets QUILLO_PROGRAM_DIR to it, and only then constructs the window. RunOnce shows the
// window and spins the event loop until outcomeHandled arrives. The tests share the publisher's
// key, the list of messages and the process environment, so a test that changes the wait time puts
// it back to 0 itself.
class TestUpdateRun : public QObject {
    Q_OBJECT

    Publisher publisher;
    // Filled by the handler that initTestCase installs and emptied by init before each test, so a
    // test can assert that exactly its own messages appeared, or none.
    QStringList messages;

    // Serves client as /data/exe.dll with its signature.
    void Publish(TestHttpServer& server, const QByteArray& client) {
        // The signature covers the exact bytes served, so a test that later changes only one of
        // the two entries produces a mismatch.
        server.files["/data/exe.dll"] = client;
        server.files["/data/exe.dll.sig"] = publisher.Sign(client);
    }

    // Has to come before TTUpdate is constructed. The variable belongs to the whole process and
    // stays set until the next test points it at its own folder.
    void Prepare(ProgramFolder& folder, TestHttpServer& server) {
        folder.Install(server.Base(), publisher.PublicHex());
        qputenv("QUILLO_PROGRAM_DIR", folder.dir.path().toUtf8());
    }

    // Shows the window and waits for the run's outcome.
    static bool RunOnce(TTUpdate& w, TCDownType* outcome) {
        // A spy records only what is emitted after it is made, so it is set up before the window
        // is shown.
        QSignalSpy spy(&w, &TTUpdate::outcomeHandled);
        // A test that needs to connect to the downloader shows the window first; its run is then
        // already under way and must not be started a second time.
        if (!w.isVisible())
            w.show();
        // wait counts only signals emitted while it spins the event loop, so the outcome has to
        // come from there and not from inside show(). On a timeout the caller's outcome keeps its
        // initial value.
        if (!spy.wait(20000))
            return false;
        *outcome = spy.at(0).at(0).value<TCDownType>();
        return true;
    }

    // findChild matches the object name and returns null when there is no match, and the result is
    // dereferenced here, so the window has to keep the names lbl_M and btn1.
    static QString Label(TTUpdate& w) { return w.findChild<QLabel*>("lbl_M")->text(); }
    static QPushButton* Button(TTUpdate& w) { return w.findChild<QPushButton*>("btn1"); }

private slots:
    void initTestCase() {
        // With no wait a run goes straight to the download. windowAtStart and cancel raise the
        // value for a single window.
        qputenv("QUILLO_UPDATE_WAIT_MS", "0");
        // A value inherited from the shell would otherwise be visible to the runs, which are meant
        // to use the address installed in the folder.
        qunsetenv("QUILLO_SERVICE_URL");
        // The handler only appends the text, so a message does not hold up the run until somebody
        // closes it.
        TTUpdate::SetMessageHandler([this](QWidget*, const QString& t) { messages << t; });
    }
    void init() { messages.clear(); }

    void windowAtStart() {
        ProgramFolder folder;
        TestHttpServer server;
        Prepare(folder, server);
        // Holds the run in its waiting stage, so the checks below see the window's first state and
        // not the progress of a download.
        qputenv("QUILLO_UPDATE_WAIT_MS", "100000");
        TTUpdate w;
        w.show();
        // Put back before the first QCOMPARE, because a failing QCOMPARE leaves the function at
        // once and later tests would inherit the long wait.
        qputenv("QUILLO_UPDATE_WAIT_MS", "0");
        QCOMPARE(w.windowTitle(), QStringLiteral("Quillo进销存软件版本升级工具"));
        QCOMPARE(w.size(), QSize(480, 147));
        QCOMPARE(Label(w), QStringLiteral("正在准备获取更新文件，请稍后......"));
        QCOMPARE(w.findChild<QProgressBar*>("APO_M")->value(), 0);
        QCOMPARE(Button(w)->text(), QStringLiteral("放弃"));
        // Only the host is shown, without scheme or port.
        QCOMPARE(w.findChild<QLabel*>("lbl1")->text(), QStringLiteral("127.0.0.1"));
    }

    // Pieces are 10240 bytes and the last one is requested with an open end. For 25000 bytes that
    // gives 0-10239, 10240-20479 and then 20480-, which brings the remaining 4520.
    void ranges_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("ignoreRange");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("25000") << qint64(25000) << false
                               << QList<QByteArray>{"bytes=0-10239", "bytes=10240-20479",
                                                    "bytes=20480-"};
        // An exact multiple needs no extra request: byte 10240 starts the last 10240 bytes, so the
        // second range is already the open one.
        QTest::newRow("20480") << qint64(20480) << false
                               << QList<QByteArray>{"bytes=0-10239", "bytes=10240-"};
        QTest::newRow("10240") << qint64(10240) << false << QList<QByteArray>{"bytes=0-"};
        // The first range is asked for as usual, but the server answers with the whole file, so no
        // second piece may be requested.
        QTest::newRow("range ignored")
            << qint64(25000) << true << QList<QByteArray>{"bytes=0-10239"};
    }

    // The new client arrives piece by piece, replaces the old one, keeps its run bit and runs.
    void ranges() {
        QFETCH(qint64, size);
        QFETCH(bool, ignoreRange);
        QFETCH(QList<QByteArray>, expected);
        ProgramFolder folder;
        TestHttpServer server;
        server.ignoreRange = ignoreRange;
        const QByteArray client = ScriptClient(size);
        Publish(server, client);
        Prepare(folder, server);

        TTUpdate w;
        QList<double> percents;
        // Starts as a value other than the expected one, so the comparison below cannot pass on
        // the initial value.
        TCDownType outcome = updater::atNo;
        // Shown here so that DownFileThread() can be connected to before the event loop runs;
        // connecting after RunOnce would miss the whole progress.
        w.show();
        connect(w.DownFileThread(), &updater::TDownFileThread::DownFilePost,
                [&](const QString& m, const QString& s, double, double p) {
                    // The first text may be empty in a progress signal, while the second is
                    // checked in each one. A failing QCOMPARE returns from the lambda only, but
                    // the test is still marked as failed.
                    if (!m.isEmpty())
                        QCOMPARE(m, QStringLiteral("正在下载更新文件(1/1)"));
                    QCOMPARE(s, QStringLiteral("下载进度"));
                    percents << p;
                });
        QVERIFY(RunOnce(w, &outcome));
        QCOMPARE(outcome, updater::atOk);
        // The file's pieces, then the signature in one request.
        QCOMPARE(server.ranges.mid(0, expected.size()), expected);
        // One more than the pieces, for the signature: 4 requests for 25000 bytes, 2 when the
        // range is ignored.
        QCOMPARE(server.ranges.size(), expected.size() + 1);
        QCOMPARE(ReadAll(folder.Client()), client);
        QVERIFY(QFileInfo(folder.Client()).isExecutable());
        // Neither the download nor its signature may stay in the folder after a successful run.
        QVERIFY(!QFile::exists(folder.Path("exe.dll")));
        QVERIFY(!QFile::exists(folder.Path("exe.dll.sig")));
        QCOMPARE(percents.value(0), 0.0);
        QCOMPARE(percents.last(), 100.0);
        // The client is a process of its own and may write its note after the outcome is reported,
        // so the note is polled for. "new " marks the downloaded client, "114 " the installed one.
        QTRY_VERIFY_WITH_TIMEOUT(folder.Started().startsWith("new "), 10000);
        QVERIFY(!w.isVisible());
    }

    void fromService_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QList<QByteArray>>("expected");
        QTest::newRow("25000") << qint64(25000)
                               << QList<QByteArray>{"bytes=0-10239", "bytes=10240-20479",
                                                    "bytes=20480-"};
        QTest::newRow("20480") << qint64(20480)
                               << QList<QByteArray>{"bytes=0-10239", "bytes=10240-"};
        QTest::newRow("10240") << qint64(10240) << QList<QByteArray>{"bytes=0-"};
    }

    // The same pieces against quillo-service serving its data folder's files.
    void fromService() {
        QFETCH(qint64, size);
        QFETCH(QList<QByteArray>, expected);
        ServiceProcess service;
        QVERIFY2(service.start(), qPrintable(service.error()));
        const QByteArray client = ScriptClient(size);
        // The service serves this folder's files, so the client and its signature are placed here
        // before the window asks for them.
        QVERIFY(WriteAll(service.dataDir() + "/files/exe.dll", client));
        QVERIFY(WriteAll(service.dataDir() + "/files/exe.dll.sig", publisher.Sign(client)));
        ProgramFolder folder;
        folder.Install(service.baseUrl(), publisher.PublicHex());
        qputenv("QUILLO_PROGRAM_DIR", folder.dir.path().toUtf8());

        TTUpdate w;
        w.show();
        QList<QByteArray> asked;
        // The service process offers no list of ranges like TestHttpServer's, so the requests are
        // observed on the sending side, at the transfer object below the downloader.
        auto* transfer = w.DownFileThread()->findChild<platform::RangedTransfer*>();
        QVERIFY(transfer);
        connect(transfer, &platform::RangedTransfer::pieceRequested,
                [&](qint64, qint64, const QByteArray& range) { asked << "bytes=" + range; });
        TCDownType outcome = updater::atNo;
        QVERIFY(RunOnce(w, &outcome));
        QCOMPARE(outcome, updater::atOk);
        // Only the leading entries are compared, so a later request for the signature does not
        // matter here.
        QCOMPARE(asked.mid(0, expected.size()), expected);
        QCOMPARE(ReadAll(folder.Client()), client);
        QTRY_VERIFY_WITH_TIMEOUT(folder.Started().startsWith("new "), 10000);
    }

    // The file is stored under the last segment of the address the server redirected to.
    // A redirect naming one of the folder's own files is refused before anything is written.
    void redirect_data() {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("new name") << QByteArray("client-115") << true;
        QTest::newRow("the client") << QByteArray("QuilloStock") << false;
        // The file in the folder is parameter.ini, so this row requires the name check to ignore
        // letter case.
        QTest::newRow("the settings") << QByteArray("PARAMETER.INI") << false;
        // The run stores the signature under this name, so a download of the same name would
        // collide with it.
        QTest::newRow("the signature") << QByteArray("exe.dll.sig") << false;
        QTest::newRow("the local database") << QByteArray("QOSysyem.dll") << false;
    }
    void redirect() {
        QFETCH(QByteArray, name);
        QFETCH(bool, accepted);
        ProgramFolder folder;
        TestHttpServer server;
        const QByteArray client = ScriptClient(15000);
        server.redirects["/data/exe.dll"] = "/store/build115/" + name;
        server.files["/store/build115/" + name] = client;
        // The signature stays beside the original address: it is looked up there and not next to
        // the redirect's target.
        server.files["/data/exe.dll.sig"] = publisher.Sign(client);
        Prepare(folder, server);
        const QByteArray old = ReadAll(folder.Client());
        const QByteArray ini = ReadAll(folder.Path("parameter.ini"));
        TTUpdate w;
        TCDownType outcome = updater::atNo;
        QVERIFY(RunOnce(w, &outcome));
        QCOMPARE(outcome, accepted ? updater::atOk : updater::atNo);
        QCOMPARE(ReadAll(folder.Path("parameter.ini")), ini);
        if (!accepted) {
            QCOMPARE(ReadAll(folder.Client()), old);
            // The name is judged once the final address is known and before the first piece is
            // requested, so a refused redirect costs no download.
            QVERIFY(server.ranges.isEmpty());
            return;
        }
        QCOMPARE(ReadAll(folder.Client()), client);
        // The name taken from the redirect is only a stopover; after the replacement nothing is
        // left under it.
        QVERIFY(!QFile::exists(folder.Path(QString::fromLatin1(name))));
        QTRY_VERIFY_WITH_TIMEOUT(folder.Started().startsWith("new "), 10000);
    }

    void refused_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("signature of other bytes") << "badsig";
        QTest::newRow("no signature on the service") << "nosig";
        QTest::newRow("signed by someone else") << "otherkey";
        QTest::newRow("no key set") << "nokey";
        QTest::newRow("transfer breaks off") << "broken";
        QTest::newRow("no length") << "nolength";
        QTest::newRow("empty file") << "empty";
        QTest::newRow("no file on the service") << "nofile";
    }

    // Nothing that fails its checks gets near the client.
    void refused() {
        QFETCH(QString, fault);
        ProgramFolder folder;
        TestHttpServer server;
        const QByteArray client = ScriptClient(25000);
        Publish(server, client);
        Prepare(folder, server);
        const QByteArray old = ReadAll(folder.Client());
        if (fault == "badsig") {
            // A genuine signature by the right key, but of 25001 bytes where 25000 are served.
            server.files["/data/exe.dll.sig"] = publisher.Sign(client + "x");
        } else if (fault == "nosig") {
            server.files.remove("/data/exe.dll.sig");
        } else if (fault == "otherkey") {
            // A second Publisher signs with its own key, while the folder holds the public key of
            // the shared one.
            server.files["/data/exe.dll.sig"] = Publisher().Sign(client);
        } else if (fault == "nokey") {
            // QSettings writes its changes at the latest when it is destroyed, here at the end of
            // the branch and so before the window is constructed.
            QSettings ini(folder.Path("parameter.ini"), QSettings::IniFormat);
            ini.setValue("Service/PublisherKey", QString());
        } else if (fault == "broken") {
            // One piece gets through before the transfer fails, so this case also requires the
            // partial file to be removed.
            server.failAfterPieces = 1;
        } else if (fault == "nolength") {
            server.headWithoutLength = true;
        } else if (fault == "empty") {
            server.files["/data/exe.dll"] = QByteArray();
            // The signature matches the empty content, so it is the emptiness that gets the file
            // refused and not a failed signature.
            server.files["/data/exe.dll.sig"] = publisher.Sign({});
        } else if (fault == "nofile") {
            server.files.clear();
        }

        TTUpdate w;
        TCDownType outcome = updater::atOk;
        QVERIFY(RunOnce(w, &outcome));
        QCOMPARE(outcome, updater::atNo);
        QCOMPARE(ReadAll(folder.Client()), old);
        // A failed run clears away its download, unlike a cancelled one, which leaves the partial
        // file.
        QVERIFY(!QFile::exists(folder.Path("exe.dll")));
        QVERIFY(!QFile::exists(folder.Path("exe.dll.sig")));
        QCOMPARE(Label(w), QStringLiteral("更新软件失败，请检查网络是否通畅"));
        // After atNo the button still reads 放弃 and closes the window; the retry label belongs to
        // the case in stuckLeftoverThenRetry.
        QCOMPARE(Button(w)->text(), QStringLiteral("放弃"));
        QVERIFY(w.isVisible());
        QVERIFY(w.DownFileThread() == nullptr);
        // Gives a client that was started by mistake time to write its note before the note is
        // required to be empty.
        QTest::qWait(50);
        QVERIFY(folder.Started().isEmpty());
        QTest::mouseClick(Button(w), Qt::LeftButton);
        QVERIFY(!w.isVisible());
    }

    // Giving up during the wait sends nothing; after a piece it stops before the next one and
    // leaves the partial file, which the next run replaces.
    void cancel_data() {
        QTest::addColumn<bool>("afterFirstPiece");
        QTest::newRow("during the wait") << false;
        QTest::newRow("after the first piece") << true;
    }
    void cancel() {
        QFETCH(bool, afterFirstPiece);
        ProgramFolder folder;
        TestHttpServer server;
        const QByteArray client = ScriptClient(25000);
        Publish(server, client);
        Prepare(folder, server);
        const QByteArray old = ReadAll(folder.Client());
        {
            // Shorter than the 500 ms pause below, so a run that ignored the cancel would have
            // sent its first request by the time the ranges are counted.
            if (!afterFirstPiece)
                qputenv("QUILLO_UPDATE_WAIT_MS", "300");
            TTUpdate w;
            w.show();
            qputenv("QUILLO_UPDATE_WAIT_MS", "0");
            if (afterFirstPiece) {
                connect(w.DownFileThread(), &updater::TDownFileThread::DownFilePost, &w,
                        [&](const QString&, const QString&, double, double p) {
                            // Skips the opening signal at 0 and clicks once only, since the click
                            // hides the window. The first piece is 10240 of 25000 bytes, about 41
                            // percent.
                            if (p > 0 && p < 100 && w.isVisible())
                                QTest::mouseClick(Button(w), Qt::LeftButton);
                        });
                QTRY_VERIFY_WITH_TIMEOUT(!w.isVisible(), 10000);
            } else {
                QTest::mouseClick(Button(w), Qt::LeftButton);
                QVERIFY(!w.isVisible());
            }
            QTest::qWait(500);
            QCOMPARE(server.ranges.size(), afterFirstPiece ? 1 : 0);
            QCOMPARE(ReadAll(folder.Client()), old);
            // QFileInfo gives size 0 for a file that does not exist, which covers the case where
            // nothing was requested.
            QCOMPARE(QFileInfo(folder.Path("exe.dll")).size(), afterFirstPiece ? 10240 : 0);
            QVERIFY(folder.Started().isEmpty());
        }
        // Emptied so that first() below is the new run's first request. It has to start at byte 0
        // again and not continue at 10240.
        server.ranges.clear();
        TTUpdate again;
        TCDownType outcome = updater::atNo;
        QVERIFY(RunOnce(again, &outcome));
        QCOMPARE(outcome, updater::atOk);
        QCOMPARE(server.ranges.first(), QByteArray("bytes=0-10239"));
        QCOMPARE(ReadAll(folder.Client()), client);
        QTRY_VERIFY_WITH_TIMEOUT(folder.Started().startsWith("new "), 10000);
    }

    // A running copy of this folder's client is ended, replaced and started anew; a program of
    // the same name elsewhere runs on.
    void runningClient() {
        ProgramFolder folder, elsewhere;
        TestHttpServer server;
        const QByteArray client = ScriptClient(25000);
        Publish(server, client);
        Prepare(folder, server);
        QVERIFY(QFile::copy(FAKE_CLIENT_OLD, elsewhere.Client()));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Set only in the environment of the two processes started here, so the client that Update
        // launches does not inherit it.
        env.insert("FAKE_CLIENT_SLEEP", "60");
        QProcess running, other;
        running.setProcessEnvironment(env);
        other.setProcessEnvironment(env);
        running.start(folder.Client(), {});
        other.start(elsewhere.Client(), {});
        QVERIFY(running.waitForStarted() && other.waitForStarted());
        // Both notes are awaited so that the two clients are really running their own code before
        // the update looks for them.
        QTRY_VERIFY(folder.Started().startsWith("114 "));
        QTRY_VERIFY(elsewhere.Started().startsWith("114 "));

        TTUpdate w;
        QSignalSpy first(&w, &TTUpdate::outcomeHandled);
        TCDownType outcome = updater::atOk;
        QVERIFY(RunOnce(w, &outcome));
        // atName is reported here, where the client is replaced, and also in lockedClient, where
        // it is not, so the file, the messages and the started client have to be checked as well.
        QCOMPARE(outcome, updater::atName);
        QVERIFY(running.waitForFinished(10000));
        QCOMPARE(ReadAll(folder.Client()), client);
        // The ended client's line is already in the note, so the new one is looked for after a
        // line break and not at the start.
        QTRY_VERIFY_WITH_TIMEOUT(folder.Started().contains("\nnew "), 10000);
        QVERIFY(!w.isVisible());
        QVERIFY(messages.isEmpty());
        QCOMPARE(other.state(), QProcess::Running);
        other.kill();
        other.waitForFinished();
    }

    // A client file that stays in the way: the message, and Update ends with nothing changed.
    void lockedClient() {
        ProgramFolder folder;
        TestHttpServer server;
        Publish(server, ScriptClient(25000));
        folder.Install(server.Base(), publisher.PublicHex());
        qputenv("QUILLO_PROGRAM_DIR", folder.dir.path().toUtf8());
        // A directory with something in it takes the client's place. It cannot be removed as a
        // file or as an empty directory, whatever rights the test runs with.
        QVERIFY(QFile::remove(folder.Client()));
        QVERIFY(QDir().mkpath(folder.Client() + "/held"));

        TTUpdate w;
        TCDownType outcome = updater::atOk;
        QVERIFY(RunOnce(w, &outcome));
        QCOMPARE(outcome, updater::atName);
        QCOMPARE(messages,
                 QStringList{QStringLiteral("QuilloStock仍在运行，无法更新，请手动关闭后重试")});
        QVERIFY(QFileInfo(folder.Client()).isDir());
        QVERIFY(!w.isVisible());
        QTest::qWait(50);
        QVERIFY(folder.Started().isEmpty());
    }

    // An earlier download that cannot be removed: the client stays, a retry is offered and
    // works once the way is clear.
    void stuckLeftoverThenRetry() {
        ProgramFolder folder;
        TestHttpServer server;
        const QByteArray client = ScriptClient(25000);
        Publish(server, client);
        Prepare(folder, server);
        const QByteArray old = ReadAll(folder.Client());
        // The same obstacle as in lockedClient, this time under the download's name, while the
        // client itself stays an ordinary file.
        QVERIFY(QDir().mkpath(folder.Path("exe.dll/held")));

        TTUpdate w;
        TCDownType outcome = updater::atOk;
        QVERIFY(RunOnce(w, &outcome));
        QCOMPARE(outcome, updater::atName);
        QCOMPARE(ReadAll(folder.Client()), old);
        QCOMPARE(Button(w)->text(), QStringLiteral("重试"));
        // The leftover is dealt with before the first piece is requested, so the server has seen
        // no range yet.
        QVERIFY(server.ranges.isEmpty());

        QVERIFY(QDir(folder.Path("exe.dll")).removeRecursively());
        // Made after the first outcome, so entry 0 belongs to the retry. RunOnce does not fit
        // here, because the click has to fall between making the spy and waiting.
        QSignalSpy spy(&w, &TTUpdate::outcomeHandled);
        QTest::mouseClick(Button(w), Qt::LeftButton);
        // The label changes back within the click itself, before the event loop runs again.
        QCOMPARE(Button(w)->text(), QStringLiteral("放弃"));
        QVERIFY(spy.wait(20000));
        QCOMPARE(spy.at(0).at(0).value<TCDownType>(), updater::atOk);
        QCOMPARE(ReadAll(folder.Client()), client);
        QTRY_VERIFY_WITH_TIMEOUT(folder.Started().startsWith("new "), 10000);
    }
};

// Widgets need a QApplication, which this macro creates when widgets are in use.
QTEST_MAIN(TestUpdateRun)
#include "tst_updaterun.moc"
