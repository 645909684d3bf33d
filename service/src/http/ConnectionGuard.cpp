#include "ConnectionGuard.h"

#include "wire/Envelope.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace service {

namespace {

thread_local int tlsConnectionFd = -1;
// The peer ("addr port") and local port of the connection noted for this thread.
thread_local std::string tlsConnectionPeer;
thread_local int tlsConnectionLocalPort = -1;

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

bool AddressOf(const sockaddr_storage& a, std::string& addr, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (a.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&a);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (a.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&a);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    } else {
        return false;
    }
    addr = text;
    return true;
}

std::string LowerAscii(std::string s) {
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

std::string Trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t'))
        ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r' || s[b - 1] == '\n'))
        --b;
    return s.substr(a, b - a);
}

bool AllDigits(const std::string& s) {
    return !s.empty() && s.size() <= 18 &&
           std::all_of(s.begin(), s.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

const char* StatusText(int status) {
    switch (status) {
    case 400:
        return "Bad Request";
    case 408:
        return "Request Timeout";
    case 431:
        return "Request Header Fields Too Large";
    default:
        return "Service Unavailable";
    }
}

void SendAll(int fd, const std::string& out) {
    size_t sent = 0;
    while (sent < out.size()) {
        const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break; // best effort: a refusal is short and meets an empty socket buffer
        sent += static_cast<size_t>(n);
    }
}

} // namespace

void NoteConnectionSocket(const GuardedConnection& c) {
    tlsConnectionFd = c.fd;
    tlsConnectionPeer = c.addr + " " + std::to_string(c.port);
    tlsConnectionLocalPort = c.localPort;
}

int FindConnectionSocket(const std::string& addr, int port, int localPort) {
    const std::string key = addr + " " + std::to_string(port);
    // The connection a worker serves is the one its request came on: no need to ask the system.
    if (tlsConnectionFd >= 0 && tlsConnectionLocalPort == localPort && tlsConnectionPeer == key)
        return tlsConnectionFd;
    if (tlsConnectionFd >= 0 && PeerOfSocket(tlsConnectionFd, localPort) == key)
        return tlsConnectionFd;
    tlsConnectionFd = -1;
    tlsConnectionPeer.clear();
    tlsConnectionLocalPort = -1;
    for (int fd : OpenSockets())
        if (PeerOfSocket(fd, localPort) == key) {
            tlsConnectionFd = fd;
            break;
        }
    return tlsConnectionFd;
}

std::string PeerOfSocket(int fd, int localPort) {
    sockaddr_storage local{}, peer{};
    socklen_t ll = sizeof local, pl = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &ll) != 0)
        return {};
    std::string localAddr;
    int port = 0;
    if (!AddressOf(local, localAddr, port) || port != localPort)
        return {};
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &pl) != 0)
        return {}; // the listening socket itself, or not connected
    std::string addr;
    int peerPort = 0;
    if (!AddressOf(peer, addr, peerPort))
        return {};
    return addr + " " + std::to_string(peerPort);
}

ConnectionGuard::ConnectionGuard(GuardLimits limits, std::atomic<std::int64_t>& bodiesInFlight,
                                 std::int64_t bodyBudget, Serve serve, QuickAnswer quick)
    : limits_(limits), bodiesInFlight_(bodiesInFlight), bodyBudget_(bodyBudget),
      serve_(std::move(serve)), quick_(std::move(quick)) {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = wake_;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, wake_, &ev);
    thread_ = std::thread([this] { loop(); });
}

ConnectionGuard::~ConnectionGuard() {
    stop();
    ::close(wake_);
    ::close(epoll_);
}

