// The base of the document history lists: rows with their audit mark and links, the column
// table, Enter in a filter, deleting after the question.
#include "core/util/MessageSink.h"
#include "workspace/TFFDocHistoryList.h"

#include <QComboBox>
#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

using core::Json;
using workspace::DocRowMarks;

namespace {

// A small list screen standing on the real base class. It adds two filters and a query button, and
// makes the inherited filling and deleting steps callable from the tests.
class TestList : public workspace::TFFDocHistoryList {
public:
    int queries = 0;
    QComboBox* box = nullptr;
    QLineEdit* other = nullptr;
    QToolButton* query = nullptr;

    // Only the box is registered with QueryOnEnter. The line edit is left out on purpose, so that
    // a test can show that Enter there runs nothing.
    TestList() {
        box = new QComboBox(APNL_4);
        AddField(QStringLiteral("仓库"), box);
        QueryOnEnter(box);
        other = new QLineEdit(APNL_4);
        AddField(QStringLiteral("单号"), other);
        query = AddQueryButton([this] { ++queries; });
    }
    // The base builds the grid before the column table is applied to it. The tests call this
    // themselves after construction and before filling any rows.
    void ACreate(const QString& s) override {
        TFFBaseGrid::ACreate(s);
        using A = core::ColAlign;
        // After field, title, width and alignment come two flags. False in the first leaves the
        // column out, as for SR_Gone; true in the second keeps it but hides it, as for SR_ID.
        SetDocColumns({{"A", QStringLiteral("序"), 30, A::Center},
                       {"B", QStringLiteral("操作"), 80, A::Center},
                       {"SR_Code", QStringLiteral("单号"), 120, A::Center},
                       {"SR_Auditing", QStringLiteral("审核"), 40, A::Center},
                       {"SR_AudDate", QStringLiteral("审核日期"), 80, A::Center},
                       {"SR_Gone", QStringLiteral("不要"), 80, A::Center, false},
                       {"SR_ID", QString(), 0, A::Center, true, true}});
    }
    // The row step puts a star behind the code. If the shared cells were written after it, they
    // would put the plain code back and the star would be lost.
    int Fill(const QString& answer, const DocRowMarks& marks) {
        return FillDocRows(answer, marks, [this](int row, const Json& e) {
            SetCells(QStringLiteral("SR_Code"), row,
                     core::JsonMemberText(e, QStringLiteral("SR_Code")) + QStringLiteral("*"));
        });
    }
    // Takes the place of the server call: it records in called that the delete action was reached
    // and reports success.
    bool Delete(const QString& id, bool& called) {
        return DeleteDoc(id, QStringLiteral("删除吗？"),
                         [&called](const std::string&, std::string&) {
                             called = true;
                             return true;
                         });
    }
    using TFFDocHistoryList::FillDocRows;
};

// Owner -1 is anyone's to edit; owner 3 is not the (absent) user's.
const QString kRows =
    QStringLiteral("[{\"SR_ID\":7,\"SR_Code\":\"A-1\",\"SR_Auditing\":1,\"SR_AudDate\":\"d1\","
                   "\"SR_UserID\":-1},{\"SR_ID\":8,\"SR_Code\":\"A-2\",\"SR_Auditing\":0,"
                   "\"SR_AudDate\":\"d2\",\"SR_UserID\":-1},5,{\"SR_ID\":9,\"SR_UserID\":3}]");

} // namespace

class TestDocHistoryList : public QObject {
    Q_OBJECT
private slots:
    void rowsMarkedByAuditState_data();
    void rowsMarkedByAuditState();
    void currentDocumentFoundAgain();
    void replyThatIsNoArrayChangesNothing();
    void columnsLeftOutOrHidden();
    void enterInARegisteredFilterRunsTheQuery();
    void deleteOnlyAfterYes();
    void trimCommas();
};

void TestDocHistoryList::rowsMarkedByAuditState_data() {
    QTest::addColumn<bool>("copy");
    QTest::addColumn<QString>("auditDateCol");
    QTest::newRow("edit and delete") << false << QString();
    QTest::newRow("with copy, audit date emptied") << true << QStringLiteral("SR_AudDate");
}

void TestDocHistoryList::rowsMarkedByAuditState() {
    QFETCH(bool, copy);
    QFETCH(QString, auditDateCol);
    TestList l;
    l.ACreate({});
    DocRowMarks marks;
    marks.copy = copy;
    marks.auditDateCol = auditDateCol;
    // Four elements give four rows. The bare 5 in the array keeps a row of its own, so rows and
    // array elements stay in step.
    QCOMPARE(l.Fill(kRows, marks), 4);
    const int a = l.ASG_Tp->FirstDataRow(), b = a + 1, c = a + 2;
    // Every row is numbered, the element that is no object too.
    QCOMPARE(l.ASG_Tp->Cell(0, c), QStringLiteral("3"));
    // The edit link stands on audited and open documents alike, whereas the copy link depends on
    // marks.copy.
    for (int r : {a, b}) {
        QVERIFY(l.GetCells("B", r).contains("href=\"edt\""));
        QCOMPARE(l.GetCells("B", r).contains("href=\"cp\""), copy);
    }
    // An audited document shows its mark and cannot be deleted.
    QVERIFY(!l.GetCells("B", a).contains("href=\"del\""));
    QVERIFY(l.GetCells("B", b).contains("href=\"del\""));
    // The state 1 is shown as the mark and 0 as an empty cell, so the raw number does not reach
    // the screen.
    QCOMPARE(l.GetCells("SR_Auditing", a), workspace::TFFDocHistoryList::AuditMark());
    QCOMPARE(l.GetCells("SR_Auditing", b), QString());
    QCOMPARE(l.GetCells("SR_AudDate", a), QStringLiteral("d1"));
    // Naming a column in auditDateCol empties the date of a document that is not audited. With no
    // name set, the date from the reply stays.
    QCOMPARE(l.GetCells("SR_AudDate", b),
             auditDateCol.isEmpty() ? QStringLiteral("d2") : QString());
    // The screen's own step runs after the shared cells.
    QCOMPARE(l.GetCells("SR_Code", b), QStringLiteral("A-2*"));
    QCOMPARE(l.GetCells("SR_ID", b), QStringLiteral("8"));
    // The links are offered by the row's owner.
    QCOMPARE(l.GetCells("B", c + 1), QString());
}

