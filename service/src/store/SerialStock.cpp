/*
 * Keeps one running quantity per serial or batch in the table stock_serial, and turns a text of
 * codes into a list. AddSerialStock is the only writer here: it adds a signed amount to a row,
 * which it creates on first use. SerialStockQty reads one such row back, and HeldSerialStock lists
 * the rows still above zero. Rows that fall to zero stay in the table, so a reader that wants held
 * stock has to test qty itself.
 */
#include "SerialStock.h"

#include "MasterLists.h"
#include "Schema.h"

#include <set>

namespace store {

namespace {

// The primary key is also the conflict target of the upsert in AddSerialStock, so the two column
// lists have to change together. Without a matching unique key the statement would not prepare.
const MigrationRegistrar kSerialStockSchema(
    {"serial_stock",
     1,
     {"CREATE TABLE IF NOT EXISTS stock_serial (account_id BIGINT NOT NULL, commodity_id BIGINT "
      "NOT NULL, depot BIGINT NOT NULL, kind VARCHAR(8) NOT NULL, code VARCHAR(128) NOT NULL, "
      "prod_date VARCHAR(10) NOT NULL DEFAULT '', qty BIGINT NOT NULL DEFAULT 0, updated "
      "VARCHAR(19) NOT NULL DEFAULT '', PRIMARY KEY (account_id, commodity_id, depot, kind, "
      "code, prod_date))"}});

// These texts are part of the primary key and of stored rows. The serial report also compares kind
// with the literal 'imei', so a new spelling here would hide existing stock.
const char* KindText(SerialKind kind) {
    return kind == SerialKind::Batch ? "batch" : "imei";
}

} // namespace

void AddSerialStock(Db& db, std::int64_t account, std::int64_t commodity, std::int64_t depot,
                    SerialKind kind, const std::string& code, const std::string& prodDate,
                    std::int64_t qty) {
    // The sum is made inside the statement, so no earlier read is needed: a row at 30000 given
    // -10000 ends at 20000. A negative qty for a code not yet stored creates a row below zero, as
    // nothing here checks the balance first.
    Stmt q(db, "INSERT INTO stock_serial (account_id, commodity_id, depot, kind, code, prod_date, "
               "qty, updated) VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (account_id, "
               "commodity_id, depot, kind, code, prod_date) DO UPDATE SET qty = stock_serial.qty "
               "+ excluded.qty, updated = excluded.updated");
    q.bind(1, account)
        .bind(2, commodity)
        .bind(3, depot)
        .bind(4, KindText(kind))
        .bind(5, code)
        .bind(6, prodDate)
        .bind(7, qty)
        .bind(8, NowText())
        .run();
}

std::int64_t SerialStockQty(Db& db, std::int64_t account, std::int64_t commodity,
                            std::int64_t depot, SerialKind kind, const std::string& code,
                            const std::string& prodDate) {
    Stmt q(db, "SELECT qty FROM stock_serial WHERE account_id = ? AND commodity_id = ? AND depot "
               "= ? AND kind = ? AND code = ? AND prod_date = ?");
    q.bind(1, account)
        .bind(2, commodity)
        .bind(3, depot)
        .bind(4, KindText(kind))
        .bind(5, code)
        .bind(6, prodDate);
    // A missing row and a row that has come down to zero both give 0.
    return q.step() ? q.integer(0) : 0;
}

std::vector<SerialStockRow> HeldSerialStock(Db& db, std::int64_t account, std::int64_t commodity,
                                            const std::vector<std::int64_t>& depots,
                                            SerialKind kind) {
    std::vector<SerialStockRow> out;
    std::string sql = "SELECT depot, code, prod_date, qty, updated FROM stock_serial WHERE "
                      "account_id = ? AND commodity_id = ? AND kind = ? AND qty > 0";
    // An IN with an empty list would match nothing, while an empty list has to mean every
    // warehouse, so the clause is left out altogether.
    if (!depots.empty()) {
        sql += " AND depot IN (";
        for (size_t i = 0; i < depots.size(); ++i)
            sql += i ? ", ?" : "?";
        sql += ")";
    }
    sql += " ORDER BY depot, prod_date, code";
    Stmt q(db, sql);
    q.bind(1, account).bind(2, commodity).bind(3, KindText(kind));
    // Placeholders 1 to 3 are taken by account, commodity and kind, so the first warehouse binds
    // at 4 and the third at 6.
    for (size_t i = 0; i < depots.size(); ++i)
        q.bind(int(4 + i), depots[i]);
    while (q.step()) {
        SerialStockRow r;
        r.commodity = commodity;
        r.depot = q.integer(0);
        r.kind = kind;
        r.code = q.text(1);
        r.prodDate = q.text(2);
        r.qty = q.integer(3);
        r.updated = q.text(4);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<std::string> SplitCodeList(const std::string& text, bool unique) {
    std::vector<std::string> out;
    std::set<std::string> seen;
    std::string cur;
    auto flush = [&] {
        std::string t = TrimText(cur);
        // The set is touched only when unique is asked for; insert(t).second is false for a code
        // already seen, which keeps the first occurrence and its place.
        if (!t.empty() && (!unique || seen.insert(t).second))
            out.push_back(std::move(t));
        cur.clear();
    };
    for (char ch : text) {
        if (ch == ',' || ch == ';' || ch == '\n' || ch == '\r')
            flush();
        else
            cur += ch;
    }
    // The last code has no separator after it and would be lost without this call. For "A1,
    // B2;;B2" the result is A1, B2, B2, or A1, B2 with unique.
    flush();
    return out;
}

} // namespace store
