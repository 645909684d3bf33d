#pragma once
// The stock-taking history: saved records with the numbers of their gain and loss documents,
// each opening its record or its document.
#include "workspace/TFFDocHistoryList.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QToolButton;

namespace inventory {

using Json = nlohmann::ordered_json;

class TFFTakeStockList : public workspace::TFFDocHistoryList {
    Q_OBJECT
public:
    explicit TFFTakeStockList(QWidget* parent = nullptr);

    void ACreate(const QString& sJson) override;
    void TipCmmdtReturn(const QString& sVal) override;
    void edtOneRow(int aRow) override;
    void AnchorOther(int aRow, int aCol, const QString& href) override;

    Json QueryObject() const;
    // "查询": false when the service refused (the rows stay as they were).
    bool Query();
    bool FillTakeStockList(const QString& answer);
    void BuildColumns();

    QLineEdit* AEDT_Cmmdt = nullptr;
    QToolButton* AMB_Supp = nullptr;
    QComboBox* ACB_Type = nullptr;
};

} // namespace inventory
