#pragma once
// Rows of a large list or report written straight as JSON text while the statement is read:
// no JSON value is built per row and no copy of the whole reply is held.
#include "wire/Json.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <string_view>

namespace store {

// Keys whose values a caller may not see: they go out as "".
using BlankKeys = std::set<std::string, std::less<>>;

// One row as a JSON object, its keys in the order they are given; keys are fixed names of the
// code that need no escaping. The object closes when the row goes out of scope.
class RowText {
public:
    explicit RowText(std::string& out, const BlankKeys* blank = nullptr)
        : out_(out), blank_(blank) {}
    ~RowText() { out_ += sep_ == '{' ? "{}" : "}"; }
    RowText(const RowText&) = delete;
    RowText& operator=(const RowText&) = delete;

    RowText& text(const char* key, std::string_view v) {
        if (Blanked(key))
            return *this;
        put(key);
        wire::AppendJsonString(out_, v);
        return *this;
    }
    RowText& integer(const char* key, std::int64_t v) {
        if (Blanked(key))
            return *this;
        put(key);
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, r.ptr);
        return *this;
    }
    // A decimal scaled by 10^4 as the ledger's numbers go out: whole values as integers, others
    // with their decimals and no trailing zero.
    RowText& scaled(const char* key, std::int64_t v) {
        constexpr std::int64_t kScale = 10000;
        if (Blanked(key))
            return *this;
        if (v % kScale == 0)
            return integer(key, v / kScale);
        put(key);
        const bool negative = v < 0;
        const std::uint64_t a =
            negative ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
        std::uint64_t frac = a % kScale;
        int digits = 4;
        while (frac % 10 == 0) {
            frac /= 10;
            --digits;
        }
        char buf[48];
        const int n = std::snprintf(buf, sizeof buf, "%s%llu.%0*llu", negative ? "-" : "",
                                    static_cast<unsigned long long>(a / kScale), digits,
                                    static_cast<unsigned long long>(frac));
        out_.append(buf, static_cast<size_t>(n));
        return *this;
    }
    // A value already written as JSON text: a text repeated over many rows, escaped once.
    RowText& json(const char* key, std::string_view jsonText) {
        if (Blanked(key))
            return *this;
        put(key);
        out_.append(jsonText);
        return *this;
    }
    // Any JSON value as it stands.
    RowText& value(const char* key, const wire::Json& v) {
        if (Blanked(key))
            return *this;
        put(key);
        out_ += wire::DumpCompact(v);
        return *this;
    }

private:
    // True, with the key and "" written, when the caller may not see the key's value.
    bool Blanked(const char* k) {
        if (!blank_ || !blank_->count(std::string_view(k)))
            return false;
        put(k);
        out_ += "\"\"";
        return true;
    }
    void put(const char* k) {
        const size_t n = std::strlen(k);
        const size_t at = out_.size();
        out_.resize(at + n + 4);
        char* p = out_.data() + at;
        p[0] = sep_;
        p[1] = '"';
        std::memcpy(p + 2, k, n);
        p[n + 2] = '"';
        p[n + 3] = ':';
        sep_ = ',';
    }
    std::string& out_;
    const BlankKeys* blank_;
    char sep_ = '{';
};

// The rows of a JSON array handed to `out` in pieces of about kPiece bytes; the caller writes
// "[" before and "]" after.
class RowStream {
public:
    static constexpr size_t kPiece = 64u << 10;
    explicit RowStream(const std::function<bool(std::string_view)>& out) : out_(out) {
        buf_.reserve(kPiece + 4096);
    }
    // Where the next row is written (after its separator).
    std::string& next() {
        if (rows_++)
            buf_ += ',';
        return buf_;
    }
    // After each row: false once the receiver stopped taking them.
    bool done() {
        if (buf_.size() < kPiece)
            return true;
        const bool sent = out_(buf_);
        buf_.clear();
        return sent;
    }
    bool flush() {
        const bool sent = buf_.empty() || out_(buf_);
        buf_.clear();
        return sent;
    }
    size_t rows() const { return rows_; }
    // Keys every row of this stream blanks (RowText's), if any.
    const BlankKeys* blank = nullptr;

private:
    const std::function<bool(std::string_view)>& out_;
    std::string buf_;
    size_t rows_ = 0;
};

// A JSON array written by `write` (between its brackets) read back as a value: for callers that
// want the rows as JSON.
inline wire::Json RowsOf(const std::function<bool(RowStream&)>& write) {
    std::string text = "[";
    const std::function<bool(std::string_view)> out = [&text](std::string_view piece) {
        text.append(piece);
        return true;
    };
    RowStream rows(out);
    write(rows);
    rows.flush();
    text += ']';
    wire::ParseResult r = wire::ParseLenient(text);
    return r.ok && r.value.is_array() ? std::move(r.value) : wire::Json::array();
}

// A JSON array written by `write` (between its brackets) to `out` in pieces.
inline bool WriteArray(const std::function<bool(std::string_view)>& out,
                       const std::function<bool(RowStream&)>& write) {
    if (!out("["))
        return false;
    RowStream rows(out);
    return write(rows) && rows.flush() && out("]");
}

} // namespace store
