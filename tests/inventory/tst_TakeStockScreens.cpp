// The stock-taking, stock-taking list and opening-stock screens against the demo shop's service,
// and the serial and shelf-life count dialogs, driven as a clerk would.
#include "../trade/StockScreenFixture.h"

#include "common/TestDoubles.h"
#include "core/cache/UCacheSync.h"
#include "core/util/SessionHost.h"
#include "core/util/TMenuType.h"
#include "core/util/UPublicFun.h"
#include "inventory/TFFDepotInitia.h"
#include "inventory/TFFTakeStock.h"
#include "inventory/TFFTakeStockList.h"
#include "inventory/TFIMEIListPD.h"
#include "inventory/TFShelListPD.h"
#include "platform/QuilloGrid.h"
#include "platform/grid/GridEditors.h"

#include <QDateEdit>
#include <QSpinBox>
#include <QVBoxLayout>

using inventory::TFFDepotInitia;
using inventory::TFFTakeStock;
using inventory::TFFTakeStockList;
using inventory::TFIMEIListPD;
using inventory::TFShelListPD;

namespace {

// Types a value into a cell's editor and presses Enter, as a clerk would.
void TypeCell(TFFTakeStock* s, const QString& field, int row, const QString& text) {
    platform::GridEditors* e = s->Editors();
    // A QVERIFY that fails in here returns from this helper alone: the failure is recorded, but
    // the calling test runs on with the cell untouched. The column is looked up by field name, so
    // callers need not know the grid's layout.
    QVERIFY(e->EditCell(s->GetFildColIdx(field), row));
    e->SetEditorText(text);
    // Enter goes to the editor widget itself, so the grid sees the key as typed. CloseEditor(true)
    // follows so that the tests read the cells after editing has ended.
    QTest::keyClick(e->Editor(), Qt::Key_Return);
    e->CloseEditor(true);
}

// Takes the Data part out of the parameter a screen hands to the host. The parse is lenient
// because such parameters may have bare keys, as in {ID:5,type:"edt"}. Text that does not parse to
// an object gives a null value.
Json ParamData(const QString& param) {
    const wire::ParseResult r = wire::ParseLenient(param.toStdString());
    return r.ok && r.value.is_object() ? r.value["Data"] : Json();
}

} // namespace

// The test functions share one running service, one recording host and one window at a time. Each
// test opens its screen through open or queried, acts on the grid and then reads three places: the
// grid's cells, the messages and questions kept by day_, and the screens asked for in
// host_.opened. Stock and records written by one test go to the same service the later ones query,
// so quantities are read from the grid where they matter.
class TestTakeStockScreens : public QObject {
    Q_OBJECT
    StockDay day_;
    // Stands in for the main window. A screen that wants another one opened adds a pair to opened,
    // the menu number first and the parameter text second; data holds the session values the
    // screens look up.
    RecordingHost host_;
    QString cid_, depot_, other_;
    // Owns the screen under test through the parent chain. The next open replaces it and destroys
    // the old screen with its grid, so a screen pointer must not be used after a later open.
    std::unique_ptr<QWidget> window_;

