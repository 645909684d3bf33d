#pragma once
// The master-data tables that clients keep a copy of, defined once: the service's own store and
// the local database file it hands to clients are both generated from this list.
#include <string>
#include <vector>

namespace store {

enum class ColKind {
    Int,  // INTEGER everywhere
    Text, // TEXT everywhere
    Dec,  // exact decimal: INTEGER scaled by 10^4 in the store, decimal TEXT for clients
    Money // a Dec that clients receive with at least two decimals ("12.50", "11.00"), since
          // screens take the number of decimals of a price from its text
};

struct ColumnDef {
    const char* name;
    ColKind kind;
};

struct CacheTableDef {
    int code;                       // the table code the client synchronises by
    const char* name;               // table name, the same in the store and in the client's file
    std::vector<ColumnDef> columns; // without UserCode and UpdateDate, which every table gets
    std::vector<std::string> primaryKey; // in the store; UserCode is part of it where listed
    const char* rowKey;                  // the column a deletion-log entry names
    bool perAccount;                     // false: shared by all accounts (no UserCode column)
    bool autoId;                         // the first primary-key column is an id the store assigns
};

// Every synchronised table, in code order (the deletion log last).
const std::vector<CacheTableDef>& CacheTables();
const CacheTableDef* CacheTableByCode(int code);
const CacheTableDef* CacheTableByName(const std::string& name);
const ColumnDef* FindColumn(const CacheTableDef& def, const std::string& column);

// The version of the generated local database file; the login answer announces it.
int LocalDatabaseVersion();

// Fixed-width change time ("YYYY-MM-DD HH:MM:SS", UTC), so that text order is time order.
std::string NowStamp();

} // namespace store
