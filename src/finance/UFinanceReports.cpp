/*
 * Describes the finance report screens as data and leaves querying, filling and printing to the
 * shared report frame. A description function starts from FinanceBase, then sets filters, query
 * keys, columns, sums and print fields, and the screen's constructor hands the finished
 * description to TFFReport. Names tie the parts together: sums, tick columns and head notes refer
 * to columns by the names in the column text, so a renamed column must be changed in those lists
 * too. The fee list and the price analyses have no query type and carry a no-data text instead.
 * Extra filter widgets go in after the base constructor, because they need its filter bar.
 */
#include "UFinanceReports.h"

#include <core/gateway/UServiceOps.h>
#include <core/util/UPublicFun.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace finance {

using workspace::ReportDescription;
using workspace::ReportKey;
using V = workspace::ReportValue;

namespace {

// The two pairs print side by side as one period: 日期 with the start date, then 至 with the end
// date. FinanceBase puts them at the right of the print heading for its reports.
const std::vector<ReportKey> kPeriodPairs = {{QStringLiteral("日期"), V::StartDate},
                                             {QStringLiteral("至"), V::OpenEndDate}};

// A finance report: no commodity, category, tag or warehouse filter, the period with an open
// end, no return rows.
ReportDescription FinanceBase(const QString& title, const QString& qryType) {
    // Call this first and adjust the result afterwards. Several reports switch single filters back
    // on, as PriceReport does with commodityBox, typeBox and tagBox, and a later call would wipe
    // such settings.
    ReportDescription d;
    d.title = title;
    d.qryType = qryType;
    d.commodityBox = false;
    d.typeBox = d.tagBox = d.depotBox = false;
    d.endDate = true;
    d.returnKey.clear();
    d.printRight = kPeriodPairs;
    d.saveLayoutOnClose = true;
    return d;
}

// The name picks which partner box the screen gets: AEDT_Supp goes with suppliers, AEDT_Cust with
// customers and AEDT_All with partners of both sorts. The default placeholder serves the reports
// that pass none.
void Partner(ReportDescription& d, const QString& name, const QString& caption,
             const QString& placeholder = QStringLiteral("编码/名称/缩写")) {
    d.partnerName = name;
    d.partnerCaption = caption;
    d.partnerPlaceholder = placeholder;
}

// Puts a widget with its label just before "查询".
void AddBeforeQuery(workspace::TFFReport* frame, const QString& caption, QWidget* w) {
    // The query button must already be in the bar, since its index is where the new widgets go.
    // With the button at 7, the label takes 7, the widget 8, and the button ends at 9. An empty
    // caption skips the label, and the widget takes 7 itself.
    QHBoxLayout* bar = frame->FilterLayout();
    int at = bar->indexOf(frame->ATB_btn2);
    if (!caption.isEmpty()) {
        auto* label = new QLabel(caption, frame->APNL_4);
        // The buddy link lets a mnemonic in the label move the focus to the widget.
        label->setBuddy(w);
        bar->insertWidget(at++, label);
    }
    bar->insertWidget(at, w);
}

// Payables and receivables share the query and the row keys; only the titles differ.
ReportDescription PartnerBalance(bool payables) {
    // Both directions use the query CustPayable; the fixed tblType tells them apart, 1 for
    // payables and 2 for receivables.
    ReportDescription d =
        FinanceBase(payables ? QStringLiteral("应付账款明细") : QStringLiteral("应收账款明细"),
                    QStringLiteral("CustPayable"));
    if (payables)
        d.gridCaption = QStringLiteral("应付账款明细表");
    Partner(d, payables ? QStringLiteral("AEDT_Supp") : QStringLiteral("AEDT_Cust"),
            payables ? QStringLiteral("供应商") : QStringLiteral("客户"));
    d.startCaption = QStringLiteral("单据日期");
    // FinanceBase turned the category box off, so it is switched on again here, with the partner
    // categories as its source and three fixed items of its own.
    d.typeBox = true;
    d.typeCaption = QStringLiteral("类别:");
    d.typeList = workspace::ReportList::PartnerCategories;
    d.typeItems = {QStringLiteral("全部圈子"), QStringLiteral("客户类"),
                   QStringLiteral("供应商类")};
    d.enterQueries = {QStringLiteral("ACB_Type")};
    d.queryKeys = {{"CustID", V::PartnerId},
                   {"sDate", V::StartDate},
                   {"eDate", V::OpenEndDate},
                   {"SuppType", V::CategoryClean},
                   {"tblType", V::Fixed, payables ? "1" : "2"}};
    // In the receivable columns the text before the bracket is the heading and the text inside it
    // is the row key. 增加应收款[增加应付款] shows the receivable wording but reads the value stored under
    // 增加应付款.
    d.columns = workspace::ReportColumns(
        payables ? QStringLiteral("往来单位 200 L;单据编号 120 L;单据日期 90 C;票据类型 110 L;"
                                  "增加应付款 90 R;增加预付款 90 R;应付款余额 90 R;备注 150 L;"
                                  "FID 0 L h")
                 : QStringLiteral("往来单位 200 L;单据编号 120 L;单据日期 90 C;票据类型 110 L;"
                                  "增加应收款[增加应付款] 90 R;增加预收款[增加预付款] 90 R;"
                                  "应收款余额[应付款余额] 90 R;备注 150 L;FID 0 L h"));
    // These are row keys, not headings, so the same two names serve both directions although the
    // receivable screen shows other titles.
    d.sums = {QStringLiteral("增加预付款"), QStringLiteral("增加应付款")};
    // The balance is kept out of the plain sums and is listed here with 单据编号 as its companion
    // column.
    d.subtotalSums = {{QStringLiteral("应付款余额"), QStringLiteral("单据编号")}};
    d.footerWord = payables ? QStringLiteral("应付账款") : QStringLiteral("应收款");
    d.printLeft = {{d.partnerCaption, V::PartnerName}, {QStringLiteral("类别:"), V::CategoryText}};
    // Only the receivable screen keeps the layout saving that FinanceBase turned on.
    d.saveLayoutOnClose = !payables;
    return d;
}

} // namespace

