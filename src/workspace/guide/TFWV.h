#pragma once
// The welcome picture: a borderless picture window with a close button and a "don't show again"
// box that writes the iswv setting at once.
#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace workspace {

class TFWV : public QDialog {
    Q_OBJECT
public:
    explicit TFWV(QWidget* parent = nullptr);

    QLabel* img_Back;
    QLabel* lbl_Mark;
    QList<QLabel*> lines;
    QPushButton* btn_Close;
    QCheckBox* chk_NoShow;

    // The picture the window shows, drawn here.
    static QPixmap Picture(const QSize& size);
};

// Whether the picture is to be skipped at start.
bool WelcomePictureOff();
void ShowWelcomePicture(QWidget* owner);

} // namespace workspace
