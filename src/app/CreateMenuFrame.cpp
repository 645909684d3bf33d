/*
 * Connects menu choices to the widgets that serve them. CreateMenuFrame turns a menu type into a
 * newly built frame: a switch names the class directly, and a type without a case is looked up
 * among the partner-network descriptions before the answer is null. RegisterFrameFactory hands
 * that function to the workspace module, and RegisterNavDialogs fills the main window's table of
 * dialogs, keyed by caption. Start-up calls both registrations once the main window exists and
 * before login; they only store functions, so no frame or dialog is built until one of those is
 * called.
 */
#include "CreateMenuFrame.h"

#include <finance/UFinance.h>
#include <finance/UFinanceList.h>
#include <finance/UFinanceOther.h>
#include <finance/UFinanceOtherList.h>
#include <finance/UFinanceReports.h>
#include <finance/UInvoice.h>
#include <finance/UOdresInvoice.h>
#include <finance/UOdresInvoiceList.h>
#include <finance/UOtherBP.h>
#include <finance/USellInvoice.h>
#include <finance/USellInvoiceList.h>
#include <finance/USellRankingLR.h>
#include <finance/UTransferAccounts.h>
#include <inventory/TFFCostAdjustment.h>
#include <inventory/TFFCostAdjustmentList.h>
#include <inventory/TFFDepotTo.h>
#include <inventory/TFFDepotToList.h>
#include <finance/UTransferAccountsList.h>
#include <finance/UWriteOff.h>
#include <finance/UWriteOffList.h>
#include <inventory/TFFDepotInitia.h>
#include <inventory/TFFDismantle.h>
#include <inventory/TFFDismantleList.h>
#include <inventory/TFFInstall.h>
#include <inventory/TFFInstallList.h>
#include <inventory/TFFTakeStock.h>
#include <inventory/TFFTakeStockList.h>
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
#include <trade/TFFAutoOdres.h>
#include <trade/TFFOdreList.h>
#include <trade/TFFOdres.h>
#include <trade/TFFSell.h>
#include <trade/TFFSellList.h>
#include <trade/TFFSellToOdres.h>
#include <trade/TFFStrgUp.h>
#include <trade/TFFStrgUpList.h>
#include <trade/TFFStrgWn.h>
#include <trade/TFFStrgWnList.h>
#include <trade/UOrderReports.h>
#include <workspace/ScreenTabs.h>
#include <workspace/UMessBrowser.h>
#include <workspace/guide/TFFNew.h>

