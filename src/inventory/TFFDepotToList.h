#pragma once
// "仓库调拨查询": one row per transfer line, the rows of one transfer merged; open or delete.
#include <workspace/TFFDocHistoryList.h>

namespace inventory {

class TFFDepotToList : public workspace::TFFDocHistoryList {
    Q_OBJECT
public:
    explicit TFFDepotToList(QWidget* parent = nullptr);

    void ACreate(const QString& sJson) override;
    void edtOneRow(int aRow) override;
    void delOneRow(int aRow) override;
    void cpOneRow(int) override {}

    // The query as it would be sent now.
    QString QueryText() const;
    // "查询": sends the query and fills the grid on success.
    void QueryData();
    // Fills the grid from a reply text; a text that is not an array changes nothing.
    void FillDepotToList(const QString& answer);
    void BuildColumns();

    QLineEdit* AEDT_SRCode = nullptr;
    QLineEdit* AEDT_Cmmdt = nullptr;
    QToolButton* ATB_DType = nullptr;
};

} // namespace inventory
