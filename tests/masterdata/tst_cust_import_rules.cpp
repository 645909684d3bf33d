// Reading rules of the partner import workbook and the served templates.
#include "import/CustImportRules.h"

#include <QtTest>

using namespace masterdata;
using platform::workbook::CellKind;
using platform::workbook::Workbook;

namespace {

// The sheet must already exist, because sheets_ is indexed directly. Rows and cells grow on
// demand, so cells can be set in any order, and skipped ones stay default-constructed. Setting the
// same cell twice overwrites its kind, text and number together.
void Set(Workbook& wb, int sheet, int col, int row, const QString& text, double number = 0,
         CellKind kind = CellKind::Text) {
    auto& rows = wb.sheets_[size_t(sheet)].rows;
    if (rows.size() <= size_t(row))
        rows.resize(size_t(row) + 1);
    auto& r = rows[size_t(row)];
    if (r.size() <= size_t(col))
        r.resize(size_t(col) + 1);
    r[size_t(col)].kind = kind;
    r[size_t(col)].text = text;
    r[size_t(col)].number = number;
}

// A missing key and a value that is not a string both give an empty QString, so a comparison with
// QString() does not tell an absent field from an empty one.
QString S(const Json& j, const char* k) {
    return j.contains(k) && j[k].is_string() ? QString::fromStdString(j[k].get<std::string>())
                                             : QString();
}

} // namespace

class TestCustImportRules : public QObject {
    Q_OBJECT
private slots:
    // The served templates are read by our own reader and pass the template checks.
    void servedTemplates() {
        // The macro is joined to the path at compile time, so it must expand to a string literal,
        // and the source tree must be present when the test runs.
        const QString dir = QStringLiteral(QUILLO_SOURCE_DIR "/service/data/");
        auto cm = Workbook::Open(dir + QStringLiteral("cmmdttempl.xls"));
        QVERIFY(cm);
        QVERIFY(CmmdtImportReader::IsTemplate(*cm));
        CmmdtImportReader r;
        r.Read(*cm);
        // A template holds headings but no partner or commodity data, so reading it must accept
        // nothing and count no errors.
        QCOMPARE(r.AcceptedRows(), 0);
        QCOMPARE(r.iErrNum, 0);
        auto cu = Workbook::Open(dir + QStringLiteral("custtempl.xls"));
        QVERIFY(cu);
        QVERIFY(CustImportReader::IsTemplate(*cu));
        // The check must also tell the two templates apart, or a partner workbook could be read as
        // commodities.
        QVERIFY(!CmmdtImportReader::IsTemplate(*cu));
        CustImportReader p;
        p.Read(*cu);
        QCOMPARE(p.AcceptedRows(), 0);
    }

