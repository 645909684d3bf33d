#pragma once
// Text filters of lists and reports as LIKE conditions.
#include <string>

namespace store {

// The LIKE pattern (with ESCAPE '\') that finds the text anywhere, its own wildcards taken
// literally; `before` and `after` frame it (a tag list matches ",tag,").
inline std::string ContainsPattern(const std::string& text, const std::string& before = {},
                                   const std::string& after = {}) {
    std::string p = "%" + before;
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            p += '\\';
        p += c;
    }
    return p + after + "%";
}

// A filter text holding a NUL matches nothing: SQL's text functions would end the pattern at the
// NUL and so match every row.
inline bool MatchesNothing(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

} // namespace store
