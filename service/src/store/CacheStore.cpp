/*
 * Keeps the synchronised master-data tables in SQLite, driven by table definitions: the same
 * column lists produce the CREATE, SELECT, INSERT and UPDATE text and steer how JSON values are
 * bound and read back. Writes stamp a row with UpdateDate and keep the deletion log in step, so a
 * client that sends its last stamps can be given just the rows at or after them. Tables marked per
 * account carry a UserCode column, and reads and writes of their rows filter on it or fill it.
 * Decimals are held as integers scaled by 10000 and leave as text. The last part builds the
 * client's own database file, with the same tables in client column types plus a few local ones.
 */
#include "store/CacheStore.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace store {

namespace {

// A prepared statement that finalises itself.
class Stmt {
public:
    // A failed prepare leaves st_ null instead of throwing. Callers either test ok() or rely on
    // step(), which then reports SQLITE_MISUSE and so never looks like SQLITE_ROW or SQLITE_DONE.
    Stmt(sqlite3* db, const std::string& sql) {
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st_, nullptr) != SQLITE_OK)
            st_ = nullptr;
    }
    ~Stmt() { sqlite3_finalize(st_); }
    // A copy would finalise the same handle a second time.
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    bool ok() const { return st_ != nullptr; }
    sqlite3_stmt* get() const { return st_; }
    void bind(int i, const std::string& v) {
        // SQLITE_TRANSIENT makes SQLite take its own copy of the text, so callers may pass
        // temporaries such as the result of NowStamp() and let them die before step().
        sqlite3_bind_text(st_, i, v.data(), (int)v.size(), SQLITE_TRANSIENT);
    }
    void bind(int i, long long v) { sqlite3_bind_int64(st_, i, v); }
    int step() { return st_ ? sqlite3_step(st_) : SQLITE_MISUSE; }

private:
    sqlite3_stmt* st_ = nullptr;
};

bool Exec(sqlite3* db, const std::string& sql, std::string* error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
        if (error)
            *error = msg ? msg : "sqlite error";
        // SQLite allocates the message, so it has to go back through sqlite3_free once the text
        // has been copied out.
        sqlite3_free(msg);
        return false;
    }
    return true;
}

// Dec and Money columns are INTEGER here because the store holds them scaled by 10000: 12.5 is
// kept as 125000, which compares and sorts exactly.
const char* StoreType(ColKind k) {
    return k == ColKind::Text ? "TEXT" : "INTEGER";
}
// The client gets Dec and Money as text, the form RowFromStmt gives them, so only Int columns are
// INTEGER in its file.
const char* ClientType(ColKind k) {
    return k == ColKind::Int ? "INTEGER" : "TEXT";
}

// Builds the table from its definition, with the column order columns, UserCode, UpdateDate. The
// key clause comes last because SQLite wants table constraints after the columns. IF NOT EXISTS
// means that a changed definition does not alter a table that is already there; new columns need a
// migration of their own.
std::string CreateTableSql(const CacheTableDef& t, bool forClient) {
    std::string sql = std::string("CREATE TABLE IF NOT EXISTS ") + t.name + " (";
    bool first = true;
    for (const auto& c : t.columns) {
        if (!first)
            sql += ", ";
        first = false;
        sql += std::string(c.name) + " " + (forClient ? ClientType(c.kind) : StoreType(c.kind));
        if (c.kind != ColKind::Text)
            sql += " NOT NULL DEFAULT 0";
        else
            sql += " NOT NULL DEFAULT ''";
    }
    if (t.perAccount)
        sql += ", UserCode INTEGER NOT NULL DEFAULT 0";
    sql += ", UpdateDate TEXT NOT NULL DEFAULT ''";
    std::vector<std::string> pk = t.primaryKey;
    // In the client file a table with automatic ids is keyed by the first key column alone,
    // whatever else the store's key contains.
    if (forClient && t.autoId)
        pk = {t.primaryKey.front()};
    sql += ", PRIMARY KEY (";
    for (size_t i = 0; i < pk.size(); ++i)
        sql += (i ? ", " : "") + pk[i];
    sql += "))";
    return sql;
}

