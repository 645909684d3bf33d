/*
 * Runs the login dialog, a borderless window with stacked pages for login, registration, phone
 * verification and a new password, and turns the service's answer into a session. A typed login,
 * the demo link and a successful registration all end in LoginAnswer, which checks the program and
 * cache versions, stores the answer for offline use, sets the session, brings the local data in
 * line with the account and then accepts. Slow work is deferred through StartTimerTask, and a
 * QPointer shows whether the dialog outlived it. ShowLogin and ShowReLogin own the dialog and read
 * its termination flags before deleting it.
 */
#include "ULogin.h"

#include "LoginCache.h"
#include "PasswordRule.h"
#include "RememberedLogin.h"
#include "UpdaterHandOff.h"
#include "core/cache/ParameterIni.h"
#include "core/cache/UCacheSync.h"
#include "core/cache/UReadClientData.h"
#include "core/dialogs/TFProgress.h"
#include "core/dialogs/UWaitForm.h"
#include "core/gateway/ClientSettings.h"
#include "core/gateway/UDataServer.h"
#include "core/gateway/UDownFile.h"
#include "core/gateway/UPingServerConn.h"
#include "core/util/MessageSink.h"
#include "core/util/ProgramFolder.h"
#include "core/util/SessionHost.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "core/util/UTimerTask.h"
#include "wire/Json.h"
#include "wire/Scrambler.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

namespace core {

namespace {

using Json = nlohmann::ordered_json;

const int kSystem = 1; // parameter.ini section "System"

// Despite its extension this file is the local SQLite cache, opened through TSQLiteDB throughout
// this code.
QString CacheFile() {
    return ProgramPath(QStringLiteral("QOSysyem.dll"));
}

// The file is read anew on each call, and an entry that is present but empty counts as missing, so
// the fallback applies.
QString ServiceSetting(const char* key, const QString& fallback) {
    QSettings ini(ProgramPath(QStringLiteral("parameter.ini")), QSettings::IniFormat);
    const QString v = ini.value(QStringLiteral("Service/") + QLatin1String(key)).toString();
    return v.isEmpty() ? fallback : v;
}

// "1.14" for build 114.
QString VersionText(int build) {
    // The two-digit, zero-filled minor part keeps build 105 at "1.05" instead of "1.5".
    return QStringLiteral("%1.%2").arg(build / 100).arg(build % 100, 2, 10, QLatin1Char('0'));
}

QString S(const std::string& s) {
    return QString::fromStdString(s);
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int maxLen, const QString& hint,
                    const QString& label, bool masked = false) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setMaxLength(maxLen);
    e->setPlaceholderText(hint);
    e->setProperty("labelText", label);
    if (masked)
        SetupPasswordEdit(e); // one rule for the login, the reset and the change
    return e;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are auto-default, so without this Enter in a line edit could also
    // click a button on top of the edit's own returnPressed handler.
    b->setAutoDefault(false);
    return b;
}

// The target "#" leads nowhere: the label emits linkActivated and the pages connect their actions
// to that.
QLabel* MakeLink(QWidget* parent, const char* name, const QString& caption) {
    auto* l =
        new QLabel(QStringLiteral("<a href=\"#\">") + caption + QStringLiteral("</a>"), parent);
    l->setObjectName(QLatin1String(name));
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return l;
}

void DigitsOnly(QLineEdit* e) {
    // The pattern also matches empty text, so the field can be cleared. The edit owns the
    // validator and deletes it.
    e->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
}

TFLogin* g_dialog = nullptr;

} // namespace

// Returns a mutable reference to one table built on first use, so a replaced member holds for
// later calls. The members serviceReachable and downloadFile are called without a test and must be
// set; the others are tested first and may be left empty.
LoginServices& Login() {
    static LoginServices s{
        [](const QString& cntt) { return RefreshUserList(cntt); },
        [] { UpdateAllToClient(); },
        [] { FreeClientData(); },
        [] { return StartUpdater(); },
        [] { return CheckServerConn(true); },
        [](const QString& name, const QString&) {
            // A file that is there already is replaced only once the new one is complete.
            return QFile::exists(ProgramPath(name)) ? DownloadToDir(name, name, QString())
                                                    : DownloadFile(name, QString());
        },
        [] { QCoreApplication::exit(1); },
    };
    return s;
}

QString DemoEnterpriseNo() {
    return ServiceSetting("DemoEnterpriseNo", QStringLiteral("13800138000"));
}
QString DemoPassword() {
    return ServiceSetting("DemoPassword", QStringLiteral("123456"));
}

TFLogin::TFLogin(bool reLogin, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFLogin"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(428, 560);
    // Rounded corners of the borderless window (a 5 by 5 corner ellipse).
    QPainterPath outline;
    outline.addRoundedRect(QRectF(rect()), 2.5, 2.5);
    // The mask is cut once from the current size, which works because setFixedSize above rules out
    // later resizing.
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
    BuildUi(reLogin);
    // Set for each new dialog, a re-login included, and replaced by the service's answer in
    // LoginAnswer once the version checks have passed.
    SessionHost().SetUserData(Json::parse(R"({"Login":"1"})"));
    SetLoginDialog(this);
    g_dialog = this;
}

