/*
 * Declares the dialog that edits one value list, chosen by the key name given to the constructor.
 * ShowBasicinDlg creates, shows and deletes it, and the list is loaded when the form is shown.
 */
#pragma once
// One named value list ("商品标签", "结算账户", ...), edited as rows.
#include "core/dialogs/TFBase.h"

class QLabel;

namespace platform {
class QuilloGrid;
}

namespace masterdata {

class TFBasicin : public core::TFBase {
    Q_OBJECT
public:
    explicit TFBasicin(const QString& keyName, QWidget* parent = nullptr);

    platform::QuilloGrid* ASG_1;
    QLabel* lbl_Title;
    QString qKeyName;

    void LoadList();
    void AddRow();
    void DeleteRow(int row);
    QStringList Items() const;
    bool Save();

protected:
    void FormShow() override;
    void btn1Click() override;

private:
    void RenumberRows();
    void EditItem(int row);
};

bool ShowBasicinDlg(QWidget* owner, const QString& keyName);

} // namespace masterdata
