// Downloads from a running quillo-service: pieces, resume, stale partial files, replacement.
#include "common/ServiceProcess.h"
#include "common/TestDoubles.h"
#include "core/gateway/ClientSettings.h"
#include "core/gateway/UDownFile.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMutex>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace core;

namespace {

// Builds repeatable test data. i * 31 alone repeats every 256 bytes, and 10240 is a multiple of
// 256, so all pieces would look alike. The i / 253 term prevents this: with seed 0, byte 0 is 0
// and byte 10240 is 40. A piece written at the wrong offset is therefore detected, and a different
// seed changes every byte.
QByteArray Pattern(int n, int seed = 0) {
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 31 + seed + i / 253) & 0xff);
    return b;
}

// A file that is missing or cannot be opened also gives an empty array, so callers compare with
// content that is not empty.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// All tests share one service process and one program folder, and files stay there between tests.
// DownloadFile refuses a target that exists, so each test uses its own names or removes its files
// before the next download.
class TstDownFile : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void fetchesInPieces_data();
    void fetchesInPieces();
    void abortKeepsPartialAndResumes();
    void stalePartialOfOtherVersionStartsOver();
    void existingTargetIsLeftAlone();
    void listTriesEveryName_data();
    void listTriesEveryName();
    void downloadToDirReplacesOnlyWhenComplete();
    void targetThatCannotBeReplaced();
    void namesThatLeaveTheFolderAreRefused();
    void secondDownloadWhileOneRunsFails();

private:
    void Serve(const QString& name, const QByteArray& body);
    QString Prog(const QString& name) const { return m_prog.filePath(name); }
    // Runs fn on the main thread from the worker's piece callback, while the window shows.
    void OnPiece(const QByteArray& range, std::function<void()> fn);

    ServiceProcess m_svc;
    QTemporaryDir m_prog;
    TestHost m_host;
    QWidget m_main;
    // Guards m_ranges and m_onPiece, which the observer changes on the worker thread. The tests
    // read m_ranges without the lock, which works because they do so only after the download call
    // has returned.
    QMutex m_mutex;
    QList<QByteArray> m_ranges;
    QStringList m_messages;
    QHash<QByteArray, std::function<void()>> m_onPiece;
};

void TstDownFile::initTestCase() {
    QVERIFY2(m_svc.start(), qPrintable(m_svc.error()));
    QVERIFY(QDir().mkpath(m_svc.dataDir() + "/files"));
    // Must be set before the first download, since Prog looks for the results in this same folder.
    qputenv("QUILLO_PROGRAM_DIR", m_prog.path().toUtf8());
    SetServiceBaseOverride(m_svc.baseUrl());
    m_main.resize(900, 600);
    m_main.show();
    m_host.window = &m_main;
    // Registered by pointer. m_host is a member, so it stays alive for the whole run.
    RegisterSessionHost(&m_host);
    // Collects the messages instead of opening a box, which would block the test. The QCOMPARE
    // also checks that the main window is passed as owner.
    SetInfoMessageHandler([this](QWidget* owner, const QString& text) {
        QCOMPARE(owner, &m_main);
        m_messages << text;
    });
    SetDownloadPieceObserver([this](const QString&, const QByteArray& range) {
        std::function<void()> fn;
        {
            // The lock is held only in this inner block. Keeping it while waiting for fn would
            // deadlock as soon as fn called OnPiece on the main thread.
            QMutexLocker lock(&m_mutex);
            m_ranges << range;
            // take removes the entry, so an action runs once and a repeated request for the same
            // range does not trigger it again. An unknown range gives an empty function.
            fn = m_onPiece.take(range);
        }
        // The worker waits until fn has finished on the main thread, so fn sees the window exactly
        // as it is when this piece is asked. This needs the main thread's event loop to run during
        // the download.
        if (fn)
            QMetaObject::invokeMethod(qApp, fn, Qt::BlockingQueuedConnection);
    });
}

// Runs before every test and every data row, so actions that were never triggered do not carry
// over.
void TstDownFile::init() {
    m_ranges.clear();
    m_messages.clear();
    m_onPiece.clear();
}

// findChild finds hidden windows too, so a window that was merely hidden and not deleted fails
// here.
void TstDownFile::cleanup() {
    // No window is left behind by any download.
    QVERIFY(!m_main.findChild<TFDownFile*>());
}