TFLogin::~TFLogin() {
    // Each pointer is cleared only if it still names this dialog, so destroying an older dialog
    // does not unregister a newer one.
    if (g_dialog == this)
        g_dialog = nullptr;
    if (LoginDialog() == this)
        SetLoginDialog(nullptr);
}

void TFLogin::BuildUi(bool reLogin) {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    header = new QLabel(QStringLiteral("Quillo进销存"), this);
    header->setObjectName(QStringLiteral("pnlHeader"));
    header->setMinimumHeight(120);
    // A QLabel has no drag handling of its own, so its mouse events are routed to eventFilter.
    header->installEventFilter(this);
    root->addWidget(header);
    ATab_L = new QStackedWidget(this);
    ATab_L->setObjectName(QStringLiteral("ATab_L"));
    // The order of these calls fixes the indexes used with ShowPage: 0 login, 1 registration, 2
    // phone verification, 3 new password.
    ATab_L->addWidget(BuildLoginPage());
    ATab_L->addWidget(BuildRegisterPage());
    ATab_L->addWidget(BuildGetPassPage());
    ATab_L->addWidget(BuildSetPassPage());
    root->addWidget(ATab_L, 1);
    if (reLogin) {
        // The links are looked up by object name, so the login page must already be built and in
        // the stack, and the names must stay in step with BuildLoginPage.
        findChild<QLabel*>(QStringLiteral("AHL_1"))->hide();
        findChild<QLabel*>(QStringLiteral("AHL_2"))->hide();
    }
    // Only created here; RequestCode starts it once a code was sent and tmr2Timer stops it.
    tmr2 = new QTimer(this);
    tmr2->setObjectName(QStringLiteral("tmr2"));
    tmr2->setInterval(1000);
    connect(tmr2, &QTimer::timeout, this, &TFLogin::tmr2Timer);
    ShowPage(0);
}

QWidget* TFLogin::BuildLoginPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("APG_Login"));
    page->setWindowTitle(QStringLiteral("登录"));
    auto* l = new QVBoxLayout(page);
    AEDT_Cntt = MakeEdit(page, "AEDT_Cntt", 11, QStringLiteral("电话号码/用户名"),
                         QStringLiteral("企业账号"));
    ACB_User = new QComboBox(page);
    ACB_User->setObjectName(QStringLiteral("ACB_User"));
    // Must come before lineEdit() is used, which returns null for a combo box that is not
    // editable.
    ACB_User->setEditable(true);
    ACB_User->lineEdit()->setPlaceholderText(QStringLiteral("用户名"));
    AEDT_Pass = MakeEdit(page, "AEDT_Pass", kPasswordMaxLength, QStringLiteral("请输入密码"),
                         QStringLiteral("密码"), true);
    ACHK_Pass = new QCheckBox(QStringLiteral("记住密码"), page);
    ACHK_Pass->setObjectName(QStringLiteral("ACHK_Pass"));
    ATB_Login = MakeButton(page, "ATB_Login", QStringLiteral("登     录"));
    auto* exit = MakeButton(page, "ATB_1", QStringLiteral("退     出"));
    ATB_3 = MakeButton(page, "ATB_3", QStringLiteral("刷新"));
    auto* reg = MakeLink(page, "AHL_1", QStringLiteral("现在注册"));
    auto* lost = MakeLink(page, "AHL_2", QStringLiteral("找回密码"));
    auto* demo = MakeLink(page, "AHL_7", QStringLiteral("演示账号"));
    lbl2 = new QLabel(page);
    lbl2->setObjectName(QStringLiteral("lbl2"));
    lbl2->setText(QUrl(ServiceBase()).host() + QStringLiteral("  V") + VersionText(kClientBuild));
    l->addWidget(AEDT_Cntt);
    auto* userRow = new QHBoxLayout;
    userRow->addWidget(ACB_User, 1);
    userRow->addWidget(ATB_3);
    l->addLayout(userRow);
    l->addWidget(AEDT_Pass);
    l->addWidget(ACHK_Pass);
    l->addWidget(ATB_Login);
    l->addWidget(exit);
    auto* links = new QHBoxLayout;
    links->addWidget(reg);
    links->addWidget(lost);
    links->addWidget(demo);
    l->addLayout(links);
    l->addWidget(lbl2);

    connect(ATB_Login, &QPushButton::clicked, this, &TFLogin::ATB_LoginClick);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(ATB_3, &QPushButton::clicked, this, &TFLogin::ATB_3Click);
    connect(reg, &QLabel::linkActivated, this, [this] { ShowPage(1); });
    connect(lost, &QLabel::linkActivated, this, [this] {
        ShowPage(2);
        AEDT_ZPh->setFocus();
    });
    connect(demo, &QLabel::linkActivated, this, &TFLogin::AHL_7Click);
    connect(AEDT_Cntt, &QLineEdit::returnPressed, this, [this] {
        if (!AEDT_Cntt->text().isEmpty())
            ACB_User->setFocus();
    });
    connect(ACB_User->lineEdit(), &QLineEdit::returnPressed, this, [this] {
        if (!ACB_User->currentText().isEmpty())
            AEDT_Pass->setFocus();
    });
    connect(AEDT_Pass, &QLineEdit::returnPressed, this, &TFLogin::ATB_LoginClick);
    return page;
}

