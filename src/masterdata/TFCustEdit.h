#pragma once
// The partner editor: one supplier or customer created, changed or copied, with its contacts,
// identity, price type, tax data and opening balance.
#include "core/dialogs/TFBase.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QToolButton;
namespace platform {
class QuilloGrid;
}

namespace masterdata {

class ComboColumnDelegate;

class TFCustEdit : public core::TFBase {
    Q_OBJECT
public:
    enum Col { cNo, cLink, cMethod, cNumber, cNote, cButton, cCount };
    explicit TFCustEdit(QWidget* parent = nullptr);

    QString CID = QStringLiteral("0");
    bool isCopy = false;

    QLabel* ALB_Title;
    QLineEdit* AEDT_BH;
    QLineEdit* AEDT_MC;
    QLineEdit* AEDT_Py;
    QComboBox* ACB_Type;
    QToolButton* ATB_Type;
    QComboBox* ACB_Crl;
    QToolButton* ATB_Crl;
    QComboBox* ACB_Fl;
    QComboBox* ACB_PType;
    QLineEdit* AEDT_DWNM;
    QLineEdit* AEDT_CnttTelA;
    QLineEdit* AEDT_Address;
    QLineEdit* AEDT_Wx;
    QLineEdit* AEDT_OpBnk;
    QLineEdit* AEDT_AccNum;
    QLineEdit* AEDT_Dutynum;
    QLineEdit* AEDT_Taxrate;
    QLineEdit* AEDT_Zh;
    QComboBox* ACB_QC;
    QLabel* ALB_YE;
    QDateEdit* ADT_YE;
    QLabel* ALB_Pre;
    QLineEdit* AEDT_Pre;
    QLabel* ALB_Pay;
    QLineEdit* AEDT_Pay;
    platform::QuilloGrid* ASG_1;
    QToolButton* ATB_LXFS;

    void ReadLists();
    void FillData(const core::Json& rec);
    void IdentityRule();
    void DirectionRule();
    void RequestNewCode();
    // The save body {data:{...}, lxfs:[...]}.
    core::Json BuildBody() const;
    void ASG_1AnchorClick(int row, int col, const QString& href);

protected:
    void btn1Click() override;
    void FormShow() override;
    void FormClose() override;
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void ClearForNext();
    void EditContact(int row, int col);
    void ResetContacts();
    ComboColumnDelegate* methods_ = nullptr;
    bool codeTyped_ = false; // the user typed a number: a late proposal must not replace it
    bool pyTyped_ = false;   // the user typed initials: the name no longer overwrites them
    bool loaded_ = false;    // the edited record was read
};

// kind: atNone, atCust, atSupp (core::TAddCustType). Each returns True when a save succeeded.
bool NewCustDlg(QWidget* owner, int kind);
bool EditCustDlg(QWidget* owner, const QString& id);
bool CopyCustDlg(QWidget* owner, const QString& id);

// The value-list editor for "人脉类别", "联系方式" or "发货方式"; true when it saved.
bool EditBasicIn(QWidget* owner, const QString& keyName);

} // namespace masterdata