// Replaces any earlier content of that name in the service's folder. A failed check in here
// returns only from this helper, though the test is still marked as failed.
void TstDownFile::Serve(const QString& name, const QByteArray& body) {
    QFile f(m_svc.dataDir() + "/files/" + name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(body), qint64(body.size()));
}

void TstDownFile::OnPiece(const QByteArray& range, std::function<void()> fn) {
    QMutexLocker lock(&m_mutex);
    m_onPiece.insert(range, std::move(fn));
}

// Pieces are 10240 bytes, and the last one is asked with an open end. For 25000 bytes the third
// starts at 20480. An exact multiple such as 20480 must not lead to an empty extra request.
void TstDownFile::fetchesInPieces_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<QByteArray>>("ranges");
    QTest::newRow("25000") << 25000 << QList<QByteArray>{"0-10239", "10240-20479", "20480-"};
    QTest::newRow("20480") << 20480 << QList<QByteArray>{"0-10239", "10240-"};
    QTest::newRow("10240") << 10240 << QList<QByteArray>{"0-"};
}

void TstDownFile::fetchesInPieces() {
    QFETCH(int, size);
    QFETCH(QList<QByteArray>, ranges);
    const QString name = QString("piece%1.bin").arg(size);
    Serve(name, Pattern(size));
    QString caption, fileCaption;
    int fileValue = -1;
    // A file of one piece has no second request at which progress could be observed.
    if (ranges.size() > 1) {
        // When the second piece is asked, the first one's progress is on screen.
        OnPiece(ranges[1], [&] {
            auto* w = m_main.findChild<TFDownFile*>("TFDownFile");
            QVERIFY(w && w->isVisible());
            caption = w->findChild<QLabel*>("lbl_M")->text();
            fileCaption = w->findChild<QLabel*>("lbl_S")->text();
            fileValue = w->findChild<QProgressBar*>("APO_S")->value();
        });
    }
    // The folder is passed with a backslash and the file is still expected under "Report/".
    QVERIFY(DownloadFile(name, "Report\\"));
    QCOMPARE(m_ranges, ranges);
    QCOMPARE(ReadAll(Prog("Report/" + name)), Pattern(size));
    QVERIFY(!QFile::exists(Prog("Report/" + name + ".tmp")));
    QVERIFY(!QFile::exists(Prog("Report/" + name + ".tmp.info")));
    if (ranges.size() > 1) {
        QCOMPARE(caption, QString("正在下载更新文件(1/1)"));
        QCOMPARE(fileCaption, QString("下载进度"));
        // The value is cut, not rounded: 10240 / 25000 is 40.96 percent and shows as 40, while
        // 10240 / 20480 gives 50.
        QCOMPARE(fileValue, int(10240.0 / size * 100));
    }
}

void TstDownFile::abortKeepsPartialAndResumes() {
    Serve("QOSysyem.dll", Pattern(25000, 1));
    // "放弃" while the first piece is asked: that piece still lands, nothing more is asked.
    OnPiece("0-10239", [&] {
        auto* w = m_main.findChild<TFDownFile*>("TFDownFile");
        QVERIFY(w);
        QTest::mouseClick(w->findChild<QPushButton*>("btn1"), Qt::LeftButton);
        QVERIFY(w->isVisible()); // closes only once the worker has reported
    });
    QVERIFY(!DownloadFile("QOSysyem.dll", ""));
    QCOMPARE(m_ranges, QList<QByteArray>{"0-10239"});
    QVERIFY(!QFile::exists(Prog("QOSysyem.dll")));
    QCOMPARE(QFileInfo(Prog("QOSysyem.dll.tmp")).size(), qint64(10240));

    // The second download asks only for what is missing. After the 10240 bytes on disk it starts
    // at 10240, then fetches the rest from 20480.
    m_ranges.clear();
    QVERIFY(DownloadFile("QOSysyem.dll", ""));
    QCOMPARE(m_ranges, (QList<QByteArray>{"10240-20479", "20480-"}));
    QCOMPARE(ReadAll(Prog("QOSysyem.dll")), Pattern(25000, 1));
    QVERIFY(!QFile::exists(Prog("QOSysyem.dll.tmp")));
    QFile::remove(Prog("QOSysyem.dll"));
}

