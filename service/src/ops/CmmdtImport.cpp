// Cmmdt_model: a commodity workbook, all or nothing. A large workbook comes in parts that each
// fit one request ({ImportID, Part, Parts} beside the part's rows); the parts wait in the store
// and the last one stores them all in one transaction.
#include "MasterDataOps.h"
#include "OpLog.h"
#include "store/ImportStore.h"
#include "store/MasterLists.h"

namespace ops {

namespace {

constexpr int kCmmdtCode = 10013;
const char* const kRefused = "数据导入失败，没有导入任何数据：";

std::string DoneMessage(const std::string& count) {
    return "数据导入成功，共导入" + count + "个商品！";
}

void LogCreated(OpContext& ctx, const store::CommodityImportResult& result) {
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
}

OpResult SaveCmmdtImputAllData(OpContext& ctx) {
    // The wizard opens for J2 or J3 of the commodities; the service asks the same.
    if (!HasAnyFlag(ctx, kCmmdtCode, {2, 3}))
        return NoRight();
    wire::ParseResult p = wire::ParseLenient(ctx.args);
    if (!p.ok || !p.value.is_object())
        return OpResult::Fail("导入数据格式不正确，请重新导入！");
    const std::string importId = store::TrimText(ArgText(p.value, "ImportID"));
    const int parts = static_cast<int>(WholeOf(ArgText(p.value, "Parts")));
    const int part = static_cast<int>(WholeOf(ArgText(p.value, "Part")));
    const bool staged = !importId.empty() && parts >= 1;

    if (staged) {
        // An import stored before (its answer lost on the way) is never stored twice.
        const std::string state = store::ImportState(ctx.db, ctx.accountId, importId);
        if (state.rfind("done:", 0) == 0)
            return OpResult::Ok(state.substr(5), DoneMessage(state.substr(5)));
        if (state == "running")
            return OpResult::Fail("本次导入正在保存中，请稍后查看商品列表！");
        if (part < parts) {
            store::Transaction tx(ctx.db);
            if (std::string e =
                    store::StageImportPart(ctx.db, ctx.accountId, importId, part, parts, ctx.args);
                !e.empty()) {
                store::DropStagedImport(ctx.db, ctx.accountId, importId);
                tx.commit();
                return OpResult::Fail(kRefused + e);
            }
            tx.commit();
            return OpResult::Ok("0", "已接收第" + std::to_string(part) + "/" +
                                         std::to_string(parts) + "部分");
        }
        if (part != parts || !store::ValidImportId(importId))
            return OpResult::Fail(std::string(kRefused) + "导入数据的分段信息不正确，请重新导入！");
    }

    // Marked while it is stored, so that a client whose wait ran out can ask what became of it.
    if (staged) {
        store::Transaction mark(ctx.db);
        store::SetImportState(ctx.db, ctx.accountId, importId, "running");
        mark.commit();
    }
    std::string error;
    store::CommodityImportResult result;
    try {
        store::Transaction tx(ctx.db);
        auto load = [&](int index, wire::Json* out) -> std::string {
            if (!staged || index == parts - 1) {
                *out = std::move(p.value);
                // A part is read twice: keep the text to parse again.
                p = wire::ParseLenient(ctx.args);
                return {};
            }
            std::string body;
            if (!store::StagedImportPart(ctx.db, ctx.accountId, importId, index + 1, &body))
                return "导入数据不完整（缺少第" + std::to_string(index + 1) +
                       "部分），请重新导入！";
            const wire::ParseResult pp = wire::ParseLenient(body);
            if (!pp.ok || !pp.value.is_object())
                return "导入数据格式不正确，请重新导入！";
            *out = pp.value;
            return {};
        };
        error =
            store::ImportCommodityParts(ctx.db, ctx.accountId, staged ? parts : 1, load, &result);
        if (error.empty()) {
            LogCreated(ctx, result);
            if (staged) {
                store::DropStagedImport(ctx.db, ctx.accountId, importId);
                store::SetImportState(ctx.db, ctx.accountId, importId,
                                      "done:" + std::to_string(result.commodities));
            }
            tx.commit();
        }
    } catch (...) {
        if (staged) {
            store::Transaction tx(ctx.db);
            store::DropStagedImport(ctx.db, ctx.accountId, importId);
            store::SetImportState(ctx.db, ctx.accountId, importId, "failed:商品保存失败");
            tx.commit();
        }
        throw;
    }
    if (!error.empty()) {
        if (staged) {
            store::Transaction tx(ctx.db);
            store::DropStagedImport(ctx.db, ctx.accountId, importId);
            store::SetImportState(ctx.db, ctx.accountId, importId, "failed:" + error);
            tx.commit();
        }
        return OpResult::Fail(kRefused + error);
    }
    return OpResult::Ok(std::to_string(result.commodities),
                        DoneMessage(std::to_string(result.commodities)));
}

// {ImportID}: what became of a staged import, for a client whose wait for the last part ran out:
// "done:<count>", "running", "failed" (the message says why) or "none".
OpResult GetCmmdtImportState(OpContext& ctx) {
    if (!HasAnyFlag(ctx, kCmmdtCode, {2, 3}))
        return NoRight();
    const wire::Json args = ArgsObject(ctx);
    const std::string importId = store::TrimText(ArgText(args, "ImportID"));
    if (!store::ValidImportId(importId))
        return OpResult::Fail("导入编号不正确！");
    const std::string state = store::ImportState(ctx.db, ctx.accountId, importId);
    if (state.rfind("done:", 0) == 0)
        return OpResult::Ok(state, DoneMessage(state.substr(5)));
    if (state == "running")
        return OpResult::Ok("running", "本次导入正在保存中...");
    if (state.rfind("failed:", 0) == 0)
        return OpResult::Ok("failed", kRefused + state.substr(7));
    return OpResult::Ok("none", "没有找到本次导入的记录。");
}

const OpRegistrar kImport({"Cmmdt_model/saveCmmdtImputAllData", false, {}, SaveCmmdtImputAllData});
const OpRegistrar kImportState({"Cmmdt_model/getImputState", false, {}, GetCmmdtImportState});

} // namespace

} // namespace ops
