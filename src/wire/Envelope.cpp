/*
 * Builds and reads the texts of one exchange between client and service. On the way in, a form
 * body is split into fields, and the two scrambled fields are decoded and checked step by step
 * until an operation and its arguments remain. On the way back, a reply object is written as
 * compact JSON and read again into plain facts. Reading goes through the lenient parser, which
 * also takes unquoted keys. The functions share no state, and malformed input is reported as
 * nullopt, an error text or default values.
 */
#include "Envelope.h"

#include "Scrambler.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace wire {

namespace {

// Takes both letter cases; -1 marks a character that is no hex digit, which PercentDecode turns
// into a failure.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.' || c == '~';
}

// Works on bytes: a multi-byte character is rebuilt from its separate escapes, and the result is
// not checked for valid UTF-8.
std::optional<std::string> PercentDecode(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must be there: "%4" has size 2 and fails, while "%41" has size 3 and
            // gives 4 * 16 + 1 = 65, the letter A.
            if (i + 2 >= s.size())
                return std::nullopt;
            const int hi = HexValue(s[i + 1]);
            const int lo = HexValue(s[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// A state is a number or a text holding a whole number; anything else counts as 0.
int StateOf(const Json& v) {
    if (v.is_number_integer()) {
        const auto n = v.get<std::int64_t>();
        // Clamped before the cast: 3000000000 becomes 2147483647 rather than a wrapped negative
        // number.
        return n > INT32_MAX ? INT32_MAX : (n < INT32_MIN ? INT32_MIN : static_cast<int>(n));
    }
    if (v.is_number_unsigned())
        return INT32_MAX;
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // The parser reads a literal such as 1e999 as infinity, which has no int value.
        if (!std::isfinite(d))
            return 0;
        // The range is tested first because converting an out-of-range double to int is undefined.
        // Within the range the fraction is cut: 2.9 gives 2.
        return d >= INT32_MAX ? INT32_MAX : (d <= INT32_MIN ? INT32_MIN : static_cast<int>(d));
    }
    if (v.is_string()) {
        const std::string& s = v.get_ref<const std::string&>();
        size_t b = 0, e = s.size();
        while (b < e && s[b] == ' ')
            ++b;
        while (e > b && s[e - 1] == ' ')
            --e;
        if (b == e)
            return 0;
        const std::string t = s.substr(b, e - b);
        char* end = nullptr;
        errno = 0;
        const long long n = std::strtoll(t.c_str(), &end, 10);
        // The whole text must be used up: " 12 " gives 12, but "12a" gives 0. A number too large
        // for long long sets errno and gives 0 as well.
        if (errno != 0 || end != t.c_str() + t.size())
            return 0;
        return n > INT32_MAX ? INT32_MAX : (n < INT32_MIN ? INT32_MIN : static_cast<int>(n));
    }
    return 0;
}

} // namespace

// The arguments go in as a JSON string even when they hold JSON themselves, so valid UTF-8 comes
// back from DecodeRequest unchanged.
std::string BuildServiceRequest(const std::string& op, const std::string& args) {
    Json req = Json::object();
    req["QryType"] = op;
    req["QryData"] = args;
    return DumpCompact(req);
}

// Nothing is escaped here, so both arguments must be free of quotes and backslashes, as hex text
// is.
std::string BuildEnvelope(const std::string& userHex, const std::string& dataHex) {
    return "{userdata:\"" + userHex + "\", data:\"" + dataHex + "\"}";
}

// Fields come out in the map's name order. A space becomes %20, not '+', though PercentDecode
// reads both; the byte 0xE4 becomes %E4.
std::string EncodeForm(const std::map<std::string, std::string>& fields) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty())
            out += '&';
        for (const std::string* part : {&name, &value}) {
            for (unsigned char c : *part) {
                if (IsUnreserved(c)) {
                    out += static_cast<char>(c);
                } else {
                    out += '%';
                    out += digits[c >> 4];
                    out += digits[c & 0xF];
                }
            }
            // Written even before an empty value, so that ParseForm still counts the pair.
            if (part == &name)
                out += '=';
        }
    }
    return out;
}

