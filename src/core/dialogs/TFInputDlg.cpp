/*
 * Asks for one line of text in a TFBase dialog. OK accepts only a non-empty entry and marks it
 * through isEdit, from which the base derives the result; InputDlg then reads the field and
 * deletes the dialog.
 */
#include "TFInputDlg.h"

#include "DialogGuard.h"
#include "core/util/MessageSink.h"
#include "core/util/UPublicFun.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

namespace core {

TFInputDlg::TFInputDlg(QWidget* parent) : TFBase(parent) {
    setObjectName(QStringLiteral("TFInputDlg"));
    setWindowTitle(QStringLiteral("请输入内容"));
    resize(420, 200);
    AHL_Hint->hide();
    auto* row = new QHBoxLayout;
    lbl_MC = new QLabel(QStringLiteral("单号"), APNL_2);
    lbl_MC->setObjectName(QStringLiteral("lbl_MC"));
    AEDT_MC = new QLineEdit(APNL_2);
    AEDT_MC->setObjectName(QStringLiteral("AEDT_MC"));
    lbl_MC->setBuddy(AEDT_MC);
    row->addWidget(lbl_MC);
    row->addWidget(AEDT_MC, 1);
    ContentLayout()->addLayout(row);
    ContentLayout()->addStretch(1);
    // Enter moves on to OK.
    connect(AEDT_MC, &QLineEdit::returnPressed, this, [this] { btn1->setFocus(); });
}

void TFInputDlg::FormShow() {
    TFBase::FormShow();
    AEDT_MC->setFocus();
}

void TFInputDlg::btn1Click() {
    TFBase::btn1Click();
    // Tests the raw text, so an entry of spaces counts as filled. isEdit is set first because
    // SetModalResult closes at once and takes the result from it.
    if (!AEDT_MC->text().isEmpty()) {
        isEdit = true;
        SetModalResult(mrOk);
        return;
    }
    ShowInfoMess(this, QStringLiteral("请输入") + lbl_MC->text());
    SetFocusTo(AEDT_MC);
}

void TFInputDlg::btn2Click() {
    TFBase::btn2Click();
    isEdit = false;
    SetModalResult(mrClose);
}

// The text is copied out after a cancel too, so callers go by the return value. If the dialog was
// destroyed while open, text keeps its old value.
bool InputDlg(QWidget* owner, const QString& label, const QString& prompt, QString& text) {
    DialogGuard<TFInputDlg> guard;
    if (guard.refused())
        return false;
    QPointer<TFInputDlg> dlg = new TFInputDlg(owner);
    dlg->AHL_2->setText(prompt);
    dlg->lbl_MC->setText(label);
    const bool ok = ShowDialog(owner, dlg);
    if (dlg) {
        text = DropSpecialChars(dlg->AEDT_MC->text());
        delete dlg.data();
    }
    return ok;
}

} // namespace core
