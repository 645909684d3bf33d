// The login dialog against a running quillo-service.
#include "common/DialogDriver.h"
#include "common/ServiceProcess.h"
#include "common/TestDoubles.h"
#include "core/cache/ParameterIni.h"
#include "core/cache/TSQLiteDB.h"
#include "core/cache/UReadClientData.h"
#include "core/gateway/ClientSettings.h"
#include "core/login/LoginCache.h"
#include "core/login/PasswordRule.h"
#include "core/login/RememberedLogin.h"
#include "core/login/TFPass.h"
#include "core/login/ULogin.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "core/util/UPublicFun.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QtTest>
#include <sqlite3.h>

using namespace core;

namespace {

// Eleven digits, which just fit the limit of 11 on the account and phone edits.
const QString kMobile = QStringLiteral("13911112222");
// Holds no character that DropSpecialChars removes, so it reaches the service as typed and can be
// compared directly with the stored value.
const QString kPass = QStringLiteral("abc123");

// Opens a connection of its own and closes it again, so no handle on the file is left when the
// dialog opens it. One call may carry several statements separated by semicolons, which
// MakeCacheFile uses.
void Exec(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    sqlite3_close(db);
}

// A local database file of the given version.
void MakeCacheFile(const QString& path, int version) {
    // An older file has to go first: sqlite3_open would reuse it and CREATE TABLE would fail on
    // the tables already there.
    QFile::remove(path);
    // c_sys gets no row, so the cache starts without an owner and the first login is expected to
    // synchronise it. The pair US_Cntt and US_Name is the key, so one account can have several
    // cached users.
    Exec(path, "CREATE TABLE c_user (US_Cntt TEXT NOT NULL DEFAULT '', US_Name TEXT NOT NULL "
               "DEFAULT '', UserCode TEXT, US_Data TEXT, US_PassHash TEXT, "
               "PRIMARY KEY (US_Cntt, US_Name));"
               "CREATE TABLE c_sys (UserOH TEXT); CREATE TABLE sys_var (var INTEGER);");
    // The byte array is a temporary, but it lives until the call returns, so the pointer Exec
    // receives stays valid.
    Exec(path, QStringLiteral("INSERT INTO sys_var (var) VALUES (%1)").arg(version).toUtf8());
}

} // namespace

// The tests drive the real dialog through its widgets and look at what is left behind: messages,
// hook counters, parameter.ini, the credential store and the cache file. The hooks are installed
// once for all tests, while init() resets the files, messages and counters before a test or data
// row. The credential store is not reset there, so a test that plants an entry has to remove it.
class TstLoginDialog : public QObject {
    Q_OBJECT

    QTemporaryDir programDir;
    // Texts handed to the info message handler in place of a box that would block the test. Tests
    // mostly read the last one to learn why an action was refused.
    QStringList messages;
    MemoryStore store;
    // Counts calls of the updateAllToClient hook. No data is copied, so tests can tell only that a
    // synchronisation was asked for and how often.
    int syncs = 0;
    int updaterStarts = 0;

    // A SQLite database in spite of its extension. The service offers its replacement under the
    // same name in files/, as newerLocalDatabaseReplacesFile shows.
    QString cacheFile() const { return programDir.filePath("QOSysyem.dll"); }

    // Starts a service that knows one account, with extra passed on as settings such as "--set",
    // "client_build=115". Returns null when it does not start, so callers check the pointer first.
    // The caller owns the process and has to keep the pointer for as long as the dialog needs
    // answers.
    std::unique_ptr<ServiceProcess> startService(QStringList extra = {}) {
        auto svc = std::make_unique<ServiceProcess>(extra);
        svc->addAccount(kMobile, QStringLiteral("测试商店"), QStringLiteral("管理员"), kPass);
        if (!svc->start())
            return nullptr;
        // Must run before a dialog sends its first request. Nothing here takes the override back,
        // so after svc->stop() the client still calls the same address and gets no answer, which
        // is how the offline cases are made.
        SetServiceBaseOverride(svc->baseUrl());
        return svc;
    }

    // Searches at any depth by object name and type, which lets the tests reach widgets without
    // access to the dialog's members. If either differs the result is null, so a renamed control
    // has to be renamed here too.
    template <class T> T* child(QWidget* w, const char* name) {
        return w->findChild<T*>(QLatin1String(name));
    }

    // Fills the login page and clicks the button; true when the dialog closed with OK.
    bool login(TFLogin& dlg, const QString& cntt, const QString& user, const QString& pass) {
        // Overwrites all three fields, so a second attempt on the same dialog does not depend on
        // what the first one left there.
        child<QLineEdit>(&dlg, "AEDT_Cntt")->setText(cntt);
        child<QComboBox>(&dlg, "ACB_User")->setEditText(user);
        child<QLineEdit>(&dlg, "AEDT_Pass")->setText(pass);
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_Login"), Qt::LeftButton);
        auto* button = child<QPushButton>(&dlg, "ATB_Login");
        QDeadlineTimer deadline(60000);
        // The button is disabled while a login is under way and enabled again after a refusal, so
        // an enabled button means the attempt is over. A success ends the loop through the result
        // instead, and the deadline stops a login that does neither after 60 seconds. qWait keeps
        // the event loop running, so replies and timers are still handled.
        while (!button->isEnabled() && dlg.result() != QDialog::Accepted && !deadline.hasExpired())
            QTest::qWait(20);
        return dlg.result() == QDialog::Accepted;
    }

