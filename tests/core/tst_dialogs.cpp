// The dialog base, the dimmed modal display and the shared dialogs, driven offscreen.
#include "common/DialogDriver.h"
#include "core/dialogs/DialogGuard.h"
#include "core/dialogs/TFBase.h"
#include "core/dialogs/TFHelpDlg.h"
#include "core/dialogs/TFInputDlg.h"
#include "core/dialogs/TFShowDlg.h"
#include "core/dialogs/TFShowMess.h"
#include "core/dialogs/TFSingleSelect.h"
#include "core/gateway/UDataServer.h"
#include "core/util/UJsonFun.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

using namespace core;
using namespace testing;

namespace {

// An editor: OK saves when the name is filled in; in "keepOpen" mode it stays open after a save,
// like the editors that let the user go on with the next entry.
class EditorDlg : public TFBase {
public:
    // The line edit is parented to APNL_2, so Qt deletes it with the dialog and no destructor is
    // needed here.
    explicit EditorDlg(QWidget* parent, bool keepOpen = false)
        : TFBase(parent), keepOpen_(keepOpen) {
        // overlayComesAndGoes reads this name back through the dialog driver, so changing it
        // breaks that test.
        setObjectName("EditorDlg");
        name = new QLineEdit(APNL_2);
        name->setObjectName("AEDT_Name");
        ContentLayout()->addWidget(name);
    }
    QLineEdit* name;
    int saves = 0;

protected:
    // Runs the base handler first, then the check. An empty name shows the tip, moves the focus
    // and returns before isEdit is set, so closing the dialog afterwards still counts as not
    // saved.
    void btn1Click() override {
        TFBase::btn1Click();
        if (name->text().isEmpty()) {
            SetTipText("请输入名称", false);
            SetFocusTo(name);
            return;
        }
        ++saves;
        // In keepOpen mode no modal result is set below, so this flag is how ShowDialog can still
        // return true when the user later leaves by btn2, Esc or the close box.
        isEdit = true;
        if (!keepOpen_)
            SetModalResult(mrOk);
    }

private:
    bool keepOpen_;
};

// Searches all descendants of w, not just its direct children, and returns null when no overlay
// exists. w itself must not be null.
TFShowDlg* OverlayOf(QWidget* w) {
    return w->findChild<TFShowDlg*>();
}

} // namespace

// Modal calls block, so each test first arms a callback with OnNextModal or one of its helpers,
// then opens the dialog. The callback drives the dialog and copies what it sees into locals, which
// are checked after the call returns. The callback must also close the dialog, or the test hangs.
// The tests share owner_ as the window behind the dialogs.
class TestDialogs : public QObject {
    Q_OBJECT
    QWidget* owner_ = nullptr;

private slots:
    // Qt Test runs this once before the other slots. The message dialogs are installed here
    // because later tests expect ShowInfoMess and ShowAskMess to open a TFShowMess box.
    void initTestCase() {
        InstallMessageDialogs();
        owner_ = new QWidget;
        owner_->setObjectName("owner");
        // The size matters: overlayComesAndGoes derives its expected rectangle from 800 x 600.
        owner_->resize(800, 600);
        owner_->show();
        QVERIFY(QTest::qWaitForWindowExposed(owner_));
    }
    // owner_ has no parent, so nothing else would delete it. It takes its remaining child widgets
    // with it.
    void cleanupTestCase() { delete owner_; }

