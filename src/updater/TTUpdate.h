#pragma once
// The one window of Update: a status text, a bar, a give-up/retry button and the service's host.
#include "TDownFileThread.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;

namespace updater {

class TTUpdate : public QWidget {
    Q_OBJECT
public:
    explicit TTUpdate(QWidget* parent = nullptr);
    ~TTUpdate() override;

    // The plain message box; tests put a recorder in its place (empty restores the box).
    using MessageHandler = std::function<void(QWidget* owner, const QString& text)>;
    static void SetMessageHandler(MessageHandler handler);

    TDownFileThread* DownFileThread() const { return m_thread; }

public slots:
    void btn1Click();
    void ReadState(const QString& data, updater::TCDownType state);
    void SetPost(const QString& CptM, const QString& CptS, double iPostM, double iPostS);
    void ThreadTerminate() {}

signals:
    // The run has handed over its outcome (after ReadState has acted on it).
    void outcomeHandled(updater::TCDownType state);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void AdvMetroFormCreate();
    void AdvMetroFormShow();
    void StartDownload();
    void FreeDownThread();
    bool KillProcessByName(const QString& name);
    void RunMainExe();
    void ShowMessage(const QString& text);

    QLabel* lbl_M = nullptr;
    QProgressBar* APO_M = nullptr;
    QPushButton* btn1 = nullptr;
    QLabel* lbl1 = nullptr;
    QPointer<TDownFileThread> m_thread;
    bool m_shown = false;
    bool m_closed = false;
};

} // namespace updater
