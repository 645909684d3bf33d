// The service against hostile connections and bursts: endless headers, slow and silent
// connections, bodies of countless fields, simultaneous password guesses, writers that hold
// the store, and a stop signal right after start.
#include "common/RawHttp.h"
#include "common/ServiceProcess.h"
#include "store/Db.h"
#include "store/LoginStore.h"
#include "wire/Envelope.h"

#include <QElapsedTimer>
#include <QtTest>

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fstream>
#include <thread>
#include <vector>

using wire::Json;

namespace {

const char* kMobile = "13800138000";

std::string LoginArgs(const std::string& user, const std::string& pass) {
    return wire::DumpCompact(Json{{"CnttPh", kMobile}, {"UserPh", user}, {"PassTx", pass}});
}

std::string Mess(const std::string& reply) {
    return wire::ReadReply(rawhttp::Body(reply)).mess;
}

long RssKiB(qint64 pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return 0;
}

// The replies in a stream of kept-alive replies, each whole (status line, headers and body by
// its Content-Length); what is left incomplete is left out.
std::vector<std::string> SplitReplies(const std::string& stream) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < stream.size()) {
        const size_t end = stream.find("\r\n\r\n", at);
        if (end == std::string::npos)
            break;
        std::string head = stream.substr(at, end + 4 - at);
        for (char& c : head)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const size_t cl = head.find("\r\ncontent-length:");
        const size_t length = cl == std::string::npos ? 0 : std::stoul(head.substr(cl + 17));
        if (end + 4 + length > stream.size())
            break;
        out.push_back(stream.substr(at, end + 4 + length - at));
        at = end + 4 + length;
    }
    return out;
}

std::string HeaderOf(const std::string& reply, const std::string& name) {
    const std::string key = "\r\n" + name + ": ";
    const size_t at = reply.find(key);
    if (at == std::string::npos || at > reply.find("\r\n\r\n"))
        return {};
    return reply.substr(at + key.size(), reply.find("\r\n", at + key.size()) - at - key.size());
}

// The first whole reply on a kept-alive connection; "" when none came in timeoutMs.
std::string OneReply(int s, int timeoutMs) {
    std::string got;
    QElapsedTimer t;
    t.start();
    bool closed = false;
    while (!closed && t.elapsed() < timeoutMs) {
        got += rawhttp::ReadAll(s, 20, &closed);
        const std::vector<std::string> replies = SplitReplies(got);
        if (!replies.empty())
            return replies.front();
    }
    return {};
}

// Whether the service still holds the connection open (nothing to read, no end).
bool StillOpen(int s) {
    char c;
    return ::recv(s, &c, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN;
}

int CountOpen(const std::vector<int>& conns) {
    return static_cast<int>(std::count_if(conns.begin(), conns.end(), StillOpen));
}

const std::string kKeptProbe =
    "GET /index.php/ExeToPhpFunction/testconn/ HTTP/1.1\r\nHost: x\r\n\r\n";

// Runs fn on n threads released at the same moment.
template <class Fn> void Burst(int n, Fn fn) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i)
        threads.emplace_back([&, i] {
            while (!go)
                std::this_thread::yield();
            fn(i);
        });
    go = true;
    for (auto& t : threads)
        t.join();
}

} // namespace

class TestServiceAbuse : public QObject {
    Q_OBJECT

    ServiceProcess svc{{"--set", "workers=8"}};
    qint64 account = 0;
    std::string part;

    bool probe() {
        return rawhttp::Status(rawhttp::Exchange(svc.port(), rawhttp::kProbe, 10000)) == 200;
    }

private slots:
    void initTestCase() {
        account = svc.addAccount(kMobile, "测试商行", "管理员", "right-pass");
        QVERIFY(account > 0);
        QVERIFY(svc.start());
        part = ServiceProcess::loggedInPart("管理员", "right-pass", account);
    }

