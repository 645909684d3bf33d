/*
 * Maps a requested name to a file on disk, turns a Range header into inclusive byte offsets, and
 * formats a time in the HTTP date form. The functions share no state: each works from its
 * arguments, and a lookup also asks the file system. A failed lookup is nullopt, while a range
 * reports through two flags, which keep a header to be ignored apart from a well-formed range that
 * selects nothing in the file.
 */
#include "DataFiles.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <sys/stat.h>

namespace service {

namespace {

// stat follows symbolic links, so a link to a regular file passes; a directory or a missing path
// does not.
bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ParseNumber(const std::string& s, unsigned long long& out) {
    if (s.empty())
        return false;
    // strtoull alone would accept leading blanks and a sign, and would wrap "-1" to a huge value.
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    // A number too large for 64 bits is still a number: it stands for "beyond any file".
    errno = 0;
    out = std::strtoull(s.c_str(), nullptr, 10);
    if (errno == ERANGE)
        out = ~0ULL;
    return true;
}

// Only s is folded to lower case, so prefix must be given in lower case.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    size_t i = 0;
    for (; prefix[i]; ++i) {
        if (i >= s.size())
            return false;
        char c = s[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

} // namespace

bool IsSafeFileName(const std::string& name) {
    if (name.empty() || name[0] == '.')
        return false;
    // An embedded NUL would end the path early in stat, which would then see a shorter name than
    // the one checked here.
    if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name.find("..") != std::string::npos || name.find('\0') != std::string::npos)
        return false;
    return true;
}

std::optional<std::string> FindDataFile(const std::string& dataDir, const std::string& templatesDir,
                                        const std::string& name) {
    if (!IsSafeFileName(name))
        return std::nullopt;
    // An empty folder setting is skipped, as the path would otherwise start at the file system
    // root.
    if (!dataDir.empty()) {
        const std::string p = dataDir + "/files/" + name;
        if (IsRegularFile(p))
            return p;
    }
    if (!templatesDir.empty()) {
        const std::string p = templatesDir + "/" + name;
        if (IsRegularFile(p))
            return p;
    }
    return std::nullopt;
}

ByteRange ParseByteRange(const std::string& header, unsigned long long size) {
    ByteRange r;
    // The unit is case-insensitive; blanks may surround "=" and the range.
    const std::string h = Trim(header);
    if (!StartsWithNoCase(h, "bytes"))
        return r;
    const std::string rest = Trim(h.substr(5));
    if (rest.empty() || rest[0] != '=')
        return r;
    const std::string rangeText = Trim(rest.substr(1));
    if (rangeText.find(',') != std::string::npos)
        return r; // several ranges: the whole file is a valid answer too
    const size_t dash = rangeText.find('-');
    if (dash == std::string::npos)
        return r;
    const std::string a = Trim(rangeText.substr(0, dash));
    const std::string b = Trim(rangeText.substr(dash + 1));
    unsigned long long first = 0, last = 0;
    // A lone "-" also comes here; ParseNumber refuses the empty b and the header is ignored.
    if (a.empty()) {
        // the last n bytes
        if (!ParseNumber(b, last))
            return r;
        r.valid = true;
        if (last == 0 || size == 0) {
            r.satisfiable = false;
            return r;
        }
        // With size 1000, "-200" gives 800 to 999 and "-5000" gives 0 to 999.
        r.first = last >= size ? 0 : size - last;
        r.last = size - 1;
        return r;
    }
    if (!ParseNumber(a, first))
        return r;
    if (b.empty()) {
        last = size == 0 ? 0 : size - 1;
    } else if (!ParseNumber(b, last) || last < first) {
        return r;
    }
    r.valid = true;
    // An empty file always ends here, so size - 1 below cannot wrap.
    if (first >= size) {
        r.satisfiable = false;
        return r;
    }
    r.first = first;
    // With size 1000, "900-5000" becomes 900 to 999.
    r.last = last >= size ? size - 1 : last;
    return r;
}

std::string HttpDate(long long unixSeconds) {
    // Fixed English names keep the date independent of the process locale.
    static const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[tm.tm_wday],
                  tm.tm_mday, months[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min,
                  tm.tm_sec);
    return buf;
}

} // namespace service
