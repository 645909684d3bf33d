/*
 * Holds the checks and answers that the document operations share. A save goes through
 * CheckedSave: SaveRefusal tests the rights, then the warehouses, then the partner, and only when
 * it returns null does the store function run, whose Outcome ChangeAnswer turns into the reply.
 * Reads are tested by ReadRefusal and changes to stored documents by ChangeRefusal, where null
 * again means allowed. The warehouse checks compare the user's list from UserDepots with the
 * document's list from LineDepots, and an empty user list means no limit.
 */
#include "LedgerOps.h"

#include "OpLog.h"
#include "UserRules.h"
#include "auth/Rights.h"
#include "store/Accounts.h"
#include "store/CacheStore.h"
#include "store/PartnerStore.h"
#include "store/StockReports.h"

#include <algorithm>
#include <charconv>

namespace ops {

// The warehouse limit is filled in here, on top of what CallerFor returns. Each call looks the
// user up again through UserDepots, so keep the result when it is needed twice.
store::ledger::Caller LedgerCaller(OpContext& ctx) {
    store::ledger::Caller who =
        store::ledger::CallerFor(ctx.db, ctx.accountId, ctx.userId, ctx.isMain);
    who.depots = UserDepots(ctx);
    return who;
}

bool HasKindRight(OpContext& ctx, int reCode, int flag) {
    return auth::UserHasRight(ctx.db, ctx.accountId, ctx.userId, ctx.isMain, Right{reCode, flag});
}

// The writer refers to ctx instead of copying it, so it must not be kept beyond the request.
store::ledger::LogWriter LedgerLog(OpContext& ctx) {
    return [&ctx](int reCode, std::int64_t docId, const std::string& operation,
                  const std::string& oldData) {
        const std::string kind = store::ledger::KindName(reCode);
        WriteLog(ctx, reCode, docId, kind, operation, operation + kind, oldData);
    };
}

// Text that cannot be parsed becomes a null value and not an error, so each handler has to cope
// with null in its own checks.
wire::Json ArgsJson(const OpContext& ctx) {
    wire::ParseResult r = wire::ParseLenient(ctx.args);
    return r.ok ? r.value : wire::Json();
}

// Takes the id bare or in quotes: both 42 and "42" give 42. Empty text, "42a", a negative number
// or one too large for 64 bits gives 0, which stands for no document.
std::int64_t ArgsId(const OpContext& ctx) {
    std::string t = ctx.args;
    const auto b = t.find_first_not_of(" \t\r\n\"");
    const auto e = t.find_last_not_of(" \t\r\n\"");
    if (b == std::string::npos)
        return 0;
    t = t.substr(b, e - b + 1);
    std::int64_t id = 0;
    const auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), id);
    return ec == std::errc() && p == t.data() + t.size() && id > 0 ? id : 0;
}

// The warehouses the user is limited to; empty when the user may see every warehouse.
std::vector<std::int64_t> UserDepots(OpContext& ctx) {
    // The stored user decides: "all" is every warehouse, "" none (see DepotScopeOf).
    const auto user = store::FindUserById(ctx.db, ctx.accountId, ctx.userId);
    const DepotScope scope = DepotScopeOf(user ? user->depot : std::string(), ctx.isMain);
    if (scope.all)
        return {};
    std::vector<std::int64_t> ids = scope.ids;
    // An empty list already means every warehouse, so a user with none at all needs an entry that
    // matches no real warehouse; without it they would see everything.
    if (ids.empty())
        ids.push_back(-1); // a list of nothing sees nothing
    return ids;
}

