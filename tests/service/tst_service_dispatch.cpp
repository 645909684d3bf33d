// The dispatcher and the user check, run in-process against a temporary store.
#include "ServiceStoreFixture.h"
#include "auth/Passwords.h"
#include "auth/UserCheck.h"
#include "http/ExecuteData.h"
#include "ops/OpRegistry.h"
#include "store/Accounts.h"
#include "store/Schema.h"
#include "wire/Envelope.h"
#include "wire/Scrambler.h"

#include <QTemporaryDir>
#include <QtTest>

using wire::Json;

namespace {

// Needs a login; answers who called it.
const ops::OpRegistrar kWhoAmI({"test_model/whoAmI", false, {}, [](ops::OpContext& ctx) {
                                    // Echoes the context back as JSON, so a test can compare the
                                    // account, user, main flag and raw argument text the
                                    // dispatcher resolved with what it sent.
                                    Json v = Json::object();
                                    v["account"] = ctx.accountId;
                                    v["user"] = ctx.userId;
                                    v["main"] = ctx.isMain;
                                    v["args"] = ctx.args;
                                    return ops::OpResult::Ok(v);
                                }});
// Claims to be pre-login but is not one of the fixed pre-login operations.
const ops::OpRegistrar kMislabelled({"test_model/mislabelled", true, {}, [](ops::OpContext&) {
                                         // A fixed success value: state 1 from this operation
                                         // means the handler was reached, state 0 that the call
                                         // was stopped earlier.
                                         return ops::OpResult::Ok("x");
                                     }});
// Throws a std::exception subclass, so the text "boom" can be followed from the handler into the
// outcome's error field.
const ops::OpRegistrar
    kThrows({"test_model/throws", false, {}, [](ops::OpContext&) -> ops::OpResult {
                 throw std::runtime_error("boom");
             }});

// The account id is taken as Json rather than a string so that callers can send it either quoted
// or as a bare number.
std::string Part(const std::string& name, const std::string& pass, const Json& accountId) {
    return RequestUserPart(name, pass, accountId);
}

} // namespace

// Qt Test runs initTestCase first and then the slots in declaration order, all on one object and
// one store. The ids below are filled once there and only read afterwards, so a test that adds or
// removes users would disturb the later ones.
class TestServiceDispatch : public QObject, ServiceStoreFixture {
    Q_OBJECT

    std::int64_t account = 0, mainUser = 0, clerk = 0, otherAccount = 0;

    // Sends one request through the dispatcher against the shared store. args defaults to empty
    // for tests that don't look at arguments.
    service::ExecuteOutcome run(const std::string& part, const std::string& op,
                                const std::string& args = "") {
        return service::ExecuteData(RequestFields(part, op, args), dbPath, settings);
    }

private slots:
    // If a check here fails, Qt Test skips the remaining test functions, so none of them runs with
    // ids still at 0.
    void initTestCase() {
        QVERIFY(OpenStore());
        store::Db db(dbPath);
        account = store::CreateAccount(db, "13800000000", "店", "管理员",
                                       auth::HashWithSettings("boss", settings));
        mainUser = store::FindMainUser(db, account)->id;
        // The clerk's name is used again for the main user of the second account, with a different
        // password. The refusal rows depend on this overlap to show that users are looked up
        // within one account.
        clerk = store::AddUser(db, account, "店员", auth::HashWithSettings("中文密码", settings));
        otherAccount = store::CreateAccount(db, "13900000000", "别家", "店员",
                                            auth::HashWithSettings("other", settings));
    }

    void migrationsAreRecordedAndIdempotent() {
        store::Db db(dbPath);
        const int v = store::SchemaVersion(db, "accounts");
        QVERIFY(v >= 1);
        // The version is read before this call, so the comparison below catches a second run that
        // moves it.
        store::ApplyMigrations(db); // a second start changes nothing
        QCOMPARE(store::SchemaVersion(db, "accounts"), v);
        // Two users: the main one made with the account, plus the clerk.
        QCOMPARE(store::ListUsers(db, account).size(), size_t(2));
    }

    void storedPasswordIsSaltedHash() {
        store::Db db(dbPath);
        const auto u = store::FindUser(db, account, "店员");
        QVERIFY(u);
        QVERIFY(u->passHash.find("中文密码") == std::string::npos);
        // rfind with position 0 matches only at the start, so this is a prefix test.
        QVERIFY(u->passHash.rfind("$argon2", 0) == 0);
        // Same password, different salt.
        QVERIFY(auth::HashWithSettings("x", settings) != auth::HashWithSettings("x", settings));
    }