// Text of a JSON value as a row value: strings as they are, numbers in their text form.
std::string ValueString(const Json& v) {
    if (v.is_string())
        return v.get<std::string>();
    // Null becomes empty text and booleans become 1 or 0, so the numeric readers below can parse
    // them: true ends up as 1 and null as 0. Arrays and objects fall through to dump() and are
    // kept as their JSON text.
    if (v.is_null())
        return "";
    if (v.is_boolean())
        return v.get<bool>() ? "1" : "0";
    return v.dump();
}

// Accepts numbers and numeric text alike, so 12 and "12" give the same id. Fractions in text go
// through the scaled form and are cut toward zero: "12.7" parses to 127000 and yields 12. Text
// that is no number yields 0.
long long IntOf(const Json& v) {
    if (v.is_number_integer())
        return v.get<long long>();
    if (v.is_number())
        return (long long)v.get<double>();
    std::string s = ValueString(v);
    long long scaled = 0;
    if (!ParseDecimal(s, &scaled))
        return 0;
    return scaled / 10000;
}

// Returns the value times 10000. An integer is multiplied directly, while a fraction goes through
// its text form, which avoids binary rounding: 12.5 is dumped as "12.5" and parsed to 125000. Text
// that does not parse counts as 0.
long long DecOf(const Json& v) {
    long long scaled = 0;
    if (v.is_number_integer())
        return v.get<long long>() * 10000;
    if (!ParseDecimal(ValueString(v), &scaled))
        return 0;
    return scaled;
}

// Binds the value of one column by its kind.
void BindValue(Stmt& st, int idx, ColKind kind, const Json& v) {
    switch (kind) {
    case ColKind::Text:
        st.bind(idx, ValueString(v));
        break;
    case ColKind::Int:
        st.bind(idx, IntOf(v));
        break;
    // Both kinds are stored the same way; they differ only in RowFromStmt, where Money is padded
    // to two decimals.
    case ColKind::Dec:
    case ColKind::Money:
        st.bind(idx, DecOf(v));
        break;
    }
}

// Reads columns by position, so the statement must select exactly what SelectList gives, in that
// order. A change to one of the two needs the same change to the other.
Json RowFromStmt(const CacheTableDef& t, sqlite3_stmt* st) {
    Json row = Json::object();
    int i = 0;
    for (const auto& c : t.columns) {
        switch (c.kind) {
        case ColKind::Int:
            row[c.name] = (long long)sqlite3_column_int64(st, i);
            break;
        case ColKind::Dec:
            row[c.name] = DecimalText(sqlite3_column_int64(st, i));
            break;
        case ColKind::Money:
            row[c.name] = MoneyText(sqlite3_column_int64(st, i));
            break;
        case ColKind::Text: {
            const unsigned char* s = sqlite3_column_text(st, i);
            row[c.name] = s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
            break;
        }
        }
        ++i;
    }
    // After the loop i points just past the defined columns. It moves on only when UserCode was
    // selected, so that the next read hits UpdateDate in both cases.
    if (t.perAccount)
        row["UserCode"] = (long long)sqlite3_column_int64(st, i++);
    const unsigned char* u = sqlite3_column_text(st, i);
    row["UpdateDate"] = u ? std::string(reinterpret_cast<const char*>(u)) : std::string();
    return row;
}

std::string SelectList(const CacheTableDef& t) {
    std::string s;
    for (const auto& c : t.columns)
        s += std::string(s.empty() ? "" : ", ") + c.name;
    if (t.perAccount)
        s += ", UserCode";
    s += ", UpdateDate";
    return s;
}

const ColumnDef& KeyColumn(const CacheTableDef& t) {
    const ColumnDef* c = FindColumn(t, t.rowKey);
    return *c; // every definition names one of its own columns
}

