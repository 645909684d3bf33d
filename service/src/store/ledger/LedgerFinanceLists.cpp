// The history lists of the finance documents: receipts and payments, other receipts and
// payments, account transfers. Filters come parsed; the rows are built from the stored heads and
// entries, list pieces joined comma-safely.
#include "JsonMemberSql.h"
#include "Ledger.h"
#include "LedgerInternal.h"
#include "ListPages.h"

#include "store/MasterLists.h"
#include "store/Schema.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>

namespace store::ledger {

namespace {

// What SQL can tell of a list column from the stored text: a text member as it stands, a whole
// number member as its digits (`none` for a number that is not there); NULL elsewhere, and the
// list reads the text.
std::string TextSql(const char* column, const char* key) {
    return JsonMemberSql{column, key}.text();
}
std::string DigitsSql(const char* column, const char* key, const char* none) {
    return "CAST(" + JsonMemberSql{column, key}.whole(none) + " AS TEXT)";
}
std::string HeadListSet() {
    return "SET fin_staff = " + JsonMemberSql{"head", "F_StaffID"}.whole("0") +
           ", fin_note = " + TextSql("head", "F_Node") + ", fin_smm = " + TextSql("head", "F_Smm") +
           ", fin_writeoff = " + DigitsSql("head", "F_WriteOff", "'0'") +
           ", fin_disj = " + DigitsSql("head", "F_Disj", "'0'");
}
std::string EntryListSet() {
    // A kind or an amount may be stored as a text or as a number.
    const auto either = [](const char* key) {
        return "COALESCE(" + TextSql("body", key) + ", " + DigitsSql("body", key, "NULL") + ")";
    };
    return "SET list_recode = " + either("FE_ReCode") +
           ", list_account = " + TextSql("body", "FE_Account") +
           ", list_amount = " + either("FE_Amount") +
           ", list_method = " + TextSql("body", "FE_AccountD") +
           ", list_ref = " + TextSql("body", "FE_DCode") +
           ", list_note = " + TextSql("body", "FE_Node") + ", list_to = " + TextSql("body", "ZR");
}

// The list columns beside each finance head and entry. The save writes them with its INSERT (and
// again after it changes a head); older rows and texts other writers change get what SQL can
// tell of them. The index covers what the lists read of a head, so a page is one walk of it.
Migration FinanceListColumns() {
    return {
        "ledger_written_finance_list",
        1,
        {
            "ALTER TABLE ledger_doc ADD COLUMN fin_staff BIGINT",
            "ALTER TABLE ledger_doc ADD COLUMN fin_note TEXT",
            "ALTER TABLE ledger_doc ADD COLUMN fin_smm TEXT",
            "ALTER TABLE ledger_doc ADD COLUMN fin_writeoff TEXT",
            "ALTER TABLE ledger_doc ADD COLUMN fin_disj TEXT",
            "ALTER TABLE ledger_fin_entry ADD COLUMN list_recode TEXT",
            "ALTER TABLE ledger_fin_entry ADD COLUMN list_account TEXT",
            "ALTER TABLE ledger_fin_entry ADD COLUMN list_amount TEXT",
            "ALTER TABLE ledger_fin_entry ADD COLUMN list_method TEXT",
            "ALTER TABLE ledger_fin_entry ADD COLUMN list_ref TEXT",
            "ALTER TABLE ledger_fin_entry ADD COLUMN list_note TEXT",
            "ALTER TABLE ledger_fin_entry ADD COLUMN list_to TEXT",
            "UPDATE ledger_doc " + HeadListSet() + " WHERE family = 'finance'",
            "UPDATE ledger_fin_entry " + EntryListSet(),
            "CREATE TRIGGER ledger_doc_finance_list_update AFTER UPDATE OF head, family ON "
            "ledger_doc "
            "WHEN NEW.family = 'finance' BEGIN UPDATE ledger_doc " +
                HeadListSet() + " WHERE rowid = NEW.rowid; END",
            "CREATE TRIGGER ledger_fin_entry_list_update AFTER UPDATE OF body ON ledger_fin_entry "
            "BEGIN "
            "UPDATE ledger_fin_entry " +
                EntryListSet() + " WHERE rowid = NEW.rowid; END",
            "CREATE INDEX ledger_doc_finance_list ON ledger_doc (account_id, doc_date, doc_id, "
            "recode, code, partner_id, user_id, auditing, amount, deposit, fin_staff, "
            "fin_note, fin_smm, fin_writeoff, fin_disj) WHERE family = 'finance'",
            // The entries of a document in order, with what the lists show of them: still one
            // index for the save to write. The note is the list's own: the cash report's copy is
            // written after the row, and would have the save write this index twice.
            "DROP INDEX ledger_fin_entry_doc",
            "CREATE INDEX ledger_fin_entry_doc ON ledger_fin_entry (account_id, doc_id, seq, "
            "cash_account, list_recode, list_account, list_amount, list_method, list_ref, "
            "list_note, list_to)",
        },
    };
}

const MigrationRegistrar kFinanceListColumns(FinanceListColumns());

const std::vector<std::string_view> kHeadKeys = {"F_StaffID", "F_WriteOff", "F_Disj", "F_Smm",
                                                 "F_Node"};
const std::vector<std::string_view> kEntryKeys = {
    "FE_ReCode", "FE_Account", "FE_Amount", "FE_AccountD", "FE_DCode", "FE_Node", "ZR"};

// The stored text of a row by its rowid, for the rows whose list columns are missing: the list
// reads everything else from an index, and naming the text in its statement would have it
// read every row.
class TextByRow {
public:
    TextByRow(Db& db, const char* sql) : db_(db), sql_(sql) {}
    std::string operator()(std::int64_t rowid) {
        if (!stmt_)
            stmt_ = std::make_unique<Stmt>(db_, sql_);
        stmt_->reset();
        stmt_->bind(1, rowid);
        return stmt_->step() ? stmt_->text(0) : std::string();
    }

private:
    Db& db_;
    const char* sql_;
    std::unique_ptr<Stmt> stmt_;
};

// A number member as the list writes it: 0 when there is none.
std::string JsonNumberOrZero(const Json& v) {
    return v.is_null() ? "0" : wire::DumpCompact(v);
}

// Adds a piece to a comma-joined list; a comma inside the piece would split it in two.
void Append(std::string& list, std::string_view piece) {
    if (!list.empty())
        list += ',';
    for (std::size_t at = piece.find(','); at != std::string_view::npos; at = piece.find(',')) {
        list.append(piece.substr(0, at)).append("，");
        piece.remove_prefix(at + 1);
    }
    list.append(piece);
}

std::string OtherKindName(int reCode) {
    switch (reCode) {
    case 10030:
        return "其它收款单";
    case 10031:
        return "其它付款单";
    case 10032:
        return "资金转账单";
    default:
        return KindName(reCode);
    }
}

} // namespace

FinanceListHead FinanceListHeadOf(std::string_view headText) {
    const Json head = MembersOfText(headText, kHeadKeys);
    return {IntOf(Member(head, "F_StaffID")), TextOf(head, "F_Node"), TextOf(head, "F_Smm"),
            JsonNumberOrZero(Member(head, "F_WriteOff")), JsonNumberOrZero(Member(head, "F_Disj"))};
}

FinanceListEntry FinanceListEntryOf(std::string_view bodyText) {
    const Json body = MembersOfText(bodyText, kEntryKeys);
    return {TextOf(body, "FE_ReCode"),   TextOf(body, "FE_Account"), TextOf(body, "FE_Amount"),
            TextOf(body, "FE_AccountD"), TextOf(body, "FE_DCode"),   TextOf(body, "FE_Node"),
            TextOf(body, "ZR")};
}

void WriteFinanceListHead(Db& db, std::int64_t account, std::int64_t docId,
                          const std::string& headText) {
    const FinanceListHead h = FinanceListHeadOf(headText);
    Stmt up(db, "UPDATE ledger_doc SET fin_staff = ?, fin_note = ?, fin_smm = ?, fin_writeoff = "
                "?, fin_disj = ? WHERE account_id = ? AND doc_id = ?");
    up.bind(1, h.staff).bind(2, h.note).bind(3, h.smm).bind(4, h.writeOff).bind(5, h.disj);
    up.bind(6, account).bind(7, docId).run();
}

void WriteFinanceListEntry(Db& db, std::int64_t account, std::int64_t entryId,
                           const std::string& bodyText) {
    const FinanceListEntry e = FinanceListEntryOf(bodyText);
    Stmt up(db, "UPDATE ledger_fin_entry SET list_recode = ?, list_account = ?, list_amount = ?, "
                "list_method = ?, list_ref = ?, list_note = ?, list_to = ? WHERE account_id = ? "
                "AND entry_id = ?");
    up.bind(1, e.reCode).bind(2, e.account).bind(3, e.amount).bind(4, e.method).bind(5, e.ref);
    up.bind(6, e.note).bind(7, e.to).bind(8, account).bind(9, entryId).run();
}

bool ParseFinanceListQuery(const Json& args, FinanceListKind kind, FinanceListQuery& out,
                           std::string& message) {
    if (!args.is_object()) {
        message = "查询条件格式错误！";
        return false;
    }
    out.kind = kind;
    std::string types = TextOf(args, "tblType");
    types.erase(std::remove(types.begin(), types.end(), ' '), types.end());
    switch (kind) {
    case FinanceListKind::Settlement:
        if (types != "10011,10012") {
            message = "查询条件格式错误：单据类型！";
            return false;
        }
        out.kinds = {10011, 10012};
        break;
    case FinanceListKind::Other:
        if (types != "10030,10031") {
            message = "查询条件格式错误：单据类型！";
            return false;
        }
        out.kinds = {10030, 10031};
        break;
    case FinanceListKind::Transfer:
        out.kinds = {10032};
        break;
    }
    out.partnerId = IntOf(Member(args, "CustID"));
    out.fromDate = DateOf(TextOf(args, "sDate"));
    out.toDate = DateOf(TextOf(args, "eDate"));
    // "1" or "1 现金": the account's value decides.
    out.accountValue = SettlementValue(Trim(TextOf(args, "Account")));
    const std::string staff = Trim(TextOf(args, "UserID"));
    if (!staff.empty() &&
        (staff.size() > 18 ||
         !std::all_of(staff.begin(), staff.end(), [](char c) { return c >= '0' && c <= '9'; }))) {
        message = "查询条件格式错误：经手人！";
        return false;
    }
    out.staffId = staff.empty() ? -1 : std::stoll(staff);
    out.code = Trim(TextOf(args, "Code"));
    if (Utf8Length(out.code) > 30 || Utf8Length(out.accountValue) > 64) {
        message = "查询条件格式错误！";
        return false;
    }
    return true;
}

bool WriteFinanceDocumentList(Db& db, const Caller& who, const FinanceListQuery& query,
                              RowStream& rows) {
    static const PageOrder kOrder{"doc_date", "doc_id"};
    static constexpr std::array<int, 5> kHeadColumns = {9, 10, 11, 12, 13};
    static constexpr std::array<int, 7> kEntryColumns = {2, 3, 4, 5, 6, 7, 8};
    PartnerNameMap name(db, who.account);
    TextByRow headOf(db, "SELECT head FROM ledger_doc WHERE rowid = ?");
    TextByRow bodyOf(db, "SELECT body FROM ledger_fin_entry WHERE rowid = ?");
    struct Doc {
        std::int64_t id = 0;
        std::string date;
        int reCode = 0;
        std::string code;
        std::int64_t partner = 0, user = 0;
        int audited = 0;
        std::int64_t amount = 0, deposit = 0;
        FinanceListHead head;
        std::string partnerName{}, staffName{};
        bool accountSeen = false;
        std::string accounts{}, amounts{}, methods{}, refs{}, notes{}, to{};
    };
    PageWalk<Doc> walk;
    walk.query = [&](const std::optional<PageKey>& after) {
        reports::Query q;
        q.sql("SELECT doc_id, doc_date, recode, code, partner_id, user_id, auditing, amount, "
              "deposit, fin_staff, fin_note, fin_smm, fin_writeoff, fin_disj, rowid FROM "
              "ledger_doc INDEXED BY ledger_doc_finance_list WHERE account_id = ? AND family = "
              "'finance'")
            .val(who.account)
            .in("recode", query.kinds);
        AddSeek(q, kOrder, after);
        if (!query.fromDate.empty())
            q.sql(" AND doc_date >= ?").val(query.fromDate);
        if (!query.toDate.empty())
            q.sql(" AND doc_date <= ?").val(query.toDate);
        if (query.partnerId > 0)
            q.sql(" AND partner_id = ?").val(query.partnerId);
        AddPage(q, kOrder);
        return q;
    };
    walk.read = [&](const Stmt& s, Doc& d) {
        if (!CanSee(who, s.integer(5)) || !HoldsText(s.view(3), query.code))
            return false;
        FinanceListHead head;
        if (std::none_of(kHeadColumns.begin(), kHeadColumns.end(),
                         [&](int c) { return s.isNull(c); }))
            head = {s.integer(9), s.text(10), s.text(11), s.text(12), s.text(13)};
        else
            head = FinanceListHeadOf(headOf(s.integer(14)));
        if (query.staffId >= 0 && head.staff != query.staffId)
            return false;
        d = {s.integer(0), s.text(1),      static_cast<int>(s.integer(2)), s.text(3),
             s.integer(4), s.integer(5),   static_cast<int>(s.integer(6)), s.integer(7),
             s.integer(8), std::move(head)};
        d.partnerName = name(d.partner);
        d.staffName = name(d.head.staff);
        d.accountSeen = query.accountValue.empty();
        return true;
    };
    // The entries of the page's documents in one statement.
    walk.complete = [&](Page<Doc>& page) {
        // The other receipts and payments show nothing of their entries but whether one is in
        // the account asked for.
        if (query.kind == FinanceListKind::Other && query.accountValue.empty())
            return;
        const char* sql = "SELECT doc_id, cash_account, list_recode, list_account, list_amount, "
                          "list_method, list_ref, list_note, list_to, rowid FROM "
                          "ledger_fin_entry INDEXED BY ledger_fin_entry_doc WHERE account_id = ?";
        EachRowOfPage(db, sql, who.account, page.ids, [&](const Stmt& e) {
            Doc& d = page.of(e.integer(0));
            if (e.view(1) == query.accountValue)
                d.accountSeen = true;
            const auto add = [&](std::string_view reCode, std::string_view account,
                                 std::string_view amount, std::string_view method,
                                 std::string_view ref, std::string_view note, std::string_view to) {
                if (query.kind == FinanceListKind::Transfer && reCode != "10032")
                    return;
                Append(d.accounts, account);
                Append(d.amounts, amount);
                Append(d.methods, method);
                Append(d.refs, ref);
                Append(d.notes, note);
                Append(d.to, to);
            };
            if (std::none_of(kEntryColumns.begin(), kEntryColumns.end(),
                             [&](int c) { return e.isNull(c); })) {
                add(e.view(2), e.view(3), e.view(4), e.view(5), e.view(6), e.view(7), e.view(8));
            } else {
                const FinanceListEntry b = FinanceListEntryOf(bodyOf(e.integer(9)));
                add(b.reCode, b.account, b.amount, b.method, b.ref, b.note, b.to);
            }
        });
    };
    walk.write = [&](const Doc& d) {
        if (!d.accountSeen)
            return;
        RowText row(rows.next());
        row.text("单据日期", d.date).text("单据编号", d.code);
        if (query.kind != FinanceListKind::Transfer)
            row.text("单据类型", OtherKindName(d.reCode)).integer("F_Auditing", d.audited);
        switch (query.kind) {
        case FinanceListKind::Settlement:
            row.text("往来单位", d.partnerName).text("结算账户", d.accounts);
            row.text("结算金额", d.amounts).text("结算方式", d.methods).text("结算单号", d.refs);
            row.text("分项备注", d.notes).scaled("结算合计", d.amount);
            row.json("核销金额", d.head.writeOff);
            row.json("折扣", d.head.disj).scaled("预收金额", d.deposit);
            row.text("经手人", d.staffName);
            break;
        case FinanceListKind::Other:
            row.text("经手人", d.staffName).text("往来单位", d.partnerName);
            row.text("摘要", d.head.smm).scaled("单据金额", d.amount);
            break;
        case FinanceListKind::Transfer:
            row.text("经手人", d.staffName).text("转出账户", d.accounts).text("转入账户", d.to);
            row.text("金额", d.amounts).text("结算方式", d.methods).text("结算单号", d.refs);
            row.integer("F_Auditing", d.audited);
            break;
        }
        row.text("备注", d.head.note).integer("F_ID", d.id);
        row.text("F_ReCode", std::to_string(d.reCode)).integer("F_UserID", d.user);
    };
    return WalkPages(db, rows, kOrder, walk);
}

Json ListFinanceDocuments(Db& db, const Caller& who, const FinanceListQuery& query) {
    return RowsOf([&](RowStream& rows) { return WriteFinanceDocumentList(db, who, query, rows); });
}

} // namespace store::ledger
