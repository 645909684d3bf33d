#pragma once
// The demo shop written into an empty store by --demo; the content is registered by the
// file that builds it.
#include "ServiceSettings.h"
#include "store/Db.h"

#include <functional>

namespace service {

using DemoSeeder = std::function<void(store::Db&, const ServiceSettings&)>;

void SetDemoSeeder(DemoSeeder seeder);

// Runs the seeder when one is registered and the store holds no account yet.
// Returns true when it wrote the demo shop.
bool SeedDemoShopIfEmpty(store::Db& db, const ServiceSettings& settings);

struct DemoSeederRegistrar {
    explicit DemoSeederRegistrar(DemoSeeder seeder) { SetDemoSeeder(std::move(seeder)); }
};

} // namespace service
