// The main window against a running quillo-service. With QUILLO_SCREENSHOT set to a file name,
// the window is also saved as a picture (run under xvfb-run with QT_QPA_PLATFORM=xcb).
#include "common/ServiceProcess.h"

#include <app/CreateMenuFrame.h>
#include <core/cache/ParameterIni.h>
#include <core/gateway/ClientSettings.h>
#include <core/util/MessageSink.h>
#include <workspace/ScreenTabs.h>
#include <workspace/TFMain.h>

#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBox>
#include <QToolButton>

using namespace workspace;

// A screen with no content of its own, so the navigation test can count tabs without building real
// screens.
class TFFPlain : public TFFBase {
    Q_OBJECT
};

class TestMainWindow : public QObject {
    Q_OBJECT
    QTemporaryDir programDir_;
    // Created in initTestCase and destroyed in cleanupTestCase, so one service and one account
    // serve the whole run.
    std::unique_ptr<ServiceProcess> svc_;
    // Id returned by addAccount. Session() writes it into the login data, so no session may be
    // built before initTestCase has filled it.
    qint64 account_ = 0;
    // Message texts caught by the handler that Record() installs, in the order they were raised.
    QStringList shown_;

    // Builds a fresh login on each call from the service's own login data, then overwrites the
    // fields the window shows or decides by, so a test can change its copy freely.
    Json Session() const {
        Json s = Json::parse(ServiceProcess::loggedInPart("老板", "boss", account_));
        s["S"]["CU_Name"] = "王老板";
        s["S"]["UG_Name"] = "管理员";
        // This value and US_State "1" below go together: for a session with both, the tests expect
        // advbdglwbtn1 hidden and no welcome picture.
        s["S"]["US_IsMain"] = "1";
        s["M"]["US_CuttName"] = "小鱼杂货店";
        s["M"]["US_StateTxt"] = "正式账号";
        s["M"]["US_State"] = "1";
        s["M"]["OR_ISConfig"] = 1;
        return s;
    }

    // After the window exists: it installs the real message dialogs.
    void Record() {
        // Tests compare the exact number of messages, so texts left by an earlier test have to go
        // first.
        shown_.clear();
        core::SetInfoMessageHandler([this](QWidget*, const QString& t) { shown_ << t; });
    }

private slots:
    void initTestCase() {
        qputenv("QUILLO_PROGRAM_DIR", programDir_.path().toUtf8());
        svc_ = std::make_unique<ServiceProcess>();
        QVERIFY(svc_->start());
        account_ = svc_->addAccount("13800000000", "小鱼杂货店", "老板", "boss");
        QVERIFY(account_ > 0);
        core::SetServiceBaseOverride(svc_->baseUrl());
    }
    void cleanupTestCase() {
        // The override goes before the service does, so nothing is directed to an address that no
        // longer answers.
        core::SetServiceBaseOverride(QString());
        svc_.reset();
    }

