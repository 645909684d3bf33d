/*
 * Fetches one file over HTTP in sequential pieces and checks each answer before its bytes reach
 * the disk. StartFetch prepares the file and the counters, then RequestNext and OnPieceDone call
 * for each other through the reply's finished signal until Finish closes the file and reports.
 * m_received is both the next offset to ask for and the write position in the file, so the two
 * must advance together. The blocking calls wrap the asynchronous ones in a local event loop that
 * ends on the matching signal.
 */
#include "RangedTransfer.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace platform {

namespace {

QNetworkRequest MakeRequest(const QUrl& url, int timeoutMs) {
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                     QNetworkRequest::NoLessSafeRedirectPolicy);
    req.setMaximumRedirectsAllowed(10);
    // The timer restarts whenever bytes move, so a slow transfer survives and a stalled one ends
    // with an error.
    req.setTransferTimeout(timeoutMs);
    // Byte ranges must refer to the stored file, not to a compressed form of it.
    req.setRawHeader("Accept-Encoding", "identity");
    // A cached answer could describe an older file than the one the pieces come from.
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    return req;
}

void RegisterTypes() {
    // The static initializer runs once even when several threads construct transfers; queued
    // connections need both types registered.
    static const bool once = [] {
        qRegisterMetaType<platform::HeadInfo>();
        qRegisterMetaType<platform::TransferResult>();
        return true;
    }();
    (void)once;
}

} // namespace

// Both ends of a range are inclusive, hence the - 1. For size 25000 the offsets 0, 10240 and 20480
// give "0-10239", "10240-20479" and "20480-". A remainder of exactly PieceSize also gets the open
// form.
QByteArray RangedTransfer::RangeFor(qint64 offset, qint64 size) {
    QByteArray r = QByteArray::number(offset) + '-';
    if (offset + PieceSize < size)
        r += QByteArray::number(offset + PieceSize - 1);
    return r;
}

bool RangedTransfer::IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c.unicode() == 0)
            return false;
    }
    return true;
}

QString RangedTransfer::FileNameFromUrl(const QUrl& url) {
    // Split before decoding, so an encoded slash stays inside the name and refuses it.
    const QString path = url.path(QUrl::FullyEncoded);
    // "a%20b.zip" becomes "a b.zip", while "a%2Fb" decodes to "a/b" and is refused. A path ending
    // in a slash leaves an empty name, refused as well.
    const QString name =
        QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toUtf8());
    return IsPlainFileName(name) ? name : QString();
}

RangedTransfer::RangedTransfer(QObject* parent) : QObject(parent) {
    RegisterTypes();
}

RangedTransfer::~RangedTransfer() {
    if (m_reply) {
        // abort() emits finished at once, so without disconnecting first OnPieceDone would run on
        // an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    delete m_file;
}

QNetworkAccessManager* RangedTransfer::Manager() {
    if (!m_nam)
        m_nam = new QNetworkAccessManager(this);
    return m_nam;
}

void RangedTransfer::StartHead(const QUrl& url) {
    if (m_abort.load()) {
        // Queued so that the blocking form is already waiting for it.
        QMetaObject::invokeMethod(
            this,
            [this, url] {
                HeadInfo info;
                info.finalUrl = url;
                info.error = QStringLiteral("aborted");
                emit headFinished(info);
            },
            Qt::QueuedConnection);
        return;
    }
    QNetworkReply* reply = Manager()->head(MakeRequest(url, m_timeoutMs));
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        HeadInfo info;
        info.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        info.finalUrl = reply->url();
        if (reply->hasRawHeader("Content-Length")) {
            bool ok = false;
            // After a redirect Qt may join the headers of both answers ("0, 15000"); the
            // last value is the final answer's.
            const QByteArray raw = reply->rawHeader("Content-Length");
            // With no comma lastIndexOf gives -1, so mid(0) keeps the whole value; "0, 15000"
            // yields 15000.
            const qint64 n = raw.mid(raw.lastIndexOf(',') + 1).trimmed().toLongLong(&ok);
            // An unreadable or negative length becomes -1, which StartFetch later refuses as "no
            // length".
            info.length = ok && n >= 0 ? n : -1;
        }
        info.lastModified = QString::fromLatin1(reply->rawHeader("Last-Modified")).trimmed();
        info.lastModifiedAt = reply->header(QNetworkRequest::LastModifiedHeader).toDateTime();
        info.ok =
            reply->error() == QNetworkReply::NoError && info.status >= 200 && info.status < 300;
        if (!info.ok)
            info.error = reply->error() != QNetworkReply::NoError
                             ? reply->errorString()
                             : QStringLiteral("HTTP %1").arg(info.status);
        reply->deleteLater();
        emit headFinished(info);
    });
}

