/*
 * Completes logins without the service by keeping earlier answers in c_user, and looks after the
 * cache's owner and version. CacheLoginAnswer stores an answer as scrambled compact JSON next to a
 * password hash; OfflineLoginAnswer decodes it, checks the hash and returns the JSON text.
 * ReplaceCachedUsers rewrites one account's rows and carries both columns over, while
 * UpdateCachedPassword changes just the hash. DecideCacheOwner touches no database: it maps facts
 * such as those from ReadCacheOwner to an action.
 */
#include "LoginCache.h"

#include "core/gateway/ClientSettings.h"
#include "wire/Json.h"
#include "wire/Scrambler.h"

#include <QSet>
#include <sodium.h>

namespace core {

namespace {

// A missing column gives an empty string, so callers handle absent and empty values alike.
std::string Field(const Json& row, const char* key) {
    auto it = row.find(key);
    return it == row.end() ? std::string() : wire::ValueText(*it);
}

// Both directions take their key from CachedAnswerKey, so a stored text can be read back only
// under the key it was written with.
std::string Scramble(const std::string& text, bool encode, bool* ok = nullptr) {
    return wire::XorHexCodeUtf8(text, CachedAnswerKey().toStdString(), encode, ok);
}

SqlFilter KeyOf(const QString& cntt, const QString& name) {
    return SqlFilter("US_Cntt = ? AND US_Name = ?",
                     Json::array({cntt.toStdString(), name.toStdString()}));
}

} // namespace

// The order of the tests is the priority: a missing row wins over replaced, and replaced wins over
// an empty owner. With owner "A" and account "B", a kept file gives ProbeThenSyncOwner but a
// replaced one gives SetOwnerAndSync.
CacheOwnerAction DecideCacheOwner(bool hasOwnerRow, const QString& owner, const QString& account,
                                  bool replaced) {
    if (!hasOwnerRow)
        return CacheOwnerAction::WriteOwnerAndSync;
    if (replaced)
        return CacheOwnerAction::SetOwnerAndSync;
    if (owner.isEmpty())
        return CacheOwnerAction::Nothing;
    return owner == account ? CacheOwnerAction::Sync : CacheOwnerAction::ProbeThenSyncOwner;
}

// An empty result means failure, and callers then write nothing. The salt is random, so hashing
// one password twice gives two different texts; compare through CheckOfflinePassword, not with ==.
QString HashOfflinePassword(const QString& password) {
    if (sodium_init() < 0)
        return {};
    const QByteArray p = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    // The result is null-terminated ASCII that carries its own salt and limits, so the check needs
    // no other stored values.
    if (crypto_pwhash_str(out, p.constData(), static_cast<unsigned long long>(p.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool CheckOfflinePassword(const QString& hash, const QString& password) {
    if (hash.isEmpty() || sodium_init() < 0)
        return false;
    const QByteArray h = hash.toLatin1();
    const QByteArray p = password.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), p.constData(),
                                    static_cast<unsigned long long>(p.size())) == 0;
}

bool CacheLoginAnswer(TSQLiteDB& db, const QString& cntt, const QString& name,
                      const QString& account, const Json& answer, const QString& password) {
    if (!db.IsOpen() || name.isEmpty())
        return false;
    // Hashing comes before the write, so a failure here leaves an existing row as it was.
    const QString hash = HashOfflinePassword(password);
    if (hash.isEmpty())
        return false;
    // The password is dropped from a copy; the caller's answer keeps its S.US_PASS.
    Json kept = answer;
    if (kept.contains("S") && kept["S"].is_object())
        kept["S"].erase("US_PASS");
    const Json row{{"US_Cntt", cntt.toStdString()},
                   {"US_Name", name.toStdString()},
                   {"UserCode", account.toStdString()},
                   {"US_Data", Scramble(wire::DumpCompact(kept), true)},
                   {"US_PassHash", hash.toStdString()}};
    return db.InsertOrUpdate("c_user", KeyOf(cntt, name), row);
}

bool UpdateCachedPassword(TSQLiteDB& db, const QString& account, const QString& name,
                          const QString& password) {
    if (!db.IsOpen() || account.isEmpty() || name.isEmpty())
        return false;
    // Rows with an empty US_Data are left out: they come from the user list and have no answer for
    // a hash to protect. US_Cntt is not tested, so matching rows under several enterprise accounts
    // change together.
    const SqlFilter ofUser("UserCode = ? AND US_Name = ? AND US_Data <> ''",
                           Json::array({account.toStdString(), name.toStdString()}));
    // Looking first also avoids the deliberately slow hash when no row would use it.
    if (db.getRows("c_user", ofUser).empty())
        return false;
    const QString hash = HashOfflinePassword(password);
    if (hash.isEmpty())
        return false;
    return db.UpdateData("c_user", ofUser, Json{{"US_PassHash", hash.toStdString()}});
}

OfflineLoginResult OfflineLoginAnswer(TSQLiteDB& db, const QString& cntt, const QString& name,
                                      const QString& password, std::string& answerText) {
    const auto row = db.getRow("c_user", KeyOf(cntt, name));
    if (!row)
        return OfflineLoginResult::NoCachedAnswer;
    bool ok = false;
    const std::string plain = Scramble(Field(*row, "US_Data"), false, &ok);
    wire::ParseResult parsed = wire::ParseLenient(plain);
    // A listed user without an answer, and a text that cannot be decoded or parsed, both count as
    // not cached. answerText is assigned only on Ok.
    if (!ok || plain.empty() || !parsed.ok || !parsed.value.is_object())
        return OfflineLoginResult::NoCachedAnswer;
    Json& answer = parsed.value;
    if (!answer.contains("S") || !answer["S"].is_object() ||
        !CheckOfflinePassword(QString::fromStdString(Field(*row, "US_PassHash")), password))
        return OfflineLoginResult::WrongPassword;
    // The session's password is rebuilt from what was typed; the cache never held it.
    answer["S"]["US_PASS"] = Scramble(password.toStdString(), true);
    answerText = wire::DumpCompact(answer);
    return OfflineLoginResult::Ok;
}

bool ReplaceCachedUsers(TSQLiteDB& db, const QString& cntt, const Json& rows) {
    // An empty array is accepted and clears the account's users.
    if (!db.IsOpen() || !rows.is_array())
        return false;
    const SqlFilter ofAccount("US_Cntt = ?", Json::array({cntt.toStdString()}));
    // Must be read before the delete, as the answers to carry over are gone from the table
    // afterwards.
    const Json kept = db.getRows("c_user", ofAccount);
    if (!db.StartTransaction())
        return false;
    bool ok = db.deleteData("c_user", ofAccount);
    QSet<QString> seen;
    for (const Json& r : rows) {
        if (!ok)
            break;
        if (!r.is_object())
            continue;
        const std::string name = Field(r, "US_Name"), code = Field(r, "UserCode");
        // The first row of a name wins: for "Li" with code 7 followed by "Li" with code 8, only
        // code 7 is inserted.
        if (name.empty() || seen.contains(QString::fromStdString(name)))
            continue;
        seen.insert(QString::fromStdString(name));
        // Starts without an answer. If "Li" was cached with code 7 and is now listed with code 8,
        // nothing is copied and the offline login finds no answer until CacheLoginAnswer writes
        // one.
        Json row{{"US_Cntt", cntt.toStdString()},
                 {"US_Name", name},
                 {"UserCode", code},
                 {"US_Data", ""},
                 {"US_PassHash", ""}};
        // Offline logins need the cached answers of users that are still listed.
        for (const Json& old : kept)
            if (Field(old, "US_Name") == name && Field(old, "UserCode") == code) {
                row["US_Data"] = Field(old, "US_Data");
                row["US_PassHash"] = Field(old, "US_PassHash");
            }
        ok = db.insertData("c_user", row);
    }
    if (ok)
        ok = db.PostTransaction();
    // A failed delete, insert or commit ends here, so that a half-written list does not stay.
    if (!ok)
        db.RollbackTransaction();
    return ok;
}

QStringList CachedUserNames(TSQLiteDB& db) {
    QStringList names;
    QSet<QString> seen;
    for (const Json& r : db.getQry("SELECT US_Name FROM c_user")) {
        const QString n = QString::fromStdString(Field(r, "US_Name"));
        if (!n.isEmpty() && !seen.contains(n)) {
            seen.insert(n);
            names << n;
        }
    }
    return names;
}

// The return value tells whether c_sys could be read, hasRow whether it holds a row. On false both
// outputs keep their old values.
bool ReadCacheOwner(TSQLiteDB& db, bool& hasRow, QString& owner) {
    if (!db.IsOpen() || db.Columns("c_sys").empty())
        return false;
    const auto row = db.getRow("c_sys", {}, "UserOH");
    hasRow = row.has_value();
    owner = hasRow ? QString::fromStdString(Field(*row, "UserOH")) : QString();
    return true;
}

bool WriteCacheOwner(TSQLiteDB& db, const QString& owner, bool insert) {
    const Json row{{"UserOH", owner.toStdString()}};
    // insert has to be true when there is no owner row, because an update of an empty table
    // changes nothing.
    return insert ? db.insertData("c_sys", row) : db.UpdateData("c_sys", {}, row);
}

bool ReadCacheVersion(TSQLiteDB& db, qint64& version) {
    const auto row = db.getRow("sys_var", {}, "var");
    if (!row)
        return false;
    const auto it = row->find("var");
    // The version may be stored as a number or as text. Text that is no number gives 0, and the
    // call still returns true.
    version = it != row->end() && it->is_number()
                  ? it->get<qint64>()
                  : QString::fromStdString(Field(*row, "var")).toLongLong();
    return true;
}

} // namespace core
