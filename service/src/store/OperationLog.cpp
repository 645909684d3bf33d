/*
 * Stores and reads the change history of records in one table, keyed by account and by an id drawn
 * from a sequence for that account. AppendOperationLog takes the next id, writes one row and
 * returns the id; ReadOperationLog turns a query into one fixed SELECT and gives the matching rows
 * back in id order. Neither function begins or commits a transaction here, so that stays with the
 * caller.
 */
#include "OperationLog.h"

#include "Accounts.h"
#include "Schema.h"

namespace store {

namespace {

const MigrationRegistrar kOperationLogSchema(
    {"operation_log",
     1,
     {"CREATE TABLE operation_log (account_id BIGINT NOT NULL, id BIGINT NOT NULL, re_code "
      "INTEGER NOT NULL, data_id BIGINT NOT NULL, kind_name TEXT NOT NULL, operation TEXT NOT "
      "NULL, user_id BIGINT NOT NULL, user_name TEXT NOT NULL, machine_name TEXT NOT NULL, "
      "description TEXT NOT NULL, old_data TEXT NOT NULL, logged VARCHAR(19) NOT NULL, PRIMARY "
      "KEY (account_id, id))",
      "CREATE INDEX operation_log_record ON operation_log (account_id, re_code, data_id)"}});

} // namespace

std::int64_t AppendOperationLog(Db& db, const OperationLogEntry& e) {
    const std::int64_t id = NextSequenceValue(db, e.accountId, "operation_log");
    // The twelve placeholders follow the column list, and the bind numbers below follow both. A
    // new column needs a change in all three places, in the schema and in the reader.
    Stmt ins(db, "INSERT INTO operation_log (account_id, id, re_code, data_id, kind_name, "
                 "operation, user_id, user_name, machine_name, description, old_data, logged) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    ins.bind(1, e.accountId).bind(2, id).bind(3, e.reCode).bind(4, e.dataId).bind(5, e.kindName);
    ins.bind(6, e.operation).bind(7, e.userId).bind(8, e.userName).bind(9, e.machineName);
    ins.bind(10, e.description).bind(11, e.oldData).bind(12, e.date.empty() ? NowText() : e.date);
    ins.run();
    return id;
}

std::vector<OperationLogEntry> ReadOperationLog(Db& db, const OperationLogQuery& q) {
    // Every filter is bound; an unused one is matched by its "any" value.
    Stmt sel(db, "SELECT re_code, data_id, kind_name, operation, user_id, user_name, "
                 "machine_name, description, old_data, logged FROM operation_log WHERE "
                 "account_id = ? AND (? = 0 OR re_code = ?) AND (? = 0 OR data_id = ?) AND (? = "
                 "0 OR user_id = ?) AND (? = '' OR substr(logged, 1, 10) >= ?) AND (? = '' OR "
                 "substr(logged, 1, 10) <= ?) AND (? = '' OR operation = ?) ORDER BY id");
    // Parameter 1 is the account; each filter after it takes two neighbouring parameters, the
    // first to switch it off and the second to compare. Six filters make parameters 2 to 13. The
    // dates compare with the first ten characters of logged, so a toDate of 2024-03-05 still takes
    // in an entry of 2024-03-05 18:30:00.
    sel.bind(1, q.accountId).bind(2, q.reCode).bind(3, q.reCode).bind(4, q.dataId);
    sel.bind(5, q.dataId).bind(6, q.userId).bind(7, q.userId).bind(8, q.fromDate);
    sel.bind(9, q.fromDate).bind(10, q.toDate).bind(11, q.toDate).bind(12, q.operation);
    sel.bind(13, q.operation);
    std::vector<OperationLogEntry> out;
    while (sel.step()) {
        OperationLogEntry e;
        // The account is not selected, because the WHERE clause already fixes it. Result columns
        // count from 0, while bound parameters count from 1.
        e.accountId = q.accountId;
        e.reCode = static_cast<int>(sel.integer(0));
        e.dataId = sel.integer(1);
        e.kindName = sel.text(2);
        e.operation = sel.text(3);
        e.userId = sel.integer(4);
        e.userName = sel.text(5);
        e.machineName = sel.text(6);
        e.description = sel.text(7);
        e.oldData = sel.text(8);
        e.date = sel.text(9);
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace store
