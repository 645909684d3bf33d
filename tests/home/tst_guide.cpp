// The beginner's guide against quillo-service (flags from what the account holds, opening the
// books carried by the next login), the tour and its setting, the help drop-down and the
// welcome picture's setting.
#include "common/DialogDriver.h"
#include "dialogs/DialogsFixture.h"

#include "core/cache/ParameterIni.h"
#include "store/CacheStore.h"
#include "store/Db.h"
#include "workspace/guide/TFFNew.h"
#include "workspace/guide/TFFToolMenu.h"
#include "workspace/guide/TFWV.h"
#include "workspace/guide/UHelpTip.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTextBrowser>

using namespace dialogs_test;
using namespace workspace;

// Drives the guide, the tour, the help menu and the welcome picture against one running service
// that the slots share through shop_. Qt runs the slots in the order they are declared, so rows,
// the current login and stored settings left by one slot are still there for the next. A slot that
// needs an account logs in first, changes data in the service's database or in the client session,
// makes the widget load again and compares the text it shows. Questions are answered yes by a
// handler that keeps their text in asked_, so no confirmation box stops the run.
class TestGuide : public QObject {
    Q_OBJECT
    Shop shop_;
    QStringList asked_;

    // The id comes from the current session and std::stoll throws on text that is no number, so a
    // login has to come first.
    qint64 account() const { return std::stoll(core::SessionHost().GetUserDataStr("M", "US_ID")); }
    // Writes straight into the service's database file under the account logged in at the moment.
    // The connection closes when the method returns. An open guide does not notice the new row by
    // itself, hence the LoadProgress call after the writes.
    void putRow(int table, const core::Json& row) {
        store::Db db((shop_.svc->dataDir() + "/quillo.db").toStdString());
        store::UpsertCacheRow(db.handle(), account(), table, row);
    }

private slots:
    void initTestCase() {
        QVERIFY(shop_.start({{QStringLiteral("小王"), QStringLiteral("wang123")}}));
        // Returning true stands for yes, so EndClick goes on past its question and its later steps
        // can be tested.
        core::SetAskMessageHandler([this](QWidget*, const QString& t) {
            asked_ << t;
            return true;
        });
    }

    void bubbleDirection_data() {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<int>("direction");
        // A 1600 × 1000 main window.
        QTest::newRow("room right, middle") << QRect(10, 400, 100, 40) << int(tdRightCenter);
        // The side stays right and the vertical part changes. At y 20 there are 20 pixels above
        // the control, so the bubble goes down; at y 900 with height 40 there are 60 below it, so
        // the bubble goes up.
        QTest::newRow("room right, near top") << QRect(10, 20, 100, 40) << int(tdRightBottom);
        QTest::newRow("room right, near bottom") << QRect(10, 900, 100, 40) << int(tdRightTop);
        // The control ends at x 1400, which leaves 200 pixels on the right and 100 on the left,
        // too little for either side. With 860 pixels below it the bubble goes there; in the next
        // row 160 remain and it goes above.
        QTest::newRow("wide at left, room below")
            << QRect(100, 100, 1300, 40) << int(tdBottomCenter);
        QTest::newRow("wide at left, no room below")
            << QRect(100, 800, 1300, 40) << int(tdTopCenter);
        // Ending at x 1550 leaves 50 pixels on the right, so the bubble changes to the left, with
        // the same three vertical cases as on the right.
        QTest::newRow("right edge, middle") << QRect(1450, 400, 100, 40) << int(tdLeftCenter);
        QTest::newRow("right edge, top") << QRect(1450, 10, 100, 40) << int(tdLeftBottom);
        QTest::newRow("right edge, bottom") << QRect(1450, 900, 100, 40) << int(tdLeftTop);
    }
    void bubbleDirection() {
        QFETCH(QRect, rect);
        QFETCH(int, direction);
        QCOMPARE(int(TipDirectionFor(rect, 1600, 1000)), direction);
    }

