/*
 * Declares a finance document screen that plugs into TFFFinanceDoc: the overrides supply the grid,
 * the kind code, loading, saving and un-auditing, while line handling, totals and account lists
 * are its own. ASG_M is the one line grid and is what DataGrid returns.
 */
#pragma once
// The fund transfer screen: lines moving money from one settlement account to another, each
// saved as an out entry and an in entry.
#include "UFinanceDoc.h"

namespace finance {

class TFFTransferAccounts : public TFFFinanceDoc {
    Q_OBJECT
public:
    explicit TFFTransferAccounts(QWidget* parent = nullptr);
    ~TFFTransferAccounts() override;

    void ACreate(const QString& sJson) override;
    bool AClose() override;

    void SetGridColCpation();
    void AddGridRow();
    // Partner answers are ignored here: this override and the next have empty bodies, so a chosen
    // customer or supplier changes nothing.
    void TipCustReturn(const QString&) override {}
    void TipSuppReturn(const QString&) override {}
    void ShowInputState() override;
    void RequestNewNo() override;
    void LoadAccountLists();
    void ClearTransferGrid();
    void SumTransferJe();
    bool SaveFinanceDoc(bool andNew, bool audit) override;
    void LoadFinanceDoc(const std::string& reply) override;
    void UnAuditFinanceDoc() override;
    void NewDocClick();
    void DelTransferLine(int row);
    void PrintTransferDoc(bool preview);
    int LastLine() const; // the last line before the footer

    QLineEdit* AEDT_YF = nullptr;
    QuilloGrid* ASG_M = nullptr;
    QWidget* APNL_BMain = nullptr;
    QString qAccList;
    QString aDAccList;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    // The kind code is a constant, so ShowIOKind and KindSwitched below have nothing to do.
    QString KindCode() const override { return QStringLiteral("10032"); }
    void ShowIOKind(bool) override {}
    QuilloGrid* DataGrid() const override { return ASG_M; }
    void KindSwitched() override {}
    bool ReadStored(const std::string& id, std::string& reply) override;

private:
    void BuildLayout();
    bool SaveNow(bool andNew, bool audit);
    bool LineEditable(int col, int row) const;
    void MoveNext(int col, int row);
    void MarkSameAccounts();
};

} // namespace finance
