// Users and permission groups against a running quillo-service: what the main account stores
// is what a staff user gets at login and what the service enforces.
#include "common/ServiceProcess.h"
#include "wire/Json.h"

#include <QDirIterator>
#include <QtTest>

using wire::Json;

namespace {

const std::string kMobile = "13800138000";

// A body that cannot be parsed becomes an empty object, so a test then fails on its State
// comparison instead of on a null value.
Json Reply(const QByteArray& body) {
    const wire::ParseResult r = wire::ParseLenient(body.toStdString());
    return r.ok ? r.value : Json::object();
}

// Goes through ValueText so that the state compares as text, and a reply without the key yields a
// null value instead of an error.
std::string State(const Json& r) {
    return wire::ValueText(r.value("state", Json()));
}

} // namespace

// The slots build on each other and must keep their order. The first test creates the group and
// the staff user, the next ones log in as that user and change the group, and the last one resets
// the password and stops the service.
class TestUserMode : public QObject {
    Q_OBJECT
    ServiceProcess svc{{"--demo", "--set", "pwhash_memlimit=65536", "--set", "pwhash_opslimit=1"}};
    std::int64_t account = 0;
    // User part of the main account. Calls that need its rights send this along.
    std::string mainPart;
    // Ids the service assigned, kept as text the way they go into later requests. staffPass is the
    // password the service made up, known here only from its reply.
    std::string groupId, depotId, staffId, staffPass;

    // Here name and password travel in the data of the request. Later calls carry them in the user
    // part instead, see loggedInPart.
    Json Login(const std::string& user, const std::string& pass) {
        const Json args = {{"CnttPh", kMobile}, {"UserPh", user}, {"PassTx", pass}};
        return Reply(svc.call("userperm_model/logintosys", wire::DumpCompact(args)));
    }
    Json Call(const std::string& op, const std::string& args, const std::string& part) {
        return Reply(svc.call(op, args, part));
    }
    // An empty id makes a new group; the id of an existing one overwrites it.
    static Json Group(const std::string& id, const Json& rights) {
        return {{"UG_ID", id},
                {"UG_Name", "采购组"},
                {"UG_Node", "进货"},
                {"UG_Type", 0},
                {"UG_List", rights}};
    }

private slots:
    void initTestCase() {
        QVERIFY2(svc.start(), qPrintable(svc.error()));
        const Json main = Login("管理员", "123456");
        QCOMPARE(State(main), std::string("1"));
        // The account id is not known in advance, since --demo creates the data. It is read from
        // the login answer because loggedInPart needs it.
        account = std::stoll(wire::ValueText(main["val"]["M"]["US_ID"]));
        mainPart = ServiceProcess::loggedInPart("管理员", "123456", account);
    }

