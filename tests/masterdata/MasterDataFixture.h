#pragma once
// The shop of the dialogs' tests, plus commodities written straight into the service's store
// (their editor is not part of these tests) and calls as it is logged in.
#include "core/cache/TSQLiteDB.h"
#include "core/gateway/UDataServer.h"
#include "core/util/SessionHost.h"
#include "dialogs/DialogsFixture.h"

#include <QDateTime>

namespace masterdata_test {

using core::Json;

inline std::string StampNow() {
    return QDateTime::currentDateTimeUtc()
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
        .toStdString();
}

// Writes a commodity of an account into the service's store, stamped for synchronisation.
inline bool PutCommodity(const QString& dataDir, qint64 account, qint64 id, const Json& fields) {
    core::TSQLiteDB db(dataDir + QStringLiteral("/quillo.db"));
    Json row{{"c_ID", id},
             {"c_PID", id},
             {"c_MCode", "M" + std::to_string(id)},
             {"c_Name", "商品" + std::to_string(id)},
             {"UserCode", account},
             {"UpdateDate", StampNow()}};
    for (auto it = fields.begin(); it != fields.end(); ++it)
        row[it.key()] = it.value();
    return db.insertData("cmmdt", row);
}

inline Json StoreRow(const QString& dataDir, const std::string& sql, const Json& args) {
    core::TSQLiteDB db(dataDir + QStringLiteral("/quillo.db"));
    const Json rows = db.getQry(sql, args);
    return rows.is_array() && !rows.empty() ? rows[0] : Json();
}

// One call through the gateway as the logged-in user, without message boxes of its own.
inline bool Call(const char* op, const std::string& args, std::string* result = nullptr) {
    std::string r;
    const bool ok = core::CallService(op, args, r, true, false);
    if (result)
        *result = r;
    return ok;
}

inline Json Parsed(const std::string& text) {
    const wire::ParseResult r = wire::ParseLenient(text);
    return r.ok ? r.value : Json();
}

inline std::string Text(const Json& row, const char* key) {
    return row.is_object() && row.contains(key) ? wire::ValueText(row[key]) : std::string();
}

} // namespace masterdata_test
