// The demo shop of --demo: one enterprise account with a main user, a few staff users and the
// master data of DemoMasterData. The password is the setting demo_password.
#include "DemoShop.h"
#include "Log.h"
#include "auth/UserCheck.h"
#include "demo/DemoMasterData.h"
#include "store/Accounts.h"
#include "store/LoginStore.h"
#include "store/Messages.h"

#include <ctime>

namespace demo {

namespace {

// Two notices of every type, the older one of each already a week old.
void SeedDemoNotices(store::Db& db, std::int64_t account) {
    struct Row {
        int type;
        const char* caption;
        const char* text;
    };
    const Row rows[] = {
        {0, "库存提示", "有3种商品的库存低于最低库存，请及时补货。"},
        {0, "数据备份", "建议每周备份一次账套数据。"},
        {1, "应收提醒", "客户“张记批发”有一笔应收款已超过30天。"},
        {1, "盘点提醒", "本月的库存盘点尚未完成。"},
        {2, "系统通知", "服务将于本周日凌晨维护一小时。"},
        {2, "版本通知", "新版本客户端已发布，登录时会自动提示升级。"},
        {3, "新消息", "小王提交了一张销售订单等待审核。"},
        {3, "新消息", "小李修改了商品“矿泉水”的零售价。"},
        {4, "基础资料", "录入单据前请先建立商品、往来单位和仓库。"},
        {4, "期初设置", "期初库存录入完成后再开始记账。"},
        {5, "使用技巧", "在查询条件里输入拼音首字母可以快速找到商品。"},
        {5, "使用技巧", "双击列表中的单据可以快速浏览单据内容。"},
        {6, "资料下载", "商品导入模板可在“商品导入”中下载。"},
        {6, "操作手册", "帮助菜单中有完整的操作手册。"},
    };
    const std::time_t weekAgo = std::time(nullptr) - 7 * 24 * 3600;
    std::tm tm{};
    localtime_r(&weekAgo, &tm);
    char older[20];
    std::strftime(older, sizeof older, "%Y-%m-%d %H:%M:%S", &tm);
    int i = 0;
    for (const Row& r : rows)
        store::AddNotice(db, account, r.type, r.caption, r.text, 0,
                         i++ % 2 == 0 ? std::string() : std::string(older));
}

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
    for (const store::UserRow& u : store::ListUsers(db, account))
        store::PublishUserRow(db, u);
    tx.commit();
    SeedDemoNotices(db, account);
    // The demo shop is ready to use: no first-run guide at its logins.
    store::WriteAccountConfig(db, account, {});
    all.commit();
}

const service::DemoSeederRegistrar kDemoSeeder(SeedDemoShop);

} // namespace

} // namespace demo
