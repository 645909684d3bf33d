// The commodity import against a running service: a workbook driven through the wizard and then
// read back from the synchronised cache, an upload the service refuses leaving everything as it
// was, the service's own checks, the unit page's factors and the category placement rules.
#include "MasterDataFixture.h"
#include "common/DialogDriver.h"
#include "core/cache/UCacheSync.h"
#include "core/util/MessageSink.h"
#include "masterdata/commodity/TFFCmmdtLists.h"
#include "masterdata/import/TFBaseStep.h"
#include "masterdata/import/TFBaseStepUnit.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>
#include <xlsxwriter.h>

#include <map>
#include <tuple>

using namespace core;
using namespace dialogs_test;
using namespace masterdata_test;
using masterdata::TFBaseStep;
using masterdata::TFBaseStepUnit;
using masterdata::TFFCmmdtLists;

namespace {

// A four-sheet import workbook; cells by (sheet, column, row), numbers where given as numbers.
struct BookSpec {
    // Keys are zero-based, so row 2 here is the row the wizard reports as 第3行. Assigning to the
    // same key again replaces the earlier cell.
    std::map<std::tuple<int, int, int>, QString> text;
    std::map<std::tuple<int, int, int>, double> number;
    // This mark in the first cell of the first sheet identifies the template; fileAndReportPages
    // changes it to have the workbook refused.
    BookSpec() { text[{0, 0, 0}] = QStringLiteral("A1000215"); }
    // Common columns: code, name, pinyin, barcode, brand, model, category, warehouse, units, tag.
    void Row(int sheet, int row, const QStringList& cols) {
        // The list starts at column 1, leaving column 0 blank. An empty string writes no cell at
        // all, so the importer meets a missing cell and not an empty text.
        for (int c = 0; c < cols.size(); ++c)
            if (!cols[c].isEmpty())
                text[{sheet, c + 1, row}] = cols[c];
    }
    // Unlike the list given to Row, col is the sheet's own column index. Row's ten entries fill
    // columns 1 to 10, so the sheet-specific values begin at 11.
    void Num(int sheet, int col, int row, double v) { number[{sheet, col, row}] = v; }
    // True means that the file was written completely. The sheet index in a key must be 0 to 3,
    // because it picks directly from the four worksheets made here.
    bool Write(const QString& path) const {
        lxw_workbook* wb = workbook_new(path.toLocal8Bit().constData());
        if (!wb)
            return false;
        lxw_worksheet* ws[4];
        for (int s = 0; s < 4; ++s)
            ws[s] = workbook_add_worksheet(wb, nullptr);
        for (const auto& [k, v] : text)
            worksheet_write_string(ws[std::get<0>(k)], lxw_row_t(std::get<2>(k)),
                                   lxw_col_t(std::get<1>(k)), v.toUtf8().constData(), nullptr);
        for (const auto& [k, v] : number)
            worksheet_write_number(ws[std::get<0>(k)], lxw_row_t(std::get<2>(k)),
                                   lxw_col_t(std::get<1>(k)), v, nullptr);
        // Closing is what writes the file, and it also frees the workbook and its sheets, so no
        // other clean-up follows.
        return workbook_close(wb) == LXW_NO_ERROR;
    }
};

// The query must name its column n. The result is -1 when no row comes back, so a query that
// failed cannot pass for an expected count of 0.
qint64 Count(const QString& dir, const std::string& sql, const Json& args) {
    const Json r = StoreRow(dir, sql, args);
    return r.is_object() && r.contains("n") ? std::stoll(Text(r, "n")) : -1;
}

// Opened without a path, the database is the client's cache, while StoreRow names the service's
// own file. A missing row comes back as null JSON, which Text turns into an empty string, so a
// comparison fails instead of throwing.
Json CacheRow(const std::string& sql, const Json& args) {
    TSQLiteDB db;
    const Json rows = db.getQry(sql, args);
    return rows.is_array() && !rows.empty() ? rows[0] : Json();
}

// Gives the rows in the order of the query, so a caller that compares positions has to sort in its
// SQL.
Json CacheRows(const std::string& sql, const Json& args) {
    TSQLiteDB db;
    return db.getQry(sql, args);
}

// With QUILLO_SHOT_DIR set, the wizard's current page is saved as a picture there.
void Shot(QWidget* w, const char* name) {
    const QByteArray dir = qgetenv("QUILLO_SHOT_DIR");
    if (dir.isEmpty())
        return;
    // The wait runs the event loop, so that pending layout and painting are done before the page
    // is grabbed.
    QTest::qWait(100);
    w->grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QLatin1String(name));
}

// Finds the button by its object name, at any depth below the wizard, and gives null when there is
// none.
QPushButton* Button(TFBaseStep* w, const char* name) {
    return w->findChild<QPushButton*>(QString::fromLatin1(name));
}

// The click is delivered before this returns, so a test can check the page or the messages on its
// next line.
void Click(TFBaseStep* w, const char* name) {
    QTest::mouseClick(Button(w, name), Qt::LeftButton);
}

} // namespace

// The tests share one running shop, one store and one client cache, and Qt runs them in the order
// they are declared. Rows written by one test stay for the next, so refusal tests compare against
// a snapshot taken inside the test and not against fixed totals. A test that logs in as another
// user has to log the main user in again before it ends.
class TstCmmdtImport : public QObject {
    Q_OBJECT
    Shop shop;
    // The main user's id, read from the session after login. It is the UserCode of the rows
    // written straight into the store and the filter of the counts.
    qint64 account = 0;
    QString dataDir;
    QTemporaryDir files;
    // Questions the code under test has asked since init(), each answered with the value of
    // answer.
    QStringList asked;
    bool answer = true;

    // Writes to the service's store, past the client and past the service's own checks. UserCode
    // and UpdateDate are set last, so values given for them in row are replaced.
    void put(const char* table, const Json& row) {
        TSQLiteDB db(dataDir + QStringLiteral("/quillo.db"));
        Json r = row;
        r["UserCode"] = account;
        r["UpdateDate"] = StampNow();
        QVERIFY(db.insertData(table, r));
    }

