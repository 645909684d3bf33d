// The service's master-data lists through the gateway: stored rows, refusals, renames that carry
// commodities along, the client's cache after synchronisation, and accounts kept apart.
#include "MasterDataFixture.h"
#include "core/cache/UCacheSync.h"

#include <QtTest>

using namespace core;
using namespace dialogs_test;
using namespace masterdata_test;

namespace {

const QString kOtherMobile = QStringLiteral("13855556666");
const QString kStaff = QStringLiteral("店员");
const QString kStaffPass = QStringLiteral("pw1");

// A refused call gives a null Json, and Find on that gives null again. Tests that need to tell a
// refusal from an empty list therefore check is_array() first.
Json Rows(const char* op, const std::string& args = {}) {
    std::string r;
    return Call(op, args, &r) ? Parsed(r) : Json();
}

// Values are compared as text, so an id returned as a number still matches the string the test
// holds. The first match wins; null means that no row matched or that the input was no array.
Json Find(const Json& rows, const char* key, const std::string& value) {
    if (rows.is_array())
        for (const Json& r : rows)
            if (Text(r, key) == value)
                return r;
    return Json();
}

// Id "0" adds a warehouse, and the id of an existing one renames it. The id is read back by name,
// so an empty result is how the tests see a refusal.
std::string AddDepot(const std::string& name, const std::string& id = "0") {
    Json body{{"d_ID", std::stoll(id)}, {"d_dname", name}, {"d_dtel", ""},
              {"d_dadd", ""},           {"d_node", ""},    {"d_type", 0}};
    if (!Call("Cmmdt_model/addDepot", wire::DumpCompact(body)))
        return {};
    // The list is the cache's answer: it follows once synchronised.
    SyncTables("1005");
    return Text(Find(Rows("Cmmdt_model/GetDepotTable"), "d_dname", name), "d_ID");
}

// The path lists the ancestors from the top down, joined by commas: "饮料,碳酸饮料" places a category
// under 碳酸饮料. ID 0 means add; a rename has to build its own body with the real ID.
bool AddType(const std::string& name, const std::string& path, const std::string& lvl = "0") {
    Json body{{"ID", 0}, {"cmmdtTypeNm", name}, {"parentTypeNm", path}, {"typeLvl", lvl}};
    return Call("Cmmdt_model/addType", wire::DumpCompact(body));
}

std::string TypeId(const std::string& name) {
    return Text(Find(Rows("Cmmdt_model/GetTypeTableE"), "cmmdtTypeNm", name), "ID");
}

} // namespace

// One shop serves all slots, and rows stay from one slot to the next. Qt Test runs the slots in
// declaration order and some depend on it: the first expects an exact category list, and
// outsideTextStaysText looks for the warehouse 甲库 that warehouses() added. Commodity ids differ
// from slot to slot for the same reason.
class TstMasterDataService : public QObject {
    Q_OBJECT
    Shop shop;
    // The account the client is logged in to. PutCommodity and the direct reads of the store need
    // it, because they bypass the session that would otherwise supply it.
    qint64 account = 0;
    qint64 other = 0;
    QString dataDir;

    // Sends a request as the second account without touching the client's session, so a test can
    // switch between both accounts while the main user stays logged in.
    std::string OtherCall(const std::string& op, const std::string& args, bool* ok = nullptr) {
        const QByteArray reply =
            shop.svc->call(op, args, ServiceProcess::loggedInPart("他人", "pw2", other));
        const Json r = Parsed(reply.toStdString());
        if (ok)
            *ok = Text(r, "state") == "1";
        // The value may come as a string or as nested JSON. Both end up as text, so callers can
        // pass the result to Parsed either way; a reply without a value gives an empty string.
        return r.is_object() && r.contains("val")
                   ? (r["val"].is_string() ? r["val"].get<std::string>() : r["val"].dump())
                   : std::string();
    }

private slots:
    void initTestCase() {
        // start() can fail before the service object exists, hence the null check while building
        // the failure text.
        QVERIFY2(shop.start({{kStaff, kStaffPass}}), qPrintable(shop.svc ? shop.svc->error() : ""));
        other = shop.svc->addAccount(kOtherMobile, QStringLiteral("别家"), QStringLiteral("他人"),
                                     QStringLiteral("pw2"));
        QVERIFY(other > 0);
        QVERIFY(shop.login(kMain, kMainPass));
        account = QString::fromStdString(SessionHost().GetUserDataStr("M", "US_ID")).toLongLong();
        QVERIFY(account > 0);
        dataDir = shop.svc->dataDir();
    }
    // Runs before each test function and each data row, so a message check cannot be satisfied by
    // a message left from an earlier one.
    void init() { shop.messages.clear(); }

