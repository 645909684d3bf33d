// The gateway's plain HTTP path against a peer that answers with raw bytes: how bodies are
// framed (length, chunks, until close), replies cut into pieces, broken replies, and kept-alive
// connections reused or found closed by the peer.
#include "core/dialogs/TFProgress.h"
#include "core/gateway/UHttpPost.h"

#include <QApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Answers every request it reads whole (up to the blank line after its headers; the bodies of
// these tests are small and arrive with them) with the pieces of `reply`, written one by one;
// closes the connection afterwards when asked.
class RawPeer {
public:
    // Port 0 lets the system choose a free port, which Url() reads back, so several peers can
    // listen at once within one test.
    RawPeer() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections;
                // One buffer for each connection, kept alive by the slot that captures it. A
                // request that arrives over several readyRead signals is gathered here until it is
                // whole.
                auto buf = std::make_shared<QByteArray>();
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s, buf] {
                    *buf += s->readAll();
                    const qsizetype end = buf->indexOf("\r\n\r\n");
                    if (end < 0)
                        return;
                    const qsizetype len = buf->indexOf("Content-Length: ");
                    // 16 is the length of "Content-Length: ". For "Content-Length: 5\r" the text
                    // between that offset and the '\r' is "5", so five body bytes are waited for.
                    // A request without the header counts as having no body.
                    const qsizetype body =
                        len < 0 ? 0
                                : buf->mid(len + 16, buf->indexOf('\r', len) - len - 16).toInt();
                    if (buf->size() < end + 4 + body)
                        return;
                    // Takes off just the request that was read, so that the next one on a
                    // kept-alive connection starts at the front of the buffer.
                    buf->remove(0, end + 4 + body);
                    ++requests;
                    Answer(s);
                });
            }
        });
    }
    QString Url() const {
        return QStringLiteral("http://127.0.0.1:%1/x").arg(server_.serverPort());
    }

    // Set before the request comes in. Answer() copies each piece when it plans the writes, so a
    // later change does not touch an answer already under way.
    QList<QByteArray> reply;
    bool closeAfter = false;
    // Compared with each other, these show reuse: three requests over one connection mean that it
    // was kept.
    int connections = 0, requests = 0;

private:
    void Answer(QTcpSocket* s) {
        // Piece i leaves after 5 * i ms, so three pieces go out at 0, 5 and 10 ms, giving the
        // client a chance to see them as separate reads. The socket is the timer's context, so a
        // write planned for a deleted socket is dropped.
        for (int i = 0; i < reply.size(); ++i)
            QTimer::singleShot(5 * i, s, [s, piece = reply[i]] { s->write(piece); });
        // Later than the last piece: with two pieces the close comes at 30 ms. An empty reply
        // skips the loop and the peer hangs up after 20 ms without a word.
        if (closeAfter)
            QTimer::singleShot(5 * int(reply.size()) + 20, s, [s] { s->disconnectFromHost(); });
    }
    QTcpServer server_;
};

struct Result {
    core::HttpCall::Failure failure;
    std::string body;
};

// The peer runs on this same thread, so the wait has to keep events going; a plain blocking wait
// would stop the peer from answering. Failure and body are copied out before the call is deleted.
Result Get(const QString& url) {
    core::HttpCall* call = core::HttpCall::Get(url, {2000, 2000});
    core::WaitWithProgress(
        call, SIGNAL(finished()), [call] { return call->IsDone(); }, false);
    Result r{call->failure(), call->body()};
    delete call;
    return r;
}

} // namespace

