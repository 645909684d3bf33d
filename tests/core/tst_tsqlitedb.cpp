// Local database access on a temporary file: JSON rows, bound values, writes, transactions.
#include "core/cache/TSQLiteDB.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <sqlite3.h>

using namespace core;

// Runs TSQLiteDB against real SQLite files in a temporary directory. Before each test, and before
// each data row, init() has Fresh() build a new file holding an empty t_cmmdt, and the test then
// opens its own connection on m_path. Rows go in and come out as Json, while conditions travel as
// an SqlFilter with ? placeholders and an array of values. Failures are expected as false, an
// empty array or an empty optional, not as exceptions.
class TstTSQLiteDB : public QObject {
    Q_OBJECT
private slots:
    void init();
    void openingMissingFileFailsWithoutCreatingIt();
    void openingNoDatabaseFails();
    void rowsKeepTypes();
    void boundValuesStayValues_data();
    void boundValuesStayValues();
    void writesOnlyCatalogueColumns();
    void valueRuleForEmptyValues();
    void getRowAndGetRows();
    void updateAndInsertOrUpdate();
    void deleteData();
    void transactionRolledBackOnFailure();
    void replaceBatch();
    void updateBatchReplacesTablesOrNothing();
    void twoConnectionsShareTheFile();

private:
    QString Fresh();
    QTemporaryDir m_dir;
    QString m_path;
    int m_n = 0;
};

// Returns an empty path when the file cannot be created, which init() turns into a test failure;
// QVERIFY cannot be used here because it returns without a value. The counter gives each call its
// own name, starting with db1.sqlite, so no rows leak between tests. The file is created first
// because opening a connection does not create one.
QString TstTSQLiteDB::Fresh() {
    const QString path = m_dir.filePath(QString("db%1.sqlite").arg(++m_n));
    if (!TSQLiteDB::CreateDatabaseFile(path))
        return {};
    TSQLiteDB db(path);
    // The declared types differ on purpose of the value rule: TEXT, REAL, INT and a lower-case
    // varchar each treat an empty value in their own way below.
    db.getQry("CREATE TABLE t_cmmdt (c_id INTEGER PRIMARY KEY, c_name TEXT, c_price REAL, "
              "c_qty INT, c_note varchar(20) , c_memo TEXT)");
    return path;
}

void TstTSQLiteDB::init() {
    m_path = Fresh();
    QVERIFY(!m_path.isEmpty());
}

void TstTSQLiteDB::openingMissingFileFailsWithoutCreatingIt() {
    const QString missing = m_dir.filePath("QOSysyem.dll");
    TSQLiteDB db(missing);
    QVERIFY(!db.IsOpen());
    QVERIFY(!db.LastError().empty());
    QVERIFY(!QFile::exists(missing));
    // Nothing works on it and nothing throws.
    QCOMPARE(db.getQry("SELECT 1"), Json::array());
    QVERIFY(!db.insertData("t_cmmdt", Json{{"c_id", 1}}));
    QVERIFY(!db.StartTransaction());
    QVERIFY(!QFile::exists(missing));
    // Creating on purpose works once.
    QVERIFY(TSQLiteDB::CreateDatabaseFile(missing));
    // The second call finds the file already there and refuses, so an existing database is not
    // overwritten.
    QVERIFY(!TSQLiteDB::CreateDatabaseFile(missing));
    QVERIFY(TSQLiteDB(missing).IsOpen());
}

// SQLite opens files lazily and notices a bad header only on the first read. IsOpen() being false
// therefore means that the constructor has already touched the content.
void TstTSQLiteDB::openingNoDatabaseFails() {
    const QString path = m_dir.filePath("garbage.dll");
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    // Closing flushes the bytes to disk before the database looks at them.
    f.close();
    TSQLiteDB db(path);
    QVERIFY(!db.IsOpen());
}

