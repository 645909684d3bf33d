// Reading rules of the commodity import workbook, over workbooks built in memory.
#include "import/CmmdtImportRules.h"

#include "core/util/UPublicFun.h"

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
        // The mark in column 0, row 0 of the first sheet and the count of four sheets are both
        // needed for IsTemplate to accept the workbook. Tests that call Read() without checking
        // the template start from this valid state too.
        wb.sheets_.resize(4);
        Set(0, 0, 0, QStringLiteral("A1000215"));
    }
    // The order is sheet, column, row, all counted from 0. The row index is also the number the
    // import messages report: a fault in row 2 here is expected back as Row 2.
    void Set(int sheet, int col, int row, const QString& text) {
        auto& rows = wb.sheets_[size_t(sheet)].rows;
        // Storage only grows, and only as far as needed, so the rows stay ragged: a row with text
        // in column 9 has ten cells, and a row skipped by the caller has none. The reader
        // therefore meets short and empty rows, not a full grid.
        if (rows.size() <= size_t(row))
            rows.resize(size_t(row) + 1);
        auto& r = rows[size_t(row)];
        if (r.size() <= size_t(col))
            r.resize(size_t(col) + 1);
        // Empty text gives an Empty cell, not a Text cell with nothing in it, so passing "" blanks
        // a cell that was set before.
        r[size_t(col)].kind = text.isEmpty() ? CellKind::Empty : CellKind::Text;
        r[size_t(col)].text = text;
    }
    // A minimal good row: name and units.
    void Row(int sheet, int row, const QString& name, const QString& units) {
        // Name and units sit in columns 2 and 9 on all four sheets. The columns from 11 on differ:
        // 11 is a price on sheet 0, shelf days on sheet 1 and a property name on sheet 3.
        Set(sheet, 2, row, name);
        Set(sheet, 9, row, units);
    }
};

// Goes through wire::ValueText so that flags, numbers and texts can all be compared as text. A
// missing key is handed over as a null Json instead of throwing.
QString F(const Json& row, const char* key) {
    return QString::fromStdString(wire::ValueText(row.value(key, Json())));
}

