// Opens the print preview of a purchase-order list with the served template and saves a picture
// of the window: preview-shot OUT.png [template folder]. Run under a display (xvfb-run).
#include <workspace/TFPreview.h>
#include <workspace/UPrintGrid.h>

#include <core/login/TUserConfig.h>
#include <core/util/SessionHost.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {
// Stands in for the application's session with fixed JSON data. SetUserData swaps the whole tree,
// while SetUserDataStr and SetServerConnState drop their arguments, so GetUserDataStr keeps
// answering from data. MainWindow returns null because this tool has no main window.
class ShotHost : public core::ISessionHost {
public:
    core::Json data = core::Json::parse(R"({"S":{"US_IsMain":"1","CU_Name":"王小明"},"M":{}})");
    const core::Json& UserData() const override { return data; }
    void SetUserData(const core::Json& d) override { data = d; }
    std::string GetUserDataStr(const std::string& s, const std::string& k) const override {
        return core::SessionValueText(data, s, k);
    }
    void SetUserDataStr(const std::string&, const std::string&, const std::string&) override {}
    void SetServerConnState(bool, double) override {}
    QWidget* MainWindow() const override { return nullptr; }
};
} // namespace

// Exits with 2 for a missing argument, 1 when no picture was saved and 0 when it was.
int main(int argc, char** argv) {
    // Built before argc is tested because Qt removes the options it recognises, such as -platform,
    // leaving OUT at argv[1].
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: preview-shot OUT.png [template folder]\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    const QString templates =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(QUILLO_TEMPLATES_DIR);
    // The folder is deleted when prog goes out of scope, so prog has to outlive the PrintGrid
    // call.
    QTemporaryDir prog;
    qputenv("QUILLO_PROGRAM_DIR", prog.path().toUtf8());
    // QFile::copy does not create folders, so Report must exist first.
    QDir().mkpath(prog.filePath(QStringLiteral("Report")));
    QFile::copy(templates + QStringLiteral("/进货订单查询.grf"),
                prog.filePath(QStringLiteral("Report/进货订单查询.grf")));
    ShotHost host;
    core::RegisterSessionHost(&host);
    core::UserConfig.PermGroup = core::Json::parse(R"({"Cntt":"好运五金商行"})");

    const QStringList supp = {QStringLiteral("广州市恒丰五金有限公司"),
                              QStringLiteral("佛山宏达建材"), QStringLiteral("东莞市利达电器"),
                              QStringLiteral("深圳华兴工具批发部")};
    const QStringList staff = {QStringLiteral("王小明"), QStringLiteral("李红"),
                               QStringLiteral("陈志强")};
    platform::QuilloGrid grid;
    const int rows = 56;
    grid.SetColCount(9);
    // Row 0 holds the headings; data rows run from 1 to rows.
    grid.SetRowCount(1 + rows);
    const char* heads[] = {"选",   "单据日期", "单据编号", "供应商", "交货日期",
                           "金额", "经手人",   "状态",     "操作"};
    core::Json layout = {{"ColH", core::Json::array()}};
    const int widths[] = {30, 90, 130, 200, 90, 90, 70, 70, 80};
    const char* aligns[] = {"center", "center", "left",   "left",  "center",
                            "right",  "center", "center", "center"};
    // The 9 must match SetColCount and the lengths of heads, widths and aligns. Grid and layout
    // are filled from the same arrays so that they agree.
    for (int c = 0; c < 9; ++c) {
        grid.SetColWidth(c, widths[c]);
        grid.SetCell(c, 0, QString::fromUtf8(heads[c]));
        layout["ColH"].push_back(
            {{"title", heads[c]}, {"ColIdx", c}, {"width", widths[c]}, {"align", aligns[c]}});
    }
    for (int r = 1; r <= rows; ++r) {
        // The day stays within 1 to 26: row 4 gives 28 % 26 = 2, so day 03.
        grid.SetCell(1, r, QStringLiteral("2026-12-%1").arg(1 + (r * 7) % 26, 2, 10, QChar('0')));
        grid.SetCell(2, r, QStringLiteral("JH-20261226-%1").arg(r, 4, 10, QChar('0')));
        grid.SetCell(3, r, supp[r % supp.size()]);
        grid.SetCell(4, r, QStringLiteral("2027-01-%1").arg(1 + r % 28, 2, 10, QChar('0')));
        // Row 1 gives 120.5 * 2 + 13 = 254.00; row 9 wraps to 120.5 * 1 + 117 = 237.50.
        grid.SetCell(5, r, QString::number(120.5 * (r % 9 + 1) + r * 13, 'f', 2));
        grid.SetCell(6, r, staff[r % staff.size()]);
        // Rows divisible by 3 get an empty status cell, the others an image tag.
        grid.SetCell(7, r, r % 3 ? QStringLiteral("<IMG src=\"sh\">") : QString());
        grid.SetCell(8, r, QStringLiteral("<A href=\"edit\"><IMG src=\"edit\"></A>"));
    }
    core::Json data = {{"报表", "进货订单查询.grf"},
                       {"标题", "进货订单查询"},
                       {"SRow", 1},
                       {"ERow", rows},
                       {"checkCol", -1},
                       {"通用", true},
                       {"上左", {{"日期", "2026-12-01 至 2026-12-26"}, {"供应商", "全部"}}},
                       {"下一", {{"单据数", std::to_string(rows)}, {"合计金额", "41,268.00"}}},
                       {"表尾高", 0}};
    // Stays 1 if the timer finds no preview, so that case is reported as FAILED.
    int rc = 1;
    // Armed before PrintGrid because the lambda can run only from an event loop while that call is
    // in progress. It captures main's locals by reference.
    QTimer::singleShot(1500, [&] {
        if (workspace::TFPreview* dlg = workspace::CurrentPreview()) {
            dlg->resize(1400, 950);
            // Lets the resize take effect before the width is fitted; the second call lets the
            // fitted page settle before the grab.
            app.processEvents();
            dlg->FitWidthClick();
            app.processEvents();
            rc = dlg->grab().save(out) ? 0 : 1;
            dlg->reject();
        }
    });
    workspace::PrintGrid(&grid, layout, data, true);
    std::printf("%s %s\n", rc == 0 ? "saved" : "FAILED", qPrintable(out));
    return rc;
}
