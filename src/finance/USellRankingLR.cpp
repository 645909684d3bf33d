/*
 * Shows sales profit ranked by commodity or by customer on one screen that changes its shape with
 * the mode. SellRankingLRReport describes a mode; the constructor starts with mode 0, and
 * ApplyRankingMode later copies the mode-dependent parts into the live description and rebuilds
 * the columns. Filters, query keys and columns must change together, or a query would carry values
 * of one mode and show them under the headings of the other.
 */
#include "USellRankingLR.h"

#include <core/gateway/UServiceOps.h>
#include <core/util/UColumnDef.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace finance {

using workspace::ReportDescription;
using V = workspace::ReportValue;

// "12.6" becomes "13%". Blank text stays empty, so a row without a margin does not show as 0%.
QString MarginText(const QString& value) {
    const QString t = value.trimmed();
    if (t.isEmpty())
        return {};
    return core::FloatToTextMax(0, core::TextToDouble(t)) + QLatin1Char('%');
}

ReportDescription SellRankingLRReport(int mode) {
    // Any mode other than 1 gives the commodity view.
    const bool byCustomer = mode == 1;
    ReportDescription d;
    d.title = QStringLiteral("销售排行(利润)");
    d.qryType = QStringLiteral("SellRankingLR");
    d.endDate = true;
    d.depotBox = false;
    d.returnKey.clear();
    d.footer = false;
    d.commodityPlaceholder = QStringLiteral("商品：编码/名称/规格");
    d.partnerName = QStringLiteral("AEDT_Cust");
    d.partnerCaption = QStringLiteral("客户");
    d.partnerPlaceholder = QStringLiteral("编码/名称/缩写");
    d.typeCaption = byCustomer ? QStringLiteral("客户类别") : QStringLiteral("商品类别");
    d.tagCaption = byCustomer ? QStringLiteral("圈子") : QStringLiteral("标签");
    d.enterQueries = {QStringLiteral("ACB_Tag")};
    d.queryKeys = {{"sDate", V::StartDate}, {"eDate", V::OpenEndDate}};
    // Only the keys of the chosen mode are added. Category and tag also differ in form: customers
    // send CategoryClean and TagValue, commodities send Category and Tag.
    if (byCustomer)
        d.queryKeys.insert(
            d.queryKeys.end(),
            {{"CustID", V::PartnerId}, {"CustType", V::CategoryClean}, {"CustGroup", V::TagValue}});
    else
        d.queryKeys.insert(
            d.queryKeys.end(),
            {{"CmmID", V::CommodityId}, {"CmmType", V::Category}, {"CmmTag", V::Tag}});
    // TypeIdx carries the mode itself, so the service knows which of the two rankings is wanted.
    d.queryKeys.push_back({"TypeIdx", V::ModeIndex});
    d.columns = workspace::ReportColumns(
        byCustomer
            ? QStringLiteral("圈子 120 L;客户类别 120 L;客户名称 200 L;销售笔数 60 R;金额 80 R;"
                             "税额 80 R;价税合计 80 R;成本 80 R;费用分摊 80 R;毛利 80 R;"
                             "毛利率 80 R")
            : QStringLiteral("商品类别 100 L;商品编号 70 C;商品名称 200 L;规格型号 80 L;"
                             "数量 80 R;单位 45 C;金额 80 R;税额 80 R;价税合计 80 R;"
                             "单位成本 80 R;成本 80 R;费用分摊 80 R;毛利 80 R;毛利率 80 R;"
                             "SR_ID 0 L h"));
    d.footerWord = QStringLiteral("销售利润");
    // The rows are read whole (not while they arrive), so that a fill can rewrite 毛利率.
    d.fetch = core::GetStorageReport;
    // Only an object row that has the 毛利率 member is rewritten; in other rows the cell is left
    // alone.
    d.fillRow = [](workspace::TFFReport& frame, int row, const workspace::Json& e) {
        if (e.is_object() && e.contains("毛利率"))
            frame.SetCells(QStringLiteral("毛利率"), row,
                           MarginText(core::JsonMemberText(e, QStringLiteral("毛利率"))));
    };
    // Customer and commodity are both listed in either mode. ApplyRankingMode empties the box that
    // is not in use.
    d.printLeft = {{QStringLiteral("统计方式"), V::ModeText},
                   {QStringLiteral("客户"), V::PartnerName},
                   {QStringLiteral("商品:"), V::CommodityName},
                   {d.typeCaption, V::CategoryText},
                   {d.tagCaption, V::Tag}};
    d.printRight = {{QStringLiteral("日期"), V::StartDate}, {QStringLiteral("至"), V::OpenEndDate}};
    return d;
}

TFFSellRankingLR::TFFSellRankingLR(QWidget* parent) : TFFReport(parent, SellRankingLRReport(0)) {
    // AEDT_Commdt and AEDT_Cust point to the frame's own boxes; no second widget is created, so a
    // change through either name reaches the same box.
    AEDT_Commdt = AEDT_Cmmdt;
    AEDT_Commdt->setObjectName(QStringLiteral("AEDT_Commdt"));
    if (LBL_Cmmdt)
        LBL_Cmmdt->setText(QStringLiteral("商品:"));
    AEDT_Cust = AEDT_Partner;
    ACB_Qry = AddRankingModeBox([this] { ApplyRankingMode(); });
}

void TFFSellRankingLR::ACreate(const QString& sJson) {
    TFFReport::ACreate(sJson);
    // Runs after the base has opened the screen, since it sets widgets and lists for the mode that
    // is selected at the start.
    ApplyRankingMode();
}

bool TFFSellRankingLR::AClose() {
    // Saves no layout; frees the tag items.
    core::ComboClearItems(ACB_Tag);
    return TFFReport::AClose();
}

void TFFSellRankingLR::ApplyRankingMode() {
    // An index of -1, with nothing selected, counts as mode 0.
    const int mode = std::max(0, ACB_Qry->currentIndex());
    // The box of the other mode is emptied, so that its Tag is not sent later.
    QLineEdit* hidden = mode == 0 ? AEDT_Cust : AEDT_Commdt;
    // Clearing the text does not touch the Tag property, which holds the chosen id, so both are
    // reset.
    hidden->clear();
    hidden->setProperty("Tag", 0);
    AEDT_Commdt->setVisible(mode == 0);
    if (LBL_Cmmdt)
        LBL_Cmmdt->setVisible(mode == 0);
    AEDT_Cust->setVisible(mode == 1);
    LBL_Partner->setVisible(mode == 1);
    // Without the customer lists the boxes keep what they held.
    LoadRankingLists(mode == 1);
    const ReportDescription mine = SellRankingLRReport(mode);
    LBL_Type->setText(mine.typeCaption);
    LBL_Tag->setText(mine.tagCaption);
    ReportDescription& d = MutableDescription();
    // Only the parts that the query, the grid and the print heading read again are replaced. The
    // captions went straight to the labels, which already exist.
    d.queryKeys = mine.queryKeys;
    d.columns = mine.columns;
    d.printLeft = mine.printLeft;
    // Must follow the copy above, as it builds the grid from the description's columns.
    BuildReportColumns();
    ASG_Tp->setProperty("Tag", mode);
}

} // namespace finance
