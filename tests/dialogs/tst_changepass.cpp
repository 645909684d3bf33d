// The password change dialog against a running quillo-service.
#include "DialogsFixture.h"
#include "common/DialogDriver.h"
#include "core/login/TFPass.h"

#include <QLineEdit>
#include <QtTest>

using namespace core;
using namespace dialogs_test;

namespace {

// This second user exists because its password is really changed on the service and stays changed,
// while the other tests keep logging in as kMain with kMainPass.
const QString kClerk = QStringLiteral("出纳");
const QString kClerkPass = QStringLiteral("pw111");
const QString kUpdateOp = QStringLiteral("user_mode/UpdatePass");

// Enters all three passwords through the line edits' object names. QVERIFY inside the lambda
// returns from the lambda alone, so a missing field is recorded as a failure and the next field is
// still tried.
void Fill(QWidget* dlg, const QString& oldPass, const QString& newPass, const QString& newPass2) {
    auto set = [dlg](const char* name, const QString& text) {
        auto* e = dlg->findChild<QLineEdit*>(QLatin1String(name));
        QVERIFY(e);
        // Whatever the field already holds must go first, or it would mix with the typed text and
        // a different password would be compared.
        e->clear();
        testing::TypeText(e, text);
    };
    set("AEDT_Old", oldPass);
    set("AEDT_New", newPass);
    set("AEDT_New2", newPass2);
}

} // namespace

// All tests share one service and one local database, and the login session is global. Each test
// therefore logs in for itself, and what it changes on the service is still there for the tests
// declared after it.
class TstChangePass : public QObject {
    Q_OBJECT
    Shop shop;
    QWidget owner;

private slots:
    // Shop::start can fail before svc exists, when the temporary folder is invalid, so the failure
    // text tests the pointer before asking it for an error.
    void initTestCase() {
        QVERIFY2(shop.start({{kClerk, kClerkPass}}), qPrintable(shop.svc ? shop.svc->error() : ""));
        owner.resize(800, 600);
        owner.show();
    }
    // Runs before every test and every data row. Messages pile up in the shop and the demo mark is
    // global, so leftovers from one row would spoil the exact message comparisons of the next.
    void init() {
        shop.messages.clear();
        SessionHost().SetDemoMark(false);
    }

    // The watcher is set before the call because an open dialog would block there; clicking btn2
    // would then close it. The 600 ms wait outlasts the 500 given to the watcher, so a dialog that
    // comes up late is noticed too.
    void demoAccountGetsNoDialog() {
        QVERIFY(shop.login(kMain, kMainPass));
        SessionHost().SetDemoMark(true);
        auto seen = testing::OnNextModal([](QWidget* d) { testing::ClickButton(d, "btn2"); }, 500);
        QVERIFY(!ShowChangePass(&owner));
        QTest::qWait(600);
        QVERIFY(!seen->seen);
        QCOMPARE(shop.messages, QStringList{QStringLiteral("演示账号不能完成此操作！")});
    }

    // Each row spoils one entry and leaves the others acceptable, so the message shows which check
    // answered. An empty old password is also a wrong one, yet the expected text is the "required"
    // message, so that check has to come first. Two blanks as the new password count as no entry.
    void refusedEntries_data() {
        QTest::addColumn<QString>("oldPass");
        QTest::addColumn<QString>("newPass");
        QTest::addColumn<QString>("newPass2");
        QTest::addColumn<QString>("message");
        QTest::newRow("no old") << ""
                                << "n1"
                                << "n1" << QStringLiteral("请输入\"原密码\"内容！本项为必填");
        QTest::newRow("blank new") << kMainPass << "  "
                                   << "  " << QStringLiteral("请输入\"新密码\"内容！本项为必填");
        QTest::newRow("repetition differs")
            << kMainPass << "n1"
            << "n2" << QStringLiteral("两次输入的密码不一致，请重新输入！");
        QTest::newRow("wrong old") << "nope"
                                   << "n1"
                                   << "n1" << QStringLiteral("原密码输入有误，请重新输入！");
    }
    void refusedEntries() {
        QFETCH(QString, oldPass);
        QFETCH(QString, newPass);
        QFETCH(QString, newPass2);
        QFETCH(QString, message);
        QVERIFY(shop.login(kMain, kMainPass));
        // Read after the login, which replaces the whole session; this is the value that must
        // survive the refusal.
        const std::string sessionPass = SessionHost().GetUserDataStr("S", "US_PASS");
        // The service's log keeps growing over the whole run, so the test compares counts before
        // and after rather than expecting zero.
        const int before = shop.requestsOf(kUpdateOp);
        bool stayedOpen = false;
        auto seen = testing::OnNextModal([&](QWidget* d) {
            Fill(d, oldPass, newPass, newPass2);
            testing::ClickButton(d, "btn1");
            // Visibility has to be read between the two clicks: btn1 must leave the dialog open,
            // and btn2 then closes it so that ShowChangePass can return.
            stayedOpen = d->isVisible();
            testing::ClickButton(d, "btn2");
        });
        QVERIFY(!ShowChangePass(&owner));
        QVERIFY(seen->seen);
        QCOMPARE(seen->objectName, QStringLiteral("TFPass"));
        QVERIFY(stayedOpen);
        QCOMPARE(shop.messages, QStringList{message});
        // Refused on the client: nothing reached the service, nothing changed.
        QCOMPARE(shop.requestsOf(kUpdateOp), before);
        QCOMPARE(SessionHost().GetUserDataStr("S", "US_PASS"), sessionPass);
        // This asks the service directly and leaves the session alone. It runs after the request
        // count is compared and uses the login operation, which is not the one counted.
        QVERIFY(shop.serviceAccepts(kMain, kMainPass));
    }

