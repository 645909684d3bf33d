#pragma once
// Ranged HTTP file transfer, shared by the client's downloads and the Update program.
//
// A transfer is a HEAD (redirects followed) that tells the final address, the length and the
// modification time, then sequential GETs of PieceSize bytes appended to a local file:
//   Range "a-b" (b = a + PieceSize - 1) while a + PieceSize < size, else the open range "a-".
// The abort flag is looked at before each request, so an abort stops after the piece in
// progress. A server that ignores Range and answers 200 with the whole body ends the loop after
// that answer (the file is rewritten with the body). No UI here.
//
// Threads: a RangedTransfer and its QNetworkAccessManager live in the thread that created the
// object. Use it from the main thread (async signals or the blocking calls) or from a worker
// thread through the blocking calls, which spin a local QEventLoop. RequestAbort() may be called
// from any thread.
#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <atomic>

class QFile;
class QNetworkAccessManager;
class QNetworkReply;

namespace platform {

// What a HEAD answer told.
struct HeadInfo {
    bool ok = false;          // the request succeeded with a 2xx status
    int status = 0;           // HTTP status (0 when no answer)
    QUrl finalUrl;            // the address after redirects
    qint64 length = -1;       // Content-Length, -1 when the answer carries none
    QString lastModified;     // the Last-Modified header as sent (empty when none)
    QDateTime lastModifiedAt; // the same, parsed (invalid when none or unreadable)
    QString error;            // why it failed
};

enum class TransferOutcome { Ok, Failed, Aborted };

struct TransferResult {
    TransferOutcome outcome = TransferOutcome::Failed;
    qint64 bytesWritten = 0; // bytes written to the file by this run
    qint64 fileSize = 0;     // size of the local file when the run ended
    qint64 total = 0;        // the size the run aimed at
    int status = 0;          // status of the last answer
    QString error;
    bool ok() const { return outcome == TransferOutcome::Ok; }
};

class RangedTransfer : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 PieceSize = 10240;

    // The Range header value for a piece starting at offset of a file of size bytes.
    static QByteArray RangeFor(qint64 offset, qint64 size);
    // The last path segment of an address, decoded; empty when it is no plain file name (empty,
    // "." or "..", or holding a slash, backslash, colon or NUL), so it can never leave a folder.
    static QString FileNameFromUrl(const QUrl& url);
    // True for a name that stays inside a folder: not empty, "." or "..", and without a slash,
    // backslash, colon or NUL.
    static bool IsPlainFileName(const QString& name);

    explicit RangedTransfer(QObject* parent = nullptr);
    ~RangedTransfer() override;

    // Per-request timeout without progress (default 30 s).
    void SetTimeout(int ms) { m_timeoutMs = ms; }
    // Stops before the next request (HEAD or GET); thread-safe. Stays set until ResetAbort.
    void RequestAbort() { m_abort.store(true); }
    void ResetAbort() { m_abort.store(false); }
    bool AbortRequested() const { return m_abort.load(); }
    bool Busy() const { return m_reply != nullptr; }

    // Asynchronous: HEAD, answered by headFinished (not ok, no request, when aborted).
    void StartHead(const QUrl& url);
    // Asynchronous: fetches url into path from offset up to size bytes, answered by finished.
    // offset 0 creates the file anew; a larger offset appends to the file, which must hold at
    // least offset bytes (it is cut to offset). A size below 1 fails without a request. An
    // abort requested before the call gives Aborted without a request.
    void StartFetch(const QUrl& url, qint64 size, const QString& path, qint64 offset = 0);

    // Blocking forms of the two above (local event loop).
    HeadInfo Head(const QUrl& url);
    TransferResult Fetch(const QUrl& url, qint64 size, const QString& path, qint64 offset = 0);
    // HEAD, then a fetch from byte 0 of the final address into path (created anew).
    TransferResult Download(const QUrl& url, const QString& path, HeadInfo* head = nullptr);

signals:
    void headFinished(const platform::HeadInfo& info);
    // Before each GET: the range asked (to = -1 for an open range) and the header sent.
    void pieceRequested(qint64 from, qint64 to, const QByteArray& range);
    // After the start and after each piece: bytes in the file and the total.
    void progress(qint64 received, qint64 total);
    void finished(const platform::TransferResult& result);

private:
    QNetworkAccessManager* Manager();
    void RequestNext();
    void OnPieceDone();
    void Finish(TransferOutcome outcome, const QString& error = {});

    QNetworkAccessManager* m_nam = nullptr;
    QNetworkReply* m_reply = nullptr;
    QFile* m_file = nullptr;
    QUrl m_url;
    qint64 m_size = 0;
    qint64 m_received = 0;
    qint64 m_written = 0;
    int m_status = 0;
    int m_timeoutMs = 30000;
    std::atomic_bool m_abort{false};
};

} // namespace platform

Q_DECLARE_METATYPE(platform::HeadInfo)
Q_DECLARE_METATYPE(platform::TransferResult)
