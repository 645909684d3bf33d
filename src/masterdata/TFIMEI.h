#pragma once
// The serial-number entry of one incoming document line: a list of serial numbers with a
// generator for runs of consecutive numbers, and the line's unit price.
#include "core/dialogs/TFBase.h"

#include <QString>

class QLineEdit;
class QPushButton;
class QSpinBox;
namespace platform {
class QuilloGrid;
}

namespace masterdata {

class TFIMEI : public core::TFBase {
    Q_OBJECT
public:
    explicit TFIMEI(QWidget* parent = nullptr);

    QLineEdit* AEDT_Price;
    QLineEdit* AEDT_ZKJ; // the base serial number
    QSpinBox* ASE_S;
    QSpinBox* ASE_E;
    QSpinBox* ASE_Inc;
    QPushButton* ATB_btn3; // 批量生成
    platform::QuilloGrid* ASG_M;

    void SetIMEI(const QString& list);
    QString GetIMEI() const;
    void Generate();

protected:
    void btn1Click() override;
    void btn2Click() override;
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BaseChanged(const QString& text);
    void NumberRows();
    int NumberCount() const;
};

// serialList: comma list of serial numbers in and out; price: the line's unit price text in and
// out (editable when priceEditable). Both are written back in every case; True on OK.
bool InputIMEIDlg(QWidget* owner, QString& serialList, QString& price, bool priceEditable);

// The serial grids of the entry dialogs, from row 1: the generated run of the base (the first
// row, the base itself, linked "--", every other with a delete link). False, after telling the
// user, when the run is not all digits.
bool GenerateSerialRows(QWidget* owner, platform::QuilloGrid* grid, const QString& base, int start,
                        int end, int count, int linkCol, int serialCol);
QString SerialDelLink();
// The tip after generating `count` serials.
QString GeneratedSerialsTip(int count);

} // namespace masterdata
