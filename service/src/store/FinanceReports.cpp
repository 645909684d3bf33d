#include "store/FinanceReports.h"

#include "store/MasterLists.h"
#include "store/ReportRows.h"
#include "store/RowWriter.h"
#include "store/SalesProfitReports.h"
#include "store/Schema.h"
#include "store/StockReports.h"
#include "store/TextFilter.h"
#include "store/ledger/Decimal.h"
#include "store/ledger/Ledger.h"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace store::reports {

namespace {

using ledger::IntOf;
using ledger::Member;
using ledger::Scaled;
using wire::Json;

constexpr const char* kSubtotal = "小计";

// The cash and bank report reads each account's money in date order (the module sorts after the
// ledger's tables it indexes): indexes in that order let
// the store merge the two kinds of movement without sorting them (and the heads they carry).
const MigrationRegistrar kReportIndexes({
    "ledger_finance_reports",
    1,
    {
        "CREATE INDEX ledger_cash_report ON ledger_cash (account_id, cash_account, move_date, "
        "doc_id)",
        "CREATE INDEX ledger_fin_entry_report ON ledger_fin_entry (account_id, cash_account, "
        "move_date, doc_id, seq)",
    },
});

Json HeadOf(const std::string& text) {
    Json j = Json::parse(text, nullptr, false);
    return j.is_object() ? j : wire::ParseLenient(text).value;
}

// SQL of the value of the member `key` (an SQL text expression) of the JSON object text in
// `column`, computed only where it gives what FlatMember gives: one plain occurrence of the
// key, a value of `type`. `none` when the key is not there; NULL where SQL cannot tell.
std::string FlatValueSql(const std::string& column, const std::string& key, const std::string& type,
                         const std::string& none) {
    const std::string pattern = "('\"' || " + key + " || '\":')";
    const std::string path = "('$.' || " + key + ")";
    const std::string count = "((length(" + column + ") - length(replace(" + column + ", " +
                              pattern + ", ''))) / length(" + pattern + "))";
    return "CASE WHEN instr(" + column + ", " + pattern + ") = 0 THEN " + none + " WHEN " + count +
           " = 1 AND (instr(" + column + ", ',' || " + pattern + ") > 0 OR instr(" + column +
           ", '{' || " + pattern + ") > 0) AND json_valid(" + column + ") AND json_type(" + column +
           ", " + path + ") = '" + type + "' THEN json_extract(" + column + ", " + path + ") END";
}

// The staff member and note the cash report shows, kept beside each document head so the
// report reads them from an index instead of every head. SQL computes them only where it
// gives what the head's text gives (one plain occurrence of the key, a text note, a whole
// staff id); elsewhere they stay NULL and the report reads the head.
std::string CashColumnsSet() {
    const std::string pre =
        "(CASE family WHEN 'finance' THEN 'F_' WHEN 'order' THEN 'o_' ELSE 'SR_' END)";
    return "SET cash_staff = " + FlatValueSql("head", pre + " || 'StaffID'", "integer", "0") +
           ", cash_note = " + FlatValueSql("head", pre + " || 'Node'", "text", "''");
}

Migration CashColumns() {
    const std::string set = CashColumnsSet();
    return {"ledger_finance_reports",
            2,
            {
                "ALTER TABLE ledger_doc ADD COLUMN cash_staff BIGINT",
                "ALTER TABLE ledger_doc ADD COLUMN cash_note TEXT",
                "UPDATE ledger_doc " + set,
                "CREATE TRIGGER ledger_doc_cash_insert AFTER INSERT ON ledger_doc BEGIN UPDATE "
                "ledger_doc " +
                    set + " WHERE rowid = NEW.rowid; END",
                "CREATE TRIGGER ledger_doc_cash_update AFTER UPDATE OF head, family ON "
                "ledger_doc BEGIN UPDATE ledger_doc " +
                    set + " WHERE rowid = NEW.rowid; END",
                // What the report reads of a document, without its row.
                "CREATE INDEX ledger_doc_cash ON ledger_doc (account_id, doc_id, family, recode, "
                "code, partner_id, cash_staff, cash_note)",
                // The sales documents of a period as the ranking reads them, without their rows.
                "CREATE INDEX ledger_doc_sales ON ledger_doc (account_id, family, doc_date, "
                "recode, partner_id, doc_id)",
                "DROP INDEX ledger_cash_report",
                "CREATE INDEX ledger_cash_report ON ledger_cash (account_id, cash_account, "
                "move_date, doc_id, amount)",
            }};
}

const MigrationRegistrar kCashColumns(CashColumns());

// What the cash report shows of a movement's document, copied onto the movement itself, so
// that the report is one ordered scan of an index with no lookup per row. `doc_code` is NULL
// while the movement has no document. Triggers keep the copies whichever writer stores the
// document or the movement, in either order.
constexpr const char* kDocCopied = "(SELECT code, recode, partner_id, family, cash_staff, "
                                   "cash_note FROM ledger_doc d WHERE d.account_id = %A AND "
                                   "d.doc_id = %D)";
constexpr const char* kCashCopies =
    "(doc_code, doc_recode, doc_partner, doc_family, doc_staff, doc_note)";
constexpr const char* kEntryCopied = "(SELECT code, partner_id, family, cash_staff, cash_note "
                                     "FROM ledger_doc d WHERE d.account_id = %A AND d.doc_id = "
                                     "%D)";
constexpr const char* kEntryCopies = "(doc_code, doc_partner, doc_family, doc_staff, doc_note)";

std::string DocOf(const char* select, const std::string& account, const std::string& doc) {
    std::string s = select;
    s.replace(s.find("%A"), 2, account);
    s.replace(s.find("%D"), 2, doc);
    return s;
}

// The copies of document `doc` of `account` (SQL expressions) refreshed in both movement
// tables, writing only the rows whose copies differ. The rows are named by rowid through the
// table's document index: given the account alone, SQLite would pick the report index (it
// covers the update) and read every movement of the account for each saved document.
std::string RefreshCopies(const std::string& account, const std::string& doc) {
    auto one = [&](const char* table, const char* copies, const char* copied) {
        return std::string("UPDATE ") + table + " SET " + copies + " = " +
               DocOf(copied, account, doc) + " WHERE rowid IN (SELECT rowid FROM " + table +
               " WHERE account_id = " + account + " AND doc_id = " + doc + ") AND " + copies +
               " IS NOT " + DocOf(copied, account, doc) + "; ";
    };
    return one("ledger_cash", kCashCopies, kDocCopied) +
           one("ledger_fin_entry", kEntryCopies, kEntryCopied);
}

// The triggers that keep the copies as documents are stored, changed and deleted.
std::vector<std::string> DocCopyTriggers() {
    const std::string set = CashColumnsSet();
    return {
        "CREATE TRIGGER ledger_doc_cash_insert AFTER INSERT ON ledger_doc BEGIN UPDATE "
        "ledger_doc " +
            set + " WHERE rowid = NEW.rowid; " + RefreshCopies("NEW.account_id", "NEW.doc_id") +
            "END",
        "CREATE TRIGGER ledger_doc_cash_update AFTER UPDATE OF head, family, code, recode, "
        "partner_id ON ledger_doc BEGIN UPDATE ledger_doc " +
            set + " WHERE rowid = NEW.rowid; " + RefreshCopies("NEW.account_id", "NEW.doc_id") +
            "END",
        "CREATE TRIGGER ledger_doc_cash_delete AFTER DELETE ON ledger_doc BEGIN " +
            RefreshCopies("OLD.account_id", "OLD.doc_id") + "END",
    };
}

Migration MovementCopies() {
    const std::string entryNote = FlatValueSql("body", "'FE_Node'", "text", "''");
    const std::string fillCash = std::string("UPDATE ledger_cash SET ") + kCashCopies + " = " +
                                 DocOf(kDocCopied, "ledger_cash.account_id", "ledger_cash.doc_id");
    const std::string fillEntry =
        std::string("UPDATE ledger_fin_entry SET ") + kEntryCopies + " = " +
        DocOf(kEntryCopied, "ledger_fin_entry.account_id", "ledger_fin_entry.doc_id") +
        ", entry_note = " + entryNote;
    Migration m{
        "ledger_finance_reports",
        3,
        {
            "ALTER TABLE ledger_cash ADD COLUMN doc_code VARCHAR(64)",
            "ALTER TABLE ledger_cash ADD COLUMN doc_recode INTEGER",
            "ALTER TABLE ledger_cash ADD COLUMN doc_partner BIGINT",
            "ALTER TABLE ledger_cash ADD COLUMN doc_family VARCHAR(8)",
            "ALTER TABLE ledger_cash ADD COLUMN doc_staff BIGINT",
            "ALTER TABLE ledger_cash ADD COLUMN doc_note TEXT",
            "ALTER TABLE ledger_fin_entry ADD COLUMN doc_code VARCHAR(64)",
            "ALTER TABLE ledger_fin_entry ADD COLUMN doc_partner BIGINT",
            "ALTER TABLE ledger_fin_entry ADD COLUMN doc_family VARCHAR(8)",
            "ALTER TABLE ledger_fin_entry ADD COLUMN doc_staff BIGINT",
            "ALTER TABLE ledger_fin_entry ADD COLUMN doc_note TEXT",
            // The entry's own note; NULL where SQL cannot tell and the report reads the body.
            "ALTER TABLE ledger_fin_entry ADD COLUMN entry_note TEXT",
            fillCash,
            fillEntry,
            "DROP TRIGGER ledger_doc_cash_insert",
            "DROP TRIGGER ledger_doc_cash_update",
            std::string("CREATE TRIGGER ledger_cash_copies AFTER INSERT ON ledger_cash BEGIN "
                        "UPDATE ledger_cash SET ") +
                kCashCopies + " = " + DocOf(kDocCopied, "NEW.account_id", "NEW.doc_id") +
                " WHERE rowid = NEW.rowid; END",
            std::string("CREATE TRIGGER ledger_fin_entry_copies AFTER INSERT ON ledger_fin_entry "
                        "BEGIN UPDATE ledger_fin_entry SET ") +
                kEntryCopies + " = " + DocOf(kEntryCopied, "NEW.account_id", "NEW.doc_id") +
                ", entry_note = " + entryNote + " WHERE rowid = NEW.rowid; END",
            "CREATE TRIGGER ledger_fin_entry_note AFTER UPDATE OF body ON ledger_fin_entry "
            "BEGIN UPDATE ledger_fin_entry SET entry_note = " +
                entryNote + " WHERE rowid = NEW.rowid; END",
            // The report reads nothing of the document row any more.
            "DROP INDEX ledger_doc_cash",
            "DROP INDEX ledger_cash_report",
            "CREATE INDEX ledger_cash_report ON ledger_cash (account_id, cash_account, "
            "move_date, doc_id, amount, doc_code, doc_recode, doc_partner, doc_family, "
            "doc_staff, doc_note)",
            "DROP INDEX ledger_fin_entry_report",
            "CREATE INDEX ledger_fin_entry_report ON ledger_fin_entry (account_id, cash_account, "
            "move_date, doc_id, seq, amount, recode, doc_code, doc_partner, doc_family, "
            "doc_staff, doc_note, entry_note)",
        }};
    const auto dropped = std::find(m.statements.begin(), m.statements.end(),
                                   std::string("DROP TRIGGER ledger_doc_cash_update"));
    const std::vector<std::string> triggers = DocCopyTriggers();
    m.statements.insert(dropped + 1, triggers.begin(), triggers.end());
    return m;
}

const MigrationRegistrar kMovementCopies(MovementCopies());

Migration DocCopyTriggersByDocument() {
    Migration m{"ledger_finance_reports",
                4,
                {"DROP TRIGGER IF EXISTS ledger_doc_cash_insert",
                 "DROP TRIGGER IF EXISTS ledger_doc_cash_update",
                 "DROP TRIGGER IF EXISTS ledger_doc_cash_delete"}};
    for (std::string& t : DocCopyTriggers())
        m.statements.push_back(std::move(t));
    return m;
}

const MigrationRegistrar kDocCopyTriggers(DocCopyTriggersByDocument());

// A save that inserts a document writes its staff member and note with it (where it is sure of
// them); the trigger computes them only for a row that leaves one NULL, instead of writing every
// new row a second time. The copies are refreshed as before. The module's name sorts after the
// one whose trigger it replaces.
const MigrationRegistrar kCashColumnsWrittenOnce({
    "ledger_written_cash",
    1,
    {
        "DROP TRIGGER ledger_doc_cash_insert",
        "CREATE TRIGGER ledger_doc_cash_insert AFTER INSERT ON ledger_doc BEGIN UPDATE "
        "ledger_doc " +
            CashColumnsSet() +
            " WHERE rowid = NEW.rowid AND (NEW.cash_staff IS NULL OR NEW.cash_note IS NULL); " +
            RefreshCopies("NEW.account_id", "NEW.doc_id") + "END",
    },
});

std::string ValueOfAccount(const std::string& text) {
    const std::string t = TrimText(text);
    return t.substr(0, t.find(' '));
}

// The shown name of a "value name" account text; the value when it has no name.
std::string NameOfAccount(const std::string& text) {
    const std::string t = TrimText(text);
    const auto blank = t.find(' ');
    return blank == std::string::npos ? t : TrimText(t.substr(blank + 1));
}

using Names = PartnerNames;

// Kind names of the documents these reports show.
std::string DocKindName(int reCode) {
    switch (reCode) {
    case 10030:
        return "其他收入单";
    case 10031:
        return "其他支出单";
    case 10032:
    case 10033:
        return "转账单";
    default:
        return ledger::KindName(reCode);
    }
}

bool InPeriod(std::string_view date, const FinanceReportFilter& f) {
    return (f.fromDate.empty() || date >= f.fromDate) && (f.toDate.empty() || date <= f.toDate);
}

// --- cash and bank -----------------------------------------------------------------------------

// One money movement with what the report shows of its document, as its index holds it. The
// texts are its statement's own: they hold until the statement steps.
struct Movement {
    std::string_view account, date, code, family, note, entryNote;
    Scaled amount = 0;
    std::int64_t doc = 0, reCode = 0, partner = 0, seq = 0, staff = 0;
    bool known = false;      // staff and note came with the row; else they are in the head
    bool entryKnown = false; // an entry's own note came with the row; else it is in its body

