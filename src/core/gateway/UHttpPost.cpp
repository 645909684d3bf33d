#include "UHttpPost.h"

#include "BodyPipe.h"
#include "core/dialogs/TFProgress.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"

#include "wire/Json.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

namespace core {

namespace {

constexpr HttpTimeouts kPostDefault{30000, 30000};
constexpr HttpTimeouts kProbeDefault{5000, 10000};
HttpTimeouts g_post = kPostDefault;
HttpTimeouts g_probe = kProbeDefault;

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
    WaitWithProgress(
        call, SIGNAL(finished()), [call] { return call->IsDone(); }, show);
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

HttpCall::~HttpCall() {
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
    call->Start(NetworkManager()->get(MakeRequest(url)));
    return call;
}

HttpCall* HttpCall::PostForm(const QString& url, const QStringList& fields, HttpTimeouts limits,
                             QObject* parent) {
    auto* call = new HttpCall(parent, limits);
    QNetworkRequest req = MakeRequest(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader,
                  QStringLiteral("application/x-www-form-urlencoded"));
    call->Start(NetworkManager()->post(req, EncodeFormLines(fields)));
    return call;
}

HttpCall* HttpCall::PostFormStream(const QString& url, const QStringList& fields,
                                   HttpTimeouts limits, BodyPipe* pipe, QObject* parent) {
    auto* call = new HttpCall(parent, limits);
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
    if (limits_.connectMs > 0)
        connectTimer_.start(limits_.connectMs);
}

void HttpCall::OnSent() {
    if (sent_)
        return;
    sent_ = true;
    connectTimer_.stop();
    if (limits_.responseMs > 0)
        responseTimer_.start(limits_.responseMs);
}

void HttpCall::OnActivity() {
    if (sent_ && responseTimer_.isActive())
        responseTimer_.start(limits_.responseMs);
}

void HttpCall::OnTimeout() {
    if (done_ || !reply_)
        return;
    timedOut_ = true;
    reply_->abort();
}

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

std::string HttpGet(const QString& url) {
    HttpCall* call = HttpCall::Get(url, g_probe);
    WaitFor(call, false);
    std::string body = call->failure() == HttpCall::fkNone ? call->body() : std::string();
    delete call;
    return body;
}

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

void PostJsonAsync(const QString& url, const std::string& envelope, TSecondEvent onDone,
                   QObject* context) {
    QStringList fields;
    if (!EnvelopeFields(envelope, fields))
        return;
    HttpCall* call = HttpCall::PostForm(url, fields, g_post);
    const bool guarded = context != nullptr;
    QPointer<QObject> guard(context);
    QObject::connect(call, &HttpCall::finished, call, [call, onDone, guarded, guard] {
        call->deleteLater();
        if (guarded && !guard)
            return;
        if (call->failure() != HttpCall::fkNone)
            ShowPostFailure(*call);
        if (guarded && !guard)
            return;
        if (onDone)
            onDone(call->failure() == HttpCall::fkNone ? call->body() : std::string(), true);
    });
}

} // namespace core
