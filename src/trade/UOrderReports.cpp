/*
 * Describes order and stock reports as data for the generic report screen, which gets its
 * captions, filter boxes, query keys, columns, links and print heads from a ReportDescription.
 * OrderReportBase sets the common start, small helpers add the partner box, date choice and link,
 * and a builder per kind of report fills in the rest. The sales flag switches captions, type codes
 * and target screens, while the code goes on using the purchase-side field names on both sides.
 * The five screens at the end use the builders with sales set to false.
 */
#include "UOrderReports.h"
#include "OrderReportParts.h"

#include <core/gateway/UServiceOps.h>
#include <core/util/Rights.h>
#include <core/util/TMenuType.h>
#include <core/util/UPublicFun.h>

namespace trade {

using workspace::ReportDescription;
using workspace::ReportKey;
using workspace::ReportTick;
using V = workspace::ReportValue;

// Starts with the type, tag and warehouse boxes off and returnCode 0; the builders switch on or
// replace what they need.
ReportDescription OrderReportBase(const QString& title, const QString& qryType) {
    ReportDescription d;
    d.title = d.gridCaption = title;
    d.qryType = qryType;
    d.appendQryType = false;
    // qryType is captured by value, because the description and its fetch function live on after
    // this call. The type goes to the service as an argument of its own.
    d.fetch = [qryType](const std::string& q, std::string& r) {
        return core::GetOdreQry(q, qryType.toStdString(), r);
    };
    d.commodityPlaceholder = QStringLiteral("编码/名称/规格");
    d.endDate = true;
    d.typeBox = d.tagBox = d.depotBox = false;
    d.returnKey = QStringLiteral("单据类型");
    d.returnCode = 0;
    return d;
}

// Call this before filling the print lists: several builders reuse partnerCaption there.
void PartnerBox(ReportDescription& d, bool sales, const QString& placeholder) {
    d.partnerName = sales ? QStringLiteral("AEDT_Cust") : QStringLiteral("AEDT_Supp");
    d.partnerCaption = sales ? QStringLiteral("客户") : QStringLiteral("供应商");
    d.partnerPlaceholder = placeholder;
}

// Each choice pairs a caption with the date column to filter by. The caption of the save date is a
// parameter because the reports word it differently.
void StockDateKinds(ReportDescription& d, bool sales, const QString& saved) {
    d.dateKinds = {{sales ? QStringLiteral("出库日期") : QStringLiteral("入库日期"),
                    QStringLiteral("SR.SR_Date")},
                   {saved, QStringLiteral("SR.SR_SaveDate")}};
}

// A click on field opens the screen menuType with the id from the column anchor, so the report's
// columns must include both.
void Link(ReportDescription& d, const QString& field, const QString& anchor, int menuType) {
    d.linkField = field;
    d.linkAnchor = anchor;
    d.linkMenuType = menuType;
}

// The start date has no caption of its own; the end date follows with 至 before it.
std::vector<ReportKey> PeriodPairs() {
    return {{QString(), V::PeriodStart}, {QStringLiteral("至"), V::OpenEndDate}};
}

// Works on its own copy of the list and puts the period last: a list with just the order number
// ends up as number, start date, end date.
std::vector<ReportKey> WithPeriod(std::vector<ReportKey> pairs) {
    for (const ReportKey& k : PeriodPairs())
        pairs.push_back(k);
    return pairs;
}

// --- tracking ----------------------------------------------------------------------------------

ReportDescription TrackReport(bool sales) {
    // One builder for both tracking lists. They share the query type OdresTrack and are told apart
    // by the tblType codes further down.
    ReportDescription d =
        OrderReportBase(sales ? QStringLiteral("销售订单跟踪表") : QStringLiteral("采购订单跟踪表"),
                        QStringLiteral("OdresTrack"));
    PartnerBox(d, sales, QStringLiteral("编码/名称/缩写"));
    d.numberCaption = QStringLiteral("订单号");
    d.dateKinds = {{QStringLiteral("订货日期"), QStringLiteral("o_yd_date")},
                   {sales ? QStringLiteral("交货日期") : QStringLiteral("到货日期"),
                    QStringLiteral("o_dh_date")},
                   {sales ? QStringLiteral("实付日期") : QStringLiteral("实到日期"),
                    QStringLiteral("o_acdh_date")}};
    // No state counts as not arrived: the empty word goes with the first box.
    d.ticks = {{QStringLiteral("ACHK_W"),
                sales ? QStringLiteral(" 未发货") : QStringLiteral(" 未入库"),
                true,
                {QStringLiteral("未到货"), QString()}},
               {QStringLiteral("ACHK_B"),
                sales ? QStringLiteral(" 部分发货") : QStringLiteral(" 部分入库"),
                true,
                {QStringLiteral("部分到货")}},
               {QStringLiteral("ACHK_Q"),
                sales ? QStringLiteral(" 全部发货") : QStringLiteral(" 全部入库"),
                false,
                {QStringLiteral("全部到货")}}};
    d.enterQueries = {QStringLiteral("ADT_E")};
    // The second tblType code of each side is also the returnCode below, 10019 for sales and 10018
    // for purchases; change them together.
    d.queryKeys = {{"CmmdtID", V::CommodityId},
                   {"CustID", V::PartnerId},
                   {"O_Code", V::Number},
                   {"sDate", V::StartDate},
                   {"eDate", V::OpenEndDate},
                   {"DateType", V::DateKind},
                   {"tblType", V::Fixed, sales ? "10004,10019" : "10001,10018"},
                   {"State", V::States}};
    // Each column is a caption, a width and an alignment letter, with h for hidden. On the sales
    // side a name in brackets is the field behind the caption: 客户[供应商] shows 客户 but is addressed
    // as 供应商. Thus the same code can name fields for both sides. The hidden o_ID is needed by the
    // link below.
    d.columns = workspace::ReportColumns(
        sales ? "订单日期 100 C;预交货日期 100 C;订单编号 120 C;客户[供应商] 177 L;商品编号 73 L;"
                "商品名称 205 L;规格型号 72 L;数量 88 R;单位 40 C;单价 88 R;金额 88 R;状态 100 C;"
                "最后出库日期[最后入库日期] 100 C;备注 300 L;c_ID 0 L h;o_ID 0 L h"
              : "订单日期 100 C;预交货日期 100 C;订单编号 100 C;供应商 177 L;商品编号 73 L;"
                "商品名称 205 L;规格型号 72 L;数量 88 R;单位 40 C;单价 88 R;金额 88 R;状态 100 C;"
                "最后入库日期 100 C;备注 300 L;c_ID 0 L h;o_ID 0 L h");
    d.sums = {QStringLiteral("金额"), QStringLiteral("数量")};
    d.footerWord = sales ? QStringLiteral("销售订单") : QStringLiteral("进货订单");
    Link(d, QStringLiteral("订单编号"), QStringLiteral("o_ID"),
         sales ? core::mtSell : core::mtOdre);
    d.returnCode = sales ? 10019 : 10018;
    d.minusFields = {QStringLiteral("数量"), QStringLiteral("金额")};
    // Both sides ask for the states in the same arrival words, as the ticks above show. Only the
    // sales screen passes the cell through SalesTrackState before it is shown.
    if (sales)
        d.fillRow = [](workspace::TFFReport& f, int row, const workspace::Json&) {
            f.SetCells(QStringLiteral("状态"), row,
                       SalesTrackState(f.GetCells(QStringLiteral("状态"), row)));
        };
    d.printLeft = {{QStringLiteral("商品"), V::CommodityName},
                   {d.partnerCaption, V::PartnerName},
                   {QStringLiteral("状态"), V::StatesText}};
    d.printRight = WithPeriod({{QStringLiteral("订单号"), V::NumberText}});
    return d;
}

// --- stock lines -------------------------------------------------------------------------------

ReportDescription DetailsReport(bool sales) {
    // Lists single stock lines, so unlike the tracking list it filters by the stock document's
    // dates and by warehouse and partner category.
    ReportDescription d =
        OrderReportBase(sales ? QStringLiteral("销售明细表") : QStringLiteral("进货明细表"),
                        QStringLiteral("OdreDetails"));
    PartnerBox(d, sales, QStringLiteral("编码/名称/缩写"));
    d.numberCaption = QStringLiteral("单号");
    d.numberPlaceholder = sales ? QStringLiteral("销售出库单号") : QStringLiteral("进货入库单号");
    StockDateKinds(d, sales, sales ? QStringLiteral("修改日期") : QStringLiteral("修改时间"));
    d.depotBox = d.typeBox = true;
    d.typeList = workspace::ReportList::PartnerCategories;
    d.enterQueries = {QStringLiteral("ACB_Type")};
    // Here the category goes out as CategoryClean, while the partner summary and the payment list
    // send CategoryText under the same key. The second tblType code is again the returnCode below.
    d.queryKeys = {{"CmmdtID", V::CommodityId},
                   {"CustID", V::PartnerId},
                   {"O_Code", V::Number},
                   {"sDate", V::StartDate},
                   {"eDate", V::OpenEndDate},
                   {"DateType", V::DateKind},
                   {"tblType", V::Fixed, sales ? "10005,10006" : "10002,10003"},
                   {"depotCd", V::Depot},
                   {"CustType", V::CategoryClean}};
    d.columns = workspace::ReportColumns(
        sales
            ? "销售日期[进货日期] 100 C;销售单号[进货单号] 100 C;单据类别 85 C;客户[供应商] 180 L;"
              "商品编号 75 L;商品名称 200 L;规格型号 75 L;仓库 75 C;数量 88 R;单位 35 C;"
              "单价 88 R;金额 88 R;备注 300 L;c_ID 0 L h;SR_ID 0 L h"
            : "进货日期 100 C;进货单号 120 C;单据类别 85 C;供应商 180 L;商品编号 75 L;"
              "商品名称 200 L;规格型号 75 L;仓库 75 C;数量 88 R;单位 35 C;单价 88 R;金额 88 R;"
              "备注 300 L;c_ID 0 L h;SR_ID 0 L h");
    d.sums = {QStringLiteral("金额"), QStringLiteral("数量")};
    d.footerWord = sales ? QStringLiteral("销售明细表") : QStringLiteral("进货入库单");
    // The purchase-side name is right for sales as well, since that layout shows 销售单号 over the
    // field 进货单号. Only the screen to open differs.
    Link(d, QStringLiteral("进货单号"), QStringLiteral("SR_ID"),
         sales ? core::mtStrgWn : core::mtStrgUp);
    d.returnCode = sales ? 10006 : 10003;
    d.minusFields = {QStringLiteral("数量"), QStringLiteral("金额")};
    d.printLeft = {{QStringLiteral("商品"), V::CommodityName},
                   {d.partnerCaption, V::PartnerName},
                   {QStringLiteral("仓库"), V::DepotText}};
    // Sales prints the category on the right and leaves out the document number; purchases print
    // the category on the left to make room for the number.
    if (sales) {
        d.printRight = WithPeriod({{QStringLiteral("类别"), V::CategoryText}});
    } else {
        d.printLeft.push_back({QStringLiteral("类别"), V::CategoryText});
        d.printRight = WithPeriod({{QStringLiteral("单号"), V::NumberText}});
    }
    return d;
}

// --- summaries ---------------------------------------------------------------------------------

// 进货单价 from the amount and quantity shown, and the number of documents in words.
void SummaryRow(workspace::TFFReport& f, int row, const QString& word) {
    // The price comes from the cell texts, not from the raw record, so it agrees with the numbers
    // on screen: 10 over 4 gives 2.5. A quantity of zero passes 0 on instead of dividing.
    const double qty = core::TextToDouble(f.GetCells(QStringLiteral("进货数量"), row));
    const double amount = core::TextToDouble(f.GetCells(QStringLiteral("进货金额"), row));
    f.SetCells(QStringLiteral("进货单价"), row,
               core::FloatToTextMaxBlank(2, qty == 0 ? 0 : amount / qty));
    // The cell arrives holding the count and is wrapped in words: 3 becomes 共销售3笔. This must run
    // once per fill, since a second run would wrap the finished text again.
    f.SetCells(QStringLiteral("备注"), row, word + f.GetCells(QStringLiteral("备注"), row) + "笔");
}

// The common part of the summaries. Callers still have to add query keys and columns, and those
// columns need the fields 进货数量, 进货金额, 进货单价 and 备注, which the sums and SummaryRow address by name.
ReportDescription SummaryReport(const QString& title, const QString& qryType, bool sales) {
    ReportDescription d = OrderReportBase(title, qryType);
    StockDateKinds(d, sales, QStringLiteral("修改日期"));
    d.depotBox = d.typeBox = true;
    d.sums = {QStringLiteral("进货金额"), QStringLiteral("进货数量")};
    d.footerWord = sales ? QStringLiteral("销售出库单") : QStringLiteral("进货入库单");
    const QString word = sales ? QStringLiteral("共销售") : QStringLiteral("共入库");
    // The word is captured by value, as the function runs for each row long after this call has
    // ended.
    d.fillRow = [word](workspace::TFFReport& f, int row, const workspace::Json&) {
        SummaryRow(f, row, word);
    };
    return d;
}

// The summary per commodity (and per staff member): category and tag boxes.
ReportDescription CommoditySummary(const QString& title, const QString& qryType, bool sales) {
    // Leaves the columns, the partner box and the print lists to the caller, as OdresSumReport
    // shows.
    ReportDescription d = SummaryReport(title, qryType, sales);
    d.tagBox = true;
    d.typeCaption = QStringLiteral("商品类别");
    d.typeList = workspace::ReportList::CommodityCategoriesBlankEnd;
    d.enterQueries = {QStringLiteral("ACB_Tag")};
    // The category filters commodities here and goes out as CmmdtType; in the partner summary the
    // same box filters partners and goes out as CustType.
    d.queryKeys = {{"CmmdtID", V::CommodityId},
                   {"CustID", V::PartnerId},
                   {"CmmdtType", V::CategoryValue},
                   {"sDate", V::StartDate},
                   {"eDate", V::OpenEndDate},
                   {"DateType", V::DateKind},
                   {"tblType", V::Fixed, sales ? "10005,10006" : "10002,10003"},
                   {"depotCd", V::Depot},
                   {"CmmTag", V::Tag}};
    return d;
}

ReportDescription PartnerSummary(bool sales) {
    // Sums per partner and commodity, with partner categories in the type box and no tag box.
    ReportDescription d = SummaryReport(sales ? QStringLiteral("销售汇总表（按客户）")
                                              : QStringLiteral("进货汇总表(供应商)"),
                                        QStringLiteral("OdresSumSupp"), sales);
    PartnerBox(d, sales, QStringLiteral("编码/名称/缩写"));
    d.depotCaption = QStringLiteral("仓库:");
    d.typeList = workspace::ReportList::PartnerCategories;
    d.enterQueries = {QStringLiteral("ACB_Depot")};
    d.queryKeys = {{"CmmdtID", V::CommodityId},
                   {"CustID", V::PartnerId},
                   {"CustType", V::CategoryText},
                   {"sDate", V::StartDate},
                   {"eDate", V::OpenEndDate},
                   {"DateType", V::DateKind},
                   {"tblType", V::Fixed, sales ? "10005,10006" : "10002,10003"},
                   {"depotCd", V::Depot}};
    // The sales captions stand over purchase-side fields, which is what lets SummaryRow and the
    // sums work unchanged for both sides.
    d.columns = workspace::ReportColumns(
        sales ? "客户类别[供应商类别] 80 C;客户[供应商] 188 L;商品编号 75 L;商品名称 200 L;"
                "规格型号 100 L;仓库 100 C;期末库存 88 R;销售数量[进货数量] 88 R;"
                "销售单价[进货单价] 88 R;销售金额[进货金额] 88 R;备注 300 L;c_ID 0 L h"
              : "供应商类别 80 C;供应商 188 L;商品编号 75 L;商品名称 200 L;规格型号 100 L;"
                "仓库 100 C;期末库存 88 R;进货数量 88 R;进货单价 88 R;进货金额 88 R;备注 300 L;"
                "c_ID 0 L h");
    d.printLeft = {{QStringLiteral("商品"), V::CommodityName}, {d.partnerCaption, V::PartnerName}};
    // Category and warehouse swap places between the two sides of the print head.
    if (sales) {
        d.printLeft.push_back({QStringLiteral("仓库:"), V::DepotText});
        d.printRight = WithPeriod({{QStringLiteral("类别"), V::CategoryText}});
    } else {
        d.printLeft.push_back({QStringLiteral("类别"), V::CategoryText});
        d.printRight = WithPeriod({{QStringLiteral("仓库:"), V::DepotText}});
    }
    return d;
}

// --- documents and what is open ---------------------------------------------------------------

QString PaymentRateText(double amount, double open) {
    // The settled share of the amount: 200 with 50 open gives 75%, and 300 with 100 open gives
    // 66.67%. A negative open balance goes above 100%. An amount of zero or less gives 0%, which
    // also avoids dividing by zero.
    if (amount <= 0)
        return QStringLiteral("0%");
    return core::FloatToTextMax(2, (amount - open) / amount * 100) + QLatin1Char('%');
}

ReportDescription PaymentReport(bool sales) {
    ReportDescription d =
        OrderReportBase(sales ? QStringLiteral("销售收款一览表") : QStringLiteral("进货付款一览表"),
                        QStringLiteral("OdresPayment"));
    // One row is a whole document here, so there is no commodity to filter by and the query keys
    // hold no CmmdtID.
    d.commodityBox = false;
    PartnerBox(d, sales, QStringLiteral("编码/名称/缩写"));
    d.typeBox = true;
    d.typeList = workspace::ReportList::PartnerCategories;
    d.numberCaption = QStringLiteral("单号");
    d.numberPlaceholder = sales ? QStringLiteral("销售出库单号") : QStringLiteral("进货入库单号");
    d.staffCaption = sales ? QStringLiteral("销售人员") : QStringLiteral("经手人");
    StockDateKinds(d, sales, QStringLiteral("修改日期"));
    // This tick has no state words; its setting is sent through IgnorePaid as ISEmpt.
    d.ticks = {{QStringLiteral("ACHK_2"),
                sales ? QStringLiteral(" 忽略100%回款记录") : QStringLiteral(" 忽略100%付款记录"),
                true,
                {}}};
    // Only the purchase list presets a period starting six days back with the end date ticked, and
    // keeps the selected row.
    if (!sales) {
        d.startDaysBack = 6;
        d.endTicked = true;
        d.keepSelectedRow = true;
    }
    d.enterQueries = {QStringLiteral("AEDT_Code")};
    d.queryKeys = {
        {"CustID", V::PartnerId},  {"CustType", V::CategoryText},
        {"sDate", V::StartDate},   {"eDate", V::OpenEndDate},
        {"DateType", V::DateKind}, {"ISEmpt", V::IgnorePaid},
        {"O_Code", V::Number},     {"tblType", V::Fixed, sales ? "10005,10006" : "10002,10003"},
        {"StaffID", V::StaffId}};
    // Without the cost-price right the amounts stay hidden, and so does the rate made of them.
    const bool amounts = sales || core::HasPriceRight(QStringLiteral("成本价"));
    // The layout is put together in pieces, because the amount columns and the rate drop out when
    // amounts is false. For sales it is always true, so the right matters only for purchases.
    QString layout =
        sales ? "客户类别[供应商类别] 85 C;客户[供应商] 200 L;" : "供应商类别 85 C;供应商 200 L;";
    layout += "单据类别 75 C;单据编号 120 L;单据日期 100 C;";
    if (amounts)
        layout += sales ? "单据金额 88 R;折扣金额 88 R;其他费用 88 R;应收金额[应付金额] 80 R;"
                          "本次收款[本次付款] 80 R;"
                        : "单据金额 88 R;折扣金额 88 R;其他费用 88 R;应付金额 80 R;本次付款 80 R;";
    layout += sales ? "应收余额[应付余额] 80 R;收款率[付款率] 80 R;收款类别[付款类别] 80 C;"
                      "收款日期[付款日期] 100 L;"
              : amounts ? "应付余额 80 R;付款率 80 R;付款类别 80 C;付款日期 100 L;"
                        : "应付余额 80 R;付款类别 80 C;付款日期 100 L;";
    layout += "备注 80 C;recode 80 L h;SR_ID 80 L h";
    d.columns = workspace::ReportColumns(layout);
    // The total needs the column 应付金额, which is in the layout only together with the amounts.
    if (amounts)
        d.sums = {QStringLiteral("应付金额")};
    d.footerWord = sales ? QStringLiteral("销售收款") : QStringLiteral("进货付款");
    Link(d, QStringLiteral("单据编号"), QStringLiteral("SR_ID"),
         sales ? core::mtStrgWn : core::mtStrgUp);
    // Replaces the base's key: in this report the code to compare with returnCode is in the hidden
    // column recode.
    d.returnKey = QStringLiteral("recode");
    d.returnCode = sales ? 10006 : 10003;
    d.minusFields = {QStringLiteral("单据金额"), QStringLiteral("折扣金额"),
                     QStringLiteral("其他费用"), QStringLiteral("应付金额"),
                     QStringLiteral("本次付款")};
    // amounts is captured so that the rate is worked out only when its columns exist. A filled
    // remark gets the prefix for an overpayment turned into a prepayment, an empty one stays
    // empty; like the summary's remark this must run once per fill.
    d.fillRow = [amounts](workspace::TFFReport& f, int row, const workspace::Json&) {
        if (amounts)
            f.SetCells(
                QStringLiteral("付款率"), row,
                PaymentRateText(core::TextToDouble(f.GetCells(QStringLiteral("应付金额"), row)),
                                core::TextToDouble(f.GetCells(QStringLiteral("应付余额"), row))));
        const QString note = f.GetCells(QStringLiteral("备注"), row);
        if (!note.isEmpty())
            f.SetCells(QStringLiteral("备注"), row, QStringLiteral("超额付款转预付：") + note);
    };
    // Writes the word for the total into the last grid row under the supplier. The index is
    // checked because the lookup can come back negative.
    if (!sales)
        d.afterFill = [](workspace::TFFReport& f) {
            const int col = f.GetFildColIdx(QStringLiteral("供应商"));
            if (col >= 0)
                f.ASG_Tp->SetCell(col, f.ASG_Tp->RowCount() - 1, QStringLiteral("合计"));
        };
    d.printLeft = {{d.partnerCaption, V::PartnerName},
                   {QStringLiteral("类别"), V::CategoryText},
                   {QStringLiteral("单号"), V::NumberText}};
    d.printRight = WithPeriod({{QStringLiteral("经手人"), V::StaffText}});
    return d;
}

// --- the purchase screens ----------------------------------------------------------------------

ReportDescription OdresTrackReport() {
    return TrackReport(false);
}
ReportDescription OdreDetailsReport() {
    return DetailsReport(false);
}
ReportDescription OdresSumReport() {
    // Adds what CommoditySummary leaves open: supplier box, columns and print lists. The columns
    // keep the field names that SummaryRow reads and writes.
    ReportDescription d =
        CommoditySummary(QStringLiteral("进货汇总表(商品)"), QStringLiteral("OdresSum"), false);
    PartnerBox(d, false, QStringLiteral("供应商：编码/名称/缩写"));
    d.columns = workspace::ReportColumns(
        "商品类别 100 C;商品编号 75 L;商品名称 200 L;规格型号 100 L;仓库 100 C;期末库存 88 R;"
        "进货数量 88 R;进货单价 88 R;进货金额 88 R;备注 300 L;c_ID 0 L");
    d.printLeft = {{QStringLiteral("商品"), V::CommodityName},
                   {QStringLiteral("供应商"), V::PartnerName},
                   {QStringLiteral("仓库"), V::DepotText},
                   {QStringLiteral("商品类别"), V::CategoryText}};
    d.printRight = WithPeriod({{QStringLiteral("标签"), V::Tag}});
    return d;
}
ReportDescription OdresSumSuppReport() {
    return PartnerSummary(false);
}
ReportDescription OdresPaymentReport() {
    return PaymentReport(false);
}

// The screens have no behaviour of their own; each hands its finished description to TFFReport, so
// a change to a report belongs in its builder.
TFFOdresTrack::TFFOdresTrack(QWidget* parent) : TFFReport(parent, OdresTrackReport()) {}
TFFOdreDetails::TFFOdreDetails(QWidget* parent) : TFFReport(parent, OdreDetailsReport()) {}
TFFOdresSum::TFFOdresSum(QWidget* parent) : TFFReport(parent, OdresSumReport()) {}
TFFOdresSumSupp::TFFOdresSumSupp(QWidget* parent) : TFFReport(parent, OdresSumSuppReport()) {}
TFFOdresPayment::TFFOdresPayment(QWidget* parent) : TFFReport(parent, OdresPaymentReport()) {}

} // namespace trade