QWidget* TFLogin::BuildRegisterPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("APG_Register"));
    page->setWindowTitle(QStringLiteral("注册"));
    auto* l = new QVBoxLayout(page);
    AEDT_Ph = MakeEdit(page, "AEDT_Ph", 11, QStringLiteral("注册Quillo用手机号码"),
                       QStringLiteral("手机号码"));
    AEDT_PhCode = MakeEdit(page, "AEDT_PhCode", 6, QStringLiteral("请获取短信验证码"),
                           QStringLiteral("验证码"));
    AEDT_Tjr = MakeEdit(page, "AEDT_Tjr", 11, QStringLiteral("推荐人的手机号码（可不填）"),
                        QStringLiteral("推荐人"));
    for (QLineEdit* e : {AEDT_Ph, AEDT_PhCode, AEDT_Tjr})
        DigitsOnly(e);
    // The new account's first password is typed here, never the code (which others may see).
    AEDT_RPass = MakeEdit(page, "AEDT_RPass", kPasswordMaxLength, QStringLiteral("请输入密码"),
                          QStringLiteral("密码"), true);
    AEDT_RPass2 = MakeEdit(page, "AEDT_RPass2", kPasswordMaxLength,
                           QStringLiteral("请在输入一次密码"), QStringLiteral("确认密码"), true);
    ATB_PhCode = MakeButton(page, "ATB_PhCode", QStringLiteral("获取验证码"));
    ATB_Reg = MakeButton(page, "ATB_Reg", QStringLiteral("注     册"));
    auto* exit = MakeButton(page, "ATB_2", QStringLiteral("退     出"));
    auto* back = MakeLink(page, "AHL_3", QStringLiteral("已有账号，直接登录"));
    l->addWidget(AEDT_Ph);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(AEDT_PhCode, 1);
    codeRow->addWidget(ATB_PhCode);
    l->addLayout(codeRow);
    l->addWidget(AEDT_RPass);
    l->addWidget(AEDT_RPass2);
    l->addWidget(AEDT_Tjr);
    l->addWidget(ATB_Reg);
    l->addWidget(exit);
    l->addWidget(back);
    // Both code buttons share RequestCode and with it one countdown and one remembered number;
    // they differ in the number field and the kind sent to the service.
    connect(ATB_PhCode, &QPushButton::clicked, this, [this] { RequestCode(AEDT_Ph, "zc"); });
    connect(ATB_Reg, &QPushButton::clicked, this, &TFLogin::ATB_RegClick);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(back, &QLabel::linkActivated, this, [this] { ShowPage(0); });
    // QWidget::setFocus is overloaded, so qOverload<>() picks the form without arguments for the
    // connection.
    connect(AEDT_Ph, &QLineEdit::returnPressed, AEDT_PhCode, qOverload<>(&QWidget::setFocus));
    connect(AEDT_PhCode, &QLineEdit::returnPressed, AEDT_RPass, qOverload<>(&QWidget::setFocus));
    connect(AEDT_RPass, &QLineEdit::returnPressed, AEDT_RPass2, qOverload<>(&QWidget::setFocus));
    connect(AEDT_RPass2, &QLineEdit::returnPressed, AEDT_Tjr, qOverload<>(&QWidget::setFocus));
    connect(AEDT_Tjr, &QLineEdit::returnPressed, this, &TFLogin::ATB_RegClick);
    return page;
}

