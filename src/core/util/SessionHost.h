#pragma once
// What the core needs of the main window, registered by the workspace at start-up so that the
// core never includes it: the session, the connection indicator and the owner windows.
#include <QString>
#include <QWidget>
#include <nlohmann/json.hpp>
#include <string>

namespace core {

using Json = nlohmann::ordered_json;

class ISessionHost {
public:
    virtual ~ISessionHost() = default;
    // The session (SessionData): the login answer, or {"Login":"1"} before a login.
    virtual const Json& UserData() const = 0;
    virtual void SetUserData(const Json& data) = 0;
    virtual std::string GetUserDataStr(const std::string& section,
                                       const std::string& key) const = 0;
    // Changes an existing key only; a missing key is left missing.
    virtual void SetUserDataStr(const std::string& section, const std::string& key,
                                const std::string& value) = 0;
    // The result of the last connectivity probe, for the status bar.
    virtual void SetServerConnState(bool online, double ms) = 0;
    // The main window, owner of messages when no login dialog exists (may be null in tests).
    virtual QWidget* MainWindow() const = 0;
    // The demo-account mark of the main window, set when the demo login starts.
    virtual void SetDemoMark(bool demo) {}
    virtual bool IsDemo() const { return false; }
    // Opens a screen by menu type with a frame parameter; false when refused.
    virtual bool OpenMenuItem(int menuType, const QString& param) { return false; }
};

// One key of a session section as text (numbers as their decimal text, objects and arrays as
// JSON text); "" when the section or the key is absent.
std::string SessionValueText(const Json& data, const std::string& section, const std::string& key);
// Replaces the value of an existing key of an existing section; never adds a key.
void SetSessionValueText(Json& data, const std::string& section, const std::string& key,
                         const std::string& value);

// The registered host, or a plain in-memory one when nothing is registered (tests, login).
ISessionHost& SessionHost();
void RegisterSessionHost(ISessionHost* host);

// The login dialog registers itself while it exists: messages of the gateway go over it.
void SetLoginDialog(QWidget* dialog);
QWidget* LoginDialog();
// The owner of the gateway's messages: the login dialog while it exists, else the main window.
QWidget* MessageOwner();

} // namespace core