    // Row counts of everything an import may touch.
    QList<qint64> StoreCounts() {
        // The order is fixed: five table counts, the log count, then a hash of the lists. Two
        // snapshots are compared as whole lists, so a change in one place is enough to make them
        // differ.
        QList<qint64> n;
        for (const char* t : {"cmmdt", "cmmdttype", "cmmdtunit", "depot", "cmmdprnm"})
            n << Count(dataDir,
                       std::string("SELECT COUNT(*) AS n FROM ") + t + " WHERE UserCode = ?",
                       Json::array({account}));
        // The log names its account column account_id, so it cannot share the loop above.
        n << Count(dataDir, "SELECT COUNT(*) AS n FROM operation_log WHERE account_id = ?",
                   Json::array({account}));
        // Brands and tags are comma-separated texts inside basicin rows. A brand added to an
        // existing row leaves the row count alone, so the joined text is hashed instead. The hash
        // serves for comparison within this run.
        const Json lists = StoreRow(dataDir,
                                    "SELECT group_concat(b_Key || '=' || b_Value, ';') AS v FROM "
                                    "basicin WHERE UserCode = ?",
                                    Json::array({account}));
        n << qint64(qHash(QString::fromStdString(Text(lists, "v"))));
        return n;
    }

    // The wizard has no parent, so the returned pointer owns it and it is destroyed when the test
    // ends. An empty path leaves the wizard without a chosen file, which fileAndReportPages uses.
    std::unique_ptr<TFBaseStep> OpenWizard(const QString& path) {
        auto w = std::make_unique<TFBaseStep>();
        w->show();
        // The deferred first synchronisation and the reference lists.
        QTest::qWait(50);
        w->AEDT_File->setText(path);
        return w;
    }

private slots:
    void initTestCase() {
        QVERIFY(files.isValid());
        QVERIFY2(shop.start({{QStringLiteral("店员"), QStringLiteral("pw1")}}),
                 qPrintable(shop.svc ? shop.svc->error() : ""));
        QVERIFY(shop.login(kMain, kMainPass));
        // The session has this id only after the login above, and the put calls below need it.
        account = QString::fromStdString(SessionHost().GetUserDataStr("M", "US_ID")).toLongLong();
        dataDir = shop.svc->dataDir();
        // Questions are recorded and answered here, so no message box waits for a person. The
        // answer is read at the moment of the question, which lets a test change it between two
        // clicks.
        SetAskMessageHandler([this](QWidget*, const QString& t) {
            asked << t;
            return answer;
        });
        put("cmmdttype",
            {{"ct_ID", 9001}, {"cmmdtTypeNm", "饮料"}, {"parentTypeNm", ""}, {"typeLvl", 0}});
        put("depot", {{"d_ID", 9101}, {"d_dname", "主仓库"}, {"d_dstate", 0}, {"d_type", "0"}});
        // State 1 makes this the locked warehouse. The import has to recognise its name and not
        // create it a second time.
        put("depot", {{"d_ID", 9102}, {"d_dname", "锁定库"}, {"d_dstate", 1}, {"d_type", "0"}});
        // This row occupies both the number 1001 and the name 旧商品. The first import tries the
        // number, and the check page and serviceGuards try the name.
        QVERIFY(PutCommodity(
            dataDir, account, 9201,
            {{"c_Code", "1001"}, {"c_MCode", "1001"}, {"c_Name", "旧商品"}, {"c_Units", "个"}}));
        // The rows above went straight into the service's store, so the client's cache lacks them
        // until this synchronisation.
        QVERIFY(SyncTables(QStringLiteral("all")));
    }
    // Qt calls this before each test function and each data row. Without it a message left by an
    // earlier test could satisfy a later contains() check, and an answer of no would carry over.
    void init() {
        shop.messages.clear();
        asked.clear();
        answer = true;
    }

