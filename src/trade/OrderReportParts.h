#pragma once
// What the purchase and sales report descriptions share; their sales twins differ by `sales`.
#include <workspace/report/TFFReport.h>

namespace trade {

// The frame's description for an order report kind: sent through the order report query, the
// partner and number boxes off, the period with an open end.
workspace::ReportDescription OrderReportBase(const QString& title, const QString& qryType);
void PartnerBox(workspace::ReportDescription& d, bool sales, const QString& placeholder);
// The pairs of the period: the start date under the date-kind caption, "至" the end date.
std::vector<workspace::ReportKey> WithPeriod(std::vector<workspace::ReportKey> pairs);

workspace::ReportDescription TrackReport(bool sales);
workspace::ReportDescription DetailsReport(bool sales);
workspace::ReportDescription CommoditySummary(const QString& title, const QString& qryType,
                                              bool sales);
workspace::ReportDescription PartnerSummary(bool sales);
workspace::ReportDescription PaymentReport(bool sales);

} // namespace trade
