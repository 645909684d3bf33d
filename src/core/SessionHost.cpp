/*
 * Holds the process-wide session host and login dialog, which other code reaches through free
 * functions. Until RegisterSessionHost is given a host, and again after it is given null, calls go
 * to a plain in-memory one. Registering copies no data between the two.
 */
#include "SessionHost.h"

#include <QPointer>

namespace core {

namespace {

// Used until the main window registers itself, and in tests.
class PlainSessionHost : public ISessionHost {
public:
    const Json& UserData() const override { return data_; }
    void SetUserData(const Json& data) override { data_ = data; }
    std::string GetUserDataStr(const std::string& section, const std::string& key) const override {
        // operator[] on a const Json needs an existing key, so each level is tested before it is
        // read.
        if (!data_.is_object() || !data_.contains(section) || !data_[section].is_object())
            return {};
        const Json& s = data_[section];
        if (!s.contains(key))
            return {};
        const Json& v = s[key];
        if (v.is_string())
            return v.get<std::string>();
        if (v.is_null())
            return {};
        return v.dump();
    }
    // Only replaces a key that already exists, and stores text even where a number was.
    void SetUserDataStr(const std::string& section, const std::string& key,
                        const std::string& value) override {
        if (data_.is_object() && data_.contains(section) && data_[section].is_object() &&
            data_[section].contains(key))
            data_[section][key] = value;
    }
    void SetServerConnState(bool, double) override {}
    QWidget* MainWindow() const override { return nullptr; }
    void SetDemoMark(bool demo) override { demo_ = demo; }
    bool IsDemo() const override { return demo_; }

private:
    Json data_ = Json::object();
    bool demo_ = false;
};

PlainSessionHost g_plain;
ISessionHost* g_host = nullptr;
// Turns null by itself when the dialog is destroyed.
QPointer<QWidget> g_login;

} // namespace

ISessionHost& SessionHost() { return g_host ? *g_host : g_plain; }
void RegisterSessionHost(ISessionHost* host) { g_host = host; }

void SetLoginDialog(QWidget* dialog) { g_login = dialog; }
QWidget* LoginDialog() { return g_login.data(); }
QWidget* MessageOwner() {
    if (g_login)
        return g_login.data();
    return SessionHost().MainWindow();
}

} // namespace core
