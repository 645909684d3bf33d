// The commodity list over a cache file of its own: the rows read straight from the cache show
// what the local answer's JSON showed, cell for cell, and the first row after the empty-list
// notice is an ordinary row.
#include "core/cache/TSQLiteDB.h"
#include "core/cache/UReadClientData.h"
#include "masterdata/commodity/TFFCmmdtLists.h"
#include "wire/Json.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using masterdata::TFFCmmdtLists;

namespace {

// Every cell, hint, check box and colour of the data rows, and the count label.
QStringList Snapshot(TFFCmmdtLists& list) {
    QStringList out;
    const auto* g = list.ASG_Tp;
    for (int r = g->FirstDataRow(); r <= g->LastDataRow(); ++r) {
        QStringList row;
        for (int c = 0; c < g->ColCount(); ++c)
            row << g->Cell(c, r) + QLatin1Char('|') + g->Hint(c, r) +
                       (g->HasCheckBox(c, r) ? QStringLiteral("|box") : QString());
        out << row.join(QLatin1Char(';'));
    }
    out << list.AHL_1->text();
    return out;
}

std::string Filter(const char* text, const char* type, const char* enabled) {
    return wire::DumpCompact(wire::Json{{"FndNm", text},
                                        {"CmmType", type},
                                        {"TagType", ""},
                                        {"Brand", ""},
                                        {"isEnabled", enabled}});
}

// The list filled straight from the cache, and from the local answer's JSON.
void FillBoth(const QString& filter, TFFCmmdtLists& direct, TFFCmmdtLists& viaJson) {
    direct.BuildLayout();
    QVERIFY(direct.FillFromCache(filter));
    const wire::Json req{{"QryType", "Cmmdt_model/GetCmmdrTtlData"},
                         {"QryData", filter.toStdString()}};
    std::string answer;
    bool ok = false;
    QVERIFY(core::TryClientData(wire::DumpCompact(req), answer, ok));
    QVERIFY(ok);
    viaJson.BuildLayout();
    QVERIFY(viaJson.FillGrid(answer));
}

} // namespace

