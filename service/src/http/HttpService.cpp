#include "HttpService.h"

#include "ConnectionGuard.h"
#include "DataFiles.h"
#include "ExecuteData.h"
#include "Log.h"
#include "WorkerPool.h"
#include "store/Db.h"
#include "wire/Envelope.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <httplib.h>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace service {

// The library's server, with its connections held by the guard between requests: a connection
// reaches a worker only with a request to run.
class GuardedServer : public httplib::Server {
public:
    std::function<void(int)> adopt;

    bool serveOne(httplib::Stream& strm, bool closeAfter, bool& closed) {
        return process_request(strm, closeAfter, closed, nullptr);
    }
    int listeningSocket() const { return svr_sock_; }

private:
    bool process_and_close_socket(socket_t sock) override {
        if (adopt) {
            adopt(sock);
        } else {
            ::shutdown(sock, SHUT_RDWR);
            ::close(sock);
        }
        return true;
    }
};

namespace {

// The listener's queue: a new connection goes to the guard straight from the listening thread
// (a few system calls), never behind requests waiting for a worker. It owns the workers.
class AcceptQueue : public httplib::TaskQueue {
public:
    explicit AcceptQueue(std::size_t workers) : pool_(workers) {}
    void enqueue(std::function<void()> fn) override { fn(); }
    void shutdown() override { pool_.shutdown(); }
    WorkerPool& pool() { return pool_; }

private:
    WorkerPool pool_;
};

// One request's view of a guarded connection: first what the guard read, then the socket.
// Writes are gathered and go out in large pieces, at the end of the reply at the latest.
class GuardedStream : public httplib::Stream {
public:
    GuardedStream(GuardedConnection& c, ConnectionGuard& guard, int readTimeoutMs,
                  int writeTimeoutMs)
        : c_(c), guard_(guard), readTimeoutMs_(readTimeoutMs), writeTimeoutMs_(writeTimeoutMs) {}

    bool is_readable() const override {
        if (pos_ < c_.buf.size())
            return true;
        pollfd p{c_.fd, POLLIN, 0};
        return ::poll(&p, 1, readTimeoutMs_) > 0;
    }
    bool is_writable() const override { return !failed_; }

    ssize_t read(char* ptr, size_t size) override {
        if (pos_ < c_.buf.size()) {
            const size_t n = std::min(size, c_.buf.size() - pos_);
            std::memcpy(ptr, c_.buf.data() + pos_, n);
            const size_t bodyFrom = std::max(pos_, c_.headerEnd);
            if (pos_ + n > bodyFrom)
                guard_.release(c_, pos_ + n - bodyFrom); // the reader takes its own share
            pos_ += n;
            return static_cast<ssize_t>(n);
        }
        if (!flush())
            return -1;
        for (;;) {
            int wait = readTimeoutMs_;
            if (c_.workerBody) {
                // A body of unknown length keeps the guard's minimum rate.
                const auto elapsed = GuardedConnection::Clock::now() - c_.bodyStart;
                if (BodyTooSlow(guard_.limits(), elapsed, socketBytes_))
                    return -1;
                wait = std::min(wait, 100);
            }
            pollfd p{c_.fd, POLLIN, 0};
            const int ready = ::poll(&p, 1, wait);
            if (ready < 0 && errno != EINTR)
                return -1;
            if (ready == 0 && !c_.workerBody)
                return -1;
            if (ready <= 0)
                continue;
            const ssize_t got = ::recv(c_.fd, ptr, size, 0);
            if (got > 0) {
                socketBytes_ += got;
                return got;
            }
            if (got == 0)
                return 0;
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return -1;
        }
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (failed_)
            return -1;
        noteReplyHead(ptr, size);
        out_.append(ptr, size);
        if (out_.size() >= (64u << 10) && !flush())
            return -1;
        return static_cast<ssize_t>(size);
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = c_.addr;
        port = c_.port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = c_.localAddr;
        port = c_.localPort;
    }
    socket_t socket() const override { return c_.fd; }

