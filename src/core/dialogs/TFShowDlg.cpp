/*
 * Dims a window and runs a dialog modally on top of it. ShowDialog lays an overlay over the
 * parent's window and waits in its own event loop. The overlay's timer then runs the dialog,
 * stores whether it ended with mrOk and emits dialogDone, which ends that loop. The result is read
 * from the overlay before the overlay is deleted.
 */
#include "TFShowDlg.h"

#include "RedrawGuard.h"

#include <QEvent>
#include <QEventLoop>
#include <QPainter>

namespace core {

TFShowDlg::TFShowDlg(QWidget* pareForm, QDialog* openDlg)
    : QWidget(pareForm ? pareForm->window() : nullptr), PareForm(pareForm), OpenDlg(openDlg),
      tmrOpD(new QTimer(this)) {
    setObjectName(QStringLiteral("TFShowDlg"));
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    tmrOpD->setObjectName(QStringLiteral("tmrOpD"));
    // The dialog starts from a timer, not from here, so that ShowDialog can show the overlay and
    // enter its loop first; a quit sent to a loop not yet running would be lost.
    tmrOpD->setInterval(50);
    tmrOpD->setSingleShot(true);
    connect(tmrOpD, &QTimer::timeout, this, &TFShowDlg::tmrOpDTimer);
    if (parentWidget())
        parentWidget()->installEventFilter(this);
    placeOverParent();
    alpha_ = 160;
    tmrOpD->start();
}

void TFShowDlg::placeOverParent() {
    QWidget* host = parentWidget();
    if (!host)
        return;
    // Inside a 1-px margin of the covered window, whatever its size or state.
    setGeometry(1, 1, qMax(0, host->width() - 2), qMax(0, host->height() - 2));
    raise();
}

bool TFShowDlg::eventFilter(QObject* watched, QEvent* event) {
    // Qt does not resize a plain child widget with its parent, so the overlay follows the host
    // itself.
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        placeOverParent();
    return QWidget::eventFilter(watched, event);
}

void TFShowDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, alpha_));
}

void TFShowDlg::tmrOpDTimer() {
    tmrOpD->stop();
    int result = mrNone;
    try {
        if (OpenDlg)
            result = OpenDlg->exec();
    } catch (...) {
        result = mrNone;
    }
    ReturnV = (result == mrOk);
    closeDlg = true;
    hide();
    emit dialogDone();
}

bool ShowDialog(QWidget* parent, QDialog* dialog) {
    if (!dialog)
        return false;
    ReleaseRedrawGuards(); // the box and its overlay must paint, also while a screen is built
    if (!parent) {
        int r = mrNone;
        try {
            r = dialog->exec();
        } catch (...) {
            r = mrNone;
        }
        return r == mrOk;
    }
    QPointer<TFShowDlg> overlay = new TFShowDlg(parent, dialog);
    overlay->show();
    // Our own loop keeps the window behind painting until the overlay has run the dialog.
    QEventLoop loop;
    QObject::connect(overlay, &TFShowDlg::dialogDone, &loop, &QEventLoop::quit);
    // If the parent window dies and takes the overlay with it, this ends the wait, and the cleared
    // QPointer below gives false.
    QObject::connect(overlay, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
    const bool ret = overlay ? overlay->ReturnV : false;
    delete overlay.data();
    return ret;
}

} // namespace core
