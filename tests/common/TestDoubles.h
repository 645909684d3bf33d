#pragma once
// Small stand-ins that several tests install in place of the main window and the system's
// credential store.
#include "core/login/RememberedLogin.h"
#include "core/util/SessionHost.h"

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QWidget>

// A session host with a settable owner window and no session logic of its own.
class TestHost : public core::ISessionHost {
public:
    QWidget* window = nullptr;
    core::Json data = core::Json::object();
    const core::Json& UserData() const override { return data; }
    void SetUserData(const core::Json& d) override { data = d; }
    std::string GetUserDataStr(const std::string&, const std::string&) const override { return {}; }
    void SetUserDataStr(const std::string&, const std::string&, const std::string&) override {}
    void SetServerConnState(bool, double) override {}
    QWidget* MainWindow() const override { return window; }
};

// A host that answers from its session data and records the menu items screens open.
class RecordingHost : public TestHost {
public:
    QList<QPair<int, QString>> opened;
    std::string GetUserDataStr(const std::string& section, const std::string& key) const override {
        return core::SessionValueText(data, section, key);
    }
    bool OpenMenuItem(int menuType, const QString& param) override {
        opened.push_back({menuType, param});
        return true;
    }
};

// A credential store kept in memory.
class MemoryStore : public core::ICredentialStore {
public:
    bool Write(const QString& a, const QString& s) override {
        values[a] = s;
        return true;
    }
    bool Read(const QString& a, QString& s) override {
        if (!values.contains(a))
            return false;
        s = values[a];
        return true;
    }
    void Remove(const QString& a) override { values.remove(a); }
    QMap<QString, QString> values;
};