    void overlayComesAndGoes() {
        EditorDlg dlg(owner_);
        bool overlayShown = false;
        QRect overlayRect;
        int alpha = 0;
        // Runs while ShowDialog is blocking below. Capturing by reference is fine because the
        // locals live until the end of the test. The overlay must be examined before btn1 is
        // clicked, since it is gone once ShowDialog returns.
        auto seen = OnNextModal([&](QWidget* d) {
            TFShowDlg* o = OverlayOf(owner_);
            overlayShown = o && o->isVisible();
            if (o) {
                overlayRect = o->geometry();
                alpha = o->alpha();
            }
            static_cast<EditorDlg*>(d)->name->setText("可乐");
            ClickButton(d, "btn1");
        });
        // Shows that no overlay is left from an earlier test, so the one seen in the callback
        // belongs to this call.
        QVERIFY(!OverlayOf(owner_));
        QVERIFY(ShowDialog(owner_, &dlg));
        QVERIFY(seen->seen);
        QCOMPARE(seen->objectName, QString("EditorDlg"));
        QVERIFY(overlayShown);
        // The overlay leaves a one pixel border on every side of the 800 x 600 owner: it starts at
        // 1,1 and measures 800 - 2 = 798 by 600 - 2 = 598.
        QCOMPARE(overlayRect, QRect(1, 1, 798, 598));
        QCOMPARE(alpha, 160);
        QVERIFY(!OverlayOf(owner_)); // released
    }

    // Each row is one way through the dialog: an optional first button, then a way of closing. The
    // expected result depends on whether a save took place, not on how the dialog was closed.
    void closingRule_data() {
        QTest::addColumn<bool>("keepOpen");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("firstButton"); // "" = none
        QTest::addColumn<QString>("howClosed");   // btn2, esc, closebox, none
        QTest::addColumn<bool>("result");
        // Without keepOpen a good save closes the dialog by itself, so no second closing step is
        // given.
        QTest::newRow("ok saves") << false << "x"
                                  << "btn1"
                                  << "none" << true;
        QTest::newRow("close without save") << false << ""
                                            << ""
                                            << "btn2" << false;
        QTest::newRow("esc without save") << false << ""
                                          << ""
                                          << "esc" << false;
        QTest::newRow("close box without save") << false << ""
                                                << ""
                                                << "closebox" << false;
        // btn1 saves and sets isEdit but leaves the dialog open. btn2 then closes it, and the
        // result is still true because of the earlier save.
        QTest::newRow("saved then close") << true << "x"
                                          << "btn1"
                                          << "btn2" << true;
        QTest::newRow("saved then close box") << true << "x"
                                              << "btn1"
                                              << "closebox" << true;
        QTest::newRow("saved then esc") << true << "x"
                                        << "btn1"
                                        << "esc" << true;
        // The empty name makes btn1 stop at the check, so isEdit stays false and btn2 ends with
        // false.
        QTest::newRow("failed check then close") << false << ""
                                                 << "btn1"
                                                 << "btn2" << false;
    }
    void closingRule() {
        QFETCH(bool, keepOpen);
        QFETCH(QString, name);
        QFETCH(QString, firstButton);
        QFETCH(QString, howClosed);
        QFETCH(bool, result);
        EditorDlg dlg(owner_, keepOpen);
        bool openAfterFirst = false;
        OnNextModal([&](QWidget* d) {
            auto* e = static_cast<EditorDlg*>(d);
            e->name->setText(name);
            if (!firstButton.isEmpty())
                ClickButton(d, firstButton);
            // Read straight after the first button, before the closing step hides the dialog. With
            // no first button it is simply true.
            openAfterFirst = d->isVisible();
            // In the "ok saves" row btn1 has already closed the dialog, so there is nothing left
            // to close.
            if (!d->isVisible())
                return;
            if (howClosed == "btn2")
                ClickButton(d, "btn2");
            else if (howClosed == "esc")
                QTest::keyClick(d, Qt::Key_Escape);
            else if (howClosed == "closebox")
                d->close();
        });
        // ShowDialog returns only after the callback has closed the dialog, so openAfterFirst is
        // filled in by the time it is checked.
        QCOMPARE(ShowDialog(owner_, &dlg), result);
        if (howClosed != "none")
            QVERIFY(openAfterFirst); // a failed check or a save that keeps going stays open
    }

