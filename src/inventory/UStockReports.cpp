/*
 * Describes the stock reports as data: each description holds the titles, the query type and its
 * keys, the grid columns, the sums and the print header, and the screen classes only pass theirs
 * to TFFReport. The batch and serial reports start from CodeMovementReport or CodeSurplusReport
 * and add what differs, above all their columns. Sums and groups refer to columns by the names in
 * the layout text, so a column renamed there has to be renamed in them as well.
 */
#include "UStockReports.h"

namespace inventory {

using workspace::ReportColumn;
using workspace::ReportDescription;
using workspace::ReportGroup;
using workspace::ReportKey;
using V = workspace::ReportValue;

namespace {

// A layout is a list separated by semicolons; each entry has a caption, a width and a letter, and
// some have a second name in square brackets. Where there is one, sums and groups use the
// bracketed name: 入数量[入库数量] is summed as 入库数量.
std::vector<ReportColumn> Columns(const QString& layout) {
    return workspace::ReportColumns(layout);
}

// The left half of the print header, shared by all the reports here. It is filled during static
// initialisation, so no description may be built from the static initialiser of another source
// file, where this list could still be empty.
const std::vector<ReportKey> kLeftPairs = {
    {QStringLiteral("商品"), V::CommodityName},
    {QStringLiteral("类别"), V::CategoryText},
    {QStringLiteral("标签"), V::Tag},
};

// The query keys of the reports that cover a period. The key IMEIPc carries the batch in
// ShelReport as well as the serial number in IMEIListReport, despite its name.
std::vector<ReportKey> MovementKeys(bool withCode) {
    std::vector<ReportKey> k = {
        {"CmmdtID", V::CommodityText}, {"sDate", V::StartDate}, {"eDate", V::EndDate},
        {"CmmType", V::Category},      {"CmmTag", V::Tag},      {"DepotID", V::Depot}};
    if (withCode)
        k.push_back({"IMEIPc", V::Code});
    return k;
}

// Each group has a caption and the names of its quantity and amount columns. In the layouts the
// unit price stands between these two, so keep the three together and in this order. Pass true
// only with a layout that has the 期初 columns.
std::vector<ReportGroup> Groups(bool opening) {
    std::vector<ReportGroup> g;
    if (opening)
        g.push_back(
            {QStringLiteral("期初"), QStringLiteral("期初数量"), QStringLiteral("期初金额")});
    g.push_back({QStringLiteral("入库"), QStringLiteral("入库数量"), QStringLiteral("入库金额")});
    g.push_back({QStringLiteral("出库"), QStringLiteral("出库数量"), QStringLiteral("出库金额")});
    g.push_back({QStringLiteral("结存"), QStringLiteral("结存数量"), QStringLiteral("结存金额")});
    return g;
}

} // namespace

// The balance on a single day, so only the start date is used and endDate is left alone.
ReportDescription DepotBalanceReport() {
    ReportDescription d;
    d.title = d.gridCaption = QStringLiteral("库存余额表");
    d.qryType = QStringLiteral("DepotBalance");
    d.commodityLabel = false;
    d.checkCaption = QStringLiteral(" 显示零库存商品");
    d.printCaption = QStringLiteral("打印或导出");
    // This query spells its keys differently from the others: CmmID and Deptcd where MovementKeys
    // has CmmdtID and DepotID. It also sends the commodity's id and not its text, so the two key
    // lists cannot be exchanged.
    d.queryKeys = {{"CmmID", V::CommodityId},
                   {"CmmType", V::Category},
                   {"sDate", V::StartDate},
                   {"CmmTag", V::Tag},
                   {"Deptcd", V::Depot}};
    d.columns = Columns("商品类别 90 L;商品编号 80 C;商品名称 300 L;规格型号 110 L;仓库 90 L;"
                        "单位 50 C;数量 80 R;单位成本 80 R;成本 80 R;FID 0 L h");
    // 单位成本 is left out, as a total of unit costs has no meaning.
    d.sums = {QStringLiteral("成本")};
    d.footerWord = QStringLiteral("库存余额");
    d.printLeft = kLeftPairs;
    d.printRight = {{QStringLiteral("仓库"), V::DepotText}, {QStringLiteral("日期"), V::StartDate}};
    return d;
}

// The detailed movements, with document number, type and partner in each row. There are no opening
// columns in the layout, hence Groups(false).
ReportDescription ReceiveAndDispatchReport() {
    ReportDescription d;
    d.title = d.gridCaption = QStringLiteral("收发明细表");
    d.qryType = QStringLiteral("ReceiveAndDispatch");
    d.commodityPlaceholder = QStringLiteral("编号/缩写/规格");
    d.endDate = true;
    d.queryKeys = MovementKeys(false);
    // The short captions can be changed freely, while the bracketed names are tied to Groups and
    // sums. The 结存 columns have no brackets, so there the caption itself is the name.
    d.columns = Columns(
        "商品类别 90 L;商品编号 70 C;商品名称 300 L;规格型号 90 L;日期 80 C;单据编号 110 C;"
        "单据类型 90 L;往来单位 90 L;仓库 70 L;单位 45 C;入数量[入库数量] 90 R;"
        "入单价[入库单价] 70 R;入金额[入库金额] 70 R;出数量[出库数量] 90 R;出单价[出库单价] 70 R;"
        "出金额[出库金额] 70 R;结存数量 90 R;结存单价 70 R;结存金额 70 R;SR_ID 0 L");
    d.groups = Groups(false);
    d.sums = {"入库金额", "出库金额", "结存金额", "入库数量", "出库数量"};
    d.footerWord = QStringLiteral("库存出入明细");
    d.printLeft = kLeftPairs;
    d.printRight = {{QStringLiteral("仓库"), V::DepotText},
                    {QStringLiteral("日期"), V::StartDate},
                    {QStringLiteral("至"), V::EndDate}};
    d.saveLayoutOnClose = true;
    return d;
}

// The same keys and period as the detailed report, but with opening columns in place of the
// document columns, hence Groups(true). Only title is set; gridCaption keeps its default.
ReportDescription ReceiveAndDispatchSumReport() {
    ReportDescription d;
    d.title = QStringLiteral("收发汇总表");
    d.qryType = QStringLiteral("ReceiveAndDispatchSum");
    d.commodityPlaceholder = QStringLiteral("编号/缩写/规格");
    d.endDate = true;
    d.checkCaption = QStringLiteral(" 显示作废");
    d.queryKeys = MovementKeys(false);
    d.columns = Columns(
        "商品类别 90 L;商品编号 70 C;商品名称 300 L;规格型号 90 L;仓库 70 L;单位 45 C;"
        "初数量[期初数量] 90 R;初单价[期初单价] 70 R;初金额[期初金额] 70 R;入数量[入库数量] 90 R;"
        "入单价[入库单价] 70 R;入金额[入库金额] 70 R;出数量[出库数量] 90 R;出单价[出库单价] 90 R;"
        "出金额[出库金额] 70 R;结数量[结存数量] 90 R;结单价[结存单价] 90 R;结金额[结存金额] 70 R;"
        "成本调整 70 R;FID 0 L h");
    d.groups = Groups(true);
    // Amounts only, while the detailed report also sums the quantities in and out. 成本调整 belongs to
    // no group but is summed as well.
    d.sums = {"期初金额", "入库金额", "出库金额", "结存金额", "成本调整"};
    d.footerWord = QStringLiteral("库存出入汇总");
    d.printLeft = kLeftPairs;
    d.printRight = {{QStringLiteral("仓库"), V::DepotText},
                    {QStringLiteral("日期"), V::StartDate},
                    {QStringLiteral("至"), V::EndDate}};
    d.saveLayoutOnClose = true;
    return d;
}

// A batch or serial movement report: by warehouse, code and period.
ReportDescription CodeMovementReport(const QString& title, const QString& gridCaption,
                                     const QString& qryType, const QString& codeCaption,
                                     const QString& footerWord) {
    // The columns are left empty and must be set by the caller; sums stay empty too unless it adds
    // them. codeCaption is used both for the input field and for the print header, so the two read
    // alike.
    ReportDescription d;
    d.title = title;
    d.gridCaption = gridCaption;
    d.qryType = qryType;
    d.endDate = true;
    d.codeCaption = codeCaption;
    d.queryKeys = MovementKeys(true);
    d.footerWord = footerWord;
    d.printLeft = kLeftPairs;
    d.printRight = {{QStringLiteral("仓库"), V::DepotText},
                    {codeCaption, V::Code},
                    {QStringLiteral("日期"), V::StartDate},
                    {QStringLiteral("至"), V::EndDate}};
    return d;
}

// A batch or serial balance report: what each warehouse holds, summed by quantity.
ReportDescription CodeSurplusReport(const QString& title, const QString& gridCaption,
                                    const QString& qryType, const QString& footerWord) {
    // The caller must add both columns and queryKeys, since the two balance reports ask with
    // different keys. Its layout needs a column named 数量, which the sum set here refers to.
    ReportDescription d;
    d.title = title;
    d.gridCaption = gridCaption;
    d.qryType = qryType;
    d.commodityLabel = false;
    d.startDateVisible = false;
    d.sums = {QStringLiteral("数量")};
    d.footerWord = footerWord;
    d.printLeft = kLeftPairs;
    d.printRight = {{QStringLiteral("仓库"), V::DepotText}};
    return d;
}

// Adds to the movement report only the layout, with production date, shelf life, expiry date and
// days left.
ReportDescription ShelReport() {
    ReportDescription d = CodeMovementReport(
        QStringLiteral("保质期出入明细"), QStringLiteral("保质期出入明细列表"),
        QStringLiteral("ShelDetailed"), QStringLiteral("批次"), QStringLiteral("保质期商品"));
    d.columns = Columns("商品类别 90 L;商品编号 80 C;商品名称 300 L;规格型号 110 L;仓库 110 L;"
                        "单据类型 90 L;单据编号 110 C;单据日期 80 C;往来单位 110 L;单位 50 C;"
                        "数量 80 R;批次 80 C;生产日期 80 C;保质期 90 R;有效期至 80 C;"
                        "剩余天数 80 R;备注 80 L;FID 0 L");
    return d;
}

ReportDescription ShelSurplusReport() {
    ReportDescription d =
        CodeSurplusReport(QStringLiteral("保质期结余"), QStringLiteral("保质期结余列表"),
                          QStringLiteral("ShelDetailedSum"), QStringLiteral("保质期商品"));
    // The keys of MovementKeys(false) without eDate, as a balance has no end of period.
    d.queryKeys = {{"CmmdtID", V::CommodityText},
                   {"sDate", V::StartDate},
                   {"CmmType", V::Category},
                   {"CmmTag", V::Tag},
                   {"DepotID", V::Depot}};
    d.columns = Columns("商品类别 90 L;商品编号 80 C;商品名称 300 L;规格型号 110 L;仓库 110 L;"
                        "单位 50 C;数量 80 R;批次 80 L;生产日期 80 C;保质期 90 R;有效期至 80 C;"
                        "剩余天数 80 R;FID 0 L h");
    return d;
}

// The serial number counterpart of ShelReport: the same keys and print header, but no shelf-life
// columns and a picker name of its own.
ReportDescription IMEIListReport() {
    ReportDescription d = CodeMovementReport(
        QStringLiteral("序列号出入明细"), QStringLiteral("序列号出入明细表"),
        QStringLiteral("IMEIDetailed"), QStringLiteral("序列号"), QStringLiteral("序列号商品"));
    d.pickerName = QStringLiteral("AMB_1");
    d.columns = Columns("商品类别 90 L;商品编号 80 C;商品名称 200 L;规格型号 110 L;仓库 110 L;"
                        "单据类型 80 C;单据编号 120 C;单据日期 90 C;往来单位 110 L;数量 80 R;"
                        "单位 50 C;序列号 80 L;备注 120 L;FID 0 L h");
    return d;
}

ReportDescription IMEISurplusReport() {
    ReportDescription d =
        CodeSurplusReport(QStringLiteral("序列号结余"), QStringLiteral("序列号结余列表"),
                          QStringLiteral("IMEIDetailedSum"), QStringLiteral("结余记录"));
    d.pickerName = QStringLiteral("AMB_Supp");
    d.checkCaption = QStringLiteral(" 显示数量为0的记录");
    // No date key at all, unlike ShelSurplusReport, which still sends sDate.
    d.queryKeys = {{"CmmdtID", V::CommodityText},
                   {"CmmType", V::Category},
                   {"CmmTag", V::Tag},
                   {"DepotID", V::Depot}};
    d.columns = Columns("商品类别 90 L;商品编号 80 C;商品名称 300 L;规格型号 110 L;仓库 110 L;"
                        "数量 80 R;单位 50 C;序列号 200 L;FID 0 L h");
    // The only report here that sets this; the others keep the default of the description.
    d.sumAfterPaging = true;
    return d;
}

// Each screen builds its description once, when it is constructed. The classes add no behaviour,
// but with Q_OBJECT each has its own class name at run time.
TFFDepotBalance::TFFDepotBalance(QWidget* parent) : TFFReport(parent, DepotBalanceReport()) {}
TFFReceiveAndDispatch::TFFReceiveAndDispatch(QWidget* parent)
    : TFFReport(parent, ReceiveAndDispatchReport()) {}
TFFReceiveAndDispatchSum::TFFReceiveAndDispatchSum(QWidget* parent)
    : TFFReport(parent, ReceiveAndDispatchSumReport()) {}
TFFShel::TFFShel(QWidget* parent) : TFFReport(parent, ShelReport()) {}
TFFShelSurplus::TFFShelSurplus(QWidget* parent) : TFFReport(parent, ShelSurplusReport()) {}
TFFIMEIList::TFFIMEIList(QWidget* parent) : TFFReport(parent, IMEIListReport()) {}
TFFUIMEISurplus::TFFUIMEISurplus(QWidget* parent) : TFFReport(parent, IMEISurplusReport()) {}

} // namespace inventory
