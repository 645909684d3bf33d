// Reading rules of the commodity import workbook, over workbooks built in memory.
#include "import/CmmdtImportRules.h"

#include <QtTest>

using namespace masterdata;
using platform::workbook::Cell;
using platform::workbook::CellKind;
using platform::workbook::Workbook;

namespace {

// A four-sheet template with the mark; rows are given from row 2 on as column -> text.
struct Book {
    Workbook wb;
    Book() {
        wb.sheets_.resize(4);
        Set(0, 0, 0, QStringLiteral("A1000215"));
    }
    void Set(int sheet, int col, int row, const QString& text) {
        auto& rows = wb.sheets_[size_t(sheet)].rows;
        if (rows.size() <= size_t(row))
            rows.resize(size_t(row) + 1);
        auto& r = rows[size_t(row)];
        if (r.size() <= size_t(col))
            r.resize(size_t(col) + 1);
        r[size_t(col)].kind = text.isEmpty() ? CellKind::Empty : CellKind::Text;
        r[size_t(col)].text = text;
    }
    // A minimal good row: name and units.
    void Row(int sheet, int row, const QString& name, const QString& units) {
        Set(sheet, 2, row, name);
        Set(sheet, 9, row, units);
    }
};

QString S(const Json& j, const char* k) {
    return QString::fromStdString(j.value(k, std::string()));
}

} // namespace

class TestCmmdtImportRules : public QObject {
    Q_OBJECT
private slots:
    void templateMark() {
        Book b;
        QVERIFY(CmmdtImportReader::IsTemplate(b.wb));
        b.Set(0, 0, 0, QStringLiteral("A1000216"));
        QVERIFY(!CmmdtImportReader::IsTemplate(b.wb));
        Book three;
        three.wb.sheets_.resize(3);
        QVERIFY(!CmmdtImportReader::IsTemplate(three.wb));
    }

    void units_data() {
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("sheet4");
        QTest::addColumn<QString>("units");
        QTest::addColumn<QString>("unitsB");
        QTest::addColumn<QString>("enUnt");
        QTest::addColumn<QString>("isUnt");
        QTest::addColumn<bool>("warn");
        QTest::newRow("one") << "个" << false << "个"
                             << ""
                             << "个"
                             << "0" << false;
        QTest::newRow("full-width") << "个，箱，件" << false << "个(1:箱;1:件)"
                                    << "100,100,100"
                                    << "件"
                                    << "1" << false;
        QTest::newRow("ascii glued") << "个,箱" << false << "个箱"
                                     << ""
                                     << "个箱"
                                     << "0" << true;
        QTest::newRow("ascii on sheet 4") << "个,箱" << true << "个(1:箱)"
                                          << "100,100"
                                          << "箱"
                                          << "1" << false;
        QTest::newRow("blanks") << " 个 ，　箱 " << false << "个(1:箱)"
                                << "100,100"
                                << "箱"
                                << "1" << false;
        QTest::newRow("repeats") << "个，箱，个" << false << "个(1:箱)"
                                 << "100,100"
                                 << "个"
                                 << "1" << false;
        QTest::newRow("four aux") << "a，b，c，d，e" << false << "a(1:b;1:c;1:d;1:e)"
                                  << "100,100,100,100,100"
                                  << "e"
                                  << "1" << false;
        QTest::newRow("six: five taken") << "a，b，c，d，e，f" << false << "a(1:b;1:c;1:d;1:e)"
                                         << "100,100,100,100,100"
                                         << ""
                                         << "1" << false;
        QTest::newRow("existing set") << "盒，箱" << false << "盒(12:箱)"
                                      << "100,100"
                                      << "箱"
                                      << "1" << false;
        QTest::newRow("empty") << "" << false << ""
                               << ""
                               << ""
                               << "0" << false;
    }
    void units() {
        QFETCH(QString, cell);
        QFETCH(bool, sheet4);
        const UnitsCell u = ReadUnitsCell(cell, sheet4, {QStringLiteral("盒(12:箱)")});
        QTEST(u.c_Units, "units");
        QTEST(u.c_UnitsB, "unitsB");
        QTEST(u.c_enUnt, "enUnt");
        QTEST(u.c_isUnt, "isUnt");
        QTEST(u.asciiCommaDropped, "warn");
        if (!u.c_Units.isEmpty())
            QCOMPARE(u.c_outUnt, u.c_UnitsBase);
    }

