// Median round trip of one blocking CallService over loopback, probe included, against a
// quillo-service of the build on a free port with a temporary data folder.
#include "common/ServiceProcess.h"
#include "core/gateway/ClientSettings.h"
#include "core/gateway/UDataServer.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 200;

    ServiceProcess svc;
    if (svc.addAccount("13800138000", "测试商行", "管理员", "a#1") <= 0 || !svc.start()) {
        std::fprintf(stderr, "service did not start: %s\n", qPrintable(svc.error()));
        return 1;
    }
    core::SetServiceBaseOverride(svc.baseUrl());
    int messages = 0;
    core::SetInfoMessageHandler([&messages](QWidget*, const QString&) { ++messages; });
    core::SessionHost().SetUserData(core::Json::parse(R"({"Login":"1"})"));

    auto once = [] {
        std::string result;
        return core::CallService("userperm_model/getPhCodeToUserList", "13800138000", result, false,
                                 false);
    };
    for (int i = 0; i < 10; ++i) // warm up connections and the service's caches
        once();

    std::vector<double> ms;
    ms.reserve(rounds);
    int failures = 0;
    for (int i = 0; i < rounds; ++i) {
        QElapsedTimer t;
        t.start();
        if (!once())
            ++failures;
        ms.push_back(t.nsecsElapsed() / 1.0e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("CallService round trip over loopback (probe + post), %d rounds\n", rounds);
    std::printf("  median %.3f ms  p90 %.3f ms  min %.3f ms  max %.3f ms  failures %d\n",
                ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.front(), ms.back(), failures);
    core::NetworkManager()->clearConnectionCache();
    svc.stop();
    return failures == 0 && messages == 0 ? 0 : 1;
}