QString NoReportDataText() {
    return QStringLiteral("本报表暂无数据来源，查询不到数据，敬请期待！");
}

ReportDescription CashBankReport() {
    ReportDescription d =
        FinanceBase(QStringLiteral("现金银行报表"), QStringLiteral("AccountsCashBank"));
    d.gridCaption = d.title;
    Partner(d, QStringLiteral("AEDT_All"), QStringLiteral("往来单位"));
    d.accountBox = true;
    d.staffCaption = QStringLiteral("经手人");
    d.staffCurrent = true;
    d.enterQueries = {QStringLiteral("ACB_ACC")};
    // The left names are the query's parameters and the right ones say which filter supplies the
    // value. A filter without an entry here has no effect on the rows.
    d.queryKeys = {{"CustID", V::PartnerId},
                   {"sDate", V::StartDate},
                   {"eDate", V::OpenEndDate},
                   {"Account", V::Account},
                   {"UserID", V::StaffValue}};
    d.columns = workspace::ReportColumns(
        QStringLiteral("账户名称 130 L;日期 90 C;单据编号 130 L;票据类型 90 L;往来单位 150 L;"
                       "收入 90 R;支出 90 R;余额 90 R;经手人 80 L;备注 200 L;FID 0 L h"));
    d.sums = {QStringLiteral("收入"), QStringLiteral("支出")};
    // 余额 is a balance, not a movement, so it stays out of sums, where only 收入 and 支出 are added up.
    d.subtotalSums = {{QStringLiteral("余额"), QStringLiteral("票据类型")}};
    d.footerWord = QStringLiteral("现金银行报表");
    d.printLeft = {{QStringLiteral("往来单位"), V::PartnerName},
                   {QStringLiteral("经手人"), V::StaffText},
                   {QStringLiteral("结算账户"), V::AccountText}};
    return d;
}

ReportDescription FreListReport() {
    // The query type is empty because no query stands behind this screen; noDataState supplies the
    // message shown in its place.
    ReportDescription d = FinanceBase(QStringLiteral("采购销售费用"), QString());
    Partner(d, QStringLiteral("AEDT_All"), QStringLiteral("往来单位"));
    d.startCaption = QStringLiteral("单据日期");
    d.printCaption = QStringLiteral("打印或导出");
    // The print menu entries are given as plain texts, since there are no rows to print or export.
    d.idlePrintMenu = {QStringLiteral("导出"), QStringLiteral("打印预览"),
                       QStringLiteral("打印设置"), QStringLiteral("套打设置")};
    d.noDataState = NoReportDataText();
    d.columns = workspace::ReportColumns(
        QStringLiteral("往来单位 120 C;单据编号 90 C;单据日期 90 C;费用项目 90 C;金额 80 C;"
                       "结算账户 90 C;经手人 70 C;备注 150 C;FID 0 C"));
    return d;
}

ReportDescription PayableReport() {
    return PartnerBalance(true);
}

ReportDescription ReceivableReport() {
    return PartnerBalance(false);
}

