// The home desktop logged in against quillo-service: the figures the service computes, the
// board choice stored and carried by the next login, and the layout rules.
#include "dialogs/DialogsFixture.h"

#include "store/CacheStore.h"
#include "store/Db.h"
#include "store/Depots.h"
#include "workspace/home/HomeTiles.h"
#include "workspace/home/TFFHome.h"

#include <QComboBox>
#include <QDate>
#include <QTest>
#include <QTreeWidget>

using namespace dialogs_test;
using workspace::TFFHome;

// Tests the home desktop from its pure layout and code rules up to figures counted from real
// documents, against one service shared by the slots. A board name gives lists of counter and
// chart codes, these go to the service as a small JSON query, and the answer fills the tiles,
// charts and key figures. Some slots read this through TFFHome, others call the service directly
// and check its raw answer. The slots run in declared order and keep the same database, so the
// zero figures have to be checked before documents are saved.
class TestHome : public QObject {
    Q_OBJECT
    Shop shop_;
    QStringList asked_;
    bool answer_ = true;

private slots:
    void initTestCase() {
        QVERIFY(shop_.start({{QStringLiteral("小王"), QStringLiteral("wang123")}}));
        // The handler reads answer_ at the time of the question, so a slot can switch between yes
        // and no without installing it again.
        core::SetAskMessageHandler([this](QWidget*, const QString& t) {
            asked_ << t;
            return answer_;
        });
    }

    void boardCodes() {
        QCOMPARE(workspace::HomeBoards(), QStringList({"老板", "销售", "采购", "库管", "财务"}));
        // The second argument picks the kind of code: T for the counters, C for the charts. The
        // order in the list is also the order in which the tiles are filled.
        QCOMPARE(workspace::RoleCodes("销售", "T"), QStringLiteral("T3,T4,T6,T9"));
        QCOMPARE(workspace::RoleCodes("采购", "C"), QStringLiteral("C2,C3"));
        // A name that is no board gives no codes rather than those of some default board.
        QCOMPARE(workspace::RoleCodes("店长", "T"), QString());
        // Compared as text, so the order of the keys counts too. unknownBoardLoadsEmpty sends this
        // same text to the service.
        QCOMPARE(QString::fromStdString(workspace::HomeQueryFor("店长")),
                 QStringLiteral(R"({"cpt":"店长","t":"","c":""})"));
    }

