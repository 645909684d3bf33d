// The list frame, the notice list, the type-ahead box, the quick view and the log viewer.
#include "cache/CacheFixture.h"

#include "core/dialogs/UBrowserData.h"
#include "core/dialogs/UFTipBox.h"
#include "core/dialogs/ULogShow.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "store/Messages.h"
#include "store/OperationLog.h"
#include "workspace/ListHooks.h"
#include "workspace/UMessBrowser.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTreeWidget>
#include <QtTest>

using core::Json;
using workspace::TFFBaseGrid;
using workspace::TFFMessBrowser;

namespace {

// A list screen with link rows, an id column and sums.
class TFFTestList : public TFFBaseGrid {
public:
    // Ids of rows whose edit link was followed, as "edt:" plus the id, so that a test can see
    // which row a click reached.
    QStringList actions;
    // The base class runs first, then the columns are described and the head is built from them.
    // The id column and the record code are set last; a double click uses the id column to find
    // the document to fetch.
    void ACreate(const QString& s) override {
        TFFBaseGrid::ACreate(s);
        Json cols = Json::array();
        core::AddColumnDef(&cols, "A", "序", "center", 0, 30);
        core::AddColumnDef(&cols, "ACT", "操作", "", 1, 60);
        core::AddColumnDef(&cols, "O_ID", "ID", "left", 2, 50);
        core::AddColumnDef(&cols, "AMT", "金额", "right", 3, 80);
        dataCol_H = {{"ColH", cols}};
        GridHeadCpt_N(0);
        // Index of O_ID in the list above. It has to follow that column if the columns are
        // reordered, since a double click takes the document's id from here.
        qIDCol = 2;
        qAReCode = 10001;
    }
    // Fills the list with the given number of rows, which must be at least 1: a cleared grid
    // already holds one blank data row, so one row fewer is inserted. Ids run from 100, and
    // amounts are multiples of 1.25, so five rows add up to 1.25 + 2.5 + 3.75 + 5 + 6.25 = 18.75.
    void Fill(int rows) {
        ASG_Tp->InsertRows(ASG_Tp->FirstDataRow() + 1, rows - 1);
        for (int i = 0; i < rows; ++i) {
            const int r = ASG_Tp->FirstDataRow() + i;
            SetCells("ACT", r, SetPAlg(GetHtmlBtn(core::htEdit), "-1"));
            SetCells("O_ID", r, QString::number(100 + i));
            SetCells("AMT", r, QString::number(1.25 * (i + 1)));
        }
        // Stands for a query condition; the print test expects to find it again in the data handed
        // to the print hook.
        qQryWhere["上左"] = "x";
        SetColSum("AMT");
        // Called after the rows and the sum are in place, because the number of pages depends on
        // the rows present.
        SetGridPageAll(1, 1);
    }
    void edtOneRow(int row) override { actions << "edt:" + GetCells("O_ID", row); }
    // Removes the row directly, so the deletion steps of a test need neither a question to the
    // user nor a service call.
    void delOneRow(int row) override { delGridRow(row); }
};

// Reads one field from first to last data row without regard to which rows the pager shows. A
// cleared list still has its one blank row and so gives one entry, not an empty list.
QStringList Column(workspace::TFFBaseGrid* f, const QString& field) {
    QStringList out;
    for (int r = f->ASG_Tp->FirstDataRow(); r <= f->ASG_Tp->LastDataRow(); ++r)
        out << f->GetCells(field, r);
    return out;
}

// A tree list with three plain columns. It sets up its grid through ClearGridB instead of
// GridHeadCpt_N and names no id column.
class TFFTestTree : public workspace::TFFBaseGridTree {
public:
    void ACreate(const QString& s) override {
        TFFBaseGridTree::ACreate(s);
        Json cols = Json::array();
        core::AddColumnDef(&cols, "A", "序", "center", 0, 30);
        core::AddColumnDef(&cols, "C_NAME", "品名", "left", 1, 90);
        core::AddColumnDef(&cols, "C_CODE", "编号", "left", 2, 70);
        dataCol_H = {{"ColH", cols}};
        ClearGridB(ASG_Tp, dataCol_H, dataCol_H_Idx, 1);
    }
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and they share one service, one
// session and one list of messages. What a slot leaves in the session or in the saved list layout
// is therefore still there for the slots after it; the notice test also relies on no earlier slot
// having raised a message.
class TestListFrame : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void datePresets_data();
    void datePresets();
    void listFrameRowsSumsLinksAndLayout();
    void emptyPictureCentredWhenShownLater();
    void noticesListedFilteredAndMarkedRead();
    void treeListKeepsWidthsAndPageSettings();
    void tipBoxFiltersAndPicks();
    void quickViewBuilders();
    void operationLogThroughViewer();
    void printAndPickerHooks();

private:
    CacheFixture fx_;
    // Texts caught by the handler set in initTestCase. They pile up across tests until a test
    // clears them.
    QStringList messages_;
};

void TestListFrame::initTestCase() {
    // Messages are recorded, never shown modally.
    core::SetInfoMessageHandler([this](QWidget*, const QString& text) { messages_ << text; });
    // The service has to run before the cache can be filled from it. If this check or the next one
    // fails, Qt Test skips the remaining tests.
    QVERIFY2(fx_.start(), qPrintable(fx_.service.error()));
    QVERIFY(core::UpdateToClient("all", false));
    Json data = core::SessionHost().UserData();
    // Emptied here so that the notice text found under this key after MarkAllRead must have been
    // written during the run.
    data["S"]["MESSTip"] = "";
    data["S"]["US_EditDj"] = "1";
    // The changes above were made on a local copy and take effect in the session with this call.
    core::SessionHost().SetUserData(data);
}

void TestListFrame::cleanupTestCase() {
    core::SetServiceBaseOverride({});
}

// Expected ranges seen from a fixed day, 31 March 2024. The start day and today both count: three
// days are 29 to 31 March, a week is 25 to 31 March. For this day the month presets come out as
// whole calendar months: March, January to March, and October to March across the turn of the
// year.
void TestListFrame::datePresets_data() {
    QTest::addColumn<int>("tag");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<bool>("endSet");
    QTest::addColumn<QDate>("end");
    const QDate t(2024, 3, 31);
    // Today's preset sets no end date. The last column is a filler here and is not compared.
    QTest::newRow("本日") << 0 << t << false << t;
    QTest::newRow("昨日") << 1 << QDate(2024, 3, 30) << true << QDate(2024, 3, 30);
    QTest::newRow("前日") << 2 << QDate(2024, 3, 29) << true << QDate(2024, 3, 29);
    QTest::newRow("三天内") << 3 << QDate(2024, 3, 29) << true << t;
    QTest::newRow("一周内") << 4 << QDate(2024, 3, 25) << true << t;
    QTest::newRow("一月内") << 5 << QDate(2024, 3, 1) << true << t;
    QTest::newRow("三月内") << 6 << QDate(2024, 1, 1) << true << t;
    QTest::newRow("半年内") << 7 << QDate(2023, 10, 1) << true << t;
}

void TestListFrame::datePresets() {
    QFETCH(int, tag);
    QFETCH(QDate, start);
    QFETCH(bool, endSet);
    QFETCH(QDate, end);
    QDate s, e;
    bool set = false;
    // The current day is passed in, so the result does not depend on the clock.
    TFFBaseGrid::DatePresetRange(tag, QDate(2024, 3, 31), s, set, e);
    QCOMPARE(s, start);
    QCOMPARE(set, endSet);
    // Without an end date the value of e has no meaning, so it is left out of the comparison.
    if (endSet)
        QCOMPARE(e, end);
}

void TestListFrame::emptyPictureCentredWhenShownLater() {
    // Frames are built and filled before their tab is shown: the picture must follow the
    // grid's final size, not the size it had while hidden.
    QWidget host;
    // The host becomes the owner through setParent and deletes the frame when it goes out of
    // scope.
    auto* f = new TFFTestList;
    f->setParent(&host);
    f->ACreate({});
    host.resize(900, 600);
    f->resize(900, 600);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QVERIFY(f->img_K->isVisible());
    // Proves that the grid has really grown with the window; otherwise the centre check could pass
    // at the small size it had while hidden.
    QVERIFY(f->ASG_Tp->height() > 300);
    // The picture's geometry is compared with the grid's own rectangle, so both must be in the
    // grid's coordinates. The few pixels allowed cover rounding when the sizes are halved.
    const QPoint off = f->img_K->geometry().center() - f->ASG_Tp->rect().center();
    QVERIFY2(off.manhattanLength() <= 4,
             qPrintable(QString("off by %1,%2").arg(off.x()).arg(off.y())));
}

// Takes one list through its whole life: empty, filled, paged, clicked, emptied row by row, closed
// and reopened. The steps build on each other; page size and current page in particular carry over
// from one step to the next.
void TestListFrame::listFrameRowsSumsLinksAndLayout() {
    QWidget host;
    host.resize(900, 600);
    auto* f = new TFFTestList;
    f->setParent(&host);
    f->resize(900, 600);
    host.show();
    f->ACreate({});
    // Cleared list: the empty-list picture shows.
    QVERIFY(f->img_K->isVisible());
    f->ACHK_FY->setChecked(true);
    f->ACB_RowNum->setEditText("0"); // refused: clamped to 1
    f->Fill(5);
    QVERIFY(!f->img_K->isVisible());
    // Column 3 is AMT, and the footer holds the sum of the five amounts set by Fill.
    QCOMPARE(f->ASG_Tp->Cell(3, f->ASG_Tp->FooterRow()), QString("18.75"));
    QCOMPARE(f->ACB_RowNum->currentText(), QString("1"));
    // One row a page gives five pages for five rows.
    QCOMPARE(f->qPageNum, 5);
    f->ACB_RowNum->setEditText("2");
    f->ACB_RowNumChange();
    // Five rows at two a page need three pages, the last one holding a single row.
    QCOMPARE(f->qPageNum, 3);
    // The pager line is text: "每页显示" left of the size box, the figures right of it.
    QCOMPARE(f->AHL_PageL->textFormat(), Qt::RichText);
    QCOMPARE(f->AHL_PageSize->text(), QString("每页显示"));
    {
        // The label holds rich text. Turning it into plain text checks what the user reads,
        // whatever markup is used around the figures.
        QTextDocument pager;
        pager.setHtml(f->AHL_PageL->text());
        QVERIFY2(pager.toPlainText().startsWith("行，共5条数据，第 1/3"),
                 qPrintable(pager.toPlainText()));
    }
    f->AHL_PageRAnchorClick("P:3");
    // The link counts pages from 1 while qPageIdx counts from 0, so "P:3" gives 2.
    QCOMPARE(f->qPageIdx, 2);
    // A row link and the hint over it.
    emit f->ASG_Tp->anchorClicked(f->ASG_Tp->FirstDataRow() + 1, 1, "edt");
    // The link was sent for the second data row, whose id is 100 + 1.
    QCOMPARE(f->actions, QStringList{"edt:101"});
    QCOMPARE(TFFBaseGrid::AnchorHintText("culck"), QString("当前是有效记录，点击图标可作废本记录"));
    // Double click: the quick view of the row's document.
    QString fetched;
    // The first hook stands in for the fetch: it notes operation and id and answers with a minimal
    // document. The second, which would show the document, does nothing, so no window opens during
    // the test.
    core::SetBrowseHooks({[&](const std::string& op, const std::string& id, std::string& r) {
                              fetched = QString::fromStdString(op + ":" + id);
                              r = R"({"o_code":"DD1","SubData":[]})";
                              return true;
                          },
                          [](QWidget*, const Json&) {}});
    // The row given is a row of the whole grid, not of the page shown: the third page is current,
    // yet the first data row with id 100 is fetched.
    f->DblClickCell(f->ASG_Tp->FirstDataRow(), 3);
    QCOMPARE(fetched, QString("Order_model/readDataRowE:100"));
    // A double click with the mouse on the page shown opens that row's document.
    fetched.clear();
    {
        QAbstractItemView* view = f->ASG_Tp->View();
        // Row 0 of the view is the first row of the current page. With two rows a page the third
        // page starts at the fifth row, so the document expected is 104.
        const QRect cell = view->visualRect(view->model()->index(0, 3));
        // A click first, as a user's hand does: the first synthetic press of a test is taken
        // as the window's activation.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    }
    QCOMPARE(fetched, QString("Order_model/readDataRowE:104"));
    fetched.clear();
    // With no id column set, a double click must not fetch anything.
    f->qIDCol = 0;
    f->DblClickCell(f->ASG_Tp->FirstDataRow(), 3);
    QVERIFY(fetched.isEmpty());
    // The hooks refer to the local variable fetched, so they have to be removed before this
    // function ends.
    core::SetBrowseHooks({});
    // A typed page size is taken as typed: "5" is not completed into "50".
    {
        QLineEdit* sizeEdit = f->ACB_RowNum->lineEdit();
        sizeEdit->setFocus();
        sizeEdit->clear();
        QTest::keyClicks(sizeEdit, "5");
        QTest::keyClick(sizeEdit, Qt::Key_Return);
        QCOMPARE(f->ACB_RowNum->currentText(), QString("5"));
        QCOMPARE(f->PageSize(), 5);
        QCOMPARE(f->qPageNum, 1);
    }
    // Deleting rows down to the last leaves one empty row and the picture.
    f->ACHK_FY->setChecked(false);
    // Deletes from the top until one real row is left. At that point the picture must still be
    // hidden; it appears once that last row goes too.
    while (f->ASG_Tp->LastDataRow() > f->ASG_Tp->FirstDataRow())
        f->delOneRow(f->ASG_Tp->FirstDataRow());
    QVERIFY(!f->img_K->isVisible());
    f->delOneRow(f->ASG_Tp->FirstDataRow());
    QCOMPARE(f->ASG_Tp->LastDataRow(), f->ASG_Tp->FirstDataRow());
    QVERIFY(f->img_K->isVisible());
    // Layout remembered across a close and reopen.
    f->ACHK_FY->setChecked(true);
    f->ACB_RowNum->setEditText("37");
    f->ASG_Tp->SetColWidth(3, 123);
    // Closing stores the paging switch, the page size and the column widths, so it has to come
    // before the delete.
    QVERIFY(f->AClose());
    delete f;
    // A new frame of the same class must find the stored layout again during ACreate.
    auto* g = new TFFTestList;
    g->setParent(&host);
    g->ACreate({});
    QVERIFY(g->ACHK_FY->isChecked());
    QCOMPARE(g->ACB_RowNum->itemText(0), QString("37"));
    QCOMPARE(g->ASG_Tp->ColWidth(3), 123);
    // The saved size is the one used, also once the rows that fit are offered.
    g->Fill(3);
    QCOMPARE(g->ACB_RowNum->currentText(), QString("37"));
    QCOMPARE(g->PageSize(), 37);
    delete g;
}

// Follows the notices from the first listing through filtering to being marked read, checking both
// the list and the unread count that the service reports.
void TestListFrame::noticesListedFilteredAndMarkedRead() {
    // Asks the service for the unread count. A failed call gives "fail", which toInt turns into 0,
    // so the lower limit checked below catches it.
    auto unread = [] {
        std::string r;
        return core::CallService("Home_mode/GetQQWRead", "", r, false, false)
                   ? QString::fromStdString(r)
                   : QString("fail");
    };
    const int before = unread().toInt();
    QVERIFY(before >= 14);
    QWidget host;
    auto* f = new TFFMessBrowser;
    f->setParent(&host);
    f->ACreate({});
    QCOMPARE(Column(f, "M_ID").size(), 14);
    QVERIFY(!Column(f, "M_Read").contains("已读"));
    QVERIFY(Column(f, "M_MessType").contains("技巧"));
    // 全部 without an end date.
    QCOMPARE(f->FilterText(), QString(R"({"sDate":"%1","eDate":"","tblType":-1})")
                                  .arg(QDate::currentDate().toString("yyyy-MM-dd")));
    {
        // The end date's tick box is on screen for the user: ticked, the end date is sent.
        host.show();
        auto* endBox = f->ADT_E->findChild<QCheckBox*>("ADT_EChk");
        QVERIFY(endBox);
        QVERIFY(endBox->isVisible());
        QVERIFY(!endBox->isChecked());
        QTest::mouseClick(endBox, Qt::LeftButton);
        // A day other than today, to show that the date sent is the one set in the box.
        const QDate day = QDate::currentDate().addDays(-3);
        f->ADT_E->setDate(day);
        QVERIFY2(
            f->FilterText().contains(QString("\"eDate\":\"%1\"").arg(day.toString("yyyy-MM-dd"))),
            qPrintable(f->FilterText()));
        // Unticking must send an empty end date again although the box still holds a day. It also
        // keeps the query below from being cut off at that day.
        QTest::mouseClick(endBox, Qt::LeftButton);
        QVERIFY(f->FilterText().contains("\"eDate\":\"\""));
    }
    f->ACB_Type->setCurrentIndex(2); // 提醒
    f->ADT_S->setDate(QDate::currentDate().addDays(-30));
    f->ATB_btn2Click();
    QCOMPARE(Column(f, "M_MessType"), QStringList({"提醒", "提醒"}));
    // The list is narrowed to two reminders at this point, yet all 14 notices become read and the
    // full list is back afterwards.
    f->MarkAllRead();
    QCOMPARE(Column(f, "M_Read"), QStringList(14, "已读"));
    // The unread count has to fall by exactly the notices marked.
    QCOMPARE(unread().toInt(), before - 14);
    QVERIFY(core::SessionHost().GetUserDataStr("S", "MESSTip").find("M_MessCpt") !=
            std::string::npos);
    {
        // The read state is per user; another account's notices never show.
        store::Db db((fx_.service.dataDir() + "/quillo.db").toStdString());
        // User 999 has read nothing, so all 14 notices of account 1 still count as unread for that
        // user.
        QCOMPARE(store::CountUnreadNotices(db, 1, 999), std::int64_t(14));
        store::AddNotice(db, 2, 2, "别家通知", "x");
    }
    f->AReadData({});
    QCOMPARE(Column(f, "M_ID").size(), 14);
    // Pictures are taken only when this variable names a directory; an ordinary run skips the
    // block.
    if (const QString dir = qEnvironmentVariable("QUILLO_SHOT_DIR"); !dir.isEmpty()) {
        // The notices paged by 5, as a picture.
        host.resize(1100, 520);
        f->resize(1100, 520);
        host.show();
        f->ACHK_FY->setChecked(true);
        f->ACB_RowNum->setEditText("5");
        f->ACB_RowNumChange();
        QTest::qWait(100);
        QVERIFY(host.grab().save(dir + "/paged-list.png"));
        f->ACHK_FY->setChecked(false);
    }
    // A type code without a known name is shown as it stands.
    QCOMPARE(TFFMessBrowser::TypeText("7"), QString("7"));
    // The list was not cleared at the start of this test, so this also covers messages raised by
    // the tests before it.
    QVERIFY2(messages_.isEmpty(), qPrintable(messages_.join("|")));
    delete f;
}

void TestListFrame::treeListKeepsWidthsAndPageSettings() {
    QWidget host;
    host.resize(800, 600);
    auto* f = new TFFTestTree;
    f->setParent(&host);
    f->resize(800, 600);
    host.show();
    f->ACreate({});
    // Together with the one blank row of a cleared grid this makes 40 data rows.
    f->ASG_Tp->InsertRows(f->ASG_Tp->FirstDataRow(), 39);
    for (int r = f->ASG_Tp->FirstDataRow(); r <= f->ASG_Tp->LastDataRow(); ++r)
        f->ASG_Tp->SetCell(2, r, QString::number(r));
    // Paging off: the rows that fit are still offered, and every row shows.
    QVERIFY(!f->ACHK_FY->isChecked());
    f->SetGridPageAll(1, 1);
    // How many rows fit depends on the grid's height and the platform's fonts, so the number is
    // worked out here and not written as a constant.
    const int fit = f->GetGridSizeToRowNum(f->ASG_Tp);
    QVERIFY(fit > 0);
    QCOMPARE(f->ACB_RowNum->itemText(0), QString::number(fit));
    QCOMPARE(f->ACB_RowNum->currentText(), QString::number(fit));
    QCOMPARE(f->ASG_Tp->VisibleRowCount(), f->ASG_Tp->RowCount());
    f->ACHK_FY->setChecked(true);
    // Rounds up: if 18 rows fit, (40 + 17) / 18 gives 3 pages.
    QCOMPARE(f->qPageNum, (40 + fit - 1) / fit);
    f->ASG_Tp->SetColWidth(1, 211);
    QVERIFY(f->AClose());
    delete f;
    auto* g = new TFFTestTree;
    g->setParent(&host);
    g->ACreate({});
    QVERIFY(g->ACHK_FY->isChecked());
    // The new frame is never resized here, so the number offered first has to be the one stored
    // when the old frame closed.
    QCOMPARE(g->ACB_RowNum->itemText(0), QString::number(fit));
    QCOMPARE(g->ASG_Tp->ColWidth(1), 211);
    delete g;
}

void TestListFrame::tipBoxFiltersAndPicks() {
    QWidget owner;
    owner.resize(600, 500);
    auto* edit = new QLineEdit(&owner);
    edit->setObjectName("AEDT_Cmmdt");
    owner.show();
    core::TFFTipBox* box = nullptr;
    QString picked = "none";
    // One key creates the box; the rows come from the cache.
    edit->setText("x");
    // The box pointer is passed by reference: it is null before the call and points to the new box
    // afterwards.
    core::ShowTipForEdit(box, &owner, edit, core::ttCmmdt, 'X', "商品",
                         [&](const QString& id) { picked = id; });
    QVERIFY(box);
    // Replaces the cached rows with three known ones, so that the match counts below are fixed.
    // The last one is a variant with a property text.
    QVERIFY(box->LoadRows(core::ttCmmdt, R"([
        {"s_Code":"A001","s_Name":"矿泉水","s_Py":"KQS","c_cmmid":"1","c_PID":"0"},
        {"s_Code":"B002","s_Name":"可乐","s_Py":"KL","c_cmmid":"2","c_PID":"0"},
        {"s_Code":"B003","s_Name":"T恤","s_Py":"TX","c_cmmid":"4","c_PID":"3","c_PrVal":"红色,L"}])"));
    // Letters are matched without regard to case. "k" finds the pinyin KQS and KL, "b00" finds the
    // codes B002 and B003, and Chinese text finds a name or a property value.
    box->UpdateGridData("k", core::ttCmmdt);
    QCOMPARE(box->MatchCount(), 2);
    box->UpdateGridData("b00", core::ttCmmdt);
    QCOMPARE(box->MatchCount(), 2);
    box->UpdateGridData("水", core::ttCmmdt);
    QCOMPARE(box->MatchText(0), QString("A001 矿泉水"));
    box->UpdateGridData("红色", core::ttCmmdt);
    QCOMPARE(box->MatchName(0), QString("T恤[红色,L]"));
    // No match for one letter: the second letter does not search again.
    box->UpdateGridData("z", core::ttCmmdt);
    QCOMPARE(box->MatchCount(), 0);
    box->UpdateGridData("zk", core::ttCmmdt);
    QCOMPARE(box->MatchCount(), 0);
    box->UpdateGridData("k", core::ttCmmdt);
    QCOMPARE(box->MatchCount(), 2);
    // Up from the first row goes to the last; Enter picks.
    QCOMPARE(box->CurrentIndex(), 0);
    // Keys are given as Windows virtual key codes: 38 is Up, 40 is Down, 13 is Enter. With two
    // matches, Up from index 0 wraps to 1 and Down from 1 wraps back to 0.
    core::TipBoxKey(box, 38);
    QCOMPARE(box->CurrentIndex(), 1);
    core::TipBoxKey(box, 40);
    QCOMPARE(box->CurrentIndex(), 0);
    core::TipBoxKey(box, 13);
    // Picking writes just the name into the edit. The id goes into the edit's Tag property as a
    // number and to the callback as text. The box is hidden, not deleted, so the test deletes it
    // itself.
    QCOMPARE(edit->text(), QString("矿泉水"));
    QCOMPARE(edit->property("Tag").toInt(), 1);
    QCOMPARE(picked, QString("1"));
    QVERIFY(!box->isVisible());
    delete box;
    // The real cache answers the commodity list.
    box = nullptr;
    std::string all;
    QVERIFY(core::GetSuppJsonCmmdt(all));
    const Json rows = Json::parse(all);
    QVERIFY(rows.is_array() && !rows.empty());
    // Taking the code from the first cached row guarantees at least one match, whatever
    // commodities the service holds.
    const QString code = QString::fromStdString(rows[0]["s_Code"].get<std::string>());
    edit->setText(code);
    core::ShowTipForEdit(box, &owner, edit, core::ttCmmdt, 'A', "商品", {});
    QCOMPARE(box->FetchCount(), 1);
    QVERIFY(box->MatchCount() > 0);
    delete box;

    // In a list's filter edit Esc closes the box, and the key's release does not open it again.
    QWidget host;
    host.resize(900, 600);
    auto* f = new TFFTestList;
    f->setParent(&host);
    f->resize(900, 600);
    host.show();
    f->ACreate({});
    auto* filter = new QLineEdit(f->APNL_4);
    filter->setObjectName("AEDT_Cmmdt");
    f->BindFilterEdit(filter);
    // A child added to a parent that is already on screen stays hidden until it is shown
    // explicitly.
    filter->show();
    filter->setFocus();
    QTest::keyClicks(filter, code);
    QTRY_VERIFY(f->qTipBox && f->qTipBox->isVisible());
    // keyClick sends press and release, so the release after Esc is covered too.
    QTest::keyClick(filter, Qt::Key_Escape);
    QVERIFY(!f->qTipBox->isVisible());
    QCOMPARE(filter->text(), code);
}

void TestListFrame::quickViewBuilders() {
    Json data = core::SessionHost().UserData();
    // Has to be in the session before the builders run; the dashes expected below belong to this
    // value. It stays set for the tests that follow.
    data["S"]["US_PrCB"] = "0";
    core::SessionHost().SetUserData(data);
    const Json order = Json::parse(R"({"o_code":"DD001","o_amount":"12.50","o_disj":"0",
        "o_deposit":"3","o_account":"现金","o_dh_date":"1900-01-01","o_tostrg_cd":"1 RK01,2 RK02,3 RK01",
        "SubData":[{"c_Name":"T恤","c_isPrp":"1","c_PrVal":"红","oe_SL":"2.50000","oe_DJ":"5","oe_JE":"12.5"}]})");
    // The same order is built twice, as 10001 and as 10004. The first must show "-" for its
    // amounts, the second the figure itself with the trailing zero removed, 12.50 becoming 12.5.
    const Json purchase = core::OrderBrowseData(order, "7", "10001");
    QCOMPARE(purchase["TopData"][4]["D2"].get<std::string>(), std::string("应付金额~-"));
    // The leading numbers are dropped and repeated codes are listed once: "1 RK01,2 RK02,3 RK01"
    // becomes "RK01,RK02".
    QCOMPARE(purchase["TopData"][3]["D2"].get<std::string>(), std::string("关联单号~RK01,RK02"));
    QCOMPARE(purchase["GridData"][1]["D1"].get<std::string>(), std::string("T恤[红]"));
    QCOMPARE(purchase["GridData"][1]["D4"].get<std::string>(), std::string("2.5"));
    QCOMPARE(purchase["GridData"][1]["D7"].get<std::string>(), std::string("-"));
    const Json sale = core::OrderBrowseData(order, "7", "10004");
    QCOMPARE(sale["TopData"][4]["D2"].get<std::string>(), std::string("应付金额~12.5"));
    QCOMPARE(sale["ID"].get<std::string>(), std::string("7"));
    QVERIFY(core::StockBrowseData(Json::parse(R"({"SR_Code":"x"})"), "1", "10002").is_null());
    // F_HXList is JSON held inside a string and is keyed by the entry's CF_ID. The 30 settled by
    // this document is taken back out to show the state before it: 100 - 30 = 70 settled and 50 +
    // 30 = 80 open, which still add up to the 150 of the entry.
    const Json fin = core::FinanceBrowseData(Json::parse(R"({"MainData":{"F_ReCode":"10012",
        "F_IsAccounting":"1","F_HXList":"{\"FEID_9\":30}"},"SubData":[],
        "CFData":[{"CF_ID":"9","已核销金额":"100","未核销金额":"50","单据金额":"150"}]})"),
                                             "3", "10012");
    QCOMPARE(fin["GridData"][1]["D5"].get<std::string>(), std::string("70.00"));
    QCOMPARE(fin["GridData"][1]["D6"].get<std::string>(), std::string("80.00"));
    QCOMPARE(fin["GridData"][1]["D7"].get<std::string>(), std::string("30.00"));
    const Json c = core::CmmdtBrowseData(
        Json::parse(R"({"c_Name":"水","c_isShel":"1","c_isIMEI":"1","c_Price":"3"})"), "5");
    QCOMPARE(c["TopData"][4]["D1"].get<std::string>(), std::string("精细管理~保质期"));
    QCOMPARE(c["TopData"][7]["D1"].get<std::string>(), std::string("零售单价~-"));
    core::TFMSBrowserData view(nullptr);
    view.ShowMess(sale);
    {
        // The head pairs stand in their columns (x 10, 280, 540), never run together.
        QTextDocument head;
        head.setDocumentMargin(0);
        head.setHtml(view.APNL_Txt->text());
        head.setTextWidth(800);
        // Finds the text and returns its position in the document: block origin, then the line
        // within the block, then the x of the cursor in that line. Text that is not found gives
        // -1, which fails the x >= 0 check below.
        auto at = [&](const QString& text) {
            const QTextCursor c = head.find(text);
            if (c.isNull())
                return QPointF(-1, -1);
            const QTextBlock b = c.block();
            const QRectF box = head.documentLayout()->blockBoundingRect(b);
            const int pos = c.selectionStart() - b.position();
            const QTextLine line = b.layout()->lineForTextPosition(pos);
            return QPointF(box.x() + line.cursorToX(pos), box.y() + line.y());
        };
        const QPointF first = at("订单单号"), second = at("往来单位"), below = at("订单类型");
        QVERIFY2(first.x() >= 0 && first.x() < 40, qPrintable(QString::number(first.x())));
        QVERIFY2(second.x() >= 270 && second.x() < 320, qPrintable(QString::number(second.x())));
        QCOMPARE(second.y(), first.y());
        QVERIFY(below.y() > first.y());
        QVERIFY(below.x() < 40);
    }
    if (const QString dir = qEnvironmentVariable("QUILLO_SHOT_DIR"); !dir.isEmpty()) {
        view.show();
        QTest::qWait(100);
        QVERIFY(view.grab().save(dir + "/quick-view.png"));
        view.hide();
    }
    QVERIFY(view.qShowText.contains("<HR") == false);
    QVERIFY(view.qShowText.contains("DD001"));
    // The view may never have been shown, and isVisible is false for a child of a hidden window.
    // isHidden tells whether the grid itself was hidden.
    QVERIFY(!view.ASG_1->isHidden());
    QCOMPARE(view.qReCode, QString("10004"));
}

