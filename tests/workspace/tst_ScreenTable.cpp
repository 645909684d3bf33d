/*
 * Opens, reopens, switches and closes screens in ScreenTabs and checks the tabs, history and
 * frames that result. The frame factory set in init hands out recording frames, whose calls land
 * in static lists that outlive a single frame; messages land in a list on the test object. Each
 * test builds its own ScreenTabs and calls InitMainTabs before opening a screen. Because the
 * recording lists, switches and session data are shared by the whole process, init resets them
 * before every test.
 */
#include <workspace/ScreenTabs.h>

#include "common/DialogDriver.h"

#include <core/dialogs/TFShowMess.h>
#include <core/util/MessageSink.h>
#include <core/util/Rights.h>
#include <core/util/SessionHost.h>

#include <QTest>

using namespace workspace;
using namespace core;

// A screen that records what the pager asked of it.
class TFFProbe : public TFFBase {
    Q_OBJECT
public:
    // Static because the pager creates and destroys the frames itself; a test reads the record
    // without holding a frame.
    static inline QStringList log;
    static inline QStringList events; // show / hide / enter, with the menu type
    static inline bool refuseClose = false;
    int mt;
    explicit TFFProbe(int m) : mt(m) {}
    static inline bool boxOnCreate = false; // raise a real message box while being built
    void ACreate(const QString& s) override {
        // With an empty parameter the entry still ends in a space, as in "create 4 ", and the
        // expected lists have to carry it.
        log << QString("create %1 %2").arg(mt).arg(s);
        if (boxOnCreate)
            ShowMessDlg(this, QStringLiteral("读取失败"), 1);
    }
    void AReadData(const QString& s) override { log << QString("read %1 %2").arg(mt).arg(s); }
    // The switch affects mtOdre alone, so a close-all can be seen to keep one screen while the
    // others go.
    bool AClose() override { return !(refuseClose && mt == mtOdre); }
    void AShow() override { events << QString("show %1").arg(mt); }
    void AHide() override { events << QString("hide %1").arg(mt); }
    void AEnter() override {
        // The flag is read before the base call, so the word logged is its state on entry.
        events << QString("enter %1 %2").arg(mt).arg(qIsNowShow ? "again" : "first");
        TFFBase::AEnter();
    }
};

class TestScreenTable : public QObject {
    Q_OBJECT
    QStringList shown_;

    // As the main account the tests may open the screens they need without a rights list.
    static void MainAccount() { SessionHost().SetUserData({{"S", {{"US_IsMain", "1"}}}}); }
    static QStringList Captions(const ScreenTabs& t) {
        QStringList c;
        for (int i = 0; i < t.count(); ++i)
            c << t.tabText(i);
        return c;
    }

private slots:
    void init() {
        TFFProbe::log.clear();
        TFFProbe::events.clear();
        TFFProbe::refuseClose = false;
        TFFProbe::boxOnCreate = false;
        shown_.clear();
        // The handler captures this object, so cleanup takes it out again after each test.
        SetInfoMessageHandler([this](QWidget*, const QString& t) { shown_ << t; });
        // Screens built so far: every menu type but mtUser, for the refusal of an unbuilt one.
        SetFrameFactory([](QWidget*, TMenuType mt) -> TFFBase* {
            // The null result stands for a screen that cannot be built;
            // unbuiltScreenIsRefusedWithAMessage depends on it.
            return mt == mtUser ? nullptr : new TFFProbe(mt);
        });
        // Set anew each time, because refusedRightOpensNothing leaves a restricted session behind.
        MainAccount();
    }
    void cleanup() { SetInfoMessageHandler({}); }

    void tableHasEveryMenuType() {
        ScreenTabs t;
        t.InitMainTabs();
        QCOMPARE(int(t.jMainTabs["Tabs"].size()), 95);
        QCOMPARE(MainTabCaption(mtCmmdtList), QString("商品管理"));
        QCOMPARE(MainTabCaption(mtCirclesGetCmmdt), QString("Quillo淘金"));
        QCOMPARE(MainTabCaption(mtMessBrowser), QString("消息通知"));
        QSet<QString> unique;
        // The set collapses equal captions, so a size of 95 proves them distinct. The history
        // stores captions, and two types sharing one could not be told apart in it.
        for (int mt = 0; mt < MenuTypeCount; ++mt)
            unique.insert(MainTabCaption(mt));
        QCOMPARE(unique.size(), 95);
    }

