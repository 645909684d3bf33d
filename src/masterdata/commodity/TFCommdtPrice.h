#pragma once
// The batch price change: a percentage per price kind applied to the chosen commodities and
// their variants in one call.
#include "core/dialogs/TFBase.h"

class QCheckBox;
class QLineEdit;

namespace masterdata {

class TFCommdtPrice : public core::TFBase {
    Q_OBJECT
public:
    explicit TFCommdtPrice(QWidget* parent = nullptr);

    QString selData;
    int iCount = 0;
    QCheckBox* ACHK[4];
    QLineEdit* AEDT[4];

    // The request for the chosen commodities; empty with *message set when nothing can be sent.
    std::string BuildRequest(QString* message) const;
    bool Apply();

protected:
    void FormShow() override;
    void btn1Click() override;
};

// Needs 10013 J2 or J3; True when the change was applied.
bool ShowCommdtPriceDlg(QWidget* owner, const QString& selData, int count);

} // namespace masterdata
