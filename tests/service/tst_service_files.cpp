// Files under /data/: HEAD, ranged GET in the client's 10240-byte steps, refused names.
#include "common/ServiceProcess.h"

#include <QDateTime>
#include <QFile>
#include <QLocale>
#include <QtTest>

namespace {

// Gives the value of the first header whose name matches in any case. A missing header yields an
// empty array, so a comparison with a non-empty expected value fails for it.
QByteArray Header(const QList<QNetworkReply::RawHeaderPair>& headers, const QByteArray& name) {
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

} // namespace

// Qt Test runs the slots in the order they are declared, all on one service. The slot that stops
// and restarts that service therefore stands last.
class TestServiceFiles : public QObject {
    Q_OBJECT

    ServiceProcess svc;
    // The bytes initTestCase() writes to disk and every later body is compared with; they must not
    // change after that.
    QByteArray content;

private slots:
    void initTestCase() {
        QVERIFY2(svc.start(), qPrintable(svc.error()));
        content.resize(25000);
        // The i / 256 term shifts each block of 256 bytes by one, so the pattern does not repeat
        // inside the file. Bytes 0 and 10240 are 0 and 40, so a range served from the wrong step
        // shows up.
        for (int i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>((i * 7919 + i / 256) & 0xFF);
        QFile f(svc.dataDir() + "/files/QOSysyem.dll");
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), qint64(content.size()));
        f.close();
        // This file really exists, so the "hidden" row of refusedNames tests a refusal and not
        // just a missing file.
        QFile hidden(svc.dataDir() + "/files/.secret");
        QVERIFY(hidden.open(QIODevice::WriteOnly));
        hidden.write("x");
    }

    void headGivesLengthAndDate() {
        int status = 0;
        QList<QNetworkReply::RawHeaderPair> headers;
        const QByteArray body = svc.get("/data/QOSysyem.dll", {}, &status, &headers, true);
        QCOMPARE(status, 200);
        QVERIFY(body.isEmpty());
        // The length is that of the file, although a HEAD reply carries no body.
        QCOMPARE(Header(headers, "Content-Length"), QByteArray("25000"));
        QCOMPARE(Header(headers, "Accept-Ranges"), QByteArray("bytes"));
        const QByteArray lm = Header(headers, "Last-Modified");
        QVERIFY(lm.endsWith(" GMT"));
        // The format has no zone, so the four characters " GMT" are cut off first. The C locale
        // keeps day and month names English on any machine.
        const QDateTime when = QLocale::c().toDateTime(QString::fromLatin1(lm.left(lm.size() - 4)),
                                                       "ddd, dd MMM yyyy HH:mm:ss");
        QVERIFY2(when.isValid(), lm.constData());
        // Parsing gave a local time. Its date and time are read again as UTC, or the difference
        // would be off by the machine's zone.
        QVERIFY(qAbs(QDateTime(when.date(), when.time(), Qt::UTC)
                         .secsTo(QDateTime::currentDateTimeUtc())) < 3600);
    }

    void rangesInSteps_data() {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("first step") << QByteArray("bytes=0-10239") << 0 << 10239;
        QTest::newRow("second step") << QByteArray("bytes=10240-20479") << 10240 << 20479;
        QTest::newRow("open end") << QByteArray("bytes=20480-") << 20480 << 24999;
        // An end past the file is clipped to the last byte, 24999, rather than refused.
        QTest::newRow("end beyond the file") << QByteArray("bytes=20480-30719") << 20480 << 24999;
        // A suffix counts from the end: 25000 - 100 = 24900.
        QTest::newRow("suffix") << QByteArray("bytes=-100") << 24900 << 24999;
        QTest::newRow("last byte") << QByteArray("bytes=24999-24999") << 24999 << 24999;
    }

    void rangesInSteps() {
        QFETCH(QByteArray, range);
        QFETCH(int, first);
        QFETCH(int, last);
        int status = 0;
        QList<QNetworkReply::RawHeaderPair> headers;
        const QByteArray body = svc.get("/data/QOSysyem.dll", range, &status, &headers);
        QCOMPARE(status, 206);
        // Both ends are inclusive, hence the + 1: 0-10239 is 10240 bytes.
        QCOMPARE(body, content.mid(first, last - first + 1));
        QCOMPARE(Header(headers, "Content-Range"), QByteArray("bytes ") +
                                                       QByteArray::number(first) + "-" +
                                                       QByteArray::number(last) + "/25000");
    }