    void read(const Stmt& s, bool entry) {
        known = !s.isNull(8) && !s.isNull(9);
        entryKnown = entry && !s.isNull(10);
        account = s.view(0);
        date = s.view(1);
        amount = s.integer(2);
        doc = s.integer(3);
        code = s.view(4);
        reCode = s.integer(5);
        partner = s.integer(6);
        family = s.view(7);
        staff = known ? s.integer(8) : 0;
        note = known ? s.view(9) : std::string_view();
        entryNote = entryKnown ? s.view(10) : std::string_view();
        seq = entry ? s.integer(11) : 0;
    }
    bool before(const Movement& o) const {
        return std::tie(account, date, doc, seq) < std::tie(o.account, o.date, o.doc, o.seq);
    }
};

// Movements of one kind in the report's order, read from their index alone; a movement whose
// document is not stored is not one.
Query MovementQuery(std::int64_t account, const FinanceReportFilter& f, bool entries) {
    Query q;
    q.sql(entries ? "SELECT cash_account, move_date, amount, doc_id, doc_code, recode, "
                    "doc_partner, doc_family, doc_staff, doc_note, entry_note, seq FROM "
                    "ledger_fin_entry INDEXED BY ledger_fin_entry_report"
                  : "SELECT cash_account, move_date, amount, doc_id, doc_code, doc_recode, "
                    "doc_partner, doc_family, doc_staff, doc_note FROM ledger_cash INDEXED BY "
                    "ledger_cash_report");
    q.sql(" WHERE account_id = ?").val(account);
    if (!f.cashAccount.empty())
        q.sql(" AND cash_account = ?").val(f.cashAccount);
    if (!f.toDate.empty())
        q.sql(" AND move_date <= ?").val(f.toDate);
    q.sql(" AND doc_code IS NOT NULL ORDER BY cash_account, move_date, doc_id");
    if (entries)
        q.sql(", seq");
    return q;
}

// Every money movement up to the end, per account in date order: payments at stock documents
// and order deposits, then the entries of receipts, payments, other income and expense and
// transfers. The balance of an account runs over all of them, shown or not.
bool CashBankRows(Db& db, std::int64_t account, const FinanceReportFilter& f, RowStream& rows) {
    if (f.nothing)
        return true;
    const Query cashQuery = MovementQuery(account, f, false);
    const Query entryQuery = MovementQuery(account, f, true);
    Stmt cash(db, cashQuery.text()), entries(db, entryQuery.text());
    cashQuery.bindTo(cash);
    entryQuery.bindTo(entries);
    // Texts read only where the index cannot tell: the first movement of each account (its
    // name) and movements whose notes SQL could not read.
    Stmt heads(db, "SELECT head FROM ledger_doc WHERE account_id = ? AND doc_id = ?");
    auto headOf = [&](std::int64_t doc) {
        heads.reset();
        heads.bind(1, account).bind(2, doc);
        return heads.step() ? heads.text(0) : std::string();
    };
    Stmt bodies(db, "SELECT body FROM ledger_fin_entry WHERE account_id = ? AND doc_id = ? AND "
                    "seq = ?");
    auto bodyOf = [&](const Movement& m) {
        bodies.reset();
        bodies.bind(1, account).bind(2, m.doc).bind(3, m.seq);
        return bodies.step() ? bodies.text(0) : std::string();
    };
    Movement nextCash, nextEntry;
    bool haveCash = cash.step(), haveEntry = entries.step();
    if (haveCash)
        nextCash.read(cash, false);
    if (haveEntry)
        nextEntry.read(entries, true);
    Names names(db, account);
    // Texts repeated over many rows, each escaped once: names and kinds by id.
    auto quoted = [](std::string_view t) {
        std::string s;
        wire::AppendJsonString(s, t);
        return s;
    };
    std::unordered_map<std::int64_t, std::string> nameTexts, kindTexts;
    auto nameText = [&](std::int64_t id) -> const std::string& {
        auto it = nameTexts.find(id);
        if (it == nameTexts.end())
            it = nameTexts.emplace(id, quoted(names.of(id))).first;
        return it->second;
    };
    auto kindText = [&](std::int64_t reCode) -> const std::string& {
        auto it = kindTexts.find(reCode);
        if (it == kindTexts.end())
            it = kindTexts.emplace(reCode, quoted(DocKindName(static_cast<int>(reCode)))).first;
        return it->second;
    };
    const bool narrowed = f.partner > 0 || f.staff > 0;
    std::string current, name, accountText, head, headNote, entryNote;
    bool started = false, shown = false;
    Scaled balance = 0;
    auto close = [&]() {
        // An account without movements in the period still closes with its balance, unless
        // the rows are narrowed to a partner or a staff member.
        if (!started || (!shown && (narrowed || balance == 0)))
            return true;
        {
            RowText r(rows.next());
            r.json("账户名称", accountText);
            r.text("票据类型", kSubtotal);
            r.scaled("余额", balance);
        }
        return rows.done();
    };
    // One movement into the balance and, when the filters show it, into the rows; false once
    // the rows are no longer taken.
    auto take = [&](Movement& m, bool fromEntry) {
        const bool finance = m.family == "finance";
        const bool order = m.family == "order";
        bool headRead = false;
        auto docHead = [&]() -> const std::string& {
            if (!headRead) {
                head = headOf(m.doc);
                headRead = true;
            }
            return head;
        };
        if (!started || m.account != current) {
            if (!close())
                return false;
            started = true;
            shown = false;
            current = m.account;
            balance = 0;
            name = NameOfAccount(
                finance
                    ? ledger::TextOf(HeadOf(fromEntry ? bodyOf(m) : std::string()), "FE_Account")
                    : ledger::TextOf(HeadOf(docHead()), order ? "o_account" : "SR_Account"));
            accountText = quoted(name.empty() ? current : name);
        }
        balance = AddFigure(balance, m.amount);
        if (!InPeriod(m.date, f) || (f.partner > 0 && m.partner != f.partner))
            return true;
        if (!m.known) {
            m.staff = IntOf(FlatMember(docHead(), finance ? "F_StaffID"
                                                  : order ? "o_StaffID"
                                                          : "SR_StaffID"));
            headNote = wire::ValueText(FlatMember(docHead(), finance ? "F_Node"
                                                             : order ? "o_Node"
                                                                     : "SR_Node"));
            m.note = headNote;
        }
        if (f.staff > 0 && m.staff != f.staff)
            return true;
        std::string_view note;
        if (finance && fromEntry) {
            if (!m.entryKnown) {
                entryNote = wire::ValueText(FlatMember(bodyOf(m), "FE_Node"));
                m.entryNote = entryNote;
            }
            note = m.entryNote;
        }
        if (note.empty())
            note = m.note;
        shown = true;
        {
            RowText r(rows.next());
            r.json("账户名称", accountText);
            r.text("日期", m.date);
            r.text("单据编号", m.code);
            r.json("票据类型", kindText(m.reCode));
            r.json("往来单位", nameText(m.partner));
            if (m.amount > 0)
                r.scaled("收入", m.amount);
            if (m.amount < 0)
                r.scaled("支出", -m.amount);
            r.scaled("余额", balance);
            r.json("经手人", nameText(m.staff));
            r.text("备注", note);
            r.integer("FID", m.doc);
        }
        return rows.done();
    };
    while (haveCash || haveEntry) {
        // The two kinds merge by account, date, document and entry; a document's own payment
        // comes before its entries. A row is taken before its statement steps on.
        if (haveCash && (!haveEntry || !nextEntry.before(nextCash))) {
            if (!take(nextCash, false))
                return false;
            if ((haveCash = cash.step()))
                nextCash.read(cash, false);
        } else {
            if (!take(nextEntry, true))
                return false;
            if ((haveEntry = entries.step()))
                nextEntry.read(entries, true);
        }
    }
    return close();
}

// --- payables and receivables ------------------------------------------------------------------

struct PartnerEvent {
    std::string date, code, title, note;
    std::int64_t doc = 0;
    Scaled payable = 0, advance = 0; // the balance moves by payable - advance
    bool opening = false;
};

const char* BalanceKindText(bool payables) {
    return payables ? "payable" : "receivable";
}

// What each stored item, and each write-off or advance of a receipt, payment or offset, did to
// the partners' balances of the kind, up to the end of the period.
std::map<std::int64_t, std::vector<PartnerEvent>> PartnerEvents(Db& db, std::int64_t account,
                                                                const FinanceReportFilter& f) {
    std::map<std::int64_t, std::vector<PartnerEvent>> out;
    Query q;
    q.sql("SELECT i.partner_id, i.item_id, i.direction, i.doc_date, i.amount, d.family, d.recode, "
          "d.code, d.paym, d.deposit, d.order_id, d.head FROM ledger_open_item i LEFT JOIN "
          "ledger_doc d ON d.account_id = i.account_id AND d.doc_id = i.item_id WHERE "
          "i.account_id = ? AND i.kind = ?")
        .val(account)
        .val(std::string(BalanceKindText(f.payables)));
    if (f.partner > 0)
        q.sql(" AND i.partner_id = ?").val(f.partner);
    if (!f.toDate.empty())
        q.sql(" AND i.doc_date <= ?").val(f.toDate);
    Stmt s(db, q.text());
    q.bindTo(s);
    while (s.step()) {
        PartnerEvent e;
        e.doc = s.integer(1);
        e.date = s.text(3);
        const int direction = static_cast<int>(s.integer(2));
        const Scaled amount = s.integer(4);
        const std::string family = s.isNull(5) ? std::string() : s.text(5);
        if (family == "finance" || direction == 0)
            continue; // the advance of a receipt or payment: with its document below
        if (family.empty()) {
            // An opening balance, or the surplus paid at a stock document (its own item).
            e.opening = true;
            e.payable = direction * amount;
        } else if (family == "order") {
            e.advance = amount;
        } else if (family == "stock") {
            const Scaled paidAtDoc = std::min(amount, s.integer(8) + s.integer(9));
            e.payable = direction * (amount - paidAtDoc);
            // A deposit the document takes from its order uses up that advance.
            if (s.integer(10) > 0 && direction > 0)
                e.advance = -std::min(s.integer(9), amount);
        } else {
            continue;
        }
        if (!family.empty()) {
            e.code = s.text(7);
            e.title = DocKindName(static_cast<int>(s.integer(6)));
            e.note = ledger::TextOf(HeadOf(s.text(11)), family == "order" ? "o_Node" : "SR_Node");
        }
        out[s.integer(0)].push_back(std::move(e));
    }

    // Write-offs by document and partner: against debit items they lower what is owed, against
    // credit items they use up an advance. Any document that stores allocations counts.
    struct Moves {
        Scaled debit = 0, credit = 0, advance = 0;
    };
    std::map<std::pair<std::int64_t, std::int64_t>, Moves> byDoc; // (partner, doc)
    Query a;
    a.sql("SELECT i.partner_id, a.doc_id, SUM(CASE WHEN i.direction > 0 THEN a.amount ELSE 0 "
          "END), SUM(CASE WHEN i.direction < 0 THEN a.amount ELSE 0 END) FROM ledger_alloc a "
          "JOIN ledger_open_item i ON i.account_id = a.account_id AND i.item_id = a.item_id "
          "WHERE a.account_id = ? AND i.kind = ?")
        .val(account)
        .val(std::string(BalanceKindText(f.payables)));
    if (f.partner > 0)
        a.sql(" AND i.partner_id = ?").val(f.partner);
    a.sql(" GROUP BY i.partner_id, a.doc_id");
    Stmt sa(db, a.text());
    a.bindTo(sa);
    while (sa.step()) {
        Moves& m = byDoc[{sa.integer(0), sa.integer(1)}];
        m.debit = AddFigure(m.debit, sa.integer(2));
        m.credit = AddFigure(m.credit, sa.integer(3));
    }
    // The advance of a receipt or payment: what it brought beyond its write-offs.
    Query v;
    v.sql("SELECT partner_id, doc_id, deposit FROM ledger_doc WHERE account_id = ? AND family = "
          "'finance' AND recode = ? AND deposit <> 0")
        .val(account)
        .val(std::int64_t(f.payables ? 10011 : 10012));
    if (f.partner > 0)
        v.sql(" AND partner_id = ?").val(f.partner);
    Stmt sv(db, v.text());
    v.bindTo(sv);
    while (sv.step()) {
        auto& advance = byDoc[{sv.integer(0), sv.integer(1)}].advance;
        advance = AddFigure(advance, sv.integer(2));
    }

    Stmt doc(db, "SELECT doc_date, code, recode, head, family FROM ledger_doc WHERE account_id = ? "
                 "AND doc_id = ?");
    for (const auto& [key, m] : byDoc) {
        doc.reset();
        doc.bind(1, account).bind(2, key.second);
        if (!doc.step())
            continue;
        PartnerEvent e;
        e.doc = key.second;
        e.date = doc.text(0);
        if (!f.toDate.empty() && e.date > f.toDate)
            continue;
        e.code = doc.text(1);
        e.title = DocKindName(static_cast<int>(doc.integer(2)));
        const Json head = HeadOf(doc.text(3));
        e.note = ledger::TextOf(head, doc.text(4) == "finance" ? "F_Node" : "W_Node");
        e.payable = -m.debit;
        e.advance = m.advance - m.credit;
        if (e.payable != 0 || e.advance != 0)
            out[key.first].push_back(std::move(e));
    }
    return out;
}

bool PartnerBalanceRows(Db& db, std::int64_t account, const FinanceReportFilter& f,
                        RowStream& rows) {
    if (f.nothing)
        return true;
    auto events = PartnerEvents(db, account, f);
    struct Named {
        std::string name, type;
    };
    std::map<std::int64_t, Named> names;
    Stmt pq(db, "SELECT CU_Name, COALESCE(CU_Type, '') FROM t_customer WHERE UserCode = ? AND "
                "CU_ID = ?");
    for (const auto& [partner, list] : events) {
        pq.reset();
        pq.bind(1, account).bind(2, partner);
        names[partner] = pq.step() ? Named{pq.text(0), TrimText(pq.text(1))} : Named{};
    }
    std::vector<std::int64_t> order;
    for (const auto& [partner, list] : events)
        if (f.partnerCategory.empty() || names[partner].type == f.partnerCategory)
            order.push_back(partner);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::int64_t a, std::int64_t b) { return names[a].name < names[b].name; });
    for (std::int64_t partner : order) {
        auto& list = events[partner];
        std::sort(list.begin(), list.end(), [](const PartnerEvent& a, const PartnerEvent& b) {
            if (a.opening != b.opening)
                return a.opening;
            return std::tie(a.date, a.doc) < std::tie(b.date, b.doc);
        });
        const std::string& name = names[partner].name;
        Scaled opening = 0;
        for (const PartnerEvent& e : list)
            if (e.opening || (!f.fromDate.empty() && e.date < f.fromDate))
                opening = AddFigure(opening, e.payable - e.advance);
        Scaled balance = opening;
        bool any = opening != 0;
        if (opening != 0) {
            {
                RowText r(rows.next());
                r.text("往来单位", name);
                r.text("单据日期", f.fromDate);
                r.text("票据类型", "期初余额");
                r.scaled("应付款余额", opening);
            }
            if (!rows.done())
                return false;
        }
        for (const PartnerEvent& e : list) {
            if (e.opening || (!f.fromDate.empty() && e.date < f.fromDate))
                continue;
            any = true;
            balance = AddFigure(balance, e.payable - e.advance);
            {
                RowText r(rows.next());
                r.text("往来单位", name);
                r.text("单据编号", e.code);
                r.text("单据日期", e.date);
                r.text("票据类型", e.title);
                if (e.payable != 0)
                    r.scaled("增加应付款", e.payable);
                if (e.advance != 0)
                    r.scaled("增加预付款", e.advance);
                r.scaled("应付款余额", balance);
                r.text("备注", e.note);
                r.integer("FID", e.doc);
            }
            if (!rows.done())
                return false;
        }
        if (!any)
            continue;
        {
            RowText r(rows.next());
            r.text("往来单位", name);
            r.text("单据编号", kSubtotal);
            r.scaled("应付款余额", balance);
        }
        if (!rows.done())
            return false;
    }
    return true;
}

