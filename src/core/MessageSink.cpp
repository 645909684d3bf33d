/*
 * Shows information messages through a registered handler or, when none is set, a message box; a
 * missing owner is first replaced by the main window.
 */
#include "MessageSink.h"

#include "SessionHost.h"

#include <QMessageBox>

namespace core {

namespace {
InfoMessageHandler g_handler;
}

void SetInfoMessageHandler(InfoMessageHandler handler) { g_handler = std::move(handler); }

void ShowInfoMess(QWidget* owner, const QString& text) {
    if (!owner)
        owner = SessionHost().MainWindow();
    if (g_handler) {
        g_handler(owner, text);
        return;
    }
    QMessageBox::information(owner, QStringLiteral("提示"), text);
}

} // namespace core
