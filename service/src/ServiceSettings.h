#pragma once
// The service's settings: built-in defaults, then <data>/service.conf, then --set options.
#include <cstdint>
#include <map>
#include <string>

namespace service {

class ServiceSettings {
public:
    ServiceSettings();

    // Reads key=value lines; blank lines and lines starting with '#' are skipped.
    // A missing file is not an error.
    bool loadFile(const std::string& path, std::string* error);
    void set(const std::string& key, const std::string& value) { values_[key] = value; }
    // "key=value"; false when there is no '=' or the key is empty.
    bool setFromText(const std::string& assignment);

    std::string text(const std::string& key, const std::string& fallback = {}) const;
    std::int64_t number(const std::string& key, std::int64_t fallback) const;

    std::string requestKey() const { return text("request_key"); }
    std::string rememberKey() const { return text("remember_key"); }
    std::string cachedAnswerKey() const { return text("cached_answer_key"); }

private:
    std::map<std::string, std::string> values_;
};

} // namespace service
