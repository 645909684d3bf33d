#pragma once
// The demo shop behind the pickers: its service, the client's synchronised cache and helpers to
// change rows on the service side and read them back into the cache.
#include "cache/CacheFixture.h"
#include "common/DialogDriver.h"
#include "core/util/MessageSink.h"
#include "store/CacheStore.h"
#include "wire/Json.h"

#include <QtTest>

struct PickerFixture {
    CacheFixture fx;
    QStringList messages;
    bool askAnswer = true;
    QStringList asked;

    bool start() {
        core::SetInfoMessageHandler([this](QWidget*, const QString& t) { messages << t; });
        core::SetAskMessageHandler([this](QWidget*, const QString& t) {
            asked << t;
            return askAnswer;
        });
        return fx.start() && core::UpdateToClient("all", false);
    }
    // Before each test: no messages or questions seen, questions answered yes.
    void reset() {
        messages.clear();
        asked.clear();
        askAnswer = true;
    }
    // Writes a row of a synchronised table on the service and brings the table to the client.
    std::string put(int code, const core::Json& row) {
        const std::string key = store::UpsertCacheRow(fx.store(), 1, code, row);
        core::UpdateToClient(QString::number(code), false);
        return key;
    }
    // A row written on the service side only, the client's cache left as it is; its id.
    qint64 storeRow(int table, const core::Json& row) {
        return std::stoll(store::UpsertCacheRow(fx.store(), 1, table, row));
    }
    // An operation called as the screens call it (JSON arguments, or a text sent as it stands);
    // the parsed answer, null when the call fails.
    static core::Json callService(const std::string& op, const core::Json& args) {
        std::string r;
        if (!core::CallService(op,
                               args.is_string() ? args.get<std::string>() : wire::DumpCompact(args),
                               r, false, false))
            return core::Json();
        wire::ParseResult p = wire::ParseLenient(r);
        return p.ok ? p.value : core::Json();
    }
    static QString idOf(const char* table, const char* key, const char* name, const char* col) {
        core::TSQLiteDB db;
        auto r = db.getRow(
            table, core::SqlFilter(std::string(col) + " = ?", core::Json::array({name})), key);
        return r ? QString::fromStdString(wire::ValueText((*r)[key])) : QString();
    }
    static QString commodityId(const char* name) { return idOf("cmmdt", "c_ID", name, "c_Name"); }
    static QString depotId(const char* name) { return idOf("depot", "d_ID", name, "d_dname"); }
};