    // Connections between requests live in the guard: kept-alive requests, pipelined ones and
    // a body announced with "Expect: 100-continue" all get their replies in order.
    void keptAliveAndPipelinedRequests() {
        const std::string call =
            ServiceProcess::formBody("Public_model/getUserConfigAll_Tbl", "", part).toStdString();
        const std::string post =
            "POST /index.php/ExeToPhpFunction/executeData HTTP/1.1\r\nHost: x\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(call.size()) + "\r\n\r\n" + call;
        const std::string get =
            "GET /index.php/ExeToPhpFunction/testconn/ HTTP/1.1\r\nHost: x\r\n\r\n";
        const int s = rawhttp::Connect(svc.port());
        QVERIFY(s >= 0);
        auto replies = [&](size_t n) {
            std::string got;
            QElapsedTimer t;
            t.start();
            size_t count = 0;
            while (t.elapsed() < 10000) {
                got += rawhttp::ReadAll(s, 100);
                count = 0;
                for (size_t at = got.find("HTTP/1.1 200"); at != std::string::npos;
                     at = got.find("HTTP/1.1 200", at + 1))
                    ++count;
                if (count >= n)
                    break;
            }
            return count;
        };
        for (int i = 0; i < 3; ++i) {
            QVERIFY(rawhttp::SendAll(s, post));
            QCOMPARE(replies(1), size_t(1));
        }
        QVERIFY(rawhttp::SendAll(s, get + post + get));
        QCOMPARE(replies(3), size_t(3));
        const std::string head = post.substr(0, post.find("\r\n\r\n") + 2);
        QVERIFY(rawhttp::SendAll(s, head + "Expect: 100-continue\r\n\r\n"));
        std::string interim;
        for (int i = 0; i < 50 && interim.find("\r\n\r\n") == std::string::npos; ++i)
            interim += rawhttp::ReadAll(s, 20);
        QVERIFY(interim.find("100 Continue") != std::string::npos);
        QVERIFY(rawhttp::SendAll(s, call));
        QCOMPARE(replies(1), size_t(1));
        ::close(s);
    }

