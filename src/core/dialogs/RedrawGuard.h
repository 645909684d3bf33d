#pragma once
// Holds a window's redrawing off while a screen is built, and turns it back on when it ends,
// whatever happens. Anything that must be seen at once (a modal box with its overlay, the wait
// mask) calls ReleaseRedrawGuards first: child widgets of a window whose updates are off never
// paint, so the guards give way rather than leave the user a frozen window.
#include <QPointer>
#include <QWidget>

namespace core {

class RedrawGuard {
public:
    explicit RedrawGuard(QWidget* w);
    ~RedrawGuard();
    RedrawGuard(const RedrawGuard&) = delete;
    RedrawGuard& operator=(const RedrawGuard&) = delete;

    // Turns redrawing back on now (the destructor then only repaints).
    void Release();

private:
    QPointer<QWidget> w_;
    bool held_ = false;
};

// Releases every guard that is holding a window.
void ReleaseRedrawGuards();

} // namespace core
