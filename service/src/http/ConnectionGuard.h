#pragma once
// Closes connections that take too long to send their request headers (slow or silent
// clients), which the HTTP library would otherwise let hold a worker indefinitely as long as a
// byte arrives before each read timeout. Connections are told apart by their peer address;
// a connection being served (headers read, handler running) is never touched, nor one whose
// bytes wait unread in the queue for a worker.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace service {

// "addr port" of the peer of a connected TCP socket whose local port is localPort; "" otherwise.
std::string PeerOfSocket(int fd, int localPort);

// The descriptor of this process's connection from peer addr:port to localPort, or -1.
// Remembered per thread, so the lookup runs once per connection.
int FindConnectionSocket(const std::string& addr, int port, int localPort);

class ConnectionGuard {
public:
    using Clock = std::chrono::steady_clock;

    // localPort: the service's listening port; headerDeadline: the most time from a connection's
    // start, or from its last reply, until the next request's headers are complete.
    ConnectionGuard(int localPort, std::chrono::milliseconds headerDeadline);
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    // A request of this peer has its headers read and is being served.
    void requestStarted(const std::string& addr, int port);
    // Its reply was written; the connection may now wait for the next request.
    void requestFinished(const std::string& addr, int port);

    // Connections closed for missing their deadline so far.
    std::uint64_t closedCount() const;

private:
    void loop();
    void scan(Clock::time_point now);

    struct Peer {
        Clock::time_point since; // first seen, last reply or last unread bytes
        bool busy = false;
        bool seen = false; // found open in the last scan
    };

    int localPort_;
    std::chrono::milliseconds deadline_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::map<std::string, Peer> peers_; // "addr port"
    std::uint64_t closed_ = 0;
    std::thread thread_;
};

} // namespace service
