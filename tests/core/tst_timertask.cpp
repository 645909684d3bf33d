// Background tasks (completion on the main thread, after the handler) and the wait windows.
#include "common/TestDoubles.h"
#include "core/dialogs/TFProgress.h"
#include "core/dialogs/UWaitForm.h"
#include "core/dialogs/UWaitMask.h"
#include "core/util/SessionHost.h"
#include "core/util/UTimerTask.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <QtTest>

using namespace core;

// Exercises StartTimerTask and the wait windows against a live event loop and a real main window.
// A task passes its Json items from an optional worker step to an optional completion, which the
// tests await with QTRY macros because these keep the loop running. initTestCase must come first,
// since it registers the host that names m_main as the main window. The wait form and the spinner
// are shared objects that carry over from one test to the next, so each test leaves them hidden
// and undoes its changes to them.
class TstTimerTask : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void completionRunsOnMainThreadAfterHandler();
    void workerStepRunsOnWorkerAndHandsItemsOver();
    void taskWithoutStepsEndsQuietly();
    void showWaitShowsWindowUntilClosed();
    void waitFormCentredOverGivenWindow();
    void waitFormClosesByItself();
    void maskFadesInOverOwner();
    void maskBringsTheSharedSpinner();

private:
    TestHost m_host;
    QWidget m_main;
};

// Qt Test calls this once before the other slots. The host is registered by pointer, so it is a
// member that outlives the tests, and the 1000 x 700 size feeds the centring sums below.
void TstTimerTask::initTestCase() {
    m_main.resize(1000, 700);
    m_main.show();
    m_host.window = &m_main;
    RegisterSessionHost(&m_host);
}

void TstTimerTask::completionRunsOnMainThreadAfterHandler() {
    bool handlerReturned = false;
    bool ranAfterHandler = false;
    QThread* ranOn = nullptr;
    int runs = 0;
    // The task is started from inside an event handler that outlives the worker.
    QTimer::singleShot(0, this, [&] {
        // No items, no wait window and no worker step: only the completion is left to observe.
        StartTimerTask(std::nullopt, false, nullptr, [&](Json&) {
            ranAfterHandler = handlerReturned;
            ranOn = QThread::currentThread();
            ++runs;
        });
        // The worker is long done by now; the completion must still wait for the loop.
        QThread::msleep(200);
        handlerReturned = true;
    });
    // This wait also runs the loop that fires the single shot, so nothing above has happened
    // before it.
    QTRY_COMPARE_WITH_TIMEOUT(runs, 1, 10000);
    QVERIFY(ranAfterHandler);
    QCOMPARE(ranOn, QCoreApplication::instance()->thread());
}

void TstTimerTask::workerStepRunsOnWorkerAndHandsItemsOver() {
    QThread* workerThread = nullptr;
    Json seen;
    bool done = false;
    // The items start as {"in": 1}, the worker adds out = 1 + 1, and the completion copies the
    // result to seen. The locals are captured by reference, so the test has to wait for done
    // before it reads them or returns.
    StartTimerTask(
        Json{{"in", 1}}, false,
        [&](Json& items) {
            workerThread = QThread::currentThread();
            items["out"] = items["in"].get<int>() + 1;
        },
        [&](Json& items) {
            seen = items;
            done = true;
        });
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    QVERIFY(workerThread != nullptr);
    QVERIFY(workerThread != QCoreApplication::instance()->thread());
    QCOMPARE(seen["out"], Json(2));
    // A worker step that throws still lets the completion run.
    done = false;
    // With no items given, the completion still receives an empty object, not null. Anything else
    // leaves done false and the wait below times out.
    StartTimerTask(
        std::nullopt, false, [](Json&) { throw std::runtime_error("x"); },
        [&](Json& items) { done = items.is_object() && items.empty(); });
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
}

void TstTimerTask::taskWithoutStepsEndsQuietly() {
    const int before = m_main.findChildren<QWidget*>().size();
    StartTimerTask(std::nullopt, false, nullptr, nullptr);
    bool after = false;
    // The first task has no completion to wait for, so a second one supplies the signal. The
    // unchanged child count then shows that no wait window was added to m_main.
    StartTimerTask(std::nullopt, false, nullptr, [&](Json&) { after = true; });
    QTRY_VERIFY_WITH_TIMEOUT(after, 10000);
    QCOMPARE(m_main.findChildren<QWidget*>().size(), before);
}

