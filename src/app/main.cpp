/*
 * Runs the start steps, then the event loop; a refused start or failed login exits with 0.
 */
#include "StartUp.h"
#include "workspace/TFMain.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuilloStock"));
    app::ClientWindows windows;
    if (!app::CreateClientWindows(windows) || !app::LoginAndShow(windows))
        return 0;
    return app.exec();
}
