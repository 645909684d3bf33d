/*
 * Checks permission decisions for menus, single rights, print templates and prices, plus the
 * first-run guide, against session data written by each test. One host object is registered for
 * the whole run, and the functions under test read the session through it, so a test fills the
 * host's data before it calls them. Refusal messages arrive through an installed handler that
 * collects their texts, which lets a test tell a silent refusal from an announced one.
 */
#include <core/util/MessageSink.h>
#include <core/util/Rights.h>
#include <core/util/SessionHost.h>

#include <QTest>

using namespace core;

// Records the screens the first-run check opens.
class RecordingHost : public ISessionHost {
public:
    Json data = Json::object();
    // Menu types in the order they were opened. init() does not clear this list, so a test that
    // reads it clears it first.
    QList<int> opened;
    const Json& UserData() const override { return data; }
    void SetUserData(const Json& d) override { data = d; }
    std::string GetUserDataStr(const std::string& s, const std::string& k) const override {
        // The data is const here, so operator[] cannot create a missing key; both levels are
        // checked first and a gap reads as empty text.
        if (!data.contains(s) || !data[s].contains(k))
            return {};
        // A string comes back without its JSON quotes and any other value as its JSON text, so the
        // number 0 reads as "0".
        return data[s][k].is_string() ? data[s][k].get<std::string>() : data[s][k].dump();
    }
    void SetUserDataStr(const std::string&, const std::string&, const std::string&) override {}
    void SetServerConnState(bool, double) override {}
    QWidget* MainWindow() const override { return nullptr; }
    bool OpenMenuItem(int mt, const QString&) override {
        opened << mt;
        return true;
    }
};

class TestRights : public QObject {
    Q_OBJECT
    RecordingHost host_;
    QStringList shown_;

    // Replaces the whole session, dropping a section "M" left by an earlier test. The list may be
    // a JSON array or a JSON string that holds the array's text.
    void Session(const std::string& isMain, const Json& list) {
        host_.data = {{"S", {{"US_IsMain", isMain}, {"UG_List", list}}}};
    }

private slots:
    void initTestCase() {
        RegisterSessionHost(&host_);
        SetInfoMessageHandler([this](QWidget*, const QString& t) { shown_ << t; });
    }
    // The handler captures this and the host is a member, so both are detached while the test
    // object still exists.
    void cleanupTestCase() {
        RegisterSessionHost(nullptr);
        SetInfoMessageHandler({});
    }
    // Qt Test calls this before each data row too, so message counts start from 0 per row.
    void init() { shown_.clear(); }

    void menuRights_data() {
        QTest::addColumn<QString>("isMain");
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("menu");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<int>("messages");
        const QString browse = R"([{"ReCode":10001,"J1":true}])";
        QTest::newRow("browse opens the list") << "0" << browse << int(mtOdreList) << true << 0;
        QTest::newRow("browse does not open entry") << "0" << browse << int(mtOdre) << false << 1;
        QTest::newRow("code as text")
            << "0"
            << R"([{"ReCode":"10001","J1":true}])" << int(mtOdreList) << true << 0;
        // 10018 with J3 is enough for mtOdre, although J1 of 10001 was refused for the same menu
        // above.
        QTest::newRow("second code of the row")
            << "0"
            << R"([{"ReCode":10018,"J3":true}])" << int(mtOdre) << true << 0;
        QTest::newRow("element without code")
            << "0"
            << R"([{"J1":true}])" << int(mtOdreList) << false << 1;
        QTest::newRow("flag false")
            << "0"
            << R"([{"ReCode":10053,"J1":false}])" << int(mtOdresSum) << false << 1;
        // Once the C++ escapes are resolved, the text is a quoted JSON string, so UG_List becomes
        // a string whose content is the array, and its rights must still count.
        QTest::newRow("list as text")
            << "0"
            << "\"[{\\\"ReCode\\\":10053,\\\"J1\\\":true}]\"" << int(mtOdresSum) << true << 0;
        // The inner quotes make this valid JSON for the parse in menuRights(); only the resulting
        // string is no list. It must end in an ordinary refusal with one message.
        QTest::newRow("unusable list") << "0"
                                       << "\"not json\"" << int(mtCashBank) << false << 1;
        QTest::newRow("main account") << "1"
                                      << "[]" << int(mtUser) << true << 0;
        QTest::newRow("network screen") << "0"
                                        << "[]" << int(mtStrategy) << true << 0;
        QTest::newRow("beginners guide") << "0"
                                         << "[]" << int(mtNew) << true << 0;
        // Being the main account does not help here, and the refusal shows no message; the same
        // goes for the number in the next row.
        QTest::newRow("supp refused silently") << "1"
                                               << "[]" << int(mtSupp) << false << 0;
        QTest::newRow("outside the type") << "1"
                                          << "[]" << 95 << false << 0;
        QTest::newRow("other stock-in list")
            << "0"
            << R"([{"ReCode":10021,"J1":true}])" << int(mtOtherStrgUpList) << true << 0;
        // The same grant as in the row before, now refused: J1 of 10021 opens mtOtherStrgUpList
        // but not mtStrgUpList.
        QTest::newRow("stock-in list narrower")
            << "0"
            << R"([{"ReCode":10021,"J1":true}])" << int(mtStrgUpList) << false << 1;
    }
    void menuRights() {
        QFETCH(QString, isMain);
        QFETCH(QString, list);
        QFETCH(int, menu);
        QFETCH(bool, allowed);
        QFETCH(int, messages);
        Session(isMain.toStdString(), Json::parse(list.toStdString()));
        QCOMPARE(CheckMenuRight(menu), allowed);
        QCOMPARE(shown_.size(), messages);
        // A failed size comparison above leaves the function, so the first element exists when
        // this is reached.
        if (messages)
            QCOMPARE(shown_[0], QString("抱歉，您没有操作的权限，请联系管理员！"));
    }

