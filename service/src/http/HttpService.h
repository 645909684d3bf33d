#pragma once
// The service's HTTP endpoints.
#include "ServiceSettings.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace service {

class ConnectionGuard;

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

    std::string dbPath() const;

    // The worker threads: the setting workers, or a count from the machine's cores.
    static int workerCount(const ServiceSettings& settings);

private:
    void routes();
    std::int64_t bodyLimit() const;
    std::int64_t bodyBudget() const;

    ServiceSettings settings_;
    ServiceConfig config_;
    std::unique_ptr<httplib::Server> server_;
    std::unique_ptr<ConnectionGuard> guard_;
    std::atomic<std::int64_t> bodiesInFlight_{0}; // bytes of the bodies being handled
};

} // namespace service
