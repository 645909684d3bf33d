// The shared ranged-transfer engine against a small in-process server.
#include "RangedTransfer.h"
#include "TestHttpServer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using platform::RangedTransfer;
using platform::TransferOutcome;

namespace {
// Multiplying by 7 alone would repeat every 256 bytes, and 10240 is a multiple of 256, so swapped
// pieces would look alike. The i / 251 term shifts the sequence: byte 0 is 0 but byte 10240 is 40.
// A byte depends only on its position, so a longer pattern begins with the shorter one.
QByteArray Pattern(int n) {
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + i / 251) & 0xff);
    return b;
}
// An unreadable file reads as empty, which then fails the comparison with a non-empty pattern.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// The tests run their own server and engine and share only the temporary directory. The server's
// list of ranges records which pieces were asked for, and is compared along with the resulting
// file.
class TstRangedTransfer : public QObject {
    Q_OBJECT
private slots:
    void rangeRule_data();
    void rangeRule();
    void fileName_data();
    void fileName();
    void fetchesInPieces_data();
    void fetchesInPieces();
    void resumesFromOffset();
    void followsRedirectAndNamesByFinalAddress();
    void serverIgnoringRangeEndsAfterOneAnswer();
    void noLengthRequestsNothing();
    void abortStopsAfterPieceInProgress();
    void failedPieceReportsFailure();
    void fileChangedBetweenPiecesFails();
    void blockingFormOnWorkerThread();

private:
    QTemporaryDir m_dir;
};

// A piece is 10240 bytes. When what remains is no more than that, the range is left open: at 20480
// of 25000, 4520 bytes remain, giving "20480-". A remainder of exactly 10240 is open too, while
// 10241 gives "0-10239" and leaves one byte for a second piece.
void TstRangedTransfer::rangeRule_data() {
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QByteArray>("range");
    QTest::newRow("25000 first") << qint64(0) << qint64(25000) << QByteArray("0-10239");
    QTest::newRow("25000 second") << qint64(10240) << qint64(25000) << QByteArray("10240-20479");
    QTest::newRow("25000 last") << qint64(20480) << qint64(25000) << QByteArray("20480-");
    QTest::newRow("20480 second") << qint64(10240) << qint64(20480) << QByteArray("10240-");
    QTest::newRow("10240 only") << qint64(0) << qint64(10240) << QByteArray("0-");
    QTest::newRow("10241 first") << qint64(0) << qint64(10241) << QByteArray("0-10239");
}

void TstRangedTransfer::rangeRule() {
    QFETCH(qint64, offset);
    QFETCH(qint64, size);
    QFETCH(QByteArray, range);
    // The rule yields the bare range; the request header puts "bytes=" before it, as the lists in
    // fetchesInPieces_data show.
    QCOMPARE(RangedTransfer::RangeFor(offset, size), range);
}

// The name is judged after percent-decoding: "a%2Fb" becomes "a/b", which would point into a
// folder. A name with a slash, backslash or colon, the name ".." and an address ending in a slash
// give an empty result.
void TstRangedTransfer::fileName_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << "http://h/data/exe.dll"
                           << "exe.dll";
    QTest::newRow("chinese") << "http://h/data/%E8%BF%9B%E8%B4%A7.grf"
                             << QString::fromUtf8("进货.grf");
    QTest::newRow("dotdot") << "http://h/data/.."
                            << "";
    QTest::newRow("encoded slash") << "http://h/data/a%2Fb"
                                   << "";
    QTest::newRow("encoded backslash") << "http://h/data/..%5Cx.exe"
                                       << "";
    QTest::newRow("colon") << "http://h/data/c%3Ax"
                           << "";
    QTest::newRow("folder") << "http://h/data/"
                            << "";
}

void TstRangedTransfer::fileName() {
    QFETCH(QString, url);
    QFETCH(QString, name);
    QCOMPARE(RangedTransfer::FileNameFromUrl(QUrl(url)), name);
}

void TstRangedTransfer::fetchesInPieces_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<QByteArray>>("ranges");
    // The three ranges cover 10240 + 10240 + 4520 bytes.
    QTest::newRow("25000") << 25000
                           << QList<QByteArray>{"bytes=0-10239", "bytes=10240-20479",
                                                "bytes=20480-"};
    QTest::newRow("20480") << 20480 << QList<QByteArray>{"bytes=0-10239", "bytes=10240-"};
    QTest::newRow("10240") << 10240 << QList<QByteArray>{"bytes=0-"};
    QTest::newRow("1") << 1 << QList<QByteArray>{"bytes=0-"};
}

