// The account settings dialog and the account configuration record, against quillo-service.
#include "DialogsFixture.h"
#include "common/DialogDriver.h"
#include "core/gateway/UServiceOps.h"
#include "core/login/TFConfigB.h"
#include "core/login/TUserConfig.h"
#include "platform/QuilloGrid.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTableView>
#include <QtTest>

// Lets a Json value be a column of a test data table, as shownAndSavedValues needs. The macro has
// to stand at global scope, outside any namespace.
Q_DECLARE_METATYPE(core::Json)

using namespace core;
using namespace dialogs_test;

namespace {

// This user is created with nothing but a name and a password and serves as the one without
// rights; kMain is used wherever a save should succeed.
const QString kStaff = QStringLiteral("店员");
const QString kStaffPass = QStringLiteral("pw333");

// Column 4 holds the parameter's key, so tests find a row by key and do not depend on the order of
// the rows. The result is a grid row number, or -1 when the key is absent; EditValue turns -1 into
// an invalid index and returns null, which the caller's QVERIFY catches.
int RowOfKey(platform::QuilloGrid* g, const QString& key) {
    for (int r = g->FirstDataRow(); r <= g->LastDataRow(); ++r)
        if (g->Cell(4, r) == key)
            return r;
    return -1;
}

// Opens the value cell's editor as a user would and returns it.
QWidget* EditValue(platform::QuilloGrid* g, int row) {
    QTableView* v = g->View();
    // The grid counts its rows from FirstDataRow while the model counts from 0. With a first data
    // row of 1, grid row 3 is model row 2. Column 2 is the value column in both.
    const QModelIndex i = v->model()->index(row - g->FirstDataRow(), 2);
    v->setCurrentIndex(i); // the grid edits the current value cell at once
    // An editor opened by the line above is kept; asking for another one is needed just when the
    // cell has none yet.
    if (!v->indexWidget(i))
        v->edit(i);
    return v->indexWidget(i);
}

// Builds one parameter record in the form ConfigShownValue reads. The value, the list of choices
// and the OGID decide the result in these tests; the other fields are constant filler.
Json ConfigRow(const char* value, const char* choices, const char* ogid) {
    return Json{{"CON_KeyName", "x"},    {"CON_Key", "1"},   {"CON_Value", value},
                {"CON_SelVal", choices}, {"CON_OGID", ogid}, {"CON_B", "0"}};
}

// Mirrors the two parts of a login answer, S and M. OR_Config is text that must be parsed a second
// time, which is why a test can put something in it that is not JSON at all.
Json SessionWith(const std::string& config, const std::string& usId) {
    return Json{{"S", {{"US_Name", "a"}}},
                {"M",
                 {{"US_ID", usId},
                  {"US_CuttName", "测试商店"},
                  {"LongTime", "长期"},
                  {"OR_Config", config}}}};
}

} // namespace

// The tests share one service, so a configuration saved by one is what the next one finds. Each
// test logs in again before it relies on the session.
class TstConfigB : public QObject {
    Q_OBJECT
    Shop shop;
    QWidget owner;

private slots:
    // The service pointer can still be null when start fails early, hence the test on it before
    // its error text is read.
    void initTestCase() {
        QVERIFY2(shop.start({{kStaff, kStaffPass}}), qPrintable(shop.svc ? shop.svc->error() : ""));
        owner.resize(900, 700);
        owner.show();
    }
    // The message list and the demo mark outlive a test, so both are reset before every test and
    // data row.
    void init() {
        shop.messages.clear();
        SessionHost().SetDemoMark(false);
    }