    bool flush() {
        size_t sent = 0;
        while (!failed_ && sent < out_.size()) {
            const ssize_t n = ::send(c_.fd, out_.data() + sent, out_.size() - sent, MSG_NOSIGNAL);
            if (n > 0) {
                sent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                pollfd p{c_.fd, POLLOUT, 0};
                if (::poll(&p, 1, writeTimeoutMs_) > 0)
                    continue;
            }
            failed_ = true;
        }
        out_.clear();
        return !failed_;
    }
    bool failed() const { return failed_; }
    // The reply said "Connection: close" (a refusal whose body was left unread, say).
    bool replyCloses() const { return replyCloses_; }
    // Bytes of the buffer the request used; the rest is the next request.
    size_t consumed() const { return pos_; }

private:
    // Watches the reply's head (after any interim 1xx heads) for its Connection header.
    void noteReplyHead(const char* ptr, size_t size) {
        if (headDone_)
            return;
        head_.append(ptr, std::min<size_t>(size, 16384));
        for (;;) {
            const size_t end = head_.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (head_.size() > 16384)
                    headDone_ = true;
                return;
            }
            if (head_.compare(0, 10, "HTTP/1.1 1") == 0) {
                head_.erase(0, end + 4);
                continue;
            }
            replyCloses_ =
                head_.substr(0, end + 2).find("\r\nConnection: close\r\n") != std::string::npos;
            headDone_ = true;
            std::string().swap(head_);
            return;
        }
    }

    GuardedConnection& c_;
    ConnectionGuard& guard_;
    int readTimeoutMs_;
    int writeTimeoutMs_;
    size_t pos_ = 0;
    std::int64_t socketBytes_ = 0;
    std::string out_;
    std::string head_;
    bool headDone_ = false;
    bool replyCloses_ = false;
    bool failed_ = false;
};

// Set while a worker serves a request whose body the guard read whole before handing it over.
thread_local bool tlsBodyInHand = false;

// The stream of the request this worker serves.
thread_local GuardedStream* tlsStream = nullptr;

// What the request handler tells the logger, which runs on the same thread right after it.
thread_local std::string tlsOp;
thread_local int tlsState = -1;
thread_local std::string tlsError;
// Set when a /data/ handler answered itself, so the error handler leaves its 416 alone.
thread_local bool tlsServed = false;

void ClearLogNote() {
    tlsOp.clear();
    tlsState = -1;
    tlsError.clear();
}

std::string LowerText(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// The probe's path; the guard answers it on a kept-alive connection without a worker.
constexpr std::string_view kProbePath = "/index.php/ExeToPhpFunction/testconn/";

// Whether head (request line and headers) is a plain kept-alive probe: a GET of the probe's path
// over HTTP/1.1 with no header that could change the reply (closing, ranges, upgrades, bodies).
bool IsPlainProbe(std::string_view head) {
    const std::string line = "GET " + std::string(kProbePath) + " HTTP/1.1\r\n";
    if (head.substr(0, line.size()) != line)
        return false;
    for (size_t at = line.size(), nl = 0; at < head.size(); at = nl + 1) {
        nl = head.find('\n', at);
        if (nl == std::string_view::npos)
            return false;
        const std::string h = LowerText(std::string(head.substr(at, nl - at)));
        const size_t colon = h.find(':');
        if (colon == std::string::npos)
            continue;
        const size_t nameEnd = h.find_last_not_of(" \t", colon - 1);
        const std::string name = nameEnd == std::string::npos ? "" : h.substr(0, nameEnd + 1);
        const size_t b = h.find_first_not_of(" \t", colon + 1);
        const size_t e = h.find_last_not_of(" \t\r");
        const std::string value = b == std::string::npos || e < b ? "" : h.substr(b, e - b + 1);
        if ((name == "connection" && value != "keep-alive") || name == "range" ||
            name == "upgrade" || name == "content-length" || name == "transfer-encoding" ||
            name == "expect")
            return false;
    }
    return true;
}

void Refuse(httplib::Response& res, int status, const std::string& mess) {
    res.status = status;
    res.set_header("Connection", "close");
    res.set_content(wire::BuildReply("", 0, mess), "application/json; charset=utf-8");
}

// Only printable ASCII reaches the log, so a crafted path cannot forge log lines.
std::string Printable(const std::string& s, size_t max = 200) {
    std::string out;
    for (unsigned char c : s) {
        if (out.size() >= max) {
            out += "...";
            break;
        }
        out += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '?';
    }
    return out;
}

// The library will not write to a connection whose peer has shut down its sending side, though
// the peer may well still read (a client that half-closes after its request). Such a client
// is answered here directly; the library then finds the connection done and closes it.
// The request's socket when its peer has shut down its sending side, else -1.
int HalfClosedSocket(const httplib::Request& req) {
    const int fd = FindConnectionSocket(req.remote_addr, req.remote_port, req.local_port);
    if (fd < 0)
        return -1;
    pollfd p{fd, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLRDHUP))
        return -1;
    return fd;
}