    // Refusals are tested in the order of their reasons: duplicate name, unknown parent, the root
    // row, a category with children, and a category that a commodity uses. Only then is a free
    // leaf deleted.
    void categoryTreeOrderAndRefusals() {
        QVERIFY(AddType("饮料", ""));
        QVERIFY(AddType("碳酸饮料", "饮料", "1"));
        QVERIFY(AddType("可乐", "饮料,碳酸饮料", "2"));
        QVERIFY(AddType("零食", ""));
        const Json rows = Rows("Cmmdt_model/GetTypeTableE");
        QVERIFY(rows.is_array());
        QStringList names, texts;
        for (const Json& r : rows) {
            names << QString::fromStdString(Text(r, "cmmdtTypeNm"));
            texts << QString::fromStdString(Text(r, "cmmdtTypeText"));
        }
        // Each category follows its parent rather than the order of names, and the list begins
        // with a root row the test did not add. The comparison is exact, so a slot placed before
        // this one must not add categories.
        QCOMPARE(names, QStringList({"全部类别", "饮料", "碳酸饮料", "可乐", "零食"}));
        // The display text carries the depth: a top category stands bare, level 1 gets two blanks
        // and the branch sign, level 2 gets three blanks.
        QCOMPARE(texts[1], QStringLiteral("饮料"));
        QCOMPARE(texts[2], QStringLiteral("  ├碳酸饮料"));
        QCOMPARE(texts[3], QStringLiteral("   ├可乐"));
        QCOMPARE(Text(Find(rows, "cmmdtTypeNm", "可乐"), "typeLvl"), std::string("2"));

        // A level the client claims is not trusted: the service derives it from the path.
        QVERIFY(AddType("雪碧", "饮料,碳酸饮料", "7"));
        QCOMPARE(Text(Find(Rows("Cmmdt_model/GetTypeTableE"), "cmmdtTypeNm", "雪碧"), "typeLvl"),
                 std::string("2"));

        // Cleared because the next checks search the joined messages for one phrase each.
        shop.messages.clear();
        QVERIFY(!AddType("饮料", ""));
        QVERIFY(shop.messages.join("").contains("已存在"));
        QVERIFY(!AddType("新类", "不存在的类"));
        QVERIFY(!Call("Cmmdt_model/DelCmmdtType", "0"));
        QVERIFY(shop.messages.join("").contains("主类别不能删除"));
        QVERIFY(!Call("Cmmdt_model/DelCmmdtType", TypeId("碳酸饮料")));
        QVERIFY(shop.messages.join("").contains("子类别"));

        // A commodity refers to its category by name. Writing one straight into the service's data
        // is enough to put 零食 in use, without going through the commodity editor.
        QVERIFY(PutCommodity(dataDir, account, 901, {{"c_Type", "零食"}}));
        shop.messages.clear();
        QVERIFY(!Call("Cmmdt_model/DelCmmdtType", TypeId("零食")));
        QVERIFY(shop.messages.join("").contains("商品使用"));

        // Deleting a free leaf answers the new rows and reaches the cache through the log.
        QVERIFY(SyncTables("1003"));
        TSQLiteDB cache;
        // The category must be in the cache before the deletion. Otherwise its absence at the end
        // would prove nothing about the deletion log.
        QVERIFY(cache.getRow("cmmdttype", SqlFilter("cmmdtTypeNm = ?", Json::array({"雪碧"}))));
        std::string answer;
        QVERIFY(Call("Cmmdt_model/DelCmmdtType", TypeId("雪碧"), &answer));
        QVERIFY(Find(Parsed(answer), "cmmdtTypeNm", "雪碧").is_null());
        QVERIFY(SyncTables("1003"));
        QVERIFY(!cache.getRow("cmmdttype", SqlFilter("cmmdtTypeNm = ?", Json::array({"雪碧"}))));
    }

