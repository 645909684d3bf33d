/*
 * Writes one line to stderr under a local-time stamp; the lock covers print and flush, so lines of
 * concurrent threads do not mix.
 */
#include "Log.h"

#include <cstdio>
#include <ctime>
#include <mutex>

namespace service {

void LogLine(const std::string& line) {
    static std::mutex m;
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
    std::lock_guard lock(m);
    std::fprintf(stderr, "%s %s\n", stamp, line.c_str());
    std::fflush(stderr);
}

} // namespace service