    // The kind selects the purpose of the code: "zc" is read after the sign-up button and "zhmm"
    // after the reset button.
    QString codeFromOutbox(const ServiceProcess& svc, const QString& mobile, const QString& kind) {
        return svc.lastVerifyCode(mobile, kind);
    }

private slots:
    void initTestCase() {
        QVERIFY(programDir.isValid());
        // Has to be set before the first dialog exists, so that the cache file and parameter.ini
        // are looked for in the temporary directory.
        qputenv("QUILLO_PROGRAM_DIR", programDir.path().toUtf8());
        SetInfoMessageHandler([this](QWidget*, const QString& t) { messages << t; });
        // Only the address is handed over, so the store is a member and outlives the dialogs
        // created in the tests.
        SetCredentialStore(&store);
        Login().updateAllToClient = [this] { ++syncs; };
        // Reports success without launching anything; newerClientHandsOverToUpdate checks the
        // counter.
        Login().startUpdater = [this] {
            ++updaterStarts;
            return true;
        };
    }
    // Qt Test calls this before a test function and again before each of its data rows. Afterwards
    // the cache is a version 1 file without users or owner, and no account or box state is
    // remembered.
    void init() {
        InstallCacheServices();
        messages.clear();
        syncs = 0;
        updaterStarts = 0;
        MakeCacheFile(cacheFile(), 1);
        QFile::remove(programDir.filePath("parameter.ini"));
    }

