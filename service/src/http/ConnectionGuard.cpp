#include "ConnectionGuard.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace service {

namespace {

std::string Key(const std::string& addr, int port) {
    return addr + " " + std::to_string(port);
}

// The process's open sockets.
std::vector<int> OpenSockets() {
    std::vector<int> out;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir)
        return out;
    const int self = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] < '0' || e->d_name[0] > '9')
            continue;
        const int fd = std::atoi(e->d_name);
        if (fd == self)
            continue;
        char link[64] = {};
        const std::string path = std::string("/proc/self/fd/") + e->d_name;
        const ssize_t n = readlink(path.c_str(), link, sizeof link - 1);
        if (n > 0 && std::strncmp(link, "socket:", 7) == 0)
            out.push_back(fd);
    }
    closedir(dir);
    return out;
}

} // namespace

int FindConnectionSocket(const std::string& addr, int port, int localPort) {
    thread_local int cachedFd = -1;
    const std::string key = Key(addr, port);
    if (cachedFd >= 0 && PeerOfSocket(cachedFd, localPort) == key)
        return cachedFd;
    cachedFd = -1;
    for (int fd : OpenSockets())
        if (PeerOfSocket(fd, localPort) == key) {
            cachedFd = fd;
            break;
        }
    return cachedFd;
}

std::string PeerOfSocket(int fd, int localPort) {
    sockaddr_storage local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0)
        return {};
    int port = 0;
    if (local.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
    else if (local.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
    else
        return {};
    if (port != localPort)
        return {};
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0)
        return {}; // the listening socket itself, or not connected
    char addr[INET6_ADDRSTRLEN] = {};
    int peerPort = 0;
    if (peer.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<sockaddr_in*>(&peer);
        inet_ntop(AF_INET, &in->sin_addr, addr, sizeof addr);
        peerPort = ntohs(in->sin_port);
    } else {
        const auto* in6 = reinterpret_cast<sockaddr_in6*>(&peer);
        inet_ntop(AF_INET6, &in6->sin6_addr, addr, sizeof addr);
        peerPort = ntohs(in6->sin6_port);
    }
    return std::string(addr) + " " + std::to_string(peerPort);
}

ConnectionGuard::ConnectionGuard(int localPort, std::chrono::milliseconds headerDeadline)
    : localPort_(localPort), deadline_(headerDeadline) {
    thread_ = std::thread([this] { loop(); });
}

ConnectionGuard::~ConnectionGuard() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void ConnectionGuard::requestStarted(const std::string& addr, int port) {
    std::lock_guard lock(mutex_);
    Peer& p = peers_[Key(addr, port)];
    p.busy = true;
    p.since = Clock::now();
}

void ConnectionGuard::requestFinished(const std::string& addr, int port) {
    std::lock_guard lock(mutex_);
    Peer& p = peers_[Key(addr, port)];
    p.busy = false;
    p.since = Clock::now();
}

std::uint64_t ConnectionGuard::closedCount() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

void ConnectionGuard::loop() {
    const auto tick = std::max(std::chrono::milliseconds(50), deadline_ / 8);
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        wake_.wait_for(lock, tick, [this] { return stopping_; });
        if (stopping_)
            break;
        lock.unlock();
        scan(Clock::now());
        lock.lock();
    }
}

void ConnectionGuard::scan(Clock::time_point now) {
    // The process's open sockets; the service makes no outgoing connections, so every connected
    // socket on the listening port is a client's.
    std::map<int, std::string> open;
    for (int fd : OpenSockets()) {
        const std::string peer = PeerOfSocket(fd, localPort_);
        if (!peer.empty())
            open[fd] = peer;
    }

    std::map<int, std::string> late;
    {
        std::lock_guard lock(mutex_);
        for (auto& [key, p] : peers_)
            p.seen = false;
        for (const auto& [fd, key] : open) {
            auto [it, fresh] = peers_.try_emplace(key);
            Peer& p = it->second;
            // Unread bytes: the connection waits in the queue for a worker, or one is reading it
            // right now. Its time starts once a worker has taken what it sent.
            int unread = 0;
            if (fresh || (ioctl(fd, FIONREAD, &unread) == 0 && unread > 0))
                p.since = now;
            p.seen = true;
            if (!p.busy && now - p.since > deadline_)
                late[fd] = key;
        }
        for (auto it = peers_.begin(); it != peers_.end();) {
            // A busy entry whose connection is gone lost its reply's note; drop it after a while.
            if (!it->second.seen && (!it->second.busy || now - it->second.since > 10 * deadline_))
                it = peers_.erase(it);
            else
                ++it;
        }
    }
    for (const auto& [fd, key] : late) {
        // Shut down, never close: the worker that owns the descriptor closes it. Check the peer
        // again, so a descriptor reused meanwhile is left alone.
        if (PeerOfSocket(fd, localPort_) != key)
            continue;
        ::shutdown(fd, SHUT_RDWR);
        std::lock_guard lock(mutex_);
        ++closed_;
        peers_.erase(key);
    }
}

} // namespace service