    // Builds the screen inside a fresh shown window and then calls ACreate, which takes the
    // opening parameter; an empty one starts the screen with no record. The layout belongs to the
    // window, and the screen is its child, so nothing here needs deleting.
    template <class Screen> Screen* open(const QString& param = QString()) {
        window_ = std::make_unique<QWidget>();
        auto* lay = new QVBoxLayout(window_.get());
        auto* s = new Screen(window_.get());
        lay->addWidget(s);
        window_->resize(1400, 700);
        window_->show();
        s->ACreate(param);
        return s;
    }
    // The screen asked for one commodity of the main warehouse.
    template <class Screen> Screen* queried() {
        auto* s = open<Screen>();
        // The warehouse and commodity must be in place before UpdateGridData, which queries by
        // them. The edit box takes the commodity's name, while TipCmmdtReturn hands over its id,
        // as picking it from the suggestion list would. A refused query gives null, which the
        // callers check before they touch the grid.
        core::ComboSelectValue(s->ACB_Depot, depot_);
        s->AEDT_Cmmdt->setText(QStringLiteral("乐事薯片"));
        s->TipCmmdtReturn(cid_);
        if (!s->UpdateGridData())
            return nullptr;
        return s;
    }
    // Reads the stored head row of a record from the service, not from the screen, so a test can
    // see what was really saved. A failed call gives a null value.
    Json head(const QString& id) {
        std::string text;
        if (!core::GetTakeStockRow(id.toStdString(), text))
            return Json();
        return wire::ParseLenient(text).value;
    }

private slots:
    void initTestCase() {
        QCoreApplication::setApplicationName(QStringLiteral("tst_TakeStockScreens"));
        // The host is registered by address. As a member of the test object it lives as long as
        // the tests do, and so outlasts the screens that call it.
        core::RegisterSessionHost(&host_);
        QVERIFY2(day_.start(), qPrintable(day_.fx.service.error()));
        host_.data["S"]["US_IsMain"] = "1";
        // This date comes back as MinDate on the opening-stock rows, where
        // openingStockKeepsWhatIsTyped expects it.
        host_.data["M"]["OR_Date"] = "2026-01-01";
        // Fills the local cache from the service. It has to come before the lookups below, since
        // the commodity (table 1002) and the warehouses (table 1005) are read from that cache.
        QVERIFY(core::SyncTables("1001,1002,1005,1013,1021"));
        cid_ = day_.idOf(1002, "c_ID", "c_Py", QStringLiteral("LSSP"));
        // Picks the main warehouse by its name and the first differently named one as other_. The
        // second is needed to prove that loading a record changes the chosen warehouse.
        for (const Json& d : store::CacheRowsWhere(day_.fx.store(), 1, 1005, "1 = 1", {}, "")) {
            const QString id = QString::fromStdString(wire::ValueText(d["d_ID"]));
            if (wire::ValueText(d["d_dname"]) == "主仓库")
                depot_ = id;
            else if (other_.isEmpty())
                other_ = id;
        }
        // The later tests use these ids without checking them, so a missing one stops the run
        // here.
        QVERIFY(!cid_.isEmpty() && !depot_.isEmpty() && !other_.isEmpty());
    }
    void cleanupTestCase() {
        // The last screen goes first, while the service it talks to is still up.
        window_.reset();
        day_.stop();
    }
    // QtTest runs this before each test function and again before each data row. The tests count
    // messages, questions and opened screens from index 0, so leftovers of an earlier test would
    // shift them.
    void init() {
        day_.reset();
        host_.opened.clear();
        // The dialogs sit in a shared table that trackedLinesBecomeOneDocumentLineEach overwrites
        // with its own functions. Putting the real ones back keeps that change from reaching later
        // tests.
        inventory::TakeStockCountDialogs() = {&inventory::ShowIMEIListPD,
                                              &inventory::ShowShelListPD};
    }

