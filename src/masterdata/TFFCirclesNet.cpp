/*
 * Builds a family of list screens from a table of text descriptions, so one frame class serves
 * them all. Each table entry packs its filters, tool buttons and column heads into small "|" and
 * ":" separated strings. The constructor parses the filter and tool strings into widgets and
 * stores pointers to some of them in members. ACreate then sets the dates, fills the combo boxes
 * and lays out the heads, so it has to follow construction. Those members stay null when a
 * description has no such item, which is why later steps test them before use.
 */
#include "TFFCirclesNet.h"

#include "TFCustEdit.h"
#include "core/gateway/UServiceOps.h"
#include "core/util/TMenuType.h"
#include "core/util/UColumnDef.h"
#include "core/util/UControlFun.h"
#include "core/util/UJsonFun.h"
#include "core/util/UPublicFun.h"
#include "platform/QuilloGrid.h"
#include "workspace/ListHooks.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QToolButton>

namespace masterdata {

namespace {

using namespace core;

// Shared by the purchase and the sales screen of pending orders, so an edit here changes both. The
// third part of the first item gives that column the field name B instead of its title.
const char* const kOrderCols = "操作:40:B|往来单位:300|对方状态:80|单据日期:80|单据编号:90|"
                               "单据类型:80|分录项目:200|分录备注:200|备注:80";
// Shared by the two order query screens. Against the pending list it adds the order date, the
// current state and the order note.
const char* const kOrderListCols =
    "操作:40:B|往来单位:300|对方状态:120|下单日期:80|当前状态:80|单据日期:80|单据编号:90|"
    "单据类型:80|分录项目:200|分录备注:200|备注:100|下单备注:120";
// Takes the place of the table's own columns when the statistics screen is switched to its second
// mode; see Columns().
const char* const kByCommodity =
    "商品编号:300|商品名称:80|规格型号:80|售后次数:80|总收费:80|总花费:80|常用方式:80";

} // namespace

// The vector is built on the first call and lives until the program ends. Frames keep a reference
// to their entry and NetScreenDefOf hands out pointers into it, so it must stay constant: growing
// or reordering it at run time would leave those dangling or pointing at another screen.
const std::vector<NetScreenDef>& NetScreenDefs() {
    static const std::vector<NetScreenDef> defs = {
        {mtOdresToCricles, "TFFOdresToCricles", "进货下单", "待处理进货订单列表",
         "P2:往来单位|D:单据日期:至|E:单据号:", true, true, "", "B:下单发送", kOrderCols},
        {mtOdresToCriclesList, "TFFOdresToCriclesList", "进货下单查询", "进货下单列表",
         "P2:往来单位|D:日期:至|E:单据号:", true, true, "!下单日期:下单日期,单据日期", "",
         kOrderListCols},
        {mtSellToCricles, "TFFSellToCricles", "销售下单", "待处理销售订单列表",
         "P1:往来单位|D:单据日期:至|E:单据号:", true, true, "", "", kOrderCols},
        {mtSellToCriclesList, "TFFSellToCriclesList", "销售下单查询", "销售下单列表",
         "P-:往来单位|D:日期:至|E:单据号:", true, true, "!下单日期:下单日期,单据日期", "",
         kOrderListCols},
        {mtCirclesAffair, "TFFCirclesAffair", "往来事务处理", "往来事务列表",
         "P0:往来单位|D:发生日期:至", true, true, "", "L:处理备注|B:确定",
         "操作:40:B|往来单位:300|发起时间:80|事务类别:80|事务内容:300|单据类型:80|事务备注:200"},
        {mtCirclesAffairList, "TFFCirclesAffairList", "往来事务处理查询", "往来事务已处理列表",
         "P0:往来单位|D:日期:至", true, true, "!下单日期:处理日期,发生日期", "",
         "操作:40:B|往来单位:300|发起时间:80|处理时间:80|事务类别:80|事务内容:300|单据类型:80|"
         "事务备注:200|处理备注:200"},
        {mtCirclesDeliver, "TFFCirclesDeliver", "发货单", "待发货订单列表",
         "P0:往来单位|D:发生日期:至", true, true, "", "K:发货日期|L:发货单号|L:备注|W:方式|B:确定",
         "选:25:B|往来单位:300|对方状态:80|单据日期:80|单据编号:90|单据类型:80|分录项目:200|"
         "分录备注:200|备注:80"},
        {mtCirclesDeliverList, "TFFCirclesDeliverList", "发货历史查询", "发货历史列表",
         "P-:往来单位|D:日期:至|M:方式", true, true, "!发货日期:发货日期,单据日期", "",
         "操作:25:B|往来单位:300|状态:80|单据日期:80|发货日期:80|单据编号:90|单据类型:80|"
         "分录项目:200|分录备注:200|备注:110|发货备注:110"},
        {mtEReconciliation, "TFFEReconciliation", "电子对账单", "未结账单列表",
         "P-:往来单位|D:单据日期:至|X:单据类型", true, true, "", "L:对账备注|B:确定",
         "选:25:B|操作:60:C|类型:40|往来单位:300|对方状态:80|对方备注:80|单据日期:80|"
         "单据编号:90|单据类型:80|单据金额:80|已结金额:80|分录项目:200|分录备注:200|备注:120"},
        {mtEReconciliationList, "TFFEReconciliationList", "电子对账查询", "电子对账列表",
         "P-:往来单位|D:日期:至|X:单据类型", true, true, "完成日期:完成日期,对账日期,单据日期", "",
         "操作:40:B|往来单位:300|对方状态:80|对账日期:80|完成日期:80|单据日期:80|单据编号:90|"
         "单据类型:80|单据金额:80|已结金额:80|分录项目:200|分录备注:200|备注:80|对账历程:200"},
        {mtCirclesCmmdt, "TFFCirclesCmmdt", "营销推广", "推送中的商品",
         "E:商品:编码/名称/规格|D:日期:-至-|Y:类别|T:标签|C:圈子", true, true, "",
         "B:新增推送商品|U:批量设置:更改策略,变更圈子,价格调整,结束日期调整,推广下架",
         "选:40:B|操作:40:C|发起日期:80|剩余天数:80|类别:80|标签:80|商品编号:80|商品名称:200|"
         "规格型号:120|推广价:90|推广圈子:80|推广策略:80|查看人数:80|圈子反馈:200|历史消息:80|"
         "新消息:80|订货数:80"},
        {mtCirclesCmmdtList, "TFFCirclesCmmdtList", "营销推广查询", "推广商品历史列表",
         "E:商品|D:日期:-至-|Y:类别|T:商品标签|C:圈子", true, true, "完成日期:完成日期,推广日期",
         "",
         "操作:40:B|发起日期:80|结束日期:80|类别:300|标签:80|商品编号:80|商品名称:80|"
         "规格型号:80|推广价:90|推广圈子:80|推广策略:80|查看人数:80|圈子反馈:200|消息数:80|"
         "订货数:80"},
        {mtCirclesGetCmmdt, "TFFCirclesGetCmmdt", "Quillo淘金", "圈子中的推广商品列表",
         "E:商品:缩写/名称|C:圈子|P-:人脉|D:发起日期:至", true, true, "",
         "U:批量操作:发消息,转订单",
         "选:40:B|操作:40:C|发起日期:80|剩余天数:80|商品名称:200|规格型号:80|报价:90|"
         "对应编号:80|对应商品名称:200|历史消息:80|新消息:80"},
        {mtCirclesGetCmmdtList, "TFFCirclesGetCmmdtList", "Quillo淘金查询", "淘金历史列表",
         "P-:人脉|C:圈子|E:商品|D:日期:至", true, false, "", "",
         "操作:40:B|淘金日期:80|商品名称:200|规格型号:80|报价:90|对应编号:80|"
         "对应商品名称:200|消息:80|订货数:80"},
        {mtCmmdtCongruent, "TFFCmmdtCongruent", "商品对应关系", "商品配对列表", "P-:人脉|E:商品",
         false, false, "", "",
         "选:25:B|商品编号:80:对方编号:对方商品|商品名称:300:对方名称:对方商品|"
         "规格型号:150:对方型号:对方商品|商品编号:80:己方编号:己方商品|"
         "商品名称:300:己方名称:己方商品|规格型号:150:己方型号:己方商品"},
        {mtCustService, "TFFCustService", "", "历史服务记录", "G:商品|P-:客户", false, false, "",
         "B:新增服务记录|I:客户信息|I:商品信息",
         "服务日期:80|结束日期:80|历时:50|商品名称:300|规格型号:150|服务方式:80|服务内容:300|"
         "服务结果:100|服务费用:80|服务收费:80|经手人:80"},
        {mtCustServiceList, "TFFCustServiceList", "售后服务查询", "售后服务列表",
         "P-:客户|G:商品|D:日期:至", true, true, "", "",
         "客户名称:150|商品编号:80|商品名称:200|规格型号:80|服务日期:80|结束日期:80|历时:50|"
         "服务方式:80|服务内容:300|服务结果:80|服务费用:80|服务收费:80|经手人:80"},
        {mtReputation, "TFFReputation", "圈子人脉信誉", "圈子人脉信誉列表",
         "P-:人脉|C-:圈子|D:日期范围:至", false, true, "", "",
         "往来单位:300|往来次数:80|进货笔数:80:进货往来:进货|退货笔数:80:进货退货:进货|"
         "服务次数:80:进货服务:进货|金额:80:进货金额:进货|占比:80:进货占比:进货|"
         "销售笔数:80:销售往来:销售|退货笔数:80:销售退货:销售|服务次数:80:销售服务:销售|"
         "金额:80:销售金额:销售|占比:80:销售占比:销售|亲密度:80"},
        {mtAmount, "TFFAmount", "Quillo淘金量", "淘金统计表", "P-:人脉|C-:圈子|D:日期范围:至",
         false, true, "", "",
         "往来单位:300|往来次数:80|进货笔数:80:进货往来:进货|金额:80:进货金额:进货|"
         "占比:80:进货占比:进货|毛利:80:进货毛利:进货|销售笔数:80:销售往来:销售|"
         "金额:80:销售金额:销售|占比:80:销售占比:销售|毛利:80:销售毛利:销售|合计毛利:80|"
         "亲密度:80"},
        {mtCustServiceAss, "TFFCustServiceAss", "售后服务评估", "售后服务评估列表",
         "P-:客户|D:日期:至|S:统计方式", true, false, "", "",
         "客户名称:300|服务次数:80|平均历时:80|总收费:80|总花费:80|常用方式:80"},
        {mtStrategy, "TFFStrategy", "促销策略统计", "促销策略统计列表", "D:日期:至|C:圈子", true,
         false, "", "", "圈子:300|商品编号:80|商品名称:80|规格型号:90|数量:80|单位:80|金额:80"},
    };
    return defs;
}

// Scans the table in order, so the first entry wins if a menu type were listed twice. An unknown
// type gives nullptr, which the caller has to test before building a frame from it.
const NetScreenDef* NetScreenDefOf(int mt) {
    for (const NetScreenDef& d : NetScreenDefs())
        if (d.mt == mt)
            return &d;
    return nullptr;
}

namespace {

// One column parsed from a description. An empty group means that the title stands alone in the
// head; neighbouring columns with the same group share a caption above them.
struct ColSpec {
    QString title, field, group;
    int width = 80;
};

// Turns a column text into specs, framed by a fixed first and last column. For example
// "商品编号:80:对方编号:对方商品" gives the title 商品编号, width 80, field 对方编号 and group 对方商品, while "备注:80"
// uses 备注 as both title and field.
std::vector<ColSpec> ParseColumns(const QString& text) {
    std::vector<ColSpec> cols;
    // The sequence column is added here and not in the descriptions, so the first described column
    // has index 1.
    cols.push_back({QStringLiteral("序"), QStringLiteral("A"), QString(), 30});
    for (const QString& item : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QStringList p = item.split(QLatin1Char(':'));
        ColSpec c;
        c.title = p.value(0);
        // The default of 80 applies when the width part is absent. A part that is present but not
        // a number converts to 0.
        c.width = p.value(1, QStringLiteral("80")).toInt();
        // A separate field name is needed where titles repeat: the matching screen shows 商品编号
        // twice, told apart by 对方编号 and 己方编号.
        c.field = p.value(2).isEmpty() ? c.title : p.value(2);
        c.group = p.value(3);
        cols.push_back(c);
    }
    // Has to stay last, with width 0 and no group: SetColHead leaves the last column out of its
    // head merging and relies on the empty group to end a run.
    cols.push_back({QStringLiteral("FID"), QStringLiteral("FID"), QString(), 0});
    return cols;
}

} // namespace

// Uses the same parser as the heads, so both agree on order and defaults. "操作:40:B|备注:80" gives A,
// B, 备注, FID.
QStringList TFFCirclesNet::ColumnFields(const QString& columns) {
    QStringList out;
    for (const ColSpec& c : ParseColumns(columns))
        out << c.field;
    return out;
}

// Keeps a reference to the description, not a copy, so def must outlive the frame; entries of
// NetScreenDefs() do.
TFFCirclesNet::TFFCirclesNet(QWidget* parent, const NetScreenDef& def)
    : TFFBaseGrid(parent), def_(def) {
    setObjectName(QString::fromLatin1(def.cls));
    // Tests the first character, so the text may be empty but the pointer must not be null. The
    // service record screen has an empty heading and keeps the one set by the base frame.
    if (*def.heading)
        CAL_4->setText(QString::fromUtf8(def.heading));
    APNL_5Cpt->setText(QString::fromUtf8(def.list));
    BuildFilters();
    BuildTools();
}

// Walks the filter string from left to right, so the order of the items is the order on screen. A
// member such as AEDT_Supp or ADT_S holds one widget, so a second item of the same kind in one
// description would overwrite the pointer to the first.
void TFFCirclesNet::BuildFilters() {
    QHBoxLayout* bar = FilterLayout();
    int n = 0;
    // Numbers the widgets that have no fixed name. The counter is shared by edits, buttons and
    // boxes and moves on each use: "P-:客户|G:商品|D:日期:至" gives AEDT_0 for the commodity edit and
    // AMB_1 for its button.
    auto name = [&n](const char* base) { return QString::fromLatin1(base) + QString::number(n++); };
    for (const QString& item :
         QString::fromUtf8(def_.filters).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QString kind = item.section(QLatin1Char(':'), 0, 0);
        const QString label = item.section(QLatin1Char(':'), 1, 1);
        // Takes everything after the second colon, so the extra text may itself contain colons.
        const QString extra = item.section(QLatin1Char(':'), 2);
        if (kind.startsWith(QLatin1Char('P'))) {
            AEDT_Supp = new QLineEdit(APNL_4);
            AEDT_Supp->setObjectName(QStringLiteral("AEDT_Supp"));
            AEDT_Supp->setPlaceholderText(QStringLiteral("编号/拼音缩写"));
            auto* pick = new QToolButton(APNL_4);
            pick->setObjectName(QStringLiteral("AMB_Supp"));
            pick->setText(QStringLiteral("…"));
            pick->setToolTip(QStringLiteral("选择供应商"));
            ALB_Supp = core::BuddyLabel(label, AEDT_Supp, APNL_4);
            bar->addWidget(ALB_Supp);
            bar->addWidget(AEDT_Supp);
            bar->addWidget(pick);
            if (kind != QLatin1String("P-")) {
                // The digit after P is the partner kind passed to the picker, so "P2" asks for
                // kind 2.
                const int pickKind = kind.mid(1).toInt();
                connect(pick, &QToolButton::clicked, this, [this, pickKind] {
                    // The picker is a hook that may not be set; the click then does nothing.
                    if (!workspace::PartnerPicker())
                        return;
                    QString id, nm;
                    // A false result leaves the field, its Tag and the tip as they were.
                    if (!workspace::PartnerPicker()(this, pickKind, id, nm))
                        return;
                    AEDT_Supp->setText(nm);
                    // The field shows the name, while the numeric id travels beside it in the Tag
                    // property.
                    AEDT_Supp->setProperty("Tag", core::TextToInt(id));
                    TipCustReturn(id);
                });
            }
        } else if (kind == QLatin1String("D")) {
            ADT_S = new QDateEdit(APNL_4);
            ADT_S->setObjectName(QStringLiteral("ADT_S"));
            ADT_E = new QDateEdit(APNL_4);
            ADT_E->setObjectName(QStringLiteral("ADT_E"));
            for (QDateEdit* d : {ADT_S, ADT_E}) {
                d->setCalendarPopup(true);
                d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            }
            // Only the end date gets a check box, which makes the upper bound of the range
            // optional.
            core::ShowDateEditCheckBox(ADT_E, false);
            bar->addWidget(core::BuddyLabel(label, ADT_S, APNL_4));
            bar->addWidget(ADT_S);
            bar->addWidget(
                core::BuddyLabel(extra.isEmpty() ? QStringLiteral("至") : extra, ADT_E, APNL_4));
            bar->addWidget(ADT_E);
            auto* presets = new QToolButton(APNL_4);
            presets->setObjectName(QStringLiteral("ATB_Date"));
            presets->setText(QStringLiteral("本日"));
            if (def_.presetsWork) {
                BindDatePresets(presets, ADT_S, ADT_E);
            } else {
                // The menu lists the same captions as the working one, but its actions are not
                // connected, so choosing one leaves the dates alone.
                auto* menu = new QMenu(presets);
                for (const QString& c : DatePresetCaptions())
                    menu->addAction(c);
                presets->setMenu(menu);
                presets->setPopupMode(QToolButton::InstantPopup);
            }
            bar->addWidget(presets);
            if (*def_.dateKind) {
                QString dk = QString::fromUtf8(def_.dateKind);
                // With "!下单日期:下单日期,单据日期" the button is captioned 下单日期 and opens the date presets.
                // Without the mark, as in "完成日期:完成日期,对账日期,单据日期", it opens its three items and each
                // one goes to SelDateType.
                const bool dropsPresets = dk.startsWith(QLatin1Char('!'));
                // The mark has to go before the text is split, or it would become part of the
                // button caption.
                if (dropsPresets)
                    dk.remove(0, 1);
                auto* kindBtn = new QToolButton(APNL_4);
                kindBtn->setObjectName(QStringLiteral("ATB_RQ"));
                kindBtn->setText(dk.section(QLatin1Char(':'), 0, 0));
                auto* menu = new QMenu(kindBtn);
                menu->setObjectName(QStringLiteral("APM_RQ"));
                for (const QString& c :
                     dk.section(QLatin1Char(':'), 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    QAction* a = menu->addAction(c);
                    if (!dropsPresets)
                        connect(a, &QAction::triggered, this,
                                [this, a, kindBtn] { SelDateType(a, kindBtn); });
                }
                if (dropsPresets) {
                    // The button drops down the date presets; its own menu is never shown.
                    if (def_.presetsWork)
                        BindDatePresets(kindBtn, ADT_S, ADT_E);
                    else
                        kindBtn->setMenu(presets->menu());
                } else {
                    kindBtn->setMenu(menu);
                }
                kindBtn->setPopupMode(QToolButton::InstantPopup);
                bar->addWidget(kindBtn);
            }
        } else if (kind == QLatin1String("E") || kind == QLatin1String("G")) {
            auto* e = new QLineEdit(APNL_4);
            e->setObjectName(name("AEDT_"));
            e->setPlaceholderText(extra);
            bar->addWidget(core::BuddyLabel(label, e, APNL_4));
            bar->addWidget(e);
            if (kind == QLatin1String("G")) {
                auto* b = new QToolButton(APNL_4);
                b->setObjectName(name("AMB_"));
                b->setText(QStringLiteral("…"));
                bar->addWidget(b);
            }
        } else {
            // Every remaining kind is a combo box; the kind decides its object name and whether a
            // member points to it. ReadCombos and LoadDeliveryModes fill boxes through those
            // members, so a box without one stays empty.
            auto* c = new QComboBox(APNL_4);
            c->setMinimumWidth(90);
            bar->addWidget(core::BuddyLabel(label, c, APNL_4));
            bar->addWidget(c);
            if (kind == QLatin1String("C") || kind == QLatin1String("C-")) {
                // Both circle kinds share the object name, but "C-" does not set ACB_Crl, so
                // ReadCombos passes it by.
                c->setObjectName(QStringLiteral("ACB_Crl"));
                if (kind == QLatin1String("C"))
                    ACB_Crl = c;
            } else if (kind == QLatin1String("T")) {
                c->setObjectName(QStringLiteral("ACB_Tag"));
                ACB_Tag = c;
            } else if (kind == QLatin1String("Y")) {
                c->setObjectName(QStringLiteral("ACB_CmType"));
                ACB_CmType = c;
            } else if (kind == QLatin1String("M")) {
                // The same member and object name serve the delivery box of the tool strip. A
                // description should therefore use M among its filters or W among its tools, not
                // both.
                c->setObjectName(QStringLiteral("ACB_Delivery"));
                ACB_Delivery = c;
            } else if (kind == QLatin1String("S")) {
                c->setObjectName(QStringLiteral("ACB_Type"));
                // The order matters: Columns() and the handler below take index 1 as the commodity
                // mode. The items are added before the signal is connected, so the first selection
                // does not set off a head rebuild during construction.
                c->addItems({QStringLiteral("按客户"), QStringLiteral("按商品")});
                ACB_Type = c;
                // A mode change alters both the caption of the partner field and the set of
                // columns. The label exists only if the description has a P item, hence the test.
                connect(c, &QComboBox::currentIndexChanged, this, [this] {
                    if (ALB_Supp)
                        ALB_Supp->setText(ACB_Type->currentIndex() == 1 ? QStringLiteral("商品")
                                                                        : QStringLiteral("客户"));
                    SetColHead();
                });
            } else {
                c->setObjectName(name("ACB_"));
            }
        }
    }
    auto* find = new QToolButton(APNL_4);
    find->setObjectName(QStringLiteral("ATB_Find"));
    find->setText(QStringLiteral("查询"));
    bar->addWidget(find);
    // The stretch takes up the spare width, so the filters stay packed together instead of
    // spreading over the bar.
    bar->addStretch();
}

// Builds the tool strip in the order of its description. ADT_Deliver and ACB_Delivery are set only
// by K and W items here, or by an M filter for the latter, and ACreate fills them later.
void TFFCirclesNet::BuildTools() {
    QHBoxLayout* tools = ButtonLayout();
    int n = 0;
    for (const QString& item :
         QString::fromUtf8(def_.tools).split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        const QString kind = item.section(QLatin1Char(':'), 0, 0);
        const QString caption = item.section(QLatin1Char(':'), 1, 1);
        const QString items = item.section(QLatin1Char(':'), 2);
        // Counts every item, whatever its kind, so the suffix is the position in the strip.
        // "K:发货日期|L:发货单号|L:备注|W:方式|B:确定" names the edits AEDT_Tool1 and AEDT_Tool2 and the button
        // ATB_Tool4. Inserting an item renames those after it.
        const QString suffix = QString::number(n++);
        if (kind == QLatin1String("B") || kind == QLatin1String("U")) {
            auto* b = new QToolButton(this);
            b->setObjectName(QStringLiteral("ATB_Tool") + suffix);
            b->setText(caption);
            if (kind == QLatin1String("U")) {
                auto* menu = new QMenu(b);
                for (const QString& c : items.split(QLatin1Char(','), Qt::SkipEmptyParts))
                    menu->addAction(c);
                b->setMenu(menu);
                // The button has no action of its own, so a click opens the menu at once.
                b->setPopupMode(QToolButton::InstantPopup);
            }
            tools->addWidget(b);
        } else if (kind == QLatin1String("L")) {
            auto* e = new QLineEdit(this);
            e->setObjectName(QStringLiteral("AEDT_Tool") + suffix);
            tools->addWidget(core::BuddyLabel(caption, e, this));
            tools->addWidget(e);
        } else if (kind == QLatin1String("K")) {
            ADT_Deliver = new QDateEdit(this);
            ADT_Deliver->setObjectName(QStringLiteral("ADT_Deliver"));
            ADT_Deliver->setCalendarPopup(true);
            ADT_Deliver->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
            tools->addWidget(core::BuddyLabel(caption, ADT_Deliver, this));
            tools->addWidget(ADT_Deliver);
        } else if (kind == QLatin1String("W")) {
            ACB_Delivery = new QComboBox(this);
            ACB_Delivery->setObjectName(QStringLiteral("ACB_Delivery"));
            ACB_Delivery->setMinimumWidth(90);
            auto* edit = new QToolButton(this);
            edit->setObjectName(QStringLiteral("AMB_2"));
            edit->setText(QStringLiteral("…"));
            edit->setToolTip(QStringLiteral("新增供应商"));
            connect(edit, &QToolButton::clicked, this, [this] {
                // The box is reloaded only when the editor reports true; otherwise the entries and
                // the selection stay untouched.
                if (EditBasicIn(this, QStringLiteral("发货方式")))
                    LoadDeliveryModes();
            });
            tools->addWidget(core::BuddyLabel(caption, ACB_Delivery, this));
            tools->addWidget(ACB_Delivery);
            tools->addWidget(edit);
        } else if (kind == QLatin1String("I")) {
            auto* l = new QLabel(caption + QStringLiteral("："), this);
            l->setObjectName(QStringLiteral("ALB_Info") + suffix);
            l->setStyleSheet(QStringLiteral("color:#0000FF;"));
            tools->addWidget(l);
        }
    }
}

// Screens without a statistics box, and that box in its first mode, use the columns of the
// description.
QString TFFCirclesNet::Columns() const {
    if (ACB_Type && ACB_Type->currentIndex() == 1)
        return QString::fromUtf8(kByCommodity);
    return QString::fromUtf8(def_.columns);
}

// Rebuilds the heads from scratch, so it can be called again whenever the statistics mode changes.
// One grouped column is enough to give the whole grid a second head row.
void TFFCirclesNet::SetColHead() {
    const std::vector<ColSpec> cols = ParseColumns(Columns());
    bool grouped = false;
    // Starting from an empty object drops the heads of the former mode.
    dataCol_H = core::Json::object();
    core::Json heads = core::Json::array();
    for (const ColSpec& c : cols) {
        grouped = grouped || !c.group.isEmpty();
        heads.push_back(
            core::NewColumnDef(c.field, c.title, QStringLiteral("center"), 1, c.width, false, 1));
    }
    dataCol_H["ColH"] = heads;
    // The heads have to be laid out before the cells are merged below, since the merging works on
    // the columns and head rows made here.
    GridHeadCpt_N(grouped ? 1 : 0);
    if (!grouped)
        return;
    ASG_Tp->BeginUpdate();
    // Walks the columns in runs and stops before the closing FID column. On the matching screen
    // columns 0 and 1 stand alone, 2 to 4 merge under 对方商品 and 5 to 7 under 己方商品, and 8 is FID.
    for (int c = 0; c < int(cols.size()) - 1;) {
        if (cols[c].group.isEmpty()) {
            ASG_Tp->SetCell(c, 0, cols[c].title);
            // An ungrouped title covers both head rows, one column wide.
            ASG_Tp->MergeCells(c, 0, 1, 2);
            ++c;
            continue;
        }
        int end = c;
        // Only neighbours are joined, so the columns of a group must stand side by side in the
        // description; split ones would get the caption twice.
        while (end + 1 < int(cols.size()) && cols[end + 1].group == cols[c].group)
            ++end;
        ASG_Tp->SetCell(c, 0, cols[c].group);
        // The caption spans the run but only the upper row, leaving the lower one to the single
        // titles.
        ASG_Tp->MergeCells(c, 0, end - c + 1, 1);
        c = end + 1;
    }
    ASG_Tp->EndUpdate();
}

// Fills the delivery box from a comma-separated list. Does nothing on screens without the box, and
// a failed read keeps the present items because clearing comes after the read. A successful reload
// does not restore the earlier selection.
void TFFCirclesNet::LoadDeliveryModes() {
    std::string modes;
    if (ACB_Delivery && core::GetBasicInDelivery(modes)) {
        QStringList items;
        core::SplitText(QString::fromStdString(modes), QLatin1Char(','), items);
        ACB_Delivery->clear();
        ACB_Delivery->addItems(items);
    }
}

// Loads each box that the description created, circles first. A circle list that is not an object
// ends the method before any box is cleared.
void TFFCirclesNet::ReadCombos() {
    if (ACB_Crl) {
        const core::Json lists = core::GetCustTypeList();
        if (!lists.is_object())
            return; // the tag and category boxes wait for the circles
        core::ComboClearItems(ACB_Crl);
        // The entry for all circles has an empty key and comes first. It is there even if the
        // answer holds no Group array.
        core::ComboAddItem(ACB_Crl, QString(), QStringLiteral("全部"));
        if (lists.contains("Group") && lists["Group"].is_array())
            for (const core::Json& g : lists["Group"])
                core::ComboAddItem(ACB_Crl, core::JsonMemberText(g, QStringLiteral("CG_ID")),
                                   core::JsonMemberText(g, QStringLiteral("CG_Name")));
    }
    if (ACB_Tag) {
        // Unlike the delivery box, this one is cleared before the read, so a failed read leaves
        // just the blank entry, which stands for no tag.
        ACB_Tag->clear();
        ACB_Tag->addItem(QString());
        std::string tags;
        if (core::GetBasicInCmmdtTag(tags))
            ACB_Tag->addItems(
                QString::fromStdString(tags).split(QLatin1Char(','), Qt::SkipEmptyParts));
    }
    if (ACB_CmType)
        core::FillTypeSelect(ACB_CmType, true);
    LoadDeliveryModes();
}

// Second stage of the set-up, after the constructor has made the widgets. The base class runs
// first, so the changes to its paging controls here are applied on top of its own set-up.
void TFFCirclesNet::ACreate(const QString& sJson) {
    TFFBaseGrid::ACreate(sJson);
    // Nothing to page: the list stays empty.
    ACHK_FY->setChecked(false);
    for (QWidget* w : std::initializer_list<QWidget*>{AHL_PageL, AHL_PageR, ACB_RowNum})
        w->hide();
    // Some screens have a date range but leave presetDates off, and others have no range at all,
    // so the flag and both pointers are tested.
    if (def_.presetDates && ADT_S && ADT_E) {
        const QDate today = AccountToday();
        ADT_S->setDate(today);
        ADT_E->setDate(today);
        // The end date holds today but starts unticked, so the range opens without an upper bound
        // until the user ticks it.
        core::SetDateEditChecked(ADT_E, false);
    }
    // The delivery date is an input of the tool strip, not a filter, so it is set whatever
    // presetDates says.
    if (ADT_Deliver)
        ADT_Deliver->setDate(AccountToday());
    ReadCombos();
    SetColHead();
}

bool TFFCirclesNet::AClose() {
    // The result of the base class is dropped: this frame always reports that it may close.
    TFFBaseGrid::AClose();
    return true;
}

} // namespace masterdata
