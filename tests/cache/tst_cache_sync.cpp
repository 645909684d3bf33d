/*
 * Runs the cache synchronisation against the fixture's service store and checks what ends up in
 * the local SQLite file. A typical test changes or deletes rows through the store functions, runs
 * UpdateToClient or SyncTables, then counts rows in the cache. The tests share one fixture, so
 * changes on both sides carry over from slot to slot. The first test needs the cache still empty
 * and therefore has to stay first. Failures are brought about by swapped service hooks or an
 * SQLite trigger, both undone before the test's last run.
 */
#include "CacheFixture.h"
#include "core/cache/TParameter.h"
#include "core/util/UPublicFun.h"

#include <QApplication>
#include <QRegularExpression>
#include <QtTest>

class TestCacheSync : public QObject {
    Q_OBJECT
    CacheFixture fx;

private slots:
    void initTestCase() { QVERIFY2(fx.start(), qPrintable(fx.service.error())); }

    // Needs an untouched cache, which is why it comes before the tests that fill it. An empty code
    // list stands for a full run here, as tables beyond the commodities are checked too.
    void fillsEmptyCacheThenOnlyChanges() {
        QCOMPARE(CacheFixture::Count("cmmdt"), 0);
        QVERIFY(core::UpdateToClient(QString(), false));
        QVERIFY(CacheFixture::Count("cmmdt") >= 50);
        // Equal counts mean that no commodity of another account was stored.
        QCOMPARE(CacheFixture::Count("cmmdt"), CacheFixture::Count("cmmdt", "UserCode = 1"));
        QVERIFY(CacheFixture::Count("depot") == 3);
        QVERIFY(CacheFixture::Count("sys_recordno") > 0);

        // The second run asks only for what changed at or after the newest stamp.
        core::TSQLiteDB db;
        const core::Json stamps = core::GetLastDateTime(db, core::SyncCodeList("1002"), "1");
        // One requested code gives two stamps: 1002 for the commodities and 1048 for the deletion
        // log, which travels with the requested table.
        QCOMPARE(stamps.size(), size_t(2));
        QCOMPARE(stamps[1]["TableID"].get<std::string>(), std::string("1048"));
        // Rows changed in the stamp's own second travel again rather than being lost.
        const auto payload = store::BuildSyncPayload(fx.store(), 1, stamps);
        QVERIFY(payload["cmmdt"].is_array() && payload["t_delrowlog"].is_array());

        // Change one commodity and delete another on the service.
        QVERIFY(!store::UpsertCacheRow(fx.store(), 1, 1002, {{"c_ID", 3}, {"c_Name", "雪碧新装"}})
                     .empty());
        QVERIFY(store::DeleteCacheRow(fx.store(), 1, 1002, "4"));
        // A second deletion in another table, so that more than one log entry is waiting. The
        // count of 1 at the end then shows that the older entry was dropped after use.
        QVERIFY(store::DeleteCacheRow(fx.store(), 1, 1005, "3"));
        // Both codes go into one call, so the changed commodity and both deletions are handled by
        // the same run.
        QVERIFY(core::SyncTables("1002,1005"));
        auto row = db.getRow("cmmdt", core::SqlFilter("c_ID = ?", core::Json::array({3})));
        QVERIFY(row);
        QCOMPARE((*row)["c_Name"].get<std::string>(), std::string("雪碧新装"));
        QCOMPARE(CacheFixture::Count("cmmdt", "c_ID = 4"), 0);
        QCOMPARE(CacheFixture::Count("depot", "d_ID = 3"), 0);
        // Only the newest deletion-log entry stays, so the next stamp points past it.
        QCOMPARE(CacheFixture::Count("t_delrowlog"), 1);
    }

    // The deletion is applied by a run for table 1009 alone. The full run afterwards must still
    // succeed with that deletion already behind it.
    void deletionOfSharedTableRowDoesNotBreakLaterRuns() {
        QVERIFY(core::UpdateToClient("all", false));
        QVERIFY(store::DeleteCacheRow(fx.store(), 1, 1009, "10001"));
        QVERIFY(core::UpdateToClient("1009", false));
        QCOMPARE(CacheFixture::Count("sys_recordno", "re_code = 10001"), 0);
        QVERIFY(core::UpdateToClient("all", false));
    }

    // The key is deleted and created again before a single run. If the deletion were applied over
    // the new row, the count would be 0 instead of 1.
    void recreatedKeyIsNotDeletedAgain() {
        QVERIFY(store::DeleteCacheRow(fx.store(), 1, 1001, "商品标签"));
        // UpsertCacheRow returns the id of the written row and an empty string on failure, hence
        // the check on empty().
        QVERIFY(
            !store::UpsertCacheRow(fx.store(), 1, 1001, {{"b_Key", "商品标签"}, {"b_Value", "新"}})
                 .empty());
        QVERIFY(core::SyncTables("1001"));
        QCOMPARE(CacheFixture::Count("basicin", "b_Key = '商品标签' AND b_Value = '新'"), 1);
    }

