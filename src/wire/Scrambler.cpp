/*
 * Scrambles text by XOR-ing each UTF-16 unit with a repeating key byte and writing the result as
 * hex, and reverses that with the same key. The key is first spelled as hex by TextToHex2 and cut
 * into bytes, so encoding and decoding derive it in one way. The UTF-8 entry point converts text
 * and key to UTF-16, runs the core and converts the result back. No state is kept between calls.
 */
#include "Scrambler.h"

#include <cstdio>
#include <vector>

namespace wire {

namespace {

// Cuts the joined hex digits of the key into pairs: "A" gives "41" and the byte 0x41, U+4E2D gives
// "4E2D" and the bytes 0x4E and 0x2D. Pairs are taken from the joined text, not per character, and
// an odd last digit is dropped.
std::vector<unsigned> KeyBytes(const std::u16string& key) {
    const std::u16string hex = TextToHex2(key);
    std::vector<unsigned> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        auto digit = [](char16_t c) -> unsigned { return c <= u'9' ? c - u'0' : c - u'A' + 10; };
        bytes.push_back(digit(hex[i]) * 16 + digit(hex[i + 1]));
    }
    return bytes;
}

int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    return -1;
}

} // namespace

std::u16string TextToHex2(const std::u16string& text) {
    static const char16_t* digits = u"0123456789ABCDEF";
    std::u16string out;
    for (char16_t c : text) {
        std::u16string part;
        unsigned v = c;
        do {
            part.insert(part.begin(), digits[v & 0xF]);
            v >>= 4;
        } while (v != 0);
        if (part.size() < 2)
            part.insert(part.begin(), u'0');
        out += part;
    }
    return out;
}

std::u16string XorHexCode(const std::u16string& text, const std::u16string& key, bool encode,
                          bool* ok) {
    if (ok)
        *ok = true;
    if (text.empty())
        return {};
    const std::vector<unsigned> kb = KeyBytes(key);
    // Empty text or an empty key gives an empty result with *ok left true; this check also keeps
    // the modulo below from dividing by zero.
    if (kb.empty())
        return {};
    static const char16_t* digits = u"0123456789ABCDEF";
    std::u16string out;
    if (encode) {
        out.reserve(text.size() * 4);
        for (size_t j = 0; j < text.size(); ++j) {
            // Text "A" with key "B" is 0x41 ^ 0x42 = 0x0003, written "0003". A key byte is at most
            // 0xFF, so the result stays within 16 bits and four digits hold it.
            const unsigned v = static_cast<unsigned>(text[j]) ^ kb[j % kb.size()];
            out += digits[(v >> 12) & 0xF];
            out += digits[(v >> 8) & 0xF];
            out += digits[(v >> 4) & 0xF];
            out += digits[v & 0xF];
        }
        return out;
    }
    const size_t groups = text.size() / 4;
    out.reserve(groups);
    for (size_t j = 0; j < groups; ++j) {
        unsigned v = 0;
        for (size_t k = 0; k < 4; ++k) {
            const int d = HexValue(text[j * 4 + k]);
            if (d < 0) {
                if (ok)
                    *ok = false;
                return {};
            }
            v = v * 16 + static_cast<unsigned>(d);
        }
        // Group j meets the same key byte as unit j did when encoding: 0x0003 ^ 0x42 gives back
        // 0x41.
        out += static_cast<char16_t>(v ^ kb[j % kb.size()]);
    }
    return out;
}

std::string XorHexCodeUtf8(const std::string& text, const std::string& key, bool encode, bool* ok) {
    return Utf16ToUtf8(XorHexCode(Utf8ToUtf16(text), Utf8ToUtf16(key), encode, ok));
}

std::u16string Utf8ToUtf16(const std::string& s) {
    std::u16string out;
    out.reserve(s.size());
    size_t i = 0;
    const size_t n = s.size();
    auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
    while (i < n) {
        const unsigned c = byte(i);
        // Unless a branch below accepts a whole sequence, one byte is consumed and U+FFFD is
        // written, so the loop moves on through malformed input.
        unsigned cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 0x6 && i + 1 < n && (byte(i + 1) >> 6) == 2) {
            cp = ((c & 0x1F) << 6) | (byte(i + 1) & 0x3F);
            len = 2;
            // Overlong forms are refused: C0 80 would decode to 0, so the two bytes become one
            // U+FFFD.
            if (cp < 0x80)
                cp = 0xFFFD;
        } else if ((c >> 4) == 0xE && i + 2 < n && (byte(i + 1) >> 6) == 2 &&
                   (byte(i + 2) >> 6) == 2) {
            cp = ((c & 0x0F) << 12) | ((byte(i + 1) & 0x3F) << 6) | (byte(i + 2) & 0x3F);
            len = 3;
            if (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))
                cp = 0xFFFD;
        } else if ((c >> 3) == 0x1E && i + 3 < n && (byte(i + 1) >> 6) == 2 &&
                   (byte(i + 2) >> 6) == 2 && (byte(i + 3) >> 6) == 2) {
            cp = ((c & 0x07) << 18) | ((byte(i + 1) & 0x3F) << 12) | ((byte(i + 2) & 0x3F) << 6) |
                 (byte(i + 3) & 0x3F);
            len = 4;
            if (cp < 0x10000 || cp > 0x10FFFF)
                cp = 0xFFFD;
        }
        i += len;
        if (cp >= 0x10000) {
            // U+1F600 minus 0x10000 is 0xF600, which splits into D83D and DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// Does no range check, so the caller passes a valid code point; Utf16ToUtf8 replaces lone
// surrogates first. U+4E2D becomes E4 B8 AD.
void AppendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string Utf16ToUtf8(const std::u16string& s) {
    std::string out;
    out.reserve(s.size() * 3);
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD; // lone surrogate
        }
        AppendUtf8(out, cp);
    }
    return out;
}

} // namespace wire