    void reopeningKeepsOneTabAndReadsTheParameter() {
        ScreenTabs t;
        t.InitMainTabs();
        t.OpenMenuItem(mtOdre, "");
        t.OpenMenuItem(mtSell, "");
        // The third call finds the screen already open: it logs a read with the new parameter
        // instead of a second create, and no tab is added.
        t.OpenMenuItem(mtOdre, "{ID:125,type:\"edt\"}");
        QCOMPARE(Captions(t), (QStringList{"主页", "进货订单", "销售订单"}));
        QCOMPARE(TFFProbe::log,
                 (QStringList{"create 4 ", "create 8 ", "read 4 {ID:125,type:\"edt\"}"}));
        QCOMPARE(t.currentIndex(), 1);
        // The table has to agree with the tab bar: tab 1 belongs to mtOdre, since the home page
        // holds index 0.
        QCOMPARE(t.jMainTabs["Tabs"][mtOdre]["tabIndex"].get<int>(), 1);
        QCOMPARE(t.jMainTabs["Tabs"][mtOdre]["objIdx"].get<int>(), int(mtOdre));
        // Same frame class, other menu type: a tab of its own.
        t.OpenMenuItem(mtStrgUp, "");
        t.OpenMenuItem(mtOtherStrgUp, "{isSell:1}");
        QVERIFY(t.FrameOf(mtStrgUp) != t.FrameOf(mtOtherStrgUp));
        // Home page, mtOdre, mtSell and the two storage screens make five.
        QCOMPARE(t.count(), 5);
    }

    void historyKeepsTheLastTen() {
        ScreenTabs t;
        t.InitMainTabs();
        // The first open adds one entry, as leaving the home page is not recorded; the ten that
        // follow add two each, which gives 21. The ten kept are Sell, StrgUp, StrgUp, StrgWn,
        // StrgWn, Odre, Odre, Sell, Sell, StrgUp.
        for (int mt : {mtOdre, mtSell, mtStrgUp, mtStrgWn, mtOdre, mtSell, mtStrgUp, mtStrgWn,
                       mtOdre, mtSell, mtStrgUp})
            t.OpenMenuItem(mt, "");
        QCOMPARE(t.TabHistory().size(), 10);
        QCOMPARE(t.TabHistory().last(), QString("进货入库"));
        // Switching appends the tab left (hide) and then the tab shown.
        QCOMPARE(t.TabHistory().at(8), QString("销售订单"));
        QCOMPARE(t.TabHistory().first(), QString("销售订单")); // 21 entries, the first 11 dropped
    }

    void closingTheActiveTabGoesBack() {
        ScreenTabs t;
        t.InitMainTabs();
        t.OpenMenuItem(mtOdre, "");
        t.OpenMenuItem(mtSell, "");
        // Going back to mtOdre makes the visiting order differ from the tab order: the left
        // neighbour of tab 3 is mtSell, but the screen visited before it is mtOdre.
        t.OpenMenuItem(mtOdre, "");
        t.OpenMenuItem(mtStrgUp, "");
        QCOMPARE(t.currentIndex(), 3);
        QVERIFY(t.ClosePage(3));
        // Back to the tab active before, not the left neighbour.
        QCOMPARE(t.tabText(t.currentIndex()), QString("进货订单"));
        // Closing also removes the caption from the history; a leftover entry would point to a tab
        // that is gone.
        QVERIFY(!t.TabHistory().contains("进货入库"));
        QVERIFY(!t.FrameOf(mtStrgUp));
    }

    void tabEventsDriveTheFrames() {
        ScreenTabs t;
        t.InitMainTabs();
        t.OpenMenuItem(mtOdre, "");
        t.OpenMenuItem(mtSell, "");
        // The old frame is hidden before the new one is shown, and entering comes after showing.
        // The home page is not a recording frame, so leaving it logs nothing.
        QCOMPARE(TFFProbe::events,
                 (QStringList{"show 4", "enter 4 first", "hide 4", "show 8", "enter 8 first"}));
        // Reopening the active screen places its focus again.
        TFFProbe::events.clear();
        t.OpenMenuItem(mtSell, "1");
        // No tab changes, so neither show nor hide is logged, only the entry.
        QCOMPARE(TFFProbe::events, QStringList{"enter 8 first"});
    }

    void closingABackgroundTabFollowsTheHistory() {
        ScreenTabs t;
        t.InitMainTabs();
        t.OpenMenuItem(mtOdre, "");
        t.OpenMenuItem(mtSell, "");
        t.setCurrentIndex(0); // the home page: its showing is not in the history
        QCOMPARE(t.TabHistory().last(), QString("销售订单"));
        // The home page is active here, yet closing mtOdre moves to mtSell: with the entries of
        // mtOdre removed, mtSell is the last one in the history.
        QVERIFY(t.ClosePage(1));
        QCOMPARE(t.tabText(t.currentIndex()), QString("销售订单"));
    }

    void closingWithoutHistoryGoesLeft() {
        ScreenTabs t;
        t.InitMainTabs();
        t.OpenMenuItem(mtOdre, "");
        t.OpenMenuItem(mtSell, "");
        t.ClearTabHistory();
        QVERIFY(t.ClosePage(2));
        QCOMPARE(t.currentIndex(), 1);
        // Cleared again so that entries written during the first close play no part in the second.
        t.ClearTabHistory();
        QVERIFY(t.ClosePage(1));
        QCOMPARE(t.currentIndex(), 0);
        QVERIFY(!t.ClosePage(0)); // the home page never closes
        QCOMPARE(t.count(), 1);
    }