QWidget* TFLogin::BuildGetPassPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("APG_GetPass"));
    page->setWindowTitle(QStringLiteral("更改密码验证"));
    auto* l = new QVBoxLayout(page);
    AEDT_ZPh =
        MakeEdit(page, "AEDT_ZPh", 11, QStringLiteral("请输入手机号"), QStringLiteral("手机号码"));
    AEDT_ZCode = MakeEdit(page, "AEDT_ZCode", 11, QStringLiteral("请输入手机短信验证码"),
                          QStringLiteral("验证码"));
    DigitsOnly(AEDT_ZPh);
    DigitsOnly(AEDT_ZCode);
    ATB_PhCodePass = MakeButton(page, "ATB_PhCodePass", QStringLiteral("获取验证码"));
    ATB_ZP = MakeButton(page, "ATB_ZP", QStringLiteral("找回密码"));
    auto* exit = MakeButton(page, "ATB_6", QStringLiteral("退     出"));
    auto* back = MakeLink(page, "AHL_5", QStringLiteral("直接登录"));
    auto* note =
        new QLabel(QStringLiteral("如果您没有绑定手机，请联系贵单位管理员进行密码重置."), page);
    note->setWordWrap(true);
    l->addWidget(AEDT_ZPh);
    auto* codeRow = new QHBoxLayout;
    codeRow->addWidget(AEDT_ZCode, 1);
    codeRow->addWidget(ATB_PhCodePass);
    l->addLayout(codeRow);
    l->addWidget(ATB_ZP);
    l->addWidget(exit);
    l->addWidget(back);
    l->addWidget(note);
    connect(ATB_PhCodePass, &QPushButton::clicked, this, [this] { RequestCode(AEDT_ZPh, "zhmm"); });
    connect(ATB_ZP, &QPushButton::clicked, this, &TFLogin::ATB_ZPClick);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(back, &QLabel::linkActivated, this, [this] { ShowPage(0); });
    connect(AEDT_ZPh, &QLineEdit::returnPressed, AEDT_ZCode, qOverload<>(&QWidget::setFocus));
    return page;
}

QWidget* TFLogin::BuildSetPassPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("APG_SetPass"));
    page->setWindowTitle(QStringLiteral("更改密码"));
    auto* l = new QVBoxLayout(page);
    AEDT_GPass = MakeEdit(page, "AEDT_GPass", kPasswordMaxLength, QStringLiteral("请输入密码"),
                          QStringLiteral("新密码"), true);
    AEDT_GPass2 = MakeEdit(page, "AEDT_GPass2", kPasswordMaxLength,
                           QStringLiteral("请在输入一次密码"), QStringLiteral("确认密码"), true);
    ATB_Pass = MakeButton(page, "ATB_Pass", QStringLiteral("更改密码确认"));
    auto* exit = MakeButton(page, "ATB_4", QStringLiteral("退     出"));
    auto* back = MakeLink(page, "AHL_4", QStringLiteral("直接登录"));
    l->addWidget(AEDT_GPass);
    l->addWidget(AEDT_GPass2);
    l->addWidget(ATB_Pass);
    l->addWidget(exit);
    l->addWidget(back);
    connect(ATB_Pass, &QPushButton::clicked, this, &TFLogin::ATB_PassClick);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(back, &QLabel::linkActivated, this, [this] { ShowPage(0); });
    connect(AEDT_GPass, &QLineEdit::returnPressed, AEDT_GPass2, qOverload<>(&QWidget::setFocus));
    connect(AEDT_GPass2, &QLineEdit::returnPressed, this, &TFLogin::ATB_PassClick);
    return page;
}

void TFLogin::ShowPage(int index) {
    ATab_L->setCurrentIndex(index);
}

bool TFLogin::eventFilter(QObject* o, QEvent* e) {
    // The header drags the borderless window.
    if (o == header) {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton) {
                dragging = true;
                // Keeps the distance from the window's corner to the pointer. Pressed at (500,300)
                // with the window at (400,250) it is (100,50), so a move to (520,310) puts the
                // window at (420,260).
                dragFrom = m->globalPosition().toPoint() - frameGeometry().topLeft();
            }
        } else if (e->type() == QEvent::MouseMove && dragging) {
            move(static_cast<QMouseEvent*>(e)->globalPosition().toPoint() - dragFrom);
        } else if (e->type() == QEvent::MouseButtonRelease) {
            dragging = false;
        }
    }
    // The header's events are watched but not consumed; they still reach the label.
    return QDialog::eventFilter(o, e);
}

void TFLogin::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    IsYs = false;
    LoadRemembered();
    // Focus goes to the first field the user still has to fill. With both names known that is the
    // password field, even when a remembered password already stands in it, so Enter logs in at
    // once.
    if (!AEDT_Cntt->text().isEmpty() && !ACB_User->currentText().isEmpty())
        AEDT_Pass->setFocus();
    else if (!AEDT_Cntt->text().isEmpty())
        ACB_User->setFocus();
    else
        AEDT_Cntt->setFocus();
}

void TFLogin::LoadRemembered() {
    ACB_User->clear();
    {
        // The block ends the database object's life as soon as the names are read, before the
        // settings are loaded.
        TSQLiteDB db(CacheFile());
        ACB_User->addItems(CachedUserNames(db));
    }
    // Has to follow addItems: filling an empty combo box selects its first entry, which would
    // overwrite the remembered name in the edit.
    ACB_User->setEditText(ReadIniString(QStringLiteral("username"), kSystem));
    AEDT_Cntt->setText(ReadIniString(QStringLiteral("cnttname"), kSystem));
    const bool remember = ReadIniBool(QStringLiteral("userispa"), kSystem);
    ACHK_Pass->setChecked(remember);
    // The password is looked up by the enterprise and user texts, so both fields must be set
    // before this line.
    AEDT_Pass->setText(remember ? RecallPassword(AEDT_Cntt->text(), ACB_User->currentText())
                                : QString());
}

