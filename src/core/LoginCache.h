#pragma once
// The login answers kept in the local database for offline logins, and who owns the cache.
//
// A cached answer keeps no reversible password: S.US_PASS is dropped and a salted hash of the
// password is kept beside the answer; an offline login checks the typed password against the
// hash and rebuilds S.US_PASS from it. Rows are keyed by account id and user name, and an
// answer is only handed out for the enterprise number it was cached under.
#include <QString>
#include <nlohmann/json.hpp>

namespace core {

// What the login does about the cache owner (c_sys.UserOH) after a login.
enum class CacheOwnerAction {
    WriteOwnerAndSync,  // no owner row yet: write it; a fresh file is synchronised once
    ProbeThenSyncOwner, // another account's data: needs the service, then sync, then new owner
    Sync,               // same account: synchronise
    SetOwnerAndSync,    // the file was just replaced
    Nothing,            // an empty owner on a kept file
};

CacheOwnerAction DecideCacheOwner(bool hasOwnerRow, const QString& owner, const QString& account,
                                  bool replaced);

// Writes (or rewrites) the c_user row of name under account. False when the file cannot be
// written.
bool CacheLoginAnswer(const QString& dbPath, const QString& cntt, const QString& name,
                      const QString& account, const nlohmann::ordered_json& answer,
                      const QString& password);

enum class OfflineLoginResult { Ok, NoCachedAnswer, WrongPassword };

// The cached answer of cntt/name when password matches, with S.US_PASS rebuilt.
OfflineLoginResult OfflineLoginAnswer(const QString& dbPath, const QString& cntt,
                                      const QString& name, const QString& password,
                                      QString& answerText);

// c_sys: the owner row (hasRow false when there is none), and writing it.
bool ReadCacheOwner(const QString& dbPath, bool& hasRow, QString& owner);
bool WriteCacheOwner(const QString& dbPath, const QString& owner, bool insert);

// sys_var.var of the first row; false when there is no row (or no readable file).
bool ReadCacheVersion(const QString& dbPath, qint64& version);

// The user names of c_user, in table order, without repeats.
QStringList CachedUserNames(const QString& dbPath);

} // namespace core
