// The one-operation wrappers: the operation each names, the argument it builds and what it does
// with the reply. The gateway's local step stands in for the service here.
#include "core/gateway/UDataServer.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/MessageSink.h"
#include "core/util/SessionHost.h"
#include "core/util/UColumnDef.h"
#include "core/util/UUnits.h"
#include "wire/Json.h"

#include <QComboBox>
#include <QtTest>
#include <functional>

using namespace core;

namespace {

// One request as the hook in record() saw it: the operation name and the argument, both as text.
// An object argument is therefore held as its JSON text and has to be parsed before its content
// can be compared.
struct Sent {
    std::string op;
    std::string args;
};

// One row of the operationAndArgument table: a lambda that calls one wrapper with fixed inputs,
// and the request that call must produce. The bool from the lambda only gives all wrappers one
// shape; the test doesn't look at it. Several wrappers share an operation and differ in the
// argument alone, such as DelUnUpAllData and SaveUnUpAllData with ISDelete true and false, so both
// parts need checking.
struct WrapperCase {
    const char* name;
    std::function<bool(std::string&)> call;
    const char* op;
    // Either the plain text to be sent or the JSON text of an object; operationAndArgument picks
    // the way to compare by parsing this value.
    const char* args;
};

// The list is built on the first call and kept, so an index stored by operationAndArgument_data()
// still means the same row when the test body asks for it. A wrapper is covered by adding a row
// here, with no new test function.
const std::vector<WrapperCase>& Cases() {
    static const std::vector<WrapperCase> cases{
        {"GetCmmdtType", [](std::string&) { return GetCmmdtType().is_object(); },
         "Cmmdt_model/GetType", ""},
        {"GetCmmdrTtlDataByIds", [](std::string& r) { return GetCmmdrTtlDataByIds("1,2", r); },
         "Cmmdt_model/GetCmmdrTtlData",
         R"({"isEnabled":"","CmmType":"","FndNm":"","TagType":"","Brand":"","aIdList":"1,2"})"},
        {"SetCustState", [](std::string& r) { return SetCustState("3,4", "ty", r); },
         "Cust_model/SetStata", R"({"idList":"3,4","cz":"ty"})"},
        {"GetBasicInCmmdtTag", [](std::string& r) { return GetBasicInCmmdtTag(r); },
         "public_model/GetBasicInText", "商品标签"},
        {"GetBasicInDelivery", [](std::string& r) { return GetBasicInDelivery(r); },
         "public_model/GetBasicInText", "发货方式"},
        {"GetBasicInContact", [](std::string& r) { return GetBasicInContact(r); },
         "public_model/GetBasicInText", "联系方式"},
        {"GetBasicInAccount", [](std::string& r) { return GetBasicInAccount(r); },
         "public_model/GetBasicInText", "结算账户"},
        {"GetBasicInIncomeType", [](std::string& r) { return GetBasicInIncomeType(r); },
         "public_model/GetBasicInText", "其它收入类别"},
        {"GetBasicInExpenseType", [](std::string& r) { return GetBasicInExpenseType(r); },
         "public_model/GetBasicInText", "其他支出类别"},
        {"GetBasicInPurchaseCost", [](std::string& r) { return GetBasicInPurchaseCost(r); },
         "public_model/GetBasicInText", "进货入库费用说明"},
        {"GetBasicInStockOutType", [](std::string& r) { return GetBasicInStockOutType(r); },
         "public_model/GetBasicInText", "出库单类型"},
        {"GetSuppJsonCust", [](std::string& r) { return GetSuppJsonCust(r); },
         "Cust_model/getsuppjson", "cust"},
        {"GetSuppJsonAll", [](std::string& r) { return GetSuppJsonAll(r); },
         "Cust_model/getsuppjson", "all"},
        {"GetSuppJsonSupp", [](std::string& r) { return GetSuppJsonSupp(r); },
         "Cust_model/getsuppjson", "supp"},
        {"GetSuppJsonCmmdt", [](std::string& r) { return GetSuppJsonCmmdt(r); },
         "Cust_model/getsuppjson", "cmmdt"},
        {"GetOdreQry", [](std::string& r) { return GetOdreQry("f", "k", r); },
         "public_model/getOdreQryE", R"({"data":"f","QryType":"k"})"},
        {"DelUnUpAllData", [](std::string& r) { return DelUnUpAllData("9", r); },
         "Storage_model/saveUnUpAllData", R"({"SRID":"9","ISDelete":true})"},
        {"SaveUnUpAllData", [](std::string& r) { return SaveUnUpAllData("9", r); },
         "Storage_model/saveUnUpAllData", R"({"SRID":"9","ISDelete":false})"},
        {"ReadCustGroups", [](std::string& r) { return ReadCustGroups(r); },
         "Cust_model/readCGroup", ""},
        {"ReadAccAndDList", [](std::string& r) { return ReadAccAndDList(r); },
         "Storage_model/readAccAndDList", ""},
        {"SellToOdre", [](std::string& r) { return SellToOdre("x", r); }, "Order_model/sellToOder",
         "x"},
        {"ReadFinanceAccountsDataRow",
         [](std::string& r) { return ReadFinanceAccountsDataRow("x", r); },
         "Finance_model/readFinanceAccountsDataRow", "x"},
        {"GetTakeStockList", [](std::string& r) { return GetTakeStockList("x", r); },
         "Storage_model/TakeStockList", "x"},
        {"ReadSRDataSDB", [](std::string& r) { return ReadSRDataSDB("x", r); },
         "Storage_model/readSRDataSE_DB", "x"},
        {"GetStrgWnTableData", [](std::string& r) { return GetStrgWnTableData("x", r); },
         "Storage_model/getTableDataE", "x"},
        {"SaveWriteOffData", [](std::string& r) { return SaveWriteOffData("x", r); },
         "financehx_model/SaveWriteOffData", "x"},
        {"GetCustFinanceTipHXDataRow",
         [](std::string& r) { return GetCustFinanceTipHXDataRow("x", r); },
         "financehx_r_model/GetCustFinanceTipHXDataRow", "x"},
        {"GetLastOrderPrice",
         [](std::string& r) {
             // This wrapper returns the price instead of filling a reference, so the lambda copies
             // it and reports true. The commodity comes first and the supplier second: "5" and "7"
             // become CmmdtID 5 and SuppID 7. The supplier must not be "0" here, because then no
             // request goes out, as lastPrices() checks.
             r = GetLastOrderPrice(QStringLiteral("5"), QStringLiteral("7")).toStdString();
             return true;
         },
         "Storage_model/getOrderprice", R"({"SuppID":"7","CmmdtID":"5"})"},
        {"GetLastSellPrice",
         [](std::string& r) {
             // Unlike the order price, the sell price is asked for even with supplier "0", and
             // that "0" is sent as it is.
             r = GetLastSellPrice(QStringLiteral("5"), QStringLiteral("0")).toStdString();
             return true;
         },
         "Storage_model/getSellprice", R"({"SuppID":"0","CmmdtID":"5"})"},
    };
    return cases;
}

} // namespace