bool AnswerHalfClosed(const httplib::Request& req, const std::string& body, const char* type,
                      int timeoutMs) {
    const int fd = HalfClosedSocket(req);
    if (fd < 0)
        return false;
    const std::string out = std::string("HTTP/1.1 200 OK\r\nContent-Type: ") + type +
                            "\r\nContent-Length: " + std::to_string(body.size()) +
                            "\r\nConnection: close\r\n\r\n" + body;
    size_t sent = 0;
    while (sent < out.size()) {
        pollfd w{fd, POLLOUT, 0};
        if (::poll(&w, 1, timeoutMs) <= 0)
            break;
        const ssize_t n = ::send(fd, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    return true;
}

// The form fields an operation request has; others are skipped unread, and a body with more
// fields than a form of ours could have is refused before anything is built from it.
const std::vector<std::string_view> kFormFields = {"userdata", "data"};
constexpr std::size_t kMaxFormFields = 48;

// A request's share of the bytes of all bodies in memory at once; given back when it ends.
class BodyBudget {
public:
    BodyBudget(std::atomic<std::int64_t>& inFlight, std::int64_t limit)
        : inFlight_(inFlight), limit_(limit) {}
    ~BodyBudget() { inFlight_ -= held_; }
    bool take(size_t n) {
        const auto add = static_cast<std::int64_t>(n);
        if (inFlight_.fetch_add(add) + add > limit_) {
            inFlight_ -= add;
            return false;
        }
        held_ += add;
        return true;
    }

private:
    std::atomic<std::int64_t>& inFlight_;
    std::int64_t limit_;
    std::int64_t held_ = 0;
};

struct FileInfo {
    unsigned long long size = 0;
    long long mtime = 0;
};

bool StatFile(const std::string& path, FileInfo& info) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return false;
    info.size = static_cast<unsigned long long>(st.st_size);
    info.mtime = static_cast<long long>(st.st_mtime);
    return true;
}

void ServeDataFile(const httplib::Request& req, httplib::Response& res,
                   const ServiceConfig& config) {
    tlsServed = true;
    std::string name = req.matches.size() > 1 ? std::string(req.matches[1]) : "";
    // Called from the error handler the path has not been matched yet.
    if (req.matches.size() <= 1 && req.path.rfind("/data/", 0) == 0)
        name = req.path.substr(6);
    // httplib slices ranged bodies itself, but does not clamp an end beyond the file;
    // the ranges are answered here instead. The request object is not const underneath.
    const_cast<httplib::Request&>(req).ranges.clear();
    if (!IsSafeFileName(name)) {
        res.status = 403;
        res.set_content("forbidden", "text/plain");
        return;
    }
    const auto path = FindDataFile(config.dataDir, config.templatesDir, name);
    FileInfo info;
    if (!path || !StatFile(*path, info)) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
    }
    res.set_header("Accept-Ranges", "bytes");
    res.set_header("Last-Modified", HttpDate(info.mtime));
    unsigned long long first = 0, length = info.size;
    res.status = 200;
    if (req.has_header("Range")) {
        const ByteRange r = ParseByteRange(req.get_header_value("Range"), info.size);
        if (r.valid && !r.satisfiable) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(info.size));
            return;
        }
        if (r.valid) {
            first = r.first;
            length = r.last - r.first + 1;
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(r.first) + "-" +
                                                std::to_string(r.last) + "/" +
                                                std::to_string(info.size));
        }
    }
    if (length == 0) {
        res.set_content("", "application/octet-stream");
        return;
    }
    const std::string filePath = *path;
    res.set_content_provider(
        static_cast<size_t>(length), "application/octet-stream",
        [filePath, first](size_t offset, size_t len, httplib::DataSink& sink) {
            std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(filePath.c_str(), "rb"), &fclose);
            if (!f)
                return false;
            if (fseeko(f.get(), static_cast<off_t>(first + offset), SEEK_SET) != 0)
                return false;
            char buf[65536];
            while (len > 0) {
                const size_t want = len < sizeof buf ? len : sizeof buf;
                const size_t got = std::fread(buf, 1, want, f.get());
                if (got == 0)
                    return false; // the file shrank underneath
                if (!sink.write(buf, got))
                    return false;
                len -= got;
            }
            return true;
        });
}

} // namespace

