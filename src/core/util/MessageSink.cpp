/*
 * Routes plain messages and Yes/No questions to a replaceable handler, or to a standard message
 * box while none is set.
 */
#include "MessageSink.h"

#include "SessionHost.h"

#include <QMessageBox>

namespace core {

namespace {
InfoMessageHandler g_handler;
AskMessageHandler g_askHandler;
} // namespace

void SetInfoMessageHandler(InfoMessageHandler handler) {
    g_handler = std::move(handler);
}

void ShowInfoMess(QWidget* owner, const QString& text) {
    // The owner is settled before the handler is consulted, so a handler gets the main window in
    // place of null, and null only when the host has no main window.
    if (!owner)
        owner = SessionHost().MainWindow();
    if (g_handler) {
        g_handler(owner, text);
        return;
    }
    QMessageBox::information(owner, QStringLiteral("提示"), text);
}

void SetAskMessageHandler(AskMessageHandler handler) {
    g_askHandler = std::move(handler);
}

bool ShowAskMess(QWidget* owner, const QString& text) {
    if (!owner)
        owner = SessionHost().MainWindow();
    if (g_askHandler)
        return g_askHandler(owner, text);
    return QMessageBox::question(owner, QStringLiteral("提示"), text) == QMessageBox::Yes;
}

} // namespace core