void ConnectionGuard::stop() {
    {
        std::lock_guard lock(mutex_);
        if (stopped_)
            return;
        stopped_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
    if (thread_.joinable())
        thread_.join();
}

void ConnectionGuard::adopt(int fd) {
    auto c = std::make_unique<GuardedConnection>();
    c->fd = fd;
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        AddressOf(a, c->addr, c->port);
    len = sizeof a;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        AddressOf(a, c->localAddr, c->localPort);
    c->since = c->progress = c->requestStart = Clock::now();
    giveBack(std::move(c));
}

void ConnectionGuard::giveBack(std::unique_ptr<GuardedConnection> c) {
    {
        std::lock_guard lock(mutex_);
        if (!stopped_) {
            // A connection with nothing in hand waits in the poll set at once: the guard's
            // thread takes it with the first event, its own or another's, and a kept-alive
            // request costs no extra wake-up of that thread. It is queued before it is watched,
            // so the guard never meets an event of a connection it cannot find.
            const int fd = c->fd;
            const bool quiet = c->nonBlocking && c->buf.empty() && !c->peerClosed;
            incoming_.push_back(std::move(c));
            if (quiet) {
                epoll_event ev{};
                ev.events = EPOLLIN | EPOLLRDHUP;
                ev.data.fd = fd;
                if (epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0) {
                    incoming_.back()->armed = true;
                    return;
                }
            }
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(wake_, &one, sizeof one);
            return;
        }
    }
    release(*c, static_cast<std::size_t>(c->charged));
    ::shutdown(c->fd, SHUT_RDWR);
    ::close(c->fd);
}

void ConnectionGuard::workerBodyDone(const std::string& addr) {
    std::lock_guard lock(mutex_);
    if (workerBodies_ > 0)
        --workerBodies_;
    auto it = workerBodiesOf_.find(addr);
    if (it != workerBodiesOf_.end() && --it->second == 0)
        workerBodiesOf_.erase(it);
}

void ConnectionGuard::release(GuardedConnection& c, std::size_t bytes) {
    const std::int64_t n = std::min<std::int64_t>(c.charged, static_cast<std::int64_t>(bytes));
    if (n <= 0)
        return;
    c.charged -= n;
    bodiesInFlight_ -= n;
}

void ConnectionGuard::loop() {
    std::vector<epoll_event> events(256);
    Clock::time_point lastExpire = Clock::now();
    for (;;) {
        const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), 50);
        const Clock::time_point now = Clock::now();
        std::vector<std::unique_ptr<GuardedConnection>> fresh;
        {
            std::lock_guard lock(mutex_);
            if (stopped_)
                break;
            fresh.swap(incoming_);
        }
        // Connections given back first: an event of this round may be theirs.
        for (auto& c : fresh)
            take(std::move(c), now);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == wake_) {
                std::uint64_t v = 0;
                [[maybe_unused]] const ssize_t r = ::read(wake_, &v, sizeof v);
                continue;
            }
            const auto it = waiting_.find(fd);
            if (it != waiting_.end())
                onReadable(*it->second, now);
        }
        if (now - lastExpire >= std::chrono::milliseconds(50)) {
            expire(now);
            lastExpire = now;
        }
    }
    // Stopped: nothing more is served.
    std::vector<std::unique_ptr<GuardedConnection>> rest;
    {
        std::lock_guard lock(mutex_);
        rest.swap(incoming_);
    }
    for (auto& [fd, c] : waiting_)
        rest.push_back(std::move(c));
    waiting_.clear();
    for (auto& c : rest) {
        release(*c, static_cast<std::size_t>(c->charged));
        ::shutdown(c->fd, SHUT_RDWR);
        ::close(c->fd);
    }
}

