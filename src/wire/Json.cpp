/*
 * Reads JSON-like text into a Json value and writes values back as text. LenientReader descends
 * recursively through one text: each read method starts at its value, leaves pos_ just after it,
 * and on the first failure the whole run ends with a message and an offset. It goes beyond strict
 * JSON by taking bare words as keys and texts, but brackets, commas and escapes must be right.
 * Members the caller did not ask for are skipped under the same checks. On the writing side,
 * broken UTF-8 is replaced instead of failing.
 */
#include "Json.h"

#include "Scrambler.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace wire {

namespace {

// Values nest by recursion, so this bounds the stack. The outermost value has depth 0: a value
// inside 256 containers is read, one inside 257 fails.
constexpr int kMaxDepth = 256;

// One object serves one run. It borrows the text and the key list, which must outlive it, while
// the parsed value holds its own copies.
class LenientReader {
public:
    explicit LenientReader(std::string_view text,
                           const std::vector<std::string_view>* keep = nullptr)
        : s_(text), keep_(keep) {}

    // Blanks may surround the value, other text may not: "1 2" fails at offset 2. The value is
    // handed over only on success.
    ParseResult run() {
        ParseResult r;
        skipBlanks();
        if (pos_ >= s_.size()) {
            r.error = "empty text";
            return r;
        }
        Json v;
        if (!readValue(v, 0)) {
            r.error = error_;
            return r;
        }
        skipBlanks();
        if (pos_ < s_.size()) {
            r.error = "unexpected text after the value at offset " + std::to_string(pos_);
            return r;
        }
        r.ok = true;
        r.value = std::move(v);
        return r;
    }

private:
    std::string_view s_;
    // Members of the outermost object to keep; the others are read and dropped.
    const std::vector<std::string_view>* keep_;
    // Byte offset of the next unread character, quoted in error messages.
    size_t pos_ = 0;
    // The last quote found by plainRunEnd: npos before the first search, the text's size when no
    // quote is left.
    size_t quote_ = std::string_view::npos;
    std::string error_;

    // Returns false so that callers can fail and return in one statement. Only the first message
    // is kept.
    bool fail(const std::string& what) {
        if (error_.empty())
            error_ = what + " at offset " + std::to_string(pos_);
        return false;
    }

    void skipBlanks() {
        while (pos_ < s_.size()) {
            const char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
                ++pos_;
            else if (pos_ == 0 && s_.substr(0, 3) == "\xEF\xBB\xBF")
                pos_ += 3; // a leading byte-order mark
            else
                break;
        }
    }

    // These characters end a bare word, so it cannot hold a colon: {a:b:c} reads b and then fails
    // at the second ':'.
    static bool isDelimiter(char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' || c == ':' ||
               c == '{' || c == '}' || c == '[' || c == ']' || c == '"';
    }

    // Checks the depth of a value about to be read and skips the blanks before it.
    bool startValue(int depth) {
        if (depth > kMaxDepth)
            return fail("nesting too deep");
        skipBlanks();
        return pos_ < s_.size() || fail("unexpected end of text");
    }

    bool readValue(Json& out, int depth) {
        if (!startValue(depth))
            return false;
        const char c = s_[pos_];
        if (c == '{')
            return readObject(out, depth);
        if (c == '[')
            return readArray(out, depth);
        if (c == '"') {
            std::string str;
            if (!readString(str))
                return false;
            out = std::move(str);
            return true;
        }
        // Catches a missing value: in [1,] the reader stands on ']' after the comma.
        if (c == ',' || c == ':' || c == '}' || c == ']')
            return fail(std::string("unexpected '") + c + "'");
        return readBareWord(out);
    }

    // A member's key and the colon after it; the key is kept only when `key` is given.
    bool readKey(std::string* key) {
        skipBlanks();
        if (pos_ >= s_.size())
            return fail("unterminated object");
        if (s_[pos_] == '"') {
            if (!(key ? readString(*key) : skipString()))
                return false;
        } else {
            const size_t start = pos_;
            // A bare key is taken as it stands, without decoding escapes: in {userdata:"AB"} it
            // ends at the colon.
            while (pos_ < s_.size() && !isDelimiter(s_[pos_]))
                ++pos_;
            // Nothing stands before the delimiter, as in {:1} or after the last comma of {a:1,}.
            if (pos_ == start)
                return fail("expected a key");
            if (key)
                key->assign(s_.substr(start, pos_ - start));
        }
        skipBlanks();
        if (pos_ >= s_.size() || s_[pos_] != ':')
            return fail("expected ':' after a key");
        ++pos_;
        return true;
    }

