// JSON builders and readers, and the input checks with their exact messages and focus moves.
#include "core/util/UJsonFun.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace core;

// Checks JSON building and reading, then the input checks that show a message and move the focus.
// Messages do not open a dialog here: a handler appends them to shown_, which the tests compare
// with exact texts. The handler is set before each test and taken away after the last one. The
// Check functions return true when the input is rejected, so a true result goes together with a
// message.
class TestJsonFun : public QObject {
    Q_OBJECT
    QStringList shown_;

private slots:
    // Qt Test calls this before each test function and each data row, so a message from one test
    // cannot be counted in the next.
    void init() {
        shown_.clear();
        SetInfoMessageHandler([this](QWidget*, const QString& t) { shown_ << t; });
    }
    // The handler holds a pointer to this object, so it is removed before the object goes away.
    void cleanupTestCase() { SetInfoMessageHandler({}); }

    void exePathIsTheProgramFolder() {
        // Settings, day logs and downloads use the program folder; so must GetExePath.
        QTemporaryDir dir;
        // The variable redirects the program folder, and it has to be set before GetExePath is
        // called.
        qputenv("QUILLO_PROGRAM_DIR", dir.path().toUtf8());
        // The result ends with a slash, so a file name can be appended directly.
        QCOMPARE(GetExePath(), QDir(dir.path()).absolutePath() + "/");
        // The temporary folder is deleted at the end of this test, so the variable must not go on
        // pointing to it.
        qunsetenv("QUILLO_PROGRAM_DIR");
    }

    void recsToObj() {
        // Records with an empty name or an empty value are left out, which removes b and the
        // nameless "2". A repeated name keeps its last value, so a ends as "3".
        const Json o =
            JsonRecsToObj({MakeJsonRec("a", "1"), MakeJsonRec("b", ""), MakeJsonRec("", "2"),
                           MakeJsonRec("c", "中"), MakeJsonRec("a", "3")});
        QCOMPARE(QString::fromStdString(o.dump()), QString("{\"a\":\"3\",\"c\":\"中\"}"));
        QCOMPARE(JsonRecsToText({MakeJsonRec("k", "v"), MakeJsonRec("n", "1")}),
                 QString("{\"k\":\"v\",\"n\":\"1\"}"));
        // No records still give a valid empty object, not an empty text.
        QCOMPARE(JsonRecsToText({}), QString("{}"));
        QCOMPARE(QString::fromStdString(NewJsonPair("ID", "5").dump()), QString("{\"ID\":\"5\"}"));
    }

    void newObject() {
        // The argument is the inside of an object without its braces. An empty one is an empty
        // object, which differs from the missing value returned for broken text.
        QVERIFY(NewJsonObject("").has_value());
        QVERIFY(NewJsonObject("")->empty());
        const auto o = NewJsonObject("\"a\":1,\"b\":\"x\"");
        QVERIFY(o.has_value());
        QCOMPARE(JsonMemberText(*o, "a"), QString("1"));
        // A name without a value cannot be parsed, and the caller learns this from the empty
        // optional.
        QVERIFY(!NewJsonObject("\"a\":").has_value());
        // Names without quotes are accepted as well.
        const auto bare = NewJsonObject("ID:125,type:\"edt\"");
        QVERIFY(bare.has_value());
        QCOMPARE(JsonMemberText(*bare, "type"), QString("edt"));
    }