    // Every sheet, a multi-unit set, new categories placed under an existing and a new one, a
    // locked warehouse, numbers empty and taken, property variants with the row's prices.
    void wholeImportThroughTheWizard() {
        // The four sheets take different extra columns from 11 on. The first holds ordinary goods
        // with their prices, the second adds shelf life, the third gives goods flagged c_isIMEI,
        // and the fourth holds property names and values.
        BookSpec b;
        b.Row(
            0, 2,
            {"", "可乐", "", "690001", "饮料牌", "330ml", "碳酸饮料", "二号库", "瓶，箱", "热销"});
        // Column 11 of this sheet is the retail price, checked below as c_Price 3.5.
        b.Num(0, 11, 2, 3.5);
        b.Num(0, 12, 2, 3);
        b.Num(0, 13, 2, 3.2);
        // Number 1001 belongs to 旧商品, so this row must get another one, while 2001 in the next row
        // is free and must be kept.
        b.Row(0, 3, {"1001", "雪碧", "", "", "饮料牌", "", "碳酸饮料", "锁定库", "瓶", "冷饮"});
        b.Row(0, 4, {"2001", "芬达", "", "", "", "", "饮料", "主仓库", "听", ""});
        b.Row(1, 2, {"", "牛奶", "", "", "", "", "乳品", "", "盒", ""});
        // On the second sheet column 11 is the shelf life, not a price: 180 comes back as c_Shel.
        b.Num(1, 11, 2, 180);
        b.Num(1, 12, 2, 30);
        b.Num(1, 13, 2, 5);
        b.Row(2, 2, {"", "手机", "", "", "", "", "数码", "", "台", ""});
        b.Num(2, 11, 2, 1999);
        b.Row(3, 2, {"", "T恤", "", "", "", "", "童装", "", "件", ""});
        // Property names and value lists alternate from column 11, and the three prices sit in
        // columns 17 to 19. Two colours and two sizes make four variants.
        b.text[{3, 11, 2}] = QStringLiteral("颜色");
        b.text[{3, 12, 2}] = QStringLiteral("红,蓝");
        b.text[{3, 13, 2}] = QStringLiteral("尺码");
        b.text[{3, 14, 2}] = QStringLiteral("S,M");
        b.Num(3, 17, 2, 59);
        b.Num(3, 18, 2, 50);
        b.Num(3, 19, 2, 55);
        // This row brings in 服装, the new category that 童装 is later moved under, and a third colour
        // that has to be merged with 红 and 蓝.
        b.Row(3, 3, {"", "裤子", "", "", "", "", "服装", "", "条", ""});
        b.text[{3, 11, 3}] = QStringLiteral("颜色");
        b.text[{3, 12, 3}] = QStringLiteral("黑");
        const QString path = files.filePath(QStringLiteral("good.xlsx"));
        QVERIFY(b.Write(path));

        auto w = OpenWizard(path);
        QVERIFY(w->qOldDepotList.contains(QStringLiteral("锁定库")));
        Click(w.get(), "btn_Next");
        QCOMPARE(w->Page(), 1);
        QCOMPARE(w->qRead.iErrNum, 0);
        // Three rows on the first sheet, one on each of the next two and two on the last make 7.
        // Variants are not counted as rows.
        QCOMPARE(w->qRead.AcceptedRows(), 7);
        QVERIFY(w->AHTML_Mess->toPlainText().contains(QStringLiteral("共7行有效数据")));
        Shot(w.get(), "import-report.png");
        // The locked warehouse is known: only the new one is listed.
        QCOMPARE(w->qRead.qDepot, QStringList{QStringLiteral("二号库")});

        // The unit page: the placeholder factor 1 cannot pass.
        Click(w.get(), "btn_Next");
        QCOMPARE(w->Page(), 2);
        const QList<TFBaseStepUnit*> rows = w->UnitRows();
        // 可乐 is the one commodity with more than one unit, so it alone needs a factor. The
        // workbook gave the names 瓶 and 箱 without a ratio, which is why the field starts at 1.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0]->AEDT[0]->text(), QStringLiteral("1"));
        Click(w.get(), "btn_Next");
        QCOMPARE(w->Page(), 2);
        // The page stayed at 2 and the message says why, so the click was refused and not lost.
        QVERIFY(shop.messages.join("|").contains(QStringLiteral("计量单位的换算关系有遗漏")));
        rows[0]->AEDT[0]->setText(QStringLiteral("12"));
        Click(w.get(), "btn_Next");
        QCOMPARE(w->Page(), 3);
        // Back again: a changed factor replaces the unit text once more.
        Click(w.get(), "btn_Prev");
        QCOMPARE(w->Page(), 2);
        rows[0]->AEDT[0]->setText(QStringLiteral("24"));
        Click(w.get(), "btn_Next");
        QCOMPARE(w->Page(), 3);
        // The second factor must replace the first. If the wizard looked for the original
        // placeholder text after 12 had been stored, it would find nothing to replace and the text
        // would stay at 瓶(12:箱).
        QCOMPARE(w->qRead.qUnits[0].Units, QStringLiteral("瓶(24:箱)"));

        // New categories: 碳酸饮料 under the existing 饮料, 童装 under the new 服装.
        QTreeWidgetItem* root = w->RootNode();
        QVERIFY(root);
        // A new category's node carries a mark after its name, so the search matches the beginning
        // of the text. It takes the first hit, which means that a name that begins another one
        // could find the wrong node.
        auto node = [&](const QString& name) {
            QList<QTreeWidgetItem*> found =
                w->ATV_Type->findItems(name, Qt::MatchStartsWith | Qt::MatchRecursive);
            return found.isEmpty() ? nullptr : found.first();
        };
        // Nodes of this import can be moved, nodes of stored categories cannot. Both kinds are
        // checked before the moves.
        QVERIFY(w->IsImportNode(node(QStringLiteral("碳酸饮料"))));
        QVERIFY(!w->IsImportNode(node(QStringLiteral("饮料"))));
        QVERIFY(w->MoveCategory(node(QStringLiteral("碳酸饮料")), node(QStringLiteral("饮料"))));
        QVERIFY(w->MoveCategory(node(QStringLiteral("童装")), node(QStringLiteral("服装"))));
        Shot(w.get(), "import-categories.png");
        Click(w.get(), "btn_Next");
        // 乳品, 数码 and 服装 are still at the top, which raises the question. The default answer of yes
        // lets the wizard go on.
        QVERIFY(asked.contains(QStringLiteral("仍有部分商品类别在顶层，是否正确？")));
        QCOMPARE(w->Page(), 4);
        // Box 0 lists the warehouses to be created, so the stored 主仓库 and 锁定库 must not appear in
        // it.
        QCOMPARE(w->AHTML_Box[0]->toPlainText(), QStringLiteral("1. 二号库"));
        QVERIFY(w->AHTML_Box[3]->toPlainText().contains(QStringLiteral("颜色:红,蓝")));
        Shot(w.get(), "import-other.png");
        Click(w.get(), "btn_Next");
        QCOMPARE(w->Page(), 5);
        QCOMPARE(Button(w.get(), "btn_Next")->text(), QStringLiteral("确认导入"));

        // The dialog must close through accept, which tells a finished import from one that was
        // cancelled or refused.
        bool accepted = false;
        connect(w.get(), &QDialog::accepted, this, [&] { accepted = true; });
        // Small parts, so that the upload is staged over several requests.
        w->UploadPartBytes = 2000;
        // Builds the same payload with the same limit to prove that it really splits. The id is
        // not used for the upload, and with fewer than three parts the staging would go untested.
        const std::vector<std::string> parts = w->qRead.PayloadParts(2000, "probe-import-id");
        QVERIFY(parts.size() >= 3);
        Click(w.get(), "btn_Next");
        QVERIFY2(accepted, qPrintable(shop.messages.join("|")));
        QVERIFY(asked.contains(QStringLiteral("确认要执行本次数据导入吗！")));
        QVERIFY(shop.messages.join("|").contains(QStringLiteral("共导入7个商品")));
        // The parts kept during the upload must be gone once the import is stored. The count
        // covers every account.
        QCOMPARE(Count(dataDir, "SELECT COUNT(*) AS n FROM import_stage", Json::array()), 0);

        // What the client's cache holds after the wizard's synchronisation.
        const Json cola = CacheRow("SELECT * FROM cmmdt WHERE c_Name = ? AND c_ID = c_PID",
                                   Json::array({"可乐"}));
        QCOMPARE(Text(cola, "c_Units"), std::string("瓶(24:箱)"));
        // Set because the unit text holds a second unit.
        QCOMPARE(Text(cola, "c_isUnt"), std::string("1"));
        QCOMPARE(Text(cola, "c_Type"), std::string("碳酸饮料"));
        QCOMPARE(Text(cola, "c_dDepot"), std::string("二号库"));
        // The tag is stored with a comma on both sides.
        QCOMPARE(Text(cola, "c_Tag"), std::string(",热销,"));
        // The workbook left the pinyin and the number of this row empty, so the values found here
        // and in c_Code were filled in during the import.
        QCOMPARE(Text(cola, "c_Py").empty(), false);
        QCOMPARE(std::stod(Text(cola, "c_Price")), 3.5);
        QVERIFY(!Text(cola, "c_Code").empty());
        // A number taken by a stored commodity is replaced; a free one is kept.
        const Json sprite = CacheRow("SELECT * FROM cmmdt WHERE c_Name = ?", Json::array({"雪碧"}));
        // A taken number does not refuse the row; the commodity is stored under another number.
        QVERIFY(Text(sprite, "c_Code") != "1001");
        QCOMPARE(
            Text(CacheRow("SELECT * FROM cmmdt WHERE c_Name = ?", Json::array({"芬达"})), "c_Code"),
            std::string("2001"));
        const Json milk = CacheRow("SELECT * FROM cmmdt WHERE c_Name = ?", Json::array({"牛奶"}));
        QCOMPARE(Text(milk, "c_isShel"), std::string("1"));
        QCOMPARE(Text(milk, "c_Shel"), std::string("180"));
        QCOMPARE(Text(CacheRow("SELECT * FROM cmmdt WHERE c_Name = ?", Json::array({"手机"})),
                      "c_isIMEI"),
                 std::string("1"));

        // Four variants, each at the row's own prices.
        const Json shirt =
            CacheRow("SELECT * FROM cmmdt WHERE c_Name = ? AND c_ID = c_PID", Json::array({"T恤"}));
        // The main row carries the property names joined by a slash, and each variant carries its
        // values joined in the same order.
        QCOMPARE(Text(shirt, "c_prNm"), std::string("颜色/尺码"));
        const Json variants =
            CacheRows("SELECT * FROM cmmdt WHERE c_PID = ? AND c_ID <> c_PID ORDER BY c_PCode",
                      Json::array({shirt["c_ID"]}));
        // Variants point to the main row through c_PID. The main row points to itself, so the
        // query leaves it out, and 2 * 2 = 4 rows remain.
        QCOMPARE(int(variants.size()), 4);
        QStringList values;
        for (const Json& v : variants) {
            values << QString::fromStdString(Text(v, "c_PrVal"));
            QCOMPARE(std::stod(Text(v, "c_Price")), 59.0);
            QCOMPARE(std::stod(Text(v, "c_wPrice")), 50.0);
            QCOMPARE(std::stod(Text(v, "c_vipPrice")), 55.0);
        }
        // The first property changes slowest: both sizes of 红 come before those of 蓝. The order
        // relies on the sort by c_PCode.
        QCOMPARE(values, QStringList({"红/S", "红/M", "蓝/S", "蓝/M"}));

        // Categories with their paths and levels; the moved node's child went along.
        const Json soda =
            CacheRow("SELECT * FROM cmmdttype WHERE cmmdtTypeNm = ?", Json::array({"碳酸饮料"}));
        // The parent is stored as the path from the top, without 全部类别, and the level is the number
        // of names in that path: one name here, so level 1.
        QCOMPARE(Text(soda, "parentTypeNm"), std::string("饮料"));
        QCOMPARE(Text(soda, "typeLvl"), std::string("1"));
        const Json kids =
            CacheRow("SELECT * FROM cmmdttype WHERE cmmdtTypeNm = ?", Json::array({"童装"}));
        QCOMPARE(Text(kids, "parentTypeNm"), std::string("服装"));
        QCOMPARE(Text(kids, "typeLvl"), std::string("1"));
        for (const char* name : {"乳品", "数码", "服装"})
            QCOMPARE(
                Text(CacheRow("SELECT * FROM cmmdttype WHERE cmmdtTypeNm = ?", Json::array({name})),
                     "typeLvl"),
                std::string("0"));

        // Unit sets, warehouses (the locked one not again), lists and properties.
        QVERIFY(CacheRow("SELECT * FROM cmmdtunit WHERE cu_Unt = ?", Json::array({"瓶(24:箱)"}))
                    .is_object());
        // A commodity with a single unit also has its unit text entered among the unit sets.
        QVERIFY(
            CacheRow("SELECT * FROM cmmdtunit WHERE cu_Unt = ?", Json::array({"条"})).is_object());
        // One row is the one written in initTestCase; a second would mean that the import took the
        // locked warehouse for a new one.
        QCOMPARE(Count(dataDir,
                       "SELECT COUNT(*) AS n FROM depot WHERE UserCode = ? AND d_dname = ?",
                       Json::array({account, "锁定库"})),
                 qint64(1));
        QVERIFY(
            CacheRow("SELECT * FROM depot WHERE d_dname = ?", Json::array({"二号库"})).is_object());
        const std::string brands =
            Text(CacheRow("SELECT b_Value FROM basicin WHERE b_Key = ?", Json::array({"商品品牌"})),
                 "b_Value");
        // The list is split at its commas, so the brand has to be an entry of its own and not part
        // of a longer one.
        QVERIFY(QString::fromStdString(brands).split(',').contains(QStringLiteral("饮料牌")));
        const std::string tags =
            Text(CacheRow("SELECT b_Value FROM basicin WHERE b_Key = ?", Json::array({"商品标签"})),
                 "b_Value");
        QVERIFY(QString::fromStdString(tags).split(',').contains(QStringLiteral("冷饮")));
        // T恤 brought 红,蓝 and 裤子 brought 黑; the values are merged under one property, in the order
        // of the rows.
        QCOMPARE(
            Text(CacheRow("SELECT cp_vle FROM cmmdprnm WHERE cp_nm = ?", Json::array({"颜色"})),
                 "cp_vle"),
            std::string("红,蓝,黑"));
        // Logged per commodity.
        QCOMPARE(Count(dataDir,
                       "SELECT COUNT(*) AS n FROM operation_log WHERE account_id = ? AND "
                       "re_code = 10013 AND operation = ?",
                       Json::array({account, "导入"})),
                 qint64(7));
    }