// Lists each warehouse the live lines touch, once. With head warehouse 3 and lines naming 0, 5 and
// 5, the result is 3 and 5.
std::vector<std::int64_t> LineDepots(const wire::Json& doc, const LineKeys& keys) {
    namespace lg = store::ledger;
    const wire::Json& main = lg::Member(doc, "MainData");
    // Accepts both shapes of document: head fields under MainData, or directly at the top level.
    const wire::Json& head = main.is_object() ? main : doc;
    const std::int64_t headDepot = keys.headDepot ? lg::IntOf(lg::Member(head, keys.headDepot)) : 0;
    std::vector<std::int64_t> out;
    const wire::Json& rows = lg::Member(doc, "SubData");
    // Without lines the result is empty even when the head names a warehouse; the head only fills
    // in for lines.
    if (!rows.is_array())
        return out;
    for (const wire::Json& row : rows) {
        // Deleted lines and lines without a commodity are left out, so a warehouse named only
        // there cannot cause a refusal.
        if (!row.is_object() || lg::TextOf(row, keys.deleted) == "DEL" ||
            lg::IntOf(lg::Member(row, keys.commodity)) <= 0)
            continue;
        std::int64_t depot = lg::IntOf(lg::Member(row, keys.depot));
        if (depot <= 0)
            depot = headDepot;
        if (depot > 0 && std::find(out.begin(), out.end(), depot) == out.end())
            out.push_back(depot);
    }
    return out;
}

bool MayUseDepots(OpContext& ctx, const std::vector<std::int64_t>& depots) {
    return DepotsWithin(UserDepots(ctx), depots);
}

// A bound of 1 and 2 refuses the list 2 and 3 because of the 3. An empty bound allows everything,
// and an empty document list passes under each bound.
bool DepotsWithin(const std::vector<std::int64_t>& bound, const std::vector<std::int64_t>& depots) {
    if (bound.empty())
        return true;
    for (std::int64_t d : depots)
        if (std::find(bound.begin(), bound.end(), d) == bound.end())
            return false;
    return true;
}

const char* DepotRefusal() {
    return "抱歉，您没有该仓库的权限，请联系管理员！";
}

bool MaySeeCost(OpContext& ctx) {
    if (ctx.isMain)
        return true;
    // A user who is not found counts as one without the cost right.
    const auto user = store::FindUserById(ctx.db, ctx.accountId, ctx.userId);
    return user && user->prCB == 1;
}

wire::Json CostScoped(OpContext& ctx, wire::Json value) {
    if (!MaySeeCost(ctx))
        store::reports::BlankCostFigures(value);
    return value;
}

// Nothing is queried here. The writer is moved into the stream and runs when that is called, with
// the database handed to it then, so it must own whatever it needs.
OpResult StreamedRows(RowsWriter write) {
    return OpResult::Stream([write = std::move(write)](
                                store::Db& db, const std::function<bool(std::string_view)>& out) {
        return store::WriteArray(out, [&](store::RowStream& rows) { return write(db, rows); });
    });
}

bool AuditRequested(const wire::Json& payload, const char* headKey) {
    // A boolean IsAuditing wins over the head field: false there means no audit even when the head
    // says 1. The head counts only when the flag is missing or not a boolean.
    const wire::Json& sent = store::ledger::Member(payload, "IsAuditing");
    if (sent.is_boolean())
        return sent.get<bool>();
    return store::ledger::IntOf(
               store::ledger::Member(store::ledger::Member(payload, "MainData"), headKey)) == 1;
}

bool AddStored(DocumentSave& save, const wire::Json& stored, const char* kindKey,
               const LineKeys& keys) {
    if (stored.is_null())
        return false;
    save.storedKind =
        static_cast<int>(store::ledger::IntOf(store::ledger::Member(stored, kindKey)));
    // The stored warehouses are added to those already in save, not put in their place. If the
    // caller has entered the sent ones, moving a line from warehouse 5 to 2 needs access to both.
    for (std::int64_t d : LineDepots(stored, keys))
        save.depots.push_back(d);
    return true;
}

