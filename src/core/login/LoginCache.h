#pragma once
// The cached login answers (c_user) for offline logins, the user list of the login dialog, and
// who owns the cache (c_sys) and which version it is (sys_var). The one place that writes c_user.
//
// A cached answer keeps no reversible password: S.US_PASS is dropped and a salted hash of the
// typed password (libsodium crypto_pwhash_str) is kept beside it in US_PassHash. Rows are keyed by
// enterprise account (US_Cntt) and user name, so an answer is only handed out for the account it
// was cached under. An offline login rebuilds S.US_PASS from the typed password.
#include "core/cache/TSQLiteDB.h"

#include <QString>
#include <QStringList>
#include <string>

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

// Salted hash text of a password, and its check (false for an empty or malformed hash).
QString HashOfflinePassword(const QString& password);
bool CheckOfflinePassword(const QString& hash, const QString& password);

// Writes (or rewrites) the c_user row of cntt/name. False when it cannot be written.
bool CacheLoginAnswer(TSQLiteDB& db, const QString& cntt, const QString& name,
                      const QString& account, const Json& answer, const QString& password);

// After a password change: the offline check of every cached answer of the user (account id and
// name) follows the new password. False when no cached answer could be updated.
bool UpdateCachedPassword(TSQLiteDB& db, const QString& account, const QString& name,
                          const QString& password);

enum class OfflineLoginResult { Ok, NoCachedAnswer, WrongPassword };

// The cached answer of cntt/name when password matches, with S.US_PASS rebuilt from it.
OfflineLoginResult OfflineLoginAnswer(TSQLiteDB& db, const QString& cntt, const QString& name,
                                      const QString& password, std::string& answerText);

// Replaces the cached users of one account with the service's list (rows with US_Name and
// UserCode) in one transaction. Other accounts' rows stay; a listed user keeps its cached answer
// when the account id is the same.
bool ReplaceCachedUsers(TSQLiteDB& db, const QString& cntt, const Json& rows);

// The user names of c_user, in table order, without repeats.
QStringList CachedUserNames(TSQLiteDB& db);

// c_sys: the owner row (hasRow false when there is none), and writing it.
bool ReadCacheOwner(TSQLiteDB& db, bool& hasRow, QString& owner);
bool WriteCacheOwner(TSQLiteDB& db, const QString& owner, bool insert);

// sys_var.var of the first row; false when there is no row (or no readable file).
bool ReadCacheVersion(TSQLiteDB& db, qint64& version);

} // namespace core