    void mainAccountMakesAGroupAndAStaffUser() {
        const Json tmpl = Call("user_mode/getJrsdGropTmpList", "", mainPart);
        QCOMPARE(State(tmpl), std::string("1"));
        QVERIFY(tmpl["val"].is_array() && tmpl["val"].size() > 30);
        // The first entry spells out the seven flags, the second gives only J1. What happens to
        // the flags left out is checked at the staff login.
        const Json rights = Json::array({{{"ReCode", 10001},
                                          {"J1", true},
                                          {"J2", true},
                                          {"J3", false},
                                          {"J4", false},
                                          {"J5", false},
                                          {"J6", true},
                                          {"J7", false}},
                                         {{"ReCode", 10053}, {"J1", true}}});
        const Json saved =
            Call("user_mode/saveJrsdGrop", wire::DumpCompact(Group("", rights)), mainPart);
        QCOMPARE(State(saved), std::string("1"));
        groupId = wire::ValueText(saved["val"]["UG_ID"]);
        QVERIFY(!groupId.empty());

        const Json lists = Call("user_mode/getGropList", "", mainPart);
        const std::string depots = wire::ValueText(lists["val"]["Depot"]);
        QVERIFY(!depots.empty());
        // The text begins with an id, a space and a name, so the part before the first space is
        // the id. Without a space, find gives npos and substr keeps the whole text.
        depotId = depots.substr(0, depots.find(' '));
        QVERIFY(wire::ValueText(lists["val"]["Grop"]).find(groupId + " 采购组") !=
                std::string::npos);

        // US_ID 0 asks for a new user. M holds the login and its permissions, S the personal
        // details. No password is sent.
        const Json user = {{"M",
                            {{"US_ID", 0},
                             {"US_Name", "采购员甲"},
                             {"US_GropID", std::stoll(groupId)},
                             {"US_Dept", ""},
                             {"US_Idx", 0},
                             {"US_IsConfig", 1},
                             {"US_State", 0},
                             {"US_CKDJ", 1},
                             {"US_EditDj", 0},
                             {"US_PrCB", 1},
                             {"US_PrXS", 0},
                             {"US_PrPf", 1},
                             {"US_PrVip", 0},
                             {"US_PrLow", 0},
                             {"US_IsUserMID", 0},
                             {"US_Depot", depotId}}},
                           {"S",
                            {{"CU_CnttTelA", "13900000000"},
                             {"CU_Address", "仓库路1号"},
                             {"CU_Py", "ZS"},
                             {"CU_Sex", "男"},
                             {"CU_Name", "张三"}}}};
        const Json r = Call("user_mode/SaveUserData", wire::DumpCompact(user), mainPart);
        QCOMPARE(State(r), std::string("1"));
        // The service draws the password itself and returns it with the id. The following tests
        // can log in only with this value.
        staffId = wire::ValueText(r["val"]["US_ID"]);
        staffPass = wire::ValueText(r["val"]["NewPass"]);
        QCOMPARE(staffPass.size(), size_t(8));

        // Reads the user back through a different operation, so the checks cover what was stored
        // and not just the answer to the save.
        const Json row = Call("user_mode/getuserrowdata", staffId, mainPart)["val"];
        QCOMPARE(wire::ValueText(row["CU_Name"]), std::string("张三"));
        QCOMPARE(wire::ValueText(row["US_GropID"]), groupId);
        QCOMPARE(wire::ValueText(row["US_CKDJ"]), std::string("1"));
        QCOMPARE(wire::ValueText(row["US_Depot"]), depotId);
    }

    void staffGetsExactlyWhatWasStored() {
        const Json a = Login("采购员甲", staffPass);
        QCOMPARE(State(a), std::string("1"));
        // A reference into the login answer, valid as long as a lives.
        const Json& s = a["val"]["S"];
        QCOMPARE(wire::ValueText(s["US_IsMain"]), std::string("0"));
        QCOMPARE(wire::ValueText(s["UG_Name"]), std::string("采购组"));
        QCOMPARE(s["UG_List"].size(), size_t(2));
        QCOMPARE(wire::ValueText(s["UG_List"][0]["ReCode"]), std::string("10001"));
        QCOMPARE(s["UG_List"][0]["J2"], Json(true));
        QCOMPARE(s["UG_List"][0]["J3"], Json(false));
        // J2 was not sent for 10053, and the login answer fills it in as false.
        QCOMPARE(s["UG_List"][1]["J2"], Json(false)); // reports offer no "new"
        QCOMPARE(wire::ValueText(s["US_PrCB"]), std::string("1"));
        QCOMPARE(wire::ValueText(s["US_PrXS"]), std::string("0"));
        QCOMPARE(wire::ValueText(s["US_PrPf"]), std::string("1"));
        QCOMPARE(wire::ValueText(s["US_PrVip"]), std::string("0"));
        QCOMPARE(wire::ValueText(s["US_Depot"]), depotId);
        // The two flags come back the other way round from how they were saved: US_CKDJ 1 and
        // US_EditDj 0 went in, US_EditDj 1 and US_CKDJ 0 come out at login. getuserrowdata, by
        // contrast, returns US_CKDJ as saved.
        QCOMPARE(wire::ValueText(s["US_EditDj"]), std::string("1")); // ticked in the editor
        QCOMPARE(wire::ValueText(s["US_CKDJ"]), std::string("0"));
        QCOMPARE(wire::ValueText(s["CU_Name"]), std::string("张三"));
        QVERIFY(wire::ValueText(s["US_CustID"]) != "0");

        // Outside the group's rights: refused by the service itself.
        const std::string part = ServiceProcess::loggedInPart("采购员甲", staffPass, account);
        // The group holds only 10001 and 10053. The exact message is compared below so that a
        // refusal for another reason, such as a bad argument, does not pass.
        for (const char* op : {"user_mode/getuserdata", "user_mode/getJrsdGropList",
                               "user_mode/CzPassUser", "user_mode/DaleteUserData"}) {
            const Json r = Call(op, "1", part);
            QCOMPARE(State(r), std::string("0"));
            QCOMPARE(QString::fromStdString(wire::ValueText(r["mess"])),
                     QString("抱歉，您没有操作的权限，请联系管理员！"));
        }
    }

