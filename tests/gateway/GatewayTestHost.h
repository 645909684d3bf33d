/*
 * Stands in for the application around the gateway: one class holds the session data and logs
 * connection states, the other collects messages instead of showing them. Tests fill and read the
 * public members directly. A recorder must exist before the call whose messages it should catch.
 */
#pragma once
// Session holder and message recorder for the gateway tests.
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"

#include <QPointer>
#include <QWidget>
#include <utility>
#include <vector>

class TestSessionHost : public core::ISessionHost {
public:
    const core::Json& UserData() const override { return data; }
    void SetUserData(const core::Json& d) override { data = d; }
    std::string GetUserDataStr(const std::string& section, const std::string& key) const override {
        // Both levels are checked first because operator[] on a const Json must not be given a
        // missing key.
        if (!data.contains(section) || !data[section].contains(key))
            return {};
        const auto& v = data[section][key];
        // Text comes back without quotes, other values as JSON text, so the number 5 reads as "5".
        return v.is_string() ? v.get<std::string>() : v.dump();
    }
    void SetUserDataStr(const std::string& section, const std::string& key,
                        const std::string& value) override {
        // Overwrites existing keys only; a write to a missing section or key is dropped silently.
        if (data.contains(section) && data[section].is_object() && data[section].contains(key))
            data[section][key] = value;
    }
    void SetServerConnState(bool online, double ms) override { states.emplace_back(online, ms); }
    QWidget* MainWindow() const override { return window.data(); }

    core::Json data = core::Json::object();
    std::vector<std::pair<bool, double>> states;
    QPointer<QWidget> window;
};

struct RecordedMessage {
    QWidget* owner;
    QString text;
};

class MessageRecorder {
public:
    MessageRecorder() {
        // The handler captures this, so the destructor has to unset it before messages goes away.
        core::SetInfoMessageHandler([this](QWidget* owner, const QString& text) {
            messages.push_back({owner, text});
        });
    }
    ~MessageRecorder() { core::SetInfoMessageHandler({}); }
    QStringList Texts() const {
        QStringList out;
        for (const auto& m : messages)
            out << m.text;
        return out;
    }
    std::vector<RecordedMessage> messages;
};
