/*
 * Shows one modal help notice at a time: the entry function fills a fresh dialog with title and
 * HTML, runs it through ShowDialog and deletes it afterwards.
 */
#include "TFHelpDlg.h"

#include "DialogGuard.h"
#include "TFShowDlg.h"
#include "core/util/SessionHost.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace core {

TFHelpDlg::TFHelpDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("TFHelpDlg"));
    setWindowTitle(QStringLiteral("Quillo"));
    resize(560, 420);
    auto* lay = new QVBoxLayout(this);
    auto* head = new QHBoxLayout;
    img1 = new QLabel(this);
    img1->setObjectName(QStringLiteral("img1"));
    img1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    AHL_1 = new QLabel(this);
    AHL_1->setObjectName(QStringLiteral("AHL_1"));
    AHL_1->setTextFormat(Qt::RichText);
    head->addWidget(img1);
    head->addWidget(AHL_1, 1);
    lay->addLayout(head);
    HTC_1 = new QTextBrowser(this);
    HTC_1->setObjectName(QStringLiteral("HTC_1"));
    // Clicking a link leaves the browser on the help text, as it neither navigates nor opens
    // anything itself.
    HTC_1->setOpenLinks(false);
    lay->addWidget(HTC_1, 1);
    btn1 = new QPushButton(QStringLiteral("关闭"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    lay->addWidget(btn1, 0, Qt::AlignRight);
    connect(btn1, &QPushButton::clicked, this, &QDialog::reject);
}

void ShowHelpDlg(QWidget* owner, const QString& title, const QString& body, int idx, int kind) {
    // Held until the function returns, so a call made from the dialog's own event loop is turned
    // away.
    DialogGuard<TFHelpDlg> guard;
    if (guard.refused())
        return;
    if (!owner)
        owner = SessionHost().MainWindow();
    QWidget* main = SessionHost().MainWindow();
    // The main window is the preferred parent even when another owner is given; ShowDialog still
    // receives that owner. The QPointer turns null if the parent destroys the dialog meanwhile,
    // and deleting null is harmless.
    QPointer<TFHelpDlg> dlg = new TFHelpDlg(main ? main : owner);
    dlg->AHL_1->setText(title);
    dlg->HTC_1->setHtml(body);
    dlg->qIdx = idx;
    dlg->qKind = kind;
    ShowDialog(owner, dlg);
    delete dlg.data();
}

void ShowHelpDlgEmpty(QWidget* owner) {
    ShowHelpDlg(owner, QString(), QString(), 0, 0);
}

} // namespace core