    void changedGroupReachesTheNextLogin() {
        // Sent under the existing group id. 10046 takes the place of 10053, and the flags of 10001
        // shrink to J1.
        const Json rights =
            Json::array({{{"ReCode", 10001}, {"J1", true}}, {{"ReCode", 10046}, {"J1", true}}});
        QCOMPARE(State(Call("user_mode/saveJrsdGrop", wire::DumpCompact(Group(groupId, rights)),
                            mainPart)),
                 std::string("1"));
        const Json a = Login("采购员甲", staffPass);
        const Json& list = a["val"]["S"]["UG_List"];
        QCOMPARE(list.size(), size_t(2));
        QCOMPARE(wire::ValueText(list[1]["ReCode"]), std::string("10046"));
        // J2 was true before and is missing from the new list. False here means the stored list
        // was replaced, not merged with the old one.
        QCOMPARE(list[0]["J2"], Json(false));
        const std::string part = ServiceProcess::loggedInPart("采购员甲", staffPass, account);
        // The same operation was refused in the previous test with the same user part. Only the
        // group has changed since, by gaining 10046.
        QCOMPARE(State(Call("user_mode/getuserdata", "", part)), std::string("1"));
        // A group that still has users stays.
        QCOMPARE(State(Call("user_mode/DeleteJrsdGrop", groupId, mainPart)), std::string("0"));
    }

    void resetDrawsANewPasswordKeptOnlyAsAHash() {
        const Json r = Call("user_mode/CzPassUser", staffId, mainPart);
        QCOMPARE(State(r), std::string("1"));
        const std::string fresh = wire::ValueText(r["val"]["NewPass"]);
        QCOMPARE(fresh.size(), size_t(8));
        QVERIFY(fresh != staffPass);
        QCOMPARE(State(Login("采购员甲", staffPass)), std::string("0"));
        // The group has allowed this operation since the previous test, so the refusal comes from
        // the old password and not from a missing right.
        QCOMPARE(State(Call("user_mode/getuserdata", "",
                            ServiceProcess::loggedInPart("采购员甲", staffPass, account))),
                 std::string("0"));
        QCOMPARE(State(Login("采购员甲", fresh)), std::string("1"));
        // Neither password is in a log line or in any file of the data folder.
        svc.stop();
        // Both passwords were used in requests, at login and in user parts, so the log had the
        // chance to pick them up.
        QVERIFY(!svc.log().contains(QString::fromStdString(fresh)));
        QVERIFY(!svc.log().contains(QString::fromStdString(staffPass)));
        // Searches the raw bytes of the files, subfolders included, so a password would be found
        // in a database file as well as in a text file.
        QDirIterator it(svc.dataDir(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            const QByteArray bytes = f.readAll();
            // The message names the file that holds the password, not the password.
            QVERIFY2(!bytes.contains(QByteArray::fromStdString(fresh)), qPrintable(f.fileName()));
            QVERIFY(!bytes.contains(QByteArray::fromStdString(staffPass)));
        }
    }
};

QTEST_MAIN(TestUserMode)
#include "tst_user_mode.moc"