void TFLogin::ATB_LoginClick() {
    // A typed login is never the demo account, even after a failed demo login.
    IsYs = false;
    // CheckEditInput returns true when the field does not pass, so true means stop here.
    if (CheckEditInput(this, AEDT_Cntt))
        return;
    if (ACB_User->currentText().isEmpty()) {
        ShowInfoMess(this, QStringLiteral("请输入用户账户！！"));
        ACB_User->setFocus();
        return;
    }
    if (CheckEditInput(this, AEDT_Pass))
        return;
    ATB_Login->setText(QStringLiteral("登录中..."));
    ATB_Login->setEnabled(false);
    // The cleaned values are kept in members because the request starts later, in DoLogin.
    // LoginAnswer then caches the answer with the same enterprise number and password that were
    // sent.
    qCnttCode = DropSpecialChars(AEDT_Cntt->text());
    qUserCode = DropSpecialChars(ACB_User->currentText());
    qPassCode = DropSpecialChars(AEDT_Pass->text());
    DeferLogin();
}

void TFLogin::DeferLogin() {
    // Deferred so that the caption paints before the request.
    QPointer<TFLogin> self(this);
    // The task can run after the dialog was destroyed; the guarded pointer is then null and no
    // login is sent.
    StartTimerTask(std::nullopt, false, nullptr, [self](Json&) {
        if (self)
            self->DoLogin();
    });
}

// Fills the request members directly and leaves the input fields alone. IsYs stays set until the
// answer arrives, where it keeps the demo account from replacing the remembered login.
void TFLogin::AHL_7Click() {
    IsYs = true;
    SessionHost().SetDemoMark(true);
    ATB_Login->setText(QStringLiteral("登录中..."));
    ATB_Login->setEnabled(false);
    qCnttCode = DemoEnterpriseNo();
    qUserCode = QStringLiteral("管理员");
    qPassCode = DemoPassword();
    DeferLogin();
}

void TFLogin::DoLogin() {
    QPointer<TFLogin> self(this);
    // Set in both directions, so a typed login also takes back the mark of an earlier demo
    // attempt.
    SessionHost().SetDemoMark(IsYs);
    Json args = Json::object();
    args["CnttPh"] = qCnttCode.toStdString();
    args["UserPh"] = qUserCode.toStdString();
    args["PassTx"] = qPassCode.toStdString();
    args["LocalIp"] = GetLocalIP().toStdString();
    args["LocalName"] = GetComputerNameText().toStdString();
    // The gateway's local-first step answers from the cached answer when the service is out of
    // reach.
    std::string result;
    const bool ok =
        CallService("userperm_model/logintosys", wire::DumpCompact(args), result, true, false);
    // The dialog may have been destroyed during the call, so no member is touched before this
    // test.
    if (!self)
        return;
    if (ok)
        LoginAnswer(S(result));
    // Tested a second time because LoginAnswer can show messages and run a sync. The button is
    // restored on failure too, so that the user can try again.
    if (self) {
        ATB_Login->setText(QStringLiteral("登     录"));
        ATB_Login->setEnabled(true);
    }
}

void TFLogin::ATB_3Click() {
    ATB_3->setEnabled(false);
    if (!AEDT_Cntt->text().isEmpty()) {
        QPointer<TFLogin> self(this);
        StartTimerTask(std::nullopt, false, nullptr, [self](Json&) {
            // HideProgress stands outside this test, so the progress display is taken down even
            // when the dialog is gone.
            if (self)
                self->RefreshUsers();
            HideProgress();
        });
    }
    ATB_3->setEnabled(true);
}

void TFLogin::RefreshUsers() {
    const QString cntt = DropSpecialChars(AEDT_Cntt->text());
    if (Login().refreshUserList && Login().refreshUserList(cntt)) {
        // Stored before LoadRemembered runs, because that method refills the enterprise field from
        // parameter.ini and would otherwise bring the earlier number back.
        WriteIniString(QStringLiteral("cnttname"), cntt, kSystem);
        LoadRemembered();
        // LoadRemembered has just put the stored user name back, which may belong to another
        // enterprise. Selecting the first name of the fresh list replaces it, and that name is
        // stored below.
        if (ACB_User->count() > 0)
            ACB_User->setCurrentIndex(0);
        WriteIniString(QStringLiteral("username"), ACB_User->currentText(), kSystem);
    }
}

