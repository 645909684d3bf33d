#pragma once
// The purchase order screen: supplier, dates, head warehouse, staff, discount, deposit and the
// order lines; save, audit and un-audit, copy, pre-fills from sales orders and replenishment,
// hand-over to stock-in and printing.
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

class TFFOdres : public workspace::TFFBaseGridInput {
    Q_OBJECT
public:
    explicit TFFOdres(QWidget* parent = nullptr);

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
    void ToStrgUpClick();
    void PrintOrder(bool isPreview);
    void ZkbExit();
    void ZkjExit();
    int BillType() const { return qIsIO ? 10018 : 10001; }
    bool IsDirty() const { return qDirty; }

    QLineEdit* AEDT_Supp = nullptr;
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
    QToolButton* ATB_ToStrgUp = nullptr;
    QToolButton* AMB_1 = nullptr;
    QToolButton* AMB_Supp = nullptr;
    QToolButton* AMB_2 = nullptr;
    QToolButton* AMB_3 = nullptr;

    Json OdreData;
    double qFABalance = 0;
    bool qDirty = false;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void BuildHead();
    void BuildColumns();
    void FillLinesFromOdreData();
    void PrefillSell(const Json& data);
    void PrefillAuto(const Json& data);
    Json ReadCommodities(const QStringList& ids);
    bool AskDropEdits();
    QString SuppId() const;
    void SetSuppId(const QString& id);
};

} // namespace trade
