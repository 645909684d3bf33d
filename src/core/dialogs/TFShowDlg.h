#pragma once
// The dimmed modal display: a black overlay at 160/255 laid over the owner window (as a child
// widget, so no compositor is needed) while the dialog runs modally on top of it.
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace core {

// Modal results as the dialogs report them.
enum ModalResult { mrNone = 0, mrOk = 1, mrCancel = 2, mrYes = 6, mrNo = 7, mrClose = 8 };

class TFShowDlg : public QWidget {
    Q_OBJECT
public:
    TFShowDlg(QWidget* pareForm, QDialog* openDlg);
    QPointer<QWidget> PareForm;
    QPointer<QDialog> OpenDlg;
    bool closeDlg = false;
    bool ReturnV = false;
    int alpha() const { return alpha_; }

signals:
    void dialogDone();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placeOverParent();
    void tmrOpDTimer();
    QTimer* tmrOpD;
    int alpha_ = 160;
};

// Shows the dialog modally over a dim overlay covering parent's window; True when the dialog's
// final result is OK. With no parent the dialog runs without an overlay.
bool ShowDialog(QWidget* parent, QDialog* dialog);

} // namespace core
