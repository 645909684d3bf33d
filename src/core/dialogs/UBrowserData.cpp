/*
 * Turns service answers about orders, stock documents, finance documents and goods into one
 * display form and shows it in a read-only modal window. A browse call fetches JSON by id and
 * passes it to the matching builder, which returns head rows in TopData and, where there is a
 * table, rows in GridData. ShowBrowserData gives that to ShowMess, which draws the head as rich
 * text and the grid as a table widget. The order, stock and goods builders mask prices by user
 * right before the data reaches the window. The open view and the hooks are shared state: the
 * first limits display to one window, the second can replace the service call and the window.
 */
#include "UBrowserData.h"

#include "TFShowDlg.h"
#include "core/gateway/UDataServer.h"
#include "core/util/Rights.h"
#include "core/util/SessionHost.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "core/util/UUnits.h"
#include "platform/QuilloGrid.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace core {

namespace {

// Set while a browse window is open. It clears itself when the window is deleted, which lets the
// next one open.
QPointer<TFMSBrowserData> g_openView;
BrowseHooks g_hooks;

// Anything that is not a JSON object reads as empty text, so the builders need not check each row
// of an array before using it.
QString M(const Json& obj, const char* key) {
    return obj.is_object() ? JsonMemberText(obj, QString::fromUtf8(key)) : QString();
}
QString Money(const Json& obj, const char* key, int decimals = 2) {
    return FloatToTextMax(decimals, TextToDouble(M(obj, key)));
}
// Stands in for a price or amount the user may not see, so the label or column stays in place.
const QString kHidden = QStringLiteral("-");

using Pair = std::pair<QString, QString>;
// Dn = label~value for every pair whose label is not empty; numbering follows the position.
Json HeadRow(std::initializer_list<Pair> pairs) {
    Json row = Json::object();
    int n = 0;
    for (const Pair& p : pairs) {
        ++n;
        // An empty label still uses up its number: if the first of two labels is empty, the row
        // holds only D2, and the second pair keeps its place in the second column.
        if (!p.first.isEmpty())
            row["D" + std::to_string(n)] = (p.first + QLatin1Char('~') + p.second).toStdString();
    }
    return row;
}
// Grid values carry no label, and empty ones are stored too, so the nth value always lands in
// table column n. The order must match the header row of the same grid.
Json GridRow(std::initializer_list<QString> values) {
    Json row = Json::object();
    int n = 0;
    for (const QString& v : values)
        row["D" + std::to_string(++n)] = v.toStdString();
    return row;
}
// The cell becomes "L~", which ShowMess draws as a horizontal line across the whole head table.
Json Rule() {
    return HeadRow({{QStringLiteral("L"), QString()}});
}
// In a grid header the label part is the column width in pixels: the first cell is "160~品名".
// Orders and stock documents share these seven columns, so a change here must be made in both of
// their row builders.
Json GoodsHeader() {
    return HeadRow({{"160", QStringLiteral("品名")},
                    {"90", QStringLiteral("规格型号")},
                    {"100", QStringLiteral("仓库")},
                    {"70", QStringLiteral("数量")},
                    {"50", QStringLiteral("单位")},
                    {"70", QStringLiteral("单价")},
                    {"70", QStringLiteral("金额")}});
}
// Only the exact text 1 grants the right; any other stored value hides the price.
bool Right(const char* key) {
    return SessionHost().GetUserDataStr("S", key) == "1";
}
// Adds the two keys that ShowMess needs together before it offers the log button.
Json Finish(Json data, const QString& id, const QString& reCode) {
    data["ID"] = id.toStdString();
    data["ReCode"] = reCode.toStdString();
    return data;
}

} // namespace

