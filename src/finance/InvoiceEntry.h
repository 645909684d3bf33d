#pragma once
// What the two invoice registration screens share: the partner's documents with what is
// invoiced of them, ticked rows with the amount this invoice covers of each, the invoice panel,
// saving one record and loading a saved one for editing. The purchase and the sales screen
// differ only in the words, the partner kind and the kind codes (InvoiceEntryKind).
#include "workspace/UBaseGrid.h"

class QDateEdit;
class QLineEdit;
class QToolButton;

namespace platform {
class GridEditors;
}

namespace finance {

using Json = nlohmann::ordered_json;

struct InvoiceEntryKind {
    bool sales = false;
    // "收票" / "开票": the word of the amounts, the save button and the state text.
    QString word;
    QString partnerWord; // 供应商 / 客户
    const char* partnerBox;
    const char* pickerButton;
    QString partnerPlaceholder;
    int pickerKind;      // SelectCustDlg: 2 suppliers, 1 customers
    const char* docKind; // tblType of the query
    int invoiceKind;     // IN_ReCode
    QString title;       // title label
    QString gridCaption;
};

class InvoiceEntry : public workspace::TFFBaseGrid {
    Q_OBJECT
public:
    InvoiceEntry(QWidget* parent, const InvoiceEntryKind& kind);

    void ACreate(const QString& sJson) override;
    void AReadData(const QString& sJson) override;
    bool AClose() override;
    void TipSuppReturn(const QString& sVal) override;
    void TipCustReturn(const QString& sVal) override;

    // The query argument of the documents.
    Json QueryObject() const;
    // "查询": false when it stopped or the service refused.
    bool QueryDocuments();
    // Fills the grid from reply rows; with the record's allocation object its rows are ticked
    // and its own amounts taken back out of what the service counts as invoiced.
    void FillDocuments(const Json& rows, const Json* hx);
    void UpdateInvoiceTotal();
    // The record the save sends; false when no row is complete (or the user stopped).
    bool CollectInvoiceLines(QString& ids, QString& hx, QString& numbers, bool ask = true);
    Json InvoiceRecord(const QString& ids, const QString& hx, const QString& numbers) const;
    bool SaveInvoice();
    void ReadInvoice();
    void LoadInvoice(const QString& reply);
    void SearchAgain();
    void ShowInvoicePanel(bool show);
    void ShowInputState();
    // Ticks or unticks a row as the check box does (asking before an amount is dropped).
    void TickRow(int row, bool on);
    void BuildInvoiceColumns();
    platform::GridEditors* Editors() const { return editors_; }
    QString AmountField() const { return QStringLiteral("本次开票额"); }

    const InvoiceEntryKind kind;
    QString qID = QStringLiteral("0");
    qint64 qCustID = 0;

    QLineEdit* AEDT_Partner = nullptr; // AEDT_Supp / AEDT_Cust
    QToolButton* AMB_Picker = nullptr; // AMB_2 / AMB_Supp
    QDateEdit* ADT_S = nullptr;
    QDateEdit* ADT_E = nullptr;
    QToolButton* ATB_1 = nullptr;
    QLineEdit* AEDT_DH = nullptr;
    QToolButton* ATB_Qry = nullptr;
    QWidget* APNL_3 = nullptr;
    QDateEdit* ADT_FP = nullptr;
    QLineEdit* AEDT_FpH = nullptr;
    QLineEdit* AEDT_Je = nullptr;
    QLineEdit* AEDT_Tt = nullptr;
    QLineEdit* AEDT_Sh = nullptr;
    QToolButton* ATB_2 = nullptr;
    QToolButton* ATB_4 = nullptr;
    QToolButton* ATB_3 = nullptr;
    QToolButton* AMB_1 = nullptr;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    // The partner chosen by the type-ahead or the picker: its invoice title and tax number.
    void PartnerChosen(const QString& id);

private:
    bool Editable(int col, int row) const;
    double Cents(const QString& field, int row) const;

    platform::GridEditors* editors_ = nullptr;
};

} // namespace finance
