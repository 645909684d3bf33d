#include "StartUp.h"

#include "CreateMenuFrame.h"
#include "DocumentEntryWiring.h"

#include "core/cache/UCacheSync.h"
#include "core/cache/UReadClientData.h"
#include "core/dialogs/TFProgress.h"
#include "core/dialogs/TFShowMess.h"
#include "core/dialogs/ULogShow.h"
#include "core/dialogs/UWaitMask.h"
#include "core/login/TFConfigB.h"
#include "core/login/TFPass.h"
#include "core/login/ULogin.h"
#include "core/util/ProgramFolder.h"
#include "masterdata/TFCommdtSel.h"
#include "masterdata/TFCustList.h"
#include "platform/SingleInstance.h"
#include "workspace/ListHooks.h"
#include "workspace/TFMain.h"
#include "workspace/UPrintGrid.h"
#include "workspace/guide/TFFNew.h"
#include "workspace/guide/TFFToolMenu.h"
#include "workspace/guide/TFQQ.h"
#include "workspace/guide/TFWV.h"
#include "workspace/guide/UHelpTip.h"
#include "workspace/home/TFFHome.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

namespace app {

bool CreateClientWindows(ClientWindows& windows) {
    // A lock in the program folder stands for the window lookup: it is held from the login
    // dialog on, so a copy that only shows its login also blocks a second start.
    if (!platform::AcquireSingleInstance(core::ProgramFolder())) {
        QMessageBox::information(nullptr, QStringLiteral("QuilloStock"),
                                 QStringLiteral("Quillo进销存已运行，不能重复打开！"));
        return false;
    }
    // No application display name: the window system would append it to every title.
    core::InstallCacheServices();
    core::InstallMessageDialogs();
    core::InstallOperationLogViewer();
    windows.main = std::make_unique<workspace::TFMain>();
    windows.main->setWindowTitle(QStringLiteral("QuilloStock"));
    app::RegisterFrameFactory();
    app::InstallDocumentEntryHooks();
    app::RegisterNavDialogs(windows.main.get());
    // The list screens' filter buttons open the pickers of the master data.
    workspace::SetPrintGridHook(
        [](QWidget* owner, platform::QuilloGrid* grid, const workspace::Json& colHead,
           const workspace::Json& hfData,
           bool preview) { workspace::PrintGrid(grid, colHead, hfData, preview, owner); });
    workspace::SetCommodityPicker([](QWidget* owner, QString& id, QString& name) {
        return masterdata::SelectCmmdtDlg(owner, id, name);
    });
    workspace::SetPartnerPicker([](QWidget* owner, int kind, QString& id, QString& name) {
        QString code;
        return masterdata::SelectCustDlg(owner, name, code, id, kind);
    });
    // The user menu offers the dialogs that exist.
    windows.main->ShowReLogin = [] { return core::ShowReLogin(); };
    windows.main->ShowChangePassword = [m = windows.main.get()] { core::ShowChangePass(m); };
    windows.main->ShowAccountSettings = [m = windows.main.get()] { core::ShowConfigB(m); };
    windows.main->SyncAllTables = [] { core::UpdateAllToClient(); };
    windows.main->ShowQQ = [m = windows.main.get()] { workspace::ShowQQ(m); };
    windows.main->ShowWelcomePicture = [m = windows.main.get()] {
        workspace::ShowWelcomePicture(m);
    };
    windows.main->ShowHelpTip = [m = windows.main.get()] { workspace::ShowHelpTip(m); };
    workspace::InstallMainTourStops(windows.main.get());
    workspace::TFFNew::StepDialogs()[QStringLiteral("cfg")] = [m = windows.main.get()] {
        core::ShowConfigB(m);
    };
    // The guide's steps open the same dialogs as the navigation bar.
    for (const auto& [step, nav] :
         {std::pair{"depot", "仓库设置"}, std::pair{"cmmdttype", "商品类别"},
          std::pair{"unit", "计量单位"}})
        workspace::TFFNew::StepDialogs()[QString::fromLatin1(step)] =
            [m = windows.main.get(), caption = QString::fromUtf8(nav)] {
                if (auto it = m->NavDialogs.constFind(caption); it != m->NavDialogs.constEnd())
                    (*it)();
            };
    QObject::connect(windows.main->ATB_Help, &QToolButton::clicked, windows.main.get(),
                     [m = windows.main.get()] {
                         workspace::ShowToolMenu(m->ATB_Help, m->ATB_Help->property("Tag").toInt());
                     });
    windows.main->CreateHomePage = [m = windows.main.get()](QWidget* page) {
        auto* home = new workspace::TFFHome(page);
        // The tab page comes with its own layout; a second one would leave the home unshown.
        QLayout* layout = page->layout();
        if (!layout)
            layout = new QVBoxLayout(page);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(home);
        home->ACreateME();
        m->CloseHomePage = [home] { home->ACloseME(); };
    };
    core::SharedProgress();
    windows.mask = new core::TFWaitMask(windows.main.get());
    return true;
}

bool LoginAndShow(ClientWindows& windows) {
    if (!windows.main || !core::ShowLogin()) {
        windows.main.reset();
        windows.mask = nullptr;
        return false;
    }
    // Maximised; the full available area too, for desktops whose window manager ignores it.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        windows.main->setGeometry(screen->availableGeometry());
    windows.main->showMaximized();
    return true;
}

} // namespace app