// --- statement of account ----------------------------------------------------------------------

// A partner's stock documents in date order with what each one came to, what was settled of
// it (paid at the document and written off) and what is left of that document.
bool StatementRows(Db& db, std::int64_t account, const FinanceReportFilter& f, RowStream& rows) {
    if (f.nothing || f.partner <= 0)
        return true;
    Query q;
    q.sql("SELECT d.doc_id, d.recode, d.code, d.doc_date, d.amount, d.head, "
          "COALESCE(i.settled, 0) FROM ledger_doc d LEFT JOIN ledger_open_item i ON "
          "i.account_id = d.account_id AND i.item_id = d.doc_id WHERE d.account_id = ? AND "
          "d.family = 'stock' AND d.partner_id = ?")
        .val(account)
        .val(f.partner);
    q.period("d.doc_date", f.fromDate, f.toDate);
    q.sql(" ORDER BY d.doc_date, d.doc_id");
    Stmt s(db, q.text());
    q.bindTo(s);
    Stmt lines(db, "SELECT l.qty, l.amount, COALESCE(c.c_Name, ''), COALESCE(c.c_spec, ''), "
                   "COALESCE(c.c_UnitsBase, ''), COALESCE(c.c_Units, '') FROM ledger_line l "
                   "LEFT JOIN cmmdt c ON c.c_ID = l.commodity_id AND c.UserCode = ? WHERE "
                   "l.account_id = ? AND l.doc_id = ? ORDER BY l.seq");
    while (s.step()) {
        const std::int64_t id = s.integer(0);
        const int reCode = static_cast<int>(s.integer(1));
        // Returns take back: their figures count against the partner's documents.
        const int sign = reCode == 10003 || reCode == 10006 ? -1 : 1;
        const Json head = HeadOf(s.text(5));
        const Scaled amount = s.integer(4);
        const Scaled disj = ledger::ScaledOf(Member(head, "SR_Disj"));
        const Scaled fee = ledger::ScaledOf(Member(head, "SR_Fre"));
        const Scaled settled = std::min(s.integer(6), amount);
        {
            RowText r(rows.next());
            r.text("单据日期", s.text(3));
            r.text("单据编号", s.text(2));
            r.text("单据类型", DocKindName(reCode));
            r.scaled("单据金额", sign * (amount + disj - fee));
            if (disj != 0)
                r.scaled("折扣金额", sign * disj);
            if (fee != 0)
                r.scaled("费用", sign * fee);
            r.scaled("发生金额", sign * amount);
            r.text("收付", reCode == 10005 || reCode == 10003 ? "收" : "付");
            if (settled != 0)
                r.scaled("已结金额", sign * settled);
            r.scaled("余额", sign * (amount - settled));
            r.text("备注", ledger::TextOf(head, "SR_Node"));
            r.integer("SR_ID", id);
            r.integer("re_code", reCode);
        }
        if (!rows.done())
            return false;
        if (!f.lines)
            continue;
        lines.reset();
        lines.bind(1, account).bind(2, account).bind(3, id);
        while (lines.step()) {
            const Scaled qty = lines.integer(0), lineAmount = lines.integer(1);
            const std::string base = lines.text(4), units = lines.text(5);
            {
                RowText r(rows.next());
                r.text("商品名称", lines.text(2));
                r.text("规格型号", lines.text(3));
                r.scaled("数量", qty);
                r.text("单位", BaseUnitText(base, units));
                if (qty != 0)
                    r.scaled("单价", ledger::MulDiv(lineAmount, ledger::kScale, qty));
                r.scaled("金额", lineAmount);
                r.integer("SR_ID", id);
                r.integer("re_code", reCode);
            }
            if (!rows.done())
                return false;
        }
    }
    return true;
}