    void properties_data() {
        QTest::addColumn<QStringList>("cells"); // n1, v1, n2, v2, n3, v3
        QTest::addColumn<QString>("prNm");
        QTest::addColumn<QString>("list");
        QTest::newRow("two") << QStringList{"颜色", "红,蓝", "尺码", "S，M", "", ""} << "颜色/尺码"
                             << "红/S,红/M,蓝/S,蓝/M";
        QTest::newRow("one") << QStringList{"颜色", "红, 蓝", "", "", "", ""} << "颜色"
                             << "红,蓝";
        QTest::newRow("first missing") << QStringList{"", "", "尺码", "S,M", "款", "A"} << "尺码/款"
                                       << "S/A,M/A";
        QTest::newRow("name without values")
            << QStringList{"颜色", "", "尺码", "S", "", ""} << "尺码"
            << "S";
        QTest::newRow("none") << QStringList{"", "", "", "", "", ""} << ""
                              << "";
    }
    void properties() {
        QFETCH(QStringList, cells);
        const QString n[3] = {cells[0], cells[2], cells[4]};
        const QString v[3] = {cells[1], cells[3], cells[5]};
        const PropertyCells p = ReadPropertyCells(n, v);
        QTEST(p.c_prNm, "prNm");
        QTEST(p.c_prpList, "list");
    }

    void rowChecks_data() {
        QTest::addColumn<int>("sheet");
        QTest::addColumn<QStringList>("cells"); // col=text pairs
        QTest::addColumn<QString>("error");
        QTest::newRow("no name") << 0 << QStringList{"9=个"} << "缺少商品名称";
        QTest::newRow("no units") << 0 << QStringList{"2=茶"} << "缺少商品计量单位";
        QTest::newRow("no shelf life")
            << 1 << QStringList{"2=奶", "9=盒", "12=5"} << "缺少商品保质期天数";
        QTest::newRow("no property") << 3 << QStringList{"2=衫", "9=件"} << "缺少商品属性";
        QTest::newRow("in cache") << 0 << QStringList{"2=旧货", "9=个"}
                                  << "“旧货”商品名称已存在，不能重复！";
        QTest::newRow("good") << 0 << QStringList{"2=新货", "9=个"} << "";
        QTest::newRow("shelf ok") << 1 << QStringList{"2=奶", "9=盒", "11=30"} << "";
    }
    void rowChecks() {
        QFETCH(int, sheet);
        QFETCH(QStringList, cells);
        QFETCH(QString, error);
        Book b;
        for (const QString& c : cells) {
            const int eq = int(c.indexOf(u'='));
            b.Set(sheet, c.left(eq).toInt(), 2, c.mid(eq + 1));
        }
        CmmdtImportReader r;
        r.nameExists = [](const QString& n) { return n == QStringLiteral("旧货"); };
        r.Read(b.wb);
        QCOMPARE(r.iErrNum, error.isEmpty() ? 0 : 1);
        QCOMPARE(r.AcceptedRows(), error.isEmpty() ? 1 : 0);
        if (!error.isEmpty()) {
            auto it = std::find_if(r.qMess.begin(), r.qMess.end(),
                                   [](const ImportMessage& m) { return m.type == 3; });
            QVERIFY(it != r.qMess.end());
            QCOMPARE(it->ErrTxt, error);
            QCOMPARE(it->Row, 2);
            QCOMPARE(it->TblNm, CmmdtImportReader::TableName(sheet));
        }
    }

