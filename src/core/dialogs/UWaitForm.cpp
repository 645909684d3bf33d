/*
 * Creates, places and paints the single waiting panel. ShowWaitForm builds it on first use or
 * moves it to another window, centres it and shows it; CloseWaitForm merely hides it, so the same
 * object serves the next wait. The show and hide events start and stop the animation timer, so the
 * ring costs nothing while hidden.
 */
#include "UWaitForm.h"

#include "core/util/SessionHost.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace core {

namespace {
// Becomes null by itself when the window that owns the panel is destroyed; the next ShowWaitForm
// then builds a new one.
QPointer<TFWaitForm> g_waitForm;
}

TFWaitForm::TFWaitForm(QWidget* owner) : QWidget(owner) {
    setObjectName(QStringLiteral("TFWaitForm"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(Side, Side);
    m_spin = new QTimer(this);
    m_spin->setObjectName(QStringLiteral("AdvCircularProgress1"));
    m_spin->setInterval(50);
    connect(m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        update();
    });
    tmr1 = new QTimer(this);
    tmr1->setObjectName(QStringLiteral("tmr1"));
    tmr1->setInterval(20000);
    connect(tmr1, &QTimer::timeout, this, &QWidget::hide);
    tmr1->start();
    hide();
}

bool TFWaitForm::Spinning() const {
    return m_spin->isActive();
}

void TFWaitForm::showEvent(QShowEvent*) {
    m_spin->start();
}
void TFWaitForm::hideEvent(QHideEvent*) {
    m_spin->stop();
}

void TFWaitForm::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath panel;
    panel.addRoundedRect(QRectF(rect()), 7.5, 7.5);
    // Alpha 80 of 255, as the window blend was.
    p.fillPath(panel, QColor(0, 0, 0, 80));
    const QRectF ring(0, 0, 98, 99);
    const QRectF r = ring.translated((width() - ring.width()) / 2, (height() - ring.height()) / 2)
                         .adjusted(8, 8, -8, -8);
    // Twelve arcs of 12 degrees, 30 degrees apart, with alpha rising from 40 to 238. m_angle also
    // moves by 30, so each tick shifts the brightness by exactly one arc. drawArc counts in
    // sixteenths of a degree, and the negative start turns the ring clockwise.
    for (int i = 0; i < 12; ++i) {
        const int a = (m_angle + i * 30) % 360;
        QColor c(255, 255, 255, 40 + i * 18);
        p.setPen(QPen(c, 6, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(r, -a * 16, 12 * 16);
    }
}

TFWaitForm* WaitForm() {
    return g_waitForm;
}

void ShowWaitForm(QWidget* over) {
    if (!over)
        over = SessionHost().MainWindow();
    if (!over)
        return;
    if (!g_waitForm)
        g_waitForm = new TFWaitForm(over);
    else if (g_waitForm->parentWidget() != over)
        g_waitForm->setParent(over);
    g_waitForm->move((over->width() - TFWaitForm::Side) / 2,
                     (over->height() - TFWaitForm::Side) / 2);
    g_waitForm->raise();
    // setParent hides a widget, so this is needed even when the panel was already visible over
    // another window.
    g_waitForm->show();
}

void CloseWaitForm() {
    if (g_waitForm)
        g_waitForm->hide();
}

} // namespace core
