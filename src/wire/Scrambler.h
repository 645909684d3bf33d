#pragma once
// The reversible XOR-and-hex scrambling of request fields and cached texts. Obfuscation only.
#include <string>

namespace wire {

// Every code unit's value as at least two upper-case hex digits, joined.
std::u16string TextToHex2(const std::u16string& text);

// Encode: 4 upper-case hex digits per UTF-16 unit, unit XOR key byte (repeating).
// Decode: groups of 4 hex digits (left-overs ignored). A group that is not hex makes the
// call fail: the result is empty and *ok (when given) is false.
std::u16string XorHexCode(const std::u16string& text, const std::u16string& key, bool encode,
                          bool* ok = nullptr);

// The same over UTF-8 texts (converted to and from UTF-16 around the call).
std::string XorHexCodeUtf8(const std::string& text, const std::string& key, bool encode,
                           bool* ok = nullptr);

// UTF-8 <-> UTF-16 without locale dependence; invalid input becomes U+FFFD.
std::u16string Utf8ToUtf16(const std::string& text);
std::string Utf16ToUtf8(const std::u16string& text);
// Appends one code point as UTF-8.
void AppendUtf8(std::string& out, unsigned codePoint);

} // namespace wire
