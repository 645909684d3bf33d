#pragma once
// Messages addressed to the users of an account (the message board), and the account's notices
// (tips, reminders, notices, messages...) with a read state per user. The two are kept apart: the
// board is a conversation, notices are one-way.
#include "Db.h"

#include <cstdint>
#include <string>
#include <vector>

namespace store {

// toUser 0 addresses every user of the account. Returns the new message id.
std::int64_t AddMessage(Db& db, std::int64_t accountId, std::int64_t fromUser, std::int64_t toUser,
                        const std::string& text);
void MarkMessagesRead(Db& db, std::int64_t accountId, std::int64_t userId);
std::int64_t CountUnreadMessages(Db& db, std::int64_t accountId, std::int64_t userId);

// The support thread of an account: what its users wrote to the service's engineers and the
// engineers' answers, kept as board messages to or from kSupportEngineer. Answers count as
// unread board messages of the user they address.
constexpr std::int64_t kSupportEngineer = -1;

struct ThreadMessage {
    bool fromEngineer = false;
    std::string text;
    std::string date; // "yyyy-MM-dd hh:mm:ss"
};

std::int64_t AddSupportQuestion(Db& db, std::int64_t accountId, std::int64_t fromUser,
                                const std::string& text);
std::int64_t AddSupportAnswer(Db& db, std::int64_t accountId, std::int64_t toUser,
                              const std::string& text);
// Oldest first.
std::vector<ThreadMessage> SupportThread(Db& db, std::int64_t accountId);
void MarkSupportAnswersRead(Db& db, std::int64_t accountId, std::int64_t userId);

struct Notice {
    std::int64_t id = 0;
    int type = 0; // 0 提示, 1 提醒, 2 通知, 3 消息, 4 基础, 5 技巧, 6 资料
    std::string caption;
    std::string text;
    std::string date;  // "yyyy-MM-dd hh:mm:ss"
    bool read = false; // for the user who asked
};

struct NoticeQuery {
    std::int64_t accountId = 0;
    std::int64_t userId = 0;
    std::string fromDate; // "yyyy-MM-dd" or empty
    std::string toDate;   // "yyyy-MM-dd" or empty (inclusive)
    int type = -1;        // -1 = any
};

// toUser 0 addresses every user of the account; date empty = now. Returns the new notice id.
std::int64_t AddNotice(Db& db, std::int64_t accountId, int type, const std::string& caption,
                       const std::string& text, std::int64_t toUser = 0,
                       const std::string& date = {});
// The notices addressed to the user, newest first.
std::vector<Notice> ReadNotices(Db& db, const NoticeQuery& query);
void MarkNoticesRead(Db& db, std::int64_t accountId, std::int64_t userId);
std::int64_t CountUnreadNotices(Db& db, std::int64_t accountId, std::int64_t userId);

} // namespace store
