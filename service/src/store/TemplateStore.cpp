/*
 * Stores part templates in one table whose key is account and id together, so each query here
 * names the account first and one account never reaches another's rows. SaveTemplate draws the id
 * from a per-account sequence, and the readers turn the stored 1 or 0 back into the assembly flag.
 */
#include "TemplateStore.h"

#include "Accounts.h"
#include "Schema.h"

namespace store {

namespace {

const MigrationRegistrar kTemplateSchema(
    {"parts_templates",
     1,
     {"CREATE TABLE parts_templates (account_id BIGINT NOT NULL, id BIGINT NOT NULL, assembly "
      "INTEGER NOT NULL, saved VARCHAR(10) NOT NULL, name VARCHAR(200) NOT NULL, main_name "
      "VARCHAR(200) NOT NULL, lines TEXT NOT NULL, PRIMARY KEY (account_id, id))",
      "CREATE INDEX parts_templates_kind ON parts_templates (account_id, assembly)"}});

} // namespace

std::int64_t SaveTemplate(Db& db, std::int64_t accountId, const PartsTemplate& t) {
    Transaction tx(db);
    // The id is drawn inside the same transaction as the insert, so both are committed together.
    const std::int64_t id = NextSequenceValue(db, accountId, "parts_template");
    Stmt ins(db, "INSERT INTO parts_templates (account_id, id, assembly, saved, name, main_name, "
                 "lines) VALUES (?, ?, ?, ?, ?, ?, ?)");
    ins.bind(1, accountId).bind(2, id).bind(3, t.assembly ? 1 : 0);
    // An empty date becomes today, the first ten characters of NowText. The column is sorted as
    // text, which follows the calendar only for the yyyy-MM-dd form.
    ins.bind(4, t.date.empty() ? NowText().substr(0, 10) : t.date).bind(5, t.name);
    // Empty lines are stored as an empty JSON array, so a reader can parse the column without a
    // special case.
    ins.bind(6, t.mainName).bind(7, t.lines.empty() ? std::string("[]") : t.lines).run();
    tx.commit();
    return id;
}

std::vector<PartsTemplate> ReadTemplates(Db& db, std::int64_t accountId, bool assembly) {
    Stmt q(db, "SELECT id, saved, name, main_name, lines FROM parts_templates WHERE account_id = "
               "? AND assembly = ? ORDER BY saved DESC, id DESC");
    q.bind(1, accountId).bind(2, assembly ? 1 : 0);
    std::vector<PartsTemplate> out;
    while (q.step()) {
        PartsTemplate t;
        t.id = q.integer(0);
        t.assembly = assembly;
        t.date = q.text(1);
        t.name = q.text(2);
        t.mainName = q.text(3);
        t.lines = q.text(4);
        out.push_back(std::move(t));
    }
    return out;
}

std::optional<bool> TemplateIsAssembly(Db& db, std::int64_t accountId, std::int64_t id) {
    Stmt q(db, "SELECT assembly FROM parts_templates WHERE account_id = ? AND id = ?");
    q.bind(1, accountId).bind(2, id);
    if (!q.step())
        return std::nullopt;
    return q.integer(0) == 1;
}

bool DeleteTemplate(Db& db, std::int64_t accountId, std::int64_t id) {
    Stmt del(db, "DELETE FROM parts_templates WHERE account_id = ? AND id = ?");
    del.bind(1, accountId).bind(2, id).run();
    // The count belongs to the statement just run, so read it before running another.
    return db.changes() > 0;
}

} // namespace store
