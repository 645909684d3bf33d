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

} // namespace store
