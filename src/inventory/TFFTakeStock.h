#pragma once
// Stock-taking: the book stock of one warehouse beside the counted stock, saved as a record on
// the service and turned into a gain document (stock-in) and a loss document (stock-out) that
// the stock-in and stock-out screens save. The opening-stock screen derives from it.
#include "workspace/UBaseGrid.h"

#include <functional>

class QComboBox;
class QDateEdit;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QToolButton;

namespace platform {
class GridEditors;
struct GridEditorChoice;
struct GridCellStyle;
} // namespace platform

namespace inventory {

using Json = nlohmann::ordered_json;

// The count dialogs of a serial or shelf-life line: (owner, in-out TakeStockCountResult), true
// on OK. Tests replace them.
using CountDialog = std::function<bool(QWidget* owner, Json& data)>;
struct CountDialogs {
    CountDialog serials;
    CountDialog batches;
};
CountDialogs& TakeStockCountDialogs();

class TFFTakeStock : public workspace::TFFBaseGrid {
    Q_OBJECT
public:
    explicit TFFTakeStock(QWidget* parent = nullptr);

    void ACreate(const QString& sJson) override;
    void AReadData(const QString& sJson) override;
    bool AClose() override;
    void TipCmmdtReturn(const QString& sVal) override;

    // The column heads (the opening-stock screen has its own).
    virtual void ReadHeadData();
    // Fills the grid from a line array of the service.
    void ReadGridData(const QString& answer);
    // "查询库存": false when it stopped (asked, no warehouse, the service refused).
    virtual bool UpdateGridData();
    // "保存盘点单".
    bool SaveTakeStockData();
    bool CheckYKData(bool gain);
    // The gain (10002) or loss (10005) lines, one per serial or batch.
    bool GetYKRowData(Json& rows, int code);
    bool GetYKOrderData(Json& data, int code);
    // "生成盘盈单" / "生成盘亏单".
    bool MakeDocument(bool gain);
    // "重新搜索".
    bool Research();
    void ShowActionBar(bool show);
    // The count dialog of a serial or shelf-life line.
    bool CountLine(int row);
    // Whether the counts on screen differ from what the service holds.
    bool CountChanged() const { return qChanged; }
    bool ReadOnly() const { return qReadOnly; }
    platform::GridEditors* Editors() const { return editors_; }

    QDateEdit* ADT_S = nullptr;
    QComboBox* ACB_Depot = nullptr;
    QLineEdit* AEDT_Cmmdt = nullptr;
    QComboBox* ACB_Type = nullptr;
    QToolButton* AMB_1 = nullptr;
    QToolButton* AMB_Supp = nullptr;
    QToolButton* ATB_btn2 = nullptr;
    QWidget* APNL_3 = nullptr;
    QLabel* lbl2 = nullptr;
    QToolButton* ATB_1 = nullptr;
    QToolButton* ATB_4 = nullptr;
    QToolButton* ATB_5 = nullptr;
    QToolButton* ATB_6 = nullptr;
    QToolButton* ATB_2 = nullptr;

    QString qAID;
    QString qDeptcd;
    bool qSysRead = false;

protected:
    // The query keys both screens send.
    Json QueryObject() const;
    // Asks before counts on screen are dropped; false when the user keeps them.
    bool MayDropCounts(const QString& question);
    void MarkChanged(bool changed) { qChanged = changed; }
    // Cell rules; the opening-stock screen overrides them.
    virtual bool CellEditable(int col, int row) const;
    virtual platform::GridEditorChoice EditorOf(int col, int row) const;
    virtual platform::GridCellStyle StyleOf(int col, int row) const;
    virtual bool GridKey(int col, int row, QKeyEvent* ev);
    virtual void EditDone(int col, int row);
    virtual void EditChanged(int col, int row, const QString& text);
    bool IsTrackedLine(int row) const;
    bool eventFilter(QObject* obj, QEvent* ev) override;

    platform::GridEditors* editors_ = nullptr;
    bool qChanged = false;
    bool qReadOnly = false;

private:
    void FillFilterCombos();
    void ApplyReadOnly();
};

} // namespace inventory
