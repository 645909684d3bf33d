#pragma once
// Messages addressed to the users of an account (the message board).
#include "Db.h"

#include <cstdint>
#include <string>

namespace store {

// toUser 0 addresses every user of the account. Returns the new message id.
std::int64_t AddMessage(Db& db, std::int64_t accountId, std::int64_t fromUser, std::int64_t toUser,
                        const std::string& text);
void MarkMessagesRead(Db& db, std::int64_t accountId, std::int64_t userId);
std::int64_t CountUnreadMessages(Db& db, std::int64_t accountId, std::int64_t userId);

} // namespace store
