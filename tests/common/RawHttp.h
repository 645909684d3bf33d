#pragma once
// Plain blocking sockets to a loopback service, for tests that open many connections at once or
// call from many threads (where a QNetworkAccessManager cannot go).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace rawhttp {

// A connection from the loopback address `from` (all of 127.0.0.0/8 is local on Linux, so other
// addresses stand for other machines).
inline int Connect(int port, const char* from = "127.0.0.1") {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sockaddr_in src{};
    src.sin_family = AF_INET;
    if (::inet_pton(AF_INET, from, &src.sin_addr) != 1 ||
        ::bind(s, reinterpret_cast<sockaddr*>(&src), sizeof src) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

inline bool SendAll(int s, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(s, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Reads until the peer closes or timeoutMs pass; *closed tells which.
inline std::string ReadAll(int s, int timeoutMs, bool* closed = nullptr) {
    std::string out;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    if (closed)
        *closed = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0)
            return out;
        pollfd p{s, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0)
            continue;
        char buf[65536];
        const ssize_t n = ::recv(s, buf, sizeof buf, 0);
        if (n <= 0) {
            if (closed)
                *closed = true;
            return out;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

// Sends a whole request on a fresh connection and reads the reply until the service closes.
inline std::string Exchange(int port, const std::string& request, int timeoutMs = 20000,
                            const char* from = "127.0.0.1") {
    const int s = Connect(port, from);
    if (s < 0)
        return {};
    std::string reply;
    if (SendAll(s, request))
        reply = ReadAll(s, timeoutMs);
    ::close(s);
    return reply;
}

inline std::string PostRequest(const std::string& body, const std::string& extraHeaders = {}) {
    return "POST /index.php/ExeToPhpFunction/executeData HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Connection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

inline const char* kProbe = "GET /index.php/ExeToPhpFunction/testconn/ HTTP/1.1\r\nHost: x\r\n"
                            "Connection: close\r\n\r\n";

// The reply's status code, 0 when it is not an HTTP reply.
inline int Status(const std::string& reply) {
    if (reply.compare(0, 7, "HTTP/1.") != 0 || reply.size() < 12)
        return 0;
    return std::atoi(reply.c_str() + 9);
}

inline std::string Body(const std::string& reply) {
    const size_t at = reply.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : reply.substr(at + 4);
}

} // namespace rawhttp
