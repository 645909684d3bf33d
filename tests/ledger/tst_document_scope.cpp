// Rights and scope on documents over HTTP: staff users made by the main account through the
// users and permission-group operations, then each refused or allowed as the service decides.
#include "LedgerFixture.h"
#include "auth/Passwords.h"
#include "store/Accounts.h"
#include "store/TemplateStore.h"

namespace {

// The exact texts the service sends on a refusal. Tests compare them in full, since state 0 alone
// would not tell a missing right from a warehouse the user is not bound to.
const char* const kNoRight = "抱歉，您没有操作的权限，请联系管理员！";
const char* const kNoDepot = "抱歉，您没有该仓库的权限，请联系管理员！";

// {ReCode, J1..J7} with the listed flags ("1234") set.
Json Right(int code, const std::string& flags) {
    // All seven flags are written out, with false for those not listed. Right(10056, "234") gives
    // J1 false, J2 to J4 true and J5 to J7 false.
    Json r = {{"ReCode", code}};
    for (int f = 1; f <= 7; ++f)
        r["J" + std::to_string(f)] = flags.find(char('0' + f)) != std::string::npos;
    return r;
}

std::string Mess(const Reply& r) {
    return r.mess;
}

} // namespace

// One service, one account and one set of warehouses serve all the tests here, which Qt Test runs
// in the order they are declared, after initTestCase. Documents and users made by one test stay
// for the next. New tests should therefore look for the ids they made instead of counting rows,
// and give their users names not yet taken.
class TestDocumentScope : public QObject {
    Q_OBJECT
    LedgerFixture f;
    // Filled by initTestCase and 0 before it. The save helpers below read goods directly, so they
    // give usable payloads only once the setup has run.
    qint64 depotA = 0, depotB = 0, supplier = 0, goods = 0;

    // What staff() brings back: `part` is the login that as() sends along, and `group` lets a test
    // address the user's own permission group. An id of 0 means the user was not saved.
    struct Staff {
        qint64 id = 0;
        std::string part;
        std::string pass;
        qint64 group = 0;
    };

    // The body of SaveUserData. Id 0 asks for a new user, another id saves over that user. `depot`
    // is a warehouse id as text, "all", or empty for no warehouse; prCB 0 withholds the cost
    // right, while the sale, wholesale and member price fields stay at 1.
    static Json UserRecord(qint64 id, const std::string& name, qint64 group,
                           const std::string& depot, int prCB, int ckdj, int editDj) {
        return {{"M",
                 {{"US_ID", id},
                  {"US_Name", name},
                  {"US_GropID", group},
                  {"US_Dept", ""},
                  {"US_State", 0},
                  {"US_CKDJ", ckdj},
                  {"US_EditDj", editDj},
                  {"US_PrCB", prCB},
                  {"US_PrXS", 1},
                  {"US_PrPf", 1},
                  {"US_PrVip", 1},
                  {"US_PrLow", 0},
                  {"US_IsUserMID", 0},
                  {"US_Depot", depot}}},
                {"S", {{"CU_Name", name}, {"CU_CnttTelA", ""}}}};
    }

    // Saves a new permission group and returns its id, or 0 when the service refuses, so a test
    // can compare with 0 to expect a refusal. With `part` empty the main account does the saving;
    // noEscalation passes a staff login instead to see what that user may grant.
    qint64 group(const std::string& name, const Json& rights, const std::string& part = {}) {
        const Json g = {
            {"UG_ID", ""}, {"UG_Name", name}, {"UG_Node", ""}, {"UG_Type", 0}, {"UG_List", rights}};
        const Reply r = LedgerFixture::parse(f.service.call(
            "user_mode/saveJrsdGrop", wire::DumpCompact(g), part.empty() ? f.part : part));
        return r.state == 1 ? std::stoll(wire::ValueText(r.val["UG_ID"])) : 0;
    }

    // A staff user in a new group of his own. ckdj / editDj 0 = may see / change others'
    // documents, as the users screen stores them.
    Staff staff(const std::string& name, const Json& rights, const std::string& depot, int prCB = 1,
                int ckdj = 0, int editDj = 0) {
        // Three steps that must stay in this order: the group gives the id the user record needs,
        // and saving the user gives the password the login needs. The group is called after the
        // user plus "组", a name noEscalation repeats when it saves the administrator's own group.
        Staff s;
        s.group = group(name + "组", rights);
        const Reply r =
            f.call("user_mode/SaveUserData",
                   wire::DumpCompact(UserRecord(0, name, s.group, depot, prCB, ckdj, editDj)));
        // The early return leaves id at 0 and the login empty, though the group may already exist.
        // Tests that check s.id catch this at its source rather than in a later call.
        if (r.state != 1)
            return s;
        s.id = std::stoll(wire::ValueText(r.val["US_ID"]));
        // The first password is made by the service and read from its reply, as the record sent
        // holds none.
        s.pass = wire::ValueText(r.val["NewPass"]);
        s.part = ServiceProcess::loggedInPart(name, s.pass, f.account);
        return s;
    }

