// The commodity editor, list, export and batch price change against a running service: what is
// stored, read back and saved again, what the list shows, and what the workbook holds.
#include "MasterDataFixture.h"
#include "core/cache/UCacheSync.h"
#include "core/dialogs/UBrowserData.h"
#include "core/util/UColumnDef.h"
#include "core/util/UControlFun.h"
#include "masterdata/commodity/CmmdtExport.h"
#include "masterdata/commodity/TFCommdtPrice.h"
#include "masterdata/commodity/TFFCmmdtExits.h"
#include "masterdata/commodity/TFFCmmdtLists.h"
#include "masterdata/import/CmmdtImportRules.h"
#include "platform/workbook/Workbook.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QStandardItemModel>
#include <QXmlStreamReader>
#include <QtTest>
#include <zip.h>

using namespace core;
using namespace dialogs_test;
using namespace masterdata_test;
using masterdata::TFFCmmdtExits;
using masterdata::TFFCmmdtLists;

namespace {

// One member of an .xlsx package.
QByteArray ZipMember(const QString& path, const char* name) {
    // An archive that can't be opened gives an empty array and so does a missing member, so a
    // caller sees no content instead of a crash.
    int err = 0;
    zip_t* z = zip_open(path.toLocal8Bit().constData(), ZIP_RDONLY, &err);
    if (!z)
        return {};
    QByteArray out;
    if (zip_file_t* f = zip_fopen(z, name, 0)) {
        char buf[8192];
        // zip_fread gives 0 at the end of the member and -1 on an error; the test for > 0 ends the
        // loop on both, and what was read so far is kept.
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0)
            out.append(buf, int(n));
        zip_fclose(f);
    }
    zip_close(z);
    return out;
}

// Cells of one sheet by reference ("B3"), shared strings resolved; numbers keep a "#" prefix.
QMap<QString, QString> SheetCells(const QString& path, int sheet) {
    // The shared strings are read before the sheet because text cells hold just an index into this
    // list. The list must keep the order of the si elements, or the indexes would point at the
    // wrong texts.
    QStringList shared;
    QXmlStreamReader s(ZipMember(path, "xl/sharedStrings.xml"));
    QString cur;
    bool inSi = false;
    while (!s.atEnd()) {
        s.readNext();
        // One shared string may be split into several t runs with different formatting. The text
        // is gathered from si to its end tag, so such a string still takes one place in the list.
        if (s.isStartElement() && s.name() == QLatin1String("si")) {
            inSi = true;
            cur.clear();
        } else if (s.isStartElement() && s.name() == QLatin1String("t") && inSi) {
            cur += s.readElementText();
        } else if (s.isEndElement() && s.name() == QLatin1String("si")) {
            shared << cur;
            inSi = false;
        }
    }
    QMap<QString, QString> cells;
    const QByteArray name = "xl/worksheets/sheet" + QByteArray::number(sheet) + ".xml";
    QXmlStreamReader x(ZipMember(path, name.constData()));
    QString ref, type;
    while (!x.atEnd()) {
        x.readNext();
        if (x.isStartElement() && x.name() == QLatin1String("c")) {
            // The reference and type sit on the c element while the value is in a v element inside
            // it, so both are carried over until the v is met. A cell without a v gets no entry in
            // the map, which lets callers test for absence with contains().
            ref = x.attributes().value(QLatin1String("r")).toString();
            type = x.attributes().value(QLatin1String("t")).toString();
        } else if (x.isStartElement() && x.name() == QLatin1String("v")) {
            const QString v = x.readElementText();
            // The prefix tells a number from text that looks like one: a numeric 12.5 comes back
            // as "#12.5", while a code stored as the text 0099 comes back as "0099". An index
            // outside the shared list gives an empty string.
            cells[ref] =
                type == QLatin1String("s") ? shared.value(v.toInt()) : QStringLiteral("#") + v;
        }
    }
    return cells;
}

// Reads one integer that the query names n, be it a count or a plain column such as "c_isDisable
// AS n". Without a row or without n the result is -1, so a query that found nothing can't pass for
// a count of 0.
qint64 StoreCount(const QString& dir, const std::string& sql, const Json& args) {
    const Json r = StoreRow(dir, sql, args);
    return r.is_object() && r.contains("n") ? std::stoll(Text(r, "n")) : -1;
}

// With QUILLO_SHOT_DIR set, the widget is shown and saved as a picture there.
void Shot(QWidget* w, const char* name) {
    // Without the variable the tests neither resize nor show the widget here, so a normal run
    // doesn't pay for the wait below.
    const QByteArray dir = qgetenv("QUILLO_SHOT_DIR");
    if (dir.isEmpty())
        return;
    w->resize(1280, 860);
    w->show();
    // The event loop runs for 300 ms so that layout and painting are done before the widget is
    // grabbed.
    QTest::qWait(300);
    w->grab().save(QString::fromUtf8(dir) + QLatin1Char('/') + QLatin1String(name));
}

// Runs the statement on the service's own database file, past the service and the client. The
// client's cache doesn't take part, so a test that needs the change there calls SyncTables
// afterwards.
bool StoreExec(const QString& dir, const std::string& sql, const Json& args) {
    core::TSQLiteDB db(dir + QStringLiteral("/quillo.db"));
    db.getQry(sql, args);
    return true;
}

} // namespace

// One service, one signed-in account and one store serve all test functions, and rows stay from
// one to the next. Qt runs the slots in the order of their declaration, and serviceReads counts on
// the commodities that exportWorkbook stored. Fixed ids are kept apart by test: 7001 to 7003 for
// the list, 7101 to 7113 for the export, 7201 and 7202 for the price change, and from 7301 for the
// bound.
class TstCommodity : public QObject {
    Q_OBJECT
    Shop shop;
    // The signed-in user's US_ID. It goes into UserCode of the rows put into the store, so it must
    // be set before the first put().
    qint64 account = 0;
    // The service's data directory; quillo.db in it is the store that the tests read and write
    // directly.
    QString dataDir;
    // Texts of the questions put to the user, in the order asked. The handler installed in
    // initTestCase answers yes to them.
    QStringList asked;

    // Adds a row to the store for the signed-in account; UserCode and UpdateDate given by the
    // caller are overwritten. A failed QVERIFY leaves just this helper, so the calling test is
    // marked failed but runs on.
    void put(const char* table, const Json& row) {
        core::TSQLiteDB db(dataDir + QStringLiteral("/quillo.db"));
        Json r = row;
        r["UserCode"] = account;
        r["UpdateDate"] = StampNow();
        QVERIFY(db.insertData(table, r));
    }

    // A new editor, created as the main window does.
    std::unique_ptr<TFFCmmdtExits> editor(const QString& param = {}) {
        // The parameter chooses the mode: empty starts a new commodity, type "edt" opens the one
        // with that ID, and type "cp" starts a new one filled from it.
        auto e = std::make_unique<TFFCmmdtExits>();
        e->ACreate(param);
        return e;
    }

    // Ticks the property whose name is held in the item's user data, not in its visible text. A
    // name that isn't in the list ticks nothing, and the later row count then fails.
    void checkCategory(TFFCmmdtExits* e, const QString& name) {
        for (int i = 0; i < e->ACEDT_PrNm->count(); ++i)
            if (e->ACEDT_PrNm->item(i)->data(Qt::UserRole).toString() == name)
                e->ACEDT_PrNm->item(i)->setCheckState(Qt::Checked);
    }

