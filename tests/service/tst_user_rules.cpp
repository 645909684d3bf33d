// What stored user settings and group rights mean, and the refusals of the users and groups
// operations, against the service's own dispatcher.
#include "ServiceStoreFixture.h"
#include "auth/Passwords.h"
#include "auth/Rights.h"
#include "auth/UserCheck.h"
#include "http/ExecuteData.h"
#include "ops/AccountConfig.h"
#include "ops/OpRegistry.h"
#include "ops/RightsTemplate.h"
#include "ops/UserRules.h"
#include "store/Accounts.h"
#include "store/CacheStore.h"
#include "store/LoginStore.h"
#include "store/Schema.h"
#include "store/UserStore.h"
#include "store/ledger/Ledger.h"
#include "wire/Envelope.h"
#include "wire/Scrambler.h"

#include <QTemporaryDir>
#include <QtTest>

using wire::Json;

namespace {

// Checks user, group and account rules at two levels: some tests call the ops functions directly
// with stored values, others send a signed-in request through Call and read the reply envelope, or
// look in the store afterwards. initTestCase builds the shared shop once, and the ids it keeps
// serve the later tests. Qt Test runs the slots in the order they are declared, and the data is
// not rebuilt between them. The allowed rows of refusals therefore really lock 店员 and delete the
// empty group before the tests after it run.
std::string Part(const std::string& name, const std::string& pass, std::int64_t accountId) {
    return RequestUserPart(name, pass, std::to_string(accountId), false);
}

} // namespace

// QObject has to come first among the bases for moc. The fixture is inherited privately and
// supplies dbPath, settings and OpenStore.
class TestUserRules : public QObject, ServiceStoreFixture {
    Q_OBJECT
    std::int64_t account = 0;
    // CreateAccount returns the account's id only, so the main user's id is looked up separately.
    std::int64_t mainId = 0;
    std::int64_t staffId = 0;
    std::int64_t plainId = 0;
    // Holds 店长 as a member, so the service must refuse to delete it.
    // savingAGroupWithoutAuditKeepsItsAuditRights relies on it still being there.
    std::int64_t busyGroup = 0;
    // Has no members and is deleted by the last row of refusals, so tests placed after that cannot
    // use this id.
    std::int64_t emptyGroup = 0;

    // Runs one operation in-process, signed in as the given user of the shared account, and
    // returns the parsed reply. Callers read "state" ("1" done, "0" refused), "mess" for the
    // refusal text and "val" for the result. The password goes in plain because the service checks
    // it against the hash made in initTestCase.
    Json Call(const std::string& user, const std::string& pass, const std::string& op,
              const std::string& args) {
        const auto fields = RequestFields(Part(user, pass, account), op, args);
        return wire::ParseLenient(service::ExecuteData(fields, dbPath, settings).reply).value;
    }

private slots:
    // A failed check here makes Qt Test skip the test functions. The order matters: users and
    // groups need the account id, and 店长 needs the id of busyGroup.
    void initTestCase() {
        QVERIFY(OpenStore());
        store::Db db(dbPath);
        // The hash is made with the same settings that Call hands to the service, otherwise the
        // later sign-ins with "boss", "s1" and "s2" would not match.
        account = store::CreateAccount(db, "13800000001", "店", "老板",
                                       auth::HashWithSettings("boss", settings));
        mainId = store::FindMainUser(db, account)->id;
        // The staff group may keep users; the audit right of orders is stored.
        busyGroup =
            store::AddGroup(db, account, "店长",
                            R"([{"ReCode":10046,"J1":true,"J2":true,"J3":true,"J4":true},)"
                            R"({"ReCode":10048,"J1":true,"J2":true,"J3":true,"J4":true},)"
                            R"({"ReCode":10001,"J1":true,"J5":true},{"ReCode":99999,"J1":true}])");
        emptyGroup = store::AddGroup(db, account, "空组", "[]");
        staffId =
            store::AddUser(db, account, "店长", auth::HashWithSettings("s1", settings), busyGroup);
        // Group 0 puts 店员 in neither of the groups above, which is why he signs in for the rows
        // that expect a missing right.
        plainId = store::AddUser(db, account, "店员", auth::HashWithSettings("s2", settings), 0);
    }

    // Ties the right declared for the operation to the rights a group stores. 店长's group has J1 to
    // J4 for 10046 but no J5, and must still pass, so one missing flag out of the five does not
    // refuse him.
    void declaredRights() {
        const ops::OpInfo* op = ops::FindOp("user_mode/getuserdata");
        QVERIFY(op);
        QCOMPARE(op->right.reCode, 10046);
        QCOMPARE(op->right.anyFlags, ops::AnyOf({1, 2, 3, 4, 5}));
        store::Db db(dbPath);
        QVERIFY(auth::UserHasRight(db, account, staffId, false, op->right));
    }