    void wholeSheets() {
        Book b;
        b.Row(0, 2, QStringLiteral("茶杯"), QStringLiteral("个，箱"));
        b.Set(0, 1, 2, QStringLiteral("C-01"));
        b.Set(0, 5, 2, QStringLiteral("景德镇"));
        b.Set(0, 7, 2, QStringLiteral("杯具"));
        b.Set(0, 8, 2, QStringLiteral("新仓"));
        b.Set(0, 10, 2, QStringLiteral("热,卖"));
        b.Set(0, 11, 2, QStringLiteral("12.5"));
        b.Row(0, 3, QStringLiteral("茶杯"), QStringLiteral("个")); // duplicate
        b.Row(0, 4, QStringLiteral("茶壶"), QStringLiteral("个"));
        b.Set(0, 8, 4, QStringLiteral("锁定仓")); // exists (locked)
        // Row 5 blank, then two filled rows that are not read.
        b.Row(0, 6, QStringLiteral("茶盘"), QStringLiteral("个"));
        b.Row(0, 7, QStringLiteral("茶叶"), QStringLiteral("包"));
        b.Row(3, 2, QStringLiteral("衬衫"), QStringLiteral("件,箱"));
        b.Set(3, 11, 2, QStringLiteral("颜色"));
        b.Set(3, 12, 2, QStringLiteral("红,蓝"));
        b.Set(3, 13, 2, QStringLiteral("尺码"));
        b.Set(3, 14, 2, QStringLiteral("S,M"));
        b.Set(3, 17, 2, QStringLiteral("88"));

        CmmdtImportReader r;
        r.oldDepots = {QStringLiteral("锁定仓")};
        r.Read(b.wb);
        r.AddSummaries();
        const Json& d1 = r.qDataJson["data_1"];
        QCOMPARE(int(d1.size()), 2);
        QCOMPARE(S(d1[0], "c_Code"), QStringLiteral("C-01").remove(u'-'));
        QCOMPARE(S(d1[0], "c_Units"), QStringLiteral("个(1:箱)"));
        QCOMPARE(S(d1[0], "c_Tag"), QStringLiteral("热卖"));
        QCOMPARE(d1[0]["c_Price"].get<double>(), 12.5);
        QCOMPARE(S(d1[0], "c_isShel"), QStringLiteral("0"));
        QCOMPARE(S(d1[1], "c_Name"), QStringLiteral("茶壶"));
        const Json& d4 = r.qDataJson["data_4"];
        QCOMPARE(int(d4.size()), 1);
        QCOMPARE(S(d4[0], "c_prNm"), QStringLiteral("颜色/尺码"));
        QCOMPARE(S(d4[0], "c_prpValues"), QStringLiteral("红/S,红/M,蓝/S,蓝/M"));
        QCOMPARE(d4[0]["c_Price"].get<double>(), 88.0);
        QCOMPARE(S(d4[0], "c_isPrp"), QStringLiteral("1"));
        QCOMPARE(r.qDepot, QStringList{QStringLiteral("新仓")});
        QCOMPARE(r.qBrands, QStringList{QStringLiteral("景德镇")});
        QCOMPARE(r.qTags, QStringList{QStringLiteral("热卖")});
        QCOMPARE(int(r.qType.size()), 1);
        QCOMPARE(r.qCmmPR, (QStringList{QStringLiteral("颜色:红,蓝"), QStringLiteral("尺码:S,M")}));
        QCOMPARE(int(r.qUnits.size()), 3); // 个(1:箱), 个, 件(1:箱)
        QCOMPARE(r.iErrNum, 1);

        bool sawSkip = false, sawTagWarn = false, sawDup = false;
        for (const auto& m : r.qMess) {
            if (m.type == 1 && m.Row == 5 && m.ErrTxt.contains(QStringLiteral("2行")))
                sawSkip = true;
            if (m.type == 1 && m.Row == 2 && m.ErrTxt.contains(QStringLiteral("标签")))
                sawTagWarn = true;
            if (m.type == 3 && m.Row == 3 &&
                m.ErrTxt == QStringLiteral("“茶杯”商品名称已存在，不能重复！"))
                sawDup = true;
        }
        QVERIFY(sawSkip);
        QVERIFY(sawTagWarn);
        QVERIFY(sawDup);
        QCOMPARE(r.qMess.back().ErrTxt, QStringLiteral("共3个;其中单单位1个；多单位2个"));
    }
};

QTEST_MAIN(TestCmmdtImportRules)
#include "tst_cmmdt_import_rules.moc"