    // Runs one operation under the staff user's login, where f.call stands for the main account.
    // Tests use the pair side by side: the staff user tries something, then the main account reads
    // what is really stored.
    Reply as(const Staff& s, const std::string& op, const std::string& args) {
        return LedgerFixture::parse(f.service.call(op, args, s.part));
    }
    // Saves a stock document with a single line of the shared goods in the given warehouse. Id 0
    // makes a new document and another id edits that one, so the same helper tries both the right
    // to add and the right to change. Partner 0 leaves the document without one.
    Reply saveStockAs(const Staff& s, int kind, qint64 depot, qint64 id = 0, qint64 partner = 0) {
        return as(s, "Storage_model/saveUpAllData",
                  wire::DumpCompact(LedgerFixture::stockPayload(kind, id, "2026-08-01", partner,
                                                                {{goods, depot, 2, 20}})));
    }
    // Being static, this cannot reach the goods member and leaves oe_CmmdtID at 0. The caller has
    // to put the goods id into SubData[0] before sending, as saveOrderAs and
    // partnerMustBeOfTheAccount do.
    static Json orderPayload(int kind, qint64 id, qint64 depot, qint64 partner = 0) {
        const Json head = {{"o_recode", std::to_string(kind)},
                           {"o_ID", id},
                           {"o_code", ""},
                           {"o_supp_cd", partner},
                           {"o_date", "2026-08-01"},
                           {"o_yd_date", "2026-08-09"},
                           {"o_disj", 0},
                           {"o_deposit", 0},
                           {"o_auditing", 0}};
        // The figures agree with each other: 3 pieces at 5 make the 15 of the amount. Change them
        // together.
        const Json line = {{"oe_CmmdtID", 0}, {"oe_depotCd", depot}, {"oe_SL", 3},
                           {"oe_BSL", 3},     {"oe_DJ", 5},          {"oe_JE", 15},
                           {"oe_Unit", "个"}};
        return {{"MainData", head}, {"SubData", Json::array({line})}, {"IsAuditing", false}};
    }
    Reply saveOrderAs(const Staff& s, int kind, qint64 depot, qint64 id = 0) {
        Json p = orderPayload(kind, id, depot);
        p["SubData"][0]["oe_CmmdtID"] = goods;
        return as(s, "Order_model/saveOdreAllDataE", wire::DumpCompact(p));
    }
    // Collects the document ids of a list reply. A reply without an array gives an empty result,
    // and in that case a check that an id is absent would pass for the wrong reason; pair it with
    // a check of the state or of an id that must be present.
    static std::vector<qint64> listedIds(const Reply& r) {
        std::vector<qint64> ids;
        if (r.val.is_array())
            for (const Json& row : r.val)
                ids.push_back(row.value("SR_ID", 0LL));
        return ids;
    }
    static bool contains(const std::vector<qint64>& ids, qint64 id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }

    // Flags 1 to 4 on the order, stock-in, purchase return and stock-out kinds used below. It
    // gives no right to audit, which auditingThroughTheHeadNeedsTheAuditRight depends on: widening
    // this set could turn its expected refusal into a success.
    const Json stockRights =
        Json::array({Right(10001, "1234"), Right(10002, "1234"), Right(10003, "1234"),
                     Right(10005, "1234"), Right(10006, "1234"), Right(10052, "1")});

private slots:
    // If a check fails here Qt Test skips the test methods, so they may take the ids and the
    // opening stock for granted.
    void initTestCase() {
        QVERIFY2(f.start(), qPrintable(f.service.error()));
        depotA = f.depot("甲仓");
        depotB = f.depot("乙仓");
        supplier = f.partner("供货商");
        goods = f.commodity("货品");
        // Opening stock in both warehouses, dated before the August documents. The stock-outs
        // below draw on it, and it is what gives them a cost above 0.
        QVERIFY(f.stock(10002, "2026-07-01", {{goods, depotA, 10, 100}, {goods, depotB, 10, 80}}));
    }