    // Gives the new commodity's id, or an empty string when the save is refused or no number was
    // proposed in time. That lets editorRefusals test a refusal by the empty result.
    QString saveNew(const QString& name, const QString& code = {}) {
        auto e = editor();
        // A code given by the caller is set at once. Without one, the number proposed for a new
        // commodity arrives later through the event loop, so up to 5 seconds are spent waiting for
        // it before the other fields are filled.
        if (!code.isEmpty())
            e->AEDT_BH->setText(code);
        else if (!QTest::qWaitFor([&] { return !e->AEDT_BH->text().isEmpty(); }, 5000))
            return {};
        e->AEDT_MC->setText(name);
        ComboSelectValue(e->ACB_Units, QStringLiteral("个"));
        e->AEDT_dj->setText(QStringLiteral("12.34"));
        return e->SaveCommodity(false) ? e->CID : QString();
    }

private slots:
    void initTestCase() {
        // svc may still be null when the start fails, so the message asks for its error just when
        // it exists.
        QVERIFY2(shop.start({}), qPrintable(shop.svc ? shop.svc->error() : ""));
        QVERIFY(shop.login(kMain, kMainPass));
        // The account id and the data directory exist after the login and the start, and put()
        // uses both, so these lines must stay ahead of the rows below.
        account = QString::fromStdString(SessionHost().GetUserDataStr("M", "US_ID")).toLongLong();
        dataDir = shop.svc->dataDir();
        SetAskMessageHandler([this](QWidget*, const QString& t) {
            asked << t;
            return true;
        });
        // Two choices for the unit box: a plain one, and one whose text holds a second unit of 12
        // pieces. The second gives the editor two unit rows and a factor of 12 in the derived
        // prices.
        put("cmmdtunit", {{"cu_ID", 9001}, {"cu_Unt", "个"}, {"cu_isUnt", 0}});
        put("cmmdtunit", {{"cu_ID", 9002}, {"cu_Unt", "个(12:箱)"}, {"cu_isUnt", 1}});
        // Three colours and one size, so filling from both properties gives 3 x 1 = 3 variants.
        put("cmmdprnm", {{"cp_ID", 9101}, {"cp_nm", "颜色"}, {"cp_vle", "红,黑,白"}});
        put("cmmdprnm", {{"cp_ID", 9102}, {"cp_nm", "尺码"}, {"cp_vle", "M"}});
        // The rows above went straight into the store; this brings them to the client before an
        // editor offers units and properties.
        QVERIFY(SyncTables(QStringLiteral("1038,1004,1002")));
    }
    // Qt calls this before each test function and before each data row, so messages and questions
    // of an earlier one can't satisfy a check in the next.
    void init() {
        shop.messages.clear();
        asked.clear();
    }

    // The result keeps as many decimals as the price text has. 12 at 95 % is 11.4 and shows as
    // "11", while 12.00 gives "11.40"; 1.5 x 12 keeps its one decimal as "18.0". A zero ratio and
    // a price that isn't a number both give a bare "0", without decimals.
    void derivedPrice_data() {
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<double>("factor");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << "12"
                               << "95" << 1.0 << "11";
        QTest::newRow("cents") << "12.00"
                               << "95" << 1.0 << "11.40";
        QTest::newRow("zero ratio") << "12.00"
                                    << "0" << 1.0 << "0";
        QTest::newRow("no number") << "abc"
                                   << "95" << 1.0 << "0";
        QTest::newRow("factor") << "1.5"
                                << "100" << 12.0 << "18.0";
    }
    void derivedPrice() {
        QFETCH(QString, price);
        QFETCH(QString, ratio);
        QFETCH(double, factor);
        QFETCH(QString, expected);
        QCOMPARE(TFFCmmdtExits::DerivedPrice(price, ratio, factor), expected);
    }

