/*
 * Sends GET and form POST requests without blocking and offers waiting and callback wrappers over
 * them. Plain http addresses are written by hand to a socket that may be reused from a short idle
 * list, while other addresses and streamed replies go through the shared network manager. Both
 * paths share the same two timers and end by emitting finished() once, with a failure kind that
 * depends on whether the request had already gone out. The idle list and the manager are
 * process-wide and unlocked, so calls belong on the thread that owns these sockets.
 */
#include "UHttpPost.h"

#include "BodyPipe.h"
#include "core/dialogs/TFProgress.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"

#include "wire/Json.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrl>

#include <vector>

namespace core {

namespace {

constexpr HttpTimeouts kPostDefault{30000, 30000};
constexpr HttpTimeouts kProbeDefault{5000, 10000};
// Current limits, kept apart from the constants so that ResetTimeoutsForTest can restore the
// defaults.
HttpTimeouts g_post = kPostDefault;
HttpTimeouts g_probe = kProbeDefault;

// Owned by the application object; the guarded pointer turns null when that is destroyed, so
// NetworkManager() never hands out a dangling one.
QPointer<QNetworkAccessManager> g_manager;

QNetworkRequest MakeRequest(const QString& url) {
    QNetworkRequest req{QUrl(url)};
    req.setRawHeader("Accept-Charset", "utf-8");
    // Also keeps the body uncompressed: the service answers plain text.
    req.setRawHeader("Accept-Encoding", "65001");
    req.setRawHeader("Accept-Language", "zh-CN");
    req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // Our own timers bound the call; the manager's transfer limit stays out of the way.
    req.setTransferTimeout(0);
    return req;
}

// Waits for the call with input blocked; the call panel shows after its delay when show is true.
void WaitFor(HttpCall* call, bool show) {
    // The IsDone check goes along with the signal because finished() is emitted once, and a call
    // that ended before anyone listened would otherwise be missed.
    WaitWithProgress(
        call, SIGNAL(finished()), [call] { return call->IsDone(); }, show);
}

// Kept-alive sockets of the plain path, idle between calls. One is reused only while it is
// young: the service closes idle connections after a few seconds, and a socket it closed may not
// have said so yet.
struct IdleSocket {
    QPointer<QTcpSocket> sock;
    QString host;
    quint16 port = 0;
    QElapsedTimer since;
};
constexpr qint64 kReuseMs = 2000;
constexpr size_t kMostIdle = 4;
constexpr qint64 kMostHeaderBytes = 64 * 1024;

std::vector<IdleSocket>& IdleSockets() {
    static std::vector<IdleSocket> idle;
    return idle;
}

// Walks the whole list even after a match, so each search also clears out sockets that are closed,
// too old or hold unread bytes. The caller gets the socket removed from the list, or null when
// none fits.
QTcpSocket* TakeIdleSocket(const QString& host, quint16 port) {
    auto& idle = IdleSockets();
    QTcpSocket* found = nullptr;
    for (auto it = idle.begin(); it != idle.end();) {
        // Unread bytes on an idle socket belong to no request; reusing it would make them look
        // like the start of the next reply.
        const bool usable = it->sock && it->sock->state() == QAbstractSocket::ConnectedState &&
                            it->sock->bytesAvailable() == 0 && it->since.elapsed() < kReuseMs;
        if (!usable || (!found && it->host == host && it->port == port)) {
            if (usable)
                found = it->sock;
            else if (it->sock)
                it->sock->deleteLater();
            it = idle.erase(it);
        } else {
            ++it;
        }
    }
    return found;
}

// Entries are appended, so the front one is the oldest and gives way when the list is full: with
// four kept, a fifth drops the first.
void KeepIdleSocket(QTcpSocket* sock, const QString& host, quint16 port) {
    auto& idle = IdleSockets();
    if (idle.size() >= kMostIdle) {
        if (idle.front().sock)
            idle.front().sock->deleteLater();
        idle.erase(idle.begin());
    }
    IdleSocket s{sock, host, port, {}};
    s.since.start();
    idle.push_back(std::move(s));
}

} // namespace

HttpTimeouts PostTimeouts() {
    return g_post;
}
HttpTimeouts ProbeTimeouts() {
    return g_probe;
}
void SetTimeoutsForTest(HttpTimeouts post, HttpTimeouts probe) {
    g_post = post;
    g_probe = probe;
}
void ResetTimeoutsForTest() {
    g_post = kPostDefault;
    g_probe = kProbeDefault;
}

QNetworkAccessManager* NetworkManager() {
    if (!g_manager) {
        g_manager = new QNetworkAccessManager(QCoreApplication::instance());
        // HttpCall deletes its own replies in Complete() or in its destructor, so the manager must
        // not delete them as well.
        g_manager->setAutoDeleteReplies(false);
    }
    return g_manager.data();
}

HttpCall::HttpCall(QObject* parent, HttpTimeouts limits) : QObject(parent), limits_(limits) {
    connectTimer_.setSingleShot(true);
    responseTimer_.setSingleShot(true);
    connect(&connectTimer_, &QTimer::timeout, this, &HttpCall::OnTimeout);
    connect(&responseTimer_, &QTimer::timeout, this, &HttpCall::OnTimeout);
}

// Ends an unfinished call without emitting finished(). Signals are disconnected before abort(),
// which can emit at once and would otherwise call back into an object being destroyed. A waiting
// pipe reader is told that the transfer failed.
HttpCall::~HttpCall() {
    if (sock_) {
        sock_->disconnect(this);
        sock_->abort();
        sock_->deleteLater();
    }
    if (reply_) {
        if (pipe_)
            pipe_->Close(false);
        reply_->disconnect(this);
        reply_->abort();
        reply_->deleteLater();
    }
}

HttpCall* HttpCall::Get(const QString& url, HttpTimeouts limits, QObject* parent) {
    auto* call = new HttpCall(parent, limits);
    // StartPlain returns false before it has started anything, so falling back to the manager
    // cannot send the request twice.
    if (!call->StartPlain(QUrl(url), "GET", {}))
        call->Start(NetworkManager()->get(MakeRequest(url)));
    return call;
}

HttpCall* HttpCall::PostForm(const QString& url, const QStringList& fields, HttpTimeouts limits,
                             QObject* parent) {
    auto* call = new HttpCall(parent, limits);
    const QByteArray body = EncodeFormLines(fields);
    if (call->StartPlain(QUrl(url), "POST", body))
        return call;
    QNetworkRequest req = MakeRequest(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader,
                  QStringLiteral("application/x-www-form-urlencoded"));
    call->Start(NetworkManager()->post(req, body));
    return call;
}

HttpCall* HttpCall::PostFormStream(const QString& url, const QStringList& fields,
                                   HttpTimeouts limits, BodyPipe* pipe, QObject* parent) {
    auto* call = new HttpCall(parent, limits);
    // Must be set before Start(), which looks at it to limit the read buffer and connect Drain().
    // The plain path is not tried here because it gathers the whole body in memory.
    call->pipe_ = pipe;
    QNetworkRequest req = MakeRequest(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader,
                  QStringLiteral("application/x-www-form-urlencoded"));
    call->Start(NetworkManager()->post(req, EncodeFormLines(fields)));
    return call;
}

void HttpCall::Drain() {
    if (!pipe_ || !reply_)
        return;
    // Takes up to 256 KiB at a time and stops as soon as the pipe wants no more. The rest stays in
    // the reply for a later Drain(), and the full read buffer then holds back the network.
    while (pipe_->Wanted() && reply_->bytesAvailable() > 0) {
        const QByteArray part = reply_->read(256 * 1024);
        pipe_->Push(std::string(part.constData(), size_t(part.size())));
    }
    // The transfer has ended: the call ends once the reader has taken what was left.
    if (draining_ && reply_->bytesAvailable() <= 0)
        Complete();
}

void HttpCall::Start(QNetworkReply* reply) {
    reply_ = reply;
    if (pipe_) {
        // Bounded: the network is read only as fast as the pipe's reader keeps up.
        reply->setReadBufferSize(1 << 20);
        connect(reply, &QNetworkReply::readyRead, this, &HttpCall::Drain);
    }
    connect(reply, &QNetworkReply::requestSent, this, &HttpCall::OnSent);
    connect(reply, &QNetworkReply::downloadProgress, this, &HttpCall::OnActivity);
    connect(reply, &QNetworkReply::metaDataChanged, this, &HttpCall::OnActivity);
    connect(reply, &QNetworkReply::finished, this, &HttpCall::OnFinished);
    // The connect limit runs until the request has been sent, not merely until the connection
    // stands. Zero or less means no limit, as for the response limit.
    if (limits_.connectMs > 0)
        connectTimer_.start(limits_.connectMs);
}

// Switches from the connect limit to the response limit, once per call. From here on sent_ also
// turns a timeout or broken connection from a send failure into a receive failure.
void HttpCall::OnSent() {
    if (sent_)
        return;
    sent_ = true;
    connectTimer_.stop();
    if (limits_.responseMs > 0)
        responseTimer_.start(limits_.responseMs);
}

// Restarts the response limit on each sign of life, so it bounds silence and not the total time.
// With 30000 ms, a reply that brings something every 10 seconds can run for minutes.
void HttpCall::OnActivity() {
    if (sent_ && responseTimer_.isActive())
        responseTimer_.start(limits_.responseMs);
}

void HttpCall::OnTimeout() {
    if (!done_ && sock_) {
        // The plain path has no reply object to report the end, so the call is finished here
        // directly.
        timedOut_ = true;
        errorText_ = QStringLiteral("Socket operation timed out");
        FinishPlain(sent_ ? fkReceive : fkSend, false);
        return;
    }
    if (done_ || !reply_)
        return;
    // Set before abort(), because abort() emits finished() and OnFinished() must already see that
    // this was a timeout and not some other cancellation.
    timedOut_ = true;
    reply_->abort();
}

// Sorts the end of a manager call into success, send, receive or other failure. A 404 with its
// page counts as success and delivers that page, while a connection lost halfway counts as a
// receive failure.
void HttpCall::OnFinished() {
    if (done_ || !reply_)
        return;
    connectTimer_.stop();
    responseTimer_.stop();
    QNetworkReply* reply = reply_.data();
    const auto err = reply->error();
    const bool hasStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    // An HTTP error status is a complete reply; a broken transfer is not.
    const bool statusError =
        hasStatus &&
        ((err >= QNetworkReply::ContentAccessDenied && err <= QNetworkReply::UnknownContentError) ||
         (err >= QNetworkReply::InternalServerError && err <= QNetworkReply::UnknownServerError));
    if (!timedOut_ && (err == QNetworkReply::NoError || statusError)) {
        // An HTTP error status still hands over its body.
        if (pipe_) {
            // What is left goes to the reader as it wants it, never past the pipe's mark.
            errorText_ = reply->errorString();
            // Set before Drain(), so that a reply with nothing left completes the call right
            // there. Otherwise the call stays open until the pipe has taken the rest.
            draining_ = true;
            Drain();
            return;
        } else {
            const QByteArray data = reply->readAll();
            body_.assign(data.constData(), static_cast<size_t>(data.size()));
        }
    } else if (timedOut_ || (err >= QNetworkReply::ConnectionRefusedError &&
                             err <= QNetworkReply::UnknownNetworkError)) {
        failure_ = sent_ ? fkReceive : fkSend;
    } else {
        failure_ = fkOther;
    }
    errorText_ = reply->errorString();
    Complete();
}

// The pipe is closed and the state settled before finished() goes out, since a slot may ask for
// the result or delete the call. Nothing may touch the members after the emit.
void HttpCall::Complete() {
    QNetworkReply* reply = reply_.data();
    if (done_ || !reply)
        return;
    draining_ = false;
    if (pipe_)
        pipe_->Close(failure_ == fkNone);
    reply->disconnect(this);
    reply->deleteLater();
    reply_ = nullptr;
    done_ = true;
    emit finished();
}

bool HttpCall::StartPlain(const QUrl& url, const QByteArray& method, const QByteArray& body) {
    // Only http without a user name or password is handled: this path has no encryption and writes
    // no authorization header.
    if (url.scheme() != QLatin1String("http") || url.host().isEmpty() || !url.userInfo().isEmpty())
        return false;
    host_ = url.host();
    port_ = quint16(url.port(80));
    // The fully encoded form holds only ASCII, so the conversion to Latin-1 loses nothing.
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    request_.reserve(256 + body.size());
    // Kept as a member because a retry writes the same bytes again. Port 8080, path /a and query
    // b=1 give "GET /a?b=1 HTTP/1.1" and a Host line ending in ":8080"; without an explicit port
    // the Host line has none and port 80 is used.
    request_ =
        method + ' ' + target + " HTTP/1.1\r\nHost: " + url.host(QUrl::FullyEncoded).toLatin1();
    if (url.port() >= 0)
        request_ += ':' + QByteArray::number(url.port());
    // Also keeps the body uncompressed: the service answers plain text.
    request_ += "\r\nAccept-Charset: utf-8\r\nAccept-Encoding: 65001\r\nAccept-Language: "
                "zh-CN\r\nConnection: keep-alive\r\n";
    if (method == "POST")
        request_ += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                    QByteArray::number(body.size()) + "\r\n";
    request_ += "\r\n";
    request_ += body;
    // Started before the socket is opened: a reused socket can report its bytes as written inside
    // flush(), and OnSent() must then find the timer running to stop it.
    if (limits_.connectMs > 0)
        connectTimer_.start(limits_.connectMs);
    OpenPlainSocket(true);
    return true;
}

void HttpCall::OpenPlainSocket(bool reuse) {
    sock_ = reuse ? TakeIdleSocket(host_, port_) : nullptr;
    reused_ = sock_ != nullptr;
    // Parented to the application and not to the call, because a kept socket outlives the call
    // that opened it.
    if (!sock_)
        sock_ = new QTcpSocket(QCoreApplication::instance());
    connect(sock_, &QTcpSocket::readyRead, this, &HttpCall::OnPlainRead);
    connect(sock_, &QTcpSocket::bytesWritten, this, &HttpCall::OnPlainWritten);
    connect(sock_, &QTcpSocket::errorOccurred, this, &HttpCall::OnPlainError);
    // A retry sends the request from its first byte, so bytes counted on the old socket must not
    // make it look sent too early.
    written_ = 0;
    // The request goes out at once, not with the event loop's next round.
    if (reused_) {
        sock_->write(request_);
        sock_->flush();
        return;
    }
    // Writing waits for the connection here, while a reused socket is already connected and would
    // never emit connected() again.
    connect(sock_, &QTcpSocket::connected, this, [this] {
        // Small requests and replies: no waiting for more to send.
        sock_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        sock_->write(request_);
        sock_->flush();
    });
    sock_->connectToHost(host_, port_);
}

// Bytes can leave in several portions; the request counts as sent once their sum reaches its full
// size.
void HttpCall::OnPlainWritten(qint64 bytes) {
    written_ += bytes;
    if (written_ >= request_.size())
        OnSent();
}

void HttpCall::OnPlainRead() {
    if (done_ || !sock_)
        return;
    in_ += sock_->readAll();
    OnActivity();
    ParsePlain();
}

// Runs again on each arrival and goes on from headerEnd_ and chunkPos_. After FinishPlain() it
// must return at once, since the socket is gone and a slot may have deleted the call.
void HttpCall::ParsePlain() {
    if (headerEnd_ < 0) {
        const qsizetype end = in_.indexOf("\r\n\r\n");
        if (end < 0) {
            if (in_.size() > kMostHeaderBytes) {
                errorText_ = QStringLiteral("Invalid reply headers");
                FinishPlain(fkOther, false);
            }
            return;
        }
        headerEnd_ = end + 4;
        const QList<QByteArray> lines = in_.left(end).split('\n');
        const QByteArray status = lines.value(0).trimmed();
        // Twelve characters are the shortest usable line, "HTTP/1.1 200": the code is the three
        // characters from position 9.
        if (!status.startsWith("HTTP/1.") || status.size() < 12) {
            errorText_ = QStringLiteral("Invalid reply status");
            FinishPlain(fkOther, false);
            return;
        }
        status_ = status.mid(9, 3).toInt();
        // HTTP/1.0 closes by default and HTTP/1.1 keeps the connection; a Connection header read
        // below overrides either.
        closeAfter_ = status.startsWith("HTTP/1.0");
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray& line = lines[i];
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed().toLower();
            if (name == "content-length") {
                bool ok = false;
                contentLength_ = value.toLongLong(&ok);
                if (!ok || contentLength_ < 0) {
                    errorText_ = QStringLiteral("Invalid reply length");
                    FinishPlain(fkOther, false);
                    return;
                }
            } else if (name == "transfer-encoding") {
                chunked_ = value.contains("chunked");
            } else if (name == "connection") {
                closeAfter_ = value.contains("close")        ? true
                              : value.contains("keep-alive") ? false
                                                             : closeAfter_;
            }
        }
        if (chunked_)
            chunkPos_ = headerEnd_;
        // These statuses carry no body, so waiting for one would hang until the timeout, even if a
        // 304 names a length. After a 1xx more data may follow on the connection, so the socket is
        // not kept.
        if (status_ == 204 || status_ == 304 || (status_ >= 100 && status_ < 200)) {
            closeAfter_ = closeAfter_ || status_ < 200;
            FinishPlain(fkNone, !closeAfter_);
            return;
        }
    }
    // Checked before the length, so chunked framing wins when a reply names both.
    if (chunked_) {
        // Chunks are taken into the body as each arrives whole.
        for (;;) {
            const qsizetype eol = in_.indexOf("\r\n", chunkPos_);
            if (eol < 0)
                return;
            bool ok = false;
            // A chunk size may be followed by extensions after a semicolon; only the hexadecimal
            // number before it counts.
            const QByteArray sizeText = in_.mid(chunkPos_, eol - chunkPos_).split(';').value(0);
            const qint64 size = sizeText.trimmed().toLongLong(&ok, 16);
            if (!ok || size < 0) {
                errorText_ = QStringLiteral("Invalid chunked reply");
                FinishPlain(fkOther, false);
                return;
            }
            if (size == 0) {
                // The trailers (none expected) end with an empty line.
                if (in_.indexOf("\r\n", eol + 2) < 0 && in_.size() < eol + 4)
                    return;
                // Bytes beyond the closing empty line would spoil the next reply, so the socket is
                // kept only when the buffer ends exactly there.
                FinishPlain(fkNone, !closeAfter_ && in_.size() == eol + 4);
                return;
            }
            // Needs the data and its closing line break. For "5", line break, "hello", line break
            // at position 0, eol is 1, the data starts at 3 and the next size line at 1 + 2 + 5 +
            // 2 = 10.
            if (in_.size() < eol + 2 + size + 2)
                return;
            body_.append(in_.constData() + eol + 2, size_t(size));
            chunkPos_ = eol + 2 + size + 2;
        }
    }
    if (contentLength_ >= 0) {
        if (in_.size() - headerEnd_ < contentLength_)
            return;
        body_.assign(in_.constData() + headerEnd_, size_t(contentLength_));
        // With headers ending at 120 and a length of 50, the body is complete at 170 bytes. At 171
        // the 50 bytes are still delivered, but the socket is dropped.
        FinishPlain(fkNone, !closeAfter_ && in_.size() - headerEnd_ == contentLength_);
    }
    // Otherwise the body runs until the peer closes.
}

