#include "CreateMenuFrame.h"

#include <masterdata/TFCmmdtType.h>
#include <masterdata/TFDepot.h>
#include <masterdata/TFMinQty.h>
#include <masterdata/TFPrEdit.h>
#include <masterdata/TFUnitEdit.h>
#include <masterdata/commodity/TFFCmmdtExits.h>
#include <masterdata/commodity/TFFCmmdtLists.h>
#include <workspace/ScreenTabs.h>
#include <workspace/UMessBrowser.h>

namespace app {

workspace::TFFBase* CreateMenuFrame(QWidget* owner, core::TMenuType mt) {
    switch (mt) {
    // Each screen gets its case here as it is built; mtSupp never has one.
    case core::mtMessBrowser:
        return new workspace::TFFMessBrowser(owner);
    case core::mtCmmdtEdit:
        return new masterdata::TFFCmmdtExits(owner);
    case core::mtCmmdtList:
        return new masterdata::TFFCmmdtLists(owner);
    default:
        return nullptr;
    }
}

void RegisterFrameFactory() {
    workspace::SetFrameFactory(&CreateMenuFrame);
}

void RegisterNavDialogs(workspace::TFMain* main) {
    auto& d = main->NavDialogs;
    d[QStringLiteral("仓库设置")] = [main] { masterdata::ShowDepotDlg(main); };
    d[QStringLiteral("商品类别")] = [main] { masterdata::ShowCmmdtTypeDlg(main); };
    d[QStringLiteral("计量单位")] = [main] { masterdata::ShowUnitEditDlg(main); };
    d[QStringLiteral("商品属性")] = [main] { masterdata::ShowPrEditDlg(main); };
    d[QStringLiteral("最低库存设置")] = [main] { masterdata::ShowMinQtyDlg(main); };
}

} // namespace app