    // Commodities hold the names of their category and warehouse, not ids, and subcategories hold
    // the names of their ancestors. A rename therefore has to rewrite all of these, first on the
    // service and then, by synchronisation, in the client's cache.
    void renamesCarryCommodities() {
        QVERIFY(AddType("文具", ""));
        QVERIFY(AddType("笔", "文具", "1"));
        QVERIFY(AddType("钢笔", "文具,笔", "2"));
        const std::string depot = AddDepot("一号库");
        QVERIFY(!depot.empty());
        QVERIFY(PutCommodity(dataDir, account, 902, {{"c_Type", "笔"}, {"c_dDepot", "一号库"}}));
        // The cache gets the old names first, so the checks after the second synchronisation show
        // rows being updated and not merely arriving. The three codes cover commodities,
        // categories and warehouses.
        QVERIFY(SyncTables("1002,1003,1005"));

        // The non-zero ID turns the same operation into a rename. The path stays that of the
        // parent, 文具, and does not include the category itself.
        Json rename{{"ID", std::stoll(TypeId("笔"))},
                    {"cmmdtTypeNm", "书写笔"},
                    {"parentTypeNm", "文具"},
                    {"typeLvl", "1"}};
        QVERIFY(Call("Cmmdt_model/addType", wire::DumpCompact(rename)));
        // Getting the same id back shows that the existing row was renamed and no second warehouse
        // was added.
        QCOMPARE(AddDepot("总仓", depot), depot);

        const Json onService = StoreRow(
            dataDir, "SELECT c_Type, c_dDepot FROM cmmdt WHERE c_ID = ?", Json::array({902}));
        QCOMPARE(Text(onService, "c_Type"), std::string("书写笔"));
        QCOMPARE(Text(onService, "c_dDepot"), std::string("总仓"));
        // 钢笔 was stored under "文具,笔". Only the middle name changed, so its path must now read
        // "文具,书写笔" although 钢笔 itself was never sent.
        QCOMPARE(
            Text(Find(Rows("Cmmdt_model/GetTypeTableE"), "cmmdtTypeNm", "钢笔"), "parentTypeNm"),
            std::string("文具,书写笔"));

        QVERIFY(SyncTables("1002,1003,1005"));
        TSQLiteDB cache;
        const auto c = cache.getRow("cmmdt", SqlFilter("c_ID = ?", Json::array({902})));
        QVERIFY(c);
        QCOMPARE(Text(*c, "c_Type"), std::string("书写笔"));
        QCOMPARE(Text(*c, "c_dDepot"), std::string("总仓"));
        QVERIFY(cache.getRow("depot", SqlFilter("d_dname = ?", Json::array({"总仓"}))));
        QVERIFY(!cache.getRow("depot", SqlFilter("d_dname = ?", Json::array({"一号库"}))));
    }