class TstServiceOps : public QObject {
    Q_OBJECT

    std::vector<Sent> sent;
    std::function<bool(const Sent&, std::string&)> answer; // success and val per request
    QStringList messages;

    // Installs the hook that plays the service. It reads answer at the moment of each request, so
    // a test may set or replace answer after init() has run, even between two calls.
    void record() {
        SetLocalAnswerHook([this](const std::string& request, std::string& result, bool& ok) {
            // QryType carries the operation and QryData the argument. A missing key falls back to
            // a default Json value.
            wire::ParseResult r = wire::ParseLenient(request);
            Sent s{wire::ValueText(r.value.value("QryType", wire::Json())),
                   wire::ValueText(r.value.value("QryData", wire::Json()))};
            // Recorded before the answer is worked out, so a refused request counts in sent as
            // well. The tests of failed saves depend on this.
            sent.push_back(s);
            std::string val;
            // With no answer set, the request succeeds with an empty value, which is enough for
            // tests that look only at what was sent.
            ok = answer ? answer(s, val) : true;
            // A refusal that brings a text still hands it over, while a refusal without one leaves
            // result as the gateway passed it in.
            if (ok || !val.empty())
                result = val;
            // True for accepted and refused requests alike; the outcome travels in ok.
            return true;
        });
    }

private slots:
    void initTestCase() {
        SetInfoMessageHandler([this](QWidget*, const QString& t) { messages << t; });
    }
    // Runs before each test function and each data row, so counts such as sent.size() == 1 start
    // from zero and no answer carries over. The session is not reset here: a test that depends on
    // session values sets its own.
    void init() {
        sent.clear();
        messages.clear();
        answer = nullptr;
        record();
    }
    // The hook captures this, so it is taken out before the test object goes away.
    void cleanupTestCase() { SetLocalAnswerHook({}); }