void TFLogin::RequestCode(QLineEdit* number, const char* kind) {
    // Bars a second request while the first is still inside CallService, since the buttons are
    // disabled only after it succeeded.
    if (isClick)
        return;
    if (!IsMobileNo(number->text())) {
        ShowInfoMess(this, QStringLiteral("手机格式错误，请检查一下！"));
        return;
    }
    isClick = true;
    qDjs = 60;
    Json args = Json::object();
    args["A"] = kind;
    args["PhCode"] = number->text().toStdString();
    std::string result;
    // A failed call leaves qCode, qPhCode and the buttons as they were, so the user can ask again
    // at once without waiting for a countdown.
    if (CallService("userperm_model/getVCode", wire::DumpCompact(args), result, true, false)) {
        // The service keeps the code; the dialog only knows that one was sent to this number.
        qCode = QStringLiteral("sent");
        // Ties the code to the number it was sent to; CheckCodeInput refuses any other number
        // afterwards.
        qPhCode = number->text();
        ATB_PhCode->setEnabled(false);
        ATB_PhCodePass->setEnabled(false);
        tmr2->start();
    }
    isClick = false;
}

// Counts down once a second for both code buttons. From 60 the first tick shows 59 and the
// sixtieth shows 0; the tick after that reaches -1, enables the buttons again and stops the timer.
void TFLogin::tmr2Timer() {
    --qDjs;
    if (qDjs >= 0) {
        const QString caption = QStringLiteral("(%1)后重新获取").arg(qDjs);
        for (QPushButton* b : {ATB_PhCode, ATB_PhCodePass}) {
            b->setEnabled(false);
            b->setText(caption);
        }
        return;
    }
    for (QPushButton* b : {ATB_PhCode, ATB_PhCodePass}) {
        b->setEnabled(true);
        b->setText(QStringLiteral("获取验证码"));
    }
    tmr2->stop();
}

// Checks only what the dialog can know: both fields are filled, a code was sent, and the number is
// still the one it was sent to. The typed code is not compared here; it travels as VCode with the
// registration or reset request.
bool TFLogin::CheckCodeInput(QLineEdit* number, QLineEdit* code) {
    if (CheckEditInput(this, number) || CheckEditInput(this, code))
        return false;
    if (qCode.isEmpty()) {
        ShowInfoMess(this, QStringLiteral("验证码无效，请重新获取验证码！"));
        return false;
    }
    if (number->text() != qPhCode) {
        ShowInfoMess(this, QStringLiteral("当前手机号码，与获取验证码的手机号码不一致！"));
        return false;
    }
    return true;
}

void TFLogin::ATB_RegClick() {
    if (!CheckCodeInput(AEDT_Ph, AEDT_PhCode))
        return;
    if (CheckEditInput(this, AEDT_RPass))
        return;
    if (AEDT_RPass->text() != AEDT_RPass2->text()) {
        ShowInfoMess(this, QStringLiteral("两次输入的密码不一致，请重新输入！"));
        return;
    }
    if (const QString problem = PasswordProblem(AEDT_RPass->text()); !problem.isEmpty()) {
        ShowInfoMess(this, problem);
        AEDT_RPass->setFocus();
        return;
    }
    // Cleaned the same way as in ATB_LoginClick, so a later typed login sends the same password
    // that the account was created with.
    const QString pass = DropSpecialChars(AEDT_RPass->text());
    ATB_Reg->setText(QStringLiteral("注册中..."));
    ATB_Reg->setEnabled(false);
    Json args = Json::object();
    args["CnttPh"] = AEDT_Ph->text().toStdString();
    args["RPh"] = AEDT_Tjr->text().toStdString();
    args["LocalIp"] = GetLocalIP().toStdString();
    args["LocalName"] = GetComputerNameText().toStdString();
    args["VCode"] = AEDT_PhCode->text().trimmed().toStdString();
    args["PassTx"] = pass.toStdString();
    std::string result;
    QPointer<TFLogin> self(this);
    const bool ok =
        CallService("userperm_model/RegUserData", wire::DumpCompact(args), result, true, false);
    if (!self)
        return;
    ATB_Reg->setText(QStringLiteral("注     册"));
    ATB_Reg->setEnabled(true);
    if (!ok)
        return;
    // LoginAnswer reads the login page's fields when it stores the remembered login, and qCnttCode
    // and qPassCode when it caches the answer. Both sets must therefore be filled before it is
    // called.
    AEDT_Cntt->setText(AEDT_Ph->text());
    qCnttCode = AEDT_Ph->text();
    qPassCode = pass;
    AEDT_Pass->setText(qPassCode);
    // The code counts as used up, so another registration or reset has to request a new one.
    qCode.clear();
    // The registration answer is handled like a login answer, so the new user is logged in without
    // a second request.
    LoginAnswer(S(result));
}

// Only the local checks stand between the user and the new-password page; the service sees the
// code later, when ResetPassword sends it with the new password.
void TFLogin::ATB_ZPClick() {
    if (!CheckCodeInput(AEDT_ZPh, AEDT_ZCode))
        return;
    ShowPage(3);
    AEDT_GPass->setFocus();
}

