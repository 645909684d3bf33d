// The service refuses an operation whose right the caller's group lacks.
#include "ServiceStoreFixture.h"
#include "auth/Passwords.h"
#include "auth/Rights.h"
#include "auth/UserCheck.h"
#include "http/ExecuteData.h"
#include "ops/OpRegistry.h"
#include "store/Accounts.h"
#include "store/Messages.h"
#include "store/Schema.h"
#include "wire/Envelope.h"
#include "wire/Scrambler.h"

#include <QTemporaryDir>
#include <QtTest>

using wire::Json;

namespace {

// Body shared by the test operations. Its "done" in the reply shows that the call got past the
// rights check and ran.
ops::OpResult Done(ops::OpContext&) {
    return ops::OpResult::Ok("done");
}
// Constructing these objects at namespace scope registers the operations before main runs. The
// pair is a right code and a flag number: {10001, 5} asks for J5 in the entry whose ReCode is
// 10001, and an empty pair asks for no right. The names must match those used in refusals_data.
const ops::OpRegistrar kBrowse({"rights_test/browseOrders", false, {10001, 1}, Done});
const ops::OpRegistrar kAudit({"rights_test/auditOrder", false, {10001, 5}, Done});
const ops::OpRegistrar kSales({"rights_test/browseSales", false, {10004, 1}, Done});
const ops::OpRegistrar kFree({"rights_test/free", false, {}, Done});

std::map<std::string, std::string> Fields(const std::string& userPart, const std::string& op) {
    return RequestFields(userPart, op);
}

std::string Part(const std::string& name, const std::string& pass, std::int64_t accountId) {
    return RequestUserPart(name, pass, std::to_string(accountId));
}

} // namespace

// Calls ExecuteData directly on a store file, without a service process. QObject has to stay the
// first base, as moc requires; the fixture supplies dbPath and settings.
class TestServiceRights : public QObject, ServiceStoreFixture {
    Q_OBJECT
    std::int64_t account = 0;

private slots:
    // OpenStore comes first because the rest writes to the store at dbPath. The passwords are
    // hashed with the same settings that ExecuteData later receives.
    void initTestCase() {
        QVERIFY(OpenStore());
        store::Db db(dbPath);
        account = store::CreateAccount(db, "13800000000", "店", "老板",
                                       auth::HashWithSettings("boss", settings));
        // Code as a number with browse; code as text with browse and audit; no group at all.
        const auto g1 = store::AddGroup(db, account, "采购", R"([{"ReCode":10001,"J1":true}])");
        // The second entry has no ReCode and so belongs to no right; its J1 must not disturb the
        // reading of the list.
        const auto g2 = store::AddGroup(db, account, "主管",
                                        R"([{"ReCode":"10001","J1":true,"J5":true},{"J1":true}])");
        store::AddUser(db, account, "采购员", auth::HashWithSettings("p1", settings), g1);
        store::AddUser(db, account, "主管", auth::HashWithSettings("p2", settings), g2);
        store::AddUser(db, account, "新人", auth::HashWithSettings("p3", settings), 0);
    }

