// Median round trip of one blocking CallService over loopback, probe included:
//  1. a trivial authenticated call ("Home_mode/GetQQWRead") against a quillo-service of the build,
//     after a real login, with the client's CPU time per call;
//  2. the same call against a stand-in answer on a thread of this process (canned replies, no
//     work), which is what the client itself costs plus loopback;
//  3. a pre-login call against the service, for comparison.
#include "BenchMemory.h"
#include "common/ServiceProcess.h"
#include "core/gateway/ClientSettings.h"
#include "core/gateway/UDataServer.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "wire/Json.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <httplib.h>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace {

double CpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
           (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// All times are in milliseconds; failures counts the timed rounds whose call returned false.
struct Figures {
    double median = 0, p90 = 0, min = 0, max = 0, cpuPerCall = 0;
    int failures = 0;
};

// Needs at least one round, because the figures are read from the sorted times by index; main
// raises smaller arguments to 1. Failures during the ten warm-up calls are not counted.
template <typename F> Figures Time(int rounds, F once) {
    for (int i = 0; i < 10; ++i) // warm up the connection and the service's caches
        once();
    std::vector<double> ms;
    // Reserved up front so that no round has to wait for the vector to grow.
    ms.reserve(rounds);
    Figures f;
    const double cpu0 = CpuMs();
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        if (!once())
            ++f.failures;
        // A failed call keeps its time in the figures, so they can be read as pure round trips
        // only when failures is 0.
        ms.push_back(t.nsecsElapsed() / 1.0e6);
    }
    // Taken before the sort, so that sorting isn't charged to the calls.
    f.cpuPerCall = (CpuMs() - cpu0) / rounds;
    std::sort(ms.begin(), ms.end());
    // With 500 rounds the median is entry 250 and p90 entry 450; with a single round both are
    // entry 0.
    f.median = ms[ms.size() / 2];
    f.p90 = ms[ms.size() * 9 / 10];
    f.min = ms.front();
    f.max = ms.back();
    return f;
}

void Print(const char* what, int rounds, const Figures& f) {
    std::printf("%s, %d rounds\n", what, rounds);
    std::printf("  median %.3f ms  p90 %.3f ms  min %.3f ms  max %.3f ms  client CPU %.3f ms/call"
                "  failures %d\n",
                f.median, f.p90, f.min, f.max, f.cpuPerCall, f.failures);
}

} // namespace

int main(int argc, char** argv) {
    // Must be set before QApplication is constructed, which picks its platform plugin then;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // An argument that isn't a number reads as 0 and becomes one round.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 500;

    ServiceProcess svc;
    if (svc.addAccount("13800138000", "测试商行", "管理员", "a#1") <= 0 || !svc.start()) {
        std::fprintf(stderr, "service did not start: %s\n", qPrintable(svc.error()));
        return 1;
    }
    int messages = 0;
    core::SetInfoMessageHandler([&messages](QWidget*, const QString& text) {
        // Messages count against the result at the end, even when the call that raised them
        // reports success.
        ++messages;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    });

    // The stand-in: answers the probe and every operation at once.
    httplib::Server stub;
    stub.set_tcp_nodelay(true);
    stub.Get("/index.php/ExeToPhpFunction/testconn/",
             [](const httplib::Request&, httplib::Response& res) {
                 res.set_content("ok", "text/html");
             });
    stub.Post("/index.php/ExeToPhpFunction/executeData",
              [](const httplib::Request&, httplib::Response& res) {
                  res.set_content(R"({"val":"0","state":1,"mess":""})", "application/json");
              });
    // Binding happens here and not on the thread, so the port is known before anything is pointed
    // at it.
    const int stubPort = stub.bind_to_any_port("127.0.0.1");
    std::thread stubThread([&stub] { stub.listen_after_bind(); });

    core::SetServiceBaseOverride(svc.baseUrl());
    // The login itself runs under this minimal session; its reply becomes the session for the
    // authenticated calls.
    core::SessionHost().SetUserData(core::Json::parse(R"({"Login":"1"})"));
    std::string answer;
    if (!core::CallService(
            "userperm_model/logintosys",
            core::Json({{"CnttPh", "13800138000"}, {"UserPh", "管理员"}, {"PassTx", "a#1"}}).dump(),
            answer, false, false)) {
        std::fprintf(stderr, "login failed\n");
        return 1;
    }
    const core::Json session = wire::ParseLenient(answer).value;

    auto authenticated = [] {
        std::string result;
        return core::CallService("Home_mode/GetQQWRead", "", result, false, false);
    };
    core::SessionHost().SetUserData(session);
    const Figures service = Time(rounds, authenticated);

    // Only the address changes; the session and the call stay the same, so the difference between
    // the two medians is what the service adds.
    core::SetServiceBaseOverride(QStringLiteral("http://127.0.0.1:%1").arg(stubPort));
    const Figures local = Time(rounds, authenticated);

    core::SetServiceBaseOverride(svc.baseUrl());
    // Puts the session back to its state before the login, so the last measurement doesn't run as
    // the logged-in user.
    core::SessionHost().SetUserData(core::Json::parse(R"({"Login":"1"})"));
    const Figures preLogin = Time(rounds, [] {
        std::string result;
        return core::CallService("userperm_model/getPhCodeToUserList", "13800138000", result, false,
                                 false);
    });

    Print("authenticated call against quillo-service (probe + post)", rounds, service);
    Print("authenticated call against a stand-in answer in this process", rounds, local);
    Print("pre-login call against quillo-service", rounds, preLogin);
    std::printf("target: under 0.5 ms median for the authenticated call\n");
    bench::PrintPeak();
    // Drops the client's kept-alive connections before the servers behind them are stopped.
    core::NetworkManager()->clearConnectionCache();
    stub.stop();
    // stop() makes the listening call return, which lets the join finish; a std::thread destroyed
    // without being joined would end the program.
    stubThread.join();
    svc.stop();
    // Success means no failed timed call and no message shown. The 0.5 ms target is printed but
    // doesn't affect the exit code.
    return service.failures + local.failures + preLogin.failures == 0 && messages == 0 ? 0 : 1;
}
