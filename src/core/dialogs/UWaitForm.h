#pragma once
// The wait window: a small rounded panel with a turning ring, drawn inside the window it waits
// over (no translucent top-level window needed). One instance for the run; a timer closes it
// every 20 seconds from its creation so it never stays for long.
#include <QPointer>
#include <QWidget>

class QTimer;

namespace core {

class TFWaitForm : public QWidget {
    Q_OBJECT
public:
    explicit TFWaitForm(QWidget* owner);

    static constexpr int Side = 160;
    int Angle() const { return m_angle; }
    bool Spinning() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QTimer* m_spin;
    QTimer* tmr1;
    int m_angle = 0;
};

// Shows the wait window centred over over (the main window when null); nothing when there is
// no window to show it in.
void ShowWaitForm(QWidget* over);
void CloseWaitForm();
// The instance, or null before the first use.
TFWaitForm* WaitForm();

} // namespace core