    void refusals_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("main account, any right") << "老板"
                                                 << "boss"
                                                 << "rights_test/auditOrder" << true;
        // No group lists 10004, and the main user is still let through: its rights do not depend
        // on a list.
        QTest::newRow("main account, code not listed") << "老板"
                                                       << "boss"
                                                       << "rights_test/browseSales" << true;
        QTest::newRow("browse granted") << "采购员"
                                        << "p1"
                                        << "rights_test/browseOrders" << true;
        // The buyers' entry for 10001 holds only J1. The operation asks for J5, and a flag that is
        // absent counts as not granted.
        QTest::newRow("audit not granted") << "采购员"
                                           << "p1"
                                           << "rights_test/auditOrder" << false;
        // Flag 1 is granted, but under 10001. Code and flag have to match in the same entry.
        QTest::newRow("other code") << "采购员"
                                    << "p1"
                                    << "rights_test/browseSales" << false;
        QTest::newRow("code as text") << "主管"
                                      << "p2"
                                      << "rights_test/auditOrder" << true;
        QTest::newRow("no group") << "新人"
                                  << "p3"
                                  << "rights_test/browseOrders" << false;
        QTest::newRow("no right needed") << "新人"
                                         << "p3"
                                         << "rights_test/free" << true;
    }
    void refusals() {
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(QString, op);
        QFETCH(bool, allowed);
        const auto out = service::ExecuteData(
            Fields(Part(user.toStdString(), pass.toStdString(), account), op.toStdString()), dbPath,
            settings);
        const auto reply = wire::ParseLenient(out.reply);
        QVERIFY(reply.ok);
        QCOMPARE(wire::ValueText(reply.value["state"]), std::string(allowed ? "1" : "0"));
        // The exact text is compared because state 0 alone could also come from a failed user
        // check, for example a wrong password.
        if (!allowed)
            QCOMPARE(QString::fromStdString(wire::ValueText(reply.value["mess"])),
                     QString("抱歉，您没有操作的权限，请联系管理员！"));
        else
            QCOMPARE(wire::ValueText(reply.value["val"]), std::string("done"));
    }

    // These rows test the list reader on its own, with the code fixed at 10013. Input it cannot
    // use must come out as not granted.
    void rightsListReading_data() {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("flag");
        QTest::addColumn<bool>("granted");
        QTest::newRow("flag true") << R"([{"ReCode":10013,"J3":true}])" << 3 << true;
        QTest::newRow("flag false") << R"([{"ReCode":10013,"J3":false}])" << 3 << false;
        QTest::newRow("flag missing") << R"([{"ReCode":10013}])" << 3 << false;
        QTest::newRow("malformed") << R"([{"ReCode":10013,)" << 3 << false;
        // The object holds the right code and flag, but without the surrounding array it grants
        // nothing.
        QTest::newRow("not an array") << R"({"ReCode":10013,"J3":true})" << 3 << false;
        // The list is read leniently: keys without quotes are accepted.
        QTest::newRow("unquoted keys") << R"([{ReCode:10013,J3:true}])" << 3 << true;
        // Flag 8 is refused even though the entry has a J8 set to true.
        QTest::newRow("flag out of range") << R"([{"ReCode":10013,"J8":true}])" << 8 << false;
    }
    void rightsListReading() {
        QFETCH(QString, list);
        QFETCH(int, flag);
        QFETCH(bool, granted);
        QCOMPARE(auth::RightsListGrants(list.toStdString(), 10013, flag), granted);
    }

    void unreadCountCountsForTheCaller() {
        store::Db db(dbPath);
        // Both users exist since initTestCase, so the results are dereferenced without a check.
        const auto boss = store::FindMainUser(db, account)->id;
        const auto buyer = store::FindUser(db, account, "采购员")->id;
        // The sender comes before the recipient, and recipient 0 in the next call addresses
        // everyone in the account.
        store::AddMessage(db, account, buyer, boss, "到货了");
        store::AddMessage(db, account, buyer, 0, "大家好");
        store::AddMessage(db, account, boss, buyer, "收到");
        // Each call sends a full request again, so the count is read afresh from the store. Whose
        // messages are counted follows from the user part alone.
        auto unread = [&] {
            const auto out = service::ExecuteData(
                Fields(Part("老板", "boss", account), "Home_mode/GetQQWRead"), dbPath, settings);
            return wire::ValueText(wire::ParseLenient(out.reply).value["val"]);
        };
        // For the main user that is the buyer's direct message plus the one to everyone.
        QCOMPARE(unread(), std::string("2")); // not the one the caller wrote
        store::MarkMessagesRead(db, account, boss);
        QCOMPARE(unread(), std::string("0"));
        // Marking as read works per user. The buyer still has the main user's answer unread, while
        // the buyer's own message to everyone is not counted.
        QCOMPARE(store::CountUnreadMessages(db, account, buyer), 1);
    }
};

QTEST_MAIN(TestServiceRights)
#include "tst_service_rights.moc"