    // The service refuses a unit name the workbook rules let through: nothing is stored, the
    // wizard stays on its last page and says so, and the user may go back.
    void refusedUploadChangesNothing() {
        BookSpec b;
        // Brand, category, warehouse and tag are meant to be new here as well, so an import that
        // stored its side lists before refusing the commodities would show up in StoreCounts().
        b.Row(0, 2, {"", "矿泉水", "", "", "新品牌", "", "水类", "三号库", "瓶", "特价"});
        b.Row(0, 3, {"", "纯净水", "", "", "", "", "水类", "", "瓶", ""});
        const QString path = files.filePath(QStringLiteral("refused.xlsx"));
        QVERIFY(b.Write(path));

        auto w = OpenWizard(path);
        Click(w.get(), "btn_Next");
        QCOMPARE(w->Page(), 1);
        QCOMPARE(w->qRead.iErrNum, 0);
        // The check page passed both rows; meanwhile another user stores one of the names.
        QVERIFY(PutCommodity(dataDir, account, 9301, {{"c_Name", "纯净水"}, {"c_Units", "瓶"}}));
        // Taken after the other user's row is in the store, so that row belongs to both snapshots.
        const QList<qint64> before = StoreCounts();
        // No unit set with several units: the unit page is skipped.
        Click(w.get(), "btn_Next");
        QCOMPARE(w->Page(), 3);
        // The wizard remembers the pages it passed over, and the way back further down depends on
        // it.
        QVERIFY(w->skipped[2]);
        Click(w.get(), "btn_Next");
        QCOMPARE(w->Page(), 4);
        Click(w.get(), "btn_Next");
        QCOMPARE(w->Page(), 5);
        bool accepted = false;
        connect(w.get(), &QDialog::accepted, this, [&] { accepted = true; });
        // Drops the messages of the earlier pages, so that the text checked below comes from the
        // upload.
        shop.messages.clear();
        Click(w.get(), "btn_Next");
        QVERIFY(!accepted);
        QCOMPARE(w->Page(), 5);
        // isClose is true while an upload runs and blocks closing. It has to be reset after a
        // refusal too, or the user could not leave the wizard.
        QVERIFY(!w->isClose);
        QVERIFY(Button(w.get(), "btn_Cancel")->isEnabled());
        const QString said = shop.messages.join("|");
        // The user must learn both that nothing was stored and which row was to blame.
        QVERIFY2(said.contains(QStringLiteral("没有导入任何数据")) &&
                     said.contains(QStringLiteral("“纯净水”商品名称已存在")),
                 qPrintable(said));
        QVERIFY(w->ALB_State->text().contains(QStringLiteral("失败")));
        QCOMPARE(StoreCounts(), before);
        // Back from the confirm page passes over the skipped unit page.
        Click(w.get(), "btn_Prev");
        QCOMPARE(w->Page(), 4);
        Click(w.get(), "btn_Prev");
        QCOMPARE(w->Page(), 3);
        // From page 3 the way back leads to page 1, because page 2 was skipped on the way forward.
        Click(w.get(), "btn_Prev");
        QCOMPARE(w->Page(), 1);
    }