    void tileRows_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("tile");
        QTest::addColumn<int>("perRow");
        // The tile width is the row width divided by the number of tiles, rounded down: 1000 / 3
        // gives 333 and leaves one pixel over, while 850 / 2 gives 425 exactly.
        QTest::newRow("1000") << 1000 << 333 << 3;
        QTest::newRow("850") << 850 << 425 << 2;
        QTest::newRow("550") << 550 << 550 << 1;
    }
    void tileRows() {
        QFETCH(int, width);
        QFETCH(int, tile);
        QFETCH(int, perRow);
        const workspace::TileRow r = workspace::ChartRow(width);
        QCOMPARE(r.width, tile);
        QCOMPARE(r.perRow, perRow);
        // Counters break at other widths than charts: 900 gives 2 counters in a row, though a
        // chart row of 850 already holds 2. These two checks do not depend on the data row.
        QCOMPARE(workspace::CounterRow(1200).perRow, 4);
        QCOMPARE(workspace::CounterRow(900).perRow, 2);
    }

    void bossBoardFromTheService() {
        QVERIFY(shop_.login(kMain, kMainPass));
        // A user who has never chosen a board gets this one, and the login puts it into the
        // session where the desktop finds it.
        QCOMPARE(core::SessionHost().GetUserDataStr("S", "US_JS"), std::string("老板"));
        TFFHome home;
        home.resize(1400, 900);
        home.ACreateME();
        QCOMPARE(home.cbbJs->currentText(), QStringLiteral("老板"));
        // The first four counter codes fill the tiles; nothing is stored, so the figures are 0.
        QCOMPARE(home.Counter(0)->TitleHtml(),
                 QStringLiteral("<P align=\"center\">进货<BR>订单</P>"));
        QVERIFY(home.Counter(3)->TitleHtml().contains(QStringLiteral("出库")));
        QVERIFY(home.Counter(0)->AmountHtml().contains(QStringLiteral(">0</FONT>")));
        // Five chart codes: five line charts, the sixth tile empty.
        for (int i = 0; i < 5; ++i)
            QVERIFY(!home.Chart(i)->IsEmpty());
        QVERIFY(home.Chart(5)->IsEmpty());
        QCOMPARE(home.Chart(0)->TitleText(), QStringLiteral("销售日走势"));
        QCOMPARE(home.Chart(0)->ValuePoints().size(), 7);
        // The other seven counters are key figures.
        QCOMPARE(home.KeyFigures()->List()->topLevelItemCount(), 7);
        QCOMPARE(home.RightColumn()->width(), 275);
        QVERIFY(shop_.messages.isEmpty());
        // With QUILLO_SCREENSHOT set (under xvfb-run, QT_QPA_PLATFORM=xcb) the desktop is saved.
        if (qEnvironmentVariableIsSet("QUILLO_SCREENSHOT")) {
            home.show();
            QTest::qWait(300);
            home.grab().save(qEnvironmentVariable("QUILLO_SCREENSHOT"));
        }
    }

    void boardChoiceIsStoredForTheNextLogin() {
        QVERIFY(shop_.login(QStringLiteral("小王"), QStringLiteral("wang123")));
        TFFHome home;
        home.resize(1200, 800);
        home.ACreateME();
        // Taken from the box after loading, because this is the value a refusal has to bring back.
        const QString stored = home.cbbJs->currentText();
        // No: the stored board comes back.
        answer_ = false;
        asked_.clear();
        // The list must hold exactly one question. Putting the box back after the no changes it a
        // second time, and that change must not ask again.
        home.cbbJs->setCurrentText(QStringLiteral("采购"));
        QCOMPARE(asked_, QStringList{QStringLiteral("确定要更换至“采购”角色吗？")});
        QCOMPARE(home.cbbJs->currentText(), stored);
        // Choosing the stored board again asks nothing.
        asked_.clear();
        home.cbbJs->setCurrentText(stored);
        QVERIFY(asked_.isEmpty());
        // Yes: stored by the service and loaded.
        answer_ = true;
        home.cbbJs->setCurrentText(QStringLiteral("采购"));
        // The session is updated together with the service, so the new board holds at once without
        // a new login.
        QCOMPARE(core::SessionHost().GetUserDataStr("S", "US_JS"), std::string("采购"));
        QCOMPARE(home.Counter(0)->TitleHtml(),
                 QStringLiteral("<P align=\"center\">进货<BR>订单</P>"));
        // The first counter has the same title on the boss board, so this third one shows better
        // that the purchasing codes were loaded.
        QVERIFY(home.Counter(2)->TitleHtml().contains(QStringLiteral("供应")));
        // Purchasing has the two chart codes C2 and C3, which fill charts 0 and 1; the third has
        // to be emptied.
        QVERIFY(home.Chart(2)->IsEmpty());
        core::Json answer;
        // A new login fetches the board from the service, which proves that the choice was stored
        // there and not just in the session.
        QVERIFY(shop_.login(QStringLiteral("小王"), QStringLiteral("wang123"), &answer));
        QCOMPARE(QString::fromStdString(answer["S"]["US_JS"].get<std::string>()),
                 QStringLiteral("采购"));
        // Another user's board is his own.
        QVERIFY(shop_.login(kMain, kMainPass, &answer));
        QCOMPARE(QString::fromStdString(answer["S"]["US_JS"].get<std::string>()),
                 QStringLiteral("老板"));
    }

    // Documents saved through the service move the counters and the charts.
    void figuresFollowStoredDocuments() {
        QVERIFY(shop_.login(kMain, kMainPass));
        const qint64 account = std::stoll(core::SessionHost().GetUserDataStr("M", "US_ID"));
        // The raw calls below do not go through the client's session, so they carry the login in
        // this part.
        const std::string part =
            ServiceProcess::loggedInPart(kMain.toStdString(), kMainPass.toStdString(), account);
        // Sends one request as the main account and parses the reply. A reply that cannot be
        // parsed gives a null value, so the checks on state fail instead of passing by accident.
        auto call = [&](const char* op, const core::Json& args) {
            const wire::ParseResult r = wire::ParseLenient(
                shop_.svc->call(op, wire::DumpCompact(args), part).toStdString());
            return r.ok ? r.value : core::Json();
        };
        // Two parses are needed: the reply is JSON, and its val field is again JSON held as text.
        // The rows come back in the order of the codes asked for, so with T1,T2,T5,T8 row 2
        // belongs to T5.
        auto figures = [&](const char* t, const char* c) {
            const core::Json r = call("homeweb_model/webhomedataStr",
                                      core::Json{{"cpt", "老板"}, {"t", t}, {"c", c}});
            const wire::ParseResult v = wire::ParseLenient(wire::ValueText(r["val"]));
            return v.ok ? v.value : core::Json();
        };
        qint64 commodity = 0, depot = 0, supplier = 0;
        {
            store::Db db((shop_.svc->dataDir() + "/quillo.db").toStdString());
            // The goods, the warehouse and the supplier are written directly into the database,
            // since they are only a base for the documents. The returned ids are text and are
            // converted for use in the document fields. The block closes the connection before the
            // service is called again.
            commodity = std::stoll(store::UpsertCacheRow(
                db.handle(), account, 1002,
                {{"c_Name", "螺丝"}, {"c_Units", "个"}, {"c_UnitsBase", "个"}}));
            depot = std::stoll(store::UpsertCacheRow(db.handle(), account, 1005,
                                                     {{"d_dname", "主仓"}, {"d_dstate", 1}}));
            supplier = std::stoll(store::UpsertCacheRow(
                db.handle(), account, 1021, {{"CU_Name", "供应商甲"}, {"CU_IsSupp", 1}}));
        }
        // Taken before the first document, to show that a later 1 comes from the order. In a
        // counter row, column 2 is the figure as text and column 4 the arrow.
        core::Json before = figures("T1,T2,T5,T8", "C2,C5");
        QCOMPARE(QString::fromStdString(before["TopPnlData"][0][2].get<std::string>()),
                 QStringLiteral("0"));
        // One date for all documents. The due-today counter and the last chart point match only
        // while the service counts on this same day.
        const std::string today = QDate::currentDate().toString(Qt::ISODate).toStdString();
        // Ten pieces at 8 make 80. The delivery date is today and the order is left unaudited, so
        // this single document moves three counters at once.
        const core::Json order = {{"MainData",
                                   {{"o_ID", 0},
                                    {"o_code", ""},
                                    {"o_recode", "10001"},
                                    {"o_supp_cd", supplier},
                                    {"o_supp_nm", "供应商甲"},
                                    {"o_yd_date", today},
                                    {"o_dh_date", today},
                                    {"o_disj", 0},
                                    {"o_deposit", 0},
                                    {"o_account", ""},
                                    {"o_auditing", 0}}},
                                  {"SubData", core::Json::array({{{"oe_CmmdtID", commodity},
                                                                  {"oe_depotCd", depot},
                                                                  {"oe_SL", 10},
                                                                  {"oe_BSL", 10},
                                                                  {"oe_DJ", 8},
                                                                  {"oe_JE", 80},
                                                                  {"oe_ID", 0}}})},
                                  {"IsAuditing", false}};
        const core::Json savedOrder = call("Order_model/saveOdreAllDataE", order);
        QCOMPARE(wire::ValueText(savedOrder["state"]), std::string("1"));
        core::Json after = figures("T1,T2,T5,T8", "C2,C5");
        QCOMPARE(after["TopPnlData"][0][2].get<std::string>(), std::string("1")); // open order
        QCOMPARE(after["TopPnlData"][1][2].get<std::string>(), std::string("1")); // due today
        QCOMPARE(after["TopPnlData"][3][2].get<std::string>(), std::string("1")); // unaudited
        // An order alone creates no debt, so the payable stays at zero. Amounts carry two
        // decimals, while counters are whole numbers.
        QCOMPARE(after["TopPnlData"][2][2].get<std::string>(), std::string("0.00"));
        // The arrows compare with the end of yesterday: the order raised its counters, the
        // payable stayed.
        QCOMPARE(after["TopPnlData"][0][4].get<std::string>(), std::string("1"));
        QCOMPARE(after["TopPnlData"][3][4].get<std::string>(), std::string("1"));
        QCOMPARE(after["TopPnlData"][2][4].get<std::string>(), std::string("0"));
        // Half of it delivered: still open; the purchase and the stock show on today's points.
        const core::Json stock = {{"MainData",
                                   {{"SR_ReCode", "10002"},
                                    {"SR_ID", 0},
                                    {"SR_Code", ""},
                                    {"SR_OderID", 0},
                                    {"SR_SuppID", supplier},
                                    {"SR_SuppNm", "供应商甲"},
                                    {"SR_Date", today},
                                    {"SR_DepotID", 0},
                                    {"SR_State", "进货入库"},
                                    {"SR_Disj", 0},
                                    {"SR_Fre", 0},
                                    {"SR_Deposit", 0},
                                    {"SR_Paym", 0},
                                    {"SR_Account", ""},
                                    {"SR_Auditing", 1}}},
                                  {"SubData", core::Json::array({{{"SRE_CmID", commodity},
                                                                  {"SRE_CDeptcd", depot},
                                                                  {"SRE_Qty", 5},
                                                                  {"SRE_Price", 8},
                                                                  {"SRE_Amount", 40},
                                                                  {"SRE_Fre", 0},
                                                                  {"SRE_CostQty", 5},
                                                                  {"SRE_IMEI", ""},
                                                                  {"SRE_ShSDate", "1900-01-01"},
                                                                  {"SRE_ID", 0},
                                                                  {"SRE_OEID", 0},
                                                                  {"SRE_OEReCode", 0}}})},
                                  {"IsAuditing", true}};
        const core::Json savedStock = call("Storage_model/saveUpAllData", stock);
        QVERIFY2(wire::ValueText(savedStock["state"]) == "1",
                 wire::ValueText(savedStock["mess"]).c_str());
        after = figures("T1,T2,T5,T8", "C2,C5");
        QCOMPARE(after["TopPnlData"][2][2].get<std::string>(), std::string("40.00")); // payable
        // Still the order alone: the stock-in was audited on saving and does not join the
        // unaudited documents.
        QCOMPARE(after["TopPnlData"][3][2].get<std::string>(), std::string("1"));
        // Points run from the oldest day to today, so back() is today. Both series show 40 there,
        // the purchase and the value of the five pieces in stock.
        QCOMPARE(after["ChartData"][0]["data"].back().get<double>(), 40.0);
        QCOMPARE(after["ChartData"][1]["data"].back().get<double>(), 40.0);
        // Nothing was in stock on the first day, so the goods must not be spread back over earlier
        // points.
        QCOMPARE(after["ChartData"][1]["data"].front().get<double>(), 0.0);
        // Five in stock against a minimum of 8: one stock warning.
        QCOMPARE(figures("T7", "")["TopPnlData"][0][2].get<std::string>(), std::string("0"));
        {
            store::Db db((shop_.svc->dataDir() + "/quillo.db").toStdString());
            // Minimum quantities are stored in ten-thousandths, so 80000 stands for 8. An empty
            // return text means that the save succeeded.
            QVERIFY(store::SaveMinQty(db, account, {{commodity, depot, 80000}}, nullptr).empty());
        }
        after = figures("T7", "");
        QCOMPARE(after["TopPnlData"][0][2].get<std::string>(), std::string("1"));
        // The warning appears twice in the answer: as a count in the counter and as one entry in
        // the message list.
        QCOMPARE(after["MessL"].size(), size_t(1));
        // A payment left unaudited counts under 财务-未审核.
        QCOMPARE(figures("T10", "")["TopPnlData"][0][2].get<std::string>(), std::string("0"));
        // The payment has to name the open item it settles, and that id is given by the service,
        // so the supplier's open items are fetched first.
        const core::Json openReply = call(
            "Storage_model/CustFinance",
            {{"CU_ID", std::to_string(supplier)}, {"ReCode", "10002,10003"}, {"CReCode", "10050"}});
        const wire::ParseResult open = wire::ParseLenient(wire::ValueText(openReply["val"]));
        // Stops the slot before the first item is read from an answer that may be empty or no
        // list.
        QVERIFY(open.ok && open.value.is_array() && !open.value.empty());
        const std::string item = wire::ValueText(open.value[0]["CF_ID"]);
        // Settles the whole debt: the open item, the total and the single account line all say 40.
        // The item's id appears in F_SRIDList and, behind FEID_, as the key in F_HXList, which is
        // JSON held as text. Both audit marks are off so that the payment stays in the counter
        // checked below.
        const core::Json payment = {
            {"MainData",
             {{"F_ReCode", "10011"},
              {"F_ID", 0},
              {"F_code", ""},
              {"F_date", today},
              {"F_HXList", wire::DumpCompact(core::Json{{"FEID_" + item, "40"}})},
              {"F_SRIDList", item},
              {"F_CustID", supplier},
              {"F_StaffID", 0},
              {"F_Count", 0},
              {"F_Smm", "付款"},
              {"F_Deposit", 0},
              {"F_Disj", 0},
              {"F_Amount", 40},
              {"F_Node", ""},
              {"F_Auditing", 0}}},
            {"SubData", core::Json::array({{{"FE_Account", "1 现金"},
                                            {"FE_Amount", 40},
                                            {"FE_AccountD", ""},
                                            {"FE_DCode", ""},
                                            {"FE_Node", ""},
                                            {"FE_Auditing", 0},
                                            {"FE_ReCode", 10011},
                                            {"FE_ID", 0},
                                            {"DEL", ""}}})},
            {"IsAuditing", false}};
        const core::Json savedPayment = call("finance_model/insertFnncM", payment);
        QVERIFY2(wire::ValueText(savedPayment["state"]) == "1",
                 wire::ValueText(savedPayment["mess"]).c_str());
        after = figures("T10", "");
        QCOMPARE(after["TopPnlData"][0][2].get<std::string>(), std::string("1"));
        // The figure rose from 0 to 1 today, so the arrow points up here as it did for the order.
        QCOMPARE(after["TopPnlData"][0][4].get<std::string>(), std::string("1"));
        // The desktop shows what the service counted.
        TFFHome home;
        home.resize(1400, 900);
        home.ACreateME();
        QVERIFY(home.Counter(0)->AmountHtml().contains(QStringLiteral(">1</FONT>")));
        // Saves under the same name as in bossBoardFromTheService, so after a full run the picture
        // with these figures remains.
        if (qEnvironmentVariableIsSet("QUILLO_SCREENSHOT")) {
            home.show();
            QTest::qWait(300);
            home.grab().save(qEnvironmentVariable("QUILLO_SCREENSHOT"));
        }
    }

    void unknownBoardLoadsEmpty() {
        // There is no login in this slot: the id comes from the main account's session that an
        // earlier slot has left, and it has to belong to the same account as the login sent along.
        const qint64 account = std::stoll(core::SessionHost().GetUserDataStr("M", "US_ID"));
        const QByteArray reply = shop_.svc->call(
            "homeweb_model/webhomedataStr", R"({"cpt":"店长","t":"","c":""})",
            ServiceProcess::loggedInPart(kMain.toStdString(), kMainPass.toStdString(), account));
        const wire::ParseResult r = wire::ParseLenient(reply.toStdString());
        QVERIFY(r.ok);
        // An unknown board is no error for the service: it reports success with two empty lists,
        // so a client can load the answer like any other.
        QCOMPARE(wire::ValueText(r.value["state"]), std::string("1"));
        const wire::ParseResult val = wire::ParseLenient(wire::ValueText(r.value["val"]));
        QVERIFY(val.ok);
        QCOMPARE(val.value["TopPnlData"].size(), size_t(0));
        QCOMPARE(val.value["ChartData"].size(), size_t(0));
    }
};

QTEST_MAIN(TestHome)
#include "tst_home.moc"
