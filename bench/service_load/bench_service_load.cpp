// Load on quillo-service against a demo shop:
//  1. clients on kept-alive connections (20, 50 and 100) log in, then do synchronisations and
//     trivial calls for --seconds each: throughput, p50/p99/max per operation, calls over 200 ms;
//  2. 50 such clients while 300 slow-body, 300 silent and 30 slow-header connections keep
//     coming back, with probes on fresh connections: the probes' p99, what the attack added
//     (as measured, negative when it is noise) and why calls and probes failed. The attack comes
//     from one other address, then three times as large from 64 others (the total bound), then
//     from the clients' own address, as from behind one NAT (reported, no target);
//  3. the mix (--mix-minutes, default 5; --mix-clients, default 50): 40 % reads, 10 %
//     synchronisations, 5 % document lists, 5 % stock balance reports and 40 % saves of
//     stock-ins, stock-outs, orders and receipts, the document list growing the whole time;
//     each minute's figures, the service's memory and its processor time per request, then the
//     targets (0 errors, the last minute at least 80 % of the first, saves under 100 ms at p99, the
//     service under 200 MB).
//   bench_service_load [--seconds S] [--mix-minutes M] [--mix-clients N] [--skip-mix]
//                      [--only-mix] [--only-hostile] [--set key=value ...] (settings for the
//                      service)
#include "wire/Envelope.h"
#include "wire/Json.h"
#include "wire/Scrambler.h"

#include "store/Accounts.h"
#include "store/CacheStore.h"
#include "store/Db.h"

#include "BenchMemory.h"

#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Starts the service as a child process on a free port with a throwaway data directory, then
// drives it from threads, one per client. Clients collect their latencies privately and merge them
// into a shared record at the end, from which Run builds a Phase; the mix instead records call by
// call, because RunMix prints a row while its clients are still working. The hostile runs are
// compared with a quiet run of the same 50 clients, so that run has to come first. A sampler
// thread follows the service's memory throughout, and the last figures are read before the service
// is stopped.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
using wire::Json;

// Every client call is a POST to this one path; the operation is named inside the body.
const char* kPath = "/index.php/ExeToPhpFunction/executeData";

// Builds the form a client posts: the user part and the request are encoded the same way and sent
// as two fields. Clients build their repeated bodies once before their loops, so this work stays
// out of the measured times.
std::string Body(const std::string& op, const std::string& args, const std::string& userPart) {
    const std::string u = wire::XorHexCodeUtf8(userPart, "731", true);
    const std::string d = wire::XorHexCodeUtf8(wire::BuildServiceRequest(op, args), "731", true);
    return wire::EncodeForm({{"userdata", u}, {"data", d}});
}

// Reads one field of /proc/<pid>/status. The field must include its colon: for "VmRSS:" the number
// is looked for after the label and the tab, and atol skips blanks and stops before "kB". Returns
// 0 when the process is gone or has no such line.
long KiB(pid_t pid, const char* field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    return 0;
}

// The machine's load averages over 1, 5 and 15 minutes, as the system reports them.
std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// Owns the child process and its temporary directory: start() creates both and stop() ends and
// removes them. The settings in sets have to be filled in before start().
struct Service {
    pid_t pid = -1;
    int port = 0;
    std::string dir;
    std::vector<std::string> sets; // key=value settings handed to the service

    bool start() {
        // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
        // string literal.
        char tmpl[] = "/tmp/quillo-load-XXXXXX";
        if (!mkdtemp(tmpl))
            return false;
        dir = tmpl;
        int out[2];
        if (pipe(out) != 0)
            return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        // The child's standard output becomes the pipe, through which it tells its port. Its
        // standard error goes to service.log in the data directory, which RunMix searches later.
        posix_spawn_file_actions_adddup2(&fa, out[1], 1);
        posix_spawn_file_actions_addopen(&fa, 2, (dir + "/service.log").c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addclose(&fa, out[0]);
        std::vector<std::string> args = {QUILLO_SERVICE_BIN, "--port", "0",
                                         "--data",           dir,      "--demo"};
        for (const std::string& kv : sets) {
            args.push_back("--set");
            args.push_back(kv);
        }
        // argv points into the strings of args, so it is built only after args is complete; a
        // later push_back could move the strings and leave the pointers dangling.
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = posix_spawn(&pid, QUILLO_SERVICE_BIN, &fa, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&fa);
        // The parent must drop its copy of the write end. With it open, the read below would never
        // see the end of the pipe if the service died before printing a line.
        close(out[1]);
        if (rc != 0)
            return false;
        std::string text;
        char buf[256];
        ssize_t n;
        // Waits for the first full line, which is also the sign that the service is up. The loop
        // ends early when the pipe closes or the read fails.
        while (text.find('\n') == std::string::npos && (n = read(out[0], buf, sizeof buf)) > 0)
            text.append(buf, static_cast<size_t>(n));
        close(out[0]);
        // The port is what follows the last colon: text ending in ":41873" gives 41873. Without a
        // colon the port is 0 and start() reports failure.
        const size_t colon = text.rfind(':');
        port = colon == std::string::npos ? 0 : std::atoi(text.c_str() + colon + 1);
        return port > 0;
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            // Waits until the process has really ended, so that it no longer writes into the
            // directory removed next.
            waitpid(pid, nullptr, 0);
        }
        std::string cmd = "rm -rf '" + dir + "'";
        // When start() failed before making the directory, dir is empty and the command is not
        // run.
        if (!dir.empty() && std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "could not remove %s\n", dir.c_str());
    }
};

