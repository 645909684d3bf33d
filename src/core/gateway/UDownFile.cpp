/*
 * Fetches a comma-separated list of files from the service, one after another, resuming partial
 * files where it can. RunDownload creates the panel; its Exec starts a worker thread and runs a
 * local event loop. The worker sends progress and one final report through queued signals, and
 * that report, handled in ReadState, closes the panel and ends the loop. Cancelling goes the other
 * way: Stop sets a flag and aborts the current transfer, but the panel still waits for the
 * worker's report.
 */
#include "UDownFile.h"

#include "ClientSettings.h"
#include "RangedTransfer.h"
#include "core/util/MessageSink.h"
#include "core/util/ProgramFolder.h"
#include "core/util/SessionHost.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <filesystem>

namespace core {

namespace {

QPointer<TFDownFile> g_running;
DownloadPieceObserver g_observer;

bool IsPlainName(const QString& name) {
    return platform::RangedTransfer::IsPlainFileName(name);
}

QString InfoText(qint64 length, const QString& lastModified) {
    // Identifies the version of the remote file a partial download belongs to; it is stored beside
    // the .tmp file and compared before resuming.
    return QString::number(length) + QLatin1Char('\n') + lastModified;
}

QString ReadSmall(const QString& path) {
    QFile f(path);
    // A missing file reads as empty text, which never equals an InfoText, so no resume follows
    // from it.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.read(4096));
}

bool WriteSmall(const QString& path, const QString& text) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(text.toUtf8()) == text.toUtf8().size();
}

// A target that exists can be replaced when it is a file we may open for writing (a file held
// open without sharing by another program fails here on Windows).
bool CanReplace(const QString& path) {
    const QFileInfo fi(path);
    if (!fi.exists())
        return true;
    if (fi.isDir())
        return false;
    QFile f(path);
    // ReadWrite does not truncate, so the test leaves the old file's content intact.
    return f.open(QIODevice::ReadWrite);
}

bool RunDownload(const QString& names, const QString& dir, bool replace) {
    // Exec runs an event loop, so a second request can arrive while the first is still on the
    // stack. It is refused, not queued.
    if (g_running)
        return false;
    QWidget* owner = MessageOwner();
    // Drawn inside a window only when that window shows and holds the panel (the login dialog
    // is still hidden while the local database file is fetched, and narrower than the panel).
    if (owner && (!owner->isVisible() || owner->width() < 494 || owner->height() < 209))
        owner = nullptr;
    TFDownFile* w = new TFDownFile(owner);
    g_running = w;
    w->fileList = names;
    w->DirPath = dir;
    w->ReplaceTarget = replace;
    const bool ok = w->Exec();
    // Also resets g_running, a QPointer, which lets the next download start.
    delete w;
    return ok;
}

} // namespace

// The observer is called on the worker thread and read there without a lock, so set it before a
// download starts.
void SetDownloadPieceObserver(DownloadPieceObserver observer) {
    g_observer = std::move(observer);
}

// ---- worker --------------------------------------------------------------------------------

void TDownFileThread::Stop() {
    // The flag is set before the lock is taken, while DownloadOne registers its transfer before it
    // tests the flag. Whichever comes first, either the transfer is aborted here or DownloadOne
    // sees the flag.
    State.store(1);
    QMutexLocker lock(&m_lock);
    if (m_transfer)
        m_transfer->RequestAbort();
}

// An absolute dirPath, or one with a colon, is taken as the complete target file and serviceName
// is not appended. Otherwise the parts are joined: "data" and "a.db" give data/a.db under the
// program folder. An empty result means the name was refused, which is checked in both cases.
QString TDownFileThread::TargetPath(const QString& dirPath, const QString& serviceName) {
    if (!IsPlainName(serviceName))
        return {};
    QString d = dirPath;
    d.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (d.contains(QLatin1Char(':')) || QDir::isAbsolutePath(d))
        return QDir::cleanPath(d);
    if (!d.isEmpty() && !d.endsWith(QLatin1Char('/')))
        d += QLatin1Char('/');
    return QDir::cleanPath(ProgramFolder() + QLatin1Char('/') + d + serviceName);
}