    void loggedInUserReachesHandler_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<bool>("idAsNumber");
        QTest::addColumn<bool>("isMain");
        QTest::newRow("main account") << "管理员"
                                      << "boss" << false << true;
        QTest::newRow("clerk, Chinese password") << "店员"
                                                 << "中文密码" << false << false;
        QTest::newRow("account id as number") << "管理员"
                                              << "boss" << true << true;
    }

    void loggedInUserReachesHandler() {
        QFETCH(QString, name);
        QFETCH(QString, pass);
        QFETCH(bool, idAsNumber);
        QFETCH(bool, isMain);
        // Both JSON forms of the same id must log in, for example "1" and 1.
        const Json id = idAsNumber ? Json(account) : Json(std::to_string(account));
        // The operation was registered as test_model/whoAmI; sending it in capitals checks that
        // lookup ignores case.
        const auto o = run(Part(name.toStdString(), pass.toStdString(), id), "TEST_MODEL/WHOAMI",
                           R"({"a":1})");
        QCOMPARE(o.state, 1);
        const auto f = wire::ReadReply(o.reply);
        const auto v = wire::ParseLenient(f.valText);
        QVERIFY(v.ok);
        QCOMPARE(v.value["account"].get<std::int64_t>(), account);
        // Exactly one row is the clerk, so isMain also selects the expected user id.
        QCOMPARE(v.value["user"].get<std::int64_t>(), isMain ? mainUser : clerk);
        QCOMPARE(v.value["main"].get<bool>(), isMain);
        QCOMPARE(v.value["args"].get<std::string>(), std::string(R"({"a":1})"));
    }

    // Qt Test calls this after initTestCase, so the account ids are already filled when the rows
    // are built.
    void userPartRefused_data() {
        QTest::addColumn<QString>("part");
        QTest::addColumn<bool>("emptyMess");
        const std::string acc = std::to_string(account);
        QTest::newRow("before login") << QString(R"({"Login":"1"})") << true;
        QTest::newRow("empty object") << QString("{}") << true;
        QTest::newRow("wrong password")
            << QString::fromStdString(Part("店员", "wrong", acc)) << false;
        // "other" is a valid password for this name, but in the second account; with the first
        // account's id it must fail.
        QTest::newRow("user of another account")
            << QString::fromStdString(Part("店员", "other", acc)) << false;
        // The reverse case: correct name and password of the first account, sent with the second
        // account's id.
        QTest::newRow("account mismatch")
            << QString::fromStdString(Part("店员", "中文密码", std::to_string(otherAccount)))
            << false;
        QTest::newRow("unknown account")
            << QString::fromStdString(Part("管理员", "boss", "99999")) << false;
        QTest::newRow("account id not a number")
            << QString::fromStdString(Part("管理员", "boss", "abc")) << false;
        // Name, password and id are all correct here; only the password's form differs from what
        // Part sends, so that alone must cause the refusal.
        QTest::newRow("password in the clear")
            << QString::fromStdString(wire::DumpCompact(Json{
                   {"S", {{"US_Name", "管理员"}, {"US_PASS", "boss"}}}, {"M", {{"US_ID", acc}}}}))
            << false;
        QTest::newRow("no M") << QString(R"({"S":{"US_Name":"管理员","US_PASS":"0000"}})") << false;
        QTest::newRow("S not an object") << QString(R"({"S":"x","M":{"US_ID":"1"}})") << false;
    }

    void userPartRefused() {
        QFETCH(QString, part);
        QFETCH(bool, emptyMess);
        const auto o = run(part.toStdString(), "test_model/whoAmI");
        QCOMPARE(o.state, 0);
        const auto f = wire::ReadReply(o.reply);
        QVERIFY(f.parsed);
        QCOMPARE(f.state, 0);
        // Only the two rows without any credentials expect an empty message; failed logins must
        // carry one.
        QCOMPARE(f.mess.empty(), emptyMess);
    }

    // The operation's own pre-login flag must not be enough to skip the user check. The second
    // call, with a login, succeeds, which shows that the first was refused for lack of one and not
    // because the operation was unknown.
    void mislabelledPreLoginOperationNeedsLogin() {
        QCOMPARE(run(R"({"Login":"1"})", "test_model/mislabelled").state, 0);
        QCOMPARE(
            run(Part("管理员", "boss", std::to_string(account)), "test_model/mislabelled").state,
            1);
    }

    void handlerExceptionBecomesFailure() {
        const auto o = run(Part("管理员", "boss", std::to_string(account)), "test_model/throws");
        QCOMPARE(o.state, 0);
        // The exception text goes to the outcome's error, while the reply is only required to hold
        // some message.
        QCOMPARE(o.error, std::string("boom"));
        QVERIFY(!wire::ReadReply(o.reply).mess.empty());
    }

    // Uses an operation that is sent without a login, and calls ExecuteData directly because run()
    // always passes the shared store's path.
    void storeFailureBecomesFailure() {
        // A data folder that cannot hold the store.
        const auto o = service::ExecuteData(
            RequestFields(R"({"Login":"1"})", "userperm_model/getPhCodeToUserList", "13800000000"),
            "/nonexistent-dir/quillo.db", settings);
        QCOMPARE(o.state, 0);
        QVERIFY(!wire::ReadReply(o.reply).mess.empty());
    }

    void duplicateNamesRefused() {
        store::Db db(dbPath);
        // The name was added to this account in initTestCase, so the second insert must throw
        // StoreError.
        QVERIFY_THROWS_EXCEPTION(store::StoreError, store::AddUser(db, account, "店员", "h"));
        QVERIFY_THROWS_EXCEPTION(store::StoreError,
                                 store::CreateAccount(db, "13800000000", "x", "y", "h"));
        // The same user name in another account is fine.
        QVERIFY(store::FindUser(db, otherAccount, "店员"));
    }
};

QTEST_GUILESS_MAIN(TestServiceDispatch)
#include "tst_service_dispatch.moc"