    // The check page applies the service's rules and lists every refused row at once.
    void checkPageListsEveryRefusedRow() {
        // Five rows with one fault each and one good row. Reading has to go on after a refused
        // row, otherwise the count would stop at 1.
        BookSpec b;
        b.Row(0, 2, {"6901234567890", "条码当编号", "", "", "", "", "", "", "个", ""});
        b.Row(0, 3, {"货号01", "中文编号", "", "", "", "", "", "", "个", ""});
        // 35 characters against a limit of 30.
        b.Row(0, 4, {"", QString(35, QChar(0x957F)), "", "", "", "", "", "", "个", ""});
        // The name ends in a full-width space. It must be trimmed before the comparison, or it
        // would pass as different from the stored 旧商品.
        b.Row(0, 5, {"", "旧商品　", "", "", "", "", "", "", "个", ""});
        b.Row(0, 6, {"", "价格不对", "", "", "", "", "", "", "个", ""});
        b.text[{0, 11, 6}] = QStringLiteral("十二元");
        b.Row(0, 7, {"", "好商品", "", "", "", "", "", "", "个", ""});
        // A price given as text is accepted when it can be read as an amount: the currency sign
        // and the thousands comma are dropped, leaving 1200.
        b.text[{0, 11, 7}] = QStringLiteral("¥1,200.00");
        const QString path = files.filePath(QStringLiteral("check.xlsx"));
        QVERIFY(b.Write(path));
        auto w = OpenWizard(path);
        Click(w.get(), "btn_Next");
        QCOMPARE(w->Page(), 1);
        QCOMPARE(w->qRead.iErrNum, 5);
        QCOMPARE(w->qRead.AcceptedRows(), 1);
        const QString report = w->AHTML_Mess->toPlainText();
        for (const QString& t : {QStringLiteral("[第3行] 商品编号“6901234567890”不正确"),
                                 QStringLiteral("[第4行] 商品编号“货号01”不正确"),
                                 QStringLiteral("[第5行] 商品名称不能超过30个字符"),
                                 QStringLiteral("[第6行] “旧商品”商品名称已存在"),
                                 QStringLiteral("[第7行] 零售价“十二元”不是有效的金额"),
                                 QStringLiteral("有5条错误提示")})
            QVERIFY2(report.contains(t), qPrintable(t + " in " + report));
        // The good row is the sixth on the sheet but sits at index 0, because refused rows take no
        // place in the data to be sent.
        QCOMPARE(w->qRead.qDataJson[0].Number(0, "c_Price"), 1200.0);
        Shot(w.get(), "import-check-refused.png");
    }