    void operationAndArgument_data() {
        QTest::addColumn<int>("index");
        // Only the index goes into the table, which spares registering WrapperCase as a Qt meta
        // type. The wrapper's name becomes the row name, so a failure points at the wrapper.
        for (int i = 0; i < int(Cases().size()); ++i)
            QTest::newRow(Cases()[i].name) << i;
    }
    void operationAndArgument() {
        QFETCH(int, index);
        const WrapperCase& c = Cases()[index];
        std::string result;
        c.call(result);
        // QCOMPARE leaves the function on a mismatch, so sent[0] is read only when there is
        // exactly one request.
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(QString::fromStdString(sent[0].op), QString::fromUtf8(c.op));
        const wire::ParseResult want = wire::ParseLenient(c.args);
        // If the wrapper sent something other than an object where one is wanted, the two dumps
        // differ and the row fails.
        const wire::ParseResult got = wire::ParseLenient(sent[0].args);
        // Objects compare by content, texts as they are.
        if (want.ok && want.value.is_object())
            QCOMPARE(QString::fromStdString(got.value.dump()),
                     QString::fromStdString(want.value.dump()));
        else
            QCOMPARE(QString::fromStdString(sent[0].args), QString::fromUtf8(c.args));
    }

    void depotIsSentAsTheSessionHoldsIt_data() {
        QTest::addColumn<QString>("depot");
        QTest::addColumn<QString>("sentArg");
        QTest::newRow("all") << "all"
                             << "all";
        QTest::newRow("none") << ""
                              << "";
        QTest::newRow("two") << "3,4"
                             << "3,4";
    }
    void depotIsSentAsTheSessionHoldsIt() {
        QFETCH(QString, depot);
        QFETCH(QString, sentArg);
        wire::Json session = wire::Json::object();
        // Gives a session of the form {"S":{"US_Depot":"3,4"}}. GetCmmdDepot takes no depot from
        // its caller, so the argument seen below has to come from here.
        session["S"] = {{"US_Depot", depot.toStdString()}};
        SessionHost().SetUserData(session);
        std::string result;
        QVERIFY(GetCmmdDepot(result));
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].op, std::string("Cmmdt_model/GetCmmdDepotR"));
        QCOMPARE(QString::fromStdString(sent[0].args), sentArg);
    }

    void refusedPriceChangeLeavesMinusOne() {
        // The refusal carries a text on purpose: "-1" must replace both that text and the caller's
        // "before". On success the service's own value, "12", comes through unchanged.
        answer = [](const Sent&, std::string& val) {
            val = "ignored";
            return false;
        };
        std::string result = "before";
        UpdateCmmdtPrice("{}", result);
        QCOMPARE(result, std::string("-1"));
        answer = [](const Sent&, std::string& val) {
            val = "12";
            return true;
        };
        UpdateCmmdtPrice("{}", result);
        QCOMPARE(result, std::string("12"));
        QCOMPARE(sent.back().op, std::string("Cmmdt_model/updatecmmdtpriceE"));
    }

    void documentSavesRefreshPricesWhateverTheResult_data() {
        QTest::addColumn<bool>("stock");
        QTest::addColumn<bool>("succeeds");
        QTest::newRow("order fails") << false << false;
        QTest::newRow("order saved") << false << true;
        QTest::newRow("stock fails") << true << false;
        QTest::newRow("stock saved") << true << true;
    }
    void documentSavesRefreshPricesWhateverTheResult() {
        QFETCH(bool, stock);
        QFETCH(bool, succeeds);
        // The price refresh succeeds in all four rows, so a save that fails must be reported as
        // failed although the request after it went well.
        answer = [succeeds](const Sent& s, std::string&) {
            return s.op == "UpdateOrderPrice" || succeeds;
        };
        std::string result;
        const bool ok = stock ? SaveUpAllData("{}", result) : SaveOdreAllData("{}", result);
        QCOMPARE(ok, succeeds);
        // Two requests in a fixed order: the save first, then the refresh with an empty argument,
        // even after a refused save.
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(sent[0].op, std::string(stock ? "Storage_model/saveUpAllData"
                                               : "Order_model/saveOdreAllDataE"));
        QCOMPARE(sent[1].op, std::string("UpdateOrderPrice"));
        QCOMPARE(sent[1].args, std::string());
    }

    void userListWithoutRepeats() {
        // The first two rows are the same user, so three rows must shrink to two entries, each
        // written as id, space and name and joined by commas.
        answer = [](const Sent&, std::string& val) {
            val = R"([{"CU_ID":"3","CU_Name":"小王"},{"CU_ID":"3","CU_Name":"小王"},)"
                  R"({"CU_ID":"4","CU_Name":"小李"}])";
            return true;
        };
        std::string list;
        QVERIFY(GetUserListText(list));
        QCOMPARE(QString::fromStdString(list), QStringLiteral("3 小王,4 小李"));
        QCOMPARE(sent.back().op, std::string("Cust_model/getUserList"));

        wire::Json session = wire::Json::object();
        // The session user is 4, so the combo must open on that user and not on the first entry.
        session["S"] = {{"US_CustID", "4"}};
        SessionHost().SetUserData(session);
        QComboBox combo;
        QVERIFY(FillUserCombo(&combo, true));
        // Two distinct users and one extra entry.
        QCOMPARE(combo.count(), 3);
        QCOMPARE(combo.currentText(), QStringLiteral("小李"));
        QCOMPARE(ComboSelValue(&combo), QStringLiteral("4"));

        // A single object instead of an array of rows counts as failure, although the request
        // itself succeeded.
        answer = [](const Sent&, std::string& val) {
            val = R"({"CU_ID":"3"})";
            return true;
        };
        QVERIFY(!GetUserListText(list));
    }

    void typeRowsIntoCombo() {
        QComboBox combo;
        // The first row has a sub-type and the second has none, to show that no trailing comma is
        // left when it is missing.
        const std::string rows = R"([{"Text":"饮料","cmmdtTypeNm":"饮料","subTypeName":"果汁"},)"
                                 R"({"Text":"零食","cmmdtTypeNm":"零食"}])";
        QVERIFY(FillTypeSelectRows(&combo, rows, true));
        QCOMPARE(combo.count(), 3);
        QCOMPARE(combo.itemText(0), QString());
        // Returns "?" when the item has no data, so missing data can't be mistaken for an empty
        // value.
        const auto value = [&combo](int i) {
            TObjectData d;
            return ComboItemData(&combo, i, &d) ? d.value : QStringLiteral("?");
        };
        QCOMPARE(value(1), QStringLiteral("饮料,果汁"));
        QCOMPARE(value(2), QStringLiteral("零食"));
        // With false the value is the main type alone: "饮料" instead of "饮料,果汁". Finding it at
        // index 1 again shows that the refill replaced the earlier rows and did not append to
        // them.
        QVERIFY(FillTypeSelectRows(&combo, rows, false));
        QCOMPARE(value(1), QStringLiteral("饮料"));
        // Rows that are not an array are refused, yet the old rows are gone by then and one item
        // remains.
        QVERIFY(!FillTypeSelectRows(&combo, R"({"Text":"x"})", false));
        QCOMPARE(combo.count(), 1);
    }

    void emptyValuesGiveEmptyObjects() {
        // An empty text is not valid JSON, but a successful reply without a value must still give
        // callers an empty result they can query.
        answer = [](const Sent&, std::string& val) {
            val.clear();
            return true;
        };
        QVERIFY(GetCmmdtType().empty());
        QVERIFY(GetCustTypeList().empty());
        answer = [](const Sent&, std::string& val) {
            val = R"({"客户":["A"]})";
            return true;
        };
        QVERIFY(GetCustTypeList().contains("客户"));
    }

    void lastPrices() {
        // Supplier "0": no call at all.
        QCOMPARE(GetLastOrderPrice(QStringLiteral("5"), QStringLiteral("0")), QStringLiteral("0"));
        QVERIFY(sent.empty());
        // One answer serves both price operations: the order price "12.50" must lose its trailing
        // zero, and the sell price gets "0".
        answer = [](const Sent& s, std::string& val) {
            val = s.op == "Storage_model/getSellprice" ? "0" : "12.50";
            return true;
        };
        QCOMPARE(GetLastOrderPrice(QStringLiteral("5"), QStringLiteral("7")),
                 QStringLiteral("12.5"));
        // A last price of 0 shows as the empty cell text.
        QCOMPARE(GetLastSellPrice(QStringLiteral("5"), QStringLiteral("7")), QString());
        // A refused request gives "0", which keeps it apart from a real last price of 0, shown as
        // empty text.
        answer = [](const Sent&, std::string&) { return false; };
        QCOMPARE(GetLastSellPrice(QStringLiteral("5"), QStringLiteral("7")), QStringLiteral("0"));
    }
};

QTEST_MAIN(TstServiceOps)
#include "tst_serviceops.moc"