void TDownFileThread::run() {
    isDowDone = false;
    QStringList names;
    for (const QString& n : FileListID.split(QLatin1Char(',')))
        if (!n.trimmed().isEmpty())
            names << n.trimmed();
    // Every name is tried; the list is done when something was stored and nothing failed (a
    // target that is there already is neither).
    bool stored = false, failed = false;
    for (int i = 0; i < names.size(); ++i) {
        // A stop between two files counts as a failure, so an abandoned list does not report
        // success.
        if (State.load() != 0) {
            failed = true;
            break;
        }
        // Starts as Failed so that an exception counts as a failed file; one that left run would
        // end the program.
        FileOutcome o = FileOutcome::Failed;
        try {
            o = DownloadOne(names[i], i + 1, int(names.size()));
        } catch (...) {
        }
        stored = stored || o == FileOutcome::Stored;
        failed = failed || o == FileOutcome::Failed;
    }
    // For two names, stored plus present gives true, present twice gives false, and a single
    // failure gives false.
    isDowDone = stored && !failed;
    // Sent on every path, even for an empty list, because the window closes on nothing else.
    emit FSecondEvent(returnData, isDowDone);
}

// Asks for the size and final address, settles the target, then fetches into a .tmp file that is
// renamed once complete. i counts from 1.
TDownFileThread::FileOutcome TDownFileThread::DownloadOne(const QString& name, int i, int n) {
    if (!IsPlainName(name))
        return FileOutcome::Failed;
    platform::RangedTransfer transfer;
    {
        QMutexLocker lock(&m_lock);
        m_transfer = &transfer;
    }
    // Declared after transfer and so destroyed before it: on each return the pointer is withdrawn
    // under the lock before the object it points to is gone.
    struct Clear {
        TDownFileThread* t;
        ~Clear() {
            QMutexLocker lock(&t->m_lock);
            t->m_transfer = nullptr;
        }
    } clear{this};
    // Catches a Stop that came before the transfer was registered and so had nothing to abort.
    if (State.load() != 0)
        return FileOutcome::Failed;

    const platform::HeadInfo head =
        transfer.Head(QUrl(urlStr + QString::fromLatin1(QUrl::toPercentEncoding(name))));
    // Resuming, progress and the final size check all rest on the length, so a reply without one
    // is refused, and an empty file too.
    if (!head.ok || head.length < 1)
        return FileOutcome::Failed;
    // The stored name follows the final address, and never leaves the target folder.
    const QString target =
        TargetPath(DirPath, platform::RangedTransfer::FileNameFromUrl(head.finalUrl));
    if (target.isEmpty())
        return FileOutcome::Failed;
    QDir().mkpath(QFileInfo(target).absolutePath());
    if (QFileInfo::exists(target) && !ReplaceTarget)
        return FileOutcome::Present;

    // Kept beside the target, so the final rename stays within one folder and needs no copying.
    const QString tmp = target + QStringLiteral(".tmp");
    const QString info = tmp + QStringLiteral(".info");
    const QString expected = InfoText(head.length, head.lastModified);
    qint64 offset = 0;
    const QFileInfo tmpInfo(tmp);
    // Resumes only if the stored info matches the server's present answer and the partial file is
    // not too long. For a length of 1000, a matching .tmp of 400 bytes resumes at 400, and one of
    // 1200 starts again at 0. Without a last-modified value a changed file could not be told
    // apart, so it also starts at 0.
    if (tmpInfo.exists() && tmpInfo.isFile() && !head.lastModified.isEmpty() &&
        ReadSmall(info) == expected && tmpInfo.size() <= head.length)
        offset = tmpInfo.size();
    // Written before the first byte arrives, so that an interrupted file can be recognised next
    // time. When resuming, it already holds the right text.
    if (offset == 0 && !WriteSmall(info, expected))
        return FileOutcome::Failed;

    // Each file gets an equal share of the total bar. For the third of four files base is 50 and
    // share 25, so at 40 percent of that file the total shows 60.
    const double base = double(i - 1) / n * 100.0;
    const double share = 100.0 / n;
    const QString cptM = QStringLiteral("正在下载更新文件(") + QString::number(i) +
                         QLatin1Char('/') + QString::number(n) + QLatin1Char(')');
    const QString cptS = QStringLiteral("下载进度");
    emit DownFilePost(cptM, cptS, base, 0);
    connect(&transfer, &platform::RangedTransfer::progress, &transfer,
            [&](qint64 received, qint64 total) {
                const double file = total > 0 ? double(received) / double(total) * 100.0 : 0;
                emit DownFilePost(cptM, cptS, file * share / 100.0 + base, file);
            });
    connect(&transfer, &platform::RangedTransfer::pieceRequested, &transfer,
            [&](qint64, qint64, const QByteArray& range) {
                if (g_observer)
                    g_observer(name, range);
            });

    const platform::TransferResult r = transfer.Fetch(head.finalUrl, head.length, tmp, offset);
    // The size on disk is checked as well, so a short file never reaches the target name.
    if (!r.ok() || QFileInfo(tmp).size() != head.length)
        return FileOutcome::Failed; // the partial file stays for the next attempt
    // std::filesystem::rename replaces an existing target, which QFile::rename refuses to do. The
    // error code reports a failure instead of throwing, and the UTF-16 form keeps non-ASCII names
    // intact.
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(tmp.toStdU16String()),
                            std::filesystem::path(target.toStdU16String()), ec);
    if (ec)
        return FileOutcome::Failed;
    QFile::remove(info);
    return FileOutcome::Stored;
}