    // Every call of the client begins with a probe on its kept-alive connection. Whatever
    // headers it has, a probe there gets the answer it gets alone on a fresh connection, in order
    // with the calls around it, and the connection stays open.
    void probesOnKeptAliveConnections_data() {
        QTest::addColumn<QByteArray>("headers");
        QTest::newRow("plain") << QByteArray();
        QTest::newRow("the client's") << QByteArray("Accept-Charset: utf-8\r\nAccept-Encoding: "
                                                    "65001\r\nConnection: keep-alive\r\n");
        QTest::newRow("keep-alive in capitals") << QByteArray("Connection: Keep-Alive\r\n");
        QTest::newRow("a range") << QByteArray("Range: bytes=1-1\r\n");
        QTest::newRow("a query") << QByteArray();
    }
    void probesOnKeptAliveConnections() {
        QFETCH(QByteArray, headers);
        const bool query = QByteArray(QTest::currentDataTag()) == "a query";
        const std::string path =
            std::string("/index.php/ExeToPhpFunction/testconn/") + (query ? "?x=1" : "");
        const std::string probe =
            "GET " + path + " HTTP/1.1\r\nHost: x\r\n" + headers.toStdString() + "\r\n";
        const int logged = svc.log().count("GET /index.php/ExeToPhpFunction/testconn/ ");
        const std::string alone = rawhttp::Exchange(svc.port(), probe.substr(0, probe.size() - 2) +
                                                                    "Connection: close\r\n\r\n");
        QVERIFY(rawhttp::Status(alone) >= 200);
        const std::string call =
            ServiceProcess::formBody("Public_model/getUserConfigAll_Tbl", "", part).toStdString();
        const std::string post =
            "POST /index.php/ExeToPhpFunction/executeData HTTP/1.1\r\nHost: x\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(call.size()) + "\r\n\r\n" + call;

        const int s = rawhttp::Connect(svc.port());
        QVERIFY(s >= 0);
        std::vector<std::string> replies;
        std::string got;
        auto await = [&](size_t n) {
            QElapsedTimer t;
            t.start();
            bool closed = false;
            while (!closed && t.elapsed() < 10000 && (replies = SplitReplies(got)).size() < n)
                got += rawhttp::ReadAll(s, 50, &closed);
            return !closed;
        };
        // One at a time, as the client sends them, then pipelined in one piece.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(rawhttp::SendAll(s, probe));
            QVERIFY(await(replies.size() + 1));
            QVERIFY(rawhttp::SendAll(s, post));
            QVERIFY(await(replies.size() + 1));
        }
        QVERIFY(rawhttp::SendAll(s, probe + probe + post + probe));
        QVERIFY(await(10));
        ::close(s);
        QCOMPARE(replies.size(), size_t(10));
        for (size_t i : {0u, 2u, 4u, 6u, 7u, 9u}) {
            QCOMPARE(rawhttp::Status(replies[i]), rawhttp::Status(alone));
            QCOMPARE(rawhttp::Body(replies[i]), rawhttp::Body(alone));
            QCOMPARE(HeaderOf(replies[i], "Content-Type"), HeaderOf(alone, "Content-Type"));
            QCOMPARE(HeaderOf(replies[i], "Connection"), std::string());
        }
        for (size_t i : {1u, 3u, 5u, 8u})
            QCOMPARE(wire::ReadReply(rawhttp::Body(replies[i])).state, 1);
        // Each probe is in the log once.
        QTRY_COMPARE(svc.log().count("GET /index.php/ExeToPhpFunction/testconn/ "), logged + 7);
    }

    // A kept-alive connection ends after its last request, probes counted with the calls: that
    // request's reply says so and the rest is not answered.
    void keptAliveConnectionsEnd() {
        ServiceProcess limited{{"--set", "workers=4", "--set", "keep_alive_max_count=5"}};
        QVERIFY(limited.start());
        const std::string probe =
            "GET /index.php/ExeToPhpFunction/testconn/ HTTP/1.1\r\nHost: x\r\n\r\n";
        const std::string call = ServiceProcess::formBody("userperm_model/getPhCodeToUserList",
                                                          kMobile, R"({"Login":"1"})")
                                     .toStdString();
        const std::string post =
            "POST /index.php/ExeToPhpFunction/executeData HTTP/1.1\r\nHost: x\r\n"
            "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(call.size()) + "\r\n\r\n" + call;
        for (const std::string& burst : {probe + probe + probe + probe + probe + probe + probe,
                                         probe + post + probe + probe + probe + probe + post,
                                         probe + probe + probe + probe + post + probe}) {
            const int s = rawhttp::Connect(limited.port());
            QVERIFY(s >= 0);
            QVERIFY(rawhttp::SendAll(s, burst));
            bool closed = false;
            std::string got;
            QElapsedTimer t;
            t.start();
            while (!closed && t.elapsed() < 10000)
                got += rawhttp::ReadAll(s, 100, &closed);
            ::close(s);
            QVERIFY(closed);
            const std::vector<std::string> replies = SplitReplies(got);
            QCOMPARE(replies.size(), size_t(5));
            for (size_t i = 0; i < 4; ++i)
                QCOMPARE(HeaderOf(replies[i], "Keep-Alive"), std::string("timeout=2, max=5"));
            QCOMPARE(HeaderOf(replies[4], "Connection"), std::string("close"));
        }
    }

    // Request line and headers together are bounded; beyond it the answer is 431 and the
    // connection ends, however the bytes come.
    void headersAreBounded_data() {
        QTest::addColumn<QByteArray>("pad");
        QTest::addColumn<int>("status");
        QByteArray lines;
        for (int i = 0; lines.size() < 80000; ++i)
            lines += "X-Pad-" + QByteArray::number(i) + ": " + QByteArray(60, 'a') + "\r\n";
        QTest::newRow("many short lines") << lines << 431;
        QTest::newRow("one long line") << "X-Long: " + QByteArray(80000, 'b') + "\r\n" << 431;
        QTest::newRow("no line end") << QByteArray(80000, 'c') << 431;
        QTest::newRow("just under the bound") << lines.left(60000) + "X-End: 1\r\n" << 200;
    }
    void headersAreBounded() {
        QFETCH(QByteArray, pad);
        QFETCH(int, status);
        const std::string request = "GET /index.php/ExeToPhpFunction/testconn/ HTTP/1.1\r\n"
                                    "Host: x\r\nConnection: close\r\n" +
                                    pad.toStdString() + "\r\n";
        const std::string reply = rawhttp::Exchange(svc.port(), request, 10000);
        QCOMPARE(rawhttp::Status(reply), status);
        QVERIFY(probe());
    }

    // A connection that streams header lines without end is answered and cut; the service
    // does not keep what it sent.
    void endlessHeadersAreCut() {
        const long before = RssKiB(svc.pid());
        const int s = rawhttp::Connect(svc.port());
        QVERIFY(s >= 0);
        QVERIFY(rawhttp::SendAll(s, "GET / HTTP/1.1\r\nHost: x\r\n"));
        const std::string line = "X-More: " + std::string(1000, 'd') + "\r\n";
        std::string chunk;
        while (chunk.size() < 64000)
            chunk += line;
        long long sent = 0;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 8000 && rawhttp::SendAll(s, chunk))
            sent += static_cast<long long>(chunk.size());
        bool closed = false;
        const std::string reply = rawhttp::ReadAll(s, 3000, &closed);
        ::close(s);
        QVERIFY2(t.elapsed() < 8000, "the service kept reading");
        QVERIFY2(sent < (8 << 20), qPrintable(QString::number(sent)));
        QVERIFY(reply.empty() || rawhttp::Status(reply) == 431);
        QVERIFY(RssKiB(svc.pid()) - before < 32 * 1024);
        QVERIFY(probe());
    }

    // Hundreds of slow-body and silent connections hold no worker: with 8 workers, others are
    // still answered, and slow bodies are cut once they fall below the minimum rate.
    void slowAndSilentConnectionsDoNotStopOthers() {
        ServiceProcess own({"--set", "workers=8", "--set", "max_connections_per_address=500",
                            "--set", "keep_alive_timeout=30", "--set", "header_deadline_ms=30000"});
        QVERIFY(own.start());
        std::vector<int> silent, slow;
        for (int i = 0; i < 300; ++i) {
            const int s = rawhttp::Connect(own.port());
            QVERIFY(s >= 0);
            silent.push_back(s);
        }
        const std::string head = "POST /index.php/ExeToPhpFunction/executeData HTTP/1.1\r\n"
                                 "Host: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                 "Content-Length: 5000\r\n\r\nu";
        for (int i = 0; i < 300; ++i) {
            const int s = rawhttp::Connect(own.port());
            QVERIFY(s >= 0);
            QVERIFY(rawhttp::SendAll(s, head));
            fcntl(s, F_SETFL, fcntl(s, F_GETFL) | O_NONBLOCK);
            slow.push_back(s);
        }
        QElapsedTimer sinceSlow;
        sinceSlow.start();
        std::atomic<bool> stop{false};
        std::thread trickle([&] {
            while (!stop) {
                for (int s : slow)
                    ::send(s, "x", 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
            }
        });
        const QByteArray call =
            ServiceProcess::formBody("Public_model/getUserConfigAll_Tbl", "", part);
        std::vector<qint64> took;
        int answered = 0;
        for (int i = 0; i < 60; ++i) {
            QElapsedTimer t;
            t.start();
            const std::string reply =
                i % 2 ? rawhttp::Exchange(own.port(), rawhttp::kProbe, 10000)
                      : rawhttp::Exchange(own.port(), rawhttp::PostRequest(call.toStdString()),
                                          10000);
            took.push_back(t.elapsed());
            if (rawhttp::Status(reply) == 200)
                ++answered;
        }
        // The slow bodies fall below the rate after about a second, then are refused and closed.
        while (sinceSlow.elapsed() < 3000)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        stop = true;
        trickle.join();
        int cut = 0;
        for (int s : slow) {
            char buf[512];
            const ssize_t n = ::recv(s, buf, sizeof buf, 0);
            if (n == 0 || (n > 0 && std::string(buf, static_cast<size_t>(n)).find(" 408 ") !=
                                        std::string::npos))
                ++cut;
            ::close(s);
        }
        for (int s : silent)
            ::close(s);
        QCOMPARE(answered, 60);
        std::sort(took.begin(), took.end());
        // Timing targets live in the load benchmark; this only shows nobody waits for the herd.
        QVERIFY2(took.back() < 3000, qPrintable(QString::number(took.back())));
        QVERIFY2(cut > 250, qPrintable(QString::number(cut)));
    }

    // Beyond the bound per address, the connection that waited longest without sending goes,
    // not the newcomer.
    void connectionsPerAddressAreBounded() {
        ServiceProcess own(
            {"--set", "max_connections_per_address=20", "--set", "keep_alive_timeout=30"});
        QVERIFY(own.start());
        std::vector<int> idle;
        for (int i = 0; i < 40; ++i)
            idle.push_back(rawhttp::Connect(own.port()));
        QVERIFY(rawhttp::Status(rawhttp::Exchange(own.port(), rawhttp::kProbe, 5000)) == 200);
        QTest::qWait(300);
        int open = 0;
        for (int s : idle) {
            char c;
            if (::recv(s, &c, 1, MSG_DONTWAIT) < 0 && errno == EAGAIN)
                ++open;
            ::close(s);
        }
        QVERIFY2(open <= 20, qPrintable(QString::number(open)));
        QVERIFY(open >= 15);
    }

    // Beyond the total bound, the address holding the most connections gives way first, with its
    // silent or slow ones; a kept-alive client between its requests and a body arriving at the
    // rate stay, and a newcomer from the client's address is answered.
    void attackersFromOtherAddressesGiveWay() {
        ServiceProcess own({"--set", "max_connections=40", "--set",
                            "max_connections_per_address=100", "--set", "keep_alive_timeout=30",
                            "--set", "header_deadline_ms=30000"});
        QVERIFY(own.start());
        const int kept = rawhttp::Connect(own.port());
        QVERIFY(rawhttp::SendAll(kept, kKeptProbe));
        QCOMPARE(rawhttp::Status(OneReply(kept, 5000)), 200);
        const std::string call =
            ServiceProcess::formBody("Public_model/getUserConfigAll_Tbl", "", part).toStdString() +
            "&pad=" + std::string(4000, 'p');
        const std::string post = rawhttp::PostRequest(call);
        const size_t half = post.find("\r\n\r\n") + 4 + 2000;
        const int sending = rawhttp::Connect(own.port());
        QVERIFY(rawhttp::SendAll(sending, post.substr(0, half)));
        // The smaller holder first: it waited longest, yet the larger gives way. Trickling
        // headers are never done, and look busier than the body that waits for its next piece.
        std::vector<int> fewer, more;
        for (int i = 0; i < 8; ++i)
            fewer.push_back(rawhttp::Connect(own.port(), "127.0.0.3"));
        for (int i = 0; i < 26; ++i)
            more.push_back(rawhttp::Connect(own.port(), "127.0.0.2"));
        for (int s : fewer)
            QVERIFY(s >= 0);
        for (int s : more)
            QVERIFY(s >= 0);
        std::vector<int> trickling;
        for (int i = 0; i < 10; ++i)
            trickling.push_back(rawhttp::Connect(own.port(), "127.0.0.4"));
        for (int round = 0; round < 8; ++round) {
            for (int s : trickling)
                ::send(s, "P", 1, MSG_NOSIGNAL);
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        const std::string fresh = rawhttp::Exchange(own.port(), rawhttp::kProbe, 5000);
        std::vector<int> later;
        for (int i = 0; i < 6; ++i)
            later.push_back(rawhttp::Connect(own.port(), "127.0.0.5"));
        QTest::qWait(200);
        QCOMPARE(rawhttp::Status(fresh), 200);
        QVERIFY(StillOpen(kept));
        QVERIFY(StillOpen(sending));
        QVERIFY(rawhttp::SendAll(sending, post.substr(half)));
        // Run whole: this service has no such account, which the reply says.
        const std::string ran = rawhttp::ReadAll(sending, 5000);
        QCOMPARE(rawhttp::Status(ran), 200);
        QVERIFY(!Mess(ran).empty());
        QVERIFY(rawhttp::SendAll(kept, kKeptProbe));
        QCOMPARE(rawhttp::Status(OneReply(kept, 5000)), 200);
        QCOMPARE(CountOpen(fewer), 8);
        QVERIFY2(CountOpen(more) < 26, qPrintable(QString::number(CountOpen(more))));
        for (const auto* group : {&fewer, &more, &trickling, &later})
            for (int s : *group)
                ::close(s);
        ::close(kept);
        ::close(sending);
    }

    // With the whole table full and nothing late, a silent connection goes before a request
    // under way, even when the address holding the most has only requests.
    void requestUnderWayOutlastsSilentOne() {
        ServiceProcess own({"--set", "max_connections=4", "--set",
                            "max_connections_per_address=100", "--set", "fresh_grace_ms=10000",
                            "--set", "header_deadline_ms=30000"});
        QVERIFY(own.start());
        std::vector<int> requests;
        for (int i = 0; i < 3; ++i) {
            requests.push_back(rawhttp::Connect(own.port()));
            QVERIFY(rawhttp::SendAll(requests.back(), "GET /index.php/ExeToPhpFunction/te"));
        }
        const int silent = rawhttp::Connect(own.port(), "127.0.0.2");
        QVERIFY(silent >= 0);
        QTest::qWait(200);
        const std::string fresh = rawhttp::Exchange(own.port(), rawhttp::kProbe, 5000, "127.0.0.3");
        QTest::qWait(100);
        QCOMPARE(rawhttp::Status(fresh), 200);
        QCOMPARE(CountOpen(requests), 3);
        QVERIFY(!StillOpen(silent));
        for (int s : requests) {
            QVERIFY(rawhttp::SendAll(s, "stconn/ HTTP/1.1\r\nHost: x\r\n\r\n"));
            QCOMPARE(rawhttp::Status(OneReply(s, 5000)), 200);
            ::close(s);
        }
        ::close(silent);
    }

    // With nothing of its address that may go, a newcomer is refused with a clear 503, and the
    // bodies arriving at the rate are left alone.
    void newcomerRefusedWhenNothingMayGo() {
        ServiceProcess own({"--set", "max_connections_per_address=4"});
        QVERIFY(own.start());
        const std::string head = "POST /index.php/ExeToPhpFunction/executeData HTTP/1.1\r\n"
                                 "Host: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                                 "Content-Length: 1000000\r\n\r\n";
        std::vector<int> bodies;
        for (int i = 0; i < 4; ++i) {
            bodies.push_back(rawhttp::Connect(own.port()));
            QVERIFY(rawhttp::SendAll(bodies.back(), head));
        }
        // 20 KB a second each, well above the minimum rate, past the grace of a new request.
        for (int round = 0; round < 8; ++round) {
            for (int s : bodies)
                QVERIFY(rawhttp::SendAll(s, std::string(2000, 'x')));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const std::string refused = rawhttp::Exchange(own.port(), rawhttp::kProbe, 5000);
        QCOMPARE(rawhttp::Status(refused), 503);
        QCOMPARE(Mess(refused), std::string("服务繁忙，请稍后重试！"));
        QCOMPARE(CountOpen(bodies), 4);
        for (int s : bodies)
            ::close(s);
        // Once they are gone, the address is answered again.
        QTRY_COMPARE(rawhttp::Status(rawhttp::Exchange(own.port(), rawhttp::kProbe, 5000)), 200);
    }

    // A new connection reaches the connection thread without a worker: while the only worker
    // reads a long body, a probe on a fresh connection is answered.
    void newConnectionsNeedNoWorker() {
        ServiceProcess own({"--set", "workers=1"});
        QVERIFY(own.start());
        const int busy = rawhttp::Connect(own.port());
        QVERIFY(rawhttp::SendAll(busy, "POST /index.php/ExeToPhpFunction/executeData HTTP/1.1\r\n"
                                       "Host: x\r\nTransfer-Encoding: chunked\r\n\r\n"));
        std::atomic<bool> stop{false};
        std::thread trickle([&] {
            const std::string chunk = "400\r\n" + std::string(1024, 'x') + "\r\n";
            while (!stop && rawhttp::SendAll(busy, chunk))
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        });
        QTest::qWait(300);
        const int fresh = rawhttp::Connect(own.port());
        QVERIFY(rawhttp::SendAll(fresh, kKeptProbe));
        const std::string reply = OneReply(fresh, 3000);
        const bool workerStillBusy = StillOpen(busy);
        stop = true;
        trickle.join();
        QVERIFY(rawhttp::SendAll(busy, "0\r\n\r\n"));
        QVERIFY(rawhttp::Status(rawhttp::ReadAll(busy, 5000)) > 0);
        ::close(busy);
        ::close(fresh);
        QCOMPARE(rawhttp::Status(reply), 200);
        QVERIFY(workerStillBusy);
    }

    // A body must keep a minimum rate after its first moments; one that does arrives whole.
    void bodiesKeepAMinimumRate_data() {
        QTest::addColumn<int>("piece");
        QTest::addColumn<int>("status");
        QTest::newRow("500 bytes a second") << 100 << 408;
        QTest::newRow("10 KB a second") << 2000 << 200;
    }
    void bodiesKeepAMinimumRate() {
        QFETCH(int, piece);
        QFETCH(int, status);
        ServiceProcess own({"--set", "body_rate_grace_ms=500", "--set", "body_min_rate=1024"});
        const qint64 acc = own.addAccount("13700137000", "别家", "王五", "p-1");
        QVERIFY(acc > 0);
        QVERIFY(own.start());
        const std::string body =
            ServiceProcess::formBody("Public_model/getUserConfigAll_Tbl", "",
                                     ServiceProcess::loggedInPart("王五", "p-1", acc))
                .toStdString() +
            "&pad=" + std::string(6000, 'p');
        const int s = rawhttp::Connect(own.port());
        QVERIFY(s >= 0);
        const std::string request = rawhttp::PostRequest(body);
        const size_t headEnd = request.find("\r\n\r\n") + 4;
        QVERIFY(rawhttp::SendAll(s, request.substr(0, headEnd)));
        QElapsedTimer t;
        t.start();
        for (size_t at = headEnd; at < request.size() && t.elapsed() < 10000; at += piece) {
            if (!rawhttp::SendAll(s, request.substr(at, static_cast<size_t>(piece))))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        const std::string reply = rawhttp::ReadAll(s, 5000);
        ::close(s);
        QCOMPARE(rawhttp::Status(reply), status);
        QVERIFY(t.elapsed() < 6000);
    }

    // Only the form's own fields are read; a body of countless fields is refused whole, fast.
    void formFieldsAreBounded() {
        const std::string call =
            ServiceProcess::formBody("Public_model/getUserConfigAll_Tbl", "", part).toStdString();
        std::string extra;
        for (int i = 0; i < 20; ++i)
            extra += "&other" + std::to_string(i) + "=%zz";
        QCOMPARE(wire::ReadReply(rawhttp::Body(rawhttp::Exchange(
                                     svc.port(), rawhttp::PostRequest(call + extra))))
                     .state,
                 1);
        std::string many = call;
        many.reserve(call.size() + 3 * 800000);
        for (int i = 0; i < 800000; ++i)
            many += "&a=";
        QElapsedTimer t;
        t.start();
        const std::string reply = rawhttp::Exchange(svc.port(), rawhttp::PostRequest(many));
        QCOMPARE(Mess(reply), std::string("请求格式错误，无法读取表单数据！"));
        QVERIFY(t.elapsed() < 5000);
    }

    // Simultaneous guesses compare no more passwords than the free attempts, through the login
    // and through user parts, and the right password then waits like any other.
    void simultaneousGuesses_data() {
        QTest::addColumn<bool>("throughLogin");
        QTest::newRow("login") << true;
        QTest::newRow("user part") << false;
    }
    void simultaneousGuesses() {
        QFETCH(bool, throughLogin);
        ServiceProcess own({"--set", "login_fail_free=5", "--set", "login_fail_delay=600", "--set",
                            "pwhash_memlimit=8388608", "--set", "workers=64"});
        const qint64 acc = own.addAccount(kMobile, "测试商行", "管理员", "right-pass");
        QVERIFY(acc > 0);
        QVERIFY(own.start());
        auto request = [&](const std::string& pass) {
            const QByteArray body =
                throughLogin
                    ? ServiceProcess::formBody("userperm_model/logintosys",
                                               LoginArgs("管理员", pass))
                    : ServiceProcess::formBody("Public_model/getUserConfigAll_Tbl", "",
                                               ServiceProcess::loggedInPart("管理员", pass, acc));
            return rawhttp::PostRequest(body.toStdString());
        };
        std::atomic<int> wrongAnswers{0}, answered{0};
        Burst(200, [&](int i) {
            const std::string reply =
                rawhttp::Exchange(own.port(), request("guess-" + std::to_string(i)), 60000);
            if (rawhttp::Status(reply) == 200)
                ++answered;
            if (Mess(reply) == "用户名或密码错误！！")
                ++wrongAnswers;
        });
        QCOMPARE(answered.load(), 200);
        store::Db db((own.dataDir() + "/quillo.db").toStdString());
        QCOMPARE(store::FindPasswordFailures(db, kMobile, "管理员").count, 5);
        if (throughLogin)
            QCOMPARE(wrongAnswers.load(), 5);
        const std::string right = rawhttp::Exchange(own.port(), request("right-pass"));
        QCOMPARE(wire::ReadReply(rawhttp::Body(right)).state, 0);
        if (throughLogin)
            QCOMPARE(Mess(right), std::string("登录失败次数过多，请稍后再试！"));
    }

    // Each user's guesses are counted apart from the others' while they come at once, and a
    // user who is not guessed at logs in meanwhile.
    void simultaneousGuessesOfSeveralUsers() {
        ServiceProcess own({"--set", "login_fail_free=5", "--set", "login_fail_delay=600", "--set",
                            "pwhash_memlimit=8388608", "--set", "workers=64"});
        QVERIFY(own.addAccount(kMobile, "测试商行", "管理员", "right-pass") > 0);
        QVERIFY(own.addUser(kMobile, "店员", "clerk-pass") > 0);
        QVERIFY(own.addUser(kMobile, "会计", "books-pass") > 0);
        QVERIFY(own.start());
        auto login = [&](const char* user, const std::string& pass) {
            return rawhttp::Exchange(
                own.port(),
                rawhttp::PostRequest(
                    ServiceProcess::formBody("userperm_model/logintosys", LoginArgs(user, pass))
                        .toStdString()),
                60000);
        };
        std::atomic<int> wrong{0}, othersIn{0};
        Burst(120, [&](int i) {
            if (i % 20 == 0) {
                if (wire::ReadReply(rawhttp::Body(login("会计", "books-pass"))).state == 1)
                    ++othersIn;
                return;
            }
            if (Mess(login(i % 2 ? "管理员" : "店员", "guess-" + std::to_string(i))) ==
                "用户名或密码错误！！")
                ++wrong;
        });
        QCOMPARE(othersIn.load(), 6);
        QCOMPARE(wrong.load(), 10);
        store::Db db((own.dataDir() + "/quillo.db").toStdString());
        QCOMPARE(store::FindPasswordFailures(db, kMobile, "管理员").count, 5);
        QCOMPARE(store::FindPasswordFailures(db, kMobile, "店员").count, 5);
        QCOMPARE(store::FindPasswordFailures(db, kMobile, "会计").count, 0);
    }

    // The limit holds back guesses, not a user: many simultaneous logins with the right
    // password (one user on many machines) all get in.
    void simultaneousRightPasswordsAllLogIn() {
        std::atomic<int> in{0};
        Burst(30, [&](int) {
            const std::string reply = rawhttp::Exchange(
                svc.port(),
                rawhttp::PostRequest(ServiceProcess::formBody("userperm_model/logintosys",
                                                              LoginArgs("管理员", "right-pass"))
                                         .toStdString()),
                60000);
            if (wire::ReadReply(rawhttp::Body(reply)).state == 1)
                ++in;
        });
        QCOMPARE(in.load(), 30);
    }

    // Writers take turns: one that waits within the bound goes on; one that cannot get the
    // store in time is refused as busy (never "database is locked") and stores nothing.
    void writersWaitForTheirTurn() {
        QTemporaryDir dir;
        const std::string path = (dir.path() + "/t.db").toStdString();
        {
            store::Db db(path);
            db.exec("CREATE TABLE t (v INTEGER)");
        }
        auto holdFor = [&](int ms) {
            return std::thread([&path, ms] {
                store::Db db(path);
                store::Transaction tx(db);
                store::Stmt(db, "INSERT INTO t VALUES (1)").run();
                std::this_thread::sleep_for(std::chrono::milliseconds(ms));
                tx.commit();
            });
        };
        auto write = [&] {
            store::Db db(path);
            store::Transaction tx(db);
            store::Stmt(db, "INSERT INTO t VALUES (2)").run();
            tx.commit();
        };
        store::SetStoreWriteWait(std::chrono::milliseconds(3000));
        std::thread holder = holdFor(600);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        write(); // waits for the holder
        holder.join();
        store::SetStoreWriteWait(std::chrono::milliseconds(200));
        holder = holdFor(1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QVERIFY_THROWS_EXCEPTION(store::StoreBusy, write());
        holder.join();
        // A lock held outside the service's turns (another program) ends the same way.
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(path.c_str(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY_THROWS_EXCEPTION(store::StoreBusy, write());
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        store::SetStoreWriteWait(std::chrono::milliseconds(10000));
        store::Db db(path);
        store::Stmt count(db, "SELECT COUNT(*), SUM(v) FROM t");
        QVERIFY(count.step());
        QCOMPARE(count.integer(0), 3);
        QCOMPARE(count.integer(1), 4);
    }

    // Steady writes under readers that always overlap: without the background checkpoints the
    // log only grows, since some reader always still reads an older part of it. With them it
    // starts over and its file stays at the size limit, and every write is kept.
    void logStartsOverUnderSteadyReads() {
        QTemporaryDir dir;
        const std::string path = dir.filePath("log.db").toStdString();
        {
            store::Db db(path);
            db.exec("CREATE TABLE t (v INTEGER, pad TEXT)");
        }
        constexpr int kBatches = 600, kRows = 20;
        std::atomic<bool> writing{true};
        std::atomic<long long> walMax{0};
        {
            store::WalCheckpointer checkpointer(path, std::chrono::milliseconds(20), 256);
            std::vector<std::thread> readers;
            for (int r = 0; r < 4; ++r)
                readers.emplace_back([&path, &writing, r] {
                    store::Db db(path);
                    std::this_thread::sleep_for(std::chrono::milliseconds(r));
                    while (writing) {
                        store::Stmt q(db, "SELECT COUNT(*) FROM t");
                        q.step();
                        std::this_thread::sleep_for(std::chrono::microseconds(500));
                    }
                });
            std::thread writer([&] {
                store::Db db(path);
                const std::string pad(3000, 'x');
                for (int b = 0; b < kBatches; ++b) {
                    store::Transaction tx(db);
                    for (int i = 0; i < kRows; ++i)
                        store::Stmt(db, "INSERT INTO t VALUES (?, ?)")
                            .bind(1, 1)
                            .bind(2, pad)
                            .run();
                    tx.commit();
                }
                writing = false;
            });
            while (writing) {
                walMax = std::max<long long>(
                    walMax, QFileInfo(QString::fromStdString(path + "-wal")).size());
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            writer.join();
            for (auto& t : readers)
                t.join();
        }
        // About 48 MB went through the log; it kept to its 16 MB file and a batch beyond.
        QVERIFY2(walMax < (18ll << 20), std::to_string(walMax.load()).c_str());
        store::Db db(path);
        store::Stmt count(db, "SELECT COUNT(*) FROM t");
        QVERIFY(count.step());
        QCOMPARE(count.integer(0), kBatches * kRows);
    }

    // Through the service: a save that cannot get the store in time says so and stores nothing.
    void busySaveStoresNothing() {
        ServiceProcess own({"--set", "store_write_wait_ms=300"});
        const qint64 acc = own.addAccount("13600136000", "第三家", "赵六", "first");
        QVERIFY(acc > 0);
        QVERIFY(own.start());
        const std::string first = ServiceProcess::loggedInPart("赵六", "first", acc);
        QCOMPARE(
            wire::ReadReply(own.call("Public_model/getUserConfigAll_Tbl", "", first).toStdString())
                .state,
            1);
        const std::string change =
            wire::DumpCompact(Json{{"OldPass", "first"}, {"NewPass", "second"}});
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open((own.dataDir() + "/quillo.db").toUtf8().constData(), &other),
                 SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        const auto busy =
            wire::ReadReply(own.call("user_mode/UpdatePass", change, first).toStdString());
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        QCOMPARE(busy.state, 0);
        QCOMPARE(QString::fromStdString(busy.mess), QString("服务繁忙，请稍后重试！"));
        // Nothing changed: the old password still logs in, and the change goes through now.
        const auto again =
            wire::ReadReply(own.call("user_mode/UpdatePass", change, first).toStdString());
        QCOMPARE(again.state, 1);
    }

    // A stop signal is never lost, however soon after the start it comes.
    void stopRightAfterStart() {
        for (int i = 0; i < 12; ++i) {
            QTemporaryDir dir;
            QProcess p;
            p.setProgram(ServiceProcess::binary());
            p.setArguments({"--host", "127.0.0.1", "--port", "0", "--data", dir.path()});
            p.start();
            QVERIFY(p.waitForStarted(10000));
            if (i % 2) {
                // Right after the listening line.
                QDeadlineTimer deadline(30000);
                while (!p.canReadLine() && !deadline.hasExpired())
                    p.waitForReadyRead(50);
                QVERIFY(p.readLine().startsWith("quillo-service listening"));
            } else {
                QTest::qWait(i * 20);
            }
            ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
            QVERIFY2(p.waitForFinished(10000), qPrintable(QString::number(i)));
        }
    }
};

QTEST_GUILESS_MAIN(TestServiceAbuse)
#include "tst_service_abuse.moc"
