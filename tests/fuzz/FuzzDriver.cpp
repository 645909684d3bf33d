// Runs a fuzz target without libFuzzer: every file of the given corpus folders, then random
// mutations of them for --seconds (fixed seed, so a run can be repeated). An input that crashes
// the target is written to fuzz-crash-input first.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

// Each target defines this function, and the driver calls it under the name and signature
// libFuzzer uses, so one target source can serve both.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// Input now inside the target, null between runs. It is global because a signal handler receives
// nothing but the signal number.
const std::string* gCurrent = nullptr;

// A failed FUZZ_CHECK arrives here as SIGABRT. The file is written with open and write because
// POSIX permits these in a signal handler, while stdio and streams are not permitted.
void OnCrash(int sig) {
    if (gCurrent) {
        const int fd = ::open("fuzz-crash-input", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = ::write(fd, gCurrent->data(), gCurrent->size());
            ::close(fd);
        }
    }
    // With the default action restored, the raised signal ends the process as a real crash.
    // Returning instead would run a faulting instruction again and re-enter this handler.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void Run(const std::string& input) {
    gCurrent = &input;
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    gCurrent = nullptr;
}

// Takes a copy and applies one to four random edits to it. The corpus must not be empty, because a
// splice indexes it directly.
std::string Mutate(std::string s, const std::vector<std::string>& corpus, std::mt19937& rng) {
    // Kept as an array so that sizeof counts past the zero byte inside it; the minus one below
    // drops only the terminator.
    static const char kTokens[] = "\"{}[]:,%&=+\\.-0123456789eE \r\n\t\x00\xff\xe4";
    auto pick = [&](std::size_t n) {
        return n == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, n - 1)(rng);
    };
    const int steps = 1 + static_cast<int>(pick(4));
    for (int k = 0; k < steps; ++k) {
        switch (pick(6)) {
        case 0: // flip a bit
            if (!s.empty())
                s[pick(s.size())] ^= static_cast<char>(1u << pick(8));
            break;
        case 1: // insert a token
            s.insert(s.begin() + static_cast<std::ptrdiff_t>(pick(s.size() + 1)),
                     kTokens[pick(sizeof kTokens - 1)]);
            break;
        case 2: // erase a range
            if (!s.empty()) {
                const std::size_t at = pick(s.size());
                // The length stays within the text: with 20 bytes and at 15, five remain, so one
                // to five are erased.
                s.erase(at, 1 + pick(std::min<std::size_t>(16, s.size() - at)));
            }
            break;
        case 3: // repeat a range
            if (!s.empty() && s.size() < 65536) {
                const std::size_t at = pick(s.size());
                // Near the end substr cuts the part short. The copy goes in just before its
                // source, which doubles the range in place.
                const std::string part = s.substr(at, 1 + pick(32));
                s.insert(at, part);
            }
            break;
        case 4: { // splice another input
            const std::string& other = corpus[pick(corpus.size())];
            if (!other.empty())
                s = s.substr(0, pick(s.size() + 1)) + other.substr(pick(other.size()));
            break;
        }
        default: // overwrite a byte
            if (!s.empty())
                s[pick(s.size())] = static_cast<char>(pick(256));
        }
    }
    if (s.size() > 65536)
        s.resize(65536);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 0;
    std::vector<std::string> corpus;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--seconds" && i + 1 < argc) {
            seconds = std::atof(argv[++i]);
            continue;
        }
        std::vector<std::filesystem::path> files;
        if (std::filesystem::is_directory(a)) {
            for (const auto& e : std::filesystem::directory_iterator(a))
                if (e.is_regular_file())
                    files.push_back(e.path());
        } else {
            files.push_back(a);
        }
        // Directory order is unspecified, so sorting keeps corpus indexes, and with them the
        // seeded choices, the same between runs.
        std::sort(files.begin(), files.end());
        for (const auto& f : files) {
            std::ifstream in(f, std::ios::binary);
            corpus.emplace_back(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
        }
    }
    for (int sig : {SIGSEGV, SIGABRT, SIGFPE, SIGBUS, SIGILL})
        std::signal(sig, OnCrash);
    // One empty input keeps the modulo below from dividing by zero and gives the mutations
    // something to grow from.
    if (corpus.empty())
        corpus.emplace_back();
    for (const std::string& c : corpus)
        Run(c);
    std::mt19937 rng(20240611);
    long mutations = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The clock is read once per 64 inputs. With the default of 0 seconds the loop is never
    // entered and only the corpus runs.
    while (std::chrono::steady_clock::now() < end) {
        for (int i = 0; i < 64; ++i, ++mutations)
            Run(Mutate(corpus[rng() % corpus.size()], corpus, rng));
    }
    std::printf("%zu corpus inputs, %ld mutations: no failure\n", corpus.size(), mutations);
    return 0;
}