// --- other income and expense ------------------------------------------------------------------

bool OtherBPRows(Db& db, std::int64_t account, const FinanceReportFilter& f, RowStream& rows) {
    if (f.nothing)
        return true;
    Query q;
    q.sql("SELECT d.doc_id, d.recode, d.code, d.doc_date, d.partner_id, d.head, e.amount, e.body "
          "FROM ledger_fin_entry e JOIN ledger_doc d ON d.account_id = e.account_id AND d.doc_id "
          "= e.doc_id WHERE e.account_id = ? AND d.family = 'finance'")
        .val(account);
    if (f.billKind == 1)
        q.sql(" AND d.recode = 10030");
    else if (f.billKind == 2)
        q.sql(" AND d.recode = 10031");
    else
        q.sql(" AND d.recode IN (10030, 10031)");
    q.period("d.doc_date", f.fromDate, f.toDate);
    q.sql(" ORDER BY d.doc_date, d.doc_id, e.seq");
    Stmt s(db, q.text());
    q.bindTo(s);
    Names names(db, account);
    while (s.step()) {
        const Json head = HeadOf(s.text(5));
        if (f.staff > 0 && IntOf(Member(head, "F_StaffID")) != f.staff)
            continue;
        const Json body = HeadOf(s.text(7));
        const std::string item = TrimText(ledger::TextOf(body, "FE_Type"));
        if (!f.item.empty() && item != f.item)
            continue;
        const Scaled amount = s.integer(6);
        std::string note = ledger::TextOf(body, "FE_Node");
        if (note.empty())
            note = ledger::TextOf(head, "F_Node");
        {
            RowText r(rows.next());
            r.text("单据日期", s.text(3));
            r.text("单据编号", s.text(2));
            r.text("票据类型", DocKindName(static_cast<int>(s.integer(1))));
            r.text("项目", item);
            r.text("摘要", ledger::TextOf(body, "FE_Smm"));
            if (amount > 0)
                r.scaled("收入", amount);
            if (amount < 0)
                r.scaled("支出", -amount);
            r.text("往来单位", names.of(s.integer(4)));
            r.text("备注", note);
            r.integer("FID", s.integer(0));
        }
        if (!rows.done())
            return false;
    }
    return true;
}

