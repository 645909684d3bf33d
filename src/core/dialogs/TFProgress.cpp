/*
 * Keeps the user waiting under a turning ring while work runs, with events still processed. Waits
 * run a nested event loop under an InputBlock, whose application-wide filter swallows user input
 * except in modal dialogs opened later. Calls share one panel through counted claims that take
 * effect after a delay, while SharedProgress gives a separate panel that callers show and hide
 * themselves. RunOffUiThread moves work to a worker thread; RunWithProgress runs its callback on
 * the UI thread.
 */
#include "TFProgress.h"

#include "core/util/SessionHost.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <memory>
#include <vector>

namespace core {

namespace {

constexpr int kPanelSize = 160;
constexpr int kSpinW = 98;
constexpr int kSpinH = 99;
constexpr int kStepMs = 50;

// One entry per active InputBlock: the modal widget that was active when it began.
std::vector<QPointer<QWidget>> g_blockLevels;
int g_swallowed = 0;

// Painting, timers and other events not listed pass through, so the screen stays alive during a
// wait.
bool IsUserInput(QEvent* e) {
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::ContextMenu:
    case QEvent::Drop:
        return true;
    case QEvent::Close:
        // The user closing a window mid-call; programmatic closes go through.
        return e->spontaneous();
    default:
        return false;
    }
}

// True when obj belongs to a modal dialog that opened after the innermost block began.
bool InNewerModal(QObject* obj) {
    QWidget* modal = QApplication::activeModalWidget();
    // A dialog that was already modal when the innermost block began is part of what is blocked.
    // One opened during the wait, such as a message box, must accept input or the user could not
    // answer it.
    if (!modal || g_blockLevels.empty() || g_blockLevels.back() == modal)
        return false;
    if (auto* w = qobject_cast<QWidget*>(obj))
        return w->window() == modal;
    // Native input reaches the QWindow before the widget inside it, so both kinds of receiver must
    // be let through.
    if (auto* win = qobject_cast<QWindow*>(obj))
        return modal->windowHandle() == win;
    return false;
}

class InputFilter : public QObject {
public:
    bool eventFilter(QObject* obj, QEvent* e) override {
        if (!IsUserInput(e) || InNewerModal(obj))
            return false;
        ++g_swallowed;
        return true;
    }
};

InputFilter* g_filter = nullptr;

// Panels are children of their owner window and die with it; QPointer makes that visible as null,
// and the panel is created again when next needed.
QPointer<TFProgress> g_shared;
QPointer<TFProgress> g_callPanel;
int g_callPanelUsers = 0;

// One waiting call's claim on the call panel, taken when its delay has passed.
class CallPanelClaim {
public:
    ~CallPanelClaim() { Release(); }
    void Take() {
        if (taken_)
            return;
        taken_ = true;
        // Only the first claim shows the panel. With two waits the count goes 1, 2, and the panel
        // hides when it is back at 0. If the owner destroyed the panel meanwhile, a later claim
        // makes a new one.
        if (g_callPanelUsers++ > 0 && g_callPanel)
            return;
        if (!g_callPanel)
            g_callPanel = new TFProgress(ProgressOwner());
        else
            g_callPanel->SetOwner(ProgressOwner());
        g_callPanel->CenterOverOwner();
        g_callPanel->SetTurning(true);
        g_callPanel->show();
        g_callPanel->raise();
    }
    void Release() {
        if (!taken_)
            return;
        taken_ = false;
        if (--g_callPanelUsers > 0 || !g_callPanel)
            return;
        g_callPanel->SetTurning(false);
        g_callPanel->hide();
    }

private:
    bool taken_ = false;
};

} // namespace

// Each block records the modal widget of its moment, null if there is none. Nested blocks share a
// single filter.
InputBlock::InputBlock() {
    g_blockLevels.emplace_back(QApplication::activeModalWidget());
    if (!g_filter && qApp) {
        g_filter = new InputFilter;
        qApp->installEventFilter(g_filter);
    }
}

InputBlock::~InputBlock() {
    // Removes the last level, so blocks must end in reverse order of creation, as local variables
    // do. The filter goes with the last block.
    g_blockLevels.pop_back();
    if (g_blockLevels.empty() && g_filter) {
        if (qApp)
            qApp->removeEventFilter(g_filter);
        delete g_filter;
        g_filter = nullptr;
    }
}

