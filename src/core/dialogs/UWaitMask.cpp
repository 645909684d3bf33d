/*
 * Hangs the whole effect on the mask's visibility: the show event fits the mask to its owner,
 * brings up the companion and restarts the fade, and the hide event stops the timer and takes the
 * companion down. The companion is one setting shared by every mask.
 */
#include "UWaitMask.h"

#include "RedrawGuard.h"
#include "TFProgress.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

namespace core {

namespace {
TFWaitMask::Companion g_companion;

// By default the shared spinner turns centred over the masked window, above the mask.
void SharedSpinner(QWidget* over, bool shown) {
    if (!shown) {
        HideProgress();
        return;
    }
    TFProgress* p = SharedProgress();
    p->SetOwner(over);
    p->CenterOverOwner();
    p->SetTurning(true);
    p->show();
    p->raise();
    // Paints at once instead of waiting for the event loop, so the spinner is seen even if the
    // caller goes on to block.
    p->repaint();
}

void ShowCompanion(QWidget* over, bool shown) {
    if (g_companion)
        g_companion(over, shown);
    else
        SharedSpinner(over, shown);
}
} // namespace

void TFWaitMask::SetCompanion(Companion companion) {
    g_companion = std::move(companion);
}

TFWaitMask::TFWaitMask(QWidget* owner) : QWidget(owner) {
    setObjectName(QStringLiteral("TFWaitMask"));
    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(1);
    connect(tmr1, &QTimer::timeout, this, [this] {
        // From 0 the alpha reaches 160 after 32 ticks; the 33rd tick stops the timer.
        if (m_alpha < 160) {
            m_alpha += 5;
            update();
        } else {
            tmr1->stop();
        }
    });
    if (owner)
        owner->installEventFilter(this);
    hide();
}

bool TFWaitMask::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void TFWaitMask::showEvent(QShowEvent*) {
    ReleaseRedrawGuards(); // a mask over a window that does not redraw would never appear
    // The event filter skips resizes while the mask is hidden, so the size is taken afresh at each
    // show.
    if (QWidget* owner = parentWidget())
        setGeometry(owner->rect());
    // Done before the companion is shown, so that the spinner's own raise comes last and the mask
    // does not cover it.
    raise();
    ShowCompanion(parentWidget(), true);
    m_alpha = 0;
    tmr1->start();
    update();
}

void TFWaitMask::hideEvent(QHideEvent*) {
    tmr1->stop();
    ShowCompanion(parentWidget(), false);
}

void TFWaitMask::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(65, 65, 65, m_alpha));
}

} // namespace core