void HttpCall::OnPlainError() {
    if (done_ || !sock_)
        return;
    const auto err = sock_->error();
    // A close by the peer is the regular end only when the headers are in and gave neither a
    // length nor chunks. Otherwise it means a body cut short and is reported as a failure.
    if (err == QAbstractSocket::RemoteHostClosedError && headerEnd_ >= 0 && !chunked_ &&
        contentLength_ < 0) {
        in_ += sock_->readAll();
        body_.assign(in_.constData() + headerEnd_, size_t(in_.size() - headerEnd_));
        FinishPlain(fkNone, false);
        return;
    }
    // Retries only while no byte of a reply has come. The new socket clears reused_, so a second
    // error is reported and not retried again.
    if (reused_ && !retried_ && in_.isEmpty()) {
        // The kept-alive socket had been closed by the service: once more on a new one.
        retried_ = true;
        sock_->disconnect(this);
        sock_->abort();
        sock_->deleteLater();
        OpenPlainSocket(false);
        return;
    }
    errorText_ = sock_->errorString();
    FinishPlain(sent_ ? fkReceive : fkSend, false);
}

// The single end of the plain path. A failed call keeps no partial body, and the socket goes to
// the idle list only if it is still connected with nothing unread. As in Complete(), the emit
// comes last.
void HttpCall::FinishPlain(Failure failure, bool keepSocket) {
    connectTimer_.stop();
    responseTimer_.stop();
    failure_ = failure;
    if (failure != fkNone)
        body_.clear();
    QTcpSocket* sock = sock_;
    sock_ = nullptr;
    sock->disconnect(this);
    if (keepSocket && sock->state() == QAbstractSocket::ConnectedState &&
        sock->bytesAvailable() == 0) {
        KeepIdleSocket(sock, host_, port_);
    } else {
        sock->abort();
        sock->deleteLater();
    }
    done_ = true;
    emit finished();
}

