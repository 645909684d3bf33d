// The client build the service announces, from its setting or from what publish wrote.
#include "release/ClientRelease.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Runs every row of announced_data through both forms of ConfiguredClientBuild and expects the
// same number from each. A row pairs a client_build setting with the content of files/exe.build in
// a fresh data folder; the answer is 0 where no usable build number is found.
class TestClientRelease : public QObject {
    Q_OBJECT
private slots:
    void announced_data() {
        QTest::addColumn<QString>("setting"); // "<unset>" leaves it out
        QTest::addColumn<QByteArray>("file"); // "<none>" writes no exe.build
        QTest::addColumn<qint64>("expected");
        // The file holds 115, yet the answer is 0: exe.build counts only when the setting says
        // published.
        QTest::newRow("not configured") << "<unset>" << QByteArray("115\n") << qint64(0);
        QTest::newRow("empty") << "" << QByteArray("115\n") << qint64(0);
        QTest::newRow("fixed number") << "117" << QByteArray("115\n") << qint64(117);
        // A number with a tail is refused whole, so 11x gives 0 and not 11.
        QTest::newRow("not a number") << "11x" << QByteArray("<none>") << qint64(0);
        QTest::newRow("negative") << "-5" << QByteArray("<none>") << qint64(0);
        QTest::newRow("published") << "published" << QByteArray("115\n") << qint64(115);
        QTest::newRow("published, CRLF") << "published" << QByteArray("116\r\n") << qint64(116);
        QTest::newRow("published, nothing yet") << "published" << QByteArray("<none>") << qint64(0);
        QTest::newRow("published, garbage") << "published" << QByteArray("abc\n") << qint64(0);
        QTest::newRow("published, empty") << "published" << QByteArray("") << qint64(0);
    }
    void announced() {
        QFETCH(QString, setting);
        QFETCH(QByteArray, file);
        QFETCH(qint64, expected);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath("files"));
        if (file != "<none>") {
            // f closes at the end of this block, which flushes its bytes to disk before the build
            // is read.
            QFile f(dir.filePath("files/exe.build"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(file);
        }
        service::ServiceSettings settings;
        if (setting != "<unset>")
            settings.set("client_build", setting.toStdString());
        // Asked first with the folder as an argument, while data_dir is still unset; the second
        // call must reach the same folder through data_dir.
        QCOMPARE(qint64(service::ConfiguredClientBuild(settings, dir.path().toStdString())),
                 expected);
        settings.set("data_dir", dir.path().toStdString());
        QCOMPARE(qint64(service::ConfiguredClientBuild(settings)), expected);
    }
};

QTEST_GUILESS_MAIN(TestClientRelease)
#include "tst_clientrelease.moc"