// Builds the view of an order or an order return. An answer without a SubData array gives null,
// which ShowBrowserData takes as nothing to show.
Json OrderBrowseData(const Json& a, const QString& id, const QString& reCode) {
    if (!a.is_object() || !a.contains("SubData") || !a["SubData"].is_array())
        return nullptr;
    const int code = TextToInt(reCode);
    // The two sales kinds, 10004 and 10019, show their amounts to everyone; the two purchase kinds
    // need the cost price right.
    const bool show = code == 10004 || code == 10019 || HasPriceRight(QStringLiteral("成本价"));
    auto vis = [&](const QString& v) { return show ? v : kHidden; };
    QString kind;
    switch (code) {
    case 10001:
        kind = QStringLiteral("进货订单");
        break;
    case 10004:
        kind = QStringLiteral("销售订单");
        break;
    case 10018:
        kind = QStringLiteral("进货退货");
        break;
    case 10019:
        kind = QStringLiteral("销售退货");
        break;
    }
    QString linked;
    // Each comma piece is expected as two parts with a blank between them, and the part after the
    // first blank is kept: "12 A01,13 A02" contributes A01 and A02. A piece without a blank is
    // skipped.
    for (const QString& item : M(a, "o_tostrg_cd").split(QLatin1Char(','))) {
        const int blank = item.indexOf(QLatin1Char(' '));
        if (blank >= 0)
            linked = AddToCommaList(linked, item.mid(blank + 1));
    }
    Json top = Json::array();
    top.push_back(HeadRow({{"订单单号", M(a, "o_code")}, {"往来单位", M(a, "o_supp_nm")}}));
    top.push_back(HeadRow({{"订单类型", kind}, {"经 手 人", M(a, "JSR")}}));
    top.push_back(HeadRow(
        {{"订货日期", M(a, "o_yd_date")}, {"交货日期", DateTextOrBlank(M(a, "o_dh_date"))}}));
    top.push_back(HeadRow({{"订单状态", M(a, "o_state")}, {"关联单号", linked}}));
    top.push_back(
        HeadRow({{"折扣金额", vis(Money(a, "o_disj"))}, {"应付金额", vis(Money(a, "o_amount"))}}));
    top.push_back(
        HeadRow({{"预付定金", vis(Money(a, "o_deposit"))}, {"付款账户", vis(M(a, "o_account"))}}));
    Json grid = Json::array({GoodsHeader()});
    for (const Json& r : a["SubData"]) {
        // Goods with properties show the property value in brackets after the name, as in
        // Shirt[Red].
        const QString name =
            M(r, "c_isPrp") == QLatin1String("1")
                ? M(r, "c_Name") + QLatin1Char('[') + M(r, "c_PrVal") + QLatin1Char(']')
                : M(r, "c_Name");
        // Quantities are formatted with 4 decimals instead of 2 and are never masked; only the
        // unit price and the amount go through vis.
        grid.push_back(GridRow({name, M(r, "c_spec"), M(r, "d_dname"), Money(r, "oe_SL", 4),
                                M(r, "oe_Unit"), vis(Money(r, "oe_DJ")), vis(Money(r, "oe_JE"))}));
    }
    return Finish({{"Caption", "订单浏览"}, {"TopData", top}, {"GridData", grid}}, id, reCode);
}

