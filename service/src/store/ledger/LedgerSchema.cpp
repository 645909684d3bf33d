// Tables of the document ledger. Amounts and quantities are integers scaled by 10^4.
#include "store/Schema.h"

#include <string>

namespace store::ledger {

namespace {

const MigrationRegistrar kLedgerV1({
    "ledger",
    1,
    {
        // One row per document head; `head` keeps the keys the client sent, with the values
        // the service computed written over them.
        "CREATE TABLE ledger_doc (account_id BIGINT NOT NULL, doc_id BIGINT NOT NULL, "
        "family VARCHAR(8) NOT NULL, recode INTEGER NOT NULL, series INTEGER NOT NULL, "
        "code VARCHAR(64) NOT NULL, doc_date VARCHAR(10) NOT NULL, partner_id BIGINT NOT NULL "
        "DEFAULT 0, user_id BIGINT NOT NULL DEFAULT 0, save_date VARCHAR(19) NOT NULL DEFAULT "
        "'', aud_date VARCHAR(19) NOT NULL DEFAULT '', auditing INTEGER NOT NULL DEFAULT 0, "
        "order_id BIGINT NOT NULL DEFAULT 0, amount BIGINT NOT NULL DEFAULT 0, deposit BIGINT "
        "NOT NULL DEFAULT 0, paym BIGINT NOT NULL DEFAULT 0, cash_account VARCHAR(128) NOT NULL "
        "DEFAULT '', head TEXT NOT NULL, PRIMARY KEY (account_id, doc_id))",
        "CREATE UNIQUE INDEX ledger_doc_code ON ledger_doc (account_id, series, code)",
        "CREATE INDEX ledger_doc_order ON ledger_doc (account_id, order_id)",
        "CREATE INDEX ledger_doc_date ON ledger_doc (account_id, family, doc_date)",
        "CREATE TABLE ledger_line (account_id BIGINT NOT NULL, line_id BIGINT NOT NULL, doc_id "
        "BIGINT NOT NULL, seq INTEGER NOT NULL, commodity_id BIGINT NOT NULL, depot_id BIGINT "
        "NOT NULL, qty BIGINT NOT NULL, amount BIGINT NOT NULL, order_line_id BIGINT NOT NULL "
        "DEFAULT 0, codes TEXT NOT NULL DEFAULT '', prod_date VARCHAR(10) NOT NULL DEFAULT '', "
        "body TEXT NOT NULL, PRIMARY KEY (account_id, line_id))",
        "CREATE INDEX ledger_line_doc ON ledger_line (account_id, doc_id, seq)",
        "CREATE INDEX ledger_line_order ON ledger_line (account_id, order_line_id)",
        "CREATE INDEX ledger_line_depot ON ledger_line (account_id, depot_id)",
        // One stock movement per stock line; `cost` is its signed effect on the stock value.
        "CREATE TABLE ledger_move (account_id BIGINT NOT NULL, line_id BIGINT NOT NULL, doc_id "
        "BIGINT NOT NULL, commodity_id BIGINT NOT NULL, depot_id BIGINT NOT NULL, move_date "
        "VARCHAR(10) NOT NULL, qty BIGINT NOT NULL, cost BIGINT NOT NULL, at_average INTEGER "
        "NOT NULL, PRIMARY KEY (account_id, line_id))",
        "CREATE INDEX ledger_move_chain ON ledger_move (account_id, commodity_id, depot_id, "
        "move_date, doc_id, line_id)",
        "CREATE TABLE ledger_stock (account_id BIGINT NOT NULL, commodity_id BIGINT NOT NULL, "
        "depot_id BIGINT NOT NULL, qty BIGINT NOT NULL, value BIGINT NOT NULL, PRIMARY KEY "
        "(account_id, commodity_id, depot_id))",
        // Receivables and payables: debit items (stock-in, stock-out), credit items (returns,
        // order deposits, opening advances). `settled` is what is written off so far.
        "CREATE TABLE ledger_open_item (account_id BIGINT NOT NULL, item_id BIGINT NOT NULL, "
        "partner_id BIGINT NOT NULL, kind VARCHAR(10) NOT NULL, direction INTEGER NOT NULL, "
        "recode INTEGER NOT NULL, doc_date VARCHAR(10) NOT NULL, amount BIGINT NOT NULL, "
        "settled BIGINT NOT NULL, PRIMARY KEY (account_id, item_id))",
        "CREATE INDEX ledger_open_partner ON ledger_open_item (account_id, partner_id, kind)",
        "CREATE TABLE ledger_cash (account_id BIGINT NOT NULL, doc_id BIGINT NOT NULL, "
        "cash_account VARCHAR(128) NOT NULL, move_date VARCHAR(10) NOT NULL, amount BIGINT NOT "
        "NULL, PRIMARY KEY (account_id, doc_id))",
        "CREATE INDEX ledger_cash_account ON ledger_cash (account_id, cash_account)",
        "CREATE TABLE ledger_docno (account_id BIGINT NOT NULL, series INTEGER NOT NULL, "
        "last_no BIGINT NOT NULL, PRIMARY KEY (account_id, series))",
        "CREATE TABLE ledger_user_flags (account_id BIGINT NOT NULL, user_id BIGINT NOT NULL, "
        "see_others INTEGER NOT NULL, edit_others INTEGER NOT NULL, PRIMARY KEY (account_id, "
        "user_id))",
    },
});

// The cost chain reads every earlier movement of a commodity and warehouse: an index holding
// the summed columns answers that without visiting the table rows.
const MigrationRegistrar kLedgerV2({
    "ledger",
    2,
    {
        "DROP INDEX ledger_move_chain",
        "CREATE INDEX ledger_move_chain ON ledger_move (account_id, commodity_id, depot_id, "
        "move_date, doc_id, line_id, qty, cost, at_average)",
    },
});

// A receipt brings its own cost, which the stock value takes in full only when the stock was not
// negative: `own_cost` keeps it apart from `cost`, the movement's effect on the value. A stock
// document paid beyond its amount keeps the surplus as an open item of its own (`advance_item`).
const MigrationRegistrar kLedgerV3({
    "ledger",
    3,
    {
        "ALTER TABLE ledger_move ADD COLUMN own_cost BIGINT NOT NULL DEFAULT 0",
        "UPDATE ledger_move SET own_cost = cost WHERE at_average = 0",
        "DROP INDEX ledger_move_chain",
        "CREATE INDEX ledger_move_chain ON ledger_move (account_id, commodity_id, depot_id, "
        "move_date, doc_id, line_id, qty, cost, at_average, own_cost)",
        "ALTER TABLE ledger_doc ADD COLUMN advance_item BIGINT NOT NULL DEFAULT 0",
        "CREATE INDEX ledger_doc_advance ON ledger_doc (account_id, advance_item)",
    },
});

// What the lists and reports filter and group by, as columns so that the SQL can: a stock
// document's kind word and every document's staff member (both also kept in `head`).
const MigrationRegistrar kLedgerLists({
    "ledger_lists",
    1,
    {
        "ALTER TABLE ledger_doc ADD COLUMN state VARCHAR(32) NOT NULL DEFAULT ''",
        "ALTER TABLE ledger_doc ADD COLUMN staff_id BIGINT NOT NULL DEFAULT 0",
        "CREATE INDEX ledger_doc_saved ON ledger_doc (account_id, family, save_date)",
        "CREATE INDEX ledger_line_commodity ON ledger_line (account_id, commodity_id)",
    },
});

// The document list goes out in pages, each started after the last document of the one before
// in list order (date, then id): the date index carries the id, so a page starts with a seek.
// The order index carries the same order, else the documents of an order would be found by a
// walk over the date index, through every stock document of the account.
const MigrationRegistrar kLedgerPaging({
    "ledger_paging",
    1,
    {
        "DROP INDEX ledger_doc_date",
        "CREATE INDEX ledger_doc_date ON ledger_doc (account_id, family, doc_date, doc_id)",
        "DROP INDEX ledger_doc_order",
        "CREATE INDEX ledger_doc_order ON ledger_doc (account_id, order_id, family, doc_date, "
        "doc_id)",
    },
});

// A list of some kinds of a family (the finance lists, assembly, transfers) walks the date
// index through the family's other kinds too: with the kind in the index they are passed over
// there, without reading their rows.
const MigrationRegistrar kLedgerPagingKinds({
    "ledger_paging",
    2,
    {
        "DROP INDEX ledger_doc_date",
        "CREATE INDEX ledger_doc_date ON ledger_doc (account_id, family, doc_date, doc_id, recode)",
    },
});

// The balance after each movement, so that a recomputation starts from one row instead of
// summing the chain before it. The one row of `ledger_run_fill` asks the start to fill the
// columns of the movements stored before them.
const MigrationRegistrar kLedgerRunningBalance({
    "ledger_run",
    1,
    {
        "ALTER TABLE ledger_move ADD COLUMN run_qty BIGINT NOT NULL DEFAULT 0",
        "ALTER TABLE ledger_move ADD COLUMN run_value BIGINT NOT NULL DEFAULT 0",
        "ALTER TABLE ledger_move ADD COLUMN last_qty BIGINT NOT NULL DEFAULT 0",
        "ALTER TABLE ledger_move ADD COLUMN last_value BIGINT NOT NULL DEFAULT 0",
        "CREATE TABLE ledger_run_fill (pending INTEGER NOT NULL)",
        "INSERT INTO ledger_run_fill (pending) SELECT 1 WHERE EXISTS (SELECT 1 FROM ledger_move)",
    },
});

// The stock reports take the stock held now less what moved after their dates: the movements
// of an account by date.
const MigrationRegistrar kLedgerMovesByDate({
    "ledger_run",
    2,
    {
        "CREATE INDEX ledger_move_date ON ledger_move (account_id, move_date)",
    },
});

// A commodity's lines are counted per commodity instead of indexed by it: every save put one
// entry into each of its commodities' own index pages, scattered once the commodities have a
// history. The triggers keep the count for every writer.
const MigrationRegistrar kLedgerUsage({
    "ledger_usage",
    1,
    {
        "CREATE TABLE ledger_commodity_lines (account_id BIGINT NOT NULL, commodity_id BIGINT NOT "
        "NULL, lines BIGINT NOT NULL, PRIMARY KEY (account_id, commodity_id)) WITHOUT ROWID",
        "INSERT INTO ledger_commodity_lines (account_id, commodity_id, lines) SELECT account_id, "
        "commodity_id, COUNT(*) FROM ledger_line GROUP BY account_id, commodity_id",
        "CREATE TRIGGER ledger_line_use_insert AFTER INSERT ON ledger_line BEGIN INSERT INTO "
        "ledger_commodity_lines (account_id, commodity_id, lines) VALUES (NEW.account_id, "
        "NEW.commodity_id, 1) ON CONFLICT (account_id, commodity_id) DO UPDATE SET lines = lines "
        "+ 1; END",
        "CREATE TRIGGER ledger_line_use_delete AFTER DELETE ON ledger_line BEGIN UPDATE "
        "ledger_commodity_lines SET lines = lines - 1 WHERE account_id = OLD.account_id AND "
        "commodity_id = OLD.commodity_id; END",
        "CREATE TRIGGER ledger_line_use_update AFTER UPDATE OF account_id, commodity_id ON "
        "ledger_line WHEN OLD.account_id <> NEW.account_id OR OLD.commodity_id <> "
        "NEW.commodity_id BEGIN UPDATE ledger_commodity_lines SET lines = lines - 1 WHERE "
        "account_id = OLD.account_id AND commodity_id = OLD.commodity_id; INSERT INTO "
        "ledger_commodity_lines (account_id, commodity_id, lines) VALUES (NEW.account_id, "
        "NEW.commodity_id, 1) ON CONFLICT (account_id, commodity_id) DO UPDATE SET lines = lines "
        "+ 1; END",
        "DROP INDEX ledger_line_commodity",
    },
});

// Each chain's stock row keeps the position of its last movement, so that a save dated after
// it starts from that row. The chain is indexed in two parts: a small one of the recent
// movements (`recent` 1), which a save writes into, and the settled rest, which takes the
// recent ones in batches. One index of every movement by commodity would take one entry on
// each commodity's own page per save, scattered once the commodities have a history. Both
// keep only the order: the readers take the balances kept on the movements.
const MigrationRegistrar kLedgerChainEnd({
    "ledger_chain",
    1,
    {
        "ALTER TABLE ledger_stock ADD COLUMN last_date VARCHAR(10) NOT NULL DEFAULT ''",
        "ALTER TABLE ledger_stock ADD COLUMN last_doc BIGINT NOT NULL DEFAULT 0",
        "ALTER TABLE ledger_stock ADD COLUMN last_line BIGINT NOT NULL DEFAULT 0",
        "UPDATE ledger_stock AS s SET (last_date, last_doc, last_line) = (SELECT m.move_date, "
        "m.doc_id, m.line_id FROM ledger_move m WHERE m.account_id = s.account_id AND "
        "m.commodity_id = s.commodity_id AND m.depot_id = s.depot_id ORDER BY m.move_date DESC, "
        "m.doc_id DESC, m.line_id DESC LIMIT 1) WHERE EXISTS (SELECT 1 FROM ledger_move m WHERE "
        "m.account_id = s.account_id AND m.commodity_id = s.commodity_id AND m.depot_id = "
        "s.depot_id)",
        // New movements are recent by default, for every writer; the stored ones are settled.
        "ALTER TABLE ledger_move ADD COLUMN recent INTEGER NOT NULL DEFAULT 1",
        "UPDATE ledger_move SET recent = 0",
        "DROP INDEX ledger_move_chain",
        "CREATE INDEX ledger_move_chain ON ledger_move (account_id, commodity_id, depot_id, "
        "move_date, doc_id, line_id) WHERE recent = 0",
        "CREATE INDEX ledger_move_recent ON ledger_move (account_id, commodity_id, depot_id, "
        "move_date, doc_id, line_id) WHERE recent = 1",
    },
});

// The stock-document list reads one covering index instead of every document row and head:
// the few head members a row shows are kept as columns (`list_*`), and each stock document's
// warehouses as ",id,id," in the order of their first lines (`list_depots`). Triggers keep them
// for every writer and order of writes. A NULL column means "read the head / the lines": SQL
// copies a member only where it gives what the service's own reader gives (a valid head without
// escapes, the key at most once, a text or a small whole number), and a warehouse list only
// while lines come in line order.
std::string ListMemberSql(const std::string& key, bool number) {
    const std::string path = "'$." + key + "'";
    const std::string quoted = "'\"" + key + "\"'";
    const std::string type = "json_type(head, " + path + ")";
    const std::string value = "json_extract(head, " + path + ")";
    const std::string copied = number
                                   ? "CASE WHEN " + type + " IS NULL THEN 'null' WHEN " + type +
                                         " = 'integer' AND abs(" + value +
                                         ") < 1000000000000000 THEN CAST(" + value + " AS TEXT) END"
                                   : "CASE WHEN " + type + " IS NULL THEN '' WHEN " + type +
                                         " = 'text' THEN " + value + " END";
    return "CASE WHEN family = 'stock' AND instr(head, '\\') = 0 AND length(head) - "
           "length(replace(head, " +
           quoted + ", '')) <= length(" + quoted +
           ") THEN CASE WHEN json_valid(head) THEN CASE WHEN json_type(head) = 'object' THEN " +
           copied + " END END END";
}

std::string ListMembersSet() {
    return "SET list_supp = " + ListMemberSql("SR_SuppNm", false) +
           ", list_cmmdts = " + ListMemberSql("SR_Cmmdts", false) +
           ", list_disj = " + ListMemberSql("SR_Disj", true) +
           ", list_fre = " + ListMemberSql("SR_Fre", true) +
           ", list_ordercd = " + ListMemberSql("SR_OderCd", false) +
           ", list_node = " + ListMemberSql("SR_Node", false);
}

// SQL of a document's warehouse list from its lines, for the documents stored before the
// column (`d` names the document row).
constexpr const char* kDepotsOfLines =
    "(SELECT ',' || group_concat(depot_id, ',') || ',' FROM (SELECT depot_id, min(seq) AS first "
    "FROM ledger_line l WHERE l.account_id = d.account_id AND l.doc_id = d.doc_id GROUP BY "
    "depot_id ORDER BY first))";

// What the insert trigger does for a stock document: its members, and its warehouse list
// started unless a writer stored lines first; `versioned`, a new version too.
std::string ListInsertBody(bool versioned) {
    return "BEGIN UPDATE ledger_doc " + ListMembersSet() +
           (versioned ? ", list_ver = random()" : "") +
           ", list_depots = CASE WHEN EXISTS (SELECT 1 FROM ledger_line l WHERE "
           "l.account_id = NEW.account_id AND l.doc_id = NEW.doc_id) THEN NULL ELSE ',' END "
           "WHERE rowid = NEW.rowid; END";
}

// The triggers that keep the list columns. `versioned`: each change of a row the list shows
// also gives the document a new `list_ver`, in the same statement.
std::vector<std::string> StockListTriggers(bool versioned) {
    const std::string set = ListMembersSet();
    const std::string ver = versioned ? ", list_ver = random()" : "";
    // Another line of the document at or after the new one: it came out of line order.
    const std::string later = "EXISTS (SELECT 1 FROM ledger_line l WHERE l.account_id = "
                              "NEW.account_id AND l.doc_id = NEW.doc_id AND l.seq >= NEW.seq AND "
                              "l.line_id <> NEW.line_id)";
    const std::string remaining = "(CASE WHEN EXISTS (SELECT 1 FROM ledger_line l WHERE "
                                  "l.account_id = OLD.account_id AND l.doc_id = OLD.doc_id) "
                                  "THEN NULL ELSE ',' END)";
    // Versioned, every column a row shows starts the head's copy over: a writer that changes
    // one of them without the head still gives the document a new version, in one rewrite.
    const std::string updateOf =
        versioned ? "head, family, account_id, doc_id, recode, code, doc_date, user_id, "
                    "save_date, aud_date, auditing, amount, deposit, paym, state, staff_id"
                  : "head, family";
    return {
        // A new document has no lines yet, unless a writer stored them first.
        "CREATE TRIGGER ledger_doc_list_insert AFTER INSERT ON ledger_doc WHEN NEW.family = "
        "'stock' " +
            ListInsertBody(versioned),
        "CREATE TRIGGER ledger_doc_list_update AFTER UPDATE OF " + updateOf +
            " ON ledger_doc WHEN NEW.family = 'stock' OR OLD.family = 'stock' BEGIN UPDATE "
            "ledger_doc " +
            set + ver + " WHERE rowid = NEW.rowid; END",
        // Lines stored in line order add their new warehouses; any other order leaves the
        // list to be read from the lines.
        "CREATE TRIGGER ledger_line_list_insert AFTER INSERT ON ledger_line BEGIN UPDATE "
        "ledger_doc SET list_depots = CASE WHEN " +
            later + " THEN NULL ELSE list_depots || NEW.depot_id || ',' END" + ver +
            " WHERE account_id = NEW.account_id AND doc_id = NEW.doc_id AND family = 'stock' AND "
            "list_depots IS NOT NULL AND (instr(list_depots, ',' || NEW.depot_id || ',') = 0 "
            "OR " +
            later + "); END",
        // A document whose lines are all gone starts over; one with some left is read from
        // them.
        "CREATE TRIGGER ledger_line_list_delete AFTER DELETE ON ledger_line BEGIN UPDATE "
        "ledger_doc SET list_depots = " +
            remaining + ver +
            " WHERE account_id = OLD.account_id AND doc_id = OLD.doc_id AND family = 'stock' "
            "AND list_depots IS NOT " +
            remaining + "; END",
        "CREATE TRIGGER ledger_line_list_update AFTER UPDATE OF account_id, doc_id, seq, "
        "depot_id ON ledger_line BEGIN UPDATE ledger_doc SET list_depots = NULL" +
            ver +
            " WHERE family = 'stock' AND ((account_id = OLD.account_id AND doc_id = "
            "OLD.doc_id) OR (account_id = NEW.account_id AND doc_id = NEW.doc_id)); END",
    };
}

const char* const kStockListTriggerNames[] = {"ledger_doc_list_insert", "ledger_doc_list_update",
                                              "ledger_line_list_insert", "ledger_line_list_delete",
                                              "ledger_line_list_update"};

// `version`: with `list_ver` next to the order key, where a look-up by version finds it without
// walking the columns before it.
std::string StockListIndex(bool version) {
    return std::string("CREATE INDEX ledger_doc_stock_list ON ledger_doc (account_id, doc_date, "
                       "doc_id, ") +
           (version ? "list_ver, " : "") +
           "recode, code, state, partner_id, user_id, save_date, auditing, aud_date, amount, "
           "deposit, paym, staff_id, list_supp, list_cmmdts, list_disj, list_fre, list_ordercd, "
           "list_node, list_depots) WHERE family = 'stock'";
}

Migration StockListColumns() {
    const std::string set = ListMembersSet();
    const std::string fillDepots =
        std::string("UPDATE ledger_doc AS d SET list_depots = COALESCE(") + kDepotsOfLines +
        ", ',') WHERE family = 'stock'";
    Migration m{"ledger_stock_list",
                1,
                {
                    "ALTER TABLE ledger_doc ADD COLUMN list_supp TEXT",
                    "ALTER TABLE ledger_doc ADD COLUMN list_cmmdts TEXT",
                    "ALTER TABLE ledger_doc ADD COLUMN list_disj TEXT",
                    "ALTER TABLE ledger_doc ADD COLUMN list_fre TEXT",
                    "ALTER TABLE ledger_doc ADD COLUMN list_ordercd TEXT",
                    "ALTER TABLE ledger_doc ADD COLUMN list_node TEXT",
                    "ALTER TABLE ledger_doc ADD COLUMN list_depots TEXT",
                    "UPDATE ledger_doc " + set + " WHERE family = 'stock'",
                    fillDepots,
                }};
    for (std::string& t : StockListTriggers(false))
        m.statements.push_back(std::move(t));
    m.statements.push_back(StockListIndex(false));
    return m;
}

const MigrationRegistrar kStockListColumns(StockListColumns());

// A version per stock document (`list_ver`, a random number each change), so that list rows
// written once can be shared between lists until the document changes. Writers that set a
// list column without it still give the document a new version.
Migration StockListVersions() {
    Migration m{"ledger_stock_list",
                2,
                {
                    "ALTER TABLE ledger_doc ADD COLUMN list_ver INTEGER",
                    "UPDATE ledger_doc SET list_ver = random() WHERE family = 'stock'",
                }};
    for (const char* t : kStockListTriggerNames)
        m.statements.push_back(std::string("DROP TRIGGER ") + t);
    for (std::string& t : StockListTriggers(true))
        m.statements.push_back(std::move(t));
    m.statements.push_back(
        "CREATE TRIGGER ledger_doc_list_version AFTER UPDATE OF list_supp, list_cmmdts, "
        "list_disj, list_fre, list_ordercd, list_node, list_depots ON ledger_doc WHEN "
        "(NEW.family = 'stock' OR OLD.family = 'stock') AND NEW.list_ver IS OLD.list_ver BEGIN "
        "UPDATE ledger_doc SET list_ver = random() WHERE rowid = NEW.rowid; END");
    m.statements.push_back("DROP INDEX ledger_doc_stock_list");
    m.statements.push_back(StockListIndex(true));
    return m;
}

const MigrationRegistrar kStockListVersions(StockListVersions());

// A save that inserts a stock document writes its list columns with it (where it is sure of
// them); the trigger fills only a row that leaves one NULL, instead of writing every new row a
// second time. The module's name sorts after the one whose trigger it replaces.
const MigrationRegistrar kListColumnsWrittenOnce({
    "ledger_written_list",
    1,
    {
        "DROP TRIGGER ledger_doc_list_insert",
        "CREATE TRIGGER ledger_doc_list_insert AFTER INSERT ON ledger_doc WHEN NEW.family = "
        "'stock' AND (NEW.list_supp IS NULL OR NEW.list_cmmdts IS NULL OR NEW.list_disj IS NULL "
        "OR NEW.list_fre IS NULL OR NEW.list_ordercd IS NULL OR NEW.list_node IS NULL OR "
        "NEW.list_depots IS NULL) " +
            ListInsertBody(true),
    },
});

} // namespace

} // namespace store::ledger