// An empty body is a form without fields. Otherwise at least one '=' after a non-empty name is
// needed: "abc" fails, while "a=&b" gives a and b with empty values. A repeated name keeps its
// last value.
std::optional<std::map<std::string, std::string>> ParseForm(std::string_view body) {
    std::map<std::string, std::string> fields;
    if (body.empty())
        return fields;
    bool anyPair = false;
    size_t start = 0;
    // The last part ends at body.size(), which puts start one past it and ends the loop. Empty
    // parts, as in "a=1&&b=2", are skipped.
    while (start <= body.size()) {
        size_t amp = body.find('&', start);
        if (amp == std::string_view::npos)
            amp = body.size();
        const std::string_view part = body.substr(start, amp - start);
        if (!part.empty()) {
            const size_t eq = part.find('=');
            // Without '=', eq is npos and substr takes the whole part as the name.
            const auto name = PercentDecode(part.substr(0, eq));
            if (!name)
                return std::nullopt;
            std::string value;
            if (eq != std::string_view::npos) {
                const auto v = PercentDecode(part.substr(eq + 1));
                if (!v)
                    return std::nullopt;
                value = *v;
                if (!name->empty())
                    anyPair = true;
            }
            if (!name->empty())
                fields[*name] = std::move(value);
        }
        start = amp + 1;
    }
    if (!anyPair)
        return std::nullopt;
    return fields;
}

// Each failed check returns at once with its own message. ok is set only after the last one, so
// user, op and args count only when it is true.
DecodedRequest DecodeRequest(const std::string& userdataHex, const std::string& dataHex,
                             const std::string& requestKey) {
    DecodedRequest r;
    if (userdataHex.empty() || dataHex.empty()) {
        r.error = "请求数据为空，无法处理！";
        return r;
    }
    bool okUser = true, okData = true;
    const std::string userText = XorHexCodeUtf8(userdataHex, requestKey, false, &okUser);
    const std::string dataText = XorHexCodeUtf8(dataHex, requestKey, false, &okData);
    if (!okUser || !okData || userText.empty() || dataText.empty()) {
        r.error = "请求数据格式错误，无法解码！";
        return r;
    }
    ParseResult user = ParseLenient(userText);
    if (!user.ok || !user.value.is_object()) {
        r.error = "请求的用户信息格式错误！";
        return r;
    }
    ParseResult data = ParseLenient(dataText);
    if (!data.ok || !data.value.is_object()) {
        r.error = "请求的数据格式错误！";
        return r;
    }
    const Json& req = data.value;
    const auto type = req.find("QryType");
    if (type == req.end() || !type->is_string() || type->get_ref<const std::string&>().empty()) {
        r.error = "请求缺少操作名称！";
        return r;
    }
    const auto args = req.find("QryData");
    if (args == req.end()) {
        r.error = "请求缺少操作参数！";
        return r;
    }
    r.ok = true;
    r.user = std::move(user.value);
    r.op = type->get<std::string>();
    // Arguments sent as JSON rather than as a string arrive as their compact text, and null
    // arrives as an empty text.
    r.args = ValueText(*args);
    return r;
}

std::string BuildReply(const Json& val, int state, const std::string& mess,
                       const std::optional<Json>& messTip) {
    Json reply = Json::object();
    reply["val"] = val;
    reply["state"] = state;
    reply["mess"] = mess;
    // Without a value the member is left out altogether; a given JSON null is still written, and
    // FactsOfReply then sets hasMessTip.
    if (messTip)
        reply["MESSTip"] = *messTip;
    return DumpCompact(reply);
}

ReplyFacts ReadReply(const std::string& replyText) {
    const ParseResult r = ParseLenient(replyText);
    if (!r.ok || !r.value.is_object())
        return {};
    return FactsOfReply(r.value);
}

// A missing member leaves its default, so state 0 does not tell a missing state from one sent as
// 0.
ReplyFacts FactsOfReply(const Json& o) {
    ReplyFacts f;
    if (!o.is_object())
        return f;
    f.parsed = true;
    if (auto it = o.find("val"); it != o.end())
        f.valText = ValueText(*it);
    if (auto it = o.find("state"); it != o.end())
        f.state = StateOf(*it);
    if (auto it = o.find("mess"); it != o.end())
        f.mess = ValueText(*it);
    if (auto it = o.find("MESSTip"); it != o.end()) {
        f.hasMessTip = true;
        f.messTipText = ValueText(*it);
    }
    return f;
}

} // namespace wire