    void guideFlagsFollowTheAccount() {
        QVERIFY(shop_.login(kMain, kMainPass));
        // The slider has to start at off: Qt reports a slider move only when the value really
        // changes, and the end of this slot moves it to 0.
        SetTipHelpOff(true);
        TFFNew guide;
        guide.ACreate(QString());
        // A second user exists; nothing else is set up yet.
        QCOMPARE(guide.StatusOf("btn_User")->text(), QStringLiteral("已设置1个用户"));
        QCOMPARE(guide.StatusOf("btn_depot")->text(), QStringLiteral("未设置"));
        QCOMPARE(guide.StatusOf("btn_End")->text(), QStringLiteral("请设置必要数据..."));
        QVERIFY(!guide.qIsEndCfg);
        putRow(1005, {{"d_dname", "主仓"}, {"d_dstate", 1}});
        putRow(1005, {{"d_dname", "二仓"}, {"d_dstate", 1}});
        guide.LoadProgress();
        QCOMPARE(guide.StatusOf("btn_depot")->text(), QStringLiteral("已设置2个仓库"));
        // Warehouses alone do not complete the necessary data, so the last step keeps its request.
        QCOMPARE(guide.StatusOf("btn_End")->text(), QStringLiteral("请设置必要数据..."));
        // Staff rows are no partners; a partner is.
        putRow(1021, {{"CU_Name", "员工甲"}, {"CU_IsUser", 1}, {"CU_UserID", 2}});
        // Staff and partners share table 1021, so the count has to go by the flags in the row and
        // not by the number of rows.
        guide.LoadProgress();
        QCOMPARE(guide.StatusOf("btn_Supp")->text(), QStringLiteral("未设置"));
        putRow(1021, {{"CU_Name", "客户甲"}, {"CU_IsCust", 1}});
        guide.LoadProgress();
        QCOMPARE(guide.StatusOf("btn_Supp")->text(), QStringLiteral("已设置1个往来单位"));
        // Stock from a plain stock-in is no opening stock.
        {
            store::Db db((shop_.svc->dataDir() + "/quillo.db").toStdString());
            store::Stmt ins(db,
                            "INSERT INTO ledger_stock (account_id, commodity_id, depot_id, qty, "
                            "value) VALUES (?, 1, 1, 50000, 50000)");
            ins.bind(1, static_cast<std::int64_t>(account())).run();
        }
        // The row above went into the stock table with no opening entry behind it. A flag that
        // merely looked for any stock would change here.
        guide.LoadProgress();
        QCOMPARE(guide.StatusOf("btn_Inventory")->text(), QStringLiteral("未录入期初库存"));
        // The slider shows the setting.
        QCOMPARE(guide.lbl_IsIO->text(), QStringLiteral("提示已关闭"));
        // Moving the slider stores the setting at once, and the label follows without a reload.
        guide.ACHK_IsIO->setValue(0);
        QVERIFY(!TipHelpOff());
        QCOMPARE(guide.lbl_IsIO->text(), QStringLiteral("提示已打开"));
    }

    void openingTheBooksIsCarriedByTheNextLogin() {
        core::Json answer;
        QVERIFY(shop_.login(QStringLiteral("小王"), QStringLiteral("wang123")));
        TFFNew staffGuide;
        // Both lists outlive a slot, so they are emptied to hold what this one click causes.
        asked_.clear();
        shop_.messages.clear();
        // The question comes before the check of the account: the staff user is asked, the handler
        // says yes, and then the refusal appears.
        staffGuide.EndClick();
        QCOMPARE(asked_, QStringList{QStringLiteral("确认已经设置完成，现在开账吗？")});
        QVERIFY(shop_.messages.join(' ').contains(QStringLiteral("只有主账户")));
        QVERIFY(shop_.login(kMain, kMainPass, &answer));
        // Still 0 after the staff user's yes, so the refusal changed nothing. The flag is read
        // from the login answer, which is why the main account logs in again after its own click.
        QCOMPARE(wire::ValueText(answer["M"]["OR_ISConfig"]), std::string("0"));
        TFFNew guide;
        guide.EndClick();
        QVERIFY(shop_.login(kMain, kMainPass, &answer));
        QCOMPARE(wire::ValueText(answer["M"]["OR_ISConfig"]), std::string("1"));
    }

    void tourSkipsHiddenStopsAndObeysTheSetting() {
        SetTipHelpOff(false);
        QWidget page;
        page.resize(800, 600);
        auto* a = new QPushButton("a", &page);
        auto* hidden = new QWidget(&page);
        auto* b = new QPushButton("b", hidden);
        auto* c = new QPushButton("c", &page);
        auto* plain = new QPushButton("tip", &page);
        SetTourHint(a, "A");
        SetTourHint(b, "B");
        SetTourHint(c, "C");
        SetTourHint(plain, "P");
        // Set after the hint, so SetTourHint cannot have known of it; the control is left out when
        // ShowHelpTip collects the stops.
        plain->setToolTip("an ordinary tool tip");
        c->move(0, 100);
        // b gets no hide call of its own and is invisible through its parent.
        hidden->hide();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        ShowHelpTip(&page);
        // One bubble window serves all pages, so this pointer is used for the later pages as well.
        TFHelpTip* tip = HelpTipWindow();
        QVERIFY(tip);
        QCOMPARE(tip->qObjectList.size(), 3); // a, b, c; the tool-tip control does not take part
        QCOMPARE(tip->lbl_Text->text(), QStringLiteral("A"));
        QVERIFY(tip->isVisible());
        // A control in the top corner gets a bubble beside it that hangs down, whole on screen.
        const QPoint aCentre = a->mapToGlobal(a->rect().center());
        QVERIFY2(tip->y() >= 0 && tip->y() <= aCentre.y(), qPrintable(QString::number(tip->y())));
        QVERIFY(tip->x() > aCentre.x());
        // A second call while a bubble is open shows nothing new.
        ShowHelpTip(&page);
        QCOMPARE(tip->lbl_Text->text(), QStringLiteral("A"));
        // b is in the list but is passed over on the step from A to C.
        QTest::mouseClick(tip->btn_Next, Qt::LeftButton);
        QCOMPARE(tip->lbl_Text->text(), QStringLiteral("C")); // b is hidden
        // C was the last stop, so this click closes the bubble and leaves the setting on.
        QTest::mouseClick(tip->btn_Next, Qt::LeftButton);
        QVERIFY(!tip->isVisible());
        QVERIFY(tip->qIsClose);
        // Controls added later still show after "关闭提示"...
        QWidget later;
        auto* d = new QPushButton("d", &later);
        SetTourHint(d, "D");
        later.show();
        QVERIFY(QTest::qWaitForWindowExposed(&later));
        ShowHelpTip(&later);
        QCOMPARE(tip->lbl_Text->text(), QStringLiteral("D"));
        QTest::mouseClick(tip->btn_Never, Qt::LeftButton);
        QVERIFY(TipHelpOff());
        // ...but never after "不再显示".
        QWidget more;
        auto* e = new QPushButton("e", &more);
        SetTourHint(e, "E");
        more.show();
        ShowHelpTip(&more);
        QVERIFY(!tip->isVisible());
        // The list grows from page to page: a, b, c and d make 4. With the setting off, e is not
        // even collected.
        QCOMPARE(tip->qObjectList.size(), 4);
    }

