#pragma once
// The login dialog: login, sign-up, password reset by verification code, and the processing of
// the login answer into the session.
#include <QDialog>
#include <QPoint>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

class QLineEdit;
class QComboBox;
class QCheckBox;
class QPushButton;
class QLabel;
class QStackedWidget;
class QTimer;

namespace core {

// The client's own build number; a login answer naming a newer one hands over to Update.
constexpr int kClientBuild = QUILLO_CLIENT_BUILD; // 114 unless a release build sets it

// What the login needs of neighbours that register later (cache, updater); tests replace them.
struct LoginServices {
    std::function<bool(const QString& cntt)> refreshUserList; // replaces c_user from the service
    std::function<void()> updateAllToClient;                  // synchronises every cached table
    std::function<void()> closeLocalReader;                   // before the cache file is replaced
    std::function<bool()> startUpdater; // checks Update's signature and starts it
    std::function<bool()> serviceReachable;
    std::function<bool(const QString& name, const QString& folder)> downloadFile;
    std::function<void()> terminateApp; // ends the program (a failed replacement in a re-login)
};
LoginServices& Login();

// The demo account of the demo shop: settings with these defaults.
QString DemoEnterpriseNo();
QString DemoPassword();

class TFLogin : public QDialog {
    Q_OBJECT
public:
    explicit TFLogin(bool reLogin, QWidget* parent = nullptr);
    ~TFLogin() override;

    void LoginAnswer(const QString& answer);
    bool CheckExeVersion(int exe);
    bool CheckCacheVersion(int version);

    // Set when the login ended the program on purpose (update hand-off, failed replacement).
    bool terminateRequested = false;
    // Set with it when the local database file could not be replaced.
    bool replacementFailed = false;

    bool IsYs = false;
    bool isClick = false;
    int qDjs = 0;
    QString qCode;
    QString qPhCode;
    QString qCnttCode, qUserCode, qPassCode;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void BuildUi(bool reLogin);
    QWidget* BuildLoginPage();
    QWidget* BuildRegisterPage();
    QWidget* BuildGetPassPage();
    QWidget* BuildSetPassPage();
    void LoadRemembered();
    void ATB_LoginClick();
    void AHL_7Click();
    void ATB_3Click();
    void DeferLogin();
    void DoLogin();
    void ResetPassword();
    void RequestCode(QLineEdit* number, const char* kind);
    void tmr2Timer();
    void ATB_RegClick();
    void ATB_ZPClick();
    void ATB_PassClick();
    bool CheckCodeInput(QLineEdit* number, QLineEdit* code);
    void RefreshUsers();
    void ShowPage(int index);

    QStackedWidget* ATab_L = nullptr;
    QLineEdit *AEDT_Cntt = nullptr, *AEDT_Pass = nullptr;
    QComboBox* ACB_User = nullptr;
    QCheckBox* ACHK_Pass = nullptr;
    QPushButton *ATB_Login = nullptr, *ATB_3 = nullptr;
    QLabel* lbl2 = nullptr;
    QLineEdit *AEDT_Ph = nullptr, *AEDT_PhCode = nullptr, *AEDT_Tjr = nullptr;
    QLineEdit *AEDT_RPass = nullptr, *AEDT_RPass2 = nullptr; // the new account's password
    QPushButton *ATB_PhCode = nullptr, *ATB_Reg = nullptr;
    QLineEdit *AEDT_ZPh = nullptr, *AEDT_ZCode = nullptr;
    QPushButton *ATB_PhCodePass = nullptr, *ATB_ZP = nullptr;
    QLineEdit *AEDT_GPass = nullptr, *AEDT_GPass2 = nullptr;
    QPushButton* ATB_Pass = nullptr;
    QTimer* tmr2 = nullptr;
    QWidget* header = nullptr;
    QPoint dragFrom;
    bool dragging = false;
};

// The local database file exists, or was downloaded now.
bool EnsureCacheFile();
// Start-up login; true when the dialog closed with OK. terminate tells a hand-off.
bool ShowLogin(bool* terminate = nullptr);
bool ShowReLogin();

} // namespace core
