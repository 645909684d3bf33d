#pragma once
// The partner list: partners by keyword, identity, category, circle and state, with add, edit,
// copy, void, restore and delete, and the circle and category editors.
#include "workspace/UBaseGrid.h"

class QComboBox;
class QLineEdit;
class QMenu;
class QToolButton;

namespace masterdata {

class TFFCircles : public workspace::TFFBaseGrid {
    Q_OBJECT
public:
    explicit TFFCircles(QWidget* parent = nullptr);
    void ACreate(const QString& sJson) override;
    bool AClose() override;

    void edtOneRow(int aRow) override;
    void cpOneRow(int aRow) override;
    void delOneRow(int aRow) override;
    void clockRow(int aRow) override;
    void culckRow(int aRow) override;

    void ReadCombos();
    // The query object as the service reads it.
    core::Json QueryObject() const;
    void ATB_FindClick();
    void FillGrid(const QString& answer);
    void ATB_NewClick();
    void ATB_ImpClick();

    QLineEdit* AEDT_All;
    QComboBox* ACB_CustOrSupp;
    QComboBox* ACB_Type;
    QComboBox* ACB_Crl;
    QToolButton* ATB_Find;
    QToolButton* ATB_New2;
    QToolButton* ATB_New;
    QToolButton* ATB_Imp;
    QToolButton* ATB_Crl;
    QToolButton* ATB_Type;
    QToolButton* ATB_Print;

private:
    void BuildLayout();
    // Voids (true) or restores a row after the user agreed; the state link follows.
    void ChangeState(int aRow, bool voiding);
    QString StateLink(bool voided, const QString& owner);
};

} // namespace masterdata
