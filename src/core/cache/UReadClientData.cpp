/*
 * Answers query requests from the local SQLite cache instead of the service. A request is JSON
 * with a QryType name and a QryData text: TryClientData checks the name, the shared reader turns
 * it into a position, and Answer runs the matching queries and writes the reply as text. A false
 * return means the request was not answered here, while true with qisToServer lowered means it was
 * answered as a failure. List windows can take commodity rows one by one through
 * ReadCommodityListRows, past the JSON. Both paths share one reader and a busy flag, and
 * InstallCacheServices has to run before the gateway can reach any of this.
 */
#include "UReadClientData.h"

#include "TParameter.h"
#include "UCacheSync.h"
#include "core/gateway/ClientSettings.h"
#include "core/gateway/UDataServer.h"
#include "core/gateway/UPingServerConn.h"
#include "core/login/LoginCache.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "core/util/UTimerTask.h"
#include "wire/Json.h"
#include "wire/Scrambler.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>
#include <cstring>
#include <unordered_set>

namespace core {

namespace {

// One reader for the whole program, created by whichever entry point needs it first and kept until
// FreeClientData, so its connection and its index check are reused between requests.
std::unique_ptr<TReadClientData> gClientData;
// Set while the shared reader is working. It is a plain bool, so it orders calls that nest on one
// thread and does not guard against a second thread.
bool gBusy = false;

// Positions as Parameter().ClientFunIndex returns them, so the numbers must stay in step with that
// list. Positions without a name here, such as 6 or 11, end in the default branch of Answer and
// are not answered locally.
enum Pos {
    pReadCmmdt = 0,
    pSuppJson = 1,
    pReadCust = 2,
    pBasicIn = 3,
    pDepotR = 4,
    pUserList = 5,
    pCmmdtList = 7,
    pAccAndD = 8,
    pGroupType = 9,
    pTypeSelect = 10,
    pAllType = 13,
    pUnitR = 14,
    pPrER = 15,
    pDepotTable = 17,
    pType = 18,
    pTtlData = 20,
    pLogin = 21,
    pOrderPrice = 23,
    pSellPrice = 24,
    pUpdOrderPrice = 25,
    pUpdSellPrice = 26,
    pDepotRow = 27,
};

std::string Text(const Json& v) {
    return wire::ValueText(v);
}
// A missing key reads as an empty text, so callers test for emptiness alone and need no separate
// check that the key exists.
std::string Field(const Json& row, const char* key) {
    auto it = row.find(key);
    return it == row.end() ? std::string() : Text(*it);
}
std::string Dump(const Json& v) {
    return wire::DumpCompact(v);
}
// Blank pieces are dropped and the others trimmed: " 3, ,5" gives "3" and "5".
QStringList CommaItems(const std::string& s) {
    QStringList out;
    for (const QString& p : QString::fromStdString(s).split(QLatin1Char(','), Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            out << p.trimmed();
    return out;
}
// "col IN (?, ?, ...)" with its values.
std::string InList(const char* col, const QStringList& items, Json& args) {
    // Two items on d_ID give "d_ID IN (?, ?)" and append two values to args. The caller must add
    // this text to its SQL at the same point in the order, because the values are bound by
    // position. No items give "IN ()", which SQLite accepts and which matches no row.
    std::string sql = std::string(col) + " IN (";
    for (int i = 0; i < items.size(); ++i) {
        sql += i ? ", ?" : "?";
        args.push_back(items[i].toStdString());
    }
    return sql + ")";
}

// The basicin table wins over sys_basicin, even when its row holds an empty value; the second
// table is asked when the first has no row for the key. A key in neither gives an empty text.
std::string BasicIn(TSQLiteDB& db, const std::string& key) {
    if (auto r = db.getRow("basicin", SqlFilter("b_Key = ?", Json::array({key})), "b_Value"))
        return Field(*r, "b_Value");
    if (auto r = db.getRow("sys_basicin", SqlFilter("b_Key = ?", Json::array({key})), "b_Value"))
        return Field(*r, "b_Value");
    return {};
}

// Returns "id name" pieces joined by commas and sorted by name, for rows whose d_dstate is 0. Id 3
// named Main becomes "3 Main".
std::string DepotList(TSQLiteDB& db, const std::string& arg) {
    Json args = Json::array();
    std::string where = "d_dstate = 0";
    // "all" is every warehouse; anything else lists the ids, so "" is none.
    const std::string a = QString::fromStdString(arg).trimmed().toStdString();
    if (a.empty())
        return {};
    // The ids narrow the d_dstate condition rather than replace it, so a listed id with another
    // state is still left out.
    if (a != "all")
        where += " AND " + InList("d_ID", CommaItems(a), args);
    QStringList pieces;
    for (const Json& r :
         db.getRows("depot", SqlFilter(where, args), "d_ID, d_dname", "d_dname ASC")) {
        const QString p = QString::fromStdString(Field(r, "d_ID") + " " + Field(r, "d_dname"));
        if (!pieces.contains(p))
            pieces << p;
    }
    return pieces.join(QLatin1Char(',')).toStdString();
}

// An empty arg takes the units of every row; any other text must equal cu_isUnt. Units stay in
// rowid order and repeated names are kept, unlike the warehouse pieces above.
std::string UnitList(TSQLiteDB& db, const std::string& arg) {
    Json rows = arg.empty() ? db.getRows("cmmdtunit", {}, "cu_Unt", "rowid")
                            : db.getRows("cmmdtunit", SqlFilter("cu_isUnt = ?", Json::array({arg})),
                                         "cu_Unt", "rowid");
    QStringList units;
    for (const Json& r : rows)
        units << QString::fromStdString(Field(r, "cu_Unt"));
    return units.join(QLatin1Char(',')).toStdString();
}

// The array sits under "data" because one answer sends the whole object; the combined answer for
// pAllType takes the array out again.
Json PropertyList(TSQLiteDB& db) {
    Json data = Json::array();
    for (const Json& r : db.getRows("cmmdprnm", {}, "cp_nm, cp_vle", "rowid"))
        data.push_back({{"nm", Field(r, "cp_nm")}, {"val", Field(r, "cp_vle")}});
    return Json{{"data", data}};
}

// parents is the comma-joined path of all ancestors from the top down, without the category's own
// name, and is empty for a top category. lvl comes through atoi, so a text that is no number
// counts as 0.
struct Cat {
    std::string name, parents;
    int lvl;
};
std::vector<Cat> Categories(TSQLiteDB& db) {
    std::vector<Cat> cats;
    for (const Json& r : db.getRows("cmmdttype", {}, "*", "rowid"))
        cats.push_back({Field(r, "cmmdtTypeNm"), Field(r, "parentTypeNm"),
                        std::atoi(Field(r, "typeLvl").c_str())});
    return cats;
}

// Builds the nodes directly below path by scanning the whole list, then calls itself with the path
// one name longer. Under "全部类别,Food" it finds the categories whose parents is "Food". Comparing
// whole paths keeps equal names in different branches apart.
Json TreeNodes(const std::vector<Cat>& cats, const std::string& path) {
    Json nodes = Json::array();
    for (const Cat& c : cats) {
        const std::string key = c.parents.empty() ? "全部类别" : "全部类别," + c.parents;
        if (key != path)
            continue;
        Json node{{"text", c.name}};
        Json sub = TreeNodes(cats, key + "," + c.name);
        // A leaf gets no "nodes" key at all, rather than an empty array.
        if (!sub.empty())
            node["nodes"] = sub;
        nodes.push_back(node);
    }
    return nodes;
}

// The value that this category's direct children carry in parents: Tea under Food gives
// "Food,Tea", and a top category gives its bare name.
std::string PathOf(const Cat& c) {
    return c.parents.empty() ? c.name : c.parents + "," + c.name;
}
// Lists every name below path, deepest first: if Food holds Tea and Tea holds Green, the result
// for "Food" is "Green,Tea". The category at path itself is not in it, and a leaf gives an empty
// text.
std::string Descendants(const std::vector<Cat>& cats, const std::string& path) {
    QStringList out;
    for (const Cat& c : cats)
        if (c.parents == path) {
            const std::string sub = Descendants(cats, PathOf(c));
            if (!sub.empty())
                out << QString::fromStdString(sub);
            out << QString::fromStdString(c.name);
        }
    return out.join(QLatin1Char(',')).toStdString();
}
// Appends each child and then that child's own subtree before the next sibling, so the flat list
// reads as a tree from top to bottom.
void EmitChildren(const std::vector<Cat>& cats, const std::string& path, Json& out) {
    for (const Cat& c : cats)
        if (c.parents == path) {
            // The indent is lvl + 1 spaces, so a level 1 category is shown after two spaces and
            // the branch sign, and a level 2 category after three.
            out.push_back({{"cmmdtTypeNm", c.name},
                           {"parentTypeNm", c.parents},
                           {"Text", std::string(size_t(c.lvl + 1), ' ') + "├" + c.name},
                           {"subTypeName", Descendants(cats, PathOf(c))}});
            EmitChildren(cats, PathOf(c), out);
        }
}
Json TypeChoiceList(TSQLiteDB& db) {
    const auto cats = Categories(db);
    Json out = Json::array();
    // Top entries are picked by level 0 and shown without indent or branch sign. Their bare name
    // serves as the path for everything below, which relies on a level 0 row having no parents.
    for (const Cat& c : cats)
        if (c.lvl == 0) {
            out.push_back({{"cmmdtTypeNm", c.name},
                           {"parentTypeNm", c.parents},
                           {"Text", c.name},
                           {"subTypeName", Descendants(cats, c.name)}});
            EmitChildren(cats, c.name, out);
        }
    return out;
}
// Wraps all categories in one made-up root. Its text must equal the prefix TreeNodes puts before
// each path, or no category would match and the tree would be the root alone.
Json TypeTree(TSQLiteDB& db) {
    Json root{{"text", "全部类别"}};
    Json nodes = TreeNodes(Categories(db), "全部类别");
    if (!nodes.empty())
        root["nodes"] = nodes;
    return Json::array({root});
}

// Turns the JSON filter text into a WHERE clause with bound values. Text that does not parse to an
// object counts as an empty filter, which leaves just the starting condition.
// {"isEnabled":"0","CmmType":"A,B"} with parentsOnly false gives "1 = 1 AND c_isDisable = 0 AND
// c_Type IN (?, ?)" with the values A and B.
SqlFilter CommodityFilter(const std::string& argText, bool parentsOnly) {
    wire::ParseResult p = wire::ParseLenient(argText);
    const Json f = p.ok && p.value.is_object() ? p.value : Json::object();
    // Every later condition begins with " AND ", so the clause needs a first term even when
    // nothing filters; "1 = 1" is that term. With parentsOnly it keeps the rows that are their own
    // parent, which leaves out variants.
    std::string sql = parentsOnly ? "c_ID = c_PID" : "1 = 1";
    Json args = Json::array();
    // Only "0" hides disabled commodities; a missing key or another value lists them as well.
    if (Field(f, "isEnabled") == "0")
        sql += " AND c_isDisable = 0";
    if (const std::string t = Field(f, "FndNm"); !t.empty()) {
        sql += " AND (c_Code LIKE ? OR c_Name LIKE ? OR c_spec LIKE ? OR c_Py LIKE ?)";
        // One value for each of the four LIKE marks above; adding a column to that condition means
        // raising this count too.
        for (int i = 0; i < 4; ++i)
            args.push_back("%" + t + "%");
    }
    // The emptiness check matters: an empty list passed to InList would match nothing, whereas
    // here it has to mean no restriction.
    if (const QStringList types = CommaItems(Field(f, "CmmType")); !types.isEmpty())
        sql += " AND " + InList("c_Type", types, args);
    if (const std::string t = Field(f, "TagType"); !t.empty()) {
        sql += " AND c_Tag LIKE ?";
        args.push_back("%" + t + "%");
    }
    if (const std::string t = Field(f, "Brand"); !t.empty()) {
        sql += " AND c_Brand = ?";
        args.push_back(t);
    }
    if (const QStringList ids = CommaItems(Field(f, "aIdList")); !ids.isEmpty())
        sql += " AND " + InList("c_ID", ids, args);
    return SqlFilter(sql, args);
}

// The "精细管理" marks of a commodity from its four flags, each read as "1" or not.
std::string CommodityLabel(const std::function<bool(const char*)>& isSet) {
    // Each entry holds the flag column, the link target and the image name. The flag names must
    // match kLabelFlags, since ReadCommodityRows finds its columns by comparing the two texts.
    static const char* const marks[][3] = {{"c_isShel", "有保质期", "bz"},
                                           {"c_isReDepot", "已设置库存预警", "kc"},
                                           {"c_isIMEI", "入库时需填写序列号", "sn"},
                                           {"c_isUnt", "多计量单位", "dd"}};
    std::string html;
    for (const auto& m : marks)
        if (isSet(m[0]))
            html += std::string("<A href=\"") + m[1] + "\"><IMG src=\"" + m[2] + "\"></A>";
    // With no flag set the label stays empty instead of becoming an empty paragraph. With c_isShel
    // and c_isUnt set, the paragraph holds two linked images in the order of the table.
    return html.empty() ? html : "<P align=\"right\">" + html + "</P>";
}
// Rows with one number keep one order whatever columns a read takes.
const char* const kListOrder = "c_MCode ASC, c_ID ASC";
// The columns ReadCommodityRows has to select for c_Label; its label array is indexed in this same
// order and has room for four.
const char* const kLabelFlags[] = {"c_isShel", "c_isReDepot", "c_isIMEI", "c_isUnt"};

// The commodity filters run on every list query of up to 100,000 rows: the category filter
// looks rows up by c_Type, and the list's order is c_MCode. Files made before these indexes
// get them on first use; a file without the table is left alone.
void EnsureCommodityIndexes(TSQLiteDB& db) {
    if (db.Columns("cmmdt").empty())
        return;
    db.getQry("CREATE INDEX IF NOT EXISTS ix_cmmdt_type ON cmmdt (c_Type)");
    db.getQry("CREATE INDEX IF NOT EXISTS ix_cmmdt_mcode ON cmmdt (c_MCode)");
}

void ShowLoginMessage(const char* text) {
    ShowInfoMess(MessageOwner(), QString::fromUtf8(text));
}

} // namespace

// The answers read many rows on one thread at a time; the connection's own mutex on every
// column read cost a tenth of a 100,000-row list.
TReadClientData::TReadClientData()
    : qSQLiteDB(std::make_unique<TSQLiteDB>(LocalCachePath(), 5000, true)) {}
TReadClientData::~TReadClientData() = default;

// The flag is raised anew for each request because the reader is shared and an earlier answer may
// have lowered it. A missing QryData reaches Answer as an empty text, and each case there decides
// what that means.
bool TReadClientData::GetClientData(const std::string& ToServerData, std::string& Data) {
    qisToServer = true;
    wire::ParseResult p = wire::ParseLenient(ToServerData);
    if (!p.ok || !p.value.is_object() || !p.value.contains("QryType"))
        return false;
    const int pos = Parameter().ClientFunIndex(QString::fromStdString(Field(p.value, "QryType")));
    if (pos < 0)
        return false;
    return Answer(pos, Field(p.value, "QryData"), Data);
}

// Looks for an exact name and reports just whether a row exists. An empty name is refused without
// a query.
bool TReadClientData::ZGetCmmdtFromName(const QString& QryData) {
    if (QryData.isEmpty())
        return false;
    return qSQLiteDB
        ->getRow("cmmdt", SqlFilter("c_Name = ?", Json::array({QryData.toStdString()})), "c_ID")
        .has_value();
}

void TReadClientData::EnsureIndexes() {
    // The flag goes up before the work, so the check runs once per reader, even if the table was
    // absent at that time; a new reader after FreeClientData checks again.
    if (qIndexed)
        return;
    qIndexed = true;
    EnsureCommodityIndexes(*qSQLiteDB);
}

// Streams the filtered list to row without building JSON. It first plans where each wanted field
// comes from, then runs one query and fills the same output vector for every row. The filter and
// order are those of the pTtlData answer, so both give the same rows in the same sequence. False
// when the table has no columns or the query fails.
bool TReadClientData::ReadCommodityRows(const std::string& filterText,
                                        const std::vector<std::string>& fields,
                                        const CommodityRowFn& row) {
    EnsureIndexes();
    TSQLiteDB& db = *qSQLiteDB;
    std::unordered_set<std::string> columns;
    for (const auto& c : db.Columns("cmmdt"))
        columns.insert(c.first);
    if (columns.empty())
        return false;
    // Each wanted field is a column of the table read as it stands, a value the answer
    // computes ("ID", "c_Label"), or "" (a key the answer's rows do not have).
    enum Kind { kEmpty, kColumn, kLabel };
    std::vector<std::pair<Kind, int>> plan;
    std::vector<std::string> select;
    // Returns the column's place in the SELECT and adds it when new, so a column wanted twice is
    // read once. Fields "ID", "c_Name", "c_ID" select c_ID and c_Name, and the plan points to
    // places 0, 1 and 0.
    auto selectIndex = [&](const std::string& c) {
        for (size_t i = 0; i < select.size(); ++i)
            if (select[i] == c)
                return int(i);
        select.push_back(c);
        return int(select.size() - 1);
    };
    // Places of the four flag columns in the SELECT. A flag the table lacks stays at -1 and counts
    // as not set, so older cache files still give a label.
    int label[4] = {-1, -1, -1, -1};
    for (const std::string& f : fields) {
        if (f == "c_Label") {
            for (int i = 0; i < 4; ++i)
                if (columns.count(kLabelFlags[i]))
                    label[i] = selectIndex(kLabelFlags[i]);
            plan.push_back({kLabel, 0});
        } else if (f == "ID" && columns.count("c_ID")) {
            plan.push_back({kColumn, selectIndex("c_ID")});
        } else if (!f.empty() && columns.count(f)) {
            plan.push_back({kColumn, selectIndex(f)});
        } else {
            plan.push_back({kEmpty, 0});
        }
    }
    // When no wanted field is a real column, one is still read: the SELECT needs a column, and row
    // must be called for each match, with empty values.
    if (select.empty())
        select.push_back("c_ID");
    std::string sql = "SELECT ";
    for (size_t i = 0; i < select.size(); ++i)
        sql += (i ? ", \"" : "\"") + select[i] + "\""; // names from the table's own catalogue
    const SqlFilter where = CommodityFilter(filterText, false);
    sql += std::string(" FROM cmmdt WHERE ") + where.sql + " ORDER BY " + kListOrder;
    std::vector<std::string_view> out(plan.size());
    // Lives outside the row callback because out holds a view into it. It is overwritten by the
    // next row, so the receiver must copy any text it wants to keep past its own call.
    std::string labelText;
    return db.eachRow(sql, where.args, [&](const std::vector<std::string_view>& v) {
        for (size_t i = 0; i < plan.size(); ++i) {
            switch (plan[i].first) {
            case kColumn:
                out[i] = v[size_t(plan[i].second)];
                break;
            case kLabel:
                labelText = CommodityLabel([&](const char* key) {
                    for (int k = 0; k < 4; ++k)
                        if (label[k] >= 0 && std::strcmp(key, kLabelFlags[k]) == 0)
                            return v[size_t(label[k])] == "1";
                    return false;
                });
                out[i] = labelText;
                break;
            case kEmpty:
                out[i] = {};
                break;
            }
        }
        row(out);
    });
}

// Returns true when the request is settled here, with data as the reply text, and false when it is
// left to the service. Most cases read tables and dump them; those that may synchronise or show a
// message can let other requests run in between.
bool TReadClientData::Answer(int pos, const std::string& args, std::string& data) {
    TSQLiteDB& db = *qSQLiteDB;
    // A row the cache does not hold yet may have come since the last sync: one sync, then again.
    auto rowSyncedOnce = [&](const char* table, const SqlFilter& filter, const char* code) {
        auto row = db.getRow(table, filter);
        if (!row) {
            SyncTables(QString::fromLatin1(code));
            row = db.getRow(table, filter);
        }
        return row;
    };
    switch (pos) {
    case pReadCmmdt: {
        if (args.empty())
            return false;
        // A miss costs a synchronisation of code 1002, but at most one per request; if the row is
        // still absent, the request is passed on.
        auto row = rowSyncedOnce("cmmdt", SqlFilter("c_ID = ?", Json::array({args})), "1002");
        if (!row)
            return false;
        Json r = *row;
        // A variant is a row whose parent is another row, and it is named after its value: "Shirt"
        // with c_PrVal "Red" becomes "Shirt[Red]". The parent itself keeps its plain name.
        if (Field(r, "c_isPrp") == "1" && Field(r, "c_PID") != Field(r, "c_ID"))
            r["c_Name"] = Field(r, "c_Name") + "[" + Field(r, "c_PrVal") + "]";
        // The other rows that have this id as parent. The id is excluded because a parent row
        // points to itself.
        r["prpValues"] =
            db.getRows("cmmdt", SqlFilter("c_PID = ? AND c_ID <> ?", Json::array({args, args})),
                       "*", "c_ID ASC");
        data = Dump(r);
        return true;
    }
    case pSuppJson: {
        Json out = Json::array();
        // Commodities and partners are mapped to the same keys, so the receiver handles one shape.
        // Commodities get a fixed s_Taxrate of 0, partners an empty s_QRcode and a c_PID of 0. Any
        // argument besides "cmmdt", "supp" and "cust" gives suppliers and customers together.
        if (args == "cmmdt") {
            for (const Json& r :
                 db.getRows("cmmdt", SqlFilter("c_isDisable = 0"),
                            "c_ID, c_Code, c_Py, c_Name, c_QRcode, c_PrVal, c_PID", "c_Name"))
                out.push_back({{"c_cmmid", r["c_ID"]},
                               {"s_Code", r["c_Code"]},
                               {"s_Py", r["c_Py"]},
                               {"s_Name", r["c_Name"]},
                               {"s_Taxrate", 0},
                               {"s_QRcode", r["c_QRcode"]},
                               {"c_PrVal", r["c_PrVal"]},
                               {"c_PID", r["c_PID"]}});
        } else {
            std::string where = "CU_isDisable = 0 AND ";
            where += args == "supp"   ? "CU_IsSupp = 1"
                     : args == "cust" ? "CU_IsCust = 1"
                                      : "(CU_IsSupp = 1 OR CU_IsCust = 1)";
            for (const Json& r : db.getRows("t_customer", SqlFilter(where), "*", "CU_Name"))
                out.push_back({{"c_cmmid", r["CU_ID"]},
                               {"s_Code", r["CU_Code"]},
                               {"s_Py", r["CU_Py"]},
                               {"s_Name", r["CU_Name"]},
                               {"s_Taxrate", r["CU_Taxrate"]},
                               {"s_QRcode", ""},
                               {"c_PrVal", r["CU_Cntt"]},
                               {"c_PID", 0}});
        }
        data = Dump(out);
        return true;
    }
    case pReadCust: {
        if (args.empty())
            return false;
        auto r = rowSyncedOnce("t_customer", SqlFilter("CU_ID = ?", Json::array({args})), "1021");
        // A partner the cache does not hold yet is the service's to answer.
        if (!r)
            return false;
        data = Dump(*r);
        return true;
    }
    case pBasicIn:
        if (args.empty())
            return false;
        data = BasicIn(db, args);
        return true;
    case pDepotR:
        data = DepotList(db, args);
        return true;
    case pUserList: {
        Json out = db.getRows("t_customer", SqlFilter("CU_isDisable = 0 AND CU_IsUser = 1"),
                              "CU_ID, CU_Code, CU_Py, CU_Name, CU_Taxrate");
        data = Dump(out);
        return true;
    }
    case pCmmdtList: {
        EnsureIndexes();
        // Lists parents alone; the variants of each one are folded into its c_prpValues below, for
        // example "Red,Blue".
        Json rows = db.getRows("cmmdt", CommodityFilter(args, true));
        // The export names the combinations of a commodity's variants.
        for (Json& r : rows)
            if (Field(r, "c_isPrp") == "1") {
                std::string values;
                for (const Json& v : db.getRows(
                         "cmmdt",
                         SqlFilter("c_PID = ? AND c_ID <> ?", Json::array({r["c_ID"], r["c_ID"]})),
                         "c_PrVal", "c_ID ASC"))
                    values += (values.empty() ? "" : ",") + Field(v, "c_PrVal");
                r["c_prpValues"] = values;
            }
        data = Dump(rows);
        return true;
    }
    case pAccAndD:
        // The two texts are told apart by position, so their order is part of the answer.
        data = Dump(Json::array({BasicIn(db, "结算账户"), BasicIn(db, "对方结算方式")}));
        return true;
    case pGroupType:
        data = Dump(Json{{"Group", db.getRows("t_custgroup", {}, "CG_ID, CG_Name")},
                         {"Type", BasicIn(db, "人脉类别")}});
        return true;
    case pTypeSelect:
        data = Dump(TypeChoiceList(db));
        return true;
    case pAllType:
        // Pr is dumped to text before it goes into the object, so the receiver must parse it a
        // second time. The request's argument applies to Depot alone, where an empty one gives no
        // warehouses.
        data = Dump(Json{{"Brand", BasicIn(db, "商品品牌")},
                         {"Tag", BasicIn(db, "商品标签")},
                         {"Unit", UnitList(db, "0")},
                         {"Depot", DepotList(db, args)},
                         {"Type", TypeChoiceList(db)},
                         {"Pr", Dump(PropertyList(db)["data"])}});
        return true;
    case pUnitR:
        data = UnitList(db, args);
        return true;
    case pPrER:
        data = Dump(PropertyList(db));
        return true;
    case pDepotTable:
        data = Dump(db.getRows("depot"));
        return true;
    case pType:
        data = Dump(TypeTree(db));
        return true;
    case pTtlData: {
        EnsureIndexes();
        Json rows = db.getRows("cmmdt", CommodityFilter(args, false), "*", kListOrder);
        for (Json& r : rows) {
            r["ID"] = r["c_ID"];
            r["c_Label"] = CommodityLabel([&r](const char* key) { return Field(r, key) == "1"; });
        }
        data = Dump(rows);
        return true;
    }
    case pLogin: {
        // The offline path is taken when the probe reports no connection. A missing probe counts
        // as being online, so nothing is decided from the cache then.
        const auto& hooks = GetCacheServiceHooks();
        if (!hooks.probe || hooks.probe())
            return false; // the service answers: log in online
        wire::ParseResult p = wire::ParseLenient(args);
        if (!p.ok || !p.value.is_object())
            return false;
        const QString cntt = QString::fromStdString(Field(p.value, "CnttPh"));
        const QString name = QString::fromStdString(Field(p.value, "UserPh"));
        const QString pass = QString::fromStdString(Field(p.value, "PassTx"));
        switch (OfflineLoginAnswer(db, cntt, name, pass, data)) {
        case OfflineLoginResult::Ok:
            return true;
        case OfflineLoginResult::NoCachedAnswer:
            ShowLoginMessage("网络异常，登录失败！");
            break;
        case OfflineLoginResult::WrongPassword:
            ShowLoginMessage("用户名或密码错误！！");
            break;
        }
        // Both refusals end here. Returning true stops the request from going on to the service,
        // and the lowered flag tells the caller that the login failed.
        data.clear();
        qisToServer = false;
        return true;
    }
    case pOrderPrice:
    case pSellPrice: {
        wire::ParseResult p = wire::ParseLenient(args);
        if (args.empty() || !p.ok || !p.value.is_object())
            return false;
        const std::string supp = Field(p.value, "SuppID"), cm = Field(p.value, "CmmdtID");
        if (supp.empty() || cm.empty())
            return false;
        // Both prices are looked up alike, with the column names as the sole difference: the
        // partner's latest price first, then the commodity's own price, then "0". The alias p lets
        // both queries be read the same way.
        const bool buy = pos == pOrderPrice;
        if (auto r = db.getRow("t_ItemPrice",
                               SqlFilter("IP_CmID = ? AND IP_SuppID = ?", Json::array({cm, supp})),
                               buy ? "IP_CG_LatestPrice AS p" : "IP_XS_LatestPrice AS p"))
            data = Field(*r, "p");
        else if (auto c = db.getRow("cmmdt", SqlFilter("c_ID = ?", Json::array({cm})),
                                    buy ? "c_npPrice AS p" : "c_Price AS p"))
            data = Field(*c, "p");
        else
            data = "0";
        // A row was found but its price is empty; the answer must still be a number.
        if (data.empty())
            data = "0";
        return true;
    }
    // Nothing is read here: the request succeeds at once with an empty reply, and the refresh of
    // code 1013 is left to a timer task. Without an application object no task is started.
    case pUpdOrderPrice:
    case pUpdSellPrice:
        // Runs once the handler that saved the document has returned.
        if (QCoreApplication::instance())
            StartTimerTask(std::nullopt, false, nullptr,
                           [](Json&) { UpdateToClient(QStringLiteral("1013"), false); });
        data.clear();
        return true;
    case pDepotRow: {
        // An empty or unknown id is a final failure here, unlike the commodity and partner rows
        // above, which are passed on when missing.
        auto r = args.empty() ? std::nullopt
                              : db.getRow("depot", SqlFilter("d_ID = ?", Json::array({args})));
        if (!r) {
            data.clear();
            qisToServer = false;
            return true;
        }
        data = Dump(*r);
        return true;
    }
    default:
        return false; // never answered locally
    }
}

// Looks at the request's name alone, so a request meant for the service is turned away before a
// reader is created or waited for.
bool IsClientFunction(const std::string& request) {
    wire::ParseResult p = wire::ParseLenient(request);
    if (!p.ok || !p.value.is_object() || !p.value.contains("QryType"))
        return false;
    return Parameter().IsClientFunList(QString::fromStdString(Field(p.value, "QryType")));
}

// Sleeps in steps of 10 ms and handles pending events between them, so other code, including new
// requests, can run before this returns. It must not be called from inside a running answer, which
// would be waiting for itself.
void WaitClientDataIdle() {
    while (gBusy) {
        QThread::msleep(10);
        QCoreApplication::processEvents();
    }
}

bool TryClientData(const std::string& request, std::string& result, bool& success) {
    if (!IsClientFunction(request))
        return false;
    // A request nested inside a running answer (from a message handled while that answer waits
    // for its synchronisation) is answered at once: waiting for the flag would never end.
    const bool nested = gBusy;
    if (!nested)
        WaitClientDataIdle();
    if (!gClientData)
        gClientData = std::make_unique<TReadClientData>();
    TReadClientData* reader = gClientData.get();
    // A nested request uses the same reader and overwrites its flag. If a commodity answer is
    // waiting for its synchronisation and a nested warehouse request fails, the flag would stay
    // lowered and the outer answer would be reported as failed; so the value is put back once
    // success has been taken.
    const bool outer = reader->qisToServer;
    gBusy = true;
    bool answered = false;
    try {
        answered = reader->GetClientData(request, result);
    } catch (...) {
        // Goes back to the earlier state, not to false, since an outer answer may still be
        // running. Left set after an exception, the flag would keep every later wait from ending.
        gBusy = nested;
        throw;
    }
    success = reader->qisToServer;
    if (nested)
        reader->qisToServer = outer;
    gBusy = nested;
    return answered;
}

// The row-by-row counterpart of TryClientData, with the same busy rule. It leaves qisToServer
// alone, and false tells the caller that the list did not come from the cache. The callback runs
// while the flag is set, so a request made from it counts as nested.
bool ReadCommodityListRows(const std::string& filterText, const std::vector<std::string>& fields,
                           const CommodityRowFn& row) {
    if (!LocalAnswersFromCache())
        return false;
    const bool nested = gBusy;
    if (!nested)
        WaitClientDataIdle();
    if (!gClientData)
        gClientData = std::make_unique<TReadClientData>();
    gBusy = true;
    bool ok = false;
    try {
        ok = gClientData->ReadCommodityRows(filterText, fields, row);
    } catch (...) {
        gBusy = nested;
        throw;
    }
    gBusy = nested;
    return ok;
}

bool CmmdtNameExists(const QString& name) {
    WaitClientDataIdle();
    if (!gClientData)
        gClientData = std::make_unique<TReadClientData>();
    return gClientData->ZGetCmmdtFromName(name);
}

// Destroys the reader together with its connection; the next request creates a new one. It must
// not be called while an answer is running, because that answer still uses the reader.
void FreeClientData() {
    gClientData.reset();
}

void InstallCacheServices() {
    SetLocalAnswerHook(TryClientData, true);
    SetCacheServiceHooks(
        {[](const std::string& op, const std::string& args, std::string& result, bool showMsg,
            bool showProgress) { return CallService(op, args, result, showMsg, showProgress); },
         [] { return CheckServerConn(false); }});
    // Has to come after SetCacheServiceHooks, which drops the stream hook; in the other order
    // synchronisation would fall back to taking each reply as one text.
    SetCacheStreamHook([](const std::string& op, const std::string& args, ReplyStreamReader& reader,
                          bool showMsg, bool showProgress) {
        return CallServiceStream(op, args, reader, showMsg, showProgress);
    });
}

} // namespace core