    void failedCheckFocusesAndTips() {
        EditorDlg dlg(owner_);
        bool focused = false, tipShown = false;
        QString tip, colour;
        OnNextModal([&](QWidget* d) {
            auto* e = static_cast<EditorDlg*>(d);
            ClickButton(d, "btn1");
            // Lets pending events run, so that a focus change still on its way has arrived before
            // hasFocus is read.
            QTest::qWait(20);
            focused = e->name->hasFocus();
            tipShown = e->AHL_1->isVisible();
            tip = e->AHL_1->text();
            colour = e->AHL_1->styleSheet();
            // The dialog is still open after the failed check and must be closed here. The tip's
            // state was copied first because isVisible would be false after closing.
            ClickButton(d, "btn2");
        });
        QVERIFY(!ShowDialog(owner_, &dlg));
        QVERIFY(focused);
        QVERIFY(tipShown);
        QCOMPARE(tip, QString("请输入名称"));
        // Red belongs to a tip set with false. tipBlinkCycle checks the other colour, #8080FF, for
        // a tip set with true.
        QVERIFY(colour.contains("#FF0000"));
    }

    // With a null owner there is no window to dim. The dialog must still run modally and report
    // the save.
    void noParentRunsWithoutOverlay() {
        EditorDlg dlg(nullptr);
        OnNextModal([](QWidget* d) {
            static_cast<EditorDlg*>(d)->name->setText("a");
            ClickButton(d, "btn1");
        });
        QVERIFY(ShowDialog(nullptr, &dlg));
    }

    // Calls the timer handler by hand instead of waiting for tmr1. The event loop does not run
    // between the calls, so the real timer cannot add a tick and the count stays exact.
    void tipBlinkCycle() {
        TFBase dlg;
        dlg.show();
        dlg.SetTipText("<B>已保存</B>", true);
        QVERIFY(dlg.AHL_1->styleSheet().contains("#8080FF"));
        QVERIFY(dlg.tmr1->isActive());
        QVERIFY(dlg.AHL_1->isVisible());
        for (int i = 0; i < 8; ++i)
            dlg.tmr1Timer();
        QVERIFY(dlg.AHL_1->isVisible()); // eight toggles end visible
        QCOMPARE(dlg.AHL_1->text(), QString("<B>已保存</B>"));
        // The ninth call ends the cycle: it hides the label, clears the text and stops the timer.
        dlg.tmr1Timer();
        QVERIFY(!dlg.AHL_1->isVisible());
        QVERIFY(dlg.AHL_1->text().isEmpty());
        QVERIFY(!dlg.tmr1->isActive());
        QCOMPARE(dlg.tmr1->interval(), 600);
        // A new tip restarts the cycle.
        dlg.SetTipText("x", false);
        // The counter must go back to zero after the nine calls above, otherwise the new tip would
        // end too early.
        QCOMPARE(dlg.flashI, 0);
        QVERIFY(dlg.tmr1->isActive());
    }

    // SaveBtn disables the button, shows the busy caption and returns the old one. The caller has
    // to keep that string and pass it to HfSaveBtn, which restores the caption and enables the
    // button again.
    void saveButtonCaptions() {
        TFBase dlg;
        const QString before = dlg.btn1->text();
        const QString returned = dlg.SaveBtn(dlg.btn1);
        QCOMPARE(returned, before);
        QCOMPARE(dlg.btn1->text(), QString("确定中..."));
        QVERIFY(!dlg.btn1->isEnabled());
        dlg.HfSaveBtn(dlg.btn1, returned);
        QCOMPARE(dlg.btn1->text(), before);
        QVERIFY(dlg.btn1->isEnabled());
    }