// The result is empty only for success or for a failure without text of its own, and
// ShowPostFailure() then shows nothing.
QString HttpCall::FailureMessage() const {
    switch (failure_) {
    case fkSend:
        return QStringLiteral("网络连接失败！");
    case fkReceive:
        return QStringLiteral("接收失败，网络延时严重，如有下载工具在运行，请关闭！！");
    case fkOther:
        return errorText_;
    case fkNone:
        break;
    }
    return {};
}

void ShowPostFailure(const HttpCall& call) {
    const QString text = call.FailureMessage();
    if (!text.isEmpty())
        ShowInfoMess(MessageOwner(), text.toHtmlEscaped()); // may carry the network's own text
}

// Splits each line at its first equals sign and encodes both sides afterwards, so separators
// inside a value survive. "a=b=c" and "flag" become "a=b%3Dc&flag=".
QByteArray EncodeFormLines(const QStringList& fields) {
    QByteArray out;
    for (const QString& line : fields) {
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        const QString name = eq < 0 ? line : line.left(eq);
        const QString value = eq < 0 ? QString() : line.mid(eq + 1);
        if (!out.isEmpty())
            out += '&';
        out += QUrl::toPercentEncoding(name);
        out += '=';
        out += QUrl::toPercentEncoding(value);
    }
    return out;
}