void TstRangedTransfer::fetchesInPieces() {
    QFETCH(int, size);
    QFETCH(QList<QByteArray>, ranges);
    TestHttpServer server;
    // The data rows write to the same path in falling sizes, so a download that kept the tail of
    // the previous file would fail the content check.
    server.files["/data/f.bin"] = Pattern(size);
    RangedTransfer t;
    QList<qint64> seen;
    // A failing QCOMPARE here leaves only the lambda; the failure is recorded, but the download
    // goes on.
    connect(&t, &RangedTransfer::progress, this, [&](qint64 r, qint64 total) {
        QCOMPARE(total, qint64(size));
        seen << r;
    });
    platform::HeadInfo head;
    const QString path = m_dir.filePath("f.bin");
    const auto r = t.Download(QUrl(server.Base() + "/data/f.bin"), path, &head);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(head.length, qint64(size));
    QCOMPARE(head.lastModified, QString("Wed, 21 Oct 2015 07:28:00 GMT"));
    QVERIFY(head.lastModifiedAt.isValid());
    // Download asks for the headers first to learn the length. That request carries no range, so
    // the list holds the pieces only.
    QCOMPARE(server.ranges, ranges);
    QCOMPARE(r.bytesWritten, qint64(size));
    QCOMPARE(r.fileSize, qint64(size));
    QCOMPARE(ReadAll(path), Pattern(size));
    // Progress is reported once before any data arrives, at 0, and ends at the full size.
    QCOMPARE(seen.first(), qint64(0));
    QCOMPARE(seen.last(), qint64(size));
}

void TstRangedTransfer::resumesFromOffset() {
    TestHttpServer server;
    const QByteArray body = Pattern(25000);
    server.files["/data/f.bin"] = body;
    const QString path = m_dir.filePath("resume.bin");
    {
        // The inner block closes the file, so its bytes are on disk before the engine opens it.
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(body.left(10240));
        f.write("junk beyond the offset is cut");
    }
    RangedTransfer t;
    const auto r = t.Fetch(QUrl(server.Base() + "/data/f.bin"), body.size(), path, 10240);
    QVERIFY2(r.ok(), qPrintable(r.error));
    QCOMPARE(server.ranges, (QList<QByteArray>{"bytes=10240-20479", "bytes=20480-"}));
    // bytesWritten counts this call alone, 14760 bytes, while the file ends up with 25000.
    QCOMPARE(r.bytesWritten, qint64(25000 - 10240));
    QCOMPARE(ReadAll(path), body);

    // A partial file shorter than the offset cannot be resumed.
    QFile::resize(path, 100);
    // Writing at 10240 into a file of 100 bytes would leave a gap, so the call fails.
    const auto bad = t.Fetch(QUrl(server.Base() + "/data/f.bin"), body.size(), path, 10240);
    QCOMPARE(bad.outcome, TransferOutcome::Failed);
}

void TstRangedTransfer::followsRedirectAndNamesByFinalAddress() {
    TestHttpServer server;
    server.files["/data/real.bin"] = Pattern(15000);
    server.redirects["/data/exe.dll"] = (server.Base() + "/data/real.bin").toLatin1();
    RangedTransfer t;
    const auto head = t.Head(QUrl(server.Base() + "/data/exe.dll"));
    QVERIFY2(head.ok, qPrintable(head.error));
    // The address asked for ends in "exe.dll", but the name comes from where the redirect led.
    QCOMPARE(RangedTransfer::FileNameFromUrl(head.finalUrl), QString("real.bin"));
    QCOMPARE(head.length, qint64(15000));
    // Fetch skips the header request, so the caller passes on the final address and the length
    // that Head found.
    const auto r = t.Fetch(head.finalUrl, head.length, m_dir.filePath("real.bin"));
    QVERIFY(r.ok());
    QCOMPARE(ReadAll(m_dir.filePath("real.bin")), Pattern(15000));
}

void TstRangedTransfer::serverIgnoringRangeEndsAfterOneAnswer() {
    TestHttpServer server;
    server.ignoreRange = true;
    server.files["/data/f.bin"] = Pattern(25000);
    RangedTransfer t;
    const QString path = m_dir.filePath("whole.bin");
    const auto r = t.Download(QUrl(server.Base() + "/data/f.bin"), path);
    QVERIFY2(r.ok(), qPrintable(r.error));
    // 25000 bytes would normally take three requests; the first answer already brings the whole
    // body, so no more are sent.
    QCOMPARE(server.ranges.size(), 1);
    QCOMPARE(ReadAll(path), Pattern(25000));

    // Resuming against such a server rewrites the file with the whole body.
    QFile::resize(path, 10240);
    server.ranges.clear();
    // The answer starts at byte 0 although 10240 was asked for. Adding it to the existing part
    // would give 35240 bytes, so the file has to be written from the start.
    const auto again = t.Fetch(QUrl(server.Base() + "/data/f.bin"), 25000, path, 10240);
    QVERIFY(again.ok());
    QCOMPARE(server.ranges.size(), 1);
    QCOMPARE(ReadAll(path), Pattern(25000));
}