bool Rows(Db& db, std::int64_t account, FinanceReportKind kind, const FinanceReportFilter& f,
          RowStream& rows) {
    switch (kind) {
    case FinanceReportKind::CashBank:
        return CashBankRows(db, account, f, rows);
    case FinanceReportKind::PartnerBalance:
        return PartnerBalanceRows(db, account, f, rows);
    case FinanceReportKind::Statement:
        return StatementRows(db, account, f, rows);
    case FinanceReportKind::OtherBP:
        return OtherBPRows(db, account, f, rows);
    case FinanceReportKind::SellProfit:
        return SellProfitRows(db, account, f, rows);
    case FinanceReportKind::SellRanking:
        return SellRankingRows(db, account, f, rows);
    }
    return true;
}

// A whole id, or the filter matches nothing.
std::int64_t IdOf(const Json& args, const char* key, FinanceReportFilter& f) {
    const std::int64_t v = ReportId(Member(args, key));
    if (v < 0)
        f.nothing = true;
    return v > 0 ? v : 0;
}

} // namespace

PartnerNames::PartnerNames(Db& db, std::int64_t account)
    : q_(db, "SELECT CU_Name FROM t_customer WHERE UserCode = ? AND CU_ID = ?"), account_(account) {
}

const std::string& PartnerNames::of(std::int64_t id) {
    static const std::string none;
    if (id <= 0)
        return none;
    auto it = cache_.find(id);
    if (it != cache_.end())
        return it->second;
    q_.reset();
    q_.bind(1, account_).bind(2, id);
    return cache_[id] = q_.step() ? q_.text(0) : std::string();
}