void TFLogin::ATB_PassClick() {
    ATB_Pass->setText(QStringLiteral("新密码提交中..."));
    ATB_Pass->setEnabled(false);
    // Each way out before the request has to call this, or the button would stay disabled with the
    // submitting caption.
    auto restore = [this] {
        ATB_Pass->setText(QStringLiteral("更改密码确认"));
        ATB_Pass->setEnabled(true);
    };
    if (CheckEditInput(this, AEDT_GPass)) {
        restore();
        return;
    }
    if (AEDT_GPass->text() != AEDT_GPass2->text()) {
        ShowInfoMess(this, QStringLiteral("两次输入的密码不一致，请重新输入！"));
        restore();
        return;
    }
    // Refuse what the login could not take, so the new password can always be used there.
    if (const QString problem = PasswordProblem(AEDT_GPass->text()); !problem.isEmpty()) {
        ShowInfoMess(this, problem);
        AEDT_GPass->setFocus();
        restore();
        return;
    }
    // Tested again because ResetPassword sends the number from this field and not the remembered
    // qPhCode.
    if (AEDT_ZPh->text() != qPhCode) {
        ShowInfoMess(this, QStringLiteral("当前手机号码，与获取验证码的手机号码不一致！"));
        restore();
        return;
    }
    restore();
    ShowWaitForm(this);
    QPointer<TFLogin> self(this);
    // The wait form is opened before the task and closed inside it, outside the test of self, so
    // it goes away even if the dialog was destroyed in between.
    StartTimerTask(std::nullopt, false, nullptr, [self](Json&) {
        if (self)
            self->ResetPassword();
        CloseWaitForm();
    });
}

void TFLogin::ResetPassword() {
    Json args = Json::object();
    args["CnttPh"] = AEDT_ZPh->text().toStdString();
    // Cleaned as the login cleans what it sends.
    const QString newPass = DropSpecialChars(AEDT_GPass->text());
    args["NewPass"] = newPass.toStdString();
    args["VCode"] = AEDT_ZCode->text().trimmed().toStdString();
    std::string result;
    QPointer<TFLogin> self(this);
    const bool ok =
        CallService("userperm_model/UpdateUserPass", wire::DumpCompact(args), result, true, false);
    // On failure the page, the typed passwords and qCode stay, so the user can correct the input
    // and submit again.
    if (!self || !ok)
        return;
    qCode.clear();
    // Must be set before RefreshUsers, which takes the enterprise number from this field.
    AEDT_Cntt->setText(AEDT_ZPh->text());
    AEDT_Pass->setText(newPass);
    RefreshUsers();
    if (!self)
        return;
    // Set a second time because a successful RefreshUsers calls LoadRemembered, which puts the old
    // remembered password or an empty text into the field. The assignment above covers a refresh
    // that failed and changed nothing.
    AEDT_Pass->setText(newPass);
    ShowPage(0);
}

// Takes the answer of a login or a registration to an accepted dialog. The order matters: versions
// come first, then the cache, the session, the cache owner and the remembered login. An unreadable
// answer, or a sync that needs an unreachable service, returns with the dialog still open for
// another attempt, while a failed version check rejects it.
void TFLogin::LoginAnswer(const QString& answerText) {
    wire::ParseResult parsed = wire::ParseLenient(answerText.toStdString());
    if (!parsed.ok || !parsed.value.is_object()) {
        ShowInfoMess(this, QStringLiteral("登录失败，请检查用户名或密码后重试！"));
        return;
    }
    const Json answer = parsed.value;
    // A missing S or M becomes an empty object, so the lookups by key below still have an object
    // to work on.
    const Json s = answer.value("S", Json::object());
    const Json m = answer.value("M", Json::object());
    const QString name = S(wire::ValueText(s.value("US_Name", Json())));
    const QString account = S(wire::ValueText(m.value("US_ID", Json())));
    auto number = [&](const char* key) {
        return TextToInt(S(wire::ValueText(m.value(key, Json()))));
    };

    // The dialog closes here whether or not the updater could be started. ShowLogin reports
    // terminateRequested to its caller, while ShowReLogin looks only at replacementFailed and
    // keeps the program running.
    if (!CheckExeVersion(number("exe"))) {
        terminateRequested = true;
        reject();
        return;
    }
    // Runs before anything is written to the cache, since a replacement would discard it. False
    // means either that the file is recent enough or that its download failed; terminateRequested
    // tells the two apart.
    const bool replaced = CheckCacheVersion(number("QOSysyem"));
    if (terminateRequested) {
        reject();
        return;
    }

    bool hasOwner = false;
    QString owner;
    {
        // The owner is read in the same block, so this handle is gone before writeOwner opens its
        // own.
        TSQLiteDB db(CacheFile());
        CacheLoginAnswer(db, qCnttCode, name, account, answer, qPassCode);
        ReadCacheOwner(db, hasOwner, owner);
    }
    auto writeOwner = [](bool insert, const QString& id) {
        TSQLiteDB db(CacheFile());
        WriteCacheOwner(db, id, insert);
    };

    SessionHost().SetUserData(answer);

    auto sync = [] {
        if (Login().updateAllToClient)
            Login().updateAllToClient();
    };
    switch (DecideCacheOwner(hasOwner, owner, account, replaced)) {
    case CacheOwnerAction::WriteOwnerAndSync:
        writeOwner(true, account);
        sync();
        break;
    // The service is probed before anything changes, and the owner is written only after the sync
    // has returned. If the program ends in between, the cache still names the previous owner and
    // the next login decides afresh.
    case CacheOwnerAction::ProbeThenSyncOwner:
        if (!Login().serviceReachable()) {
            ShowInfoMess(this, QStringLiteral("网络断开，无法更新数据，请稍后登录！"));
            return;
        }
        sync();
        writeOwner(false, account);
        break;
    case CacheOwnerAction::Sync:
        sync();
        break;
    case CacheOwnerAction::SetOwnerAndSync:
        // Inserts an owner when none was read and updates the existing one otherwise.
        writeOwner(!hasOwner, account);
        sync();
        break;
    case CacheOwnerAction::Nothing:
        break;
    }

    // A demo login leaves the remembered names, password and tick as they were. For others the
    // name stored is US_Name from the answer, not the text typed into the user field.
    if (!IsYs) {
        WriteIniString(QStringLiteral("username"), name, kSystem);
        const QString cntt = DropSpecialChars(AEDT_Cntt->text());
        WriteIniString(QStringLiteral("cnttname"), cntt, kSystem);
        // The password itself goes to the system's credential store, never into the file.
        WriteIniString(QStringLiteral("userp"), QString(), kSystem);
        RememberPassword(cntt, name,
                         ACHK_Pass->isChecked() ? DropSpecialChars(AEDT_Pass->text()) : QString(),
                         this);
        WriteIniBool(QStringLiteral("userispa"), ACHK_Pass->isChecked(), kSystem);
    }
    // The single accept of this dialog; ShowLogin and ShowReLogin return true only when it was
    // reached.
    accept();
}

