// Cmmdt_model: a whole commodity workbook in one call, all or nothing.
#include "MasterDataOps.h"
#include "OpLog.h"
#include "store/ImportStore.h"

namespace ops {

namespace {

constexpr int kCmmdtCode = 10013;

OpResult SaveCmmdtImputAllData(OpContext& ctx) {
    // The wizard opens for J2 or J3 of the commodities; the service asks the same.
    if (!HasAnyFlag(ctx, kCmmdtCode, {2, 3}))
        return NoRight();
    const wire::ParseResult p = wire::ParseLenient(ctx.args);
    if (!p.ok || !p.value.is_object())
        return OpResult::Fail("导入数据格式不正确，请重新导入！");
    store::Transaction tx(ctx.db);
    store::CommodityImportResult result;
    if (std::string e = store::ImportCommodities(ctx.db, ctx.accountId, p.value, &result);
        !e.empty())
        return OpResult::Fail("数据导入失败，没有导入任何数据：" + e);
    for (const store::ImportedRecord& r : result.created) {
        switch (r.kind) {
        case store::ImportedRecord::Category:
            WriteLog(ctx, 10039, r.id, "商品类别", "新增", "导入类别：" + r.name);
            break;
        case store::ImportedRecord::UnitSet:
            WriteLog(ctx, 10039, r.id, "计量单位", "新增", "导入计量单位：" + r.name);
            break;
        case store::ImportedRecord::Warehouse:
            WriteLog(ctx, 10038, r.id, "仓库", "新增", "导入仓库：" + r.name);
            break;
        case store::ImportedRecord::Commodity:
            WriteLog(ctx, kCmmdtCode, r.id, "商品", "导入", "导入商品：" + r.name);
            break;
        }
    }
    tx.commit();
    return OpResult::Ok(std::to_string(result.commodities),
                        "数据导入成功，共导入" + std::to_string(result.commodities) + "个商品！");
}

const OpRegistrar kImport({"Cmmdt_model/saveCmmdtImputAllData", false, {}, SaveCmmdtImputAllData});

} // namespace

} // namespace ops