EvictionRank RankForEviction(const GuardLimits& limits, const GuardedConnection& c,
                             std::chrono::steady_clock::time_point now) {
    if (c.draining)
        return now - c.drainSince < limits.freshGrace ? kEvictFreshSilent : kEvictRefused;
    // A request that has just begun on a connection that served others is a client's at work.
    const EvictionRank arriving = c.served > 0 ? kEvictNever : kEvictFreshRequest;
    if (c.headerEnd == 0) {
        // Headers under way are timed from their first byte: a client may pause between
        // requests, or before its first, and then send its headers in pieces.
        if (!c.buf.empty())
            return now - c.requestStart < limits.freshGrace ? arriving : kEvictLate;
        if (c.served > 0)
            return kEvictBetweenRequests;
        return now - c.since < limits.freshGrace ? kEvictFreshSilent : kEvictStaleSilent;
    }
    // A body is judged by the minimum rate from the end of its grace on; before, it may still
    // wait for the acknowledgement of its first piece.
    const auto elapsed = now - c.bodyStart - limits.freshGrace;
    if (elapsed <= std::chrono::steady_clock::duration::zero())
        return arriving;
    const double owed =
        static_cast<double>(limits.bodyMinRate) * std::chrono::duration<double>(elapsed).count();
    return static_cast<double>(c.buf.size() - c.headerEnd) < owed ? kEvictLate : kEvictNever;
}

GuardedConnection* ConnectionGuard::victimOf(const std::string& addr, int maxRank,
                                             Clock::time_point now) {
    const auto it = byAddress_.find(addr);
    if (it == byAddress_.end())
        return nullptr;
    GuardedConnection* best = nullptr;
    int bestRank = maxRank + 1;
    for (GuardedConnection* c : it->second) {
        const int rank = RankForEviction(limits_, *c, now);
        // Within a rank, the one that waited longest without a byte.
        if (rank < bestRank || (rank == bestRank && best && c->progress < best->progress)) {
            best = c;
            bestRank = rank;
        }
    }
    return best;
}

