// Leave-a-message against quillo-service (send, the admin command's answer, the badge, the read
// mark, a staff user refused) and the template chooser over stored templates.
#include "common/DialogDriver.h"
#include "dialogs/DialogsFixture.h"

#include "store/Db.h"
#include "store/Messages.h"
#include "store/TemplateStore.h"
#include "workspace/guide/TFQQ.h"
#include "workspace/guide/TFSelTemplet.h"

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

using namespace dialogs_test;
using namespace workspace;

// Drives the real dialogs against a running service. The tests share one shop, so each logs in as
// the user it needs and clears the recorded messages before it compares them.
class TestBoard : public QObject {
    Q_OBJECT
    Shop shop_;
    // What the replaced question box answers. Tests set it to false to play a user who declines;
    // asked_ collects the questions.
    bool answer_ = true;
    QStringList asked_;

    // The service's own database file, opened directly to store test data or to look at rows
    // without going through a call.
    std::string dbPath() const { return (shop_.svc->dataDir() + "/quillo.db").toStdString(); }
    // Needs a logged-in session: std::stoll throws when the id is empty.
    qint64 account() const { return std::stoll(core::SessionHost().GetUserDataStr("M", "US_ID")); }
    // The badge count as the service sends it. A failed call gives "failed", which cannot be
    // mistaken for a number.
    QString unread() {
        std::string answer;
        if (!core::CallService("Home_mode/GetQQWRead", "", answer, false, false))
            return QStringLiteral("failed");
        return QString::fromStdString(answer);
    }
    // Gives null when the row has no label, so callers check the number of rows first.
    static QLabel* bubble(TFQQ& dlg, int row) {
        return qobject_cast<QLabel*>(dlg.lst_Mess->itemWidget(dlg.lst_Mess->item(row)));
    }

private slots:
    void initTestCase() {
        QVERIFY(shop_.start({{QStringLiteral("小王"), QStringLiteral("wang123")}}));
        // Answers at once in place of a modal question, which would otherwise hold up the test.
        core::SetAskMessageHandler([this](QWidget*, const QString& t) {
            asked_ << t;
            return answer_;
        });
    }