    void warehouses() {
        const std::string a = AddDepot("甲库");
        QVERIFY(!a.empty());
        QVERIFY(AddDepot("甲库").empty()); // a duplicate name
        QVERIFY(shop.messages.join("").contains("已存在"));
        // The commodity names 甲库 as its default warehouse, which is the first of the two reasons
        // for refusing a deletion. The second, stock on hand, is set up separately below with a
        // warehouse of its own.
        QVERIFY(PutCommodity(dataDir, account, 903, {{"c_dDepot", "甲库"}}));
        shop.messages.clear();
        QVERIFY(
            !Call("Cmmdt_model/delDepotR", wire::DumpCompact(Json{{"dpNM", "甲库"}, {"dpID", a}})));
        QVERIFY(shop.messages.join("").contains("默认仓库"));

        // Stock held in a warehouse keeps it too.
        const std::string held = AddDepot("存货库");
        {
            // Opens the service's own database file, unlike the TSQLiteDB without a path further
            // down, which is the client's cache. The block ends the object's life before the next
            // call to the service.
            TSQLiteDB store(dataDir + "/quillo.db");
            QVERIFY(store.insertData("ledger_stock", Json{{"account_id", account},
                                                          {"commodity_id", 903},
                                                          {"depot_id", std::stoll(held)},
                                                          {"qty", 10000},
                                                          {"value", 50000}}));
        }
        shop.messages.clear();
        QVERIFY(!Call("Cmmdt_model/delDepotR",
                      wire::DumpCompact(Json{{"dpNM", "存货库"}, {"dpID", held}})));
        QVERIFY(shop.messages.join("").contains("有库存"));

        const std::string b = AddDepot("乙库");
        std::string answer;
        // dpLk 1 locks the warehouse. The answer already holds the changed list, while the pick
        // list checked next is read from the cache and needs the synchronisation in between.
        QVERIFY(Call("Cmmdt_model/endiDepot",
                     wire::DumpCompact(Json{{"dpLk", 1}, {"dpID", b}, {"dpNm", "乙库"}}), &answer));
        QCOMPARE(Text(Find(Parsed(answer), "d_ID", b), "d_dstate"), std::string("1"));
        QVERIFY(SyncTables("1005"));
        std::string pick;
        QVERIFY(Call("Cmmdt_model/GetCmmdDepotR", "all", &pick)); // the cache's pick list
        QVERIFY(!QString::fromStdString(pick).contains("乙库"));
        QVERIFY(QString::fromStdString(pick).contains("甲库"));

        // 乙库 is no commodity's default and holds no stock, so nothing keeps it. Being locked does
        // not prevent the deletion.
        QVERIFY(Call("Cmmdt_model/delDepotR",
                     wire::DumpCompact(Json{{"dpNM", "乙库"}, {"dpID", b}}), &answer));
        QVERIFY(Find(Parsed(answer), "d_ID", b).is_null());
        QVERIFY(SyncTables("1005"));
        TSQLiteDB cache;
        QVERIFY(!cache.getRow("depot", SqlFilter("d_ID = ?", Json::array({b}))));
        // Every change is in the operation log; the deletion is in the deletion log.
        const Json ops =
            StoreRow(dataDir,
                     "SELECT COUNT(*) AS n FROM operation_log WHERE account_id = ? AND "
                     "re_code = 10038 AND data_id = ?",
                     Json::array({account, std::stoll(b)}));
        // The filter on data_id leaves out the entries of the other warehouses this slot added.
        // Three successful changes to 乙库 make three entries.
        QCOMPARE(Text(ops, "n"), std::string("3")); // added, locked, deleted
        const Json del = StoreRow(dataDir,
                                  "SELECT COUNT(*) AS n FROM t_delrowlog WHERE UserCode = ? AND "
                                  "DEL_ReCode = 1005 AND DEL_DelID = ?",
                                  Json::array({account, b}));
        QCOMPARE(Text(del, "n"), std::string("1"));
    }