    void anyRightAndDialogs() {
        Session("0", Json::parse(R"([{"ReCode":10039,"J4":true}])"));
        QVERIFY(HasAnyRight("10039", "J2,J3,J4,J5"));
        QVERIFY(!CheckRight("10039", "J2"));
        QVERIFY(!CheckRight("10039", ""));
        QVERIFY(shown_.isEmpty()); // CheckRight is silent
        QVERIFY(!HasAnyRight("10039", "J2"));
        QVERIFY(!CheckAnyRight("10039", ""));
        // Nothing clears the list within a test, so the count covers both refusals above: 0 after
        // the silent checks, then 2.
        QCOMPARE(shown_.size(), 2);
        // Codes match as whole items.
        QVERIFY(!CheckRight("1003,10390", "J4"));
    }

    void templates_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("allowed");
        QTest::addColumn<int>("messages");
        const QString browse = R"([{"ReCode":10054,"J1":true}])";
        // templates() passes J6 for each row, yet this session grants only J1 of 10054, so the
        // report passes by J1 alone.
        QTest::newRow("report asks J1 whatever the caller")
            << browse << "销售明细表.grf" << true << 0;
        QTest::newRow("full-width brackets") << browse << "销售汇总表（按客户）.grf" << true << 0;
        QTest::newRow("document asks the caller's J6") << R"([{"ReCode":10001,"J1":true}])"
                                                       << "进货订单.grf" << false << 1;
        QTest::newRow("print granted") << R"([{"ReCode":10018,"J6":true}])"
                                       << "智能补货.grf" << true << 0;
        QTest::newRow("sales order by its own kind") << R"([{"ReCode":10019,"J6":true}])"
                                                     << "销售订单.grf" << true << 0;
        // Together with the row before, this pins the code for this template: J6 of 10019 prints
        // it, J6 of 10001 does not.
        QTest::newRow("sales order not by the purchase kind") << R"([{"ReCode":10001,"J6":true}])"
                                                              << "销售订单.grf" << false << 1;
        // The same report name and grant as in the first row, but without ".grf" it is refused,
        // and with no message.
        QTest::newRow("without extension") << browse << "销售明细表" << false << 0;
        QTest::newRow("unknown name") << browse << "别的.grf" << false << 0;
    }
    void templates() {
        QFETCH(QString, list);
        QFETCH(QString, name);
        QFETCH(bool, allowed);
        QFETCH(int, messages);
        Session("0", Json::parse(list.toStdString()));
        QCOMPARE(CheckTempletRight(name, "J6"), allowed);
        QCOMPARE(shown_.size(), messages);
    }

    void priceRights() {
        // There is no UG_List in this session, so the answers can rest only on the flags in "S".
        host_.data = {{"S", {{"US_IsMain", "1"}, {"US_PrVip", "1"}, {"US_PrCB", "0"}}}};
        QVERIFY(HasPriceRight("VIP价"));
        QVERIFY(!HasPriceRight("成本价")); // the main account gets no exception here
        QVERIFY(!HasPriceRight("会员价"));
    }

    void firstRunGuide_data() {
        QTest::addColumn<QString>("isMain");
        QTest::addColumn<QString>("configured");
        QTest::addColumn<bool>("opens");
        QTest::newRow("main, not configured") << "1"
                                              << "0" << true;
        QTest::newRow("main, configured") << "1"
                                          << "1" << false;
        // With the row before, this shows that both conditions are needed: a main account and an
        // unset configuration.
        QTest::newRow("not main") << "0"
                                  << "0" << false;
    }
    void firstRunGuide() {
        QFETCH(QString, isMain);
        QFETCH(QString, configured);
        QFETCH(bool, opens);
        // Without this, the mtNew recorded by the first row would still be there in the second,
        // which expects an empty list.
        host_.opened.clear();
        host_.data = {{"S", {{"US_IsMain", isMain.toStdString()}}},
                      {"M", {{"OR_ISConfig", configured.toInt()}}}};
        CheckFirstRunGuide();
        // Comparing whole lists also fails if the guide is opened twice.
        QCOMPARE(host_.opened, opens ? QList<int>{int(mtNew)} : QList<int>{});
    }
};

QTEST_MAIN(TestRights)
#include "tst_Rights.moc"
