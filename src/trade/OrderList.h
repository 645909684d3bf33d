#pragma once
// The purchase-order and the sales-order history lists share one body: the partner filter, the
// date kind and range with its presets, the query, the rows with their edit, copy and delete
// links, the audited and return pictures and the links to the stock documents made of each
// order. The two differ in the partner side, the kinds, the titles and the screens they open.
#include "workspace/UBaseGrid.h"

class QDateEdit;
class QLineEdit;
class QToolButton;

namespace trade {

using Json = nlohmann::ordered_json;

class TFFOrderList : public workspace::TFFBaseGrid {
    Q_OBJECT
public:
    TFFOrderList(QWidget* parent, bool sales);

    void ACreate(const QString& sJson) override;
    bool AClose() override;
    void edtOneRow(int aRow) override;
    void cpOneRow(int aRow) override;
    void delOneRow(int aRow) override;
    void TipSuppReturn(const QString& sVal) override;
    void TipCustReturn(const QString& sVal) override;

    bool IsSales() const { return sales_; }
    // The query as it would be sent now.
    Json QueryObject() const;
    // "查询": false when the service refused (the rows stay as they were).
    bool Query();
    // Shows a reply; a text that is no array leaves the grid as it was.
    bool FillRows(const QString& answer);
    void BuildColumns();

    QLineEdit* AEDT_Partner = nullptr; // AEDT_Supp / AEDT_Cust
    QToolButton* ATB_DateType = nullptr;
    QDateEdit* ADT_S = nullptr;
    QDateEdit* ADT_E = nullptr;
    QToolButton* ATB_Dates = nullptr;
    QToolButton* ATB_Find = nullptr;
    QToolButton* ATB_New = nullptr;
    QToolButton* ATB_Print = nullptr;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void OpenOrder(int row, const char* type);
    void StockLinkClicked(int row, int col, const QString& href);
    QString Word() const; // 进货订单 / 销售订单

    bool sales_;
};

} // namespace trade
