#pragma once
// Holds the service's connections while they wait: for a request's headers and body, and idle
// between kept-alive requests. One thread reads them all, so a slow or silent client costs a
// descriptor and a buffer, never a worker; a connection goes to a worker only with a whole
// request in hand (or a body of unknown length, which is bounded per address and in total).
// Headers are bounded in size, bodies must keep a minimum rate, and connections are bounded per
// address and in total: beyond a bound the silent or slow connection of the address holding the
// most goes, never a body arriving at the minimum rate; with none to spare the newcomer is
// refused with 503.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace service {

struct GuardedConnection;

// "addr port" of the peer of a connected TCP socket whose local port is localPort; "" otherwise.
std::string PeerOfSocket(int fd, int localPort);

// The descriptor of this process's connection from peer addr:port to localPort, or -1.
// The connection a worker serves is noted first, so the lookup rarely scans.
int FindConnectionSocket(const std::string& addr, int port, int localPort);
// The connection this thread serves now: a lookup of its peer then needs no system call.
void NoteConnectionSocket(const GuardedConnection& c);

struct GuardLimits {
    std::size_t headerMaxBytes = 64 << 10;
    std::chrono::milliseconds headerDeadline{10000}; // from connect or last reply
    std::chrono::milliseconds idleTimeout{2000};     // kept-alive, nothing sent yet
    std::chrono::milliseconds bodyDeadline{60000};
    std::chrono::milliseconds bodyGrace{1000}; // before the minimum rate applies
    std::int64_t bodyMinRate = 1024;           // bytes per second
    std::int64_t payloadMax = 8 << 20;
    std::size_t maxConnections = 1024;
    std::size_t maxPerAddress = 256;
    std::size_t workerBodiesMax = 16; // bodies of unknown length read by a worker
    std::size_t workerBodiesPerAddress = 4;
    // A new connection's time to send its request (and a refusal's to be read) before it counts
    // as silent.
    std::chrono::milliseconds freshGrace{250};
};

// Whether a body that has had `elapsed` since its headers is late with `received` bytes.
bool BodyTooSlow(const GuardLimits& limits, std::chrono::steady_clock::duration elapsed,
                 std::int64_t received);

// A connection between requests; the guard and one worker at a time own it.
struct GuardedConnection {
    using Clock = std::chrono::steady_clock;
    int fd = -1;
    std::string addr;
    int port = 0;
    std::string localAddr;
    int localPort = 0;
    std::string buf;           // received, not yet handed on
    std::size_t headerEnd = 0; // length of the request line and headers in buf; 0 = incomplete
    std::size_t lineStart = 0; // where the header line being scanned starts
    std::int64_t bodyLength = -1;
    bool workerBody = false; // a body of unknown length, read by the worker
    bool peerClosed = false;
    bool continueSent = false;
    int served = 0;
    std::int64_t charged = 0;       // body budget held for the body bytes in buf
    Clock::time_point since;        // connect, or the last reply
    Clock::time_point requestStart; // the first byte of the request now arriving
    Clock::time_point bodyStart;
    Clock::time_point progress; // the last bytes that arrived
    bool draining = false;      // refused: discard what comes until closed
    Clock::time_point drainSince;
    Clock::time_point drainUntil;
    std::int64_t drainLeft = 0; // bytes still dropped before the connection is closed
    bool nonBlocking = false;   // set once, when the guard first takes it
    bool armed = false;         // already watched for its next request by the guard's poll set
};

// How readily a waiting connection goes to make room for another: lower goes first.
enum EvictionRank : int {
    kEvictRefused = 0,         // refused a while ago, dropping what still comes
    kEvictStaleSilent = 1,     // has sent nothing since it connected, beyond the fresh grace
    kEvictLate = 2,            // headers unfinished beyond the grace, or a body below the rate
    kEvictFreshSilent = 3,     // new, its request not here yet (or refused just now)
    kEvictFreshRequest = 4,    // a request arriving, within the grace
    kEvictBetweenRequests = 5, // kept alive, waiting for its next request
    kEvictNever = 6,           // a body arriving at the minimum rate or faster
};
EvictionRank RankForEviction(const GuardLimits& limits, const GuardedConnection& c,
                             std::chrono::steady_clock::time_point now);