ReportDescription CustStatementReport() {
    ReportDescription d =
        FinanceBase(QStringLiteral("往来对账单"), QStringLiteral("CustStatement"));
    d.gridCaption = QStringLiteral("往来对账单表");
    Partner(d, QStringLiteral("AEDT_All"), QStringLiteral("往来单位"),
            QStringLiteral("编号/拼音缩写"));
    // This report asks for a partner: the text is the message for a query started without one.
    d.partnerMissing = QStringLiteral("请输入往来单位名称！");
    d.startCaption = QStringLiteral("单据日期");
    d.enterQueries = {QStringLiteral("ADT_E")};
    // The tick box starts off. Its state goes to the query as tblType, and it also governs the
    // columns listed in tickColumns.
    d.ticks = {{QStringLiteral("ACHK_W"), QStringLiteral("显示商品明细"), false, {}}};
    d.queryKeys = {{"CustID", V::PartnerId},
                   {"sDate", V::StartDate},
                   {"eDate", V::OpenEndDate},
                   {"tblType", V::TickFlag}};
    // The six commodity columns marked h are the same six as in tickColumns. Keep both lists in
    // step, or a detail column would stay hidden or show at the wrong time.
    d.columns = workspace::ReportColumns(QStringLiteral(
        "单据日期 80 C;单据编号 120 L;单据类型 80 L;商品名称 150 L h;规格型号 90 C h;数量 80 R h;"
        "单位 45 C h;单价 80 R h;金额 80 R h;单据金额 80 R;折扣金额 80 R;费用 80 R;发生金额 80 R;"
        "收付 40 C;已结金额 80 R;余额 80 R;备注 150 L;SR_ID 0 L h;re_code 0 L h"));
    d.tickColumns = {QStringLiteral("商品名称"), QStringLiteral("规格型号"),
                     QStringLiteral("数量"),     QStringLiteral("单位"),
                     QStringLiteral("单价"),     QStringLiteral("金额")};
    // Each row's 余额 is what is left of that document, so the footer is the open total.
    d.sums = {QStringLiteral("单据金额"), QStringLiteral("折扣金额"), QStringLiteral("费用"),
              QStringLiteral("发生金额"), QStringLiteral("已结金额"), QStringLiteral("余额")};
    d.footerWord = QStringLiteral("往来对账单");
    d.printLeft = {{QStringLiteral("往来单位"), V::PartnerName}};
    return d;
}

ReportDescription SellProfitReport() {
    ReportDescription d = FinanceBase(QStringLiteral("销售利润表"), QStringLiteral("SellProfit"));
    d.gridCaption = d.title;
    Partner(d, QStringLiteral("AEDT_Cust"), QStringLiteral("客户"));
    d.typeBox = true;
    d.typeList = workspace::ReportList::PartnerCategories;
    d.staffCaption = QStringLiteral("经手人");
    d.staffCurrent = true;
    // The document number is an extra filter of this report. It is sent as DH and printed as 单号.
    d.numberCaption = QStringLiteral("单号");
    d.numberName = QStringLiteral("AEDT_DH");
    d.enterQueries = {QStringLiteral("ACB_User")};
    d.queryKeys = {{"CustID", V::PartnerId},       {"UserID", V::StaffValue},
                   {"sDate", V::StartDate},        {"eDate", V::OpenEndDate},
                   {"CustType", V::CategoryClean}, {"DH", V::Number}};
    d.columns = workspace::ReportColumns(QStringLiteral(
        "单据日期 80 C;客户 150 L;经手人 90 L;单据编号 120 L;单据类型 80 C;商品金额 80 R;"
        "折扣金额 80 R;销售费用 80 R;销售金额 80 R;所含税额 80 R;商品成本 80 R;付款折扣 80 R;"
        "销售利润 80 R;应收金额 80 R;实收金额 80 R;备注 150 L;FID 0 L"));
    d.sums = {QStringLiteral("商品金额"), QStringLiteral("折扣金额"), QStringLiteral("销售费用"),
              QStringLiteral("销售金额"), QStringLiteral("所含税额"), QStringLiteral("商品成本"),
              QStringLiteral("付款折扣"), QStringLiteral("销售利润"), QStringLiteral("应收金额"),
              QStringLiteral("实收金额")};
    // The notes explain figures that arrive with the rows; nothing is calculated here. With goods
    // 100, fee 5, tax 13 and discount 10, 销售金额 is 108. With a payment discount of 2 and a cost of
    // 60, 销售利润 is 108 - 5 - 13 - 2 - 60 = 28.
    d.headNotes = {
        {QStringLiteral("销售利润"),
         QStringLiteral("销售利润 = 销售金额 - 销售费用 - 所含税额 - 付款折扣 - 商品成本")},
        {QStringLiteral("销售金额"),
         QStringLiteral("销售金额 = 商品金额 + 销售费用 + 所含税额 - 折扣金额")}};
    d.footerWord = QStringLiteral("销售利润");
    d.printLeft = {{QStringLiteral("客户"), V::PartnerName},
                   {QStringLiteral("单号"), V::NumberText},
                   {QStringLiteral("经手人"), V::StaffText},
                   {QStringLiteral("类别"), V::CategoryText}};
    return d;
}

