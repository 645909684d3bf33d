// The main window's session holder, message boxes, pop-up tips and connection indicator.
#include "TFMain.h"
#include "common/DialogDriver.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

using namespace workspace;
using core::Json;

namespace {
// The section S mixes text, numbers and an array to cover the conversions to text. The two user
// numbers differ, so that mixing up their accessors would show.
Json Session() {
    return Json::parse(R"({"S":{"US_Name":"张三","US_CustID":"12","US_JS":"管理员","n":5,
                              "f":1.5,"arr":[1,2],"MESSTip":""},
                         "M":{"US_ID":"900","OR_Date":"2019-01-01"}})");
}
} // namespace

class TestSessionHolder : public QObject {
    Q_OBJECT
private slots:
    void registersWithCore() {
        {
            // The inner scope destroys the window before the last check, which needs it gone.
            TFMain w;
            // The casts give both sides the same type, and the interface part of the window need
            // not share the address of the window itself.
            QCOMPARE(&core::SessionHost(), static_cast<core::ISessionHost*>(&w));
            QCOMPARE(core::SessionHost().MainWindow(), static_cast<QWidget*>(&w));
            w.SetUserData(Session());
            // Set through the window and read through the core, which shows that both use the same
            // data.
            QCOMPARE(core::SessionHost().GetUserDataStr("S", "US_Name"), std::string("张三"));
        }
        // Gone with the window: the core falls back to its plain holder.
        QVERIFY(core::SessionHost().MainWindow() == nullptr);
    }

    void reads_data() {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("text") << "S"
                              << "US_Name"
                              << "张三";
        QTest::newRow("number") << "S"
                                << "n"
                                << "5";
        QTest::newRow("real") << "S"
                              << "f"
                              << "1.5";
        // A value that is not plain text comes back as compact JSON.
        QTest::newRow("array") << "S"
                               << "arr"
                               << "[1,2]";
        // A key or section that does not exist reads as empty text, the same as a stored empty
        // value, so callers cannot tell the two apart.
        QTest::newRow("missing key") << "S"
                                     << "nope"
                                     << "";
        QTest::newRow("missing section") << "X"
                                         << "US_Name"
                                         << "";
    }
    void reads() {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        TFMain w;
        w.SetUserData(Session());
        QCOMPARE(w.GetUserDataStr(section, key), value);
    }

    // SetUserDataStr replaces values that exist and silently skips everything else, so a mistyped
    // key changes nothing.
    void writesNeverAddKeys() {
        TFMain w;
        // Connected before the data is set, so that the one signal is counted.
        QSignalSpy changed(&w, &TFMain::UserDataChanged);
        w.SetUserData(Session());
        QCOMPARE(changed.count(), 1);
        const Json before = w.UserData();
        // Here the section exists and the key does not; in the next call the key name is known but
        // the section is missing.
        w.SetUserDataStr(QString("S"), QString("NewKey"), QString("x"));
        w.SetUserDataStr(QString("Q"), QString("US_Name"), QString("x"));
        QVERIFY(w.UserData() == before);
        QVERIFY(!w.UserData()["S"].contains("NewKey"));
        QVERIFY(!w.UserData().contains("Q"));
        w.SetUserDataStr(QString("S"), QString("MESSTip"), QString("3"));
        QCOMPARE(w.GetUserDataStr("S", "MESSTip"), QString("3"));
        w.SetUserDataStr(QString("S"), QString("n"), QString("7")); // stored as text now
        // Compared with the text "7": a value still stored as a number would not be equal.
        QVERIFY(w.UserData()["S"]["n"] == "7");
        // Through the core interface as well.
        core::SessionHost().SetUserDataStr("M", "absent", "1");
        QVERIFY(!w.UserData()["M"].contains("absent"));
        // Before a login.
        w.SetUserData(Json::parse(R"({"Login":"1"})"));
        QCOMPARE(w.GetUserDataStr("S", "US_Name"), QString());
        // Login holds a text, not a section with keys; a write below it must neither fail nor turn
        // it into an object.
        w.SetUserDataStr(QString("Login"), QString("x"), QString("y"));
        QVERIFY(w.UserData() == Json::parse(R"({"Login":"1"})"));
    }

    void accessors() {
        TFMain w;
        w.SetUserData(Session());
        // The user number comes from US_CustID in S, the system user number from US_ID in M.
        QCOMPARE(w.GetUserID(), QString("12"));
        QCOMPARE(w.GetSysUserID(), QString("900"));
        QCOMPARE(w.GetJzDate(), QDate(2019, 1, 1));
        Json s = Session();
        s["M"]["OR_Date"] = "not a date";
        w.SetUserData(s);
        // A date that cannot be read gives 1900-01-01, and so does a missing one below, so callers
        // always get a valid date in these cases.
        QCOMPARE(w.GetJzDate(), QDate(1900, 1, 1));
        w.SetUserData(Json::object());
        QCOMPARE(w.GetJzDate(), QDate(1900, 1, 1));
        QCOMPARE(w.GetUserID(), QString());
    }

