#pragma once
// The circles (partner groups) editor: the whole list in one grid, saved in one call.
#include "core/dialogs/TFBase.h"

namespace platform {
class QuilloGrid;
}

namespace masterdata {

class ComboColumnDelegate;

class TFCirclesGroup : public core::TFBase {
    Q_OBJECT
public:
    enum Col { cNo, cLink, cName, cPrice, cNode, cFill, cDel, cID, cCount };
    explicit TFCirclesGroup(QWidget* parent = nullptr);

    platform::QuilloGrid* ASG_1;

    // The grid from a list of circles (an empty row with links last).
    void FillGrid(const core::Json& circles);
    // The save body {Data:[...]}; false (with the tip shown) when nothing can be sent.
    bool BuildBody(core::Json& body);
    void ASG_1AnchorClick(int row, int col, const QString& href);
    void ColourRows();

protected:
    void btn1Click() override;
    void FormShow() override;
    void FormClose() override;
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void ResetGrid();
    void EditName(int row);
    bool synced_ = false; // something reached the service: resynchronise on close
};

// Opens the editor (one at a time; needs the right to add or change partners). True when a
// save succeeded.
bool ShowCirclesGroupDlg(QWidget* owner);

} // namespace masterdata
