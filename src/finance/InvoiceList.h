#pragma once
// What the invoice lists share: saved invoice records, one row per document each covers,
// queried by partner, invoice or document date and invoice or document number. The two history
// lists offer an edit and a delete link per row; the invoice statement lists either kind.
#include "workspace/UBaseGrid.h"

class QComboBox;
class QDateEdit;
class QLineEdit;
class QToolButton;

namespace finance {

using Json = nlohmann::ordered_json;

class InvoiceList : public workspace::TFFBaseGrid {
    Q_OBJECT
public:
    enum class Variant { Purchase, Sales, Statement };
    InvoiceList(QWidget* parent, Variant variant);

    void ACreate(const QString& sJson) override;
    bool AClose() override;
    void TipSuppReturn(const QString& sVal) override;
    void TipCustReturn(const QString& sVal) override;
    void edtOneRow(int aRow) override;
    void delOneRow(int aRow) override;

    Json QueryObject() const;
    bool QueryInvoiceList();
    // False when the reply holds no array (the grid keeps its rows).
    bool FillInvoiceList(const QString& reply);
    void BuildListColumns();
    // The statement: the partner box of the chosen kind shown, the other emptied.
    void ApplyInvoiceKind();

    const Variant variant;
    QLineEdit* AEDT_Supp = nullptr;
    QLineEdit* AEDT_Cust = nullptr;
    QToolButton* AMB_Supp = nullptr;
    QComboBox* ACB_Frend = nullptr;
    QToolButton* ATB_RQ = nullptr;
    QDateEdit* ADT_S = nullptr;
    QDateEdit* ADT_E = nullptr;
    QToolButton* ATB_1 = nullptr;
    QToolButton* ATB_DJ = nullptr;
    QLineEdit* AEDT_Code = nullptr;
    QToolButton* ATB_btn2 = nullptr;
    QToolButton* ATB_2 = nullptr;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    bool Sales() const;
    // The partner box the query reads.
    QLineEdit* PartnerBox() const;
};

} // namespace finance
