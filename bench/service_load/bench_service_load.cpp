// Load on quillo-service: N clients (default 20) on kept-alive connections log in, then do
// synchronisations and trivial calls for a fixed time. Prints throughput, p50/p99 per
// operation, errors and the service's peak resident memory; then the same with 30 slow-loris
// connections open, and one client alone for the cost of a single trivial call.
//   bench_service_load [--clients N] [--seconds S] [--loris L]
#include "wire/Envelope.h"
#include "wire/Json.h"
#include "wire/Scrambler.h"

#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using wire::Json;

const char* kPath = "/index.php/ExeToPhpFunction/executeData";

std::string Body(const std::string& op, const std::string& args, const std::string& userPart) {
    const std::string u = wire::XorHexCodeUtf8(userPart, "731", true);
    const std::string d = wire::XorHexCodeUtf8(wire::BuildServiceRequest(op, args), "731", true);
    return wire::EncodeForm({{"userdata", u}, {"data", d}});
}

long KiB(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    return 0;
}

struct Service {
    pid_t pid = -1;
    int port = 0;
    std::string dir;

    bool start() {
        char tmpl[] = "/tmp/quillo-load-XXXXXX";
        if (!mkdtemp(tmpl))
            return false;
        dir = tmpl;
        int out[2];
        if (pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, (dir + "/service.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<std::string> args = {QUILLO_SERVICE_BIN, "--port", "0",
                                         "--data",           dir,      "--demo"};
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid, QUILLO_SERVICE_BIN, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(out[1]);
        if (rc != 0)
            return false;
        std::string text;
        char buf[256];
        ssize_t n;
        while (text.find('\n') == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
        close(out[0]);
        const size_t colon = text.rfind(':');
        port = colon == std::string::npos ? 0 : std::atoi(text.c_str() + colon + 1);
        return port > 0;
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        std::string cmd = "rm -rf '" + dir + "'";
        if (!dir.empty() && std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    }
};

struct Stats {
    std::mutex m;
    std::map<std::string, std::vector<double>> ms; // latency per operation
    std::map<std::string, long> errors;
    void add(const std::map<std::string, std::vector<double>>& mine,
             const std::map<std::string, long>& errs) {
        std::lock_guard lock(m);
        for (const auto& [k, v] : mine)
            ms[k].insert(ms[k].end(), v.begin(), v.end());
        for (const auto& [k, v] : errs)
            errors[k] += v;
    }
};

double Pct(std::vector<double>& v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// One client: logs in, then rounds of one synchronisation, eight trivial calls and, every
// twentieth round, a fresh login.
void Client(int port, Clock::time_point end, Stats& stats, bool trivialOnly) {
    httplib::Client cli("127.0.0.1", port);
    cli.set_keep_alive(true);
    cli.set_tcp_nodelay(true);
    cli.set_read_timeout(30, 0);
    std::map<std::string, std::vector<double>> ms;
    std::map<std::string, long> errs;
    const std::string loginBody =
        Body("userperm_model/logintosys",
             wire::DumpCompact(
                 Json{{"CnttPh", "13800138000"}, {"UserPh", "管理员"}, {"PassTx", "123456"}}),
             R"({"Login":"1"})");
    auto call = [&](const char* name, const std::string& body, Json* val) {
        const auto t0 = Clock::now();
        auto res = cli.Post(kPath, body, "application/x-www-form-urlencoded");
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        ms[name].push_back(took);
        if (!res || res->status != 200) {
            ++errs[name];
            return false;
        }
        const wire::ParseResult r = wire::ParseLenient(res->body);
        if (!r.ok || wire::ReadReply(res->body).state != 1) {
            ++errs[name];
            return false;
        }
        if (val)
            *val = r.value["val"];
        return true;
    };
    Json answer;
    if (!call("login", loginBody, &answer) || !answer.is_object()) {
        stats.add(ms, errs);
        return;
    }
    const std::string part = wire::DumpCompact(Json{{"S", answer["S"]}, {"M", answer["M"]}});
    const std::string trivial = Body("Public_model/getUserConfigAll_Tbl", "", part);
    const std::string sync =
        Body("updateclient_model/synchrodata",
             wire::DumpCompact(Json::array({{{"TableID", "1002"}, {"LastDate", ""}},
                                            {{"TableID", "1041"}, {"LastDate", ""}}})),
             part);
    for (int round = 1; Clock::now() < end; ++round) {
        if (!trivialOnly) {
            call("sync", sync, nullptr);
            if (round % 20 == 0)
                call("login", loginBody, nullptr);
        }
        for (int i = 0; i < 8 && Clock::now() < end; ++i)
            call("trivial", trivial, nullptr);
    }
    stats.add(ms, errs);
}

// Connections that send a request one byte at a time, a byte a second, reopening when cut.
struct Loris {
    std::atomic<bool> stop{false};
    std::atomic<long> cut{0};
    std::vector<std::thread> threads;
    void start(int port, int count) {
        for (int i = 0; i < count; ++i)
            threads.emplace_back([this, port] {
                const std::string req = "POST /index.php/ExeToPhpFunction/executeData HTTP/1.1\r\n"
                                        "Host: x\r\nContent-Length: 100\r\n";
                while (!stop) {
                    const int s = socket(AF_INET, SOCK_STREAM, 0);
                    sockaddr_in a{};
                    a.sin_family = AF_INET;
                    a.sin_port = htons(static_cast<uint16_t>(port));
                    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                    if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                        close(s);
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                        continue;
                    }
                    for (size_t k = 0; !stop; k = (k + 1) % req.size()) {
                        if (send(s, &req[k], 1, MSG_NOSIGNAL) != 1) {
                            ++cut;
                            break;
                        }
                        for (int w = 0; w < 10 && !stop; ++w)
                            std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    }
                    close(s);
                }
            });
    }
    void finish() {
        stop = true;
        for (auto& t : threads)
            t.join();
    }
};

struct Phase {
    double seconds = 0;
    long requests = 0;
    long errors = 0;
    std::map<std::string, std::pair<double, double>> pcts; // p50, p99
};

Phase Run(int port, int clients, int seconds, bool trivialOnly) {
    Stats stats;
    const auto t0 = Clock::now();
    const auto end = t0 + std::chrono::seconds(seconds);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&] { Client(port, end, stats, trivialOnly); });
    for (auto& t : threads)
        t.join();
    Phase p;
    p.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    for (auto& [op, v] : stats.ms) {
        p.requests += static_cast<long>(v.size());
        p.pcts[op] = {Pct(v, 0.5), Pct(v, 0.99)};
    }
    for (const auto& [op, n] : stats.errors)
        p.errors += n;
    return p;
}

void Print(const char* title, const Phase& p) {
    std::printf("%s: %ld requests in %.1f s = %.0f requests/s, %ld errors\n", title, p.requests,
                p.seconds, static_cast<double>(p.requests) / p.seconds, p.errors);
    for (const auto& [op, pc] : p.pcts)
        std::printf("    %-8s p50 %7.3f ms   p99 %7.3f ms\n", op.c_str(), pc.first, pc.second);
}

} // namespace