void TstTimerTask::showWaitShowsWindowUntilClosed() {
    bool done = false;
    bool visibleInCompletion = false;
    StartTimerTask(std::nullopt, true, nullptr, [&](Json&) {
        visibleInCompletion = WaitForm() && WaitForm()->isVisible();
        CloseWaitForm();
        done = true;
    });
    // The loop has not run since the start, so the window must already be up when StartTimerTask
    // returns.
    QVERIFY(WaitForm());
    QVERIFY(WaitForm()->isVisible());
    QCOMPARE(WaitForm()->parentWidget(), &m_main);
    QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
    QVERIFY(visibleInCompletion);
    // Closing only hides the form: WaitForm() still returns a usable object afterwards.
    QVERIFY(!WaitForm()->isVisible());
    QVERIFY(!WaitForm()->Spinning());
}

void TstTimerTask::waitFormCentredOverGivenWindow() {
    // Over none: centred over the main window.
    ShowWaitForm(nullptr);
    // This works out to x = 420 and y = 270.
    QCOMPARE(WaitForm()->geometry(), QRect((1000 - 160) / 2, (700 - 160) / 2, 160, 160));
    QVERIFY(WaitForm()->Spinning());
    QWidget other;
    other.resize(400, 300);
    other.show();
    TFWaitForm* same = WaitForm();
    ShowWaitForm(&other);
    QCOMPARE(WaitForm(), same);
    QCOMPARE(WaitForm()->parentWidget(), &other);
    // Positions are relative to the new parent: (400 - 160) / 2 = 120 and (300 - 160) / 2 = 70.
    QCOMPARE(WaitForm()->geometry(), QRect(120, 70, 160, 160));
    const int a = WaitForm()->Angle();
    QTRY_VERIFY_WITH_TIMEOUT(WaitForm()->Angle() != a, 5000);
    CloseWaitForm();
    // A Qt parent deletes its children, so the shared form must leave the local window before that
    // goes out of scope.
    WaitForm()->setParent(&m_main);
}

void TstTimerTask::waitFormClosesByItself() {
    ShowWaitForm(&m_main);
    auto* timer = WaitForm()->findChild<QTimer*>("tmr1");
    QVERIFY(timer);
    QCOMPARE(timer->interval(), 20000);
    QVERIFY(timer->isActive());
    // Shorten the 20-second tick rather than wait for it.
    timer->start(10);
    QTRY_VERIFY_WITH_TIMEOUT(!WaitForm()->isVisible(), 5000);
    // start(10) replaced the interval as well, and the form is shared, so the 20 seconds are put
    // back.
    timer->start(20000);
}

void TstTimerTask::maskFadesInOverOwner() {
    int shown = 0, closed = 0;
    TFWaitMask::SetCompanion([&](QWidget* over, bool on) {
        QCOMPARE(over, &m_main);
        (on ? shown : closed)++;
    });
    TFWaitMask mask(&m_main);
    QVERIFY(!mask.isVisible());
    mask.show();
    QCOMPARE(mask.geometry(), m_main.rect());
    QCOMPARE(shown, 1);
    QTRY_COMPARE_WITH_TIMEOUT(mask.Alpha(), 160, 10000);
    // Waits a little longer to show that the fade stops at 160 rather than running past it.
    QTest::qWait(30);
    QCOMPARE(mask.Alpha(), 160);
    m_main.resize(1100, 760);
    QTRY_COMPARE(mask.geometry(), m_main.rect());
    mask.close();
    QCOMPARE(closed, 1);
    // Shown again it fades in from 0.
    mask.show();
    QVERIFY(mask.Alpha() < 160);
    QTRY_COMPARE_WITH_TIMEOUT(mask.Alpha(), 160, 10000);
    mask.close();
    // The companion is static and outlives the mask, while the lambda refers to locals of this
    // test. Clearing it also lets the next test see the shared spinner.
    TFWaitMask::SetCompanion(nullptr);
}

void TstTimerTask::maskBringsTheSharedSpinner() {
    TFWaitMask mask(&m_main);
    mask.show();
    TFProgress* p = SharedProgress();
    QVERIFY(p->isVisible());
    QVERIFY(p->IsTurning());
    QCOMPARE(p->parentWidget(), &m_main);
    QCOMPARE(p->pos(),
             QPoint((m_main.width() - p->width()) / 2, (m_main.height() - p->height()) / 2));
    // The spinner stays above the dark layer.
    const QObjectList& kids = m_main.children();
    // Qt keeps sibling widgets in stacking order, so a later index means drawn on top.
    QVERIFY(kids.indexOf(p) > kids.indexOf(&mask));
    mask.close();
    QVERIFY(!p->isVisible());
    QVERIFY(!p->IsTurning());
}

QTEST_MAIN(TstTimerTask)
#include "tst_timertask.moc"