    // Unlike the test before, a run lies between the deletion and the new row, so the client has
    // already applied the deletion when the key returns.
    void keyRecreatedAfterAppliedDeletionStays() {
        // The client applies the deletion and keeps its log entry; the key then comes back.
        QVERIFY(store::DeleteCacheRow(fx.store(), 1, 1001, "结算账户"));
        QVERIFY(core::SyncTables("1001"));
        QCOMPARE(CacheFixture::Count("basicin", "b_Key = '结算账户'"), 0);
        QVERIFY(!store::UpsertCacheRow(fx.store(), 1, 1001,
                                       {{"b_Key", "结算账户"}, {"b_Value", "现金,微信"}})
                     .empty());
        QVERIFY(core::SyncTables("1001"));
        QCOMPARE(CacheFixture::Count("basicin", "b_Key = '结算账户' AND b_Value = '现金,微信'"), 1);
        // Later runs keep it too.
        QVERIFY(core::SyncTables("1001"));
        QCOMPARE(CacheFixture::Count("basicin", "b_Key = '结算账户'"), 1);
        // A later deletion still reaches the client (log ids are not handed out again).
        QVERIFY(store::DeleteCacheRow(fx.store(), 1, 1001, "人脉类别"));
        QVERIFY(core::SyncTables("1001"));
        QCOMPARE(CacheFixture::Count("basicin", "b_Key = '人脉类别'"), 0);
        QCOMPARE(CacheFixture::Count("basicin", "b_Key = '结算账户'"), 1);
    }

