#pragma once
// The service's HTTP endpoints.
#include "ServiceSettings.h"

#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace service {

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

private:
    void routes();

    ServiceSettings settings_;
    ServiceConfig config_;
    std::unique_ptr<httplib::Server> server_;
};

} // namespace service
