#pragma once
// Resident memory of this process or of a child, from /proc (Linux); 0 when unknown.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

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

// The machine's load average over the last minute; 0 when unknown.
inline double LoadAverage() {
    double load = 0;
    if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    return load;
}

// User and system CPU time of a process so far, in milliseconds; 0 when unknown.
inline double CpuMs(long long pid) {
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f)
        return 0;
    char buf[1024];
    const size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // Fields after the command name, which may hold spaces: state is the 3rd, utime the 14th.
    const char* p = std::strrchr(buf, ')');
    if (!p)
        return 0;
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime,
                    &stime) != 2)
        return 0;
    return static_cast<double>(utime + stime) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

inline void PrintPeak(const char* who = "this process") {
    std::printf("peak resident memory (%s): %.1f MB\n", who, PeakMb());
}

} // namespace bench
