#pragma once
// The main window. This part holds what every subsystem needs of it apart from its screens:
// the session (SessionData), the message boxes and pop-up tips, and the connection indicator
// in the status bar. It registers itself with the core as the session host.
#include <QDate>
#include <QMainWindow>
#include <QString>

#include "SessionHost.h"

class QLabel;
class QVBoxLayout;

namespace workspace {

using Json = core::Json;

// What status panel 1 shows for one probe.
struct ConnGrade {
    QString text;
    int image = 0;
};
ConnGrade ConnGradeOf(bool online, double ms);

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

    Json jUserData = Json::object();
    bool qIsYs = false;
    bool isTestEnd = false;

    QLabel* StatusConnText; // status panel 1: text
    QLabel* StatusConnImg;  // status panel 1: picture
    QWidget* mess_1;        // the pop-up tip box

signals:
    // The session changed: the window refreshes what it shows from it.
    void UserDataChanged();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void placeTipBox();
    QVBoxLayout* tipLay_;
};

} // namespace workspace
