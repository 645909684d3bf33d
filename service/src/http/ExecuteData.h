#pragma once
// The operation endpoint: form fields in, reply text out.
#include "ServiceSettings.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace service {

// Writes a whole reply piece by piece; false when it could not finish.
using ReplyStream = std::function<bool(const std::function<bool(std::string_view)>& out)>;

struct ExecuteOutcome {
    std::string reply;  // the reply JSON text (UTF-8)
    ReplyStream stream; // when set, the reply is written by it instead (reply stays empty)
    std::string op;     // for the log; empty when the request did not decode
    int state = 0;
    std::string error; // an internal failure, for the log only
};

// fields is nullopt when the body was not a form.
ExecuteOutcome ExecuteData(const std::optional<std::map<std::string, std::string>>& fields,
                           const std::string& dbPath, const ServiceSettings& settings);

// The operations that a request without a logged-in user may call.
bool IsPreLoginOperation(const std::string& op);

} // namespace service