    void showsTheSessionAndAConnectionGrade() {
        // Every screen is built; one the factory cannot make stands for a screen still to come.
        SetFrameFactory([](QWidget* page, core::TMenuType mt) {
            // The null answer is what the click on nav_售后服务 runs into near the end of this test.
            return mt == core::mtCustService ? nullptr : app::CreateMenuFrame(page, mt);
        });
        TFMain w;
        Record();
        w.resize(1280, 800);
        w.SetUserData(Session());
        QCOMPARE(w.CAL_CuttName->text(), QString("小鱼杂货店"));
        QCOMPARE(w.CAL_UserName->text(), QString("王老板"));
        QCOMPARE(w.lbl_Group->text(), QString("管理员"));
        QCOMPARE(w.windowTitle(), QString("QuilloStock『正式账号』"));
        QVERIFY(w.StatusState->text().startsWith("正式账号"));
        // isVisibleTo asks whether the button would show if the window did, so the check already
        // holds before show().
        QVERIFY(!w.advbdglwbtn1->isVisibleTo(&w)); // main account, account state 1
        // Until the first probe: "网络通畅" with image 6.
        QCOMPARE(w.StatusConnText->text(), QString("网络通畅"));
        QCOMPARE(w.StatusConnImg->property("image").toInt(), 6);
        // Both are blanked so that the checks after show() can pass only if the probe writes them
        // again; the starting values would satisfy them at once.
        w.StatusConnText->clear();
        w.StatusConnImg->setProperty("image", QVariant());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The unread count is the first call; its probe grades the connection.
        QTRY_VERIFY_WITH_TIMEOUT(w.StatusConnImg->property("image").isValid(), 20000);
        QVERIFY(!w.StatusConnText->text().isEmpty());
        QVERIFY(!w.SSI_Mess->isVisibleTo(&w));
        // The home page counts as a tab, so 1 means that no screen is open.
        QCOMPARE(w.Tabs()->count(), 1);
        QCOMPARE(w.Tabs()->tabText(0), QString("主页"));
        // A screen the factory cannot make is refused with a message, never a fake screen.
        auto* item = w.findChild<QPushButton*>("nav_售后服务");
        QVERIFY(item);
        QTest::mouseClick(item, Qt::LeftButton);
        QCOMPARE(w.Tabs()->count(), 1);
        // Exactly one message: the refusal is neither silent nor repeated.
        QCOMPARE(shown_.size(), 1);
        if (!qEnvironmentVariableIsEmpty("QUILLO_SCREENSHOT")) {
            // Gives the window half a second to finish painting before it is grabbed.
            QTest::qWait(500);
            QVERIFY(w.grab().save(qEnvironmentVariable("QUILLO_SCREENSHOT")));
        }
        w.close();
    }