    // US_Depot: saves, reads, edits and lists stay inside the bound warehouses.
    void warehouseBinding_data() {
        // The rows name warehouses by letter, and the test turns the letters into the ids of this
        // run.
        QTest::addColumn<QString>("bound"); // "A", "B", "all" or "" (none)
        QTest::addColumn<QString>("doc");   // "in", "out" or "order"
        QTest::addColumn<bool>("intoA");
        QTest::addColumn<bool>("allowed");
        // An empty binding means no warehouse at all, not every warehouse. The three rows show
        // this for stock coming in, stock going out and orders, although the user holds full
        // rights on those kinds.
        QTest::newRow("bound to none: stock-in") << ""
                                                 << "in" << true << false;
        QTest::newRow("bound to none: stock-out") << ""
                                                  << "out" << true << false;
        QTest::newRow("bound to none: purchase order") << ""
                                                       << "order" << true << false;
        // The counterpart to the refusals: the same rights and a matching warehouse let the save
        // through, so the binding is what decides in the other rows.
        QTest::newRow("bound to A: stock-in into A") << "A"
                                                     << "in" << true << true;
        QTest::newRow("bound to A: stock-out into B") << "A"
                                                      << "out" << false << false;
        QTest::newRow("bound to A: order into B") << "A"
                                                  << "order" << false << false;
        QTest::newRow("bound to all: order into B") << "all"
                                                    << "order" << false << true;
    }
    void warehouseBinding() {
        QFETCH(QString, bound);
        QFETCH(QString, doc);
        QFETCH(bool, intoA);
        QFETCH(bool, allowed);
        // The body runs once per data row against the same account. The counter keeps the user
        // names apart, from 仓管1 for the first row to 仓管7 for the last.
        static int n = 0;
        // US_Depot is text because it carries either an id or the word "all". Whatever is not
        // matched here becomes the empty binding.
        const std::string depot = bound == "A"     ? std::to_string(depotA)
                                  : bound == "B"   ? std::to_string(depotB)
                                  : bound == "all" ? "all"
                                                   : "";
        const Staff s = staff("仓管" + std::to_string(++n), stockRights, depot);
        QVERIFY(s.id);
        const qint64 into = intoA ? depotA : depotB;
        // The document word picks the operation and the kind: "order" saves a 10001 order, "in" a
        // 10002 stock document and "out" a 10005 one.
        const Reply r = doc == "order" ? saveOrderAs(s, 10001, into)
                                       : saveStockAs(s, doc == "in" ? 10002 : 10005, into);
        // The message is compared as well on a refusal, to prove that the warehouse stopped the
        // save and not a missing right on the kind.
        QCOMPARE(r.state, allowed ? 1 : 0);
        if (!allowed)
            QCOMPARE(Mess(r), std::string(kNoDepot));
    }

    void boundUserReadsAndListsOnlyHisWarehouses() {
        Json rights = stockRights;
        rights.push_back(Right(10056, "234"));
        const Staff s = staff("甲仓管", rights, std::to_string(depotA));
        // The main account makes one document per case: wholly in A, wholly in B, and one with a
        // line in each. The last shows that a single line outside the binding closes the whole
        // document to the user.
        const qint64 inA = f.stock(10002, "2026-08-02", {{goods, depotA, 1, 10}});
        const qint64 inB = f.stock(10002, "2026-08-02", {{goods, depotB, 1, 10}});
        const qint64 both =
            f.stock(10002, "2026-08-02", {{goods, depotA, 1, 10}, {goods, depotB, 1, 10}});
        QVERIFY(inA && inB && both);
        QCOMPARE(as(s, "Storage_model/readSRDataE", std::to_string(inA)).state, 1);
        for (qint64 id : {inB, both}) {
            const Reply r = as(s, "Storage_model/readSRDataE", std::to_string(id));
            QCOMPARE(r.state, 0);
            QCOMPARE(Mess(r), std::string(kNoDepot));
        }
        // Both stock-in kinds are asked for with open dates, so the three documents would all
        // match if the binding did not count. Finding inA first shows that the list is filled and
        // the two absences mean something.
        const Reply list = as(s, "Storage_model/getTableDataE",
                              R"({"tblType":"10002,10003","sDate":"","eDate":""})");
        QCOMPARE(list.state, 1);
        const auto ids = listedIds(list);
        QVERIFY(contains(ids, inA));
        QVERIFY(!contains(ids, inB));
        QVERIFY(!contains(ids, both));
        // Moving a document of warehouse B into A is an edit of a B document: refused, unchanged.
        const Reply moved = saveStockAs(s, 10002, depotA, inB);
        QCOMPARE(Mess(moved), std::string(kNoDepot));
        // Read through the main account, since this user may not open the document. The line must
        // still lie in B, which shows the refused save wrote nothing.
        QCOMPARE(f.readStock(inB).val["SubData"][0].value("SRE_CDeptcd", 0LL), depotB);
        // Deleting it is refused as well.
        const Reply del =
            as(s, "Storage_model/saveUnUpAllData",
               wire::DumpCompact(Json{{"SRID", std::to_string(inB)}, {"ISDelete", true}}));
        QCOMPARE(Mess(del), std::string(kNoDepot));
        // A refused delete must leave the document readable, so the reply's message is not taken
        // as proof by itself.
        QVERIFY(f.readStock(inB).val.is_object());
        // The stock report holds warehouse A's rows only.
        const Reply report =
            as(s, "Storage_model/getstoragereportE",
               R"({"QryType":"DepotBalance","sDate":"2026-12-31","CmmdtID":"","DepotID":""})");
        QCOMPARE(report.state, 1);
        // An empty report would let the loop below pass without checking a row.
        QVERIFY(report.val.is_array() && !report.val.empty());
        for (const Json& row : report.val)
            QCOMPARE(QString::fromStdString(wire::ValueText(row["仓库"])), QString("甲仓"));
        // Minimum stock is kept per warehouse: only his own.
        auto minimum = [&](qint64 depot) {
            return as(s, "strgacc_model/GetCmmdrDeptcdMin",
                      wire::DumpCompact(Json{{"Deptcd", std::to_string(depot)}}));
        };
        QCOMPARE(minimum(depotA).state, 1);
        QCOMPARE(Mess(minimum(depotB)), std::string(kNoDepot));
    }

