#pragma once
// Resident memory of this process or of a child, from /proc (Linux); 0 when unknown.
#include <cstdio>
#include <cstring>
#include <string>

namespace bench {

// "VmHWM" is the peak resident set, "VmRSS" the current one; both in kB.
inline long StatusKb(const char* field, long long pid = 0) {
    const std::string path =
        pid > 0 ? "/proc/" + std::to_string(pid) + "/status" : std::string("/proc/self/status");
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return 0;
    char line[256];
    long kb = 0;
    const size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0 && line[n] == ':') {
            kb = std::atol(line + n + 1);
            break;
        }
    std::fclose(f);
    return kb;
}

inline double PeakMb(long long pid = 0) {
    return StatusKb("VmHWM", pid) / 1024.0;
}
inline double ResidentMb(long long pid = 0) {
    return StatusKb("VmRSS", pid) / 1024.0;
}

inline void PrintPeak(const char* who = "this process") {
    std::printf("peak resident memory (%s): %.1f MB\n", who, PeakMb());
}

} // namespace bench