    void connectionGrades_data() {
        QTest::addColumn<bool>("online");
        QTest::addColumn<double>("ms");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("image");
        // The best grade ends just below 80, so exactly 80 is already the next one. The later
        // limits of 120, 200 and 300 still belong to the better grade.
        QTest::newRow("79.9") << true << 79.9 << "网络通畅" << 7;
        QTest::newRow("80") << true << 80.0 << "网络较好" << 6;
        QTest::newRow("120") << true << 120.0 << "网络较好" << 6;
        QTest::newRow("120.1") << true << 120.1 << "网络一般" << 5;
        QTest::newRow("200") << true << 200.0 << "网络一般" << 5;
        QTest::newRow("200.1") << true << 200.1 << "网络较慢" << 4;
        QTest::newRow("300") << true << 300.0 << "网络较慢" << 4;
        QTest::newRow("300.1") << true << 300.1 << "网络缓慢" << 3;
        // Without a connection the time does not matter: 10 and 5000 give the same result.
        QTest::newRow("failed fast") << false << 10.0 << "网络断开" << 8;
        QTest::newRow("failed slow") << false << 5000.0 << "网络断开" << 8;
    }
    void connectionGrades() {
        QFETCH(bool, online);
        QFETCH(double, ms);
        QFETCH(QString, text);
        QFETCH(int, image);
        TFMain w;
        // Set beforehand so that the last check proves the report itself cleared it.
        w.isTestEnd = true;
        // Called through the core, which reaches the window because its constructor registered it
        // as the host.
        core::SessionHost().SetServerConnState(online, ms);
        QCOMPARE(w.findChild<QLabel*>("StatusConnText")->text(), text);
        QCOMPARE(w.findChild<QLabel*>("StatusConnImg")->property("image").toInt(), image);
        QVERIFY(!w.findChild<QLabel*>("StatusConnImg")->pixmap().isNull());
        QVERIFY(!w.isTestEnd);
    }

    void messageBoxes() {
        TFMain w;
        w.resize(800, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The answer has to be prepared before the box opens, as ShowMessage returns only once the
        // box is closed; seen is filled in meanwhile.
        auto seen = testing::AnswerNextMessageBox();
        w.ShowMessage(nullptr, "已保存");
        QCOMPARE(seen->text, QString("已保存"));
        QCOMPARE(seen->className, QString("core::TFShowMess"));
        // The button is picked by its caption, so this text has to match the one on the box,
        // brackets included.
        testing::AnswerNextMessageBox("否(Esc]");
        QVERIFY(!w.ShowMessageYN(&w, "删除吗？"));
        testing::AnswerNextMessageBox("是[Enter]");
        QVERIFY(w.ShowMessageYN(&w, "删除吗？"));
        // The core's message functions reach the same box once the window exists.
        testing::AnswerNextMessageBox("是[Enter]");
        // No parent is given here, and the question still reaches a box that can be answered.
        QVERIFY(core::ShowAskMess(nullptr, "继续？"));
        auto info = testing::AnswerNextMessageBox();
        core::ShowInfoMess(nullptr, "完成");
        QVERIFY(info->seen);
    }

    void tips() {
        TFMain w;
        w.resize(800, 600);
        w.show();
        // A title alone is not enough: without a text no box appears.
        w.ShowTipMess("", "", "提示");
        QVERIFY(!w.mess_1->isVisible());
        w.ShowTipMess("有3条新消息", "ignored", "提示");
        QVERIFY(w.mess_1->isVisible());
        const auto items = w.mess_1->findChildren<QLabel*>("mess_1_item");
        QCOMPARE(items.size(), 1);
        // The title comes first, then a line and the text; the second argument leaves no trace in
        // the label.
        QCOMPARE(items[0]->text(), QString("提示<br /><hr /><br />有3条新消息<br />"));
    }

    // Service texts in a tip show as they stand.
    void tipTextIsEscaped() {
        TFMain w;
        w.resize(800, 600);
        w.show();
        w.ShowTipMess("数量<0，请检查 <A&B>", "", "提示");
        const auto items = w.mess_1->findChildren<QLabel*>("mess_1_item");
        QCOMPARE(items.size(), 1);
        // Rendering the label and reading back the plain text checks what the user sees, whichever
        // way the characters are escaped. Unescaped, <A&B> would be taken for a tag and vanish.
        QTextDocument doc;
        doc.setHtml(items[0]->text());
        QVERIFY2(doc.toPlainText().contains("数量<0，请检查 <A&B>"), qPrintable(doc.toPlainText()));
    }

    // Tips hide by themselves after a while, or at once when clicked; the box goes with the last.
    void tipBoxHides() {
        TFMain w;
        w.resize(800, 600);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // Shortened before the tips are shown, to keep the wait brief.
        w.TipShowMs = 300;
        w.ShowTipMess("一", "", "提示");
        w.ShowTipMess("二", "", "提示");
        QCOMPARE(w.mess_1->findChildren<QLabel*>("mess_1_item").size(), 2);
        QTRY_VERIFY_WITH_TIMEOUT(!w.mess_1->isVisible(), 3000);
        // Waited for separately, since the labels may go a little later than the box is hidden.
        QTRY_COMPARE(w.mess_1->findChildren<QLabel*>("mess_1_item").size(), 0);

        // Long enough that no tip can run out during the clicks, so the hiding below comes from
        // the mouse alone.
        w.TipShowMs = 60000;
        w.ShowTipMess("三", "", "提示");
        w.ShowTipMess("四", "", "提示");
        auto items = w.mess_1->findChildren<QLabel*>("mess_1_item");
        QCOMPARE(items.size(), 2);
        QTest::mouseClick(items[0], Qt::LeftButton);
        // One tip is left, so the box has to stay; the click on the second one hides it without
        // waiting.
        QVERIFY(w.mess_1->isVisible());
        QTest::mouseClick(items[1], Qt::LeftButton);
        QVERIFY(!w.mess_1->isVisible());
    }
};

QTEST_MAIN(TestSessionHolder)
#include "tst_session_holder.moc"
