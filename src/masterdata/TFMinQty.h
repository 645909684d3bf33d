#pragma once
// Minimum stock per commodity and warehouse: query, edit in the grid, save.
#include "core/dialogs/TFBase.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace platform {
class QuilloGrid;
}

namespace masterdata {

// The grid's columns, described once: the reply field, the heading, the alignment and width.
struct MinQtyColumn {
    const char* field;
    const char* title;
    Qt::Alignment align;
    int width; // 0 hidden; -1 takes the width that is left
};
const std::vector<MinQtyColumn>& MinQtyColumns();

class TFMinQty : public core::TFBase {
    Q_OBJECT
public:
    enum Col { cNo, cCode, cName, cSpec, cPr, cUnit, cMin, cId, cIid, cCount };
    explicit TFMinQty(QWidget* parent = nullptr);

    QWidget* APNL_Qry;
    QWidget* APNL_Edt;
    QComboBox* ACBB_Depot;
    QComboBox* ACBB_Type;
    QComboBox* ACBB_Tag;
    QPushButton* btn_Qry;
    QSpinBox* AEDT_Num;
    QPushButton* btn_Add;
    QPushButton* btn_Dec;
    QPushButton* btn_ReQry;
    QPushButton* btn_Save;
    platform::QuilloGrid* ASG_1;
    QLabel* img_Empty;

    QString qLastQuery;
    QString qLastDepot;
    bool qSaved = false;
    bool qDirty = false; // edits since the last query or save

    void ReadCombos();
    void ResetGrid();
    void QueryData();
    bool FillGrid(const std::string& answer);
    void BatchChange(bool up);
    bool SaveMinQty();
    void NewQuery();

public slots:
    void reject() override;

protected:
    void btn2Click() override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void SizeColumns();
    bool CloseAllowed();
};

bool ShowMinQtyDlg(QWidget* owner);

} // namespace masterdata
