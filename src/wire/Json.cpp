#include "Json.h"

#include <cctype>
#include <cstdlib>

namespace wire {

namespace {

// Recursive-descent reader for JSON plus bare keys and bare-word values.
class Reader {
public:
    explicit Reader(std::string_view t) : t_(t) {}

    bool Document(Json& out) {
        Skip();
        if (!Value(out))
            return false;
        Skip();
        if (p_ != t_.size())
            return Fail("trailing characters");
        return true;
    }
    std::string error;

private:
    bool Fail(const char* why) {
        if (error.empty())
            error = std::string(why) + " at " + std::to_string(p_);
        return false;
    }
    void Skip() {
        while (p_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[p_])))
            ++p_;
    }
    static bool BareChar(char c) {
        return !(std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == ':' || c == '{' ||
                 c == '}' || c == '[' || c == ']' || c == '"');
    }
    bool Value(Json& out) {
        if (++depth_ > 512)
            return Fail("nested too deep");
        Skip();
        if (p_ >= t_.size())
            return Fail("unexpected end");
        bool ok;
        const char c = t_[p_];
        if (c == '{')
            ok = Object(out);
        else if (c == '[')
            ok = Array(out);
        else if (c == '"') {
            std::string s;
            ok = String(s);
            if (ok)
                out = std::move(s);
        } else
            ok = Bare(out);
        --depth_;
        return ok;
    }
    bool Object(Json& out) {
        ++p_;
        out = Json::object();
        Skip();
        if (p_ < t_.size() && t_[p_] == '}') {
            ++p_;
            return true;
        }
        for (;;) {
            Skip();
            std::string key;
            if (p_ < t_.size() && t_[p_] == '"') {
                if (!String(key))
                    return false;
            } else {
                const size_t s = p_;
                while (p_ < t_.size() && BareChar(t_[p_]))
                    ++p_;
                if (p_ == s)
                    return Fail("key expected");
                key.assign(t_.substr(s, p_ - s));
            }
            Skip();
            if (p_ >= t_.size() || t_[p_] != ':')
                return Fail("':' expected");
            ++p_;
            Json v;
            if (!Value(v))
                return false;
            out[key] = std::move(v);
            Skip();
            if (p_ < t_.size() && t_[p_] == ',') {
                ++p_;
                continue;
            }
            if (p_ < t_.size() && t_[p_] == '}') {
                ++p_;
                return true;
            }
            return Fail("',' or '}' expected");
        }
    }
    bool Array(Json& out) {
        ++p_;
        out = Json::array();
        Skip();
        if (p_ < t_.size() && t_[p_] == ']') {
            ++p_;
            return true;
        }
        for (;;) {
            Json v;
            if (!Value(v))
                return false;
            out.push_back(std::move(v));
            Skip();
            if (p_ < t_.size() && t_[p_] == ',') {
                ++p_;
                continue;
            }
            if (p_ < t_.size() && t_[p_] == ']') {
                ++p_;
                return true;
            }
            return Fail("',' or ']' expected");
        }
    }
    bool String(std::string& out) {
        const size_t start = p_;
        ++p_;
        while (p_ < t_.size() && t_[p_] != '"') {
            if (t_[p_] == '\\')
                ++p_;
            ++p_;
        }
        if (p_ >= t_.size())
            return Fail("unterminated string");
        ++p_;
        try {
            out = Json::parse(t_.substr(start, p_ - start)).get<std::string>();
        } catch (const std::exception&) {
            return Fail("bad string");
        }
        return true;
    }
    bool Bare(Json& out) {
        const size_t s = p_;
        while (p_ < t_.size() && BareChar(t_[p_]))
            ++p_;
        if (p_ == s)
            return Fail("value expected");
        const std::string_view w = t_.substr(s, p_ - s);
        if (w == "true")
            out = true;
        else if (w == "false")
            out = false;
        else if (w == "null")
            out = nullptr;
        else {
            Json num = Json::parse(w, nullptr, false);
            if (!num.is_discarded() && num.is_number())
                out = std::move(num);
            else
                out = std::string(w);
        }
        return true;
    }

    std::string_view t_;
    size_t p_ = 0;
    int depth_ = 0;
};

} // namespace

ParseResult ParseLenient(std::string_view text) {
    ParseResult r;
    Reader reader(text);
    r.ok = reader.Document(r.value);
    if (!r.ok) {
        r.value = Json();
        r.error = reader.error;
    }
    return r;
}

std::string DumpCompact(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string DumpAscii(const Json& value) {
    return value.dump(-1, ' ', true, Json::error_handler_t::replace);
}

std::string ValueText(const Json& value) {
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return {};
    return DumpCompact(value);
}

} // namespace wire