    void partners() {
        Workbook wb;
        // Sheet 0 holds suppliers and sheet 1 customers. Both must exist before the first Set
        // call.
        wb.sheets_.resize(2);
        Set(wb, 0, 0, 0, QStringLiteral("A1000216"));
        // Supplier with a dated balance from after 2015 and one contact pair.
        Set(wb, 0, 2, 3, QStringLiteral("甲供应"));
        Set(wb, 0, 4, 3, QStringLiteral("批发商"));
        Set(wb, 0, 5, 3, QStringLiteral("本地圈"));
        Set(wb, 0, 15, 3, {}, 45000, CellKind::Date); // 2023-03-15
        Set(wb, 0, 16, 3, {}, 10, CellKind::Number);
        Set(wb, 0, 17, 3, {}, 250.5, CellKind::Number);
        Set(wb, 0, 18, 3, QStringLiteral("手机"));
        // The telephone is a numeric cell here and must come out as its plain digits, 13800138000,
        // without decimals or an exponent.
        Set(wb, 0, 19, 3, {}, 13800138000, CellKind::Number);
        Set(wb, 0, 20, 3, QStringLiteral("QQ"));    // method without number: no contact row
        Set(wb, 0, 2, 4, QStringLiteral("旧客户")); // in the cache
        Set(wb, 0, 2, 5, QStringLiteral("甲供应")); // repeated
        Set(wb, 0, 6, 3, QStringLiteral("0571-88886666"));
        Set(wb, 0, 9, 3, QStringLiteral("月结30天"));
        Set(wb, 0, 2, 6, QStringLiteral("丁供应")); // an amount that is no number
        Set(wb, 0, 16, 6, QStringLiteral("一百"));
        Set(wb, 0, 2, 7, QStringLiteral("戊供应")); // amounts as people write them
        Set(wb, 0, 16, 7, QStringLiteral("¥1,200.00"));
        // Customer with price type and a balance without a date.
        Set(wb, 1, 2, 3, QStringLiteral("乙客户"));
        Set(wb, 1, 5, 3, QStringLiteral("外地圈"));
        // Column 6 is the price type here but the telephone on the supplier sheet. CU_qcPre
        // likewise comes from column 18 here and from column 17 there.
        Set(wb, 1, 6, 3, QStringLiteral("批发价"));
        Set(wb, 1, 18, 3, QStringLiteral("80"));
        // Row 4 blank name ends the sheet.
        Set(wb, 1, 2, 5, QStringLiteral("丙客户"));

        CustImportReader r;
        // The callback replaces the cache lookup and accountStart supplies the missing balance
        // date, so both must be set before Read.
        r.nameExists = [](const QString& n) { return n == QStringLiteral("旧客户"); };
        r.accountStart = QDate(2024, 1, 1);
        r.Read(wb);
        const Json& s = r.qDataJson["data_1"];
        // Of the five supplier rows, 3 and 7 remain. Row 4 is a known name, row 5 repeats row 3
        // and row 6 has an invalid amount.
        QCOMPARE(int(s.size()), 2);
        const Json& d = s[0]["data"];
        // A telephone keeps its hyphen; the note column is read.
        QCOMPARE(S(d, "CU_CnttTelA"), QStringLiteral("0571-88886666"));
        QCOMPARE(S(d, "CU_BZ"), QStringLiteral("月结30天"));
        // Index 1 is sheet row 7, since rejected rows leave no gap. The currency sign and
        // thousands comma are dropped: ¥1,200.00 becomes 1200.00.
        QCOMPARE(S(s[1]["data"], "CU_qcPay"), QStringLiteral("1200.00"));
        QCOMPARE(S(d, "CU_IsSupp"), QStringLiteral("1"));
        QCOMPARE(S(d, "CU_PriceType"), QString());
        QCOMPARE(d["CU_qcSF"].get<int>(), 2);
        QCOMPARE(S(d, "CU_Checkout"), QStringLiteral("2023-03-15"));
        QCOMPARE(S(d, "CU_qcPay"), QStringLiteral("10.00"));
        QCOMPARE(S(d, "CU_qcPre"), QStringLiteral("250.50"));
        QCOMPARE(int(s[0]["lxfs"].size()), 1);
        QCOMPARE(S(s[0]["lxfs"][0], "CU_HM"), QStringLiteral("13800138000"));
        const Json& c = r.qDataJson["data_2"];
        QCOMPARE(int(c.size()), 1);
        QCOMPARE(S(c[0]["data"], "CU_PriceType"), QStringLiteral("批发价"));
        QCOMPARE(c[0]["data"]["CU_qcSF"].get<int>(), 1);
        // The customer row has a balance of 80 but no date, so it takes accountStart.
        QCOMPARE(S(c[0]["data"], "CU_Checkout"), QStringLiteral("2024-01-01"));
        QCOMPARE(S(c[0]["data"], "CU_qcPre"), QStringLiteral("80.00"));
        // These are the three rejected supplier rows. The type 1 messages checked below are not
        // part of the count.
        QCOMPARE(r.iErrNum, 3);
        bool notANumber = false, noDate = false;
        // The list is searched instead of indexed, so the test does not depend on message order.
        // Row is the same zero-based index that Set takes.
        for (const auto& m : r.qMess) {
            notANumber = notANumber || (m.Row == 6 && m.type == 3 &&
                                        m.ErrTxt == QStringLiteral("期初预付“一百”不是有效的金额"));
            // A balance line without a date says so.
            noDate =
                noDate || (m.Row == 3 && m.type == 1 && m.TblNm == CustImportReader::TableName(1) &&
                           m.ErrTxt.contains(QStringLiteral("没有填写期初日期")));
        }
        QVERIFY(notANumber);
        QVERIFY(noDate);
        // Circles are gathered across both sheets, supplier sheet first.
        QCOMPARE(r.qCircles, (QStringList{QStringLiteral("本地圈"), QStringLiteral("外地圈")}));
        QCOMPARE(r.qType, QStringList{QStringLiteral("批发商")});
        bool dup = false;
        for (const auto& m : r.qMess)
            dup = dup ||
                  (m.Row == 5 && m.ErrTxt == QStringLiteral("“甲供应”客户名称已存在，不能重复！"));
        QVERIFY(dup);
        // The blank customer row ends the sheet, but the row after it is reported.
        bool warned = false;
        // Setting row 5 also created an empty row 4, which is where reading stops. The count of 1
        // in the message is row 5.
        for (const auto& m : r.qMess)
            warned =
                warned || (m.type == 1 && m.Row == 4 && m.TblNm == CustImportReader::TableName(1) &&
                           m.ErrTxt.contains(QStringLiteral("其后的1行数据未读取")));
        QVERIFY(warned);
    }
};

QTEST_MAIN(TestCustImportRules)
#include "tst_cust_import_rules.moc"
