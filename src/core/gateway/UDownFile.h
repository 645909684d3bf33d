#pragma once
// Downloads from the service's download folder (service base + "/data/"): a HEAD for the size and
// modification time, then ranged GETs of 10240 bytes into target + ".tmp", moved into place only
// when complete. A partial ".tmp" is resumed only when it belongs to the same file on the service
// (same length and Last-Modified, kept in target + ".tmp.info"); otherwise it starts over.
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QEventLoop;

namespace platform {
class RangedTransfer;
}

namespace core {

// The worker: downloads each name of the list in turn.
class TDownFileThread : public QThread {
    Q_OBJECT
public:
    QString urlStr;             // the download address, ending in "/"
    QString FileListID;         // comma list of names on the service
    QString DirPath;            // "" or a folder below the program folder, or a complete file path
    bool ReplaceTarget = false; // an existing target is replaced (else the file is not done)
    std::atomic_int State{0};   // anything but 0 stops before the next request
    bool isDowDone = false;     // a file was stored and none failed
    QString returnData;

    // Stops after the piece in progress; any thread.
    void Stop();
    // Where a name from the service is stored, or "" when that is not a plain file name.
    static QString TargetPath(const QString& dirPath, const QString& serviceName);

signals:
    void DownFilePost(const QString& CptM, const QString& CptS, double iPostM, double iPostS);
    void FSecondEvent(const QString& data, bool done);

protected:
    void run() override;

private:
    enum class FileOutcome { Stored, Present, Failed };
    FileOutcome DownloadOne(const QString& name, int i, int n);
    QMutex m_lock;
    platform::RangedTransfer* m_transfer = nullptr;
};

// The progress window, drawn as a panel inside its owner with the owner's input held off.
class TFDownFile : public QWidget {
    Q_OBJECT
public:
    explicit TFDownFile(QWidget* owner);
    ~TFDownFile() override;

    QString fileList;
    QString DirPath;
    bool ReplaceTarget = false;
    bool closeDlg = false;

    // Runs the download until the worker reports; true when every file was stored.
    bool Exec();

    QLabel* lbl_M;
    QLabel* lbl_S;
    QProgressBar* APO_M;
    QProgressBar* APO_S;
    QPushButton* btn1;
    QPointer<TDownFileThread> DownFileThread;

protected:
    void paintEvent(QPaintEvent*) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SetPost(const QString& CptM, const QString& CptS, double iPostM, double iPostS);
    void ReadState(const QString& data, bool done);
    void Place();
    QWidget* m_panel;
    QEventLoop* m_loop = nullptr;
    bool m_result = false;
};

// One file into the program folder (dir empty or a folder below it ending in "/" or "\"), or to a
// complete path; false when it was not stored. An existing target is not touched.
bool DownloadFile(const QString& name, const QString& dir);
// The window around the worker; false at once while another download runs.
bool DownloadFiles(const QString& names, const QString& dir);
// The service file into the path below the program folder (or to a complete path), replacing what
// is there only once the download is complete; reports caption + the outcome when a caption is
// given.
bool DownloadToDir(const QString& name, const QString& path, const QString& caption);

// Called on the worker before each ranged GET with the service name and the Range value (tests
// and diagnostics); an empty function removes it.
using DownloadPieceObserver = std::function<void(const QString& name, const QByteArray& range)>;
void SetDownloadPieceObserver(DownloadPieceObserver observer);

} // namespace core
