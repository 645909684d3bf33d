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

// The document ledger is the source of every figure; until an account stores documents there
// is nothing to count, and the desktop shows zeros rather than invented figures.
HomeCounter HomeCounterFigure(Db&, std::int64_t, const std::string&, const std::string&) {
    return {};
}

std::vector<std::int64_t> HomeChartFigures(Db&, std::int64_t, const std::string&,
                                           const std::vector<std::string>& days) {
    return std::vector<std::int64_t>(days.size(), 0);
}

} // namespace store
