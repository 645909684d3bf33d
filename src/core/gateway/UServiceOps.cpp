/*
 * Maps named business operations onto gateway requests: a wrapper pairs a fixed operation path
 * with a text argument and passes both to CallService, CallServiceAsync or CallServiceData.
 * Arguments arrive ready-made from the caller, are fixed words, or are built here as small JSON
 * objects and dumped to compact text. A few functions also reshape the reply, into a combo box, a
 * JSON object or a comma list. The two bulk saves start a price refresh afterwards. Nothing is
 * stored here between calls; session values are read through SessionHost at the moment of use.
 */
#include "UServiceOps.h"

#include "core/util/ProgramFolder.h"
#include "core/util/SessionHost.h"
#include "core/util/UColumnDef.h"
#include "wire/Json.h"

#include <QComboBox>
#include <set>
#include <utility>
#include <vector>

namespace core {

namespace {

using Json = nlohmann::ordered_json;

// Str, Dump and Q keep the conversions short: JSON value to text, JSON to compact request text,
// and UTF-8 std::string to QString.
std::string Str(const Json& v) {
    return wire::ValueText(v);
}

std::string Dump(const Json& v) {
    return wire::DumpCompact(v);
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// Shared body of the GetNewNo functions: which table, which field and which type code are the only
// differences between them. The reply reaches the caller through onDone alone; the bool is what
// CallServiceAsync returned, not the new number.
bool NewNo(const char* tblId, const char* fidName, const std::string& onIdx, TSecondEvent onDone) {
    // ordered_json keeps keys in insertion order, so the request text lists tblID, FidName and
    // OnIdx in the order written here.
    Json req = Json::object();
    req["tblID"] = tblId;
    req["FidName"] = fidName;
    req["OnIdx"] = onIdx;
    return CallServiceAsync("public_model/getNewPBHR", Dump(req), std::move(onDone));
}

// Folds empty text, a parse failure and valid JSON of another kind into one result: "" and "[1]"
// both give {}. Callers can therefore look up keys without checking the type, but cannot tell a
// failure from an empty object.
Json ParseObject(const std::string& text) {
    if (text.empty())
        return Json::object();
    wire::ParseResult r = wire::ParseLenient(text);
    return r.ok && r.value.is_object() ? r.value : Json::object();
}

// Common request of DelUnUpAllData and SaveUnUpAllData. One operation serves both, and only
// ISDelete, sent as a JSON boolean, tells the service which is meant, so a swapped flag would turn
// a save into a delete.
bool UnUpAll(const std::string& srId, bool isDelete, std::string& result, bool showMsg) {
    Json arg = Json::object();
    arg["SRID"] = srId;
    arg["ISDelete"] = isDelete;
    return CallService("Storage_model/saveUnUpAllData", Dump(arg), result, showMsg, true);
}

} // namespace

// The argument is the bare session text, not a JSON object, so it must not go through Dump, which
// would put quotes around it.
bool GetCmmdDepot(std::string& result) {
    // "all" is every warehouse and "" none: the text goes as the session holds it.
    const std::string depot = SessionHost().GetUserDataStr("S", "US_Depot");
    return CallService("Cmmdt_model/GetCmmdDepotR", depot, result, true, true);
}

// When the call fails the combo keeps its old items, because clearing happens only in
// FillTypeSelectRows, after rows have arrived.
bool FillTypeSelect(QComboBox* combo, bool withSubType) {
    std::string rows;
    if (!CallService("Cmmdt_model/GetTypeSelectR", std::string(), rows, true, true))
        return false;
    return FillTypeSelectRows(combo, rows, withSubType);
}

// Works from text alone, without a service call. With a null combo it still parses the rows and
// reports whether they form an array.
bool FillTypeSelectRows(QComboBox* combo, const std::string& rowsText, bool withSubType) {
    // The reply is a bare array, so it is wrapped to give the parser an object: [{"Text":"A"}]
    // becomes {"RowData":[{"Text":"A"}]}.
    wire::ParseResult r = wire::ParseLenient("{\"RowData\":" + rowsText + "}");
    // Done before the parse result is looked at, so a bad reply leaves just the blank item and no
    // rows from an earlier load.
    if (combo) {
        ComboClearItems(combo);
        ComboAddItem(combo, QString(), QString());
    }
    // The order of the tests matters: operator[] on a non-const JSON object would insert a missing
    // key, so contains comes first.
    if (!r.ok || !r.value.contains("RowData") || !r.value["RowData"].is_array())
        return false;
    for (const Json& row : r.value["RowData"]) {
        // value() throws on anything but an object, so other elements are skipped instead of
        // ending the whole load.
        if (!row.is_object())
            continue;
        std::string value = Str(row.value("cmmdtTypeNm", Json()));
        const std::string sub = Str(row.value("subTypeName", Json()));
        // The subtype joins the value, not the shown text: type "A" with subtype "B" gives "A,B",
        // or "A" when withSubType is false or the subtype is empty. Code reading the selected
        // value has to expect both forms.
        if (withSubType && !sub.empty())
            value += "," + sub;
        if (combo)
            ComboAddItem(combo, Q(value), Q(Str(row.value("Text", Json()))));
    }
    return true;
}

// The success flag is not used; an empty val is what counts as nothing received.
Json GetCmmdtType() {
    std::string val;
    CallService("Cmmdt_model/GetType", std::string(), val, true, true);
    if (val.empty())
        return Json::object();
    // A val of [1,2] becomes {"data":[1,2]}, so the caller finds the parsed value under one known
    // key whatever its type.
    wire::ParseResult r = wire::ParseLenient("{\"data\":" + val + "}");
    if (r.ok && r.value.is_object())
        return r.value;
    // Text that does not parse is kept as a JSON string under the same key, so data may be a
    // string as well as a structure.
    Json o = Json::object();
    o["data"] = val;
    return o;
}

// Calls the same operation as GetCmmdrTtlData but builds the argument itself: the id list is
// filled in and the five other keys are sent as empty strings.
bool GetCmmdrTtlDataByIds(const std::string& idList, std::string& result) {
    Json arg = Json::object();
    arg["isEnabled"] = "";
    arg["CmmType"] = "";
    arg["FndNm"] = "";
    arg["TagType"] = "";
    arg["Brand"] = "";
    arg["aIdList"] = idList;
    return CallService("Cmmdt_model/GetCmmdrTtlData", Dump(arg), result, true, true);
}

// There is no return value, so "-1" in result is how a caller learns of a failure. The reply goes
// into a local first, which keeps anything a failed call may leave there out of result.
void UpdateCmmdtPrice(const std::string& args, std::string& result) {
    std::string val;
    if (CallService("Cmmdt_model/updatecmmdtpriceE", args, val, true, true))
        result = val;
    else
        result = "-1";
}

// idList travels as one JSON string, not as an array, and the action goes under the key cz.
bool SetCustState(const std::string& idList, const std::string& action, std::string& result) {
    Json arg = Json::object();
    arg["idList"] = idList;
    arg["cz"] = action;
    return CallService("Cust_model/SetStata", Dump(arg), result, true, true);
}

// The call's flag is dropped and ParseObject settles the outcome. A val holding an array also
// comes back as {}.
Json GetCustTypeList() {
    std::string val;
    CallService("Cust_model/gcttypeListE", std::string(), val, true, true);
    return ParseObject(val);
}

// Rows (1, A), (2, B), (1, A) give "1 A,2 B". On false, a result that was filled earlier is left
// alone once the call has succeeded but the reply is no array; an empty array gives "" and true.
bool GetUserListText(std::string& result) {
    std::string val;
    if (!CallService("Cust_model/getUserList", std::string(), val, true, true))
        return false;
    wire::ParseResult r = wire::ParseLenient(val);
    if (!r.ok || !r.value.is_array())
        return false;
    // The vector keeps the order of the reply, while the set only answers whether an item was
    // seen; a set alone would sort the users.
    std::vector<std::string> items;
    std::set<std::string> seen;
    for (const Json& row : r.value) {
        if (!row.is_object())
            continue;
        const std::string item =
            Str(row.value("CU_ID", Json())) + " " + Str(row.value("CU_Name", Json()));
        // Repeats are judged on id and name together, so one id with two different names stays as
        // two items.
        if (seen.insert(item).second)
            items.push_back(item);
    }
    result.clear();
    for (size_t i = 0; i < items.size(); ++i)
        result += (i ? "," : "") + items[i];
    return true;
}

bool FillUserCombo(QComboBox* combo, bool addBlank) {
    std::string list;
    // The combo is tested first, so a null one costs no service call. If the list fails, the
    // combo's items stay as they were.
    if (!combo || !GetUserListText(list))
        return false;
    ComboLoadPairs(combo, Q(list), addBlank);
    // Selecting comes after loading because the item for the session's US_CustID has to be in the
    // combo before it can be found.
    ComboSelectValue(combo, Q(SessionHost().GetUserDataStr("S", "US_CustID")));
    return true;
}

bool SaveOdreAllData(const std::string& args, std::string& result) {
    // The flag is saved before the refresh, so the caller gets the outcome of the save itself.
    // RefreshItemPrices writes to its own string and leaves result intact.
    const bool ok = CallService("Order_model/saveOdreAllDataE", args, result, false, true);
    RefreshItemPrices();
    return ok;
}

bool SaveUpAllData(const std::string& args, std::string& result) {
    // Same sequence as in SaveOdreAllData: save, refresh regardless of the outcome, then return
    // the flag of the save.
    const bool ok = CallService("Storage_model/saveUpAllData", args, result, false, true);
    RefreshItemPrices();
    return ok;
}

bool GetOdreQry(const std::string& filter, const std::string& reportKind, std::string& result) {
    Json arg = Json::object();
    // filter is stored as a string, so JSON inside it is escaped, not nested: {"a":1} is sent as
    // "{\"a\":1}". The receiver has to parse data a second time.
    arg["data"] = filter;
    arg["QryType"] = reportKind;
    return CallService("public_model/getOdreQryE", Dump(arg), result, true, true);
}

// Differs from SaveUnUpAllData in two ways: ISDelete is true and the gateway may show its message.
bool DelUnUpAllData(const std::string& srId, std::string& result) {
    return UnUpAll(srId, true, result, true);
}

// With messages off, the caller has to act on the returned flag and result itself.
bool SaveUnUpAllData(const std::string& srId, std::string& result) {
    return UnUpAll(srId, false, result, false);
}

// Called after both bulk saves. The reply is discarded and both display flags are off, so a
// refresh adds neither a message nor a spinner to the save before it.
void RefreshItemPrices() {
    std::string ignored;
    CallService("UpdateOrderPrice", std::string(), ignored, false, false);
}

bool LoginToSys(const std::string& loginArgs, std::string& result) {
    return CallService("userperm_model/logintosys", loginArgs, result, true, false);
}

// Unlike its neighbours among the login operations, this one builds its argument: kind goes under
// A and the phone number under PhCode.
bool GetVCode(const std::string& kind, const std::string& phone, std::string& result) {
    Json arg = Json::object();
    arg["A"] = kind;
    arg["PhCode"] = phone;
    return CallService("userperm_model/getVCode", Dump(arg), result, true, false);
}

bool RegUserData(const std::string& args, std::string& result) {
    return CallService("userperm_model/RegUserData", args, result, true, false);
}

bool UpdateUserPass(const std::string& args, std::string& result) {
    return CallService("userperm_model/UpdateUserPass", args, result, true, false);
}

// A separate operation from UpdateUserPass: the path starts with user_mode, not userperm_model,
// and progress is shown. Paths are plain strings that the compiler cannot check, so keep their
// spelling and letter case exactly.
bool UpdatePass(const std::string& args, std::string& result) {
    return CallService("user_mode/UpdatePass", args, result, true, true);
}

// Goes through CallServiceData, so the caller receives JSON in data instead of the text the other
// wrappers return. SaveUserConfigAll is the writing side and takes text.
bool GetUserConfigAll(Json& data) {
    return CallServiceData("Public_model/getUserConfigAll_Tbl", "", data);
}

bool SaveUserConfigAll(const std::string& settings, std::string& result) {
    return CallService("Public_model/saveUserConfigAll_Tbl", settings, result, true, true);
}

bool SaveCmmdtImputAllData(const std::string& args, std::string& result) {
    return CallService("Cmmdt_model/saveCmmdtImputAllData", args, result, true, true);
}

bool ReadCmmdt(const std::string& args, std::string& result) {
    return CallService("Cmmdt_model/readcmmdtE", args, result, true, true);
}

bool GetCmmdrTtlData(const std::string& args, std::string& result) {
    return CallService("Cmmdt_model/GetCmmdrTtlData", args, result, true, true);
}

// Sends the same request as ReadCustData; a change to the Cust_model/readdata path has to be made
// in both.
bool LookupCust(const std::string& args, std::string& result) {
    return CallService("Cust_model/readdata", args, result, true, true);
}

bool GetCustTtlData(const std::string& args, std::string& result) {
    return CallService("Cust_model/GetTtlData", args, result, true, true);
}

bool SaveCust(const std::string& args, std::string& result) {
    return CallService("Cust_model/savedata", args, result, true, true);
}

bool SaveCustGroup(const std::string& args, std::string& result) {
    return CallService("Cust_model/saveGroupdata", args, result, true, true);
}

bool ReadCustData(const std::string& args, std::string& result) {
    return CallService("Cust_model/readdata", args, result, true, true);
}

bool ReadCustGroups(std::string& result) {
    return CallService("Cust_model/readCGroup", std::string(), result, true, true);
}

// The nine GetBasicIn functions share one operation and differ only in the label that selects the
// list. The label is sent as bare text, so its characters are part of the request and must not be
// translated or reworded. This source file has to stay in its present encoding for the same
// reason.
bool GetBasicInCmmdtTag(std::string& result) {
    return CallService("public_model/GetBasicInText", "商品标签", result, true, true);
}

bool GetBasicInDelivery(std::string& result) {
    return CallService("public_model/GetBasicInText", "发货方式", result, true, true);
}

bool GetBasicInContact(std::string& result) {
    return CallService("public_model/GetBasicInText", "联系方式", result, true, true);
}

bool GetBasicInAccount(std::string& result) {
    return CallService("public_model/GetBasicInText", "结算账户", result, true, true);
}

bool GetBasicInIncomeType(std::string& result) {
    return CallService("public_model/GetBasicInText", "其它收入类别", result, true, true);
}

// This label begins with 其他, while the one in GetBasicInIncomeType begins with 其它. They are
// different characters, so aligning the two would change a request.
bool GetBasicInExpenseType(std::string& result) {
    return CallService("public_model/GetBasicInText", "其他支出类别", result, true, true);
}

bool GetBasicInPurchaseCost(std::string& result) {
    return CallService("public_model/GetBasicInText", "进货入库费用说明", result, true, true);
}

bool GetBasicInAssemblyFee(std::string& result) {
    return CallService("public_model/GetBasicInText", "装配及组装单费用说明", result, true, true);
}

bool GetBasicInStockOutType(std::string& result) {
    return CallService("public_model/GetBasicInText", "出库单类型", result, true, true);
}

// The four GetSuppJson functions share one operation, and a bare word (cust, all, supp or cmmdt)
// chooses the set returned.
bool GetSuppJsonCust(std::string& result) {
    return CallService("Cust_model/getsuppjson", "cust", result, true, true);
}

bool GetSuppJsonAll(std::string& result) {
    return CallService("Cust_model/getsuppjson", "all", result, true, true);
}

bool GetSuppJsonSupp(std::string& result) {
    return CallService("Cust_model/getsuppjson", "supp", result, true, true);
}

bool GetSuppJsonCmmdt(std::string& result) {
    return CallService("Cust_model/getsuppjson", "cmmdt", result, true, true);
}

// Messages are off here, unlike in the order functions that follow, so a caller must check the
// flag to notice a failure.
bool UnAuditOdre(const std::string& args, std::string& result) {
    return CallService("Order_model/UnAuditing", args, result, false, true);
}

bool DelOdre(const std::string& args, std::string& result) {
    return CallService("Order_model/delodre", args, result, true, true);
}

// Sends exactly what DelOdre sends; whether a whole order or a row is meant can only be expressed
// in args.
bool DelOdreRow(const std::string& args, std::string& result) {
    return CallService("Order_model/delodre", args, result, true, true);
}

bool ReadOdreDataRow(const std::string& args, std::string& result) {
    return CallService("Order_model/readDataRowE", args, result, true, true);
}

bool GetOdreTtlData(const std::string& args, std::string& result) {
    return CallService("Order_model/GetOdreTtlDataE", args, result, true, true);
}

bool GetSellTtlData(const std::string& args, std::string& result) {
    return CallService("Order_model/GetSellTtlDataE", args, result, true, true);
}

// The path is spelled sellToOder, which does not match the function's name; it is the string that
// reaches the service.
bool SellToOdre(const std::string& args, std::string& result) {
    return CallService("Order_model/sellToOder", args, result, true, true);
}

bool GetAutoOdres(const std::string& args, std::string& result) {
    return CallService("Order_model/AutoOdres", args, result, true, true);
}

bool GetSellPrice(const std::string& args, std::string& result) {
    return CallService("Storage_model/getSellprice", args, result, true, true);
}

bool GetOrderPrice(const std::string& args, std::string& result) {
    return CallService("Storage_model/getOrderprice", args, result, true, true);
}

bool ReadAccAndDList(std::string& result) {
    return CallService("Storage_model/readAccAndDList", std::string(), result, true, true);
}

// Write-off reads use the financehx_r_model prefix, while SaveWriteOffData goes to
// financehx_model.
bool GetWriteOffList(const std::string& args, std::string& result) {
    return CallService("financehx_r_model/GetWriteOffList", args, result, true, true);
}

bool GetCustFinanceTipHXDataRow(const std::string& args, std::string& result) {
    return CallService("financehx_r_model/GetCustFinanceTipHXDataRow", args, result, true, true);
}

bool GetInvoiceData(const std::string& args, std::string& result) {
    return CallService("Storage_model/GetInvoiceData", args, result, true, true);
}

bool GetInvoiceEdtData(const std::string& args, std::string& result) {
    return CallService("Storage_model/GetInvoiceEdtData", args, result, true, true);
}

bool GetInvoiceDataList(const std::string& args, std::string& result) {
    return CallService("Storage_model/GetInvoiceDataList", args, result, true, true);
}

bool GetStorageReport(const std::string& args, std::string& result) {
    return CallService("Storage_model/getstoragereportE", args, result, true, true);
}

bool SaveInvoiceData(const std::string& args, std::string& result) {
    return CallService("Storage_model/SaveInvoiceData", args, result, true, true);
}

bool DelInvoiceData(const std::string& args, std::string& result) {
    return CallService("Storage_model/DelInvoiceData", args, result, true, true);
}

bool SaveWriteOffData(const std::string& args, std::string& result) {
    return CallService("financehx_model/SaveWriteOffData", args, result, true, true);
}

bool InsertFnncM(const std::string& args, std::string& result) {
    return CallService("finance_model/insertFnncM", args, result, true, true);
}

// The finance lists are read under Storage_model, although ReadFinanceDataRow goes to
// finance_model, so the prefix cannot be inferred from the function's name.
bool ReadFinanceDataList(const std::string& args, std::string& result) {
    return CallService("Storage_model/readFinanceDataList", args, result, true, true);
}

bool ReadFinanceOtherDataList(const std::string& args, std::string& result) {
    return CallService("Storage_model/readFinanceOtherDataList", args, result, true, true);
}

bool ReadFinanceDataRow(const std::string& args, std::string& result) {
    return CallService("finance_model/readFinanceDataRow", args, result, true, true);
}

// Finance_model has a capital F here and a small one in ReadFinanceDataRow. The variant ending in
// S uses Storage_model instead.
bool ReadFinanceAccountsDataRow(const std::string& args, std::string& result) {
    return CallService("Finance_model/readFinanceAccountsDataRow", args, result, true, true);
}

bool ReadFinanceAccountsDataRowS(const std::string& args, std::string& result) {
    return CallService("Storage_model/readFinanceAccountsDataRowS", args, result, true, true);
}

bool CostAdjustment(const std::string& args, std::string& result) {
    return CallService("Storage_model/CostAdjustment", args, result, true, true);
}

bool UnCostAdjustment(const std::string& args, std::string& result) {
    return CallService("Storage_model/UnCostAdjustment", args, result, true, true);
}

bool DelCostAdjustment(const std::string& args, std::string& result) {
    return CallService("Storage_model/DelCostAdjustment", args, result, true, true);
}

// The three ReadSRData functions call three distinct operations: readSRDataE, readSRDataE_DB and
// readSRDataSE_DB.
bool ReadSRData(const std::string& args, std::string& result) {
    return CallService("Storage_model/readSRDataE", args, result, true, true);
}

bool ReadSRDataDB(const std::string& args, std::string& result) {
    return CallService("Storage_model/readSRDataE_DB", args, result, true, true);
}

bool ReadSRDataSDB(const std::string& args, std::string& result) {
    return CallService("Storage_model/readSRDataSE_DB", args, result, true, true);
}

bool TakeStock(const std::string& args, std::string& result) {
    return CallService("Storage_model/TakeStock", args, result, true, true);
}

bool GetTakeStockRow(const std::string& args, std::string& result) {
    return CallService("Storage_model/GetTakeStockRow", args, result, true, true);
}

bool SaveTakeStock(const std::string& args, std::string& result) {
    return CallService("Storage_model/SaveTakeStock", args, result, true, true);
}

// The operation has no Get in its name; the same holds for GetCostAdjustmentData and
// GetCustFinance.
bool GetTakeStockList(const std::string& args, std::string& result) {
    return CallService("Storage_model/TakeStockList", args, result, true, true);
}

bool InitializeStock(const std::string& args, std::string& result) {
    return CallService("Storage_model/InitializeStock", args, result, true, true);
}

bool SaveInitializeStock(const std::string& args, std::string& result) {
    return CallService("Storage_model/SaveInitializeStock", args, result, true, true);
}

bool GetCostAdjustmentData(const std::string& args, std::string& result) {
    return CallService("Storage_model/CostAdjustmentData", args, result, true, true);
}

bool GetCustFinance(const std::string& args, std::string& result) {
    return CallService("Storage_model/CustFinance", args, result, true, true);
}

bool GetCustFinanceTipHXData(const std::string& args, std::string& result) {
    return CallService("financehx_r_model/GetCustFinanceTipHXData", args, result, true, true);
}

bool GetTableData(const std::string& args, std::string& result) {
    return CallService("Storage_model/getTableDataE", args, result, true, true);
}

// Same operation as GetTableData, so the two stay interchangeable only while both paths are equal.
bool GetStrgWnTableData(const std::string& args, std::string& result) {
    return CallService("Storage_model/getTableDataE", args, result, true, true);
}

bool GetIMEICommdtList(const std::string& args, std::string& result) {
    return CallService("Storage_model/getIMEICommdtList", args, result, true, true);
}

bool ReadInstaOrDismData(const std::string& args, std::string& result) {
    return CallService("Storage_model/readInstaOrDismData", args, result, true, true);
}

bool ReadInstaOrDismDataList(const std::string& args, std::string& result) {
    return CallService("Storage_model/readInstaOrDismDataList", args, result, true, true);
}

bool SaveTempletData(const std::string& args, std::string& result) {
    return CallService("Storage_model/saveTempletData", args, result, true, true);
}

bool ReadTempletData(const std::string& args, std::string& result) {
    return CallService("Storage_model/readTempletData", args, result, true, true);
}

bool DelTempletData(const std::string& args, std::string& result) {
    return CallService("Storage_model/DelTempletData", args, result, true, true);
}

// The flag chooses the type code: true asks with 10012, false with 10011. The table and field are
// shared with GetNewNoFinanceOther and GetNewNoTransferAccounts.
bool GetNewNoFinance(bool kindFlag, TSecondEvent onDone) {
    return NewNo("1006", "F_code", kindFlag ? "10012" : "10011", std::move(onDone));
}

bool GetNewNoFinanceOther(bool kindFlag, TSecondEvent onDone) {
    return NewNo("1006", "F_code", kindFlag ? "10031" : "10030", std::move(onDone));
}

bool GetNewNoTransferAccounts(TSecondEvent onDone) {
    return NewNo("1006", "F_code", "10032", std::move(onDone));
}

// The one number request made against table 1035 and field W_Code.
bool GetNewNoWriteOff(TSecondEvent onDone) {
    return NewNo("1035", "W_Code", "10026", std::move(onDone));
}

// Here true gives the lower code, 10002, and false 10003, the reverse of the finance pair.
// GetNewNoStrgWn and GetNewNoInstall follow this order too, so check the mapping before reusing a
// flag.
bool GetNewNoStrgUp(bool kindFlag, TSecondEvent onDone) {
    return NewNo("1016", "SR_Code", kindFlag ? "10002" : "10003", std::move(onDone));
}

bool GetNewNoStrgWn(bool kindFlag, TSecondEvent onDone) {
    return NewNo("1016", "SR_Code", kindFlag ? "10005" : "10006", std::move(onDone));
}

bool GetNewNoDepotTo(TSecondEvent onDone) {
    return NewNo("1016", "SR_Code", "10007", std::move(onDone));
}

// The type code comes from the caller and is sent unchanged, whereas the other GetNewNo functions
// fix theirs here.
bool GetNewNoCostAdjustment(const std::string& billTypeCode, TSecondEvent onDone) {
    return NewNo("1016", "SR_Code", billTypeCode, std::move(onDone));
}

bool GetNewNoInstall(bool kindFlag, TSecondEvent onDone) {
    return NewNo("1016", "SR_Code", kindFlag ? "10022" : "10023", std::move(onDone));
}

} // namespace core
