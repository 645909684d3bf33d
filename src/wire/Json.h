#pragma once
// The data model shared by the client and the service.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace wire {

using Json = nlohmann::ordered_json;

// Result of reading a JSON text: never throws; a malformed text gives ok == false and a reason.
struct ParseResult {
    bool ok = false;
    Json value;
    std::string error;
};

// Lenient reader: standard JSON plus object keys without quotes and bare words as values
// (true/false/null keep their meaning, numbers stay numbers, any other bare word is a string).
ParseResult ParseLenient(std::string_view text);
// The same, keeping of an outermost object only the members named in keys (the others are
// read and dropped): for callers that want a few values of large objects.
ParseResult ParseLenientMembers(std::string_view text, const std::vector<std::string_view>& keys);

// Compact UTF-8 text (what the client and the service write); invalid UTF-8 is replaced, never
// thrown.
std::string DumpCompact(const Json& value);
// Compact ASCII-only text with \uXXXX escapes, for peers that cannot take UTF-8.
std::string DumpAscii(const Json& value);
// Appends a string as a JSON string literal in UTF-8 (invalid UTF-8 replaced), without building
// a JSON value: the writers that stream many rows call it per cell.
void AppendJsonString(std::string& out, std::string_view text);

// The text a caller gets for a JSON value: a string as itself, null/missing as "",
// anything else as its compact JSON text.
std::string ValueText(const Json& value);

} // namespace wire
