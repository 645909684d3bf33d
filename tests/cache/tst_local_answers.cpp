/*
 * Checks the requests that the client can answer from its own cache without asking the service.
 * Each test builds a request through Ask, which passes it to core::TryClientData, and then looks
 * at three things: whether it was answered at all, whether the answer counts as a success, and the
 * result text. initTestCase fills the cache once and the slots share it, so a test that empties a
 * table or swaps the hooks has to put things back. Setting fx.online to false stands for an
 * unreachable service, and messages collects the texts that would be shown to the user.
 */
#include "CacheFixture.h"

#include "core/cache/TParameter.h"
#include "core/util/MessageSink.h"
#include "wire/Envelope.h"

#include <QApplication>
#include <QtTest>

namespace {
// Tells whether the cache code took the request on. This is separate from success: an answered
// request may still report a failure, while a declined one is left for the service.
enum Outcome { Local, Declined };

// The return value says whether the request was answered locally; success says how that answer
// turned out. Callers must check the first before relying on the second or on the result.
bool Ask(const std::string& op, const std::string& args, std::string& result, bool& success) {
    return core::TryClientData(wire::BuildServiceRequest(op, args), result, success);
}
// Parses without exceptions: text that is not JSON gives a discarded value, for which is_object()
// is false. Plain-text answers can therefore be passed through here too.
core::Json J(const std::string& s) {
    return core::Json::parse(s, nullptr, false);
}
} // namespace

class TestLocalAnswers : public QObject {
    Q_OBJECT
    CacheFixture fx;
    // Filled by the handler set in initTestCase and never emptied on its own, so a test that
    // checks it has to clear it first.
    QStringList messages;

private slots:
    void initTestCase() {
        // Set before the service starts, so that messages from the start and the first
        // synchronisation are collected as well.
        core::SetInfoMessageHandler([this](QWidget*, const QString& t) { messages << t; });
        QVERIFY2(fx.start(), qPrintable(fx.service.error()));
        // The tests below read their answers from what this full run stores.
        QVERIFY(core::UpdateToClient("all", false));
    }

    // Expected positions in the list of local functions, or -1 for a name that is not in it.
    void membershipIgnoresCaseAndBlanks_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("pos");
        QTest::newRow("upper case") << "CMMDT_MODEL/READCMMDTE" << 0;
        // Blanks around the slash are ignored as well as those at the ends.
        QTest::newRow("blanks") << " Cust_model / getsuppjson " << 1;
        QTest::newRow("no model") << "updateorderprice" << 25;
        // One letter short of the entry at position 0: a name has to match in full, not just at
        // its beginning.
        QTest::newRow("prefix only") << "Cmmdt_model/readcmmdt" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void membershipIgnoresCaseAndBlanks() {
        QFETCH(QString, name);
        QFETCH(int, pos);
        QCOMPARE(core::Parameter().ClientFunIndex(name), pos);
        // With 28 entries the positions run from 0 to 27, the numbers that the rows of
        // answers_data carry.
        QCOMPARE(core::Parameter().ClientFunList().size(), 28);
        QCOMPARE(core::TParameter::TableIdToName("1046"), QString("sys_help"));
        // A table number without a name gives an empty string rather than an error.
        QCOMPARE(core::TParameter::TableIdToName("1006"), QString());
    }

