#pragma once
// Opening stock: per commodity of one warehouse the opening quantity and cost, saved as the
// account's opening stock at its start date. Serial-number and shelf-life goods come in through
// stock-in documents instead.
#include "TFFTakeStock.h"

namespace inventory {

class TFFDepotInitia : public TFFTakeStock {
    Q_OBJECT
public:
    explicit TFFDepotInitia(QWidget* parent = nullptr);

    void ReadHeadData() override;
    // "查询库存".
    bool UpdateGridData() override;
    // "保存初始化数据".
    bool SaveOpeningStock();
    // The rows a save sends.
    Json OpeningRows() const;

    QLabel* AL_Hint = nullptr;

protected:
    bool CellEditable(int col, int row) const override;
    platform::GridEditorChoice EditorOf(int col, int row) const override;
    platform::GridCellStyle StyleOf(int col, int row) const override;
    bool GridKey(int col, int row, QKeyEvent* ev) override;
    void EditDone(int col, int row) override;
    void EditChanged(int col, int row, const QString& text) override;
};

} // namespace inventory