void RangedTransfer::StartFetch(const QUrl& url, qint64 size, const QString& path, qint64 offset) {
    m_url = url;
    m_size = size;
    m_received = 0;
    m_written = 0;
    m_status = 0;
    // A refused start must not leave a file of an earlier run open, so this comes before the
    // argument checks.
    delete m_file;
    m_file = nullptr;
    if (size < 1) {
        // Failures found here emit finished before StartFetch returns; callers must be connected
        // beforehand.
        Finish(TransferOutcome::Failed, QStringLiteral("no length"));
        return;
    }
    if (offset < 0 || offset > size) {
        Finish(TransferOutcome::Failed, QStringLiteral("bad offset"));
        return;
    }
    m_file = new QFile(path);
    // ReadWrite keeps the existing bytes when resuming, whereas WriteOnly alone would empty the
    // file.
    const QIODevice::OpenMode mode =
        offset == 0 ? QIODevice::WriteOnly | QIODevice::Truncate : QIODevice::ReadWrite;
    if (!m_file->open(mode)) {
        Finish(TransferOutcome::Failed, m_file->errorString());
        return;
    }
    if (offset > 0) {
        // Bytes past the offset are dropped: resuming at 10240 in a file of 12000 bytes cuts the
        // last 1760, so the next piece lands exactly at the end.
        if (m_file->size() < offset || !m_file->resize(offset) || !m_file->seek(offset)) {
            Finish(TransferOutcome::Failed, QStringLiteral("partial file shorter than offset"));
            return;
        }
    }
    m_received = offset;
    emit progress(m_received, m_size);
    RequestNext();
}

void RangedTransfer::RequestNext() {
    // Completion is tested before the abort flag, so a file whose last piece has arrived ends as
    // Ok even if an abort came meanwhile. Starting with offset equal to size also ends here,
    // without a request.
    if (m_received >= m_size) {
        Finish(TransferOutcome::Ok);
        return;
    }
    if (m_abort.load()) {
        Finish(TransferOutcome::Aborted);
        return;
    }
    const QByteArray range = RangeFor(m_received, m_size);
    // Must use the same condition as RangeFor, or the signal would report another range than the
    // header asks for.
    const qint64 to = m_received + PieceSize < m_size ? m_received + PieceSize - 1 : -1;
    emit pieceRequested(m_received, to, range);
    QNetworkRequest req = MakeRequest(m_url, m_timeoutMs);
    req.setRawHeader("Range", "bytes=" + range);
    m_reply = Manager()->get(req);
    connect(m_reply, &QNetworkReply::finished, this, &RangedTransfer::OnPieceDone);
}