int HttpService::workerCount(const ServiceSettings& settings) {
    const std::int64_t set = settings.number("workers", 0);
    if (set > 0)
        return static_cast<int>(std::min<std::int64_t>(set, 1024));
    // Workers only run requests (waiting connections are the guard's), but a request may wait
    // for the store or a password hash, so there are more workers than cores.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::clamp(cores * 8u, 64u, 256u));
}

HttpService::HttpService(ServiceSettings settings, ServiceConfig config)
    : settings_(std::move(settings)), config_(std::move(config)),
      server_(std::make_unique<GuardedServer>()) {
    server_->set_tcp_nodelay(true);
    const int workers = workerCount(settings_);
    server_->new_task_queue = [this, workers] {
        auto* queue = new AcceptQueue(static_cast<size_t>(workers));
        workers_ = &queue->pool();
        return queue;
    };
    server_->adopt = [this](int fd) {
        if (guard_ && !stopping_) {
            guard_->adopt(fd);
        } else {
            ::shutdown(fd, SHUT_RDWR);
            ::close(fd);
        }
    };
    // Only for the Keep-Alive header the library writes: the guard and serveConnection apply them.
    server_->set_keep_alive_max_count(static_cast<size_t>(keepAliveMax()));
    server_->set_keep_alive_timeout(static_cast<time_t>(settings_.number("keep_alive_timeout", 2)));
    const auto ms = [this](const char* key, std::int64_t fallback) {
        return std::chrono::milliseconds(
            std::max<std::int64_t>(settings_.number(key, fallback), 1));
    };
    server_->set_read_timeout(ms("read_timeout_ms", 5000));
    server_->set_write_timeout(ms("write_timeout_ms", 5000));
    server_->set_payload_max_length(static_cast<size_t>(bodyLimit()));
    // Exclusive: without SO_REUSEPORT a second service on a taken port fails to bind. SO_REUSEADDR
    // only lets a restart bind while old connections linger in TIME_WAIT.
    server_->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    routes();
}

HttpService::~HttpService() = default;

std::int64_t HttpService::bodyBudget() const {
    return std::max(settings_.number("body_budget_bytes", 64 << 20), bodyLimit());
}

std::int64_t HttpService::keepAliveMax() const {
    return std::max<std::int64_t>(settings_.number("keep_alive_max_count", 1000), 1);
}

std::int64_t HttpService::bodyLimit() const {
    return std::max<std::int64_t>(settings_.number("payload_max_bytes", 32 << 20), 1024);
}

std::string HttpService::dbPath() const {
    return config_.dataDir + "/quillo.db";
}

