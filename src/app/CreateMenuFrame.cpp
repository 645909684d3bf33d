#include "CreateMenuFrame.h"

#include <finance/UFinance.h>
#include <finance/UFinanceReports.h>
#include <inventory/UStockReports.h>
#include <masterdata/TFBasicin.h>
#include <masterdata/TFCirclesGroup.h>
#include <masterdata/TFCmmdtType.h>
#include <masterdata/TFCustEdit.h>
#include <masterdata/TFDepot.h>
#include <masterdata/TFFCircles.h>
#include <masterdata/TFFCirclesNet.h>
#include <masterdata/TFMinQty.h>
#include <masterdata/TFPrEdit.h>
#include <masterdata/TFUnitEdit.h>
#include <masterdata/UUser.h>
#include <masterdata/commodity/TFFCmmdtExits.h>
#include <masterdata/commodity/TFFCmmdtLists.h>
#include <trade/TFFOdres.h>
#include <trade/TFFStrgUp.h>
#include <trade/TFFStrgWn.h>
#include <workspace/ScreenTabs.h>
#include <workspace/UMessBrowser.h>
#include <workspace/guide/TFFNew.h>

namespace app {

workspace::TFFBase* CreateMenuFrame(QWidget* owner, core::TMenuType mt) {
    switch (mt) {
    // Each screen gets its case here as it is built; mtSupp never has one.
    case core::mtFinance:
        return new finance::TFFFinance(owner);
    case core::mtMessBrowser:
        return new workspace::TFFMessBrowser(owner);
    case core::mtUser:
        return new masterdata::TFFUser(owner);
    case core::mtCmmdtEdit:
        return new masterdata::TFFCmmdtExits(owner);
    case core::mtCmmdtList:
        return new masterdata::TFFCmmdtLists(owner);
    case core::mtCust:
        return new masterdata::TFFCircles(owner);
    case core::mtStrgUp:
    case core::mtOtherStrgUp:
        return new trade::TFFStrgUp(owner);
    case core::mtStrgWn:
    case core::mtOtherStrgWn:
        return new trade::TFFStrgWn(owner);
    case core::mtCashBank:
        return new finance::TFFCashBank(owner);
    case core::mtPayable:
        return new finance::TFFPayable(owner);
    case core::mtReceivable:
        return new finance::TFFReceivable(owner);
    case core::mtCustStatement:
        return new finance::TFFCustStatement(owner);
    case core::mtDepotBalance:
        return new inventory::TFFDepotBalance(owner);
    case core::mtReceiveAndDispatch:
        return new inventory::TFFReceiveAndDispatch(owner);
    case core::mtReceiveAndDispatchSum:
        return new inventory::TFFReceiveAndDispatchSum(owner);
    case core::mtShel:
        return new inventory::TFFShel(owner);
    case core::mtShelSurplus:
        return new inventory::TFFShelSurplus(owner);
    case core::mtIMEIList:
        return new inventory::TFFIMEIList(owner);
    case core::mtIMEISurplus:
        return new inventory::TFFUIMEISurplus(owner);
    case core::mtNew:
        return new workspace::TFFNew(owner);
    case core::mtOdre:
        return new trade::TFFOdres(owner);
    default:
        // The partner-network screens: one description each.
        if (const masterdata::NetScreenDef* def = masterdata::NetScreenDefOf(mt))
            return new masterdata::TFFCirclesNet(owner, *def);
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
    d[QStringLiteral("新增客户/供应商")] = [main] { masterdata::NewCustDlg(main, core::atNone); };
    d[QStringLiteral("圈子设置")] = [main] { masterdata::ShowCirclesGroupDlg(main); };
    d[QStringLiteral("人脉类别设置")] = [main] {
        masterdata::ShowBasicinDlg(main, QStringLiteral("人脉类别"));
    };
}

} // namespace app