// A re-created key must not be removed again by an older deletion-log entry. The entry is
// emptied and stamped rather than deleted: clients that already hold it receive the empty one in
// its place (they skip entries without a key), and log ids are never handed out twice.
void ForgetDeletion(sqlite3* db, long long account, const CacheTableDef& t,
                    const std::string& key) {
    // Matches on the key column's name as well as its value, the same pair DeleteCacheRow logs.
    // The new stamp is what brings the emptied entry into the next answer to clients.
    Stmt st(db, "UPDATE t_delrowlog SET DEL_DelID = '', UpdateDate = ? WHERE UserCode = ? AND "
                "DEL_ReCode = ? AND DEL_Key = ? AND DEL_DelID = ?");
    if (!st.ok())
        return;
    st.bind(1, NowStamp());
    st.bind(2, account);
    st.bind(3, (long long)t.code);
    st.bind(4, std::string(t.rowKey));
    st.bind(5, key);
    st.step();
}

// Gives the row's key in the form the deletion log uses. Integer keys are normalised, so "007" and
// 7 both become "7"; a row without its key column gives empty text.
std::string KeyText(const CacheTableDef& t, const Json& row) {
    auto it = row.find(t.rowKey);
    if (it == row.end())
        return "";
    const ColumnDef& kc = KeyColumn(t);
    if (kc.kind == ColKind::Text)
        return ValueString(*it);
    return std::to_string(IntOf(*it));
}

} // namespace

// Parses plain decimal text into a value scaled by 10000, rounding on the fifth decimal, away from
// zero: "12.34565" gives whole 12, frac 3456 and a round-up, hence 123457. Blank text counts as 0
// and succeeds. Exponents, inner spaces and a lone sign or point fail, and *scaled is then left
// untouched.
bool ParseDecimal(const std::string& text, long long* scaled) {
    size_t i = 0, n = text.size();
    while (i < n && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    while (n > i && (text[n - 1] == ' ' || text[n - 1] == '\t'))
        --n;
    if (i == n) {
        *scaled = 0;
        return true;
    }
    bool neg = false;
    if (text[i] == '-' || text[i] == '+')
        neg = text[i++] == '-';
    long long whole = 0, frac = 0;
    int fracDigits = 0, digits = 0;
    bool roundUp = false;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
        // The check runs before the digit is added, so whole can reach at most 900000000000009.
        // Times 10000 that still fits a 64-bit integer, with room for the fraction and the
        // rounding.
        if (whole > 90000000000000LL)
            return false;
        whole = whole * 10 + (text[i] - '0');
    }
    if (i < n && text[i] == '.') {
        for (++i; i < n && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            // Four decimals are kept and the fifth only decides the rounding. Later digits are
            // checked for being digits but otherwise ignored, since fracDigits stops at 5.
            if (fracDigits < 4) {
                frac = frac * 10 + (text[i] - '0');
                ++fracDigits;
            } else if (fracDigits == 4) {
                roundUp = text[i] >= '5';
                ++fracDigits;
            }
        }
    }
    if (i != n || digits == 0)
        return false;
    // Pads a short fraction to four places: for "0.5" frac goes from 5 to 5000.
    while (fracDigits < 4) {
        frac *= 10;
        ++fracDigits;
    }
    // Rounding is done on the combined value so that it carries into the whole part: "0.99995" is
    // 9999 + 1 = 10000, which is 1. The sign is applied last, which also keeps it for values such
    // as "-0.5", where whole is 0.
    long long v = whole * 10000 + frac + (roundUp ? 1 : 0);
    *scaled = neg ? -v : v;
    return true;
}

// Turns a scaled value into its shortest text: 125000 gives "12.5", 10050 gives "1.005" and 30000
// gives "3".
std::string DecimalText(long long scaled) {
    bool neg = scaled < 0;
    unsigned long long a =
        neg ? (unsigned long long)(-(scaled + 1)) + 1 : (unsigned long long)scaled;
    std::string s = std::to_string(a / 10000);
    unsigned long long frac = a % 10000;
    if (frac) {
        char buf[8];
        // The leading zeros matter: a remainder of 50 has to read "0050", which is trimmed to
        // ".005" and not ".5".
        std::snprintf(buf, sizeof buf, "%04llu", frac);
        std::string f = buf;
        while (!f.empty() && f.back() == '0')
            f.pop_back();
        s += "." + f;
    }
    return (neg && a) ? "-" + s : s;
}

