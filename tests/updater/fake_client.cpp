// Stands in for the client in the updater tests: notes that it started (build and pid) in
// started.txt beside itself, then ends, or stays up while FAKE_CLIENT_SLEEP seconds pass.
// FAKE_CLIENT_IGNORE_TERM=1 makes it shrug off SIGTERM.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

int main(int argc, char** argv) {
    // Before the note, so that whoever waits for the note meets a process that ignores TERM.
    if (const char* ignore = std::getenv("FAKE_CLIENT_IGNORE_TERM"); ignore && *ignore == '1')
        std::signal(SIGTERM, SIG_IGN);
    std::string self = argv[0];
    char buf[4096];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0)
        self.assign(buf, static_cast<size_t>(n));
    const std::string dir = self.substr(0, self.find_last_of('/'));
    if (FILE* f = std::fopen((dir + "/started.txt").c_str(), "a")) {
        std::fprintf(f, "%s %d\n", FAKE_CLIENT_BUILD, static_cast<int>(::getpid()));
        std::fclose(f);
    }
    if (const char* s = std::getenv("FAKE_CLIENT_SLEEP")) {
        for (int i = std::atoi(s) * 10; i > 0; --i)
            ::usleep(100000);
    }
    return 0;
}