// Builds the view of a stock document in the same shape as an order. Here no document code is
// exempt: without the cost price right, the money fields in the head and the grid are all masked.
Json StockBrowseData(const Json& a, const QString& id, const QString& reCode) {
    if (!a.is_object() || !a.contains("SubData") || !a["SubData"].is_array())
        return nullptr;
    const bool show = HasPriceRight(QStringLiteral("成本价"));
    auto vis = [&](const QString& v) { return show ? v : kHidden; };
    Json top = Json::array();
    top.push_back(HeadRow({{"单    号", M(a, "SR_Code")}, {"供 应 商", M(a, "SR_SuppNm")}}));
    top.push_back(HeadRow({{"单据类型", M(a, "SR_State")}, {"经 手 人", M(a, "JSR")}}));
    // The order number appears only when the document has an order id above 0; otherwise the label
    // stays with an empty value.
    top.push_back(
        HeadRow({{"单据日期", M(a, "SR_Date")},
                 {"订单编号", TextToInt(M(a, "SR_OderID")) > 0 ? M(a, "SR_OderCd") : QString()}}));
    if (!M(a, "SR_Node").isEmpty())
        top.push_back(HeadRow({{"单据备注", M(a, "SR_Node")}}));
    top.push_back(Rule());
    top.push_back(HeadRow({{"折扣金额", vis(Money(a, "SR_Disj"))},
                           {"应付金额", vis(Money(a, "SR_Dism"))},
                           {"预付定金", vis(Money(a, "SR_Deposit"))}}));
    top.push_back(
        HeadRow({{"其他费用", vis(M(a, "SR_Fre"))}, {"费用说明", vis(M(a, "SR_Frend"))}}));
    // The amount due is worked out here and not read from the answer: 1000 payable less a deposit
    // of 200 gives 800. The discount is shown but takes no part in this sum.
    const double due = TextToDouble(M(a, "SR_Dism")) - TextToDouble(M(a, "SR_Deposit"));
    top.push_back(HeadRow({{"本次应付", vis(FloatToTextMax(2, due))},
                           {"本次实付", vis(M(a, "SR_Paym"))},
                           {"付款账户", vis(M(a, "SR_Account"))}}));
    Json grid = Json::array({GoodsHeader()});
    for (const Json& r : a["SubData"])
        grid.push_back(
            GridRow({M(r, "c_Name"), M(r, "c_spec"), M(r, "d_dname"), Money(r, "SRE_Qty", 4),
                     M(r, "SRE_CmUnt"), vis(Money(r, "SRE_Price")), vis(Money(r, "SRE_Amount"))}));
    return Finish({{"Caption", "单据浏览"}, {"TopData", top}, {"GridData", grid}}, id, reCode);
}

// Builds the view of a receipt or payment. The head fields come from MainData, the account lines
// from SubData and the optional grid from CFData; no price right is asked for here.
Json FinanceBrowseData(const Json& a, const QString& id, const QString& reCode) {
    if (!a.is_object() || !a.contains("SubData") || !a["SubData"].is_array())
        return nullptr;
    // A missing MainData gives an empty object, so the head fields come out empty and the account
    // lines are still shown.
    const Json main = a.value("MainData", Json::object());
    Json top = Json::array();
    top.push_back(HeadRow({{"单    号", M(main, "F_code")}, {"往来单位", M(main, "F_CustNm")}}));
    // Only 10012 is titled as a receipt; any other code, also a missing one, is titled as a
    // payment.
    top.push_back(HeadRow(
        {{"单据类别", M(main, "F_ReCode") == QLatin1String("10012") ? QStringLiteral("财务收款单")
                                                                    : QStringLiteral("财务付款单")},
         {"经 手 人", M(main, "JSR")}}));
    top.push_back(HeadRow({{"折扣金额", M(main, "F_Disj")},
                           {"本次预收", M(main, "F_Deposit")},
                           {"单据金额", M(main, "F_Amount")}}));
    if (!M(main, "F_Node").isEmpty())
        top.push_back(HeadRow({{"备注", M(main, "F_Node")}}));
    top.push_back(Rule());
    // The account name itself is the label here. A line without one leaves the first column empty,
    // and the other pairs keep their columns.
    for (const Json& r : a["SubData"])
        top.push_back(
            HeadRow({{M(r, "FE_Account"), FloatToTextMaxBlank(2, TextToDouble(M(r, "FE_Amount"))) +
                                              QStringLiteral("元；")},
                     {M(r, "FE_AccountD"), M(r, "FE_DCode")},
                     {"备注", M(r, "FE_Node")}}));
    Json data = {{"Caption", "单据浏览"}, {"TopData", top}};
    if (a.contains("CFData") && a["CFData"].is_array() && !a["CFData"].empty()) {
        Json hx;
        // The result of the parse is not needed: unless hx ends up as an object holding the key,
        // the share of a document counts as 0.
        ParseJsonText(M(main, "F_HXList"), hx);
        const bool booked = M(main, "F_IsAccounting") == QLatin1String("1");
        Json grid = Json::array({HeadRow({{"100", QStringLiteral("单据编号")},
                                          {"90", QStringLiteral("业务类型")},
                                          {"100", QStringLiteral("单据日期")},
                                          {"70", QStringLiteral("单据金额")},
                                          {"70", QStringLiteral("已核销金额")},
                                          {"70", QStringLiteral("未核销金额")},
                                          {"70", QStringLiteral("本次核销金额")}})});
        for (const Json& r : a["CFData"]) {
            // F_HXList maps each listed document to the part this one writes off: a row with CF_ID
            // 57 is looked up as FEID_57.
            const std::string key = "FEID_" + M(r, "CF_ID").toStdString();
            const double mine =
                hx.is_object() && hx.contains(key) ? TextToDouble(JsonText(hx[key])) : 0;
            double done = TextToDouble(M(r, "已核销金额"));
            double open = TextToDouble(M(r, "未核销金额"));
            // A booked document shows the state before it wrote off its part.
            if (booked) {
                // With 60 settled, 40 open and a share of 25, a booked document shows 35 and 65;
                // the sum stays 100.
                done -= mine;
                open += mine;
            }
            grid.push_back(GridRow({M(r, "单据编号"), M(r, "业务类型"), M(r, "单据日期"),
                                    FloatToTextMaxBlank(2, TextToDouble(M(r, "单据金额"))),
                                    FloatToTextFixed(2, done), FloatToTextFixed(2, open),
                                    FloatToTextFixed(2, mine)}));
        }
        data["GridData"] = grid;
    }
    return Finish(data, id, reCode);
}