    void parse_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<bool>("isArray");
        QTest::newRow("blanks") << "   " << false << false;
        QTest::newRow("empty") << "" << false << false;
        QTest::newRow("object") << "{\"a\":1}" << true << false;
        QTest::newRow("array") << "[1,2]" << true << true;
        QTest::newRow("broken") << "[1," << false << false;
        // A single number is valid JSON for ParseJsonText, but ParseJsonArray refuses it.
        QTest::newRow("number") << "12" << true << false;
        QTest::newRow("bare keys and words") << "{ID:125,type:edt}" << true << false;
    }
    void parse() {
        QFETCH(QString, text);
        QFETCH(bool, parsed);
        QFETCH(bool, isArray);
        // The starting value shows whether a failed parse leaves the target alone.
        Json v = "untouched";
        QCOMPARE(ParseJsonText(text, v), parsed);
        if (!parsed)
            QVERIFY(v == Json("untouched"));
        // ParseJsonArray succeeds for arrays alone: the object row parses above yet gives false
        // here.
        Json a;
        QCOMPARE(ParseJsonArray(text, a), isArray);
    }

    void arrayQueries() {
        Json arr;
        QVERIFY(ParseJsonArray(
            R"([{"x":1},{"id":"1.0","n":"a"},{"id":1,"n":"b"},{"id":"1","n":"c"},{"id":"1","n":"d"}])",
            arr));
        // Values are compared as texts. The element without an id is passed over, "1.0" is not
        // "1", and the number 1 is the first match, ahead of the two elements with the text "1".
        const Json* e = JsonArrayFind("id", "1", arr);
        QVERIFY(e);
        QCOMPARE(JsonMemberText(*e, "n"), QString("b")); // the number 1 reads as "1"
        QCOMPARE(JsonArrayLookup("id", "1.0", "n", arr), QString("a"));
        // No matching element and a match without the wanted member both give an empty text, so
        // the caller cannot tell them apart.
        QCOMPARE(JsonArrayLookup("id", "2", "n", arr), QString());
        QCOMPARE(JsonArrayLookup("id", "1", "missing", arr), QString());
        // The number 1 and the two texts "1" match, which makes three.
        QCOMPARE(JsonArrayFilter("id", "1", arr).size(), size_t(3));
        // No match gives an empty array rather than null, so the result can be looped over
        // directly.
        QVERIFY(JsonArrayFilter("id", "9", arr).is_array());
        QVERIFY(JsonArrayFilter("id", "1", Json::object()).empty());
        QVERIFY(!JsonArrayFind("id", "1", Json("text")));
        Json out;
        QVERIFY(!JsonAsArray(nullptr, out));
        QVERIFY(JsonAsArray(&arr, out));
        // A JSON null reads as an empty text, not as the word null.
        QCOMPARE(JsonText(Json()), QString());
        QCOMPARE(JsonText(Json(2.5)), QString("2.5"));
        QCOMPARE(JsonText(Json::parse("[1]")), QString("[1]"));
    }

    void requiredMessage() {
        QCOMPARE(RequiredFieldMessage("名称"), QString("请输入\"名称\"内容！本项为必填"));
    }

    void checkEdit() {
        QWidget form;
        auto* lay = new QVBoxLayout(&form);
        auto* other = new QLineEdit(&form);
        auto* label = new QLabel("*商品名称：", &form);
        auto* edit = new QLineEdit(&form);
        // The message takes its field name from the label whose buddy is this control. The leading
        // * and the closing colon are dropped, so "*商品名称：" is quoted as 商品名称.
        label->setBuddy(edit);
        lay->addWidget(other);
        lay->addWidget(label);
        lay->addWidget(edit);
        form.show();
        // Focus is given to visible, active windows only, so the test waits for the form before it
        // relies on focus.
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // The focus starts elsewhere, so finding it in edit later proves that the check moved it.
        other->setFocus();

        // Blanks alone count as no input.
        edit->setText("   ");
        QVERIFY(CheckEditInput(&form, edit));
        QCOMPARE(shown_, QStringList{"请输入\"商品名称\"内容！本项为必填"});
        // Focus can arrive through the event loop, so the test waits for it instead of asking
        // once.
        QTRY_VERIFY(edit->hasFocus());

        shown_.clear();
        edit->setText("可乐");
        QVERIFY(!CheckEditInput(&form, edit));
        QVERIFY(shown_.isEmpty());

        // A custom empty value; a disabled control is not focused.
        other->setFocus();
        // The third argument names the text that counts as empty, so "0" is rejected here although
        // it is not blank.
        edit->setText("0");
        edit->setEnabled(false);
        QVERIFY(CheckEditInput(&form, edit, "0"));
        QVERIFY(!edit->hasFocus());
    }

    void checkCombos() {
        QWidget form;
        auto* lay = new QVBoxLayout(&form);
        auto* ul = new QLabel("单位:", &form);
        auto* unit = new QComboBox(&form);
        unit->addItems({"个", "箱"});
        ul->setBuddy(unit);
        auto* qty = new QLineEdit(&form);
        lay->addWidget(ul);
        lay->addWidget(unit);
        lay->addWidget(qty);
        form.show();

        unit->setCurrentIndex(1);
        QVERIFY(!CheckComboInput(&form, unit));
        // An editable combo can hold text that is not in its list. 盒 is neither 个 nor 箱, so it
        // counts as no choice.
        unit->setEditable(true);
        unit->setEditText("盒");
        QVERIFY(CheckComboInput(&form, unit));
        QCOMPARE(shown_.last(), QString("请输入\"单位\"内容！本项为必填"));

        shown_.clear();
        unit->setEditable(false);
        // Index -1 means that no unit is chosen. Whether this matters depends on the quantity.
        unit->setCurrentIndex(-1);
        qty->setText("0");
        // A quantity of 0 needs no unit; a quantity of 2 does.
        QVERIFY(!CheckUnitInput(&form, qty, unit));
        qty->setText("2");
        QVERIFY(CheckUnitInput(&form, qty, unit));
        // The list holds exactly one entry, so the accepted call with quantity 0 showed nothing.
        QCOMPARE(shown_, QStringList{"请输入\"单位\"内容！本项为必填"});
        unit->setCurrentIndex(0);
        QVERIFY(!CheckUnitInput(&form, qty, unit));
    }

    void checkDates() {
        QWidget form;
        auto* lay = new QVBoxLayout(&form);
        auto* sl = new QLabel("开始日期：", &form);
        // The start, 5 March, lies after the end, 1 March, so the range is wrong from the outset.
        auto* start = new QDateEdit(QDate(2019, 3, 5), &form);
        auto* el = new QLabel("结束日期：", &form);
        auto* end = new QDateEdit(QDate(2019, 3, 1), &form);
        sl->setBuddy(start);
        el->setBuddy(end);
        // The casts give the list one element type; with mixed pointer types the loop would not
        // compile.
        for (QWidget* w : {static_cast<QWidget*>(sl), static_cast<QWidget*>(start),
                           static_cast<QWidget*>(el), static_cast<QWidget*>(end)})
            lay->addWidget(w);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        start->setFocus();

        // An unchecked end date means an open range, so even these reversed dates pass.
        SetDateEditChecked(end, false);
        QVERIFY(!CheckDateRange(&form, start, end));
        QVERIFY(shown_.isEmpty());

        SetDateEditChecked(end, true);
        QVERIFY(CheckDateRange(&form, start, end));
        QCOMPARE(shown_, QStringList{"开始日期不能大于结束日期的时间！"});
        // The focus goes to the end date, the second of the two fields.
        QTRY_VERIFY(end->hasFocus());

        // Equal dates are a valid range of one day.
        end->setDate(QDate(2019, 3, 5));
        QVERIFY(!CheckDateRange(&form, start, end));
    }

    void sameDiff() {
        // This check rejects equal texts, compared without outer blanks: " a" and "a " both count
        // as "a".
        QVERIFY(CheckSameText(nullptr, " a", "重复", "a "));
        QVERIFY(!CheckSameText(nullptr, "a", "重复", "b"));
        // The opposite rule: here different texts are rejected, and "a " against "a" passes
        // because the blanks are trimmed.
        QVERIFY(CheckDiffText(nullptr, "a", "不一致", "b"));
        QVERIFY(!CheckDiffText(nullptr, "a ", "不一致", "a"));
        // Four calls leave two messages, one for each rejection, in the order of the calls.
        QCOMPARE(shown_, (QStringList{"重复", "不一致"}));
    }
};

QTEST_MAIN(TestJsonFun)
#include "tst_json_fun.moc"