void HttpService::routes() {
    httplib::Server& s = *server_;
    s.Get("/index.php/ExeToPhpFunction/testconn/",
          [this](const httplib::Request& req, httplib::Response& res) {
              ClearLogNote();
              if (AnswerHalfClosed(req, "ok", "text/html",
                                   static_cast<int>(settings_.number("write_timeout_ms", 5000)))) {
                  res.set_header("Connection", "close");
                  return;
              }
              res.set_content("ok", "text/html");
          });

    // Read through a content reader: the form is parsed here whatever the Content-Type says,
    // and large url-encoded bodies are not cut off by the library's own form limit. The body is
    // capped while it is read, whatever its transfer encoding; compressed bodies are refused
    // unread (the client never sends them), and an incomplete body runs nothing.
    s.Post("/index.php/ExeToPhpFunction/executeData", [this](const httplib::Request& req,
                                                             httplib::Response& res,
                                                             const httplib::ContentReader& reader) {
        ClearLogNote();
        const std::string encoding = LowerText(req.get_header_value("Content-Encoding"));
        if (!encoding.empty() && encoding != "identity") {
            tlsError = "compressed body refused";
            return Refuse(res, 415, "请求格式错误，无法读取表单数据！");
        }
        const auto limit = static_cast<size_t>(bodyLimit());
        if (req.has_header("Content-Length") &&
            std::strtoull(req.get_header_value("Content-Length").c_str(), nullptr, 10) > limit) {
            tlsError = "body too large";
            return Refuse(res, 413, "请求数据过大！");
        }
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max<std::int64_t>(
                                                   settings_.number("body_deadline_ms", 60000), 1));
        // All bodies being read or handled at once share one budget, so many parallel large
        // bodies cannot add up beyond it either.
        BodyBudget budget(bodiesInFlight_, bodyBudget());
        // The client's HTTP stack writes a body in pieces of a few kilobytes without
        // TCP_NODELAY: each piece waits until the one before is acknowledged, and a delayed
        // acknowledgement (40 ms) stalls every body of more than one piece. Acknowledging each
        // read at once lets the body arrive at the network's pace.
        // A body the guard read whole is in memory already: nothing is left to acknowledge.
        const int fd = tlsBodyInHand
                           ? -1
                           : FindConnectionSocket(req.remote_addr, req.remote_port, req.local_port);
        const auto ackNow = [fd] {
            if (fd >= 0) {
                const int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
            }
        };
        ackNow();
        size_t total = 0;
        bool tooLarge = false, tooSlow = false, busy = false;
        auto take = [&](size_t n) {
            ackNow();
            total += n;
            if (total > limit) {
                tooLarge = true;
                return false;
            }
            if (!budget.take(n)) {
                busy = true;
                return false;
            }
            if (std::chrono::steady_clock::now() > deadline) {
                tooSlow = true;
                return false;
            }
            return true;
        };
        std::optional<std::map<std::string, std::string>> fields;
        bool complete = false;
        if (req.is_multipart_form_data()) {
            std::map<std::string, std::string> parts;
            std::string* current = nullptr;
            std::size_t count = 0;
            bool tooMany = false;
            complete = reader(
                [&](const httplib::MultipartFormData& file) {
                    if (++count > kMaxFormFields) {
                        tooMany = true;
                        return false;
                    }
                    const bool known = std::find(kFormFields.begin(), kFormFields.end(),
                                                 file.name) != kFormFields.end();
                    current = known ? &parts[file.name] : nullptr;
                    if (current)
                        current->clear();
                    return true;
                },
                [&](const char* data, size_t n) {
                    if (!take(n))
                        return false;
                    if (current)
                        current->append(data, n);
                    return true;
                });
            if (tooMany)
                complete = true; // read far enough to refuse it: not a form of ours
            else
                fields = std::move(parts);
        } else {
            std::string body;
            complete = reader([&](const char* data, size_t n) {
                if (!take(n))
                    return false;
                body.append(data, n);
                return true;
            });
            if (complete)
                fields = wire::ParseForm(body, &kFormFields, kMaxFormFields);
        }
        if (tooLarge) {
            tlsError = "body too large";
            return Refuse(res, 413, "请求数据过大！");
        }
        if (busy) {
            tlsError = "body budget used up";
            return Refuse(res, 503, "服务繁忙，请稍后重试！");
        }
        if (!complete || tooSlow) {
            tlsError = tooSlow ? "body too slow" : "body incomplete";
            return Refuse(res, 400, "请求数据不完整！");
        }
        const ExecuteOutcome o = ExecuteData(fields, dbPath(), settings_);
        tlsOp = o.op;
        tlsState = o.state;
        tlsError = o.error;
        if (o.stream) {
            // Large answers go out while they are written (chunked), never whole; a peer that
            // half-closed gets them in one piece through the direct answer below.
            if (HalfClosedSocket(req) >= 0) {
                std::string whole;
                o.stream([&whole](std::string_view piece) {
                    whole.append(piece);
                    return true;
                });
                AnswerHalfClosed(req, whole, "application/json; charset=utf-8",
                                 static_cast<int>(settings_.number("write_timeout_ms", 5000)));
                res.set_header("Connection", "close");
                return;
            }
            res.set_chunked_content_provider(
                "application/json; charset=utf-8",
                [stream = o.stream](size_t, httplib::DataSink& sink) {
                    const bool ok = stream([&sink](std::string_view piece) {
                        return sink.write(piece.data(), piece.size());
                    });
                    if (ok)
                        sink.done();
                    return ok;
                });
            return;
        }
        if (AnswerHalfClosed(req, o.reply, "application/json; charset=utf-8",
                             static_cast<int>(settings_.number("write_timeout_ms", 5000)))) {
            res.set_header("Connection", "close");
            return;
        }
        res.set_content(o.reply, "application/json; charset=utf-8");
    });

    s.Get(R"(/data/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
        ClearLogNote();
        ServeDataFile(req, res, config_);
    });

    // The library answers 416 itself, before any route, to Range headers it cannot parse
    // ("BYTES=0-1", other units, huge numbers, blanks). Those are legal: serve them here.
    s.set_error_handler(httplib::Server::HandlerWithResponse(
        [this](const httplib::Request& req, httplib::Response& res) {
            const bool ours = tlsServed;
            tlsServed = false;
            if (ours || res.status != 416 || (req.method != "GET" && req.method != "HEAD") ||
                req.path.rfind("/data/", 0) != 0)
                return httplib::Server::HandlerResponse::Unhandled;
            ClearLogNote();
            ServeDataFile(req, res, config_);
            tlsServed = false;
            return httplib::Server::HandlerResponse::Handled;
        }));

    s.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
        tlsServed = false;
        return httplib::Server::HandlerResponse::Unhandled;
    });

    s.set_logger([this](const httplib::Request& req, const httplib::Response& res) {
        // The reply is whole once the logger runs: it goes out before the log line is written.
        if (tlsStream)
            tlsStream->flush();
        tlsServed = false;
        std::string line =
            req.method + " " + Printable(req.path) + " " + std::to_string(res.status);
        if (!tlsOp.empty())
            line += " op=" + Printable(tlsOp, 100);
        if (tlsState >= 0 && req.method == "POST")
            line += " state=" + std::to_string(tlsState);
        if (!tlsError.empty())
            line += " error=" + Printable(tlsError);
        LogLine(line);
        ClearLogNote();
    });
}

