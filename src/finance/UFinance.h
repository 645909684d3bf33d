#pragma once
// The receipt and payment screen: settlement rows in the upper grid, the partner's open
// documents with their write-off amounts in the lower grid, the discount and the advance.
#include <core/util/UColumnDef.h>
#include <workspace/TFFBase.h>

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

class TFFFinance : public workspace::TFFBase {
    Q_OBJECT
public:
    explicit TFFFinance(QWidget* parent = nullptr);
    ~TFFFinance() override;

    void ACreate(const QString& sJson) override;
    void AReadData(const QString& sJson) override;
    bool AClose() override;
    QString GetHtmlBtn(core::THtmlBtn btnType) override;
    QString SetPAlg(const QString& htmlStr, const QString& aUserID) override;

    void SetGridColCpation();
    void AddGridRow();
    void GetDh(const std::string& data, bool state);
    void TipCustReturn(const QString& sVal);
    void TipSuppReturn(const QString& sVal);

    bool IsReceipt() const;
    void ApplyIOKind();
    void ShowInputState();
    void RequestNewNo();
    void ReadAccountLists();
    void ClearFinanceGrids();
    void ShowOpenDocuments(const std::string& reply);
    void SumFinanceJe(QuilloGrid* grid);
    void PutWriteOffTotal(double s);
    bool SaveFinanceDoc(bool andNew, bool audit);
    void ReadFinanceDoc();
    void LoadFinanceDoc(const std::string& reply);
    void UnAuditFinanceDoc();
    void NewDocClick();
    void DeleteSettleRow(int row);
    void RestoreSettleRow(int row);
    void PickPartner();
    void PrintFinanceDoc(bool preview);
    void AuditClick();
    void ShowLog();

    // Controls (objectName = field name).
    QLabel* CAL_4;
    QLabel* lbl1;
    QLabel* lbl2;
    QLabel* lblSupp;
    QCheckBox* ACHK_IsIO;
    QLineEdit* AEDT_DH;
    QLineEdit* AEDT_Supp;
    QToolButton* AMB_Supp;
    QDateEdit* ADT_S;
    QComboBox* ACB_User;
    QPlainTextEdit* MMO_1;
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
    QWidget* APNL_BttmL2;
    QPushButton* AGB_Ok;
    QPushButton* AGB_OkAndNew;
    QPushButton* AGB_Auditing;
    QToolButton* ATB_btn3;
    QToolButton* ATB_Ls;
    QToolButton* ATB_1;
    QToolButton* ATB_Log;
    QLabel* img_auditing;

    QString qCID = QStringLiteral("0");
    QString qReCode;
    core::TInputState InputState = core::isInsert;
    bool qIsReadOnly = false;
    core::TFFTipBox* qTipBox = nullptr;
    QString qAccList;
    QString aDAccList;
    double AFinJe = 0;
    double qSumJETop = 0;
    Json dataCol_H_Top;
    Json dataCol_H_Idx_Top;
    Json dataCol_H_Bottom;
    Json dataCol_H_Idx_Bottom;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void BuildLayout();
    void IOKindToggled(bool on);
    void SetIOKindSilently(bool receipt);
    void OpenDocsCheck(int col, int row, bool checked);
    void EditFinished(QuilloGrid* grid);
    void SettleAnchor(int row, const QString& href);
    void PartnerKeyUp(int key);
    bool SettleEditable(int col, int row) const;
    bool OpenDocsEditable(int col, int row) const;
    bool IsSettleRow(int row) const;
    bool OpenDocsEmpty() const;
    QString TotalLabel(double v) const;
    void RenumberSettle();
    void FitLastColumns();
    QString ActionLinks() const;
    int LastOpenDocRow() const; // the last data row before the footer
    QString AdvanceLabel() const;
    quint64 numberGeneration_ = 0;
    bool busy_ = false;
    bool switching_ = false;
};

} // namespace finance
