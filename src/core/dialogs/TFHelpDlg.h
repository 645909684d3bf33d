#pragma once
// The HTML notice that shows a screen's help text.
#include <QDialog>

class QLabel;
class QPushButton;
class QTextBrowser;

namespace core {

class TFHelpDlg : public QDialog {
    Q_OBJECT
public:
    explicit TFHelpDlg(QWidget* parent = nullptr);
    QLabel* img1;
    QLabel* AHL_1;
    QTextBrowser* HTC_1;
    QPushButton* btn1;
    int qIdx = 0;  // kept, not used
    int qKind = 0; // kept, not used
};

// Refused (nothing happens) while a help dialog is open.
void ShowHelpDlg(QWidget* owner, const QString& title, const QString& body, int idx = 0,
                 int kind = 0);
void ShowHelpDlgEmpty(QWidget* owner);

} // namespace core
