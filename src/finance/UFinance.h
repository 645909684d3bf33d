/*
 * Declares the screen for one receipt or payment document on top of TFFFinanceDoc, which holds the
 * shared flow and calls back into the overrides here. A stored document arrives as reply text in
 * LoadFinanceDoc, whether it was opened, read again after an un-audit or just saved. The slider
 * decides which partner callback a pick reaches: TipCustReturn for a receipt, TipSuppReturn for a
 * payment. Of the two grids, the base looks only at the one DataGrid returns when it asks about
 * discarding typed data.
 */
#pragma once
// The receipt and payment screen: settlement rows in the upper grid, the partner's open
// documents with their write-off amounts in the lower grid, the discount and the advance.
#include "UFinanceDoc.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace core {
class TFFTipBox;
}

namespace finance {

using workspace::Json;
using workspace::QuilloGrid;

class TFFFinance : public TFFFinanceDoc {
    Q_OBJECT
public:
    explicit TFFFinance(QWidget* parent = nullptr);
    ~TFFFinance() override;

    void ACreate(const QString& sJson) override;
    bool AClose() override;

    void SetGridColCpation();
    void AddGridRow();
    void TipCustReturn(const QString& sVal) override;
    void TipSuppReturn(const QString& sVal) override;

    void ApplyIOKind();
    // Can run more than once for one opening: AReadData calls it after the load, which may already
    // have shown the state, so repeated calls must do no harm.
    void ShowInputState() override;
    void RequestNewNo() override;
    void ReadAccountLists();
    void ClearFinanceGrids();
    void ShowOpenDocuments(const std::string& reply);
    void SumFinanceJe(QuilloGrid* grid);
    void PutWriteOffTotal(double s);
    // An audit arrives here as andNew false and audit true. The result also tells ReadyToPrint
    // whether printing may go on.
    bool SaveFinanceDoc(bool andNew, bool audit) override;
    void LoadFinanceDoc(const std::string& reply) override;
    void NewDocClick();
    void DeleteSettleRow(int row);
    void RestoreSettleRow(int row);
    void PickPartner();
    void PrintFinanceDoc(bool preview);

    // Controls (objectName = field name).
    QLabel* lbl2;
    QToolButton* AMB_Supp;
    QLineEdit* AEDT_Fre;
    QLineEdit* AEDT_YS;
    QLabel* lblYS;
    QLineEdit* AEDT_YE;
    QLabel* AHL_4;
    QLabel* AHL_Top;
    QLabel* AHL_2;
    QLabel* AHL_MJE;
    QuilloGrid* ASG_Top;
    QuilloGrid* ASG_M;
    QWidget* APNL_BMain;

    QString qAccList;
    QString aDAccList;
    double AFinJe = 0;
    double qSumJETop = 0;
    Json dataCol_H_Top;
    Json dataCol_H_Idx_Top;
    Json dataCol_H_Bottom;
    Json dataCol_H_Idx_Bottom;

protected:
    QString KindCode() const override;
    void ShowIOKind(bool receipt) override;
    QuilloGrid* DataGrid() const override;
    void KindSwitched() override;

private:
    void BuildLayout();
    bool SaveNow(bool andNew, bool audit);
    void OpenDocsCheck(int col, int row, bool checked);
    void EditFinished(QuilloGrid* grid);
    void SettleAnchor(int row, const QString& href);
    bool SettleEditable(int col, int row) const;
    bool OpenDocsEditable(int col, int row) const;
    bool IsSettleRow(int row) const;
    bool OpenDocsEmpty() const;
    QString TotalLabel(double v) const;
    void RenumberSettle();
    void FitLastColumns();
    int LastOpenDocRow() const; // the last data row before the footer
    QString AdvanceLabel() const;
};

} // namespace finance
