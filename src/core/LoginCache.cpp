/*
 * Keeps login answers in the local SQLite file and checks a typed password against them for an
 * offline login. CacheLoginAnswer replaces the password with a hash, scrambles the JSON and stores
 * it; OfflineLoginAnswer unscrambles each row, checks it and rebuilds the answer. Each function
 * opens its own LocalDb and runs Query objects on it, so no connection is shared between calls. A
 * missing file or table shows as a failed or empty Query, not as an exception.
 */
#include "LoginCache.h"

#include "ClientSettings.h"
#include "wire/Json.h"
#include "wire/Scrambler.h"

#include <QSet>
#include <sodium.h>
#include <sqlite3.h>

namespace core {

namespace {

using Json = nlohmann::ordered_json;

const char* kLocalKey = "QLocal"; // our own part of a cached answer

// One connection for one task.
class LocalDb {
public:
    // Without SQLITE_OPEN_CREATE a missing file is an error and is not created.
    explicit LocalDb(const QString& path) {
        const QByteArray p = path.toUtf8();
        if (sqlite3_open_v2(p.constData(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            sqlite3_close(db_);
            db_ = nullptr;
        } else {
            sqlite3_busy_timeout(db_, 5000);
        }
    }
    ~LocalDb() { sqlite3_close(db_); }
    bool ok() const { return db_ != nullptr; }
    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// A prepared statement that tolerates a failed prepare: st_ stays null, and step and run give
// false. Declare it after its LocalDb, so that it is finalised before the connection closes.
class Query {
public:
    Query(const LocalDb& db, const char* sql) {
        if (db.ok())
            sqlite3_prepare_v2(db.get(), sql, -1, &st_, nullptr);
    }
    ~Query() { sqlite3_finalize(st_); }
    bool ok() const { return st_ != nullptr; }
    Query& bind(int i, const QString& v) {
        const QByteArray b = v.toUtf8();
        // b is gone once this returns, so SQLite has to take its own copy (SQLITE_TRANSIENT).
        if (st_)
            sqlite3_bind_text(st_, i, b.constData(), b.size(), SQLITE_TRANSIENT);
        return *this;
    }
    bool step() { return st_ && sqlite3_step(st_) == SQLITE_ROW; }
    bool run() {
        if (!st_)
            return false;
        const int rc = sqlite3_step(st_);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    QString text(int c) const {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
        return t ? QString::fromUtf8(t) : QString();
    }
    qint64 integer(int c) const { return sqlite3_column_int64(st_, c); }

private:
    sqlite3_stmt* st_ = nullptr;
};

QString Scramble(const std::string& text, bool encode, bool* ok = nullptr) {
    return QString::fromStdString(
        wire::XorHexCodeUtf8(text, CachedAnswerKey().toStdString(), encode, ok));
}

// The result carries its own random salt and cost settings, so hashing one password twice gives
// different texts and a comparison has to go through CheckPassword. Empty on failure, such as too
// little memory.
QString HashPassword(const QString& password) {
    if (sodium_init() < 0)
        return {};
    const QByteArray p = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, p.constData(), static_cast<unsigned long long>(p.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool CheckPassword(const std::string& hash, const QString& password) {
    if (hash.empty() || sodium_init() < 0)
        return false;
    const QByteArray p = password.toUtf8();
    return crypto_pwhash_str_verify(hash.c_str(), p.constData(),
                                    static_cast<unsigned long long>(p.size())) == 0;
}

} // namespace

// The order of the tests decides: a replaced file is taken over whatever its old owner says, and
// only a kept file compares accounts. Owner A with account B on a kept file gives
// ProbeThenSyncOwner.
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

bool CacheLoginAnswer(const QString& dbPath, const QString& cntt, const QString& name,
                      const QString& account, const Json& answer, const QString& password) {
    // Hashing comes first, so a failure here leaves the stored row untouched.
    const QString hash = HashPassword(password);
    if (hash.isEmpty())
        return false;
    Json kept = answer;
    if (kept.contains("S") && kept["S"].is_object())
        kept["S"].erase("US_PASS");
    Json local = Json::object();
    local["Cntt"] = cntt.toStdString();
    local["PassHash"] = hash.toStdString();
    kept[kLocalKey] = local;
    const QString data = Scramble(wire::DumpCompact(kept), true);

    LocalDb db(dbPath);
    if (!db.ok())
        return false;
    Query up(db, "UPDATE c_user SET US_Data = ? WHERE US_Name = ? AND UserCode = ?");
    up.bind(1, data).bind(2, name).bind(3, account);
    if (!up.run())
        return false;
    // No row changed means this pair of name and account is new, so it is inserted.
    if (sqlite3_changes(db.get()) > 0)
        return true;
    Query ins(db, "INSERT INTO c_user (US_Name, UserCode, US_Data) VALUES (?, ?, ?)");
    ins.bind(1, name).bind(2, account).bind(3, data);
    return ins.run();
}

OfflineLoginResult OfflineLoginAnswer(const QString& dbPath, const QString& cntt,
                                      const QString& name, const QString& password,
                                      QString& answerText) {
    LocalDb db(dbPath);
    Query q(db, "SELECT US_Data FROM c_user WHERE US_Name = ?");
    q.bind(1, name);
    bool found = false;
    // Several accounts can share a name, so a row that can't be read, belongs to another cntt or
    // fails the password does not end the search.
    while (q.step()) {
        bool ok = true;
        const QString plain = Scramble(q.text(0).toStdString(), false, &ok);
        if (!ok || plain.isEmpty())
            continue;
        wire::ParseResult r = wire::ParseLenient(plain.toStdString());
        if (!r.ok || !r.value.is_object() || !r.value.contains(kLocalKey))
            continue;
        Json& answer = r.value;
        const Json& local = answer[kLocalKey];
        if (!local.is_object() ||
            wire::ValueText(local.value("Cntt", Json())) != cntt.toStdString())
            continue;
        // From here on a failure is reported as WrongPassword instead of NoCachedAnswer.
        found = true;
        if (!answer.contains("S") || !answer["S"].is_object() ||
            !CheckPassword(wire::ValueText(local.value("PassHash", Json())), password))
            continue;
        // local refers into answer, so it must not be read after this erase.
        answer.erase(kLocalKey);
        answer["S"]["US_PASS"] = Scramble(password.toStdString(), true).toStdString();
        answerText = QString::fromStdString(wire::DumpCompact(answer));
        return OfflineLoginResult::Ok;
    }
    return found ? OfflineLoginResult::WrongPassword : OfflineLoginResult::NoCachedAnswer;
}

bool ReadCacheOwner(const QString& dbPath, bool& hasRow, QString& owner) {
    LocalDb db(dbPath);
    Query q(db, "SELECT UserOH FROM c_sys LIMIT 1");
    // A failed prepare (no file, no c_sys) is an error, unlike an empty table, which gives true
    // with hasRow false.
    if (!q.ok())
        return false;
    hasRow = q.step();
    owner = hasRow ? q.text(0) : QString();
    return true;
}

// insert must be true when ReadCacheOwner found no row: the UPDATE would match nothing and still
// return true.
bool WriteCacheOwner(const QString& dbPath, const QString& owner, bool insert) {
    LocalDb db(dbPath);
    Query q(db, insert ? "INSERT INTO c_sys (UserOH) VALUES (?)" : "UPDATE c_sys SET UserOH = ?");
    q.bind(1, owner);
    return q.run();
}

bool ReadCacheVersion(const QString& dbPath, qint64& version) {
    LocalDb db(dbPath);
    Query q(db, "SELECT var FROM sys_var LIMIT 1");
    if (!q.step())
        return false;
    version = q.integer(0);
    return true;
}

QStringList CachedUserNames(const QString& dbPath) {
    LocalDb db(dbPath);
    Query q(db, "SELECT US_Name FROM c_user");
    QStringList names;
    // Accounts that share a name give it once; the list keeps the table order and the set answers
    // the lookup.
    QSet<QString> seen;
    while (q.step()) {
        const QString n = q.text(0);
        if (!n.isEmpty() && !seen.contains(n)) {
            seen.insert(n);
            names << n;
        }
    }
    return names;
}

} // namespace core
