/*
 * Builds the sales reports as descriptions and hands each one to the common report frame when its
 * class is constructed. Most start from a builder called with true for the sales side, and the
 * summaries then replace columns, print lines or a query key. The ranking alone changes while
 * open: its mode box switches between commodities (0) and customers (1). A switch rewrites the
 * part of the live description that depends on the mode and rebuilds the columns, while ValueOf
 * reads the same box so that the query follows the mode too.
 */
#include "OrderReportParts.h"
#include "UOrderReports.h"

#include <core/gateway/UServiceOps.h>
#include <core/util/UColumnDef.h>
#include <core/util/UJsonFun.h>
#include <core/util/UPublicFun.h>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>

namespace trade {

using workspace::ReportDescription;
using V = workspace::ReportValue;

// Matches the whole word exactly, so 部分到货 gives 部分发货 while the same word with a stray space would
// fall through to the last return.
QString SalesTrackState(const QString& state) {
    if (state == QStringLiteral("部分到货"))
        return QStringLiteral("部分发货");
    // A row without any state counts as not shipped.
    if (state.isEmpty() || state == QStringLiteral("未到货"))
        return QStringLiteral("未发货");
    // Every word not tested above lands here, unknown ones included, so a new intermediate state
    // needs its own test before this line.
    return QStringLiteral("全部发货");
}

ReportDescription SellTrackReport() {
    return TrackReport(true);
}
ReportDescription SellDetailsReport() {
    return DetailsReport(true);
}

namespace {

// Tail of the column list for two summaries. It starts directly with a column, so the text put in
// front of it must end with a semicolon.
const char* kSalesSumColumns =
    "仓库 100 C;期末库存 88 R;销售数量[进货数量] 88 R;销售单价[进货单价] 88 R;"
    "销售金额[进货金额] 88 R;备注 300 L;c_ID 0 L h";

} // namespace

ReportDescription SellSumCmmdtReport() {
    ReportDescription d =
        CommoditySummary(QStringLiteral("销售汇总表（按商品）"), QStringLiteral("OdresSum"), true);
    PartnerBox(d, true, QStringLiteral("编码/名称/缩写"));
    d.columns = workspace::ReportColumns(
        QStringLiteral("商品类别 100 C;商品编号 75 L;商品名称 200 L;规格型号 100 L;") +
        kSalesSumColumns);
    d.printLeft = {{QStringLiteral("商品"), V::CommodityName},
                   {QStringLiteral("客户"), V::PartnerName},
                   {QStringLiteral("仓库"), V::DepotText}};
    d.printRight = WithPeriod(
        {{QStringLiteral("商品类别"), V::CategoryText}, {QStringLiteral("标签"), V::Tag}});
    return d;
}

ReportDescription SellSumCustReport() {
    return PartnerSummary(true);
}

// The same commodity summary as above under another query name, with the salesperson as the first
// column. The key sent is still called CustID; only the source of its value changes. If the
// builder supplied no such key, the loop would change nothing.
ReportDescription SellSumCmmdtSellReport() {
    ReportDescription d = CommoditySummary(QStringLiteral("销售汇总表（按销售人员）"),
                                           QStringLiteral("OdresSumStaff"), true);
    d.staffCaption = QStringLiteral("销售人员");
    // The salesperson goes where the partner would.
    for (workspace::ReportKey& k : d.queryKeys)
        if (k.key == QLatin1String("CustID"))
            k.value = V::StaffId;
    d.columns = workspace::ReportColumns(
        QStringLiteral("销售人员[供应商] 188 L;商品编号 75 L;商品名称 200 L;规格型号 100 L;") +
        kSalesSumColumns);
    d.printLeft = {{QStringLiteral("商品"), V::CommodityName},
                   {QStringLiteral("销售人员"), V::StaffText},
                   {QStringLiteral("仓库"), V::DepotText},
                   {QStringLiteral("商品类别"), V::CategoryText}};
    d.printRight = WithPeriod({{QStringLiteral("标签"), V::Tag}});
    return d;
}

ReportDescription SellPaymentReport() {
    return PaymentReport(true);
}

// Mode 1 gives the customer ranking and any other value the commodity ranking. It is called with 0
// for the constructor and again at each mode change.
ReportDescription SellRankingReport(int mode) {
    ReportDescription d =
        OrderReportBase(QStringLiteral("销售排行表"), QStringLiteral("SellRanking"));
    PartnerBox(d, true, QStringLiteral("编码/名称/缩写"));
    d.typeBox = d.tagBox = true;
    d.startCaption = QStringLiteral("单据日期");
    d.enterQueries = {QStringLiteral("ACB_Tag")};
    // These keys are the same for both modes, and QryType carries the mode. ApplyRankingMode does
    // not copy them, so a key made dependent on the mode here would not reach a report already
    // open.
    d.queryKeys = {{"CustID", V::PartnerId},       {"CmmdtID", V::CommodityId},
                   {"CustType", V::CategoryValue}, {"sDate", V::StartDate},
                   {"eDate", V::OpenEndDate},      {"CmmTag", V::Tag},
                   {"QryType", V::ModeIndex},      {"tblType", V::Fixed, "10005,10006"}};
    const bool byCustomer = mode == 1;
    d.typeCaption = byCustomer ? QStringLiteral("客户类别") : QStringLiteral("商品类别");
    d.tagCaption = byCustomer ? QStringLiteral("圈子") : QStringLiteral("标签");
    d.columns = workspace::ReportColumns(
        byCustomer ? "圈子 100 C;客户类别 100 C;客户名称 300 L;销售笔数 88 R;金额 88 R;"
                     "c_ID 0 L h;o_ID 0 L h"
                   : "商品类别 100 C;商品编号 80 C;商品名称 300 L;规格型号 75 L;数量 88 R;"
                     "单位 40 C;金额 88 R;c_ID 0 L h;o_ID 0 L h");
    // The customer columns hold no 数量, so only the amount is totalled there.
    d.sums = byCustomer ? QStringList{QStringLiteral("金额")}
                        : QStringList{QStringLiteral("金额"), QStringLiteral("数量")};
    d.footerWord = QStringLiteral("销售汇总");
    d.returnKey.clear();
    // The print lines reuse typeCaption and tagCaption, so both captions must be set before this
    // point.
    d.printLeft = {{QStringLiteral("统计方式"), V::ModeText},
                   {QStringLiteral("客户"), V::PartnerName},
                   {QStringLiteral("商品"), V::CommodityName},
                   {d.typeCaption, V::CategoryText}};
    d.printRight = {{d.tagCaption, V::Tag},
                    {QStringLiteral("单据日期"), V::StartDate},
                    {QStringLiteral("至"), V::OpenEndDate}};
    return d;
}

TFFSellTrack::TFFSellTrack(QWidget* parent) : TFFReport(parent, SellTrackReport()) {}
TFFSellDetails::TFFSellDetails(QWidget* parent) : TFFReport(parent, SellDetailsReport()) {}
TFFSellSumCmmdt::TFFSellSumCmmdt(QWidget* parent) : TFFReport(parent, SellSumCmmdtReport()) {}
TFFSellSumCust::TFFSellSumCust(QWidget* parent) : TFFReport(parent, SellSumCustReport()) {}
TFFSellSumCmmdtSell::TFFSellSumCmmdtSell(QWidget* parent)
    : TFFReport(parent, SellSumCmmdtSellReport()) {}
TFFSellPayment::TFFSellPayment(QWidget* parent) : TFFReport(parent, SellPaymentReport()) {}

// --- ranking -----------------------------------------------------------------------------------

TFFSellRanking::TFFSellRanking(QWidget* parent) : TFFReport(parent, SellRankingReport(0)) {
    // The base has already been built with the description of mode 0; the box is added afterwards
    // and gets ApplyRankingMode as its callback.
    ACB_Qry = AddRankingModeBox([this] { ApplyRankingMode(); });
}

// The base goes first, then the mode is applied so that boxes and columns agree with the mode box
// from the start.
void TFFSellRanking::ACreate(const QString& sJson) {
    TFFReport::ACreate(sJson);
    ApplyRankingMode();
}

bool TFFSellRanking::AClose() {
    TFFReport::AClose();
    core::ComboClearItems(ACB_Tag);
    return true;
}

void TFFSellRanking::ApplyRankingMode() {
    // currentIndex is -1 when nothing is selected, which becomes 0, the commodity mode.
    const int mode = std::max(0, ACB_Qry->currentIndex());
    // Without the lists the boxes and columns of the previous mode stay.
    if (!LoadRankingLists(mode == 1))
        return;
    AEDT_Cmmdt->setVisible(mode == 0);
    if (LBL_Cmmdt)
        LBL_Cmmdt->setVisible(mode == 0);
    AEDT_Partner->setVisible(mode == 1);
    LBL_Partner->setVisible(mode == 1);
    // Builds a full description but takes over only the parts that differ by mode; title, query
    // keys and footer word stay as constructed.
    const ReportDescription mine = SellRankingReport(mode);
    LBL_Type->setText(mine.typeCaption);
    LBL_Tag->setText(mine.tagCaption);
    ReportDescription& d = MutableDescription();
    d.columns = mine.columns;
    d.sums = mine.sums;
    d.printLeft = mine.printLeft;
    d.printRight = mine.printRight;
    // Comes last because the columns and sums must already be those of the new mode.
    BuildReportColumns();
}

workspace::Json TFFSellRanking::ValueOf(V v) const {
    // A missing box counts as mode 0, so a value can be asked for before the constructor has set
    // ACB_Qry.
    const int mode = std::max(0, ACB_Qry ? ACB_Qry->currentIndex() : 0);
    switch (v) {
    // Only the box of the mode shown filters; the hidden one keeps its Tag for later.
    case V::CommodityId:
        // In customer mode the commodity filter is sent as 0 even if a commodity is still picked
        // in the hidden box; the partner case below mirrors this.
        return mode == 0 ? TFFReport::ValueOf(v) : workspace::Json(0);
    case V::PartnerId:
        return mode == 1 ? TFFReport::ValueOf(v) : workspace::Json(0);
    case V::CategoryValue:
        // The CustType key carries the category's value for commodities but its text for
        // customers.
        return TFFReport::ValueOf(mode == 0 ? V::CategoryValue : V::CategoryText);
    default:
        return TFFReport::ValueOf(v);
    }
}

} // namespace trade