void TstDownFile::stalePartialOfOtherVersionStartsOver() {
    const QString name = "stale.grf";
    Serve(name, Pattern(25000, 2));
    // Stops the download after its first piece, which leaves a partial file of 10240 bytes to be
    // judged below.
    OnPiece("0-10239",
            [&] { QTest::mouseClick(m_main.findChild<QPushButton*>("btn1"), Qt::LeftButton); });
    QVERIFY(!DownloadFile(name, ""));
    QCOMPARE(QFileInfo(Prog(name + ".tmp")).size(), qint64(10240));

    // A new version of the same size appears on the service: the partial file is not its.
    Serve(name, Pattern(25000, 3));
    QFile served(m_svc.dataDir() + "/files/" + name);
    QVERIFY(served.open(QIODevice::ReadWrite));
    // The size has not changed, so the time has to tell the versions apart. An hour ahead makes
    // sure it cannot coincide with the first version's time.
    QVERIFY(served.setFileTime(QDateTime::currentDateTimeUtc().addSecs(3600),
                               QFileDevice::FileModificationTime));
    served.close();
    m_ranges.clear();
    QVERIFY(DownloadFile(name, ""));
    QCOMPARE(m_ranges.first(), QByteArray("0-10239"));
    QCOMPARE(ReadAll(Prog(name)), Pattern(25000, 3));
    QFile::remove(Prog(name));

    // A partial file without its record is not trusted either.
    QFile junk(Prog(name + ".tmp"));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    // The length is exactly one piece, so the file would pass for a resumable one by size.
    // Resuming it would leave the x bytes at the start of the result.
    junk.write(QByteArray(10240, 'x'));
    junk.close();
    m_ranges.clear();
    QVERIFY(DownloadFile(name, ""));
    QCOMPARE(m_ranges.first(), QByteArray("0-10239"));
    QCOMPARE(ReadAll(Prog(name)), Pattern(25000, 3));
    QFile::remove(Prog(name));
}