// Writes log entries straight into the service's database and reads them back through the viewer,
// checking grouping, the summary of old data and the column widths.
void TestListFrame::operationLogThroughViewer() {
    {
        store::Db db((fx_.service.dataDir() + "/quillo.db").toStdString());
        store::OperationLogEntry e;
        e.accountId = 1;
        e.reCode = 10001;
        e.dataId = 5;
        e.kindName = "进货订单";
        e.userName = "管理员";
        e.operation = "修改";
        e.oldData = R"({"o_code":"DD5","o_cmmdt":"水"})";
        store::AppendOperationLog(db, e);
        // The entry is reused, so fields that are not set again, such as the user name, keep their
        // earlier values.
        e.reCode = 10013;
        e.dataId = 8;
        e.kindName = "商品";
        e.operation = "删除";
        e.oldData = R"({"c_spec":"500ml"})";
        store::AppendOperationLog(db, e);
        // Has the same kind and id as the first entry. If accounts were not kept apart, the group
        // checked below would have two children.
        e.accountId = 2; // another account's entry
        e.reCode = 10001;
        e.dataId = 5;
        store::AppendOperationLog(db, e);
    }
    core::TFLogShow viewer(nullptr);
    QVERIFY(viewer.DataTc("10001", "5", "", "", "", "", "", ""));
    QCOMPARE(viewer.LS_3->topLevelItemCount(), 1);
    QCOMPARE(viewer.LS_3->topLevelItem(0)->childCount(), 1);
    QCOMPARE(viewer.LS_3->topLevelItem(0)->child(0)->text(1), QString("修改"));
    // The summary lists the old values, each closed by a semicolon.
    QCOMPARE(viewer.LS_3->topLevelItem(0)->child(0)->text(6), QString("DD5;水;"));
    {
        // The operation keeps its 60 px beside the group column, and the time is shown whole.
        viewer.show();
        QTreeWidgetItem* item = viewer.LS_3->topLevelItem(0)->child(0);
        const QFontMetrics fm(viewer.LS_3->font());
        const QRect op = viewer.LS_3->visualItemRect(item);
        QCOMPARE(viewer.LS_3->header()->sectionSize(1), 60);
        // The group column must be at least as wide as the tree's indent, or the indent would eat
        // into the operation column.
        QVERIFY(viewer.LS_3->header()->sectionPosition(1) >= viewer.LS_3->indentation());
        QVERIFY(op.isValid());
        QVERIFY(viewer.LS_3->header()->sectionSize(4) >= fm.horizontalAdvance(item->text(4)) + 8);
        QVERIFY(viewer.LS_3->header()->sectionSize(4) >= 120);
        QCOMPARE(viewer.LS_3->header()->sectionSize(5), 180);
        viewer.hide();
    }
    QVERIFY(viewer.DataTc("", "", "", "", "", "", "", ""));
    QCOMPARE(viewer.LS_3->topLevelItemCount(), 2);
    QVERIFY(viewer.LS_3->topLevelItem(1)->text(0).startsWith("商品"));
    QCOMPARE(viewer.LS_3->topLevelItem(1)->child(0)->text(6), QString("500ml;"));
    // Non-adjacent entries of one record start a new group each time.
    QVERIFY(viewer.FillFromAnswer(R"([{"LO_ReCode":1,"LO_DataID":1,"re_name":"a"},
        {"LO_ReCode":1,"LO_DataID":2,"re_name":"b"},{"LO_ReCode":1,"LO_DataID":1,"re_name":"a"}])",
                                  "", ""));
    // Three groups and not five: filling replaces what the viewer showed before.
    QCOMPARE(viewer.LS_3->topLevelItemCount(), 3);
    // Old data without a known field gives an empty summary, not an error.
    QCOMPARE(core::OldDataSummary(10012, R"({"x":1})", "", ""), QString());
}

