#include "core/ProgramFolder.h"
#include "core/ULogin.h"
#include "platform/SingleInstance.h"

#include <QApplication>
#include <QMainWindow>
#include <QMessageBox>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QuilloStock"));
    // A lock in the program folder stands for the window lookup: it is held from the login
    // dialog on, so a copy that only shows its login also blocks a second start.
    if (!platform::AcquireSingleInstance(core::ProgramFolder())) {
        QMessageBox::information(nullptr, QStringLiteral("QuilloStock"),
                                 QStringLiteral("Quillo进销存已运行，不能重复打开！"));
        return 0;
    }
    QApplication::setApplicationDisplayName(QStringLiteral("QuilloStock"));
    auto* mainWindow = new QMainWindow;
    mainWindow->setObjectName(QStringLiteral("TFMain"));
    mainWindow->setWindowTitle(QStringLiteral("QuilloStock"));
    if (!core::ShowLogin()) {
        delete mainWindow;
        return 0;
    }
    mainWindow->show();
    const int rc = app.exec();
    delete mainWindow;
    return rc;
}
