#pragma once
// The main window. This part holds what every subsystem needs of it apart from its screens:
// the session (SessionData), the message boxes and pop-up tips, and the connection indicator
// in the status bar. It registers itself with the core as the session host.
#include <QDate>
#include <QMainWindow>
#include <QString>

#include "core/util/SessionHost.h"

#include <QHash>
#include <functional>

class QLabel;
class QPixmap;
class QMenu;
class QPushButton;
class QTimer;
class QToolBox;
class QToolButton;
class QVBoxLayout;

namespace workspace {

class ScreenTabs;

using Json = core::Json;

// What status panel 1 shows for one probe.
struct ConnGrade {
    QString text;
    int image = 0;
};
ConnGrade ConnGradeOf(bool online, double ms);
// The signal-bars picture of a grade's image number.
QPixmap ConnPixmapOf(int image);

class TFMain : public QMainWindow, public core::ISessionHost {
    Q_OBJECT
public:
    explicit TFMain(QWidget* parent = nullptr);
    ~TFMain() override;

    // Session holder.
    const Json& UserData() const override { return jUserData; }
    void SetUserData(const Json& aUserData) override;
    std::string GetUserDataStr(const std::string& mainKey,
                               const std::string& subKey) const override;
    void SetUserDataStr(const std::string& mainKey, const std::string& subKey,
                        const std::string& value) override;
    QString GetUserDataStr(const QString& mainKey, const QString& subKey) const;
    void SetUserDataStr(const QString& mainKey, const QString& subKey, const QString& value);
    // Literal keys, as screens write them, pick the QString forms.
    QString GetUserDataStr(const char* mainKey, const char* subKey) const {
        return GetUserDataStr(QString::fromUtf8(mainKey), QString::fromUtf8(subKey));
    }
    void SetUserDataStr(const char* mainKey, const char* subKey, const QString& value) {
        SetUserDataStr(QString::fromUtf8(mainKey), QString::fromUtf8(subKey), value);
    }
    QString GetUserID() const;
    QString GetSysUserID() const;
    QDate GetJzDate() const;

    // Messages and tips.
    void ShowMessage(QWidget* sender, const QString& messText);
    bool ShowMessageYN(QWidget* sender, const QString& messText);
    void ShowTipMess(const QString& str, const QString& action, const QString& title);

    // Connection indicator.
    void SetServerConnState(bool aState, double fOutTime) override;
    QWidget* MainWindow() const override { return const_cast<TFMain*>(this); }

    // Screens.
    bool OpenMenuItem(int menuType, const QString& param) override;
    void SetDemoMark(bool demo) override { qIsYs = demo; }
    bool IsDemo() const override { return qIsYs; }
    ScreenTabs* Tabs() const { return ATab_Main; }

    // Unread-message badge.
    void ReadNowQQSL();
    void UpdateNowQQSL();
    // Applies the unread count the service answered.
    void SetUnreadCount(const QString& answer);

    // Dialogs of other subsystems, registered by the program as they exist: the user menu and the
    // navigation bar offer an item only when its dialog is there.
    std::function<bool()> ShowReLogin;         // 切换用户: true when a user logged in
    std::function<void()> ShowChangePassword;  // 更改密码
    std::function<void()> ShowAccountSettings; // 初始设置
    std::function<void()> SyncAllTables;       // 数据同步
    std::function<void()> ShowQQ;              // the message board (message button, badge)
    std::function<void()> ShowWelcomePicture;  // the welcome-picture button's action
    std::function<void()> ShowHelpTip;         // the guided tour of the main window
    // The home desktop on the home page: created once after the window shows, closed with it.
    std::function<void(QWidget* homePage)> CreateHomePage;
    std::function<void()> CloseHomePage;
    QHash<QString, std::function<void()>> NavDialogs; // navigation items that open a dialog

    // Controls the tests and the tour reach by name.
    QLabel* CAL_CuttName = nullptr;
    QLabel* CAL_UserName = nullptr;
    QLabel* img_User = nullptr; // the user picture
    QLabel* lbl_Group = nullptr;
    QPushButton* advbdglwbtn1 = nullptr;
    QToolButton* ATB_Mess = nullptr;
    QLabel* SSI_Mess = nullptr;
    QToolButton* ATB_Help = nullptr;
    QToolButton* ATB_User = nullptr;
    QMenu* APM_PL = nullptr;
    QToolBox* ANB_Left = nullptr;
    ScreenTabs* ATab_Main = nullptr;
    QLabel* StatusState = nullptr;    // status panel 0
    QLabel* StatusLink = nullptr;     // status panel 2
    QLabel* StatusComputer = nullptr; // status panel 3
    QTimer* tmrInternetCheck = nullptr;
    QTimer* tmr_Show = nullptr;

    Json jUserData = Json::object();
    bool qIsYs = false;
    bool isTestEnd = false;

    QLabel* StatusConnText; // status panel 1: text
    QLabel* StatusConnImg;  // status panel 1: picture
    QWidget* mess_1;        // the pop-up tip box
    int TipShowMs = 8000;   // how long one tip stays before it hides by itself

signals:
    // The session changed: the window refreshes what it shows from it.
    void UserDataChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void placeTipBox();
    void CloseTip(QWidget* item);
    void BuildLayout();
    void BuildNavigation();
    void BuildUserMenu();
    void FormShow();
    void FormClose();
    void ShowSessionData();
    void TimerShowFired();
    void TimerInternetCheckFired();
    bool eventFilter(QObject* obj, QEvent* ev) override;
    QVBoxLayout* tipLay_;
    bool homeCreated_ = false;
};

} // namespace workspace
