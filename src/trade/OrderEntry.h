#pragma once
// The purchase and the sales order share one body: partner, dates, head warehouse, staff,
// discount, deposit and account, the order lines, the payload, save, audit and un-audit, copy,
// the hand-over to a stock document and printing. The two differ in the partner side, the
// number series, the sales price rules with the minimum price, and the pre-fills of the
// purchase order.
#include "workspace/entry/TFFBaseGridInput.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace trade {

using Json = nlohmann::ordered_json;

// The sent lines of an order grid with its goods summary and warehouse list.
struct OrderRows {
    Json rows = Json::array();
    QString goods;  // o_cmmdt
    QString depots; // o_depotNm
};

// Goods summary: the first 12 characters of the names, "...", the count and "项".
QString GoodsSummary(const QStringList& names);

class TFFOrderEntry : public workspace::TFFBaseGridInput {
    Q_OBJECT
public:
    TFFOrderEntry(QWidget* parent, bool sales);

    void ACreate(const QString& sJson) override;
    void AReadData(const QString& sJson) override;
    bool AClose() override;
    void CleaAll() override;
    void setDh() override;
    void TipEReturn(const QString& sVal) override;
    void TipGReturn(const QString& sVal) override;
    void SumRowJe() override;

    // Reloads the shown order; the reply text, or empty when nothing changed.
    QString ReloadOrder();
    bool FillFromReply(const QString& reply);
    bool BuildOrderPayload(bool isAudit, Json& payload);
    bool CollectOrderRows(OrderRows& out, int recode);
    bool SaveOrder(bool andNew, bool isAudit);
    void AuditClick();
    // "转入库单" / "转出库单": the stored order into a new stock document.
    void ConvertClick();
    void PrintOrder(bool isPreview);
    void ZkbExit();
    void ZkjExit();
    bool IsSales() const { return sales_; }
    int BillType() const;
    bool IsDirty() const { return qDirty; }

    QLineEdit* AEDT_Supp = nullptr; // named AEDT_Cust on the sales order
    QDateEdit* ADT_Yd = nullptr;
    QDateEdit* ADT_Dh = nullptr;
    QCheckBox* ACHK_Dh = nullptr;
    QComboBox* ACB_Depot = nullptr;
    QComboBox* ACB_User = nullptr;
    QCheckBox* ACHK_IsIO = nullptr;
    QPlainTextEdit* MMO_1 = nullptr;
    QLineEdit* AEDT_ZKB = nullptr;
    QLineEdit* AEDT_ZKJ = nullptr;
    QLineEdit* AEDT_YF = nullptr;
    QLineEdit* AEDT_DJ = nullptr;
    QComboBox* ACB_JSFS = nullptr;
    QPushButton* AGB_Auditing = nullptr;
    QToolButton* ATB_New = nullptr;
    QToolButton* ATB_NewCmmdt = nullptr;
    QToolButton* ATB_Convert = nullptr; // ATB_ToStrgUp / ATB_ToStrgWn
    QToolButton* AMB_1 = nullptr;
    QToolButton* AMB_Supp = nullptr;
    QToolButton* AMB_2 = nullptr;
    QToolButton* AMB_3 = nullptr; // purchase order only

    double qFABalance = 0;
    bool qDirty = false;
    QString CustPriceType;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    // A hand-over of another screen (the purchase order's "sell" and "auto"); false when the
    // kind is not one of this screen's.
    virtual bool ReadHandOver(const QString& type, const Json& param) { return false; }
    // Lines filled from other screens are dropped with the document they were filled for.
    virtual void DropSources() {}
    bool AskDropEdits();
    QString SuppId() const;

private:
    void BuildHead();
    void BuildColumns();
    void SetSuppId(const QString& id);
    // The minimum-price check of one line; false stops the save (the user was told).
    bool CheckLowPrice(int row, int recode);

    bool sales_;
};

} // namespace trade
