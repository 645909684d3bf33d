#pragma once
// The base of the modal dialogs: button bar (OK, close), header with icon and description, a
// blinking tip line, busy captions for save buttons, keyboard helpers that drop combos down, and
// the closing rule: the final result is OK exactly when the dialog saved something (isEdit).
#include "TFShowDlg.h"
#include "core/util/UColumnDef.h"

#include <QDialog>
#include <QString>

class QAbstractButton;
class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace platform {
class PictureContainer;
}

namespace core {

class TFBase : public QDialog {
    Q_OBJECT
public:
    explicit TFBase(QWidget* parent = nullptr);

    bool isEdit = false;
    bool IsKey = false;
    bool qIsKeyMoveMy = false;
    int flashI = 0;

    // Components descendants address by name.
    QWidget* APNL_1;   // bottom bar
    QFrame* shp1;      // line above it
    QLabel* AHL_1;     // tip line
    QPushButton* btn1; // 确定
    QPushButton* btn2; // 关闭
    QWidget* APNL_2;   // client panel
    QWidget* APNL_3;   // header
    QLabel* img1;
    platform::PictureContainer* PC_Base; // pictures by name for the dialog's HTML
    QLabel* AHL_2;                       // description
    QLabel* AHL_Hint;
    QFrame* SHP_1;
    QTimer* tmr1;
    // Where descendants put their own controls (inside APNL_2, below the header).
    QVBoxLayout* ContentLayout() const { return content_; }

    // The dialog's modal result so far (mrNone while open); a non-zero value ends the dialog.
    int ModalResult() const { return modalResult_; }
    void SetModalResult(int result);

    QString SaveBtn(QAbstractButton* button);
    void HfSaveBtn(QAbstractButton* button, const QString& caption);
    void SetFocusTo(QWidget* control);
    static QString SetPAlg(const QString& html);
    void SetTipText(const QString& messTxt, bool isOk);
    static QString GetHtmlBtn(THtmlBtn btnType);

    // Keyboard helpers, bound per control.
    void BindAEDTKeyUp(QWidget* edit);
    void BindCbbEnter(QComboBox* combo);
    void BindACBKeyPress(QWidget* control);
    void BindComboBoxKeyDown(QWidget* control);
    void BindComboBoxEnter(QComboBox* combo);

    void tmr1Timer();

public slots:
    void done(int r) override;
    void reject() override;

protected:
    // Descendants override and call the base first.
    virtual void btn1Click();
    virtual void btn2Click();
    virtual void FormShow();
    virtual void FormClose();

    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int FormCloseQuery() const { return isEdit ? mrOk : mrClose; }
    void dropDown(QComboBox* combo);
    void Bind(QWidget* control, int flag); // marks the handlers a control is bound to
    QVBoxLayout* content_;
    int modalResult_ = mrNone;
    bool closing_ = false;
    bool escPressed_ = false;
};

} // namespace core