// Builds the view of one goods item. It needs no SubData, and each selling price is masked by its
// own user right.
Json CmmdtBrowseData(const Json& a, const QString& id) {
    if (!a.is_object())
        return nullptr;
    auto price = [&](const char* right, const char* key) {
        return Right(right) ? M(a, key) : kHidden;
    };
    // The first match wins: an item with both flags set is shown as managed by shelf life, not by
    // serial number.
    const QString fine = M(a, "c_isShel") == QLatin1String("1")   ? QStringLiteral("保质期")
                         : M(a, "c_isIMEI") == QLatin1String("1") ? QStringLiteral("序列号")
                                                                  : QStringLiteral("无");
    Json top = Json::array();
    top.push_back(HeadRow({{"商品编号", M(a, "c_Code")}, {"商品名称", M(a, "c_Name")}}));
    top.push_back(HeadRow({{"拼音缩写", M(a, "c_Py")},
                           {"条形编码", M(a, "c_QRcode")},
                           {"品牌产地", M(a, "c_Brand")}}));
    top.push_back(HeadRow({{"商品规格", M(a, "c_spec")},
                           {"商品类别", M(a, "c_Type")},
                           {"默认仓库", M(a, "c_dDepot")}}));
    top.push_back(
        HeadRow({{"单位类别", M(a, "c_isUnt") == QLatin1String("0") ? QStringLiteral("一个单位")
                                                                    : QStringLiteral("多个单位")},
                 {"计量单位", GetUnitsInfoText(M(a, "c_Units"))},
                 {"默认单位", M(a, "c_enUnt") + M(a, "c_outUnt")}}));
    top.push_back(HeadRow({{"精细管理", fine}, {"类别标签", M(a, "c_Tag")}}));
    top.push_back(HeadRow({{"多属性", M(a, "c_isPrp") == QLatin1String("1") ? QStringLiteral("有")
                                                                            : QStringLiteral("无")},
                           {"商品备注", M(a, "c_Note")}}));
    top.push_back(Rule());
    top.push_back(HeadRow({{"零售单价", price("US_PrXS", "c_Price")},
                           {"批发单价", price("US_PrPf", "c_wPrice")},
                           {"VIP单价", price("US_PrVip", "c_vipPrice")}}));
    // The purchase price follows the cost price right, and the online price shares the right of
    // the retail price.
    top.push_back(HeadRow(
        {{"最低限价", price("US_PrLow", "c_lowPrice")},
         {"预计采购价", HasPriceRight(QStringLiteral("成本价")) ? M(a, "c_npPrice") : kHidden},
         {"网上单价", price("US_PrXS", "c_openPrice")}}));
    Json data = {{"Caption", "商品信息浏览"}, {"TopData", top}};
    // The grid of property values is built only for goods flagged as having properties. An empty
    // array still gives the header row.
    if (M(a, "c_isPrp") == QLatin1String("1") && a.contains("prpValues") &&
        a["prpValues"].is_array()) {
        Json grid = Json::array({HeadRow({{"160", QStringLiteral("属性")},
                                          {"90", QStringLiteral("二维码")},
                                          {"120", QStringLiteral("售价浮动比例(%)")},
                                          {"45", QStringLiteral("单位")},
                                          {"70", QStringLiteral("零售价")},
                                          {"70", QStringLiteral("批发价")},
                                          {"70", QStringLiteral("VIP会员价")}})});
        // The same three rights as in the head mask these columns, so a hidden price cannot be
        // read from the property rows instead.
        for (const Json& v : a["prpValues"])
            grid.push_back(GridRow({M(v, "c_PrVal"), M(v, "c_QRcode"), M(v, "c_PrBl"),
                                    GetUnitNamesText(M(v, "c_Units")),
                                    Right("US_PrXS") ? M(v, "c_Price") : kHidden,
                                    Right("US_PrPf") ? M(v, "c_wPrice") : kHidden,
                                    Right("US_PrVip") ? M(v, "c_vipPrice") : kHidden}));
        data["GridData"] = grid;
    }
    // Goods have no document code from the caller, so a fixed one goes with the id to the log
    // window.
    return Finish(data, id, QStringLiteral("10013"));
}

