#pragma once
// 销售排行(利润): sales with cost and gross profit per commodity or per customer, ranked by
// gross profit; no footer row.
#include <workspace/report/TFFReport.h>

namespace finance {

class TFFSellRankingLR : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFSellRankingLR(QWidget* parent = nullptr);
    void ACreate(const QString& sJson) override;
    bool AClose() override;

    QLineEdit* AEDT_Commdt = nullptr; // the frame's commodity box under its own name
    QLineEdit* AEDT_Cust = nullptr;

    // 统计方式 changed: the boxes, labels, lists and columns of the mode.
    void ApplyRankingMode();
};

// The description of a mode: 0 by commodity, 1 by customer.
workspace::ReportDescription SellRankingLRReport(int mode);
// 毛利率 as the screen shows it: the number rounded to a whole and "%"; empty for no number.
QString MarginText(const QString& value);

} // namespace finance