    // Two units, three variants: saved, read back with a variant disabled meanwhile, saved
    // again unchanged, then copied.
    void editorRoundTrip() {
        auto e = editor();
        // The proposed number comes asynchronously. The test waits for it because the code is
        // later compared with the stored one.
        QTRY_VERIFY_WITH_TIMEOUT(!e->AEDT_BH->text().isEmpty(), 5000);
        const QString code = e->AEDT_BH->text();
        e->AEDT_MC->setText(QStringLiteral("纯棉短袖"));
        // Setting the name alone fills this field; no other call is made in between.
        QCOMPARE(e->AEDT_Py->text().isEmpty(), false);
        e->ACB_UnitType->setCurrentIndex(1);
        ComboSelectValue(e->ACB_Units, QStringLiteral("个(12:箱)"));
        // The chosen unit text names two units, so the grid must hold two rows: the single piece
        // and the box of 12.
        QCOMPARE(e->ASG_Units->LastDataRow() - e->ASG_Units->FirstDataRow() + 1, 2);
        e->AEDT_dj->setText(QStringLiteral("10.00"));
        // Only the ratio of the box row is set; its price must follow by itself: 10.00 x 12 =
        // 120.00, and 95 % of that is 114.00. The retail price has to be in place first.
        e->ASG_Units->SetCell(TFFCmmdtExits::uBl, e->ASG_Units->FirstDataRow() + 1,
                              QStringLiteral("95"));
        QCOMPARE(e->ASG_Units->Cell(TFFCmmdtExits::uPrice, e->ASG_Units->FirstDataRow() + 1),
                 QStringLiteral("114.00"));
        e->ACHK_Pr->setChecked(true);
        checkCategory(e.get(), QStringLiteral("颜色"));
        checkCategory(e.get(), QStringLiteral("尺码"));
        // The rows come from the ticked properties, so the properties are switched on and ticked
        // before the fill.
        e->BatchFill();
        QCOMPARE(e->ASG_Pr->LastDataRow() - e->ASG_Pr->FirstDataRow() + 1, 3);
        // A second fill adds nothing.
        e->BatchFill();
        QCOMPARE(e->ASG_Pr->LastDataRow() - e->ASG_Pr->FirstDataRow() + 1, 3);
        // A row's drop-down offers only the combinations no other row holds.
        const int r1 = e->ASG_Pr->FirstDataRow();
        // All three combinations are in use by now, so what is left for the first row is the empty
        // choice and the value it holds itself.
        QCOMPARE(e->CombinationChoices(r1),
                 QStringList({QString(), e->ASG_Pr->Cell(TFFCmmdtExits::pVal, r1)}));
        // The keyboard flow: Enter in the note goes to the retail price, in the online price to
        // the units grid's ratio.
        e->show();
        // Keyboard focus goes to a widget of an active window, so the editor has to be exposed and
        // activated before the focus checks; otherwise hasFocus() would stay false.
        QVERIFY(QTest::qWaitForWindowExposed(e.get()));
        e->activateWindow();
        e->AEDT_Node->setFocus();
        QTRY_VERIFY(e->AEDT_Node->hasFocus());
        QTest::keyClick(e->AEDT_Node, Qt::Key_Return);
        QTRY_VERIFY(e->AEDT_dj->hasFocus());
        e->AEDT_opPrice->setFocus();
        QTest::keyClick(e->AEDT_opPrice, Qt::Key_Return);
        // The focus may land on the grid's view or on a cell editor opened inside the grid; both
        // count as having reached the grid.
        QTRY_VERIFY(e->ASG_Units->View()->hasFocus() ||
                    e->ASG_Units->isAncestorOf(QApplication::focusWidget()));
        QVERIFY2(e->SaveCommodity(false), qPrintable(shop.messages.join('|')));
        const QString id = e->CID;
        QVERIFY(id.toLongLong() > 0);
        QCOMPARE(e->edtCp, true);

        const Json main =
            StoreRow(dataDir, "SELECT * FROM cmmdt WHERE c_ID = ?", {id.toLongLong()});
        QCOMPARE(Text(main, "c_Code"), code.toStdString());
        // The names of the ticked properties are stored on the main row, joined with a slash, in
        // the same order as the parts of a variant's value such as 红/M.
        QCOMPARE(Text(main, "c_prNm"), std::string("颜色/尺码"));
        // One ratio per unit row, in row order: the first unit stays at 100 and the box has the 95
        // set above.
        QCOMPARE(Text(main, "c_UnitsB"), std::string("100,95"));
        QCOMPARE(Text(main, "c_isUnt"), std::string("1"));
        const std::string countSql =
            "SELECT COUNT(*) AS n FROM cmmdt WHERE c_PID = ? AND c_ID <> ?";
        // Variants point to their commodity through c_PID, and the main row points to itself. The
        // query therefore leaves out the main row's own id; without that the count would be 4.
        QCOMPARE(StoreCount(dataDir, countSql, {id.toLongLong(), id.toLongLong()}), qint64(3));
        QVERIFY(!Text(main, "UpdateDate").empty());
        QCOMPARE(Text(main, "UserCode"), std::to_string(account));

        // One variant disabled from elsewhere.
        const Json first = StoreRow(
            dataDir, "SELECT c_ID FROM cmmdt WHERE c_PID = ? AND c_ID <> ? ORDER BY c_ID LIMIT 1",
            {id.toLongLong(), id.toLongLong()});
        QVERIFY(StoreExec(dataDir,
                          "UPDATE cmmdt SET c_isDisable = 1, UpdateDate = ? WHERE c_ID = ?",
                          {StampNow(), std::stoll(Text(first, "c_ID"))}));
        // The variant was changed in the store behind the client's back, so the cache is brought
        // up to date before the editor opens the commodity again.
        QVERIFY(SyncTables(QStringLiteral("1002")));

        auto again = editor(QStringLiteral("{\"ID\":\"%1\",\"type\":\"edt\"}").arg(id));
        QCOMPARE(again->CID, id);
        // The code of a stored commodity can't be edited, unlike that of a new one.
        QCOMPARE(again->AEDT_BH->isReadOnly(), true);
        QCOMPARE(again->ACB_UnitType->currentIndex(), 1);
        QCOMPARE(again->ASG_Units->Cell(TFFCmmdtExits::uBl, again->ASG_Units->FirstDataRow() + 1),
                 QStringLiteral("95"));
        const int r0 = again->ASG_Pr->FirstDataRow();
        QCOMPARE(again->ASG_Pr->LastDataRow() - r0 + 1, 3);
        // A disabled variant is read marked "DEL"; saved so, it stays disabled, not deleted.
        QCOMPARE(again->ASG_Pr->Cell(TFFCmmdtExits::pDel, r0), QStringLiteral("DEL"));
        QCOMPARE(again->PropertyNamesText(), QStringLiteral("颜色/尺码"));
        Shot(again.get(), "commodity-editor.png");
        QVERIFY(again->SaveCommodity(false));
        // Still three: the save has updated the existing variants and neither added new ones nor
        // dropped the disabled one.
        QCOMPARE(StoreCount(dataDir, countSql, {id.toLongLong(), id.toLongLong()}), qint64(3));
        QCOMPARE(Text(StoreRow(dataDir, "SELECT c_isDisable FROM cmmdt WHERE c_ID = ?",
                               {std::stoll(Text(first, "c_ID"))}),
                      "c_isDisable"),
                 std::string("1"));
        QCOMPARE(
            Text(StoreRow(dataDir, "SELECT c_prNm FROM cmmdt WHERE c_ID = ?", {id.toLongLong()}),
                 "c_prNm"),
            std::string("颜色/尺码"));
        // Counts different variant codes, not rows: three rows that shared a code after the second
        // save would pass the count above but fail here.
        QCOMPARE(StoreCount(dataDir,
                            "SELECT COUNT(DISTINCT c_PCode) AS n FROM cmmdt WHERE c_PID = ? AND "
                            "c_ID <> ?",
                            {id.toLongLong(), id.toLongLong()}),
                 qint64(3));
        // The operation log holds the record before the change.
        QVERIFY(StoreCount(dataDir,
                           "SELECT COUNT(*) AS n FROM operation_log WHERE re_code = 10013 AND "
                           "data_id = ?",
                           {id.toLongLong()}) >= 2);

        // A new variant row added by hand takes a code after the batch ones.
        again->AddVariantRow();
        const int nr = again->ASG_Pr->LastDataRow();
        // The three rows from the fill hold the codes 1 to 3, so the next free one is 4. The row
        // isn't saved and leaves the store as it was.
        QCOMPARE(again->ASG_Pr->Cell(TFFCmmdtExits::pNCode, nr), QStringLiteral("4"));

        // The copy starts new with the same variants, and saves a commodity of its own.
        QVERIFY(SyncTables(QStringLiteral("1002")));
        auto cp = editor(QStringLiteral("{\"ID\":\"%1\",\"type\":\"cp\"}").arg(id));
        // An id of 0 marks a commodity that isn't stored yet. The variant rows of the copy carry 0
        // as well, so that saving adds rows instead of changing those of the original.
        QCOMPARE(cp->CID, QStringLiteral("0"));
        QVERIFY(cp->lbl1->text().contains(QStringLiteral("{新增状态}")));
        // A copy needs a number of its own, which arrives later just as for a new commodity, and
        // it must differ from the original's code.
        QTRY_VERIFY_WITH_TIMEOUT(!cp->AEDT_BH->text().isEmpty(), 5000);
        QVERIFY(cp->AEDT_BH->text() != code);
        QCOMPARE(cp->ASG_Pr->LastDataRow() - cp->ASG_Pr->FirstDataRow() + 1, 3);
        QCOMPARE(cp->ASG_Pr->Cell(TFFCmmdtExits::pID, cp->ASG_Pr->FirstDataRow()),
                 QStringLiteral("0"));
        QVERIFY(cp->SaveCommodity(false));
        QVERIFY(cp->CID != id);
        QCOMPARE(StoreCount(dataDir, countSql, {cp->CID.toLongLong(), cp->CID.toLongLong()}),
                 qint64(3));
        // The original is untouched.
        QCOMPARE(StoreCount(dataDir, countSql, {id.toLongLong(), id.toLongLong()}), qint64(3));
    }