bool InputBlock::Active() {
    return !g_blockLevels.empty();
}
int InputBlock::SwallowedCount() {
    return g_swallowed;
}

// While a login dialog exists it takes precedence over the main window. With neither, the result
// is null and the panel becomes a top-level window.
QWidget* ProgressOwner() {
    if (QWidget* login = LoginDialog())
        return login;
    return SessionHost().MainWindow();
}

TFProgress::TFProgress(QWidget* owner) : QWidget(nullptr) {
    setObjectName(QStringLiteral("TFProgress"));
    setFocusPolicy(Qt::NoFocus);
    // The panel takes neither activation nor mouse events; keeping input out is the job of
    // InputBlock.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(kPanelSize, kPanelSize);
    SetOwner(owner ? owner : ProgressOwner());
}

TFProgress::~TFProgress() {
    // Deleted mid-wait (its owner window went away): end the wait rather than leave it hanging.
    if (loop_)
        loop_->quit();
    if (owner_)
        owner_->removeEventFilter(this);
}

void TFProgress::SetOwner(QWidget* owner) {
    // placed_ tells the first call from a repeat: a first call with a null owner would otherwise
    // match the null owner_ and skip the window setup.
    if (placed_ && owner_ == owner)
        return;
    placed_ = true;
    // Changing the parent or the window flags hides a widget, so its visibility is noted here and
    // restored at the end.
    const bool wasVisible = isVisible();
    if (owner_)
        owner_->removeEventFilter(this);
    owner_ = owner;
    if (owner) {
        setParent(owner);
        setWindowFlags(Qt::Widget);
        owner->installEventFilter(this); // stay centred when the owner resizes
    } else {
        setParent(nullptr);
        setWindowFlags(Qt::FramelessWindowHint | Qt::Tool | Qt::WindowStaysOnTopHint |
                       Qt::WindowDoesNotAcceptFocus);
        QPainterPath path;
        path.addRoundedRect(QRectF(0, 0, kPanelSize, kPanelSize), 7.5, 7.5);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
    // A new child would otherwise show with its owner.
    if (wasVisible)
        show();
    else
        hide();
}

void TFProgress::CenterOverOwner() {
    QRect area;
    // A child is placed in its owner's coordinates: in an owner of 1000 by 600 the 160 pixel panel
    // goes to (420, 220). Without an owner, the screen's free area is used.
    if (owner_)
        area = owner_->rect();
    else if (QScreen* s = QGuiApplication::primaryScreen())
        area = s->availableGeometry();
    if (area.isEmpty())
        return;
    move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
}

// An id of 0 means stopped. Repeated calls with the same value change nothing, so a second timer
// is not started over the first.
void TFProgress::SetTurning(bool on) {
    if (on && !timerId_)
        timerId_ = startTimer(kStepMs);
    else if (!on && timerId_) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

bool TFProgress::IsTurning() const {
    return timerId_ != 0;
}

// Blocks until Finish or the panel's destruction. If Finish came first, closeDlg is set and the
// call returns at once instead of waiting for an end that has passed.
void TFProgress::ShowAndWait(bool show) {
    if (closeDlg)
        return;
    InputBlock block;
    SetTurning(true);
    if (show) {
        CenterOverOwner();
        this->show();
        raise();
    }
    QPointer<TFProgress> self(this);
    QEventLoop loop;
    loop_ = &loop;
    loop.exec();
    // The panel may have been deleted inside the loop, and then no member may be touched.
    if (!self)
        return;
    loop_ = nullptr;
    SetTurning(false);
    if (show)
        hide();
}

// Further calls do nothing, so finished is emitted once. closeDlg is set before the loop quits,
// which also covers a Finish that comes before the wait.
void TFProgress::Finish() {
    if (closeDlg)
        return;
    closeDlg = true;
    SetTurning(false);
    if (loop_)
        loop_->quit();
    emit finished();
}

void TFProgress::timerEvent(QTimerEvent* e) {
    if (e->timerId() != timerId_)
        return QWidget::timerEvent(e);
    // Twelve steps of 30 degrees make a turn, 600 ms at 50 ms a step; 330 + 30 wraps to 0.
    angle_ = (angle_ + 30) % 360;
    if (isVisible())
        update();
}

bool TFProgress::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_ && event->type() == QEvent::Resize && isVisible())
        CenterOverOwner();
    return QWidget::eventFilter(watched, event);
}