namespace app {

// Each call builds a new frame and keeps no record of it, so two calls with the same type give two
// independent frames. Apart from the partner-network screens, a frame's constructor receives the
// owner alone and is not told `mt`.
workspace::TFFBase* CreateMenuFrame(QWidget* owner, core::TMenuType mt) {
    // Because there is a default label, compilers do not warn about a menu type that has no case.
    // A newly added type still compiles and shows up only at run time, as null unless a
    // partner-network description exists for it.
    switch (mt) {
    // Each screen gets its case here as it is built; mtSupp never has one.
    case core::mtFinance:
        return new finance::TFFFinance(owner);
    case core::mtFinanceOther:
        return new finance::TFFFinanceOther(owner);
    case core::mtTransferAccounts:
        return new finance::TFFTransferAccounts(owner);
    case core::mtWriteOff:
        return new finance::TFFWriteOff(owner);
    case core::mtFinanceList:
        return new finance::TFFFinanceList(owner);
    case core::mtFinanceOtherList:
        return new finance::TFFFinanceOtherList(owner);
    case core::mtWriteOffList:
        return new finance::TFFWriteOffList(owner);
    case core::mtTransferAccountsList:
        return new finance::TFFTransferAccountsList(owner);
    case core::mtOdresInvoice:
        return new finance::TFFOdresInvoice(owner);
    case core::mtSellInvoice:
        return new finance::TFFSellInvoice(owner);
    case core::mtOdresInvoiceList:
        return new finance::TFFOdresInvoiceList(owner);
    case core::mtSellInvoiceList:
        return new finance::TFFSellInvoiceList(owner);
    case core::mtInvoice:
        return new finance::TFFInvoice(owner);
    case core::mtMessBrowser:
        return new workspace::TFFMessBrowser(owner);
    case core::mtUser:
        return new masterdata::TFFUser(owner);
    case core::mtCmmdtEdit:
        return new masterdata::TFFCmmdtExits(owner);
    case core::mtCmmdtList:
        return new masterdata::TFFCmmdtLists(owner);
    // This type has a frame class of its own, not the TFFCirclesNet of the default branch. The
    // case wins before the descriptions are asked, so a description for mtCust would have no
    // effect here.
    case core::mtCust:
        return new masterdata::TFFCircles(owner);
    // Two menu types share one class, here and in the three pairs that follow. The constructor
    // gets no hint which of the two was asked for, so a difference between mtStrgUp and
    // mtOtherStrgUp has to reach the frame by another way than this call.
    case core::mtStrgUp:
    case core::mtOtherStrgUp:
        return new trade::TFFStrgUp(owner);
    case core::mtStrgWn:
    case core::mtOtherStrgWn:
        return new trade::TFFStrgWn(owner);
    case core::mtStrgUpList:
    case core::mtOtherStrgUpList:
        return new trade::TFFStrgUpList(owner);
    case core::mtStrgWnList:
    case core::mtOtherStrgWnList:
        return new trade::TFFStrgWnList(owner);
    case core::mtOdresTrack:
        return new trade::TFFOdresTrack(owner);
    case core::mtOdreDetails:
        return new trade::TFFOdreDetails(owner);
    case core::mtOdresSum:
        return new trade::TFFOdresSum(owner);
    case core::mtOdresSumSupp:
        return new trade::TFFOdresSumSupp(owner);
    case core::mtOdresPayment:
        return new trade::TFFOdresPayment(owner);
    case core::mtSellTrack:
        return new trade::TFFSellTrack(owner);
    case core::mtSellDetails:
        return new trade::TFFSellDetails(owner);
    case core::mtSellSumCmmdt:
        return new trade::TFFSellSumCmmdt(owner);
    case core::mtSellSumCust:
        return new trade::TFFSellSumCust(owner);
    case core::mtSellSumCmmdtSell:
        return new trade::TFFSellSumCmmdtSell(owner);
    case core::mtSellPayment:
        return new trade::TFFSellPayment(owner);
    case core::mtSellRanking:
        return new trade::TFFSellRanking(owner);
    case core::mtDepotTo:
        return new inventory::TFFDepotTo(owner);
    case core::mtDepotToList:
        return new inventory::TFFDepotToList(owner);
    case core::mtCostAdjustment:
        return new inventory::TFFCostAdjustment(owner);
    case core::mtCostAdjustmentList:
        return new inventory::TFFCostAdjustmentList(owner);
    case core::mtCashBank:
        return new finance::TFFCashBank(owner);
    case core::mtPayable:
        return new finance::TFFPayable(owner);
    case core::mtReceivable:
        return new finance::TFFReceivable(owner);
    case core::mtCustStatement:
        return new finance::TFFCustStatement(owner);
    case core::mtFreList:
        return new finance::TFFFreList(owner);
    case core::mtOtherBP:
        return new finance::TFFOtherBP(owner);
    case core::mtSellProfit:
        return new finance::TFFSellProfit(owner);
    // Not to be confused with mtSellRanking above: that one builds a trade frame, this one a
    // finance frame, and the two classes differ in name only by the suffix.
    case core::mtSellRankingLR:
        return new finance::TFFSellRankingLR(owner);
    case core::mtPriceIn:
        return new finance::TFFPriceIn(owner);
    case core::mtPriceOut:
        return new finance::TFFPriceOut(owner);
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
    case core::mtInstall:
        return new inventory::TFFInstall(owner);
    case core::mtDismantle:
        return new inventory::TFFDismantle(owner);
    case core::mtInstallList:
        return new inventory::TFFInstallList(owner);
    case core::mtDismantleList:
        return new inventory::TFFDismantleList(owner);
    case core::mtTakeStock:
        return new inventory::TFFTakeStock(owner);
    case core::mtTakeStockList:
        return new inventory::TFFTakeStockList(owner);
    case core::mtDepotInitia:
        return new inventory::TFFDepotInitia(owner);
    // The guide needs no wiring here: the dialogs behind its steps sit in the table from the
    // static TFFNew::StepDialogs(), which start-up fills once, not per frame.
    case core::mtNew:
        return new workspace::TFFNew(owner);
    case core::mtOdre:
        return new trade::TFFOdres(owner);
    case core::mtOdreList:
        return new trade::TFFOdreList(owner);
    case core::mtSell:
        return new trade::TFFSell(owner);
    case core::mtSellList:
        return new trade::TFFSellList(owner);
    case core::mtSellToOdres:
        return new trade::TFFSellToOdres(owner);
    case core::mtAutoOdres:
        return new trade::TFFAutoOdres(owner);
    // Types without a case end up here, mtSupp among them. The lookup gives a pointer that is null
    // when no description fits, and only then does the function fall through to the null below.
    default:
        // The partner-network screens: one description each.
        if (const masterdata::NetScreenDef* def = masterdata::NetScreenDefOf(mt))
            return new masterdata::TFFCirclesNet(owner, *def);
        return nullptr;
    }
}

void RegisterFrameFactory() {
    // A plain function pointer is enough because CreateMenuFrame keeps no state between calls.
    // Start-up sets it after constructing the main window, so that constructor cannot count on
    // this registration.
    workspace::SetFrameFactory(&CreateMenuFrame);
}

void RegisterNavDialogs(workspace::TFMain* main) {
    // A reference, since the entries must land in the window's own table and not in a copy.
    auto& d = main->NavDialogs;
    // The caption is the key, not just a label. Start-up's guide steps look up this one, 商品类别 and
    // 计量单位 by the same text when a step is clicked, and do nothing if it is not found. Changing
    // one of these captions therefore means changing it there too.
    d[QStringLiteral("仓库设置")] = [main] { masterdata::ShowDepotDlg(main); };
    d[QStringLiteral("商品类别")] = [main] { masterdata::ShowCmmdtTypeDlg(main); };
    d[QStringLiteral("计量单位")] = [main] { masterdata::ShowUnitEditDlg(main); };
    d[QStringLiteral("商品属性")] = [main] { masterdata::ShowPrEditDlg(main); };
    d[QStringLiteral("最低库存设置")] = [main] { masterdata::ShowMinQtyDlg(main); };
    d[QStringLiteral("新增客户/供应商")] = [main] { masterdata::NewCustDlg(main, core::atNone); };
    d[QStringLiteral("圈子设置")] = [main] { masterdata::ShowCirclesGroupDlg(main); };
    // The key ends in 设置 but the name passed to the dialog does not; the two strings are separate
    // and must not be merged into one constant.
    d[QStringLiteral("人脉类别设置")] = [main] {
        masterdata::ShowBasicinDlg(main, QStringLiteral("人脉类别"));
    };
}

} // namespace app