    // Parts wait in the store until the last one stores them all; a part sent again after the
    // answer was lost stores nothing twice; a refusal in any part stores nothing at all.
    void stagedUploadAllOrNothing() {
        // Builds a commodity that passes the service's checks unless a bad code is handed in.
        auto row = [](const std::string& name, const std::string& code = "") {
            return Json{{"c_Code", code}, {"c_Name", name}, {"c_Units", "个"}, {"c_isUnt", "0"}};
        };
        // Parts count from 1, and both numbers travel as text. The brand is attached to the last
        // part alone, so it belongs to what is stored at the end.
        auto part = [](const std::string& id, int i, int n, Json rows) {
            Json p{{"ImportID", id},
                   {"Part", std::to_string(i)},
                   {"Parts", std::to_string(n)},
                   {"cmmdt", std::move(rows)}};
            if (i == n)
                p["Brands"] = "分段牌";
            return wire::DumpCompact(p);
        };
        const QList<qint64> before = StoreCounts();
        const std::string id = "staged-0001";
        std::string r;
        QVERIFY(Call("Cmmdt_model/saveCmmdtImputAllData",
                     part(id, 1, 3, Json::array({row("分段一"), row("分段二")}))));
        QVERIFY(Call("Cmmdt_model/saveCmmdtImputAllData",
                     part(id, 2, 3, Json::array({row("分段三"), row("分段四")}))));
        // Both parts were accepted, yet none of the account's tables changed: they are waiting in
        // the staging table, which StoreCounts() does not look at.
        QCOMPARE(StoreCounts(), before);
        // Kept in a variable so that the repeat further down sends exactly the same text.
        const std::string last = part(id, 3, 3, Json::array({row("分段五"), row("分段六")}));
        QVERIFY(Call("Cmmdt_model/saveCmmdtImputAllData", last, &r));
        // The answer to the last part is the total over all three: 2 + 2 + 2 = 6.
        QCOMPARE(r, std::string("6"));
        const std::string count = "SELECT COUNT(*) AS n FROM cmmdt WHERE UserCode = ? AND c_Name "
                                  "LIKE '分段%' AND c_ID = c_PID";
        QCOMPARE(Count(dataDir, count, Json::array({account})), 6);
        const QList<qint64> after = StoreCounts();
        // The last part again (its answer was lost): the same answer, nothing stored twice.
        QVERIFY(Call("Cmmdt_model/saveCmmdtImputAllData", last, &r));
        QCOMPARE(r, std::string("6"));
        QCOMPARE(StoreCounts(), after);
        QVERIFY(Call("Cmmdt_model/getImputState", wire::DumpCompact(Json{{"ImportID", id}}), &r));
        // The outcome stays available under the import's id after its parts are gone, which is
        // what AwaitImport relies on.
        QCOMPARE(r, std::string("done:6"));

        // A bad row in the middle part: every part refused together.
        const std::string id2 = "staged-0002";
        QVERIFY(Call("Cmmdt_model/saveCmmdtImputAllData",
                     part(id2, 1, 3, Json::array({row("分段七")}))));
        // A-1 is not a valid number, yet the part is accepted. The rows are judged when the last
        // part arrives, so the refusal comes from the third call.
        QVERIFY(Call("Cmmdt_model/saveCmmdtImputAllData",
                     part(id2, 2, 3, Json::array({row("分段八", "A-1")}))));
        shop.messages.clear();
        QVERIFY(!Call("Cmmdt_model/saveCmmdtImputAllData",
                      part(id2, 3, 3, Json::array({row("分段九")}))));
        // The message names the commodity from part 2, although the request that failed carried
        // part 3.
        QVERIFY(shop.messages.join("|").contains(QStringLiteral("商品“分段八”")));
        QCOMPARE(StoreCounts(), after);
        QVERIFY(Call("Cmmdt_model/getImputState", wire::DumpCompact(Json{{"ImportID", id2}}), &r));
        QCOMPARE(r, std::string("failed"));
        // A last part whose earlier parts never came.
        QVERIFY(!Call("Cmmdt_model/saveCmmdtImputAllData",
                      part("staged-0003", 2, 2, Json::array({row("分段十")}))));
        // A middle part that arrives without its first part is refused as well.
        QVERIFY(!Call("Cmmdt_model/saveCmmdtImputAllData",
                      part("staged-0004", 2, 3, Json::array({row("分段十")}))));
        QCOMPARE(StoreCounts(), after);
        // Refused imports must not leave parts behind, whether they failed on a row or on their
        // order.
        QCOMPARE(Count(dataDir, "SELECT COUNT(*) AS n FROM import_stage", Json::array()), 0);

        // A wizard whose last answer was lost asks the service: a stored import is a success,
        // whatever the lost answer would have said; a refused or unknown one is not.
        TFBaseStep w;
        shop.messages.clear();
        // This wizard uploaded nothing itself. It learns the result from the id alone, and the 6
        // in its message comes from the state done:6.
        QVERIFY(w.AwaitImport(id));
        QVERIFY(shop.messages.join("|").contains(QStringLiteral("共导入6个商品")));
        QVERIFY(!w.AwaitImport(id2));
        QVERIFY(!w.AwaitImport("staged-9999"));
        // The text belongs to the last of the three questions, the one about an id the service
        // does not know.
        QVERIFY(w.ALB_State->text().contains(QStringLiteral("没有导入任何数据")));
    }

    // The service's own guards: the right, the payload, a bad row in the middle.
    void serviceGuards() {
        const QList<qint64> before = StoreCounts();
        // The good row stands before the bad one, so a service that stored rows while still
        // checking them would leave 保护一 behind.
        Json good{{"c_Code", ""}, {"c_Name", "保护一"}, {"c_Units", "个"}, {"c_isUnt", "0"}};
        Json bad{{"c_Code", "A-1"}, {"c_Name", "保护二"}, {"c_Units", "个"}, {"c_isUnt", "0"}};
        // There is no ImportID and no part number, so this is the form sent in one request, which
        // is decided at once. The category, brand and warehouse are there to reveal a partial
        // import.
        Json payload{
            {"cmmdt", Json::array({good, bad})},
            {"Type",
             Json::array({{{"cmmdtTypeNm", "保护类"}, {"parentTypeNm", ""}, {"typeLvl", 0}}})},
            {"Brands", "保护牌"},
            {"Depot", "保护库"}};
        QVERIFY(!Call("Cmmdt_model/saveCmmdtImputAllData", wire::DumpCompact(payload)));
        QVERIFY(shop.messages.join("|").contains(QStringLiteral("商品“保护二”")));
        QCOMPARE(StoreCounts(), before);

        // A category placed under a parent that does not exist.
        payload["cmmdt"] = Json::array({good});
        // Level 1 fits a path of one name, so the unknown parent is what the service has to object
        // to.
        payload["Type"] =
            Json::array({{{"cmmdtTypeNm", "保护类"}, {"parentTypeNm", "不存在"}, {"typeLvl", 1}}});
        shop.messages.clear();
        QVERIFY(!Call("Cmmdt_model/saveCmmdtImputAllData", wire::DumpCompact(payload)));
        QVERIFY(shop.messages.join("|").contains(QStringLiteral("上级类别不存在")));
        // A name the account already has.
        payload["Type"] = Json::array();
        payload["cmmdt"] = Json::array({Json{{"c_Name", "旧商品"}, {"c_Units", "个"}}});
        shop.messages.clear();
        QVERIFY(!Call("Cmmdt_model/saveCmmdtImputAllData", wire::DumpCompact(payload)));
        QVERIFY(shop.messages.join("|").contains(QStringLiteral("“旧商品”商品名称已存在")));
        // A body that is not JSON has to come back as a failed call.
        QVERIFY(!Call("Cmmdt_model/saveCmmdtImputAllData", "not json"));
        QCOMPARE(StoreCounts(), before);

        // A user without the commodity rights is refused by the service itself.
        QVERIFY(shop.login(QStringLiteral("店员"), QStringLiteral("pw1")));
        shop.messages.clear();
        // The commodity is valid and the category list was emptied above, so the missing right is
        // what remains to refuse.
        payload["cmmdt"] = Json::array({good});
        QVERIFY(!Call("Cmmdt_model/saveCmmdtImputAllData", wire::DumpCompact(payload)));
        QVERIFY(shop.messages.join("|").contains(QStringLiteral("权限")));
        // Later calls go out as the user logged in at that time, so the main user has to be back
        // before the next test.
        QVERIFY(shop.login(kMain, kMainPass));
        QCOMPARE(StoreCounts(), before);
    }