wire::Json FlatMember(std::string_view text, std::string_view key) {
    const std::string pattern = "\"" + std::string(key) + "\":";
    for (std::size_t at = text.find(pattern); at != std::string_view::npos;
         at = text.find(pattern, at + 1)) {
        if (at == 0 || (text[at - 1] != '{' && text[at - 1] != ','))
            continue;
        const std::size_t begin = at + pattern.size();
        std::size_t end = begin;
        if (end < text.size() && text[end] == '"') {
            for (++end; end < text.size() && text[end] != '"'; ++end)
                if (text[end] == '\\')
                    ++end;
            ++end;
        } else {
            while (end < text.size() && text[end] != ',' && text[end] != '}')
                ++end;
        }
        if (end > text.size())
            return Json();
        Json v = Json::parse(text.substr(begin, end - begin), nullptr, false);
        return v.is_discarded() ? Json() : v;
    }
    return Json();
}

bool FinanceReportKindOf(const std::string& qryType, FinanceReportKind& kind) {
    static const std::map<std::string, FinanceReportKind> kinds = {
        {"AccountsCashBank", FinanceReportKind::CashBank},
        {"CustPayable", FinanceReportKind::PartnerBalance},
        {"CustStatement", FinanceReportKind::Statement},
        {"OtherBP", FinanceReportKind::OtherBP},
        {"SellProfit", FinanceReportKind::SellProfit},
        {"SellRankingLR", FinanceReportKind::SellRanking}};
    return KindByName(kinds, qryType, kind);
}

