// Storage_model: assembly and dismantling documents, their history list and their templates.
#include "InstallOps.h"
#include "LedgerOps.h"
#include "auth/Rights.h"
#include "store/TemplateStore.h"
#include "wire/TextRules.h"

namespace ops {

namespace lg = store::ledger;

namespace {

// Cost figures leave only with the cost right.
wire::Json Scoped(OpContext& ctx, wire::Json doc) {
    // A document that is not an object goes back untouched; indexing a null below would turn it
    // into an object.
    if (MaySeeCost(ctx) || !doc.is_object())
        return doc;
    // The cost fields are emptied rather than removed, so the document keeps its shape for the
    // client.
    doc["SR_CmmDtAmount"] = "";
    if (doc["SubData"].is_array())
        for (wire::Json& row : doc["SubData"])
            row["Amount"] = "";
    return doc;
}

OpResult ReadInstaOrDismData(OpContext& ctx) {
    return StoredDocumentAnswer(ctx, lg::ReadInstallDocument(ctx.db, ctx.accountId, ArgsId(ctx)),
                                "SR_ReCode", "SR_UserID", kStockLineKeys, Scoped);
}

OpResult ReadInstaOrDismDataList(OpContext& ctx) {
    lg::InstallListQuery q;
    std::string message;
    if (!lg::ParseInstallListQuery(ctx.db, ctx.accountId, ArgsJson(ctx), q, message))
        return OpResult::Fail(message);
    // The kind and warehouse to check are known only after parsing. Every refusal has to come
    // before the stream is returned, because from then on the answer consists of rows.
    if (!HasKindRight(ctx, q.kind, kBrowse))
        return OpResult::Fail(auth::NoRightMessage());
    if (q.depot > 0 && !MayUseDepots(ctx, {q.depot}))
        return OpResult::Fail(DepotRefusal());
    // Written while the rows are read, never held as a tree.
    return OpResult::Stream([who = LedgerCaller(ctx), q, hide = !MaySeeCost(ctx)](
                                store::Db& db, const std::function<bool(std::string_view)>& out) {
        // The callback works on its own copies of who, q and hide and on the db it is handed, not
        // on ctx. flush() comes before the closing bracket so that rows still held by RowStream
        // are not left behind it. The first step that returns false ends the output.
        if (!out("["))
            return false;
        store::RowStream rows(out);
        return lg::WriteInstallDocumentList(db, who, q, hide, rows) && rows.flush() && out("]");
    });
}

OpResult SaveTempletData(OpContext& ctx) {
    const wire::Json args = ArgsJson(ctx);
    if (!args.is_object())
        return OpResult::Fail("模板数据格式错误！");
    const wire::Json& type = lg::Member(args, "TM_Type");
    const std::string typeText = lg::TextOf(args, "TM_Type");
    if (typeText != "0" && typeText != "1")
        return OpResult::Fail("模板类型不正确");
    (void)type;
    // "1" is an assembly template and needs the right to create kind 10022 (组装单); "0" is a
    // dismantling template and needs it for 10023 (拆卸单).
    const bool assembly = typeText == "1";
    if (!HasKindRight(ctx, assembly ? 10022 : 10023, kNew))
        return OpResult::Fail(auth::NoRightMessage());
    store::PartsTemplate t;
    t.assembly = assembly;
    t.name = wire::TrimBlanks(lg::TextOf(args, "TM_Name"));
    t.mainName = wire::TrimBlanks(lg::TextOf(args, "TM_MainPM"));
    t.lines = lg::TextOf(args, "TM_Sub");
    if (t.name.empty())
        return OpResult::Fail("请输入模板名称！");
    // Measured after trimming, so blanks around a name do not count towards the limits.
    if (wire::CharCount(t.name) > 100 || wire::CharCount(t.mainName) > 200)
        return OpResult::Fail("模板名称过长！");
    // The parse only proves that the lines form a JSON array; what is stored is the text as it was
    // sent. Its limit is in bytes, since size() counts those.
    const wire::ParseResult sub = wire::ParseLenient(t.lines);
    if (!sub.ok || !sub.value.is_array() || t.lines.size() > 1000000)
        return OpResult::Fail("模板明细格式错误！");
    const std::int64_t id = store::SaveTemplate(ctx.db, ctx.accountId, t);
    return OpResult::Ok(std::to_string(id), "模板保存成功！");
}

const OpRegistrar kReadDoc({"Storage_model/readInstaOrDismData", false, {}, ReadInstaOrDismData});
const OpRegistrar
    kReadList({"Storage_model/readInstaOrDismDataList", false, {}, ReadInstaOrDismDataList});
const OpRegistrar kSaveTemplet({"Storage_model/saveTempletData", false, {}, SaveTempletData});

} // namespace

// Ids of 0 or below are answered without a read. saveUnUpAllData uses this to decide which undo
// path an id takes.
bool IsInstallDocument(OpContext& ctx, std::int64_t id) {
    return id > 0 && !lg::ReadInstallDocument(ctx.db, ctx.accountId, id).is_null();
}

OpResult SaveInstallDocument(OpContext& ctx, const wire::Json& payload) {
    const wire::Json& head = lg::Member(payload, "MainData");
    DocumentSave save;
    save.kind = static_cast<int>(lg::IntOf(lg::Member(head, "SR_ReCode")));
    save.audit = AuditRequested(payload, "SR_Auditing");
    save.depots = LineDepots(payload, kStockLineKeys);
    const std::int64_t id = lg::IntOf(lg::Member(head, "SR_ID"));
    // When an existing document is changed, the stored version is added to `save` next to what the
    // payload names, before CheckedSave runs. An id of 0 or below is a new document and skips the
    // read.
    if (id > 0 && !AddStored(save, lg::ReadInstallDocument(ctx.db, ctx.accountId, id), "SR_ReCode",
                             kStockLineKeys))
        return OpResult::Fail("单据不存在，可能已被删除！");
    return CheckedSave(ctx, save, payload, lg::SaveInstallDocument, Scoped);
}

OpResult UndoInstallDocument(OpContext& ctx, std::int64_t id, bool isDelete) {
    // A null refusal means the change may go ahead. Deleting asks for the delete right and undoing
    // an audit for the audit right, both judged on the stored document and not on the request.
    if (const char* refusal =
            StoredChangeRefusal(ctx, lg::ReadInstallDocument(ctx.db, ctx.accountId, id),
                                "SR_ReCode", kStockLineKeys, isDelete ? kDelete : kAudit))
        return OpResult::Fail(refusal);
    const lg::Caller who = LedgerCaller(ctx);
    // Both ledger calls return the same kind of outcome, so one ChangeAnswer serves them, with
    // Scoped applied to cost figures.
    const lg::Outcome o = isDelete ? lg::DeleteInstallDocument(ctx.db, who, id, LedgerLog(ctx))
                                   : lg::UnauditInstallDocument(ctx.db, who, id, LedgerLog(ctx));
    return ChangeAnswer(ctx, o, isDelete ? "删除成功" : "反审核成功", Scoped);
}

} // namespace ops
