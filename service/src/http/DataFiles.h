#pragma once
// Files served under /data/: the data folder's files/ first, then the bundled templates.
#include <optional>
#include <string>

namespace service {

// A plain file name: no separators, no "..", not hidden, not empty.
bool IsSafeFileName(const std::string& name);

// The path of the file to serve, or nullopt when there is none.
std::optional<std::string> FindDataFile(const std::string& dataDir, const std::string& templatesDir,
                                        const std::string& name);

// A single byte range of a file of the given size, from a Range header's value.
struct ByteRange {
    bool valid = false;      // false: no usable single range, serve the whole file
    bool satisfiable = true; // false: answer 416
    unsigned long long first = 0;
    unsigned long long last = 0; // inclusive
};
ByteRange ParseByteRange(const std::string& header, unsigned long long size);

std::string HttpDate(long long unixSeconds);

} // namespace service