    // Changes pw111 to new222. The repetition is typed with two trailing blanks and must still
    // match, and the service must then accept new222 without them.
    void successfulChangeFollowsEverywhere() {
        QVERIFY(shop.login(kClerk, kClerkPass));
        const QString newPass = QStringLiteral("new222");
        bool secondRefused = false;
        auto seen = testing::OnNextModal([&](QWidget* d) {
            // Called while the first dialog is still open, so it must return false at once instead
            // of nesting a second one.
            secondRefused = !ShowChangePass(&owner); // one dialog at a time
            Fill(d, kClerkPass, newPass, newPass + "  ");
            // Enter in the repetition acts as OK.
            QTest::keyClick(d->findChild<QLineEdit*>("AEDT_New2"), Qt::Key_Return);
        });
        QVERIFY2(ShowChangePass(&owner), qPrintable(shop.messages.join('|')));
        QVERIFY(seen->seen);
        QVERIFY(secondRefused);
        QVERIFY(shop.messages.contains(QStringLiteral("密码修改成功！")));

        // The service takes the new password only.
        QVERIFY(shop.serviceAccepts(kClerk, newPass));
        // Without this check, a service that accepted both passwords would pass.
        QVERIFY(!shop.serviceAccepts(kClerk, kClerkPass));
        // The session carries it, and further requests pass with it.
        QCOMPARE(SessionHost().GetUserDataStr("S", "US_PASS"), Scrambled(newPass));
        std::string result;
        QVERIFY(CallService("Public_model/getUserConfigAll_Tbl", "", result, false, false));
        // The offline check follows too; the cache still holds no reversible password.
        {
            TSQLiteDB db;
            std::string answer;
            // The login at the start cached this user under pw111. WrongPassword for it and Ok for
            // new222 show that the password change rewrote the cached entry, since no new login
            // has taken place.
            QCOMPARE(OfflineLoginAnswer(db, kMobile, kClerk, kClerkPass, answer),
                     OfflineLoginResult::WrongPassword);
            QCOMPARE(OfflineLoginAnswer(db, kMobile, kClerk, newPass, answer),
                     OfflineLoginResult::Ok);
            const auto row =
                db.getRow("c_user", SqlFilter("US_Name = ?", Json::array({kClerk.toStdString()})));
            QVERIFY(row);
            // rfind with start 0 can match at the first character alone, so this tests that the
            // stored hash begins with the prefix.
            QVERIFY(wire::ValueText((*row)["US_PassHash"]).rfind("$argon2", 0) == 0);
            // The scrambled form is what the session carries in US_PASS and can be turned back
            // with its key, so the cached answer must not contain it.
            QVERIFY(wire::ValueText((*row)["US_Data"]).find(Scrambled(newPass)) ==
                    std::string::npos);
        }
        // A dialog opened now checks against the new password.
        shop.messages.clear();
        // The session is still the one from before the change. The old pw111 being refused here
        // shows that the dialog compares with the updated session value.
        auto again = testing::OnNextModal([&](QWidget* d) {
            Fill(d, kClerkPass, "x9", "x9");
            testing::ClickButton(d, "btn1");
            testing::ClickButton(d, "btn2");
        });
        QVERIFY(!ShowChangePass(&owner));
        QCOMPARE(shop.messages, QStringList{QStringLiteral("原密码输入有误，请重新输入！")});
    }

    void serviceRefusalKeepsEverything() {
        // The session's password and the service disagree (changed elsewhere): the service's
        // message shows and nothing local changes.
        QVERIFY(shop.login(kMain, kMainPass));
        Json forged = SessionHost().UserData();
        // Typing "stale" as the old password now passes the dialog's own comparison, so the
        // request goes out; the service still holds kMainPass and refuses it.
        forged["S"]["US_PASS"] = Scrambled("stale");
        SessionHost().SetUserData(forged);
        auto seen = testing::OnNextModal([&](QWidget* d) {
            Fill(d, "stale", "n5", "n5");
            testing::ClickButton(d, "btn1");
            testing::ClickButton(d, "btn2");
        });
        QVERIFY(!ShowChangePass(&owner));
        // The wording belongs to the service, so the test asks just for some message.
        QVERIFY(!shop.messages.isEmpty());
        QCOMPARE(SessionHost().GetUserDataStr("S", "US_PASS"), Scrambled("stale"));
        QVERIFY(shop.serviceAccepts(kMain, kMainPass));
        TSQLiteDB db;
        std::string answer;
        // The login cached kMainPass for offline use, and the refused change must leave that entry
        // valid.
        QCOMPARE(OfflineLoginAnswer(db, kMobile, kMain, kMainPass, answer), OfflineLoginResult::Ok);
    }
};

QTEST_MAIN(TstChangePass)
#include "tst_changepass.moc"