void TstRangedTransfer::noLengthRequestsNothing() {
    TestHttpServer server;
    // The length decides how the file is split; without it Download fails before asking for a
    // piece.
    server.headWithoutLength = true;
    server.files["/data/f.bin"] = Pattern(500);
    RangedTransfer t;
    const auto r = t.Download(QUrl(server.Base() + "/data/f.bin"), m_dir.filePath("nolen.bin"));
    QCOMPARE(r.outcome, TransferOutcome::Failed);
    QVERIFY(server.ranges.isEmpty());

    const auto missing =
        t.Download(QUrl(server.Base() + "/data/none.bin"), m_dir.filePath("none.bin"));
    QCOMPARE(missing.outcome, TransferOutcome::Failed);
    // The HTTP status of the failed request is handed on to the caller.
    QCOMPARE(missing.status, 404);
}

void TstRangedTransfer::abortStopsAfterPieceInProgress() {
    TestHttpServer server;
    server.files["/data/f.bin"] = Pattern(25000);
    RangedTransfer t;
    // The abort arrives as the second piece is requested. That piece is still completed and
    // written, giving 20480 bytes, and the last request is never sent.
    connect(&t, &RangedTransfer::pieceRequested, this, [&](qint64 from, qint64, const QByteArray&) {
        if (from == 10240)
            t.RequestAbort();
    });
    const QString path = m_dir.filePath("abort.bin");
    const auto r = t.Download(QUrl(server.Base() + "/data/f.bin"), path);
    QCOMPARE(r.outcome, TransferOutcome::Aborted);
    QCOMPARE(server.ranges.size(), 2);
    QCOMPARE(r.fileSize, qint64(20480));
    QCOMPARE(ReadAll(path), Pattern(25000).left(20480));

    // The flag holds until reset: nothing more is requested.
    const auto still = t.Fetch(QUrl(server.Base() + "/data/f.bin"), 25000, path, 20480);
    QCOMPARE(still.outcome, TransferOutcome::Aborted);
    QCOMPARE(server.ranges.size(), 2);
    // With the flag cleared, the same call fetches the last 4520 bytes and completes the file.
    t.ResetAbort();
    QVERIFY(t.Fetch(QUrl(server.Base() + "/data/f.bin"), 25000, path, 20480).ok());
    QCOMPARE(ReadAll(path), Pattern(25000));
}

void TstRangedTransfer::failedPieceReportsFailure() {
    TestHttpServer server;
    server.files["/data/f.bin"] = Pattern(25000);
    server.failAfterPieces = 1;
    RangedTransfer t;
    const QString path = m_dir.filePath("fail.bin");
    const auto r = t.Download(QUrl(server.Base() + "/data/f.bin"), path);
    QCOMPARE(r.outcome, TransferOutcome::Failed);
    // The first piece stays on disk, and fileSize gives the offset from which a later Fetch could
    // resume.
    QCOMPARE(r.fileSize, qint64(10240));
}

void TstRangedTransfer::fileChangedBetweenPiecesFails() {
    TestHttpServer server;
    server.files["/data/f.bin"] = Pattern(25000);
    RangedTransfer t;
    // The file grows from 25000 to 30000 bytes as the second piece is requested. Bytes 10240 to
    // 20479 are the same in both patterns, so the content cannot reveal the change. The transfer
    // must still fail, without adding the piece to the file.
    connect(&t, &RangedTransfer::pieceRequested, this, [&](qint64 from, qint64, const QByteArray&) {
        if (from == 10240)
            server.files["/data/f.bin"] = Pattern(30000);
    });
    const auto r = t.Download(QUrl(server.Base() + "/data/f.bin"), m_dir.filePath("changed.bin"));
    QCOMPARE(r.outcome, TransferOutcome::Failed);
    QCOMPARE(r.fileSize, qint64(10240));
}

void TstRangedTransfer::blockingFormOnWorkerThread() {
    TestHttpServer server;
    server.files["/data/f.bin"] = Pattern(25000);
    const QString path = m_dir.filePath("worker.bin");
    const QUrl url(server.Base() + "/data/f.bin");
    platform::TransferResult result;
    // The engine is created inside the worker so that it belongs to that thread. The result is
    // written there and read here only after the thread has finished.
    QThread* worker = QThread::create([&] {
        RangedTransfer t;
        result = t.Download(url, path);
    });
    worker->start();
    // This wait keeps the main thread's event loop running, which the server needs in order to
    // answer. A plain wait() on the worker would block the server, and the download with it.
    QTRY_VERIFY_WITH_TIMEOUT(worker->isFinished(), 30000);
    delete worker;
    QVERIFY2(result.ok(), qPrintable(result.error));
    QCOMPARE(ReadAll(path), Pattern(25000));
}

QTEST_MAIN(TstRangedTransfer)
#include "tst_rangedtransfer.moc"
