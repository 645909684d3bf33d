/*
 * Checks and normalises typed UTF-8 text. NextChar turns bytes into code points, and trimming,
 * counting, cutting, character search and amount reading walk the text through it, so a limit of
 * 30 means characters and not bytes. The rule functions build on these helpers and return the
 * message of a refusal, or an empty string when the value passes. They share no state.
 */
#include "TextRules.h"

#include <cctype>
#include <vector>

namespace wire {

namespace {

// Decodes one code point at `i` and moves past it; malformed bytes count as one character each.
char32_t NextChar(std::string_view s, std::size_t& i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (c >= 0x80 && c < 0xC0)
        extra = 0;
    // A sequence cut off by the end of the text, or one with a wrong continuation byte below,
    // yields its lead byte's value and moves one byte. Each call therefore advances, which is what
    // ends the callers' loops.
    if (extra && i + extra >= s.size()) {
        ++i;
        return c;
    }
    // For E4 B8 AD extra is 2, 0xE4 & 0x0F gives 4, and two six-bit steps make it 0x4E2D.
    char32_t cp = extra == 0 ? c : extra == 1 ? (c & 0x1F) : extra == 2 ? (c & 0x0F) : (c & 0x07);
    for (int k = 1; k <= extra; ++k) {
        const unsigned char d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) {
            ++i;
            return c;
        }
        cp = (cp << 6) | (d & 0x3F);
    }
    i += std::size_t(extra) + 1;
    return cp;
}

std::vector<char32_t> Chars(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();)
        out.push_back(NextChar(s, i));
    return out;
}

bool IsBlank(char32_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f' || c == 0xA0 ||
           c == 0x3000;
}

} // namespace

std::string TrimBlanks(std::string_view text) {
    std::size_t begin = 0, end = text.size();
    // Find the first and the last character that is not a blank, by character.
    std::size_t i = 0, firstKept = std::string_view::npos, lastEnd = 0;
    // lastEnd moves past each kept character, so blanks inside the text survive: for U+3000
    // followed by "ab ", firstKept is 3 and lastEnd is 5.
    while (i < text.size()) {
        const std::size_t at = i;
        const char32_t c = NextChar(text, i);
        if (!IsBlank(c)) {
            if (firstKept == std::string_view::npos)
                firstKept = at;
            lastEnd = i;
        }
    }
    if (firstKept == std::string_view::npos)
        return {};
    begin = firstKept;
    end = lastEnd;
    return std::string(text.substr(begin, end - begin));
}

std::size_t CharCount(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size(); ++n)
        NextChar(text, i);
    return n;
}

std::string CharPrefix(std::string_view text, std::size_t count) {
    // i stops only where NextChar leaves it, between characters; a count beyond the text returns
    // all of it.
    std::size_t i = 0;
    for (std::size_t n = 0; n < count && i < text.size(); ++n)
        NextChar(text, i);
    return std::string(text.substr(0, i));
}

bool HasAnyChar(std::string_view text, std::string_view chars) {
    // Decoded characters are compared because full-width signs share bytes: "，" is EF BC 8C and
    // "：" is EF BC 9A, so a search for single bytes would confuse them.
    const std::vector<char32_t> set = Chars(chars);
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = NextChar(text, i);
        for (char32_t s : set)
            if (s == c)
                return true;
    }
    return false;
}