void TestListFrame::printAndPickerHooks() {
    TFFTestList f;
    f.ACreate({});
    messages_.clear();
    f.PrintClick();
    // Without data, printing is refused before the hook is considered; with rows but no hook the
    // user is told that printing is unavailable.
    QCOMPARE(messages_, QStringList{"查询单据，有数据后才可以进行打印！"});
    f.Fill(3);
    messages_.clear();
    f.PrintClick();
    QCOMPARE(messages_, QStringList{"打印功能暂不可用"});
    Json printed;
    bool preview = false;
    // Notes what the frame hands over for printing. The head data is copied into a local variable
    // so that it can be checked after the call.
    workspace::SetPrintGridHook(
        [&](QWidget*, platform::QuilloGrid* grid, const Json& cols, const Json& hf, bool p) {
            QCOMPARE(grid, f.ASG_Tp);
            QCOMPARE(cols.size(), f.dataCol_H.size());
            printed = hf;
            preview = p;
        });
    f.CAL_4->setText("订单列表");
    f.PrintViewClick();
    // Removed straight after the call because the hook refers to local variables.
    workspace::SetPrintGridHook({});
    QVERIFY(preview);
    // The report's name is the list's title with ".grf" added.
    QCOMPARE(printed["报表"].get<std::string>(), std::string("订单列表.grf"));
    QCOMPARE(printed["上左"].get<std::string>(), std::string("x"));
    QCOMPARE(printed["SRow"].get<int>(), 1);
    // The range runs to the last row of the grid and leaves out row 0.
    QCOMPARE(printed["ERow"].get<int>(), f.ASG_Tp->RowCount() - 1);
    QCOMPARE(printed["checkCol"].get<int>(), -1);
    // Pickers: OK fills the edit, cancel leaves it.
    QLineEdit edit;
    edit.setText("old");
    int askedKind = -1;
    bool ok = false;
    // The picker fills in id and name even when it reports a cancel. The edit keeping "old"
    // therefore shows that the frame goes by the return value.
    workspace::SetPartnerPicker([&](QWidget*, int kind, QString& id, QString& name) {
        askedKind = kind;
        id = "42";
        name = "张记批发";
        return ok;
    });
    f.selCust(&edit);
    QCOMPARE(askedKind, 1);
    QCOMPARE(edit.text(), QString("old"));
    ok = true;
    f.selCust(&edit);
    QCOMPARE(edit.text(), QString("张记批发"));
    // The id arrives as text and is kept as a number beside the name shown.
    QCOMPARE(edit.property("Tag").toInt(), 42);
    workspace::SetPartnerPicker({});
}

// The tests use widgets, so the macro's application object is needed before they run. The class
// with Q_OBJECT is declared in this source file, which is why the moc output is included after it.
QTEST_MAIN(TestListFrame)
#include "tst_ListFrame.moc"
