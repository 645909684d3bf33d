#pragma once
// The permission-group editor: one row per function of the rights template, one tick per right,
// with tri-state aggregates per row (all rights of a function) and per column (one right of all
// functions) and one over everything in the head row.
#include "core/dialogs/TFBase.h"

#include <QString>

class QLineEdit;
class QTableWidget;
class QTableWidgetItem;

namespace masterdata {

class TFJrsdGroupE : public core::TFBase {
    Q_OBJECT
public:
    explicit TFJrsdGroupE(QWidget* parent = nullptr);

    // The edit request {ID, data, name, node}; empty for a new group.
    void SetGridData(const QString& request);
    // The group record as it is sent on save.
    QString GetGroupData() const;

    QLineEdit* AEDT_Name; // *组名
    QLineEdit* AEDT_Node; // 说明
    QTableWidget* ASG_1;
    bool qIsAuditing = false;
    QString qGroupID;

    // Column layout: 0 row number, 1 module, 2 function with its all-rights box, 3..9 J1..J7,
    // 10 the code, 11 the spare column. Row 0 is the head row.
    static constexpr int kFirstRight = 3;
    static constexpr int kCodeCol = 10;

    void ReadTmpList();
    void MergeSameCells();
    void SizeColumns();
    void UpdateRowCheck(int row);
    void UpdateColCheck(int col);
    bool SaveGroup();

protected:
    void btn1Click() override;
    void btn2Click() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CellChanged(QTableWidgetItem* item);
    void Recolor(int row, int col);
    bool Ticked(int row, int col) const;
    void SetBox(int row, int col, Qt::CheckState state);
    bool updating_ = false;
};

// True when the group was saved. request: the edit request text or empty for a new group.
bool ShowJrsdGroupEDlg(QWidget* owner, const QString& request);

} // namespace masterdata