const char* SaveRefusal(OpContext& ctx, const DocumentSave& save) {
    // A stored kind of 0 marks a new document. An edit that changes the kind needs the edit right
    // on the old and the new one, while the audit right is asked on the new kind only.
    const bool rights = save.storedKind == 0 ? HasKindRight(ctx, save.kind, kNew)
                                             : HasKindRight(ctx, save.storedKind, kEdit) &&
                                                   HasKindRight(ctx, save.kind, kEdit);
    if (!rights || (save.audit && !HasKindRight(ctx, save.kind, kAudit)))
        return auth::NoRightMessage();
    if (!MayUseDepots(ctx, save.depots))
        return DepotRefusal();
    // A negative id names no partner either; 0 is a document without one.
    if (save.partner != 0 && store::ReadPartner(ctx.db, ctx.accountId, save.partner).is_null())
        return "往来单位不存在，可能已被删除！";
    return nullptr;
}

OpResult CheckedSave(OpContext& ctx, const DocumentSave& save, const wire::Json& payload,
                     LedgerSave run, ReplyScope scope) {
    if (const char* refusal = SaveRefusal(ctx, save))
        return OpResult::Fail(refusal);
    // The store function is called only after the check above has passed; the order must stay,
    // because it does the writing.
    return ChangeAnswer(ctx, run(ctx.db, LedgerCaller(ctx), payload, LedgerLog(ctx)), "保存成功",
                        scope);
}

OpResult ChangeAnswer(OpContext& ctx, const store::ledger::Outcome& o, const char* done,
                      ReplyScope scope) {
    if (!o.ok)
        return OpResult::Fail(o.message);
    // The scope is optional and reshapes the document for the reply only; the change itself is
    // already done by then.
    return OpResult::Ok(scope ? scope(ctx, o.doc) : o.doc, done);
}

const char* ReadRefusal(OpContext& ctx, int kind, std::int64_t owner,
                        const std::vector<std::int64_t>& depots) {
    if (!HasKindRight(ctx, kind, kBrowse))
        return auth::NoRightMessage();
    const store::ledger::Caller who = LedgerCaller(ctx);
    // Unlike the invoice read, owner 0 gets no exception here: without the right to see others,
    // the owner must be the caller.
    if (!who.isMain && !who.seeOthers && owner != ctx.userId)
        return "抱歉，您没有查看他人单据的权限！";
    if (!MayUseDepots(ctx, depots))
        return DepotRefusal();
    return nullptr;
}

const char* StoredChangeRefusal(OpContext& ctx, const wire::Json& stored, const char* kindKey,
                                const LineKeys& keys, int flag) {
    if (stored.is_null())
        return "单据不存在，可能已被删除！";
    namespace lg = store::ledger;
    // Kind and warehouses are both taken from the stored document, so what the client sends has no
    // influence on this check.
    return ChangeRefusal(ctx, static_cast<int>(lg::IntOf(lg::Member(stored, kindKey))), flag,
                         LineDepots(stored, keys));
}

OpResult StoredDocumentAnswer(OpContext& ctx, wire::Json stored, const char* kindKey,
                              const char* ownerKey, const LineKeys& keys, ReplyScope scope) {
    namespace lg = store::ledger;
    if (stored.is_null())
        return OpResult::Ok(wire::Json());
    if (const char* refusal =
            ReadRefusal(ctx, static_cast<int>(lg::IntOf(lg::Member(stored, kindKey))),
                        lg::IntOf(lg::Member(stored, ownerKey)), LineDepots(stored, keys)))
        return OpResult::Fail(refusal);
    // The document is moved only now because the refusal above still reads its kind, owner and
    // lines. The scope therefore never sees a refused document.
    return OpResult::Ok(scope ? scope(ctx, std::move(stored)) : std::move(stored));
}

// Ownership is not looked at here, in contrast to ReadRefusal; only the right named by flag and
// the warehouses count.
const char* ChangeRefusal(OpContext& ctx, int kind, int flag,
                          const std::vector<std::int64_t>& depots) {
    if (!HasKindRight(ctx, kind, flag))
        return auth::NoRightMessage();
    if (!MayUseDepots(ctx, depots))
        return DepotRefusal();
    return nullptr;
}

} // namespace ops
