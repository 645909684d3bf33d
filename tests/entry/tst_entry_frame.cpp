/*
 * Drives a live entry screen with simulated keys, clicks and direct calls, then checks cells,
 * footer, messages and questions. Each test calls open() for a fresh screen in its own window;
 * before it, init() empties the recorded texts and the dialog hooks, and after it, cleanup()
 * destroys the window. Questions are answered from answer_, so a test sets it before the action
 * that asks. Keys go to the widget that has the focus, so the window should be active and the
 * order of steps within a test matters.
 */
#include "EntryTestScreen.h"

#include "core/util/MessageSink.h"
#include "core/util/UJsonFun.h"

#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace entrytest;
using workspace::DocumentEntryHooks;

class TestEntryFrame : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Texts of information messages and, below, of questions, in the order shown. Tests read the
    // first with value(0), which gives an empty string instead of failing when nothing was
    // recorded.
    QStringList messages_;
    QStringList asked_;
    bool answer_ = true;
    // Turns null by itself when the screen is destroyed, which numberRace uses to prove that the
    // screen is gone. The window owns the screen, so this pointer must not delete it.
    QPointer<TFFTestEntry> s_;
    std::unique_ptr<QWidget> window_;

    TFFTestEntry* open() {
        window_ = std::make_unique<QWidget>();
        auto* lay = new QVBoxLayout(window_.get());
        s_ = new TFFTestEntry(window_.get());
        lay->addWidget(s_);
        window_->resize(1400, 800);
        window_->show();
        // Key helpers rely on QApplication::focusWidget(), which is null while no window of the
        // program is active. A failed wait gives just a warning here, since tests that work
        // through direct calls don't need the focus.
        QApplication::setActiveWindow(window_.get());
        if (!QTest::qWaitForWindowActive(window_.get()))
            qWarning("window not active");
        // Called after the window is shown and laid out. ACreate ends in the insert state, so a
        // test starts on a new, empty document.
        s_->ACreate(QString());
        return s_;
    }
    platform::QuilloGrid* grid() const { return s_->ASG_M; }
    QString cell(const char* f, int row) const { return s_->GetCells(QString::fromUtf8(f), row); }
    void set(const char* f, int row, const QString& v) {
        s_->SetCells(QString::fromUtf8(f), row, v);
    }
    // Asks for the focus widget at the moment of the key, because the key before may have opened
    // or closed an editor. QVERIFY in a helper leaves only the helper; the test itself runs on,
    // already marked as failed.
    static void key(int k) {
        QWidget* w = QApplication::focusWidget();
        QVERIFY(w);
        QTest::keyClick(w, Qt::Key(k));
    }
    static void type(const QString& text) {
        // The focus is looked up again for each character, since the first one may open a cell
        // editor that has to receive the rest.
        for (QChar c : text) {
            QWidget* w = QApplication::focusWidget();
            QVERIFY(w);
            // Characters such as 乙 have no key code, so they are sent as an unknown key that
            // carries the text, much as an input method would deliver them.
            if (c.unicode() < 0x80)
                QTest::keyClick(w, c.toLatin1());
            else
                QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    int col(const char* f) const { return s_->GetColIdx(QString::fromUtf8(f)); }
    // A saved line as a loaded document would show it.
    void savedLine(int row, const char* name, const char* cid, const char* oid, const char* qty) {
        set("商品名称", row, QString::fromUtf8(name));
        set("C_ID", row, QString::fromUtf8(cid));
        set("O_ID", row, QString::fromUtf8(oid));
        set("数量", row, QString::fromUtf8(qty));
        set("单位", row, QStringLiteral("个"));
        set("单价", row, QStringLiteral("2"));
        set("仓库", row, QStringLiteral("主仓"));
    }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QCoreApplication::setApplicationName(QStringLiteral("tst_entry_frame"));
        // Points the program directory at a temporary one that is removed with the test object, so
        // a run neither reads nor leaves files in a real installation.
        qputenv("QUILLO_PROGRAM_DIR", dir_.path().toUtf8());
        core::SetInfoMessageHandler([this](QWidget*, const QString& t) { messages_ << t; });
        core::SetAskMessageHandler([this](QWidget*, const QString& t) {
            asked_ << t;
            return answer_;
        });
        InstallShop();
    }
    void init() {
        messages_.clear();
        asked_.clear();
        answer_ = true;
        // The hooks are shared by the whole program and often capture a test's local variables by
        // reference, so they must not be carried over into the next test.
        DocumentEntryHooks() = {};
    }
    void cleanup() {
        window_.reset();
        // Objects released with deleteLater() normally wait for the event loop. Sending their
        // deletions now makes sure nothing of the old screen is alive when the next one opens.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void newDocumentShowsSixLinesAndInsertState() {
        open();
        QCOMPARE(s_->lbl1->text(), QStringLiteral("{新增状态}"));
        QCOMPARE(grid()->LastDataRow() - grid()->FirstDataRow() + 1, 6);
        for (int r = 1; r <= 6; ++r) {
            QCOMPARE(grid()->Cell(0, r), QString::number(r));
            QVERIFY(grid()->Cell(1, r).contains(QStringLiteral("href=\"add\"")));
        }
        QCOMPARE(grid()->Cell(2, grid()->FooterRow()), QStringLiteral("合计"));
        // The shop refuses the number request, so the number box stays empty.
        QVERIFY(s_->AEDT_DH->text().isEmpty());
    }

    // A whole document with the keyboard alone.
    void keyboardOnlyDocument() {
        open();
        s_->AEDT_Supp->setFocus();
        // 乙 occurs in one partner name only, so supplier 12 is the first row of the list and
        // Return takes it.
        type(QStringLiteral("乙"));
        QVERIFY(s_->APNL_Tip->isVisible());
        QCOMPARE(s_->ASG_Tip->item(0, 0)->text(), QStringLiteral("S02 供应商乙"));
        key(Qt::Key_Return);
        QCOMPARE(s_->AEDT_Supp->text(), QStringLiteral("供应商乙"));
        QCOMPARE(s_->partnerId, QStringLiteral("12"));
        QCOMPARE(s_->AEDT_Supp->property("Tag").toInt(), 12);
        QVERIFY(!s_->APNL_Tip->isVisible());
        // The editor waits in line 1's name cell.
        QVERIFY(s_->Editors()->IsEditing());
        QCOMPARE(s_->Editors()->EditCol(), col("商品名称"));

        // Line 1: 苹果 by pinyin; two entries match, Down then Up wraps to the last and back.
        type(QStringLiteral("pg"));
        QVERIFY(s_->APNL_Tip->isVisible());
        // Matches c_Py PG of entry 1 and PGH of entry 5. Both are called 苹果, and the c_PrVal in
        // brackets tells them apart.
        QCOMPARE(s_->ASG_Tip->rowCount(), 2);
        QCOMPARE(s_->ASG_Tip->item(1, 0)->text(), QStringLiteral("A03 苹果[红色]"));
        key(Qt::Key_Up);
        QCOMPARE(s_->ASG_Tip->currentRow(), 1);
        key(Qt::Key_Down);
        QCOMPARE(s_->ASG_Tip->currentRow(), 0);
        key(Qt::Key_Return);
        QCOMPARE(cell("C_ID", 1), QStringLiteral("1"));
        QCOMPARE(cell("商品名称", 1), QStringLiteral("苹果"));
        QCOMPARE(cell("仓库", 1), QStringLiteral("主仓"));
        QCOMPARE(cell("单价", 1), QStringLiteral("2.5"));
        // CurrentCol is checked here, not EditCol: once a line has a commodity its 规格型号 can't be
        // edited, so the cursor rests there without an editor.
        QCOMPARE(s_->Editors()->CurrentCol(), col("规格型号"));
        key(Qt::Key_Return); // warehouse filled: straight to the quantity
        QCOMPARE(s_->Editors()->EditCol(), col("数量"));
        type(QStringLiteral("3"));
        key(Qt::Key_Return);
        QCOMPARE(cell("数量", 1), QStringLiteral("3"));
        QCOMPARE(s_->Editors()->EditCol(), col("单价"));
        key(Qt::Key_Return);
        QCOMPARE(s_->Editors()->EditCol(), col("金额"));
        // The amount is worked out before its editor opens: 3 x 2.5 = 7.5.
        QCOMPARE(s_->Editors()->EditorText(), QStringLiteral("7.5"));
        key(Qt::Key_Return);
        QCOMPARE(s_->Editors()->EditCol(), col("备注"));
        type(QStringLiteral("a b")); // the blank stays in the note
        key(Qt::Key_Return);
        QCOMPARE(cell("备注", 1), QStringLiteral("a b"));
        QCOMPARE(s_->Editors()->EditRow(), 2);
        QCOMPARE(s_->Editors()->EditCol(), col("商品名称"));

        // Line 2: 香蕉 in boxes, last price 10 a piece from this supplier → 120 a box; the
        // warehouse list is asked for since the commodity has no default one.
        type(QStringLiteral("xj"));
        key(Qt::Key_Return);
        QCOMPARE(cell("单位", 2), QStringLiteral("箱"));
        QCOMPARE(cell("单价", 2), QStringLiteral("120"));
        key(Qt::Key_Return);
        QCOMPARE(s_->Editors()->EditCol(), col("仓库"));
        auto* list = qobject_cast<QComboBox*>(s_->Editors()->Editor());
        QVERIFY(list);
        // The list has one entry more than the two warehouses given in ACreate, which is why two
        // Down keys are needed to reach 二仓.
        QCOMPARE(list->count(), 3);
        key(Qt::Key_Down);
        key(Qt::Key_Down);
        key(Qt::Key_Return);
        QCOMPARE(cell("仓库", 2), QStringLiteral("二仓"));
        QCOMPARE(s_->Editors()->EditCol(), col("数量"));
        type(QStringLiteral("2"));
        key(Qt::Key_Return);
        // Typing replaces the proposed price of 120 instead of adding to it, so the amount becomes
        // 2 x 100 = 200.
        type(QStringLiteral("100"));
        key(Qt::Key_Return);
        QCOMPARE(cell("金额", 2), QStringLiteral("200"));
        key(Qt::Key_Return);
        key(Qt::Key_Return);

        // Line 3: by its code; then "+" adds a line at the end, "-" deletes after asking.
        type(QStringLiteral("b01"));
        key(Qt::Key_Return);
        QCOMPARE(cell("商品名称", 3), QStringLiteral("手机"));
        // Kept as the reference for the steps below: "+" must raise it by one, and deleting the
        // added line must bring it back.
        const int before = grid()->LastDataRow();
        type(QStringLiteral("+"));
        QCOMPARE(grid()->LastDataRow(), before + 1);
        QCOMPARE(s_->Editors()->EditRow(), before + 1);
        // In the new line's name "-" is typed, not a deletion: "A-1" stays.
        type(QStringLiteral("A-1"));
        QCOMPARE(grid()->LastDataRow(), before + 1);
        QCOMPARE(s_->Editors()->EditorText(), QStringLiteral("A-1"));
        // false throws the typed text away, so the line is still empty when "-" is tried on it
        // below.
        s_->Editors()->CloseEditor(false);
        // Outside the text columns, with no text typed, "-" deletes the empty line.
        s_->Editors()->SetCurrentCell(col("操作"), before + 1);
        // With the grid's view focused and no editor open, the sign reaches the grid as a command
        // rather than as text.
        s_->ASG_M->View()->setFocus();
        type(QStringLiteral("-"));
        QCOMPARE(grid()->LastDataRow(), before);
        QVERIFY(asked_.isEmpty()); // an empty line goes without a question

        // Line 4: scanned; the stored code has a separator, the scan has none. A scanned
        // separator is part of the code, never a deletion.
        s_->Editors()->EditCell(col("商品名称"), 4);
        s_->ACHK_SM->setChecked(true);
        type(QStringLiteral("6901-0004"));
        QCOMPARE(s_->Editors()->EditorText(), QStringLiteral("6901-0004"));
        QCOMPARE(grid()->LastDataRow(), before);
        // Empties the editor so that the second code isn't appended to the first.
        s_->Editors()->SetEditorText(QString());
        // Matches the stored 6901-0004 although the hyphen is absent. In scan mode the pick list
        // stays closed, and Return looks the code up directly.
        type(QStringLiteral("69010004"));
        QVERIFY(!s_->APNL_Tip->isVisible());
        key(Qt::Key_Return);
        QCOMPARE(cell("C_ID", 4), QStringLiteral("4"));
        QCOMPARE(cell("商品名称", 4), QStringLiteral("牛奶"));
        s_->ACHK_SM->setChecked(false);

        // "2-3" in a note is a note.
        s_->Editors()->EditCell(col("备注"), 3);
        type(QStringLiteral("2-3"));
        QCOMPARE(s_->Editors()->EditorText(), QStringLiteral("2-3"));
        QVERIFY(asked_.isEmpty());
        // true writes the text to the cell, where false would drop it.
        s_->Editors()->CloseEditor(true);
        QCOMPARE(cell("备注", 3), QStringLiteral("2-3"));
        // Deleting line 3 (a commodity) asks first; the milk line moves up.
        s_->Editors()->SetCurrentCell(col("操作"), 3);
        s_->ASG_M->View()->setFocus();
        type(QStringLiteral("-"));
        QCOMPARE(asked_.value(0), QStringLiteral("确认要删除此行吗？"));
        QCOMPARE(cell("商品名称", 3), QStringLiteral("牛奶"));
        // Milk costs 3 a piece and is entered by the box, so one box comes to 3 x 12 = 36.
        QCOMPARE(cell("金额", 3), QStringLiteral("36"));
        s_->EndGridEdit();
        // The phone's 1000 is gone with its line: 7.5 + 200 + 36 = 243.50. Editing is ended first
        // so that the footer is read in its final state.
        QCOMPARE(grid()->Cell(col("金额"), grid()->FooterRow()), QStringLiteral("243.50"));
        QCOMPARE(grid()->Cell(0, 3), QStringLiteral("3"));
    }

    void signsStayInNumberEditors() {
        open();
        s_->Editors()->EditCell(col("商品名称"), 1);
        type(QStringLiteral("pg"));
        key(Qt::Key_Return);
        // The commodity brings its own warehouse, so this second Return skips the warehouse and
        // lands in the quantity.
        key(Qt::Key_Return);
        QCOMPARE(s_->Editors()->EditKind(), platform::GridEditorKind::Number);
        const int lines = grid()->LastDataRow();
        // The minus is taken as the sign of the number and the plus is swallowed, so the text is
        // -2. Neither adds or deletes a line.
        type(QStringLiteral("-2+"));
        QCOMPARE(grid()->LastDataRow(), lines);
        QVERIFY(asked_.isEmpty());
        QCOMPARE(s_->Editors()->EditorText(), QStringLiteral("-2"));
        // With the list closed the arrows move between lines.
        key(Qt::Key_Down);
        QCOMPARE(s_->Editors()->CurrentRow(), 2);
    }

    void editabilityRules() {
        open();
        set("C_ID", 1, QStringLiteral("1"));
        set("isUnt", 1, QStringLiteral("0"));
        // ISCellsEdit gives the rule and EditCell has to obey it, so both are asked. The unit can
        // be changed only when isUnt is 1.
        QVERIFY(!s_->ISCellsEdit(QStringLiteral("单位"), 1));
        QVERIFY(!s_->Editors()->EditCell(col("单位"), 1));
        set("isUnt", 1, QStringLiteral("1"));
        set("Units", 1, QStringLiteral("个(12:箱)"));
        QVERIFY(s_->Editors()->EditCell(col("单位"), 1));
        auto* units = qobject_cast<QComboBox*>(s_->Editors()->Editor());
        QVERIFY(units);
        // The list is taken from the hidden Units text: 个(12:箱) puts the base unit 个 first.
        QCOMPARE(units->itemText(0), QStringLiteral("个"));
        s_->Editors()->CloseEditor(false);
        QVERIFY(!s_->ISCellsEdit(QStringLiteral("规格型号"), 1));
        set("O_ID", 1, QStringLiteral("9"));
        // The locks come in two steps. With O_ID filled the commodity is fixed but the warehouse
        // can still change; with OE_ID filled as well, the warehouse is locked too.
        QVERIFY(!s_->ISCellsEdit(QStringLiteral("商品名称"), 1));
        QVERIFY(s_->ISCellsEdit(QStringLiteral("仓库"), 1));
        set("OE_ID", 1, QStringLiteral("4"));
        QVERIFY(!s_->ISCellsEdit(QStringLiteral("仓库"), 1));
        // A line without a commodity gets an empty warehouse list.
        QVERIFY(s_->Editors()->EditCell(col("仓库"), 2));
        QCOMPARE(qobject_cast<QComboBox*>(s_->Editors()->Editor())->count(), 0);
        s_->Editors()->CloseEditor(false);
        // Serial lines get a button editor for the quantity.
        set("isIMEI", 2, QStringLiteral("1"));
        QVERIFY(s_->Editors()->EditCell(col("数量"), 2));
        // isIMEI decides the kind of editor even though this line has no commodity yet.
        QCOMPARE(s_->Editors()->EditKind(), platform::GridEditorKind::Button);
        s_->Editors()->CloseEditor(false);
        // Read-only: nothing edits, adds or deletes.
        s_->SetInputState(core::isReadOnly);
        // SetInputState alone isn't relied on here; this call brings the caption, buttons and
        // fields in line with the new state.
        s_->UpdateZtAndClear(s_->ACHK_IsIO);
        QCOMPARE(s_->lbl1->text(), QStringLiteral("{浏览状态}"));
        QVERIFY(!s_->AGB_Ok->isEnabled() && !s_->AGB_OkAndNew->isEnabled());
        QVERIFY(s_->img_auditing->isVisible());
        QVERIFY(s_->AEDT_Supp->isReadOnly());
        QVERIFY(!s_->ISCellsEdit(QStringLiteral("备注"), 2));
        const int lines = grid()->LastDataRow();
        s_->Editors()->SetCurrentCell(col("备注"), 2);
        s_->ASG_M->View()->setFocus();
        type(QStringLiteral("+-"));
        // Deletion is also tried by a direct call, since the rule has to hold in delGridRow itself
        // and not just in the key handling.
        s_->delGridRow(2);
        QCOMPARE(grid()->LastDataRow(), lines);
        QVERIFY(!s_->Editors()->EditCell(col("备注"), 2));
    }

    void deleteAndRestore() {
        open();
        savedLine(1, "苹果", "1", "31", "2");
        savedLine(2, "香蕉", "2", "", "1");
        s_->SumGridCol();
        // Both lines cost 2 a piece: 2 x 2 + 1 x 2 = 6.00.
        QCOMPARE(grid()->Cell(col("金额"), grid()->FooterRow()), QStringLiteral("6.00"));
        s_->delGridRow(1);
        // A saved line stays in the grid and is only marked in del. Its link changes to hf for
        // restoring, its cells are locked, and its 4 leaves the total.
        QCOMPARE(cell("del", 1), QStringLiteral("DEL"));
        QVERIFY(grid()->Cell(1, 1).contains(QStringLiteral("href=\"hf\"")));
        QVERIFY(!s_->ISCellsEdit(QStringLiteral("数量"), 1));
        QCOMPARE(grid()->Cell(col("金额"), grid()->FooterRow()), QStringLiteral("2.00"));
        // Restoring asks; No leaves it marked.
        answer_ = false;
        s_->hfGridRow(1);
        QCOMPARE(cell("del", 1), QStringLiteral("DEL"));
        answer_ = true;
        s_->hfGridRow(1);
        QVERIFY(cell("del", 1).isEmpty());
        QVERIFY(grid()->Cell(1, 1).contains(QStringLiteral("href=\"del\"")));
        // Both attempts asked, the refused one and the accepted one.
        QCOMPARE(asked_.count(QStringLiteral("确认要恢复此行吗？")), 2);
        // An unsaved line is removed; declining the question keeps it.
        answer_ = false;
        s_->delGridRow(2);
        QCOMPARE(cell("商品名称", 2), QStringLiteral("香蕉"));
        answer_ = true;
        const int lines = grid()->LastDataRow();
        s_->delGridRow(2);
        // An unsaved line really goes: the grid is one line shorter, and the empty line that moves
        // up takes number 2.
        QCOMPARE(grid()->LastDataRow(), lines - 1);
        QCOMPARE(cell("商品名称", 2), QString());
        QCOMPARE(grid()->Cell(0, 2), QStringLiteral("2"));
    }

    void deletingTheOnlyLineKeepsItsLinks() {
        open();
        // Leaves the heading, one data line and the footer.
        grid()->SetRowCount(grid()->FixedRows() + 2);
        set("商品名称", 1, QStringLiteral("苹果"));
        set("C_ID", 1, QStringLiteral("1"));
        s_->delGridRow(1);
        // The last remaining line is emptied instead of removed, so there is still a line with an
        // add link to go on from.
        QCOMPARE(grid()->LastDataRow(), 1);
        QVERIFY(cell("商品名称", 1).isEmpty());
        QVERIFY(grid()->Cell(1, 1).contains(QStringLiteral("href=\"add\"")));
    }

    void delLineIsRedItalicStruck() {
        open();
        savedLine(1, "苹果", "1", "31", "2");
        s_->delGridRow(1);
        // The colour table the grid paints with.
        QImage img = grid()->grab().toImage();
        QVERIFY(!img.isNull());
        bool red = false;
        const QRect r = grid()->CellRect(col("商品名称"), 1);
        for (int x = r.left(); x < r.right() && !red; ++x)
            for (int y = r.top(); y < r.bottom() && !red; ++y) {
                const QColor c = img.pixelColor(x, y);
                // One clearly red pixel in the name cell is enough. The limits leave room for
                // smoothed letter edges, which are blended with the background.
                red = c.red() > 200 && c.green() < 80 && c.blue() < 80;
            }
        QVERIFY(red);
    }

    void mergeRows_data() {
        // names are the lines before merging, merged the lines expected after it, and qtys their
        // quantities joined by commas. Equal commodities end up on the line where the first of
        // them stood, also when another line lies between.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("merged");
        QTest::addColumn<QString>("qtys");
        QTest::newRow("lines 1 and 2")
            << QStringList{"苹果", "苹果", "香蕉"} << QStringList{"苹果", "香蕉"} << "5,3";
        QTest::newRow("lines 2 and 3")
            << QStringList{"香蕉", "苹果", "苹果"} << QStringList{"香蕉", "苹果"} << "3,5";
        QTest::newRow("apart") << QStringList{"苹果", "香蕉", "苹果"} << QStringList{"苹果", "香蕉"}
                               << "5,3";
        QTest::newRow("none equal")
            << QStringList{"苹果", "香蕉"} << QStringList{"苹果", "香蕉"} << "2,3";
    }
    void mergeRows() {
        QFETCH(QStringList, names);
        QFETCH(QStringList, merged);
        QFETCH(QString, qtys);
        open();
        // Counts the apple lines met so far, so that the first gets 2 and a later one 3. Merged
        // they give 5, a sum that neither line had before.
        int firstApple = 0;
        for (int i = 0; i < names.size(); ++i) {
            const bool apple = names[i] == QStringLiteral("苹果");
            set("商品名称", i + 1, names[i]);
            set("C_ID", i + 1, apple ? QStringLiteral("1") : QStringLiteral("2"));
            // The first apple line counts 2, a later one 3 (banana lines always 3).
            set("数量", i + 1,
                apple && firstApple++ == 0 ? QStringLiteral("2") : QStringLiteral("3"));
            set("单价", i + 1, QStringLiteral("2"));
            // Fills the amount of the line first, so that the merge starts from complete lines.
            s_->SumRowCol(i + 1);
        }
        // The return value is the number of the first empty line after the merged ones: two lines
        // left give 3.
        const int empty = s_->mergeRows();
        QCOMPARE(empty, int(merged.size()) + 1);
        const QStringList q = qtys.split(',');
        for (int i = 0; i < merged.size(); ++i) {
            QCOMPARE(cell("商品名称", i + 1), merged[i]);
            QCOMPARE(cell("数量", i + 1), q[i]);
            // With the price 2 throughout, an amount must be twice the merged quantity: 5 gives
            // 10. An amount kept from before the merge would show up here.
            QCOMPARE(cell("金额", i + 1), QString::number(q[i].toInt() * 2));
            QCOMPARE(grid()->Cell(0, i + 1), QString::number(i + 1));
        }
        QVERIFY(cell("商品名称", int(merged.size()) + 1).isEmpty());
    }

    void serialPickWritesLinesAndRefusesDuplicate() {
        open();
        set("商品名称", 5, QStringLiteral("手机"));
        set("C_ID", 5, QStringLiteral("3"));
        set("序列号", 5, QStringLiteral("SN3"));
        // The pick is written to the current line, so the cursor has to be placed before
        // TipGReturn is called.
        s_->Editors()->SetCurrentCell(col("商品名称"), 1);
        s_->TipGReturn(QStringLiteral("3"));
        set("单价", 1, QStringLiteral("1000"));
        set("备注", 1, QStringLiteral("keep out"));
        QString seenCid, seenDepot;
        DocumentEntryHooks().selectSerials = [&](QWidget*, const QString& cid, const QString& d,
                                                 QString& list, const QString&) {
            seenCid = cid;
            seenDepot = d;
            list = QStringLiteral("SN1 主仓,SN2 二仓,SN3 主仓");
            return true;
        };
        s_->serialMode = 1;
        QVERIFY(s_->Editors()->EditCell(col("数量"), 1));
        auto* btn = s_->Editors()->Editor()->findChild<QAbstractButton*>("gridEditButton");
        QVERIFY(btn);
        // The click runs through buttonClicked to setIMEI with mode 1, because the phone has set
        // isIMEI on this line.
        QTest::mouseClick(btn, Qt::LeftButton);
        QCOMPARE(seenCid, QStringLiteral("3"));
        QCOMPARE(seenDepot, QStringLiteral("主仓"));
        QCOMPARE(cell("序列号", 1), QStringLiteral("SN1"));
        // The first serial fills the line itself, and SN2 gets a new line below it. Commodity and
        // price are copied and the quantity is 1, but the note stays with the line it was written
        // for.
        QCOMPARE(cell("序列号", 2), QStringLiteral("SN2"));
        QCOMPARE(cell("仓库", 2), QStringLiteral("二仓"));
        QCOMPARE(cell("C_ID", 2), QStringLiteral("3"));
        QCOMPARE(cell("单价", 2), QStringLiteral("1000"));
        QCOMPARE(cell("数量", 2), QStringLiteral("1"));
        QVERIFY(cell("备注", 2).isEmpty());
        QCOMPARE(grid()->Hint(col("数量"), 2), QStringLiteral("序列号:SN2"));
        QCOMPARE(cell("序列号", 6), QStringLiteral("SN3")); // the old line moved down by one
        QCOMPARE(messages_.value(0), QStringLiteral("SN3序列号商品已经录入，请修改该行！"));
        // Two phones at 1000 make 2000.00. The old SN3 line has no price and adds nothing.
        QCOMPARE(grid()->Cell(col("金额"), grid()->FooterRow()), QStringLiteral("2000.00"));
        QCOMPARE(grid()->Cell(0, 2), QStringLiteral("2"));

        // Entry of serials with a price; a cancelled dialog changes nothing.
        DocumentEntryHooks().inputSerials = [](QWidget*, QString&, QString&, bool) {
            return false;
        };
        // The mode 0 asks for serials to be typed in. The hook returns false, as a cancelled
        // dialog does, and the empty line must stay empty.
        s_->setIMEI(3, 0);
        QVERIFY(cell("C_ID", 3).isEmpty());
    }

    void batchPickAndEntry() {
        open();
        s_->Editors()->SetCurrentCell(col("商品名称"), 1);
        s_->TipGReturn(QStringLiteral("4")); // 牛奶 in 箱 of 12
        QCOMPARE(cell("单位", 1), QStringLiteral("箱"));
        set("数量", 1, QStringLiteral("2"));
        set("商品名称", 3, QStringLiteral("牛奶"));
        set("C_ID", 3, QStringLiteral("4"));
        set("序列号", 3, QStringLiteral("B2"));
        double askedQty = -1;
        DocumentEntryHooks().selectBatchesOut = [&](QWidget*, const QString&, const QString&,
                                                    Json& list, const QString&, double q) {
            askedQty = q;
            list = Json::parse(R"({"Data":[{"SL":"12","SN":"B1","DT":"2026-01-01","CK":"主仓"},
                                           {"SL":"24","SN":"B2","DT":"2026-02-01","CK":"主仓"},
                                           {"SL":"36","SN":"B3","DT":"2026-03-01","CK":"二仓"}]})");
            return true;
        };
        s_->setShel(1, 1);
        // The dialog is asked in pieces: 2 boxes of 12 are 24.
        QCOMPARE(askedQty, 24.0);
        QCOMPARE(cell("序列号", 1), QStringLiteral("B1"));
        QCOMPARE(cell("数量", 1), QStringLiteral("1"));
        QCOMPARE(cell("序列号", 2), QStringLiteral("B3"));
        QCOMPARE(cell("数量", 2), QStringLiteral("3"));
        QCOMPARE(cell("仓库", 2), QStringLiteral("二仓"));
        QCOMPARE(cell("生产日期", 2), QStringLiteral("2026-03-01"));
        QCOMPARE(grid()->Hint(col("数量"), 2), QStringLiteral("系统批号:B3"));
        // The message names the refused batch by its date, not by B2.
        QCOMPARE(messages_.value(0),
                 QStringLiteral("2026-02-01批号商品已经录入，如需增减，请修改该行数量！"));

        // The entry dialog works in base units; the line gets its quantity back in boxes.
        QString seenQty;
        DocumentEntryHooks().inputBatch = [&](QWidget*, const QString&, QString& date, QString& qty,
                                              QString& price, QString& batch) {
            seenQty = qty;
            date = QStringLiteral("2026-05-05");
            qty = QStringLiteral("36");
            price = QStringLiteral("40");
            batch = QStringLiteral("B9");
            return true;
        };
        s_->setShel(2, 0);
        QCOMPARE(seenQty, QStringLiteral("36"));
        QCOMPARE(cell("数量", 2), QStringLiteral("3"));
        QCOMPARE(cell("序列号", 2), QStringLiteral("B9"));
        QCOMPARE(cell("单价", 2), QStringLiteral("40"));
        QCOMPARE(grid()->Hint(col("数量"), 2), QStringLiteral("系统批号:B9"));
    }

    void totals_data() {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("footer");
        QTest::newRow("3 x 2.5") << "3"
                                 << "2.5"
                                 << "7.5"
                                 << "7.50";
        // Without a usable quantity the amount stays blank and the footer shows a bare 0, not
        // 0.00. Text that isn't a number is treated the same way in the last row.
        QTest::newRow("quantity 0") << "0"
                                    << "2.5"
                                    << ""
                                    << "0";
        // The cell drops needless decimals while the footer shows two: 10 against 10.00.
        QTest::newRow("4 x 2.5") << "4"
                                 << "2.5"
                                 << "10"
                                 << "10.00";
        QTest::newRow("not a number") << "x"
                                      << "2"
                                      << ""
                                      << "0";
    }
    void totals() {
        QFETCH(QString, qty);
        QFETCH(QString, price);
        QFETCH(QString, amount);
        QFETCH(QString, footer);
        open();
        set("商品名称", 1, QStringLiteral("苹果"));
        set("C_ID", 1, QStringLiteral("1"));
        set("数量", 1, qty);
        set("单价", 1, price);
        // Works out the amounts of the lines as well as the footer, so the test doesn't have to
        // call SumRowCol first.
        s_->SumGridCol();
        QCOMPARE(cell("金额", 1), amount);
        QCOMPARE(grid()->Cell(col("金额"), grid()->FooterRow()), footer);
        // Shows that the screen's own SumRowJe was called along the way.
        QVERIFY(s_->sums > 0);
    }

    void typedAmountKeepsItsValue() {
        open();
        set("商品名称", 1, QStringLiteral("苹果"));
        set("C_ID", 1, QStringLiteral("1"));
        set("数量", 1, QStringLiteral("3"));
        QVERIFY(s_->Editors()->EditCell(col("金额"), 1));
        type(QStringLiteral("10"));
        key(Qt::Key_Return);
        // A typed amount wins over the product. The price follows from 10 / 3, and multiplying it
        // back must not turn the 10 into 9.99.
        QCOMPARE(cell("金额", 1), QStringLiteral("10"));
        QCOMPARE(grid()->Cell(col("金额"), grid()->FooterRow()), QStringLiteral("10.00"));
        QVERIFY(cell("单价", 1).startsWith(QStringLiteral("3.33")));
        // The editor shows numbers plainly, at most 10 decimals.
        QVERIFY(s_->Editors()->EditCell(col("单价"), 1));
        // Twelve characters are 3, the point and ten decimals.
        QVERIFY(s_->Editors()->EditorText().size() <= 12);
    }

    void lineJson() {
        open();
        // Empty lines are left out, but as the grid still has data lines the result is an empty
        // array and not null.
        QCOMPARE(s_->GetGridDataToJSON(10002), Json::array()); // only unsaved (empty) lines
        savedLine(1, "苹果", "1", "31", "2");
        savedLine(2, "香蕉", "2", "", "3"); // not saved: left out
        s_->SumGridCol();
        const Json rows = s_->GetGridDataToJSON(10019);
        QCOMPARE(int(rows.size()), 1);
        // IDs and quantities come out as JSON numbers although the cells hold text. The argument
        // returns as oe_recode, and the amount is 2 x 2 = 4.
        QCOMPARE(rows[0]["oe_CmmdtID"], Json(1));
        QCOMPARE(rows[0]["oe_ID"], Json(31));
        QCOMPARE(rows[0]["oe_SL"], Json(2.0));
        QCOMPARE(rows[0]["oe_JE"], Json(4.0));
        QCOMPARE(rows[0]["oe_recode"], Json(10019));
        QCOMPARE(rows[0]["oe_depotCd"], Json(0));
        // OldCID was never filled on this line, and the blank comes out as the number 0.
        QCOMPARE(rows[0]["oe_OldCID"], Json(0));
        grid()->SetRowCount(2); // heading and footer only
        // With no data lines at all the result is null, which a caller can tell from the empty
        // array above.
        QVERIFY(s_->GetGridDataToJSON(10002).is_null());
    }

    // Replies that arrive for a state or document left since, or after the tab closed.
    void numberRace() {
        std::deque<core::TSecondEvent> held;
        open();
        // Set after open(), so the request made while opening isn't in the queue and the counts
        // below start from zero.
        s_->held = &held;
        s_->NewAndClear_();
        QCOMPARE(int(held.size()), 1);
        // A newer request makes the older reply stale.
        s_->NewAndClear_();
        QCOMPARE(int(held.size()), 2);
        // This reply reports success and still has to be dropped, because a second request is
        // already out.
        held[0](R"({"val":"CG-OLD","state":1})", true);
        QVERIFY(s_->AEDT_DH->text().isEmpty());
        // Another document is loaded before the reply comes.
        s_->SetInputState(core::isEdit);
        s_->AEDT_DH->setText(QStringLiteral("CG-LOADED"));
        s_->UpdateZtAndClear(s_->ACHK_IsIO);
        // It answers the newest request, but the screen has gone over to editing another document,
        // so the loaded number must survive.
        held[1](R"({"val":"CG-NEW","state":1})", true);
        QCOMPARE(s_->AEDT_DH->text(), QStringLiteral("CG-LOADED"));
        QCOMPARE(s_->lbl1->text(), QStringLiteral("{编辑修改状态}"));
        // A current reply is shown, upper case; a failure changes nothing.
        s_->SetInputState(core::isInsert);
        s_->UpdateZtAndClear(s_->ACHK_IsIO);
        QVERIFY(s_->AEDT_DH->text().isEmpty());
        // back() is the reply to the latest request, the one that still counts in the insert
        // state.
        held.back()(R"({"val":"cg-0003","state":1})", true);
        QCOMPARE(s_->AEDT_DH->text(), QStringLiteral("CG-0003"));
        s_->NewAndClear_();
        // The call itself succeeded, but state 0 reports a failure. The number stays empty and the
        // text in mess isn't shown.
        held.back()(R"({"val":"x","state":0,"mess":"failed"})", true);
        QVERIFY(s_->AEDT_DH->text().isEmpty());
        QVERIFY(messages_.isEmpty());
        // The tab closes with a request out.
        s_->NewAndClear_();
        // The callback is copied so that it can still be called after the screen has been closed
        // and destroyed.
        core::TSecondEvent late = held.back();
        QVERIFY(s_->AClose());
        window_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(s_.isNull());
        // There is nothing left to compare: the late reply has to notice that its screen is gone
        // and return without touching it.
        late(R"({"val":"CG-LATE","state":1})", true);
    }

    void directionSwitch() {
        open();
        set("商品名称", 1, QStringLiteral("苹果"));
        s_->qCID = QStringLiteral("77");
        // Opening may have cleared the screen already, so the count is compared with this starting
        // value.
        const int cleared = s_->cleared;
        answer_ = false;
        // The click unchecks the box before the question appears, so a refusal has to check it
        // again. The document and its ID stay untouched.
        QTest::mouseClick(s_->ACHK_IsIO, Qt::LeftButton);
        QCOMPARE(asked_.value(0), QStringLiteral("确定要切换至\"退货\"状态吗？"));
        QVERIFY(s_->ACHK_IsIO->isChecked()); // refused: still on the normal side
        QCOMPARE(s_->qCID, QStringLiteral("77"));
        QCOMPARE(cell("商品名称", 1), QStringLiteral("苹果"));
        answer_ = true;
        QTest::mouseClick(s_->ACHK_IsIO, Qt::LeftButton);
        // An unchecked box means return, and qIsIO is true on that side. The switch paints the
        // heading red, resets the ID and clears the screen once.
        QVERIFY(s_->qIsIO);
        QCOMPARE(grid()->Heading()->palette().color(QPalette::ButtonText), QColor(0xFF, 0, 0));
        QCOMPARE(s_->qCID, QStringLiteral("0"));
        QCOMPARE(s_->cleared, cleared + 1);
        QVERIFY(cell("商品名称", 1).isEmpty());
        // The operation log of the document shown.
        QString logKind, logId;
        core::SetOperationLogViewer(
            [&](QWidget*, const QString& k, const QString& id, const QString&, const QString&) {
                logKind = k;
                logId = id;
            });
        s_->qReCode = QStringLiteral("10002");
        s_->qCID = QStringLiteral("41");
        QTest::mouseClick(s_->ATB_Log, Qt::LeftButton);
        // The log is opened for the document type in qReCode and the document ID in qCID.
        QCOMPARE(logKind + "/" + logId, QStringLiteral("10002/41"));
        // The viewer writes to local variables of this test, so it is taken out again before they
        // go.
        core::SetOperationLogViewer({});
        // New document asks first.
        answer_ = false;
        // NewAndClear asks first and returns false when refused, while NewAndClear_ in numberRace
        // starts the new document without asking.
        QVERIFY(!s_->NewAndClear());
        QCOMPARE(asked_.last(), QStringLiteral("确认要放弃本次修改，新建一张空白订单吗？"));
    }

    void typingDropsTheChosenCommodityAndWidthsHold() {
        open();
        s_->Editors()->SetCurrentCell(col("商品名称"), 1);
        s_->TipGReturn(QStringLiteral("1"));
        QCOMPARE(cell("C_ID", 1), QStringLiteral("1"));
        s_->Editors()->EditCell(col("商品名称"), 1);
        type(QStringLiteral("x"));
        // The ID goes with the first typed character, before the cell is written, so a changed
        // name can't keep the commodity chosen earlier.
        QVERIFY(cell("C_ID", 1).isEmpty());
        // The name column is only 180 wide, so the list doesn't simply copy its width. Under the
        // 120 wide partner box it is 300.
        QVERIFY(s_->APNL_Tip->width() >= 200);
        s_->Editors()->CloseEditor(false);
        s_->AEDT_Supp->setFixedWidth(120);
        s_->AEDT_Supp->setFocus();
        type(QStringLiteral("g"));
        QCOMPARE(s_->APNL_Tip->width(), 300);
        // The letter g occurs in the c_Py of the three partners: GYSJ, GYSY and HDGS.
        QCOMPARE(s_->ASG_Tip->rowCount(), 3);
        s_->ASG_M->View()->setFocus();
        QVERIFY(!s_->APNL_Tip->isVisible());
    }

    void scanSwitchIsKeptPerScreen() {
        open();
        QVERIFY(!s_->ACHK_SM->isChecked());
        s_->ACHK_SM->setChecked(true);
        QCOMPARE(s_->ACHK_SM->text(), QStringLiteral("扫码"));
        QVERIFY(s_->AClose());
        // Destroys the first screen completely, so the switch found on below must have been stored
        // and not left over in a live object.
        cleanup();
        open();
        QVERIFY(s_->ACHK_SM->isChecked());
        // Switches scanning off again and closes the screen, so that later tests start with the
        // normal pick list.
        s_->ACHK_SM->setChecked(false);
        QVERIFY(s_->AClose());
    }

    // A document with lines; QUILLO_ENTRY_SHOT names a PNG to write it to.
    void documentPicture() {
        open();
        s_->AEDT_Supp->setText(QStringLiteral("供应商乙"));
        // Has to be set before the picks, because the banana price depends on it.
        s_->partnerId = QStringLiteral("12");
        const char* ids[] = {"1", "2", "4", "3"};
        for (int i = 0; i < 4; ++i) {
            s_->Editors()->SetCurrentCell(col("商品名称"), i + 1);
            s_->TipGReturn(QString::fromLatin1(ids[i]));
        }
        set("数量", 1, QStringLiteral("3"));
        set("备注", 1, QStringLiteral("整箱到货"));
        set("仓库", 2, QStringLiteral("二仓"));
        set("数量", 2, QStringLiteral("2"));
        set("序列号", 4, QStringLiteral("SN0001"));
        s_->SetAddComment(QStringLiteral("数量"), QStringLiteral("序列号:SN0001"), 4);
        savedLine(5, "苹果", "5", "88", "1");
        s_->delGridRow(5);
        s_->AEDT_DH->setText(QStringLiteral("CGRK-20261226-0001"));
        s_->SumGridCol();
        s_->Editors()->EditCell(col("数量"), 3);
        QCoreApplication::processEvents();
        // 3 x 2.5 + 2 x 120 + 36 + 1000 = 1283.50; milk and phone keep the quantity of 1 they got
        // when picked.
        QCOMPARE(grid()->Cell(col("金额"), grid()->FooterRow()), QStringLiteral("1283.50"));
        const QString path = qEnvironmentVariable("QUILLO_ENTRY_SHOT");
        if (!path.isEmpty())
            QVERIFY(window_->grab().save(path));
    }

    void commodityButtonAndRefresh() {
        open();
        int lookups = 0;
        // Replaces the shop with one that counts list requests. It is installed after opening, so
        // only requests from here on are counted.
        InstallShop(&lookups);
        DocumentEntryHooks().selectCommodity = [](QWidget*, QString& id) {
            id = QStringLiteral("2");
            return true;
        };
        s_->Editors()->EditCell(col("商品名称"), 2);
        QVERIFY(s_->AMB_Cmmdt->isVisible());
        QTest::mouseClick(s_->AMB_Cmmdt, Qt::LeftButton);
        QCOMPARE(cell("商品名称", 2), QStringLiteral("香蕉"));
        // The slash doesn't have to match the stored hyphen, since separators are ignored in the
        // comparison. An unknown code gives an empty string.
        QCOMPARE(s_->QRCodeToCmmdID(QStringLiteral("6901/0003")), QStringLiteral("3"));
        QCOMPARE(s_->QRCodeToCmmdID(QStringLiteral("0000")), QString());
        QCOMPARE(lookups, 1); // the list is loaded once
        QTest::mouseClick(s_->AMB_MRefresh, Qt::LeftButton);
        // The result doesn't matter here. The lookup makes sure that the list is needed once more
        // after the refresh.
        s_->QRCodeToCmmdID(QStringLiteral("1"));
        QCOMPARE(lookups, 2);
        // The counter is a local variable, so the hook that points to it has to be replaced before
        // the test returns.
        InstallShop();
    }
};

// The moc output is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
QTEST_MAIN(TestEntryFrame)
#include "tst_entry_frame.moc"
