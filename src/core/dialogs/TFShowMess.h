#pragma once
// The client's one message box: a Yes/No question (kind 0) or an OK-only information (any other
// kind), shown over a dimmed owner through ShowDialog.
#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;

namespace core {

class TFShowMess : public QDialog {
    Q_OBJECT
public:
    explicit TFShowMess(QWidget* parent = nullptr);
    QPointer<QWidget> PareForm;
    QString pMessText;
    int DlgType = 1;
    bool closeDlg = false;

    QLabel* img1; // question icon
    QLabel* img2; // information icon
    QLabel* AHL_1;
    QPushButton* AGB_Ok;
    QPushButton* AGB_No;

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* e) override;
};

// The message as laid out for the box: a <BR> before the 21st visible character of each line
// (tags do not count), and a 20-px indent in front of a text of fewer than 8 visible characters.
QString LayoutMessText(const QString& html);

// True when the Yes/OK button was pressed.
bool ShowMessDlg(QWidget* parent, const QString& html, int kind);

// Makes ShowInfoMess and ShowAskMess use this box (called once at start-up).
void InstallMessageDialogs();

} // namespace core
