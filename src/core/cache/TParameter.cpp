/*
 * Answers lookups over fixed tables: which operation names are handled locally, which table a
 * numeric code names, and which codes a synchronisation or a purge covers. Operation names are
 * normalised into qClientFunList when it is filled and again at each query, so both sides compare
 * in the same form.
 */
#include "TParameter.h"

#include <QRegularExpression>

namespace core {

namespace {

// ClientFunIndex returns the position in this list (readcmmdtE is 0, GetDepotRow is 27), so
// inserting or moving an entry changes the numbers of others.
const char* const kClientFunctions[] = {
    "Cmmdt_model/readcmmdtE",
    "Cust_model/getsuppjson",
    "Cust_model/readdata",
    "public_model/GetBasicInText",
    "Cmmdt_model/GetCmmdDepotR",
    "Cust_model/getUserList",
    "public_model/getNewPBHR",
    "Cmmdt_model/readcmmdtList",
    "Storage_model/readAccAndDList",
    "Cust_model/gcttypeListE",
    "Cmmdt_model/GetTypeSelectR",
    "Storage_model/getTableHadE",
    "order_model/GetOdreTtlColE",
    "Cmmdt_model/GetAllTypeList",
    "Cmmdt_model/GetCmmdUnitR",
    "Cmmdt_model/GetPrER",
    "Cmmdt_model/GetCmmdtBhR",
    "Cmmdt_model/GetDepotTable",
    "Cmmdt_model/GetType",
    "Cmmdt_model/GetCmmdrTtlColE",
    "Cmmdt_model/GetCmmdrTtlData",
    "userperm_model/logintosys",
    "updateclient_model/getdatatimenew",
    "Storage_model/getOrderprice",
    "Storage_model/getSellprice",
    "UpdateOrderPrice",
    "UpdateSellPrice",
    "GetDepotRow",
};

struct CodeName {
    int code;
    const char* name;
};
const CodeName kTables[] = {
    {1001, "basicin"},
    {1002, "cmmdt"},
    {1003, "cmmdttype"},
    {1004, "cmmdprnm"},
    {1005, "depot"},
    {1009, "sys_recordno"},
    {1013, "t_ItemPrice"},
    {1021, "t_customer"},
    {1025, "t_custgroup"},
    {1038, "cmmdtunit"},
    {1039, "sys_recordnouser"},
    {1041, "t_user"},
    {1042, "t_config"},
    {1044, "t_usergroup"},
    {1046, "sys_help"},
    {1048, "t_delrowlog"},
};

// " Cmmdt_model / GetType" becomes "cmmdt_model/gettype"; blanks inside the name go too.
QString Normalised(const QString& name) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return QString(name).remove(blanks).toLower();
}

} // namespace

TParameter::TParameter() {
    SetClientFunList();
}

void TParameter::SetClientFunList() {
    // Cleared first, so that a second call rebuilds the list instead of doubling it.
    qClientFunList.clear();
    for (const char* f : kClientFunctions)
        qClientFunList << Normalised(QString::fromLatin1(f));
}

bool TParameter::IsClientFunList(const QString& aFun) const {
    return ClientFunIndex(aFun) >= 0;
}

int TParameter::ClientFunIndex(const QString& aFun) const {
    const QString n = Normalised(aFun);
    if (n.isEmpty())
        return -1;
    return qClientFunList.indexOf(n);
}

// Compares as a number: " 1002 " gives cmmdt, while "1002a" and unlisted codes give an empty
// string.
QString TParameter::TableIdToName(const QString& TabelID) {
    bool ok = false;
    const int code = TabelID.trimmed().toInt(&ok);
    if (!ok)
        return {};
    for (const auto& t : kTables)
        if (t.code == code)
            return QString::fromLatin1(t.name);
    return {};
}

TParameter& Parameter() {
    static TParameter instance;
    return instance;
}

QStringList AllSyncCodes() {
    return {"1001", "1002", "1003", "1004", "1005", "1009", "1013",
            "1021", "1025", "1038", "1041", "1042", "1048"};
}

// Differs from AllSyncCodes by leaving out 1009 and adding 1039 and 1044.
QStringList PurgeCodes() {
    return {"1001", "1002", "1003", "1004", "1005", "1013", "1021",
            "1025", "1038", "1039", "1041", "1042", "1044", "1048"};
}

QStringList SyncCodeList(const QString& codeList) {
    const QString t = codeList.trimmed();
    if (t.isEmpty() || t.compare(QStringLiteral("all"), Qt::CaseInsensitive) == 0)
        return AllSyncCodes();
    // "1002, ,1005" gives 1002, 1005, 1048: blank parts are dropped and the others trimmed.
    QStringList codes;
    for (const QString& c : t.split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!c.trimmed().isEmpty())
            codes << c.trimmed();
    codes << QStringLiteral("1048");
    return codes;
}

// An exact text match, so the code must arrive without blanks around it, as SyncCodeList gives it.
bool IsSharedTableCode(const QString& code) {
    return code == QLatin1String("1009") || code == QLatin1String("1046");
}

} // namespace core