void TstTSQLiteDB::rowsKeepTypes() {
    TSQLiteDB db(m_path);
    QVERIFY(db.IsOpen());
    // c_qty is handed over as text, c_note as null, and c_memo is left out altogether.
    QVERIFY(db.insertData("t_cmmdt", Json{{"c_id", 7},
                                          {"c_name", "螺丝"},
                                          {"c_price", 2.5},
                                          {"c_qty", "12"},
                                          {"c_note", nullptr}}));
    const Json rows = db.getQry("SELECT c_id, c_name, c_price, c_qty AS qty, c_memo, "
                                "NULL AS n, c_id + 1 FROM t_cmmdt");
    QCOMPARE(rows.size(), size_t(1));
    const Json& r = rows[0];
    QVERIFY(r["c_id"].is_number_integer());
    QCOMPARE(r["c_id"].get<int>(), 7);
    QCOMPARE(r["c_name"].get<std::string>(), std::string("螺丝"));
    QVERIFY(r["c_price"].is_number_float());
    QCOMPARE(r["c_price"].get<double>(), 2.5);
    // A numeric text in an INT column is stored (and read) as a number.
    QVERIFY(r["qty"].is_number_integer());
    QCOMPARE(r["qty"].get<int>(), 12);
    // A column that was never set and a literal NULL both read back as an empty string, so callers
    // cannot tell NULL from "".
    QCOMPARE(r["c_memo"], Json(""));
    QCOMPARE(r["n"], Json(""));
    // An expression without an alias is keyed by its own text.
    QCOMPARE(r["c_id + 1"].get<int>(), 8);
    // Key order is the column order of the statement.
    QCOMPARE(r.begin().key(), std::string("c_id"));
    // A failed statement returns the same empty array as a query without matches, so the result
    // alone does not reveal an error.
    QCOMPARE(db.getQry("SELECT * FROM no_such_table"), Json::array());
    QCOMPARE(db.getQry("SELECT * FROM t_cmmdt WHERE"), Json::array());
}

// Each row is a text that would break or change a statement if it were pasted into the SQL. The
// test function runs once per row on a new file, which is why c_id 1 can be reused.
void TstTSQLiteDB::boundValuesStayValues_data() {
    QTest::addColumn<QString>("value");
    QTest::newRow("double quotes") << "He said \"yes\"";
    QTest::newRow("single quotes") << "O'Brien's, \"x\", y";
    QTest::newRow("sql") << "x'); DROP TABLE t_cmmdt; --";
    QTest::newRow("placeholder") << "? ?1 :a @b $c";
    QTest::newRow("chinese") << "商品名称，规格“大”";
}

// Sends the same value through insert, filter, update and delete. The second row, "other", reveals
// a condition that matches too much: exactly one row must be left at the end.
void TstTSQLiteDB::boundValuesStayValues() {
    QFETCH(QString, value);
    const std::string v = value.toStdString();
    TSQLiteDB db(m_path);
    QVERIFY(db.insertData("t_cmmdt", Json{{"c_id", 1}, {"c_name", v}, {"c_memo", v}}));
    QVERIFY(db.insertData("t_cmmdt", Json{{"c_id", 2}, {"c_name", "other"}}));
    const auto row = db.getRow("t_cmmdt", SqlFilter("c_name = ?", Json::array({v})));
    QVERIFY(row.has_value());
    QCOMPARE((*row)["c_id"].get<int>(), 1);
    QCOMPARE((*row)["c_memo"].get<std::string>(), v);
    // Values are needed here both for the new data and for the condition. If the two were mixed
    // up, the next query would not find its single row with the doubled text.
    QVERIFY(db.UpdateData("t_cmmdt", SqlFilter("c_name = ?", Json::array({v})),
                          Json{{"c_memo", v + v}}));
    QCOMPARE(db.getRows("t_cmmdt", SqlFilter("c_memo = ?", Json::array({v + v}))).size(),
             size_t(1));
    QVERIFY(db.deleteData("t_cmmdt", SqlFilter("c_name = ?", Json::array({v}))));
    QCOMPARE(db.getRows("t_cmmdt").size(), size_t(1));
}