    void baseLooks() {
        TFBase dlg;
        QCOMPARE(dlg.windowTitle(), QString("基础"));
        QCOMPARE(dlg.btn1->text(), QString("确定"));
        QCOMPARE(dlg.btn2->text(), QString("关闭"));
        QVERIFY(dlg.AHL_2->text().isEmpty());    // no placeholder: each dialog gives its own
        QVERIFY(dlg.img1->pixmap().width() > 0); // the header icon
        QCOMPARE(TFBase::SetPAlg("x"), QString("<P align=\"center\">x</P>"));
        // The link target and the image source carry the same name, such as "hf" for htNoDel. The
        // last two kinds checked below have no button and give an empty string.
        QCOMPARE(TFBase::GetHtmlBtn(htNoDel), QString("<A href=\"hf\"><IMG src=\"hf\"></A>"));
        QCOMPARE(TFBase::GetHtmlBtn(htEdit), QString("<A href=\"edt\"><IMG src=\"edt\"></A>"));
        QCOMPARE(TFBase::GetHtmlBtn(htCLock), QString());
        QCOMPARE(TFBase::GetHtmlBtn(htLk), QString());
        // A control on a hidden page: nothing happens.
        auto* hidden = new QWidget(dlg.APNL_2);
        auto* e = new QLineEdit(hidden);
        // A child hidden explicitly stays hidden when its window is shown, so e is still invisible
        // after dlg.show() and SetFocusTo must leave it alone.
        hidden->hide();
        dlg.show();
        dlg.SetFocusTo(e);
        QVERIFY(!e->hasFocus());
        // There is nothing to compare here: a null control has to be accepted without a crash.
        dlg.SetFocusTo(nullptr);
    }

    void keyboardDropDown() {
        TFBase dlg;
        auto* edit = new QLineEdit(dlg.APNL_2);
        auto* combo = new QComboBox(dlg.APNL_2);
        combo->addItems({"a", "b"});
        dlg.ContentLayout()->addWidget(edit);
        dlg.ContentLayout()->addWidget(combo);
        dlg.BindAEDTKeyUp(edit);
        dlg.BindCbbEnter(combo);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        edit->setFocus();
        // Only the release is sent, since the binding reacts to key up. It sets IsKey, which tells
        // the combo box that the focus arrives by keyboard.
        QTest::keyRelease(edit, Qt::Key_Return);
        QVERIFY(dlg.IsKey);
        combo->setFocus();
        // The list may open only after the event loop has run, so the check is repeated until it
        // holds or times out. Opening the list also uses up IsKey, which is why it is false
        // afterwards.
        QTRY_VERIFY(combo->view()->isVisible());
        QVERIFY(!dlg.IsKey);
        combo->hidePopup();
    }

    void oneInstanceGuard() {
        // The guard keeps its open state per type, so a local type keeps this test apart from the
        // guards of the real dialogs.
        struct Dummy {};
        DialogGuard<Dummy> first;
        QVERIFY(!first.refused());
        QVERIFY(DialogGuard<Dummy>::IsOpen());
        {
            DialogGuard<Dummy> second;
            QVERIFY(second.refused());
        }
        QVERIFY(DialogGuard<Dummy>::IsOpen()); // the refused guard does not release
    }