    // Both factors start at 1 in the text 个(1:箱;1:件), and each data row types in two new ones.
    // Every factor has to be greater than 1, so one bad field refuses the whole row of fields. The
    // units column is compared for passing rows alone.
    void unitFactors_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("passes");
        QTest::addColumn<QString>("units");
        QTest::newRow("whole") << "12"
                               << "144" << true << "个(12:箱;144:件)";
        QTest::newRow("decimal") << "2.5"
                                 << "1.5" << true << "个(2.5:箱;1.5:件)";
        QTest::newRow("placeholder") << "1"
                                     << "12" << false << "";
        QTest::newRow("second is one") << "12"
                                       << "1" << false << "";
        QTest::newRow("below one") << "0.5"
                                   << "12" << false << "";
        QTest::newRow("empty") << ""
                               << "12" << false << "";
        // There is an upper limit as well, and 100001 is beyond it. The message is the same as for
        // a factor that is too small.
        QTest::newRow("too large") << "100001"
                                   << "12" << false << "";
    }
    void unitFactors() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, passes);
        QFETCH(QString, units);
        TFBaseStepUnit row;
        row.SetUnit(QStringLiteral("个(1:箱;1:件)"), QStringLiteral("个(1:箱;1:件)"));
        QCOMPARE(row.qUnitBase, QStringLiteral("个"));
        QCOMPARE(row.ALB[0]->text(), QStringLiteral("个=1箱"));
        // The row is never shown, so isVisible() would be false for every field. isHidden() tells
        // the fields in use from the spare one: two extra units use two fields.
        QVERIFY(!row.AEDT[1]->isHidden());
        QVERIFY(row.AEDT[2]->isHidden());
        row.AEDT[0]->setText(first);
        row.AEDT[1]->setText(second);
        shop.messages.clear();
        QCOMPARE(row.IsEditEnd(), passes);
        if (passes)
            QCOMPARE(row.GetUnit(), units);
        else
            QVERIFY(shop.messages.join("").contains(QStringLiteral("的换算比率不能小于或等于 1")));
    }

    // Only this import's categories move, never onto themselves or their descendants, and a
    // moved node's subtree goes with it.
    void categoryDrop_data() {
        // The tree is 全部类别 with 家电 > 电视 already stored and 甲 > 乙 and 丙 from the import. path is
        // the parent path expected after the move and level its number of names: 家电,电视 gives 2,
        // and the root gives an empty path and 0.
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("level");
        QTest::newRow("new under existing") << "甲"
                                            << "电视" << true << "家电,电视" << 2;
        QTest::newRow("new under new") << "丙"
                                       << "乙" << true << "甲,乙" << 2;
        QTest::newRow("back to the root") << "乙"
                                          << "全部类别" << true << "" << 0;
        QTest::newRow("existing stays") << "电视"
                                        << "甲" << false << "" << 0;
        QTest::newRow("onto itself") << "甲"
                                     << "甲" << false << "" << 0;
        QTest::newRow("onto its child") << "甲"
                                        << "乙" << false << "" << 0;
        QTest::newRow("onto nothing") << "甲"
                                      << "" << false << "" << 0;
        QTest::newRow("the root") << "全部类别"
                                  << "家电" << false << "" << 0;
    }
    void categoryDrop() {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(bool, allowed);
        QFETCH(QString, path);
        QFETCH(int, level);
        TFBaseStep w;
        // The tree is filled by hand and the wizard is not shown. Each item belongs to its parent,
        // and the root to the tree widget, so nothing here needs deleting.
        auto* root = new QTreeWidgetItem(w.ATV_Type, {QStringLiteral("全部类别")});
        auto* tv = new QTreeWidgetItem(new QTreeWidgetItem(root, {QStringLiteral("家电")}),
                                       {QStringLiteral("电视")});
        Q_UNUSED(tv);
        // This suffix is what makes a node count as part of the import; 家电 and 电视 go without it.
        const QString mark = QLatin1Char(';') + TFBaseStep::MarkText();
        auto* a = new QTreeWidgetItem(root, {QStringLiteral("甲") + mark});
        auto* b = new QTreeWidgetItem(a, {QStringLiteral("乙") + mark});
        new QTreeWidgetItem(root, {QStringLiteral("丙") + mark});
        Q_UNUSED(b);
        // The entries all start at the top level, 乙 included although its node hangs under 甲. The
        // paths and levels checked below therefore have to be worked out from the tree by the
        // move.
        for (const char* n : {"甲", "乙", "丙"})
            w.qRead.qType.push_back({QString::fromUtf8(n), QString(), 0});
        auto find = [&](const QString& name) -> QTreeWidgetItem* {
            if (name.isEmpty())
                return nullptr;
            const auto f = w.ATV_Type->findItems(name, Qt::MatchStartsWith | Qt::MatchRecursive);
            return f.isEmpty() ? nullptr : f.first();
        };
        QTreeWidgetItem* d = find(dragged);
        QTreeWidgetItem* t = find(target);
        // Asked before the move, because moving changes the tree it looks at. MoveCategory then
        // has to reach the same verdict.
        QCOMPARE(TFBaseStep::CanDropCategory(d, t), allowed);
        QCOMPARE(w.MoveCategory(d, t), allowed);
        // Hands back a copy, or an empty category when the name is missing, so a lost entry fails
        // the comparison wherever a path is expected.
        auto type = [&](const QString& name) {
            for (const auto& c : w.qRead.qType)
                if (c.cmmdtTypeNm == name)
                    return c;
            return masterdata::ImportCategory{};
        };
        if (!allowed) {
            // Nothing moved.
            QCOMPARE(find(QStringLiteral("乙"))->parent(), find(QStringLiteral("甲")));
            return;
        }
        QCOMPARE(d->parent(), t);
        QCOMPARE(type(TFBaseStep::NodeName(d)).parentTypeNm, path);
        QCOMPARE(type(TFBaseStep::NodeName(d)).typeLvl, level);
        if (dragged == QLatin1String("甲")) {
            // The child went along, one level below.
            QCOMPARE(type(QStringLiteral("乙")).parentTypeNm, QStringLiteral("家电,电视,甲"));
            // 甲 now lies below 家电 and 电视 at level 2, so 乙 is at 3. Updating the dragged entry
            // alone would leave its child with the old path.
            QCOMPARE(type(QStringLiteral("乙")).typeLvl, 3);
        }
    }

    // The first two pages: no file, a workbook that is not the template, a report with an error
    // row, and going back to choose again.
    void fileAndReportPages() {
        auto w = OpenWizard(QString());
        Click(w.get(), "btn_Next");
        QCOMPARE(w->Page(), 0);
        // This looks for a message equal to the whole text, unlike the checks that join the
        // messages and search for a part.
        QVERIFY(shop.messages.contains(QStringLiteral("请先选择文件！")));
        // Nothing but the mark in the first cell is wrong, so that mark alone has to be enough for
        // a refusal.
        BookSpec wrong;
        wrong.text[{0, 0, 0}] = QStringLiteral("A1000216");
        const QString wrongPath = files.filePath(QStringLiteral("wrong.xlsx"));
        QVERIFY(wrong.Write(wrongPath));
        w->AEDT_File->setText(wrongPath);
        Click(w.get(), "btn_Next");
        QCOMPARE(w->Page(), 0);
        QVERIFY(shop.messages.contains(QStringLiteral("请不要更改模板格式，导入文件出错！")));

        BookSpec b;
        b.Row(0, 2, {"", "有单位", "", "", "", "", "", "", "个", ""});
        // The unit is missing in zero-based row 3, hence 第4行 in the report.
        b.Row(0, 3, {"", "没单位", "", "", "", "", "", "", "", ""});
        const QString path = files.filePath(QStringLiteral("errors.xlsx"));
        QVERIFY(b.Write(path));
        w->AEDT_File->setText(path);
        Click(w.get(), "btn_Next");
        QCOMPARE(w->Page(), 1);
        QCOMPARE(w->qRead.iErrNum, 1);
        const QString report = w->AHTML_Mess->toPlainText();
        QVERIFY(report.contains(QStringLiteral("表一（主商品列表）[第4行] 缺少商品计量单位")));
        QVERIFY(report.contains(QStringLiteral("有1条错误提示，是否继续？")));
        // A report with errors may be passed over, but only after a question. No keeps the wizard
        // on the report page.
        answer = false;
        Click(w.get(), "btn_Next");
        QCOMPARE(w->Page(), 1);
        QVERIFY(asked.contains(QStringLiteral("存在错误记录，是否忽略继续下一步？")));
        // Back to the file page empties what was read.
        answer = true;
        Click(w.get(), "btn_Prev");
        QCOMPARE(w->Page(), 0);
        QVERIFY(!Button(w.get(), "btn_Prev")->isEnabled());
        // The rows read so far have to go, or choosing another file would add to them.
        QCOMPARE(w->qRead.AcceptedRows(), 0);
        QVERIFY(w->qRead.qMess.empty());
    }

    // The template lands at exactly the chosen path; an existing file is replaced only on yes.
    void templateDownload() {
        // The target is created first with known content, so that a refusal can be told from an
        // overwrite.
        const QString path = files.filePath(QStringLiteral("我的模板.xls"));
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();
        TFBaseStep w;
        answer = false;
        QVERIFY(!w.DownloadTemplateTo(path));
        QVERIFY(asked.contains(QStringLiteral("文件已经存在，是否覆盖该文件？")));
        QFile kept(path);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("old"));
        // Releases the file before it is replaced, since some platforms do not let an open file be
        // overwritten.
        kept.close();
        answer = true;
        QVERIFY(w.DownloadTemplateTo(path));
        // The download must match the service's own template byte for byte, read here from the
        // source tree.
        QFile got(path), want(QStringLiteral(QUILLO_SOURCE_DIR "/service/data/cmmdttempl.xls"));
        QVERIFY(got.open(QIODevice::ReadOnly) && want.open(QIODevice::ReadOnly));
        QCOMPARE(got.readAll(), want.readAll());
        // No temporary file may remain beside the finished one.
        QVERIFY(!QFile::exists(path + QStringLiteral(".tmp")));
    }

    // The commodity list's menu opens the wizard for a user with the right only.
    void listEntry() {
        TFFCmmdtLists list;
        list.ACreate({});
        list.show();
        QAction* entry = nullptr;
        for (QAction* a : list.APM_PL->actions())
            if (a->text() == QStringLiteral("导入商品"))
                entry = a;
        QVERIFY(entry && entry->isEnabled());
        // Set up before the call, because ImportCommodities blocks in the modal wizard until
        // something closes it. Cancelling makes it return false.
        auto seen = testing::OnNextModal(
            [](QWidget* d) { testing::ClickButton(d, QStringLiteral("btn_Cancel")); });
        QVERIFY(!list.ImportCommodities());
        QVERIFY(seen->seen);
        QCOMPARE(seen->objectName, QStringLiteral("TFBaseStep"));

        // The list stays open while the user changes, so the right has to be checked again at the
        // call and not just when the menu was built.
        QVERIFY(shop.login(QStringLiteral("店员"), QStringLiteral("pw1")));
        shop.messages.clear();
        auto none = testing::OnNextModal(
            [](QWidget* d) { testing::ClickButton(d, QStringLiteral("btn_Cancel")); }, 500);
        QVERIFY(!list.ImportCommodities());
        // Waits longer than the 500 ms watch, so that it has ended before the test checks that no
        // wizard appeared.
        QTest::qWait(600);
        QVERIFY(!none->seen);
        QVERIFY(shop.messages.join("").contains(QStringLiteral("权限")));
        QVERIFY(shop.login(kMain, kMainPass));
    }

    // Closing is refused while an upload runs.
    void closeRefusedWhileUploading() {
        TFBaseStep w;
        w.show();
        w.isClose = true;
        // reject() and close() are two separate ways out of a dialog, and both have to be held
        // back while isClose is true.
        w.reject();
        QVERIFY(w.isVisible());
        QVERIFY(!w.close());
        w.isClose = false;
        QVERIFY(w.close());
    }
};

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstCmmdtImport)
#include "tst_cmmdt_import.moc"
