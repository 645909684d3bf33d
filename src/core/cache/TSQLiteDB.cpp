/*
 * Wraps one SQLite connection with JSON going in and coming out. Writes first drop the keys for
 * which the table has no column, then prepare, bind and step a statement; reads come back from
 * getQry as an array of objects or from eachRow as text views. m_error holds the text of a failed
 * prepare or step. conn is null when opening failed, and Prepare then refuses every statement.
 * Transactions are left to the caller, except in UpdateData_batch, which opens its own.
 */
#include "TSQLiteDB.h"

#include "core/util/ProgramFolder.h"

#include <QFileInfo>
#include <sqlite3.h>
#include <unordered_map>

namespace core {

namespace {

// Doubles inner quotes, the SQL rule for identifiers: a"b becomes "a""b".
std::string Quote(const std::string& name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

// Looks for TEXT anywhere in the declared type and in any case, so longtext counts and VARCHAR(20)
// does not.
bool IsTextType(const std::string& declared) {
    std::string up;
    for (char c : declared)
        up += char(std::toupper(static_cast<unsigned char>(c)));
    return up.find("TEXT") != std::string::npos;
}

std::string NumberText(const Json& v) {
    if (v.is_number_integer())
        return std::to_string(v.get<long long>());
    if (v.is_number_unsigned())
        return std::to_string(v.get<unsigned long long>());
    return v.dump();
}

// A value for a TEXT column: always text, unchanged.
std::string AsText(const Json& v) {
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_null())
        return {};
    if (v.is_boolean())
        return v.get<bool>() ? "1" : "0";
    if (v.is_number())
        return NumberText(v);
    return v.dump();
}

// A TEXT column gets text whatever the JSON type: 12 is bound as "12" and null as an empty string.
// Elsewhere null and empty text become 0, while other text is bound as text and the column's
// affinity decides whether "12" is stored as a number.
int BindValue(sqlite3_stmt* st, int i, const Json& v, bool textColumn) {
    if (textColumn) {
        const std::string s = AsText(v);
        return sqlite3_bind_text(st, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
    }
    if (v.is_number_integer() || v.is_number_unsigned())
        return sqlite3_bind_int64(st, i, v.get<sqlite3_int64>());
    if (v.is_number_float())
        return sqlite3_bind_double(st, i, v.get<double>());
    if (v.is_boolean())
        return sqlite3_bind_int(st, i, v.get<bool>() ? 1 : 0);
    if (v.is_null())
        return sqlite3_bind_int(st, i, 0);
    const std::string s = AsText(v);
    if (s.empty())
        return sqlite3_bind_int(st, i, 0);
    return sqlite3_bind_text(st, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
}

// A filter value: bound as its own type (a null stays NULL).
int BindArg(sqlite3_stmt* st, int i, const Json& v) {
    if (v.is_null())
        return sqlite3_bind_null(st, i);
    // An empty string stays one here, unlike in BindValue, so that a filter can look for empty
    // text.
    if (v.is_string()) {
        const auto& s = v.get_ref<const std::string&>();
        return sqlite3_bind_text(st, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
    }
    return BindValue(st, i, v, false);
}

// Turns the current row into an object keyed by column name. NULL becomes an empty string, so a
// caller can't tell the two apart; of two columns with the same name only the later value is kept,
// which an AS alias avoids.
Json ReadRow(sqlite3_stmt* st) {
    Json row = Json::object();
    const int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c) {
        const char* name = sqlite3_column_name(st, c);
        if (!name || !*name)
            continue;
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER:
            row[name] = static_cast<long long>(sqlite3_column_int64(st, c));
            break;
        case SQLITE_FLOAT:
            row[name] = sqlite3_column_double(st, c);
            break;
        case SQLITE_NULL:
            row[name] = "";
            break;
        default: {
            // Text first, then the byte count: sqlite3_column_text may convert the value, and the
            // count has to describe the converted form. Using the count also keeps embedded zero
            // bytes.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
            row[name] = std::string(p ? p : "", size_t(sqlite3_column_bytes(st, c)));
        }
        }
    }
    return row;
}

std::string WhereClause(const SqlFilter& where) {
    return where.sql.empty() ? std::string() : " WHERE " + where.sql;
}

} // namespace

QString LocalCachePath() {
    return ProgramPath(QStringLiteral("QOSysyem.dll"));
}

// conn is set only at the very end, so a failed step leaves the object closed with the reason in
// m_error. The file must already exist, since SQLITE_OPEN_CREATE is not given. With unlocked the
// connection has no mutex of its own, so only one thread at a time may use it.
TSQLiteDB::TSQLiteDB(const QString& path, int busyTimeoutMs, bool unlocked) {
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    const int rc =
        sqlite3_open_v2(file.constData(), &db,
                        SQLITE_OPEN_READWRITE | (unlocked ? SQLITE_OPEN_NOMUTEX : 0), nullptr);
    if (rc != SQLITE_OK) {
        m_error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return;
    }
    sqlite3_busy_timeout(db, busyTimeoutMs);
    // Normal locking so that the long-lived reader, the tasks and a worker share the file; the
    // read of the schema makes a file that is no database fail here rather than later.
    char* err = nullptr;
    if (sqlite3_exec(db, "PRAGMA locking_mode=NORMAL; SELECT count(*) FROM sqlite_master;", nullptr,
                     nullptr, &err) != SQLITE_OK) {
        m_error = err ? err : sqlite3_errmsg(db);
        sqlite3_free(err);
        sqlite3_close(db);
        return;
    }
    conn = db;
}

TSQLiteDB::~TSQLiteDB() {
    if (conn)
        sqlite3_close_v2(conn);
}

bool TSQLiteDB::CreateDatabaseFile(const QString& path) {
    if (QFileInfo::exists(path))
        return false;
    sqlite3* db = nullptr;
    const QByteArray file = path.toUtf8();
    int rc =
        sqlite3_open_v2(file.constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite creates the file lazily, so a statement is run to make it reach the disk; the exists
    // test below confirms it.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, "PRAGMA user_version=0;", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return rc == SQLITE_OK && QFileInfo::exists(path);
}

sqlite3_stmt* TSQLiteDB::Prepare(const std::string& sql) {
    if (!conn) {
        m_error = "database not open";
        return nullptr;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(conn, sql.c_str(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
        m_error = sqlite3_errmsg(conn);
        sqlite3_finalize(st);
        return nullptr;
    }
    return st;
}

// Fills the placeholders from 1 upwards, values first and extra after them, so SET or VALUES marks
// must come before those of the WHERE. In "UPDATE t SET a=?,b=? WHERE id=?" the two values take 1
// and 2 and the filter takes 3.
bool TSQLiteDB::BindAll(sqlite3_stmt* st, const std::vector<Bound>& values, const Json& extra) {
    int i = 1;
    for (const Bound& b : values) {
        if (BindValue(st, i++, b.value, b.text) != SQLITE_OK)
            return false;
    }
    if (extra.is_array()) {
        for (const Json& v : extra) {
            if (BindArg(st, i++, v) != SQLITE_OK)
                return false;
        }
    }
    // SQLite treats an unbound mark as NULL without complaint, so a wrong count is refused here; i
    // ends one past the last bound position, hence the minus 1.
    if (i - 1 != sqlite3_bind_parameter_count(st)) {
        m_error = "wrong number of values for the statement";
        return false;
    }
    return true;
}

// Runs the statement to its end and discards rows, since some statements return rows before they
// are done.
bool TSQLiteDB::Step(sqlite3_stmt* st) {
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        m_error = sqlite3_errmsg(conn);
        return false;
    }
    return true;
}

bool TSQLiteDB::Exec(const std::string& sql, const std::vector<Bound>& values, const Json& extra) {
    sqlite3_stmt* st = Prepare(sql);
    if (!st)
        return false;
    const bool ok = BindAll(st, values, extra) && Step(st);
    sqlite3_finalize(st);
    return ok;
}

bool TSQLiteDB::Exec(const std::string& sql, const Json& args) {
    return Exec(sql, {}, args);
}

// IMMEDIATE takes the write lock at once, so waiting for another writer (up to the busy timeout)
// happens here and not halfway through the work.
bool TSQLiteDB::StartTransaction() {
    return Exec("BEGIN IMMEDIATE", Json::array());
}
bool TSQLiteDB::PostTransaction() {
    return Exec("COMMIT", Json::array());
}
bool TSQLiteDB::RollbackTransaction() {
    return Exec("ROLLBACK", Json::array());
}

// An empty array means either no match or a failure: rows read before a failed step are thrown
// away, so a caller gets no partial result.
Json TSQLiteDB::getQry(const std::string& sSql, const Json& args) {
    Json rows = Json::array();
    sqlite3_stmt* st = Prepare(sSql);
    if (!st)
        return rows;
    if (!BindAll(st, {}, args)) {
        sqlite3_finalize(st);
        return rows;
    }
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        rows.push_back(ReadRow(st));
    if (rc != SQLITE_DONE) {
        m_error = sqlite3_errmsg(conn);
        rows = Json::array();
    }
    sqlite3_finalize(st);
    return rows;
}

// Streams rows instead of collecting them. The views are valid only during the call to row: text
// points into SQLite's buffer, which the next step may reuse, and numbers into strings that the
// next row overwrites. NULL arrives as an empty view. False can follow after some rows were
// already delivered.
bool TSQLiteDB::eachRow(const std::string& sSql, const Json& args,
                        const std::function<void(const std::vector<std::string_view>&)>& row) {
    sqlite3_stmt* st = Prepare(sSql);
    if (!st)
        return false;
    if (!BindAll(st, {}, args)) {
        sqlite3_finalize(st);
        return false;
    }
    const int n = sqlite3_column_count(st);
    std::vector<std::string_view> values(static_cast<size_t>(n));
    std::vector<std::string> numbers(static_cast<size_t>(n));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                numbers[c] = std::to_string(static_cast<long long>(sqlite3_column_int64(st, c)));
                values[c] = numbers[c];
                break;
            case SQLITE_FLOAT:
                numbers[c] = Json(sqlite3_column_double(st, c)).dump();
                values[c] = numbers[c];
                break;
            case SQLITE_NULL:
                values[c] = {};
                break;
            default: {
                const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
                values[c] = p ? std::string_view(p, size_t(sqlite3_column_bytes(st, c)))
                              : std::string_view();
            }
            }
        }
        row(values);
    }
    const bool ok = rc == SQLITE_DONE;
    if (!ok)
        m_error = sqlite3_errmsg(conn);
    sqlite3_finalize(st);
    return ok;
}

// TabelName is quoted, but FldList and Where.sql go into the statement as written; values belong
// in Where.args behind ? marks. With several matches, which row comes first is up to SQLite.
std::optional<Json> TSQLiteDB::getRow(const std::string& TabelName, const SqlFilter& Where,
                                      const std::string& FldList) {
    const Json rows = getQry("SELECT " + (FldList.empty() ? std::string("*") : FldList) + " FROM " +
                                 Quote(TabelName) + WhereClause(Where) + " LIMIT 1",
                             Where.args);
    if (rows.empty())
        return std::nullopt;
    return rows.front();
}

Json TSQLiteDB::getRows(const std::string& TabelName, const SqlFilter& Where,
                        const std::string& FldList, const std::string& ORDER) {
    std::string sql = "SELECT " + (FldList.empty() ? std::string("*") : FldList) + " FROM " +
                      Quote(TabelName) + WhereClause(Where);
    if (!ORDER.empty())
        sql += " ORDER BY " + ORDER;
    return getQry(sql, Where.args);
}

std::vector<std::pair<std::string, std::string>> TSQLiteDB::Columns(const std::string& TabelName) {
    std::vector<std::pair<std::string, std::string>> out;
    sqlite3_stmt* st = Prepare("SELECT name, type FROM pragma_table_info(?)");
    if (!st)
        return out;
    sqlite3_bind_text(st, 1, TabelName.data(), int(TabelName.size()), SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        out.emplace_back(n ? n : "", t ? t : "");
    }
    sqlite3_finalize(st);
    return out;
}

// Pairs each key with the column of exactly the same name, case included. For a table with id and
// name, {"id":7,"x":1} keeps only id, so extra fields in the data are ignored.
std::vector<TSQLiteDB::Bound> TSQLiteDB::KeptColumns(const std::string& table, const Json& data) {
    std::vector<Bound> kept;
    if (!data.is_object() || !conn)
        return kept;
    const auto cols = Columns(table);
    for (const auto& [key, value] : data.items()) {
        for (const auto& [name, type] : cols) {
            if (name == key) {
                kept.push_back({name, value, IsTextType(type)});
                break;
            }
        }
    }
    return kept;
}

bool TSQLiteDB::insertData(const std::string& TabelName, const Json& Data) {
    if (!conn)
        return false;
    const auto kept = KeptColumns(TabelName, Data);
    if (kept.empty())
        return true;
    std::string cols, marks;
    for (const Bound& b : kept) {
        cols += (cols.empty() ? "" : ",") + Quote(b.column);
        marks += marks.empty() ? "?" : ",?";
    }
    return Exec("INSERT INTO " + Quote(TabelName) + " (" + cols + ") VALUES (" + marks + ")", kept,
                Json::array());
}

bool TSQLiteDB::UpdateData(const std::string& TabelName, const SqlFilter& Where, const Json& Data) {
    const auto kept = KeptColumns(TabelName, Data);
    if (kept.empty())
        return true;
    std::string sets;
    for (const Bound& b : kept)
        sets += (sets.empty() ? "" : ",") + Quote(b.column) + "=?";
    return Exec("UPDATE " + Quote(TabelName) + " SET " + sets + WhereClause(Where), kept,
                Where.args);
}

bool TSQLiteDB::InsertOrUpdate(const std::string& TabelName, const SqlFilter& Where,
                               const Json& Data) {
    // Selecting the constant 1 only asks whether a match exists; if one does, every matching row
    // is updated, not just the first.
    if (getRow(TabelName, Where, "1"))
        return UpdateData(TabelName, Where, Data);
    return insertData(TabelName, Data);
}

bool TSQLiteDB::deleteData(const std::string& TabelName, const SqlFilter& Where) {
    return Exec("DELETE FROM " + Quote(TabelName) + WhereClause(Where), Where.args);
}

// Replaces the whole content of each named table in one transaction, so either all of them change
// or none. A table whose value is not an array is just emptied.
bool TSQLiteDB::UpdateData_batch(const Json& Data) {
    if (!Data.is_object())
        return false;
    if (!StartTransaction())
        return false;
    bool ok = true;
    for (const auto& [table, rows] : Data.items()) {
        // Only tables that exist: a name from a reply never reaches SQL otherwise.
        if (Columns(table).empty()) {
            m_error = "no such table: " + table;
            ok = false;
            break;
        }
        if (!deleteData(table)) {
            ok = false;
            break;
        }
        if (!rows.is_array())
            continue;
        for (const Json& row : rows) {
            if (!insertData(table, row)) {
                ok = false;
                break;
            }
        }
        if (!ok)
            break;
    }
    if (ok && PostTransaction())
        return true;
    // The ROLLBACK may set m_error itself, so the reason for the failure is kept across it.
    const std::string err = m_error;
    RollbackTransaction();
    m_error = err;
    return false;
}

// Opens no transaction: outside one each row commits by itself, and rows written before a failure
// stay.
bool TSQLiteDB::InsertOrUpdate_batch(const std::string& TabelName, const Json& Data) {
    if (!conn)
        return false;
    if (!Data.is_array())
        return true;
    const auto cols = Columns(TabelName);
    if (cols.empty()) {
        m_error = "no such table: " + TabelName;
        return false;
    }
    // The catalogue once per call, and one prepared statement per set of columns: the rows of a
    // synchronisation all carry the same keys, so each row costs one bind and one step.
    std::unordered_map<std::string, bool> textColumn;
    for (const auto& [name, type] : cols)
        textColumn.emplace(name, IsTextType(type));
    struct Prepared {
        std::string sql;
        sqlite3_stmt* st = nullptr;
    };
    std::unordered_map<std::string, Prepared> statements;
    auto finalizeAll = [&statements] {
        for (auto& [key, p] : statements)
            sqlite3_finalize(p.st);
    };
    std::vector<std::pair<const Json*, bool>> kept; // value, written as text
    std::string names, values;
    for (const Json& row : Data) {
        if (!row.is_object())
            continue;
        kept.clear();
        names.clear();
        for (const auto& [key, value] : row.items()) {
            auto it = textColumn.find(key);
            if (it == textColumn.end())
                continue;
            kept.emplace_back(&value, it->second);
            names += (names.empty() ? "" : ",") + Quote(key);
        }
        if (kept.empty())
            continue;
        // Keyed by the quoted column list in row order: rows with a and b share one statement, and
        // a row with only a gets another. The reference stays valid because an unordered_map does
        // not move its elements when it grows.
        Prepared& p = statements[names];
        if (!p.st) {
            std::string marks;
            for (size_t i = 0; i < kept.size(); ++i)
                marks += i ? ",?" : "?";
            // REPLACE deletes a row that conflicts on a unique key before inserting, so columns
            // missing from the new row get their defaults instead of keeping old values.
            p.sql = "INSERT OR REPLACE INTO " + Quote(TabelName) + " (" + names + ") VALUES (" +
                    marks + ")";
            p.st = Prepare(p.sql);
            if (!p.st) {
                statements.erase(names);
                finalizeAll();
                return false;
            }
        }
        if (m_log) {
            values.clear();
            // With the replace handler dump does not throw on text that is not valid UTF-8.
            for (const auto& [value, text] : kept)
                values += (values.empty() ? "" : ",") +
                          value->dump(-1, ' ', false, Json::error_handler_t::replace);
            m_log(p.sql + " [" + values + "]");
        }
        bool ok = true;
        int i = 1;
        for (const auto& [value, text] : kept)
            ok = ok && BindValue(p.st, i++, *value, text) == SQLITE_OK;
        if (!ok)
            m_error = sqlite3_errmsg(conn);
        ok = ok && Step(p.st);
        // A stepped statement must be reset before it takes new bindings; clearing them also
        // releases this row's values.
        sqlite3_reset(p.st);
        sqlite3_clear_bindings(p.st);
        if (!ok) {
            finalizeAll();
            return false;
        }
    }
    finalizeAll();
    return true;
}

} // namespace core
