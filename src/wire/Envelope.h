#pragma once
// The request and reply forms spoken between the client and the service.
#include "Json.h"
#include <map>
#include <optional>
#include <string>

namespace wire {

// {"QryType": op, "QryData": args}: both JSON strings.
std::string BuildServiceRequest(const std::string& op, const std::string& args);

// {userdata:"<U>", data:"<D>"}: unquoted keys, one blank after the comma, nothing else.
std::string BuildEnvelope(const std::string& userHex, const std::string& dataHex);

// application/x-www-form-urlencoded body <-> fields. Parsing fails (nullopt) on a body that
// is not a form (bad percent escapes, no name=value pairs).
std::string EncodeForm(const std::map<std::string, std::string>& fields);
std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body);

// The two fields unscrambled and read on the service side.
struct DecodedRequest {
    bool ok = false;
    std::string error; // Chinese message for the reply when !ok
    Json user;         // the RequestUserData object
    std::string op;    // QryType
    std::string args;  // QryData
};
DecodedRequest DecodeRequest(const std::string& userdataHex, const std::string& dataHex,
                             const std::string& requestKey);

// A reply {val, state, mess, MESSTip?} as the service writes it (compact UTF-8 JSON).
std::string BuildReply(const Json& val, int state, const std::string& mess,
                       const std::optional<Json>& messTip = std::nullopt);

// What the client reads from a reply text.
struct ReplyFacts {
    bool parsed = false; // the text is a JSON object
    std::string valText; // ValueText(val), "" when missing
    int state = 0;       // number or numeric text; missing/non-numeric = 0
    std::string mess;    // "" when missing
    bool hasMessTip = false;
    std::string messTipText; // ValueText(MESSTip)
};
ReplyFacts ReadReply(const std::string& replyText);
// The same from a reply object already read (not parsed when it is no object).
ReplyFacts FactsOfReply(const Json& reply);

} // namespace wire