    bool readObject(Json& out, int depth) {
        ++pos_; // '{'
        out = Json::object();
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            std::string key;
            if (!readKey(&key))
                return false;
            // The filter applies to the outermost object alone; inside a kept member depth is
            // above 0 and everything is built. With an outermost array the objects start at depth
            // 1, so nothing is dropped.
            if (depth > 0 || !keep_ ||
                std::find(keep_->begin(), keep_->end(), key) != keep_->end()) {
                Json value;
                if (!readValue(value, depth + 1))
                    return false;
                // A repeated key keeps its last value.
                out[key] = std::move(value);
            } else if (!skipValue(depth + 1)) {
                return false;
            }
            skipBlanks();
            if (pos_ >= s_.size())
                return fail("unterminated object");
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == '}') {
                ++pos_;
                return true;
            }
            return fail("expected ',' or '}'");
        }
    }

    bool readArray(Json& out, int depth) {
        ++pos_; // '['
        out = Json::array();
        skipBlanks();
        // The empty array is settled before the loop, because inside the loop a value is required.
        if (pos_ < s_.size() && s_[pos_] == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            Json value;
            if (!readValue(value, depth + 1))
                return false;
            out.push_back(std::move(value));
            skipBlanks();
            if (pos_ >= s_.size())
                return fail("unterminated array");
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == ']') {
                ++pos_;
                return true;
            }
            return fail("expected ',' or ']'");
        }
    }

    // Where the run of a string's plain characters from `from` ends: at its quote, its next
    // escape or the end of the text. Found with memchr, as stored texts are long and escapes rare.
    // The quote found last is kept: a string of many escapes is not searched to its end again
    // after each of them.
    size_t plainRunEnd(size_t from) {
        // A new search is needed only once the reader has passed the known quote. In "a\nb" the
        // closing quote at offset 5 is found from offset 1, the run stops at the backslash at 2,
        // and from offset 4 the same quote is used again.
        if (quote_ == std::string_view::npos || quote_ < from) {
            const void* q = std::memchr(s_.data() + from, '"', s_.size() - from);
            quote_ = q ? static_cast<size_t>(static_cast<const char*>(q) - s_.data()) : s_.size();
        }
        // Only the stretch before the quote is searched, so an escape in a later string is not
        // taken for one of this string.
        const void* escape = std::memchr(s_.data() + from, '\\', quote_ - from);
        return escape ? static_cast<size_t>(static_cast<const char*>(escape) - s_.data()) : quote_;
    }

    // The same checks as readValue without building the value: a member that is dropped costs
    // no allocation, and a malformed text still fails as a whole.
    bool skipValue(int depth) {
        if (!startValue(depth))
            return false;
        const char c = s_[pos_];
        if (c == '{' || c == '[')
            return skipContainer(depth, c == '{');
        if (c == '"')
            return skipString();
        if (c == ',' || c == ':' || c == '}' || c == ']')
            return fail(std::string("unexpected '") + c + "'");
        // The word itself needs no check, as readBareWord accepts any word, as a text if nothing
        // else.
        while (pos_ < s_.size() && !isDelimiter(s_[pos_]))
            ++pos_;
        return true;
    }

    // Follows readObject and readArray with the same depth steps and messages, so a text passes or
    // fails alike whether a member is kept or dropped. A change to their grammar has to be made
    // here too.
    bool skipContainer(int depth, bool object) {
        ++pos_; // '{' or '['
        const char close = object ? '}' : ']';
        const char* unterminated = object ? "unterminated object" : "unterminated array";
        skipBlanks();
        if (pos_ < s_.size() && s_[pos_] == close) {
            ++pos_;
            return true;
        }
        for (;;) {
            if (object && !readKey(nullptr))
                return false;
            if (!skipValue(depth + 1))
                return false;
            skipBlanks();
            if (pos_ >= s_.size())
                return fail(unterminated);
            if (s_[pos_] == ',') {
                ++pos_;
                continue;
            }
            if (s_[pos_] == close) {
                ++pos_;
                return true;
            }
            return fail(object ? "expected ',' or '}'" : "expected ',' or ']'");
        }
    }

    // Has to accept the same escapes as readString, but only moves pos_ and stores nothing.
    bool skipString() {
        ++pos_; // opening quote
        for (;;) {
            pos_ = plainRunEnd(pos_);
            if (pos_ >= s_.size())
                return fail("unterminated string");
            if (s_[pos_++] == '"')
                return true;
            if (pos_ >= s_.size())
                return fail("unterminated string");
            const char e = s_[pos_++];
            if (e == 'u') {
                unsigned cp = 0;
                if (!readHex4(cp))
                    return false;
                // A high surrogate takes the escape after it, which must be whole.
                if (cp >= 0xD800 && cp <= 0xDBFF && pos_ + 1 < s_.size() && s_[pos_] == '\\' &&
                    s_[pos_ + 1] == 'u') {
                    pos_ += 2;
                    if (!readHex4(cp))
                        return false;
                }
            } else if (std::string_view("\"\\/bfnrt").find(e) == std::string_view::npos) {
                // Steps back so that the reported offset is that of the character after the
                // backslash.
                --pos_;
                return fail("bad escape");
            }
        }
    }

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Moves pos_ only when all four digits are good. The digits 0041 give 4 * 16 + 1 = 65, the
    // letter A.
    bool readHex4(unsigned& v) {
        if (pos_ + 4 > s_.size())
            return fail("short \\u escape");
        v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hexDigit(s_[pos_ + i]);
            if (d < 0)
                return fail("bad \\u escape");
            v = v * 16 + static_cast<unsigned>(d);
        }
        pos_ += 4;
        return true;
    }

    // Appends the decoded text to out: runs of plain bytes are copied at once, with the decoded
    // escapes between them. Raw control characters and invalid UTF-8 in the text are let through
    // unchanged.
    bool readString(std::string& out) {
        ++pos_; // opening quote
        for (;;) {
            const size_t start = pos_;
            pos_ = plainRunEnd(pos_);
            out.append(s_.substr(start, pos_ - start));
            if (pos_ >= s_.size())
                return fail("unterminated string");
            if (s_[pos_] == '"') {
                ++pos_;
                return true;
            }
            ++pos_; // backslash
            if (pos_ >= s_.size())
                return fail("unterminated string");
            const char e = s_[pos_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned cp = 0;
                if (!readHex4(cp))
                    return false;
                // Characters above U+FFFF come as two escapes, a high and a low surrogate. An
                // unpaired surrogate has no valid UTF-8 form, so it is replaced by U+FFFD.
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    unsigned lo = 0;
                    if (pos_ + 1 < s_.size() && s_[pos_] == '\\' && s_[pos_ + 1] == 'u') {
                        pos_ += 2;
                        if (!readHex4(lo))
                            return false;
                        if (lo >= 0xDC00 && lo <= 0xDFFF) {
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                        } else {
                            AppendUtf8(out, 0xFFFD);
                            cp = (lo >= 0xD800 && lo <= 0xDFFF) ? 0xFFFD : lo;
                        }
                    } else {
                        cp = 0xFFFD; // lone high surrogate
                    }
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    cp = 0xFFFD; // lone low surrogate
                }
                AppendUtf8(out, cp);
                break;
            }
            default:
                --pos_;
                return fail("bad escape");
            }
        }
    }

    // Tests the whole word against JSON's number form; integral turns false at a fraction or an
    // exponent and has a meaning only when the result is true. Words such as 007, +5, .5 and 5.
    // are no numbers and stay texts, so a code keeps its leading zeros.
    static bool isJsonNumber(std::string_view w, bool& integral) {
        size_t i = 0;
        integral = true;
        if (i < w.size() && w[i] == '-')
            ++i;
        if (i >= w.size())
            return false;
        // A leading 0 stands alone: in 007 the scan stops after one digit, and the length test at
        // the end fails.
        if (w[i] == '0') {
            ++i;
        } else if (w[i] >= '1' && w[i] <= '9') {
            while (i < w.size() && w[i] >= '0' && w[i] <= '9')
                ++i;
        } else {
            return false;
        }
        if (i < w.size() && w[i] == '.') {
            integral = false;
            ++i;
            const size_t d = i;
            while (i < w.size() && w[i] >= '0' && w[i] <= '9')
                ++i;
            if (i == d)
                return false;
        }
        if (i < w.size() && (w[i] == 'e' || w[i] == 'E')) {
            integral = false;
            ++i;
            if (i < w.size() && (w[i] == '+' || w[i] == '-'))
                ++i;
            const size_t d = i;
            while (i < w.size() && w[i] >= '0' && w[i] <= '9')
                ++i;
            if (i == d)
                return false;
        }
        return i == w.size();
    }

    // readValue calls this only on a character that is no delimiter, so the word is not empty and
    // word[0] exists.
    bool readBareWord(Json& out) {
        const size_t start = pos_;
        while (pos_ < s_.size() && !isDelimiter(s_[pos_]))
            ++pos_;
        const std::string word(s_.substr(start, pos_ - start));
        if (word == "true") {
            out = true;
        } else if (word == "false") {
            out = false;
        } else if (word == "null") {
            out = nullptr;
        } else {
            bool integral = true;
            if (!isJsonNumber(word, integral)) {
                out = word; // any other bare word is a text
                return true;
            }
            // Cleared first, because strtoll and strtoull set errno on overflow but do not reset
            // it on success.
            errno = 0;
            if (integral && word[0] == '-') {
                const long long v = std::strtoll(word.c_str(), nullptr, 10);
                if (errno == 0) {
                    out = static_cast<std::int64_t>(v);
                    return true;
                }
            } else if (integral) {
                const unsigned long long v = std::strtoull(word.c_str(), nullptr, 10);
                if (errno == 0) {
                    // Stored signed whenever it fits: 9223372036854775807 becomes an int64, the
                    // next number a uint64. Past 18446744073709551615 errno is set and the double
                    // below takes over.
                    if (v <= static_cast<unsigned long long>(INT64_MAX))
                        out = static_cast<std::int64_t>(v);
                    else
                        out = static_cast<std::uint64_t>(v);
                    return true;
                }
            }
            // Fractions, exponents and whole numbers too large for 64 bits end here; a double may
            // not keep all their digits.
            out = std::strtod(word.c_str(), nullptr);
        }
        return true;
    }
};

} // namespace