// The upload as a JSON object built key by key: the writer's text must match its dump exactly.
Json ReferencePayload(const CmmdtImportReader& r) {
    // The text is compared byte for byte, so the order in which keys are first assigned is part of
    // the expectation. Moving a line here changes the dump even when the values stay the same.
    Json payload = Json::object();
    Json rows = Json::array();
    for (const ImportRows& sheet : r.qDataJson)
        for (size_t i = 0; i < sheet.size(); ++i) {
            // src stays as read while o is changed. The unit lookup below needs the units text
            // from before the factors were filled in.
            const Json src = sheet.RowJson(i);
            Json o = src;
            // c_ID is not among the row's own keys, so this puts it after them. c_Py and c_Units
            // exist already, and assigning them keeps their places.
            o["c_ID"] = "0";
            // A code given in the workbook is kept; only an empty one is derived from the name.
            if (F(o, "c_Py").isEmpty())
                o["c_Py"] = core::PyCodeOf(F(o, "c_Name")).toStdString();
            // Only rows with several units take the set edited after reading. It is found by its
            // old text: a row read as 个(1:箱) is uploaded as 个(12:箱) once the entry in qUnits has
            // been changed. Rows with one unit keep their text.
            if (F(o, "c_isUnt") == QLatin1String("1")) {
                const QString read = F(src, "c_Units");
                for (const ImportUnitSet& u : r.qUnits)
                    if (u.OldUnits == read)
                        o["c_Units"] = u.Units.toStdString();
            }
            // Made for each row, so a row without properties still carries p_prpValues as an empty
            // array instead of lacking the key.
            Json variants = Json::array();
            if (F(o, "c_isPrp") == QLatin1String("1")) {
                const QStringList pieces = F(o, "c_prpValues").split(QLatin1Char(','));
                for (int p = 0; p < pieces.size(); ++p) {
                    // Empty pieces give no variant but still use up a number, because the code
                    // comes from the position p. For ",红,,蓝," the pieces at 1 and 3 are kept and
                    // get the codes 2 and 4.
                    if (pieces[p].isEmpty())
                        continue;
                    Json v = Json::object();
                    v["c_ID"] = "";
                    v["c_PCode"] = std::to_string(p + 1);
                    v["c_PrVal"] = pieces[p].toStdString();
                    v["c_PrBl"] = "100";
                    // Each variant starts with the prices of its row, copied as JSON values so
                    // that numbers stay numbers. A key the row lacks becomes the number 0, not an
                    // empty text.
                    for (const char* k : {"c_Price", "c_wPrice", "c_vipPrice"})
                        v[k] = o.contains(k) ? o[k] : Json(0);
                    v["c_QRcode"] = o.contains("c_QRcode") ? o["c_QRcode"] : Json("");
                    v["c_IsDell"] = "";
                    v["c_Fre"] = "0";
                    variants.push_back(std::move(v));
                }
            }
            // Assigned last so that it closes the row object, after c_ID.
            o["p_prpValues"] = std::move(variants);
            rows.push_back(std::move(o));
        }
    payload["cmmdt"] = std::move(rows);
    Json types = Json::array();
    // The nested braces form one JSON object per category, with its keys in the order written
    // here.
    for (const ImportCategory& c : r.qType)
        types.push_back({{"cmmdtTypeNm", c.cmmdtTypeNm.toStdString()},
                         {"parentTypeNm", c.parentTypeNm.toStdString()},
                         {"typeLvl", c.typeLvl}});
    payload["Type"] = std::move(types);
    payload["Brands"] = core::JoinWithComma(r.qBrands).toStdString();
    payload["Tags"] = core::JoinWithComma(r.qTags).toStdString();
    payload["CmmPR"] = core::JoinWithComma(r.qCmmPR).toStdString();
    payload["Depot"] = core::JoinWithComma(r.qDepot).toStdString();
    Json units = Json::array();
    // Both texts of a set are uploaded: Units with the current factors and OldUnits as it was
    // read. They differ only after an edit.
    for (const ImportUnitSet& u : r.qUnits)
        units.push_back({{"Units", u.Units.toStdString()},
                         {"aUnitBase", u.aUnitBase.toStdString()},
                         {"aUnitB", u.aUnitB.toStdString()},
                         {"isUnt", u.isUnt},
                         {"OldUnits", u.OldUnits.toStdString()}});
    payload["Units"] = std::move(units);
    return payload;
}

} // namespace

// Qt Test runs each private slot as a test of its own and feeds units, properties and rowChecks
// from the slot of the same name ending in _data, once per row. The single-cell functions are
// checked first on their own, then whole workbooks go through Read(), and at the end the upload
// text is compared with ReferencePayload. Each test builds its own Book and reader, so no state
// passes between them.
class TestCmmdtImportRules : public QObject {
    Q_OBJECT
private slots:
    void templateMark() {
        Book b;
        QVERIFY(CmmdtImportReader::IsTemplate(b.wb));
        // One wrong digit in the mark is enough for a refusal, even with four sheets present.
        b.Set(0, 0, 0, QStringLiteral("A1000216"));
        QVERIFY(!CmmdtImportReader::IsTemplate(b.wb));
        Book three;
        // The opposite case: the mark is right but a sheet is missing.
        three.wb.sheets_.resize(3);
        QVERIFY(!CmmdtImportReader::IsTemplate(three.wb));
    }