void TstTSQLiteDB::writesOnlyCatalogueColumns() {
    TSQLiteDB db(m_path);
    // No key names a column: nothing written, nothing reported.
    QVERIFY(db.insertData("t_cmmdt", Json{{"nope", 1}, {"c_name; DROP", "x"}}));
    QCOMPARE(db.getRows("t_cmmdt"), Json::array());
    // Unknown keys are ignored while the others are written; keys are case-exact.
    QVERIFY(db.insertData("t_cmmdt",
                          Json{{"c_id", 3}, {"C_NAME", "no"}, {"c_name", "yes"}, {"bogus", 9}}));
    const Json rows = db.getRows("t_cmmdt");
    QCOMPARE(rows.size(), size_t(1));
    // SQL itself ignores case in column names, so C_NAME would reach the same column. "yes" shows
    // that the exact key was the one used.
    QCOMPARE(rows[0]["c_name"], Json("yes"));
    // A write to a missing table does nothing.
    QVERIFY(db.insertData("missing", Json{{"c_id", 1}}));
    // Unlike the insert above, a delete on a missing table is reported as a failure.
    QVERIFY(!db.deleteData("missing"));
}

// An empty string stays empty in a TEXT column and becomes 0 in the others, so numeric columns do
// not end up holding text.
void TstTSQLiteDB::valueRuleForEmptyValues() {
    TSQLiteDB db(m_path);
    QVERIFY(db.insertData("t_cmmdt", Json{{"c_id", 4},
                                          {"c_name", ""},
                                          {"c_price", ""},
                                          {"c_qty", ""},
                                          {"c_note", ""},
                                          {"c_memo", 15}}));
    const Json r = db.getRows("t_cmmdt")[0];
    QCOMPARE(r["c_name"], Json(""));
    QVERIFY(r["c_price"].is_number());
    QCOMPARE(r["c_price"].get<double>(), 0.0);
    QCOMPARE(r["c_qty"], Json(0));
    // varchar is not a TEXT type by the rule, so its empty value is 0 (kept as text by SQLite).
    QCOMPARE(r["c_note"], Json("0"));
    // A number for a TEXT column is written as its text.
    QCOMPARE(r["c_memo"], Json("15"));
}

void TstTSQLiteDB::getRowAndGetRows() {
    TSQLiteDB db(m_path);
    // Gives the pairs (c_id, c_qty) = (1, 9), (2, 8) and (3, 7), so the two columns sort in
    // opposite directions.
    for (int i = 1; i <= 3; ++i)
        QVERIFY(db.insertData("t_cmmdt", Json{{"c_id", i}, {"c_qty", 10 - i}}));
    QVERIFY(!db.getRow("t_cmmdt", SqlFilter("c_id = ?", Json::array({99}))).has_value());
    // No match and a failed query both give an empty optional.
    QVERIFY(!db.getRow("no_such_table").has_value());
    // Two rows have c_qty below 9, yet getRow hands back one.
    const auto one = db.getRow("t_cmmdt", SqlFilter("c_qty < ?", Json::array({9})), "c_id");
    QVERIFY(one.has_value());
    // This size counts the columns of the row, not rows: only c_id was asked for.
    QCOMPARE(one->size(), size_t(1));
    const Json ordered = db.getRows("t_cmmdt", {}, "c_id, c_qty", "c_qty");
    QCOMPARE(ordered.size(), size_t(3));
    // Sorted by c_qty the order is 7, 8, 9, which puts c_id 3 first and 1 last.
    QCOMPARE(ordered[0]["c_id"], Json(3));
    QCOMPARE(ordered[2]["c_id"], Json(1));
}

void TstTSQLiteDB::updateAndInsertOrUpdate() {
    TSQLiteDB db(m_path);
    const SqlFilter byId("c_id = ?", Json::array({5}));
    // Nothing matches the filter yet, so this call inserts, and the data itself carries c_id. The
    // next call finds row 5 and updates it, which is why it can leave c_id out.
    QVERIFY(db.InsertOrUpdate("t_cmmdt", byId, Json{{"c_id", 5}, {"c_name", "a"}}));
    QVERIFY(db.InsertOrUpdate("t_cmmdt", byId, Json{{"c_name", "b"}}));
    const Json rows = db.getRows("t_cmmdt");
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0]["c_name"], Json("b"));
    // A failing update (a primary key clash) reports false and changes nothing.
    QVERIFY(db.insertData("t_cmmdt", Json{{"c_id", 6}}));
    // Moving row 6 onto key 5 clashes with the existing row, and the insert after it clashes on 6.
    // Both rows survive.
    QVERIFY(!db.UpdateData("t_cmmdt", SqlFilter("c_id = ?", Json::array({6})), Json{{"c_id", 5}}));
    QVERIFY(!db.insertData("t_cmmdt", Json{{"c_id", 6}}));
    QCOMPARE(db.getRows("t_cmmdt").size(), size_t(2));
    // An empty filter updates every row.
    QVERIFY(db.UpdateData("t_cmmdt", {}, Json{{"c_qty", 1}}));
    QCOMPARE(db.getRows("t_cmmdt", SqlFilter("c_qty = ?", Json::array({1}))).size(), size_t(2));
}