int main(int argc, char** argv) {
    int clients = 20, seconds = 10, loris = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--clients")
            clients = std::atoi(argv[i + 1]);
        else if (a == "--seconds")
            seconds = std::atoi(argv[i + 1]);
        else if (a == "--loris")
            loris = std::atoi(argv[i + 1]);
    }
    signal(SIGPIPE, SIG_IGN);
    Service svc;
    if (!svc.start()) {
        std::fprintf(stderr, "service did not start\n");
        return 1;
    }
    std::atomic<bool> sampling{true};
    std::atomic<long> peakRss{0};
    std::thread sampler([&] {
        while (sampling) {
            peakRss = std::max(peakRss.load(), KiB(svc.pid, "VmRSS:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    const Phase alone = Run(svc.port, 1, std::max(2, seconds / 3), true);
    Print("1 client, trivial calls", alone);
    const Phase busy = Run(svc.port, clients, seconds, false);
    char title[64];
    std::snprintf(title, sizeof title, "%d clients", clients);
    Print(title, busy);
    Loris slow;
    slow.start(svc.port, loris);
    // Long enough that the first slow connections reach the header deadline during the run.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const Phase attacked = Run(svc.port, clients, seconds, false);
    slow.finish();
    std::snprintf(title, sizeof title, "%d clients with %d slow-loris connections", clients, loris);
    Print(title, attacked);
    std::printf("    slow-loris connections cut by the service: %ld\n", slow.cut.load());
    double worst = 0;
    for (const auto& [op, pc] : attacked.pcts)
        if (busy.pcts.count(op))
            worst = std::max(worst, pc.second - busy.pcts.at(op).second);
    std::printf("    p99 added by slow-loris connections (worst operation): %.3f ms\n", worst);

    sampling = false;
    sampler.join();
    const long hwm = KiB(svc.pid, "VmHWM:");
    std::printf("service peak resident memory: %.1f MB (sampled), %.1f MB (VmHWM)\n",
                static_cast<double>(peakRss.load()) / 1024.0, static_cast<double>(hwm) / 1024.0);
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    std::printf("benchmark peak resident memory: %.1f MB\n",
                static_cast<double>(ru.ru_maxrss) / 1024.0);
    svc.stop();
    return 0;
}
