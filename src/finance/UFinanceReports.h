#pragma once
// The finance report screens, each a description of the report frame.
#include <workspace/report/TFFReport.h>

namespace finance {

class TFFCashBank : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFCashBank(QWidget* parent = nullptr);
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

workspace::ReportDescription CashBankReport();
workspace::ReportDescription CustStatementReport();
workspace::ReportDescription PayableReport();
workspace::ReportDescription ReceivableReport();

} // namespace finance
