#include "HomeStore.h"

#include "Schema.h"

namespace store {

namespace {

const MigrationRegistrar kHomeSchema(
    {"home",
     1,
     {"CREATE TABLE user_boards (account_id BIGINT NOT NULL, user_id BIGINT NOT NULL, board "
      "VARCHAR(16) NOT NULL, PRIMARY KEY (account_id, user_id))"}});

} // namespace

void SetUserBoard(Db& db, std::int64_t accountId, std::int64_t userId, const std::string& board) {
    Stmt del(db, "DELETE FROM user_boards WHERE account_id = ? AND user_id = ?");
    del.bind(1, accountId).bind(2, userId).run();
    Stmt ins(db, "INSERT INTO user_boards (account_id, user_id, board) VALUES (?, ?, ?)");
    ins.bind(1, accountId).bind(2, userId).bind(3, board).run();
}

std::optional<std::string> UserBoard(Db& db, std::int64_t accountId, std::int64_t userId) {
    Stmt sel(db, "SELECT board FROM user_boards WHERE account_id = ? AND user_id = ?");
    sel.bind(1, accountId).bind(2, userId);
    if (sel.step())
        return sel.text(0);
    return std::nullopt;
}

namespace {

// Open orders of one kind: some line not yet fully taken into or out of stock. `planned`
// limits them to those whose delivery date is the given day.
HomeCounter OpenOrders(Db& db, std::int64_t account, int reCode, const std::string& planned,
                       const std::string& upTo) {
    Stmt q(db, "SELECT COUNT(*), COALESCE(SUM(d.amount), 0) FROM ledger_doc d WHERE "
               "d.account_id = ? AND d.family = 'order' AND d.recode = ? AND (? = '' OR "
               "substr(COALESCE(json_extract(d.head, '$.o_dh_date'), ''), 1, 10) = ?) AND (? = '' "
               "OR d.doc_date <= ?) AND EXISTS (SELECT 1 FROM ledger_line l WHERE l.account_id = "
               "d.account_id AND l.doc_id = d.doc_id AND l.qty > (SELECT COALESCE(SUM(s.qty), 0) "
               "FROM ledger_line s JOIN ledger_doc sd ON sd.account_id = s.account_id AND "
               "sd.doc_id = s.doc_id WHERE s.account_id = l.account_id AND s.order_line_id = "
               "l.line_id AND (? = '' OR sd.doc_date <= ?)))");
    q.bind(1, account).bind(2, reCode).bind(3, planned).bind(4, planned).bind(5, upTo);
    q.bind(6, upTo).bind(7, upTo).bind(8, upTo);
    HomeCounter c;
    if (q.step()) {
        c.count = q.integer(0);
        c.amount = q.integer(1);
    }
    return c;
}

// Partners whose open balance of the kind is not zero, and the sum of those balances.
HomeCounter OpenBalances(Db& db, std::int64_t account, const char* kind, const std::string& upTo) {
    Stmt q(db, "SELECT COUNT(*), COALESCE(SUM(b), 0) FROM (SELECT SUM(direction * (amount - "
               "settled)) AS b FROM ledger_open_item WHERE account_id = ? AND kind = ? AND (? = '' "
               "OR doc_date <= ?) GROUP BY partner_id) WHERE b <> 0");
    q.bind(1, account).bind(2, kind).bind(3, upTo).bind(4, upTo);
    HomeCounter c;
    if (q.step()) {
        c.count = q.integer(0);
        c.amount = q.integer(1);
    }
    return c;
}

// Commodities short of the minimum set for a warehouse, outside the limits they are watched
// for, or negative in some warehouse.
HomeCounter StockWarnings(Db& db, std::int64_t account) {
    Stmt q(db, "SELECT COUNT(*) FROM (SELECT s.commodity_id FROM ledger_stock s WHERE "
               "s.account_id = ? AND s.qty < 0 UNION SELECT m.commodity_id FROM min_stock m WHERE "
               "m.account_id = ? AND m.min_qty > 0 AND COALESCE((SELECT s.qty FROM ledger_stock s "
               "WHERE s.account_id = m.account_id AND s.commodity_id = m.commodity_id AND "
               "s.depot_id = m.depot_id), 0) < m.min_qty UNION SELECT c.c_ID FROM cmmdt c WHERE "
               "c.UserCode = ? AND c.c_isReDepot = 1 AND c.c_isDisable = 0 AND ((SELECT "
               "COALESCE(SUM(s.qty), 0) FROM ledger_stock s WHERE s.account_id = c.UserCode AND "
               "s.commodity_id = c.c_ID) < c.c_minNum OR (c.c_maxNum > 0 AND (SELECT "
               "COALESCE(SUM(s.qty), 0) FROM ledger_stock s WHERE s.account_id = c.UserCode AND "
               "s.commodity_id = c.c_ID) > c.c_maxNum)))");
    q.bind(1, account).bind(2, account).bind(3, account);
    HomeCounter c;
    if (q.step())
        c.count = q.integer(0);
    return c;
}

// Unaudited documents among the four kinds given (0 where a slot is unused), or of a whole
// family when one is named.
HomeCounter Unaudited(Db& db, std::int64_t account, const int (&kinds)[4], const std::string& upTo,
                      const std::string& family = {}) {
    Stmt q(db, "SELECT COUNT(*), COALESCE(SUM(amount), 0) FROM ledger_doc WHERE account_id = ? "
               "AND auditing = 0 AND (recode IN (?, ?, ?, ?) OR family = ?) AND (? = '' OR "
               "doc_date <= ?)");
    q.bind(1, account);
    for (int i = 0; i < 4; ++i)
        q.bind(2 + i, kinds[i]);
    q.bind(6, family.empty() ? std::string("-") : family).bind(7, upTo).bind(8, upTo);
    HomeCounter c;
    if (q.step()) {
        c.count = q.integer(0);
        c.amount = q.integer(1);
    }
    return c;
}

// Amount of one day's stock documents: the first kind counts in, the second (its return) out.
std::int64_t DayTurnover(Db& db, std::int64_t account, int kind, int returnKind,
                         const std::string& day) {
    Stmt q(db, "SELECT COALESCE(SUM(CASE WHEN recode = ? THEN amount ELSE -amount END), 0) FROM "
               "ledger_doc WHERE account_id = ? AND family = 'stock' AND recode IN (?, ?) AND "
               "doc_date = ?");
    q.bind(1, kind).bind(2, account).bind(3, kind).bind(4, returnKind).bind(5, day);
    return q.step() ? q.integer(0) : 0;
}

// The open balance of the kind over the items dated up to the day.
std::int64_t BalanceUpTo(Db& db, std::int64_t account, const char* kind, const std::string& day) {
    Stmt q(db, "SELECT COALESCE(SUM(direction * (amount - settled)), 0) FROM ledger_open_item "
               "WHERE account_id = ? AND kind = ? AND doc_date <= ?");
    q.bind(1, account).bind(2, kind).bind(3, day);
    return q.step() ? q.integer(0) : 0;
}

// The stock value at the end of the day.
std::int64_t StockValueUpTo(Db& db, std::int64_t account, const std::string& day) {
    Stmt q(db, "SELECT COALESCE(SUM(cost), 0) FROM ledger_move WHERE account_id = ? AND "
               "move_date <= ?");
    q.bind(1, account).bind(2, day);
    return q.step() ? q.integer(0) : 0;
}

} // namespace

// Every figure comes from the document ledger. Inventory documents (transfers, counts) are not
// kept there yet, so T11 counts nothing rather than invent figures.
HomeCounter HomeCounterFigure(Db& db, std::int64_t accountId, const std::string& code,
                              const std::string& today, const std::string& upTo) {
    static const int kPurchaseKinds[4] = {10001, 10018, 10002, 10003};
    static const int kSalesKinds[4] = {10004, 10019, 10005, 10006};
    static const int kNoKinds[4] = {0, 0, 0, 0};
    // The deliveries planned for the day the figure stands at.
    const std::string day = upTo.empty() ? today : upTo;
    if (code == "T1")
        return OpenOrders(db, accountId, 10001, "", upTo);
    if (code == "T2")
        return OpenOrders(db, accountId, 10001, day, upTo);
    if (code == "T3")
        return OpenOrders(db, accountId, 10004, "", upTo);
    if (code == "T4")
        return OpenOrders(db, accountId, 10004, day, upTo);
    if (code == "T5")
        return OpenBalances(db, accountId, "payable", upTo);
    if (code == "T6")
        return OpenBalances(db, accountId, "receivable", upTo);
    if (code == "T7")
        return StockWarnings(db, accountId);
    if (code == "T8")
        return Unaudited(db, accountId, kPurchaseKinds, upTo);
    if (code == "T9")
        return Unaudited(db, accountId, kSalesKinds, upTo);
    if (code == "T10")
        return Unaudited(db, accountId, kNoKinds, upTo, "finance");
    return {};
}

std::vector<std::int64_t> HomeChartFigures(Db& db, std::int64_t accountId, const std::string& code,
                                           const std::vector<std::string>& days) {
    std::vector<std::int64_t> out;
    out.reserve(days.size());
    for (const std::string& day : days) {
        std::int64_t v = 0;
        if (code == "C1")
            v = DayTurnover(db, accountId, 10005, 10006, day);
        else if (code == "C2")
            v = DayTurnover(db, accountId, 10002, 10003, day);
        else if (code == "C3")
            v = BalanceUpTo(db, accountId, "payable", day);
        else if (code == "C4")
            v = BalanceUpTo(db, accountId, "receivable", day);
        else if (code == "C5")
            v = StockValueUpTo(db, accountId, day);
        out.push_back(v);
    }
    return out;
}

} // namespace store
