/*
 * Declares two dialogs on the shared core::TFBase, one built around a grid with a reload button
 * and one around a single text field, with a function to open each. ShowCmmdtTypeNewDlg takes the
 * parent's name, level and path from its caller.
 */
#pragma once
// The category tree dialog and the dialog that adds sub-categories.
#include "core/dialogs/TFBase.h"

class QLabel;
class QLineEdit;
class QToolButton;

namespace platform {
class QuilloGrid;
}

namespace masterdata {

class TFCmmdtType : public core::TFBase {
    Q_OBJECT
public:
    // cCount stays last, so it equals the number of columns, here 7, and a new column belongs
    // before it.
    enum Col { cNo, cAct, cText, cName, cPath, cLvl, cId, cCount };
    explicit TFCmmdtType(QWidget* parent = nullptr);

    platform::QuilloGrid* ASG_Tp;
    QToolButton* btn4; // 刷新数据

    void LoadRows(const std::string& answer);
    void ReadRows();
    void AnchorClick(int row, const QString& href);

protected:
    void FormShow() override;
    void FormClose() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void SizeColumns();
};

class TFCmmdtTypeNew : public core::TFBase {
    Q_OBJECT
public:
    explicit TFCmmdtTypeNew(QWidget* parent = nullptr);

    QLabel* lbl2;
    QLineEdit* AEDT_tp;
    QString AType, ALvl, APType;

protected:
    void FormShow() override;
    void btn1Click() override;
};

bool ShowCmmdtTypeDlg(QWidget* owner);
bool ShowCmmdtTypeNewDlg(const QString& parentName, const QString& parentLevel,
                         const QString& parentPath);

} // namespace masterdata