// True only when this build is at least the one the service asks for. If kClientBuild were 114, an
// answer of 114 would pass and 115 would start the updater. False ends the login even after a
// successful hand-off; a failed one only adds a second message.
bool TFLogin::CheckExeVersion(int exe) {
    if (exe <= kClientBuild)
        return true;
    ShowInfoMess(this, QStringLiteral("发现更新版本软件，现在需要升级后方可继续使用！请稍后"));
    // The hand-off fetches Update when it is missing and starts it only once its signature
    // checks out.
    if (!Login().startUpdater || !Login().startUpdater()) {
        ShowInfoMess(this, QStringLiteral("网络出错，请稍后重试，或与客服联系！"));
        return false;
    }
    return false;
}

bool TFLogin::CheckCacheVersion(int version) {
    qint64 current = 0;
    bool known = false;
    {
        // The block destroys this handle before the download below may swap the file it has open.
        TSQLiteDB db(CacheFile());
        known = ReadCacheVersion(db, current);
    }
    // An unreadable version counts as outdated. With 7 in the file, an answer of 7 or less keeps
    // it and 8 fetches a new one.
    if (known && current >= version)
        return false;
    // Releases the local data reader before the file under it is exchanged.
    if (Login().closeLocalReader)
        Login().closeLocalReader();
    // Fetched beside the old file and swapped in only when complete: a failed download keeps
    // the old file with its offline logins.
    if (!Login().downloadFile(QStringLiteral("QOSysyem.dll"), ProgramFolder())) {
        // Two flags because the callers differ: LoginAnswer and ShowLogin act on
        // terminateRequested, while ShowReLogin ends the program only on replacementFailed.
        terminateRequested = true;
        replacementFailed = true;
        return false;
    }
    return true;
}

// Any existing file will do here, whatever its version; CheckCacheVersion compares that after the
// service has answered.
bool EnsureCacheFile() {
    if (QFile::exists(CacheFile()))
        return true;
    return Login().downloadFile(QStringLiteral("QOSysyem.dll"), ProgramFolder());
}

bool ShowLogin(bool* terminate) {
    auto* dlg = new TFLogin(false);
    bool ok = false;
    // Without a cache file the dialog is never shown and the result is false, with terminate false
    // as well, because the flag is set only in the course of a login.
    if (EnsureCacheFile())
        ok = dlg->exec() == QDialog::Accepted;
    // The flag lives in the dialog, so it is copied out before the delete.
    if (terminate)
        *terminate = dlg->terminateRequested;
    delete dlg;
    return ok;
}

bool ShowReLogin() {
    auto* dlg = new TFLogin(true);
    const bool ok = dlg->exec() == QDialog::Accepted;
    // Copied before the delete, and terminateApp is called only once the dialog is gone.
    const bool terminate = dlg->replacementFailed;
    delete dlg;
    // A local database that could not be replaced ends the program here as at start-up; an
    // update hand-off leaves the main window running (Update ends it when it must).
    if (terminate && Login().terminateApp)
        Login().terminateApp();
    return ok;
}

} // namespace core