    // US_PrCB: without it no cost figure leaves the service, in documents, reports or the log.
    void costFiguresNeedTheCostRight() {
        // The two users differ in name and US_PrCB alone. Each figure is read by both, so a blank
        // for one counts only where the other is shown a value.
        const Staff blind = staff("无成本", stockRights, "all", 0);
        const Staff sees = staff("有成本", stockRights, "all", 1);
        // The line is entered with 0 as its last figure, yet a cost above 0 is expected below: the
        // cost comes from the stock, not from what was typed.
        const qint64 out = f.stock(10005, "2026-08-03", {{goods, depotA, 1, 0}});
        QVERIFY(out);
        const Json blindLine =
            as(blind, "Storage_model/readSRDataE", std::to_string(out)).val["SubData"][0];
        const Json seenLine =
            as(sees, "Storage_model/readSRDataE", std::to_string(out)).val["SubData"][0];
        // The cost fields must read as empty text rather than as 0, which could be taken for a
        // real cost. The check on seenLine shows that this very line does have a cost to hide.
        QCOMPARE(wire::ValueText(blindLine["SRE_CostAmount"]), std::string());
        QCOMPARE(wire::ValueText(blindLine["SRE_CostPrice"]), std::string());
        QVERIFY(seenLine.value("SRE_CostAmount", 0.0) > 0);
        // The reply of a save is the stored document: no cost in it either.
        const Reply saved = saveStockAs(blind, 10005, depotA);
        QCOMPARE(saved.state, 1);
        QCOMPARE(wire::ValueText(saved.val["SubData"][0]["SRE_CostAmount"]), std::string());

        // Each report is fetched with the same query by both users, and the reply of the user with
        // the cost right tells which columns to expect.
        for (const char* kind : {"DepotBalance", "ReceiveAndDispatchSum", "ReceiveAndDispatch"}) {
            const std::string q = wire::DumpCompact(
                Json{{"QryType", kind},
                     // A balance is as of its one date.
                     {"sDate", std::string(kind) == "DepotBalance" ? "2026-12-31" : "2026-01-01"},
                     {"eDate", "2026-12-31"}});
            const Reply b = as(blind, "Storage_model/getstoragereportE", q);
            const Reply c = as(sees, "Storage_model/getstoragereportE", q);
            QVERIFY2(b.state == 1 && b.val.is_array() && !b.val.empty(), kind);
            // Equal row counts matter twice: hiding the cost must not drop rows, and the loop
            // below compares row i of one reply with row i of the other.
            QVERIFY2(c.state == 1 && c.val.size() == b.val.size(), kind);
            bool anyCost = false;
            for (size_t i = 0; i < b.val.size(); ++i)
                for (const char* key : {"成本", "单位成本", "结存金额", "入库金额", "出库金额"}) {
                    // The key list covers all three reports, and a report need not have every
                    // column. Those missing from the full reply are passed over.
                    if (!c.val[i].contains(key))
                        continue;
                    anyCost = true;
                    QCOMPARE(wire::ValueText(b.val[i][key]), std::string());
                }
            // Without this a report with none of the named columns, perhaps after a renaming,
            // would pass with nothing compared.
            QVERIFY2(anyCost, kind);
        }

        // The home desktop's stock-value chart is a cost figure too; the sales chart is not.
        auto chartPoints = [&](const Staff& who, const char* code) {
            const Reply home = as(who, "homeweb_model/webhomedataStr",
                                  wire::DumpCompact(Json{{"t", ""}, {"c", code}}));
            return home.val["ChartData"][0]["data"].size();
        };
        QCOMPARE(chartPoints(blind, "C5"), size_t(0));
        QVERIFY(chartPoints(sees, "C5") > 0);
        QVERIFY(chartPoints(blind, "C1") > 0);

        // The old version of a changed stock-out in the log carries no cost either.
        QCOMPARE(f.undo(out, true).state, 1);
        const Reply log = as(blind, "userlog_model/GetUserLog",
                             wire::DumpCompact(Json{{"ReCode", "10005"},
                                                    {"DataID", std::to_string(out)},
                                                    {"UserID", ""},
                                                    {"sDate", ""},
                                                    {"eDate", ""},
                                                    {"loTp", ""}}));
        QCOMPARE(log.state, 1);
        bool sawOld = false;
        for (const Json& e : log.val) {
            const std::string old = wire::ValueText(e["LO_OLDDATA"]);
            // Entries that keep no old version have nothing to hide. sawOld makes sure at least
            // one entry did carry a document, or the cost check would never have run.
            if (old.empty())
                continue;
            sawOld = true;
            // The old version is stored as text holding a whole document, so it is parsed and its
            // first line looked up as in a normal read.
            const Json doc = wire::ParseLenient(old).value;
            QCOMPARE(wire::ValueText(doc["SubData"][0]["SRE_CostAmount"]), std::string());
        }
        QVERIFY(sawOld);
    }