bool ConnectionGuard::makeRoom(const GuardedConnection& c, Clock::time_point now) {
    // Silent, slow and still young connections may go, the address holding the most first; a
    // body arriving at the rate and a kept-alive client between its requests stay.
    const bool fresh = c.served == 0;
    for (;;) {
        const auto mine = byAddress_.find(c.addr);
        if (mine == byAddress_.end() || mine->second.size() < limits_.maxPerAddress)
            break;
        GuardedConnection* victim = victimOf(c.addr, kEvictFreshRequest, now);
        if (!victim)
            return !fresh;
        cut(*victim, now);
    }
    while (waiting_.size() >= limits_.maxConnections) {
        // The address holding the most pays first, with a connection that is refused, silent or
        // late; only where none has one, with one that is merely young.
        const auto late = [&](GuardedConnection* v) {
            return v && RankForEviction(limits_, *v, now) <= kEvictLate;
        };
        // Mostly the largest holder has one: no need to order them all.
        const std::string* largest = nullptr;
        std::size_t most = 0;
        for (const auto& [addr, conns] : byAddress_)
            if (conns.size() > most) {
                most = conns.size();
                largest = &addr;
            }
        GuardedConnection* victim = largest ? victimOf(*largest, kEvictFreshRequest, now) : nullptr;
        if (late(victim)) {
            cut(*victim, now);
            continue;
        }
        std::vector<std::pair<std::size_t, const std::string*>> holders;
        holders.reserve(byAddress_.size());
        for (const auto& [addr, conns] : byAddress_)
            holders.emplace_back(conns.size(), &addr);
        std::sort(holders.begin(), holders.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        // Of the merely young, one that has sent nothing goes before a request under way,
        // whoever holds it; between equals the larger holder pays.
        GuardedConnection* young = nullptr;
        int youngRank = kEvictFreshRequest + 1;
        victim = nullptr;
        for (const auto& [count, addr] : holders) {
            GuardedConnection* v = victimOf(*addr, kEvictFreshRequest, now);
            if (late(v)) {
                victim = v;
                break;
            }
            if (!v)
                continue;
            const int rank = RankForEviction(limits_, *v, now);
            if (rank < youngRank) {
                young = v;
                youngRank = rank;
            }
        }
        if (!victim)
            victim = young;
        if (!victim)
            return !fresh;
        cut(*victim, now);
    }
    return true;
}

void ConnectionGuard::cut(GuardedConnection& c, Clock::time_point now) {
    // A new connection that looks silent may have sent its request since the last look: read
    // it first, and it is handed on or ranked anew.
    if (!c.draining && c.served == 0 && c.buf.empty() && !c.peerClosed) {
        if (!onReadable(c, now) || !c.buf.empty() || c.peerClosed || c.served > 0)
            return;
    }
    close(c);
}

void ConnectionGuard::take(std::unique_ptr<GuardedConnection> c, Clock::time_point now) {
    const bool room = makeRoom(*c, now);
    const int fd = c->fd;
    if (!c->nonBlocking) {
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        c->nonBlocking = true;
    }
    epoll_event ev{};
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = fd;
    if (!c->armed && epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        release(*c, static_cast<std::size_t>(c->charged));
        ::close(fd);
        return;
    }
    c->armed = false;
    const bool fresh = c->served == 0 && c->buf.empty() && !c->peerClosed;
    byAddress_[c->addr].insert(c.get());
    GuardedConnection& ref = *c;
    waiting_[fd] = std::move(c);
    if (!room) {
        refuse(ref, 503, "服务繁忙，请稍后重试！", now);
        return;
    }
    // A new client's request is usually here already: read at once, it is dispatched before
    // the next newcomer of this round could take its place.
    if (fresh) {
        onReadable(ref, now);
        return;
    }
    // A reply may leave the next request already read (pipelining), or the peer gone.
    if (!ref.buf.empty() || ref.peerClosed)
        advance(ref, now);
}

bool ConnectionGuard::onReadable(GuardedConnection& c, Clock::time_point now) {
    char chunk[16384];
    // A bounded share per wake-up, so one fast sender cannot starve the others.
    for (int round = 0; round < 4; ++round) {
        size_t want = sizeof chunk;
        if (!c.draining) {
            if (c.headerEnd == 0)
                want = std::min(want, limits_.headerMaxBytes -
                                          std::min(c.buf.size(), limits_.headerMaxBytes));
            else
                want = std::min<size_t>(want, static_cast<size_t>(c.bodyLength) -
                                                  (c.buf.size() - c.headerEnd));
            if (want == 0)
                return advance(c, now);
        }
        const ssize_t got = ::recv(c.fd, chunk, want, 0);
        if (got > 0) {
            c.progress = now;
            // The client writes bodies in small pieces without TCP_NODELAY; acknowledging at once
            // keeps each piece from waiting for a delayed acknowledgement.
            if (c.headerEnd > 0 && !c.draining) {
                const int one = 1;
                setsockopt(c.fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            }
            if (c.draining) {
                if ((c.drainLeft -= got) <= 0) {
                    close(c);
                    return false;
                }
                continue;
            }
            const std::size_t before = c.buf.size();
            if (before == 0)
                c.requestStart = Clock::now();
            c.buf.append(chunk, static_cast<size_t>(got));
            if (c.headerEnd > 0) {
                // Body bytes: charged to the budget that all bodies in memory share.
                const auto add = static_cast<std::int64_t>(c.buf.size() - before);
                if (bodiesInFlight_.fetch_add(add) + add > bodyBudget_) {
                    bodiesInFlight_ -= add;
                    refuse(c, 503, "服务繁忙，请稍后重试！", now);
                    return false;
                }
                c.charged += add;
            }
            if (!advance(c, now))
                return false;
            continue;
        }
        if (got == 0) {
            c.peerClosed = true;
            if (c.draining) {
                close(c);
                return false;
            }
            return advance(c, now);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return true;
        close(c);
        return false;
    }
    return true;
}

bool ConnectionGuard::advance(GuardedConnection& c, Clock::time_point now) {
    // A request answered here may have the next one behind it.
    for (;;) {
        bool again = false;
        const bool waiting = advanceRequest(c, now, again);
        if (!again)
            return waiting;
    }
}

bool ConnectionGuard::advanceRequest(GuardedConnection& c, Clock::time_point now, bool& again) {
    if (c.draining)
        return true;
    if (c.headerEnd == 0) {
        // Lines end at '\n'; the headers end at the first line after the request line that is
        // exactly "\r\n", as the HTTP library reads them.
        size_t pos = c.lineStart;
        while (c.headerEnd == 0) {
            const size_t nl = c.buf.find('\n', pos);
            if (nl == std::string::npos)
                break;
            if (c.lineStart > 0 && nl == c.lineStart + 1 && c.buf[c.lineStart] == '\r')
                c.headerEnd = nl + 1;
            pos = c.lineStart = nl + 1;
        }
        if (c.headerEnd == 0) {
            if (c.buf.size() >= limits_.headerMaxBytes) {
                refuse(c, 431, "请求头过大！", now);
                return false;
            }
            if (c.peerClosed) {
                close(c);
                return false;
            }
            return true;
        }
        // What decides how the body is read.
        std::int64_t length = -1;
        bool chunked = false, expect = false, bad = false;
        size_t lineAt = c.buf.find('\n') + 1;
        while (lineAt < c.headerEnd) {
            const size_t nl = c.buf.find('\n', lineAt);
            const std::string line = c.buf.substr(lineAt, nl - lineAt);
            lineAt = nl + 1;
            const size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            const std::string name = LowerAscii(Trim(line.substr(0, colon)));
            const std::string value = Trim(line.substr(colon + 1));
            if (name == "content-length") {
                const std::int64_t v =
                    AllDigits(value) ? std::strtoll(value.c_str(), nullptr, 10) : -1;
                if (v < 0 || (length >= 0 && v != length))
                    bad = true;
                length = v;
            } else if (name == "transfer-encoding") {
                chunked = true;
            } else if (name == "expect") {
                expect = LowerAscii(value) == "100-continue";
            }
        }
        if (bad) {
            refuse(c, 400, "请求格式错误，无法读取表单数据！", now);
            return false;
        }
        if (quick_ && !chunked && length <= 0 && !expect && !c.peerClosed) {
            const Quick q = answerQuickly(c, now);
            if (q == Quick::Closed)
                return false;
            if (q == Quick::Answered) {
                again = true;
                return true;
            }
        }
        c.bodyStart = now;
        if (chunked) {
            // A body of unknown length is read by the worker, at the same minimum rate; only a
            // few such connections may hold a worker at once.
            std::lock_guard lock(mutex_);
            std::size_t& mine = workerBodiesOf_[c.addr];
            if (workerBodies_ >= limits_.workerBodiesMax ||
                mine >= limits_.workerBodiesPerAddress) {
                if (mine == 0)
                    workerBodiesOf_.erase(c.addr);
                refuse(c, 503, "服务繁忙，请稍后重试！", now);
                return false;
            }
            ++workerBodies_;
            ++mine;
            c.workerBody = true;
            dispatch(c);
            return false;
        }
        if (length > limits_.payloadMax) {
            // The endpoint refuses it from its length, unread.
            c.bodyLength = 0;
            dispatch(c);
            return false;
        }
        c.bodyLength = std::max<std::int64_t>(length, 0);
        const auto already = static_cast<std::int64_t>(c.buf.size() - c.headerEnd);
        const std::int64_t charge = std::min(already, c.bodyLength);
        if (charge > 0) {
            if (bodiesInFlight_.fetch_add(charge) + charge > bodyBudget_) {
                bodiesInFlight_ -= charge;
                refuse(c, 503, "服务繁忙，请稍后重试！", now);
                return false;
            }
            c.charged += charge;
        }
        if (expect && already < c.bodyLength && !c.continueSent) {
            SendAll(c.fd, "HTTP/1.1 100 Continue\r\n\r\n");
            c.continueSent = true;
        }
    }
    if (static_cast<std::int64_t>(c.buf.size() - c.headerEnd) >= c.bodyLength) {
        dispatch(c);
        return false;
    }
    if (c.peerClosed) {
        close(c); // cut off: runs nothing
        return false;
    }
    return true;
}

void ConnectionGuard::refuse(GuardedConnection& c, int status, const std::string& mess,
                             Clock::time_point now) {
    const std::string body = wire::BuildReply("", 0, mess);
    SendAll(c.fd, "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) +
                      "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
    ::shutdown(c.fd, SHUT_WR);
    // What the peer still sends is read and dropped for a moment, so that the refusal is not
    // lost to a reset; nothing more of it is kept.
    release(c, static_cast<std::size_t>(c.charged));
    std::string().swap(c.buf);
    c.draining = true;
    c.drainSince = now;
    c.drainUntil = now + std::chrono::milliseconds(1000);
    c.drainLeft = 256 << 10;
    if (c.peerClosed)
        close(c);
}

ConnectionGuard::Quick ConnectionGuard::answerQuickly(GuardedConnection& c, Clock::time_point now) {
    // Only into an empty send queue, where a short reply always goes out whole at once: a
    // peer that does not read its replies gets a worker's patience, never the guard's.
    int queued = -1;
    if (::ioctl(c.fd, SIOCOUTQ, &queued) != 0 || queued != 0)
        return Quick::No;
    bool whole = false;
    const QuickSend send = [&c, &whole](std::string_view reply) {
        whole = ::send(c.fd, reply.data(), reply.size(), MSG_NOSIGNAL) ==
                static_cast<ssize_t>(reply.size());
        return whole;
    };
    if (!quick_(std::string_view(c.buf).substr(0, c.headerEnd), c.served, send))
        return Quick::No;
    if (!whole) {
        close(c);
        return Quick::Closed;
    }
    c.buf.erase(0, c.headerEnd);
    c.headerEnd = 0;
    c.lineStart = 0;
    c.bodyLength = -1;
    c.continueSent = false;
    c.served += 1;
    // What is left in the buffer is the next request, begun now as far as the guard knows.
    c.since = c.progress = c.requestStart = now;
    return Quick::Answered;
}

void ConnectionGuard::dispatch(GuardedConnection& c) {
    const int fd = c.fd;
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    auto it = waiting_.find(fd);
    std::unique_ptr<GuardedConnection> own = std::move(it->second);
    waiting_.erase(it);
    forget(*own);
    serve_(std::move(own));
}

void ConnectionGuard::close(GuardedConnection& c) {
    const int fd = c.fd;
    epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    release(c, static_cast<std::size_t>(c.charged));
    forget(c);
    if (c.draining) {
        // Unread bytes at close would reset the connection, and the refusal with it.
        char sink[16384];
        for (int i = 0; i < 4 && ::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++i) {
        }
    }
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    waiting_.erase(fd);
}

void ConnectionGuard::forget(GuardedConnection& c) {
    const auto it = byAddress_.find(c.addr);
    if (it == byAddress_.end())
        return;
    it->second.erase(&c);
    if (it->second.empty())
        byAddress_.erase(it);
}

void ConnectionGuard::expire(Clock::time_point now) {
    std::vector<GuardedConnection*> late, slow;
    for (auto& [fd, c] : waiting_) {
        if (c->draining) {
            if (now > c->drainUntil)
                late.push_back(c.get());
        } else if (c->headerEnd == 0) {
            const auto limit = c->buf.empty() ? limits_.idleTimeout : limits_.headerDeadline;
            if (now - c->since > limit)
                late.push_back(c.get());
        } else if (BodyTooSlow(limits_, now - c->bodyStart,
                               static_cast<std::int64_t>(c->buf.size() - c->headerEnd))) {
            slow.push_back(c.get());
        }
    }
    for (GuardedConnection* c : late)
        close(*c);
    for (GuardedConnection* c : slow)
        refuse(*c, 408, "请求数据不完整！", now);
}

bool BodyTooSlow(const GuardLimits& limits, std::chrono::steady_clock::duration elapsed,
                 std::int64_t received) {
    if (elapsed > limits.bodyDeadline)
        return true;
    if (elapsed <= limits.bodyGrace)
        return false;
    const double owed = static_cast<double>(limits.bodyMinRate) *
                        std::chrono::duration<double>(elapsed - limits.bodyGrace).count();
    return static_cast<double>(received) < owed;
}

} // namespace service
