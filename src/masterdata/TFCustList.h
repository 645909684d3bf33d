#pragma once
// The partner picker: one supplier, customer or partner from the service's partner list.
#include "core/dialogs/TFBase.h"

#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
namespace platform {
class QuilloGrid;
}

namespace masterdata {

class TFCustList : public core::TFBase {
    Q_OBJECT
public:
    explicit TFCustList(QWidget* parent = nullptr);

    QString selName_R;
    QString selCode_R;
    QString selID_R;

    QLineEdit* AEDT_MC;
    QComboBox* ACB_Type;
    QComboBox* ACB_CustOrSupp;
    QPushButton* ATB_1;
    QLabel* AL_Hint;
    platform::QuilloGrid* ASG_Tp;

    void ATB_1Click(); // 查询

protected:
    void btn1Click() override;
    void btn2Click() override;
    void FormShow() override;
};

// kind: 0 any partner, 1 customer, 2 supplier (wire::PartnerIdentity). The chosen partner's
// name, number and ID (all empty without a choice); True when a partner was chosen.
bool SelectCustDlg(QWidget* owner, QString& name, QString& code, QString& id, int kind);

} // namespace masterdata
