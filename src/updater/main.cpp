/*
 * Starts Qt, shows the update window and returns the event loop's exit code.
 */
#include "TTUpdate.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillo升级工具"));
    updater::TTUpdate window;
    window.show();
    return app.exec();
}