    void helpMenuEntriesMatchTheLocalHelpRows() {
        QVERIFY(shop_.login(kMain, kMainPass));
        // One shared help row, in the service and in the client's synchronised copy.
        const core::Json help{{"H_Model", "商品管理"},
                              {"H_Cpt", "商品列表"},
                              {"H_Text", "在这里查看和维护商品资料。"}};
        std::string id;
        {
            store::Db db((shop_.svc->dataDir() + "/quillo.db").toStdString());
            id = store::UpsertCacheRow(db.handle(), 0, 1046, help);
        }
        QVERIFY(!id.empty());
        core::Json local = help;
        // The local copy takes the id the service gave, so H_ID names the same help row on both
        // sides.
        local["H_ID"] = std::stoll(id);
        QVERIFY(core::TSQLiteDB().insertData("sys_help", local));
        ShowToolMenu(nullptr, 3);
        TFFToolMenu* menu = ToolMenuWindow();
        QVERIFY(menu);
        QCOMPARE(menu->qTab, 3);
        QVERIFY(menu->lst_Items->count() >= 1);
        QListWidgetItem* item = menu->lst_Items->item(0);
        QVERIFY(item->text().contains(QStringLiteral("商品列表")));
        QString body;
        // Set up before the click because a modal dialog can hold up ItemClicked until it is
        // closed. The handler reads the text while the dialog still exists and then closes it.
        auto seen = testing::OnNextModal([&body](QWidget* dlg) {
            if (auto* b = dlg->findChild<QTextBrowser*>())
                body = b->toPlainText();
            dlg->close();
        });
        menu->ItemClicked(item);
        QTRY_VERIFY(seen->seen);
        QVERIFY(seen->text.contains(QStringLiteral("商品列表")));
        QCOMPARE(body, QStringLiteral("在这里查看和维护商品资料。"));
        // Notices of the session: kind 2 shows tips and reminders only.
        core::Json session = core::SessionHost().UserData();
        session["MESSTip"] = core::Json::array({{{"M_ID", 7},
                                                 {"M_MessType", 1},
                                                 {"M_MessCpt", "盘点提醒"},
                                                 {"M_Date", "2026-01-02"},
                                                 {"M_MessTxt", "月底盘点"}},
                                                {{"M_ID", 8},
                                                 {"M_MessType", 2},
                                                 {"M_MessCpt", "系统通知"},
                                                 {"M_Date", "2026-01-03"},
                                                 {"M_MessTxt", "升级"}}});
        core::SessionHost().SetUserData(session);
        // The kind and M_MessType run crosswise: kind 2 lists the notice of type 1, and kind 1
        // lists the notice of type 2.
        menu->UpdateGridData(2);
        QCOMPARE(menu->lst_Items->count(), 1);
        QVERIFY(menu->lst_Items->item(0)->text().contains(QStringLiteral("盘点提醒")));
        menu->UpdateGridData(1);
        QCOMPARE(menu->lst_Items->count(), 1);
        QVERIFY(menu->lst_Items->item(0)->text().contains(QStringLiteral("系统通知")));
    }

    void welcomePictureSetting() {
        // The setting is stored outside the widget, so it is reset here to give the box a known
        // start.
        core::WriteIniBool(QStringLiteral("iswv"), false, 1);
        {
            TFWV wv;
            QCOMPARE(wv.size(), QSize(1024, 576));
            QVERIFY(!wv.chk_NoShow->isChecked());
            wv.chk_NoShow->click();
            QVERIFY(WelcomePictureOff());
        }
        // The first picture is destroyed by now, so the ticked box can come only from the stored
        // setting.
        TFWV again;
        QVERIFY(again.chk_NoShow->isChecked());
    }
};

QTEST_MAIN(TestGuide)
#include "tst_guide.moc"
