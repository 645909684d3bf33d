#pragma once
// Accepted rows of one import sheet, kept compactly: the keys once for the sheet, and for each
// row one block holding its value texts in key order. A large workbook holds tens of thousands
// of rows, and a JSON object per row costs several kilobytes.
#include "wire/Json.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace masterdata {

class ImportRows {
public:
    enum class Kind : std::uint8_t {
        Text,   // a JSON string; the stored text is its UTF-8 content
        Number, // a JSON number; the stored text is its compact JSON literal
    };
    struct Key {
        std::string name;
        Kind kind = Kind::Text;
    };

    // Builds one row at a time, values in key order. The first row of the sheet sets the keys;
    // every later row must give the same keys in the same order.
    class Builder {
    public:
        explicit Builder(ImportRows& rows) : rows_(rows) {}
        void Text(const char* key, const QString& value);
        void Text(const char* key, std::string_view value);
        void Text(const char* key, const char* value) { Text(key, std::string_view(value)); }
        void Number(const char* key, double value);
        void Number(const char* key, int value);
        void Discard(); // drops the row being built
        void Commit();  // appends the row being built
    private:
        void Add(const char* key, Kind kind, std::string_view text);
        ImportRows& rows_;
        std::string texts_;
        std::vector<std::uint32_t> ends_;
    };

    size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    void clear();
    const std::vector<Key>& Keys() const { return keys_; }
    int KeyIndex(std::string_view key) const; // -1 when the sheet has no such key

    // The stored text of a value (see Kind); empty when the key is unknown.
    std::string_view Value(size_t row, int key) const;
    // The field as the wire reads it: a string as itself, a number as its JSON text.
    QString Field(size_t row, std::string_view key) const;
    double Number(size_t row, std::string_view key) const;
    // The row as a JSON object, keys in order.
    wire::Json RowJson(size_t row) const;

    // The compact JSON literal of a number, as the wire writes it.
    static std::string NumberText(double value);
    static std::string NumberText(int value);
    // Appends s as a JSON string (quotes and escapes) exactly as the wire's compact writer does.
    // s must be valid UTF-8, which every text converted from a QString is.
    template <class Out> static void WriteString(Out& out, std::string_view s);

private:
    std::vector<Key> keys_;
    // Each row: keys_.size() end offsets (uint32, native order), then the texts back to back.
    std::vector<std::string> rows_;
};

template <class Out> void ImportRows::WriteString(Out& out, std::string_view s) {
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    size_t plain = 0; // start of the run not yet written
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(s.data() + plain, i - plain);
        plain = i + 1;
        out.push_back('\\');
        switch (c) {
        case '"':
            out.push_back('"');
            break;
        case '\\':
            out.push_back('\\');
            break;
        case '\b':
            out.push_back('b');
            break;
        case '\f':
            out.push_back('f');
            break;
        case '\n':
            out.push_back('n');
            break;
        case '\r':
            out.push_back('r');
            break;
        case '\t':
            out.push_back('t');
            break;
        default: {
            const char u[5] = {'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(u, 5);
        }
        }
    }
    out.append(s.data() + plain, s.size() - plain);
    out.push_back('"');
}

} // namespace masterdata
