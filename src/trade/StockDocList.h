#pragma once
// The stock-in and stock-out document lists: find stored documents of the trading or the other
// kinds and open, copy or delete them. The two lists differ in their words, their partner box,
// the menu types they open and their return kind.
#include <workspace/TFFDocHistoryList.h>

namespace trade {

class TFFStockDocList : public workspace::TFFDocHistoryList {
    Q_OBJECT
public:
    TFFStockDocList(QWidget* parent, bool out);

    void ACreate(const QString& sJson) override;
    void AReadData(const QString& sJson) override;
    void edtOneRow(int aRow) override;
    void cpOneRow(int aRow) override;
    void delOneRow(int aRow) override;

    // The query as it would be sent now.
    QString QueryText() const;
    // "查询": sends the query and fills the grid on success.
    void QueryData();
    // Fills the grid from a reply text; a text that is not an array changes nothing.
    void FillData(const QString& answer);
    void BuildColumns();

    bool isSell = true; // the trading list; false for the other kinds
    QToolButton* ATB_RQ = nullptr;
    QLineEdit* AEDT_Partner = nullptr; // AEDT_Supp or AEDT_Cust
    QComboBox* ACB_Type = nullptr;
    QToolButton* ATB_btn13 = nullptr;

private:
    void OpenRow(int aRow, const QString& type);
    int ReturnCode() const { return out_ ? 10006 : 10003; }
    QString Word(const char* in, const char* outWord) const;

    bool out_;
};

} // namespace trade