class TestPlainHttp : public QObject {
    Q_OBJECT
private slots:
    void framing_data() {
        QTest::addColumn<QList<QByteArray>>("reply");
        QTest::addColumn<bool>("closeAfter");
        QTest::addColumn<int>("failure");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("length")
            << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"} << false
            << int(core::HttpCall::fkNone) << QByteArray("hello");
        // The cuts fall inside a header name, between '\r' and '\n', and inside the body, so the
        // parser must carry its state over from read to read.
        QTest::newRow("headers in pieces")
            << QList<QByteArray>{"HTTP/1.1 200 OK\r\nConte", "nt-Length: 5\r", "\n\r\nhe", "llo"}
            << false << int(core::HttpCall::fkNone) << QByteArray("hello");
        // Chunks of 3 and 2 bytes join to "hello"; the chunk of length 0 ends the body while the
        // connection stays open.
        QTest::newRow("chunks") << QList<QByteArray>{"HTTP/1.1 200 OK\r\nTransfer-Encoding: "
                                                     "chunked\r\n\r\n3\r\nhel\r\n",
                                                     "2\r\nlo\r\n", "0\r\n\r\n"}
                                << false << int(core::HttpCall::fkNone) << QByteArray("hello");
        // With neither a length nor chunks, the close itself marks the end of the body and is
        // therefore no failure.
        QTest::newRow("until close") << QList<QByteArray>{"HTTP/1.0 200 OK\r\n\r\nhel", "lo"}
                                     << true << int(core::HttpCall::fkNone) << QByteArray("hello");
        QTest::newRow("error status keeps its body")
            << QList<
                   QByteArray>{"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 3\r\n\r\nbad"}
            << false << int(core::HttpCall::fkNone) << QByteArray("bad");
        // The peer keeps the connection open here, so the failure has to come from reading the bad
        // head and not from a close.
        QTest::newRow("not http") << QList<QByteArray>{"garbage\r\n\r\n"} << false
                                  << int(core::HttpCall::fkOther) << QByteArray();
        QTest::newRow("bad length")
            << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n"} << false
            << int(core::HttpCall::fkOther) << QByteArray();
        // Nine bytes are promised and three come. The call reports a receive failure and hands
        // over none of the partial body.
        QTest::newRow("closed mid-body")
            << QList<QByteArray>{"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhel"} << true
            << int(core::HttpCall::fkReceive) << QByteArray();
        QTest::newRow("closed without reply")
            << QList<QByteArray>{} << true << int(core::HttpCall::fkReceive) << QByteArray();
    }
    void framing() {
        QFETCH(QList<QByteArray>, reply);
        QFETCH(bool, closeAfter);
        QFETCH(int, failure);
        QFETCH(QByteArray, body);
        RawPeer peer;
        peer.reply = reply;
        peer.closeAfter = closeAfter;
        const Result r = Get(peer.Url());
        QCOMPARE(int(r.failure), failure);
        QCOMPARE(QByteArray::fromStdString(r.body), body);
    }

    // Calls one after the other share the kept-alive connection; one the peer closed meanwhile
    // is replaced and the call still answered, sent once.
    void keptAliveConnections() {
        RawPeer peer;
        peer.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
        // Each call is deleted before the next one starts, so the connection must outlive the call
        // that opened it.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(QByteArray::fromStdString(Get(peer.Url()).body), QByteArray("ok"));
        QCOMPARE(peer.connections, 1);
        QCOMPARE(peer.requests, 3);

        RawPeer closing;
        closing.reply = {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"};
        closing.closeAfter = true; // without saying so in its headers
        QCOMPARE(QByteArray::fromStdString(Get(closing.Url()).body), QByteArray("ok"));
        // The peer closes 5 * 1 + 20 = 25 ms after it answers. Waiting 50 ms with events running
        // lets the close happen before the second call begins.
        QTest::qWait(50);
        QCOMPARE(QByteArray::fromStdString(Get(closing.Url()).body), QByteArray("ok"));
        QCOMPARE(closing.connections, 2);
        // A request sent again after it had already reached the peer would make this 3.
        QCOMPARE(closing.requests, 2);

        // closeAfter stays false, so the peer leaves the connection open. The second connection
        // shows that the client itself obeyed the header.
        RawPeer saysClose;
        saysClose.reply = {"HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok"};
        QCOMPARE(QByteArray::fromStdString(Get(saysClose.Url()).body), QByteArray("ok"));
        QCOMPARE(QByteArray::fromStdString(Get(saysClose.Url()).body), QByteArray("ok"));
        QCOMPARE(saysClose.connections, 2);
    }
};

QTEST_MAIN(TestPlainHttp)
#include "tst_plain_http.moc"