    void closeCommands() {
        ScreenTabs t;
        t.InitMainTabs();
        for (int mt : {mtOdre, mtSell, mtStrgUp, mtStrgWn})
            t.OpenMenuItem(mt, "");
        t.setCurrentIndex(2);
        // Tab 2 is current, so the two tabs to its right go and those to its left stay.
        t.N9Click();
        QCOMPARE(Captions(t), (QStringList{"主页", "进货订单", "销售订单"}));
        t.OpenMenuItem(mtStrgUp, "");
        t.setCurrentIndex(2);
        // The current tab now has a neighbour on both sides, and both are closed; the home page
        // stays.
        t.hhh1Click();
        QCOMPARE(Captions(t), (QStringList{"主页", "销售订单"}));
        t.OpenMenuItem(mtOdre, "");
        // mtOdre is the last tab here, so mtSell on its left is what goes.
        t.N10Click();
        QCOMPARE(Captions(t), (QStringList{"主页", "进货订单"}));
        // A frame that refuses to close survives closing all.
        TFFProbe::refuseClose = true;
        t.OpenMenuItem(mtSell, "");
        t.OpenMenuItem(mtStrgWn, "");
        // mtSell and mtStrgWn close although mtOdre, which comes before them, refuses: one refusal
        // does not end the run.
        t.N8Click();
        QCOMPARE(Captions(t), (QStringList{"主页", "进货订单"}));
        QVERIFY(!t.ClosePage(1));
        QVERIFY(t.FrameOf(mtOdre));
    }

    void refusedRightOpensNothing() {
        ScreenTabs t;
        t.InitMainTabs();
        // With US_IsMain at "0" the rights list decides: this single entry lets mtOdreList open
        // while mtOdre is refused with a message.
        SessionHost().SetUserData(
            {{"S",
              {{"US_IsMain", "0"}, {"UG_List", Json::parse(R"([{"ReCode":10001,"J1":true}])")}}}});
        t.OpenMenuItem(mtOdre, "");
        QCOMPARE(t.count(), 1);
        QCOMPARE(shown_, QStringList{NoRightMessage()});
        t.OpenMenuItem(mtOdreList, "");
        QCOMPARE(t.count(), 2);
        // mtSupp: nothing at all.
        shown_.clear();
        t.OpenMenuItem(mtSupp, "");
        QCOMPARE(t.count(), 2);
        QVERIFY(shown_.isEmpty());
    }

    // A box raised while a screen is built shows over a dimmed window: the redraw hold gives way.
    void boxWhileOpeningPaintsTheOverlay() {
        ScreenTabs t;
        t.resize(600, 400);
        t.InitMainTabs();
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        // Close to the bottom edge of the 600 by 400 window, away from its middle, so that the
        // sample reads the window and not the box.
        const QPoint probe(300, 380);
        const int before = qGray(t.grab().toImage().pixel(probe));
        TFFProbe::boxOnCreate = true;
        // Stays at -1 if the callback never runs, which the later check for a value of at least 0
        // catches.
        int during = -1;
        bool updates = false;
        // Has to be registered before OpenMenuItem: the box is raised inside ACreate, so the
        // callback runs while that call is still in progress.
        auto seen = testing::OnNextModal([&](QWidget* box) {
            updates = t.updatesEnabled();
            // Gives the event loop time to paint the overlay before the picture is taken.
            QTest::qWait(50);
            // What the screen shows: the window with every child as painted now.
            const QImage shot = t.grab().toImage();
            during = qGray(shot.pixel(probe));
            // The box must be answered here, or OpenMenuItem would not return.
            testing::ClickButton(box, "AGB_Ok");
        });
        t.OpenMenuItem(mtOdre, "");
        QVERIFY(seen->seen);
        // The sample must lose over 40 percent of its brightness: from 240 it has to fall below
        // 144.
        QVERIFY2(during >= 0 && during < before * 0.6,
                 qPrintable(QString("before %1, during %2").arg(before).arg(during)));
        QVERIFY(updates);
        QVERIFY(t.updatesEnabled());
        // The box only interrupts the opening; the screen still gets its tab.
        QCOMPARE(t.count(), 2);
    }

    void unbuiltScreenIsRefusedWithAMessage() {
        ScreenTabs t;
        t.InitMainTabs();
        t.OpenMenuItem(mtUser, "");
        QCOMPARE(t.count(), 1);
        QCOMPARE(shown_.size(), 1);
        // The message names the refused screen by its caption, so the user can tell which one is
        // meant.
        QVERIFY(shown_[0].contains("用户设置"));
        QVERIFY(!t.FrameOf(mtUser));
    }
};

QTEST_MAIN(TestScreenTable)
#include "tst_ScreenTable.moc"