class TestCmmdtListFill : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase() {
        qputenv("QUILLO_PROGRAM_DIR", dir.path().toUtf8());
        QVERIFY(core::TSQLiteDB::CreateDatabaseFile(core::LocalCachePath()));
        core::TSQLiteDB db;
        db.getQry("CREATE TABLE cmmdt (c_ID INTEGER PRIMARY KEY, c_PID INTEGER, c_MCode TEXT, "
                  "c_Code TEXT, c_Name TEXT, c_spec TEXT, c_Py TEXT, c_Type TEXT, c_Tag TEXT, "
                  "c_Brand TEXT, c_isDisable INTEGER, c_isPrp INTEGER, c_PrVal TEXT, c_Units "
                  "TEXT, c_Price REAL, c_wPrice TEXT, c_Shel INTEGER, c_reShel TEXT, c_isShel "
                  "INTEGER, c_isIMEI INTEGER, c_isUnt INTEGER, c_isReDepot INTEGER, c_Fre TEXT, "
                  "c_Note TEXT, c_dDepot TEXT)");
        // Values that reach every branch of the cell formatting: codes kept as text, whole,
        // decimal, negative and long numbers, dates, commas at the ends, NULLs, reals.
        const char* rows[] = {
            "1, 1, 'A1', '0012', '矿泉水', '500ml', 'KQS', '饮料', '热销', '', 0, 0, '', '瓶', "
            "12.5, '3', 0, '0', 1, 0, 1, 0, '7', ',整箱,', '主仓库'",
            "2, 0, 'A2', 'C-2', 'T恤', NULL, NULL, '服装', '', '', 0, 1, '', '件', 3.0, "
            "'-3.50', 30, '24-1-5', 0, 1, 0, 1, '0012', ' 2024-2-3 ', ''",
            "3, 2, 'A2', 'C-2', 'T恤', NULL, NULL, '服装', '', '', 0, 1, '红/M', '件', 3.0, '', "
            "0, '', 0, 0, 0, 0, '', '', ''",
            "4, NULL, 'A3', 'OLD4', '旧货', '', '', '饮料', '', '', 1, 0, '', '个', "
            "0.30000000000000004, '1234567890123456', 0, '1900-01-01', 0, 0, 0, 0, '0.50', "
            "'0000-00-00', '-'",
            "5, 5, 'A4', '5', '数字名', '', '', '饮料', '', '', 0, 0, '', '', 0, '007', 0, "
            "'.5', 0, 0, 0, 0, '-0', '12-3', '商品-红'",
            "6, 6, 'A5', '6', '1.', '0.0001', '0.00005', '饮料', '12.3400', '00.5', 0, 0, '', "
            "'1.2.3', 123456789012.345, '123456789012345', 0, '1234567890123456.5', 0, 0, 0, 0, "
            "'99999.9999', '0.10', '10'",
        };
        for (const char* r : rows)
            QVERIFY(!db.getQry(std::string("INSERT INTO cmmdt VALUES (") + r + ")").is_null());
        QCOMPARE(int(db.getQry("SELECT c_ID FROM cmmdt").size()), 6);
        core::InstallCacheServices();
    }

    void directFillShowsTheAnswer_data() {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<int>("rows");
        QTest::newRow("all, disabled too") << QString::fromStdString(Filter("", "", "1")) << 5;
        QTest::newRow("in use") << QString::fromStdString(Filter("", "", "0")) << 4;
        QTest::newRow("category") << QString::fromStdString(Filter("", "饮料,服装", "1")) << 5;
        QTest::newRow("text") << QString::fromStdString(Filter("T恤", "", "0")) << 1;
        QTest::newRow("nothing") << QString::fromStdString(Filter("无此商品", "", "1")) << 0;
    }
    void directFillShowsTheAnswer() {
        QFETCH(QString, filter);
        QFETCH(int, rows);
        TFFCmmdtLists direct, viaJson;
        FillBoth(filter, direct, viaJson);
        if (QTest::currentTestFailed())
            return;
        const QStringList got = Snapshot(direct), want = Snapshot(viaJson);
        QCOMPARE(got.size(), want.size());
        for (int i = 0; i < got.size(); ++i)
            QCOMPARE(got[i], want[i]);
        QVERIFY(direct.AHL_1->text().contains(QStringLiteral(">%1<").arg(rows)));
        // Both through the list's own entry, as the query runs it.
        TFFCmmdtLists loaded;
        loaded.BuildLayout();
        QVERIFY(loaded.LoadRows(filter));
        QCOMPARE(Snapshot(loaded), want);
    }

    // A few cells as the list must show them (the comparison above holds both paths to them).
    void cellTexts() {
        TFFCmmdtLists list;
        list.BuildLayout();
        QVERIFY(list.FillFromCache(QString::fromStdString(Filter("", "", "1"))));
        const auto* g = list.ASG_Tp;
        auto cell = [&](const char* field, int dataRow) {
            return g->Cell(g->FieldCol(QString::fromLatin1(field)), g->FirstDataRow() + dataRow);
        };
        QCOMPARE(cell("c_Code", 0), QStringLiteral("0012"));
        QCOMPARE(cell("c_Price", 0), QStringLiteral("12.5"));
        QCOMPARE(cell("c_Note", 0), QStringLiteral("整箱"));
        QCOMPARE(cell("c_Shel", 0), QString());
        QVERIFY(cell("c_Label", 0).contains(QStringLiteral("bz")));
        QCOMPARE(cell("c_PrVal", 1), QStringLiteral("多属性"));
        QCOMPARE(cell("c_Fre", 1), QStringLiteral("12"));
        QCOMPARE(cell("c_reShel", 1), QStringLiteral("24-01-05"));
        QCOMPARE(cell("c_Note", 1), QStringLiteral("24-02-03"));
        QCOMPARE(cell("c_Price", 2), QStringLiteral("0.3"));
        QCOMPARE(cell("c_Note", 2), QString());
        QCOMPARE(cell("c_dDepot", 3), QStringLiteral("商品-红"));
        QCOMPARE(g->Hint(g->FieldCol(QStringLiteral("c_Code")), g->FirstDataRow() + 2),
                 QStringLiteral("被禁用商品！"));
    }

    // After the empty-list notice (merged over the first row, which is fitted to it) the first
    // row of a result shows its cells at the height of every other row.
    void firstRowAfterTheEmptyNotice() {
        TFFCmmdtLists list;
        list.resize(1200, 600);
        list.BuildLayout();
        list.SetGridEmptyState(QStringLiteral("没有找到商品"));
        const int first = list.ASG_Tp->FirstDataRow();
        QVERIFY(list.ASG_Tp->IsMergedCell(4, first));
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(list.LoadRows(QString::fromStdString(Filter("", "", "1"))));
        QVERIFY(!list.ASG_Tp->IsMergedCell(4, first));
        const QTableView* view = list.ASG_Tp->View();
        QCOMPARE(view->columnSpan(0, 4), 1);
        QCOMPARE(view->rowHeight(0), list.ASG_Tp->DefaultRowHeight());
        QCOMPARE(view->rowHeight(0), view->rowHeight(1));
        QCOMPARE(list.ASG_Tp->Cell(list.ASG_Tp->FieldCol(QStringLiteral("c_Code")), first),
                 QStringLiteral("0012"));
    }

    // Rows read and built in batches on two threads come in the store's order, every one of
    // them, as the answer's JSON shows them; disabled rows keep their colour by row number.
    void manyRowsInBatches() {
        {
            core::TSQLiteDB db;
            QVERIFY(!db.getQry("BEGIN").is_null());
            for (int i = 0; i < 5000; ++i) {
                const std::string id = std::to_string(100 + i);
                // Every seventh is a property row of the one before (not listed), every
                // eleventh disabled.
                const std::string pid = i % 7 == 6 ? std::to_string(99 + i) : id;
                QVERIFY(!db.getQry("INSERT INTO cmmdt (c_ID, c_PID, c_MCode, c_Code, c_Name, "
                                   "c_Type, c_isDisable, c_isPrp, c_Price, c_Note) VALUES (" +
                                   id + ", " + pid + ", 'B" + std::to_string(i % 97) + "', 'K" +
                                   id + "', '商品" + id + "', '饮料', " +
                                   (i % 11 == 0 ? "1" : "0") + ", " + (i % 5 == 0 ? "1" : "0") +
                                   ", " + std::to_string(i % 13) + ".25, '备注" + id + "')")
                             .is_null());
            }
            QVERIFY(!db.getQry("COMMIT").is_null());
        }
        const QString filter = QString::fromStdString(Filter("", "", "1"));
        TFFCmmdtLists direct, viaJson;
        FillBoth(filter, direct, viaJson);
        if (QTest::currentTestFailed())
            return;
        const QStringList got = Snapshot(direct), want = Snapshot(viaJson);
        QCOMPARE(got.size(), 5 + 5000 - 5000 / 7 + 1);
        QCOMPARE(got, want);
        auto colours = [](TFFCmmdtLists& list) {
            QStringList out;
            const QAbstractItemModel* m = list.ASG_Tp->View()->model();
            for (int r = 0; r < m->rowCount(); ++r)
                out << m->index(r, 1).data(Qt::ForegroundRole).toString() +
                           m->index(r, 1).data(Qt::BackgroundRole).toString();
            return out;
        };
        QCOMPARE(colours(direct), colours(viaJson));
        core::TSQLiteDB db;
        QVERIFY(!db.getQry("DELETE FROM cmmdt WHERE c_ID >= 100").is_null());
    }
};

QTEST_MAIN(TestCmmdtListFill)
#include "tst_cmmdt_list_fill.moc"