    // Legal headers the HTTP library would refuse with 416 before any route sees them.
    void unusualRangeHeaders_data() {
        QTest::addColumn<QByteArray>("range");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("unit in capitals") << QByteArray("BYTES=0-1") << 206 << 0 << 1;
        QTest::newRow("blanks around the range") << QByteArray("bytes= 0-1 ") << 206 << 0 << 1;
        QTest::newRow("blanks around =") << QByteArray("bytes = 5-9") << 206 << 5 << 9;
        // The end has more digits than a 64-bit integer can hold, yet must still count as "up to
        // the last byte".
        QTest::newRow("huge end") << QByteArray("bytes=100-99999999999999999999999") << 206 << 100
                                  << 24999;
        QTest::newRow("huge suffix") << QByteArray("bytes=-99999999999999999999999") << 206 << 0
                                     << 24999;
        // From here on the header is ignored: status 200 and the whole file, which 0 to 24999
        // describes for the shared body check.
        QTest::newRow("other unit") << QByteArray("items=0-5") << 200 << 0 << 24999;
        QTest::newRow("several ranges") << QByteArray("bytes=0-1,5-6") << 200 << 0 << 24999;
        QTest::newRow("garbage") << QByteArray("bytes=x-y") << 200 << 0 << 24999;
    }

    void unusualRangeHeaders() {
        QFETCH(QByteArray, range);
        QFETCH(int, status);
        QFETCH(int, first);
        QFETCH(int, last);
        int got = 0;
        QList<QNetworkReply::RawHeaderPair> headers;
        const QByteArray body = svc.get("/data/QOSysyem.dll", range, &got, &headers);
        QCOMPARE(got, status);
        QCOMPARE(body, content.mid(first, last - first + 1));
        if (status == 206)
            QCOMPARE(Header(headers, "Content-Range"), QByteArray("bytes ") +
                                                           QByteArray::number(first) + "-" +
                                                           QByteArray::number(last) + "/25000");
    }

    void wholeFileWithoutRange() {
        int status = 0;
        QCOMPARE(svc.get("/data/QOSysyem.dll", {}, &status), content);
        QCOMPARE(status, 200);
    }

    void rangeOutsideTheFile() {
        int status = 0;
        QList<QNetworkReply::RawHeaderPair> headers;
        // The last byte is 24999, so a range from 25000 selects nothing. The 416 reply still tells
        // the file's size.
        svc.get("/data/QOSysyem.dll", "bytes=25000-", &status, &headers);
        QCOMPARE(status, 416);
        QCOMPARE(Header(headers, "Content-Range"), QByteArray("bytes */25000"));
    }

    void refusedNames_data() {
        // The paths are already percent-encoded: %2F is a slash and %5C a backslash. Two rows aim
        // at the database, which lies one directory above files/.
        QTest::addColumn<QString>("path");
        QTest::newRow("dot dot") << "/data/..%2Fquillo.db";
        QTest::newRow("encoded slash") << "/data/files%2FQOSysyem.dll";
        QTest::newRow("backslash") << "/data/..%5Cquillo.db";
        QTest::newRow("hidden") << "/data/.secret";
        QTest::newRow("missing") << "/data/nothere.grf";
        QTest::newRow("empty") << "/data/";
    }

    void refusedNames() {
        QFETCH(QString, path);
        int status = 0;
        const QByteArray body = svc.get(path, {}, &status);
        QVERIFY2(status == 403 || status == 404, qPrintable(QString::number(status)));
        // A SQLite database begins with the text "SQLite format 3", so finding it would mean the
        // database itself was sent.
        QVERIFY(!body.contains("SQLite"));
    }

    void restartKeepsPortAndData() {
        // Read before the stop, to compare with the port after the second start.
        const int port = svc.port();
        svc.stop();
        QVERIFY2(svc.start(), qPrintable(svc.error()));
        QCOMPARE(svc.port(), port);
        QCOMPARE(svc.get("/data/QOSysyem.dll", "bytes=0-9"), content.left(10));
    }
};

QTEST_GUILESS_MAIN(TestServiceFiles)
#include "tst_service_files.moc"
