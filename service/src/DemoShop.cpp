/*
 * Keeps one seeder for the whole process in a function-local static, so a registrar object in
 * another file can set it during static initialisation.
 */
#include "DemoShop.h"

#include "store/Accounts.h"

namespace service {

namespace {
DemoSeeder& Seeder() {
    static DemoSeeder seeder;
    return seeder;
}
} // namespace

void SetDemoSeeder(DemoSeeder seeder) {
    Seeder() = std::move(seeder);
}

bool SeedDemoShopIfEmpty(store::Db& db, const ServiceSettings& settings) {
    if (!Seeder() || store::HasAnyAccount(db))
        return false;
    Seeder()(db, settings);
    return true;
}

} // namespace service
