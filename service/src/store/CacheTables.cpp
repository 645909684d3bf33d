/*
 * Holds the fixed definitions of the synchronised tables and answers lookups on them by code,
 * table name or column name. BuildTables fills one vector in ascending code order, and CacheTables
 * keeps it as a constant built on first use. The lookups scan that vector from the front and hand
 * out pointers into it, or null when nothing matches. Since the list is not changed after it is
 * built, those pointers stay valid and need no freeing.
 */
#include "store/CacheTables.h"

#include "store/Db.h"

namespace store {

namespace {
// One-letter names keep the column lists below readable as grids. The kind decides how a value is
// stored and sent, so changing a letter changes both the store's column and what clients receive.
constexpr ColKind I = ColKind::Int;
constexpr ColKind T = ColKind::Text;
constexpr ColKind D = ColKind::Dec;
constexpr ColKind M = ColKind::Money;

// The entries are filled by position, and the two closing flags are perAccount and then autoId.
// Both are bool, so swapping them still compiles but gives a table the wrong ownership and the
// wrong source of ids.
std::vector<CacheTableDef> BuildTables() {
    std::vector<CacheTableDef> t;
    // The one table whose primary key includes UserCode: two accounts may both hold the same
    // b_Key. The other per-account tables are keyed by the id alone, so there an id belongs to a
    // single account. The key is text supplied with the row, hence no store-assigned id.
    t.push_back({1001,
                 "basicin",
                 {{"b_Key", T}, {"b_Value", T}},
                 {"UserCode", "b_Key"},
                 "b_Key",
                 true,
                 false});
    // Main commodities and their variants share this table, and c_PID ties a variant to its main
    // row. The six price columns are Money, so clients get 12.5 as "12.50"; c_minNum and c_maxNum
    // are plain Dec and get no such padding.
    t.push_back({1002,
                 "cmmdt",
                 {{"c_ID", I},        {"c_PID", I},       {"c_MCode", T},     {"c_Code", T},
                  {"c_Name", T},      {"c_spec", T},      {"c_Py", T},        {"c_Type", T},
                  {"c_Tag", T},       {"c_Brand", T},     {"c_isDisable", I}, {"c_isPrp", I},
                  {"c_PrVal", T},     {"c_prNm", T},      {"c_prpList", T},   {"c_QRcode", T},
                  {"c_npPrice", M},   {"c_Price", M},     {"c_wPrice", M},    {"c_vipPrice", M},
                  {"c_lowPrice", M},  {"c_openPrice", M}, {"c_isShel", I},    {"c_Shel", I},
                  {"c_reShel", I},    {"c_isReDepot", I}, {"c_minNum", D},    {"c_maxNum", D},
                  {"c_isIMEI", I},    {"c_isUnt", I},     {"c_Units", T},     {"c_UnitsB", T},
                  {"c_UnitsBase", T}, {"c_enUnt", T},     {"c_outUnt", T},    {"c_dDepot", T},
                  {"c_Fre", T},       {"c_PCode", T},     {"c_PrBl", T},      {"c_imgUrl", T},
                  {"c_Note", T}},
                 {"c_ID"},
                 "c_ID",
                 true,
                 true});
    t.push_back({1003,
                 "cmmdttype",
                 {{"ct_ID", I}, {"cmmdtTypeNm", T}, {"parentTypeNm", T}, {"typeLvl", I}},
                 {"ct_ID"},
                 "ct_ID",
                 true,
                 true});
    t.push_back({1004,
                 "cmmdprnm",
                 {{"cp_ID", I}, {"cp_nm", T}, {"cp_vle", T}},
                 {"cp_ID"},
                 "cp_ID",
                 true,
                 true});
    t.push_back({1005,
                 "depot",
                 {{"d_ID", I},
                  {"d_dname", T},
                  {"d_dstate", I},
                  {"d_dadd", T},
                  {"d_dtel", T},
                  {"d_type", T},
                  {"d_node", T}},
                 {"d_ID"},
                 "d_ID",
                 true,
                 true});
    // Neither per account nor numbered by the store: the rows have no UserCode, and re_code has to
    // come with the row.
    t.push_back({1009,
                 "sys_recordno",
                 {{"re_code", I},
                  {"re_name", T},
                  {"re_prefix", T},
                  {"re_tableCode", I},
                  {"re_Type", T},
                  {"re_Jrsd", T}},
                 {"re_code"},
                 "re_code",
                 false,
                 false});
    // These two prices are Dec and not Money, so clients are not promised two decimals here as
    // they are for the prices in cmmdt.
    t.push_back({1013,
                 "t_ItemPrice",
                 {{"IP_ID", I},
                  {"IP_CmID", I},
                  {"IP_SuppID", I},
                  {"IP_CG_LatestPrice", D},
                  {"IP_XS_LatestPrice", D}},
                 {"IP_ID"},
                 "IP_ID",
                 true,
                 true});
    t.push_back({1021,
                 "t_customer",
                 {{"CU_ID", I},       {"CU_Code", T},     {"CU_Py", T},        {"CU_Name", T},
                  {"CU_Taxrate", D},  {"CU_Cntt", T},     {"CU_LXFS", T},      {"CU_isDisable", I},
                  {"CU_IsSupp", I},   {"CU_IsCust", I},   {"CU_IsUser", I},    {"CU_UserID", I},
                  {"CU_Type", T},     {"CU_Group", T},    {"CU_PriceType", T}, {"CU_Sex", T},
                  {"CU_Contacts", T}, {"CU_CnttTelA", T}, {"CU_HM", T},        {"CU_WX", T},
                  {"CU_Address", T},  {"CU_Account", T},  {"CU_AccNum", T},    {"CU_OpBnk", T},
                  {"CU_Dutynum", T},  {"CU_Checkout", T}, {"CU_qcPay", D},     {"CU_qcPre", D},
                  {"CU_qcSF", D},     {"CU_BZ", T}},
                 {"CU_ID"},
                 "CU_ID",
                 true,
                 true});
    t.push_back({1025,
                 "t_custgroup",
                 {{"CG_ID", I}, {"CG_Name", T}, {"CG_Node", T}, {"CG_PriceType", T}},
                 {"CG_ID"},
                 "CG_ID",
                 true,
                 true});
    // cu_ID differs only in case from CU_ID of t_customer. SQLite ignores case in column names, so
    // a statement joining both tables must qualify them, while FindColumn does tell them apart.
    t.push_back({1038,
                 "cmmdtunit",
                 {{"cu_ID", I}, {"cu_Unt", T}, {"cu_isUnt", I}},
                 {"cu_ID"},
                 "cu_ID",
                 true,
                 true});
    t.push_back({1039,
                 "sys_recordnouser",
                 {{"reu_ID", I}, {"reu_code", I}, {"reu_NewDate", T}},
                 {"reu_ID"},
                 "reu_ID",
                 true,
                 true});
    // Users as clients may see them: never a password.
    t.push_back({1041,
                 "t_user",
                 {{"US_ID", I},
                  {"US_Name", T},
                  {"US_GropID", I},
                  {"US_IsMain", I},
                  {"US_State", I},
                  {"US_StateTxt", T},
                  {"US_Dept", T},
                  {"US_Depot", T},
                  {"US_CustID", I},
                  {"US_Idx", I}},
                 {"US_ID"},
                 "US_ID",
                 true,
                 false});
    // The key is cf_ID alone, so unlike in basicin the primary key does not stop an account from
    // having two rows with the same cf_Key.
    t.push_back({1042,
                 "t_config",
                 {{"cf_ID", I}, {"cf_Key", T}, {"cf_Value", T}},
                 {"cf_ID"},
                 "cf_ID",
                 true,
                 true});
    t.push_back({1044,
                 "t_usergroup",
                 {{"UG_ID", I}, {"UG_Name", T}, {"UG_Type", T}, {"UG_Node", T}, {"UG_List", T}},
                 {"UG_ID"},
                 "UG_ID",
                 true,
                 true});
    // Shared by all accounts like sys_recordno, but here the store does assign the ids.
    t.push_back({1046,
                 "sys_help",
                 {{"H_ID", I}, {"H_Model", T}, {"H_Cpt", T}, {"H_Text", T}},
                 {"H_ID"},
                 "H_ID",
                 false,
                 true});
    // The deletion log is itself a synchronised table with store-assigned ids. It has to stay the
    // last entry, so a new table goes above it.
    t.push_back({1048,
                 "t_delrowlog",
                 {{"DEL_ID", I}, {"DEL_ReCode", I}, {"DEL_Key", T}, {"DEL_DelID", T}},
                 {"DEL_ID"},
                 "DEL_ID",
                 true,
                 true});
    return t;
}
} // namespace

// The local static is built on the first call, and C++ guarantees that this happens once even when
// threads race for it.
const std::vector<CacheTableDef>& CacheTables() {
    static const std::vector<CacheTableDef> tables = BuildTables();
    return tables;
}

// Null marks an unknown code, which callers must check for, since codes also arrive from clients
// in their stamps.
const CacheTableDef* CacheTableByCode(int code) {
    for (const auto& t : CacheTables())
        if (t.code == code)
            return &t;
    return nullptr;
}

// The comparison is exact, so "CMMDT" does not find cmmdt although SQLite would accept either
// spelling.
const CacheTableDef* CacheTableByName(const std::string& name) {
    for (const auto& t : CacheTables())
        if (name == t.name)
            return &t;
    return nullptr;
}

// Looks only at the listed columns: UserCode and UpdateDate give null although the tables have
// them. The result points into `def` and lives as long as it does.
const ColumnDef* FindColumn(const CacheTableDef& def, const std::string& column) {
    for (const auto& c : def.columns)
        if (column == c.name)
            return &c;
    return nullptr;
}

// Raise this when the table layout changes. A local database file is rewritten only when it is
// older than this number, so without a raise an existing file keeps its old layout.
int LocalDatabaseVersion() {
    return 1;
}

// Passes on the store's clock text. Changes since a stamp are found by comparing text, so the
// fixed width of NowText is part of the contract.
std::string NowStamp() {
    return NowText();
}

} // namespace store