    // The number in a row's tag is the function's position in the local list. The rows marked
    // "never" are in the list and are declined all the same, so being listed does not guarantee a
    // local answer.
    void answers_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("args");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("check"); // a key of the object, or text the result contains
        QTest::newRow("0 read commodity") << "Cmmdt_model/readcmmdtE"
                                          << "1" << int(Local) << "prpValues";
        // The same function as above, but without an id there is nothing to look up and the
        // request is passed on.
        QTest::newRow("0 empty id") << "Cmmdt_model/readcmmdtE"
                                    << "" << int(Declined) << "";
        QTest::newRow("1 suppliers") << "Cust_model/getsuppjson"
                                     << "supp" << int(Local) << "杭州饮品批发公司";
        QTest::newRow("1 commodities") << "Cust_model/getsuppjson"
                                       << "cmmdt" << int(Local) << "s_QRcode";
        QTest::newRow("2 partner") << "Cust_model/readdata"
                                   << "1" << int(Local) << "CU_Name";
        QTest::newRow("2 partner not cached") << "Cust_model/readdata"
                                              << "99999" << int(Declined) << "";
        QTest::newRow("3 value list") << "public_model/GetBasicInText"
                                      << "商品品牌" << int(Local) << "康师傅";
        QTest::newRow("3 default list") << "public_model/GetBasicInText"
                                        << "对方结算方式" << int(Local) << "转账";
        // The expected text begins with a blank, which is part of the list's format.
        QTest::newRow("4 warehouses") << "Cmmdt_model/GetCmmdDepotR"
                                      << "all" << int(Local) << " 主仓库";
        QTest::newRow("5 staff") << "Cust_model/getUserList"
                                 << "" << int(Local) << "小王";
        QTest::newRow("6 never") << "public_model/getNewPBHR"
                                 << "" << int(Declined) << "";
        // The keys in these arguments are not quoted, so they are not strict JSON and still have
        // to be understood. The search text "kl" has to find a name that contains no Latin
        // letters.
        QTest::newRow("7 list") << "Cmmdt_model/readcmmdtList"
                                << "{FndNm:\"kl\"}" << int(Local) << "可口可乐";
        QTest::newRow("8 accounts") << "Storage_model/readAccAndDList"
                                    << "" << int(Local) << "工商银行";
        QTest::newRow("9 groups") << "Cust_model/gcttypeListE"
                                  << "" << int(Local) << "Group";
        QTest::newRow("10 choice") << "Cmmdt_model/GetTypeSelectR"
                                   << "" << int(Local) << "├碳酸饮料";
        QTest::newRow("11 never") << "Storage_model/getTableHadE"
                                  << "" << int(Declined) << "";
        QTest::newRow("12 never") << "order_model/GetOdreTtlColE"
                                  << "" << int(Declined) << "";
        QTest::newRow("13 editor lists") << "Cmmdt_model/GetAllTypeList"
                                         << "" << int(Local) << "Pr";
        // The expected text joins the base unit with a larger one and its factor, here 24.
        QTest::newRow("14 units") << "Cmmdt_model/GetCmmdUnitR"
                                  << "1" << int(Local) << "瓶(24:箱)";
        QTest::newRow("15 properties") << "Cmmdt_model/GetPrER"
                                       << "" << int(Local) << "data";
        QTest::newRow("16 never") << "Cmmdt_model/GetCmmdtBhR"
                                  << "" << int(Declined) << "";
        QTest::newRow("17 depot table") << "Cmmdt_model/GetDepotTable"
                                        << "" << int(Local) << "d_dadd";
        QTest::newRow("18 tree") << "Cmmdt_model/GetType"
                                 << "" << int(Local) << "全部类别";
        QTest::newRow("19 never") << "Cmmdt_model/GetCmmdrTtlColE"
                                  << "" << int(Declined) << "";
        QTest::newRow("20 list data") << "Cmmdt_model/GetCmmdrTtlData"
                                      << "{isEnabled:\"0\"}" << int(Local) << "c_Label";
        // With the service reachable a login is passed on. offlineLogin covers the local answer.
        QTest::newRow("21 login online") << "userperm_model/logintosys"
                                         << "{}" << int(Declined) << "";
        QTest::newRow("22 never") << "updateclient_model/getdatatimenew"
                                  << "" << int(Declined) << "";
        // Without a partner the price request is declined; the row below names one and is
        // answered.
        QTest::newRow("23 no partner") << "Storage_model/getOrderprice"
                                       << "{SuppID:\"\",CmmdtID:\"1\"}" << int(Declined) << "";
        QTest::newRow("24 price") << "Storage_model/getSellprice"
                                  << "{SuppID:\"9999\",CmmdtID:\"1\"}" << int(Local) << "3";
        // An empty check means that being answered successfully is enough; no content is expected.
        QTest::newRow("25 refresh") << "UpdateOrderPrice"
                                    << "" << int(Local) << "";
        QTest::newRow("26 refresh") << "UpdateSellPrice"
                                    << "" << int(Local) << "";
        QTest::newRow("27 depot row") << "GetDepotRow"
                                      << "1" << int(Local) << "d_dname";
        // A function outside the list is declined without regard to its arguments.
        QTest::newRow("not listed") << "Order_model/GetOdreTtlDataE"
                                    << "" << int(Declined) << "";
    }
    // Sends one request per data row and compares the outcome first, since a declined request
    // leaves no answer to look at.
    void answers() {
        QFETCH(QString, op);
        QFETCH(QString, args);
        QFETCH(int, outcome);
        QFETCH(QString, check);
        std::string result;
        bool success = false;
        const bool answered = Ask(op.toStdString(), args.toStdString(), result, success);
        QCOMPARE(answered, outcome == Local);
        if (!answered)
            return;
        QVERIFY(success);
        const core::Json j = J(result);
        if (!check.isEmpty()) {
            // The check serves two kinds of answer. "prpValues" is found as a key of an object,
            // while a name inside an array or a plain list is found by searching the raw text.
            const bool hasKey = j.is_object() && j.contains(check.toStdString());
            const bool contains = QString::fromStdString(result).contains(check);
            QVERIFY2(hasKey || contains, result.c_str());
        }
    }

    // Covers details of the answers that a single key or text cannot express: composed names,
    // order, exclusions, and failures that carry no message.
    void shapesTheScreensRead() {
        std::string r;
        bool ok = false;
        // A variant shows its property values; its parent lists the variants.
        core::TSQLiteDB db;
        // A variant is flagged by c_isPrp and points to another row through c_PID; a parent points
        // to itself and is left out by the second condition.
        auto variant = db.getRow("cmmdt", core::SqlFilter("c_isPrp = 1 AND c_PID <> c_ID"));
        QVERIFY(variant);
        // ValueText gives the text of a value whether the column came back as a number or as a
        // string.
        const std::string vid = wire::ValueText((*variant)["c_ID"]),
                          pid = wire::ValueText((*variant)["c_PID"]);
        // The name in the answer is put together from the parent's name and the variant's c_PrVal
        // in brackets; it is not simply the stored name.
        QVERIFY(Ask("Cmmdt_model/readcmmdtE", vid, r, ok));
        QCOMPARE(J(r)["c_Name"].get<std::string>(),
                 std::string("纯棉T恤[") + wire::ValueText((*variant)["c_PrVal"]) + "]");
        QVERIFY(Ask("Cmmdt_model/readcmmdtE", pid, r, ok));
        // Asked by the parent's id, the same function lists its four variants.
        QCOMPARE(J(r)["prpValues"].size(), size_t(4));
        // "SUPP" is compared exactly: it lists suppliers and customers alike.
        QVERIFY(Ask("Cust_model/getsuppjson", "SUPP", r, ok));
        QVERIFY(QString::fromStdString(r).contains("张记便利店") &&
                QString::fromStdString(r).contains("城东粮油商行"));
        // The disabled customer is left out although customers are asked for.
        QVERIFY(!QString::fromStdString(r).contains("已停用客户"));
        // A disabled warehouse is never listed; the list is sorted by name.
        QVERIFY(Ask("Cmmdt_model/GetCmmdDepotR", "all", r, ok));
        QVERIFY(!QString::fromStdString(r).contains("旧仓库"));
        // The service starts with three warehouses; with the disabled one left out, two names
        // remain, joined by one comma.
        QCOMPARE(QString::fromStdString(r).split(',').size(), 2);
        // A user bound to no warehouse sees none.
        QVERIFY(Ask("Cmmdt_model/GetCmmdDepotR", "", r, ok));
        // An empty list counts as a successful answer, so the request is not sent on to the
        // service.
        QVERIFY(ok);
        QCOMPARE(QString::fromStdString(r), QString());
        // Three levels: the top category lists children and grandchildren.
        QVERIFY(Ask("Cmmdt_model/GetTypeSelectR", "", r, ok));
        const core::Json choice = J(r);
        QCOMPARE(choice[0]["cmmdtTypeNm"].get<std::string>(), std::string("食品饮料"));
        // The third level comes before its parent: four kinds of drinks first, then the category
        // that contains them. The next entry is that category with just the same four below it.
        QVERIFY(QString::fromStdString(choice[0]["subTypeName"].get<std::string>())
                    .startsWith("碳酸饮料,饮用水,茶饮料,功能饮料,饮料"));
        // A second-level entry is indented by two blanks before the branch mark.
        QCOMPARE(choice[1]["Text"].get<std::string>(), std::string("  ├饮料"));
        QCOMPARE(choice[1]["subTypeName"].get<std::string>(),
                 std::string("碳酸饮料,饮用水,茶饮料,功能饮料"));
        // Marks of a commodity row.
        QVERIFY(Ask("Cmmdt_model/GetCmmdrTtlData", "{FndNm:\"伊利\"}", r, ok));
        // The label is markup with one linked image for each mark. This commodity has two, shelf
        // life first and several units second, and the comparison fixes their order too.
        QCOMPARE(J(r)[0]["c_Label"].get<std::string>(),
                 std::string("<P align=\"right\"><A href=\"有保质期\"><IMG src=\"bz\"></A><A "
                             "href=\"多计量单位\"><IMG src=\"dd\"></A></P>"));
        // A missing warehouse row is a failure without a message.
        QVERIFY(Ask("GetDepotRow", "4242", r, ok));
        // Answered, yet not a success: the caller gets the failure here and the service is not
        // asked.
        QVERIFY(!ok);
        // Names are compared exactly.
        QVERIFY(core::CmmdtNameExists("可口可乐"));
        // One trailing blank makes it a different name, so nothing may be trimmed before the
        // comparison.
        QVERIFY(!core::CmmdtNameExists("可口可乐 "));
        QVERIFY(!core::CmmdtNameExists(""));
    }

    // The price last agreed with the partner comes first, then the commodity's own price, then 0.
    // Where the own price is expected the row holds just a word, because the amount is read from
    // the cache when the test runs.
    void lastPriceFallsBack_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("supp");
        QTest::addColumn<QString>("cmmdt");
        QTest::addColumn<QString>("expected"); // "buy"/"sell": the commodity's own price
        QTest::newRow("purchase, last price") << "Storage_model/getOrderprice"
                                              << "4242"
                                              << "1"
                                              << "7.25";
        QTest::newRow("selling, last price") << "Storage_model/getSellprice"
                                             << "4242"
                                             << "1"
                                             << "8.5";
        // Partner 4343 has no price record, so the answer falls back to what the commodity row
        // holds.
        QTest::newRow("purchase, commodity price") << "Storage_model/getOrderprice"
                                                   << "4343"
                                                   << "1"
                                                   << "buy";
        QTest::newRow("selling, commodity price") << "Storage_model/getSellprice"
                                                  << "4343"
                                                  << "1"
                                                  << "sell";
        // The partner is known, but the commodity is in neither table, which leaves "0" and not an
        // empty text.
        QTest::newRow("nothing known") << "Storage_model/getOrderprice"
                                       << "4242"
                                       << "987654"
                                       << "0";
    }
    void lastPriceFallsBack() {
        QFETCH(QString, op);
        QFETCH(QString, supp);
        QFETCH(QString, cmmdt);
        QFETCH(QString, expected);
        core::TSQLiteDB db;
        // The fixed IP_ID makes this repeatable: the first data row inserts the record and the
        // later ones update it, so there is never a second price for the same pair.
        QVERIFY(db.InsertOrUpdate("t_ItemPrice", core::SqlFilter("IP_ID = 990001"),
                                  {{"IP_ID", 990001},
                                   {"IP_CmID", 1},
                                   {"IP_SuppID", 4242},
                                   {"IP_CG_LatestPrice", "7.25"},
                                   {"IP_XS_LatestPrice", "8.5"},
                                   {"UserCode", 1}}));
        auto own = db.getRow("cmmdt", core::SqlFilter("c_ID = 1"), "c_npPrice, c_Price");
        QVERIFY(own);
        // Purchases fall back to c_npPrice and sales to c_Price. Expected values that are already
        // amounts pass through unchanged.
        if (expected == "buy")
            expected = QString::fromStdString(wire::ValueText((*own)["c_npPrice"]));
        else if (expected == "sell")
            expected = QString::fromStdString(wire::ValueText((*own)["c_Price"]));
        fx.online = false; // answered locally whether the service answers or not
        std::string r;
        bool ok = false;
        const core::Json args{{"SuppID", supp.toStdString()}, {"CmmdtID", cmmdt.toStdString()}};
        const bool answered = Ask(op.toStdString(), args.dump(), r, ok);
        // Set back before the checks, because a failed QVERIFY leaves the slot at once and the
        // later tests would run offline.
        fx.online = true;
        QVERIFY(answered && ok);
        QCOMPARE(QString::fromStdString(r), expected);
    }

    // A commodity missing from the cache triggers one synchronisation and a second look. The
    // counter shows that this happens once per miss and not at all for a cached row.
    void commodityReadMissSynchronisesOnce() {
        // A commodity made on the service after the last synchronisation.
        const std::string id = store::UpsertCacheRow(fx.store(), 1, 1002,
                                                     {{"c_Name", "新到商品"}, {"c_Code", "NEW1"}});
        QVERIFY(!id.empty());
        int syncs = 0;
        auto saved = core::GetCacheServiceHooks();
        // Counts the synchronisation calls that name table 1002 and forwards each call unchanged.
        // It refers to the local counter, so it must be taken out before this slot returns.
        core::SetCacheServiceHooks({[&syncs, saved](const std::string& op, const std::string& a,
                                                    std::string& res, bool m, bool p) {
                                        // Deferred price refreshes may run meanwhile.
                                        if (op == "updateclient_model/synchrodata" &&
                                            a.find("\"1002\"") != std::string::npos)
                                            ++syncs;
                                        return saved.call(op, a, res, m, p);
                                    },
                                    saved.probe});
        std::string r;
        bool ok = false;
        QVERIFY(Ask("Cmmdt_model/readcmmdtE", id, r, ok));
        QVERIFY(ok);
        QCOMPARE(J(r)["c_Name"].get<std::string>(), std::string("新到商品"));
        // The answer needed exactly one synchronisation, which brought the new row in.
        QCOMPARE(syncs, 1);
        // An id the service lacks as well: one more synchronisation, then the request goes on.
        QVERIFY(!Ask("Cmmdt_model/readcmmdtE", "987654", r, ok));
        // The count goes from 1 to 2: the second miss tries once, finds nothing and gives up
        // without repeating.
        QCOMPARE(syncs, 2);
        // A cached row is answered without any call.
        QVERIFY(Ask("Cmmdt_model/readcmmdtE", id, r, ok));
        QCOMPARE(syncs, 2);
        core::SetCacheServiceHooks(saved);
        // An empty warehouse id is a failure, not a decline.
        QVERIFY(Ask("GetDepotRow", "", r, ok));
        QVERIFY(!ok);
    }

    // With no categories the tree still shows its root entry, while the choice list is simply
    // empty.
    void emptyCategoryTable() {
        core::TSQLiteDB db;
        const core::Json saved = db.getRows("cmmdttype");
        // Without a filter this deletes the whole table, so the rows are kept in saved and written
        // back at the end.
        QVERIFY(db.deleteData("cmmdttype"));
        std::string r;
        bool ok = false;
        QVERIFY(Ask("Cmmdt_model/GetType", "", r, ok));
        QCOMPARE(J(r), core::Json::parse(R"([{"text":"全部类别"}])"));
        QVERIFY(Ask("Cmmdt_model/GetTypeSelectR", "", r, ok));
        QCOMPARE(r, std::string("[]"));
        // The rows go back inside one transaction, so they become visible together when it is
        // posted.
        QVERIFY(db.StartTransaction());
        QVERIFY(db.InsertOrUpdate_batch("cmmdttype", saved));
        QVERIFY(db.PostTransaction());
    }

    // A wrong password for a cached user gets its own message. A user or phone number without a
    // cached answer gets the network message instead, as nothing can be checked locally.
    void offlineLogin_data() {
        QTest::addColumn<QString>("cntt");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<bool>("success");
        QTest::addColumn<QString>("message");
        QTest::newRow("right password") << "13800138000"
                                        << "管理员"
                                        << "123456" << true << "";
        QTest::newRow("wrong password") << "13800138000"
                                        << "管理员"
                                        << "654321" << false << "用户名或密码错误！！";
        QTest::newRow("unknown user") << "13800138000"
                                      << "路人"
                                      << "123456" << false << "网络异常，登录失败！";
        // The user name and password are right but belong to the other phone number: a cached
        // answer counts for its own account only.
        QTest::newRow("other account") << "13900000000"
                                       << "管理员"
                                       << "123456" << false << "网络异常，登录失败！";
    }
    // Stores an online login answer with its password, then logs in with the service unreachable
    // and checks both the answer and the message.
    void offlineLogin() {
        QFETCH(QString, cntt);
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(bool, success);
        QFETCH(QString, message);
        core::TSQLiteDB db;
        // The answer arrives with a US_PASS of its own. It has to be dropped before storing, and
        // the text "whatever" must not come back later.
        const core::Json answer{{"S", {{"US_Name", "管理员"}, {"US_PASS", "whatever"}}},
                                {"M", {{"US_ID", "1"}}}};
        QVERIFY(core::CacheLoginAnswer(db, "13800138000", "管理员", "1", answer, "123456"));
        // The cache never holds the password in a form that can be turned back.
        auto row =
            db.getRow("c_user", core::SqlFilter("US_Name = ?", core::Json::array({"管理员"})));
        QVERIFY(row);
        // The last argument chooses the direction: false decodes the stored text, true encodes, as
        // used for the expected value further down.
        const std::string plain = wire::XorHexCodeUtf8(
            wire::ValueText((*row)["US_Data"]), core::CachedAnswerKey().toStdString(), false);
        QVERIFY(!J(plain)["S"].contains("US_PASS"));

        fx.online = false;
        // Removes what earlier rows and tests have left, so that the checks below see this login's
        // messages only.
        messages.clear();
        std::string r;
        // Starts as true, so a failed login passes the check only if the call really sets it to
        // false.
        bool ok = true;
        const core::Json args{{"CnttPh", cntt.toStdString()},
                              {"UserPh", user.toStdString()},
                              {"PassTx", pass.toStdString()}};
        // A refused login is still answered locally: Ask returns true and the refusal shows in ok.
        QVERIFY(Ask("userperm_model/logintosys", args.dump(), r, ok));
        fx.online = true;
        QCOMPARE(ok, success);
        if (success) {
            QCOMPARE(J(r)["M"]["US_ID"].get<std::string>(), std::string("1"));
            // US_PASS is rebuilt from the password just typed, in encoded form; neither the plain
            // text nor the value of the original answer is returned.
            QCOMPARE(J(r)["S"]["US_PASS"].get<std::string>(),
                     wire::XorHexCodeUtf8("123456", core::CachedAnswerKey().toStdString(), true));
            QVERIFY(messages.isEmpty());
        } else {
            // Comparing whole lists also proves that the message appeared once and that no second
            // one followed.
            QCOMPARE(messages, QStringList{message});
        }
    }

    // The price refresh answers at once with an empty success and does its work later. It must not
    // test the connection first, as that would hold up the caller.
    void updateOrderPriceOfflineWithoutProbe() {
        int probes = 0;
        auto saved = core::GetCacheServiceHooks();
        // The call hook stays real; just the probe is replaced, by one that counts and reports the
        // service as unreachable.
        core::SetCacheServiceHooks({saved.call, [&probes] {
                                        ++probes;
                                        return false;
                                    }});
        // Starts as "x", so the empty result checked below must have been written by the call.
        std::string r = "x";
        bool ok = false;
        QVERIFY(core::TryClientData(wire::BuildServiceRequest("UpdateOrderPrice", ""), r, ok));
        QVERIFY(ok);
        QCOMPARE(r, std::string());
        QCOMPARE(probes, 0);
        core::SetCacheServiceHooks(saved);
        // The deferred refresh brings a changed last price once the event loop runs.
        QVERIFY(!store::UpsertCacheRow(
                     fx.store(), 1, 1013,
                     {{"IP_CmID", 2}, {"IP_SuppID", 5}, {"IP_CG_LatestPrice", "1.75"}})
                     .empty());
        // This only schedules the refresh; the new price is not expected in the cache when the
        // call returns.
        QVERIFY(core::TryClientData(wire::BuildServiceRequest("UpdateOrderPrice", ""), r, ok));
        // The macro keeps the event loop running while it repeats the price request, which gives
        // the deferred refresh its chance to run. It ends as soon as the price is 1.75 and fails
        // after 20 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(
            Ask("Storage_model/getOrderprice", "{SuppID:\"5\",CmmdtID:\"2\"}", r, ok) &&
                r == "1.75",
            20000);
    }
};

QTEST_MAIN(TestLocalAnswers)
#include "tst_local_answers.moc"