    // Follows one count through its life: entered, saved by the first hand-over, changed and saved
    // again, turned into a stock-in document, then reopened read-only and found in the history
    // list. MakeDocument takes true for the gain document and false for the loss document.
    void countSavesBeforeItsDocuments() {
        // Stock with a cost to count against.
        const Json receipt = {
            {"MainData",
             {{"SR_ReCode", "10002"},
              {"SR_ID", 0},
              {"SR_Code", ""},
              {"SR_SuppID", 0},
              {"SR_Date", QDate::currentDate().addDays(-1).toString("yyyy-MM-dd").toStdString()},
              {"SR_DepotID", depot_.toLongLong()},
              {"SR_State", "其它入库"},
              {"SR_Disj", 0},
              {"SR_Fre", 0},
              {"SR_Deposit", 0},
              {"SR_Paym", 0},
              {"SR_Auditing", 0}}},
            {"SubData", Json::array({{{"SRE_CmID", cid_.toLongLong()},
                                      {"SRE_CDeptcd", depot_.toLongLong()},
                                      {"SRE_Qty", 10},
                                      {"SRE_Price", 4.5},
                                      {"SRE_Amount", 45},
                                      {"SRE_CmUnt", "袋"},
                                      {"SRE_CmUns", "袋"}}})},
            {"IsAuditing", false}};
        std::string saved;
        QVERIFY2(core::SaveUpAllData(wire::DumpCompact(receipt), saved), saved.c_str());
        auto* s = queried<TFFTakeStock>();
        QVERIFY2(s, qPrintable(day_.messages.join('|')));
        // A query swaps the panels: APNL_3 is shown with the result and APNL_4 is hidden. Research
        // swaps them back, which countsAreNotDroppedUnasked checks.
        QVERIFY(s->APNL_3->isVisibleTo(s->window()));
        QVERIFY(!s->APNL_4->isVisibleTo(s->window()));
        QCOMPARE(s->ASG_Tp->LastDataRow(), 1);
        // The book quantity is read from the grid and not taken as the 10 just received, so the
        // test holds whatever else the demo shop has in stock. With a book of 10 the cell gets 12
        // and the difference is 2.
        const double book = core::TextToDouble(s->GetCells(QStringLiteral("I_Qty"), 1));
        TypeCell(s, QStringLiteral("S_Qty"), 1, core::FloatToTextMax(4, book + 2));
        QCOMPARE(s->GetCells(QStringLiteral("I_YK"), 1), QStringLiteral("2"));
        // The arguments are column, then row. Entering a count that differs from the book ticks
        // the line by itself.
        QVERIFY(s->ASG_Tp->CheckBoxState(1, 1));
        QVERIFY(s->CountChanged());
        // Nothing lost: no loss document.
        QVERIFY(!s->MakeDocument(false));
        QCOMPARE(day_.messages.value(0), QStringLiteral("没有要生成的盘亏数据！"));

        // The gain document of an unsaved count saves the count first.
        QVERIFY2(s->MakeDocument(true), qPrintable(day_.messages.join('|')));
        // qAID is empty for a new count and takes the record's id when the count is saved. A
        // positive id here shows that MakeDocument did the save, and CountChanged is back to false
        // for the same reason.
        const QString id = s->qAID;
        QVERIFY(id.toLongLong() > 0);
        QVERIFY(!s->CountChanged());
        QCOMPARE(host_.opened.size(), 1);
        QCOMPARE(host_.opened[0].first, int(core::mtStrgUp));
        Json data = ParamData(host_.opened[0].second);
        QCOMPARE(wire::ValueText(data["MainData"]["TS_ID"]), id.toStdString());
        // The document line carries the difference, 2, and not the counted quantity, which is the
        // book plus 2.
        QCOMPARE(data["SubData"][0].value("oe_SL", 0.0), 2.0);

        // A changed count is saved again before the next hand-over.
        TypeCell(s, QStringLiteral("S_Qty"), 1, core::FloatToTextMax(4, book + 3));
        QVERIFY(s->CountChanged());
        QVERIFY(s->MakeDocument(true));
        // The second save must update the same record. A new id here would mean that one count had
        // left two records behind.
        QCOMPARE(s->qAID, id);
        // The first hand-over is still at index 0 of opened, so this one is at index 1.
        data = ParamData(host_.opened[1].second);
        QCOMPARE(data["SubData"][0].value("oe_SL", 0.0), 3.0);
        // At the book's unit cost.
        const double price = data["SubData"][0].value("oe_DJ", 0.0);
        QVERIFY(price > 0);
        QCOMPARE(data["SubData"][0].value("oe_JE", 0.0), 3 * price);
        std::string stored;
        // A TSEID other than 0 asks the service for the stored lines of that record. ValueText
        // makes the check hold whether the difference comes back as a number or as text.
        QVERIFY(core::TakeStock(wire::DumpCompact(Json{{"TSEID", id.toLongLong()}}), stored));
        QCOMPARE(wire::ValueText(wire::ParseLenient(stored).value[0]["I_YK"]), std::string("3"));

        // The stock-in screen saves the gain document; the record is then read-only.
        auto* up = day_.open<trade::TFFStrgUp>(host_.opened[1].second);
        QCOMPARE(up->ACB_Type->currentText(), QStringLiteral("盘盈入库"));
        up->AEDT_Paym->setText(QStringLiteral("0"));
        QVERIFY2(up->SaveData(1), qPrintable(day_.messages.join('|')));
        // TS_YID is the head's link to the gain document. It is set by saving that document, and
        // it is what makes the count read-only from here on.
        QVERIFY(head(id).value("TS_YID", 0LL) > 0);

        // Loading the record from elsewhere sets the record's warehouse.
        auto* again = open<TFFTakeStock>();
        // The other warehouse is chosen first on purpose. If AReadData left the box alone, the
        // checks below would find other_ and fail.
        core::ComboSelectValue(again->ACB_Depot, other_);
        again->AReadData(QStringLiteral("{ID:%1,type:\"edt\"}").arg(id));
        QCOMPARE(core::ComboSelValue(again->ACB_Depot), depot_);
        QCOMPARE(again->qDeptcd, depot_);
        // Once the gain document exists the record is closed in every way tried here: the button
        // is disabled, and calling the save or the hand-over directly is refused too, so the rule
        // does not rest on the button.
        QVERIFY(again->ReadOnly());
        QVERIFY(!again->ATB_1->isEnabled());
        QVERIFY(!again->SaveTakeStockData());
        QVERIFY(!again->MakeDocument(true));
        QCOMPARE(day_.messages.last(), QStringLiteral("已经生成了盘盈单，不能重复！"));

        // The history lists the record with its gain document's link.
        auto* list = open<TFFTakeStockList>();
        // The record was saved today. With the end date switched off and the start set to
        // yesterday, it falls within the period asked for.
        core::SetDateEditChecked(list->ADT_E, false);
        list->ADT_S->setDate(QDate::currentDate().addDays(-1));
        QVERIFY(list->Query());
        // Other tests and the demo data may add records, so the row is found by id. It stays -1
        // when the id is missing, and the check after the loop stops the test before any cell is
        // read with it.
        int row = -1;
        for (int r = list->ASG_Tp->FirstDataRow(); r <= list->ASG_Tp->LastDataRow(); ++r)
            if (list->GetCells(QStringLiteral("TS_ID"), r) == id)
                row = r;
        QVERIFY(row > 0);
        QCOMPARE(list->GetCells(QStringLiteral("ST"), row), QStringLiteral("已经生成盈亏单据"));
        QVERIFY(list->GetCells(QStringLiteral("YDH"), row).contains(QStringLiteral("<A href=")));
        // No loss document was made, so its link cell stays empty while the gain cell holds an
        // anchor.
        QCOMPARE(list->GetCells(QStringLiteral("KDH"), row), QString());
        host_.opened.clear();
        // A click on the link passes the row, the column and the link's target, here the gain
        // document's id. Editing the row comes second, so the stock-in screen is expected at index
        // 0 and the count screen at index 1. QList's value gives a default pair for a missing
        // index, so a failed hand-over fails the comparison and does not crash.
        list->AnchorOther(row, list->GetFildColIdx(QStringLiteral("YDH")),
                          list->GetCells(QStringLiteral("YID"), row));
        list->edtOneRow(row);
        QCOMPARE(host_.opened.value(0).first, int(core::mtStrgUp));
        QCOMPARE(host_.opened.value(1).first, int(core::mtTakeStock));
        QCOMPARE(host_.opened.value(1).second, QStringLiteral("{ID:%1,type:\"edt\"}").arg(id));
    }

