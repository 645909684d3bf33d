/*
 * Collects the schema steps that modules register and runs those a database has not recorded yet.
 * Registration fills one process-wide list under a mutex; applying works on a sorted copy of it
 * and checks each step against the schema_versions table. Steps must be registered before the
 * apply call that should run them.
 */
#include "Schema.h"

#include <algorithm>
#include <mutex>

namespace store {

namespace {

// Built on first use, so static registrars in other source files can add to it whatever their
// initialization order.
std::vector<Migration>& Registry() {
    static std::vector<Migration> migrations;
    return migrations;
}

std::mutex& RegistryMutex() {
    static std::mutex m;
    return m;
}

} // namespace

void RegisterMigration(Migration migration) {
    std::lock_guard lock(RegistryMutex());
    Registry().push_back(std::move(migration));
}

int SchemaVersion(Db& db, const std::string& module) {
    Stmt q(db, "SELECT version FROM schema_versions WHERE module = ?");
    q.bind(1, module);
    return q.step() ? static_cast<int>(q.integer(0)) : 0;
}

void ApplyMigrations(Db& db) {
    db.exec("CREATE TABLE IF NOT EXISTS schema_versions (module VARCHAR(64) NOT NULL PRIMARY "
            "KEY, version INTEGER NOT NULL, applied VARCHAR(19) NOT NULL)");
    std::vector<Migration> all;
    {
        std::lock_guard lock(RegistryMutex());
        all = Registry();
    }
    std::sort(all.begin(), all.end(), [](const Migration& a, const Migration& b) {
        return a.module != b.module ? a.module < b.module : a.version < b.version;
    });
    for (const Migration& m : all) {
        Transaction tx(db);
        const int current = SchemaVersion(db, m.module);
        // Read afresh for each step: with 1 recorded, 2 runs and 3 throws unless 2 ran just
        // before. A second step with the same number is skipped.
        if (m.version <= current)
            continue;
        if (m.version != current + 1)
            throw StoreError("schema " + m.module + ": migration " + std::to_string(m.version) +
                             " follows version " + std::to_string(current));
        for (const std::string& sql : m.statements)
            db.exec(sql);
        // Versions start at 1, so 0 means the module has no row to update.
        if (current == 0) {
            Stmt ins(db, "INSERT INTO schema_versions (module, version, applied) VALUES (?, ?, ?)");
            ins.bind(1, m.module).bind(2, m.version).bind(3, NowText()).run();
        } else {
            Stmt up(db, "UPDATE schema_versions SET version = ?, applied = ? WHERE module = ?");
            up.bind(1, m.version).bind(2, NowText()).bind(3, m.module).run();
        }
        tx.commit();
    }
}

} // namespace store