    // The number of rows to expect is taken from a payload built with the same stamps the run will
    // start from, then compared with the lines in the log.
    void dayLogHasOneLinePerWrittenRow() {
        // Earlier tests have written to the same day's file; without removing it their lines would
        // be counted as well.
        QFile::remove(core::DayLogPath(QDate::currentDate()));
        QVERIFY(!store::UpsertCacheRow(fx.store(), 1, 1005, {{"d_ID", 1}, {"d_dname", "主仓库"}})
                     .empty());
        QVERIFY(!store::UpsertCacheRow(fx.store(), 1, 1005, {{"d_ID", 2}, {"d_dtel", "555-0101"}})
                     .empty());
        core::TSQLiteDB db;
        // The stamps must be read before SyncTables, because the run stores newer rows and so
        // moves them on.
        const core::Json stamps = core::GetLastDateTime(db, core::SyncCodeList("1005"), "1");
        const core::Json payload = store::BuildSyncPayload(fx.store(), 1, stamps);
        const size_t rows = payload["depot"].size() + payload["t_delrowlog"].size();
        QVERIFY(rows >= 2);
        QVERIFY(core::SyncTables("1005"));
        QFile f(core::DayLogPath(QDate::currentDate()));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // UTF-16 little-endian, no byte-order mark.
        QVERIFY(bytes.size() % 2 == 0 && !bytes.startsWith("\xff\xfe"));
        // fromUtf16 counts 16-bit units, not bytes: 200 bytes are 100 units.
        const QString text = QString::fromUtf16(
            reinterpret_cast<const char16_t*>(bytes.constData()), bytes.size() / 2);
        QStringList lines = text.split(QStringLiteral("\r\n"));
        // Each line ends with CR LF, so splitting "a", "b" leaves a third, empty piece. Taking it
        // off proves that the last line is complete and leaves one entry per row.
        QCOMPARE(lines.takeLast(), QString());
        QCOMPARE(size_t(lines.size()), rows);
        // The statement shows placeholders only; the bound values follow in their own pair of
        // brackets.
        static const QRegularExpression form(
            QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\] INSERT OR REPLACE "
                           "INTO \"(depot|t_delrowlog)\" \\(.+\\) VALUES \\([?,]+\\) \\[.+\\]$"));
        for (const QString& l : lines)
            QVERIFY2(form.match(l).hasMatch(), qPrintable(l));
        QVERIFY(text.contains(QStringLiteral("\"555-0101\"")));
    }

    // Rows of account 77 are put straight into the cache. The run asks for 1005, the warehouses,
    // so the purge has to reach tables that were not requested.
    void otherAccountsRowsArePurged() {
        core::TSQLiteDB db;
        QVERIFY(
            db.insertData("cmmdt", {{"c_ID", 999999}, {"c_Name", "别家商品"}, {"UserCode", 77}}));
        QVERIFY(db.insertData("t_customer",
                              {{"CU_ID", 999999}, {"CU_Name", "别家客户"}, {"UserCode", 77}}));
        QVERIFY(core::UpdateToClient("1005", false));
        QCOMPARE(CacheFixture::Count("cmmdt", "UserCode <> 1"), 0);
        QCOMPARE(CacheFixture::Count("t_customer", "UserCode <> 1"), 0);
    }

    void failureLeavesCacheUnchanged_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("table missing from reply") << 0;
        QTest::newRow("reply not JSON") << 1;
        QTest::newRow("a row fails to write") << 2;
        QTest::newRow("call fails") << 3;
    }
    // Each kind makes the run fail at another point. The cache must then equal the snapshot taken
    // before, and a normal run must still bring the waiting changes.
    void failureLeavesCacheUnchanged() {
        QFETCH(int, kind);
        // Each kind gets its own pair of ids, 10 and 11 for kind 0 up to 16 and 17 for kind 3, so
        // no data row depends on a commodity that an earlier one changed or deleted.
        const int changed = 10 + 2 * kind, deleted = 11 + 2 * kind;
        // Brings the cache level with the service first, so that the changes made below are what
        // the failing run has to fetch.
        QVERIFY(core::UpdateToClient("all", false));
        // Changes waiting on the service, so that a successful run would write something.
        QVERIFY(!store::UpsertCacheRow(fx.store(), 1, 1002, {{"c_ID", changed}, {"c_Name", "改名"}})
                     .empty());
        QVERIFY(store::DeleteCacheRow(fx.store(), 1, 1002, std::to_string(deleted)));
        core::TSQLiteDB db;
        // Taken after the service has changed but before the run, so it holds the old name and the
        // row that is to be deleted.
        const core::Json before = db.getQry("SELECT * FROM cmmdt ORDER BY c_ID");
        const core::Json logBefore = db.getQry("SELECT * FROM t_delrowlog");
        sqlite3* raw = nullptr;
        // A trigger is stored in the database file, so one created over this second connection
        // also acts on writes made by the cache code. For kind 2 it refuses commodity 14 and lets
        // the other rows through, which tests that rows written earlier in the run are taken back.
        if (kind == 2) {
            sqlite3_open(core::LocalCachePath().toUtf8().constData(), &raw);
            sqlite3_exec(raw,
                         ("CREATE TRIGGER fail_row BEFORE INSERT ON cmmdt WHEN NEW.c_ID = " +
                          std::to_string(changed) +
                          " "
                          "BEGIN SELECT RAISE(ABORT, 'disk says no'); END")
                             .c_str(),
                         nullptr, nullptr, nullptr);
        }
        auto saved = core::GetCacheServiceHooks();
        // The replacement keeps a copy of the real hooks and forwards to them, so kinds 0 and 1
        // spoil a genuine reply.
        core::SetCacheServiceHooks({[kind, saved](const std::string& op, const std::string& args,
                                                  std::string& result, bool m, bool p) {
                                        if (kind == 3)
                                            return false;
                                        // The call's own result is handed back even when the text
                                        // has been spoiled, so the cache code has to notice the
                                        // damage from the content.
                                        const bool ok = saved.call(op, args, result, m, p);
                                        if (kind == 0) {
                                            auto j = core::Json::parse(result);
                                            j.erase("t_delrowlog");
                                            result = j.dump();
                                        } else if (kind == 1) {
                                            result = "{not json";
                                        }
                                        return ok;
                                    },
                                    saved.probe});
        QVERIFY(!core::UpdateToClient("all", false));
        // The real hooks have to be back before the final run, which is expected to succeed.
        core::SetCacheServiceHooks(saved);
        QCOMPARE(db.getQry("SELECT * FROM cmmdt ORDER BY c_ID"), before);
        QCOMPARE(db.getQry("SELECT * FROM t_delrowlog"), logBefore);
        // The trigger would outlive this connection and refuse the same row again in the next run.
        // For the other kinds raw stays null and there is nothing to undo.
        if (raw) {
            sqlite3_exec(raw, "DROP TRIGGER fail_row", nullptr, nullptr, nullptr);
            sqlite3_close(raw);
        }
        // The next run asks for the same changes again and gets them.
        QVERIFY(core::UpdateToClient("all", false));
        QCOMPARE(CacheFixture::Count("cmmdt", "c_ID = " + std::to_string(deleted)), 0);
        QCOMPARE(CacheFixture::Count("cmmdt",
                                     "c_ID = " + std::to_string(changed) + " AND c_Name = '改名'"),
                 1);
    }

    // One user has a cached login answer and another belongs to a different phone number. The
    // refresh must fill in the first account's users without losing either of them.
    void userListRefreshKeepsCachedAnswers() {
        core::TSQLiteDB db;
        QVERIFY(core::CacheLoginAnswer(db, "13800138000", "小王", "1",
                                       {{"S", {{"US_Name", "小王"}}}}, "pw"));
        QVERIFY(db.insertData("c_user", {{"US_Cntt", "13900000000"}, {"US_Name", "别家"}}));
        // Without a phone number the refresh reports failure.
        QVERIFY(!core::RefreshUserList(""));
        QVERIFY(core::RefreshUserList("13800138000"));
        QCOMPARE(CacheFixture::Count("c_user", "US_Cntt = '13800138000'"), 4);
        // The password hash exists only in the cached answer, so finding it shows that the refresh
        // did not replace that row with a bare one.
        QCOMPARE(CacheFixture::Count("c_user", "US_Name = '小王' AND US_PassHash <> ''"), 1);
        QCOMPARE(CacheFixture::Count("c_user", "US_Cntt = '13900000000'"), 1);
    }
};

QTEST_MAIN(TestCacheSync)
#include "tst_cache_sync.moc"