    // The two mixed rows differ in which flag is set, so a mix-up of seeing and changing would
    // fail even though the rows with equal flags still passed.
    void documentRule_data() {
        QTest::addColumn<int>("ckdj");
        QTest::addColumn<int>("editDj");
        QTest::addColumn<bool>("isMain");
        QTest::addColumn<bool>("see");
        QTest::addColumn<bool>("edit");
        // The editor stores 0 for a ticked box.
        QTest::newRow("both ticked") << 0 << 0 << false << true << true;
        QTest::newRow("see only") << 0 << 1 << false << true << false;
        QTest::newRow("change only") << 1 << 0 << false << false << true;
        QTest::newRow("nothing") << 1 << 1 << false << false << false;
        // Both flags are 1, which refuses everything in the row above, so the two true results can
        // only come from isMain.
        QTest::newRow("main account") << 1 << 1 << true << true << true;
    }
    void documentRule() {
        QFETCH(int, ckdj);
        QFETCH(int, editDj);
        QFETCH(bool, isMain);
        QFETCH(bool, see);
        QFETCH(bool, edit);
        // The stored flags and the results have opposite senses. With editDj 0, editOthers becomes
        // true and SessionFlag gives "1"; with editDj 1 it is false and gives "0".
        const ops::DocumentRule r = ops::DocumentRuleOf(ckdj, editDj, isMain);
        QCOMPARE(r.seeOthers, see);
        QCOMPARE(r.editOthers, edit);
        // The session key the document screens read says "1" for "may".
        QCOMPARE(ops::SessionFlag(r.editOthers), std::string(edit ? "1" : "0"));
    }

