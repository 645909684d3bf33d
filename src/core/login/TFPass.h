#pragma once
// The logged-in user's password change. The old password is checked against the session first;
// after the service took the new one, the session, the cached offline check and the cached user
// table follow it.
#include "core/dialogs/TFBase.h"

class QLabel;
class QLineEdit;

namespace core {

class TFPass : public TFBase {
    Q_OBJECT
public:
    explicit TFPass(QWidget* parent = nullptr);

    QLabel* lbl_Old;
    QLabel* lbl_New;
    QLabel* lbl_New2;
    QLineEdit* AEDT_Old;
    QLineEdit* AEDT_New;
    QLineEdit* AEDT_New2;
    // S.US_PASS when the dialog was created: the password scrambled with the cached-answer key.
    QString OldPass;

    void savedata();

protected:
    void btn1Click() override;
    void btn2Click() override;
    void FormShow() override;
};

// False for the demo account (with its refusal), while another one is open, or when nothing
// was changed.
bool ShowChangePass(QWidget* owner);

} // namespace core
