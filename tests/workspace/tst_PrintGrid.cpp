/*
 * Sends list grids through PrintGrid and checks what reaches the printer. A handler installed by
 * Capture stands in for the printer dialog: it copies the report's columns, records, parameters
 * and footer height into cap_ and directs the output to a PDF in a temporary directory. The tests
 * then read cap_ and, where the page itself matters, the text of the PDF. Templates are looked up
 * in the Report folder of that directory, so writing or removing a .grf file there chooses between
 * a template's layout and the generic one. Further tests cover refusals, templates fetched from a
 * running service, and the preview window.
 */
#include <workspace/TFPreview.h>
#include <workspace/UPrintGrid.h>

#include <core/gateway/ClientSettings.h>
#include <core/login/TUserConfig.h>
#include <core/util/MessageSink.h>
#include <core/util/Rights.h>
#include <core/util/SessionHost.h>

#include "common/PdfText.h"
#include "common/ServiceProcess.h"
#include "common/TestDoubles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <poppler/qt6/poppler-qt6.h>

using namespace workspace;
using platform::QuilloGrid;
namespace rpt = platform::report;

namespace {

// A session host that answers section keys from its session.
class PrintHost : public TestHost {
public:
    // Looks the value up in data at each call, so a test that replaces host_.data changes the
    // account for the next print.
    std::string GetUserDataStr(const std::string& s, const std::string& k) const override {
        return core::SessionValueText(data, s, k);
    }
};

// The columns cover the cases a print must tell apart. Numbers 1 to 4 and 8 are printable; the
// selection box, the ishide column, the zero-width one and the action column must not appear. 供应商
// has a width below the minimum and no align, which shows the defaults.
Json Layout() {
    return Json::parse(R"({"ColH":[
        {"field":"sel","title":"选","ColIdx":0,"width":30},
        {"field":"o_code","title":"单据编号","ColIdx":1,"width":120,"align":"left"},
        {"field":"o_supp","title":"供应商","ColIdx":2,"width":20},
        {"field":"o_amount","title":"金额","ColIdx":3,"width":80,"align":"right"},
        {"field":"o_state","title":"状态","ColIdx":4,"width":60,"align":"center"},
        {"field":"secret","title":"内部","ColIdx":5,"width":60,"ishide":true},
        {"field":"o_zero","title":"零宽","ColIdx":6,"width":0},
        {"field":"act","title":"操作","ColIdx":7,"width":80},
        {"field":"o_memo","title":"备注","ColIdx":8,"width":90}]})");
}

// A list grid: one heading row and `rows` data rows.
void FillGrid(QuilloGrid& g, int rows) {
    // Nine columns to match ColIdx 0 to 8 in Layout(); row 0 is the heading, so data starts at row
    // 1.
    g.SetColCount(9);
    g.SetRowCount(1 + rows);
    for (int c = 0; c < 9; ++c)
        g.SetColWidth(c, 60);
    g.BeginUpdate();
    for (int r = 1; r <= rows; ++r) {
        // Padded to four digits, so row 5 becomes JH-0005 and a test can tell the grid row from
        // the printed code.
        g.SetCell(1, r, QStringLiteral("JH-%1").arg(r, 4, 10, QChar('0')));
        g.SetCell(2, r, QStringLiteral("供应商%1").arg(r));
        // Row 5 gives 5 * 10.5, written as "52.50".
        g.SetCell(3, r, QString::number(r * 10.5, 'f', 2));
        // Odd rows hold a picture tag, which prints as 已审核; even rows stay empty.
        // checkColumnSkipsEmptyRows relies on this pattern.
        g.SetCell(4, r, r % 2 ? QStringLiteral("<IMG src=\"sh\">") : QString());
        g.SetCell(7, r, QStringLiteral("<A href=\"edit\"><IMG src=\"edit\"></A>"));
        g.SetCell(8, r, QStringLiteral("备注%1").arg(r));
    }
    g.EndUpdate();
}

// A print request for grid rows SRow to ERow, both included: 1 to 12 makes 12 records. A checkCol
// of -1 switches off the skipping of empty rows. Tests with another number of grid rows have to
// adjust ERow.
Json ListData(const QString& name) {
    Json d = Json::object();
    d["报表"] = (name + QStringLiteral(".grf")).toStdString();
    d["标题"] = name.toStdString();
    d["SRow"] = 1;
    d["ERow"] = 12;
    d["checkCol"] = -1;
    return d;
}