// Pads to at least two decimals but never cuts: 125000 gives "12.50", while 123456 stays
// "12.3456".
std::string MoneyText(long long scaled) {
    std::string s = DecimalText(scaled);
    const std::size_t dot = s.find('.');
    if (dot == std::string::npos)
        return s + ".00";
    if (s.size() - dot - 1 < 2)
        s += std::string(2 - (s.size() - dot - 1), '0');
    return s;
}

// Shared by the migration and EnsureCacheTables, so both create the same schema. The index per
// table serves the sync query, with the account compared for equality first and the stamp as a
// range after it.
std::vector<std::string> CacheTableStatements() {
    std::vector<std::string> out;
    for (const auto& t : CacheTables()) {
        out.push_back(CreateTableSql(t, false));
        out.push_back(std::string("CREATE INDEX IF NOT EXISTS ix_") + t.name + "_upd ON " + t.name +
                      (t.perAccount ? " (UserCode, UpdateDate)" : " (UpdateDate)"));
    }
    // Covers the four columns ForgetDeletion searches by, a lookup that follows each successful
    // upsert.
    out.push_back("CREATE INDEX IF NOT EXISTS ix_t_delrowlog_key ON t_delrowlog "
                  "(UserCode, DEL_ReCode, DEL_Key, DEL_DelID)");
    return out;
}

bool EnsureCacheTables(sqlite3* db, std::string* error) {
    for (const std::string& sql : CacheTableStatements())
        if (!Exec(db, sql, error))
            return false;
    return true;
}

