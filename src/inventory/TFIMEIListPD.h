#pragma once
// The serial-number count of one stock-taking line: the serials the warehouse holds, of which
// the user marks the missing ones as loss, and found serials (typed or generated in a run) as
// gain. Exchanges one TakeStockCountResult object.
#include "TFCountListPD.h"

class QLineEdit;
class QPushButton;
class QSpinBox;
namespace platform {
class QuilloGrid;
}

namespace inventory {

class TFIMEIListPD : public TFCountListPD {
    Q_OBJECT
public:
    explicit TFIMEIListPD(QWidget* parent = nullptr);

    QWidget* APNL_5 = nullptr;
    platform::QuilloGrid* ASG_Tp = nullptr; // book serials; column 3 holds "1" for a lost one
    QWidget* APNL_4 = nullptr;
    QLineEdit* AEDT_Price = nullptr;
    QLineEdit* AEDT_ZKJ = nullptr;
    QSpinBox* ASE_S = nullptr;
    QSpinBox* ASE_E = nullptr;
    QSpinBox* ASE_Inc = nullptr;
    QPushButton* ATB_btn3 = nullptr;
    platform::QuilloGrid* ASG_M = nullptr; // found serials

    // The book serials of an answer of "Storage_model/getIMEICommdtList".
    void LoadBookSerials(const QString& answer);
    // The earlier gain and loss of qData.
    void RestoreCounts();
    void SetLost(int row, bool lost);
    // "批量生成".
    bool Generate();
    // What OK writes into qData.
    void CollectCounts();
    QString GetIMEI() const;
    void SetIMEI(const QString& list);

protected:
    bool AcceptCounts() override;
    void FormShow() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BaseChanged(const QString& text);
    void NumberRows(platform::QuilloGrid* grid);
};

// False at once when the dialog is open already; true when it closed with OK.
bool ShowIMEIListPD(QWidget* owner, nlohmann::ordered_json& data);

} // namespace inventory