void RangedTransfer::OnPieceDone() {
    QNetworkReply* reply = m_reply;
    // Cleared before anything else, because RequestNext stores the next reply here and Busy() must
    // be false when finished is emitted.
    m_reply = nullptr;
    if (!reply)
        return;
    reply->deleteLater();
    // Read before the error test so that a failed result still carries the HTTP status.
    m_status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError) {
        Finish(TransferOutcome::Failed, reply->errorString());
        return;
    }
    const QByteArray body = reply->readAll();
    if (m_status == 200) {
        // Range ignored: only the whole file is usable, and then the loop is over.
        if (body.size() != m_size) {
            Finish(TransferOutcome::Failed, QStringLiteral("whole-file answer of wrong length"));
            return;
        }
        // Earlier pieces may already be in the file, so it is emptied and rewritten from the
        // start. m_written still counts those pieces and can exceed the file size.
        if (!m_file->resize(0) || !m_file->seek(0) || m_file->write(body) != body.size()) {
            Finish(TransferOutcome::Failed, m_file->errorString());
            return;
        }
        m_written += body.size();
        m_received = body.size();
        emit progress(m_received, m_size);
        Finish(TransferOutcome::Ok);
        return;
    }
    if (m_status != 206) {
        Finish(TransferOutcome::Failed, QStringLiteral("HTTP %1").arg(m_status));
        return;
    }
    // A piece must start where the file ends and belong to a file of the same size; else the
    // file changed on the server between pieces and the bytes would not fit together.
    const QByteArray cr = reply->rawHeader("Content-Range").trimmed();
    if (!cr.isEmpty()) {
        // "bytes 10240-20479/25000" gives from 10240 and total 25000. Another unit leaves the text
        // empty, so no dash is found and the piece is refused. A total of "*" means the server
        // doesn't know it and is accepted.
        const QByteArray rangeText = cr.startsWith("bytes ") ? cr.mid(6) : QByteArray();
        const int dash = rangeText.indexOf('-');
        const int slash = rangeText.indexOf('/');
        bool okFrom = false, okTotal = false;
        const qint64 from = rangeText.left(dash).toLongLong(&okFrom);
        const QByteArray totalText = rangeText.mid(slash + 1);
        const qint64 total = totalText.toLongLong(&okTotal);
        if (dash < 0 || slash < 0 || !okFrom || from != m_received ||
            (totalText != "*" && (!okTotal || total != m_size))) {
            Finish(TransferOutcome::Failed, QStringLiteral("piece does not fit the file"));
            return;
        }
    }
    // An empty body would make RequestNext ask for the same range forever. A piece shorter than
    // asked is fine: the next request starts where it ended.
    if (body.isEmpty() || m_received + body.size() > m_size) {
        Finish(TransferOutcome::Failed, QStringLiteral("piece of wrong length"));
        return;
    }
    if (m_file->write(body) != body.size()) {
        Finish(TransferOutcome::Failed, m_file->errorString());
        return;
    }
    m_written += body.size();
    m_received += body.size();
    emit progress(m_received, m_size);
    RequestNext();
}

void RangedTransfer::Finish(TransferOutcome outcome, const QString& error) {
    TransferResult r;
    r.outcome = outcome;
    r.bytesWritten = m_written;
    r.total = m_size;
    r.status = m_status;
    r.error = error;
    if (m_file) {
        m_file->flush();
        r.fileSize = m_file->size();
        m_file->close();
        delete m_file;
        m_file = nullptr;
    } else {
        // Reached when StartFetch refused the size or offset before creating the file; m_received
        // is 0 then.
        r.fileSize = m_received;
    }
    // Emitted last, with the file closed and m_file null, so a receiver may open the file or start
    // another fetch.
    emit finished(r);
}

HeadInfo RangedTransfer::Head(const QUrl& url) {
    HeadInfo out;
    QEventLoop loop;
    auto c = connect(this, &RangedTransfer::headFinished, &loop, [&](const HeadInfo& info) {
        out = info;
        loop.quit();
    });
    StartHead(url);
    // User input waits until the loop ends, while network events and timers still run.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(c);
    return out;
}

TransferResult RangedTransfer::Fetch(const QUrl& url, qint64 size, const QString& path,
                                     qint64 offset) {
    TransferResult out;
    bool done = false;
    QEventLoop loop;
    auto c = connect(this, &RangedTransfer::finished, &loop, [&](const TransferResult& r) {
        out = r;
        done = true;
        loop.quit();
    });
    StartFetch(url, size, path, offset);
    // A run that ended inside StartFetch has already called quit() on a loop not yet running,
    // which has no effect; exec() would then wait forever.
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(c);
    return out;
}

TransferResult RangedTransfer::Download(const QUrl& url, const QString& path, HeadInfo* head) {
    const HeadInfo info = Head(url);
    if (head)
        *head = info;
    if (!info.ok) {
        TransferResult r;
        r.status = info.status;
        r.error = info.error;
        return r;
    }
    // Pieces go straight to the final address, so the redirects aren't followed again for each
    // one.
    return Fetch(info.finalUrl, info.length, path, 0);
}

} // namespace platform