void TstTSQLiteDB::deleteData() {
    TSQLiteDB db(m_path);
    for (int i = 1; i <= 3; ++i)
        QVERIFY(db.insertData("t_cmmdt", Json{{"c_id", i}}));
    QVERIFY(db.deleteData("t_cmmdt", SqlFilter("c_id = ?", Json::array({2}))));
    QCOMPARE(db.getRows("t_cmmdt").size(), size_t(2));
    // Too few values for the condition is a failure, not a wide delete.
    QVERIFY(!db.deleteData("t_cmmdt", SqlFilter("c_id = ?")));
    QCOMPARE(db.getRows("t_cmmdt").size(), size_t(2));
    // Without a filter the whole table is emptied, so a caller must not drop the condition by
    // accident.
    QVERIFY(db.deleteData("t_cmmdt"));
    QCOMPARE(db.getRows("t_cmmdt"), Json::array());
}

void TstTSQLiteDB::transactionRolledBackOnFailure() {
    TSQLiteDB db(m_path);
    QVERIFY(db.insertData("t_cmmdt", Json{{"c_id", 1}, {"c_name", "kept"}}));
    QVERIFY(db.StartTransaction());
    QVERIFY(db.InsertOrUpdate_batch("t_cmmdt", Json::array({Json{{"c_id", 2}, {"c_name", "x"}}})));
    QVERIFY(db.deleteData("t_cmmdt", SqlFilter("c_id = ?", Json::array({1}))));
    // The batch reports a missing table, where insertData returns true. The failure does not end
    // the transaction: the caller still has to roll back, and that call succeeds.
    QVERIFY(!db.InsertOrUpdate_batch("no_such_table", Json::array({Json{{"c_id", 3}}})));
    QVERIFY(db.RollbackTransaction());
    const Json rows = db.getRows("t_cmmdt");
    // Both the added row 2 and the deletion of row 1 are undone.
    QCOMPARE(rows.size(), size_t(1));
    QCOMPARE(rows[0]["c_name"], Json("kept"));
    // Commit keeps the work.
    QVERIFY(db.StartTransaction());
    QVERIFY(db.insertData("t_cmmdt", Json{{"c_id", 9}}));
    QVERIFY(db.PostTransaction());
    // A separate connection does the counting, so rows 1 and 9 must really have been committed.
    QCOMPARE(TSQLiteDB(m_path).getRows("t_cmmdt").size(), size_t(2));
    // No transaction is open any more, so a second commit fails.
    QVERIFY(!db.PostTransaction());
}

