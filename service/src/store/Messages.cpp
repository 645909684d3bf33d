#include "Messages.h"

#include "Accounts.h"
#include "Schema.h"

namespace store {

namespace {

const MigrationRegistrar kMessagesSchema(
    {"messages",
     1,
     {"CREATE TABLE messages (account_id BIGINT NOT NULL, id BIGINT NOT NULL, from_user BIGINT "
      "NOT NULL, to_user BIGINT NOT NULL, body TEXT NOT NULL, created VARCHAR(19) NOT NULL, "
      "PRIMARY KEY (account_id, id))",
      "CREATE TABLE message_reads (account_id BIGINT NOT NULL, message_id BIGINT NOT NULL, "
      "user_id BIGINT NOT NULL, PRIMARY KEY (account_id, message_id, user_id))"}});

} // namespace

std::int64_t AddMessage(Db& db, std::int64_t accountId, std::int64_t fromUser, std::int64_t toUser,
                        const std::string& text) {
    Transaction tx(db);
    const std::int64_t id = NextSequenceValue(db, accountId, "message");
    Stmt ins(db, "INSERT INTO messages (account_id, id, from_user, to_user, body, created) "
                 "VALUES (?, ?, ?, ?, ?, ?)");
    ins.bind(1, accountId).bind(2, id).bind(3, fromUser).bind(4, toUser).bind(5, text);
    ins.bind(6, NowText()).run();
    tx.commit();
    return id;
}

void MarkMessagesRead(Db& db, std::int64_t accountId, std::int64_t userId) {
    Stmt ins(db, "INSERT INTO message_reads (account_id, message_id, user_id) SELECT m.account_id, "
                 "m.id, ? FROM messages m WHERE m.account_id = ? AND (m.to_user = ? OR m.to_user "
                 "= 0) AND NOT EXISTS (SELECT 1 FROM message_reads r WHERE r.account_id = "
                 "m.account_id AND r.message_id = m.id AND r.user_id = ?)");
    ins.bind(1, userId).bind(2, accountId).bind(3, userId).bind(4, userId).run();
}

std::int64_t CountUnreadMessages(Db& db, std::int64_t accountId, std::int64_t userId) {
    Stmt q(db, "SELECT COUNT(*) FROM messages m WHERE m.account_id = ? AND (m.to_user = ? OR "
               "m.to_user = 0) AND m.from_user <> ? AND NOT EXISTS (SELECT 1 FROM message_reads "
               "r WHERE r.account_id = m.account_id AND r.message_id = m.id AND r.user_id = ?)");
    q.bind(1, accountId).bind(2, userId).bind(3, userId).bind(4, userId);
    return q.step() ? q.integer(0) : 0;
}

} // namespace store
