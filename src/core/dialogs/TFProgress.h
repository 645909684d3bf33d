#pragma once
// The turning wait indicator and the waiting loop behind every blocking call. The panel is a
// child widget painted inside the owner window (login dialog, else main window), so it needs no
// translucent top-level window; it never takes the focus.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <string>

class QEventLoop;

namespace core {

class TFProgress : public QWidget {
    Q_OBJECT
public:
    // owner null: the login dialog if it exists, else the main window; a frameless top-level
    // panel when neither exists.
    explicit TFProgress(QWidget* owner = nullptr);
    ~TFProgress() override;

    // The message-pumping wait: paints and runs timers, swallows user input, and returns once
    // Finish() has been called. Shows the panel centred over its owner when show is true.
    void ShowAndWait(bool show);
    // Ends the run (closeDlg turns true) and the wait, if one is running.
    void Finish();
    bool closeDlg = false;
    std::string returnData;

    // Spinner animation on or off (on only while a run is active).
    void SetTurning(bool on);
    bool IsTurning() const;
    int Angle() const { return angle_; }

    // Places the panel over the centre of its owner (or of the screen when it has none).
    void CenterOverOwner();
    // Moves the panel into another owner window.
    void SetOwner(QWidget* owner);

signals:
    void finished();

protected:
    void paintEvent(QPaintEvent*) override;
    void timerEvent(QTimerEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> owner_;
    bool placed_ = false;
    int timerId_ = 0;
    int angle_ = 0;
    QEventLoop* loop_ = nullptr;
};

// The owner of progress panels and gateway messages: login dialog while it exists, else the
// main window (may be null).
QWidget* ProgressOwner();

// Swallows mouse, key and wheel input (and user close requests) to every window of the
// application while it lives; painting and timers go on. Nests. A modal dialog opened after
// the block began (a message box) still gets its input.
class InputBlock {
public:
    InputBlock();
    ~InputBlock();
    InputBlock(const InputBlock&) = delete;
    InputBlock& operator=(const InputBlock&) = delete;
    static bool Active();
    static int SwallowedCount(); // input events swallowed so far (tests)
};

// The shared panel for short waits (list paging): shown centred over the owner without
// activation, and hidden again.
TFProgress* SharedProgress();
void ShowProgressCentered();
void HideProgress();

// The waiting loop of a blocking call: input blocked, painting and timers going on, until
// `finished` fires (or has fired). With show set, the call panel appears over the progress owner
// only once the wait has lasted kProgressDelayMs, so short calls never flash it. The panel is
// created once and shared by all calls (nested waits keep it up until the outermost ends).
constexpr int kProgressDelayMs = 150;
void WaitWithProgress(QObject* sender, const char* finishedSignal,
                      const std::function<bool()>& done, bool show);
// Runs work on a worker thread while the calling (main) thread waits as WaitWithProgress does,
// so the window keeps painting; without an application object, or off the main thread, the
// work runs in place. The work touches no widget.
void RunOffUiThread(const std::function<void()>& work, bool show);
// The panel of blocking calls (null until a call first showed it).
TFProgress* CallProgressPanel();

using TReadDataToGridEvent = std::function<void(const std::string& data)>;
// Shows the spinner, then hands data to onDone on the main thread from inside the wait;
// returns true once done.
bool RunWithProgress(const std::string& data, TReadDataToGridEvent onDone);

} // namespace core
