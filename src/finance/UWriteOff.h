#pragma once
// The offset screen: a partner's open documents settled against each other (advances against
// debts, a customer's debts against a supplier's) or handed to another partner, in two grids of
// ticked rows with the amount offset on each.
#include "UFinanceDoc.h"

class QComboBox;
class QToolButton;

namespace finance {

class TFFWriteOff : public TFFFinanceDoc {
    Q_OBJECT
public:
    explicit TFFWriteOff(QWidget* parent = nullptr);
    ~TFFWriteOff() override;

    void ACreate(const QString& sJson) override;
    bool AClose() override;

    void SetGridColCpation();
    void ClearHXGrids();
    void SetTypeLayout();
    void TipCustReturn(const QString& sVal) override;
    void TipSuppReturn(const QString& sVal) override;
    void ShowInputState() override;
    void RequestNewNo() override;
    void QueryClick();
    void ShowOpenItems(const std::string& reply);
    // `saved`: the amounts of a loaded document by "HXJE_<SRID>", with IsAct; null for none.
    void FillHXGrid(QuilloGrid* grid, const Json& rows, const Json* saved);
    void SumHXJe();
    bool SaveFinanceDoc(bool andNew, bool audit) override;
    void LoadFinanceDoc(const std::string& reply) override;
    void UnAuditFinanceDoc() override;
    void NewDocClick();
    void PrintHX(bool preview);
    void PickPartner(bool sideA);
    int TypeIdx() const;

    QComboBox* ACB_Type = nullptr;
    QLabel* lblA = nullptr;
    QLabel* lblB = nullptr;
    QLineEdit* AEDT_SuppA = nullptr;
    QLineEdit* AEDT_SuppB = nullptr;
    QToolButton* AMB_SuppA = nullptr;
    QToolButton* AMB_SuppB = nullptr;
    QToolButton* ATB_Qry = nullptr;
    QLabel* AHL_A = nullptr;
    QLabel* AHL_B = nullptr;
    QLabel* AHL_Top = nullptr;
    QLabel* AHL_MJE = nullptr;
    QuilloGrid* ASG_Top = nullptr;
    QuilloGrid* ASG_M = nullptr;
    QWidget* APNL_M = nullptr;
    QWidget* APNL_BMain = nullptr;

    int qCustL = 0;
    int qCustR = 0;
    bool qIsLeftOrRight = true;
    double qTopJe = 0;
    double qMJe = 0;
    Json dataCol_H_Top;
    Json dataCol_H_Idx_Top;
    Json dataCol_H_Bottom;
    Json dataCol_H_Idx_Bottom;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool ReadStored(const std::string& id, std::string& reply) override;
    QString KindCode() const override;
    void ShowIOKind(bool) override {}
    QuilloGrid* DataGrid() const override;
    void KindSwitched() override {}

private:
    void BuildLayout();
    bool SaveNow(bool andNew, bool audit);
    // Ids and the comma-joined amount objects of one grid's valid rows; false to stop.
    bool GetHXRows(QuilloGrid* grid, QString& ids, QString& list);
    bool Editable(QuilloGrid* grid, int col, int row) const;
    bool ShowsEmptyState(QuilloGrid* grid) const;
    void TickChanged(QuilloGrid* grid, int col, int row, bool checked);
    void EditFinished(QuilloGrid* grid);
    void EnterFrom(QuilloGrid* grid, int col, int row);
    void OpenAmountEditor(QuilloGrid* grid, int row);
    void PartnerChosen(const QString& id);
    void PartnerKey(QLineEdit* edit, int key);
    bool HasLower() const;
    bool HasPartnerB() const;
    QString TotalLabel(double v) const;
    void LoadTypeIni();
    void SaveTypeIni();
};

} // namespace finance