    // Two units and nine variants: an unchanged save changes no stored value, prices keep their
    // cents, a variant marked "DEL" is disabled and comes back when restored.
    void unchangedSaveKeepsEveryValue() {
        // Three seasons with the three colours give 3 x 3 = 9 variants, enough to change one in
        // the middle and see whether its neighbours keep their values.
        put("cmmdprnm", {{"cp_ID", 9103}, {"cp_nm", "季节"}, {"cp_vle", "春,夏,秋"}});
        QVERIFY(SyncTables(QStringLiteral("1004")));
        auto e = editor();
        QTRY_VERIFY_WITH_TIMEOUT(!e->AEDT_BH->text().isEmpty(), 5000);
        e->AEDT_MC->setText(QStringLiteral("四季衬衫"));
        e->ACB_UnitType->setCurrentIndex(1);
        ComboSelectValue(e->ACB_Units, QStringLiteral("个(12:箱)"));
        // The prices are typed with fewer than two decimals on purpose. After the save they come
        // back as 12.50 and 11.00, which decides how the variant prices below are rounded.
        e->AEDT_dj->setText(QStringLiteral("12.5"));
        e->AEDT_pf->setText(QStringLiteral("11"));
        e->AEDT_vip->setText(QStringLiteral("12"));
        e->AEDT_Low->setText(QStringLiteral("9.9"));
        e->ACHK_Pr->setChecked(true);
        checkCategory(e.get(), QStringLiteral("颜色"));
        checkCategory(e.get(), QStringLiteral("季节"));
        e->BatchFill();
        const int first = e->ASG_Pr->FirstDataRow();
        QCOMPARE(e->ASG_Pr->LastDataRow() - first + 1, 9);
        QVERIFY2(e->SaveCommodity(false), qPrintable(shop.messages.join('|')));
        const QString id = e->CID;
        // The service answers prices with their decimals, so the editor shows 12.50 now.
        QCOMPARE(e->AEDT_dj->text(), QStringLiteral("12.50"));
        QCOMPARE(e->AEDT_pf->text(), QStringLiteral("11.00"));

        // One variant at 95 %: its prices are taken from the two-decimal head prices.
        QVERIFY(SyncTables(QStringLiteral("1002")));
        auto ed = editor(QStringLiteral("{\"ID\":\"%1\",\"type\":\"edt\"}").arg(id));
        // The fifth variant gets the ratio. 12.50 x 0.95 = 11.875 rounds to 11.88, 11.00 x 0.95 =
        // 10.45 and 12.00 x 0.95 = 11.40. With the retail price still written as 12.5, one decimal
        // would be left and the first result would be 11.9.
        ed->ASG_Pr->SetCell(TFFCmmdtExits::pBl, first + 4, QStringLiteral("95"));
        QCOMPARE(ed->ASG_Pr->Cell(TFFCmmdtExits::pPrice, first + 4), QStringLiteral("11.88"));
        QCOMPARE(ed->ASG_Pr->Cell(TFFCmmdtExits::pWPrice, first + 4), QStringLiteral("10.45"));
        QCOMPARE(ed->ASG_Pr->Cell(TFFCmmdtExits::pVip, first + 4), QStringLiteral("11.40"));
        Shot(ed.get(), "commodity-editor-units-variants.png");
        QVERIFY(ed->SaveCommodity(false));

        // The main row has its own id in c_PID, so this finds it together with its variants: 1 + 9
        // = 10 rows. The order by c_ID lets two snapshots be compared row by row.
        const std::string all = "SELECT * FROM cmmdt WHERE c_PID = ? ORDER BY c_ID";
        auto snapshot = [&] {
            core::TSQLiteDB db(dataDir + QStringLiteral("/quillo.db"));
            Json rows = db.getQry(all, Json::array({id.toLongLong()}));
            // A save may stamp the row anew even when nothing else differs, so the time is left
            // out of the comparison.
            for (Json& r : rows)
                r.erase("UpdateDate");
            return rows;
        };
        const Json before = snapshot();
        QCOMPARE(int(before.size()), 10);
        QVERIFY(SyncTables(QStringLiteral("1002")));
        // Both rounds are compared with the same first snapshot, not with each other. A value that
        // drifts a little on each load and save, through rounding for example, would show in the
        // second round at the latest.
        for (int round = 0; round < 2; ++round) {
            auto same = editor(QStringLiteral("{\"ID\":\"%1\",\"type\":\"edt\"}").arg(id));
            QCOMPARE(same->ASG_Pr->Cell(TFFCmmdtExits::pPrice, first + 4), QStringLiteral("11.88"));
            QVERIFY(same->SaveCommodity(false));
            QVERIFY(SyncTables(QStringLiteral("1002")));
            const Json after = snapshot();
            // The comparison is by field name and reports the row, the field and both values, so a
            // failure names the column that changed.
            for (size_t i = 0; i < before.size(); ++i)
                for (auto it = before[i].begin(); it != before[i].end(); ++it)
                    QVERIFY2(
                        after[i][it.key()] == it.value(),
                        qPrintable(QStringLiteral("row %1 %2: %3 -> %4")
                                       .arg(i)
                                       .arg(QString::fromStdString(it.key()),
                                            QString::fromStdString(it.value().dump()),
                                            QString::fromStdString(after[i][it.key()].dump()))));
        }
        // Index 0 is the main row, so index 5 is the fifth variant, the one at grid row first + 4
        // that was set to 95 %.
        const std::int64_t variant = std::stoll(Text(before[5], "c_ID"));
        QCOMPARE(Text(before[5], "c_vipPrice"), std::string("114000")); // 11.40 scaled

        // Marked "DEL" and saved: disabled, still stored; restored and saved: live again.
        auto del = editor(QStringLiteral("{\"ID\":\"%1\",\"type\":\"edt\"}").arg(id));
        // The action "del" marks the row in the grid; the store changes with the save that
        // follows.
        del->VariantAnchor(first + 4, QStringLiteral("del"));
        QVERIFY(del->SaveCommodity(false));
        const std::string state = "SELECT c_isDisable AS n FROM cmmdt WHERE c_ID = ?";
        QCOMPARE(StoreCount(dataDir, state, {variant}), qint64(1));
        // The number of rows is still 10, which shows that the variant was disabled and not
        // removed.
        QCOMPARE(int(snapshot().size()), 10);
        QVERIFY(SyncTables(QStringLiteral("1002")));
        auto back = editor(QStringLiteral("{\"ID\":\"%1\",\"type\":\"edt\"}").arg(id));
        QCOMPARE(back->ASG_Pr->Cell(TFFCmmdtExits::pDel, first + 4), QStringLiteral("DEL"));
        // Saving while the mark is still there leaves the variant disabled. Restoring takes the
        // action "hf" and a second save, done in the same editor.
        QVERIFY(back->SaveCommodity(false));
        QCOMPARE(StoreCount(dataDir, state, {variant}), qint64(1));
        back->VariantAnchor(first + 4, QStringLiteral("hf"));
        QVERIFY(back->SaveCommodity(false));
        QCOMPARE(StoreCount(dataDir, state, {variant}), qint64(0));
    }