    // The group editor's rows "收款单" and "付款单" grant receipts (10012) and payments (10011).
    void receiptAndPaymentRowsGrantTheirOwnDocuments() {
        // The codes are taken from the group template the editor shows, by row name, so a swap of
        // the two rows would fail here. A name that is not found gives an empty code; the
        // comparison then ends the test before std::stoi sees it.
        const Reply tmpl = f.call("user_mode/getJrsdGropTmpList", "");
        std::map<std::string, std::string> codeOf;
        for (const Json& e : tmpl.val)
            codeOf[wire::ValueText(e["re_name"])] = wire::ValueText(e["re_code"]);
        QCOMPARE(codeOf["收款单"], std::string("10012"));
        QCOMPARE(codeOf["付款单"], std::string("10011"));

        const qint64 customer = f.partner("买家");
        // The right is built from the looked-up code, as the editor would do it. The cashier gets
        // flags 1 and 2 on receipts and nothing on payments.
        const Staff cashier =
            staff("收款员", Json::array({Right(std::stoi(codeOf["收款单"]), "12")}), "all");
        // Builds a new, unaudited finance document of 10 and saves it as the cashier. The partner
        // follows the kind, a customer for 10012 and the supplier otherwise, so that a refused
        // payment is refused for the right and not for its partner.
        auto finance = [&](int kind) {
            const Json head = {{"F_ReCode", std::to_string(kind)},
                               {"F_ID", 0},
                               {"F_code", ""},
                               {"F_date", "2026-08-05"},
                               {"F_HXList", ""},
                               {"F_SRIDList", ""},
                               {"F_CustID", kind == 10012 ? customer : supplier},
                               {"F_Disj", 0},
                               {"F_Auditing", 0}};
            const Json row = {
                {"FE_Account", "1 现金"}, {"FE_Amount", 10}, {"FE_ReCode", kind}, {"FE_ID", 0}};
            return as(cashier, "finance_model/insertFnncM",
                      wire::DumpCompact(Json{{"MainData", head},
                                             {"SubData", Json::array({row})},
                                             {"IsAuditing", false}}));
        };
        const Reply receipt = finance(10012);
        QVERIFY2(receipt.state == 1, receipt.mess.c_str());
        const Reply payment = finance(10011);
        QCOMPARE(payment.state, 0);
        QCOMPARE(Mess(payment), std::string(kNoRight));
    }

    // A paired kind (stock-in / purchase return, order / return order) does not go around the
    // edit right of the stored kind; changing the direction needs both edit rights.
    void pairedKindIsNoWayAroundTheRight_data() {
        // `stored` is the kind the document is made with and `sent` the kind of the later save
        // over it; each has its own flags. Flag 3 is the edit right these rows turn on.
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("storedFlags");
        QTest::addColumn<QString>("sentFlags");
        QTest::addColumn<bool>("allowed");
        // The document is stored as 10002 with flags "12", so flag 3 is missing there. Full rights
        // on 10003, the kind sent, must not make up for it.
        QTest::newRow("stock-in edited as return, no edit on stock-in") << 10002 << 10003 << "12"
                                                                        << "1234" << false;
        // The reverse case: the stored kind may be edited, but the kind it would become may not.
        // Checking the stored kind alone would let this through.
        QTest::newRow("return edited as stock-in, no edit on stock-in") << 10003 << 10002 << "1234"
                                                                        << "12" << false;
        QTest::newRow("stock-in to return with both edit rights") << 10002 << 10003 << "123"
                                                                  << "123" << true;
        QTest::newRow("order edited as return order, no edit on order") << 10001 << 10018 << "12"
                                                                        << "1234" << false;
        QTest::newRow("order to return order with both edit rights") << 10001 << 10018 << "123"
                                                                     << "123" << true;
    }
    void pairedKindIsNoWayAroundTheRight() {
        QFETCH(int, stored);
        QFETCH(int, sent);
        QFETCH(QString, storedFlags);
        QFETCH(QString, sentFlags);
        QFETCH(bool, allowed);
        static int n = 0;
        // A new user per row, with rights on just these two kinds, so that no right from another
        // row has an influence.
        const Staff s = staff("改类" + std::to_string(++n),
                              Json::array({Right(stored, storedFlags.toStdString()),
                                           Right(sent, sentFlags.toStdString())}),
                              "all");
        // In these rows 10001 is the one order kind a document starts as. The flag then selects
        // the operations and field names for orders, such as o_ID in place of SR_ID.
        const bool order = stored == 10001;
        const Reply made = order ? saveOrderAs(s, stored, depotA) : saveStockAs(s, stored, depotA);
        QVERIFY2(made.state == 1, made.mess.c_str());
        const qint64 id = made.val.value(order ? "o_ID" : "SR_ID", 0LL);
        const Reply edit =
            order ? saveOrderAs(s, sent, depotA, id) : saveStockAs(s, sent, depotA, id);
        QCOMPARE(edit.state, allowed ? 1 : 0);
        // The kind is read back through the main account, so the result rests on what is stored:
        // the new kind after an allowed edit, the old one after a refusal.
        const Reply now =
            order ? f.call("Order_model/readDataRowE", std::to_string(id)) : f.readStock(id);
        const std::string kind = wire::ValueText(now.val[order ? "o_recode" : "SR_ReCode"]);
        QCOMPARE(kind, std::to_string(allowed ? sent : stored));
        if (!allowed)
            QCOMPARE(Mess(edit), std::string(kNoRight));
        // This runs for the refused rows whose stored kind has flags "12". The refused row with
        // "1234" is left out because its user does hold the delete right.
        if (!allowed && !storedFlags.contains('4')) {
            // Without the delete right on the stored kind the document stays.
            const Reply del =
                order
                    ? as(s, "Order_model/delodre", std::to_string(id))
                    : as(s, "Storage_model/saveUnUpAllData",
                         wire::DumpCompact(Json{{"SRID", std::to_string(id)}, {"ISDelete", true}}));
            QCOMPARE(del.state, 0);
        }
    }