void TFProgress::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A faint white panel lets the screen show through; the ring stays solid.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 80));
    p.drawRoundedRect(QRectF(rect()), 7.5, 7.5);
    const QRectF ring((width() - kSpinW) / 2.0, (height() - kSpinH) / 2.0, kSpinW, kSpinH);
    // The pen is 8 wide and centred on the path, so the inset keeps the stroke inside the ring's
    // box.
    const QRectF inner = ring.adjusted(8, 8, -8, -8);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(215, 215, 215, 120), 8, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(inner);
    // With angle_ at 30 the arc starts at 60 degrees, 960 in Qt units, and its span of -1600
    // covers 100 degrees clockwise.
    p.setPen(QPen(QColor(0, 122, 204), 8, Qt::SolidLine, Qt::RoundCap));
    // Qt angles: 1/16 degree, counter-clockwise; turn clockwise.
    p.drawArc(inner, (90 - angle_) * 16, -100 * 16);
}

TFProgress* SharedProgress() {
    if (!g_shared)
        g_shared = new TFProgress(ProgressOwner());
    return g_shared.data();
}

void ShowProgressCentered() {
    TFProgress* p = SharedProgress();
    // The owner is looked up on each showing, since the login dialog may have given way to the
    // main window.
    p->SetOwner(ProgressOwner());
    p->CenterOverOwner();
    p->SetTurning(true);
    p->show();
    p->raise();
}

void HideProgress() {
    if (!g_shared)
        return;
    g_shared->SetTurning(false);
    g_shared->hide();
}

// Null until a claim first creates the panel, and again after its owner has destroyed it.
TFProgress* CallProgressPanel() {
    return g_callPanel.data();
}

void WaitWithProgress(QObject* sender, const char* finishedSignal,
                      const std::function<bool()>& done, bool show) {
    if (done())
        return;
    InputBlock block;
    QEventLoop loop;
    QObject::connect(sender, finishedSignal, &loop, SLOT(quit()));
    // The sender may go away mid-wait (its owner closed): the wait ends with it.
    QObject::connect(sender, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Declared before the timer, whose handler refers to it, so it outlives the timer. Its
    // destructor gives the panel back, and a wait shorter than the delay never shows one.
    CallPanelClaim claim;
    QTimer delay;
    if (show) {
        delay.setSingleShot(true);
        QObject::connect(&delay, &QTimer::timeout, &loop, [&claim] { claim.Take(); });
        delay.start(kProgressDelayMs);
    }
    // Asked again after connecting: work that finished between the first check and the connection
    // would have sent its signal unheard, and the loop would not end.
    if (!done())
        loop.exec();
}

void RunOffUiThread(const std::function<void()>& work, bool show) {
    QCoreApplication* app = QCoreApplication::instance();
    // A caller on another thread, or one without an application object, runs the work directly, as
    // the nested loop and the panel belong to the UI thread.
    if (!app || QThread::currentThread() != app->thread()) {
        work();
        return;
    }
    std::unique_ptr<QThread> worker(QThread::create(work));
    worker->start();
    WaitWithProgress(
        worker.get(), SIGNAL(finished()), [&worker] { return worker->isFinished(); }, show);
    // Joins the thread before the pointer deletes it, because destroying a QThread that is still
    // running aborts the program.
    worker->wait();
}

bool RunWithProgress(const std::string& data, TReadDataToGridEvent onDone) {
    QPointer<TFProgress> progress = new TFProgress;
    TFProgress* raw = progress.data();
    // The zero timer fires inside ShowAndWait's loop, so the panel is already shown when the
    // callback starts. data and onDone are captured by value, and an empty onDone just ends the
    // wait.
    QTimer::singleShot(0, raw, [raw, data, onDone] {
        if (onDone)
            onDone(data);
        raw->Finish();
    });
    raw->ShowAndWait(true);
    delete progress.data();
    return true;
}

} // namespace core