namespace {

// Returns an empty string on failure as well as for an empty reply; with a failure the user has
// already been shown the message.
std::string PostBlocking(const QString& url, const QStringList& fields, bool show) {
    HttpCall* call = HttpCall::PostForm(url, fields, g_post);
    WaitFor(call, show);
    std::string body = call->failure() == HttpCall::fkNone ? call->body() : std::string();
    const bool failed = call->failure() != HttpCall::fkNone;
    if (failed)
        ShowPostFailure(*call);
    delete call;
    return body;
}

} // namespace

std::string HttpPost(const QString& url, const QStringList& fields) {
    return PostBlocking(url, fields, false);
}

// Uses the probe limits and shows no message, so a failure appears only as an empty result.
std::string HttpGet(const QString& url) {
    HttpCall* call = HttpCall::Get(url, g_probe);
    WaitFor(call, false);
    std::string body = call->failure() == HttpCall::fkNone ? call->body() : std::string();
    delete call;
    return body;
}

// Turns the top level of a JSON object into "key=value" lines for EncodeFormLines(). Blank text,
// unreadable JSON and values other than an object give false; an empty object gives true with no
// fields, and entries with an empty key are left out.
bool EnvelopeFields(const std::string& envelope, QStringList& fields) {
    fields.clear();
    if (QString::fromStdString(envelope).trimmed().isEmpty())
        return false;
    const wire::ParseResult parsed = wire::ParseLenient(envelope);
    if (!parsed.ok || !parsed.value.is_object())
        return false;
    for (const auto& [key, value] : parsed.value.items()) {
        if (key.empty())
            continue;
        fields << QString::fromStdString(key) + QLatin1Char('=') +
                      QString::fromStdString(wire::ValueText(value));
    }
    return true;
}