    // Auditing needs its right, whether the save asks for it or only the head's flag does.
    void auditingThroughTheHeadNeedsTheAuditRight() {
        const Staff s = staff("无审核", stockRights, "all");
        // The payload is built as one to be audited, then loses its top-level IsAuditing. What is
        // left of the request is the flag in the head, and that must be enough to ask for the
        // right.
        Json p =
            LedgerFixture::stockPayload(10002, 0, "2026-08-06", 0, {{goods, depotA, 1, 5}}, true);
        p.erase("IsAuditing");
        const Reply r = as(s, "Storage_model/saveUpAllData", wire::DumpCompact(p));
        QCOMPARE(r.state, 0);
        QCOMPARE(Mess(r), std::string(kNoRight));
    }

    // US_CKDJ / US_EditDj with clerks who hold every stock right.
    void othersDocumentsFollowTheDocumentRules() {
        // The last three arguments are cost right, US_CKDJ and US_EditDj, where 1 forbids. So
        // barred (1, 1) neither sees nor changes others' documents, viewer (0, 1) sees them, and
        // editor (0, 0) may do both, like maker by default.
        const Staff maker = staff("制单员", stockRights, "all");
        const Staff barred = staff("不看他人", stockRights, "all", 1, 1, 1);
        const Staff viewer = staff("只看他人", stockRights, "all", 1, 0, 1);
        const Staff editor = staff("可改他人", stockRights, "all", 1, 0, 0);
        const Reply made = saveStockAs(maker, 10002, depotA);
        QCOMPARE(made.state, 1);
        const qint64 id = made.val.value("SR_ID", 0LL);
        // The barred user's own document is the control: it must show up in his list and stay
        // editable, since the two settings speak of other people's documents.
        const Reply own = saveStockAs(barred, 10002, depotA);
        QCOMPARE(own.state, 1);
        const qint64 ownId = own.val.value("SR_ID", 0LL);

        const std::string listQuery = R"({"tblType":"10002","sDate":"","eDate":""})";
        QCOMPARE(Mess(as(barred, "Storage_model/readSRDataE", std::to_string(id))),
                 std::string("抱歉，您没有查看他人单据的权限！"));
        const auto barredIds = listedIds(as(barred, "Storage_model/getTableDataE", listQuery));
        QVERIFY(!contains(barredIds, id));
        QVERIFY(contains(barredIds, ownId));
        QCOMPARE(saveStockAs(barred, 10002, depotA, ownId).state, 1);

        QCOMPARE(as(viewer, "Storage_model/readSRDataE", std::to_string(id)).state, 1);
        QVERIFY(contains(listedIds(as(viewer, "Storage_model/getTableDataE", listQuery)), id));
        // The viewer can open this document and has full rights on its kind, so the refusal can
        // come only from US_EditDj. The message differs from the one for viewing.
        const Reply viewerEdit = saveStockAs(viewer, 10002, depotA, id);
        QCOMPARE(viewerEdit.state, 0);
        QCOMPARE(Mess(viewerEdit), std::string("抱歉，您没有修改他人单据的权限！"));
        QCOMPARE(saveStockAs(editor, 10002, depotA, id).state, 1);
    }