    // The two halves depend on each other: the online login fills the cache row that the offline
    // login is checked against later, so both use the same file and account.
    void onlineLoginThenOfflineLogin() {
        auto svc = startService();
        QVERIFY(svc);
        {
            TFLogin dlg(false);
            dlg.show();
            child<QCheckBox>(&dlg, "ACHK_Pass")->setChecked(true);
            QVERIFY2(login(dlg, kMobile, QStringLiteral("管理员"), kPass),
                     qPrintable(messages.join('|')));
            // Section "S" holds the user who logged in and "M" the account, whose US_ID is
            // compared with the cache owner in another test.
            QCOMPARE(SessionHost().GetUserDataStr("S", "US_Name"), std::string("管理员"));
            QVERIFY(!SessionHost().GetUserDataStr("M", "US_ID").empty());
            QCOMPARE(syncs, 1); // a fresh file is synchronised once
        }
        // Remembered: in the credential store, not in parameter.ini.
        QCOMPARE(ReadIniString("userp", 1), QString());
        // The ini file keeps only the state of the box; the password itself is looked up in the
        // store under a key made from account and user.
        QVERIFY(ReadIniBool("userispa", 1));
        QCOMPARE(store.values.value(RememberedAccount(kMobile, QStringLiteral("管理员"))), kPass);
        // The cached answer keeps no scrambled password.
        {
            sqlite3* db = nullptr;
            sqlite3_open(cacheFile().toUtf8().constData(), &db);
            sqlite3_stmt* st = nullptr;
            sqlite3_prepare_v2(db, "SELECT US_Data, US_Cntt, US_PassHash FROM c_user", -1, &st,
                               nullptr);
            // The columns can be read only after a step has returned a row. The file began empty
            // and one user logged in, so the first row is the one wanted.
            QVERIFY(sqlite3_step(st) == SQLITE_ROW);
            // The text belongs to the statement and is gone after sqlite3_finalize, so it is
            // copied into a QString first.
            const QString data =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
            // Keyed by the enterprise account; the password only as a salted hash.
            QCOMPARE(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 1))),
                     kMobile);
            const QString hash =
                QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 2)));
            // The prefix is that of an encoded Argon2 hash, which carries its salt and parameters
            // in the same string, so one column is enough to check a password later.
            QVERIFY(hash.startsWith("$argon2"));
            QVERIFY(!hash.contains(kPass));
            sqlite3_finalize(st);
            sqlite3_close(db);
            // The last argument chooses the direction: false decodes here, and true encodes in the
            // offline check below. The search for US_PASS has to run on the decoded text, because
            // in the encoded form the name would not be found even if it were there.
            const std::string plain =
                wire::XorHexCodeUtf8(data.toStdString(), CachedAnswerKey().toStdString(), false);
            QVERIFY(plain.find("US_PASS") == std::string::npos);
        }

        // From here on a login can be decided only from the cached row.
        svc->stop();
        {
            TFLogin dlg(false);
            dlg.show();
            // The user has a cached row, so the password can be judged without the service and the
            // refusal reads the same as online.
            QVERIFY(!login(dlg, kMobile, QStringLiteral("管理员"), QStringLiteral("wrong")));
            QCOMPARE(messages.last(), QStringLiteral("用户名或密码错误！！"));
            // This account has no cached row. With nothing to compare the password with, the
            // network error is reported instead, even though the password would fit the other
            // account.
            QVERIFY(!login(dlg, QStringLiteral("13900000000"), QStringLiteral("管理员"), kPass));
            QCOMPARE(messages.last(), QStringLiteral("网络异常，登录失败！"));
            // The refused attempts before it must not block the right password or damage the
            // cached row.
            QVERIFY2(login(dlg, kMobile, QStringLiteral("管理员"), kPass),
                     qPrintable(messages.join('|')));
            // The session's password is rebuilt from the typed one.
            QCOMPARE(
                SessionHost().GetUserDataStr("S", "US_PASS"),
                wire::XorHexCodeUtf8(kPass.toStdString(), CachedAnswerKey().toStdString(), true));
        }
    }

    void wrongPasswordRefusedAndSlowedDown() {
        // With two failures free, the two "bad" attempts below use them up and the third attempt
        // meets the delay. It carries the right password, which shows that the wait is applied
        // whatever the password is.
        auto svc = startService({"--set", "login_fail_free=2", "--set", "login_fail_delay=600"});
        QVERIFY(svc);
        TFLogin dlg(false);
        dlg.show();
        QVERIFY(!login(dlg, kMobile, QStringLiteral("管理员"), QStringLiteral("bad")));
        QCOMPARE(messages.last(), QStringLiteral("用户名或密码错误！！"));
        QVERIFY(!login(dlg, kMobile, QStringLiteral("管理员"), QStringLiteral("bad")));
        // After repeated failures even the right password waits.
        QVERIFY(!login(dlg, kMobile, QStringLiteral("管理员"), kPass));
        QCOMPARE(messages.last(), QStringLiteral("登录失败次数过多，请稍后再试！"));
    }

    void signUpWithCodeFromOutbox() {
        auto svc = startService();
        QVERIFY(svc);
        // Differs from kMobile, because the service already has an account for that number.
        const QString phone = QStringLiteral("13855556666");
        TFLogin dlg(false);
        dlg.show();
        child<QLineEdit>(&dlg, "AEDT_Ph")->setText(phone);
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_PhCode"), Qt::LeftButton);
        // Checked straight after the click, before the code can be read: the button is locked by
        // the request itself, so a second click cannot ask for another code.
        QVERIFY(!child<QPushButton>(&dlg, "ATB_PhCode")->isEnabled());
        QString code;
        // The macro repeats the whole expression while events are processed, so code is assigned
        // again on each try and holds the delivered code once the test passes.
        QTRY_VERIFY_WITH_TIMEOUT(!(code = codeFromOutbox(*svc, phone, "zc")).isEmpty(), 10000);
        child<QLineEdit>(&dlg, "AEDT_RPass")->setText("shoppass");
        child<QLineEdit>(&dlg, "AEDT_RPass2")->setText("shoppass");
        // A wrong code is refused by the service.
        const QString wrong = code == QLatin1String("000000") ? "111111" : "000000";
        // The wrong value is picked to differ from the real code even if that happens to be
        // 000000.
        child<QLineEdit>(&dlg, "AEDT_PhCode")->setText(wrong);
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_Reg"), Qt::LeftButton);
        // Rejected is 0, the value a dialog starts with, so this says that the refusal did not
        // close it with OK and the same form can be corrected and sent again.
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
        QCOMPARE(messages.last(), QStringLiteral("验证码错误，请重新填写验证码！"));
        child<QLineEdit>(&dlg, "AEDT_PhCode")->setText(code);
        // Both password entries must agree before anything is sent.
        child<QLineEdit>(&dlg, "AEDT_RPass2")->setText("shoppas");
        // The code is now right, so only the passwords can stop the sign-up: "shoppass" against
        // "shoppas".
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_Reg"), Qt::LeftButton);
        QCOMPARE(messages.last(), QStringLiteral("两次输入的密码不一致，请重新输入！"));
        child<QLineEdit>(&dlg, "AEDT_RPass2")->setText("shoppass");
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_Reg"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(dlg.result(), int(QDialog::Accepted), 30000);
        // The new number is carried over to the login page's account field.
        QCOMPARE(child<QLineEdit>(&dlg, "AEDT_Cntt")->text(), phone);
        // The typed password is the account's; the code is not, and the log holds no code.
        QVERIFY(!svc->log().contains(code));
        // Asks the service directly, past the dialog and its cache, so the state is the service's
        // own verdict: 1 for accepted, 0 for refused. The user is the one the sign-up created.
        // Inside this test the name hides the login() helper.
        auto login = [&](const QString& pass) {
            return wire::ReadReply(
                       svc->call("userperm_model/logintosys",
                                 wire::DumpCompact(wire::Json{{"CnttPh", phone.toStdString()},
                                                              {"UserPh", "管理员"},
                                                              {"PassTx", pass.toStdString()}}))
                           .toStdString())
                .state;
        };
        QCOMPARE(login(code), 0);
        QCOMPARE(login("shoppass"), 1);
    }

    // Runs the three steps in their order: request a code for the number, confirm it, then set the
    // new password. The last step needs the number and code of the earlier ones, so none can be
    // left out.
    void passwordReset() {
        auto svc = startService();
        QVERIFY(svc);
        TFLogin dlg(false);
        dlg.show();
        child<QLineEdit>(&dlg, "AEDT_ZPh")->setText(kMobile);
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_PhCodePass"), Qt::LeftButton);
        QString code;
        QTRY_VERIFY_WITH_TIMEOUT(!(code = codeFromOutbox(*svc, kMobile, "zhmm")).isEmpty(), 10000);
        child<QLineEdit>(&dlg, "AEDT_ZCode")->setText(code);
        // Confirms the code before the new password is entered. The later success depends on it,
        // so a failure here shows up as a timeout further down.
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_ZP"), Qt::LeftButton);
        child<QLineEdit>(&dlg, "AEDT_GPass")->setText("newpass");
        child<QLineEdit>(&dlg, "AEDT_GPass2")->setText("newpass");
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_Pass"), Qt::LeftButton);
        // The new password appearing in the login page's edit is the sign that the change went
        // through; the login attempts must wait for it, or the old password could still be valid.
        QTRY_COMPARE_WITH_TIMEOUT(child<QLineEdit>(&dlg, "AEDT_Pass")->text(), QString("newpass"),
                                  30000);
        // The old password is tried first, because a success would close the dialog. The refusal
        // leaves it open for the new one.
        QVERIFY(!login(dlg, kMobile, QStringLiteral("管理员"), kPass));
        QVERIFY(login(dlg, kMobile, QStringLiteral("管理员"), QStringLiteral("newpass")));
    }

    void pagesTextsAndLimits_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");  // caption of a button or link, hint of an edit
        QTest::addColumn<int>("maxLength"); // 0 for no edit
        // The control name serves as row tag as well, so a failing row names its control in the
        // test output.
        QTest::newRow("AEDT_Cntt") << "AEDT_Cntt"
                                   << "电话号码/用户名" << 11;
        QTest::newRow("AEDT_Pass") << "AEDT_Pass"
                                   << "请输入密码" << 11;
        QTest::newRow("ACHK_Pass") << "ACHK_Pass"
                                   << "记住密码" << 0;
        // The blanks are part of the caption and are compared exactly.
        QTest::newRow("ATB_Login") << "ATB_Login"
                                   << "登     录" << 0;
        QTest::newRow("ATB_1") << "ATB_1"
                               << "退     出" << 0;
        QTest::newRow("ATB_3") << "ATB_3"
                               << "刷新" << 0;
        QTest::newRow("AHL_1") << "AHL_1"
                               << "现在注册" << 0;
        QTest::newRow("AHL_2") << "AHL_2"
                               << "找回密码" << 0;
        QTest::newRow("AHL_7") << "AHL_7"
                               << "演示账号" << 0;
        QTest::newRow("AEDT_Ph") << "AEDT_Ph"
                                 << "注册Quillo用手机号码" << 11;
        // The sign-up code edit stops at 6 characters, while the reset code edit AEDT_ZCode takes
        // 11; the two limits are kept apart.
        QTest::newRow("AEDT_PhCode") << "AEDT_PhCode"
                                     << "请获取短信验证码" << 6;
        QTest::newRow("AEDT_Tjr") << "AEDT_Tjr"
                                  << "推荐人的手机号码（可不填）" << 11;
        QTest::newRow("ATB_PhCode") << "ATB_PhCode"
                                    << "获取验证码" << 0;
        QTest::newRow("ATB_Reg") << "ATB_Reg"
                                 << "注     册" << 0;
        QTest::newRow("ATB_2") << "ATB_2"
                               << "退     出" << 0;
        QTest::newRow("AHL_3") << "AHL_3"
                               << "已有账号，直接登录" << 0;
        QTest::newRow("AEDT_ZPh") << "AEDT_ZPh"
                                  << "请输入手机号" << 11;
        QTest::newRow("AEDT_ZCode") << "AEDT_ZCode"
                                    << "请输入手机短信验证码" << 11;
        QTest::newRow("ATB_PhCodePass") << "ATB_PhCodePass"
                                        << "获取验证码" << 0;
        QTest::newRow("ATB_ZP") << "ATB_ZP"
                                << "找回密码" << 0;
        QTest::newRow("ATB_6") << "ATB_6"
                               << "退     出" << 0;
        QTest::newRow("AHL_5") << "AHL_5"
                               << "直接登录" << 0;
        QTest::newRow("AEDT_GPass") << "AEDT_GPass"
                                    << "请输入密码" << 11;
        QTest::newRow("AEDT_GPass2") << "AEDT_GPass2"
                                     << "请在输入一次密码" << 11;
        QTest::newRow("ATB_Pass") << "ATB_Pass"
                                  << "更改密码确认" << 0;
        QTest::newRow("ATB_4") << "ATB_4"
                               << "退     出" << 0;
        QTest::newRow("AHL_4") << "AHL_4"
                               << "直接登录" << 0;
    }
    void pagesTextsAndLimits() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(int, maxLength);
        // Names, texts and limits are set without showing the dialog and without a service.
        TFLogin dlg(false);
        // Looked up as a plain QWidget because a row does not say what kind of control it names;
        // the casts below find out. A missing name stops the row here.
        QWidget* w = dlg.findChild<QWidget*>(name);
        QVERIFY(w);
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            QCOMPARE(e->placeholderText(), text);
            QCOMPARE(e->maxLength(), maxLength);
        } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // Covers push buttons and the check box alike, since both derive from QAbstractButton.
            QCOMPARE(b->text(), text);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            // The links are labels that may wrap their caption in markup, so the text only has to
            // contain it. The full text is printed when it does not.
            QVERIFY2(l->text().contains(text), qPrintable(l->text()));
        } else {
            // Without this branch a row naming another kind of control would pass with nothing
            // compared.
            QFAIL("unexpected control kind");
        }
    }

    void pagesAndLinks() {
        TFLogin dlg(false);
        dlg.show();
        auto* pages = child<QStackedWidget>(&dlg, "ATab_L");
        const QStringList names{"APG_Login", "APG_Register", "APG_GetPass", "APG_SetPass"};
        const QStringList captions{"登录", "注册", "更改密码验证", "更改密码"};
        // The order matters, as the links switch by index: 0 login, 1 sign-up, 2 code check for
        // the reset, 3 new password.
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(pages->widget(i)->objectName(), names[i]);
            QCOMPARE(pages->widget(i)->windowTitle(), captions[i]);
        }
        QCOMPARE(pages->currentIndex(), 0);
        QVERIFY(child<QLabel>(&dlg, "lbl2")->text().endsWith(QStringLiteral("  V1.14")));
        // Emitting the signal stands in for a click on the link, whose position inside the label
        // is not known to the test.
        emit child<QLabel>(&dlg, "AHL_1")->linkActivated("#");
        QCOMPARE(pages->currentIndex(), 1);
        emit child<QLabel>(&dlg, "AHL_3")->linkActivated("#");
        QCOMPARE(pages->currentIndex(), 0);
        emit child<QLabel>(&dlg, "AHL_2")->linkActivated("#");
        QCOMPARE(pages->currentIndex(), 2);
        emit child<QLabel>(&dlg, "AHL_5")->linkActivated("#");
        QCOMPARE(pages->currentIndex(), 0);
        // Only digits go into the number and code fields.
        auto* ph = child<QLineEdit>(&dlg, "AEDT_Ph");
        // Sent as key presses, so the filter works on typing as it would for a user. Of "13a8-0#0"
        // the digits 1, 3, 8, 0 and 0 are left.
        QTest::keyClicks(ph, "13a8-0#0");
        QCOMPARE(ph->text(), QStringLiteral("13800"));
        // Every exit button closes with Close, not OK.
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_1"), Qt::LeftButton);
        QCOMPARE(dlg.result(), int(QDialog::Rejected));

        TFLogin re(true);
        // isVisible() is true only when the parents are shown as well, so without this the last
        // check would fail and the two before it would prove nothing.
        re.show();
        // The re-login form offers neither sign-up nor password reset; the demo account link
        // stays.
        QVERIFY(!child<QLabel>(&re, "AHL_1")->isVisible());
        QVERIFY(!child<QLabel>(&re, "AHL_2")->isVisible());
        QVERIFY(child<QLabel>(&re, "AHL_7")->isVisible());
    }

    void codeChecksBeforeAnyRequest() {
        auto svc = startService();
        QVERIFY(svc);
        TFLogin dlg(false);
        dlg.show();
        // Second digit 2: not a mobile number, nothing is sent.
        child<QLineEdit>(&dlg, "AEDT_Ph")->setText("12855556666");
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_PhCode"), Qt::LeftButton);
        QCOMPARE(messages.last(), QStringLiteral("手机格式错误，请检查一下！"));
        // The service logs the operation of a request, so its absence shows that the number was
        // refused in the client. The enabled button adds that no countdown was started.
        QVERIFY(!svc->log().contains("op=userperm_model/getVCode"));
        QVERIFY(child<QPushButton>(&dlg, "ATB_PhCode")->isEnabled());
        // No code asked for yet.
        child<QLineEdit>(&dlg, "AEDT_Ph")->setText("13855557777");
        child<QLineEdit>(&dlg, "AEDT_PhCode")->setText("123456");
        // The password edits are still empty, yet the message is about the code: that check comes
        // before the ones on the passwords.
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_Reg"), Qt::LeftButton);
        QCOMPARE(messages.last(), QStringLiteral("验证码无效，请重新获取验证码！"));
        // The code went to another number than the one signed up.
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_PhCode"), Qt::LeftButton);
        // Waits until a code was really issued, otherwise the next click would be refused for
        // having none, as above.
        QTRY_VERIFY_WITH_TIMEOUT(!codeFromOutbox(*svc, "13855557777", "zc").isEmpty(), 10000);
        // Only the number is changed after the code was sent. The edit still holds 123456, but the
        // number is compared first, so the value of the code does not matter here.
        child<QLineEdit>(&dlg, "AEDT_Ph")->setText("13855558888");
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_Reg"), Qt::LeftButton);
        QCOMPARE(messages.last(), QStringLiteral("当前手机号码，与获取验证码的手机号码不一致！"));
        QVERIFY(!svc->log().contains("op=userperm_model/RegUserData"));
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    // Follows one countdown from the click to its end, with the timer sped up so that a minute
    // takes a fraction of a second.
    void countdownAfterCodeRequest() {
        auto svc = startService();
        QVERIFY(svc);
        TFLogin dlg(false);
        dlg.show();
        child<QLineEdit>(&dlg, "AEDT_ZPh")->setText(kMobile);
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_PhCodePass"), Qt::LeftButton);
        auto* timer = dlg.findChild<QTimer*>(QStringLiteral("tmr2"));
        QVERIFY(timer && timer->isActive());
        // The real pace of one tick a second, checked before the test changes it.
        QCOMPARE(timer->interval(), 1000);
        auto* reg = child<QPushButton>(&dlg, "ATB_PhCode");
        auto* pass = child<QPushButton>(&dlg, "ATB_PhCodePass");
        // Only the reset button was clicked, but both code buttons share the countdown and are
        // locked together.
        QVERIFY(!reg->isEnabled() && !pass->isEnabled());
        QStringList captions;
        // Slots run in the order they were connected, so the dialog has already updated the
        // captions when this one reads them. The lambda holds references to locals, which is why
        // the test waits for the timer to stop before it goes on.
        connect(timer, &QTimer::timeout, this, [&] {
            captions << pass->text();
            QCOMPARE(reg->text(), pass->text());
        });
        timer->setInterval(2); // the same ticks, faster
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 10000);
        // Ticks 1 to 60 show 59 down to 0, at indexes 0 to 59. Tick 61 restores the normal caption
        // and stops the timer, which makes 61 entries.
        QCOMPARE(captions.size(), 61);
        QCOMPARE(captions.first(), QStringLiteral("(59)后重新获取"));
        QCOMPARE(captions.at(59), QStringLiteral("(0)后重新获取"));
        QCOMPARE(captions.last(), QStringLiteral("获取验证码"));
        QVERIFY(reg->isEnabled() && pass->isEnabled());
    }

    // Three dialogs follow each other: the first stores the password, the second finds it and
    // removes it with the box off, the third starts with an entry that it must ignore.
    void rememberedPasswordFollowsTheBox() {
        auto svc = startService();
        QVERIFY(svc);
        {
            TFLogin dlg(false);
            dlg.show();
            child<QCheckBox>(&dlg, "ACHK_Pass")->setChecked(true);
            // "#" and "-" are dropped before the password is sent.
            QVERIFY2(login(dlg, kMobile, QStringLiteral("管理员"), QStringLiteral("abc#1-23")),
                     qPrintable(messages.join('|')));
        }
        // Account and user are remembered in the ini file apart from the password.
        QCOMPARE(ReadIniString("cnttname", 1), kMobile);
        QCOMPARE(ReadIniString("username", 1), QStringLiteral("管理员"));
        {
            TFLogin dlg(false);
            dlg.show();
            QCOMPARE(child<QLineEdit>(&dlg, "AEDT_Cntt")->text(), kMobile);
            QCOMPARE(child<QComboBox>(&dlg, "ACB_User")->currentText(), QStringLiteral("管理员"));
            // What was stored is the cleaned form: "abc#1-23" without "#" and "-" is "abc123",
            // which equals kPass.
            QCOMPARE(child<QLineEdit>(&dlg, "AEDT_Pass")->text(), kPass);
            // Account and user are already filled in, so the focus starts on the password.
            QCOMPARE(dlg.focusWidget(), static_cast<QWidget*>(child<QLineEdit>(&dlg, "AEDT_Pass")));
            // Clearing the box alone is not what is tested: the entry is checked after the next
            // successful login.
            child<QCheckBox>(&dlg, "ACHK_Pass")->setChecked(false);
            QVERIFY(login(dlg, kMobile, QStringLiteral("管理员"), kPass));
        }
        QVERIFY(!ReadIniBool("userispa", 1));
        QCOMPARE(ReadIniString("userp", 1), QString());
        QVERIFY(!store.values.contains(RememberedAccount(kMobile, QStringLiteral("管理员"))));
        // With the box off the password stays empty even when the store still holds one.
        store.values[RememberedAccount(kMobile, QStringLiteral("管理员"))] = kPass;
        TFLogin dlg(false);
        dlg.show();
        QCOMPARE(child<QLineEdit>(&dlg, "AEDT_Pass")->text(), QString());
        // init() does not clear the store, so the planted entry would otherwise reach later tests.
        store.values.clear();
    }

    // One rule for a password at the login, the reset and the change: what the reset and the
    // change accept, the login takes whole and sends unchanged; what it could not, they refuse.
    void passwordRuleAcrossLoginResetChange_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept"); // what a password edit holds after typing
        QTest::addColumn<bool>("accepted");
        QTest::newRow("letters and digits") << "abc123"
                                            << "abc123" << true;
        QTest::newRow("eleven, the limit") << "abcdefghijk"
                                           << "abcdefghijk" << true;
        // The twelfth letter is lost while typing, so the rule is applied to the eleven that
        // remain, and those are accepted.
        QTest::newRow("twelve cut at eleven") << "abcdefghijkl"
                                              << "abcdefghijk" << true;
        QTest::newRow("chinese and a dot") << "密码.ok"
                                           << "密码.ok" << true;
        // The edit itself lets the character in; the refusal comes only when the password is used.
        // The typed and kept columns are therefore equal in the refused rows.
        QTest::newRow("hash") << "ab#12"
                              << "ab#12" << false;
        QTest::newRow("dash") << "ab-12"
                              << "ab-12" << false;
        QTest::newRow("slash and quote") << "a/b'c"
                                         << "a/b'c" << false;
    }
    void passwordRuleAcrossLoginResetChange() {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(bool, accepted);
        const QString refusal = QStringLiteral("密码不能包含 # - / 等特殊符号，请重新输入！");
        // Types into one edit and checks what stays, so the same expectations hold for all six
        // password edits. A failed check leaves only the lambda, but the test is still recorded as
        // failed.
        auto type = [&](QLineEdit* e) {
            e->clear();
            testing::TypeText(e, typed);
            QCOMPARE(e->text(), kept);
            QCOMPARE(e->maxLength(), kPasswordMaxLength);
            QCOMPARE(e->echoMode(), QLineEdit::Password);
            QVERIFY(e->styleSheet().contains("lineedit-password-character: 35")); // "#"
        };
        TFLogin dlg(false);
        dlg.show();
        // Login: the edit keeps the same length; an accepted password is sent unchanged.
        type(child<QLineEdit>(&dlg, "AEDT_Pass"));
        // The login cleans a password instead of refusing it. "abc123" comes back unchanged, while
        // "ab#12" loses its "#" and so differs, which must happen in exactly the rows the other
        // dialogs refuse.
        QCOMPARE(DropSpecialChars(kept) == kept, accepted);
        // Ties the two helpers together: a character dropped at login but accepted at the change
        // would leave the user with a password that cannot be entered.
        QCOMPARE(PasswordProblem(kept).isEmpty(), accepted);
        // Reset: a refused password stops before the number check and before any request.
        child<QLineEdit>(&dlg, "AEDT_ZPh")->setText(kMobile);
        type(child<QLineEdit>(&dlg, "AEDT_GPass"));
        type(child<QLineEdit>(&dlg, "AEDT_GPass2"));
        // Cleared so that the size check below counts only the messages of this click.
        messages.clear();
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_Pass"), Qt::LeftButton);
        QCOMPARE(messages.size(), 1);
        // No code was requested in this dialog, so an accepted password gets as far as the number
        // check and stops there. That message therefore proves that the password rule was passed,
        // without a service.
        QCOMPARE(messages.last(),
                 accepted ? QStringLiteral("当前手机号码，与获取验证码的手机号码不一致！")
                          : refusal);
        // Change: the same, before the old password is checked.
        TFPass pass(nullptr);
        pass.show();
        pass.AEDT_Old->setText("old");
        // Replaces "old" for a moment, so that this edit is tested for length and masking like the
        // other two.
        type(pass.AEDT_Old);
        type(pass.AEDT_New);
        type(pass.AEDT_New2);
        // Put back because the typed text could itself be refused. "old" keeps to the rule, so the
        // outcome depends on the new password alone.
        pass.AEDT_Old->setText("old");
        messages.clear();
        // Called directly, without a click. An accepted new password leads on to the check of the
        // old one, which "old" does not pass, so nothing is changed.
        pass.savedata();
        QCOMPARE(messages.size(), 1);
        QCOMPARE(messages.last(),
                 accepted ? QStringLiteral("原密码输入有误，请重新输入！") : refusal);
    }

    // No service is started here: both refusals come before a request would be made.
    void emptyFieldsAreRefused() {
        TFLogin dlg(false);
        dlg.show();
        child<QLineEdit>(&dlg, "AEDT_Cntt")->setText(kMobile);
        child<QComboBox>(&dlg, "ACB_User")->setEditText(QString());
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_Login"), Qt::LeftButton);
        QCOMPARE(messages.last(), QStringLiteral("请输入用户账户！！"));
        child<QComboBox>(&dlg, "ACB_User")->setEditText(QStringLiteral("管理员"));
        child<QLineEdit>(&dlg, "AEDT_Pass")->clear();
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_Login"), Qt::LeftButton);
        // The name of the field stands between the two parts and is left open, so only the
        // beginning and the end are compared.
        QVERIFY2(messages.last().startsWith(QStringLiteral("请输入")) &&
                     messages.last().endsWith(QStringLiteral("内容！本项为必填")),
                 qPrintable(messages.last()));
        // After a refusal the button must be back to its caption and enabled, or the user could
        // not try again.
        QCOMPARE(child<QPushButton>(&dlg, "ATB_Login")->text(), QStringLiteral("登     录"));
        QVERIFY(child<QPushButton>(&dlg, "ATB_Login")->isEnabled());
    }

    void anotherAccountsCacheIsResynchronised() {
        auto svc = startService();
        QVERIFY(svc);
        // Gives the cache a foreign owner although the file itself is not replaced. That is the
        // ProbeThenSyncOwner case, in which the service has to be reached before the data is
        // synchronised.
        Exec(cacheFile(), "INSERT INTO c_sys (UserOH) VALUES ('999')");
        {
            TFLogin dlg(false);
            dlg.show();
            QVERIFY2(login(dlg, kMobile, QStringLiteral("管理员"), kPass),
                     qPrintable(messages.join('|')));
        }
        QCOMPARE(syncs, 1);
        // The service assigns the id, so the expected owner is taken from the session.
        const QString account = QString::fromStdString(SessionHost().GetUserDataStr("M", "US_ID"));
        {
            // The braces close this connection before Exec writes to the same file below.
            TSQLiteDB db(cacheFile());
            bool hasOwner = false;
            QString owner;
            QVERIFY(ReadCacheOwner(db, hasOwner, owner));
            QCOMPARE(owner, account);
        }
        // Offline, with the cache owned by another account again: no login without the service.
        Exec(cacheFile(), "UPDATE c_sys SET UserOH = '999'");
        svc->stop();
        // Reset after the online login, so that the later check sees only the offline attempt.
        syncs = 0;
        TFLogin dlg(false);
        dlg.show();
        QVERIFY(!login(dlg, kMobile, QStringLiteral("管理员"), kPass));
        // The user and password are cached and would do for an offline login, as the first test
        // shows. The foreign owner is what stops it, because the data cannot be renewed without
        // the service.
        QCOMPARE(messages.last(), QStringLiteral("网络断开，无法更新数据，请稍后登录！"));
        QCOMPARE(syncs, 0);
        QVERIFY(dlg.isVisible());
    }

    void refreshListsTheAccountsUsers() {
        auto svc = startService();
        QVERIFY(svc);
        // Added while the service is running, so the list must be fetched to contain it. A result
        // above 0 means the user was created.
        QVERIFY(svc->addUser(kMobile, QStringLiteral("小王"), QStringLiteral("x1")) > 0);
        TFLogin dlg(false);
        dlg.show();
        child<QLineEdit>(&dlg, "AEDT_Cntt")->setText(kMobile);
        QTest::mouseClick(child<QPushButton>(&dlg, "ATB_3"), Qt::LeftButton);
        auto* users = child<QComboBox>(&dlg, "ACB_User");
        // Two entries are expected: the user startService created and the one added above.
        QTRY_VERIFY2_WITH_TIMEOUT(users->count() == 2, qPrintable(messages.join('|')), 20000);
        QCOMPARE(ReadIniString("cnttname", 1), kMobile);
        // Compared with the first entry whatever it is, so the test does not depend on the order
        // of the list. The refresh remembers account and user without a login.
        QCOMPARE(ReadIniString("username", 1), users->itemText(0));
        QCOMPARE(users->currentText(), users->itemText(0));
    }

    void newerClientHandsOverToUpdate() {
        // Makes the service announce a newer build than the client's, so the login is given up in
        // favour of the update even though the password is right.
        auto svc = startService({"--set", "client_build=115"});
        QVERIFY(svc);
        // An empty file is enough, since the startUpdater hook is replaced and nothing is
        // executed.
        QFile f(programDir.filePath("Update.exe"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        TFLogin dlg(false);
        dlg.show();
        QVERIFY(!login(dlg, kMobile, QStringLiteral("管理员"), kPass));
        QCOMPARE(updaterStarts, 1);
        QVERIFY(dlg.terminateRequested);
        // Searched in the whole list, so that other messages around it do not matter.
        QVERIFY(messages.contains(
            QStringLiteral("发现更新版本软件，现在需要升级后方可继续使用！请稍后")));
        // init() leaves this file alone, so it is removed here for the tests that follow.
        QFile::remove(programDir.filePath("Update.exe"));
    }

    void newerLocalDatabaseReplacesFile() {
        // The local file has version 1, so version 2 on the service makes the login fetch a new
        // one.
        auto svc = startService({"--set", "local_db_version=2"});
        QVERIFY(svc);
        const QString served = svc->dataDir() + "/files/QOSysyem.dll";
        // Builds the file offered for download with the helper used for the local one; only the
        // version differs, which later tells the two apart.
        MakeCacheFile(served, 2);
        TFLogin dlg(false);
        dlg.show();
        QVERIFY2(login(dlg, kMobile, QStringLiteral("管理员"), kPass),
                 qPrintable(messages.join('|')));
        qint64 version = 0;
        TSQLiteDB db(cacheFile());
        // Read from the local path after the login: 2 can only come from the downloaded file.
        QVERIFY(ReadCacheVersion(db, version));
        QCOMPARE(version, 2);
        // The new file has no owner row either, so it is filled once, like a fresh one.
        QCOMPARE(syncs, 1);
    }

    void failedDownloadKeepsOldFile() {
        auto svc = startService({"--set", "local_db_version=2"});
        QVERIFY(svc);
        // The service still announces version 2 but has no file to deliver, so the download must
        // fail.
        QFile::remove(svc->dataDir() + "/files/QOSysyem.dll");
        {
            TFLogin dlg(false);
            dlg.show();
            QVERIFY(!login(dlg, kMobile, QStringLiteral("管理员"), kPass));
            QVERIFY(dlg.terminateRequested);
            qint64 version = 0;
            TSQLiteDB db(cacheFile());
            QVERIFY(ReadCacheVersion(db, version));
            // The old file has to stay readable with its own version, so the next start can try
            // the download again.
            QCOMPARE(version, 1);
        }
        // In the re-login the same failure ends the program, as it does at start-up.
        int ends = 0;
        // Saved because init() does not set this hook again; the replacement only counts, so the
        // test process keeps running.
        const auto keep = Login().terminateApp;
        Login().terminateApp = [&ends] { ++ends; };
        // Registered before ShowReLogin, which does not return until its modal dialog has closed.
        // The callback fills in and submits the form from within that dialog.
        auto seen = testing::OnNextModal([&](QWidget* d) {
            child<QLineEdit>(d, "AEDT_Cntt")->setText(kMobile);
            child<QComboBox>(d, "ACB_User")->setEditText(QStringLiteral("管理员"));
            child<QLineEdit>(d, "AEDT_Pass")->setText(kPass);
            QTest::mouseClick(child<QPushButton>(d, "ATB_Login"), Qt::LeftButton);
        });
        const bool ok = ShowReLogin();
        // Restored before the checks, because a failing QVERIFY leaves the function at once and
        // the hook would keep a reference to the local counter.
        Login().terminateApp = keep;
        // Shows that the callback met a dialog; without it a re-login that failed before opening
        // one could look like the expected refusal.
        QVERIFY(seen->seen);
        QVERIFY(!ok);
        QCOMPARE(ends, 1);
    }
};

QTEST_MAIN(TstLoginDialog)
#include "tst_logindialog.moc"
