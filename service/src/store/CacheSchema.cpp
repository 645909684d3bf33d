// The synchronised master-data tables in the service's store.
#include "store/CacheStore.h"
#include "store/Schema.h"

namespace store {
namespace {
const MigrationRegistrar kCacheTables({"cache", 1, CacheTableStatements()});
} // namespace
} // namespace store
