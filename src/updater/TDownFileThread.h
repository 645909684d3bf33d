#pragma once
// One update run: the wait, the ranged download of the new client, its signature check and the
// replacement of the client file. Network work is asynchronous on the main thread (the shared
// ranged transfer), so the run is an object of that thread rather than a thread of its own; the
// window talks to it only through the signals below, as with a worker.
#include <QObject>
#include <QString>

namespace platform {
class RangedTransfer;
struct HeadInfo;
struct TransferResult;
} // namespace platform

namespace updater {

enum TCDownType { atOk, atNo, atName };

class TDownFileThread : public QObject {
    Q_OBJECT
public:
    explicit TDownFileThread(QObject* parent = nullptr);
    ~TDownFileThread() override;

    QString urlStr;     // the service's web root + "/data/"
    QString returnData; // handed to the completion event; always empty
    bool State = false; // set by the window to cancel
    bool isDowDone = false;
    TCDownType DownType = atNo;

    // Starts the run: the wait, then the download.
    void Execute();
    // Stops before the next request.
    void Cancel();
    bool Running() const { return m_running; }
    // The complete, verified download of this run when it is still in the folder, else "".
    QString VerifiedDownload() const;

signals:
    void DownFilePost(const QString& CptM, const QString& CptS, double iPostM, double iPostS);
    void ReadSecondEvent(const QString& data, updater::TCDownType state);

private:
    enum class Step { Idle, Head, Body, SigHead, SigBody };

    void DoSecondEvent();
    static QString GetUrlFileName(const QString& address);
    void DownloadExe();
    void DownloadOne(const QString& address, int index, int count);
    void DoDownFilePost(const QString& CptM, const QString& CptS, double iPostM, double iPostS);

    void OnHead(const platform::HeadInfo& info);
    void OnFetched(const platform::TransferResult& result);
    void OnProgress(qint64 received, qint64 total);
    void CheckAndInstall();
    void Fail();

    platform::RangedTransfer* m_transfer = nullptr;
    Step m_step = Step::Idle;
    bool m_running = false;
    int m_index = 1;
    int m_count = 1;
    qint64 m_size = 0;
    QString m_localPath;
    QString m_sigPath;
    QString m_verified;
    QString m_key;
};

} // namespace updater

Q_DECLARE_METATYPE(updater::TCDownType)