// With idKey set, filling remembers the id of the current row and reports where that document
// stands in the new list, or -1.
void TestDocHistoryList::currentDocumentFoundAgain() {
    TestList l;
    l.ACreate({});
    DocRowMarks marks;
    marks.idKey = QStringLiteral("SR_ID");
    int again = 0;
    // The empty braces pass no row step; the shared cells are filled without one.
    QCOMPARE(l.FillDocRows(kRows, marks, {}, &again), 4);
    QCOMPARE(again, -1); // nothing was current
    const int first = l.ASG_Tp->FirstDataRow();
    l.ASG_Tp->SetCurrentRow(first + 1); // document 8
    // The id stands as it came, whatever the cell formatting would make of it.
    QCOMPARE(l.GetCells("SR_ID", first + 1), QStringLiteral("8"));
    const QString moved = QStringLiteral("[{\"SR_ID\":9},{\"SR_ID\":7},{\"SR_ID\":8}]");
    QCOMPARE(l.FillDocRows(moved, marks, {}, &again), 3);
    // Document 8 was in the second row and is now in the third. The search goes by id, so a kept
    // row number would point at document 7.
    QCOMPARE(again, first + 2);
    l.ASG_Tp->SetCurrentRow(first + 2);
    QCOMPARE(l.FillDocRows(QStringLiteral("[{\"SR_ID\":7}]"), marks, {}, &again), 1);
    // Document 8 is gone from the reply. The result is -1 and not the nearest row, so a caller
    // must test it before selecting.
    QCOMPARE(again, -1);
}

// Valid JSON of the wrong kind and text that is no JSON both return -1. The reply is judged before
// the grid is touched, so the four old rows survive.
void TestDocHistoryList::replyThatIsNoArrayChangesNothing() {
    TestList l;
    l.ACreate({});
    QCOMPARE(l.Fill(kRows, {}), 4);
    for (const QString& bad : {QStringLiteral("{\"a\":1}"), QStringLiteral("not json")})
        QCOMPARE(l.Fill(bad, {}), -1);
    QCOMPARE(l.GetCells("SR_ID", l.ASG_Tp->FirstDataRow()), QStringLiteral("7"));
    QCOMPARE(l.ASG_Tp->LastDataRow() - l.ASG_Tp->FirstDataRow() + 1, 4);
}

void TestDocHistoryList::columnsLeftOutOrHidden() {
    TestList l;
    l.ACreate({});
    // A column left out has a negative index, while a hidden one has a real index and can still be
    // read, which is how the id travels with its row.
    QVERIFY(l.GetFildColIdx("SR_Gone") < 0);
    const int id = l.GetFildColIdx("SR_ID");
    QVERIFY(id >= 0);
    QVERIFY(l.ASG_Tp->IsColHidden(id));
    QVERIFY(!l.ASG_Tp->IsColHidden(l.GetFildColIdx("SR_Code")));
}

void TestDocHistoryList::enterInARegisteredFilterRunsTheQuery() {
    TestList l;
    l.ACreate({});
    // Return and the keypad's Enter are different key codes in Qt, so both are tried.
    QTest::keyClick(l.box, Qt::Key_Return);
    QTest::keyClick(l.box, Qt::Key_Enter);
    QCOMPARE(l.queries, 2);
    QTest::keyClick(l.box, Qt::Key_A);
    QTest::keyClick(l.other, Qt::Key_Return);
    QCOMPARE(l.queries, 2);
    l.query->click();
    QCOMPARE(l.queries, 3);
    QCOMPARE(l.query->objectName(), QStringLiteral("ATB_btn2"));
}

void TestDocHistoryList::deleteOnlyAfterYes() {
    TestList l;
    bool answer = false;
    int asked = 0;
    // Replaces the modal question, which would otherwise wait for a person. The lambda reads
    // answer by reference, so changing the variable later changes the reply.
    core::SetAskMessageHandler([&](QWidget*, const QString&) {
        ++asked;
        return answer;
    });
    bool called = false;
    QVERIFY(!l.Delete(QString(), called)); // no document: not even asked
    QCOMPARE(asked, 0);
    // Answering no returns false and leaves the action uncalled. The return value therefore also
    // covers a user's refusal, not just a failed delete.
    QVERIFY(!l.Delete("7", called));
    QVERIFY(!called);
    answer = true;
    QVERIFY(l.Delete("7", called));
    QVERIFY(called);
    QCOMPARE(asked, 2);
    // The handler refers to local variables of this test, so it has to be removed before they go
    // out of scope.
    core::SetAskMessageHandler({});
}

// Commas go from both ends, however many there are, and those between items stay. Text made of
// commas alone becomes empty.
void TestDocHistoryList::trimCommas() {
    using L = workspace::TFFDocHistoryList;
    QCOMPARE(L::TrimCommas(",,甲,乙,"), QStringLiteral("甲,乙"));
    QCOMPARE(L::TrimCommas(","), QString());
    QCOMPARE(L::TrimCommas("甲"), QStringLiteral("甲"));
}

QTEST_MAIN(TestDocHistoryList)
#include "tst_DocHistoryList.moc"