// Writes one row and returns its key as text, or empty text on failure. Only columns present in
// the row are written: the others keep their value on an update and take the column default on an
// insert. UserCode and UpdateDate come from the account argument and the clock, whatever the row
// says.
std::string UpsertCacheRow(sqlite3* db, long long account, int code, const Json& row) {
    const CacheTableDef* t = CacheTableByCode(code);
    if (!t || code == 1048 || !row.is_object())
        return "";
    const std::string stamp = NowStamp();
    std::string key = KeyText(*t, row);

    if (t->autoId) {
        // An id of another account, or none, never names an existing row: insert anew.
        bool exists = false;
        if (!key.empty() && key != "0") {
            Stmt q(db, std::string("SELECT 1 FROM ") + t->name + " WHERE " + t->rowKey + " = ?" +
                           (t->perAccount ? " AND UserCode = ?" : ""));
            q.bind(1, IntOf(row[t->rowKey]));
            if (t->perAccount)
                q.bind(2, account);
            exists = q.step() == SQLITE_ROW;
        }
        if (exists) {
            std::string sql = std::string("UPDATE ") + t->name + " SET UpdateDate = ?";
            std::vector<const ColumnDef*> cols;
            // The same cols list drives the SQL text and the binding below, which keeps the
            // placeholders and values in one order. The key column is left out because it only
            // selects the row.
            for (const auto& c : t->columns)
                if (std::string(c.name) != t->rowKey && row.contains(c.name)) {
                    sql += std::string(", ") + c.name + " = ?";
                    cols.push_back(&c);
                }
            sql += std::string(" WHERE ") + t->rowKey + " = ?" +
                   (t->perAccount ? " AND UserCode = ?" : "");
            Stmt st(db, sql);
            if (!st.ok())
                return "";
            int i = 1;
            st.bind(i++, stamp);
            for (auto* c : cols)
                BindValue(st, i++, c->kind, row[c->name]);
            st.bind(i++, IntOf(row[t->rowKey]));
            if (t->perAccount)
                st.bind(i++, account);
            if (st.step() != SQLITE_DONE)
                return "";
        } else {
            // The key column is left out here too, so an id that matched nothing is dropped and
            // the caller must go on with the returned one.
            std::string names, marks;
            std::vector<const ColumnDef*> cols;
            for (const auto& c : t->columns)
                if (std::string(c.name) != t->rowKey && row.contains(c.name)) {
                    names += std::string(c.name) + ", ";
                    marks += "?, ";
                    cols.push_back(&c);
                }
            std::string sql = std::string("INSERT INTO ") + t->name + " (" + names +
                              (t->perAccount ? "UserCode, " : "") + "UpdateDate) VALUES (" + marks +
                              (t->perAccount ? "?, " : "") + "?)";
            Stmt st(db, sql);
            if (!st.ok())
                return "";
            int i = 1;
            for (auto* c : cols)
                BindValue(st, i++, c->kind, row[c->name]);
            if (t->perAccount)
                st.bind(i++, account);
            st.bind(i++, stamp);
            if (st.step() != SQLITE_DONE)
                return "";
            // Read straight after the insert, before another insert on this connection can replace
            // the value.
            key = std::to_string(sqlite3_last_insert_rowid(db));
        }
    } else {
        // Without automatic ids the caller has to supply the key, so a row lacking it is refused.
        if (key.empty())
            return "";
        std::string names, marks, sets;
        std::vector<const ColumnDef*> cols;
        for (const auto& c : t->columns)
            if (row.contains(c.name) || std::string(c.name) == t->rowKey) {
                names += std::string(c.name) + ", ";
                marks += "?, ";
                // Each piece ends in a comma because the UpdateDate assignment always follows. A
                // row that holds nothing but its key therefore still gives a valid statement,
                // which just renews the stamp.
                if (std::string(c.name) != t->rowKey)
                    sets += std::string(c.name) + " = excluded." + c.name + ", ";
                cols.push_back(&c);
            }
        std::string conflict;
        for (size_t i = 0; i < t->primaryKey.size(); ++i)
            conflict += (i ? ", " : "") + t->primaryKey[i];
        // The conflict target is the table's whole primary key as CreateTableSql declared it;
        // SQLite rejects the statement if the two differ. A single statement inserts or updates,
        // so no lookup is needed beforehand.
        std::string sql = std::string("INSERT INTO ") + t->name + " (" + names +
                          (t->perAccount ? "UserCode, " : "") + "UpdateDate) VALUES (" + marks +
                          (t->perAccount ? "?, " : "") + "?) ON CONFLICT (" + conflict +
                          ") DO UPDATE SET " + sets + "UpdateDate = excluded.UpdateDate";
        Stmt st(db, sql);
        if (!st.ok())
            return "";
        int i = 1;
        for (auto* c : cols)
            BindValue(st, i++, c->kind, row.value(c->name, Json()));
        if (t->perAccount)
            st.bind(i++, account);
        st.bind(i++, stamp);
        if (st.step() != SQLITE_DONE)
            return "";
    }
    // Runs after updates as well as inserts; with no matching log entry it changes nothing.
    ForgetDeletion(db, account, *t, key);
    return key;
}

// Deletes one row and logs the deletion so that clients can repeat it. Both happen or neither
// does, and the result is true only when a row was really removed, so an unknown key leaves no log
// entry.
bool DeleteCacheRow(sqlite3* db, long long account, int code, const std::string& key) {
    const CacheTableDef* t = CacheTableByCode(code);
    if (!t || code == 1048 || key.empty())
        return false;
    const ColumnDef& kc = KeyColumn(*t);
    // A savepoint, unlike BEGIN, also works when the caller already has a transaction open.
    if (!Exec(db, "SAVEPOINT cache_delete", nullptr))
        return false;
    bool ok = false;
    {
        Stmt st(db, std::string("DELETE FROM ") + t->name + " WHERE " + t->rowKey + " = ?" +
                        (t->perAccount ? " AND UserCode = ?" : ""));
        if (st.ok()) {
            if (kc.kind == ColKind::Text)
                st.bind(1, key);
            else
                st.bind(1, IntOf(Json(key)));
            if (t->perAccount)
                st.bind(2, account);
            // The change count is read only after a successful step; otherwise it would still be
            // that of an earlier statement.
            ok = st.step() == SQLITE_DONE && sqlite3_changes(db) > 0;
        }
    }
    if (ok) {
        Stmt log(db,
                 "INSERT INTO t_delrowlog (DEL_ReCode, DEL_Key, DEL_DelID, UserCode, UpdateDate) "
                 "VALUES (?, ?, ?, ?, ?)");
        ok = log.ok();
        if (ok) {
            log.bind(1, (long long)code);
            log.bind(2, std::string(t->rowKey));
            // Logs the normalised number for integer keys, the same form KeyText produces, so that
            // a later upsert of the key finds this entry.
            log.bind(3, kc.kind == ColKind::Text ? key : std::to_string(IntOf(Json(key))));
            log.bind(4, account);
            log.bind(5, NowStamp());
            ok = log.step() == SQLITE_DONE;
        }
    }
    Exec(db, ok ? "RELEASE cache_delete" : "ROLLBACK TO cache_delete", nullptr);
    // ROLLBACK TO undoes the work but leaves the savepoint open, so it still has to be released.
    if (!ok)
        Exec(db, "RELEASE cache_delete", nullptr);
    return ok;
}

