#pragma once
// The commodity picker: one commodity (main row or variant) by text, category and tag.
#include "core/dialogs/TFBase.h"

#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
namespace platform {
class QuilloGrid;
}

namespace masterdata {

class TFCommdtSel : public core::TFBase {
    Q_OBJECT
public:
    explicit TFCommdtSel(QWidget* parent = nullptr);

    QString selCmmdtID;
    QString selCmmdtNM;

    QWidget* APNL_4;
    QLineEdit* AEDT_MC;
    QComboBox* ACB_Type;
    QComboBox* ACB_Tag;
    QPushButton* ATB_1;
    platform::QuilloGrid* ASG_Tp;

    void ATB_1Click(); // 查询

protected:
    void btn1Click() override;
    void btn2Click() override;
    void FormShow() override;
};

// The chosen commodity's ID into id (unchanged on cancel); True when a commodity was chosen.
bool SelectCmmdtIDDlg(QWidget* owner, QString& id);
// The same with the commodity's name (empty on cancel).
bool SelectCmmdtDlg(QWidget* owner, QString& id, QString& name);

} // namespace masterdata