namespace {

// An exception, such as one for lack of memory, becomes a failed result just like a syntax error,
// so callers only have to test ok.
ParseResult Read(std::string_view text, const std::vector<std::string_view>* keys) {
    try {
        return LenientReader(text, keys).run();
    } catch (const std::exception& e) {
        ParseResult r;
        r.error = e.what();
        return r;
    }
}

} // namespace

ParseResult ParseLenient(std::string_view text) {
    return Read(text, nullptr);
}

// The whole text is still checked. A key that does not occur is no error; the result simply lacks
// it.
ParseResult ParseLenientMembers(std::string_view text, const std::vector<std::string_view>& keys) {
    return Read(text, &keys);
}

// Characters beyond ASCII stay as UTF-8, and invalid bytes become U+FFFD instead of throwing. Any
// exception left gives an empty text, which is not valid JSON and so can be told from a real
// result.
std::string DumpCompact(const Json& value) {
    try {
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    } catch (...) {
        return {};
    }
}

std::string DumpAscii(const Json& value) {
    try {
        return value.dump(-1, ' ', true, Json::error_handler_t::replace);
    } catch (...) {
        return {};
    }
}

namespace {

// Length of the well-formed UTF-8 sequence at the start of s (overlong forms, surrogates and
// code points past U+10FFFF are not), 0 when it is not one.
size_t Utf8SequenceLength(std::string_view s) {
    // The text must not be empty. An ASCII byte gives 0 as well, so callers test for 0x80 and
    // above first.
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(0);
    size_t n = 0;
    // The range allowed for the second byte, which some lead bytes narrow; later bytes always have
    // the full 0x80 to 0xBF.
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        // E0 80 80 would be an overlong form, and ED A0 80 would be the surrogate U+D800; the
        // narrower ranges shut out both.
        lo = c == 0xE0 ? 0xA0 : 0x80;
        hi = c == 0xED ? 0x9F : 0xBF;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        // F0 80 80 80 would be overlong, and F4 90 80 80 would be U+110000, just past the last
        // code point.
        lo = c == 0xF0 ? 0x90 : 0x80;
        hi = c == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    // The length is tested first, so a sequence cut off by the end of the text gives 0 and nothing
    // is read beyond it.
    if (s.size() < n || b(1) < lo || b(1) > hi)
        return 0;
    for (size_t i = 2; i < n; ++i)
        if (b(i) < 0x80 || b(i) > 0xBF)
            return 0;
    return n;
}

} // namespace