class ConnectionGuard {
public:
    using Clock = std::chrono::steady_clock;
    using Serve = std::function<void(std::unique_ptr<GuardedConnection>)>;
    // Given the request line and headers of a request without a body, and the requests the
    // connection has served, answers a request that needs no worker (a fixed reply) through send
    // and returns true; false hands the request to a worker as any other. send is false when the
    // reply did not go out whole (the connection is closed then).
    using QuickSend = std::function<bool(std::string_view reply)>;
    using QuickAnswer =
        std::function<bool(std::string_view head, int served, const QuickSend& send)>;

    // serve runs a connection with a request in hand on a worker; bodyBudget is shared with the
    // body reader of the operation endpoint.
    ConnectionGuard(GuardLimits limits, std::atomic<std::int64_t>& bodiesInFlight,
                    std::int64_t bodyBudget, Serve serve, QuickAnswer quick = {});
    ~ConnectionGuard();
    ConnectionGuard(const ConnectionGuard&) = delete;
    ConnectionGuard& operator=(const ConnectionGuard&) = delete;

    // A new connection from the listener.
    void adopt(int fd);
    // A connection whose reply was written, to wait for its next request. With nothing left in
    // hand it goes straight into the poll set, without waking the guard's thread.
    void giveBack(std::unique_ptr<GuardedConnection> c);
    // A worker finished reading a body of unknown length.
    void workerBodyDone(const std::string& addr);
    // Closes every waiting connection and refuses new ones.
    void stop();

    // Gives back budget for body bytes handed to the reader.
    void release(GuardedConnection& c, std::size_t bytes);

    const GuardLimits& limits() const { return limits_; }

private:
    void loop();
    void take(std::unique_ptr<GuardedConnection> c, Clock::time_point now);
    // False when the connection was closed or dispatched.
    bool onReadable(GuardedConnection& c, Clock::time_point now);
    // Looks at what is buffered: dispatches, refuses, or leaves the connection waiting.
    bool advance(GuardedConnection& c, Clock::time_point now);
    // advance for the request at the head of buf; again when it was answered here.
    bool advanceRequest(GuardedConnection& c, Clock::time_point now, bool& again);
    // Answers status with mess, closes the sending side and drops what still comes.
    void refuse(GuardedConnection& c, int status, const std::string& mess, Clock::time_point now);
    void dispatch(GuardedConnection& c);
    // Answers a request without a body on this thread when quick_ has the reply and it goes out
    // whole; the connection then waits for its next request.
    enum class Quick { No, Answered, Closed };
    Quick answerQuickly(GuardedConnection& c, Clock::time_point now);
    void close(GuardedConnection& c);
    // Takes c out of the count of its address.
    void forget(GuardedConnection& c);
    void expire(Clock::time_point now);
    // Closes connections until c fits within the bounds; false when none could go for a new
    // connection (which is then refused). A kept-alive connection back from its request had its
    // place already and comes back in any case.
    bool makeRoom(const GuardedConnection& c, Clock::time_point now);
    // Closes c to make room, unless its request turns out to be here.
    void cut(GuardedConnection& c, Clock::time_point now);
    // The connection of addr that goes first, if its rank is at most maxRank.
    GuardedConnection* victimOf(const std::string& addr, int maxRank, Clock::time_point now);

    GuardLimits limits_;
    std::atomic<std::int64_t>& bodiesInFlight_;
    std::int64_t bodyBudget_;
    Serve serve_;
    QuickAnswer quick_;

    int epoll_ = -1;
    int wake_ = -1;
    std::mutex mutex_; // guards incoming_, stopped_ and the worker-body counts
    std::vector<std::unique_ptr<GuardedConnection>> incoming_;
    bool stopped_ = false;
    std::size_t workerBodies_ = 0;
    std::map<std::string, std::size_t> workerBodiesOf_;
    // Owned by the guard's thread only.
    std::map<int, std::unique_ptr<GuardedConnection>> waiting_;
    std::unordered_map<std::string, std::unordered_set<GuardedConnection*>> byAddress_;
    std::thread thread_;
};

} // namespace service