    void depotScope_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("isMain");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("sees3");
        QTest::newRow("all") << "all" << false << "all" << true;
        QTest::newRow("none") << "" << false << "" << false;
        // Shows the clean-up of a stored list: the space before 5 is dropped, the second 3 is
        // removed as a duplicate and x is skipped because it is no number, which leaves "3,5".
        QTest::newRow("list") << "3, 5,3,x" << false << "3,5" << true;
        QTest::newRow("other ids") << "4,5" << false << "4,5" << false;
        // The main account gets the full scope although its stored text does not say "all".
        QTest::newRow("main account") << "" << true << "all" << true;
    }
    void depotScope() {
        QFETCH(QString, stored);
        QFETCH(bool, isMain);
        QFETCH(QString, text);
        QFETCH(bool, sees3);
        // The scope is checked in both its forms, the text written back and the answer for a
        // single depot, since the two could disagree.
        const ops::DepotScope s = ops::DepotScopeOf(stored.toStdString(), isMain);
        QCOMPARE(QString::fromStdString(ops::DepotText(s)), text);
        QCOMPARE(s.allows(3), sees3);
    }

    void mergedRights_data() {
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("auditing");
        QTest::addColumn<QString>("expected");
        // Shared by the first two rows, so that only the auditing flag differs between them. It
        // grants J1 and sends J5 as false.
        const QString off = R"([{"ReCode":10001,"J1":true,"J2":false,"J3":false,"J4":false,)"
                            R"("J5":false,"J6":false,"J7":false}])";
        // Without auditing the sent J5 is ignored and the stored one stays. J1 still comes from
        // the sent entry: the stored entry has no J1, yet the result has it true.
        QTest::newRow("audit off keeps stored J5")
            << off << R"([{"ReCode":10001,"J5":true}])" << false
            << R"([{"ReCode":10001,"J1":true,"J2":false,"J3":false,"J4":false,"J5":true,)"
               R"("J6":false,"J7":false}])";
        // Same input with auditing on: the sent false now replaces the stored true.
        QTest::newRow("audit on takes the sent J5")
            << off << R"([{"ReCode":10001,"J5":true}])" << true
            << R"([{"ReCode":10001,"J1":true,"J2":false,"J3":false,"J4":false,"J5":false,)"
               R"("J6":false,"J7":false}])";
        // Nothing is sent for 99999, yet its stored entry survives unchanged and is not filled up
        // to seven flags as a known kind is.
        QTest::newRow("unknown kinds kept")
            << "[]"
            << R"([{"ReCode":99999,"J1":true}])" << true << R"([{"ReCode":99999,"J1":true}])";
        // J2 and J5 are sent as true for 10052 but come back false, and the flags not sent are
        // written out as false. Auditing is on here, so J5 is not cleared for lack of it.
        QTest::newRow("rights not offered cleared")
            << R"([{"ReCode":10052,"J1":true,"J2":true,"J5":true}])"
            << "[]" << true
            << R"([{"ReCode":10052,"J1":true,"J2":false,"J3":false,"J4":false,"J5":false,)"
               R"("J6":false,"J7":false}])";
    }
    void mergedRights() {
        QFETCH(QString, sent);
        QFETCH(QString, stored);
        QFETCH(bool, auditing);
        QFETCH(QString, expected);
        const Json out = ops::MergeGroupRights(Json::parse(sent.toStdString()),
                                               Json::parse(stored.toStdString()), auditing);
        // The expected text is parsed and dumped again, so spacing in the literals does not count,
        // while the order of the entries does.
        QCOMPARE(QString::fromStdString(out.dump()),
                 QString::fromStdString(Json::parse(expected.toStdString()).dump()));
    }

    // Each row names who signs in, the operation and its argument, with ids written as
    // placeholders that refusals() fills in.
    void refusals_data() {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("args"); // %main, %staff, %plain, %busy, %empty
        QTest::addColumn<QString>("mess"); // "" = allowed
        QTest::newRow("lock oneself") << "店长"
                                      << "s1"
                                      << "user_mode/LockUser"
                                      << "%staff"
                                      << "不能锁定自己的账户！";
        QTest::newRow("lock the main account") << "店长"
                                               << "s1"
                                               << "user_mode/LockUser"
                                               << "%main"
                                               << "不能锁定主账户！";
        // The caller is both himself and the main account, so two refusals would fit. The
        // main-account message is expected, which fixes the order of the two checks.
        QTest::newRow("main locks himself") << "老板"
                                            << "boss"
                                            << "user_mode/LockUser"
                                            << "%main"
                                            << "不能锁定主账户！";
        QTest::newRow("delete oneself") << "店长"
                                        << "s1"
                                        << "user_mode/DaleteUserData"
                                        << "%staff"
                                        << "不能删除自己的账户！";
        // As with locking, the main-account message wins over the one about deleting oneself.
        QTest::newRow("delete the main account") << "老板"
                                                 << "boss"
                                                 << "user_mode/DaleteUserData"
                                                 << "%main"
                                                 << "不能删除主账户！";
        QTest::newRow("reset the main account") << "店长"
                                                << "s1"
                                                << "user_mode/CzPassUser"
                                                << "%main"
                                                << "不能重置主账户的密码！";
        // 店长 may edit users, but not this one: the refusal depends on whose record is saved, not
        // on a missing right.
        QTest::newRow("strip the main account")
            << "店长"
            << "s1"
            << "user_mode/SaveUserData"
            << R"({"M":{"US_ID":%main,"US_Name":"老板","US_PrCB":0,"US_Depot":"all"},)"
               R"("S":{"CU_Name":"老板"}})"
            << "只有主账户本人可以修改主账户！";
        // US_State 1 in a saved record locks just as LockUser does, so the editor must refuse it
        // with the same message.
        QTest::newRow("lock oneself in the editor")
            << "店长"
            << "s1"
            << "user_mode/SaveUserData"
            << R"({"M":{"US_ID":%staff,"US_Name":"店长","US_GropID":%busy,"US_State":1},)"
               R"("S":{"CU_Name":"店长"}})"
            << "不能锁定自己的账户！";
        // The main account asks, so the refusal comes from the group's member and not from a
        // missing right.
        QTest::newRow("group with users")
            << "老板"
            << "boss"
            << "user_mode/DeleteJrsdGrop"
            << "%busy"
            << "该权限组下还有用户，不能删除！请先把这些用户设到其它权限组。";
        QTest::newRow("no right to list users") << "店员"
                                                << "s2"
                                                << "user_mode/getuserdata"
                                                << ""
                                                << "抱歉，您没有操作的权限，请联系管理员！";
        QTest::newRow("no right to save groups") << "店员"
                                                 << "s2"
                                                 << "user_mode/saveJrsdGrop"
                                                 << R"({"UG_ID":"","UG_Name":"x"})"
                                                 << "抱歉，您没有操作的权限，请联系管理员！";
        // This acts on 店员 himself, so the rows that sign in as him stand before it and do not
        // depend on what a lock does to his sign-in.
        QTest::newRow("lock another user") << "店长"
                                           << "s1"
                                           << "user_mode/LockUser"
                                           << "%plain"
                                           << "";
        QTest::newRow("empty group deleted") << "店长"
                                             << "s1"
                                             << "user_mode/DeleteJrsdGrop"
                                             << "%empty"
                                             << "";
    }
    void refusals() {
        QFETCH(QString, user);
        QFETCH(QString, pass);
        QFETCH(QString, op);
        QFETCH(QString, args);
        QFETCH(QString, mess);
        // A bare placeholder becomes the whole argument, while inside a record it becomes a JSON
        // number: with a main id of 7, "US_ID":%main turns into "US_ID":7.
        args.replace("%main", QString::number(mainId))
            .replace("%staff", QString::number(staffId))
            .replace("%plain", QString::number(plainId))
            .replace("%busy", QString::number(busyGroup))
            .replace("%empty", QString::number(emptyGroup));
        const Json r =
            Call(user.toStdString(), pass.toStdString(), op.toStdString(), args.toStdString());
        QCOMPARE(wire::ValueText(r["state"]), std::string(mess.isEmpty() ? "1" : "0"));
        // The text is compared for refusals only; an allowed call is judged by its state alone.
        if (!mess.isEmpty())
            QCOMPARE(QString::fromStdString(wire::ValueText(r["mess"])), mess);
    }

    // Runs the merge through the real save operation. The grid sends J5 as false for 10001 and
    // leaves 99999 out, while the group was stored with J5 true and with 99999; both must survive
    // the save.
    void savingAGroupWithoutAuditKeepsItsAuditRights() {
        // The account's audit workflow is off by default: the grid sends no J5.
        Json group =
            Json::parse(R"({"UG_Name":"店长","UG_Node":"","UG_Type":0,"UG_List":[)"
                        R"({"ReCode":10046,"J1":true,"J2":true,"J3":true,"J4":true,"J5":false},)"
                        R"({"ReCode":10048,"J1":true,"J2":true,"J3":true,"J4":true},)"
                        R"({"ReCode":10001,"J1":true,"J5":false}]})");
        // The id makes this a change of the existing group, whose stored rights are what the save
        // has to merge with.
        group["UG_ID"] = std::to_string(busyGroup);
        const std::string sent = group.dump();
        const Json r = Call("老板", "boss", "user_mode/saveJrsdGrop", sent);
        QCOMPARE(wire::ValueText(r["state"]), std::string("1"));
        store::Db db(dbPath);
        const auto g = store::FindGroup(db, account, busyGroup);
        QVERIFY(g);
        const Json rights = Json::parse(g->rights);
        // Both start as false, so an entry that has vanished fails the test just as a cleared flag
        // does.
        bool audit = false, unknown = false;
        for (const Json& e : rights) {
            if (wire::ValueText(e["ReCode"]) == "10001")
                audit = e.value("J5", false);
            if (wire::ValueText(e["ReCode"]) == "99999")
                unknown = true;
        }
        QVERIFY(audit);
        QVERIFY(unknown);
    }

    // Every way an account is made (sign-up or the admin command) goes through CreateAccount.
    void newAccountsMainUserIsSynchronised() {
        store::Db db(dbPath);
        // A second account with its own phone number leaves the shared one untouched.
        const auto other = store::CreateAccount(db, "13800000002", "新店", "管理员",
                                                auth::HashWithSettings("x", settings));
        const auto main = store::FindMainUser(db, other);
        QVERIFY(main);
        // The row is read by the user's id as text, under the new account's id. The is_object
        // check below stops the test before fields are read from a row that was not found.
        const Json row = store::ReadCacheRow(db.handle(), other, 1041, std::to_string(main->id));
        QVERIFY(row.is_object());
        QCOMPARE(wire::ValueText(row["US_Name"]), std::string("管理员"));
        QCOMPARE(wire::ValueText(row["US_IsMain"]), std::string("1"));
    }

    // Follows the inverted flags from the editor to the ledger: US_CKDJ 1 must arrive as seeOthers
    // false and US_EditDj 0 as editOthers true. The main account saves the record, so the earlier
    // lock of 店员 does not matter to the sign-in.
    void savedDocumentFlagsReachTheLedger() {
        Json record = Json::parse(
            R"({"M":{"US_Name":"店员","US_GropID":0,"US_State":0,"US_CKDJ":1,"US_EditDj":0,)"
            R"("US_Depot":""},"S":{"CU_Name":"小店员"}})");
        record["M"]["US_ID"] = plainId;
        const std::string user = record.dump();
        const Json r = Call("老板", "boss", "user_mode/SaveUserData", user);
        QCOMPARE(wire::ValueText(r["state"]), std::string("1"));
        QVERIFY(!r["val"].contains("NewPass")); // a change draws no password
        store::Db db(dbPath);
        const auto c = store::ledger::CallerFor(db, account, plainId, false);
        QVERIFY(!c.seeOthers);
        QVERIFY(c.editOthers);
        QCOMPARE(store::FindUserById(db, account, plainId)->depot, std::string());
    }
};

// The moc output is included below because the Q_OBJECT class is declared in this source file and
// not in a header.
QTEST_MAIN(TestUserRules)
#include "tst_user_rules.moc"