    void editorRefusals() {
        // The first save takes the code DUP01. The second tries the same code under another name
        // and must come back empty, with the reason among the messages.
        const QString id = saveNew(QStringLiteral("矿泉水"), QStringLiteral("DUP01"));
        QVERIFY(!id.isEmpty());
        // Cleared so that the text found below can only come from the second save.
        shop.messages.clear();
        QVERIFY(saveNew(QStringLiteral("纯净水"), QStringLiteral("DUP01")).isEmpty());
        QVERIFY(shop.messages.join('|').contains(QStringLiteral("已经存在")));

        // Several units are refused while serial numbers are chosen.
        auto e = editor();
        // The serial number choice comes first. The attempt to choose several units must then put
        // the box back to index 0 and say why.
        e->ACB_JX->setCurrentIndex(2);
        shop.messages.clear();
        e->ACB_UnitType->setCurrentIndex(1);
        QCOMPARE(e->ACB_UnitType->currentIndex(), 0);
        QVERIFY(shop.messages.join('|').contains(QStringLiteral("多单位商品不能附加序列号！")));

        // Properties on without a live variant row.
        e->AEDT_MC->setText(QStringLiteral("无属性行"));
        ComboSelectValue(e->ACB_Units, QStringLiteral("个"));
        // The properties are switched on but BatchFill isn't called, so there is no variant row at
        // save time.
        e->ACHK_Pr->setChecked(true);
        shop.messages.clear();
        QVERIFY(!e->SaveCommodity(false));
        QVERIFY(shop.messages.join('|').contains(QStringLiteral("请录入商品属性信息")));

        // Unsaved edits are not dropped without asking; the warning days travel.
        auto w = editor();
        // The code is typed by hand, so there is no need to wait for a proposed number.
        w->AEDT_BH->setText(QStringLiteral("SHEL1"));
        w->AEDT_MC->setText(QStringLiteral("牛奶"));
        ComboSelectValue(w->ACB_Units, QStringLiteral("个"));
        w->ACB_JX->setCurrentIndex(1);
        w->AEDT_BZQ->setText(QStringLiteral("180"));
        w->AEDT_YJ->setText(QStringLiteral("15"));
        QVERIFY(w->IsDirty());
        asked.clear();
        // From here on the answer is no, so loading another commodity and closing the editor must
        // both stop and keep the typed values. The handler is shared by the whole test class and
        // goes back to yes before the save; left in place, it would decline the confirmations in
        // later tests.
        SetAskMessageHandler([this](QWidget*, const QString& t) {
            asked << t;
            return false;
        });
        w->AReadData(QStringLiteral("{\"ID\":\"%1\",\"type\":\"edt\"}").arg(id));
        // One question was asked, and the name is still the typed one and not that of the
        // commodity to be loaded.
        QCOMPARE(asked.size(), 1);
        QCOMPARE(w->AEDT_MC->text(), QStringLiteral("牛奶"));
        // Closing with unsaved edits reports false when the user declines.
        QCOMPARE(w->AClose(), false);
        SetAskMessageHandler([this](QWidget*, const QString& t) {
            asked << t;
            return true;
        });
        QVERIFY(w->SaveCommodity(false));
        QCOMPARE(w->AEDT_YJ->text(), QStringLiteral("15"));
        QCOMPARE(Text(StoreRow(dataDir, "SELECT c_reShel FROM cmmdt WHERE c_ID = ?",
                               {w->CID.toLongLong()}),
                      "c_reShel"),
                 std::string("15"));
    }

