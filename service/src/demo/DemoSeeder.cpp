// The demo shop of --demo: one enterprise account with a main user, a few staff users and the
// master data of DemoMasterData. The password is the setting demo_password.
#include "DemoShop.h"
#include "Log.h"
#include "auth/UserCheck.h"
#include "demo/DemoMasterData.h"
#include "store/Accounts.h"
#include "store/LoginStore.h"

namespace demo {

namespace {

void SeedDemoShop(store::Db& db, const service::ServiceSettings& settings) {
    const std::string password = settings.text("demo_password", "123456");
    const std::string mobile = settings.text("demo_account", "13800138000");
    // Each user gets a hash of its own (its own salt), even with one shared demo password.
    auto hashed = [&] {
        std::string hash = auth::HashWithSettings(password, settings);
        if (hash.empty())
            throw store::StoreError("password hashing failed");
        return hash;
    };
    // All or nothing: a seeding stopped half-way leaves no account, so the next start seeds again.
    store::Transaction all(db);
    const std::int64_t account =
        store::CreateAccount(db, mobile, "Quillo演示小店", "管理员", hashed());
    std::vector<DemoUserRow> users;
    if (auto main = store::FindMainUser(db, account))
        users.push_back({main->id, main->name, true});
    const std::int64_t group = store::AddGroup(db, account, "店员", "[]");
    for (const char* name : {"小王", "小李", "小张"}) {
        const std::int64_t id = store::AddUser(db, account, name, hashed(), group);
        users.push_back({id, name, false});
    }
    store::Transaction tx(db);
    if (!SeedDemoMasterData(db.handle(), account, users))
        throw store::StoreError("demo rows not written");
    tx.commit();
    // The demo shop is ready to use: no first-run guide at its logins.
    store::WriteAccountConfig(db, account, {});
    all.commit();
}

const service::DemoSeederRegistrar kDemoSeeder(SeedDemoShop);

} // namespace

} // namespace demo