    // The rows pin down the line rule of LayoutMessText: at most 20 visible characters to a line,
    // with tags left out of the count.
    void messageLayout_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // One full line of 20 characters. The first row has 20 + 20 + 5 = 45 of them and so gets
        // two breaks.
        const QString a20(20, QChar(0x4E00));
        QTest::newRow("45 chars") << a20 + a20 + "12345" << a20 + "<BR>" + a20 + "<BR>12345";
        // The text has only five characters and gets an indent in front. The eight characters of
        // the font row further down get none.
        QTest::newRow("short indented") << "保存成功！"
                                        << "<IND x=\"20\">保存成功！";
        // The 20 characters inside the tags fill the line. The closing tag stays with them, and
        // the break goes in front of x, the 21st visible character.
        QTest::newRow("tags not counted") << "<B>" + a20 + "</B>x"
                                          << "<B>" + a20 + "</B><BR>x";
        // The opening tag alone is 22 characters long. Counting it would put a break inside the
        // tag, while the visible text is just eight characters.
        QTest::newRow("font tag kept whole") << "<FONT color=\"#FF0000\">12345678</FONT>"
                                             << "<FONT color=\"#FF0000\">12345678</FONT>";
        // The 4 + 20 visible characters would need another break if counted together. The existing
        // BR starts the count again, so the second part fits exactly.
        QTest::newRow("br resets") << "1234<BR>" + a20 << "1234<BR>" + a20;
    }
    void messageLayout() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(LayoutMessText(in), out);
    }

    // A service text reaches the box through the reply check and shows whole, brackets and all.
    void serviceTextShowsAsItStands_data() {
        QTest::addColumn<QString>("mess");
        QTest::newRow("less than") << "数量<0，请检查";
        QTest::newRow("brackets and ampersand") << "商品<A&B>不存在";
        QTest::newRow("long, split into lines")
            << "商品<A&B>的库存数量<0，请检查后再保存这张单据，谢谢&合作";
    }
    // Sends the text through ParseReply and turns the box's markup back into plain text. If "<" or
    // "&" were not escaped on the way, the HTML parser would swallow or change part of the
    // message.
    void serviceTextShowsAsItStands() {
        QFETCH(QString, mess);
        QString shown;
        OnNextModal([&](QWidget* d) {
            auto* box = qobject_cast<TFShowMess*>(d);
            QTextDocument doc;
            // If the box is of another type, the cast gives null and the text stays empty, so the
            // final comparison fails instead of the callback crashing.
            doc.setHtml(box ? box->AHL_1->text() : QString());
            shown = doc.toPlainText();
            ClickButton(d, "AGB_Ok");
        });
        // With state 0 ParseReply returns false and opens the message box inside that call, so the
        // callback has to be armed before it.
        const std::string reply = Json{{"state", 0}, {"mess", mess.toStdString()}}.dump();
        std::string val;
        QVERIFY(!ParseReply(owner_, reply, val, true));
        // Long messages get line breaks from the layout step. The test texts contain none of their
        // own, so removing them loses nothing that should be compared.
        shown.remove(QChar::LineSeparator).remove(QLatin1Char('\n'));
        QCOMPARE(shown, mess);
    }

    void messageBoxInfo_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("result");
        QTest::newRow("ok") << "AGB_Ok" << true;
        QTest::newRow("esc") << "esc" << false;
        QTest::newRow("close box") << "closebox" << false;
    }
    void messageBoxInfo() {
        QFETCH(QString, how);
        QFETCH(bool, result);
        bool noHidden = false, okCentred = false;
        int width = 0;
        OnNextModal([&](QWidget* d) {
            auto* box = qobject_cast<TFShowMess*>(d);
            noHidden = box && !box->AGB_No->isVisible() && box->img2->isVisible() &&
                       !box->img1->isVisible();
            // Dividing by 2.0 keeps the half pixel for qRound. With a box of 477 and a button of
            // 100, 377 / 2.0 = 188.5 is rounded to 189.
            okCentred =
                box && box->AGB_Ok->x() == qRound((box->width() - box->AGB_Ok->width()) / 2.0);
            width = d->width();
            if (how == "esc")
                QTest::keyClick(d, Qt::Key_Escape);
            else if (how == "closebox")
                d->close();
            else
                ClickButton(d, how);
        });
        // The last argument selects the kind of box: 1 shows only the OK button, 0 asks a question
        // with both buttons. Only pressing OK gives true, while Esc and the close box give false.
        QCOMPARE(ShowMessDlg(owner_, "库存不足", 1), result);
        QVERIFY(noHidden);
        QVERIFY(okCentred);
        QCOMPARE(width, 477);
    }

    void messageBoxQuestion() {
        QString ok, no;
        auto seen = OnNextModal([&](QWidget* d) {
            auto* box = static_cast<TFShowMess*>(d);
            ok = box->AGB_Ok->text();
            no = box->AGB_No->isVisible() ? box->AGB_No->text() : QString();
            // The button is picked by its caption here and by object name in other tests. The
            // caption must match character for character, brackets included.
            ClickButton(d, "否(Esc]");
        });
        QVERIFY(!ShowMessDlg(owner_, "确定要删除吗？", 0));
        QCOMPARE(ok, QString("是[Enter]"));
        QCOMPARE(no, QString("否(Esc]"));
        QCOMPARE(seen->className, QString("core::TFShowMess"));
        QCOMPARE(seen->text, QString("确定要删除吗？"));
        // Asks the same question again with the other answer, so both results of a question are
        // covered.
        AnswerNextMessageBox("是[Enter]");
        QVERIFY(ShowMessDlg(owner_, "确定要删除吗？", 0));
    }

    void messageSinkUsesTheBox() {
        auto seen = AnswerNextMessageBox();
        ShowInfoMess(owner_, "已保存");
        QVERIFY(seen->seen);
        QCOMPARE(seen->className, QString("core::TFShowMess"));
        // "No" makes ShowAskMess return false and "OK" makes it return true. Each call of the
        // helper answers one box, so it is armed again before each question.
        AnswerNextMessageBox("AGB_No");
        QVERIFY(!ShowAskMess(owner_, "继续吗"));
        AnswerNextMessageBox("AGB_Ok");
        QVERIFY(ShowAskMess(owner_, "继续吗"));
    }

    void answererTakesEveryBox() {
        // Unlike AnswerNextMessageBox, this object goes on answering while it is in scope and
        // collects the texts in the order the boxes appear.
        MessageBoxAnswerer answer("是[Enter]");
        QVERIFY(ShowAskMess(owner_, "一"));
        ShowInfoMess(owner_, "二");
        QVERIFY(ShowMessDlg(owner_, "三", 0));
        QCOMPARE(answer.texts, (QStringList{"一", "二", "三"}));
    }

    void messageOverDialog() {
        // A message box over a dialog covers that dialog, not the window behind it.
        EditorDlg dlg(owner_);
        bool dialogCovered = false;
        OnNextModal([&](QWidget* d) {
            // Armed inside the outer callback because the outer one is used up by the editor. It
            // must be in place before ShowInfoMess, which blocks until the box is closed.
            OnNextModal([&](QWidget* box) {
                dialogCovered = OverlayOf(d) != nullptr;
                ClickButton(box, "AGB_Ok");
            });
            ShowInfoMess(d, "提示一下");
            ClickButton(d, "btn2");
        });
        QVERIFY(!ShowDialog(owner_, &dlg));
        QVERIFY(dialogCovered);
    }

    // The first row shows the cleaning: slash, comma and hyphen are dropped from the typed text.
    // Spaces alone count as input, and the last row expects the typed text back even though the
    // dialog was not confirmed.
    void inputDialog_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QString>("text");
        QTest::newRow("confirmed, cleaned") << "模板/一,号-1" << true << true << "模板一号1";
        QTest::newRow("spaces accepted") << "  " << true << true << "  ";
        QTest::newRow("closed") << "abc" << false << false << "abc";
    }
    void inputDialog() {
        QFETCH(QString, typed);
        QFETCH(bool, confirm);
        QFETCH(bool, result);
        QFETCH(QString, text);
        // A starting value found in no row, so a dialog that never wrote to out would be noticed.
        QString out = "before";
        auto seen = FillNextInputDialog(typed, confirm);
        QCOMPARE(InputDlg(owner_, "模板名称", "<B>保存为模板</B>", out), result);
        QVERIFY(seen->seen);
        QCOMPARE(seen->className, QString("core::TFInputDlg"));
        QCOMPARE(out, text);
    }

    void inputDialogEmptyAsksAgain() {
        QString shownMessage;
        bool stayedOpen = false, focused = false, secondRefused = false;
        QString secondText = "unchanged";
        QString looks;
        OnNextModal([&](QWidget* d) {
            auto* dlg = static_cast<TFInputDlg*>(d);
            looks = dlg->windowTitle() + "|" + dlg->lbl_MC->text() + "|" +
                    (dlg->AHL_Hint->isVisible() ? "hint" : "nohint");
            // One instance: a second call while this one is open is refused at once.
            secondRefused = !InputDlg(owner_, "x", "y", secondText);
            // Must be armed before btn1 is clicked: the empty field opens a message box, and the
            // click does not return until that box is answered.
            auto msg = AnswerNextMessageBox();
            ClickButton(d, "btn1");
            shownMessage = msg->text;
            QTest::qWait(20);
            stayedOpen = d->isVisible();
            // focusWidget gives the dialog's own focus child, so the check holds even if the
            // window is not the active one.
            focused = dlg->focusWidget() == dlg->AEDT_MC;
            ClickButton(d, "btn2");
        });
        QString out;
        QVERIFY(!InputDlg(owner_, "模板名称", "prompt", out));
        QCOMPARE(looks, QString("请输入内容|模板名称|nohint"));
        QCOMPARE(shownMessage, QString("请输入模板名称"));
        QVERIFY(stayedOpen);
        QVERIFY(focused);
        QVERIFY(secondRefused);
        QCOMPARE(secondText, QString("unchanged"));
        // The guard must be free again after closing, or the InputTextDlg call below would be
        // refused.
        QVERIFY(!DialogGuard<TFInputDlg>::IsOpen());
        QString viaEntry;
        FillNextInputDialog("名");
        QVERIFY(InputTextDlg(owner_, "名称", "", viaEntry));
        QCOMPARE(viaEntry, QString("名"));
    }

    void helpDialog() {
        QString title, body;
        bool secondDidNothing = false;
        OnNextModal([&](QWidget* d) {
            auto* h = static_cast<TFHelpDlg*>(d);
            title = h->AHL_1->text();
            body = h->HTC_1->toPlainText();
            ShowHelpDlg(owner_, "again", "again"); // refused: returns at once
            // The refused call must leave the first help window as the active modal one.
            secondDidNothing = QApplication::activeModalWidget() == d;
            ClickButton(d, "关闭");
        });
        // The first string becomes the title and the second the body. The title label returns its
        // markup unchanged, while the browser renders the body, so its plain text has no tags.
        ShowHelpFromList(owner_, {"<B>帮助</B>", "<P>正文</P>", "3"});
        QCOMPARE(title, QString("<B>帮助</B>"));
        QCOMPARE(body, QString("正文"));
        QVERIFY(secondDidNothing);
        QVERIFY(!DialogGuard<TFHelpDlg>::IsOpen());
        // Fewer than two lines: nothing opens.
        auto none = OnNextModal([](QWidget* d) { d->close(); }, 300);
        ShowHelpFromList(owner_, {"只有一行"});
        // Waits longer than the 300 given to the watcher, so a dialog that opened late would still
        // be noticed and the watcher does not reach into the next test.
        QTest::qWait(350);
        QVERIFY(!none->seen);
    }

    void singleSelectRoles() {
        QStringList captions;
        int checked = -1;
        OnNextModal([&](QWidget* d) {
            auto* s = static_cast<TFSingleSelect*>(d);
            for (int i = 0; i < s->Items().size(); ++i) {
                captions << s->Items()[i]->text();
                if (s->Items()[i]->isChecked())
                    checked = i;
            }
            ClickButton(d, "关闭");
        });
        // Closing without a choice returns an empty string, even though the item matching the
        // second argument was already checked.
        QCOMPARE(ShowSingleSelect("老板,销售,采购,财务,库管", "销售"), QString());
        QCOMPARE(captions, (QStringList{"老板", "销售", "采购", "财务", "库管"}));
        QCOMPARE(checked, 1);
    }

    void singleSelectPairs() {
        QString header;
        QStringList captions;
        int checked = -1;
        OnNextModal([&](QWidget* d) {
            auto* s = static_cast<TFSingleSelect*>(d);
            for (int i = 0; i < s->Items().size(); ++i) {
                captions << s->Items()[i]->text();
                if (s->Items()[i]->isChecked())
                    checked = i;
            }
            header = s->APNL_1->text();
            // Clicking an item is the whole answer: it picks the value and closes the dialog, so
            // no button is pressed afterwards.
            QTest::mouseClick(s->Items()[0], Qt::LeftButton, {}, QPoint(5, 5));
        });
        // Each entry is a caption and a value joined by a colon. The preset "02" is matched
        // against the values and checks index 1, and the click on index 0 returns its value "01",
        // not its caption.
        QCOMPARE(ShowSingleSelect("一月:01,二月:02", "02"), QString("01"));
        QCOMPARE(header, QString("请选择项目"));
        QCOMPARE(captions, (QStringList{"一月", "二月"}));
        QCOMPARE(checked, 1);
    }
};

// The moc include after this line is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
