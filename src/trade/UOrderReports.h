#pragma once
// The purchase and sales reports, each a description of the report frame sent through the
// order report query. What they share (the partner and number boxes, date kinds, state boxes,
// document links, return rows, computed cells) is in the frame's description.
#include <workspace/report/TFFReport.h>

namespace trade {

class TFFOdresTrack : public workspace::TFFReport {
public:
    explicit TFFOdresTrack(QWidget* parent = nullptr);
};

class TFFOdreDetails : public workspace::TFFReport {
public:
    explicit TFFOdreDetails(QWidget* parent = nullptr);
};

class TFFOdresSum : public workspace::TFFReport {
public:
    explicit TFFOdresSum(QWidget* parent = nullptr);
};

class TFFOdresSumSupp : public workspace::TFFReport {
public:
    explicit TFFOdresSumSupp(QWidget* parent = nullptr);
};

class TFFOdresPayment : public workspace::TFFReport {
public:
    explicit TFFOdresPayment(QWidget* parent = nullptr);
};

class TFFSellTrack : public workspace::TFFReport {
public:
    explicit TFFSellTrack(QWidget* parent = nullptr);
};

class TFFSellDetails : public workspace::TFFReport {
public:
    explicit TFFSellDetails(QWidget* parent = nullptr);
};

class TFFSellSumCmmdt : public workspace::TFFReport {
public:
    explicit TFFSellSumCmmdt(QWidget* parent = nullptr);
};

class TFFSellSumCust : public workspace::TFFReport {
public:
    explicit TFFSellSumCust(QWidget* parent = nullptr);
};

class TFFSellSumCmmdtSell : public workspace::TFFReport {
public:
    explicit TFFSellSumCmmdtSell(QWidget* parent = nullptr);
};

class TFFSellPayment : public workspace::TFFReport {
public:
    explicit TFFSellPayment(QWidget* parent = nullptr);
};

// The sales ranking: by commodity or by customer, as the mode box says.
class TFFSellRanking : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFSellRanking(QWidget* parent = nullptr);
    void ACreate(const QString& sJson) override;
    bool AClose() override;
    // Shows the boxes, labels, lists and columns of the mode chosen.
    void ApplyRankingMode();

protected:
    workspace::Json ValueOf(workspace::ReportValue v) const override;
};

// The descriptions (tests read them).
workspace::ReportDescription OdresTrackReport();
workspace::ReportDescription OdreDetailsReport();
workspace::ReportDescription OdresSumReport();
workspace::ReportDescription OdresSumSuppReport();
workspace::ReportDescription OdresPaymentReport();
workspace::ReportDescription SellTrackReport();
workspace::ReportDescription SellDetailsReport();
workspace::ReportDescription SellSumCmmdtReport();
workspace::ReportDescription SellSumCustReport();
workspace::ReportDescription SellSumCmmdtSellReport();
workspace::ReportDescription SellPaymentReport();
workspace::ReportDescription SellRankingReport(int mode);

// The tracking state a sales screen shows for the service's purchase word.
QString SalesTrackState(const QString& state);
// "xx%" of what is paid of a payable: (amount - open) / amount, "0%" for an amount of 0 or less.
QString PaymentRateText(double amount, double open);

} // namespace trade