ReportDescription PriceReport(bool sales) {
    // Sales and purchases differ in the title alone, and the grid caption follows it: 销售价格分析
    // becomes 销售价格分析表.
    ReportDescription d = FinanceBase(
        sales ? QStringLiteral("销售价格分析") : QStringLiteral("采购价格分析"), QString());
    d.gridCaption = d.title + QStringLiteral("表");
    d.commodityBox = true;
    d.commodityLabel = false;
    d.commodityTypeAhead = false;
    d.commodityPlaceholder = QStringLiteral("商品编号/缩写/规格");
    // Commodity, category and tag filters are turned back on after FinanceBase switched them off.
    d.typeBox = d.tagBox = true;
    d.typeList = workspace::ReportList::PartnerCategories;
    d.printCaption.clear();
    d.noDataState = NoReportDataText();
    d.columns = workspace::ReportColumns(QStringLiteral(
        "商品类别 80 C;商品编号 80 C;商品名称 200 C;型号规格 120 C;单位 80 C;最低单价 80 C;"
        "平均单价 80 C;最高单价 80 C;最新单价 80 C;波动率 80 C;同比 100 C;环比 80 C;FID 0 C"));
    // With a highest price of 12, a lowest of 8 and an average of 10, the note's formula gives (12
    // - 8) / 10 = 40%.
    d.headNotes = {
        {QStringLiteral("波动率"), QStringLiteral("波动率 = (最高价-最低价)/平均单价*100%")}};
    return d;
}

TFFCashBank::TFFCashBank(QWidget* parent) : TFFReport(parent, CashBankReport()) {}

TFFFreList::TFFFreList(QWidget* parent) : TFFReport(parent, FreListReport()) {
    // The box is created after the base constructor has run, because APNL_4 and the filter bar
    // come from there.
    ACB_Frend = new QComboBox(APNL_4);
    ACB_Frend->setObjectName(QStringLiteral("ACB_Frend"));
    AddBeforeQuery(this, QStringLiteral("费用"), ACB_Frend);
}

// The fees arrive as one comma-separated text, so "A,B" becomes two items. The box is cleared only
// after a successful call: opening again does not double the items, and a failed call leaves the
// box as it was.
void TFFFreList::ACreate(const QString& sJson) {
    TFFReport::ACreate(sJson);
    std::string fees;
    if (core::GetBasicInPurchaseCost(fees)) {
        QStringList items;
        core::SplitText(QString::fromStdString(fees), QLatin1Char(','), items);
        ACB_Frend->clear();
        ACB_Frend->addItems(items);
    }
}

TFFPayable::TFFPayable(QWidget* parent) : TFFReport(parent, PayableReport()) {}
TFFReceivable::TFFReceivable(QWidget* parent) : TFFReport(parent, ReceivableReport()) {}
TFFCustStatement::TFFCustStatement(QWidget* parent) : TFFReport(parent, CustStatementReport()) {}

TFFSellProfit::TFFSellProfit(QWidget* parent) : TFFReport(parent, SellProfitReport()) {
    // The description gives the category box no caption of its own, so the placeholder tells what
    // it filters while nothing is chosen.
    ACB_Type->setPlaceholderText(QStringLiteral("客户类别"));
}

namespace {

// The two supplier picker buttons of the price analyses; they have no action yet.
void AddIdlePickers(workspace::TFFReport* frame) {
    for (const char* name : {"AMB_Supp", "AMB_1"}) {
        auto* b = new QToolButton(frame->APNL_4);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(QStringLiteral("…"));
        b->setToolTip(QStringLiteral("选择供应商"));
        // The position of the query button is looked up again for each picker, so AMB_Supp ends up
        // left of AMB_1.
        AddBeforeQuery(frame, QString(), b);
    }
}

} // namespace

TFFPriceIn::TFFPriceIn(QWidget* parent) : TFFReport(parent, PriceReport(false)) {
    AddIdlePickers(this);
}

TFFPriceOut::TFFPriceOut(QWidget* parent) : TFFReport(parent, PriceReport(true)) {
    AddIdlePickers(this);
}

} // namespace finance
