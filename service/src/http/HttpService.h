#pragma once
// The service's HTTP endpoints.
#include "ServiceSettings.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace httplib {
class TaskQueue;
}

namespace service {

class ConnectionGuard;
class GuardedServer;
struct GuardedConnection;

struct ServiceConfig {
    std::string dataDir;      // holds quillo.db and files/
    std::string templatesDir; // read-only fall-back for /data/ names
};

class HttpService {
public:
    HttpService(ServiceSettings settings, ServiceConfig config);
    ~HttpService();

    // Binds to host:port (0 = any free port); returns the bound port, or -1.
    int bind(const std::string& host, int port);
    // Serves until stop(); false when the server could not run.
    bool run();
    void stop();
    // True once run() listens.
    bool running() const;

    std::string dbPath() const;

    // The worker threads: the setting workers, or a count from the machine's cores.
    static int workerCount(const ServiceSettings& settings);

private:
    void routes();
    // Runs the request a connection has in hand, then gives the connection back to the guard.
    void serveConnection(std::unique_ptr<GuardedConnection> c);
    std::int64_t bodyLimit() const;
    std::int64_t keepAliveMax() const;
    std::int64_t bodyBudget() const;

    ServiceSettings settings_;
    ServiceConfig config_;
    std::unique_ptr<GuardedServer> server_;
    std::unique_ptr<ConnectionGuard> guard_;
    std::atomic<httplib::TaskQueue*> workers_{nullptr};
    std::atomic<bool> stopping_{false};
    std::atomic<std::int64_t> bodiesInFlight_{0}; // bytes of the bodies being read or handled
};

} // namespace service
