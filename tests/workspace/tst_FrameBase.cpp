/*
 * Checks a screen frame together with its grid, from a column layout to cells, saved widths,
 * pages, notices and dialogs. A JSON layout goes through ClearGridB, which builds the columns and
 * an index by field name that the cell functions then use. Paging has its own order:
 * GetGridPageNum cuts the rows into pages, then SetGridPage shows one of them. Saved widths,
 * session user data, message handlers and the local cache file live outside the frame, so they
 * outlast a single test and the order of the tests matters.
 */
#include <workspace/GridLayoutSettings.h>
#include <workspace/GridPictures.h>
#include <workspace/TFFBase.h>

#include <platform/Pictures.h>

#include <core/cache/TSQLiteDB.h>
#include <core/util/MessageSink.h>
#include <core/util/SessionHost.h>

#include "common/DialogDriver.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

using namespace workspace;

// The saved-width keys contain this class name, so renaming the class also means changing the
// strings passed to ColWKey below.
class TFFTestList : public TFFBase {
    Q_OBJECT
public:
    using TFFBase::TFFBase;
    // Counts the calls to NewAndClear_, which lets a test see whether the frame asked its screen
    // to clear itself.
    int cleared = 0;
    bool NewAndClear_() override {
        ++cleared;
        return true;
    }
};

// Covers the cases of a column entry: one without a width, one hidden, one right-aligned, and
// field names in mixed case. A fresh object is returned because ClearGridB writes into the layout
// it is given.
static Json Layout() {
    return Json::parse(R"({"ColH":[
        {"field":"O_ID","title":"序号","width":40,"ishide":false},
        {"field":"o_code","title":"单据编号","width":120},
        {"field":"o_supp_nm","title":"供应商"},
        {"field":"secret","title":"内部","width":60,"ishide":true},
        {"field":"o_amount","title":"金额","width":80,"align":"right"}]})");
}

class TestFrameBase : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    // A grid of `rows` data rows under one heading row, filled with their numbers.
    static void Fill(QuilloGrid& g, int rows, bool footer) {
        g.SetColCount(2);
        g.SetFloatingFooterVisible(footer);
        // One heading row, the data rows and perhaps a footer: 1000 rows with a footer make 1002.
        // Data thus starts at row 1, and row n holds the number n.
        g.SetRowCount(1 + rows + (footer ? 1 : 0));
        g.BeginUpdate();
        for (int r = 1; r <= rows; ++r)
            g.SetCell(1, r, QString::number(r));
        g.EndUpdate();
    }

