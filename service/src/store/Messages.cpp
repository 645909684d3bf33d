/*
 * Stores an account's board messages and its notices in two parallel table pairs: one row per
 * item, plus a row in a reads table for each user who has read it. An item is unread for a user as
 * long as that reads row is missing, so one broadcast row (to_user 0) can be read by some users
 * and unread by others. The add functions draw an id from a per-account sequence and insert the
 * item; the mark functions fill in missing reads rows; the count functions count the items that
 * lack one. Support questions and answers have no tables of their own and travel through the
 * message functions with kSupportEngineer as one of the two parties.
 */
#include "Messages.h"

#include "Accounts.h"
#include "Schema.h"

namespace store {

namespace {

// Ids are unique only within an account, so the reads key carries account_id too and every lookup
// must match on both columns.
const MigrationRegistrar kMessagesSchema(
    {"messages",
     1,
     {"CREATE TABLE messages (account_id BIGINT NOT NULL, id BIGINT NOT NULL, from_user BIGINT "
      "NOT NULL, to_user BIGINT NOT NULL, body TEXT NOT NULL, created VARCHAR(19) NOT NULL, "
      "PRIMARY KEY (account_id, id))",
      "CREATE TABLE message_reads (account_id BIGINT NOT NULL, message_id BIGINT NOT NULL, "
      "user_id BIGINT NOT NULL, PRIMARY KEY (account_id, message_id, user_id))"}});

const MigrationRegistrar kNoticesSchema(
    {"notices",
     1,
     {"CREATE TABLE notices (account_id BIGINT NOT NULL, id BIGINT NOT NULL, to_user BIGINT NOT "
      "NULL, type INTEGER NOT NULL, caption TEXT NOT NULL, body TEXT NOT NULL, created "
      "VARCHAR(19) NOT NULL, PRIMARY KEY (account_id, id))",
      "CREATE TABLE notice_reads (account_id BIGINT NOT NULL, notice_id BIGINT NOT NULL, "
      "user_id BIGINT NOT NULL, PRIMARY KEY (account_id, notice_id, user_id))"}});

} // namespace

// Drawing the id and inserting the row share one transaction, so both are committed together.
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

// The NOT EXISTS test limits the insert to messages without a reads row; without it a second call
// would break the primary key of message_reads. Broadcasts the user wrote are marked as well.
void MarkMessagesRead(Db& db, std::int64_t accountId, std::int64_t userId) {
    Stmt ins(db, "INSERT INTO message_reads (account_id, message_id, user_id) SELECT m.account_id, "
                 "m.id, ? FROM messages m WHERE m.account_id = ? AND (m.to_user = ? OR m.to_user "
                 "= 0) AND NOT EXISTS (SELECT 1 FROM message_reads r WHERE r.account_id = "
                 "m.account_id AND r.message_id = m.id AND r.user_id = ?)");
    ins.bind(1, userId).bind(2, accountId).bind(3, userId).bind(4, userId).run();
}

// The user's own messages are left out, so a broadcast does not count as unread for its sender,
// though it does for everyone else.
std::int64_t CountUnreadMessages(Db& db, std::int64_t accountId, std::int64_t userId) {
    Stmt q(db, "SELECT COUNT(*) FROM messages m WHERE m.account_id = ? AND (m.to_user = ? OR "
               "m.to_user = 0) AND m.from_user <> ? AND NOT EXISTS (SELECT 1 FROM message_reads "
               "r WHERE r.account_id = m.account_id AND r.message_id = m.id AND r.user_id = ?)");
    q.bind(1, accountId).bind(2, userId).bind(3, userId).bind(4, userId);
    return q.step() ? q.integer(0) : 0;
}

// The addressee is -1, which matches neither a user's id nor the broadcast 0, so a question does
// not raise the unread count of the account's other users.
std::int64_t AddSupportQuestion(Db& db, std::int64_t accountId, std::int64_t fromUser,
                                const std::string& text) {
    return AddMessage(db, accountId, fromUser, kSupportEngineer, text);
}

std::int64_t AddSupportAnswer(Db& db, std::int64_t accountId, std::int64_t toUser,
                              const std::string& text) {
    return AddMessage(db, accountId, kSupportEngineer, toUser, text);
}

// The thread belongs to the whole account: questions from all its users appear together, in id
// order.
std::vector<ThreadMessage> SupportThread(Db& db, std::int64_t accountId) {
    Stmt q(db, "SELECT from_user, body, created FROM messages WHERE account_id = ? AND "
               "(from_user = ? OR to_user = ?) ORDER BY id");
    q.bind(1, accountId).bind(2, kSupportEngineer).bind(3, kSupportEngineer);
    std::vector<ThreadMessage> out;
    while (q.step())
        out.push_back({q.integer(0) == kSupportEngineer, q.text(1), q.text(2)});
    return out;
}

// Marks only what the engineer sent, so other board messages stay unread when a user opens just
// the support thread.
void MarkSupportAnswersRead(Db& db, std::int64_t accountId, std::int64_t userId) {
    Stmt ins(db, "INSERT INTO message_reads (account_id, message_id, user_id) SELECT m.account_id, "
                 "m.id, ? FROM messages m WHERE m.account_id = ? AND m.from_user = ? AND "
                 "(m.to_user = ? OR m.to_user = 0) AND NOT EXISTS (SELECT 1 FROM message_reads r "
                 "WHERE r.account_id = m.account_id AND r.message_id = m.id AND r.user_id = ?)");
    ins.bind(1, userId).bind(2, accountId).bind(3, kSupportEngineer).bind(4, userId);
    ins.bind(5, userId).run();
}

// A given date is stored as passed, and ReadNotices sorts and filters on its text, so it must keep
// the "yyyy-MM-dd hh:mm:ss" form.
std::int64_t AddNotice(Db& db, std::int64_t accountId, int type, const std::string& caption,
                       const std::string& text, std::int64_t toUser, const std::string& date) {
    Transaction tx(db);
    const std::int64_t id = NextSequenceValue(db, accountId, "notice");
    Stmt ins(db, "INSERT INTO notices (account_id, id, to_user, type, caption, body, created) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?)");
    ins.bind(1, accountId).bind(2, id).bind(3, toUser).bind(4, type).bind(5, caption);
    ins.bind(6, text).bind(7, date.empty() ? NowText() : date).run();
    tx.commit();
    return id;
}

// Each optional filter is bound twice: once to test whether it is off (empty date, negative type)
// and once to compare. Dates are compared on their first 10 characters, which makes toDate
// inclusive: "2024-05-31 18:00:00" is cut to "2024-05-31" and passes a toDate of "2024-05-31",
// while the full text would sort after it. Reading does not mark anything as read.
std::vector<Notice> ReadNotices(Db& db, const NoticeQuery& q) {
    Stmt sel(db, "SELECT n.id, n.type, n.caption, n.body, n.created, EXISTS (SELECT 1 FROM "
                 "notice_reads r WHERE r.account_id = n.account_id AND r.notice_id = n.id AND "
                 "r.user_id = ?) FROM notices n WHERE n.account_id = ? AND (n.to_user = ? OR "
                 "n.to_user = 0) AND (? = '' OR substr(n.created, 1, 10) >= ?) AND (? = '' OR "
                 "substr(n.created, 1, 10) <= ?) AND (? < 0 OR n.type = ?) ORDER BY n.created "
                 "DESC, n.id DESC");
    // The first placeholder is the user id inside the EXISTS column, ahead of the account id,
    // because binding follows the order of the SQL text.
    sel.bind(1, q.userId).bind(2, q.accountId).bind(3, q.userId).bind(4, q.fromDate);
    sel.bind(5, q.fromDate).bind(6, q.toDate).bind(7, q.toDate).bind(8, q.type).bind(9, q.type);
    std::vector<Notice> out;
    while (sel.step()) {
        Notice n;
        n.id = sel.integer(0);
        n.type = static_cast<int>(sel.integer(1));
        n.caption = sel.text(2);
        n.text = sel.text(3);
        n.date = sel.text(4);
        n.read = sel.integer(5) != 0;
        out.push_back(std::move(n));
    }
    return out;
}

void MarkNoticesRead(Db& db, std::int64_t accountId, std::int64_t userId) {
    Stmt ins(db, "INSERT INTO notice_reads (account_id, notice_id, user_id) SELECT n.account_id, "
                 "n.id, ? FROM notices n WHERE n.account_id = ? AND (n.to_user = ? OR n.to_user "
                 "= 0) AND NOT EXISTS (SELECT 1 FROM notice_reads r WHERE r.account_id = "
                 "n.account_id AND r.notice_id = n.id AND r.user_id = ?)");
    ins.bind(1, userId).bind(2, accountId).bind(3, userId).bind(4, userId).run();
}

// Uses the same addressee test as MarkNoticesRead, so the count drops to 0 after that call until
// another notice arrives. Notices have no sender to exclude.
std::int64_t CountUnreadNotices(Db& db, std::int64_t accountId, std::int64_t userId) {
    Stmt q(db, "SELECT COUNT(*) FROM notices n WHERE n.account_id = ? AND (n.to_user = ? OR "
               "n.to_user = 0) AND NOT EXISTS (SELECT 1 FROM notice_reads r WHERE r.account_id "
               "= n.account_id AND r.notice_id = n.id AND r.user_id = ?)");
    q.bind(1, accountId).bind(2, userId).bind(3, userId);
    return q.step() ? q.integer(0) : 0;
}

} // namespace store
