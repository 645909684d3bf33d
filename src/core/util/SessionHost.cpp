/*
 * Holds the one access point to the session and to the windows that own messages. Calls go to the
 * registered host, or to a plain in-memory one while none is registered, so callers need no check
 * for a missing host. The login dialog is tracked apart from the host and comes first as message
 * owner.
 */
#include "SessionHost.h"

#include "wire/Json.h"

#include <QPointer>

namespace core {

std::string SessionValueText(const Json& data, const std::string& section, const std::string& key) {
    if (!data.is_object())
        return {};
    const auto s = data.find(section);
    if (s == data.end() || !s->is_object())
        return {};
    const auto v = s->find(key);
    return v == s->end() ? std::string() : wire::ValueText(*v);
}

void SetSessionValueText(Json& data, const std::string& section, const std::string& key,
                         const std::string& value) {
    if (!data.is_object())
        return;
    const auto s = data.find(section);
    if (s == data.end() || !s->is_object())
        return;
    const auto v = s->find(key);
    // The value is stored as a JSON string even when the key held a number before.
    if (v != s->end())
        *v = value;
}

namespace {

// Used until the main window registers itself, and in tests.
class PlainSessionHost : public ISessionHost {
public:
    const Json& UserData() const override { return data_; }
    void SetUserData(const Json& data) override { data_ = data; }
    std::string GetUserDataStr(const std::string& section, const std::string& key) const override {
        return SessionValueText(data_, section, key);
    }
    void SetUserDataStr(const std::string& section, const std::string& key,
                        const std::string& value) override {
        SetSessionValueText(data_, section, key, value);
    }
    void SetServerConnState(bool, double) override {}
    QWidget* MainWindow() const override { return nullptr; }
    void SetDemoMark(bool demo) override { demo_ = demo; }
    bool IsDemo() const override { return demo_; }

private:
    Json data_ = Json::object();
    bool demo_ = false;
};

// Data set here before a host registers stays here; registering does not copy it over.
PlainSessionHost g_plain;
ISessionHost* g_host = nullptr;
// A QPointer turns null when the dialog is destroyed, so MessageOwner then falls back to the main
// window.
QPointer<QWidget> g_login;

} // namespace

ISessionHost& SessionHost() {
    return g_host ? *g_host : g_plain;
}
void RegisterSessionHost(ISessionHost* host) {
    // The host is not owned: it must outlive its registration, and registering null brings the
    // plain one back.
    g_host = host;
}

void SetLoginDialog(QWidget* dialog) {
    g_login = dialog;
}
QWidget* LoginDialog() {
    return g_login.data();
}
QWidget* MessageOwner() {
    if (g_login)
        return g_login.data();
    return SessionHost().MainWindow();
}

} // namespace core