private slots:
    // QtTest runs this before the other tests, so the directory is in place before a frame or a
    // setting looks for it. It is deleted together with dir_.
    void initTestCase() {
        QVERIFY(dir_.isValid());
        qputenv("QUILLO_PROGRAM_DIR", dir_.path().toUtf8());
    }

    void layoutGivesColumnsWidthsAndHidden() {
        TFFTestList f;
        // The frame is the parent and deletes the grid, so there is no delete here.
        auto* g = new QuilloGrid(&f);
        // The object name is part of the key for saved widths, so it must be set before ClearGridB
        // looks them up.
        g->setObjectName("ASG_Tp");
        g->SetFloatingFooterVisible(true);
        f.dataCol_H = Layout();
        f.ClearGridB(g, f.dataCol_H, f.dataCol_H_Idx, 2);
        QCOMPARE(g->ColCount(), 5);
        QCOMPARE(g->ColWidth(0), 40);
        QCOMPARE(g->ColWidth(1), 120);
        QCOMPARE(g->ColWidth(2), 100); // no width key
        QVERIFY(g->IsColHidden(3));
        QVERIFY(!g->IsColHidden(1));
        QCOMPARE(g->ColAlignment(4), Qt::AlignRight);
        QCOMPARE(g->Cell(1, 0), QString("单据编号"));
        QCOMPARE(g->Cell(0, 0), QString()); // one heading row: column 0 stays empty
        // One empty data row and the footer with its caption.
        QCOMPARE(g->RowCount(), 3);
        QCOMPARE(g->Cell(2, 2), QString("合计"));
        // ClearGridB writes the column number back into the layout and fills the index with
        // upper-case names, which makes the lookup below independent of case.
        QCOMPARE(f.dataCol_H["ColH"][4]["ColIdx"].get<int>(), 4);
        QCOMPARE(f.dataCol_H_Idx["O_SUPP_NM"].get<int>(), 2);
        // Cells by field name, case-insensitively; unknown names are harmless.
        f.SetCellsB(g, "o_code", 1, "JH-001");
        QCOMPARE(f.GetCellsB(g, "O_CODE", 1), QString("JH-001"));
        QCOMPARE(f.GetColIdxB(g, "nope"), -1);
        QCOMPARE(f.GetCellsB(g, "nope", 1), QString());
        f.SetCellsB(g, "nope", 1, "x");
        // The result keeps the order and the length of the list, with -1 in the place of an
        // unknown name, so positions still match the names asked for.
        QCOMPARE(f.GetColsB(g, "o_amount,nope,O_ID"), (TColArr{4, -1, 0}));
        // Returns the number of the column it changed, or -1 when the name is unknown.
        QCOMPARE(f.SetColShow(g, "o_code", false), 1);
        QVERIFY(g->IsColHidden(1));
        QCOMPARE(f.SetColShow(g, "nope", false), -1);
        // Paging a cleared grid gives one page.
        f.GetGridPageNum(g, 50);
        // An empty list counts as one page and not zero, so page 1 exists even without data.
        QCOMPARE(f.qPageNum, 1);
    }

    void twoHeadingRowsShowColumnZeroTitle() {
        TFFTestList f;
        // The grid is declared after the frame, its parent, so it is destroyed first and leaves
        // the parent's child list. In the other order the frame would delete an object on the
        // stack.
        QuilloGrid g(&f);
        // The second heading row is what brings out the title of column 0; with a single heading
        // row that cell stays empty. The three rows are two headings and one empty data row.
        g.SetFixedRows(2);
        Json layout = Layout();
        f.ClearGridB(&g, layout, f.dataCol_H_Idx, 2);
        QCOMPARE(g.Cell(0, 1), QString("序号"));
        QCOMPARE(g.RowCount(), 3);
    }

    // The row-action links draw the picture set's pictures: a sign from a font may be a
    // missing-glyph box where no installed font has it (the copy sign had none).
    void rowActionPicturesComeFromThePictureSet() {
        // Registration must come before the lookups, since the grid finds pictures by name in what
        // was registered.
        workspace::RegisterActionPictures();
        for (const char* name : {"add", "del", "edt", "cp", "lock", "ulck", "clockuser", "k", "g",
                                 "t", "pass", "cz", "lk", "hf", "zh"}) {
            const QPixmap registered = QuilloGrid::RegisteredPicture(QString::fromLatin1(name));
            QVERIFY2(!registered.isNull(), name);
            // The pictures are compared as images because QPixmap has no comparison of its
            // contents.
            QVERIFY2(registered.toImage() ==
                         platform::NamedPicture(QString::fromLatin1(name)).toImage(),
                     name);
        }
    }

    // Saved widths are applied by position, and a missing or unusable item leaves the layout's
    // width. "55,66" sets two columns and the others stay 100, 60 and 80.
    void savedWidthsApply_data() {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QList<int>>("widths");
        QTest::newRow("all") << "50,60,70,80,90" << QList<int>{50, 60, 70, 80, 90};
        QTest::newRow("fewer items") << "55,66" << QList<int>{55, 66, 100, 60, 80};
        // Zero and text are skipped but keep their place: 77 still goes to the third column, while
        // the first two fall back to 40 and 120.
        QTest::newRow("zero and text fall back") << "0,abc,77" << QList<int>{40, 120, 77, 60, 80};
        QTest::newRow("blanks separate") << "11 22,33" << QList<int>{11, 22, 33, 60, 80};
    }
    void savedWidthsApply() {
        QFETCH(QString, saved);
        QFETCH(QList<int>, widths);
        TFFTestList f;
        auto* g = new QuilloGrid(&f);
        g->setObjectName("ASG_Tp");
        // Written before ClearGridB, which is where saved widths are read. The value stays under
        // this key afterwards; the layout test uses the same key and expects plain layout widths,
        // so it has to run earlier.
        GridLayoutSettings::Write(GridLayoutSettings::ColWKey("TFFTestList", "ASG_Tp", 0), saved);
        Json layout = Layout();
        f.ClearGridB(g, layout, f.dataCol_H_Idx, 2);
        for (int c = 0; c < widths.size(); ++c)
            QCOMPARE(g->ColWidth(c), widths[c]);
    }

    void closingWritesWidthsReopeningRestores() {
        const QString key = GridLayoutSettings::ColWKey("TFFTestList", "ASG_M", 3);
        // Empties the key first, so that the opening widths come from the layout.
        GridLayoutSettings::Write(key, QString());
        {
            // The inner block destroys the first frame and grid, so the second pair can learn the
            // width 133 only from the saved settings.
            TFFTestList f;
            auto* g = new QuilloGrid(&f);
            g->setObjectName("ASG_M");
            // The tag is the last part of the key, so grids of the same name but another tag have
            // their widths stored apart.
            g->SetTag(3);
            Json layout = Layout();
            f.ClearGridB(g, layout, f.dataCol_H_Idx, 2);
            g->SetColWidth(2, 133);
            f.WriteColW_NB();
            // The hidden column is saved with its real width of 60, not as zero, so it keeps a
            // usable width if it is shown later.
            QCOMPARE(GridLayoutSettings::ReadText(key), QString("40,120,133,60,80"));
            QVERIFY(!g->IsColHidden(3)); // written with every column shown
        }
        TFFTestList f;
        auto* g = new QuilloGrid(&f);
        g->setObjectName("ASG_M");
        g->SetTag(3);
        Json layout = Layout();
        f.ClearGridB(g, layout, f.dataCol_H_Idx, 2);
        QCOMPARE(g->ColWidth(2), 133);
        // Only widths are saved. Whether a column is hidden comes from the layout again when the
        // grid is rebuilt.
        QVERIFY(g->IsColHidden(3));
    }

    void paging1000By50() {
        TFFTestList f;
        QuilloGrid g;
        Fill(g, 1000, true);
        f.GetGridPageNum(&g, 50);
        QCOMPARE(f.qPageNum, 20);
        QCOMPARE(f.qGridRowCount, 1000);
        // One past the last data row: data fills rows 1 to 1000, and row 1001 is the footer here.
        QCOMPARE(f.qMaxRow, 1001);
        QCOMPARE(f.qPageSERow[0].BeginRow, 1);
        // EndRow is exclusive. Page one covers rows 1 to 50, and the twentieth covers 951 to 1000.
        QCOMPARE(f.qPageSERow[0].EndRow, 51);
        QCOMPARE(f.qPageSERow[19].BeginRow, 951);
        QCOMPARE(f.qPageSERow[19].EndRow, 1001);

        // Pages are counted from 1 in the call but from 0 in qPageIdx. Page 3 is index 2 and
        // starts at row 2 * 50 + 1 = 101.
        f.SetGridPage(&g, 3, 1);
        QCOMPARE(f.qPageIdx, 2);
        // The heading and the footer stay visible on a page, so they add two to its fifty rows.
        QCOMPARE(g.VisibleRowCount(), 1 + 50 + 1);
        // Rows of other pages are hidden, not removed, so a visible position must be turned into a
        // real row before a cell is read.
        QCOMPARE(g.Cell(1, g.RealRowOfVisible(1)), QString("101"));
        QCOMPARE(g.Cell(1, g.RealRowOfVisible(50)), QString("150"));
        // Changing the page also moves the current row to the first row of that page, so no hidden
        // row stays selected.
        QCOMPARE(g.CurrentRow(), 101);
        QCOMPARE(f.GetPageNumStr(),
                 QString("<IND x=\"10\">每页显示             行，共<FONT color=\"#0000FF\">1000"
                         "</FONT>条数据，第 <FONT color=\"#0000FF\">3/20</FONT>  页"));

        f.SetGridPage(&g, 20, 1);
        QCOMPARE(g.VisibleRowCount(), 1 + 50 + 1);
        QCOMPARE(g.Cell(1, g.RealRowOfVisible(50)), QString("1000"));
        // Outside the pages nothing changes.
        f.SetGridPage(&g, 21, 1);
        f.SetGridPage(&g, 0, 1);
        // Page 21 and page 0 are both ignored, and the last valid page, index 19, stays.
        QCOMPARE(f.qPageIdx, 19);
        // Pager anchors.
        f.SetPageIdxClick(&g, "P:2");
        QCOMPARE(f.qPageIdx, 1);
        QCOMPARE(g.Cell(1, g.RealRowOfVisible(1)), QString("51"));
        // The anchor must match from start to end: capital P, colon, digits and nothing after
        // them. "P:3a" is refused as a whole, not read as page 3.
        for (const char* bad : {"Q:3", "P:3a", "P:", "P3", "p:3", ""}) {
            f.SetPageIdxClick(&g, bad);
            QCOMPARE(f.qPageIdx, 1);
        }
    }

    // The bar lists at most seven numbers, beginning three before the current page but not below
    // 1. Page 3 of 10 gives 1 to 7. The current page is plain text without a link.
    void pagerText_data() {
        QTest::addColumn<int>("page");
        QTest::addColumn<int>("pages");
        QTest::addColumn<QString>("text");
        QTest::newRow("3 of 10")
            << 3 << 10
            << "<P align=\"right\">  <A href=\"P:1\">首页</A>  <A href=\"P:2\">上一页</A>  "
               "<A href=\"P:1\">1</A>   <A href=\"P:2\">2</A>   3   <A href=\"P:4\">4</A>   "
               "<A href=\"P:5\">5</A>   <A href=\"P:6\">6</A>   <A href=\"P:7\">7</A>  "
               "<A href=\"P:4\">下一页</A>  <A href=\"P:10\">尾页</A>  </P>";
        QTest::newRow("1 of 10")
            << 1 << 10
            << "<P align=\"right\">   首页  上一页  1   <A href=\"P:2\">2</A>   <A "
               "href=\"P:3\">3</A>   <A href=\"P:4\">4</A>   <A href=\"P:5\">5</A>   <A "
               "href=\"P:6\">6</A>   <A href=\"P:7\">7</A>  <A href=\"P:2\">下一页</A>  <A "
               "href=\"P:10\">尾页</A>  </P>";
        // Near the end the list gets shorter and does not slide back: page 9 begins at 6 and stops
        // at 10, which leaves five numbers.
        QTest::newRow("9 of 10")
            << 9 << 10
            << "<P align=\"right\">  <A href=\"P:1\">首页</A>  <A href=\"P:8\">上一页</A>  "
               "<A href=\"P:6\">6</A>   <A href=\"P:7\">7</A>   <A href=\"P:8\">8</A>   9   "
               "<A href=\"P:10\">10</A>  <A href=\"P:10\">下一页</A>  <A href=\"P:10\">尾页</A>  "
               "</P>";
        // With nowhere to go, the four navigation words are still printed but carry no links.
        QTest::newRow("single page")
            << 1 << 1 << "<P align=\"right\">   首页  上一页  1  下一页  尾页  </P>";
    }
    void pagerText() {
        QFETCH(int, page);
        QFETCH(int, pages);
        QFETCH(QString, text);
        TFFTestList f;
        QuilloGrid g;
        // Ten rows per page and ten times as many rows as pages give exactly the wanted page
        // count, with no partly filled last page.
        Fill(g, pages * 10, false);
        f.GetGridPageNum(&g, 10);
        QCOMPARE(f.qPageNum, pages);
        f.SetGridPage(&g, page, 1);
        QCOMPARE(f.GetPageStrList(), text);
    }

    // The notice is ordinary cell text in the first data row, and cells are merged to make room
    // for it. Both have to go before real rows are shown.
    void emptyNotice() {
        TFFTestList f;
        QuilloGrid g;
        Json layout = Layout();
        f.ClearGridB(&g, layout, f.dataCol_H_Idx, 2);
        // An empty text selects the built-in notice, which tells the user to enter conditions and
        // run the query.
        f.SetGridEmptyState_(&g, QString());
        QCOMPARE(g.Cell(1, 1),
                 QString("请选择或输入查询条件，点击“查询”按钮来获得您想要的数据！！！"));
        QVERIFY(g.IsMergedCell(3, 1));
        // The merge includes column 3 and stops before column 4.
        QVERIFY(!g.IsMergedCell(4, 1));
        // A rebuild drops the notice and its merge.
        f.ClearGridB(&g, layout, f.dataCol_H_Idx, 2);
        QVERIFY(!g.IsMergedCell(3, 1));
        // One filled cell in the row is enough to hold the notice back, so existing data is not
        // covered.
        g.SetCell(2, 1, "data");
        f.SetGridEmptyState_(&g, "空");
        QCOMPARE(g.Cell(1, 1), QString());
        // So does a reset before a list is filled: the first row filled shows whole.
        f.ClearGridB(&g, layout, f.dataCol_H_Idx, 2);
        f.SetGridEmptyState_(&g, "空");
        QVERIFY(g.IsMergedCell(3, 1));
        // Undoes the merge without rebuilding the columns, which a list needs when it is filled
        // again in place.
        f.RecoveryGrid(&g);
        QVERIFY(!g.IsMergedCell(3, 1));
    }

    void noteMemo() {
        TFFTestList f;
        auto* memo = new QPlainTextEdit(&f);
        // The hint is put into the memo as real text. GetNodeTxt must therefore recognise it and
        // return empty, or the hint would be taken for the user's note.
        f.SetModeEmptyText(memo);
        QCOMPARE(memo->toPlainText(), TFFBase::MemoPlaceholder());
        QCOMPARE(f.GetNodeTxt(memo), QString());
        // Entering the memo removes the hint, so typing starts in an empty field.
        f.MMOEnter(memo);
        QCOMPARE(memo->toPlainText(), QString());
        memo->setPlainText("送货,上门\r\n第二行");
        // Commas are dropped from the note, and the line break comes back as a single \n.
        QCOMPARE(f.GetNodeTxt(memo), QString("送货上门\n第二行"));
        f.SetNodeTxt(memo, QString());
        QCOMPARE(f.GetNodeTxt(memo), QString());
        f.SetNodeTxt(memo, "备注");
        QCOMPARE(f.GetNodeTxt(memo), QString("备注"));
    }

    // Any one of three conditions allows editing: the record is the user's own, the user may edit
    // others' documents, or it is the main account. The logged-in user is 7, so owner 9 stands for
    // someone else.
    void editOtherUsersRecord_data() {
        QTest::addColumn<QString>("editDj");
        QTest::addColumn<QString>("isMain");
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("other user, no rights") << "0"
                                               << "0"
                                               << "9" << false;
        QTest::newRow("own record") << "0"
                                    << "0"
                                    << "7" << true;
        QTest::newRow("may edit others") << "1"
                                         << "0"
                                         << "9" << true;
        QTest::newRow("main account") << "0"
                                      << "1"
                                      << "9" << true;
    }
    void editOtherUsersRecord() {
        QFETCH(QString, editDj);
        QFETCH(QString, isMain);
        QFETCH(QString, owner);
        QFETCH(bool, allowed);
        // The rights are read from the object under "S", where flags and the id are strings and
        // not numbers. The session host is shared by the whole program, so the data is set anew
        // for each row.
        Json s = {{"S",
                   {{"US_EditDj", editDj.toStdString()},
                    {"US_IsMain", isMain.toStdString()},
                    {"US_ID", "7"}}}};
        core::SessionHost().SetUserData(s);
        TFFTestList f;
        QCOMPARE(f.checkUserEditIt(owner), allowed);
    }

    void printDataKeepsEarlierKeys() {
        TFFTestList f;
        // An empty title falls back to the file name, and the name gets the .grf ending. Later
        // calls add keys to the same object and do not start a new one.
        f.AddFileToPrint("进货订单", "");
        f.AddGridRowToPrint(1, 5, 0);
        f.AddPrm("空行", "是");
        f.AddPrm("通用", true);
        f.AddPrm("表尾高", 0.6);
        f.AddPrm("上左", Json{{"供应商", "甲"}});
        QCOMPARE(QString::fromStdString(f.qPrmHFData["报表"]), QString("进货订单.grf"));
        QCOMPARE(QString::fromStdString(f.qPrmHFData["标题"]), QString("进货订单"));
        // A string literal converts to bool more readily than to QString in C++. The stored type
        // is therefore checked, because a wrong overload would turn the text into true.
        QVERIFY(f.qPrmHFData["空行"].is_string());
        QVERIFY(f.qPrmHFData["通用"].is_boolean());
        QCOMPARE(f.qPrmHFData["ERow"].get<int>(), 5);
        f.AddFileToPrint("销售订单", "销售");
        // A second call replaces the title, while keys added in between, such as the object
        // checked next, stay.
        QCOMPARE(QString::fromStdString(f.qPrmHFData["标题"]), QString("销售"));
        QVERIFY(f.qPrmHFData["上左"].is_object());
    }

    void isNullClearsAndReports() {
        TFFTestList f;
        QStringList shown;
        core::SetInfoMessageHandler([&](QWidget*, const QString& t) { shown << t; });
        // An empty object is not null: a record without fields counts as found.
        QVERIFY(!f.IsNull(Json::object(), true));
        QCOMPARE(f.cleared, 0);
        // With false as second argument the answer is given quietly. No message is shown and the
        // screen is not cleared, which is why cleared stands at 1 after the next call and not at
        // 2.
        QVERIFY(f.IsNull(Json(), false));
        QVERIFY(shown.isEmpty());
        QVERIFY(f.IsNull(Json(), true));
        QCOMPARE(f.cleared, 1);
        QCOMPARE(shown, QStringList{"没有找到数据，可能已被删除！请返回刷新后重试"});
        // The handler writes to the local list shown, so it is taken out before the list is
        // destroyed.
        core::SetInfoMessageHandler({});
    }

    // Help texts come from the local cache's sys_help table, found by the screen title.
    void readHelpShowsTheLocalText() {
        TFFTestList f;
        const QString path = core::LocalCachePath();
        // Starts without a cache file, whatever ran before.
        QFile::remove(path);
        // No cache file yet: nothing opens, nothing fails.
        auto early = testing::OnNextModal([](QWidget* d) { d->close(); }, 300);
        f.ReadHelp("商品管理");
        QTest::qWait(350);
        QVERIFY(!early->seen);
        QVERIFY(core::TSQLiteDB::CreateDatabaseFile(path));
        {
            // The inner block closes this connection, so the table and its row are in place before
            // ReadHelp opens the same file.
            core::TSQLiteDB db(path);
            db.getQry("CREATE TABLE sys_help (H_ID INTEGER PRIMARY KEY, H_Model TEXT, H_Cpt TEXT, "
                      "H_Text TEXT, UpdateDate TEXT)");
            QVERIFY(db.insertData("sys_help", {{"H_ID", 1},
                                               {"H_Model", "商品管理"},
                                               {"H_Cpt", "商品管理帮助"},
                                               {"H_Text", "<b>新增</b>商品"}}));
        }
        QString body;
        // The text has to be read while the dialog is open, before the button click closes it.
        auto seen = testing::OnNextModal([&](QWidget* d) {
            if (auto* b = d->findChild<QTextBrowser*>("HTC_1"))
                body = b->toPlainText();
            testing::ClickButton(d, "btn1");
        });
        f.ReadHelp("商品管理");
        QVERIFY(seen->seen);
        QCOMPARE(seen->text, QString("商品管理帮助"));
        // The bold tags are gone, which shows that the help text was rendered as HTML and not
        // shown as source.
        QCOMPARE(body, QString("新增商品"));
        // An unknown screen and an empty name open nothing.
        for (const QString& name : {QString("库存盘点"), QString()}) {
            auto none = testing::OnNextModal([](QWidget* d) { d->close(); }, 300);
            f.ReadHelp(name);
            QTest::qWait(350);
            QVERIFY2(!none->seen, qPrintable(name));
        }
        QFile::remove(path);
    }
};

QTEST_MAIN(TestFrameBase)
#include "tst_FrameBase.moc"