void TstDownFile::existingTargetIsLeftAlone() {
    Serve("Update.exe", Pattern(3000));
    QFile old(Prog("Update.exe"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // Refused before anything is asked from the service, as the empty range list shows.
    // DownloadToDir, tested further down, does replace an existing file.
    QVERIFY(!DownloadFile("Update.exe", ""));
    QVERIFY(m_ranges.isEmpty());
    QCOMPARE(ReadAll(Prog("Update.exe")), QByteArray("old"));
    QFile::remove(Prog("Update.exe"));
}

void TstDownFile::listTriesEveryName_data() {
    QTest::addColumn<QString>("names");
    QTest::addColumn<bool>("result");
    // The first is there already: the second is still fetched, and that is a success.
    QTest::newRow("present, new") << "listA.dll,listB.dll" << true;
    // One name is missing on the service: the others are fetched, but the list failed.
    QTest::newRow("missing, new") << "listMissing.dll,listB.dll" << false;
    // The same names in the other order, so a failure is remembered whether it comes first or
    // last.
    QTest::newRow("new, missing") << "listB.dll,listMissing.dll" << false;
    // Nothing new at all.
    QTest::newRow("present only") << "listA.dll" << false;
}

void TstDownFile::listTriesEveryName() {
    QFETCH(QString, names);
    QFETCH(bool, result);
    Serve("listA.dll", Pattern(500, 1));
    Serve("listB.dll", Pattern(700, 2));
    // Puts listA.dll in place beforehand, which makes it the "present" name in every row. Its
    // content must still be "old" afterwards.
    QFile old(Prog("listA.dll"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    QCOMPARE(DownloadFiles(names, ""), result);
    QCOMPARE(ReadAll(Prog("listA.dll")), QByteArray("old"));
    if (names.contains("listB.dll"))
        QCOMPARE(ReadAll(Prog("listB.dll")), Pattern(700, 2));
    // Both files are removed so that the next row starts from the same state. Removing a file that
    // was never fetched does no harm.
    QFile::remove(Prog("listA.dll"));
    QFile::remove(Prog("listB.dll"));
}

void TstDownFile::downloadToDirReplacesOnlyWhenComplete() {
    const QString target = Prog("Report/进货入库单.grf");
    QVERIFY(QDir().mkpath(Prog("Report")));
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("old template");
    old.close();

    // Missing on the service: the old file stays and the caller is told.
    QVERIFY(!DownloadToDir("strgup-test.grf", "Report\\进货入库单.grf", "进货入库单"));
    QCOMPARE(ReadAll(target), QByteArray("old template"));
    QCOMPARE(m_messages, QStringList{"进货入库单文件，下载失败，请稍后重试！"});

    // Aborted half-way: still the old file.
    Serve("strgup-test.grf", Pattern(25000, 4));
    m_messages.clear();
    // The stop comes while the second piece is asked. That piece still lands, so 20480 bytes
    // remain on disk and the next call needs only the last 4520, asked as "20480-".
    OnPiece("10240-20479",
            [&] { QTest::mouseClick(m_main.findChild<QPushButton*>("btn1"), Qt::LeftButton); });
    QVERIFY(!DownloadToDir("strgup-test.grf", "Report\\进货入库单.grf", "进货入库单"));
    QCOMPARE(ReadAll(target), QByteArray("old template"));

    // Complete: replaced, resuming the partial file.
    m_messages.clear();
    m_ranges.clear();
    QVERIFY(DownloadToDir("strgup-test.grf", "Report\\进货入库单.grf", "进货入库单"));
    QCOMPARE(m_ranges, QList<QByteArray>{"20480-"});
    QCOMPARE(ReadAll(target), Pattern(25000, 4));
    QCOMPARE(m_messages, QStringList{"进货入库单文件，下载成功！"});

    // Without a caption nothing is shown.
    m_messages.clear();
    // The target exists from the call before and is replaced again, this time given with a forward
    // slash.
    QVERIFY(DownloadToDir("strgup-test.grf", "Report/进货入库单.grf", ""));
    QVERIFY(m_messages.isEmpty());
}

void TstDownFile::targetThatCannotBeReplaced() {
    Serve("sellout.grf", Pattern(500));
    // A folder under the target's name is a simple way to get a target that cannot be overwritten.
    // It must be detected before any piece is asked, and the folder must survive.
    QVERIFY(QDir().mkpath(Prog("Report/销售出库单.grf")));
    QVERIFY(!DownloadToDir("sellout.grf", "Report\\销售出库单.grf", "销售出库单普通版"));
    QCOMPARE(m_messages, QStringList{"该文件已存在，并正在被使用，不能覆盖！"});
    QVERIFY(m_ranges.isEmpty());
    QVERIFY(QFileInfo(Prog("Report/销售出库单.grf")).isDir());
}

void TstDownFile::namesThatLeaveTheFolderAreRefused() {
    Serve("inner.bin", Pattern(100));
    // Covers the parent folder, both kinds of slash, a subfolder and a drive prefix. None of them
    // may lead to a request.
    for (const QString& name : {QString(".."), QString("../inner.bin"), QString("..\\inner.bin"),
                                QString("a/inner.bin"), QString("c:inner.bin")}) {
        QVERIFY2(!DownloadFile(name, ""), qPrintable(name));
    }
    QVERIFY(m_ranges.isEmpty());
    // The service refuses such names itself as well.
    for (const QString& path : {QString("/data/..%2Fquillo.db"), QString("/data/..%5Cquillo.db"),
                                QString("/data/%2E%2E")}) {
        int status = 0;
        m_svc.get(path, {}, &status, nullptr, true);
        QVERIFY2(status == 403 || status == 404, qPrintable(path + " " + QString::number(status)));
    }
    // An empty path means the name was refused. With a folder as first argument the name is
    // appended, and with a full file path, as in the last case, that path is used and the name is
    // ignored.
    QCOMPARE(TDownFileThread::TargetPath("", ".."), QString());
    QCOMPARE(TDownFileThread::TargetPath("", "a\\b"), QString());
    QCOMPARE(TDownFileThread::TargetPath("", "x.grf"), Prog("x.grf"));
    QCOMPARE(TDownFileThread::TargetPath("Report\\", "x.grf"), Prog("Report/x.grf"));
    QCOMPARE(TDownFileThread::TargetPath(Prog("Report/y.grf"), "x.grf"), Prog("Report/y.grf"));
}

void TstDownFile::secondDownloadWhileOneRunsFails() {
    Serve("one.bin", Pattern(25000, 5));
    // Starts as true so that the test also fails if the callback never runs.
    bool second = true;
    // Runs on the main thread while the first download's worker is waiting, so the second call
    // really overlaps it. It must return false at once and leave the first download to finish
    // intact.
    OnPiece("10240-20479", [&] { second = DownloadFile("one.bin", ""); });
    QVERIFY(DownloadFile("one.bin", ""));
    QVERIFY(!second);
    QCOMPARE(ReadAll(Prog("one.bin")), Pattern(25000, 5));
}

QTEST_MAIN(TstDownFile)
#include "tst_downfile.moc"
