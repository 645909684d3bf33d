/*
 * Holds the settings as text in one map: the constructor fills in defaults, and later assignments
 * from a file or a single key=value text overwrite them. Numbers are parsed at each read, so a
 * malformed one shows up only as the caller's fallback. The map has no lock, so loading has to be
 * finished before several threads read it.
 */
#include "ServiceSettings.h"

#include <cstdlib>
#include <fstream>

namespace service {

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r'))
        ++b;
    // Stops at b, so a text of blanks only gives an empty string. Dropping '\r' lets files with
    // Windows line ends load.
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r'))
        --e;
    return s.substr(b, e - b);
}

} // namespace

ServiceSettings::ServiceSettings() {
    // The shared scrambling keys; the client holds the same defaults.
    values_["request_key"] = "731";
    values_["remember_key"] = "20261221";
    values_["cached_answer_key"] = "qsky";
    // Password hashing cost (argon2id): 19 MiB and two passes. Requests of a logged-in session
    // are checked against remembered verified parts, so only logins pay for it.
    values_["pwhash_opslimit"] = "2";
    values_["pwhash_memlimit"] = "19922944";
    values_["keep_alive_max_count"] = "1000";
    values_["keep_alive_timeout"] = "2";
    values_["payload_max_bytes"] = "33554432";
}

bool ServiceSettings::loadFile(const std::string& path, std::string* error) {
    std::ifstream in(path);
    if (!in)
        return true;
    std::string line;
    int lineNo = 0;
    while (std::getline(in, line)) {
        ++lineNo;
        const std::string t = Trim(line);
        if (t.empty() || t[0] == '#')
            continue;
        if (!setFromText(t)) {
            // Assignments from the lines before the bad one stay in force; nothing is rolled back.
            if (error)
                *error = path + ":" + std::to_string(lineNo) + ": expected key=value";
            return false;
        }
    }
    return true;
}

bool ServiceSettings::setFromText(const std::string& assignment) {
    // Only the first '=' splits: "a=b=c" sets a to "b=c".
    const size_t eq = assignment.find('=');
    if (eq == std::string::npos)
        return false;
    const std::string key = Trim(assignment.substr(0, eq));
    if (key.empty())
        return false;
    values_[key] = Trim(assignment.substr(eq + 1));
    return true;
}

std::string ServiceSettings::text(const std::string& key, const std::string& fallback) const {
    const auto it = values_.find(key);
    return it == values_.end() ? fallback : it->second;
}

std::int64_t ServiceSettings::number(const std::string& key, std::int64_t fallback) const {
    const auto it = values_.find(key);
    // A key set to nothing ("x=") counts as absent here, while text() returns the empty value.
    if (it == values_.end() || it->second.empty())
        return fallback;
    char* end = nullptr;
    const long long v = std::strtoll(it->second.c_str(), &end, 10);
    // The whole text must be a number: "12k" stops at 'k' and gives the fallback, not 12.
    return (end && *end == '\0') ? v : fallback;
}

} // namespace service
