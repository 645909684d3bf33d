/*
 * Accepts loopback connections, collects bytes per socket until a whole request is there, records
 * it and answers with what the handler returns, at once or after a delay. Everything is driven by
 * Qt signals, so nothing is served unless the thread's event loop runs. A test sets the handler
 * before the first request and afterwards reads the recorded ones. Each reply closes its
 * connection.
 */
#pragma once
// A tiny HTTP/1.1 server on a free loopback port for the gateway tests that need a peer which
// misbehaves on purpose (slow, wrong probe bodies). Runs on the test's main thread, so the
// gateway's waiting loop serves it.
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct FakeRequest {
    QByteArray method;
    QByteArray path;
    QByteArray body;
    // Form fields of a url-encoded body.
    std::map<QString, QString> Fields() const {
        std::map<QString, QString> out;
        // Plus signs become spaces before percent-decoding, so an escaped plus survives: a=1+2%2B3
        // gives "1 2+3". The replacement works on a copy and leaves body as received.
        QUrlQuery q(QString::fromUtf8(QByteArray(body).replace('+', ' ')));
        for (const auto& [k, v] : q.queryItems(QUrl::FullyDecoded))
            out[k] = v;
        return out;
    }
};

struct FakeResponse {
    QByteArray body;
    int delayMs = 0;
    int status = 200;
};

class FakeHttp {
public:
    using Handler = std::function<FakeResponse(const FakeRequest&)>;

    FakeHttp() {
        // Port 0 lets the system choose a free port, which Base() then reads back.
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { Accept(); });
    }
    ~FakeHttp() {
        // Entries turn null once their socket is deleted, so only sockets that still exist are
        // aborted.
        for (auto& s : sockets_)
            if (s)
                s->abort();
    }

    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    void SetHandler(Handler h) { handler_ = std::move(h); }
    const std::vector<FakeRequest>& Requests() const { return requests_; }
    int CountPath(const QByteArray& fragment) const {
        int n = 0;
        for (const auto& r : requests_)
            n += r.path.contains(fragment) ? 1 : 0;
        return n;
    }

private:
    void Accept() {
        while (QTcpSocket* s = server_.nextPendingConnection()) {
            sockets_.emplace_back(s);
            // A request may arrive in several pieces. The lambda shares ownership of this buffer,
            // which therefore lives as long as the connection does.
            auto buffer = std::make_shared<QByteArray>();
            QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
                buffer->append(s->readAll());
                TryServe(s, *buffer);
            });
            // Deletion waits for the event loop, as the socket may still be inside one of its own
            // signal handlers.
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    }

    void TryServe(QTcpSocket* s, QByteArray& buf) {
        const qsizetype headEnd = buf.indexOf("\r\n\r\n");
        // Without the blank line the headers are incomplete; the bytes stay in the buffer until
        // the next readyRead.
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buf.left(headEnd).split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        qsizetype length = 0;
        for (const QByteArray& l : lines) {
            const QByteArray t = l.trimmed();
            // The prefix is 15 characters long, and its case is ignored. Without this header the
            // length stays 0 and the request counts as complete after its headers.
            if (t.toLower().startsWith("content-length:"))
                length = t.mid(15).trimmed().toLongLong();
        }
        if (buf.size() < headEnd + 4 + length)
            return;
        FakeRequest req{first.value(0), first.value(1), buf.mid(headEnd + 4, length)};
        buf.remove(0, headEnd + 4 + length);
        // Recorded before the handler runs, so a handler that looks at Requests() finds the
        // current request last.
        requests_.push_back(req);
        FakeResponse resp = handler_ ? handler_(req) : FakeResponse{"ok"};
        // The client may hang up during the delay, which deletes the socket; the guard is null by
        // then and the reply is dropped.
        QPointer<QTcpSocket> guard(s);
        auto send = [guard, resp] {
            if (!guard)
                return;
            QByteArray out = "HTTP/1.1 " + QByteArray::number(resp.status) +
                             " X\r\nContent-Type: text/plain\r\nContent-Length: " +
                             QByteArray::number(resp.body.size()) +
                             "\r\nConnection: close\r\n\r\n" + resp.body;
            guard->write(out);
            guard->disconnectFromHost();
        };
        if (resp.delayMs > 0)
            QTimer::singleShot(resp.delayMs, s, send);
        else
            send();
    }

    QTcpServer server_;
    Handler handler_;
    std::vector<FakeRequest> requests_;
    std::vector<QPointer<QTcpSocket>> sockets_;
};

// A loopback port on which nothing listens.
inline quint16 ClosedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    // Read before close(), because a server that no longer listens reports port 0.
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}
