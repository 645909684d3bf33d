#pragma once
// Numbered schema migrations, registered per module by static registrars and applied at start.
#include "Db.h"

#include <string>
#include <vector>

namespace store {

struct Migration {
    std::string module;
    int version = 0; // 1, 2, ... within the module
    std::vector<std::string> statements;
};

void RegisterMigration(Migration migration);

struct MigrationRegistrar {
    explicit MigrationRegistrar(Migration migration) { RegisterMigration(std::move(migration)); }
};

// Applies every migration newer than the version recorded for its module, each in its own
// transaction, and records the new version. Throws StoreError on failure.
void ApplyMigrations(Db& db);

// The version recorded for a module (0 when none).
int SchemaVersion(Db& db, const std::string& module);

// SQL of the value of the member `key` (an SQL text expression) of the JSON object text in
// `column`, computed only where it gives what FlatMember gives: one plain occurrence of the
// key, a value of `type`. `none` when the key is not there; NULL where SQL cannot tell.
std::string FlatValueSql(const std::string& column, const std::string& key, const std::string& type,
                         const std::string& none);

} // namespace store
