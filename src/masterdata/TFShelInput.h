#pragma once
// The shelf-life entry of one incoming batch: production date, quantity and unit price, with
// the system batch number derived from the date and the commodity.
#include "core/dialogs/TFBase.h"

#include <QString>

class QDateEdit;
class QLineEdit;

namespace masterdata {

class TFShelInput : public core::TFBase {
    Q_OBJECT
public:
    explicit TFShelInput(QWidget* parent = nullptr);

    QString qCmmdtID;
    QString qDate; // yyyy-mm-dd
    QString qSl;
    QString qDj;
    QString qXLH;

    QDateEdit* ADT_Yd;
    QLineEdit* AEDT_ZKJ; // quantity
    QLineEdit* AEDT_DJ;  // unit price

protected:
    void btn1Click() override;
    void btn2Click() override;
    void FormShow() override;

private:
    void ShowBatchNo();
};

// The four texts are written back in every case; True on OK.
bool InputShelDlg(QWidget* owner, const QString& commodityId, QString& date, QString& quantity,
                  QString& price, QString& batchNo);

} // namespace masterdata