    // Covers the three ways to lose typed counts: going back to the search, querying again and
    // loading another record. With the answer no, each must ask once and leave the grid alone.
    void countsAreNotDroppedUnasked() {
        auto* s = queried<TFFTakeStock>();
        QVERIFY(s);
        TypeCell(s, QStringLiteral("S_Qty"), 1, QStringLiteral("1"));
        day_.answer = false;
        QVERIFY(!s->Research());
        QVERIFY(!s->UpdateGridData());
        s->AReadData(QStringLiteral("{ID:1,type:\"edt\"}"));
        // The list constructor makes three copies of the text. The comparison thus checks that
        // each call asked exactly once, with the same question.
        QCOMPARE(day_.asked,
                 QStringList(3, QStringLiteral("确定要放弃本次修改，重新查询数据吗？")));
        QCOMPARE(s->GetCells(QStringLiteral("S_Qty"), 1), QStringLiteral("1"));
        QVERIFY(s->CountChanged());
        // A count equal to the book is no difference: nothing to save.
        day_.answer = true;
        TypeCell(s, QStringLiteral("S_Qty"), 1, s->GetCells(QStringLiteral("I_Qty"), 1));
        // An equal count leaves the difference cell empty and not "0", and the line does not count
        // as data to save.
        QCOMPARE(s->GetCells(QStringLiteral("I_YK"), 1), QString());
        QVERIFY(!s->SaveTakeStockData());
        QCOMPARE(day_.messages.last(), QStringLiteral("请输入盘点数据！"));
        // The answer is now yes, so the screen goes back to its search panel and has no current
        // record.
        QVERIFY(s->Research());
        QVERIFY(s->APNL_4->isVisibleTo(s->window()));
        QVERIFY(s->qAID.isEmpty());
    }