// Totals of one run. Each client adds its own maps once, when it is done, so the lock is not
// contended while calls are being timed. Run reads the fields without the lock, after joining the
// clients.
struct Stats {
    std::mutex m;
    std::map<std::string, std::vector<double>> ms; // latency per operation
    std::map<std::string, long> errors;
    std::map<std::string, long> kinds; // "operation: why" of each failed call
    void add(const std::map<std::string, std::vector<double>>& mine,
             const std::map<std::string, long>& errs, const std::map<std::string, long>& why) {
        std::lock_guard lock(m);
        for (const auto& [k, v] : mine)
            ms[k].insert(ms[k].end(), v.begin(), v.end());
        for (const auto& [k, v] : errs)
            errors[k] += v;
        for (const auto& [k, v] : why)
            kinds[k] += v;
    }
};

// Why a call failed: the transport's error, the HTTP status, or the reply's message.
std::string FailureOf(const httplib::Result& res) {
    if (!res)
        return "no reply (" + httplib::to_string(res.error()) + ")";
    return "HTTP " + std::to_string(res->status);
}

// The value at index p * n of the sorted latencies, capped at the last one; an empty list gives 0.
// With 150 values the p99 is index 148, the second largest, and with 50 it is index 49, the
// maximum. The caller's vector is left sorted, which is why it is not const.
double Pct(std::vector<double>& v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

// The state and message of a reply without building its rows: the service writes them last.
// A list of every document is tens of megabytes; parsing it whole in each of the bench's
// clients would load the machine the service runs on more than the service itself.
wire::ReplyFacts TailFacts(const std::string& body) {
    // Below 64 KiB the whole reply is cheap to parse, and no assumption about its layout is
    // needed.
    if (body.size() < (64u << 10))
        return wire::ReadReply(body);
    // The last match is taken because a row may hold a key of the same name. A reply that does not
    // start with "val" or has no state after it yields default facts.
    const size_t at = body.rfind(",\"state\":");
    if (body.compare(0, 7, "{\"val\":") != 0 || at == std::string::npos)
        return {};
    // Skips the comma and opens a new object: {"val":[...],"state":1,"mess":""} becomes
    // {"state":1,"mess":""}.
    return wire::ReadReply("{" + body.substr(at + 1));
}

// One client: logs in, then rounds of one synchronisation, eight trivial calls and, every
// twentieth round, a fresh login.
void Client(int port, Clock::time_point end, Stats& stats, bool trivialOnly) {
    // One connection object per thread, kept alive between calls, so connection setup is not part
    // of each latency.
    httplib::Client cli("127.0.0.1", port);
    cli.set_keep_alive(true);
    // Without this, Nagle's algorithm could hold back small writes and add delays that are not the
    // service's.
    cli.set_tcp_nodelay(true);
    cli.set_read_timeout(30, 0);
    // Private to this thread until the end, so recording a call takes no lock.
    std::map<std::string, std::vector<double>> ms;
    std::map<std::string, long> errs, why;
    const std::string loginBody =
        Body("userperm_model/logintosys",
             wire::DumpCompact(
                 Json{{"CnttPh", "13800138000"}, {"UserPh", "管理员"}, {"PassTx", "123456"}}),
             R"({"Login":"1"})");
    // Makes one call and records it under its name. The clock stops when the reply has arrived,
    // before it is decoded, and failed calls keep their latency too. With val null only the state
    // is checked; otherwise the reply is parsed whole and its "val" handed back.
    auto call = [&](const char* name, const std::string& body, Json* val) {
        const auto t0 = Clock::now();
        auto res = cli.Post(kPath, body, "application/x-www-form-urlencoded");
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        ms[name].push_back(took);
        const auto fail = [&](const std::string& kind) {
            ++errs[name];
            ++why[std::string(name) + ": " + kind];
            return false;
        };
        if (!res || res->status != 200)
            return fail(FailureOf(res));
        // The bench runs beside the service: parsing every reply whole would load the machine.
        if (!val) {
            const wire::ReplyFacts f = TailFacts(res->body);
            // fail() runs only when the state is not 1; it counts the error and returns false.
            return f.state == 1 || fail("state " + std::to_string(f.state) + " " + f.mess);
        }
        const wire::ParseResult r = wire::ParseLenient(res->body);
        if (!r.ok || wire::ReadReply(res->body).state != 1)
            return fail("state " + wire::ReadReply(res->body).mess);
        *val = r.value["val"];
        return true;
    };
    Json answer;
    // A client that cannot log in stops here but still hands in its figures, so the failure shows
    // among the run's errors.
    if (!call("login", loginBody, &answer) || !answer.is_object()) {
        stats.add(ms, errs, why);
        return;
    }
    // S and M from the login's reply identify the session; they go out as the user part of the
    // later calls.
    const std::string part = wire::DumpCompact(Json{{"S", answer["S"]}, {"M", answer["M"]}});
    const std::string trivial = Body("Public_model/getUserConfigAll_Tbl", "", part);
    const std::string sync =
        Body("updateclient_model/synchrodata",
             wire::DumpCompact(Json::array({{{"TableID", "1002"}, {"LastDate", ""}},
                                            {{"TableID", "1041"}, {"LastDate", ""}}})),
             part);
    // The deadline is checked before a call, never during one, so a call begun in time is finished
    // and counted. Twenty full rounds make 20 synchronisations, 160 trivial calls and one further
    // login.
    for (int round = 1; Clock::now() < end; ++round) {
        if (!trivialOnly) {
            call("sync", sync, nullptr);
            if (round % 20 == 0)
                call("login", loginBody, nullptr);
        }
        for (int i = 0; i < 8 && Clock::now() < end; ++i)
            call("trivial", trivial, nullptr);
    }
    stats.add(ms, errs, why);
}

// A connection to the service on loopback, from the loopback address `from` (Linux routes all
// of 127.0.0.0/8 to lo, so other addresses stand for other machines); errno tells a failure.
int Connect(int port, const std::string& from = "127.0.0.1") {
    // Returns a connected socket that the caller has to close, or -1.
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    inet_pton(AF_INET, from.c_str(), &src.sin_addr);
    // The port is chosen at connect, per destination: thousands of reconnects from one address
    // would run out of ports bound ahead of time.
    const int one = 1;
    if (s >= 0)
        setsockopt(s, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
        connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // close() may overwrite errno, and the callers report the reason of the failed connect, so
        // it is saved across the call.
        const int e = errno;
        if (s >= 0)
            close(s);
        errno = e;
        return -1;
    }
    return s;
}

// Hostile connections, reopened whenever the service cuts them: slow headers (a byte a
// second), slow bodies (a byte every 300 ms after complete headers) and silent ones. The i-th
// connection comes from from[i % from.size()].
struct Attack {
    // Set by finish() and read by the attack's thread once per tick, hence atomic. The two
    // counters are written by that thread.
    std::atomic<bool> stop{false};
    std::atomic<long> cut{0};
    std::atomic<long> refused{0}; // connects that failed
    std::vector<std::thread> threads;
    // A single thread serves all the connections in turn, so none of its socket reads may block.
    // The arguments are captured by value because the thread outlives this call.
    void start(int port, int slowHeaders, int slowBodies, int silent,
               std::vector<std::string> from) {
        threads.emplace_back([this, port, slowHeaders, slowBodies, silent, from] {
            const std::string header = "POST /index.php/ExeToPhpFunction/executeData HTTP/1.1\r\n"
                                       "Host: x\r\nContent-Length: 100\r\n";
            const std::string bodyHead =
                "POST /index.php/ExeToPhpFunction/executeData HTTP/1.1\r\nHost: x\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 5000\r\n\r\n";
            struct Conn {
                int fd = -1;
                int kind = 0; // 0 slow header, 1 slow body, 2 silent
                // Index of the next header byte to send on a slow-header connection.
                size_t at = 0;
                std::string from;
            };
            std::vector<Conn> conns;
            // Kinds are given out in blocks: with 30, 300 and 300 connections, i below 30 is a
            // slow header, 30 to 329 a slow body and 330 to 629 silent.
            for (int i = 0; i < slowHeaders + slowBodies + silent; ++i)
                conns.push_back({-1,
                                 i < slowHeaders                ? 0
                                 : i < slowHeaders + slowBodies ? 1
                                                                : 2,
                                 0, from[static_cast<size_t>(i) % from.size()]});
            for (int tick = 0; !stop; ++tick) {
                for (Conn& c : conns) {
                    if (c.fd >= 0) {
                        char b[256];
                        // Looks without waiting whether the service has closed the connection: 0
                        // is an orderly close, and an error other than "nothing to read" a broken
                        // one. Bytes that do arrive are dropped, and the close behind them is
                        // noticed on a later tick.
                        const ssize_t n = recv(c.fd, b, sizeof b, MSG_DONTWAIT);
                        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                            close(c.fd);
                            c.fd = -1;
                            ++cut;
                        }
                    }
                    // A connection that was just cut is reopened in the same pass. When the
                    // connect fails, fd stays -1, and the next tick tries again and counts again.
                    if (c.fd < 0) {
                        c.fd = Connect(port, c.from);
                        if (c.fd < 0)
                            ++refused;
                        c.at = 0;
                        // The headers are complete at once and promise 5000 bytes. At one byte per
                        // 300 ms the body would take 25 minutes, so the request stays unfinished
                        // for the run.
                        if (c.fd >= 0 && c.kind == 1 &&
                            send(c.fd, bodyHead.data(), bodyHead.size(), MSG_NOSIGNAL) < 0) {
                            close(c.fd);
                            c.fd = -1;
                        }
                        continue;
                    }
                    // Ten ticks of 100 ms make a second. The header text has no closing blank line
                    // and the index wraps to its start, so the headers never end however long the
                    // service listens.
                    if (c.kind == 0 && tick % 10 == 0) {
                        send(c.fd, &header[c.at], 1, MSG_NOSIGNAL);
                        c.at = (c.at + 1) % header.size();
                    } else if (c.kind == 1 && tick % 3 == 0) {
                        send(c.fd, "x", 1, MSG_NOSIGNAL);
                    }
                }
                // The pause comes on top of the pass over the connections, so a tick lasts at
                // least 100 ms.
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            for (Conn& c : conns)
                if (c.fd >= 0)
                    close(c.fd);
        });
    }
    void finish() {
        // The thread closes its own sockets after it leaves the loop, so once the join returns no
        // hostile connection is left open on this side.
        stop = true;
        for (auto& t : threads)
            t.join();
    }
};

// A fresh connection per probe, as a client that has just started.
struct Probes {
    // The other fields are not atomic: the probe thread alone writes them until finish() has
    // joined it, and they may be read only after that.
    std::atomic<bool> stop{false};
    std::vector<double> ms;
    long failed = 0;
    std::map<std::string, long> kinds; // why probes failed
    std::thread thread;
    void start(int port) {
        thread = std::thread([this, port] {
            // "Connection: close" has the service end the connection after its reply, which is
            // what ends the receive loop in once().
            const std::string req = "GET /index.php/ExeToPhpFunction/testconn/ HTTP/1.1\r\n"
                                    "Host: x\r\nConnection: close\r\n\r\n";
            while (!stop) {
                // The time includes connecting, as it would for a client that has just started.
                // Failed probes are counted by cause and leave no latency.
                const auto t0 = Clock::now();
                const std::string why = once(port, req);
                if (why.empty())
                    ms.push_back(
                        std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
                else {
                    ++failed;
                    ++kinds[why];
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    // One probe: "" when it was answered 200, else why not.
    static std::string once(int port, const std::string& req) {
        const int s = Connect(port);
        if (s < 0)
            return std::string("connect: ") + std::strerror(errno);
        // Bounds a single wait for data to 10 s, so an unanswered probe ends as a failure and does
        // not hang the thread.
        const timeval limit{10, 0};
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        std::string why;
        if (send(s, req.data(), req.size(), MSG_NOSIGNAL) <= 0)
            why = std::string("send: ") + std::strerror(errno);
        std::string got;
        char b[512];
        ssize_t n = 0;
        // Reads until the service closes the connection. When sending failed, why is already set
        // and nothing is read.
        while (why.empty() && (n = recv(s, b, sizeof b, 0)) > 0)
            got.append(b, static_cast<size_t>(n));
        // An error while reading counts only if no 200 status line has arrived; a connection reset
        // after a good reply is still a success.
        if (why.empty() && n < 0 && got.compare(0, 12, "HTTP/1.1 200") != 0)
            why = errno == EAGAIN || errno == EWOULDBLOCK
                      ? "no reply in 10 s"
                      : std::string("recv: ") + std::strerror(errno);
        close(s);
        // Reached without a socket error: no bytes at all is told apart from a reply with another
        // status, whose first line is quoted, cut at 40 characters.
        if (why.empty() && got.empty())
            why = "closed without a reply";
        else if (why.empty() && got.compare(0, 12, "HTTP/1.1 200") != 0)
            why = "reply " + got.substr(0, std::min<size_t>(got.find('\r'), 40));
        return why;
    }
    void finish() {
        stop = true;
        thread.join();
    }
};

// The summary of one run, built by Run after its clients have ended and not changed afterwards.
struct Phase {
    double seconds = 0;
    long requests = 0;
    long errors = 0;
    long over200 = 0;
    std::map<std::string, std::tuple<double, double, double>> pcts; // p50, p99, max
    std::map<std::string, long> over200Of;
    // Every call but the logins, whose password hash is a deliberate cost of its own.
    double otherP99 = 0;
    long otherOver200 = 0;
    std::map<std::string, long> kinds; // failed calls by operation and cause
};

// Runs the clients to the deadline and returns their figures. It blocks until the last client is
// done, which is what lets the threads hold references to its local variables.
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
    // The time really taken, including calls still under way at the deadline, so the requests per
    // second are not overstated.
    p.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<double> others;
    for (auto& [op, v] : stats.ms) {
        p.requests += static_cast<long>(v.size());
        const long slow = std::count_if(v.begin(), v.end(), [](double x) { return x > 200; });
        p.over200 += slow;
        p.over200Of[op] = slow;
        p.pcts[op] = {Pct(v, 0.5), Pct(v, 0.99),
                      v.empty() ? 0 : *std::max_element(v.begin(), v.end())};
        // The latencies of the other operations are pooled before their p99 is taken; a percentile
        // of the pool cannot be derived from the percentiles of its parts.
        if (op != "login") {
            others.insert(others.end(), v.begin(), v.end());
            p.otherOver200 += slow;
        }
    }
    p.otherP99 = Pct(others, 0.99);
    for (const auto& [op, n] : stats.errors)
        p.errors += n;
    p.kinds = stats.kinds;
    return p;
}

// The load average is read here, when the run is over, so it reflects the run just finished and
// whatever went before it.
void Print(const char* title, const Phase& p) {
    std::printf("%s: %ld requests in %.1f s = %.0f requests/s, %ld errors, %ld calls over 200 ms"
                " (load %s)\n",
                title, p.requests, p.seconds, static_cast<double>(p.requests) / p.seconds, p.errors,
                p.over200, LoadAverage().c_str());
    for (const auto& [op, pc] : p.pcts)
        std::printf("    %-8s p50 %7.3f ms   p99 %7.3f ms   max %8.3f ms   over 200 ms %ld\n",
                    op.c_str(), std::get<0>(pc), std::get<1>(pc), std::get<2>(pc),
                    p.over200Of.count(op) ? p.over200Of.at(op) : 0L);
    std::printf("    all but logins: p99 %.3f ms, %ld over 200 ms\n", p.otherP99, p.otherOver200);
    for (const auto& [why, n] : p.kinds)
        std::printf("    failed %-40s %ld\n", why.c_str(), n);
}

// The demo shop's rows that documents name.
struct ShopIds {
    // Filled once before the mix starts its threads and only read by them, so it is shared without
    // a lock.
    std::vector<long long> commodities, depots, customers, suppliers;
};

// Takes the ids straight from the service's database file in its data directory. The lists stay
// empty when the demo account is not found, and RunMix then refuses to start.
ShopIds ReadShop(const std::string& dir) {
    ShopIds ids;
    store::Db db(dir + "/quillo.db");
    const auto acc = store::FindAccountByMobile(db, "13800138000");
    if (!acc)
        return ids;
    // A missing key is read as null, and the comparison is made on the value's text.
    auto flag = [](const Json& r, const char* name) {
        return wire::ValueText(r.value(name, Json())) == "1";
    };
    // Collects the id under key from each row of a table; with need set, only from rows where that
    // flag is on.
    auto idsOf = [&](int table, const char* key, const char* need, std::vector<long long>& out) {
        for (const Json& r : store::CacheRowsSince(db.handle(), acc->id, table, ""))
            if (!need || flag(r, need))
                out.push_back(std::atoll(wire::ValueText(r.value(key, Json())).c_str()));
    };
    // Plain commodities only: serials and shelf lives need lines of their own.
    for (const Json& r : store::CacheRowsSince(db.handle(), acc->id, 1002, ""))
        if (!flag(r, "c_isIMEI") && !flag(r, "c_isShel"))
            ids.commodities.push_back(std::atoll(wire::ValueText(r.value("c_ID", Json())).c_str()));
    idsOf(1005, "d_ID", nullptr, ids.depots);
    // Both partner lists come from the same table, so a partner with both flags set appears in
    // both.
    idsOf(1021, "CU_ID", "CU_IsCust", ids.customers);
    idsOf(1021, "CU_ID", "CU_IsSupp", ids.suppliers);
    return ids;
}

// Latencies and errors of the mix, per minute and kind of call.
struct MixStats {
    // Held for each recorded call, since RunMix reads a minute's figures while the clients go on
    // adding.
    std::mutex m;
    std::vector<std::map<std::string, std::vector<double>>> ms;
    std::vector<long> errors;
    std::map<std::string, std::string> firstError;
    void add(size_t minute, const std::string& kind, double took, bool ok, const std::string& why) {
        std::lock_guard lock(m);
        // Both vectors grow together, so a minute that exists in one exists in the other. Minutes
        // skipped over are left empty.
        if (ms.size() <= minute) {
            ms.resize(minute + 1);
            errors.resize(minute + 1);
        }
        ms[minute][kind].push_back(took);
        if (!ok) {
            ++errors[minute];
            // emplace leaves an existing entry alone, so the first reason per kind of call is the
            // one kept.
            firstError.emplace(kind, why);
        }
    }
};

// A document of three random lines, kind 10002 for a stock-in and any other for a stock-out. The
// id lists must not be empty, as the random index is taken modulo their size. The same commodity
// may come up in more than one line.
Json StockDoc(int kind, long long partner, const ShopIds& ids, std::mt19937& rng) {
    Json sub = Json::array();
    for (int l = 0; l < 3; ++l) {
        const long long c = ids.commodities[rng() % ids.commodities.size()];
        // Quantities run from 1 to 5 and prices from 5 to 24; the line's amount is computed from
        // them, so 3 at 12 gives 36.
        const int qty = 1 + static_cast<int>(rng() % 5);
        const int price = 5 + static_cast<int>(rng() % 20);
        sub.push_back({{"SRE_CmID", c},
                       {"SRE_CDeptcd", ids.depots[0]},
                       {"SRE_Qty", qty},
                       {"SRE_Price", price},
                       {"SRE_Amount", qty * price},
                       {"SRE_Fre", 0},
                       {"SRE_CostQty", qty},
                       {"SRE_IMEI", ""},
                       {"SRE_ShSDate", "1900-01-01"},
                       {"SRE_ID", 0},
                       {"SRE_OEID", 0},
                       {"SRE_OEReCode", 0}});
    }
    Json head = {{"SR_ReCode", std::to_string(kind)},
                 {"SR_ID", 0},
                 {"SR_Code", ""},
                 {"SR_OderID", 0},
                 {"SR_SuppID", partner},
                 {"SR_SuppNm", "伙伴"},
                 {"SR_Date", "2026-12-20"},
                 {"SR_DepotID", 0},
                 {"SR_State", kind == 10002 ? "进货入库" : "销售出库"},
                 {"SR_Disj", 0},
                 {"SR_Fre", 0},
                 {"SR_Deposit", 0},
                 {"SR_Paym", 0},
                 {"SR_Account", ""},
                 {"SR_Auditing", 0}};
    return {{"MainData", head}, {"SubData", sub}, {"IsAuditing", false}};
}

// A purchase order of one line, 1 to 9 pieces at the fixed price 8; the amount follows the
// quantity, so 5 pieces give 40.
Json OrderDoc(long long supplier, const ShopIds& ids, std::mt19937& rng) {
    const long long c = ids.commodities[rng() % ids.commodities.size()];
    const int qty = 1 + static_cast<int>(rng() % 9);
    return {{"MainData",
             {{"o_ID", 0},
              {"o_code", ""},
              {"o_recode", "10001"},
              {"o_supp_cd", supplier},
              {"o_supp_nm", "供应商"},
              {"o_yd_date", "2026-12-30"},
              {"o_disj", 0},
              {"o_deposit", 0},
              {"o_account", ""},
              {"o_auditing", 0}}},
            {"SubData", Json::array({{{"oe_CmmdtID", c},
                                      {"oe_depotCd", ids.depots[0]},
                                      {"oe_SL", qty},
                                      {"oe_BSL", qty},
                                      {"oe_DJ", 8},
                                      {"oe_JE", qty * 8},
                                      {"oe_ID", 0}}})},
            {"IsAuditing", false}};
}

// A receipt of 10 to 99 with one account line. The amount is drawn once and used in both the head
// and the line, so the two agree.
Json ReceiptDoc(long long customer, std::mt19937& rng) {
    const int amount = 10 + static_cast<int>(rng() % 90);
    Json head = {
        {"F_ReCode", "10012"}, {"F_ID", 0},        {"F_code", ""},         {"F_date", "2026-12-20"},
        {"F_HXList", ""},      {"F_SRIDList", ""}, {"F_CustID", customer}, {"F_StaffID", 0},
        {"F_Count", 0},        {"F_Smm", ""},      {"F_Deposit", 0},       {"F_Disj", 0},
        {"F_Amount", amount},  {"F_Node", ""},     {"F_Auditing", 0}};
    Json sub = Json::array({{{"FE_Account", "1 现金"},
                             {"FE_Amount", amount},
                             {"FE_AccountD", ""},
                             {"FE_DCode", ""},
                             {"FE_Node", ""},
                             {"FE_Auditing", 0},
                             {"FE_ReCode", 10012},
                             {"FE_ID", 0},
                             {"DEL", ""}}});
    return {{"MainData", head}, {"SubData", sub}, {"IsAuditing", false}};
}

void MixClient(int port, int seed, const ShopIds& ids, Clock::time_point t0, Clock::time_point end,
               MixStats& stats) {
    httplib::Client cli("127.0.0.1", port);
    cli.set_keep_alive(true);
    cli.set_tcp_nodelay(true);
    cli.set_read_timeout(60, 0);
    // A seed of its own per client gives each a different sequence of draws that is the same from
    // run to run.
    std::mt19937 rng(static_cast<unsigned>(seed));
    auto call = [&](const std::string& kind, const std::string& body, Json* val) {
        const auto start = Clock::now();
        auto res = cli.Post(kPath, body, "application/x-www-form-urlencoded");
        const double took = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // A call is filed under the minute in which it began: one started 135 s into the run
        // belongs to minute index 2, even if it ends in the next.
        const auto minute = static_cast<size_t>(
            std::chrono::duration_cast<std::chrono::seconds>(start - t0).count() / 60);
        std::string why;
        bool ok = res && res->status == 200;
        if (ok) {
            // A caller that wants the value gets a full parse; otherwise the tail is enough, which
            // matters for the document list that grows during the run.
            const wire::ReplyFacts f = val ? wire::ReadReply(res->body) : TailFacts(res->body);
            ok = f.state == 1;
            why = f.mess;
            if (ok && val) {
                const wire::ParseResult r = wire::ParseLenient(res->body);
                *val = r.ok ? r.value["val"] : Json();
            }
        } else {
            why = res ? "HTTP " + std::to_string(res->status) : "no reply";
        }
        stats.add(minute, kind, took, ok, why);
        return ok;
    };
    Json answer;
    const std::string login =
        Body("userperm_model/logintosys",
             wire::DumpCompact(
                 Json{{"CnttPh", "13800138000"}, {"UserPh", "管理员"}, {"PassTx", "123456"}}),
             R"({"Login":"1"})");
    // The failed login is already recorded, so it counts as an error of the mix; the client then
    // takes no further part.
    if (!call("login", login, &answer) || !answer.is_object())
        return;
    const std::string part = wire::DumpCompact(Json{{"S", answer["S"]}, {"M", answer["M"]}});
    const std::string trivial = Body("Public_model/getUserConfigAll_Tbl", "", part);
    const std::string sync =
        Body("updateclient_model/synchrodata",
             wire::DumpCompact(Json::array({{{"TableID", "1002"}, {"LastDate", ""}},
                                            {{"TableID", "1041"}, {"LastDate", ""}}})),
             part);
    // The types asked for include the 10002 and 10005 that the clients save, and the start date
    // lies before the date of those documents, so each save lengthens this reply.
    const std::string list = Body("Storage_model/getTableDataE",
                                  wire::DumpCompact(Json{{"findTxt", ""},
                                                         {"CustID", 0},
                                                         {"sDate", "2026-01-01"},
                                                         {"eDate", ""},
                                                         {"DateType", "SR_Date"},
                                                         {"SR_State", ""},
                                                         {"SR_DeptNm", ""},
                                                         {"tblType", "10002,10003,10005,10006"}}),
                                  part);
    const std::string balance = Body("Storage_model/getstoragereportE",
                                     wire::DumpCompact(Json{{"CmmID", 0},
                                                            {"CmmType", "\"\""},
                                                            {"sDate", "2026-12-31"},
                                                            {"CmmTag", ""},
                                                            {"Deptcd", ""},
                                                            {"QryType", "DepotBalance"}}),
                                     part);
    // Ids of this client's own stock-ins, from which the reads below pick.
    std::vector<long long> saved;
    for (int n = 0; Clock::now() < end; ++n) {
        // One draw from 0 to 99 decides the call: below 40 a read, 40 to 49 a synchronisation, 50
        // to 54 a list, 55 to 59 a balance report, and from 60 a save, which gives 40, 10, 5, 5
        // and 40 percent.
        const unsigned r = rng() % 100;
        if (r < 40) {
            // Odd draws, and any draw before the first stock-in is saved, make the trivial call;
            // even ones read back a saved document. Both are recorded as "read".
            if (r % 2 || saved.empty())
                call("read", trivial, nullptr);
            else
                call("read",
                     Body("Storage_model/readSRDataE", std::to_string(saved[rng() % saved.size()]),
                          part),
                     nullptr);
        } else if (r < 50) {
            call("sync", sync, nullptr);
        } else if (r < 55) {
            call("list", list, nullptr);
        } else if (r < 60) {
            call("balance", balance, nullptr);
        } else {
            Json val;
            // n counts all rounds, not only the saves, so the four kinds of document share the
            // saves evenly on average but not in strict turn.
            switch (n % 4) {
            case 0:
                // Only stock-ins ask for the reply's value, because the id the service gave the
                // document is needed for later reads.
                if (call("save",
                         Body("Storage_model/saveUpAllData",
                              wire::DumpCompact(StockDoc(
                                  10002, ids.suppliers[rng() % ids.suppliers.size()], ids, rng)),
                              part),
                         &val) &&
                    val.is_object())
                    saved.push_back(
                        std::atoll(wire::ValueText(val.value("SR_ID", Json())).c_str()));
                break;
            case 1:
                call("save",
                     Body("Storage_model/saveUpAllData",
                          wire::DumpCompact(StockDoc(
                              10005, ids.customers[rng() % ids.customers.size()], ids, rng)),
                          part),
                     nullptr);
                break;
            case 2:
                call("save",
                     Body("Order_model/saveOdreAllDataE",
                          wire::DumpCompact(
                              OrderDoc(ids.suppliers[rng() % ids.suppliers.size()], ids, rng)),
                          part),
                     nullptr);
                break;
            default:
                call("save",
                     Body("finance_model/insertFnncM",
                          wire::DumpCompact(
                              ReceiptDoc(ids.customers[rng() % ids.customers.size()], rng)),
                          part),
                     nullptr);
            }
        }
    }
}

// Runs the mix and prints a row per minute, then the targets. Returns false only when the shop
// lacks rows to build documents from; a missed target is printed and still returns true.
bool RunMix(const Service& svc, int clients, int minutes) {
    const ShopIds ids = ReadShop(svc.dir);
    if (ids.commodities.empty() || ids.depots.empty() || ids.customers.empty() ||
        ids.suppliers.empty()) {
        std::fprintf(stderr, "the demo shop lacks commodities, warehouses or partners\n");
        return false;
    }
    MixStats stats;
    const auto t0 = Clock::now();
    const auto end = t0 + std::chrono::minutes(minutes);
    std::vector<std::thread> threads;
    for (int i = 0; i < clients; ++i)
        threads.emplace_back([&, i] { MixClient(svc.port, 1000 + i, ids, t0, end, stats); });
    std::printf("mix: %d clients for %d minutes\n", clients, minutes);
    std::printf("  minute  requests/s  errors  save p50/p99 ms   read p99 ms   list p50/p99 ms"
                "  balance p99 ms  service RSS MB  log MB  load  service CPU ms/request\n");
    std::vector<double> perMinute;
    double saveP99All = 0;
    long errorsAll = 0;
    long rssMax = 0;
    // The service's processor time per request: apart from the machine's load, what the
    // service's own work costs.
    double cpuBefore = bench::CpuMs(svc.pid);
    for (int m = 0; m < minutes; ++m) {
        // Sleeps to a fixed point counted from the start, so the time spent computing and printing
        // a row does not shift the following minutes.
        std::this_thread::sleep_until(t0 + std::chrono::minutes(m + 1));
        const double cpuNow = bench::CpuMs(svc.pid);
        // Processor time used since the previous row; divided by the minute's requests it gives
        // the last column.
        const double cpuMs = cpuNow - cpuBefore;
        cpuBefore = cpuNow;
        const long rss = KiB(svc.pid, "VmRSS:");
        // The highest of the once-a-minute readings. The sampler in main looks far more often and
        // gives the closer peak.
        rssMax = std::max(rssMax, rss);
        // The size of the database's write-ahead log in units of 2^20 bytes, or 0 when there is no
        // such file.
        struct stat wal {};
        const double walMb = stat((svc.dir + "/quillo.db-wal").c_str(), &wal) == 0
                                 ? static_cast<double>(wal.st_size) / (1 << 20)
                                 : 0;
        double load = 0;
        if (std::FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(f, "%lf", &load) != 1)
                load = 0;
            std::fclose(f);
        }
        std::map<std::string, std::vector<double>> bucket;
        long errors = 0;
        {
            // The minute is copied under the lock, and the sorting for the percentiles is done on
            // the copy, so the clients are not held up. A call still under way is recorded later
            // and is not in this row.
            std::lock_guard lock(stats.m);
            if (stats.ms.size() > static_cast<size_t>(m)) {
                bucket = stats.ms[static_cast<size_t>(m)];
                errors = stats.errors[static_cast<size_t>(m)];
            }
        }
        long requests = 0;
        for (const auto& [k, v] : bucket)
            requests += static_cast<long>(v.size());
        perMinute.push_back(static_cast<double>(requests) / 60.0);
        errorsAll += errors;
        // The worst minute's p99, not the p99 of all saves together, so one bad minute is enough
        // to miss the target. A minute without saves counts as 0.
        saveP99All = std::max(saveP99All, Pct(bucket["save"], 0.99));
        std::printf("  %6d  %10.0f  %6ld  %7.1f/%-7.1f  %12.1f  %7.1f/%-7.1f  %14.1f  %14.1f  %6.1f"
                    "  %4.1f  %22.3f\n",
                    m + 1, perMinute.back(), errors, Pct(bucket["save"], 0.5),
                    Pct(bucket["save"], 0.99), Pct(bucket["read"], 0.99), Pct(bucket["list"], 0.5),
                    Pct(bucket["list"], 0.99), Pct(bucket["balance"], 0.99),
                    static_cast<double>(rss) / 1024.0, walMb, load,
                    requests > 0 ? cpuMs / static_cast<double>(requests) : 0.0);
        // Shows each row as it is made, even when the output goes to a file or a pipe and is
        // buffered.
        std::fflush(stdout);
    }
    for (auto& t : threads)
        t.join();
    // With --set store_turn_stats=1 the service reports its write turns to its log.
    {
        std::ifstream log(svc.dir + "/service.log");
        std::string line;
        while (std::getline(log, line))
            if (line.rfind("write turns:", 0) == 0)
                std::printf("  %s\n", line.c_str());
    }
    for (const auto& [kind, why] : stats.firstError)
        std::printf("  first %s error: %s\n", kind.c_str(), why.c_str());
    // The last minute's rate over the first one's: 1000 falling to 850 requests/s gives 0.85 and
    // meets the 0.8. A first minute without requests gives 0 and avoids the division.
    const double ratio =
        perMinute.empty() || perMinute.front() == 0 ? 0 : perMinute.back() / perMinute.front();
    auto verdict = [](bool ok) { return ok ? "met" : "MISSED"; };
    std::printf("  targets: 0 errors (%ld) %s; last minute %.0f %% of the first %s; save p99 "
                "%.1f ms < 100 ms %s; service RSS max %.1f MB < 200 MB %s\n",
                errorsAll, verdict(errorsAll == 0), ratio * 100, verdict(ratio >= 0.8), saveP99All,
                verdict(saveP99All < 100), static_cast<double>(rssMax) / 1024.0,
                verdict(rssMax < 200 * 1024));
    return true;
}

// To be called after finish(), since it reads and sorts the latencies that the probe thread was
// adding.
void PrintProbes(Probes& p) {
    std::printf("    probes   p50 %7.3f ms   p99 %7.3f ms   (%zu, %ld failed)\n", Pct(p.ms, 0.5),
                Pct(p.ms, 0.99), p.ms.size(), p.failed);
    for (const auto& [why, n] : p.kinds)
        std::printf("    probe failed %-36s %ld\n", why.c_str(), n);
}

struct Hostile {
    const char* title;
    std::vector<std::string> from;
    // A scale of 3 means 90 slow headers, 900 slow bodies and 900 silent connections, 1,890 in
    // all.
    int scale;    // times 30 slow-header, 300 slow-body and 300 silent connections
    bool targets; // the shop's clients and probes must not suffer
};

// 50 clients and fresh-connection probes from 127.0.0.1 while hostile connections keep coming
// back from h.from.
void RunHostile(int port, int seconds, const Hostile& h, const Phase& busy, const Probes& quiet) {
    Attack attack;
    attack.start(port, 30 * h.scale, 300 * h.scale, 300 * h.scale, h.from);
    // Long enough that the first slow connections meet their deadlines during the run.
    std::this_thread::sleep_for(std::chrono::seconds(3));
    Probes probes;
    probes.start(port);
    // The same 50 clients and duration as the busy run, so that the differences printed below come
    // from comparable loads.
    const Phase attacked = Run(port, 50, seconds, false);
    // The probes end before the attack does, so no probe is measured after the pressure has gone.
    probes.finish();
    attack.finish();
    char title[200];
    std::snprintf(title, sizeof title,
                  "50 clients with %d slow-header, %d slow-body and %d silent "
                  "connections, %s",
                  30 * h.scale, 300 * h.scale, 300 * h.scale, h.title);
    Print(title, attacked);
    PrintProbes(probes);
    std::printf("    hostile connections cut by the service: %ld, refused at connect: %ld\n",
                attack.cut.load(), attack.refused.load());
    // Starts far below zero so that a negative difference, which is noise, is printed as it is.
    // Only operations present in both runs are compared: a p99 of 12 ms against 8 ms adds 4.
    double worst = -1e9;
    for (const auto& [op, pc] : attacked.pcts)
        if (busy.pcts.count(op))
            worst = std::max(worst, std::get<1>(pc) - std::get<1>(busy.pcts.at(op)));
    std::printf("    p99 added by the hostile connections (worst operation): %.3f ms\n", worst);
    // A copy, because Pct sorts its argument and the quiet figures are const and shared by the
    // three cases.
    std::vector<double> q = quiet.ms;
    const double p99 = Pct(probes.ms, 0.99);
    std::printf("    probe p99 added: %.3f ms\n", p99 - Pct(q, 0.99));
    if (h.targets) {
        auto verdict = [](bool ok) { return ok ? "met" : "MISSED"; };
        std::printf("    targets: 0 failed probes (%ld) %s; 0 failed calls (%ld) %s; probe p99 "
                    "%.3f ms < 50 ms %s\n",
                    probes.failed, verdict(probes.failed == 0), attacked.errors,
                    verdict(attacked.errors == 0), p99, verdict(p99 < 50));
    }
}

} // namespace

int main(int argc, char** argv) {
    int seconds = 10, mixMinutes = 5, mixClients = 50;
    // --only-mix clears loadPhases. --only-hostile clears the mix and the runs with 20, 50 and 100
    // clients, but the quiet baseline still runs because the hostile figures are compared with it.
    bool mix = true, loadPhases = true, plainPhases = true;
    std::vector<std::string> sets;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that takes a value is ignored when it is the last argument, as are unknown
        // arguments.
        const bool more = i + 1 < argc;
        if (a == "--seconds" && more)
            seconds = std::atoi(argv[++i]);
        else if (a == "--mix-minutes" && more)
            mixMinutes = std::atoi(argv[++i]);
        else if (a == "--mix-clients" && more)
            mixClients = std::atoi(argv[++i]);
        else if (a == "--skip-mix")
            mix = false;
        else if (a == "--only-mix")
            loadPhases = false;
        else if (a == "--only-hostile")
            mix = false, plainPhases = false;
        else if (a == "--set" && more)
            sets.push_back(argv[++i]);
    }
    // Writing to a connection the service has already closed then returns an error where it would
    // otherwise end the process.
    signal(SIGPIPE, SIG_IGN);
    // Raises the soft limit on open files to the hard one, as the largest attack alone needs 1,890
    // sockets. Done before the service starts, because a child inherits the limit.
    rlimit fds{};
    getrlimit(RLIMIT_NOFILE, &fds);
    fds.rlim_cur = fds.rlim_max;
    setrlimit(RLIMIT_NOFILE, &fds);
    Service svc;
    svc.sets = sets;
    if (!svc.start()) {
        std::fprintf(stderr, "service did not start\n");
        return 1;
    }
    std::atomic<bool> sampling{true};
    std::atomic<long> peakRss{0};
    std::thread sampler([&] {
        while (sampling) {
            // Loading and then storing the maximum is enough here: the sampler is the one thread
            // that writes peakRss.
            peakRss = std::max(peakRss.load(), KiB(svc.pid, "VmRSS:"));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    if (loadPhases) {
        // A third of the run time but no less than 2 s; the default of 10 s gives 3 s.
        const Phase alone = Run(svc.port, 1, std::max(2, seconds / 3), true);
        Print("1 client, trivial calls", alone);
        char title[96];
        for (int clients : {20, 50, 100}) {
            if (!plainPhases)
                break;
            std::snprintf(title, sizeof title, "%d clients", clients);
            const Phase phase = Run(svc.port, clients, seconds, false);
            Print(title, phase);
            if (clients == 100)
                std::printf("    target: calls but logins p99 under 20 ms (%.3f) and none over 200 "
                            "ms (%ld)\n",
                            phase.otherP99, phase.otherOver200);
        }
        // The baseline for the hostile cases: busy holds the calls and quiet the probes of 50
        // clients without an attack.
        Probes quiet;
        quiet.start(svc.port);
        const Phase busy = Run(svc.port, 50, seconds, false);
        quiet.finish();
        Print("50 clients, probes on fresh connections", busy);
        PrintProbes(quiet);
        std::vector<std::string> many;
        for (int i = 2; i < 66; ++i)
            many.push_back("127.0.0." + std::to_string(i));
        // From one other address the bound per address cuts the attack; from many, each stays
        // within it and the total bound does, so the attack is three times as large.
        const Hostile cases[] = {
            {"attackers from one other address (127.0.0.2)", {"127.0.0.2"}, 1, true},
            {"attackers from 64 other addresses", many, 3, true},
            {"attackers share the clients' address (as behind one NAT)", {"127.0.0.1"}, 1, false},
        };
        for (const Hostile& h : cases)
            RunHostile(svc.port, seconds, h, busy, quiet);
    }
    if (mix && !RunMix(svc, mixClients, mixMinutes))
        return 1;

    sampling = false;
    sampler.join();
    // Has to be read while the service is alive, since its /proc entry goes with it and KiB would
    // return 0. The kernel's own high-water mark also catches peaks that fall between two samples.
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