bool ReadAmountText(std::string_view text, std::string* plain) {
    // Full-width forms become ASCII; currency signs and the unit 元 around the number go.
    std::string s;
    for (std::size_t i = 0; i < text.size();) {
        char32_t c = NextChar(text, i);
        if (c >= 0xFF10 && c <= 0xFF19)
            c = '0' + (c - 0xFF10);
        else if (c == 0xFF0E)
            c = '.';
        else if (c == 0xFF0C)
            c = ',';
        else if (c == 0xFF0D || c == 0x2212)
            c = '-';
        else if (c == 0xFF0B)
            c = '+';
        // Blanks are dropped anywhere, so "1 200" reads as "1200".
        if (IsBlank(c))
            continue;
        if (c == 0xA5 || c == 0xFFE5 || c == '$' || c == 0x5143 /* 元 */) {
            s.push_back('\x01'); // a sign's place, allowed only at either end
            continue;
        }
        if (c > 0x7F) {
            if (plain)
                plain->clear();
            return false;
        }
        s.push_back(static_cast<char>(c));
    }
    while (!s.empty() && s.front() == '\x01')
        s.erase(0, 1);
    while (!s.empty() && s.back() == '\x01')
        s.pop_back();
    // Cleared before the remaining checks, so a later failure leaves *plain empty. Text of only
    // signs or blanks is empty by now and counts as read.
    if (plain)
        plain->clear();
    if (s.empty())
        return true;
    std::string out;
    std::size_t i = 0;
    if (s[0] == '-' || s[0] == '+') {
        if (s[0] == '-')
            out.push_back('-');
        i = 1;
    }
    // The whole part, with thousands separators only in groups of three.
    const std::size_t wholeStart = i;
    std::size_t group = 0, groups = 0;
    bool comma = false;
    for (; i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == ','); ++i) {
        if (s[i] == ',') {
            // One to three digits must precede the first separator and exactly three stand between
            // later ones: "1,200" passes, "1200,000" and "1,20,000" fail.
            if (group == 0 || (groups > 0 && group != 3) || (groups == 0 && group > 3))
                return false;
            comma = true;
            ++groups;
            group = 0;
            continue;
        }
        ++group;
        out.push_back(s[i]);
    }
    // The last group must be complete too, so "12," and "1,20" fail, and so does ".5", which has
    // no whole part.
    if (i == wholeStart || group == 0 || (comma && group != 3))
        return false;
    if (i < s.size() && s[i] == '.') {
        out.push_back('.');
        const std::size_t fracStart = ++i;
        for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i)
            out.push_back(s[i]);
        if (i == fracStart)
            return false;
    }
    // Anything left over, such as a second point or a currency mark between digits, refuses the
    // text.
    if (i != s.size())
        return false;
    if (plain)
        *plain = out;
    return true;
}

std::string CommodityCodeError(std::string_view code) {
    bool ok = !code.empty() && code.size() <= 10;
    // Testing bytes is enough: only ASCII passes, so the size equals the character count whenever
    // ok stays true.
    for (char c : code)
        ok = ok && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    return ok ? std::string() : "商品编号只能由字母和数字组成，且不超过10位！";
}

std::string CommodityNameError(std::string_view name) {
    if (name.empty())
        return "商品名称不能为空！";
    if (CharCount(name) > 30)
        return "商品名称不能超过30个字符！";
    return {};
}

std::string UnitNameError(std::string_view name) {
    if (name.empty())
        return "计量单位名称不能为空！";
    if (CharCount(name) > 8)
        return "计量单位名称不能超过8个字！";
    if (HasAnyChar(name, ",，()（）:：;；'\"/-"))
        return "计量单位名称“" + std::string(name) + "”不能含有逗号、括号、冒号、分号等符号！";
    return {};
}

std::string PropertyTextError(std::string_view text) {
    if (text.empty())
        return "请输入属性类别和属性名称！";
    if (CharCount(text) > 20)
        return "属性类别和属性名称不能超过20个字！";
    // "," joins values, "-" category and value, "/" a combination, ":" a category and its list.
    if (HasAnyChar(text, ",，-/:：'\""))
        return "属性类别和属性名称不能含有逗号、横线、斜线、冒号或引号！";
    return {};
}

// Only serial numbers cause a conflict; several units together with shelf life pass. When both
// conflicts hold, the units message is returned.
std::string FineManagementError(bool serial, bool severalUnits, bool shelfLife) {
    if (serial && severalUnits)
        return "多单位商品不能附加序列号！";
    if (serial && shelfLife)
        return "保质期商品不能附加序列号！";
    return {};
}

} // namespace wire