TFMSBrowserData::TFMSBrowserData(QWidget* owner) : QDialog(owner) {
    setObjectName(QStringLiteral("TFMSBrowserData"));
    setWindowTitle(QStringLiteral("Quillo进销存"));
    resize(820, 520);
    auto* lay = new QVBoxLayout(this);
    APNL_Txt = new QLabel(this);
    APNL_Txt->setObjectName(QStringLiteral("APNL_Txt"));
    APNL_Txt->setTextFormat(Qt::RichText);
    APNL_Txt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    APNL_Txt->setContentsMargins(0, 10, 0, 0);
    lay->addWidget(APNL_Txt, 1);
    // Column 0 holds the row number and columns 1 to 7 hold D1 to D7. The table and the log button
    // start hidden, and ShowMess shows them when the data calls for it.
    ASG_1 = new QTableWidget(2, 8, this);
    ASG_1->setObjectName(QStringLiteral("ASG_1"));
    ASG_1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ASG_1->verticalHeader()->hide();
    ASG_1->horizontalHeader()->hide();
    ASG_1->verticalHeader()->setDefaultSectionSize(22);
    const int widths[] = {35, 233, 71, 77, 77, 74, 73, 64};
    for (int c = 0; c < 8; ++c)
        ASG_1->setColumnWidth(c, widths[c]);
    ASG_1->hide();
    lay->addWidget(ASG_1, 1);
    auto* bar = new QHBoxLayout;
    AMB_Log = new QPushButton(QStringLiteral("日志"), this);
    AMB_Log->setObjectName(QStringLiteral("AMB_Log"));
    AMB_Log->hide();
    // The code and id are read at the time of the click, so the button works with whatever
    // ShowMess stored last.
    connect(AMB_Log, &QPushButton::clicked, this,
            [this] { ShowLogFor(this, qReCode, qCID, QString(), QString()); });
    bar->addWidget(AMB_Log);
    bar->addStretch();
    btn1 = new QPushButton(QStringLiteral("关闭"), this);
    btn1->setObjectName(QStringLiteral("btn1"));
    connect(btn1, &QPushButton::clicked, this, &QDialog::reject);
    bar->addWidget(btn1);
    bar->addStretch();
    lay->addLayout(bar);
}