    void navigationOpensScreens() {
        // Replaces the factory of the previous test, so whatever is clicked opens an empty screen.
        SetFrameFactory([](QWidget*, core::TMenuType) { return new TFFPlain; });
        TFMain w;
        Record();
        w.SetUserData(Session());
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.findChild<QToolButton*>("navside_其它入库单"), Qt::LeftButton);
        // The tab takes its title from the screen, not from the button: 其它入库单 opens 其它入库查询.
        QCOMPARE(w.Tabs()->tabText(w.Tabs()->currentIndex()), QString("其它入库查询"));
        QTest::mouseClick(w.findChild<QPushButton*>("nav_进货订单"), Qt::LeftButton);
        // The home page plus the two screens just opened.
        QCOMPARE(w.Tabs()->count(), 3);
        QCOMPARE(w.ANB_Left->count(), 6);
        // Closing the window closes the screens and remembers the active panel.
        w.ANB_Left->setCurrentIndex(3);
        w.close();
        QCOMPARE(w.Tabs()->count(), 1);
        // A second window shows that the panel index outlives the first one: 3 can't come from the
        // old window object, which is already closed.
        TFMain again;
        again.SetUserData(Session());
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.ANB_Left->currentIndex(), 3);
        again.close();
    }

    // The count arrives as text. What isn't a positive number hides the badge and sets its text to
    // "0", so "-2" and "abc" end up the same.
    void badge_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << "0" << false << "0";
        QTest::newRow("negative") << "-2" << false << "0";
        QTest::newRow("empty") << "" << false << "0";
        QTest::newRow("not a number") << "abc" << false << "0";
        QTest::newRow("five") << "5" << true << "5";
    }
    void badge() {
        QFETCH(QString, answer);
        QFETCH(bool, visible);
        QFETCH(QString, text);
        TFMain w;
        w.SetUnreadCount(answer);
        QCOMPARE(w.SSI_Mess->isVisibleTo(&w), visible);
        QCOMPARE(w.SSI_Mess->text(), text);
    }

    void demoAccountIsRefusedSwitchingUser() {
        TFMain w;
        // Set before SetUserData, which adds the demo suffix to the shop name.
        w.qIsYs = true;
        w.SetUserData(Session());
        QVERIFY(w.CAL_CuttName->text().endsWith("『演示账号』"));
        // The same session hides this button in the first test; here only the demo flag differs.
        QVERIFY(w.advbdglwbtn1->isVisibleTo(&w));
        bool asked = false;
        // Would report a successful login if called, so asked staying false proves that the
        // refusal comes before the callback.
        w.ShowReLogin = [&] { return asked = true; };
        Record();
        w.APM_PL->findChild<QAction*>("miReLogin")->trigger();
        w.APM_PL->findChild<QAction*>("miDepotInitia")->trigger();
        QVERIFY(!asked);
        QCOMPARE(shown_, (QStringList{"演示账号不能完成此操作！", "演示账号不能完成此操作！"}));
        QCOMPARE(w.Tabs()->count(), 1);
    }

    // Two seconds after showing: the welcome picture unless iswv is set, then the tour.
    void startTimerOffersTheWelcomePicture_data() {
        QTest::addColumn<QString>("iswv");
        QTest::addColumn<bool>("demo");
        QTest::addColumn<bool>("picture");
        QTest::newRow("demo, not seen") << "" << true << true;
        QTest::newRow("demo, seen") << "1" << true << false;
        // The empty iswv alone is not enough: an account that is neither demo nor otherwise due
        // for the picture gets only the tour.
        QTest::newRow("main account in state 1") << "" << false << false;
    }
    void startTimerOffersTheWelcomePicture() {
        QFETCH(QString, iswv);
        QFETCH(bool, demo);
        QFETCH(bool, picture);
        // Written for each row before the window exists, so the value of the previous row can't
        // decide this one.
        core::WriteIniString("iswv", iswv, 1);
        TFMain w;
        w.qIsYs = demo;
        w.SetUserData(Session());
        int pictures = 0, tours = 0;
        // The hooks are in place before show(), because showing the window starts the timer.
        w.ShowWelcomePicture = [&] { ++pictures; };
        w.ShowHelpTip = [&] { ++tours; };
        QPointer<QWidget> home;
        w.CreateHomePage = [&](QWidget* page) { home = page; };
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // The tour comes after the picture, so once it has been counted the number of pictures is
        // final.
        QTRY_COMPARE_WITH_TIMEOUT(tours, 1, 10000);
        QCOMPARE(pictures, picture ? 1 : 0);
        QCOMPARE(home.data(), w.Tabs()->HomePage());
        w.close();
    }

    void messageButtonBadgeAndUserControls() {
        TFMain w;
        w.SetUserData(Session());
        int boards = 0;
        w.ShowQQ = [&] { ++boards; };
        // A positive count is needed to make the badge visible, as it is clicked below.
        w.SetUnreadCount("3");
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QTest::mouseClick(w.ATB_Mess, Qt::LeftButton);
        QTest::mouseClick(w.SSI_Mess, Qt::LeftButton);
        QCOMPARE(boards, 2);
        // The user's name drops the user menu down like its button.
        int menus = 0;
        // An open menu may hold the event loop until it closes, so a timer closes it 50 ms after
        // it appears.
        connect(w.APM_PL, &QMenu::aboutToShow, this, [&] {
            ++menus;
            QTimer::singleShot(50, w.APM_PL, &QMenu::close);
        });
        QTest::mouseClick(w.CAL_UserName, Qt::LeftButton);
        QTRY_COMPARE(menus, 1);
        // The tip box sits near the top right, under the tab row.
        w.ShowTipMess("库存不足", "", "提醒");
        QCOMPARE(w.mess_1->x(), w.width() - 300);
        // Measured from the top of the tab widget in window coordinates, so the expected place
        // follows the height of what lies above.
        QCOMPARE(w.mess_1->y(), w.Tabs()->mapTo(&w, QPoint(0, 0)).y() + 90);
        // A number box of the screen shown where the tip would go: the tip goes below it.
        auto* dh = new QLineEdit(w.Tabs()->currentWidget());
        dh->setObjectName("AEDT_DH");
        dh->setGeometry(
            QRect(w.Tabs()->currentWidget()->mapFrom(&w, w.mess_1->pos()), QSize(200, 24)));
        // The box now covers the spot where the first tip appeared, so a tip that ignored it would
        // certainly overlap.
        dh->show();
        w.ShowTipMess("保存成功，您可继续修改本单据...", "", "提示");
        const QRect dhRect(dh->mapTo(&w, QPoint(0, 0)), dh->size());
        QVERIFY(!w.mess_1->geometry().intersects(dhRect));
        // QRect::bottom() is the last row inside the box: with top 120 and height 24 it is 143, so
        // the tip must start at 144 or lower.
        QVERIFY(w.mess_1->y() > dhRect.bottom());
        w.close();
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_MainWindow.moc"
