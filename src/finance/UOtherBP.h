#pragma once
// 其它收支明细: the other income and expense lines, filtered by staff, kind and category.
#include <workspace/report/TFFReport.h>

namespace finance {

class TFFOtherBP : public workspace::TFFReport {
    Q_OBJECT
public:
    explicit TFFOtherBP(QWidget* parent = nullptr);
    void ACreate(const QString& sJson) override;

    QComboBox* ACB_Bill = nullptr;
    // The category lists of other income and of other expense, fetched when the screen opens.
    QString qBalanceType, qPaymentsType;

    // 单据 changed: 项目 lists the categories of the kind, or is off for every kind.
    void ACB_BillChange();

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
};

workspace::ReportDescription OtherBPReport();

} // namespace finance