    // The sheet4 column chooses how an ASCII comma is treated; warn is the flag that reports such
    // a comma was dropped.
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
        // The full-width comma separates units. The first is the base and each further one gets
        // the factor 1 until it is edited. unitsB holds one 100 per unit, base included, so three
        // units give three, and enUnt is the last unit.
        QTest::newRow("full-width") << "个，箱，件" << false << "个(1:箱;1:件)"
                                    << "100,100,100"
                                    << "件"
                                    << "1" << false;
        // Outside sheet 4 an ASCII comma does not separate: it is removed, the two names become
        // the single unit 个箱, and the flag asks for a warning.
        QTest::newRow("ascii glued") << "个,箱" << false << "个箱"
                                     << ""
                                     << "个箱"
                                     << "0" << true;
        QTest::newRow("ascii on sheet 4") << "个,箱" << true << "个(1:箱)"
                                          << "100,100"
                                          << "箱"
                                          << "1" << false;
        // Both ordinary and ideographic spaces around a name are cut, so padded names equal plain
        // ones.
        QTest::newRow("blanks") << " 个 ，　箱 " << false << "个(1:箱)"
                                << "100,100"
                                << "箱"
                                << "1" << false;
        // The repeated 个 is taken once, leaving two units and two 100s. enUnt still follows the
        // last piece as written, which is 个 and not 箱.
        QTest::newRow("repeats") << "个，箱，个" << false << "个(1:箱)"
                                 << "100,100"
                                 << "个"
                                 << "1" << false;
        QTest::newRow("four aux") << "a，b，c，d，e" << false << "a(1:b;1:c;1:d;1:e)"
                                  << "100,100,100,100,100"
                                  << "e"
                                  << "1" << false;
        // A set holds at most one base and four further units, so f is left out. enUnt is then
        // empty; it does not fall back to e.
        QTest::newRow("six: five taken") << "a，b，c，d，e，f" << false << "a(1:b;1:c;1:d;1:e)"
                                         << "100,100,100,100,100"
                                         << ""
                                         << "1" << false;
        // The units 盒 and 箱 match a known set, so its factor 12 is used in place of the default 1.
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
        // Each data row gets the same known set, but only cells naming 盒 and 箱 can match it; the
        // others show the default factors.
        const UnitsCell u = ReadUnitsCell(cell, sheet4, {QStringLiteral("盒(12:箱)")});
        QTEST(u.c_Units, "units");
        QTEST(u.c_UnitsB, "unitsB");
        QTEST(u.c_enUnt, "enUnt");
        QTEST(u.c_isUnt, "isUnt");
        QTEST(u.asciiCommaDropped, "warn");
        // With any unit present, the outgoing unit must start as the base unit. The empty cell has
        // no base to compare.
        if (!u.c_Units.isEmpty())
            QCOMPARE(u.c_outUnt, u.c_UnitsBase);
    }

    void properties_data() {
        QTest::addColumn<QStringList>("cells"); // n1, v1, n2, v2, n3, v3
        QTest::addColumn<QString>("prNm");
        QTest::addColumn<QString>("list");
        // Each value of the first property is paired with each of the second, the first changing
        // slowest: 2 x 2 gives four entries. Both kinds of comma separate values here.
        QTest::newRow("two") << QStringList{"颜色", "红,蓝", "尺码", "S，M", "", ""} << "颜色/尺码"
                             << "红/S,红/M,蓝/S,蓝/M";
        QTest::newRow("one") << QStringList{"颜色", "红, 蓝", "", "", "", ""} << "颜色"
                             << "红,蓝";
        // A gap does not end the reading: the second and third pairs move up, and 2 x 1 values
        // give two entries.
        QTest::newRow("first missing") << QStringList{"", "", "尺码", "S,M", "款", "A"} << "尺码/款"
                                       << "S/A,M/A";
        // A name without values is left out of both results. Otherwise it would appear in the
        // joined name with no part in the entries.
        QTest::newRow("name without values")
            << QStringList{"颜色", "", "尺码", "S", "", ""} << "尺码"
            << "S";
        QTest::newRow("none") << QStringList{"", "", "", "", "", ""} << ""
                              << "";
    }
    void properties() {
        QFETCH(QStringList, cells);
        // The cells come as name, value, name, value, while ReadPropertyCells wants two parallel
        // arrays, so the even and odd positions are separated here.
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
        // Column 12 is filled but column 11 is not, so a number in the neighbouring column must
        // not pass for the shelf life.
        QTest::newRow("no shelf life")
            << 1 << QStringList{"2=奶", "9=盒", "12=5"} << "缺少商品保质期天数";
        QTest::newRow("no property") << 3 << QStringList{"2=衫", "9=件"} << "缺少商品属性";
        QTest::newRow("in cache") << 0 << QStringList{"2=旧货", "9=个"}
                                  << "“旧货”商品名称已存在，不能重复！";
        QTest::newRow("good") << 0 << QStringList{"2=新货", "9=个"} << "";
        QTest::newRow("shelf ok") << 1 << QStringList{"2=奶", "9=盒", "11=30"} << "";
        // The service's own rules, applied here so that no approved row is refused at the end.
        QTest::newRow("barcode as code")
            << 0 << QStringList{"1=6901234567890", "2=码", "9=个"}
            << "商品编号“6901234567890”不正确：商品编号只能由字母和数字组成，且不超过10位！";
        // Four characters are short enough; here the characters outside letters and digits cause
        // the refusal.
        QTest::newRow("chinese code")
            << 0 << QStringList{"1=货号01", "2=码", "9=个"}
            << "商品编号“货号01”不正确：商品编号只能由字母和数字组成，且不超过10位！";
        QTest::newRow("35 characters")
            << 0 << QStringList{"2=" + QString(35, QChar(0x8336)), "9=个"}
            << "商品名称不能超过30个字符！";
        // The ideographic spaces are cut before the lookup, so padding cannot hide a duplicate,
        // and the message shows the trimmed name.
        QTest::newRow("cached name but for blanks")
            << 0 << QStringList{"2=　旧货　", "9=个"} << "“旧货”商品名称已存在，不能重复！";
        QTest::newRow("price not a number")
            << 0 << QStringList{"2=茶", "9=个", "12=abc"} << "批发价“abc”不是有效的金额";
        // Brackets have a meaning in a unit set such as 瓶(24:箱), so a name that merely contains
        // them, even full-width ones, is refused.
        QTest::newRow("unit with brackets")
            << 0 << QStringList{"2=茶", "9=副（对）"}
            << "计量单位名称“副（对）”不能含有逗号、括号、冒号、分号等符号！";
        // The full-width comma makes two units, which rows of sheet index 2 may not have.
        QTest::newRow("serial with two units")
            << 2 << QStringList{"2=机", "9=台，箱"} << "多单位商品不能附加序列号！";
        // Property lists are stored as name:values, for example 颜色:红,蓝, where a colon inside a
        // value would blur the boundary.
        QTest::newRow("colon in property values")
            << 3 << QStringList{"2=衫", "9=件", "11=尺寸", "12=10:1，20:1"}
            << "属性类别和属性名称不能含有逗号、横线、斜线、冒号或引号！";
        QTest::newRow("shelf days not a number")
            << 1 << QStringList{"2=奶", "9=盒", "11=三十"} << "保质期天数“三十”不是有效的整数";
        // Checking goes on after the first fault. The code, price and name faults are joined by a
        // full-width semicolon in that order, and the row still counts as one error.
        QTest::newRow("every fault of a row at once")
            << 0 << QStringList{"1=货号01", "2=旧货", "9=个", "11=x"}
            << "商品编号“货号01”不正确：商品编号只能由字母和数字组成，且不超过10位！；"
               "零售价“x”不是有效的金额；“旧货”商品名称已存在，不能重复！";
    }

    void amountsAsWritten() {
        Book b;
        b.Row(0, 2, QStringLiteral("茶"), QStringLiteral("个"));
        // The six texts fill columns 11 to 16, one price field each: a grouping comma, a currency
        // sign before, a currency word after, full-width digits, an empty cell and surrounding
        // blanks. The empty one must read as 0 without being counted as an error.
        const char* cells[] = {"1,200.00", "¥12.50", "12.50元", "１２．５", "", " 8 "};
        for (int i = 0; i < 6; ++i)
            b.Set(0, 11 + i, 2, QString::fromUtf8(cells[i]));
        CmmdtImportReader r;
        r.Read(b.wb);
        QCOMPARE(r.iErrNum, 0);
        const ImportRows& rows = r.qDataJson[0];
        QCOMPARE(rows.Number(0, "c_Price"), 1200.0);
        QCOMPARE(rows.Number(0, "c_wPrice"), 12.5);
        QCOMPARE(rows.Number(0, "c_vipPrice"), 12.5);
        QCOMPARE(rows.Number(0, "c_lowPrice"), 12.5);
        QCOMPARE(rows.Number(0, "c_npPrice"), 0.0);
        QCOMPARE(rows.Number(0, "c_openPrice"), 8.0);
    }

    // A category or warehouse merged over a block of rows applies to every row of the block; a
    // unit set written whole keeps its factors; tags separated by "，" are separate values.
    void mergedBlocksAndWholeUnitSets() {
        Book b;
        for (int row = 2; row <= 4; ++row)
            b.Row(0, row, QStringLiteral("货%1").arg(row), QStringLiteral("瓶(24:箱)"));
        b.Set(0, 7, 2, QStringLiteral("饮料"));
        b.Set(0, 10, 2, QStringLiteral("热销，新品"));
        // Column 7, rows 2 to 4. Only the top cell holds text, so the other two rows can get the
        // category only through this merge.
        b.wb.sheets_[0].merges.push_back({7, 2, 7, 4});
        // The merge was added by hand, so the list is put in order before Read() uses it.
        platform::workbook::SortMerges(b.wb);
        CmmdtImportReader r;
        r.Read(b.wb);
        QCOMPARE(r.AcceptedRows(), 3);
        for (size_t i = 0; i < 3; ++i) {
            const Json row = r.qDataJson[0].RowJson(i);
            QCOMPARE(F(row, "c_Type"), QStringLiteral("饮料"));
            QCOMPARE(F(row, "c_Units"), QStringLiteral("瓶(24:箱)"));
            QCOMPARE(F(row, "c_isUnt"), QStringLiteral("1"));
            QCOMPARE(F(row, "c_UnitsB"), QStringLiteral("100,100"));
        }
        // The full-width comma of the cell becomes an ASCII comma in the row, while qTags gets two
        // separate entries.
        QCOMPARE(F(r.qDataJson[0].RowJson(0), "c_Tag"), QStringLiteral("热销,新品"));
        QCOMPARE(r.qTags, (QStringList{QStringLiteral("热销"), QStringLiteral("新品")}));
        // Three rows share the category, but it is listed once.
        QCOMPARE(r.qType.size(), size_t(1));
    }
    void rowChecks() {
        QFETCH(int, sheet);
        QFETCH(QStringList, cells);
        QFETCH(QString, error);
        Book b;
        for (const QString& c : cells) {
            // Split at the first equals sign only, so the text may itself contain further ones.
            const int eq = int(c.indexOf(u'='));
            b.Set(sheet, c.left(eq).toInt(), 2, c.mid(eq + 1));
        }
        CmmdtImportReader r;
        // Stands in for the cache of known names. It must be set before Read(), which asks it
        // while checking rows.
        r.nameExists = [](const QString& n) { return n == QStringLiteral("旧货"); };
        r.Read(b.wb);
        // Every refused row is listed, each with all its faults in one line.
        QCOMPARE(r.iErrNum, error.isEmpty() ? 0 : 1);
        QCOMPARE(r.AcceptedRows(), error.isEmpty() ? 1 : 0);
        if (!error.isEmpty()) {
            // Messages of type 3 are the refusals; type 1 carries warnings. The search picks the
            // first refusal, since other messages may come before it.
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
        // No nameExists is set in this test, so this duplicate can only be found against the rows
        // already accepted from the same workbook.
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
        // A warehouse known beforehand must not be offered as new: the row naming 锁定仓 is accepted,
        // but qDepot ends up with 新仓 alone.
        r.oldDepots = {QStringLiteral("锁定仓")};
        r.Read(b.wb);
        // Called after Read(), since the totals depend on what was accepted.
        r.AddSummaries();
        const ImportRows& d1 = r.qDataJson[0];
        // Of sheet 0, rows 2 and 4 remain: row 3 is a duplicate, and the blank row 5 ends the
        // reading before rows 6 and 7.
        QCOMPARE(int(d1.size()), 2);
        // The hyphen is removed from the code, so C-01 is kept as C01 and not refused.
        QCOMPARE(d1.Field(0, "c_Code"), QStringLiteral("C-01").remove(u'-'));
        QCOMPARE(d1.Field(0, "c_Units"), QStringLiteral("个(1:箱)"));
        QCOMPARE(d1.Field(0, "c_Tag"), QStringLiteral("热卖"));
        QCOMPARE(d1.Number(0, "c_Price"), 12.5);
        QCOMPARE(d1.Field(0, "c_isShel"), QStringLiteral("0"));
        QCOMPARE(d1.Field(1, "c_Name"), QStringLiteral("茶壶"));
        const ImportRows& d4 = r.qDataJson[3];
        QCOMPARE(int(d4.size()), 1);
        QCOMPARE(d4.Field(0, "c_prNm"), QStringLiteral("颜色/尺码"));
        QCOMPARE(d4.Field(0, "c_prpValues"), QStringLiteral("红/S,红/M,蓝/S,蓝/M"));
        QCOMPARE(d4.Number(0, "c_Price"), 88.0);
        QCOMPARE(d4.Field(0, "c_isPrp"), QStringLiteral("1"));
        QCOMPARE(r.qDepot, QStringList{QStringLiteral("新仓")});
        QCOMPARE(r.qBrands, QStringList{QStringLiteral("景德镇")});
        QCOMPARE(r.qTags, QStringList{QStringLiteral("热卖")});
        QCOMPARE(int(r.qType.size()), 1);
        // One entry per property with its own values, unlike c_prpValues, which holds the
        // combinations.
        QCOMPARE(r.qCmmPR, (QStringList{QStringLiteral("颜色:红,蓝"), QStringLiteral("尺码:S,M")}));
        QCOMPARE(int(r.qUnits.size()), 3); // 个(1:箱), 个, 件(1:箱)
        // Only the duplicate counts. The unread rows and the dropped comma give messages but no
        // errors.
        QCOMPARE(r.iErrNum, 1);

        bool sawSkip = false, sawTagWarn = false, sawDup = false;
        for (const auto& m : r.qMess) {
            // The message is placed at the blank row that stopped the reading and gives the number
            // of filled rows after it, here two.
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
        // The summary comes last. 茶杯 and 衬衫 have two units each and 茶壶 has one, which gives two
        // multi-unit and one single-unit out of three.
        QCOMPARE(r.qMess.back().ErrTxt, QStringLiteral("共3个;其中单单位1个；多单位2个"));
    }

    // Rows as the rules keep them: the keys in order, numbers as numbers, texts as read.
    void rowKeys() {
        Book b;
        b.Row(1, 2, QStringLiteral("牛奶"), QStringLiteral("盒"));
        b.Set(1, 11, 2, QStringLiteral("30"));
        b.Set(1, 13, 2, QStringLiteral("3.5"));
        CmmdtImportReader r;
        r.Read(b.wb);
        QCOMPARE(int(r.qDataJson[1].size()), 1);
        const Json row = r.qDataJson[1].RowJson(0);
        QStringList keys;
        // items() must yield the keys in the order they were stored; a Json that sorted its keys
        // would fail the comparison below.
        for (const auto& [k, v] : row.items())
            keys << QString::fromStdString(k);
        QCOMPARE(keys.join(u' '),
                 QStringLiteral(
                     "c_Code c_MCode c_PCode c_Name c_Py c_QRcode c_Brand c_spec c_Type c_dDepot "
                     "c_isUnt c_UnitsBase c_Units c_UnitsB c_enUnt c_outUnt c_Tag c_Price "
                     "c_wPrice c_vipPrice c_lowPrice c_npPrice c_openPrice c_isShel c_Shel "
                     "c_reShel c_isIMEI c_isPrp c_prNm c_prpList c_prpValues c_PrVal c_PrBl "
                     "c_Note c_imgUrl c_isReDepot c_Cmmn c_isDisable c_Fre c_Open c_maxNum "
                     "c_minNum"));
        // Shelf days must be an integer in JSON, not the text "30" that the cell held.
        QVERIFY(row["c_Shel"].is_number_integer());
        QCOMPARE(row["c_Shel"].get<int>(), 30);
        QCOMPARE(row["c_Price"].get<double>(), 3.5);
        QVERIFY(row["c_Note"].is_string());
        // Field() gives text for number columns as well, and an unknown key gives an empty string
        // instead of failing.
        QCOMPARE(r.qDataJson[1].Field(0, "c_Shel"), QStringLiteral("30"));
        QCOMPARE(r.qDataJson[1].Field(0, "no such key"), QString());
        r.Clear();
        QCOMPARE(r.AcceptedRows(), 0);
        // Clear() drops the key list along with the rows, so a sheet that has been cleared has no
        // columns either.
        QVERIFY(r.qDataJson[1].Keys().empty());
    }

    // The upload text, written straight from the compact rows, against the JSON object dump.
    void payloadText() {
        Book b;
        // Tabs, new lines and other control characters survive the rules; so does any script.
        b.Row(0, 2, QStringLiteral("茶\t杯\n\x01\x1f😀"), QStringLiteral("个，箱"));
        b.Set(0, 1, 2, QStringLiteral("C01"));
        // 12.5, 0.1 and the large amount further down check that numbers are written in the same
        // form as in the JSON dump.
        b.Set(0, 11, 2, QStringLiteral("12.5"));
        b.Set(0, 12, 2, QStringLiteral("0.1"));
        b.Row(0, 3, QStringLiteral("Tea pot é"), QStringLiteral("个"));
        b.Set(0, 3, 3, QStringLiteral("TP"));
        b.Set(0, 13, 3, QStringLiteral("1000000000000"));
        b.Row(1, 2, QStringLiteral("牛奶"), QStringLiteral("盒"));
        b.Set(1, 11, 2, QStringLiteral("30"));
        b.Row(2, 2, QStringLiteral("手机"), QStringLiteral("台"));
        b.Row(3, 2, QStringLiteral("衬衫"), QStringLiteral("件,箱"));
        b.Set(3, 4, 2, QStringLiteral("6901234"));
        b.Set(3, 11, 2, QStringLiteral("颜色"));
        b.Set(3, 12, 2, QStringLiteral("红,蓝"));
        b.Set(3, 17, 2, QStringLiteral("88"));
        CmmdtImportReader r;
        r.Read(b.wb);
        QCOMPARE(r.AcceptedRows(), 5);
        // Rows no workbook can give: quotes, backslashes and empty pieces in the variant list.
        {
            // The builder appends to sheet 3 directly and so bypasses the checks in Read(). Its
            // keys are filled in their stored order, each by its kind.
            ImportRows::Builder o(r.qDataJson[3]);
            for (const auto& k : r.qDataJson[3].Keys()) {
                // Number columns must be given through Number(). Among the texts, an empty c_Py
                // forces the code to be derived from the name, and an empty c_isUnt keeps this row
                // out of the unit lookup.
                if (k.kind == ImportRows::Kind::Number)
                    o.Number(k.name.c_str(), 2.25);
                else if (k.name == "c_isPrp")
                    o.Text(k.name.c_str(), "1");
                else if (k.name == "c_prpValues")
                    o.Text(k.name.c_str(), QStringLiteral(",红\"大\\小\",,蓝,"));
                else if (k.name == "c_Py" || k.name == "c_isUnt")
                    o.Text(k.name.c_str(), "");
                else
                    o.Text(k.name.c_str(), "q\"\\/\b\f\x7f" + k.name);
            }
            // The row counts only once committed, which takes the accepted rows from five to six.
            o.Commit();
        }
        QCOMPARE(r.AcceptedRows(), 6);
        // The unit page sets the factors; the lists may hold any text.
        for (ImportUnitSet& u : r.qUnits)
            if (u.isUnt)
                u.Units = QString(u.OldUnits).replace(QStringLiteral("1:"), QStringLiteral("12:"));
        r.qType.push_back({QStringLiteral("饮\"品"), QStringLiteral("食\\品"), 2});
        r.qBrands << QStringLiteral("a\"b");
        r.qDepot << QStringLiteral("仓\n库");

        const std::string text = r.PayloadText();
        const std::string expected = wire::DumpCompact(ReferencePayload(r));
        // Compared as QString first so that a failure prints readable text; the next check
        // compares the raw bytes, which the conversion could mask.
        QCOMPARE(QString::fromStdString(text), QString::fromStdString(expected));
        QVERIFY(text == expected);
        QCOMPARE(text.capacity() - text.size() < 64, true); // allocated once at its size
        const Json back = Json::parse(text);
        // Rows follow sheet order: two from sheet 0, one each from sheets 1 and 2, then two from
        // sheet 3. Index 5 is therefore the row made by the builder.
        QCOMPARE(int(back["cmmdt"].size()), 6);
        QCOMPARE(back["cmmdt"][0]["c_Units"].get<std::string>(), std::string("个(12:箱)"));
        QCOMPARE(int(back["cmmdt"][5]["p_prpValues"].size()), 2);
        QCOMPARE(back["cmmdt"][5]["p_prpValues"][1]["c_PCode"].get<std::string>(),
                 std::string("4")); // empty pieces keep their numbers

        // A reader that has read nothing must still write the complete object, with its lists
        // empty.
        CmmdtImportReader none;
        QCOMPARE(QString::fromStdString(none.PayloadText()),
                 QString::fromStdString(wire::DumpCompact(ReferencePayload(none))));
    }
};

// Supplies main(). The .moc include after it is needed because a class with Q_OBJECT is defined in
// this .cpp and not in a header.
QTEST_MAIN(TestCmmdtImportRules)
#include "tst_cmmdt_import_rules.moc"