    // The operation log: only for kinds the caller works with; old versions only of documents
    // the caller may see.
    void operationLogFollowsTheDocumentRights() {
        const Staff maker = staff("日志制单", stockRights, "all");
        const Staff barred = staff("日志不看他人", stockRights, "all", 1, 1, 1);
        // A single right on 10013 and none on 10002: he can log in but does not work with the kind
        // whose log is asked for.
        const Staff stranger = staff("无库存权", Json::array({Right(10013, "1")}), "all");
        const Reply made = saveStockAs(maker, 10002, depotA);
        const qint64 id = made.val.value("SR_ID", 0LL);
        QVERIFY(id);
        QCOMPARE(saveStockAs(maker, 10002, depotA, id).state, 1); // an edit keeps the old version
        const std::string query = wire::DumpCompact(Json{{"ReCode", "10002"},
                                                         {"DataID", std::to_string(id)},
                                                         {"UserID", ""},
                                                         {"sDate", ""},
                                                         {"eDate", ""},
                                                         {"loTp", ""}});
        // Counts the entries that carry an old version. Making the document leaves none and the
        // one edit leaves one, hence the 1 expected for the maker.
        auto oldVersions = [&](const Reply& r) {
            int n = 0;
            for (const Json& e : r.val)
                n += !wire::ValueText(e["LO_OLDDATA"]).empty();
            return n;
        };
        const Reply mine = as(maker, "userlog_model/GetUserLog", query);
        QCOMPARE(mine.state, 1);
        QCOMPARE(oldVersions(mine), 1);
        const Reply barredLog = as(barred, "userlog_model/GetUserLog", query);
        QCOMPARE(barredLog.state, 1);
        QCOMPARE(barredLog.val.size(), mine.val.size()); // who did what stays visible
        // The same entries come back for the barred user, but the old document in them is blanked,
        // as he could not open that document either.
        QCOMPARE(oldVersions(barredLog), 0);
        const Reply strangerLog = as(stranger, "userlog_model/GetUserLog", query);
        QCOMPARE(strangerLog.state, 0);
        QCOMPARE(Mess(strangerLog), std::string(kNoRight));
        // Without a kind, only the entries of kinds he works with.
        const Reply all =
            as(stranger, "userlog_model/GetUserLog",
               R"({"ReCode":"","DataID":"","UserID":"","sDate":"","eDate":"","loTp":""})");
        QCOMPARE(all.state, 1);
        for (const Json& e : all.val)
            QCOMPARE(wire::ValueText(e["LO_ReCode"]), std::string("10013"));
    }

    void partnerMustBeOfTheAccount() {
        const qint64 other = f.service.addAccount("13900000009", "别家", "别家老板", "x");
        QVERIFY(other);
        qint64 foreign = 0;
        {
            // The partner is written straight into the store under the second account's id. The
            // inner block closes this database handle before the service is called again.
            store::Db db(f.dbPath);
            foreign = std::stoll(
                store::UpsertCacheRow(db.handle(), other, 1021, Json{{"CU_Name", "别家客户"}}));
        }
        const Staff s = staff("往来检查", stockRights, "all");
        // The user has full stock rights and every warehouse, which leaves the partner as the
        // reason for the refusal. The id does exist, though under another account, so looking it
        // up without the account would accept it.
        const Reply r = saveStockAs(s, 10002, depotA, 0, foreign);
        QCOMPARE(r.state, 0);
        QCOMPARE(Mess(r), std::string("往来单位不存在，可能已被删除！"));
        Json order = orderPayload(10001, 0, depotA, foreign);
        order["SubData"][0]["oe_CmmdtID"] = goods;
        // The same rule holds for orders and for the main account too; it is no matter of staff
        // rights.
        QCOMPARE(f.call("Order_model/saveOdreAllDataE", wire::DumpCompact(order)).state, 0);
        QCOMPARE(saveStockAs(s, 10002, depotA, 0, supplier).state, 1);
    }

    void deletingAnAssemblyTemplateNeedsItsRight() {
        qint64 tmpl = 0;
        {
            // The template is put into the store directly, so the test does not depend on the
            // operation that saves templates. The block ends the handle before the deletes.
            store::Db db(f.dbPath);
            store::PartsTemplate t;
            t.name = "套装";
            t.mainName = "货品";
            tmpl = store::SaveTemplate(db, f.account, t);
        }
        // The two users differ only in flag 4 on 10022, the delete right. The one without it goes
        // first, while the template is surely still there.
        const Staff clerk = staff("模板无权", Json::array({Right(10022, "12")}), "all");
        const Staff keeper = staff("模板有权", Json::array({Right(10022, "124")}), "all");
        const Reply refused = as(clerk, "Storage_model/DelTempletData", std::to_string(tmpl));
        QCOMPARE(refused.state, 0);
        QCOMPARE(Mess(refused), std::string(kNoRight));
        QCOMPARE(as(keeper, "Storage_model/DelTempletData", std::to_string(tmpl)).state, 1);
    }

