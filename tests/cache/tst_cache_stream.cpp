// Synchronisation with the reply read while it arrives: the same rows as the text path, and a
// reply that breaks off, fails or is not what was asked for leaves the cache as it was.
#include "CacheFixture.h"
#include "core/gateway/UDataServer.h"

#include <QApplication>
#include <QtTest>
#include <sstream>

// The tests share one fixture, so the cache and the installed hooks carry over from one slot to
// the next.
class TestCacheStream : public QObject {
    Q_OBJECT
    CacheFixture fx;

    // Sorting by the first column lets two reads be compared row by row, whatever order the rows
    // were written in. The name goes into the SQL as it is, so pass table names only.
    static core::Json Table(const char* name) {
        core::TSQLiteDB db;
        return db.getQry(std::string("SELECT * FROM ") + name + " ORDER BY 1");
    }
    // The gateway's own hooks, the streamed call included.
    static void UseStream() { core::InstallCacheServices(); }

private slots:
    void initTestCase() { QVERIFY2(fx.start(), qPrintable(fx.service.error())); }

    void streamedRowsEqualTextRows() {
        UseStream();
        QVERIFY(core::UpdateToClient("all", true));
        const core::Json streamed = Table("cmmdt");
        const core::Json depots = Table("depot");
        QVERIFY(streamed.size() >= 50);
        // The text path on a fresh cache writes exactly the same rows.
        QFile::remove(core::LocalCachePath());
        // QFile::copy does not overwrite an existing file, so the cache has to be removed first.
        QVERIFY(QFile::copy(fx.service.dataDir() + "/files/QOSysyem.dll", core::LocalCachePath()));
        // The copy takes over the source's permissions; the owner needs write access before the
        // run can store rows.
        QFile(core::LocalCachePath()).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        core::SetCacheServiceHooks(core::GetCacheServiceHooks());
        QVERIFY(core::UpdateToClient("all", false));
        QCOMPARE(Table("cmmdt"), streamed);
        QCOMPARE(Table("depot"), depots);
    }

    // Each reply carries the flag that the reader's callback reports. With a false flag, the
    // refusal has to come from the reply itself.
    void badRepliesLeaveCacheUnchanged_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("cutOff");
        const QByteArray row =
            R"({"c_ID":990001,"c_Name":"新","UserCode":"1","UpdateDate":"2999"})";
        QTest::newRow("broken off") << QByteArray(R"({"val":{"cmmdt":[)" + row + ",") << true;
        // This reply is whole, valid JSON with state 1, so nothing but the cut flag can make the
        // run fail.
        QTest::newRow("complete but cut")
            << QByteArray(R"({"val":{"cmmdt":[)" + row + R"(],"t_delrowlog":[]},"state":1})")
            << true;
        QTest::newRow("state 0") << QByteArray(R"({"val":{"cmmdt":[)" + row +
                                               R"(],"t_delrowlog":[]},"state":0,"mess":"否"})")
                                 << false;
        // The JSON is well formed and its state is 1, but the deletion log is absent.
        QTest::newRow("table missing")
            << QByteArray(R"({"val":{"cmmdt":[)" + row + R"(]},"state":1})") << false;
        QTest::newRow("val an array") << QByteArray(R"({"val":[1,2],"state":1})") << false;
        QTest::newRow("not json") << QByteArray("<html>") << false;
    }
    void badRepliesLeaveCacheUnchanged() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, cutOff);
        UseStream();
        // A real run first, so that the comparison starts from an up-to-date cache.
        QVERIFY(core::UpdateToClient("1002", false));
        const core::Json before = Table("cmmdt");
        // The hook stays installed after this slot returns, so it holds copies of the reply and
        // the flag.
        core::SetCacheStreamHook([reply, cutOff](const std::string&, const std::string&,
                                                 core::ReplyStreamReader& reader, bool, bool) {
            std::istringstream in(reply.toStdString());
            const wire::ReplyFacts facts = reader.Read(in, [cutOff] { return cutOff; });
            return facts.parsed && facts.state > 0 && !cutOff;
        });
        QVERIFY(!core::UpdateToClient("1002", false));
        QCOMPARE(Table("cmmdt"), before);
    }

    // Here "val" is a string that itself holds JSON, because the payload is dumped once alone and
    // once more inside the reply.
    void payloadSentAsTextIsWritten() {
        UseStream();
        QVERIFY(core::UpdateToClient("1002", false));
        core::SetCacheStreamHook([](const std::string&, const std::string&,
                                    core::ReplyStreamReader& reader, bool, bool) {
            const core::Json payload = {
                {"cmmdt",
                 {{{"c_ID", 990002}, {"c_Name", "文"}, {"UserCode", "1"}, {"UpdateDate", "2999"}}}},
                {"t_delrowlog", core::Json::array()}};
            std::istringstream in(core::Json({{"val", payload.dump()}, {"state", 1}}).dump());
            return reader.Read(in, [] { return false; }).state > 0;
        });
        QVERIFY(core::UpdateToClient("1002", false));
        QCOMPARE(CacheFixture::Count("cmmdt", "c_ID = 990002"), 1);
    }
};

QTEST_MAIN(TestCacheStream)
#include "tst_cache_stream.moc"