// Adds the text as a quoted JSON string after whatever out already holds. The result is valid
// UTF-8 for any input bytes, as long as out was valid before.
void AppendJsonString(std::string& out, std::string_view text) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    size_t i = 0;
    while (i < text.size()) {
        // Runs of plain characters, whole UTF-8 sequences among them, go in at once.
        size_t j = i;
        while (j < text.size()) {
            const auto c = static_cast<unsigned char>(text[j]);
            if (c >= 0x80) {
                const size_t n = Utf8SequenceLength(text.substr(j));
                if (n == 0)
                    break;
                j += n;
                continue;
            }
            if (c < 0x20 || c == '"' || c == '\\')
                break;
            ++j;
        }
        out.append(text.substr(i, j - i));
        // The run stopped at the end of the text, at a broken byte or at a character that needs an
        // escape; the rest of the loop deals with that one and moves on.
        i = j;
        if (i >= text.size())
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t n = Utf8SequenceLength(text.substr(i));
            if (n == 0) {
                out += "\xEF\xBF\xBD"; // U+FFFD for a byte that starts no character
                // Only one byte is passed over, so the bytes after it are judged afresh: C3 28
                // gives U+FFFD and then '('.
                ++i;
            } else {
                out.append(text.substr(i, n));
                i += n;
            }
            continue;
        }
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
        ++i;
    }
    out += '"';
}

// A string comes back bare, without quotes or escapes, while true gives the text true and an
// object its compact JSON. Null gives an empty text, so it cannot be told from an empty string
// afterwards.
std::string ValueText(const Json& value) {
    if (value.is_string())
        return value.get_ref<const std::string&>();
    if (value.is_null() || value.is_discarded())
        return {};
    return DumpCompact(value);
}

} // namespace wire
