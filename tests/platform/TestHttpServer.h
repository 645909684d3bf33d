/*
 * Answers HTTP requests on a loopback port from bodies held in memory, inside the test's own event
 * loop. Bytes are gathered per socket until a blank line ends a request head, and Answer then
 * picks the reply in a fixed order: redirect, 404, HEAD, forced 500, whole body, byte range. Tests
 * fill the public maps and switches before asking, and read the recorded ranges and the piece
 * count afterwards.
 */
#pragma once
// A small in-process HTTP server for transfer tests: serves in-memory files with HEAD and byte
// ranges, can redirect, ignore ranges or drop a length, and records every Range header asked.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

class TestHttpServer : public QTcpServer {
public:
    QHash<QByteArray, QByteArray> files;     // path -> body
    QHash<QByteArray, QByteArray> redirects; // path -> location
    // When set, a ranged request gets 200 with the whole body instead of 206.
    bool ignoreRange = false;
    bool headWithoutLength = false;
    // With 2, two bodies are served and the third request fails; 0 fails the first one, and a
    // negative value turns this off.
    int failAfterPieces = -1; // answer 500 once this many pieces were served
    QList<QByteArray> ranges;
    int pieces = 0;

    TestHttpServer() {
        // Port 0 lets the system choose a free port. Listening starts in the constructor, so
        // Base() is usable as soon as the object exists.
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket* s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] { OnData(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QString Base() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    QHash<QTcpSocket*, QByteArray> m_buf;

    void OnData(QTcpSocket* s) {
        // A head may arrive in several reads, so the rest is kept per socket. The reference stays
        // valid through the loop because Answer does not touch m_buf.
        QByteArray& buf = m_buf[s];
        buf += s->readAll();
        int end;
        // Several requests may also arrive in one read; each complete head is cut off with its
        // four end bytes and answered in turn.
        while ((end = buf.indexOf("\r\n\r\n")) >= 0) {
            const QByteArray head = buf.left(end);
            buf.remove(0, end + 4);
            Answer(s, head);
        }
    }

    static void Send(QTcpSocket* s, const QByteArray& status, const QList<QByteArray>& headers,
                     const QByteArray& body, bool withBody) {
        QByteArray out = "HTTP/1.1 " + status + "\r\n";
        for (const QByteArray& h : headers)
            out += h + "\r\n";
        out += "\r\n";
        if (withBody)
            out += body;
        s->write(out);
    }

    void Answer(QTcpSocket* s, const QByteArray& head) {
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
        const QByteArray method = first.value(0);
        const QByteArray path = first.value(1);
        QByteArray range;
        // Lines were split at the line feed alone, so trimming also removes the carriage return;
        // the header name matches in any case.
        for (const QByteArray& l : lines) {
            if (l.toLower().startsWith("range:"))
                range = l.mid(6).trimmed();
        }
        const bool isHead = method == "HEAD";
        const QByteArray lm = "Last-Modified: Wed, 21 Oct 2015 07:28:00 GMT";
        if (redirects.contains(path)) {
            // A fresh connection for the followed address keeps the exchange unambiguous.
            Send(s, "302 Found",
                 {"Location: " + redirects[path], "Content-Length: 0", "Connection: close"}, {},
                 false);
            // Pending bytes are still written before the socket closes, so the 302 reaches the
            // client.
            s->disconnectFromHost();
            return;
        }
        if (!files.contains(path)) {
            Send(s, "404 Not Found", {"Content-Length: 0"}, {}, false);
            return;
        }
        const QByteArray body = files[path];
        if (isHead) {
            QList<QByteArray> h{lm, "Accept-Ranges: bytes"};
            if (!headWithoutLength)
                h << "Content-Length: " + QByteArray::number(body.size());
            else
                h << "Transfer-Encoding: chunked";
            Send(s, "200 OK", h, {}, false);
            return;
        }
        // Noted before the forced failure, so failed attempts are listed too, but HEAD requests
        // and unknown paths are not. A request without a Range header adds an empty entry.
        ranges << range;
        if (failAfterPieces >= 0 && pieces >= failAfterPieces) {
            Send(s, "500 Internal Server Error", {"Content-Length: 0"}, {}, false);
            return;
        }
        ++pieces;
        if (ignoreRange || range.isEmpty()) {
            Send(s, "200 OK", {lm, "Content-Length: " + QByteArray::number(body.size())}, body,
                 true);
            return;
        }
        const QByteArray rangeText = range.mid(range.indexOf('=') + 1);
        // For a body of 10 bytes, "bytes=4-" gives from 4 and to 9, so 6 bytes go out under "bytes
        // 4-9/10". An end past the body, as in "4-99", is cut back to 9.
        const qint64 from = rangeText.left(rangeText.indexOf('-')).toLongLong();
        const QByteArray toText = rangeText.mid(rangeText.indexOf('-') + 1);
        qint64 to = toText.isEmpty() ? body.size() - 1 : toText.toLongLong();
        to = qMin<qint64>(to, body.size() - 1);
        const QByteArray part = body.mid(from, to - from + 1);
        Send(s, "206 Partial Content",
             {lm,
              "Content-Range: bytes " + QByteArray::number(from) + "-" + QByteArray::number(to) +
                  "/" + QByteArray::number(body.size()),
              "Content-Length: " + QByteArray::number(part.size())},
             part, true);
    }
};