// ---- window --------------------------------------------------------------------------------

TFDownFile::TFDownFile(QWidget* owner) : QWidget(owner) {
    setObjectName(QStringLiteral("TFDownFile"));
    setWindowTitle(QStringLiteral("正在下载"));
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("pnlDownFile"));
    m_panel->setFixedSize(494, 209);
    m_panel->setAutoFillBackground(true);
    auto* lay = new QVBoxLayout(m_panel);
    auto* title = new QLabel(QStringLiteral("正在下载"), m_panel);
    title->setObjectName(QStringLiteral("lblCaption"));
    lbl_M = new QLabel(m_panel);
    lbl_M->setObjectName(QStringLiteral("lbl_M"));
    APO_M = new QProgressBar(m_panel);
    APO_M->setObjectName(QStringLiteral("APO_M"));
    lbl_S = new QLabel(m_panel);
    lbl_S->setObjectName(QStringLiteral("lbl_S"));
    APO_S = new QProgressBar(m_panel);
    APO_S->setObjectName(QStringLiteral("APO_S"));
    for (QProgressBar* b : {APO_M, APO_S}) {
        b->setRange(0, 100);
        b->setValue(0);
    }
    btn1 = new QPushButton(QStringLiteral("放弃"), m_panel);
    btn1->setObjectName(QStringLiteral("btn1"));
    lay->addWidget(title);
    lay->addWidget(lbl_M);
    lay->addWidget(APO_M);
    lay->addWidget(lbl_S);
    lay->addWidget(APO_S);
    lay->addWidget(btn1, 0, Qt::AlignRight);
    connect(btn1, &QPushButton::clicked, this, [this] {
        if (DownFileThread)
            DownFileThread->Stop();
        // closeEvent refuses this while closeDlg is false, so the window stays until the aborted
        // worker has reported.
        close();
    });
    // With an owner the widget is an overlay that follows the owner's size; without one it becomes
    // a dialog that blocks the other windows.
    if (owner) {
        owner->installEventFilter(this);
    } else {
        setWindowFlags(Qt::Dialog);
        setWindowModality(Qt::ApplicationModal);
    }
    hide();
}

TFDownFile::~TFDownFile() {
    // Destroying a running QThread is fatal, so the worker is stopped and joined first. After a
    // finished Exec the pointer is already null.
    if (DownFileThread) {
        DownFileThread->Stop();
        DownFileThread->wait();
        delete DownFileThread;
    }
}

void TFDownFile::Place() {
    if (QWidget* owner = parentWidget(); owner && !isWindow()) {
        setGeometry(owner->rect());
    } else {
        resize(m_panel->size());
    }
    // In an owner of 1000 by 700 the 494 by 209 panel lands at 253, 245.
    m_panel->move((width() - m_panel->width()) / 2, (height() - m_panel->height()) / 2);
}

