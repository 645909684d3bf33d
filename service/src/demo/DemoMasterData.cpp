/*
 * Fills one account with a ready-made shop by turning constant tables into JSON rows, each stored
 * under a numeric row code. Every row takes the same path: the local lambda put calls Put, which
 * calls store::UpsertCacheRow and treats an empty key as failure. Keys that come back are carried
 * forward, so order matters: partner groups precede the partners that name them, and partners and
 * commodities precede the last prices that pair them. A single flag gathers the outcome, and the
 * work goes on after a failed row.
 */
#include "demo/DemoMasterData.h"

#include "store/CacheStore.h"

namespace demo {

using store::Json;

namespace {

// One line of the commodity table, with every value kept as text. Prices are passed on as the
// strings typed here, so "1.05" never goes through a floating-point number. The units text is
// either a bare unit such as "斤" or a base unit with a larger one in brackets: "瓶(24:箱)" puts 24 瓶
// in one 箱.
struct Item {
    const char* name;
    const char* py;
    const char* type;
    const char* units;
    const char* model;
    const char* buy;
    const char* sell;
};

// Plain and multi-unit commodities; the pinyin initials are the shop's own.
const Item kItems[] = {
    {"可口可乐", "KKKL", "碳酸饮料", "瓶(24:箱)", "500ml", "2.1", "3"},
    {"百事可乐", "BSKL", "碳酸饮料", "瓶(24:箱)", "500ml", "2", "3"},
    {"雪碧", "XB", "碳酸饮料", "瓶(24:箱)", "500ml", "2", "3"},
    {"芬达橙味", "FDCW", "碳酸饮料", "瓶(24:箱)", "500ml", "2", "3"},
    {"农夫山泉", "NFSQ", "饮用水", "瓶(24:箱)", "550ml", "1.1", "2"},
    {"怡宝纯净水", "YBCJS", "饮用水", "瓶(24:箱)", "555ml", "1.05", "2"},
    {"康师傅冰红茶", "KSFBHC", "茶饮料", "瓶(15:箱)", "500ml", "2.2", "3.5"},
    {"统一绿茶", "TYLC", "茶饮料", "瓶(15:箱)", "500ml", "2.1", "3.5"},
    {"王老吉", "WLJ", "茶饮料", "罐(24:箱)", "310ml", "2.8", "4.5"},
    {"红牛", "HN", "功能饮料", "罐(24:箱)", "250ml", "4.2", "6"},
    {"东鹏特饮", "DPTY", "功能饮料", "瓶(24:箱)", "500ml", "3", "5"},
    {"伊利纯牛奶", "YLCNN", "乳制品", "盒(24:箱)", "250ml", "2.3", "3.5"},
    {"蒙牛酸奶", "MNSN", "乳制品", "盒(12:提)", "200g", "2.5", "4"},
    {"旺仔牛奶", "WZNN", "乳制品", "罐(24:箱)", "245ml", "3", "4.5"},
    {"康师傅红烧牛肉面", "KSFHSNRM", "方便食品", "袋(24:箱)", "105g", "2.4", "3.5"},
    {"统一老坛酸菜面", "TYLTSCM", "方便食品", "袋(24:箱)", "120g", "2.4", "3.5"},
    {"今麦郎火腿肠", "JMLHTC", "方便食品", "根(50:箱)", "40g", "0.8", "1.5"},
    {"乐事薯片", "LSSP", "休闲零食", "袋", "70g", "4.5", "7.5"},
    {"奥利奥饼干", "ALABG", "休闲零食", "盒", "116g", "5", "8"},
    {"旺旺雪饼", "WWXB", "休闲零食", "袋", "84g", "3.5", "6"},
    {"德芙巧克力", "DFQKL", "休闲零食", "块", "43g", "6", "9.9"},
    {"绿箭口香糖", "LJKXT", "休闲零食", "盒(20:条)", "5片", "1.2", "2"},
    {"金龙鱼调和油", "JLYTHY", "粮油调味", "桶(4:箱)", "5L", "52", "69.9"},
    {"福临门大米", "FLMDM", "粮油调味", "袋", "10kg", "45", "59"},
    {"海天酱油", "HTJY", "粮油调味", "瓶(12:箱)", "500ml", "6.5", "9.9"},
    {"恒顺香醋", "HSXC", "粮油调味", "瓶(12:箱)", "500ml", "5", "7.5"},
    {"太太乐鸡精", "TTLJJ", "粮油调味", "袋", "200g", "6", "8.5"},
    {"中盐精制盐", "ZYJZY", "粮油调味", "袋(40:箱)", "400g", "1.5", "2.5"},
    {"白砂糖", "BST", "粮油调味", "袋", "1kg", "6", "8.8"},
    {"鸡蛋", "JD", "生鲜", "斤", "散装", "4.5", "6.5"},
    {"西红柿", "XHS", "生鲜", "斤", "散装", "2.5", "4"},
    {"土豆", "TD", "生鲜", "斤", "散装", "1.2", "2.5"},
    {"苹果", "PG", "生鲜", "斤", "红富士", "3.5", "6.8"},
    {"香蕉", "XJ", "生鲜", "斤", "散装", "2.8", "4.5"},
    {"青岛啤酒", "QDPJ", "酒类", "瓶(24:箱)", "600ml", "3.5", "5"},
    {"雪花啤酒", "XHPJ", "酒类", "罐(24:箱)", "500ml", "3", "4.5"},
    {"红星二锅头", "HXEGT", "酒类", "瓶(12:箱)", "500ml", "12", "18"},
    {"洋河大曲", "YHDQ", "酒类", "瓶(6:箱)", "500ml", "88", "128"},
    {"中华牙膏", "ZHYG", "日用百货", "支", "140g", "6", "9.9"},
    {"高露洁牙刷", "GLJYS", "日用百货", "支", "软毛", "5", "8.5"},
    {"舒肤佳香皂", "SFJXZ", "日用百货", "块(72:箱)", "115g", "3.5", "5.5"},
    {"心相印纸巾", "XXYZJ", "日用百货", "包(10:提)", "130抽", "2", "3.5"},
    {"立白洗衣粉", "LBXYF", "日用百货", "袋", "1.5kg", "12", "18.9"},
    {"蓝月亮洗衣液", "LYLXYY", "日用百货", "瓶", "3kg", "28", "39.9"},
    {"海飞丝洗发水", "HFSXFS", "日用百货", "瓶", "400ml", "32", "45.9"},
    {"南孚电池", "NFDC", "日用百货", "节(4:板)", "5号", "2", "3.5"},
    {"得力签字笔", "DLQZB", "文具", "支(12:盒)", "0.5mm", "1", "2"},
    {"晨光笔记本", "CGBJB", "文具", "本", "A5", "3", "5"},
    {"一次性纸杯", "YCXZB", "日用百货", "包(20:箱)", "50只", "4", "6.5"},
    {"保鲜膜", "BXM", "日用百货", "卷", "30m", "6", "9.9"},
};

// Stores one row and reports success by whether the returned key is non-empty. A caller that
// passes key gets the result even on failure, as an empty string, which is what the later empty()
// checks rely on.
bool Put(sqlite3* db, long long account, int code, const Json& row, std::string* key = nullptr) {
    std::string k = store::UpsertCacheRow(db, account, code, row);
    if (key)
        *key = k;
    return !k.empty();
}

// Cuts the units text at the first bracket: "瓶(24:箱)" gives "瓶", while "斤" has no bracket and
// comes back whole.
std::string BaseUnit(const std::string& units) {
    auto p = units.find('(');
    return p == std::string::npos ? units : units.substr(0, p);
}

} // namespace

// Opens no transaction itself, so rows written before a failure stay until the caller undoes them;
// SeedDemoShop throws on false before it commits. The users must already exist, because their ids
// go into the staff partner rows.
bool SeedDemoMasterData(sqlite3* db, long long account, const std::vector<DemoUserRow>& users) {
    bool ok = true;
    // Put stands on the left of && on purpose: it runs even when ok is already false. Swapped
    // round, the first failure would silently skip all later rows.
    auto put = [&](int code, const Json& row, std::string* key = nullptr) {
        ok = Put(db, account, code, row, key) && ok;
    };

    // Value lists.
    put(1001, {{"b_Key", "商品品牌"}, {"b_Value", "可口可乐,百事,农夫山泉,康师傅,统一,伊利,蒙牛"}});
    // A value list is a single row, its entries joined by commas in b_Value, so an entry cannot
    // contain a comma itself.
    put(1001, {{"b_Key", "商品标签"}, {"b_Value", "热销,新品,促销,临期"}});
    // Entries of this list carry a number before the name, parted by a space, unlike the other
    // lists.
    put(1001, {{"b_Key", "结算账户"}, {"b_Value", "1 现金,2 工商银行,3 微信,4 支付宝"}});
    put(1001, {{"b_Key", "人脉类别"}, {"b_Value", "批发客户,零售客户,厂家,同行"}});

    // Categories, three levels deep in one branch.
    struct Cat {
        // The name is also the link from commodities, whose c_Type repeats it as text. Renaming a
        // category here means changing kItems and the later commodity rows too.
        const char* name;
        // The path of ancestors from the root down, joined by commas and empty for a top category.
        const char* parents;
        // Equals the number of names in parents: "碳酸饮料" lies under "食品饮料,饮料" and so has level 2.
        int lvl;
    };
    const Cat cats[] = {
        {"食品饮料", "", 0},
        {"饮料", "食品饮料", 1},
        {"碳酸饮料", "食品饮料,饮料", 2},
        {"饮用水", "食品饮料,饮料", 2},
        {"茶饮料", "食品饮料,饮料", 2},
        {"功能饮料", "食品饮料,饮料", 2},
        {"乳制品", "食品饮料", 1},
        {"方便食品", "食品饮料", 1},
        {"休闲零食", "食品饮料", 1},
        {"粮油调味", "食品饮料", 1},
        {"生鲜", "", 0},
        {"酒类", "", 0},
        {"日用百货", "", 0},
        {"文具", "", 0},
        {"数码配件", "", 0},
        {"服装", "", 0},
    };
    for (const auto& c : cats)
        put(1003, {{"cmmdtTypeNm", c.name}, {"parentTypeNm", c.parents}, {"typeLvl", c.lvl}});

    // Units.
    const char* units[] = {"个",        "瓶",        "袋", "斤",        "瓶(24:箱)",
                           "瓶(12:箱)", "盒(24:箱)", "件", "支(12:盒)", "个(12:盒;144:箱)"};
    // A bracket marks a multi-unit entry: "瓶" gets cu_isUnt 0 and "瓶(24:箱)" gets 1. The last entry
    // shows two larger units, parted by a semicolon.
    for (const char* u : units)
        put(1038,
            {{"cu_Unt", u}, {"cu_isUnt", std::string(u).find('(') == std::string::npos ? 0 : 1}});

    // Properties.
    put(1004, {{"cp_nm", "颜色"}, {"cp_vle", "黑色,白色,红色,蓝色"}});
    // The T-shirt variants further down combine values of this property and of the colour above,
    // so "M", "L", "黑色" and "白色" have to stay in these lists.
    put(1004, {{"cp_nm", "尺码"}, {"cp_vle", "S,M,L,XL"}});
    put(1004, {{"cp_nm", "容量"}, {"cp_vle", "64G,128G,256G"}});

    // Warehouses: two in use, one disabled.
    std::string mainDepot, backDepot;
    // Commodities refer to this warehouse by name in c_dDepot, not by key, so both texts must
    // change together.
    put(1005,
        {{"d_dname", "主仓库"},
         {"d_dstate", 0},
         {"d_dadd", "幸福路88号"},
         {"d_dtel", "0571-88886666"}},
        &mainDepot);
    put(1005,
        {{"d_dname", "门店仓"},
         {"d_dstate", 0},
         {"d_dadd", "幸福路90号"},
         {"d_dtel", "0571-88886667"}},
        &backDepot);
    put(1005, {{"d_dname", "旧仓库"}, {"d_dstate", 1}, {"d_dadd", "老街1号"}, {"d_dtel", ""}});

    // Partner groups and partners.
    std::string g1, g2;
    // The groups are written first because each partner row stores its group's key in CU_Group.
    put(1025, {{"CG_Name", "批发客户圈"}}, &g1);
    put(1025, {{"CG_Name", "供货商圈"}}, &g2);
    struct Partner {
        const char* code;
        const char* name;
        const char* py;
        // Two independent flags: TH001 sets both, being supplier and customer at once.
        int supp, cust;
        const char* cntt;
    };
    const Partner partners[] = {
        {"KH001", "张记便利店", "ZJBLD", 0, 1, "13900000001"},
        {"KH002", "李氏超市", "LSCS", 0, 1, "13900000002"},
        {"KH003", "阳光小卖部", "YGXMB", 0, 1, "13900000003"},
        {"KH004", "零售散客", "LSSK", 0, 1, ""},
        {"GYS001", "杭州饮品批发公司", "HZYPPFGS", 1, 0, "13800000001"},
        {"GYS002", "城东粮油商行", "CDLYSH", 1, 0, "13800000002"},
        {"GYS003", "日化用品总汇", "RHYPZH", 1, 0, "13800000003"},
        {"TH001", "城西同行超市", "CXTHCS", 1, 1, "13700000001"},
    };
    // Keys kept for the last prices. A partner with supp set goes to suppIds alone, so TH001
    // counts as a supplier here and also joins the supplier group, although it is a customer too.
    std::vector<std::string> custIds, suppIds;
    for (const auto& p : partners) {
        std::string id;
        put(1021,
            {{"CU_Code", p.code},
             {"CU_Name", p.name},
             {"CU_Py", p.py},
             {"CU_IsSupp", p.supp},
             {"CU_IsCust", p.cust},
             {"CU_IsUser", 0},
             {"CU_isDisable", 0},
             {"CU_Taxrate", "0"},
             {"CU_Cntt", p.cntt},
             {"CU_Group", p.supp ? g2 : g1},
             {"CU_Address", "杭州市"}},
            &id);
        (p.supp ? suppIds : custIds).push_back(id);
    }
    // Its key is not collected, so the disabled customer gets no last price.
    put(1021, {{"CU_Code", "KH099"},
               {"CU_Name", "已停用客户"},
               {"CU_Py", "YTYKH"},
               {"CU_IsCust", 1},
               {"CU_isDisable", 1}});
    // Staff appear as partners of kind "user" (handlers on documents).
    for (const auto& u : users)
        put(1021, {{"CU_Code", "YG" + std::to_string(u.id)},
                   {"CU_Name", u.name},
                   {"CU_Py", ""},
                   {"CU_IsUser", 1},
                   {"CU_UserID", u.id},
                   {"CU_isDisable", 0}});

    // Commodities.
    int n = 0;
    std::vector<std::string> cmIds;
    for (const auto& it : kItems) {
        // The running number starts at 1 and follows the table's order, and several traits hang on
        // it: 12 to 14, the dairy items, get a shelf life of 180, and 50, the last row, is
        // disabled. Inserting a row higher up moves these traits to other goods.
        ++n;
        std::string u = it.units;
        bool multi = u.find('(') != std::string::npos;
        char code[16];
        // Pads to four digits, so the first item becomes "SP0001" and the fiftieth "SP0050".
        std::snprintf(code, sizeof code, "SP%04d", n);
        Json row = {{"c_MCode", code},
                    {"c_Code", code},
                    {"c_Name", it.name},
                    {"c_spec", it.model},
                    {"c_Py", it.py},
                    {"c_Type", it.type},
                    {"c_Tag", n % 5 == 0 ? "热销" : ""},
                    {"c_Brand", ""},
                    {"c_isDisable", n == 50 ? 1 : 0},
                    {"c_isPrp", 0},
                    {"c_PrVal", ""},
                    {"c_QRcode", std::string("69") + std::to_string(10000000000LL + n)},
                    {"c_npPrice", it.buy},
                    {"c_Price", it.sell},
                    {"c_wPrice", it.sell},
                    {"c_vipPrice", it.sell},
                    {"c_isUnt", multi ? 1 : 0},
                    {"c_Units", u},
                    {"c_UnitsBase", BaseUnit(u)},
                    // Documents take these units for new lines; empty means no unit at all.
                    {"c_enUnt", multi ? BaseUnit(u) : ""},
                    {"c_outUnt", multi ? BaseUnit(u) : ""},
                    {"c_isShel", (n >= 12 && n <= 14) ? 1 : 0},
                    {"c_Shel", (n >= 12 && n <= 14) ? 180 : 0},
                    {"c_isReDepot", n % 7 == 0 ? 1 : 0},
                    {"c_dDepot", "主仓库"}}; // the warehouse's name, as the editor stores it
        std::string id;
        put(1002, row, &id);
        // The row's key exists only after the first write, so the reference to itself needs a
        // second one that carries the key as c_ID. A commodity that failed is left out of cmIds
        // and gets no last price.
        if (!id.empty()) {
            put(1002, {{"c_ID", id}, {"c_PID", id}}); // a plain commodity is its own parent
            cmIds.push_back(id);
        }
    }
    // Serial-numbered goods and a commodity with variants.
    const std::pair<const char*, const char*> serial[] = {{"蓝牙耳机", "LYEJ"}, {"充电宝", "CDB"}};
    for (const auto& [name, py] : serial) {
        // Counting continues after the table, and 1000 is added below: with 50 table rows the
        // codes are SP1051 and SP1052, clear of the padded ones.
        ++n;
        std::string id;
        put(1002,
            {{"c_MCode", "SP" + std::to_string(1000 + n)},
             {"c_Code", "SP" + std::to_string(1000 + n)},
             {"c_Name", name},
             {"c_Py", py},
             {"c_Type", "数码配件"},
             {"c_isIMEI", 1},
             {"c_npPrice", "60"},
             {"c_Price", "99"},
             {"c_Units", "个"},
             {"c_UnitsBase", "个"}},
            &id);
        if (!id.empty())
            put(1002, {{"c_ID", id}, {"c_PID", id}});
    }
    std::string parent;
    // The parent of the variants. Its c_prpList has to name the same combinations as the variants
    // array below, in the same "colour/size" order as c_prNm.
    put(1002,
        {{"c_MCode", "FZ001"},
         {"c_Code", "FZ001"},
         {"c_Name", "纯棉T恤"},
         {"c_Py", "CMTX"},
         {"c_Type", "服装"},
         {"c_isPrp", 1},
         {"c_PrVal", "其它"},
         {"c_prNm", "颜色/尺码"},
         {"c_prpList", "黑色/M,黑色/L,白色/M,白色/L"},
         {"c_npPrice", "25"},
         {"c_Price", "49"},
         {"c_Units", "件"},
         {"c_UnitsBase", "件"}},
        &parent);
    // Variants store the parent's key in c_PID, so without that key none are written; ok is
    // already false by then.
    if (!parent.empty()) {
        put(1002, {{"c_ID", parent}, {"c_PID", parent}});
        // Combinations are "/"-joined, as the editor writes them and the in-use guards read them.
        const char* variants[] = {"黑色/M", "黑色/L", "白色/M", "白色/L"};
        // Braced lists are evaluated left to right, so v + 1 is read before ++v and both give the
        // same number: the first variant gets c_PCode "1" and c_Code "FZ001-1". Reordering those
        // two fields would break the match.
        int v = 0;
        for (const char* pv : variants)
            put(1002, {{"c_PID", parent},
                       {"c_MCode", "FZ001"},
                       {"c_PCode", std::to_string(v + 1)},
                       {"c_Code", "FZ001-" + std::to_string(++v)},
                       {"c_Name", "纯棉T恤"},
                       {"c_Py", "CMTX"},
                       {"c_Type", "服装"},
                       {"c_isPrp", 1},
                       {"c_PrVal", pv},
                       {"c_prNm", "颜色/尺码"},
                       {"c_PrBl", "100"},
                       {"c_npPrice", "25"},
                       {"c_Price", "49"},
                       {"c_Units", "件"},
                       {"c_UnitsBase", "件"}});
    }

    // Last prices for a few commodity/partner pairs.
    for (size_t i = 0; i < cmIds.size() && i < 10; ++i) {
        // Partners are dealt out in rotation: with four suppliers, commodities 0, 4 and 8 share
        // the first. The emptiness test keeps the modulo from dividing by zero.
        if (!suppIds.empty())
            put(1013, {{"IP_CmID", cmIds[i]},
                       {"IP_SuppID", suppIds[i % suppIds.size()]},
                       {"IP_CG_LatestPrice", "1.9"},
                       {"IP_XS_LatestPrice", "0"}});
        // Customers use the same IP_SuppID field; what differs is which price is filled, 2.8 in
        // IP_XS_LatestPrice here against 1.9 in IP_CG_LatestPrice for suppliers.
        if (!custIds.empty())
            put(1013, {{"IP_CmID", cmIds[i]},
                       {"IP_SuppID", custIds[i % custIds.size()]},
                       {"IP_CG_LatestPrice", "0"},
                       {"IP_XS_LatestPrice", "2.8"}});
    }

    // The configuration (users and their group are published by the store).
    put(1042, {{"cf_Key", "LongTime"}, {"cf_Value", "2"}});

    // Document-number rules and help texts are shared by every account.
    struct Rule {
        int code;
        const char* name;
        // The colon is part of the stored prefix.
        const char* prefix;
    };
    // Keyed by the document-kind codes the number requests name.
    const Rule rules[] = {
        {10001, "进货订单", "CD:"}, {10004, "销售订单", "XD:"},     {10002, "进货入库", "JR:"},
        {10003, "进货退货", "JT:"}, {10005, "销售出库", "XC:"},     {10006, "销售退货", "XT:"},
        {10007, "仓库调拨", "DB:"}, {10010, "库存成本调整", "TZ:"}, {10021, "库存盘点", "PD:"},
        {10022, "组装单", "ZZ:"},   {10023, "拆卸单", "CX:"},       {10011, "付款单", "FK:"},
        {10012, "收款单", "SK:"},   {10030, "其它收款单", "QS:"},   {10031, "其它付款单", "QF:"},
        {10032, "资金转账", "ZJ:"}, {10026, "财务核销", "HX:"}};
    for (const auto& r : rules)
        put(1009, {{"re_code", r.code},
                   {"re_name", r.name},
                   {"re_prefix", r.prefix},
                   {"re_tableCode", 4}});
    // Its reu_code repeats the re_code of the first rule above.
    put(1039, {{"reu_code", 10001}, {"reu_NewDate", "2024-01-01"}});
    put(1046,
        {{"H_Model", "商品管理"}, {"H_Cpt", "商品列表"}, {"H_Text", "在这里查看和维护商品资料。"}});
    // False if even one row failed, though the rows after it were still attempted.
    return ok;
}

} // namespace demo