// Fills the window from a builder's result: id and caption first, then the head as one HTML table,
// then the grid. Each part is optional and is skipped when its key is absent.
void TFMSBrowserData::ShowMess(const Json& d) {
    qShowText.clear();
    if (d.contains("ID") && d.contains("ReCode")) {
        qCID = M(d, "ID");
        qReCode = M(d, "ReCode");
        AMB_Log->show();
    }
    if (d.contains("Caption"))
        setWindowTitle(M(d, "Caption"));
    static const char* kCols[] = {"D1", "D2", "D3"};
    // The three label-value pairs of a head row start at x = 10, 280 and 540: a table with
    // fixed column widths keeps them apart (an absent pair leaves its column empty).
    static const int kIndent[] = {10, 280, 540};
    if (d.contains("TopData") && d["TopData"].is_array()) {
        qShowText += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"2\" "
                                    "style=\"margin-left:%1px\">")
                         .arg(kIndent[0]);
        for (const Json& row : d["TopData"]) {
            QString cells;
            bool rule = false;
            for (int i = 0; i < 3; ++i) {
                // A column is as wide as the gap to the next start: 270 and 260 pixels. The last
                // one has no next start and gets no fixed width.
                const int width = i < 2 ? kIndent[i + 1] - kIndent[i] : 0;
                const QString td = width > 0 ? QStringLiteral("<td width=\"%1\">").arg(width)
                                             : QStringLiteral("<td>");
                if (!row.is_object() || !row.contains(kCols[i])) {
                    cells += td + QStringLiteral("</td>");
                    continue;
                }
                const QString cell = M(row, kCols[i]);
                // The split is at the first tilde, so a value may itself contain one; a cell
                // without a tilde is a label with an empty value.
                const int t = cell.indexOf(QLatin1Char('~'));
                const QString label = t < 0 ? cell : cell.left(t);
                const QString value = t < 0 ? QString() : FormatCellText(cell.mid(t + 1));
                // One such cell turns the whole row into a line, and the other cells of that row
                // are dropped.
                if (label.toUpper() == QLatin1String("L")) {
                    rule = true;
                    continue;
                }
                // Label and value are escaped because they are plain data: a name containing an
                // angle bracket must appear as text and not be read as a tag.
                cells += td + QStringLiteral("<font color=\"#808080\">%1：</font>"
                                             "<font color=\"#000000\">%2</font></td>")
                                  .arg(label.toHtmlEscaped(), value.toHtmlEscaped());
            }
            if (rule)
                qShowText +=
                    QStringLiteral("<tr><td colspan=\"3\"><hr color=\"#808080\"></td></tr>");
            else
                qShowText += QStringLiteral("<tr>") + cells + QStringLiteral("</tr>");
        }
        qShowText += QStringLiteral("</table>");
    }
    APNL_Txt->setText(platform::QuilloGrid::ToRichText(qShowText));
    if (d.contains("GridData") && d["GridData"].is_array() && !d["GridData"].empty()) {
        const Json& g = d["GridData"];
        ASG_1->show();
        ASG_1->setRowCount(int(g.size()));
        for (int r = 0; r < int(g.size()); ++r) {
            // Row 0 is the header, so its number cell stays empty and the data rows count from 1.
            if (r > 0)
                ASG_1->setItem(r, 0, new QTableWidgetItem(QString::number(r)));
            for (int c = 1; c <= 7; ++c) {
                const std::string key = "D" + std::to_string(c);
                if (!g[r].is_object() || !g[r].contains(key))
                    continue;
                QString text = M(g[r], key.c_str());
                auto* item = new QTableWidgetItem;
                if (r == 0) {
                    // A header cell "160~品名" sets the column to 160 pixels and shows 品名. A width
                    // that is not above 0 leaves the column as the constructor set it.
                    const int t = text.indexOf(QLatin1Char('~'));
                    const int w = TextToInt(t < 0 ? QString() : text.left(t));
                    if (w > 0)
                        ASG_1->setColumnWidth(c, w);
                    text = t < 0 ? text : text.mid(t + 1);
                    item->setTextAlignment(Qt::AlignCenter);
                } else if (IsNumberText(text)) {
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                }
                item->setText(FormatCellText(text));
                ASG_1->setItem(r, c, item);
            }
        }
    }
}

