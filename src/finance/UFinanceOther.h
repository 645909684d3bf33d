/*
 * Declares one entry screen that serves both document kinds and builds on TFFFinanceDoc for the
 * shared save, print and toolbar steps. The overrides supply what is particular to it: the kind
 * code, the texts, the grid, the number request and the conversion to and from JSON. Grid and
 * category list are shared by both kinds, so KindSwitched empties them before the other kind is
 * shown.
 */
#pragma once
// The other receipt and other payment screen: lines by category on one settlement account, an
// optional partner, no write-offs.
#include "UFinanceDoc.h"

namespace finance {

class TFFFinanceOther : public TFFFinanceDoc {
    Q_OBJECT
public:
    explicit TFFFinanceOther(QWidget* parent = nullptr);
    ~TFFFinanceOther() override;

    void ACreate(const QString& sJson) override;
    bool AClose() override;

    void SetGridColCpation();
    void AddGridRow();
    void TipCustReturn(const QString& sVal) override;
    void TipSuppReturn(const QString& sVal) override;

    void ApplyIOKind();
    void ShowInputState() override;
    void RequestNewNo() override;
    void ClearFinanceGrid();
    void FillTypeCombo();
    void ManageTypes();
    void SumFinanceJe();
    bool SaveFinanceDoc(bool andNew, bool audit) override;
    void LoadFinanceDoc(const std::string& reply) override;
    void NewDocClick();
    void DeleteLine(int row);
    void RestoreLine(int row);
    void PrintFinanceDoc(bool preview);
    void SaveIOKindIni();
    int LastLine() const; // the last line before the footer

    QComboBox* ACB_JSFS = nullptr;
    QLineEdit* AEDT_YF = nullptr;
    QLabel* lblYF = nullptr;
    QToolButton* AMB_Type = nullptr;
    QuilloGrid* ASG_M = nullptr;
    QWidget* APNL_BMain = nullptr;

    // Category list of the current kind, offered by the grid delegate. Empty means "fetch again",
    // so clear it and call FillTypeCombo after a change of kind or of the categories.
    QString qDownList;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    QString KindCode() const override;
    void ShowIOKind(bool receipt) override;
    QuilloGrid* DataGrid() const override;
    void KindSwitched() override;

private:
    void BuildLayout();
    bool SaveNow(bool andNew, bool audit);
    void LineAnchor(int row, const QString& href);
    bool LineEditable(int col, int row) const;
    bool IsLine(int row) const;
    void MoveNext(int col, int row);
};

} // namespace finance