    // For a parameter with choices, the stored value is the position of an item counted from 0:
    // "1" shows the second item, and saving that item gives "1" again. A parameter without choices
    // is plain text and is saved as shown.
    void shownAndSavedValues_data() {
        QTest::addColumn<Json>("row");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("saved");
        QTest::newRow("second of two")
            << ConfigRow("1", "需要审核,无需审核", "0") << QStringLiteral("无需审核") << "1";
        QTest::newRow("first of two")
            << ConfigRow("0", "需要审核,无需审核", "0") << QStringLiteral("需要审核") << "0";
        // Two items have positions 0 and 1, so 5 shows nothing; the empty text is then not among
        // the choices and saves as "-1". A value that is no number goes the same way.
        QTest::newRow("out of range") << ConfigRow("5", "a,b", "0") << ""
                                      << "-1";
        QTest::newRow("not a number") << ConfigRow("x", "a,b", "0") << ""
                                      << "-1";
        // Quotes hold an item together: the list splits into "a b" and "c", and position 0 is the
        // first of them.
        QTest::newRow("quoted item stays whole") << ConfigRow("0", "\"a b\",c", "0") << "a b"
                                                 << "0";
        // Without quotes a blank separates just as a comma does: "a b,c" gives a, b and c, so
        // position 1 is b.
        QTest::newRow("blank separates") << ConfigRow("1", "a b,c", "0") << "b"
                                         << "1";
        // With OGID "1" the text from the bracket on is dropped, and the shortened text is also
        // what gets saved; with "0" the next row keeps it whole.
        QTest::newRow("cut before [") << ConfigRow("abc[def]", "", "1") << "abc"
                                      << "abc";
        QTest::newRow("kept without OGID") << ConfigRow("abc[def]", "", "0") << "abc[def]"
                                           << "abc[def]";
    }
    void shownAndSavedValues() {
        QFETCH(Json, row);
        QFETCH(QString, shown);
        QFETCH(QString, saved);
        QCOMPARE(ConfigShownValue(row), shown);
        // The save gets the shown text and not the original value, so this goes the same way as a
        // value the user leaves untouched.
        QCOMPARE(
            ConfigSavedValue(shown, QString::fromStdString(row["CON_SelVal"].get<std::string>())),
            saved);
    }