    // Serial and batch lines go through their dialogs; each serial or batch becomes a document
    // line of its own, with the batch's quantity and production date from its pair.
    void trackedLinesBecomeOneDocumentLineEach() {
        auto* s = open<TFFTakeStock>();
        // The rows are given to the grid directly, with no query, so the ids 901 and 902 need not
        // exist in the shop. The first line is tracked by serial (c_isIMEI 1) and the second by
        // batch (c_isShel 1).
        const Json lines = Json::array({{{"ID", 0},
                                         {"DeptNm", "主仓库"},
                                         {"C_PM", "手机"},
                                         {"c_spec", "128G"},
                                         {"JXGL", "序列号"},
                                         {"c_ID", 901},
                                         {"c_isIMEI", 1},
                                         {"c_isShel", 0},
                                         {"I_Qty", 2},
                                         {"c_UnitsBase", "个"},
                                         {"I_Deptcd", depot_.toLongLong()},
                                         {"Price", 800},
                                         {"YIMEI", ""},
                                         {"KIMEI", ""}},
                                        {{"ID", 0},
                                         {"DeptNm", "主仓库"},
                                         {"C_PM", "牛奶"},
                                         {"c_spec", "250ml"},
                                         {"JXGL", "保质期"},
                                         {"c_ID", 902},
                                         {"c_isIMEI", 0},
                                         {"c_isShel", 1},
                                         {"I_Qty", 9},
                                         {"c_UnitsBase", "盒"},
                                         {"I_Deptcd", depot_.toLongLong()},
                                         {"Price", 10},
                                         {"YIMEI", ""},
                                         {"KIMEI", ""}}});
        // No query has chosen a warehouse for this screen, so the test sets it before the rows are
        // read.
        s->qDeptcd = depot_;
        s->ReadGridData(QString::fromStdString(wire::DumpCompact(lines)));
        // A tracked line shows a prompt to choose in place of a quantity, because its count comes
        // from a dialog.
        QCOMPARE(s->GetCells(QStringLiteral("S_Qty"), 1), QStringLiteral("选择"));
        QVERIFY(!s->ASG_Tp->IsColHidden(s->GetFildColIdx(QStringLiteral("序列号"))));
        // Takes the place of the serial dialog. It fills the same keys as TFIMEIListPD: ADD for
        // what was found, RDC for what is missing, with the values, their display text and a
        // number of each. Returning true means confirmed. The serial has a blank in it to prove
        // that it is not split there, and the price moves from 800 to 750.
        inventory::TakeStockCountDialogs().serials = [](QWidget*, Json& d) {
            d["ADDVle"] = "AB 01";
            d["ADDCpt"] = "<FONT color=\"#0080C0\">+AB 01</FONT>";
            d["ADDNUM"] = 1;
            d["RDCVle"] = "SN1";
            d["RDCCpt"] = "<FONT color=\"#FF0000\">-SN1</FONT>";
            d["RDCNUM"] = 1;
            d["Price"] = 750;
            return true;
        };
        inventory::TakeStockCountDialogs().batches = [](QWidget*, Json& d) {
            // Codes and pairs are two lists in the same order: "B 1" goes with "2026-01-01 2", a
            // production date and a quantity, and B2 with "2026-02-01 3". ADDNUM is the sum of the
            // quantities, 5, and not the number of batches.
            d["ADDVle"] = "B 1,B2";
            d["ADDBVle"] = "2026-01-01 2,2026-02-01 3";
            d["ADDCpt"] =
                "<FONT color=\"#0080C0\">+B 1</FONT><BR><FONT color=\"#0080C0\">+B2</FONT>";
            d["ADDBCpt"] = "<FONT color=\"#0080C0\">+2026-01-01 2</FONT><BR><FONT "
                           "color=\"#0080C0\">+2026-02-01 3</FONT>";
            d["ADDNUM"] = 5;
            d["RDCVle"] = "";
            d["RDCBVle"] = "";
            d["RDCNUM"] = 0;
            return true;
        };
        QVERIFY(s->CountLine(1));
        QVERIFY(s->CountLine(2));
        QVERIFY(s->GetCells(QStringLiteral("I_YK"), 1).contains(QStringLiteral("盘盈：1个；")));
        QVERIFY(s->GetCells(QStringLiteral("I_YK"), 1).contains(QStringLiteral("盘亏：1个；")));
        QCOMPARE(s->GetCells(QStringLiteral("Price"), 1), QStringLiteral("750"));
        QVERIFY(s->ASG_Tp->CheckBoxState(1, 1) && s->ASG_Tp->CheckBoxState(1, 2));
        QVERIFY(s->CheckYKData(true) && s->CheckYKData(false));

        Json gain, loss;
        QVERIFY(s->GetYKRowData(gain, 10002));
        // One found serial and two found batches give three gain lines. A document merged by
        // commodity would have two.
        QCOMPARE(gain.size(), size_t(3));
        QCOMPARE(gain[0]["IMEI"].get<std::string>(), std::string("AB 01"));
        QCOMPARE(gain[0].value("oe_SL", 0.0), 1.0);
        QCOMPARE(gain[0].value("oe_DJ", 0.0), 750.0);
        QCOMPARE(gain[1]["IMEI"].get<std::string>(), std::string("B 1"));
        QCOMPARE(gain[1]["Shel"].get<std::string>(), std::string("2026-01-01"));
        QCOMPARE(gain[1].value("oe_SL", 0.0), 2.0);
        // The third line is batch B2: 3 pieces at the book price of 10 make 30.
        QCOMPARE(gain[2].value("oe_JE", 0.0), 30.0);
        QCOMPARE(gain[2].value("oe_depotCd", 0LL), depot_.toLongLong());
        QVERIFY(s->GetYKRowData(loss, 10005));
        // The missing serial is the one loss; the batch dialog returned an empty loss list, which
        // must not produce an empty line.
        QCOMPARE(loss.size(), size_t(1));
        QCOMPARE(loss[0]["IMEI"].get<std::string>(), std::string("SN1"));

        // Cancel changes nothing.
        inventory::TakeStockCountDialogs().serials = [](QWidget*, Json&) { return false; };
        QVERIFY(!s->CountLine(1));
        QCOMPARE(s->GetCells(QStringLiteral("YIMEI"), 1), QStringLiteral("AB 01"));
        // A picture is written when the variable names a directory; ordinary runs skip this. The
        // wait gives the window time to paint before it is grabbed.
        if (const QByteArray dir = qgetenv("QUILLO_SCREENSHOT_DIR"); !dir.isEmpty()) {
            QTest::qWait(300);
            window_->grab().save(QString::fromUtf8(dir) + QStringLiteral("/take-stock.png"));
        }
    }