void TstTSQLiteDB::replaceBatch() {
    TSQLiteDB db(m_path);
    std::vector<std::string> log;
    db.SetStatementLog([&](const std::string& line) { log.push_back(line); });
    QVERIFY(db.insertData("t_cmmdt", Json{{"c_id", 1}, {"c_name", "old"}, {"c_qty", 5}}));
    QVERIFY(db.StartTransaction());
    // Five rows go in and four are written: the one holding only an unknown key is skipped without
    // failing the batch. Row 1 already exists and is replaced.
    QVERIFY(db.InsertOrUpdate_batch(
        "t_cmmdt",
        Json::array({Json{{"c_id", 1}, {"c_name", "new \"one\""}, {"junk", 1}},
                     Json{{"c_id", 2}, {"c_name", "two"}}, Json{{"junk", 3}},
                     // Rows with other key sets between rows of the same set.
                     Json{{"c_qty", 7}, {"c_id", 3}}, Json{{"c_id", 4}, {"c_name", "four"}}})));
    QVERIFY(db.PostTransaction());
    const Json rows = db.getRows("t_cmmdt", {}, "*", "c_id");
    QCOMPARE(rows.size(), size_t(4));
    QCOMPARE(rows[2]["c_qty"], Json(7));
    QCOMPARE(rows[2]["c_name"], Json(""));
    QCOMPARE(rows[3]["c_name"], Json("four"));
    // The row before this one in the batch set c_qty to 7. The empty value shows that it did not
    // carry over to a row with other keys.
    QCOMPARE(rows[3]["c_qty"], Json(""));
    QCOMPARE(rows[0]["c_name"], Json("new \"one\""));
    // REPLACE writes a whole new row: columns not given are back to NULL.
    QCOMPARE(rows[0]["c_qty"], Json(""));
    QCOMPARE(rows[1]["c_name"], Json("two"));
    // log[0] already belongs to the batch, so the plain insert before it left no line. The four
    // lines match the four rows written.
    QCOMPARE(log.size(), size_t(4));
    QVERIFY(log[0].find("INSERT OR REPLACE") != std::string::npos);
    // Quotes inside a logged value appear with a backslash, hence the doubled escaping in the
    // search text.
    QVERIFY(log[0].find("new \\\"one\\\"") != std::string::npos);
}

void TstTSQLiteDB::updateBatchReplacesTablesOrNothing() {
    TSQLiteDB db(m_path);
    db.getQry("CREATE TABLE t_unit (u_id INTEGER PRIMARY KEY, u_name TEXT)");
    QVERIFY(db.insertData("t_cmmdt", Json{{"c_id", 1}}));
    QVERIFY(db.insertData("t_unit", Json{{"u_id", 1}, {"u_name", "个"}}));
    // The argument maps each table to its full new content. Row 1 of t_cmmdt gives way to rows 5
    // and 6, and the empty array clears t_unit.
    QVERIFY(
        db.UpdateData_batch(Json{{"t_cmmdt", Json::array({Json{{"c_id", 5}}, Json{{"c_id", 6}}})},
                                 {"t_unit", Json::array()}}));
    QCOMPARE(db.getRows("t_cmmdt").size(), size_t(2));
    QCOMPARE(db.getRows("t_unit"), Json::array());
    // A failing row (a duplicate key) takes everything back, other tables included.
    QVERIFY(db.insertData("t_unit", Json{{"u_id", 1}, {"u_name", "个"}}));
    // The second 7 clashes with the first; rows are not silently replaced as in
    // InsertOrUpdate_batch. Afterwards t_unit still has its one row and t_cmmdt still has 5 and 6.
    QVERIFY(!db.UpdateData_batch(
        Json{{"t_unit", Json::array()},
             {"t_cmmdt", Json::array({Json{{"c_id", 7}}, Json{{"c_id", 7}}})}}));
    QCOMPARE(db.getRows("t_unit").size(), size_t(1));
    QCOMPARE(db.getRows("t_cmmdt").size(), size_t(2));
    // A table name that is no table is refused the same way.
    QVERIFY(!db.UpdateData_batch(Json{{"t_unit", Json::array()}, {"t_x\"; DROP", Json::array()}}));
    QCOMPARE(db.getRows("t_unit").size(), size_t(1));
}

void TstTSQLiteDB::twoConnectionsShareTheFile() {
    TSQLiteDB a(m_path);
    TSQLiteDB b(m_path);
    QVERIFY(a.IsOpen() && b.IsOpen());
    QVERIFY(a.insertData("t_cmmdt", Json{{"c_id", 1}}));
    QCOMPARE(b.getRows("t_cmmdt").size(), size_t(1));
    // While one connection writes in a transaction the other still reads the committed rows.
    QVERIFY(a.StartTransaction());
    QVERIFY(a.insertData("t_cmmdt", Json{{"c_id", 2}}));
    // Row 2 is not committed yet, so b must neither see it nor fail on a lock. Only after the
    // commit does its count go from 1 to 2.
    QCOMPARE(b.getRows("t_cmmdt").size(), size_t(1));
    QVERIFY(a.PostTransaction());
    QCOMPARE(b.getRows("t_cmmdt").size(), size_t(2));
}

QTEST_MAIN(TstTSQLiteDB)
#include "tst_tsqlitedb.moc"
