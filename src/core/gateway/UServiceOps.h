#pragma once
// The one-operation wrappers over the gateway: each names one service operation exactly as the
// service knows it, builds or passes its argument and hands back the reply's value.
// Unless a comment says otherwise: showMsg and showProgress true, result = the reply's val text,
// return = the gateway's success flag.
#include "UDataServer.h"

#include <nlohmann/json.hpp>
#include <string>

class QComboBox;

namespace core {

// Session S.US_Depot as it is: "all" for every warehouse, "" for none.
bool GetCmmdDepot(std::string& result);
// Loads the category rows into combo through FillTypeSelectRows.
bool FillTypeSelect(QComboBox* combo, bool withSubType);
// One empty item, then one per row: text = Text, value = cmmdtTypeNm[,subTypeName].
bool FillTypeSelectRows(QComboBox* combo, const std::string& rowsText, bool withSubType);
// {"data": val}; an empty object when val is empty.
nlohmann::ordered_json GetCmmdtType();
bool GetCmmdrTtlDataByIds(const std::string& idList, std::string& result);
// val on success, "-1" otherwise.
void UpdateCmmdtPrice(const std::string& args, std::string& result);
bool SetCustState(const std::string& idList, const std::string& action, std::string& result);
// The parsed val; an empty object when val is empty or no JSON.
nlohmann::ordered_json GetCustTypeList();
// "CU_ID CU_Name" items as a comma list without repeats; false when val holds no array.
bool GetUserListText(std::string& result);
// value = id, text = name; selects the current user's staff id.
bool FillUserCombo(QComboBox* combo, bool addBlank);
// showMsg false; RefreshItemPrices follows whatever the result.
bool SaveOdreAllData(const std::string& args, std::string& result);
bool SaveUpAllData(const std::string& args, std::string& result);
bool GetOdreQry(const std::string& filter, const std::string& reportKind, std::string& result);
bool DelUnUpAllData(const std::string& srId, std::string& result);
// showMsg false.
bool SaveUnUpAllData(const std::string& srId, std::string& result);
// The cache-only "UpdateOrderPrice": schedules the last-price refresh; never reaches the service.
void RefreshItemPrices();
// Downloads of the catalogue (DownloadFile, DownloadFiles): UDownFile.h.

// Operations of the login dialog: showMsg true, showProgress false.
bool LoginToSys(const std::string& loginArgs, std::string& result);
bool GetVCode(const std::string& kind, const std::string& phone, std::string& result);
bool RegUserData(const std::string& args, std::string& result);
bool UpdateUserPass(const std::string& args, std::string& result);

// The logged-in user's own password ({"OldPass", "NewPass"}) and the account parameters.
bool UpdatePass(const std::string& args, std::string& result);
bool GetUserConfigAll(Json& data); // CallServiceData: {"Data": [rows]}
bool SaveUserConfigAll(const std::string& settings, std::string& result);

// Pass-through and fixed-argument rows.
bool SaveCmmdtImputAllData(const std::string& args, std::string& result);
bool ReadCmmdt(const std::string& args, std::string& result);
bool GetCmmdrTtlData(const std::string& args, std::string& result);
bool LookupCust(const std::string& args, std::string& result);
bool GetCustTtlData(const std::string& args, std::string& result);
bool SaveCust(const std::string& args, std::string& result);
bool SaveCustGroup(const std::string& args, std::string& result);
bool ReadCustData(const std::string& args, std::string& result);
bool ReadCustGroups(std::string& result);
bool GetBasicInCmmdtTag(std::string& result);
bool GetBasicInDelivery(std::string& result);
bool GetBasicInContact(std::string& result);
bool GetBasicInAccount(std::string& result);
bool GetBasicInIncomeType(std::string& result);
bool GetBasicInExpenseType(std::string& result);
bool GetBasicInPurchaseCost(std::string& result);
bool GetBasicInAssemblyFee(std::string& result);
bool GetBasicInStockOutType(std::string& result);
bool GetSuppJsonCust(std::string& result);
bool GetSuppJsonAll(std::string& result);
bool GetSuppJsonSupp(std::string& result);
bool GetSuppJsonCmmdt(std::string& result);
bool UnAuditOdre(const std::string& args, std::string& result);
bool DelOdre(const std::string& args, std::string& result);
bool DelOdreRow(const std::string& args, std::string& result);
bool ReadOdreDataRow(const std::string& args, std::string& result);
bool GetOdreTtlData(const std::string& args, std::string& result);
bool GetSellTtlData(const std::string& args, std::string& result);
bool SellToOdre(const std::string& args, std::string& result);
bool GetAutoOdres(const std::string& args, std::string& result);
bool GetSellPrice(const std::string& args, std::string& result);
bool GetOrderPrice(const std::string& args, std::string& result);
bool ReadAccAndDList(std::string& result);
bool GetWriteOffList(const std::string& args, std::string& result);
bool GetCustFinanceTipHXDataRow(const std::string& args, std::string& result);
bool GetInvoiceData(const std::string& args, std::string& result);
bool GetInvoiceEdtData(const std::string& args, std::string& result);
bool GetInvoiceDataList(const std::string& args, std::string& result);
bool GetStorageReport(const std::string& args, std::string& result);
bool SaveInvoiceData(const std::string& args, std::string& result);
bool DelInvoiceData(const std::string& args, std::string& result);
bool SaveWriteOffData(const std::string& args, std::string& result);
bool InsertFnncM(const std::string& args, std::string& result);
bool ReadFinanceDataList(const std::string& args, std::string& result);
bool ReadFinanceOtherDataList(const std::string& args, std::string& result);
bool ReadFinanceDataRow(const std::string& args, std::string& result);
bool ReadFinanceAccountsDataRow(const std::string& args, std::string& result);
bool ReadFinanceAccountsDataRowS(const std::string& args, std::string& result);
bool CostAdjustment(const std::string& args, std::string& result);
bool UnCostAdjustment(const std::string& args, std::string& result);
bool DelCostAdjustment(const std::string& args, std::string& result);
bool ReadSRData(const std::string& args, std::string& result);
bool ReadSRDataDB(const std::string& args, std::string& result);
bool ReadSRDataSDB(const std::string& args, std::string& result);
bool TakeStock(const std::string& args, std::string& result);
bool GetTakeStockRow(const std::string& args, std::string& result);
bool SaveTakeStock(const std::string& args, std::string& result);
bool GetTakeStockList(const std::string& args, std::string& result);
bool InitializeStock(const std::string& args, std::string& result);
bool SaveInitializeStock(const std::string& args, std::string& result);
bool GetCostAdjustmentData(const std::string& args, std::string& result);
bool GetCustFinance(const std::string& args, std::string& result);
bool GetCustFinanceTipHXData(const std::string& args, std::string& result);
bool GetTableData(const std::string& args, std::string& result);
bool GetStrgWnTableData(const std::string& args, std::string& result);
bool GetIMEICommdtList(const std::string& args, std::string& result);
bool ReadInstaOrDismData(const std::string& args, std::string& result);
bool ReadInstaOrDismDataList(const std::string& args, std::string& result);
bool SaveTempletData(const std::string& args, std::string& result);
bool ReadTempletData(const std::string& args, std::string& result);
bool DelTempletData(const std::string& args, std::string& result);
bool GetNewNoFinance(bool kindFlag, TSecondEvent onDone);
bool GetNewNoFinanceOther(bool kindFlag, TSecondEvent onDone);
bool GetNewNoTransferAccounts(TSecondEvent onDone);
bool GetNewNoWriteOff(TSecondEvent onDone);
bool GetNewNoStrgUp(bool kindFlag, TSecondEvent onDone);
bool GetNewNoStrgWn(bool kindFlag, TSecondEvent onDone);
bool GetNewNoDepotTo(TSecondEvent onDone);
bool GetNewNoCostAdjustment(const std::string& billTypeCode, TSecondEvent onDone);
bool GetNewNoInstall(bool kindFlag, TSecondEvent onDone);

} // namespace core