    // The range from and to counts characters from 1 and includes both ends. For "AB0099", 3 to 6
    // is "0099", which runs on to 0100 with its width kept. For "X9" the single digit grows to 10.
    // An empty serials column means that the run must be refused: once for the X inside the range,
    // once for an end of 9 in a text of 4 characters.
    void serialRuns_data() {
        QTest::addColumn<QString>("base");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("serials");
        QTest::newRow("zero padded") << "AB0099" << 3 << 6 << 3 << "AB0099,AB0100,AB0101";
        QTest::newRow("widening") << "X9" << 2 << 2 << 2 << "X9,X10";
        QTest::newRow("not digits") << "AB0X99" << 3 << 6 << 3 << "";
        QTest::newRow("beyond the text") << "AB12" << 3 << 9 << 2 << "";
    }
    void serialRuns() {
        QFETCH(QString, base);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(int, count);
        QFETCH(QString, serials);
        TFIMEIListPD d;
        // The text goes in first, because typing a serial sets the range boxes by itself. Set
        // earlier, the range of the data row would be overwritten.
        d.AEDT_ZKJ->setText(base);
        d.ASE_S->setValue(from);
        d.ASE_E->setValue(to);
        d.ASE_Inc->setValue(count);
        QCOMPARE(d.Generate(), !serials.isEmpty());
        if (serials.isEmpty())
            QCOMPARE(day_.messages.value(0), QStringLiteral("您选择的递增区段必须全为数字！"));
        else
            QCOMPARE(d.GetIMEI(), serials);
    }

    // Enter walks price, serial, count, start and end; in the end box it generates.
    void enterWalksToGenerate() {
        TFIMEIListPD d;
        d.show();
        // Keyboard focus needs an active window; without this wait the hasFocus checks could fail
        // on a slow display.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        // The typed text also sets the range to its digits, 3 to 4, so the walk can press Enter
        // through both boxes without changing them. The run from "08" with a count of 3 gives 08,
        // 09 and 10.
        d.AEDT_ZKJ->setText(QStringLiteral("SN08"));
        d.ASE_Inc->setValue(3);
        d.AEDT_Price->setFocus();
        QTest::keyClick(d.AEDT_Price, Qt::Key_Return);
        QVERIFY(d.AEDT_ZKJ->hasFocus());
        QTest::keyClick(d.AEDT_ZKJ, Qt::Key_Return);
        QVERIFY(d.ASE_Inc->hasFocus());
        QTest::keyClick(d.ASE_Inc, Qt::Key_Return);
        QVERIFY(d.ASE_S->hasFocus());
        QTest::keyClick(d.ASE_S, Qt::Key_Return);
        QVERIFY(d.ASE_E->hasFocus());
        QTest::keyClick(d.ASE_E, Qt::Key_Return);
        QCOMPARE(d.GetIMEI(), QStringLiteral("SN08,SN09,SN10"));
    }

    void typingASerialFindsItsField() {
        TFIMEIListPD d;
        // The digits at the end of the text become the range: "0099" starts at the third character
        // and ends at the sixth.
        d.AEDT_ZKJ->setText(QStringLiteral("AB0099"));
        QCOMPARE(d.ASE_S->value(), 3);
        QCOMPARE(d.ASE_E->value(), 6);
    }

    void serialDialogCountsGainAndLoss() {
        TFIMEIListPD d;
        // The state a reopened dialog gets: a price as text, one serial found and one missing. The
        // book serials must be loaded before RestoreCounts, since S2 is marked as missing among
        // them.
        d.qData = {{"Price", "12.5"}, {"ADDVle", "N 7"}, {"RDCVle", "S2"}};
        d.LoadBookSerials(QStringLiteral("[{\"IIS_IMEI\":\"S1\"},{\"IIS_IMEI\":\"S2\"},"
                                         "{\"IIS_IMEI\":\"S3\"}]"));
        d.RestoreCounts();
        QCOMPARE(d.GetIMEI(), QStringLiteral("N 7"));
        // Row 3 is S3, so it joins the restored S2. CollectCounts lists them in grid order and
        // returns the price as a number although it came in as text.
        d.SetLost(3, true);
        d.CollectCounts();
        QCOMPARE(d.qData["RDCVle"].get<std::string>(), std::string("S2,S3"));
        QCOMPARE(d.qData["RDCNUM"].get<int>(), 2);
        QCOMPARE(d.qData["ADDVle"].get<std::string>(), std::string("N 7"));
        QCOMPARE(d.qData["ADDNUM"].get<int>(), 1);
        QCOMPARE(d.qData["Price"].get<double>(), 12.5);
        // Nothing found, nothing missing: both counts 0.
        TFIMEIListPD empty;
        empty.CollectCounts();
        QCOMPARE(empty.qData["ADDNUM"].get<int>(), 0);
        QCOMPARE(empty.qData["RDCNUM"].get<int>(), 0);
    }

