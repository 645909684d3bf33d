#pragma once
// The permission-group list: the account's groups with edit and delete links and a row that
// adds a new group.
#include "core/dialogs/TFBase.h"

namespace platform {
class QuilloGrid;
}

namespace masterdata {

class TFJrsdGroup : public core::TFBase {
    Q_OBJECT
public:
    explicit TFJrsdGroup(QWidget* parent = nullptr);

    void ReadGroupList();
    void SizeColumns();
    void AnchorClick(int row, int col, const QString& href);

    platform::QuilloGrid* ASG_1;

protected:
    void btn1Click() override;
    void btn2Click() override;
    void FormShow() override;
};

// True when the list was closed with OK.
bool ShowJrsdGroupDlg(QWidget* owner);

} // namespace masterdata
