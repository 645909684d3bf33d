#pragma once
// The wait mask: a dark layer over the whole owner window that fades in (alpha 0 to 160 in steps
// of 5) while the shared progress spinner shows over it. Drawn inside the owner, following its
// size.
#include <QWidget>
#include <functional>

class QTimer;

namespace core {

class TFWaitMask : public QWidget {
    Q_OBJECT
public:
    explicit TFWaitMask(QWidget* owner);

    int Alpha() const { return m_alpha; }
    // The shared spinner window registers how it is shown and closed with the mask.
    using Companion = std::function<void(QWidget* over, bool shown)>;
    static void SetCompanion(Companion companion);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer* tmr1;
    int m_alpha = 0;
};

} // namespace core