bool TFDownFile::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        Place();
    return QWidget::eventFilter(watched, event);
}

void TFDownFile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, isWindow() ? 0 : 90));
}

void TFDownFile::closeEvent(QCloseEvent* e) {
    // Only the worker's report ends the window.
    if (!closeDlg)
        e->ignore();
    else
        e->accept();
}

void TFDownFile::keyPressEvent(QKeyEvent* e) {
    // An ignored key event would travel on to the parent, so accepting it keeps typing away from
    // the covered window.
    e->accept();
}

void TFDownFile::SetPost(const QString& CptM, const QString& CptS, double iPostM, double iPostS) {
    if (!isVisible())
        return;
    lbl_M->setText(CptM);
    lbl_S->setText(CptS);
    // The fraction is cut off, so 99.9 shows as 99 and the bar is full only at 100.
    APO_M->setValue(qBound(0, int(iPostM), 100));
    APO_S->setValue(qBound(0, int(iPostS), 100));
}

void TFDownFile::ReadState(const QString&, bool done) {
    // Must be set before close, which closeEvent would otherwise refuse.
    closeDlg = true;
    m_result = done;
    close();
    if (m_loop)
        m_loop->quit();
}

bool TFDownFile::Exec() {
    APO_M->setValue(0);
    APO_S->setValue(0);
    closeDlg = false;
    m_result = false;
    auto* t = new TDownFileThread;
    t->urlStr = ServiceBase() + QStringLiteral("/data/");
    t->FileListID = fileList;
    t->DirPath = DirPath;
    t->ReplaceTarget = ReplaceTarget;
    DownFileThread = t;
    // Both connections are queued because the worker emits them: the slots then run on the
    // window's thread and in the order sent, so the report comes after the last progress.
    connect(t, &TDownFileThread::DownFilePost, this, &TFDownFile::SetPost, Qt::QueuedConnection);
    connect(t, &TDownFileThread::FSecondEvent, this, &TFDownFile::ReadState, Qt::QueuedConnection);
    Place();
    show();
    raise();
    btn1->setFocus();
    QEventLoop loop;
    // Set before the worker starts. Even if that ends at once, its report waits in the queue until
    // the loop runs, so the quit is not lost.
    m_loop = &loop;
    t->start();
    loop.exec();
    m_loop = nullptr;
    // The report is sent from inside run, so the thread may still be finishing when the loop ends.
    t->wait();
    DownFileThread = nullptr;
    delete t;
    hide();
    return m_result;
}

// ---- entries -------------------------------------------------------------------------------

bool DownloadFiles(const QString& names, const QString& dir) {
    // Files already present are kept. When all of them are, nothing is stored and the result is
    // false.
    return RunDownload(names, dir, false);
}

bool DownloadFile(const QString& name, const QString& dir) {
    return DownloadFiles(name, dir);
}

// path names the target file, not a folder: "docs\a.pdf" becomes docs/a.pdf under the program
// folder. TargetPath then takes the complete path whole, so the service's file name does not
// affect where it is stored.
bool DownloadToDir(const QString& name, const QString& path, const QString& caption) {
    QString rel = path;
    rel.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // A complete path (a place the user chose) is taken as it is.
    const QString target = QDir::isAbsolutePath(rel)
                               ? QDir::cleanPath(rel)
                               : QDir::cleanPath(ProgramFolder() + QLatin1Char('/') + rel);
    QWidget* main = SessionHost().MainWindow();
    // The old file stays until the new one is complete; only a target that cannot be replaced
    // is refused up front.
    if (!CanReplace(target)) {
        ShowInfoMess(main, QStringLiteral("该文件已存在，并正在被使用，不能覆盖！"));
        return false;
    }
    // With an empty caption the outcome is only returned, without a message.
    const bool ok = RunDownload(name, target, true);
    if (!caption.isEmpty())
        ShowInfoMess(main, caption + (ok ? QStringLiteral("文件，下载成功！")
                                         : QStringLiteral("文件，下载失败，请稍后重试！")));
    return ok;
}

} // namespace core
