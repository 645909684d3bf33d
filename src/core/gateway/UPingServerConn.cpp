/*
 * Judges whether the service answers by fetching one fixed address and comparing the body with
 * "ok". Each fetch is counted, and repeats follow at once, without a pause.
 */
#include "UPingServerConn.h"

#include "ClientSettings.h"
#include "UHttpPost.h"
#include "core/util/SessionHost.h"

#include <QElapsedTimer>

namespace core {

namespace {
int g_probes = 0;
}

QString ProbeUrl() {
    return ServiceBase() + QStringLiteral("/index.php/ExeToPhpFunction/testconn/");
}

bool TestConn() {
    ++g_probes;
    return HttpGet(ProbeUrl()) == "ok";
}

bool PingServer(double& ms) {
    QElapsedTimer timer;
    timer.start();
    const bool ok = TestConn();
    // Nanoseconds to fractional milliseconds: 2500000 ns gives 2.5. A failed probe is timed too.
    ms = static_cast<double>(timer.nsecsElapsed()) / 1.0e6;
    return ok;
}

bool CheckServerConn(bool quiet) {
    bool ok = false;
    double ms = 0.0;
    for (int i = 0; i < kMaxProbes && !ok; ++i)
        ok = PingServer(ms);
    if (!quiet)
        SessionHost().SetServerConnState(ok, ms);
    return ok;
}

int ProbeCount() {
    return g_probes;
}
void ResetProbeCount() {
    g_probes = 0;
}

} // namespace core