std::string PostJsonWait(const QString& url, const std::string& envelope, bool show) {
    QStringList fields;
    if (!EnvelopeFields(envelope, fields))
        return {};
    return PostBlocking(url, fields, show);
}

// Returns at once; onDone later gets the body, or an empty string after a failure was shown. An
// envelope that gives no field list starts no call, and onDone is then not run.
void PostJsonAsync(const QString& url, const std::string& envelope, TSecondEvent onDone,
                   QObject* context) {
    QStringList fields;
    if (!EnvelopeFields(envelope, fields))
        return;
    HttpCall* call = HttpCall::PostForm(url, fields, g_post);
    // A destroyed context and one never given both look null in the guard, so this flag tells them
    // apart: without a context onDone runs in any case.
    const bool guarded = context != nullptr;
    QPointer<QObject> guard(context);
    QObject::connect(call, &HttpCall::finished, call, [call, onDone, guarded, guard] {
        // Deferred because the call is still emitting the signal that runs this code.
        call->deleteLater();
        if (guarded && !guard)
            return;
        if (call->failure() != HttpCall::fkNone)
            ShowPostFailure(*call);
        // Asked again because the context may have gone away while the failure message was being
        // shown.
        if (guarded && !guard)
            return;
        if (onDone)
            onDone(call->failure() == HttpCall::fkNone ? call->body() : std::string(), true);
    });
}

} // namespace core
