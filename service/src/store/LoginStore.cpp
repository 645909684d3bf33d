/*
 * Keeps the login's codes, failure counters and account settings in database tables, through free
 * functions that hold no state of their own. A code goes in with PutVerifyCode, is used up try by
 * try through TakeVerifyCodeTry and goes away with DeleteVerifyCode. The counters live in tables
 * apart from the codes, so replacing or deleting a code leaves them standing. Lookups that find no
 * row answer with nullopt, zeroes, an empty map or false, not with an error. The time comes in
 * from the caller; nothing here reads the clock, so one request can use the same moment
 * throughout.
 */
#include "LoginStore.h"

#include "Schema.h"

namespace store {

namespace {

// Step 1 of the "login" tables. The primary keys carry rules the functions below rely on: one code
// per mobile and kind, one failure row per mobile, one value per account and key, one setup flag
// per account.
const MigrationRegistrar kLoginSchema({"login",
                                       1,
                                       {
                                           "CREATE TABLE verify_codes ("
                                           " mobile VARCHAR(32) NOT NULL,"
                                           " kind VARCHAR(8) NOT NULL,"
                                           " code VARCHAR(16) NOT NULL,"
                                           " issued_at BIGINT NOT NULL,"
                                           " expires_at BIGINT NOT NULL,"
                                           " tries INTEGER NOT NULL DEFAULT 0,"
                                           " PRIMARY KEY (mobile, kind))",
                                           "CREATE TABLE login_failures ("
                                           " mobile VARCHAR(64) NOT NULL PRIMARY KEY,"
                                           " failures INTEGER NOT NULL,"
                                           " last_at BIGINT NOT NULL)",
                                           "CREATE TABLE account_config ("
                                           " account_id BIGINT NOT NULL,"
                                           " con_key VARCHAR(32) NOT NULL,"
                                           " con_value VARCHAR(400) NOT NULL,"
                                           " PRIMARY KEY (account_id, con_key))",
                                           "CREATE TABLE account_setup ("
                                           " account_id BIGINT NOT NULL PRIMARY KEY,"
                                           " configured INTEGER NOT NULL)",
                                       }});

// Step 2 under the same name adds its tables beside those of step 1 and leaves that list as it
// was. Both primary keys here are also the conflict targets of the upserts below, so a changed key
// needs a changed ON CONFLICT clause.
const MigrationRegistrar kLoginLimits({"login",
                                       2,
                                       {
                                           "CREATE TABLE password_failures ("
                                           " mobile VARCHAR(64) NOT NULL,"
                                           " user_name VARCHAR(64) NOT NULL,"
                                           " failures INTEGER NOT NULL,"
                                           " last_at BIGINT NOT NULL,"
                                           " PRIMARY KEY (mobile, user_name))",
                                           "CREATE TABLE verify_code_limits ("
                                           " mobile VARCHAR(32) NOT NULL,"
                                           " kind VARCHAR(8) NOT NULL,"
                                           " issued INTEGER NOT NULL DEFAULT 0,"
                                           " window_at BIGINT NOT NULL DEFAULT 0,"
                                           " failures INTEGER NOT NULL DEFAULT 0,"
                                           " last_fail_at BIGINT NOT NULL DEFAULT 0,"
                                           " PRIMARY KEY (mobile, kind))",
                                       }});

} // namespace

// Returns the row as it is stored: neither the expiry nor the tries are checked here, so a caller
// can be handed an expired or used-up code and has to look at expiresAt and tries itself.
// TakeVerifyCodeTry is the one that checks both.
std::optional<VerifyCodeRow> FindVerifyCode(Db& db, const std::string& mobile,
                                            const std::string& kind) {
    Stmt q(db, "SELECT code, issued_at, expires_at, tries FROM verify_codes WHERE mobile = ? AND "
               "kind = ?");
    q.bind(1, mobile).bind(2, kind);
    if (!q.step())
        return std::nullopt;
    VerifyCodeRow r;
    r.code = q.text(0);
    r.issuedAt = q.integer(1);
    r.expiresAt = q.integer(2);
    r.tries = static_cast<int>(q.integer(3));
    return r;
}

// Replaces whatever code the mobile and kind had. The delete has to come first because the primary
// key admits one row per pair, and the transaction keeps a failed insert from losing the old code.
// The tries start at 0 again, while the counts in verify_code_limits are not touched.
void PutVerifyCode(Db& db, const std::string& mobile, const std::string& kind,
                   const std::string& code, std::int64_t now, std::int64_t expiresAt) {
    Transaction tx(db);
    Stmt del(db, "DELETE FROM verify_codes WHERE mobile = ? AND kind = ?");
    del.bind(1, mobile).bind(2, kind).run();
    Stmt ins(db, "INSERT INTO verify_codes (mobile, kind, code, issued_at, expires_at, tries) "
                 "VALUES (?, ?, ?, ?, ?, 0)");
    ins.bind(1, mobile).bind(2, kind).bind(3, code).bind(4, now).bind(5, expiresAt).run();
    tx.commit();
}

// Counts a try without a limit or expiry check and without handing out the code. With no row for
// the pair the update changes nothing.
void CountVerifyCodeTry(Db& db, const std::string& mobile, const std::string& kind) {
    Stmt q(db, "UPDATE verify_codes SET tries = tries + 1 WHERE mobile = ? AND kind = ?");
    q.bind(1, mobile).bind(2, kind).run();
}

// The try is counted before the caller compares, so a right guess costs one as well. With maxTries
// 3, calls that find tries at 0, 1 and 2 get the code and leave 1, 2 and 3; the next one matches
// no row. A code still counts as live in the very second of expires_at, because the test is >=.
std::optional<std::string> TakeVerifyCodeTry(Db& db, const std::string& mobile,
                                             const std::string& kind, int maxTries,
                                             std::int64_t now) {
    Stmt q(db, "UPDATE verify_codes SET tries = tries + 1 WHERE mobile = ? AND kind = ? AND "
               "tries < ? AND expires_at >= ? RETURNING code");
    q.bind(1, mobile).bind(2, kind).bind(3, maxTries).bind(4, now);
    // No row means missing, expired or used up; the caller can't tell which from this answer.
    if (!q.step())
        return std::nullopt;
    // Taken into a string of its own before the statement is run on.
    std::string code = q.text(0);
    q.run();
    return code;
}

void DeleteVerifyCode(Db& db, const std::string& mobile, const std::string& kind) {
    Stmt q(db, "DELETE FROM verify_codes WHERE mobile = ? AND kind = ?");
    q.bind(1, mobile).bind(2, kind).run();
}

// A mobile without a row gives the zeroes of a fresh LoginFailures, so "never failed" and
// "cleared" look the same to the caller.
LoginFailures FindLoginFailures(Db& db, const std::string& mobile) {
    Stmt q(db, "SELECT failures, last_at FROM login_failures WHERE mobile = ?");
    q.bind(1, mobile);
    LoginFailures f;
    if (q.step()) {
        f.count = static_cast<int>(q.integer(0));
        f.lastAt = q.integer(1);
    }
    return f;
}

// Updates first and inserts when there was nothing to update, so the first failure stores 1 and
// later ones add to it. last_at moves with each count.
void CountLoginFailure(Db& db, const std::string& mobile, std::int64_t now) {
    Transaction tx(db);
    Stmt up(db, "UPDATE login_failures SET failures = failures + 1, last_at = ? WHERE mobile = ?");
    up.bind(1, now).bind(2, mobile).run();
    // Has to be asked right after the update, before another statement changes the number it
    // reports.
    if (db.changes() == 0) {
        Stmt ins(db, "INSERT INTO login_failures (mobile, failures, last_at) VALUES (?, 1, ?)");
        ins.bind(1, mobile).bind(2, now).run();
    }
    tx.commit();
}

void ClearLoginFailures(Db& db, const std::string& mobile) {
    Stmt q(db, "DELETE FROM login_failures WHERE mobile = ?");
    q.bind(1, mobile).run();
}

// Same reading as FindLoginFailures, but per mobile and user name, so one user's failures don't
// show up in another's count.
LoginFailures FindPasswordFailures(Db& db, const std::string& mobile, const std::string& user) {
    Stmt q(db,
           "SELECT failures, last_at FROM password_failures WHERE mobile = ? AND user_name = ?");
    q.bind(1, mobile).bind(2, user);
    LoginFailures f;
    if (q.step()) {
        f.count = static_cast<int>(q.integer(0));
        f.lastAt = q.integer(1);
    }
    return f;
}

// One upsert does the counting: the first failure inserts 1, the second finds the row and makes it
// 2. "excluded" is the row that the insert wanted to store, so last_at takes the new time.
// RETURNING hands back the count this very call produced, which a separate SELECT could not
// promise when calls run in parallel.
int CountPasswordFailure(Db& db, const std::string& mobile, const std::string& user,
                         std::int64_t now) {
    Stmt q(db, "INSERT INTO password_failures (mobile, user_name, failures, last_at) VALUES "
               "(?, ?, 1, ?) ON CONFLICT (mobile, user_name) DO UPDATE SET failures = "
               "password_failures.failures + 1, last_at = excluded.last_at RETURNING failures");
    q.bind(1, mobile).bind(2, user).bind(3, now);
    const int n = q.step() ? static_cast<int>(q.integer(0)) : 0;
    q.run();
    return n;
}

void ClearPasswordFailures(Db& db, const std::string& mobile, const std::string& user) {
    Stmt q(db, "DELETE FROM password_failures WHERE mobile = ? AND user_name = ?");
    q.bind(1, mobile).bind(2, user).run();
}

// Matches on the mobile alone, which is the first column of the primary key.
void ClearPasswordFailures(Db& db, const std::string& mobile) {
    Stmt q(db, "DELETE FROM password_failures WHERE mobile = ?");
    q.bind(1, mobile).run();
}

// Reads the stored counts without judging the window's age: an issued count from a window long
// past is still returned until CountVerifyCodeIssued starts a new one. The caller has to compare
// windowAt itself.
VerifyCodeLimits FindVerifyCodeLimits(Db& db, const std::string& mobile, const std::string& kind) {
    Stmt q(db, "SELECT issued, window_at, failures, last_fail_at FROM verify_code_limits WHERE "
               "mobile = ? AND kind = ?");
    q.bind(1, mobile).bind(2, kind);
    VerifyCodeLimits l;
    if (q.step()) {
        l.issued = static_cast<int>(q.integer(0));
        l.windowAt = q.integer(1);
        l.failures = static_cast<int>(q.integer(2));
        l.lastFailAt = q.integer(3);
    }
    return l;
}

// Both CASE expressions see the row as it was before the update, so they agree on whether the
// window is over. With window_at 1000 and 3600 seconds, a call at 4599 adds one and keeps 1000,
// while a call at 4600 sets issued to 1 and window_at to 4600. The window is counted from its
// first code, so later codes don't prolong it.
int CountVerifyCodeIssued(Db& db, const std::string& mobile, const std::string& kind,
                          std::int64_t now, std::int64_t windowSeconds) {
    Stmt q(db, "INSERT INTO verify_code_limits (mobile, kind, issued, window_at) VALUES "
               "(?, ?, 1, ?) ON CONFLICT (mobile, kind) DO UPDATE SET "
               "issued = CASE WHEN verify_code_limits.window_at + ? <= excluded.window_at THEN 1 "
               "ELSE verify_code_limits.issued + 1 END, "
               "window_at = CASE WHEN verify_code_limits.window_at + ? <= excluded.window_at "
               "THEN excluded.window_at ELSE verify_code_limits.window_at END RETURNING issued");
    // windowSeconds is bound twice because each of the two CASE expressions has its own
    // placeholder.
    q.bind(1, mobile).bind(2, kind).bind(3, now).bind(4, windowSeconds).bind(5, windowSeconds);
    const int n = q.step() ? static_cast<int>(q.integer(0)) : 0;
    q.run();
    return n;
}

// Shares its row with the issue count. When the failure comes first, the insert leaves issued and
// window_at at their default 0, and the first code issued later then opens a window of its own.
int CountVerifyCodeFailure(Db& db, const std::string& mobile, const std::string& kind,
                           std::int64_t now) {
    Stmt q(db, "INSERT INTO verify_code_limits (mobile, kind, failures, last_fail_at) VALUES "
               "(?, ?, 1, ?) ON CONFLICT (mobile, kind) DO UPDATE SET failures = "
               "verify_code_limits.failures + 1, "
               "last_fail_at = excluded.last_fail_at RETURNING failures");
    q.bind(1, mobile).bind(2, kind).bind(3, now);
    const int n = q.step() ? static_cast<int>(q.integer(0)) : 0;
    q.run();
    return n;
}

// Sets the failures back by update, not by delete: the row also holds issued and window_at, and
// removing it would hand the number a fresh allowance of codes.
void ClearVerifyCodeFailures(Db& db, const std::string& mobile, const std::string& kind) {
    Stmt q(db, "UPDATE verify_code_limits SET failures = 0, last_fail_at = 0 WHERE mobile = ? "
               "AND kind = ?");
    q.bind(1, mobile).bind(2, kind).run();
}

// The primary key rules out two rows for one key, so no value overwrites another in the map.
std::map<std::string, std::string> ReadAccountConfig(Db& db, std::int64_t accountId) {
    Stmt q(db, "SELECT con_key, con_value FROM account_config WHERE account_id = ?");
    q.bind(1, accountId);
    std::map<std::string, std::string> values;
    while (q.step())
        values[q.text(0)] = q.text(1);
    return values;
}

// Stores the given keys and leaves the account's other keys as they are. It also sets the
// configured flag, even for an empty map. The single transaction keeps the settings and the flag
// together: a failure part way leaves neither.
void WriteAccountConfig(Db& db, std::int64_t accountId,
                        const std::map<std::string, std::string>& values) {
    Transaction tx(db);
    for (const auto& [key, value] : values) {
        Stmt del(db, "DELETE FROM account_config WHERE account_id = ? AND con_key = ?");
        del.bind(1, accountId).bind(2, key).run();
        Stmt ins(db,
                 "INSERT INTO account_config (account_id, con_key, con_value) VALUES (?, ?, ?)");
        ins.bind(1, accountId).bind(2, key).bind(3, value).run();
    }
    Stmt del(db, "DELETE FROM account_setup WHERE account_id = ?");
    del.bind(1, accountId).run();
    Stmt ins(db, "INSERT INTO account_setup (account_id, configured) VALUES (?, 1)");
    ins.bind(1, accountId).run();
    tx.commit();
}

// An account without a row in account_setup counts as not configured.
bool IsAccountConfigured(Db& db, std::int64_t accountId) {
    Stmt q(db, "SELECT configured FROM account_setup WHERE account_id = ?");
    q.bind(1, accountId);
    return q.step() && q.integer(0) != 0;
}

// Sets the same flag as WriteAccountConfig but touches no settings. Deleting first makes a
// repeated call harmless to the primary key.
void SetAccountConfigured(Db& db, std::int64_t accountId) {
    Transaction tx(db);
    Stmt del(db, "DELETE FROM account_setup WHERE account_id = ?");
    del.bind(1, accountId).run();
    Stmt ins(db, "INSERT INTO account_setup (account_id, configured) VALUES (?, 1)");
    ins.bind(1, accountId).run();
    tx.commit();
}

} // namespace store
