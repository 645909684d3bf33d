/*
 * Drives an update from one small window. The first show starts a run, the run's progress signals
 * fill the label and the bar, and its closing signal decides what happens to the client program:
 * stopped, replaced by the download and started, or left as it is. At most one run is attached to
 * the window, as a new one first detaches the last. Once the window is closed, m_closed makes
 * later outcomes count for nothing.
 */
#include "TTUpdate.h"

#include "UpdateFolder.h"
#include "platform/ProcessControl.h"
#include "platform/ProgramFile.h"
#include "platform/SharedServiceSettings.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace updater {

namespace {

// One handler for the whole process; while it is empty, ShowMessage opens the real box.
TTUpdate::MessageHandler g_message;

// The caption doubles as the button's state: btn1Click compares the text with this constant to
// choose between closing and a new run.
const QString kGiveUp = QStringLiteral("放弃");
const QString kRetry = QStringLiteral("重试");

} // namespace

void TTUpdate::SetMessageHandler(MessageHandler handler) {
    g_message = std::move(handler);
}

TTUpdate::TTUpdate(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TTUpdate"));
    setWindowTitle(QStringLiteral("Quillo进销存软件版本升级工具"));

    lbl_M = new QLabel(QStringLiteral("正在准备获取更新文件，请稍后......"), this);
    lbl_M->setObjectName(QStringLiteral("lbl_M"));
    APO_M = new QProgressBar(this);
    APO_M->setObjectName(QStringLiteral("APO_M"));
    APO_M->setRange(0, 100);
    APO_M->setValue(0);
    btn1 = new QPushButton(kGiveUp, this);
    btn1->setObjectName(QStringLiteral("btn1"));
    lbl1 = new QLabel(this);
    lbl1->setObjectName(QStringLiteral("lbl1"));
    QFont small = lbl1->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    lbl1->setFont(small);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lbl1, 0, Qt::AlignLeft | Qt::AlignBottom);
    bottom->addStretch();
    bottom->addWidget(btn1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lbl_M);
    layout->addWidget(APO_M);
    layout->addStretch();
    layout->addLayout(bottom);

    connect(btn1, &QPushButton::clicked, this, &TTUpdate::btn1Click);
    AdvMetroFormCreate();
}

// Detaches the run before the widgets go, so none of its signals reaches a half-destroyed window.
TTUpdate::~TTUpdate() {
    FreeDownThread();
}

void TTUpdate::AdvMetroFormCreate() {
    lbl1->setText(platform::HostOfBase(ServiceBase()));
    setFixedSize(480, 147);
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

void TTUpdate::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first show starts a run; hiding and showing the window again does not.
    if (!m_shown) {
        m_shown = true;
        AdvMetroFormShow();
    }
}

void TTUpdate::closeEvent(QCloseEvent* event) {
    // Closing the window is giving up, whichever way it is closed.
    m_closed = true;
    // m_closed is already set here, so an outcome sent while cancelling is ignored by ReadState.
    if (m_thread && m_thread->Running())
        m_thread->Cancel();
    QWidget::closeEvent(event);
}

void TTUpdate::AdvMetroFormShow() {
    APO_M->setValue(0);
    StartDownload();
}

// Serves the first run and each retry. m_closed is cleared so that the new outcome counts, and the
// address and the connections are in place before Execute, so no early signal is lost.
void TTUpdate::StartDownload() {
    btn1->setText(kGiveUp);
    FreeDownThread();
    m_closed = false;
    auto* thread = new TDownFileThread(this);
    thread->urlStr = ServiceBase() + QStringLiteral("/data/");
    connect(thread, &TDownFileThread::DownFilePost, this, &TTUpdate::SetPost);
    connect(thread, &TDownFileThread::ReadSecondEvent, this, &TTUpdate::ReadState);
    connect(thread, &QObject::destroyed, this, &TTUpdate::ThreadTerminate);
    m_thread = thread;
    thread->Execute();
}

// Does nothing without a run. ReadState calls this from inside the run's own signal, hence
// deleteLater: a plain delete would destroy the object that is still emitting.
void TTUpdate::FreeDownThread() {
    if (!m_thread)
        return;
    TDownFileThread* thread = m_thread;
    m_thread = nullptr;
    thread->Cancel();
    thread->disconnect(this);
    thread->deleteLater();
}

void TTUpdate::btn1Click() {
    if (btn1->text() == kGiveUp) {
        if (m_thread)
            m_thread->Cancel();
        close();
        return;
    }
    StartDownload();
}

// Shows only the second caption and value. The fraction is cut off and the result held to the
// bar's range: 42.9 gives 42, 130 gives 100.
void TTUpdate::SetPost(const QString& CptM, const QString& CptS, double iPostM, double iPostS) {
    lbl_M->setText(CptS);
    APO_M->setValue(qBound(APO_M->minimum(), int(iPostS), APO_M->maximum()));
}

void TTUpdate::ReadState(const QString& data, TCDownType state) {
    // A run that ends after the user gave up changes nothing more.
    if (m_closed)
        return;
    switch (state) {
    case atOk:
        RunMainExe();
        break;
    case atNo:
        lbl_M->setText(QStringLiteral("更新软件失败，请检查网络是否通畅"));
        FreeDownThread();
        break;
    case atName: {
        const QString client = ProgramPath(ClientFileName());
        const QString download = m_thread ? m_thread->VerifiedDownload() : QString();
        KillProcessByName(ClientFileName());
        // The result of the kill is not used; whether the file is still held decides if it can be
        // replaced.
        if (platform::FileIsInUse(client)) {
            ShowMessage(QStringLiteral("QuilloStock仍在运行，无法更新，请手动关闭后重试"));
            close();
            break;
        }
        if (download.isEmpty()) {
            // Nothing verified to put in place: keep the client and offer another run.
            lbl_M->setText(QStringLiteral("更新软件失败，请检查网络是否通畅"));
            FreeDownThread();
            btn1->setText(kRetry);
            break;
        }
        if (platform::InstallProgramFile(download, client) == platform::InstallResult::InUse) {
            ShowMessage(QStringLiteral("QuilloStock仍在运行，无法更新，请手动关闭后重试"));
            close();
            break;
        }
        RunMainExe();
        break;
    }
    }
    // Reached by all three outcomes, also after close(), but not by the early return above.
    emit outcomeHandled(state);
}

bool TTUpdate::KillProcessByName(const QString& name) {
    // Only copies started from this folder's file; other programs of that name are left alone.
    return platform::EndProcessesRunningFile(ProgramPath(name));
}

// The window closes only when the client file exists and was started; otherwise it stays open and
// the button offers another run. The client is started detached, so it lives on after Update ends.
void TTUpdate::RunMainExe() {
    const QString client = ProgramPath(ClientFileName());
    if (QFileInfo(client).isFile() && QProcess::startDetached(client, {})) {
        close();
        return;
    }
    btn1->setText(kRetry);
}

void TTUpdate::ShowMessage(const QString& text) {
    if (g_message) {
        g_message(this, text);
        return;
    }
    QMessageBox::information(this, windowTitle(), text);
}

} // namespace updater