    // Auditing is on when 101 is "0" or missing and off when it is 1, whether written as a string
    // or as a number. A user id with a letter in it, "17a", becomes 0 rather than 17.
    void loadUserConfig_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("usId");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<bool>("auditing");
        QTest::addColumn<int>("userId");
        QTest::newRow("101 is 0") << R"({"101":"0","106":"路1","107":"电1"})"
                                  << "17" << true << true << 17;
        QTest::newRow("101 missing") << R"({"106":"路1","107":"电1"})"
                                     << "17" << true << true << 17;
        QTest::newRow("101 is 1") << R"({"101":"1","106":"路1","107":"电1"})"
                                  << "17" << true << false << 17;
        QTest::newRow("id not all digits") << R"({"101":1})"
                                           << "17a" << true << false << 0;
        QTest::newRow("not an object") << "oops"
                                       << "17" << false << false << -5;
    }
    void loadUserConfig() {
        QFETCH(QString, config);
        QFETCH(QString, usId);
        QFETCH(bool, loaded);
        QFETCH(bool, auditing);
        QFETCH(int, userId);
        TUserConfig c;
        // No successful load here yields -5, so finding it afterwards in the "not an object" row
        // proves that a failed load left the id alone.
        c.UserID = -5;
        QCOMPARE(LoadUserConfigFrom(SessionWith(config.toStdString(), usId.toStdString()), c),
                 loaded);
        QCOMPARE(c.isAuditing, auditing);
        QCOMPARE(c.UserID, userId);
        // These fields are filled from the session's M part, so they are checked just for rows
        // that load; the shop name ends up in PermGroup under "Cntt".
        if (loaded) {
            QCOMPARE(c.LongTime, QStringLiteral("长期"));
            QCOMPARE(c.PermGroup.value("Cntt", ""), std::string("测试商店"));
            QCOMPARE(c.SystemID, 0);
        }
    }

    void refusals() {
        // The demo account, then a user without any right on 10045: no dialog either time.
        QVERIFY(shop.login(kMain, kMainPass));
        SessionHost().SetDemoMark(true);
        // One watcher covers both calls, so it is set before the first and its result is read
        // after the second.
        auto seen = testing::OnNextModal([](QWidget* d) { testing::ClickButton(d, "btn2"); }, 500);
        QVERIFY(!ShowConfigB(&owner));
        // With the mark still set, the second call would stop at the demo message and never reach
        // the check of rights.
        SessionHost().SetDemoMark(false);
        QVERIFY(shop.login(kStaff, kStaffPass));
        QVERIFY(!ShowConfigB(&owner));
        QTest::qWait(600);
        QVERIFY(!seen->seen);
        // Exactly one message for each refusal, in the order of the calls. The comparison comes
        // before the direct save below, which may report a message of its own.
        QCOMPARE(shop.messages,
                 (QStringList{QStringLiteral("演示账号不能完成此操作！"),
                              QStringLiteral("抱歉，您没有操作的权限，请联系管理员！")}));
        // The service refuses such a user's save on its own.
        std::string result;
        // Skips the dialog and its check of rights, with the session still that of kStaff.
        QVERIFY(!SaveUserConfigAll(R"({"101":"0"})", result));
    }

    // Follows one save all the way: the grid as loaded, two edits, the session, the global
    // UserConfig record, and finally a fresh login answer.
    void readsAndSavesTheAccountConfiguration() {
        QVERIFY(shop.login(kMain, kMainPass));
        QStringList shown;
        bool secondRefused = false;
        auto seen = testing::OnNextModal([&](QWidget* d) {
            secondRefused = !ShowConfigB(&owner);
            auto* g = d->findChild<platform::QuilloGrid*>("ASG_1");
            QVERIFY(g);
            // Collected before anything is edited, so the list holds the values as loaded, each as
            // caption=value; it is checked after the dialog has closed.
            for (int r = g->FirstDataRow(); r <= g->LastDataRow(); ++r)
                shown << g->Cell(1, r) + "=" + g->Cell(2, r);
            // The caption column must stay locked; values are entered in column 2.
            QVERIFY(!g->IsCellEditable(1, g->FirstDataRow()));
            // Choose the first item of the audit choice; the editor is a list of the choices.
            auto* combo = qobject_cast<QComboBox*>(EditValue(g, RowOfKey(g, "101")));
            QVERIFY(combo);
            QCOMPARE(combo->count(), 2);
            // Item 0 is the choice that requires auditing. Opening the editor of row 106 next
            // moves away from this cell, and the choice has to survive that.
            combo->setCurrentIndex(0);
            // Type an address and leave the editor open: OK commits it.
            auto* edit = qobject_cast<QLineEdit*>(EditValue(g, RowOfKey(g, "106")));
            QVERIFY(edit);
            edit->setText(QStringLiteral("北京路1号"));
            testing::ClickButton(d, "btn1");
        });
        QVERIFY2(ShowConfigB(&owner), qPrintable(shop.messages.join('|')));
        QVERIFY(seen->seen);
        QCOMPARE(seen->objectName, QStringLiteral("TFConfigB"));
        QVERIFY(secondRefused);
        // The stored value of this choice is a position, but the grid must show the item's text.
        QVERIFY(shown.contains(QStringLiteral("单据保存后是否需要审核=无需审核")));
        QVERIFY(shown.contains(QStringLiteral("数量小数位数=2")));
        QCOMPARE(shown.size(), 7);

        // The session and the record follow the save.
        wire::ParseResult cfg = wire::ParseLenient(SessionHost().GetUserDataStr("M", "OR_Config"));
        QVERIFY(cfg.ok);
        QCOMPARE(wire::ValueText(cfg.value["101"]), std::string("0"));
        // 105 was never edited; it must still be in the saved configuration beside the changed
        // values.
        QCOMPARE(wire::ValueText(cfg.value["105"]), std::string("0"));
        // The dialog first showed the choice without auditing, so a true value here comes from the
        // saved "0" having been loaded into the record.
        QVERIFY(UserConfig.isAuditing);
        QCOMPARE(UserConfig.PermGroup.value("Add", ""), std::string("北京路1号"));
        // The service stored it: a new login carries it.
        Json answer;
        // This login replaces the session, so the values below come from the service and not from
        // what the dialog wrote locally.
        QVERIFY(shop.login(kMain, kMainPass, &answer));
        cfg = wire::ParseLenient(wire::ValueText(answer["M"]["OR_Config"]));
        QCOMPARE(wire::ValueText(cfg.value["101"]), std::string("0"));
        QCOMPARE(wire::ValueText(cfg.value["106"]), std::string("北京路1号"));
    }

    // The service checks each value itself and keeps it in its plain form: choices and places
    // as digits, texts by character and without control characters.
    void serviceChecksEachValue_data() {
        // An empty refusal means that the save must succeed, and then the stored column is
        // compared. In refused rows the stored column is not looked at.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("stored");
        const QString places = QStringLiteral("参数“数量小数位数”必须是0到4之间的整数！");
        // Numbers of places may be written loosely and are stored as a bare digit: " 3 " becomes
        // 3, and "4.0" in the next row becomes 4.
        QTest::newRow("places") << "102"
                                << " 3 "
                                << ""
                                << "3";
        QTest::newRow("places as decimal") << "102"
                                           << "4.0"
                                           << ""
                                           << "4";
        // 1e9 is a valid number, so it has to fail on the range of 0 to 4 and not as "not a
        // number"; -1, 2.5 and 5 fail with the same message.
        QTest::newRow("places huge") << "102"
                                     << "1e9" << places << "";
        QTest::newRow("places negative") << "102"
                                         << "-1" << places << "";
        QTest::newRow("places fraction") << "102"
                                         << "2.5" << places << "";
        QTest::newRow("places too many") << "102"
                                         << "5" << places << "";
        QTest::newRow("places blank")
            << "103"
            << "  " << QStringLiteral("参数“单价小数位数”必须是数字！") << "";
        // Common number parsers read "nan" as a floating point value, and comparisons with it are
        // false, so a range check alone could let it through.
        QTest::newRow("places not a number")
            << "102"
            << "nan" << QStringLiteral("参数“数量小数位数”必须是数字！") << "";
        const QString choice = QStringLiteral("参数“单据保存后是否需要审核”的取值无效！");
        QTest::newRow("choice") << "101"
                                << "1"
                                << ""
                                << "1";
        // Choices are held to plain digits: "+0" and " 1" are refused although a number parser
        // would take them, and blanks are not trimmed as they are for places.
        QTest::newRow("choice with sign") << "101"
                                          << "+0" << choice << "";
        QTest::newRow("choice with blank") << "101"
                                           << " 1" << choice << "";
        QTest::newRow("choice beyond") << "101"
                                       << "2" << choice << "";
        // Twenty nines do not fit into 64 bits; the value must be refused rather than wrap round
        // to a valid position.
        QTest::newRow("choice huge") << "101"
                                     << "99999999999999999999" << choice << "";
        // This character takes three bytes in UTF-8, so 400 of them are 1200 bytes. Their
        // acceptance, and the refusal of one more, show that the limit counts characters.
        const QString address(400, QChar(0x8DEF));
        QTest::newRow("400 characters") << "106" << address << "" << address;
        QTest::newRow("401 characters")
            << "106" << address + "x" << QStringLiteral("参数“企业地址”内容过长！") << "";
        // The NUL is joined in as a QChar because a plain string literal would end at it and the
        // "456" would be lost.
        QTest::newRow("NUL") << "107" << QString("123") + QChar(0) + "456"
                             << QStringLiteral("参数“联系电话”含有无效的字符！") << "";
        QTest::newRow("line break") << "106" << QStringLiteral("北京路\n1号")
                                    << QStringLiteral("参数“企业地址”含有无效的字符！") << "";
    }
    void serviceChecksEachValue() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QString, refusal);
        QFETCH(QString, stored);
        QVERIFY(shop.login(kMain, kMainPass));
        const std::string text = wire::DumpCompact(Json{{key.toStdString(), value.toStdString()}});
        std::string result;
        shop.messages.clear();
        // The configuration sent holds a single key, so a refusal can concern no other parameter.
        QCOMPARE(SaveUserConfigAll(text, result), refusal.isEmpty());
        if (!refusal.isEmpty()) {
            // value(0) gives an empty string when no message came, so the comparison fails cleanly
            // instead of reading past the end of the list.
            QCOMPARE(shop.messages.value(0), refusal);
            return;
        }
        // After a successful save, result carries the configuration as the service keeps it, which
        // is how its plain form can be seen without another login.
        const wire::ParseResult cfg = wire::ParseLenient(result);
        QVERIFY(cfg.ok);
        QCOMPARE(QString::fromStdString(wire::ValueText(cfg.value[key.toStdString()])), stored);
    }

    // An empty number of places is refused by the service; the dialog has to stay open so that the
    // user can correct it.
    void refusedSaveKeepsTheDialogOpen() {
        QVERIFY(shop.login(kMain, kMainPass));
        const std::string before = SessionHost().GetUserDataStr("M", "OR_Config");
        bool stayedOpen = false;
        QString shownAfterReopen;
        auto seen = testing::OnNextModal([&](QWidget* d) {
            auto* g = d->findChild<platform::QuilloGrid*>("ASG_1");
            QVERIFY(g);
            auto* edit = qobject_cast<QLineEdit*>(EditValue(g, RowOfKey(g, "102")));
            QVERIFY(edit);
            // The editor is left open, so clicking btn1 must first commit the empty text and then
            // send it.
            edit->setText(QString());
            testing::ClickButton(d, "btn1");
            // Read before btn2 closes the dialog; without that second click ShowConfigB would not
            // return.
            stayedOpen = d->isVisible();
            testing::ClickButton(d, "btn2");
        });
        QVERIFY(!ShowConfigB(&owner));
        QVERIFY(seen->seen);
        QVERIFY(stayedOpen);
        QCOMPARE(shop.messages.last(), QStringLiteral("参数“数量小数位数”必须是数字！"));
        // The session's configuration text must be the very one from before, so the refused value
        // has not been written locally.
        QCOMPARE(SessionHost().GetUserDataStr("M", "OR_Config"), before);
    }
};

QTEST_MAIN(TstConfigB)
#include "tst_configb.moc"