    void cleaning_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // The breaks vanish without a blank in their place, "\r\n" as well as "\n".
        QTest::newRow("lines joined") << "第一行\n第二行\r\n第三行"
                                      << "第一行第二行第三行";
        QTest::newRow("dropped only") << "!!!"
                                      << "";
        // The signs <, >, /, &, { and } are dropped but the letters of the tags stay. The blanks
        // on both sides of '&' remain, hence two of them before "ok".
        QTest::newRow("markup") << "<b>你好</b> & {ok}"
                                << "b你好b  ok";
    }
    void cleaning() {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(TFQQ::CleanMessage(typed), sent);
    }

    void staffUserIsRefused() {
        QVERIFY(shop_.login(QStringLiteral("小王"), QStringLiteral("wang123")));
        shop_.messages.clear();
        // Refused before a dialog opens, so the call returns at once and leaves one message
        // behind.
        ShowQQ(nullptr);
        QCOMPARE(shop_.messages, QStringList{QStringLiteral("抱歉，只有主账户可以留言！")});
        // The service refuses on its own; the bubble stays, marked as not sent.
        TFQQ dlg;
        dlg.resize(560, 620);
        dlg.mmo_Text->setPlainText(QStringLiteral("我也想问"));
        // True although the service refuses: the text was fit to send and has its bubble. Whether
        // it arrived is told by the bubble's "sent" property.
        QVERIFY(dlg.SendMessage());
        QCOMPARE(dlg.lst_Mess->count(), 1);
        QCOMPARE(bubble(dlg, 0)->property("sent").toBool(), false);
        QVERIFY(bubble(dlg, 0)->text().contains(QStringLiteral("未发送")));
        QVERIFY(shop_.messages.join(' ').contains(QStringLiteral("只有主账户")));
    }

    void messageAnswerBadgeAndReadMark() {
        QVERIFY(shop_.login(kMain, kMainPass));
        {
            TFQQ dlg;
            dlg.resize(560, 620);
            dlg.show();
            QCOMPARE(dlg.lst_Mess->count(), 0);
            // Nothing but dropped characters: no bubble, nothing sent.
            dlg.mmo_Text->setPlainText(QStringLiteral("!!!"));
            // False here means that cleaning left nothing to send.
            QVERIFY(!dlg.SendMessage());
            QCOMPARE(dlg.lst_Mess->count(), 0);
            dlg.mmo_Text->setPlainText(QStringLiteral("库存不对\n请帮忙看看"));
            // Goes through the button this time, so its connection to sending is covered as well.
            QTest::mouseClick(dlg.btn1, Qt::LeftButton);
            QCOMPARE(dlg.lst_Mess->count(), 1);
            QVERIFY(bubble(dlg, 0)->property("sent").toBool());
            QVERIFY(dlg.mmo_Text->toPlainText().isEmpty());
            dlg.close();
        }
        // The user's own message does not count as unread; only an answer raises the badge.
        QCOMPARE(unread(), QStringLiteral("0"));
        // An engineer answers through the admin command.
        QString out;
        QCOMPARE(shop_.svc->runAdmin({QStringLiteral("--answer-message"), kMobile,
                                      QStringLiteral("您好，已经处理")},
                                     &out),
                 0);
        QCOMPARE(unread(), QStringLiteral("1"));
        // Opening the dialog shows both and clears the badge.
        TFQQ dlg;
        dlg.resize(560, 620);
        dlg.show();
        // This dialog is new and was not there for either message, so both must come from the
        // stored thread.
        QCOMPARE(dlg.lst_Mess->count(), 2);
        QCOMPARE(bubble(dlg, 0)->property("body").toString(), QStringLiteral("库存不对请帮忙看看"));
        QVERIFY(!bubble(dlg, 0)->property("engineer").toBool());
        QVERIFY(bubble(dlg, 1)->property("engineer").toBool());
        QVERIFY(bubble(dlg, 1)->text().contains(QStringLiteral("Quillo工程师")));
        // Tried repeatedly, because the read mark may reach the service a little after the dialog
        // is shown.
        QTRY_COMPARE(unread(), QStringLiteral("0"));
        // Another account sees nothing of this thread.
        store::Db db(dbPath());
        // An id other than the one that wrote the messages must get an empty thread.
        QCOMPARE(store::SupportThread(db, account() + 1000).size(), size_t(0));
    }

    void templateChooser() {
        QVERIFY(shop_.login(kMain, kMainPass));
        {
            // The inner block closes this connection before the chooser asks the service for the
            // same data.
            store::Db db(dbPath());
            store::SaveTemplate(db, account(),
                                {0, true, "2026-01-01", "电脑组装", "台式机", R"([{"c":1}])"});
            store::SaveTemplate(db, account(),
                                {0, true, "2026-02-01", "音箱组装", "音箱", R"([{"c":2}])"});
            store::SaveTemplate(db, account(),
                                {0, false, "2026-03-01", "拆机", "旧电脑", R"([{"c":3}])"});
        }
        TFSelTemplet dlg;
        // "1" selects the templates stored with true, "0" those stored with false. Of the three,
        // the first chooser lists two and the second one.
        dlg.qIsIO = QStringLiteral("1");
        dlg.LoadData();
        QCOMPARE(dlg.ASG_Tp->rowCount(), 2);
        QCOMPARE(dlg.ASG_Tp->item(0, 3)->text(), QStringLiteral("音箱组装")); // newest first
        QCOMPARE(dlg.ASG_Tp->item(0, 0)->text(), QStringLiteral("1"));
        QVERIFY(dlg.ASG_Tp->isColumnHidden(6) && dlg.ASG_Tp->isColumnHidden(7));
        // OK without a choice asks for one.
        shop_.messages.clear();
        QTest::mouseClick(dlg.btn1, Qt::LeftButton);
        QCOMPARE(shop_.messages, QStringList{QStringLiteral("请选择模板！")});
        // Newest first puts the older of the two in row 1, so the lines handed back must be those
        // with c = 1.
        dlg.SelectRow(1);
        QTest::mouseClick(dlg.btn1, Qt::LeftButton);
        QCOMPARE(dlg.RStr, QStringLiteral(R"([{"c":1}])"));
        QVERIFY(dlg.isEdit);

        // The dismantling chooser lists its own; deleting the only one empties it.
        TFSelTemplet dism;
        dism.qIsIO = QStringLiteral("0");
        dism.LoadData();
        QCOMPARE(dism.ASG_Tp->rowCount(), 1);
        // A declined question leaves the row in place; the same call with a yes removes it.
        answer_ = false;
        dism.DeleteRow(0);
        QCOMPARE(dism.ASG_Tp->rowCount(), 1);
        answer_ = true;
        asked_.clear();
        dism.DeleteRow(0);
        QCOMPARE(asked_, QStringList{QStringLiteral("确认要删除该模板吗？")});
        QCOMPARE(dism.ASG_Tp->rowCount(), 0);
        // Another account's ids are not deleted.
        std::string answer;
        QVERIFY(!core::CallService("Storage_model/DelTempletData", "999999", answer, false, false));

        // Through ShowSelTemplet: a double click chooses.
        auto seen = testing::OnNextModal([](QWidget* w) {
            auto* grid = w->findChild<QTableWidget*>(QStringLiteral("ASG_Tp"));
            if (grid && grid->rowCount() > 0)
                emit grid->cellDoubleClicked(0, 3);
            // Still visible means that the double click chose nothing. Pressing the other button
            // keeps the test from hanging, and the checks below then fail.
            if (w->isVisible())
                testing::ClickButton(w, QStringLiteral("btn2"));
        });
        QString lines;
        QVERIFY(ShowSelTemplet(nullptr, true, lines));
        QVERIFY(seen->seen);
        // The double click was on row 0, the newest template, which holds c = 2.
        QCOMPARE(lines, QStringLiteral(R"([{"c":2}])"));
    }
};

QTEST_MAIN(TestBoard)
#include "tst_board.moc"
