#pragma once
// The seven stock report screens, each a description of the report frame.
#include <workspace/report/TFFReport.h>

namespace inventory {

class TFFDepotBalance : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFDepotBalance(QWidget* parent = nullptr);
};

class TFFReceiveAndDispatch : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFReceiveAndDispatch(QWidget* parent = nullptr);
};

class TFFReceiveAndDispatchSum : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFReceiveAndDispatchSum(QWidget* parent = nullptr);
};

class TFFShel : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFShel(QWidget* parent = nullptr);
};

class TFFShelSurplus : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFShelSurplus(QWidget* parent = nullptr);
};

class TFFIMEIList : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFIMEIList(QWidget* parent = nullptr);
};

class TFFUIMEISurplus : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFUIMEISurplus(QWidget* parent = nullptr);
};

// The description of a screen by its title (tests and the other report screens read them).
workspace::ReportDescription DepotBalanceReport();
workspace::ReportDescription ReceiveAndDispatchReport();
workspace::ReportDescription ReceiveAndDispatchSumReport();
workspace::ReportDescription ShelReport();
workspace::ReportDescription ShelSurplusReport();
workspace::ReportDescription IMEIListReport();
workspace::ReportDescription IMEISurplusReport();

} // namespace inventory
