#pragma once
// Plain HTTP for the gateway: one form POST or GET over the main thread's network access
// manager, bounded by a connection time-out (until the request is sent) and a response
// time-out (silence while waiting for the reply).
#include <QByteArray>
#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <string>

class QNetworkAccessManager;
namespace core {
class BodyPipe;
}
class QNetworkReply;
class QTcpSocket;
class QUrl;

namespace core {

struct HttpTimeouts {
    int connectMs = 0;
    int responseMs = 0;
};

HttpTimeouts PostTimeouts();  // 30000 / 30000
HttpTimeouts ProbeTimeouts(); // 5000 / 10000
// Test-only: shorter limits for the two kinds; ResetTimeoutsForTest restores the defaults.
void SetTimeoutsForTest(HttpTimeouts post, HttpTimeouts probe);
void ResetTimeoutsForTest();

// The shared manager of the main thread.
QNetworkAccessManager* NetworkManager();

// One request in flight. Emits finished() once, on the main thread.
class HttpCall : public QObject {
    Q_OBJECT
public:
    enum Failure {
        fkNone,    // a reply arrived (whatever its HTTP status)
        fkSend,    // could not connect or send the request
        fkReceive, // the request went out, the reply did not come back
        fkOther,   // anything else (bad address, protocol)
    };

    static HttpCall* Get(const QString& url, HttpTimeouts limits, QObject* parent = nullptr);
    static HttpCall* PostForm(const QString& url, const QStringList& fields, HttpTimeouts limits,
                              QObject* parent = nullptr);
    // As PostForm, but the body goes into pipe as it arrives (body() stays empty); the pipe is
    // closed when the call ends, cut off when it failed. The pipe must outlive the call.
    static HttpCall* PostFormStream(const QString& url, const QStringList& fields,
                                    HttpTimeouts limits, BodyPipe* pipe, QObject* parent = nullptr);
    // Takes what has arrived into the pipe while it wants more (any thread may ask for this
    // through a queued call).
    void Drain();
    ~HttpCall() override;

    bool IsDone() const { return done_; }
    Failure failure() const { return failure_; }
    QString errorText() const { return errorText_; }
    const std::string& body() const { return body_; }
    // The message the transport shows for a failed POST ("" when none).
    QString FailureMessage() const;

signals:
    void finished();

private:
    HttpCall(QObject* parent, HttpTimeouts limits);
    void Start(QNetworkReply* reply);
    // Plain HTTP to an http:// address over a kept-alive socket of this thread: no hand-over
    // to the manager's thread and no read per header byte.
    bool StartPlain(const QUrl& url, const QByteArray& method, const QByteArray& body);
    void OpenPlainSocket(bool reuse);
    void OnPlainRead();
    void OnPlainWritten(qint64 bytes);
    void OnPlainError();
    // Parses what arrived; ends the call once the reply is whole.
    void ParsePlain();
    void FinishPlain(Failure failure, bool keepSocket);
    void OnSent();
    void OnActivity();
    void OnTimeout();
    void OnFinished();
    // Ends the call: the pipe closed, the reply let go, finished() emitted.
    void Complete();

    QPointer<QNetworkReply> reply_;
    QTimer connectTimer_;
    QTimer responseTimer_;
    HttpTimeouts limits_;
    bool sent_ = false;
    bool timedOut_ = false;
    bool done_ = false;
    bool draining_ = false; // the transfer ended, the reader still takes what is left
    Failure failure_ = fkNone;
    QString errorText_;
    std::string body_;
    BodyPipe* pipe_ = nullptr;
    // The plain path's state.
    QTcpSocket* sock_ = nullptr;
    QString host_;
    quint16 port_ = 0;
    QByteArray request_, in_;
    qint64 written_ = 0, headerEnd_ = -1, contentLength_ = -1, chunkPos_ = -1;
    bool reused_ = false, retried_ = false, chunked_ = false, closeAfter_ = false;
    int status_ = 0;
};

// Shows the transport's message for a failed POST over the message owner (nothing when none).
void ShowPostFailure(const HttpCall& call);

// url-encoded form body from lines "name=value" (split at the first "=").
QByteArray EncodeFormLines(const QStringList& fields);

// Blocking form POST; the caller waits in the input-blocking loop (no panel). On failure shows
// "网络连接失败！", "接收失败，网络延时严重，如有下载工具在运行，请关闭！！" or the failure's own
// text over the message owner, and returns "".
std::string HttpPost(const QString& url, const QStringList& fields);
// Blocking GET with the probe's limits; "" on any failure, silently.
std::string HttpGet(const QString& url);

// The name=value lines of the top-level pairs of a JSON text (unquoted keys accepted).
// False when the text is blank or does not parse as an object.
bool EnvelopeFields(const std::string& envelope, QStringList& fields);

// Blocking post of the pairs of a JSON text, with the spinner shown when show is true.
std::string PostJsonWait(const QString& url, const std::string& envelope, bool show);

using TSecondEvent = std::function<void(const std::string& data, bool state)>;
// Starts the post and returns at once; onDone(reply, true) runs later on the main thread, with
// "" when the post failed (after the transport's message). A blank or unparsable envelope starts
// nothing. When context is given and is destroyed first, onDone is not called.
void PostJsonAsync(const QString& url, const std::string& envelope, TSecondEvent onDone,
                   QObject* context = nullptr);

} // namespace core
