// Cmmdt_model: the commodity category tree.
#include "MasterDataOps.h"
#include "OpLog.h"
#include "store/MasterLists.h"

namespace ops {

namespace {

// Reads the category table, adds or renames a category and deletes one. AddType serves both adding
// and renaming and tells them apart by the ID in its arguments. Changes and their log rows share a
// transaction that a refusal leaves uncommitted. After a delete the fresh table is the answer,
// while AddType answers just "1", so its caller has to ask for the table itself.
constexpr int kCategoryCode = 10039;
const char* const kKind = "商品类别";

OpResult GetTypeTable(OpContext& ctx) {
    return OpResult::Ok(store::CategoryTable(ctx.db, ctx.accountId));
}

// {"ID": 0 adds, another id renames, "cmmdtTypeNm", "parentTypeNm", "typeLvl"}
OpResult AddType(OpContext& ctx) {
    // The add link of the category list asks for J2, the new-category dialog for 10037 J4.
    if (!HasAnyFlag(ctx, kCategoryCode, {2}) || !HasAnyFlag(ctx, 10037, {4}))
        return NoRight();
    const wire::Json args = ArgsObject(ctx);
    const std::int64_t id = WholeOf(ArgText(args, "ID"));
    const std::string name = ArgText(args, "cmmdtTypeNm");
    store::Transaction tx(ctx.db);
    // A new category gets its id from the store, so the log row uses newId; id is still 0 in this
    // branch.
    if (id == 0) {
        std::int64_t newId = 0;
        if (std::string e = store::AddCategory(ctx.db, ctx.accountId, name,
                                               ArgText(args, "parentTypeNm"), &newId);
            !e.empty())
            return OpResult::Fail(e);
        WriteLog(ctx, kCategoryCode, newId, kKind, "新增", "新增类别：" + name);
    } else {
        std::string old;
        // A rename passes on the id and the new name but not parentTypeNm, so it cannot move a
        // category under another parent.
        if (std::string e = store::RenameCategory(ctx.db, ctx.accountId, id, name, &old);
            !e.empty())
            return OpResult::Fail(e);
        WriteLog(ctx, kCategoryCode, id, kKind, "修改", "类别改名为：" + name, old);
    }
    tx.commit();
    return OpResult::Ok("1");
}

OpResult DelCmmdtType(OpContext& ctx) {
    if (!HasAnyFlag(ctx, kCategoryCode, {4}))
        return NoRight();
    const std::int64_t id = WholeOf(ctx.args);
    store::Transaction tx(ctx.db);
    std::string old;
    if (std::string e = store::DeleteCategory(ctx.db, ctx.accountId, id, &old); !e.empty())
        return OpResult::Fail(e);
    // The log keeps old, filled by DeleteCategory, as the record of what was removed.
    WriteLog(ctx, kCategoryCode, id, kKind, "删除", "删除类别", old);
    tx.commit();
    return OpResult::Ok(store::CategoryTable(ctx.db, ctx.accountId));
}

const OpRegistrar kGetTypeTable({"Cmmdt_model/GetTypeTableE", false, {}, GetTypeTable});
const OpRegistrar kAddType({"Cmmdt_model/addType", false, {}, AddType});
const OpRegistrar kDelType({"Cmmdt_model/DelCmmdtType", false, {kCategoryCode, 4}, DelCmmdtType});

} // namespace

} // namespace ops