bool ParseFinanceReportQuery(const Json& args, FinanceReportKind kind, FinanceReportFilter& out,
                             std::string& message) {
    if (!args.is_object()) {
        message = "查询条件格式错误！";
        return false;
    }
    auto text = [&args](const char* key) { return TrimText(ledger::TextOf(args, key)); };
    if (!ReadReportPeriod(args, out.fromDate, out.toDate, message))
        return false;
    const bool ranking = kind == FinanceReportKind::SellRanking;
    if (ranking) {
        const Json& mode = Member(args, "TypeIdx");
        const std::int64_t m = mode.is_null() ? 0 : ReportId(mode);
        if (m != 0 && m != 1) {
            message = "查询条件格式错误：统计方式！";
            return false;
        }
        out.byCustomer = m == 1;
        // Only the keys of the mode filter.
        if (out.byCustomer) {
            out.partner = IdOf(args, "CustID", out);
            out.partnerCategory = text("CustType");
            out.group = text("CustGroup");
        } else {
            out.commodity = IdOf(args, "CmmID", out);
            out.categories = QuotedListItems(ledger::TextOf(args, "CmmType"));
            out.tag = text("CmmTag");
        }
    } else {
        out.partner = IdOf(args, "CustID", out);
    }
    if (kind == FinanceReportKind::Statement && out.partner <= 0 && !out.nothing) {
        message = "请输入往来单位名称！";
        return false;
    }
    out.staff = IdOf(args, "UserID", out);
    out.cashAccount = ValueOfAccount(ledger::TextOf(args, "Account"));
    const std::string type = text("tblType");
    if (kind == FinanceReportKind::PartnerBalance) {
        if (type != "1" && type != "2") {
            message = "查询条件格式错误：报表类型！";
            return false;
        }
        out.payables = type == "1";
        const std::string category = text("SuppType");
        out.partnerCategory = category == "全部圈子" ? std::string() : category;
    }
    if (kind == FinanceReportKind::Statement)
        out.lines = type == "1";
    if (kind == FinanceReportKind::OtherBP) {
        const std::int64_t bill = ReportId(Member(args, "iType"));
        if (bill < 0 || bill > 2) {
            message = "查询条件格式错误：单据类型！";
            return false;
        }
        out.billKind = static_cast<int>(bill);
        out.item = text("itme");
    }
    if (kind == FinanceReportKind::SellProfit) {
        out.partnerCategory = text("CustType");
        out.code = text("DH");
    }
    for (const std::string* t : {&out.partnerCategory, &out.item, &out.code, &out.tag, &out.group})
        if (MatchesNothing(*t))
            out.nothing = true;
    return true;
}

bool WriteFinanceReport(Db& db, std::int64_t account, FinanceReportKind kind,
                        const FinanceReportFilter& filter,
                        const std::function<bool(std::string_view)>& out) {
    if (!out("["))
        return false;
    RowStream rows(out);
    rows.blank = filter.hideCost ? &ProfitCostKeys() : nullptr;
    const bool ok = Rows(db, account, kind, filter, rows);
    return ok && rows.flush() && out("]");
}

} // namespace store::reports