    // A unit set is a base unit, optionally followed by auxiliaries in brackets as factor:name,
    // separated by semicolons. In "瓶(6:箱;24.5:件)" the base is 瓶 with two auxiliaries. The refused
    // rows cover factors of 1 or less, a factor that is no number, more than four auxiliaries, a
    // repeated name and misplaced separators.
    void unitSets_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stored"); // empty: refused
        QTest::newRow("base alone") << "个"
                                    << "个";
        QTest::newRow("with auxiliaries") << "瓶(6:箱;24.5:件)"
                                          << "瓶(6:箱;24.5:件)";
        QTest::newRow("factor 1") << "支(1:盒)"
                                  << "";
        QTest::newRow("factor 0.5") << "支(0.5:盒)"
                                    << "";
        QTest::newRow("factor text") << "支(x:盒)"
                                     << "";
        QTest::newRow("comma in base") << "a,b"
                                       << "";
        // Nine characters, which are 27 bytes in UTF-8.
        QTest::newRow("name too long") << "一二三四五六七八九"
                                       << "";
        QTest::newRow("five auxiliaries") << "g(2:a;3:b;4:c;5:d;6:e)"
                                          << "";
        QTest::newRow("same name twice") << "袋(2:袋)"
                                         << "";
        // Names whose UTF-8 bytes share a byte with "（", "）" or "，" are no separators.
        QTest::newRow("chinese names by character") << "副(2:对)"
                                                    << "副(2:对)";
        QTest::newRow("full-width brackets") << "个（箱）"
                                             << "";
        QTest::newRow("full-width comma") << "个，箱"
                                          << "";
    }
    void unitSets() {
        QFETCH(QString, text);
        QFETCH(QString, stored);
        const bool ok = Call("Cmmdt_model/addunit", text.toStdString());
        // An empty expected text stands for a refusal. The list is then read again, so a set that
        // was refused but stored all the same would also fail the test.
        QCOMPARE(ok, !stored.isEmpty());
        const Json rows = Rows("Cmmdt_model/GetCmmdUnitQ");
        if (ok)
            QVERIFY(!Find(rows, "cu_Unt", stored.toStdString()).is_null());
        else
            QVERIFY(Find(rows, "cu_Unt", text.toStdString()).is_null());
    }
    void unitSetInUseIsKept() {
        QVERIFY(Call("Cmmdt_model/addunit", "盒(10:箱)"));
        QVERIFY(Call("Cmmdt_model/addunit", "米"));
        QVERIFY(PutCommodity(dataDir, account, 904, {{"c_Units", "盒(10:箱)"}}));
        // 米 is free and comes first in the list, 盒(10:箱) is used by a commodity. A service that
        // deleted one by one until the first refusal would lose 米 here.
        QVERIFY(!Call("Cmmdt_model/delunit", "米,盒(10:箱)"));
        // Nothing of a refused list is deleted.
        QVERIFY(!Find(Rows("Cmmdt_model/GetCmmdUnitQ"), "cu_Unt", "米").is_null());
        std::string answer;
        QVERIFY(Call("Cmmdt_model/delunit", "米", &answer));
        QVERIFY(Find(Parsed(answer), "cu_Unt", "米").is_null());
    }

    void properties() {
        QVERIFY(Call("Cmmdt_model/aePrTodata", R"({"nPr":"颜色","nPrv":"红"})"));
        QVERIFY(Call("Cmmdt_model/aePrTodata", R"({"nPr":"颜色","nPrv":"黑"})"));
        std::string r;
        // The same pair a second time is refused, and the refusal still carries a value: "-1"
        // arrives in r although Call returns false.
        QVERIFY(!Call("Cmmdt_model/aePrTodata", R"({"nPr":"颜色","nPrv":"红"})", &r));
        QCOMPARE(r, std::string("-1"));
        // A deletion names its target as property-value, as in "颜色-红" below, so a value containing
        // the hyphen could not be split unambiguously.
        QVERIFY(!Call("Cmmdt_model/aePrTodata", R"({"nPr":"颜色","nPrv":"深-红"})"));
        QVERIFY(PutCommodity(dataDir, account, 905, {{"c_isPrp", 1}, {"c_prNm", "颜色"}}));
        // Commodity 906 is a variant of 905 and holds its values joined by a slash. 红 is in use as
        // one part of "红/XL", which a comparison with the whole text would miss.
        QVERIFY(PutCommodity(dataDir, account, 906,
                             {{"c_PID", 905}, {"c_isPrp", 1}, {"c_PrVal", "红/XL"}}));
        QVERIFY(!Call("Cmmdt_model/delPrTodata", "颜色-红"));
        // The property as a whole stays too, because 905 names it and 906 uses one of its values.
        QVERIFY(!Call("Cmmdt_model/delPrVTodata", "颜色"));
        QVERIFY(Call("Cmmdt_model/delPrTodata", "颜色-黑", &r));
        const Json list = Parsed(r);
        QCOMPARE(Text(Find(list["data"], "nm", "颜色"), "val"), std::string("红"));
        // The earlier list was the service's answer. After synchronising, the same check is made
        // on the list the client reads locally.
        QVERIFY(SyncTables("1004"));
        std::string local;
        QVERIFY(Call("Cmmdt_model/GetPrER", "", &local));
        QCOMPARE(Text(Find(Parsed(local)["data"], "nm", "颜色"), "val"), std::string("红"));
    }

    // Names that differ only by blanks, the full-width one included, are one name; ":" joins a
    // property and its values, so no property text holds one.
    void namesComparedTrimmed() {
        QVERIFY(AddType("茶饮", ""));
        // The trailing blank is the full-width one, U+3000, which trimming of ASCII blanks alone
        // would leave in place.
        QVERIFY(!AddType("茶饮　", ""));
        QVERIFY(!AddType(" 茶饮 ", ""));
        QVERIFY(!AddDepot("总部仓库").empty());
        QVERIFY(AddDepot("总部仓库　").empty());
        QVERIFY(!Call("Cmmdt_model/aePrTodata", R"({"nPr":"尺寸","nPrv":"10:1"})"));
        QVERIFY(!Call("Cmmdt_model/aePrTodata", R"({"nPr":"尺:寸","nPrv":"大"})"));
        QVERIFY(Call("Cmmdt_model/aePrTodata", R"({"nPr":"尺寸","nPrv":"大"})"));
        QVERIFY(!Call("Cmmdt_model/aePrTodata", R"({"nPr":"尺寸　","nPrv":"大"})"));
        const Json cats = Rows("Cmmdt_model/GetTypeTableE");
        int drinks = 0;
        // Searching for the name as a part also counts variants with blanks around it, so a count
        // of 1 shows that none of the refused spellings was stored.
        for (const Json& c : cats)
            drinks += Text(c, "cmmdtTypeNm").find("茶饮") != std::string::npos;
        QCOMPARE(drinks, 1);
    }

    void valueLists() {
        // The list is cleaned on the way in: "甲, 乙,,甲,丙" loses the blank before 乙, the empty item
        // and the second 甲, and keeps the order of first appearance, giving "甲,乙,丙".
        QVERIFY(
            Call("public_model/SetBasicIn",
                 wire::DumpCompact(Json{{"KeyName", "商品品牌"}, {"KeyValue", "甲, 乙,,甲,丙"}})));
        QVERIFY(SyncTables("1001"));
        std::string r;
        QVERIFY(Call("public_model/GetBasicInText", "商品品牌", &r));
        QCOMPARE(r, std::string("甲,乙,丙"));
        QVERIFY(!Call("public_model/SetBasicIn",
                      wire::DumpCompact(Json{{"KeyName", "无此列表"}, {"KeyValue", "x"}})));
    }

    // Minimum stock is set per commodity and warehouse. The slot checks the filters of the list,
    // then a saved batch, then a batch refused as a whole, and last that neither account can reach
    // the other's rows.
    void minimumStock() {
        const std::string depot = AddDepot("丙库");
        QVERIFY(AddType("日用", ""));
        QVERIFY(AddType("洗护", "日用", "1"));
        QVERIFY(PutCommodity(dataDir, account, 910, {{"c_Type", "日用"}, {"c_Tag", "热销,新品"}}));
        QVERIFY(PutCommodity(dataDir, account, 911, {{"c_Type", "洗护"}, {"c_Tag", "促销"}}));
        QVERIFY(PutCommodity(dataDir, account, 912, {{"c_Type", "其他"}, {"c_Tag", "热销"}}));
        // The other account's commodity and warehouse.
        bool ok = false;
        OtherCall("Cmmdt_model/addDepot", R"({"d_ID":0,"d_dname":"别家库","d_type":0})", &ok);
        QVERIFY(ok);
        const std::string otherDepot = Text(
            Find(Parsed(OtherCall("Cmmdt_model/GetDepotTable", "")), "d_dname", "别家库"), "d_ID");
        QVERIFY(!otherDepot.empty());
        QVERIFY(PutCommodity(dataDir, other, 990, {{"c_Type", "日用"}}));

        auto query = [&](const std::string& type, const std::string& tag) {
            const Json body{{"Deptcd", depot}, {"CmmType", type}, {"TagType", tag}};
            QStringList ids;
            // Earlier slots left commodities 901 to 906 in this account, so lower ids are skipped.
            // The other account's 990 lies above the limit and would show up in every comparison
            // below if it leaked.
            for (const Json& r : Rows("strgacc_model/GetCmmdrDeptcdMin", wire::DumpCompact(body)))
                if (QString::fromStdString(Text(r, "c_ID")).toInt() >= 910)
                    ids << QString::fromStdString(Text(r, "c_ID"));
            return ids;
        };
        QCOMPARE(query("", ""), QStringList({"910", "911", "912"}));
        QCOMPARE(query("日用,洗护", ""), QStringList({"910", "911"}));
        QCOMPARE(query("", "热销"), QStringList({"910", "912"}));
        // Both filters must hold: the two categories admit 910 and 911, and of these only 911
        // carries the tag 促销.
        QCOMPARE(query("日用,洗护", "促销"), QStringList({"911"}));
        QCOMPARE(query("", "热"), QStringList()); // a tag is a whole item

        const Json find{{"Deptcd", depot}, {"CmmType", ""}, {"TagType", ""}};
        // An I_ID of "0" marks a commodity without a setting yet. findTxt carries the list's query
        // as JSON inside a string, and the answer to the save is that list with the new values.
        Json save{
            {"Data",
             Json::array(
                 {{{"I_CmID", "910"}, {"I_ID", "0"}, {"I_MinOty", "5"}, {"I_Deptcd", depot}},
                  {{"I_CmID", "911"}, {"I_ID", "0"}, {"I_MinOty", "2.5"}, {"I_Deptcd", depot}}})},
            {"findTxt", wire::DumpCompact(find)}};
        std::string answer;
        QVERIFY(Call("Strgacc_model/SaveDeptcdMin", wire::DumpCompact(save), &answer));
        const Json rows = Parsed(answer);
        QCOMPARE(Text(Find(rows, "c_ID", "910"), "I_MinOty"), std::string("5"));
        QCOMPARE(Text(Find(rows, "c_ID", "911"), "I_MinOty"), std::string("2.5"));
        QVERIFY(Text(Find(rows, "c_ID", "910"), "I_ID") != "0");
        QVERIFY(Find(rows, "c_ID", "990").is_null());

        // Another account's commodity or warehouse is refused, and nothing of the batch stays.
        Json bad = save;
        // The first row would be valid on its own, the second names the other account's commodity.
        // Reading 5 afterwards, and not 9, shows that the first row was not kept either.
        bad["Data"][0]["I_MinOty"] = "9";
        bad["Data"][1]["I_CmID"] = "990";
        QVERIFY(!Call("Strgacc_model/SaveDeptcdMin", wire::DumpCompact(bad)));
        QCOMPARE(Text(Find(Rows("strgacc_model/GetCmmdrDeptcdMin", wire::DumpCompact(find)), "c_ID",
                           "910"),
                      "I_MinOty"),
                 std::string("5"));
        QVERIFY(!Call(
            "strgacc_model/GetCmmdrDeptcdMin",
            wire::DumpCompact(Json{{"Deptcd", otherDepot}, {"CmmType", ""}, {"TagType", ""}})));
        // The other account sees none of these rows or settings.
        const Json theirs = Parsed(OtherCall(
            "strgacc_model/GetCmmdrDeptcdMin",
            wire::DumpCompact(Json{{"Deptcd", otherDepot}, {"CmmType", ""}, {"TagType", ""}}),
            &ok));
        QVERIFY(ok);
        // The other account has a single commodity, and its I_ID is still "0" although two
        // settings were saved in the main account.
        QCOMPARE(int(theirs.size()), 1);
        QCOMPARE(Text(theirs[0], "c_ID"), std::string("990"));
        QCOMPARE(Text(theirs[0], "I_ID"), std::string("0"));
    }

    void outsideTextStaysText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("quote") << "O'Brien";
        QTest::newRow("double quote") << "a\"b";
        QTest::newRow("sql") << "x'); DROP TABLE depot; --";
        QTest::newRow("comment") << "名/*x*/称";
        QTest::newRow("comma") << "甲,乙";
        QTest::newRow("percent") << "%_";
    }
    void outsideTextStaysText() {
        QFETCH(QString, text);
        const std::string t = text.toStdString();
        // Each is stored exactly or refused with a message; no table is lost either way.
        const std::string depot = AddDepot(t);
        if (depot.empty())
            QVERIFY(!shop.messages.isEmpty());
        // A category may be refused for its characters, but one that was accepted must be found
        // under exactly the text that was sent.
        if (AddType(t, ""))
            QVERIFY(!TypeId(t).empty());
        // The results of these calls are ignored on purpose, since either outcome is allowed. What
        // counts is that the lists can still be read afterwards.
        Call("Cmmdt_model/addunit", t);
        Call("Cmmdt_model/aePrTodata", wire::DumpCompact(Json{{"nPr", t}, {"nPrv", t}}));
        Call("Cmmdt_model/delPrTodata", t + "-" + t);
        Call("Cmmdt_model/delunit", t);
        Call("public_model/SetBasicIn",
             wire::DumpCompact(Json{{"KeyName", "商品标签"}, {"KeyValue", t}}));
        Call("strgacc_model/GetCmmdrDeptcdMin",
             wire::DumpCompact(Json{{"Deptcd", t}, {"CmmType", t}, {"TagType", t}}));
        Call("Cmmdt_model/DelCmmdtType", t);
        Call("Cmmdt_model/delDepotR", wire::DumpCompact(Json{{"dpNM", t}, {"dpID", t}}));
        QVERIFY(Rows("Cmmdt_model/GetDepotTable").is_array());
        QVERIFY(!Find(Rows("Cmmdt_model/GetDepotTable"), "d_dname", "甲库").is_null());
        // The root row is in the list even without any category, so more than one row is needed to
        // show that stored categories survived.
        QVERIFY(Rows("Cmmdt_model/GetTypeTableE").size() > 1);
        QVERIFY(Rows("Cmmdt_model/GetCmmdUnitQ").is_array());
    }

    // The requests are sent without a check on the client's side, so the refusals come from the
    // service. The main user logs in again at the end so that the session is left as it was found.
    void rightsAreEnforcedByTheService() {
        QVERIFY(shop.login(kStaff, kStaffPass));
        shop.messages.clear();
        QVERIFY(AddDepot("员工库").empty());
        QVERIFY(!AddType("员工类", ""));
        QVERIFY(!Call("Cmmdt_model/addunit", "员工单位"));
        QVERIFY(!Call("Strgacc_model/SaveDeptcdMin", R"({"Data":[],"findTxt":""})"));
        QVERIFY(shop.messages.join("").contains("权限"));
        QVERIFY(shop.login(kMain, kMainPass));
    }
};

QTEST_MAIN(TstMasterDataService)
#include "tst_masterdata_service.moc"
