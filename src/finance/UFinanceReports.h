#pragma once
// The finance and sales-analysis report screens, each a description of the report frame.
#include <workspace/report/TFFReport.h>

namespace finance {

class TFFCashBank : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFCashBank(QWidget* parent = nullptr);
};

// Fees of purchases and sales: the filters and columns, no source of rows yet.
class TFFFreList : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFFreList(QWidget* parent = nullptr);
    void ACreate(const QString& sJson) override;
    QComboBox* ACB_Frend = nullptr;
};

class TFFPayable : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFPayable(QWidget* parent = nullptr);
};

class TFFReceivable : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFReceivable(QWidget* parent = nullptr);
};

class TFFCustStatement : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFCustStatement(QWidget* parent = nullptr);
};

class TFFSellProfit : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFSellProfit(QWidget* parent = nullptr);
};

// The purchase and sales price analyses: the filters and columns, no source of rows yet.
class TFFPriceIn : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFPriceIn(QWidget* parent = nullptr);
};

class TFFPriceOut : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFPriceOut(QWidget* parent = nullptr);
};

workspace::ReportDescription CashBankReport();
workspace::ReportDescription FreListReport();
workspace::ReportDescription PayableReport();
workspace::ReportDescription ReceivableReport();
workspace::ReportDescription CustStatementReport();
workspace::ReportDescription SellProfitReport();
workspace::ReportDescription PriceReport(bool sales);
// What the three screens without a source of rows say when "查询" is pressed.
QString NoReportDataText();

} // namespace finance