// Shows a builder's result and returns when the window is closed. Null data is ignored, and so is
// a request made while another browse window is open. A show hook takes the place of the window
// entirely.
void ShowBrowserData(QWidget* owner, const Json& data) {
    if (data.is_null() || g_openView)
        return;
    if (g_hooks.show) {
        g_hooks.show(owner, data);
        return;
    }
    auto* view = new TFMSBrowserData(owner);
    // Set before the dialog runs, because events are handled during the wait and could ask for a
    // second window.
    g_openView = view;
    view->ShowMess(data);
    ShowDialog(owner, view);
    delete view;
}

// Replaces both hooks together; a hook left empty gives the normal path back.
void SetBrowseHooks(BrowseHooks hooks) {
    g_hooks = std::move(hooks);
}

namespace {
// True only when the call succeeded and its text parsed as JSON, so the callers build a view only
// from a readable answer.
bool Fetch(const char* op, const QString& id, Json& answer) {
    std::string result;
    const bool ok = g_hooks.call ? g_hooks.call(op, id.toStdString(), result)
                                 : CallService(op, id.toStdString(), result, true, true);
    return ok && ParseJsonText(QString::fromStdString(result), answer);
}
} // namespace

// Opens the view for a document given its id and code. An id of 0 stands for no document and ends
// the call before any request is sent.
void BrowseBillData(const QString& idIn, int reCode) {
    const QString id = TrimOrDefault(idIn, QStringLiteral("0"));
    if (id == QLatin1String("0"))
        return;
    const QString code = QString::number(reCode);
    Json answer;
    // Codes are grouped by the service operation and builder they share; the code itself still
    // goes to the builder, which uses it for the log and, for orders, for the title and the price
    // rule. An unknown code does nothing.
    switch (reCode) {
    case 10001:
    case 10018:
    case 10004:
    case 10019:
        if (Fetch("Order_model/readDataRowE", id, answer))
            ShowBrowserData(SessionHost().MainWindow(), OrderBrowseData(answer, id, code));
        break;
    case 10002:
    case 10003:
    case 10005:
    case 10006:
        if (Fetch("Storage_model/readSRDataE", id, answer))
            ShowBrowserData(SessionHost().MainWindow(), StockBrowseData(answer, id, code));
        break;
    case 10011:
    case 10012:
        if (Fetch("finance_model/readFinanceDataRow", id, answer))
            ShowBrowserData(SessionHost().MainWindow(), FinanceBrowseData(answer, id, code));
        break;
    default:
        break;
    }
}

// The goods counterpart of BrowseBillData, with the same rule for id 0; it needs no code because
// there is only one kind of goods view.
void BrowseCmmdtInfo(const QString& idIn) {
    const QString id = TrimOrDefault(idIn, QStringLiteral("0"));
    if (id == QLatin1String("0"))
        return;
    Json answer;
    if (Fetch("Cmmdt_model/readcmmdtE", id, answer))
        ShowBrowserData(SessionHost().MainWindow(), CmmdtBrowseData(answer, id));
}

} // namespace core