int HttpService::bind(const std::string& host, int port) {
    const int bound = port == 0 ? server_->bind_to_any_port(host)
                                : (server_->bind_to_port(host, port) ? port : -1);
    if (bound <= 0)
        return bound;
    // The library listens with a backlog of 5: a burst of new connections would wait for
    // retransmits. Listening again only raises the backlog.
    ::listen(server_->listeningSocket(), static_cast<int>(std::clamp<std::int64_t>(
                                             settings_.number("listen_backlog", 1024), 16, 65535)));
    const auto ms = [this](const char* key, std::int64_t fallback) {
        return std::chrono::milliseconds(
            std::max<std::int64_t>(settings_.number(key, fallback), 1));
    };
    const auto count = [this](const char* key, std::int64_t fallback) {
        return static_cast<std::size_t>(std::max<std::int64_t>(settings_.number(key, fallback), 1));
    };
    const int workers = workerCount(settings_);
    GuardLimits limits;
    limits.headerMaxBytes = count("header_max_bytes", 64 << 10);
    limits.headerDeadline =
        std::max(ms("header_deadline_ms", 10000), std::chrono::milliseconds(100));
    limits.idleTimeout =
        std::chrono::seconds(std::max<std::int64_t>(settings_.number("keep_alive_timeout", 2), 1));
    limits.bodyDeadline = ms("body_deadline_ms", 60000);
    limits.bodyGrace = ms("body_rate_grace_ms", 1000);
    limits.bodyMinRate = std::max<std::int64_t>(settings_.number("body_min_rate", 1024), 0);
    limits.freshGrace = ms("fresh_grace_ms", 250);
    limits.payloadMax = bodyLimit();
    limits.maxConnections = count("max_connections", 1024);
    limits.maxPerAddress = count("max_connections_per_address", 256);
    limits.workerBodiesMax = count("worker_bodies_max", std::max(2, workers / 4));
    limits.workerBodiesPerAddress = count("worker_bodies_per_address", std::max(1, workers / 16));
    // The probe comes before every call of the client: on a kept-alive connection the guard
    // answers it itself, with the reply the library writes, so it costs no worker hand-over.
    const std::string probeReply =
        "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nContent-Type: text/html\r\nKeep-Alive: "
        "timeout=" +
        std::to_string(settings_.number("keep_alive_timeout", 2)) +
        ", max=" + std::to_string(keepAliveMax()) + "\r\n\r\nok";
    const std::int64_t keepAlive = keepAliveMax();
    guard_ = std::make_unique<ConnectionGuard>(
        limits, bodiesInFlight_, bodyBudget(),
        [this](std::unique_ptr<GuardedConnection> c) {
            httplib::TaskQueue* pool = workers_;
            auto* raw = c.release();
            pool->enqueue(
                [this, raw] { serveConnection(std::unique_ptr<GuardedConnection>(raw)); });
        },
        [this, probeReply, keepAlive](std::string_view head, int served,
                                      const ConnectionGuard::QuickSend& send) {
            // The last request a connection may have is the library's, which closes it.
            if (stopping_ || served + 1 >= keepAlive || !IsPlainProbe(head))
                return false;
            if (send(probeReply)) // the reply first, the log after it
                LogLine("GET " + std::string(kProbePath) + " 200");
            return true;
        });
    return bound;
}