    // Nobody hands out or acts beyond what he holds; the main account is its own.
    void noEscalation() {
        // The administrator may manage users and groups but holds just flag 1 on 10002. That small
        // right is the yardstick: group `wide` exceeds it with "1234", group `narrow` equals it.
        const Json adminRights =
            Json::array({Right(10046, "1234"), Right(10048, "1234"), Right(10002, "1")});
        const Staff admin = staff("用户管理员", adminRights, "all");
        QVERIFY(admin.id);
        const qint64 wide =
            group("全权组",
                  Json::array({Right(10046, "1234"), Right(10048, "1234"), Right(10002, "1234")}));
        const qint64 narrow = group("小组", Json::array({Right(10002, "1")}));
        QVERIFY(wide && narrow);
        // The manager has no right to administer anything, yet counts as higher than the
        // administrator because of his flags on 10002. Rights are compared kind by kind, not by
        // role.
        const Staff boss = staff("经理", Json::array({Right(10002, "1234")}), "all");
        const Staff clerk = staff("店员", Json::array({Right(10002, "1")}), "all");
        auto save = [&](const Json& user) {
            return as(admin, "user_mode/SaveUserData", wire::DumpCompact(user));
        };
        // The main user's id is not known from the fixture, so it is read from the store. The
        // handle lives only inside the lambda.
        const qint64 mainId = [&] {
            store::Db db(f.dbPath);
            return store::FindMainUser(db, f.account)->id;
        }();

        // The main account: not renamed, not moved, no password reset, not locked.
        QCOMPARE(save(UserRecord(mainId, "改名", narrow, "all", 1, 0, 0)).state, 0);
        QCOMPARE(as(admin, "user_mode/CzPassUser", std::to_string(mainId)).state, 0);
        QCOMPARE(as(admin, "user_mode/LockUser", std::to_string(mainId)).state, 0);
        // The name is read back to show that the refused save did not rename the main account
        // after all.
        QCOMPARE(f.call("user_mode/getuserrowdata", std::to_string(mainId))
                     .val.value("US_Name", std::string()),
                 std::string("老板"));
        // His own group, and his own flags.
        QCOMPARE(Mess(save(UserRecord(admin.id, "用户管理员", wide, "all", 1, 0, 0))),
                 std::string("不能修改自己的权限！"));
        // Users into a group with more than he holds, or users who hold more.
        QCOMPARE(Mess(save(UserRecord(0, "新经理", wide, "all", 1, 0, 0))),
                 std::string("不能给用户超出自己的权限！"));
        QCOMPARE(Mess(save(UserRecord(clerk.id, "店员", wide, "all", 1, 0, 0))),
                 std::string("不能给用户超出自己的权限！"));
        // Resetting a password would hand the administrator a login with more rights than his own,
        // so it is judged by the target's rights.
        QCOMPARE(Mess(as(admin, "user_mode/CzPassUser", std::to_string(boss.id))),
                 std::string("不能操作权限高于自己的用户！"));
        // The permitted side: a new user in a group within his rights, and a reset for a clerk who
        // holds no more than he does. The limits must not stop ordinary administration.
        QCOMPARE(save(UserRecord(0, "新店员", narrow, "all", 1, 0, 0)).state, 1);
        QCOMPARE(as(admin, "user_mode/CzPassUser", std::to_string(clerk.id)).state, 1);

        // A group administrator does not widen his own group nor give rights he lacks.
        Json widened = adminRights;
        widened.push_back(Right(10005, "1234"));
        // This is the administrator's present group under its own id, with full rights on 10005
        // added. Accepting it would widen his rights at once without touching his user record.
        const Json own = {{"UG_ID", std::to_string(admin.group)},
                          {"UG_Name", "用户管理员组"},
                          {"UG_Node", ""},
                          {"UG_Type", 0},
                          {"UG_List", widened}};
        QCOMPARE(Mess(as(admin, "user_mode/saveJrsdGrop", wire::DumpCompact(own))),
                 std::string("不能给权限组超出自己的权限！"));
        // The group helper gives 0 for a refusal. A new group with flag 1 on 10005 is too much, as
        // he has nothing on that kind, while flag 1 on 10002 matches what he holds and passes.
        QCOMPARE(group("越权组", Json::array({Right(10005, "1")}), admin.part), 0);
        QVERIFY(group("同权组", Json::array({Right(10002, "1")}), admin.part) > 0);
    }

    // A NUL in a text filter matches nothing rather than every row.
    void nulInATextFilterMatchesNothing() {
        // The raw string keeps the escape as written, and the JSON parser on the other side turns
        // it into the NUL character. The call must still succeed, with an empty list instead of an
        // error.
        const Reply partners =
            f.call("Cust_model/GetTtlData", R"({"findTxt":"\u0000","sCustOrSupp":""})");
        QCOMPARE(partners.state, 1);
        QVERIFY(partners.val.is_array() && partners.val.empty());
        // An empty filter does return every partner, which proves there were rows that the NUL
        // filter could have let through.
        const Reply all = f.call("Cust_model/GetTtlData", R"({"findTxt":"","sCustOrSupp":""})");
        QVERIFY(all.val.is_array() && !all.val.empty());
        const Reply goodsList = f.call("Cmmdt_model/readcmmdtList", R"({"FndNm":"\u0000"})");
        QCOMPARE(goodsList.state, 1);
        QVERIFY(goodsList.val.is_array() && goodsList.val.empty());
        // A part of the name "货品" finds the goods, so the empty list above is not due to a search
        // that never matches.
        QVERIFY(!f.call("Cmmdt_model/readcmmdtList", R"({"FndNm":"货"})").val.empty());
    }
};

// Supplies main() for this test program. The moc file is included below it because the class with
// Q_OBJECT is declared in a source file and not in a header.
QTEST_MAIN(TestDocumentScope)
#include "tst_document_scope.moc"