// Returns the row as an object, or JSON null when the table code is unknown, the query fails or no
// row matches. A row of another account counts as no match.
Json ReadCacheRow(sqlite3* db, long long account, int code, const std::string& key) {
    const CacheTableDef* t = CacheTableByCode(code);
    if (!t)
        return nullptr;
    Stmt st(db, "SELECT " + SelectList(*t) + " FROM " + t->name + " WHERE " + t->rowKey + " = ?" +
                    (t->perAccount ? " AND UserCode = ?" : ""));
    if (!st.ok())
        return nullptr;
    if (KeyColumn(*t).kind == ColKind::Text)
        st.bind(1, key);
    else
        st.bind(1, IntOf(Json(key)));
    if (t->perAccount)
        st.bind(2, account);
    if (st.step() != SQLITE_ROW)
        return nullptr;
    return RowFromStmt(*t, st.get());
}

// The comparison includes the stamp itself, so a row written at the very moment of the client's
// last stamp is sent again rather than missed. Stamps are compared as text, and an empty one
// selects every row.
Json CacheRowsSince(sqlite3* db, long long account, int code, const std::string& since) {
    Json rows = Json::array();
    const CacheTableDef* t = CacheTableByCode(code);
    if (!t)
        return rows;
    std::string sql = "SELECT " + SelectList(*t) + " FROM " + t->name + " WHERE UpdateDate >= ?";
    if (t->perAccount)
        sql += " AND UserCode = ?";
    sql += std::string(" ORDER BY ") + t->primaryKey.back();
    Stmt st(db, sql);
    if (!st.ok())
        return rows;
    st.bind(1, since);
    if (t->perAccount)
        st.bind(2, account);
    while (st.step() == SQLITE_ROW)
        rows.push_back(RowFromStmt(*t, st.get()));
    return rows;
}

// The where and orderBy texts become part of the SQL as they are, so values belong in args, one
// for each placeholder. Stored decimals are scaled: a price of 12.5 has to be compared with
// "125000".
Json CacheRowsWhere(sqlite3* db, long long account, int code, const std::string& where,
                    const std::vector<std::string>& args, const std::string& orderBy) {
    Json rows = Json::array();
    const CacheTableDef* t = CacheTableByCode(code);
    if (!t)
        return rows;
    // The parentheses keep an OR inside the condition from reaching past the account filter added
    // after it.
    std::string sql = "SELECT " + SelectList(*t) + " FROM " + t->name + " WHERE (" +
                      (where.empty() ? std::string("1 = 1") : where) + ")";
    if (t->perAccount)
        sql += " AND UserCode = ?";
    if (!orderBy.empty())
        sql += " ORDER BY " + orderBy;
    Stmt st(db, sql);
    if (!st.ok())
        return rows;
    int i = 1;
    for (const std::string& a : args)
        st.bind(i++, a);
    // The account's placeholder comes after those of the condition, so its index is right only if
    // args fills them all.
    if (t->perAccount)
        st.bind(i, account);
    while (st.step() == SQLITE_ROW)
        rows.push_back(RowFromStmt(*t, st.get()));
    return rows;
}

