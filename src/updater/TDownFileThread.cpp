/*
 * Fetches a program file and then its signature, checks the one against the other and installs the
 * file as the client. The work is a chain of callbacks from a single transfer object, and m_step
 * tells which request an answer belongs to: Head, Body, SigHead, then SigBody. Cancelling sets
 * State, which the delayed start and the callbacks that end a request test before going on. Each
 * ending goes through DoSecondEvent, which reports DownType: atOk for installed, atName for a file
 * in use, atNo for the rest.
 */
#include "TDownFileThread.h"

#include "UpdateFolder.h"
#include "platform/ProgramFile.h"
#include "platform/RangedTransfer.h"
#include "platform/SignatureCheck.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace updater {

namespace {

// Files of the folder that a redirected download must never be written over: it is written
// before it is checked.
bool IsOwnFile(const QString& name) {
    const QStringList own{ClientFileName(),
                          QFileInfo(QCoreApplication::applicationFilePath()).fileName(),
                          QStringLiteral("parameter.ini"),
                          QLatin1String(kSignatureName),
                          QStringLiteral("QOSysyem.dll"),
                          QStringLiteral("Update"),
                          QStringLiteral("Update.exe")};
    // Case is ignored because Windows treats names differing only in case as the same file.
    for (const QString& o : own)
        if (name.compare(o, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

TDownFileThread::TDownFileThread(QObject* parent) : QObject(parent) {
    // Qt needs the type registered to carry it as an argument of a queued signal.
    qRegisterMetaType<updater::TCDownType>();
    m_transfer = new platform::RangedTransfer(this);
    connect(m_transfer, &platform::RangedTransfer::headFinished, this, &TDownFileThread::OnHead);
    connect(m_transfer, &platform::RangedTransfer::finished, this, &TDownFileThread::OnFetched);
    connect(m_transfer, &platform::RangedTransfer::progress, this, &TDownFileThread::OnProgress);
}

TDownFileThread::~TDownFileThread() {
    m_transfer->RequestAbort();
}

void TDownFileThread::Execute() {
    DownType = atNo;
    isDowDone = false;
    m_running = true;
    // Read before anything is fetched, so nothing fetched can change it.
    m_key = PublisherKey();
    // With this object as context, the call is dropped if the object is destroyed during the wait.
    // A Cancel in that time is caught by the State test.
    QTimer::singleShot(StartWaitMs(), this, [this] {
        if (State) {
            DoSecondEvent();
            return;
        }
        DownloadExe();
    });
}

// The flag is set before the abort, so a callback caused by the abort already sees it.
void TDownFileThread::Cancel() {
    State = true;
    m_transfer->RequestAbort();
}

// Non-empty only after a file passed the signature check but could not replace a client in use,
// and only while that file still exists.
QString TDownFileThread::VerifiedDownload() const {
    return !m_verified.isEmpty() && QFileInfo(m_verified).isFile() ? m_verified : QString();
}

QString TDownFileThread::GetUrlFileName(const QString& address) {
    return platform::RangedTransfer::FileNameFromUrl(QUrl(address));
}

void TDownFileThread::DownloadExe() {
    DownloadOne(urlStr + QLatin1String(kDownloadName), 1, 1);
}

void TDownFileThread::DownloadOne(const QString& address, int index, int count) {
    m_index = index;
    m_count = count;
    // Set before the request starts, since OnHead uses the step to tell the program file from the
    // signature.
    m_step = Step::Head;
    m_transfer->StartHead(QUrl(address));
}

void TDownFileThread::DoDownFilePost(const QString& CptM, const QString& CptS, double iPostM,
                                     double iPostS) {
    emit DownFilePost(CptM, CptS, iPostM, iPostS);
}

// The lambda reads returnData and DownType when it runs, not when it is queued, so both must stay
// unchanged until then.
void TDownFileThread::DoSecondEvent() {
    m_running = false;
    m_step = Step::Idle;
    // Queued, so the receiver may free this object.
    QMetaObject::invokeMethod(
        this, [this] { emit ReadSecondEvent(returnData, DownType); }, Qt::QueuedConnection);
}

void TDownFileThread::Fail() {
    // Whatever this run fetched is of no use once a step failed.
    if (m_step == Step::Body || m_step == Step::SigHead || m_step == Step::SigBody) {
        QFile::remove(m_localPath);
        QFile::remove(m_sigPath);
    }
    DownType = atNo;
    DoSecondEvent();
}

void TDownFileThread::OnHead(const platform::HeadInfo& info) {
    if (State || !info.ok)
        return Fail();
    if (m_step == Step::SigHead) {
        // A signature is 64 bytes; anything else cannot be one.
        if (info.length <= 0 || info.length > 4096)
            return Fail();
        m_step = Step::SigBody;
        m_transfer->StartFetch(info.finalUrl, info.length, m_sigPath, 0);
        return;
    }

    // The local name comes from the address reached after redirects, not from the one requested,
    // which is why it is tested before use.
    const QString name = GetUrlFileName(info.finalUrl.toString());
    if (name.isEmpty() || IsOwnFile(name))
        return Fail();
    m_localPath = ProgramPath(name);
    m_sigPath = ProgramPath(QLatin1String(kSignatureName));
    // A leftover of an earlier run that cannot be removed: the file is in use.
    if (!platform::RemoveIfExists(m_localPath) || !platform::RemoveIfExists(m_sigPath)) {
        DownType = atName;
        return DoSecondEvent();
    }
    // No length or an empty file leaves nothing worth installing.
    if (info.length <= 0)
        return Fail();
    // Kept so that OnFetched can compare the size on disk with the announced length.
    m_size = info.length;
    DoDownFilePost(QString(), QStringLiteral("下载进度"), 0, 0);
    // From this step on Fail deletes both paths, so they must be set by now.
    m_step = Step::Body;
    m_transfer->StartFetch(info.finalUrl, m_size, m_localPath, 0);
}

void TDownFileThread::OnProgress(qint64 received, qint64 total) {
    // The signature's transfer is left out, so the bar does not start again after the program
    // file.
    if (m_step != Step::Body || total <= 0)
        return;
    const double file = double(received) / double(total) * 100.0;
    const double share = 100.0 / m_count;
    // Files before this one count in full. For file 2 of 4 at 50 percent, share is 25 and overall
    // is 25 + 12.5 = 37.5; with a single file both figures are equal.
    const double overall = (m_index - 1) * share + file * share / 100.0;
    DoDownFilePost(QStringLiteral("正在下载更新文件(%1/%2)").arg(m_index).arg(m_count),
                   QStringLiteral("下载进度"), overall, file);
}

void TDownFileThread::OnFetched(const platform::TransferResult& result) {
    if (State || result.outcome == platform::TransferOutcome::Aborted) {
        // Cancelled: the partial file stays; the next run removes it.
        DownType = atNo;
        return DoSecondEvent();
    }
    if (m_step == Step::Body) {
        // A transfer that reports success but left a file of another size also fails.
        if (!result.ok() || QFileInfo(m_localPath).size() != m_size)
            return Fail();
        m_step = Step::SigHead;
        m_transfer->StartHead(QUrl(urlStr + QLatin1String(kSignatureName)));
        return;
    }
    if (m_step == Step::SigBody) {
        if (!result.ok())
            return Fail();
        CheckAndInstall();
    }
}

void TDownFileThread::CheckAndInstall() {
    const bool valid = platform::HasValidSignature(m_localPath, m_sigPath, m_key);
    // The signature file has served its purpose whichever way the check went.
    QFile::remove(m_sigPath);
    if (!valid) {
        QFile::remove(m_localPath);
        return Fail();
    }
    // Set before installing, so that if the client is in use the checked file stays on disk and
    // VerifiedDownload can return it. The other two outcomes clear it again.
    m_verified = m_localPath;
    const QString client = ProgramPath(ClientFileName());
    switch (platform::InstallProgramFile(m_localPath, client)) {
    case platform::InstallResult::Installed:
        DownType = atOk;
        isDowDone = true;
        m_verified.clear();
        break;
    case platform::InstallResult::InUse:
        DownType = atName;
        break;
    case platform::InstallResult::Failed:
        QFile::remove(m_localPath);
        m_verified.clear();
        DownType = atNo;
        break;
    }
    DoSecondEvent();
}

} // namespace updater
