#pragma once
// The connectivity probe that precedes every online call.
#include <QString>

namespace core {

// service base + "/index.php/ExeToPhpFunction/testconn/"
QString ProbeUrl();

// One probe: true only when the body is exactly "ok".
bool TestConn();
// One timed probe; ms receives its duration.
bool PingServer(double& ms);
// Up to 11 probes, stopping at the first success; the last one's result and time go to the
// status bar (SessionHost().SetServerConnState) unless quiet. Returns the last result.
bool CheckServerConn(bool quiet = false);

constexpr int kMaxProbes = 11;

// Probes (TestConn calls) made since the last reset; lets tests count them.
int ProbeCount();
void ResetProbeCount();

} // namespace core