Json BuildSyncPayload(sqlite3* db, long long account, const Json& stamps) {
    Json payload = Json::object();
    if (!stamps.is_array())
        return payload;
    for (const auto& s : stamps) {
        if (!s.is_object())
            continue;
        // The table id may come as a number or as text. Unknown tables are skipped, and of
        // repeated entries for one table the first wins.
        const CacheTableDef* t = CacheTableByCode((int)IntOf(s.value("TableID", Json(""))));
        if (!t || payload.contains(t->name))
            continue;
        payload[t->name] =
            CacheRowsSince(db, account, t->code, ValueString(s.value("LastDate", Json(""))));
    }
    return payload;
}

// Produces the same shape of answer as BuildSyncPayload but hands it to out in pieces, so memory
// holds about one chunk instead of all rows. Pieces may already have been delivered when it
// returns false; only true means that the JSON is complete. The connection must not be inside a
// transaction, since BEGIN would fail.
bool WriteSyncPayload(sqlite3* db, long long account, const Json& stamps,
                      const std::function<bool(std::string_view)>& out) {
    std::string buf;
    buf.reserve(kSyncChunkBytes + 4096);
    // Collects pieces and passes them on once the buffer reaches the chunk size, so a chunk can
    // exceed it by part of the last piece. A false from out comes back through put and ends the
    // loops.
    auto put = [&](std::string_view piece) {
        buf.append(piece);
        if (buf.size() < kSyncChunkBytes)
            return true;
        const bool ok = out(buf);
        buf.clear();
        return ok;
    };
    // One read transaction: every table of the answer comes from the same state of the store.
    if (!Exec(db, "BEGIN", nullptr))
        return false;
    bool ok = put("{");
    std::vector<std::string> done;
    if (stamps.is_array()) {
        for (const auto& s : stamps) {
            if (!ok)
                break;
            if (!s.is_object())
                continue;
            const CacheTableDef* t = CacheTableByCode((int)IntOf(s.value("TableID", Json(""))));
            if (!t || std::find(done.begin(), done.end(), t->name) != done.end())
                continue;
            // The comma depends on the tables already written, not on the position in stamps,
            // since entries can be skipped. Two tables, the second without rows, give
            // {"a":[{...}],"b":[]}.
            ok = put(std::string(done.empty() ? "" : ",") + wire::DumpCompact(Json(t->name)) + ":[");
            done.push_back(t->name);
            std::string sql =
                "SELECT " + SelectList(*t) + " FROM " + t->name + " WHERE UpdateDate >= ?";
            if (t->perAccount)
                sql += " AND UserCode = ?";
            sql += std::string(" ORDER BY ") + t->primaryKey.back();
            Stmt st(db, sql);
            ok = ok && st.ok();
            if (!ok)
                break;
            st.bind(1, ValueString(s.value("LastDate", Json(""))));
            if (t->perAccount)
                st.bind(2, account);
            bool first = true;
            int rc = SQLITE_DONE;
            while (ok && (rc = st.step()) == SQLITE_ROW) {
                if (!first)
                    ok = put(",");
                first = false;
                ok = ok && put(wire::DumpCompact(RowFromStmt(*t, st.get())));
            }
            // The array is closed only if the rows ran out normally; a read error ends the answer
            // as failed instead of passing a short list off as complete.
            ok = ok && rc == SQLITE_DONE && put("]");
        }
    }
    ok = ok && put("}");
    Exec(db, "COMMIT", nullptr);
    // Sends the remainder that never filled a chunk. The read transaction is already over by then,
    // as the buffer holds all that is needed.
    if (ok && !buf.empty())
        ok = out(buf);
    return ok;
}

// True when the file is missing or carries a version below the current one. A file that cannot be
// opened, or has no readable version row, gives false and so is not reported for writing.
bool LocalDatabaseFileNeedsWrite(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        return true;
    sqlite3* db = nullptr;
    bool older = false;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        // The statement lives in the inner block so that it is finalised before sqlite3_close,
        // which refuses to close a connection with open statements.
        Stmt st(db, "SELECT var FROM sys_var LIMIT 1");
        if (st.ok() && st.step() == SQLITE_ROW)
            older = sqlite3_column_int64(st.get(), 0) < LocalDatabaseVersion();
    }
    sqlite3_close(db);
    return older;
}