    // Takes the dialog from the book through counts, a replaced batch and a new one to the lists
    // it hands back, then feeds those lists to a second dialog. In its grid column 1 holds the
    // batch, 6 the count and 7 the count less the book.
    void shelfDialogCountsBatches() {
        auto* owner = open<TFFTakeStock>();
        auto* d = new TFShelListPD(owner);
        const QString book =
            QStringLiteral("[{\"IIS_IMEI\":\"B1\",\"IIS_ShSDate\":\"2026-01-01\",\"IIS_CmShel\":30,"
                           "\"IIS_ShEDate\":\"2026-01-31\",\"IIS_Qty\":5},"
                           "{\"IIS_IMEI\":\"B2\",\"IIS_ShSDate\":\"2026-02-01\",\"IIS_CmShel\":30,"
                           "\"IIS_ShEDate\":\"2026-03-03\",\"IIS_Qty\":4}]");
        d->LoadBookBatches(book);
        // The count column starts with the book quantity, 5. That is a starting value and not a
        // count, so CollectCounts refuses until something differs.
        QCOMPARE(d->ASG_Tp->Cell(6, 1), QStringLiteral("5"));
        // Nothing counted yet.
        QVERIFY(!d->CollectCounts());
        QCOMPARE(day_.messages.value(0), QStringLiteral("请输入盘点数据！"));
        d->SetCounted(1, QStringLiteral("3"));
        // 3 counted against 5 in the book gives -2.
        QCOMPARE(d->ASG_Tp->Cell(7, 1), QStringLiteral("-2"));
        // A blank count is no count; a negative one is refused.
        d->SetCounted(2, QString());
        QCOMPARE(d->ASG_Tp->Cell(7, 2), QString());
        d->SetCounted(2, QStringLiteral("-1"));
        // The refused -1 leaves the cell blank, as it was before, and does not leave the bad value
        // standing.
        QCOMPARE(d->ASG_Tp->Cell(6, 2), QString());
        // Replacing a held batch puts the entered quantity in place of the count.
        d->AddBatch(QStringLiteral("B2"), QStringLiteral("2026-02-01"), QStringLiteral("6"));
        QCOMPARE(day_.asked.value(0), QStringLiteral("B2批号的商品已经存在表格中，是要替换吗？"));
        QCOMPARE(d->ASG_Tp->Cell(6, 2), QStringLiteral("6"));
        QCOMPARE(d->ASG_Tp->Cell(7, 2), QStringLiteral("2"));
        d->AddBatch(QStringLiteral("B 3"), QStringLiteral("2026-03-01"), QStringLiteral("1"));
        QCOMPARE(d->ASG_Tp->Cell(1, 3), QStringLiteral("B 3"));
        QVERIFY(d->CollectCounts());
        // Gains are B2 with 2 and the new "B 3" with 1, together 3. The loss is B1 with 2, written
        // without a sign because the list it stands in already says that it is a loss.
        QCOMPARE(d->qData["ADDVle"].get<std::string>(), std::string("B2,B 3"));
        QCOMPARE(d->qData["ADDBVle"].get<std::string>(), std::string("2026-02-01 2,2026-03-01 1"));
        QCOMPARE(d->qData["RDCVle"].get<std::string>(), std::string("B1"));
        QCOMPARE(d->qData["RDCBVle"].get<std::string>(), std::string("2026-01-01 2"));
        QCOMPARE(d->qData["ADDNUM"].get<double>(), 3.0);
        QCOMPARE(d->qData["RDCNUM"].get<double>(), 2.0);
        if (const QByteArray dir = qgetenv("QUILLO_SCREENSHOT_DIR"); !dir.isEmpty()) {
            d->show();
            QTest::qWait(300);
            d->grab().save(QString::fromUtf8(dir) + QStringLiteral("/shelf-life-count.png"));
        }

        // Reopened, the earlier counts show again.
        TFShelListPD again(owner);
        again.qData = d->qData;
        // The book comes first and the earlier differences are applied to it: 5 less 2 shows 3 for
        // B1, and 4 plus 2 shows 6 for B2. "B 3" is not in the book, so it is added as a third row
        // with a book quantity of 0.
        again.LoadBookBatches(book);
        QVERIFY(again.RestoreBatchCounts());
        QCOMPARE(again.ASG_Tp->Cell(6, 1), QStringLiteral("3"));
        QCOMPARE(again.ASG_Tp->Cell(6, 2), QStringLiteral("6"));
        QCOMPARE(again.ASG_Tp->Cell(1, 3), QStringLiteral("B 3"));
        QCOMPARE(again.ASG_Tp->Cell(5, 3), QStringLiteral("0"));
        // Lists that do not fit together apply nothing.
        TFShelListPD broken(owner);
        // Two batches but one pair: the second batch would have no date or quantity. Even B1,
        // which has its pair, must stay untouched, so its difference cell is checked.
        broken.qData = {{"ADDVle", "B1,B2"}, {"ADDBVle", "2026-01-01 1"}};
        broken.LoadBookBatches(book);
        QVERIFY(!broken.RestoreBatchCounts());
        QCOMPARE(broken.ASG_Tp->Cell(7, 1), QString());
        delete d;
    }