// What a print left behind, captured from inside the printer dialog.
struct Captured {
    // True only if the dialog's owner was the preview that CurrentPreview() returned at that
    // moment.
    bool seen = false;
    bool isSys = false;
    QStringList columns;           // visible column names
    QStringList hidden;            // hidden column names
    std::vector<QStringList> rows; // visible columns' texts per record
    QMap<QString, QString> params;
    // Starts below zero so that a print that never reached the dialog can't match an expected
    // height, not even 0.0.
    double footer = -1;
    QList<int> aligns;
    QList<double> widths;
};

} // namespace

// host_ is registered by address, and the handlers capture this object, so both must live as long
// as anything prints. init() puts the account, the messages and the capture back before each test.
class TestPrintGrid : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    PrintHost host_;
    QStringList messages_;
    Captured cap_;

    // A QVERIFY that fails here leaves only this helper, and the calling test goes on. The file is
    // closed on return, so its text is on disk before PrintGrid looks for it.
    void WriteTemplate(const QString& name, const QByteArray& text) {
        QDir().mkpath(dir_.filePath(QStringLiteral("Report")));
        QFile f(dir_.filePath(QStringLiteral("Report/") + name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    // cap_ is cleared here and again when the handler runs, so a second print in one test leaves
    // only its own data. A print refused before the dialog leaves cap_ as it was, so checks for a
    // refusal must come before a successful print in the same test.
    void Capture() {
        cap_ = Captured();
        TFPreview::SetPrintDialogHandler([this](QWidget* owner, QPrinter* printer) {
            cap_ = Captured();
            auto* dlg = qobject_cast<TFPreview*>(owner);
            cap_.seen = dlg && dlg == CurrentPreview();
            if (!dlg)
                return false;
            // The values are copied because the preview that owns the report is gone once
            // PrintGrid returns.
            rpt::Report& r = dlg->GridppReport1();
            cap_.isSys = dlg->IsSys();
            // Names, aligns and widths are added in the same pass, so the same index means the
            // same visible column in all three lists.
            for (const rpt::ReportColumn& c : r.Columns()) {
                (c.visible ? cap_.columns : cap_.hidden) << c.name;
                if (c.visible) {
                    cap_.aligns << c.align;
                    cap_.widths << c.width;
                }
            }
            // One list per record, in the order of cap_.columns: rows[1][3] is the fourth visible
            // column of the second record.
            for (int i = 0; i < r.RecordCount(); ++i) {
                QStringList row;
                for (const rpt::ReportColumn& c : r.Columns())
                    if (c.visible)
                        row << r.ColumnText(i, c);
                cap_.rows.push_back(row);
            }
            for (const rpt::ReportParameter& p : r.Parameters())
                cap_.params[p.name] = p.value;
            cap_.footer = r.reportFooter.height;
            // Printing to a PDF file needs no installed printer. The file name is fixed, so each
            // print replaces the one before.
            printer->setOutputFormat(QPrinter::PdfFormat);
            printer->setOutputFileName(dir_.filePath(QStringLiteral("printed.pdf")));
            // Accepts the dialog, so the print goes on and writes the file.
            return true;
        });
    }

    // A main account with an empty rights list; the tests show that it may print without holding
    // any single right.
    void MainAccount() {
        host_.data = Json::parse(R"({"S":{"US_IsMain":"1","CU_Name":"李四","UG_List":"[]"},
                                     "M":{}})");
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        // Set before the first print, so that the Report folder is looked for under dir_.
        qputenv("QUILLO_PROGRAM_DIR", dir_.path().toUtf8());
        core::RegisterSessionHost(&host_);
        core::SetInfoMessageHandler([this](QWidget*, const QString& t) { messages_ << t; });
        // The shop name that a print shows as 公司名称.
        core::UserConfig.PermGroup = Json::parse(R"({"Cntt":"好运商行"})");
    }

    // Qt Test calls this before each test function and each data row.
    void init() {
        MainAccount();
        messages_.clear();
        // Several tests print under this name, and some write a template for it. Left in place, it
        // would turn the next generic print into a template print.
        QFile::remove(dir_.filePath(QStringLiteral("Report/进货订单查询.grf")));
        Capture();
    }

    // Without a template: the generic one, one column per printable grid column.
    void listWithoutTemplate() {
        QuilloGrid g;
        FillGrid(g, 12);
        g.SetColWidth(8, 0); // the memo column is hidden in the grid
        PrintGrid(&g, Layout(), ListData(QStringLiteral("进货订单查询")), false);
        QVERIFY(cap_.seen);
        // True for the generic layout, false when a template file was used.
        QVERIFY(cap_.isSys);
        QCOMPARE(cap_.columns, (QStringList{"单据编号", "供应商", "金额", "状态"}));
        // A column the layout allows but the grid shows at width 0 stays in the report as
        // invisible, unlike the ones the layout rules out, which are missing altogether.
        QCOMPARE(cap_.hidden, QStringList{"备注"});
        QCOMPARE(cap_.aligns,
                 (QList<int>{rpt::AlignLeft, rpt::AlignCenter, rpt::AlignRight, rpt::AlignCenter}));
        // A tenth of the layout width: 120 gives 12.0, and 20 is first raised to 30 and gives 3.0.
        QCOMPARE(cap_.widths, (QList<double>{12.0, 3.0, 8.0, 6.0})); // below 30 counts as 30
        QCOMPARE(cap_.rows.size(), size_t(12));
        QCOMPARE(cap_.rows[0], (QStringList{"JH-0001", "供应商1", "10.50", "已审核"}));
        // Grid row 2 is even, so its state cell is empty and prints nothing.
        QCOMPARE(cap_.rows[1][3], QString());
        QCOMPARE(cap_.params["公司名称"], QStringLiteral("好运商行"));
        QCOMPARE(cap_.params["制单人"], QStringLiteral("李四"));
        QCOMPARE(cap_.params["标题"], QStringLiteral("进货订单查询"));
        // With the last argument false, PrintGrid prints and takes the preview down before it
        // returns.
        QVERIFY(!CurrentPreview());

        // The capture shows what the report held; the PDF shows what was drawn, including that the
        // hidden memo column left no text.
        std::unique_ptr<Poppler::Document> doc =
            Poppler::Document::load(dir_.filePath(QStringLiteral("printed.pdf")));
        QVERIFY(doc);
        QCOMPARE(doc->numPages(), 1);
        const QString text = PdfPageText(*doc, 0);
        QVERIFY(text.contains(QStringLiteral("JH-0012")));
        QVERIFY(text.contains(QStringLiteral("好运商行")));
        QVERIFY(!text.contains(QStringLiteral("备注3")));
    }

    // With the template: its own layout, records from the grid by title.
    void listWithTemplate() {
        WriteTemplate(QStringLiteral("进货订单查询.grf"), R"({"QuilloReport":1,
            "parameters":[{"name":"标题"}],
            "fields":[{"name":"单据编号"},{"name":"金额"}],
            "columns":[{"name":"单据编号","title":"单号","field":"单据编号","width":4},
                       {"name":"金额","title":"金额","field":"金额","width":3}]})");
        QuilloGrid g;
        FillGrid(g, 12);
        Json d = ListData(QStringLiteral("进货订单查询"));
        d["ERow"] = 14; // past the grid: empty records
        PrintGrid(&g, Layout(), d, false);
        QVERIFY(cap_.seen);
        QVERIFY(!cap_.isSys);
        QCOMPARE(cap_.columns, (QStringList{"单据编号", "金额"}));
        QCOMPARE(cap_.rows.size(), size_t(14));
        // The fifth record is grid row 5, and its cells were found by matching the field names to
        // the layout's titles.
        QCOMPARE(cap_.rows[4], (QStringList{"JH-0005", "52.50"}));
        // Rows 1 to 14 are asked for and the grid ends at 12, so the last two records are blank
        // rather than left out.
        QCOMPARE(cap_.rows[13], (QStringList{"", ""}));
        // The generic parameters are not filled into a real template unless asked.
        QVERIFY(!cap_.params.contains("单号"));
    }

    // Records given in "数据": used with the template, dropped for the generic one.
    void documentRecords() {
        // dbField names the key in a given record, so c_name fills 名称. The key "x" below belongs
        // to no field and is ignored.
        WriteTemplate(QStringLiteral("进货订单查询.grf"), R"({"QuilloReport":1,
            "fields":[{"name":"名称","dbField":"c_name"},{"name":"数量","dbField":"oe_qty"}],
            "columns":[{"name":"名称","field":"名称","width":5},
                       {"name":"数量","field":"数量","width":2}]})");
        Json d = ListData(QStringLiteral("进货订单查询"));
        Json rows = Json::array();
        for (int i = 1; i <= 5; ++i)
            rows.push_back({{"c_name", "商品" + std::to_string(i)}, {"oe_qty", i}, {"x", "y"}});
        d["数据"] = rows;
        QuilloGrid g;
        // Three grid rows against five given records, so the record count tells which source was
        // used.
        FillGrid(g, 3);
        PrintGrid(&g, Layout(), d, false);
        // ERow is still 12 here: the row range doesn't limit or pad records that come with the
        // request.
        QCOMPARE(cap_.rows.size(), size_t(5));
        QCOMPARE(cap_.rows[2], (QStringList{"商品3", "3"}));

        QFile::remove(dir_.filePath(QStringLiteral("Report/进货订单查询.grf")));
        // The records now come from the grid, so the range has to end at its last row, or blank
        // records would follow.
        d["ERow"] = 3;
        PrintGrid(&g, Layout(), d, false);
        QVERIFY(cap_.isSys);
        QCOMPARE(cap_.rows.size(), size_t(3));
        QCOMPARE(cap_.rows[2][0], QStringLiteral("JH-0003"));
    }

    void checkColumnSkipsEmptyRows() {
        QuilloGrid g;
        FillGrid(g, 6);
        Json d = ListData(QStringLiteral("进货订单查询"));
        d["SRow"] = 0; // the heading row is a fixed cell: printed
        d["ERow"] = 6;
        // Column 4 is the state, filled in rows 1, 3 and 5. Together with the heading row that
        // makes four records.
        d["checkCol"] = 4;
        PrintGrid(&g, Layout(), d, false);
        QCOMPARE(cap_.rows.size(), size_t(4));
        QCOMPARE(cap_.rows[1][0], QStringLiteral("JH-0001"));
        // Record 3 is grid row 5, because rows 2 and 4 were skipped.
        QCOMPARE(cap_.rows[3][0], QStringLiteral("JH-0005"));
    }

    // "上左" pairs, "下一"/"下二" joined, and the footer height that follows.
    void lowerLinesJoined_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("upLeft");
        QTest::addColumn<QString>("low1");
        QTest::addColumn<QString>("low2");
        QTest::addColumn<double>("footer");
        // Each pair becomes "name:value", pairs are joined by four spaces, and a pair with an
        // empty value is dropped, as 经手人 is here. The footer is 表尾高 plus 0.8 for each lower line
        // in use: 0.6 + 2 * 0.8 = 2.2.
        QTest::newRow("pairs") << QByteArray(R"({"上左":{"供应商":"好运","经手人":""},
            "下一":{"合计":"12.50","大写":"拾贰元伍角"},"下二":{"备注":"急"},"表尾高":0.6})")
                               << "供应商:好运"
                               << "合计:12.50    大写:拾贰元伍角"
                               << "备注:急" << 2.2;
        // 合计 is empty, so the first line has nothing left and the second takes its place. Only one
        // line counts: 0.6 + 0.8 = 1.4.
        QTest::newRow("second moves up")
            << QByteArray(R"({"下一":{"合计":""},"下二":{"备注":"急"},"表尾高":0.6})") << ""
            << "备注:急"
            << "" << 1.4;
        // A plain string is taken as it stands, and 下一右 shares the first line, so it adds no
        // height.
        QTest::newRow("plain texts")
            << QByteArray(R"({"上左":"左边","下一":"第一行","下一右":"右","表尾高":0.6})") << "左边"
            << "第一行"
            << "" << 1.4;
        // With no lower line and no 表尾高 the footer has no height.
        QTest::newRow("nothing") << QByteArray(R"({})") << ""
                                 << ""
                                 << "" << 0.0;
    }
    void lowerLinesJoined() {
        QFETCH(QByteArray, data);
        QuilloGrid g;
        FillGrid(g, 2);
        Json d = ListData(QStringLiteral("进货订单查询"));
        // Adds the row's keys to the request and would replace any that are already there.
        d.update(Json::parse(data.toStdString()));
        PrintGrid(&g, Layout(), d, false);
        QVERIFY(cap_.seen);
        // QTEST compares with the data column of that name. Reading the map gives an empty string
        // for a missing parameter, so missing and empty count as the same here.
        QTEST(cap_.params["上左"], "upLeft");
        QTEST(cap_.params["下一"], "low1");
        QTEST(cap_.params["下二"], "low2");
        QFETCH(double, footer);
        // Sums such as 0.6 + 0.8 aren't exact in binary, so the heights are compared with a small
        // tolerance.
        QVERIFY2(qAbs(cap_.footer - footer) < 1e-9, qPrintable(QString::number(cap_.footer)));
    }

    void refusedRight() {
        // A secondary account whose one right belongs to code 10001, which doesn't cover this
        // list. The main account is put back before the next case, so that refusal can come only
        // from the unknown name.
        host_.data = {{"S", {{"US_IsMain", "0"}, {"UG_List", R"([{"ReCode":10001,"J1":true}])"}}}};
        QuilloGrid g;
        FillGrid(g, 2);
        PrintGrid(&g, Layout(), ListData(QStringLiteral("进货订单查询")), false);
        QVERIFY(!cap_.seen);
        QCOMPARE(messages_, QStringList{core::NoRightMessage()});
        // A name outside the template table is refused with the same message.
        MainAccount();
        messages_.clear();
        PrintGrid(&g, Layout(), ListData(QStringLiteral("无此报表")), false);
        QVERIFY(!cap_.seen);
        QCOMPARE(messages_, QStringList{core::NoRightMessage()});
        // No "报表": silent.
        messages_.clear();
        PrintGrid(&g, Layout(), Json::object(), false);
        QVERIFY(messages_.isEmpty());
        // Even a valid request from the main account neither prints nor shows a message through
        // this function.
        PrintGridNone(ListData(QStringLiteral("进货订单查询")), Layout());
        QVERIFY(!cap_.seen);
        QVERIFY(messages_.isEmpty());
    }

    // A name is refused if it holds a slash of either kind or two dots in a row, starts with a
    // dot, or is empty. "a..grf" fails although it couldn't leave the folder.
    void templateNamesChecked_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("safe");
        QTest::newRow("plain") << "进货订单.grf" << true;
        QTest::newRow("up") << "../x.grf" << false;
        QTest::newRow("dots") << "a..grf" << false;
        QTest::newRow("slash") << "Report/x.grf" << false;
        QTest::newRow("back") << "a\\b.grf" << false;
        QTest::newRow("hidden") << ".grf" << false;
        QTest::newRow("empty") << "" << false;
    }
    void templateNamesChecked() {
        QFETCH(QString, name);
        QFETCH(bool, safe);
        QCOMPARE(IsSafeTemplateName(name), safe);
        // The path must be empty for exactly the names that are refused, so the two functions have
        // to change together.
        QCOMPARE(ReportTemplatePath(name).isEmpty(), !safe);
    }

    // Every name of the template table is served, in our format, and a fetched one prints with
    // its own layout and the grid's columns.
    void servedTemplates() {
        // The macro is a string literal, joined to the path when compiling, so the test reads the
        // templates in the source tree.
        const QString dataDir = QStringLiteral(QUILLO_SOURCE_DIR "/service/data");
        int listed = 0;
        QStringList others;
        QDirIterator it(dataDir, {QStringLiteral("*.grf")}, QDir::Files);
        while (it.hasNext()) {
            const QString path = it.next();
            rpt::Report r;
            QString err;
            QVERIFY2(r.Load(path, &err), qPrintable(path + ": " + err));
            QVERIFY(r.HasParameter(QStringLiteral("下二右")));
            QVERIFY(r.Section(QStringLiteral("ReportFooter1")));
            if (core::IsListedTemplet(it.fileName()))
                ++listed;
            else
                others << it.fileName();
        }
        // An exact count: adding or removing a listed template means changing this number.
        QCOMPARE(listed, 70);
        // The directory is read in no promised order, so the names are sorted before they are
        // compared.
        others.sort();
        QCOMPARE(others, (QStringList{"sellout.grf", "selloutqr.grf", "strgup.grf"}));

        ServiceProcess svc;
        QVERIFY2(svc.start(), qPrintable(svc.error()));
        core::SetServiceBaseOverride(svc.baseUrl());
        QWidget main;
        main.resize(800, 600);
        main.show();
        host_.window = &main;
        // The first name is the file asked of the service, the second the file written locally.
        // One bad name is tried in each place, and either must be enough to refuse.
        QVERIFY(!FetchReportTemplate(QStringLiteral("../quillo.db"), QStringLiteral("x.grf"), {}));
        QVERIFY(!FetchReportTemplate(QStringLiteral("strgup.grf"), QStringLiteral("../x.grf"), {}));
        QVERIFY(FetchReportTemplate(QStringLiteral("销售明细表.grf"),
                                    QStringLiteral("销售明细表.grf"), {}));
        // Stores strgup.grf under another name, which shows that the local name doesn't have to
        // match the served one.
        QVERIFY(FetchReportTemplate(QStringLiteral("strgup.grf"), QStringLiteral("进货入库单.grf"),
                                    {}));
        // main is a local variable, so the host must not keep its address beyond this test.
        host_.window = nullptr;
        QVERIFY(QFile::exists(dir_.filePath(QStringLiteral("Report/进货入库单.grf"))));

        QuilloGrid g;
        FillGrid(g, 4);
        Json d = ListData(QStringLiteral("销售明细表"));
        d["ERow"] = 4;
        d["上左"] = Json{{"客户", "好运"}};
        PrintGrid(&g, Layout(), d, false);
        QVERIFY(cap_.seen);
        QVERIFY(!cap_.isSys);
        // The five are the four of the generic test plus 备注, which is visible because this grid
        // keeps each column at width 60.
        QCOMPARE(cap_.columns.size(), 5); // generated from the layout by the template's request
        QCOMPARE(cap_.rows.size(), size_t(4));
        QCOMPARE(cap_.params["公司名称"], QStringLiteral("好运商行"));
        // A served template lays itself out from the grid: it prints the generic head lines.
        QCOMPARE(cap_.params["上左"], QStringLiteral("客户:好运"));
    }

    // The preview: toolbar state, a second request ignored, save and export.
    void previewToolbarAndSecondRequest() {
        QuilloGrid g;
        // Enough rows to fill at least three pages, which the page navigation below needs.
        FillGrid(g, 120);
        Json d = ListData(QStringLiteral("进货订单查询"));
        d["ERow"] = 120;
        // Set as the last check passes. A QVERIFY that fails inside the lambda only leaves the
        // lambda, so the test needs this flag to know that it ran to the end.
        bool checked = false;
        QString pdf = dir_.filePath(QStringLiteral("saved.pdf"));
        QString xlsx = dir_.filePath(QStringLiteral("saved.xlsx"));
        QString savedName;
        // PrintGrid with true as its last argument doesn't return until the preview closes. The
        // timer is therefore queued first and fires inside the preview's event loop, while the
        // captured locals are still alive.
        QTimer::singleShot(0, this, [&] {
            TFPreview* dlg = CurrentPreview();
            QVERIFY(dlg);
            QVERIFY(dlg->isVisible());
            QCOMPARE(dlg->windowTitle(), QStringLiteral("打印预览"));
            // A second request while open is ignored.
            PrintGrid(&g, Layout(), d, true);
            QCOMPARE(CurrentPreview(), dlg);
            // Lets queued events run before the pages are counted.
            QCoreApplication::processEvents();
            const int pages = dlg->PageCount();
            QVERIFY(pages >= 3);
            auto* cur = dlg->findChild<QLineEdit*>(QStringLiteral("AEDT_CurPageNoEdit"));
            auto* zoom = dlg->findChild<QLineEdit*>(QStringLiteral("AEDT_ZoomPercentEdit"));
            auto* cols = dlg->findChild<QLineEdit*>(QStringLiteral("AEDT_ColsPageEdit"));
            auto* single = dlg->findChild<QToolButton*>(QStringLiteral("ATB_SinglePage"));
            auto* multi = dlg->findChild<QToolButton*>(QStringLiteral("ATB_MultiPage"));
            QCOMPARE(cur->text(), QStringLiteral("1/%1").arg(pages));
            QVERIFY(single->isChecked() && !multi->isChecked());
            // Only one of the two edits is usable at a time: zoom for a single page, the number of
            // columns for several.
            QVERIFY(zoom->isEnabled() && !cols->isEnabled());
            QTest::mouseClick(dlg->findChild<QToolButton*>(QStringLiteral("ATB_NextPage")),
                              Qt::LeftButton);
            QCOMPARE(dlg->CurPageNo(), 2);
            QCOMPARE(cur->text(), QStringLiteral("2/%1").arg(pages));
            // Typing a page and leaving the edit goes there ("3/…" takes the part before "/").
            cur->setFocus();
            // Selected so that the typed text replaces the old "2/…" instead of being added to it.
            cur->selectAll();
            QTest::keyClicks(cur, QStringLiteral("3/9"));
            // Emitted by hand, because the test neither presses Enter nor moves the focus away.
            emit cur->editingFinished();
            QCOMPARE(dlg->CurPageNo(), 3);
            zoom->setText(QString());
            QTest::keyClicks(zoom, QStringLiteral("50"));
            emit zoom->editingFinished();
            QCOMPARE(dlg->ZoomPercent(), 50);
            QTest::mouseClick(dlg->findChild<QToolButton*>(QStringLiteral("ATB_ZoomIn")),
                              Qt::LeftButton);
            // Checks the direction only, so the size of a zoom step may change.
            QVERIFY(dlg->ZoomPercent() > 50);
            QTest::mouseClick(multi, Qt::LeftButton);
            QCOMPARE(dlg->ViewMode(), 3);
            QVERIFY(multi->isChecked() && !single->isChecked());
            QVERIFY(!zoom->isEnabled() && cols->isEnabled());
            QTest::mouseClick(single, Qt::LeftButton);
            QCOMPARE(dlg->ViewMode(), 2);

            // Save: never into the Report folder.
            QString target = dir_.filePath(QStringLiteral("Report/进货订单查询.pdf"));
            // The handler holds target by reference, so assigning a new path below changes its
            // next answer without installing it again.
            TFPreview::SetSaveFileHandler(
                [&](QWidget*, const QString&, const QString& name, const QString&) {
                    savedName = name;
                    return target;
                });
            QTest::mouseClick(dlg->findChild<QToolButton*>(QStringLiteral("ATB_Save")),
                              Qt::LeftButton);
            // The proposed name is the request's 标题 plus the extension.
            QCOMPARE(savedName, QStringLiteral("进货订单查询.pdf"));
            QVERIFY(!QFile::exists(target));
            // The one message is the refusal to save; the second PrintGrid request above was
            // ignored without any.
            QCOMPARE(messages_.size(), 1);
            target = pdf;
            QTest::mouseClick(dlg->findChild<QToolButton*>(QStringLiteral("ATB_Save")),
                              Qt::LeftButton);
            QVERIFY(QFile::exists(pdf));
            target = xlsx;
            QTest::mouseClick(dlg->findChild<QToolButton*>(QStringLiteral("ATB_Export")),
                              Qt::LeftButton);
            QVERIFY(savedName.endsWith(QStringLiteral(".xlsx")));
            // Title, eight more characters and ".xlsx": 6 + 8 + 5 = 19. Only the length of the
            // middle part is checked.
            QCOMPARE(savedName.size(), QStringLiteral("进货订单查询").size() + 8 + 5);
            QVERIFY(QFile::exists(xlsx));
            // The handler refers to target, which ends with this lambda, so it has to be removed
            // first.
            TFPreview::SetSaveFileHandler({});
            checked = true;
            // Closes the preview, which lets the waiting PrintGrid call return.
            dlg->reject();
        });
        // The folder has to exist, or the save into it could fail for that reason and the refusal
        // would prove nothing.
        QDir().mkpath(dir_.filePath(QStringLiteral("Report")));
        PrintGrid(&g, Layout(), d, true);
        QVERIFY(checked);
        QVERIFY(!CurrentPreview());
        std::unique_ptr<Poppler::Document> doc = Poppler::Document::load(pdf);
        QVERIFY(doc);
        QVERIFY(doc->numPages() >= 3);
        // Pages count from 0, so this is the last one. Finding row 120 there shows that the saved
        // file holds the whole list and not just the page on view.
        QVERIFY(PdfPageText(*doc, doc->numPages() - 1).contains(QStringLiteral("JH-0120")));
    }
};

QTEST_MAIN(TestPrintGrid)
#include "tst_PrintGrid.moc"