// Builds the whole file under a temporary name and renames it at the end, so a failure on the way
// leaves an existing file at path as it was. On success the new file replaces the old one along
// with its contents.
bool WriteLocalDatabaseFile(const std::string& path, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    const std::string tmp = path + ".tmp";
    // A leftover from an interrupted run would already contain these tables, and the plain CREATE
    // statements below would fail on it.
    fs::remove(tmp, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open(tmp.c_str(), &db) != SQLITE_OK) {
        if (error)
            *error = "cannot create " + tmp;
        sqlite3_close(db);
        return false;
    }
    bool ok = Exec(db, "BEGIN", error);
    for (const auto& t : CacheTables()) {
        if (!ok)
            break;
        ok = Exec(db, CreateTableSql(t, true), error);
    }
    // Runs after the table loop because the indexes refer to cmmdt and t_ItemPrice, which have to
    // exist by then.
    const char* extra[] = {
        "CREATE INDEX ix_cmmdt_code ON cmmdt (c_Code)",
        "CREATE INDEX ix_cmmdt_py ON cmmdt (c_Py)",
        "CREATE INDEX ix_cmmdt_pid ON cmmdt (c_PID)",
        "CREATE INDEX ix_cmmdt_name ON cmmdt (c_Name)",
        "CREATE INDEX ix_item_price ON t_ItemPrice (IP_CmID, IP_SuppID)",
        // The cached login answers: keyed by enterprise account and user name; the password is
        // kept only as a salted hash for the offline check, never in US_Data.
        "CREATE TABLE c_user (US_Cntt TEXT NOT NULL DEFAULT '', US_Name TEXT NOT NULL DEFAULT '', "
        "UserCode TEXT NOT NULL DEFAULT '', US_Data TEXT NOT NULL DEFAULT '', "
        "US_PassHash TEXT NOT NULL DEFAULT '', PRIMARY KEY (US_Cntt, US_Name))",
        // No owner row: the first login writes it and synchronises the fresh file.
        "CREATE TABLE c_sys (UserOH TEXT NOT NULL DEFAULT '')",
        "CREATE TABLE sys_var (var INTEGER NOT NULL DEFAULT 0)",
        "CREATE TABLE sys_basicin (b_Key TEXT NOT NULL PRIMARY KEY, b_Value TEXT NOT NULL DEFAULT "
        "'')",
    };
    for (const char* sql : extra) {
        if (!ok)
            break;
        ok = Exec(db, sql, error);
    }
    if (ok) {
        Stmt st(db, "INSERT INTO sys_var (var) VALUES (?)");
        // This is the number LocalDatabaseFileNeedsWrite compares with, so a file written now is
        // not reported as older until LocalDatabaseVersion() rises.
        st.bind(1, (long long)LocalDatabaseVersion());
        ok = st.step() == SQLITE_DONE;
    }
    // Default value lists for accounts that have not set their own.
    const std::pair<const char*, const char*> defaults[] = {
        // Accounts are value and name, as the account boxes load them.
        {"结算账户", "1 现金,2 银行存款,3 微信,4 支付宝"},
        {"对方结算方式", "现金,转账,微信,支付宝,支票"},
        {"人脉类别", "客户,供应商,同行"},
        {"商品品牌", ""},
        {"商品标签", "热销,新品,促销"},
    };
    for (const auto& [k, v] : defaults) {
        if (!ok)
            break;
        Stmt st(db, "INSERT INTO sys_basicin (b_Key, b_Value) VALUES (?, ?)");
        st.bind(1, std::string(k));
        st.bind(2, std::string(v));
        ok = st.step() == SQLITE_DONE;
    }
    if (ok)
        ok = Exec(db, "COMMIT", error);
    // Closing comes before the rename so that the file is complete and no longer held open. If a
    // step failed, it also rolls back the open transaction.
    sqlite3_close(db);
    if (ok) {
        fs::rename(tmp, path, ec);
        if (ec) {
            if (error)
                *error = ec.message();
            ok = false;
        }
    }
    if (!ok)
        fs::remove(tmp, ec);
    return ok;
}

} // namespace store
