#include "UFinanceReports.h"

namespace finance {

using workspace::ReportColumn;
using workspace::ReportDescription;
using workspace::ReportKey;
using V = workspace::ReportValue;

namespace {

ReportColumn Col(const QString& title, int width, QChar align, const QString& field = {},
                 bool hidden = false) {
    ReportColumn c;
    c.title = title;
    c.field = field;
    c.width = width;
    c.align = align;
    c.hidden = hidden;
    return c;
}

const std::vector<ReportKey> kPeriodPairs = {{QStringLiteral("日期"), V::StartDate},
                                             {QStringLiteral("至"), V::EndDateOpen}};

// Payables and receivables share the query and the row keys; only the titles differ.
ReportDescription PartnerBalance(bool payables) {
    ReportDescription d;
    d.title = payables ? QStringLiteral("应付账款明细") : QStringLiteral("应收账款明细");
    if (payables)
        d.gridCaption = QStringLiteral("应付账款明细表");
    d.qryType = QStringLiteral("CustPayable");
    d.stockFilters = false;
    d.partnerEdit = payables ? QStringLiteral("AEDT_Supp") : QStringLiteral("AEDT_Cust");
    d.partnerCaption = payables ? QStringLiteral("供应商") : QStringLiteral("客户");
    d.partnerPlaceholder = QStringLiteral("编码/名称/缩写");
    d.partnerTypeCaption = QStringLiteral("类别:");
    d.dateCaption = QStringLiteral("单据日期");
    d.endDate = true;
    d.tblType = payables ? QStringLiteral("1") : QStringLiteral("2");
    d.queryKeys = {{"CustID", V::PartnerId},
                   {"sDate", V::StartDate},
                   {"eDate", V::EndDateOpen},
                   {"SuppType", V::PartnerType},
                   {"tblType", V::TblType}};
    const QString added = payables ? QStringLiteral("增加应付款") : QStringLiteral("增加应收款");
    const QString advance = payables ? QStringLiteral("增加预付款") : QStringLiteral("增加预收款");
    const QString balance = payables ? QStringLiteral("应付款余额") : QStringLiteral("应收款余额");
    d.columns = {Col(QStringLiteral("往来单位"), 200, 'L'),
                 Col(QStringLiteral("单据编号"), 120, 'L'),
                 Col(QStringLiteral("单据日期"), 90, 'C'),
                 Col(QStringLiteral("票据类型"), 110, 'L'),
                 Col(added, 90, 'R', QStringLiteral("增加应付款")),
                 Col(advance, 90, 'R', QStringLiteral("增加预付款")),
                 Col(balance, 90, 'R', QStringLiteral("应付款余额")),
                 Col(QStringLiteral("备注"), 150, 'L'),
                 Col(QStringLiteral("FID"), 0, 'L', {}, true)};
    d.sums = {QStringLiteral("增加预付款"), QStringLiteral("增加应付款")};
    d.subtotalSums = {{QStringLiteral("应付款余额"), QStringLiteral("单据编号")}};
    d.footerWord = payables ? QStringLiteral("应付账款") : QStringLiteral("应收款");
    d.printLeft = {{d.partnerCaption, V::PartnerName}, {QStringLiteral("类别:"), V::PartnerType}};
    d.printRight = kPeriodPairs;
    d.saveLayoutOnClose = !payables;
    return d;
}

} // namespace

ReportDescription CashBankReport() {
    ReportDescription d;
    d.title = d.gridCaption = QStringLiteral("现金银行报表");
    d.qryType = QStringLiteral("AccountsCashBank");
    d.stockFilters = false;
    d.partnerEdit = QStringLiteral("AEDT_All");
    d.partnerCaption = QStringLiteral("往来单位");
    d.partnerPlaceholder = QStringLiteral("编码/名称/缩写");
    d.accountCombo = true;
    d.staffCombo = true;
    d.endDate = true;
    d.queryKeys = {{"CustID", V::PartnerId},
                   {"sDate", V::StartDate},
                   {"eDate", V::EndDateOpen},
                   {"Account", V::Account},
                   {"UserID", V::Staff}};
    d.columns = {
        Col(QStringLiteral("账户名称"), 130, 'L'),   Col(QStringLiteral("日期"), 90, 'C'),
        Col(QStringLiteral("单据编号"), 130, 'L'),   Col(QStringLiteral("票据类型"), 90, 'L'),
        Col(QStringLiteral("往来单位"), 150, 'L'),   Col(QStringLiteral("收入"), 90, 'R'),
        Col(QStringLiteral("支出"), 90, 'R'),        Col(QStringLiteral("余额"), 90, 'R'),
        Col(QStringLiteral("经手人"), 80, 'L'),      Col(QStringLiteral("备注"), 200, 'L'),
        Col(QStringLiteral("FID"), 0, 'L', {}, true)};
    d.sums = {QStringLiteral("收入"), QStringLiteral("支出")};
    d.subtotalSums = {{QStringLiteral("余额"), QStringLiteral("票据类型")}};
    d.footerWord = QStringLiteral("现金银行报表");
    d.printLeft = {{QStringLiteral("往来单位"), V::PartnerName},
                   {QStringLiteral("经手人"), V::StaffText},
                   {QStringLiteral("结算账户"), V::AccountText}};
    d.printRight = kPeriodPairs;
    d.saveLayoutOnClose = true;
    return d;
}

ReportDescription PayableReport() {
    return PartnerBalance(true);
}

ReportDescription ReceivableReport() {
    return PartnerBalance(false);
}

ReportDescription CustStatementReport() {
    ReportDescription d;
    d.title = QStringLiteral("往来对账单");
    d.gridCaption = QStringLiteral("往来对账单表");
    d.qryType = QStringLiteral("CustStatement");
    d.stockFilters = false;
    d.partnerEdit = QStringLiteral("AEDT_All");
    d.partnerCaption = QStringLiteral("往来单位");
    d.partnerPlaceholder = QStringLiteral("编号/拼音缩写");
    d.partnerMissing = QStringLiteral("请输入往来单位名称！");
    d.dateCaption = QStringLiteral("单据日期");
    d.endDate = true;
    d.endDateRunsQuery = true;
    d.checkCaption = QStringLiteral("显示商品明细");
    d.queryKeys = {{"CustID", V::PartnerId},
                   {"sDate", V::StartDate},
                   {"eDate", V::EndDateOpen},
                   {"tblType", V::CheckFlag}};
    d.columns = {Col(QStringLiteral("单据日期"), 80, 'C'),
                 Col(QStringLiteral("单据编号"), 120, 'L'),
                 Col(QStringLiteral("单据类型"), 80, 'L'),
                 Col(QStringLiteral("商品名称"), 150, 'L', {}, true),
                 Col(QStringLiteral("规格型号"), 90, 'C', {}, true),
                 Col(QStringLiteral("数量"), 80, 'R', {}, true),
                 Col(QStringLiteral("单位"), 45, 'C', {}, true),
                 Col(QStringLiteral("单价"), 80, 'R', {}, true),
                 Col(QStringLiteral("金额"), 80, 'R', {}, true),
                 Col(QStringLiteral("单据金额"), 80, 'R'),
                 Col(QStringLiteral("折扣金额"), 80, 'R'),
                 Col(QStringLiteral("费用"), 80, 'R'),
                 Col(QStringLiteral("发生金额"), 80, 'R'),
                 Col(QStringLiteral("收付"), 40, 'C'),
                 Col(QStringLiteral("已结金额"), 80, 'R'),
                 Col(QStringLiteral("余额"), 80, 'R'),
                 Col(QStringLiteral("备注"), 150, 'L'),
                 Col(QStringLiteral("SR_ID"), 0, 'L', {}, true),
                 Col(QStringLiteral("re_code"), 0, 'L', {}, true)};
    d.checkColumns = {"商品名称", "规格型号", "数量", "单位", "单价", "金额"};
    // Each row's 余额 is what is left of that document, so the footer is the open total.
    d.sums = {"单据金额", "折扣金额", "费用", "发生金额", "已结金额", "余额"};
    d.footerWord = QStringLiteral("往来对账单");
    d.printLeft = {{QStringLiteral("往来单位"), V::PartnerName}};
    d.printRight = kPeriodPairs;
    d.saveLayoutOnClose = true;
    return d;
}

TFFCashBank::TFFCashBank(QWidget* parent) : TFFReport(parent, CashBankReport()) {}
TFFPayable::TFFPayable(QWidget* parent) : TFFReport(parent, PayableReport()) {}
TFFReceivable::TFFReceivable(QWidget* parent) : TFFReport(parent, ReceivableReport()) {}
TFFCustStatement::TFFCustStatement(QWidget* parent) : TFFReport(parent, CustStatementReport()) {}

} // namespace finance
