#pragma once
// The one-line text input dialog.
#include "TFBase.h"

class QLabel;
class QLineEdit;

namespace core {

class TFInputDlg : public TFBase {
    Q_OBJECT
public:
    explicit TFInputDlg(QWidget* parent = nullptr);
    QLabel* lbl_MC;
    QLineEdit* AEDT_MC;

protected:
    void btn1Click() override;
    void btn2Click() override;
    void FormShow() override;
};

// True when the user confirmed a non-empty entry; text is the entry without special characters.
// Refused (False, text unchanged) while another input dialog is open.
bool InputDlg(QWidget* owner, const QString& label, const QString& prompt, QString& text);

} // namespace core