void HttpService::serveConnection(std::unique_ptr<GuardedConnection> c) {
    NoteConnectionSocket(*c);
    tlsBodyInHand = !c->workerBody;
    const bool closeAfter = stopping_ || c->peerClosed || c->served + 1 >= keepAliveMax();
    bool closed = false;
    bool ok = false;
    size_t used = 0;
    {
        GuardedStream strm(*c, *guard_, static_cast<int>(settings_.number("read_timeout_ms", 5000)),
                           static_cast<int>(settings_.number("write_timeout_ms", 5000)));
        tlsStream = &strm;
        try {
            ok = server_->serveOne(strm, closeAfter, closed);
        } catch (...) {
            ok = false;
        }
        tlsStream = nullptr;
        ok = strm.flush() && ok;
        used = strm.consumed();
        closed = closed || strm.replyCloses();
    }
    store::ReleaseThreadDb();
    if (c->workerBody)
        guard_->workerBodyDone(c->addr);
    // A body the reply left unread would be taken for the next request.
    const bool bodyLeft =
        !c->workerBody &&
        used < c->headerEnd + static_cast<size_t>(std::max<std::int64_t>(c->bodyLength, 0));
    guard_->release(*c, static_cast<size_t>(c->charged));
    if (!ok || closed || closeAfter || bodyLeft || c->workerBody) {
        ::shutdown(c->fd, SHUT_RDWR);
        ::close(c->fd);
        return;
    }
    c->buf.erase(0, used);
    // An idle connection keeps no room of a large body it once had.
    if (c->buf.capacity() > (64u << 10))
        c->buf.shrink_to_fit();
    c->headerEnd = 0;
    c->lineStart = 0;
    c->bodyLength = -1;
    c->continueSent = false;
    c->served += 1;
    c->since = c->progress = GuardedConnection::Clock::now();
    guard_->giveBack(std::move(c));
}

bool HttpService::run() {
    return server_->listen_after_bind();
}

void HttpService::stop() {
    stopping_ = true;
    // The guard first: once the listener ends, the workers go, and nothing may be queued then.
    if (guard_)
        guard_->stop();
    server_->stop();
}

bool HttpService::running() const {
    return server_->is_running();
}

} // namespace service