    void listFiltersStatesAndDelete() {
        // The parent category is added before the child because the child names it in
        // parentTypeNm. The result is 饮料 with 可乐 below it, and 零食 beside them.
        QVERIFY(Call(
            "Cmmdt_model/addType",
            wire::DumpCompact(Json{{"ID", 0}, {"cmmdtTypeNm", "饮料"}, {"parentTypeNm", ""}})));
        QVERIFY(Call(
            "Cmmdt_model/addType",
            wire::DumpCompact(Json{
                {"ID", 0}, {"cmmdtTypeNm", "可乐"}, {"parentTypeNm", "饮料"}, {"typeLvl", "1"}})));
        QVERIFY(Call(
            "Cmmdt_model/addType",
            wire::DumpCompact(Json{{"ID", 0}, {"cmmdtTypeNm", "零食"}, {"parentTypeNm", ""}})));
        // One commodity sits in the parent category, one in the child and a disabled one in the
        // other branch. This lets the queries below tell the effect of the category from that of
        // the disabled switch.
        QVERIFY(PutCommodity(dataDir, account, 7001,
                             {{"c_Code", "0012"},
                              {"c_MCode", "0012"},
                              {"c_Type", "饮料"},
                              {"c_Units", "个"},
                              {"c_Price", 3}}));
        QVERIFY(PutCommodity(
            dataDir, account, 7002,
            {{"c_Code", "L7002"}, {"c_MCode", "L7002"}, {"c_Type", "可乐"}, {"c_Units", "瓶"}}));
        QVERIFY(PutCommodity(dataDir, account, 7003,
                             {{"c_Code", "L7003"},
                              {"c_MCode", "L7003"},
                              {"c_Type", "零食"},
                              {"c_Units", "袋"},
                              {"c_isDisable", 1}}));
        QVERIFY(SyncTables(QStringLiteral("1003,1002")));

        TFFCmmdtLists list;
        list.ACreate({});
        QStandardItem* node = nullptr;
        // Searches the tree depth first. The test of node in the loop condition ends the loops on
        // all levels once the item is found. std::function is needed because the lambda calls
        // itself.
        std::function<void(QStandardItem*)> find = [&](QStandardItem* it) {
            for (int i = 0; i < it->rowCount() && !node; ++i) {
                if (it->child(i)->text() == QStringLiteral("饮料"))
                    node = it->child(i);
                else
                    find(it->child(i));
            }
        };
        find(list.cbb_Type->treeModel()->invisibleRootItem());
        QVERIFY(node);
        list.cbb_Type->selectNode(node);
        QVERIFY(list.Query());
        // Codes of the shown rows, sorted so that the order in the list doesn't matter. Rows
        // without a code are skipped, so an empty result gives an empty list even when the grid
        // still has a row on show.
        auto codes = [&] {
            QStringList out;
            const int c = list.ASG_Tp->FieldCol(QStringLiteral("c_Code"));
            for (int r = list.ASG_Tp->FirstDataRow(); r <= list.ASG_Tp->LastDataRow(); ++r)
                if (!list.ASG_Tp->Cell(c, r).isEmpty())
                    out << list.ASG_Tp->Cell(c, r);
            out.sort();
            return out;
        };
        // Choosing the parent also finds the commodity of the child category, L7002. The code 0012
        // keeps its leading zeros.
        QCOMPARE(codes(), QStringList({"0012", "L7002"}));
        Shot(&list, "commodity-list.png");

        // A double click on a row shows the quick view of that commodity.
        Json shown;
        // The second hook catches the data of the quick view instead of showing it. It holds a
        // reference to the local variable, so the hooks are cleared again before this function
        // ends.
        core::SetBrowseHooks({{}, [&](QWidget*, const Json& data) { shown = data; }});
        list.resize(1000, 600);
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        const int firstRow = list.ASG_Tp->FirstDataRow();
        const QRect cellRect = list.ASG_Tp->CellRect(5, firstRow);
        // The cell's rectangle is in the grid's coordinates, while mouse events go to the viewport
        // of the view inside it, so the point is converted first.
        const QPoint at = list.ASG_Tp->View()->viewport()->mapFrom(list.ASG_Tp, cellRect.center());
        QTest::mouseClick(list.ASG_Tp->View()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list.ASG_Tp->View()->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(!shown.is_null());
        QVERIFY(QString::fromStdString(shown.dump())
                    .contains(list.ASG_Tp->Cell(list.ASG_Tp->FieldCol(QStringLiteral("c_Name")),
                                                firstRow)));
        core::SetBrowseHooks({});

        // The disabled switch.
        QStandardItem* snack = nullptr;
        std::function<void(QStandardItem*)> find2 = [&](QStandardItem* it) {
            for (int i = 0; i < it->rowCount() && !snack; ++i)
                if (it->child(i)->text() == QStringLiteral("零食"))
                    snack = it->child(i);
                else
                    find2(it->child(i));
        };
        find2(list.cbb_Type->treeModel()->invisibleRootItem());
        QVERIFY(snack);
        list.cbb_Type->selectNode(snack);
        QVERIFY(list.Query());
        // The category holds just the disabled commodity, so nothing is listed until the switch is
        // on.
        QCOMPARE(codes(), QStringList());
        list.ACHK_Chk()->setChecked(true);
        QVERIFY(list.Query());
        QCOMPARE(codes(), QStringList({"L7003"}));

        // Enable it through the list; the cache follows.
        list.ASG_Tp->SetCheckBoxState(2, list.ASG_Tp->FirstDataRow(), true);
        QVERIFY(list.SetState(QStringLiteral("qy")));
        QCOMPARE(asked.last(), QStringLiteral("确定要启用这些商品吗?"));
        // Opened without a path, this is the client's cache and not the service's store. It shows
        // that the list has updated the cache without a SyncTables call here.
        core::TSQLiteDB local;
        QCOMPARE(
            Text(*local.getRow("cmmdt", SqlFilter("c_ID = ?", Json::array({7003}))), "c_isDisable"),
            std::string("0"));
        list.ACHK_Chk()->setChecked(false);
        QVERIFY(list.Query());
        QCOMPARE(codes(), QStringList({"L7003"}));
        list.ASG_Tp->SetCheckBoxState(2, list.ASG_Tp->FirstDataRow(), true);
        // No query follows, yet the row is gone: the list reloads itself after the change of
        // state, and the disabled switch is off.
        QVERIFY(list.SetState(QStringLiteral("jy")));
        QCOMPARE(codes(), QStringList());

        // A commodity on a document is kept; another one goes, in the store and the cache.
        QVERIFY(
            StoreExec(dataDir,
                      "INSERT INTO ledger_line (account_id, line_id, doc_id, seq, commodity_id, "
                      "depot_id, qty, amount, body) VALUES (?, 1, 1, 1, 7002, 1, 10000, 0, '')",
                      {account}));
        list.cbb_Type->selectNode(node);
        QVERIFY(list.Query());
        const int cId = list.ASG_Tp->FieldCol(QStringLiteral("c_ID"));
        int colaRow = -1, waterRow = -1;
        // The conditional picks the variable to assign: the row with id 7002 goes to colaRow, any
        // other to waterRow. This holds because the category has exactly two commodities at this
        // point.
        for (int r = list.ASG_Tp->FirstDataRow(); r <= list.ASG_Tp->LastDataRow(); ++r)
            (list.ASG_Tp->Cell(cId, r) == QLatin1String("7002") ? colaRow : waterRow) = r;
        shop.messages.clear();
        // The refused deletion comes first. It leaves the grid as it was, so waterRow still points
        // to the right row afterwards.
        QVERIFY(!list.DeleteRow(colaRow));
        QVERIFY(shop.messages.join('|').contains(QStringLiteral("不能删除")));
        QVERIFY(local.getRow("cmmdt", SqlFilter("c_ID = ?", Json::array({7002}))).has_value());
        QVERIFY(list.DeleteRow(waterRow));
        // A deletion has to reach both places: the cache is checked here and the store right
        // after.
        QVERIFY(!local.getRow("cmmdt", SqlFilter("c_ID = ?", Json::array({7001}))).has_value());
        QCOMPARE(StoreCount(dataDir, "SELECT COUNT(*) AS n FROM cmmdt WHERE c_ID = 7001", {}),
                 qint64(0));
        QCOMPARE(codes(), QStringList({"L7002"}));

        // Recounting the usage finds the document line.
        std::string r;
        // The one document line inserted above is counted, so the answer is 1.
        QVERIFY(Call("Cmmdt_model/RUpdateCmmdtFre", "7002", &r));
        QCOMPARE(r, std::string("1"));
    }

    void exportWorkbook() {
        // The three commodities are chosen so that each goes to a different sheet: an ordinary one
        // with two units, one with a shelf life and one with properties. The price 125000 is
        // scaled by 10^4 and must show as 12.5.
        QVERIFY(PutCommodity(dataDir, account, 7101,
                             {{"c_Code", "0099"},
                              {"c_MCode", "0099"},
                              {"c_Name", "导出整箱水"},
                              {"c_Units", "瓶(24:箱)"},
                              {"c_isUnt", 1},
                              {"c_Price", 125000},
                              {"c_Type", "饮料"}}));
        QVERIFY(PutCommodity(dataDir, account, 7102,
                             {{"c_Code", "S7102"},
                              {"c_MCode", "S7102"},
                              {"c_Name", "导出酸奶"},
                              {"c_Units", "杯"},
                              {"c_isShel", 1},
                              {"c_Shel", 21},
                              {"c_reShel", 3},
                              {"c_Type", "饮料"}}));
        QVERIFY(PutCommodity(dataDir, account, 7103,
                             {{"c_Code", "P7103"},
                              {"c_MCode", "P7103"},
                              {"c_Name", "导出T恤"},
                              {"c_Units", "件"},
                              {"c_isPrp", 1},
                              {"c_prNm", "颜色/尺码"},
                              {"c_Type", "饮料"}}));
        // The counter is raised before use, so the variants get the ids 7111 to 7113. Of the four
        // possible combinations 黑/L is left out on purpose; the import at the end shows what
        // becomes of it.
        int vid = 7110;
        for (const char* v : {"红/M", "红/L", "黑/M"})
            QVERIFY(PutCommodity(dataDir, account, ++vid,
                                 {{"c_PID", 7103},
                                  {"c_Name", "导出T恤"},
                                  {"c_PrVal", v},
                                  {"c_isPrp", 1},
                                  {"c_Units", "件"}}));
        QVERIFY(SyncTables(QStringLiteral("1002")));
        TFFCmmdtLists list;
        list.ACreate({});
        list.AEDT_MC->setText(QStringLiteral("导出"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("out.xlsx"));
        QVERIFY(list.ExportTo(path)); // before any query: the filter controls count
        QVERIFY(shop.messages.contains(QStringLiteral("商品信息导出成功！")));
        // The first sheet has its mark in row 1, its headings in row 2 and the first commodity in
        // row 3.
        const auto main = SheetCells(path, 1);
        // The import's mark in A1 and the sheet's name beside it: the import takes the file.
        QCOMPARE(main.value("A1"), QStringLiteral("A1000215"));
        QCOMPARE(main.value("B1"), QStringLiteral("主商品列表"));
        QCOMPARE(main.value("B2"), QStringLiteral("商品编号"));
        QCOMPARE(main.value("L2"), QStringLiteral("零售价"));
        QCOMPARE(main.value("B3"), QStringLiteral("0099"));
        QCOMPARE(main.value("J3"), QStringLiteral("瓶(24:箱)"));
        // The price and the running number in A3 are real numbers in the sheet, while the code is
        // text, so 0099 keeps its zeros.
        QCOMPARE(main.value("L3"), QStringLiteral("#12.5"));
        QCOMPARE(main.value("A3"), QStringLiteral("#1"));
        const auto shel = SheetCells(path, 2);
        QCOMPARE(shel.value("L2"), QStringLiteral("保质期天数"));
        // No "#" here: the days are written as text, unlike the price on the first sheet.
        QCOMPARE(shel.value("L3"), QStringLiteral("21"));
        QCOMPARE(shel.value("M3"), QStringLiteral("3"));
        const auto imei = SheetCells(path, 3);
        QCOMPARE(imei.value("A1"), QStringLiteral("序列号商品"));
        // None of the exported commodities has serial numbers, so this sheet has its title but not
        // even a heading row.
        QVERIFY(!imei.contains("B2"));
        const auto prp = SheetCells(path, 4);
        QCOMPARE(prp.value("L3"), QStringLiteral("颜色"));
        // Names and values take turns in the columns from L on. The values are collected from the
        // variants without repeats, in the order met: 红/M, 红/L and 黑/M give 红,黑 for the first
        // property and M,L for the second.
        QCOMPARE(prp.value("M3"), QStringLiteral("红,黑"));
        QCOMPARE(prp.value("N3"), QStringLiteral("尺码"));
        QCOMPARE(prp.value("O3"), QStringLiteral("M,L"));
        // An existing file is overwritten only after asking.
        asked.clear();
        // The file now exists from the first export, so the question appears; the handler answers
        // yes.
        QVERIFY(list.ExportTo(path));
        QCOMPARE(asked, QStringList({"文件已经存在，是否覆盖该文件？"}));

        // The export imports unchanged into another account and gives the same commodities.
        auto book = platform::workbook::Workbook::Open(path);
        QVERIFY(book);
        QVERIFY(masterdata::CmmdtImportReader::IsTemplate(*book));
        masterdata::CmmdtImportReader reader;
        reader.Read(*book);
        QCOMPARE(reader.iErrNum, 0);
        // Three and not six: variants have no rows of their own in the workbook and are held as
        // value lists in the row of their commodity.
        QCOMPARE(reader.AcceptedRows(), 3);
        // A second account in the same service, so the imported commodities can have the same
        // codes as the originals without a clash.
        const qint64 other =
            shop.svc->addAccount(QStringLiteral("13877778888"), QStringLiteral("分店"),
                                 QStringLiteral("店长"), QStringLiteral("pw9"));
        QVERIFY(other > 0);
        const std::string part = ServiceProcess::loggedInPart("店长", "pw9", other);
        // The payload comes in parts limited to 1500 x 1024, sent one after the other under the
        // same id. Each part must be accepted before the next one goes out.
        for (const std::string& p : reader.PayloadParts(1500 * 1024, "round-trip-0001")) {
            const Json r =
                Parsed(shop.svc->call("Cmmdt_model/saveCmmdtImputAllData", p, part).toStdString());
            QVERIFY2(Text(r, "state") == "1", qPrintable(QString::fromStdString(Text(r, "mess"))));
        }
        // Fields that must survive the way through the workbook. Ids and the account differ by
        // nature and aren't listed.
        const char* keys[] = {"c_Name",      "c_Code",   "c_QRcode",   "c_Brand",    "c_spec",
                              "c_Type",      "c_dDepot", "c_Units",    "c_isUnt",    "c_Tag",
                              "c_Price",     "c_wPrice", "c_vipPrice", "c_lowPrice", "c_npPrice",
                              "c_openPrice", "c_isShel", "c_Shel",     "c_reShel",   "c_isIMEI",
                              "c_isPrp",     "c_prNm"};
        for (const char* name : {"导出整箱水", "导出酸奶", "导出T恤"}) {
            // Variants carry the same name as their commodity, as with 导出T恤, so the condition that
            // c_ID equals c_PID picks the main row.
            const std::string sql =
                "SELECT * FROM cmmdt WHERE UserCode = ? AND c_Name = ? AND c_ID = c_PID";
            const Json a = StoreRow(dataDir, sql, {account, name});
            const Json b = StoreRow(dataDir, sql, {other, name});
            QVERIFY2(b.is_object(), name);
            for (const char* k : keys)
                QVERIFY2(Text(a, k) == Text(b, k),
                         qPrintable(QStringLiteral("%1 %2: %3 / %4")
                                        .arg(QString::fromUtf8(name), QString::fromUtf8(k),
                                             QString::fromStdString(Text(a, k)),
                                             QString::fromStdString(Text(b, k)))));
        }
        // The inner query sorts the values before they are joined, so both accounts can be
        // compared with a fixed text.
        const std::string variants = "SELECT group_concat(c_PrVal, ',') AS n FROM (SELECT "
                                     "v.c_PrVal FROM cmmdt v JOIN cmmdt m ON m.c_ID = v.c_PID "
                                     "WHERE m.UserCode = ? AND m.c_Name = '导出T恤' AND v.c_ID "
                                     "<> v.c_PID ORDER BY v.c_PrVal)";
        // The sheet holds each property's value list, so the variants come back as the full
        // cross of those lists: the three stored ones and 黑/L.
        QCOMPARE(Text(StoreRow(dataDir, variants, {account}), "n"), std::string("红/L,红/M,黑/M"));
        QCOMPARE(Text(StoreRow(dataDir, variants, {other}), "n"),
                 std::string("红/L,红/M,黑/L,黑/M"));
    }

    // The service answers the reads the client's cache usually answers, from the same filter.
    void serviceReads() {
        const std::string user =
            ServiceProcess::loggedInPart(kMain.toStdString(), kMainPass.toStdString(), account);
        // Calls the service directly with the signed-in user's part, past the client, and returns
        // the "val" member, or null when the answer isn't an object.
        auto val = [&](const char* op, const std::string& args) {
            const Json r = Parsed(shop.svc->call(op, args, user).toStdString());
            return r.is_object() ? r.value("val", Json()) : Json();
        };
        Json rows = val("Cmmdt_model/readcmmdtList", R"({"FndNm":"导出","isEnabled":"1"})");
        // The value may be JSON itself or a string that holds JSON; a string is parsed once more
        // so that the checks below work for both.
        if (rows.is_string())
            rows = Parsed(rows.get<std::string>());
        QVERIFY(rows.is_array());
        // The variants don't appear as rows but in c_prpValues of their commodity. The copies that
        // exportWorkbook imported into the other account have the same names and must not be
        // counted here.
        QCOMPARE(int(rows.size()), 3);
        for (const Json& r : rows)
            if (Text(r, "c_ID") == "7103")
                QCOMPARE(Text(r, "c_prpValues"), std::string("红/M,红/L,黑/M"));
        Json rec = val("Cmmdt_model/readcmmdtE", "7103");
        if (rec.is_string())
            rec = Parsed(rec.get<std::string>());
        QCOMPARE(int(rec.value("prpValues", Json::array()).size()), 3);
        // A proposed number is free.
        const std::string code = wire::ValueText(val("Cmmdt_model/GetCmmdtBhR", ""));
        QVERIFY(!code.empty());
        // The query has no condition on the account, so the proposed number must not occur
        // anywhere in the store.
        QCOMPARE(StoreCount(dataDir, "SELECT COUNT(*) AS n FROM cmmdt WHERE c_Code = ?", {code}),
                 qint64(0));
    }

    void batchPrice() {
        // Prices are scaled by 10^4: retail 12.34 and VIP 10.00 on the commodity, and retail 20.00
        // on its variant 7202, which isn't named in the selection below.
        QVERIFY(PutCommodity(dataDir, account, 7201,
                             {{"c_Code", "B7201"},
                              {"c_Units", "个"},
                              {"c_Price", 123400},
                              {"c_vipPrice", 100000},
                              {"c_isPrp", 1}}));
        QVERIFY(PutCommodity(
            dataDir, account, 7202,
            {{"c_PID", 7201}, {"c_Code", "B7201-1"}, {"c_Units", "个"}, {"c_Price", 200000}}));
        masterdata::TFCommdtPrice dlg;
        dlg.selData = QStringLiteral("{ID:7201,c_Price:12.34}");
        dlg.iCount = 1;
        QString msg;
        QVERIFY(dlg.BuildRequest(&msg).empty()); // nothing ticked
        QVERIFY(!msg.isEmpty());
        dlg.ACHK[0]->setChecked(true);
        // The percentage must be a number above 0 and no more than 1000, so these are a value at
        // the lower edge, one that is no number and one just past the upper edge. Each gives an
        // empty request and a message.
        for (const char* bad : {"0", "abc", "1001"}) {
            dlg.AEDT[0]->setText(QString::fromLatin1(bad));
            msg.clear();
            QVERIFY2(dlg.BuildRequest(&msg).empty(), bad);
            QVERIFY(msg.contains(QStringLiteral("大于0")));
        }
        dlg.AEDT[0]->setText(QStringLiteral("95"));
        // The index pairs a check box with its field: 0 is the retail price and 2 the VIP price.
        // Index 1, the wholesale price, stays unticked and must not appear in the text below.
        dlg.ACHK[2]->setChecked(true);
        dlg.AEDT[2]->setText(QStringLiteral("90"));
        const Json req = Parsed(dlg.BuildRequest(&msg));
        QCOMPARE(Text(req[0], "TZ"), std::string("零售价调整:95%;VIP价调整:90%;"));
        // 12.34 x 0.95 = 11.723 is rounded to cents, 11.72, and stored as 117200. The variant
        // follows although it wasn't selected: 20.00 x 0.95 = 19.00, stored as 190000.
        QVERIFY(dlg.Apply());
        QCOMPARE(
            Text(StoreRow(dataDir, "SELECT c_Price FROM cmmdt WHERE c_ID = 7201", {}), "c_Price"),
            std::string("117200"));
        QCOMPARE(
            Text(StoreRow(dataDir, "SELECT c_Price FROM cmmdt WHERE c_ID = 7202", {}), "c_Price"),
            std::string("190000"));
        core::TSQLiteDB local;
        // The cache keeps prices as plain decimals, not scaled as in the store: 90 % of 10.00 is
        // 9.00. No SyncTables call is made, so Apply itself has brought the cache up to date.
        QCOMPARE(
            Text(*local.getRow("cmmdt", SqlFilter("c_ID = ?", Json::array({7201}))), "c_vipPrice"),
            std::string("9.00"));

        // From the list, with empty (zero) wholesale and lowest prices on the ticked row.
        TFFCmmdtLists list;
        list.ACreate({});
        list.AEDT_MC->setText(QStringLiteral("B7201"));
        QVERIFY(list.Query());
        list.ASG_Tp->SetCheckBoxState(2, list.ASG_Tp->FirstDataRow(), true);
        // Gives one text per ticked row in the form that selData takes, so several rows are joined
        // with commas.
        const QStringList sel = list.PriceSelection();
        QCOMPARE(sel.size(), 1);
        masterdata::TFCommdtPrice fromList;
        fromList.selData = sel.join(QLatin1Char(','));
        fromList.iCount = 1;
        fromList.ACHK[1]->setChecked(true);
        // A raise on a wholesale price of zero must still give a request with one entry; the empty
        // price is no reason for a refusal in the dialog.
        fromList.AEDT[1]->setText(QStringLiteral("110"));
        msg.clear();
        const Json fromListReq = Parsed(fromList.BuildRequest(&msg));
        QVERIFY2(fromListReq.is_array() && fromListReq.size() == 1, qPrintable(msg));
        QCOMPARE(Text(fromListReq[0], "ID"), std::string("7201"));
        // The service checks the percentage itself.
        shop.messages.clear();
        std::string r;
        // Sent without the dialog, whose own check would have stopped it. In this request c_Price
        // is the percentage and not a price.
        QVERIFY(
            !Call("Cmmdt_model/updatecmmdtpriceE", R"([{"ID":"7201","c_Price":0,"TZ":"x"}])", &r));
        QVERIFY(shop.messages.join('|').contains(QStringLiteral("大于0")));
    }

    // A raise never takes a price past the highest a commodity keeps (10^10): repeated raises
    // would climb past it and in the end wrap. A refusal leaves every price as it was.
    void batchPriceStaysWithinTheBound_data() {
        QTest::addColumn<qint64>("price"); // scaled by 10^4
        QTest::addColumn<QString>("percent");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<qint64>("after");
        // 10^10 scaled by 10^4 is 10^14. The suffix makes the product 64 bits wide.
        const qint64 max = 10000000000LL * 10000;
        // 10^13 x 1000 % is exactly 10^14, so the bound itself is still allowed.
        QTest::newRow("raised to the bound") << max / 10 << "1000" << true << max;
        QTest::newRow("at the bound, unchanged") << max << "100" << true << max;
        // The result would be 10^15, which a 64-bit number holds easily; the refusal therefore
        // comes from the bound and not from an overflow.
        QTest::newRow("beyond the bound") << max << "1000" << false << max;
        // 100 scaled units are one cent. Raised tenfold the price would lie 10 cents above the
        // bound, which shows that the limit is exact and not approximate.
        QTest::newRow("a cent more to raise")
            << max / 10 + 100 << "1000" << false << max / 10 + 100;
    }
    void batchPriceStaysWithinTheBound() {
        QFETCH(qint64, price);
        QFETCH(QString, percent);
        QFETCH(bool, accepted);
        QFETCH(qint64, after);
        // Static, so that the counter goes on from one data row to the next. Each row gets a
        // commodity of its own, 7301 to 7304, and doesn't meet a price changed by an earlier one.
        static qint64 id = 7300;
        ++id;
        QVERIFY(PutCommodity(dataDir, account, id,
                             {{"c_Code", "B" + std::to_string(id)},
                              {"c_Name", "界限价"},
                              {"c_Units", "个"},
                              {"c_Price", price}}));
        shop.messages.clear();
        std::string r;
        // The request is an array with one object; the outer braces build the array and the inner
        // ones the object. The percentage travels as text.
        const std::string req = wire::DumpCompact(Json::array(
            {{{"ID", std::to_string(id)}, {"c_Price", percent.toStdString()}, {"TZ", "x"}}}));
        QCOMPARE(Call("Cmmdt_model/updatecmmdtpriceE", req, &r), accepted);
        if (!accepted)
            QVERIFY2(shop.messages.join('|').contains(QStringLiteral("调整后的价格超出范围")),
                     qPrintable(shop.messages.join('|')));
        // Read from the store and not from the cache, which isn't synchronised here. After a
        // refusal this must be the price put in above.
        QCOMPARE(
            Text(StoreRow(dataDir, "SELECT c_Price FROM cmmdt WHERE c_ID = ?", {id}), "c_Price"),
            std::to_string(after));
    }
};

// Creates the application object that the widgets need and runs the slots. The class is declared
// in a source file, so the generated moc code has to be included after it.
QTEST_MAIN(TstCommodity)
#include "tst_commodity.moc"
