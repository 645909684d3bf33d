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
    // What shows and closes with the mask: by default the shared spinner (TFProgress) centred
    // over the masked window; a companion set here takes its place (empty restores it).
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