    void openingStockKeepsWhatIsTyped() {
        auto* s = queried<TFFDepotInitia>();
        QVERIFY2(s, qPrintable(day_.messages.join('|')));
        QVERIFY(!s->ATB_4->isVisibleTo(s->window()));
        QCOMPARE(s->ATB_1->text(), QStringLiteral("保存初始化数据"));
        QVERIFY(!s->ASG_Tp->CheckBoxState(1, 1));
        // A ticked row with a quantity but no unit cost is not sent.
        TypeCell(s, QStringLiteral("I_Qty"), 1, QStringLiteral("3"));
        // SetCells writes past the editor, so a cost the shop already knows is cleared without any
        // recalculation. The row stays ticked, which shows that the tick alone does not get it
        // sent.
        s->SetCells(QStringLiteral("Price"), 1, QString());
        s->SetCells(QStringLiteral("I_Amount"), 1, QString());
        QVERIFY(s->ASG_Tp->CheckBoxState(1, 1));
        QCOMPARE(s->OpeningRows().size(), size_t(0));
        QVERIFY(!s->SaveOpeningStock());
        QCOMPARE(day_.messages.last(), QStringLiteral("请输入期初数据！"));
        TypeCell(s, QStringLiteral("Price"), 1, QStringLiteral("2.5"));
        // 3 pieces at 2.5 make 7.5.
        QCOMPARE(s->GetCells(QStringLiteral("I_Amount"), 1), QStringLiteral("7.5"));
        Json rows = s->OpeningRows();
        QCOMPARE(rows.size(), size_t(1));
        QCOMPARE(rows[0]["MinDate"].get<std::string>(), std::string("2026-01-01"));
        QCOMPARE(rows[0].value("I_Qty", 0.0), 3.0);
        QCOMPARE(rows[0].value("I_Amount", 0.0), 7.5);
        // A typed amount is kept; the unit cost follows it. A cost of 0 is a cost.
        TypeCell(s, QStringLiteral("I_Amount"), 1, QStringLiteral("10"));
        // 10 divided by 3 is shown as 3.3333. Recalculating the amount from that would give
        // 9.9999, so the typed 10 has to survive in the row that is sent.
        QCOMPARE(s->GetCells(QStringLiteral("Price"), 1), QStringLiteral("3.3333"));
        QCOMPARE(s->OpeningRows()[0].value("I_Amount", 0.0), 10.0);
        TypeCell(s, QStringLiteral("Price"), 1, QStringLiteral("0"));
        // An explicit 0 gives an amount of "0" and the row is still sent, unlike the blank cost
        // above, which held it back.
        QCOMPARE(s->GetCells(QStringLiteral("I_Amount"), 1), QStringLiteral("0"));
        QCOMPARE(s->OpeningRows().size(), size_t(1));
        TypeCell(s, QStringLiteral("Price"), 1, QStringLiteral("2.5"));
        QVERIFY2(s->SaveOpeningStock(), qPrintable(day_.messages.join('|')));
        // Saved twice, still one opening entry of 3.
        QVERIFY(s->SaveOpeningStock());
        std::string text;
        // Reads the opening entry back from the service. A save that added to the old entry would
        // show 6 and 15 after the two saves.
        QVERIFY(core::InitializeStock(wire::DumpCompact(Json{{"DepotID", depot_.toStdString()},
                                                             {"CmmdtID", cid_.toStdString()},
                                                             {"TSEID", 0}}),
                                      text));
        const Json back = wire::ParseLenient(text).value;
        QCOMPARE(back[0].value("I_Qty", 0.0), 3.0);
        QCOMPARE(back[0].value("I_Amount", 0.0), 7.5);
        // A new query after a save asks first.
        day_.answer = false;
        QVERIFY(!s->UpdateGridData());
        QCOMPARE(day_.asked.last(), QStringLiteral("当前数据还没有保存，是否放弃重新开始？"));
    }
};

// The tests run in the order they are declared. The class has Q_OBJECT and lives in a .cpp, so the
// moc output has to be included after it; without that the program would not link.
QTEST_MAIN(TestTakeStockScreens)
#include "tst_TakeStockScreens.moc"
