#pragma once
// The stock-in and stock-out entry screens share one body: head, line grid, money footer,
// the stock document payload, save, audit, un-audit, load and copy. The two screens differ in
// the partner side, the kinds, the number series and the sales price rules.
#include <workspace/entry/TFFBaseGridInput.h>

class QDateEdit;
class QPlainTextEdit;

namespace trade {

using Json = nlohmann::ordered_json;

class TFFStockEntry : public workspace::TFFBaseGridInput {
    Q_OBJECT
public:
    TFFStockEntry(QWidget* parent, bool sales);

    void ACreate(const QString& sJson) override;
    void AReadData(const QString& sJson) override;
    bool AClose() override;
    void CleaAll() override;
    void setDh() override;
    void TipEReturn(const QString& sVal) override;
    void TipGReturn(const QString& sVal) override;
    void SumRowJe() override;

    // Shows a stored-document reply; false when it holds no document.
    bool ShowReply(const Json& doc);
    // mode 0 save, 1 save and new, 2 save as audited.
    bool SaveData(int mode);
    void Audit();
    void Print(bool preview);
    // The lines as stock rows; false stops the save (the user was told).
    bool BuildLines(bool audit, Json& rows, QString& depots, QString& summary);
    // Edits since the document was shown.
    bool IsDirty() const { return dirty_; }

    bool IsSales() const { return sales_; }
    QString KindCode() const; // SR_ReCode by the switch
    QString DirectionText() const;

    // Head.
    QLineEdit* AEDT_Supp = nullptr; // named AEDT_Cust on the stock-out screen
    QToolButton* AMB_Supp = nullptr;
    QToolButton* AMB_3 = nullptr;
    QDateEdit* ADT_Yd = nullptr;
    QComboBox* ACB_Depot = nullptr;
    QComboBox* ACB_Type = nullptr;
    QComboBox* ACB_User = nullptr;
    QCheckBox* ACHK_IsIO = nullptr; // checked = return
    QLabel* AHL_Odres = nullptr;
    QPlainTextEdit* MMO_1 = nullptr;
    // Footer.
    QLineEdit* AEDT_ZKB = nullptr;
    QLineEdit* AEDT_ZKJ = nullptr;
    QLineEdit* AEDT_YF = nullptr;
    QLineEdit* AEDT_DJ = nullptr;
    QLineEdit* AEDT_Fre = nullptr;
    QComboBox* ACB_Frend = nullptr;
    QLineEdit* AEDT_Paym = nullptr;
    QLineEdit* AEDT_BYF = nullptr;
    QComboBox* ACB_JSFS = nullptr;
    QToolButton* AMB_1 = nullptr; // account list editor
    QToolButton* AMB_2 = nullptr; // fee description list editor
    QPushButton* AGB_Auditing = nullptr;
    QCheckBox* ACHK_Print = nullptr;
    QLabel* AHL_4 = nullptr;      // template download link(s)
    QToolButton* ATB_2 = nullptr; // new commodity

    // Buttons and links of the head, footer and toolbar.
    void OpenHistory();
    // The refresh button: the stored document again (asks before dropping edits).
    void Reload();
    void NewCommodity();
    void NewPartner();
    void EditAccounts();
    void EditFeeTexts();
    // The order link: the order screen with the linked order.
    void OpenOrder(const QString& target);
    // link 1 or 2 (the stock-out has a barcode and a plain template).
    bool DownloadTemplate(int link);

    double qFABalance = 0;
    bool isSell = true;
    QString CustPriceType;

protected:
    QString PartnerLabel() const;
    QString PlainKind() const; // 进货入库 / 销售出库
    QString OrderKind() const; // 订单入库 / 订单出库
    QString OtherKind() const; // 其它入库 / 其它出库
    QString TakeKind() const;  // 盘盈入库 / 盘亏出库
    void SelectKind(const QString& kind, bool addFirst);
    void ReceiveOrder(const Json& data);
    void ReceiveTakeStock(const Json& data);
    void ClearSources();
    void LoadFeeTexts();
    QString PrintAutoKey() const;

private:
    // Shows the serial column, or the production-date and shelf-life columns, for a line.
    void ShowTrackingColumns(bool serial, bool shelf);
    void BuildHead();
    void BuildFooter();
    Json Columns() const;
    void FillLine(int row, const Json& r);
    void MarkDirty() { dirty_ = true; }

    bool sales_;
    bool created_ = false;
    bool dirty_ = false;
    bool zkbChanged_ = false;
};

} // namespace trade
