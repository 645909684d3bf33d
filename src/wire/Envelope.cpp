#include "Envelope.h"

#include <charconv>

namespace wire {

std::string BuildServiceRequest(const std::string& op, const std::string& args) {
    Json req = Json::object();
    req["QryType"] = op;
    req["QryData"] = args;
    return DumpCompact(req);
}

std::string BuildEnvelope(const std::string& userHex, const std::string& dataHex) {
    return "{userdata:\"" + userHex + "\", data:\"" + dataHex + "\"}";
}

ReplyFacts ReadReply(const std::string& replyText) {
    ReplyFacts f;
    const ParseResult r = ParseLenient(replyText);
    if (!r.ok || !r.value.is_object())
        return f;
    f.parsed = true;
    const Json& o = r.value;
    if (o.contains("val"))
        f.valText = ValueText(o["val"]);
    if (o.contains("state")) {
        const Json& s = o["state"];
        if (s.is_number_integer())
            f.state = static_cast<int>(s.get<long long>());
        else if (s.is_number_float())
            f.state = static_cast<int>(s.get<double>());
        else if (s.is_string()) {
            const std::string t = s.get<std::string>();
            int v = 0;
            const auto res = std::from_chars(t.data(), t.data() + t.size(), v);
            if (res.ec == std::errc() && res.ptr == t.data() + t.size())
                f.state = v;
        }
    }
    if (o.contains("mess"))
        f.mess = ValueText(o["mess"]);
    if (o.contains("MESSTip")) {
        f.hasMessTip = true;
        f.messTipText = ValueText(o["MESSTip"]);
    }
    return f;
}

} // namespace wire
